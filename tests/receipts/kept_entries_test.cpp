// A request kept on the desk (the table refused its record) goes into the database it was sent
// for only when that is certain; where the database is found at another place or through another
// connection the desk asks once, and an entry that is not moved stays listed, holds its
// instalment, and can be ended from the receipt window.
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QUuid>

#include "common/desk_store.h"
#include "einvoice_fixture.h"
#include "receipts/kept_entries.h"
#include "receipts/outstanding.h"
#include "support/files.h"
#include "support/test_registry.h"

using namespace EInvoiceFixture;

namespace {

int openRecords() { return count("在途开票单据 WHERE 结束时间 IS NULL"); }

QString setting(const QString& name) { return scalar("SELECT 值 FROM 本程序设置 WHERE 名称 = ?", {name}).toString(); }

bool keptOnDesk() { return TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"); }

// Conn on the database `name` as a desk's settings name it: a file, or a database of the test
// server, or of a server on this machine at `port`.
bool openAt(const QString& name, int port = 0) {
  if (!TestDb::isPostgres()) return db::OpenConnection("SQLite", {}, {}, {}, name);
  const TestDb::PgServer s = TestDb::pgServer();
  return db::OpenConnection("PostgreSQL", s.user, s.password, name,
                            QString("%1:%2").arg(s.host).arg(port ? port : s.port));
}

// Conn on nothing, so that the server may copy or rename the case's database.
void leave() { db::OpenConnection("SQLite", {}, {}, {}, QString()); }

// The words a box names a database by, as the desk reaches it.
QString whereOf(const QString& name, int port = 0) {
  if (!TestDb::isPostgres()) return KeptEntries::whereText("SQLite|" + name + "|");
  const TestDb::PgServer s = TestDb::pgServer();
  return KeptEntries::whereText(QString("PostgreSQL|%1:%2|%3").arg(s.host).arg(port ? port : s.port).arg(name));
}

// An administrator's statement about a database whose last session may still be ending.
bool pgAdminSoon(const QString& sql) {
  for (QDeadlineTimer d(60000); !d.hasExpired(); QTest::qWait(100))
    if (TestDb::pgAdmin(sql)) return true;
  return false;
}

void closeWindow(FrmReceiptEntry* w) {
  control<QPushButton>(w, "Command4")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void choosePaper(FrmReceiptEntry* w) {
  control<QRadioButton>(w, "Option2_1")->click();
  control<QCheckBox>(w, "Check6")->setChecked(true);
}

// The desk's entries rewritten as the release before places were kept wrote them: bound to the
// identity and the connection only.
bool withoutPlaces() {
  const QString path = Outstanding::privateFilePath();
  QJsonObject file = QJsonDocument::fromJson(TestFiles::readFile(path)).object();
  QJsonArray entries;
  for (const QJsonValue& v : file.value("pending").toArray()) {
    QJsonObject e = v.toObject();
    QJsonObject doc = e.value("doc").toObject();
    if (!e.contains("place") || !doc.contains("place")) return false;
    e.remove("place");
    doc.remove("place");
    doc.remove("connection");
    e.insert("doc", doc);
    entries.append(e);
  }
  file.insert("pending", entries);
  return TestFiles::writeFile(path, QJsonDocument(file).toJson());
}

// The place the desk's entry is bound to.
QString entryPlace() {
  const QJsonArray entries =
      QJsonDocument::fromJson(TestFiles::readFile(Outstanding::privateFilePath())).object().value("pending").toArray();
  return entries.size() == 1 ? entries.first().toObject().value("place").toString()
                             : QString("<%1 entries>").arg(entries.size());
}

// A second server made from the test server by pg_basebackup: a cluster copied whole, with the
// same system identifier and the same databases, on a port of its own.
class Clone {
 public:
  ~Clone() {
    if (port_) run("unclone");
  }
  // Its port; 0 and why when it cannot be made.
  int start(QString* why) {
    QString out;
    if (!run("clone", &out, why)) return 0;
    port_ = out.trimmed().toInt();
    if (!port_ && why) *why = "no port: " + out.left(200);
    return port_;
  }

 private:
  static bool run(const QString& what, QString* out = nullptr, QString* why = nullptr) {
    QProcess p;
    p.start("bash", {qEnvironmentVariable("PACTORA_SOURCE_DIR") + "/tests/support/pg_cluster.sh", what,
                     QFileInfo(qEnvironmentVariable("PACTORA_TEST_PG_FILE")).absolutePath()});
    const bool done = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (!done && why) *why = QString::fromLocal8Bit(p.readAllStandardError()).left(2000);
    return done;
  }
  int port_ = 0;
};

}  // namespace

class KeptEntriesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;
  QStringList files;        // made beside the case's database
  QStringList pgDatabases;  // made on the test server
  std::unique_ptr<Clone> clone;

  // The case's request sent through the receipt window, its answer never coming, its record
  // refused by the table: the desk keeps it. `moveTo`: the database file is moved there while
  // the window has it open, before the request goes out (SQLite then refuses every write).
  bool sendKept(const QString& moveTo = QString()) {
    if (moveTo.isEmpty()) failInserts("在途开票单据", "INSERT OR UPDATE");
    gateway->answer.never = true;
    ScriptedPrompt p;
    p.expectContaining("1秒内没有回复");
    p.expect(EInvoice::unknownMessage());
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    if (!moveTo.isEmpty() && !QFile::rename(TestDb::currentDatabase(), moveTo)) return false;
    control<QPushButton>(w, "Command1")->click();
    if (moveTo.isEmpty()) allowInserts("在途开票单据", "INSERT OR UPDATE");
    closeWindow(w);
    if (!p.problems().isEmpty()) qWarning("%s", qPrintable(p.problems().join('\n')));
    return p.problems().isEmpty() && openRecords() == 0 && keptOnDesk();
  }

  QString beside(const QString& prefix) {
    const QFileInfo f(TestDb::currentDatabase());
    const QString path = f.absolutePath() + "/" + prefix + f.fileName();
    QFile::remove(path);
    files << path;
    return path;
  }

 private slots:
  void init() { gateway = startCase(); }
  void cleanup() {
    QVERIFY(endCase(gateway));
    leave();
    clone.reset();
    for (const QString& f : files) {
      QFile::remove(f);
      if (QFileInfo(f).absolutePath().startsWith("/dev/shm/")) QDir().rmdir(QFileInfo(f).absolutePath());
    }
    files.clear();
    for (const QString& d : pgDatabases) TestDb::pgAdmin("DROP DATABASE IF EXISTS " + d + " WITH (FORCE)");
    pgDatabases.clear();
  }

  // Every way a database is copied, moved, renamed or replaced, with the request kept on the
  // desk. A copy (TEMPLATE, a cluster copied whole, a copy of a database from before places
  // were kept) opened first asks once (a file copied beside an original that still stands asks
  // nothing), is answered "a copy", takes an identity of its own, lists
  // the request as another database's and holds its instalment; the original then takes the
  // request without a question. A database moved, renamed or replaced by its backup asks once,
  // is answered "the same", and takes it. A file moved while open and put back takes it without
  // a question. Either way the request ends in exactly one database, and no box comes twice.
  void anEntryEndsInOneDatabase_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("firstWithoutEntry");  // a desk without the entry opens it first
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("same");  // the answer: the same database (or a copy)
    if (TestDb::isPostgres()) {
      QTest::newRow("CREATE DATABASE TEMPLATE") << "copy" << false << true << false;
      QTest::newRow("the cluster copied whole (pg_basebackup)") << "clone" << false << true << false;
      QTest::newRow("an entry without a place, the copy opened first") << "old copy" << false << true << false;
      QTest::newRow("ALTER DATABASE RENAME") << "rename" << false << true << true;
      QTest::newRow("renamed, opened first by a desk without the entry") << "rename" << true << true << true;
      return;
    }
    // the file it was sent for still stands where it was: certainly a copy, nothing to ask
    QTest::newRow("cp") << "copy" << false << false << false;
    QTest::newRow("an entry without a place, the copy opened first") << "old copy" << false << true << false;
    QTest::newRow("mv in the same folder") << "mv" << false << true << true;
    QTest::newRow("mv to another file system") << "mv fs" << false << true << true;
    QTest::newRow("mv to another file system, opened first by a desk without the entry")
        << "mv fs" << true << true << true;
    QTest::newRow(".backup renamed over the file") << "backup" << false << true << true;
    QTest::newRow("moved while open, opened at its new path") << "moved open" << false << true << true;
    QTest::newRow("moved while open, put back") << "moved open, back" << false << false << true;
  }
  void anEntryEndsInOneDatabase() {
    QFETCH(QString, change);
    QFETCH(bool, firstWithoutEntry);
    QFETCH(bool, asked);
    QFETCH(bool, same);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString original = TestDb::currentDatabase();
    const QString identity = Outstanding::databaseIdentity();
    QVERIFY(!identity.isEmpty());
    QString there = original;
    int port = 0;
    if (change.startsWith("moved open")) {
      // the place cannot be told while the file is away: the stored one stands
      const QString place = setting("数据库位置");
      QVERIFY(place.startsWith("file:"));
      there = beside("moved-");
      QVERIFY(sendKept(there));
      QCOMPARE(entryPlace(), place);
      if (change.endsWith("back")) {
        leave();
        QVERIFY(QFile::rename(there, original));
        there = original;
      }
    } else {
      QVERIFY(sendKept());
    }
    if (change == "old copy") {
      // as the release before places were kept left the desk and the database
      QVERIFY(withoutPlaces());
      run("DELETE FROM 本程序设置 WHERE 名称 = '数据库位置'");
    }

    leave();
    if (change == "copy" || change == "old copy") {
      if (TestDb::isPostgres()) {
        there = original + "_copy";
        pgDatabases << there;
        QVERIFY(pgAdminSoon("CREATE DATABASE " + there + " TEMPLATE " + original));
      } else {
        there = beside("copy-");
        QVERIFY(QFile::copy(original, there));
      }
    } else if (change == "clone") {
      if (!qEnvironmentVariableIsEmpty("PACTORA_TEST_PG"))
        QSKIP("the test server is not a cluster of our own: it cannot be copied whole here");
      clone = std::make_unique<Clone>();
      QString why;
      port = clone->start(&why);
      QVERIFY2(port, qPrintable(why));
    } else if (change == "rename") {
      there = original + "_renamed";
      pgDatabases << there;
      QVERIFY(pgAdminSoon("ALTER DATABASE " + original + " RENAME TO " + there));
    } else if (change == "mv") {
      there = beside("moved-");
      QVERIFY(QFile::rename(original, there));
    } else if (change == "mv fs") {
      const QString dir = "/dev/shm/pactora-kept-" + QUuid::createUuid().toString(QUuid::Id128);
      if (!QDir().mkpath(dir) || QStorageInfo(dir).device() == QStorageInfo(original).device())
        QSKIP("no second file system to move the database to");
      there = dir + "/" + QFileInfo(original).fileName();
      files << there;
      // what mv does across file systems: a copy, and the original removed
      QVERIFY(QFile::copy(original, there));
      QVERIFY(QFile::remove(original));
    } else if (change == "backup") {
      const QString backup = beside("backup-");
      QProcess sqlite;
      sqlite.start("sqlite3", {original, ".backup '" + backup + "'"});
      QVERIFY(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0);
      QVERIFY(QFile::remove(original));
      QVERIFY(QFile::rename(backup, original));
    }

    ScriptedPrompt p;
    FrmReceiptEntry* w = nullptr;
    if (firstWithoutEntry) {
      // another desk, with nothing kept, opens it at its new place: nothing to ask, nothing changed
      const QString aside = Outstanding::privateFilePath() + ".aside";
      QVERIFY(QFile::rename(Outstanding::privateFilePath(), aside));
      QVERIFY(openAt(there, port));
      w = openWindow();
      VERIFY_PROMPTS(p);
      QCOMPARE(setting("数据库标识"), identity);
      closeWindow(w);
      QVERIFY(QFile::rename(aside, Outstanding::privateFilePath()));
    }
    QVERIFY(openAt(there, port));
    if (asked) p.expectContaining("不能确定属于当前数据库", same ? Prompt::Answer::Yes : Prompt::Answer::No);
    w = openWindow();
    VERIFY_PROMPTS(p);
    if (asked) {
      // both places, and what the entry is
      const QString box = p.boxes().back().text;
      QVERIFY2(box.contains("记录发出时的数据库：" + whereOf(original)) &&
                   box.contains("当前连接的数据库：" + whereOf(there, port)) &&
                   box.contains("电子发票请求（开具结果不明）") && box.contains("合同HT-2024-01") &&
                   box.contains("金额106.00元"),
               qPrintable(box));
      QCOMPARE(setting("位置确认人"), QString("1002"));
      QVERIFY(!setting("位置确认时间").isEmpty());
    }
    if (same) {
      QCOMPARE(column("SELECT 类型 || '/' || 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
               QStringList{QString("电子发票请求/%1=106.00").arg(plan)});
      QVERIFY(!keptOnDesk());
      QCOMPARE(setting("数据库标识"), identity);
      if (asked) QVERIFY(setting("位置确认").startsWith("同一数据库"));
      QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("电子发票请求（开具结果不明）"));
      QVERIFY(control<QPushButton>(w, "CommandNotIssued")->isVisible());
      QVERIFY(!control<QPushButton>(w, "CommandKept")->isVisible());
    } else {
      QCOMPARE(openRecords(), 0);
      QVERIFY(keptOnDesk());
      QVERIFY(setting("数据库标识") != identity);
      QCOMPARE(setting("复制前标识"), identity);
      QVERIFY(setting("位置确认").startsWith("复制的数据库"));
      const QString label = control<QLabel>(w, "LabelPending")->text();
      QVERIFY2(label.contains("属于另一个数据库（" + whereOf(original) + "）"), qPrintable(label));
      QVERIFY(control<QPushButton>(w, "CommandKept")->isVisible());
      // held on this desk
      prepareReceipt(w);
      choosePaper(w);
      p.expectContaining("所选收款计划已有本机保存的");
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    }
    // said once
    closeWindow(w);
    w = openWindow();
    VERIFY_PROMPTS(p);
    closeWindow(w);
    if (!same) {
      // the original takes it without a question
      QVERIFY(openAt(original));
      w = openWindow();
      VERIFY_PROMPTS(p);
      QCOMPARE(setting("数据库标识"), identity);
      QCOMPARE(column("SELECT 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
               QStringList{QString("%1=106.00").arg(plan)});
      QVERIFY(!keptOnDesk());
      closeWindow(w);
      QVERIFY(openAt(there, port));
      QCOMPARE(count("在途开票单据"), 0);
    }
    QCOMPARE(gateway->requests.size(), size_t(1));
  }

  // The original is gone: the copy's desk ends the request it lists, as handled outside the
  // program, from the receipt window. [取消] leaves it as it was; [否] records the end in the
  // database with who, when and why, and the instalment is free on this desk.
  void aKeptEntryIsEndedWithItsReason() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString original = TestDb::currentDatabase();
    QVERIFY(sendKept());
    leave();
    QString copy;
    if (TestDb::isPostgres()) {
      copy = original + "_copy";
      pgDatabases << copy;
      QVERIFY(pgAdminSoon("CREATE DATABASE " + copy + " TEMPLATE " + original));
      QVERIFY(pgAdminSoon("DROP DATABASE " + original + " WITH (FORCE)"));
    } else {
      copy = beside("copy-");
      QVERIFY(QFile::copy(original, copy));
      QVERIFY(QFile::remove(original));
    }
    QVERIFY(openAt(copy));
    ScriptedPrompt p;
    // a copy, and Enter says so
    p.expectKey("不能确定属于当前数据库", ScriptedPrompt::Key::Enter);
    FrmReceiptEntry* w = openWindow();
    VERIFY_PROMPTS(p);
    auto* kept = control<QPushButton>(w, "CommandKept");
    QVERIFY(kept->isVisible());

    // ending writes: neither Enter nor Esc ends it
    p.expectContaining("请按[否]：结束该记录", Prompt::Answer::Cancel);
    p.expectKey("请按[否]：结束该记录", ScriptedPrompt::Key::Enter);
    p.expectKey("请按[否]：结束该记录", ScriptedPrompt::Key::Esc);
    kept->click();
    kept->click();
    kept->click();
    VERIFY_PROMPTS(p);
    QVERIFY(keptOnDesk());
    QCOMPARE(count("在途开票单据"), 0);
    QVERIFY(kept->isVisible());

    p.expectContaining("请按[否]：结束该记录", Prompt::Answer::No);
    p.expect("该在途开票记录已结束，" + Outstanding::open().kept.front().describe() + "请在程序外处理。");
    kept->click();
    VERIFY_PROMPTS(p);
    const QString settled = p.boxes().at(p.boxes().size() - 2).text;
    QVERIFY2(settled.contains("记录发出时的数据库：" + whereOf(original)) && settled.contains("金额106.00元"),
             qPrintable(settled));
    // ended here, and still kept on the desk for the database it was sent for
    QVERIFY(keptOnDesk());
    QVERIFY(Outstanding::open().kept.empty());
    QCOMPARE(column("SELECT 类型 || '/' || 收款计划 || '/' || 结束方式 || '/' || 结束人 FROM 在途开票单据"),
             QStringList{QString("电子发票请求/%1=106.00/程序外处理/1002").arg(plan)});
    QVERIFY(!scalar("SELECT 结束时间 FROM 在途开票单据").isNull());
    QVERIFY(scalar("SELECT 结束原因 FROM 在途开票单据").toString().contains(whereOf(original)));
    QVERIFY(!kept->isVisible());
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    QVERIFY(!Outstanding::holding(Outstanding::open(), {plan}));
    closeWindow(w);
    w = openWindow();
    VERIFY_PROMPTS(p);
  }

  // Ended on a copy while the original still stands: the end is the copy's alone, the box says
  // the desk keeps the request for the original, and the original takes it and holds its
  // instalment, so that its receipt gets no second invoice.
  void anEntryEndedOnACopyStaysForTheOriginal() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString original = TestDb::currentDatabase();
    QVERIFY(sendKept());
    leave();
    QString copy;
    ScriptedPrompt p;
    if (TestDb::isPostgres()) {
      copy = original + "_copy";
      pgDatabases << copy;
      QVERIFY(pgAdminSoon("CREATE DATABASE " + copy + " TEMPLATE " + original));
      p.expectContaining("不能确定属于当前数据库", Prompt::Answer::No);
    } else {
      copy = beside("copy-");
      QVERIFY(QFile::copy(original, copy));
    }
    QVERIFY(openAt(copy));
    FrmReceiptEntry* w = openWindow();
    VERIFY_PROMPTS(p);
    p.expectContaining("本机仍为记录发出时的数据库保留该记录", Prompt::Answer::No);
    p.expectContaining("该在途开票记录已结束");
    control<QPushButton>(w, "CommandKept")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("在途开票单据 WHERE 结束方式 = '程序外处理'"), 1);
    QVERIFY(!Outstanding::holding(Outstanding::open(), {plan}));
    QVERIFY(keptOnDesk());
    closeWindow(w);

    QVERIFY(openAt(original));
    w = openWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{QString("%1=106.00").arg(plan)});
    QVERIFY(!keptOnDesk());
    // the original's receipt: the instalment is held, nothing more is sent
    prepareReceipt(w);
    p.expectContaining("电子发票请求（开具结果不明）");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
  }

  // A backup from before the database had its identity, restored in place: the database takes
  // a new identity, and the request the desk kept for it is neither taken nor dropped without a
  // word. It is listed and holds its instalment; the desk asks once. The same database: it goes
  // into the table. Another one: it stays for the one it was sent for, listed and held here.
  void aRestoreFromBeforeTheIdentityIsAsked_data() {
    QTest::addColumn<bool>("same");
    QTest::newRow("the same database") << true;
    QTest::newRow("another database") << false;
  }
  void aRestoreFromBeforeTheIdentityIsAsked() {
    QFETCH(bool, same);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString identity = Outstanding::databaseIdentity();
    QVERIFY(sendKept());
    // as the restored backup has it: no identity, no place
    run("DELETE FROM 本程序设置 WHERE 名称 IN ('数据库标识', '数据库位置', '复制前标识')");
    QVERIFY(Outstanding::databaseIdentity() != identity);
    const Outstanding::Listing before = Outstanding::open();
    QCOMPARE(before.kept.size(), size_t(1));
    QVERIFY(Outstanding::holding(before, {plan}));

    ScriptedPrompt p;
    p.expectContaining("本机保存的在途开票记录属于数据库标识不同的数据库",
                       same ? Prompt::Answer::Yes : Prompt::Answer::No);
    FrmReceiptEntry* w = openWindow();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().front().text.contains("记录发出时的数据库：" + whereOf(TestDb::currentDatabase())));
    if (same) {
      QCOMPARE(column("SELECT 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
               QStringList{QString("%1=106.00").arg(plan)});
      QVERIFY(!keptOnDesk());
      QVERIFY(setting("位置确认").startsWith("从备份恢复的同一数据库"));
    } else {
      QCOMPARE(openRecords(), 0);
      QVERIFY(keptOnDesk());
      QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("属于另一个数据库"));
    }
    // held either way: the receipt sends nothing more
    prepareReceipt(w);
    choosePaper(w);
    p.expectContaining(same ? "电子发票请求（开具结果不明）" : "所选收款计划已有本机保存的");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    // asked once
    closeWindow(w);
    DeskStore::forgetAsked();
    w = openWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
  }

  // An entry of an identity the database had before a release declared it a copy on its own
  // (a move to another disk looked like one): listed, held, and taken here once the user
  // confirms that this is the database it was sent for.
  void aFormerIdentitysEntryIsTakenHereOnConfirming() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString identity = Outstanding::databaseIdentity();
    QVERIFY(sendKept());
    run("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = '数据库标识'", {QUuid::createUuid().toString(QUuid::WithoutBraces)});
    run("DELETE FROM 本程序设置 WHERE 名称 = '复制前标识'");
    run("INSERT INTO 本程序设置 (名称, 值) VALUES ('复制前标识', ?)", {identity});
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    VERIFY_PROMPTS(p);
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("属于另一个数据库"));
    QVERIFY(Outstanding::holding(Outstanding::open(), {plan}));
    p.expectContaining("请按[是]：该记录转入当前数据库", Prompt::Answer::Yes);
    control<QPushButton>(w, "CommandKept")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{QString("%1=106.00").arg(plan)});
    QVERIFY(!keptOnDesk());
    QVERIFY(setting("位置确认").startsWith("同一数据库"));
    QCOMPARE(setting("位置确认人"), QString("1002"));
    QVERIFY(!control<QPushButton>(w, "CommandKept")->isVisible());
    QVERIFY(control<QPushButton>(w, "CommandNotIssued")->isVisible());
  }

  // A change of a row that the table refused is kept on the desk for the database the desk
  // reaches, whichever desk, under whichever spelling, recorded the row: it is written into the
  // row at the next listing, with no question.
  void aChangeKeptOnTheDeskStaysWithThisDatabase() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    Outstanding::Doc d;
    d.kind = Outstanding::Kind::EInvoiceRequest;
    d.office = "01";
    d.receipt.contractNo = "HT-2024-01";
    d.receipt.bookings = {{plan, Money::parse(u"106.00").value()}};
    QString why;
    QVERIFY2(Outstanding::add(&d, &why), qPrintable(why));
    QVERIFY(d.id >= 0);
    // this desk reaches the same database under another spelling
    QVERIFY(openUnderAnotherSpelling());
    const Outstanding::Listing listing = Outstanding::open();
    QCOMPARE(listing.docs.size(), size_t(1));
    Outstanding::Doc issued = listing.docs.front();
    issued.kind = Outstanding::Kind::EInvoiceIssued;
    issued.invoiceCode = "A1";
    issued.invoiceNumber = "B2";
    failInserts("在途开票单据", "INSERT OR UPDATE");
    QVERIFY2(Outstanding::update(issued, &why), qPrintable(why));
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    QVERIFY(keptOnDesk());
    ScriptedPrompt p;
    openWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 类型 || '/' || 发票号码 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{"已开电子发票/B2"});
    QVERIFY(!keptOnDesk());
  }
};

PACTORA_TEST(KeptEntriesTest)
#include "kept_entries_test.moc"
