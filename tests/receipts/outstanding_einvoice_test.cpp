// An electronic-invoice request that is out holds its instalments, across the window, a second
// desk and the desk's private file, until its answer is registered.
#include <QSqlQuery>

#include "einvoice_fixture.h"
#include "platform/data_folder.h"
#include "receipts/outstanding.h"
#include "support/files.h"
#include "support/test_registry.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace EInvoiceFixture;

namespace {

int open(const QString& kind) {
  return scalar("SELECT COUNT(*) FROM 在途开票单据 WHERE 类型 = ? AND 结束时间 IS NULL", {kind}).toInt();
}

// A request of the first instalment as a desk records it.
Outstanding::Doc request(qint64 plan) {
  Outstanding::Doc d;
  d.kind = Outstanding::Kind::EInvoiceRequest;
  d.office = "01";
  d.receipt.contractNo = "HT-2024-01";
  d.receipt.officeText = "01 翠湖花园管理处";
  d.receipt.deptCode = "0201";
  d.receipt.bookings = {{plan, Money::parse(u"106.00").value()}};
  return d;
}

void choosePaper(FrmReceiptEntry* w) {
  control<QRadioButton>(w, "Option2_1")->click();
  control<QCheckBox>(w, "Check6")->setChecked(true);
}

// The window opened and its receipt's request sent, the answer not come within the time-out.
FrmReceiptEntry* sendUnanswered(ScriptedPrompt& p) {
  p.expectContaining("1秒内没有回复");
  p.expect(EInvoice::unknownMessage());
  FrmReceiptEntry* w = openWindow();
  prepareReceipt(w);
  control<QPushButton>(w, "Command1")->click();
  return w;
}

void closeWindow(FrmReceiptEntry* w) {
  control<QPushButton>(w, "Command4")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Conn on the case's database `name` (a file on SQLite, a database of the test server on PostgreSQL).
bool openDatabase(const QString& name) {
  if (!TestDb::isPostgres()) return db::OpenConnection("SQLite", {}, {}, {}, name);
  const TestDb::PgServer s = TestDb::pgServer();
  return db::OpenConnection("PostgreSQL", s.user, s.password, name, QString("%1:%2").arg(s.host).arg(s.port));
}

QString setting(const QString& name) { return scalar("SELECT 值 FROM 本程序设置 WHERE 名称 = ?", {name}).toString(); }

}  // namespace

class EInvoiceOutstandingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;
  QString pgCopy;

 private slots:
  void init() { gateway = startCase(); }
  void cleanup() {
    QVERIFY(endCase(gateway));
    if (!pgCopy.isEmpty()) TestDb::pgAdmin("DROP DATABASE IF EXISTS " + pgCopy + " WITH (FORCE)");
    pgCopy.clear();
  }

  // A copy of the case's database, made while nothing is written: another SQLite file, or a
  // PostgreSQL database made from it as a template (Conn closed for that). Empty on failure.
  QString copyOf(const QString& original) {
    if (TestDb::isPostgres()) {
      db::Conn().close();
      pgCopy = original + "_copy";
      return TestDb::pgAdmin("CREATE DATABASE " + pgCopy + " TEMPLATE " + original) ? pgCopy : QString();
    }
    const QString copy = QFileInfo(original).absolutePath() + "/copy-" + QFileInfo(original).fileName();
    QFile::remove(copy);
    return QFile::copy(original, copy) ? copy : QString();
  }

  // The gateway answers "issued" after the request was declared not issued, on this desk or on
  // another, and the instalment may have been booked on another invoice meanwhile. The answer
  // is kept: the record is open again as issued and not booked, with who declared it and when,
  // the instalment is held again, and the window says so, naming the other invoice when there
  // is one. Nothing is filed twice: one invoice, one end.
  void anIssueAfterNotIssuedIsKept_data() {
    QTest::addColumn<bool>("otherDesk");
    QTest::addColumn<bool>("bookedMeanwhile");
    QTest::newRow("this desk") << false << false;
    QTest::newRow("another desk") << true << false;
    QTest::newRow("this desk, booked meanwhile") << false << true;
    QTest::newRow("another desk, booked meanwhile") << true << true;
  }
  void anIssueAfterNotIssuedIsKept() {
    QFETCH(bool, otherDesk);
    QFETCH(bool, bookedMeanwhile);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    gateway->answer.held = true;
    ScriptedPrompt p;
    FrmReceiptEntry* w = sendUnanswered(p);
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QString declarer = "1002";
    if (otherDesk) {
      // a second user's desk reads the record from the database and declares it
      closeWindow(w);
      TestLogin::as("1011", "0201", "211", "翠湖花园项目部", "项目经理");
      declarer = "1011";
      w = openWindow();
      prepareReceipt(w);
    }
    p.expectContaining("是否确认没有开出发票", Prompt::Answer::Yes);
    control<QPushButton>(w, "CommandNotIssued")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("未开具"));
    const QDateTime declaredAt = db::toDateTime(scalar("SELECT 结束时间 FROM 在途开票单据"));
    if (bookedMeanwhile) {
      // the instalment is free: a second request is issued and filed on it
      gateway->answer.held = false;
      gateway->answer.body = reply("开具成功", issued("A1", "B3"));
      p.expect("收款处理完成,电子发票已开具!");
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    }

    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    QString told = EInvoice::reopenedMessage({"A1", "B2", "", ""}, declarer, declaredAt);
    if (bookedMeanwhile) told += "\n" + EInvoice::twoDocumentsMessage({"票据簿A1的B3号票据"});
    p.expect(told);
    gateway->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(p.problems().isEmpty(), 20000);
    // documents issued, records, bills, receipts
    QCOMPARE(gateway->requests.size(), size_t(bookedMeanwhile ? 2 : 1));
    QCOMPARE(count("在途开票单据"), bookedMeanwhile ? 2 : 1);
    QCOMPARE(tableCounts(), bookedMeanwhile ? (QList<int>{1, 1, 1, 1}) : (QList<int>{0, 0, 0, 0}));
    QCOMPARE(column("SELECT 类型 || '/' || 发票代码 || '/' || 发票号码 || '/' || 未开具确认人 FROM 在途开票单据 WHERE "
                    "结束时间 IS NULL"),
             QStringList{"已开电子发票/A1/B2/" + declarer});
    QCOMPARE(db::toDateTime(scalar("SELECT 未开具确认时间 FROM 在途开票单据 WHERE 发票号码 = 'B2'")), declaredAt);
    // shown, and it holds the instalment again
    const QString label = control<QLabel>(w, "LabelPending")->text();
    QVERIFY2(label.contains("已开具未登记的电子发票（发票代码：A1，发票号码：B2），" + declarer + "曾于"),
             qPrintable(label));
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
    Outstanding::Listing listing = Outstanding::open();
    QVERIFY(listing.problem.isEmpty());
    const std::optional<Outstanding::Doc> held = Outstanding::holding(listing, {plan});
    QVERIFY(held);
    QCOMPARE(held->invoiceNumber, QString("B2"));
    if (bookedMeanwhile) return;

    prepareReceipt(w);
    choosePaper(w);
    p.expectContaining(EInvoice::pendingRefusal({"A1", "B2", "", ""}));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    p.expect(EInvoice::pendingFiledMessage({"A1", "B2", "", ""}));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(column("SELECT 结束方式 || '/' || 未开具确认人 FROM 在途开票单据"), QStringList{"已登记/" + declarer});
    QCOMPARE(money(scalar("SELECT 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 票据编号 = 'B2'", {plan})),
             QString("106.00"));
  }

  // A request kept on the desk (the record could not be written) goes only into the database it
  // was sent for. A copy of that database (another SQLite file; a PostgreSQL database made from it
  // as a template), opened first, asks once whether it is the same database (the SQLite file,
  // copied beside an original that still stands, is a copy without a question); answered a copy, it
  // takes a new identity, shows the entry as another database's and refuses its instalment. The
  // original then takes the entry, and its instalment is held there: one request, one record, in
  // the original only.
  void aCopyDoesNotTakeTheDesksRequest() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString original = TestDb::currentDatabase();
    const QString identity = Outstanding::databaseIdentity();
    QVERIFY(!identity.isEmpty());
    failInserts("在途开票单据", "INSERT OR UPDATE");
    gateway->answer.never = true;
    ScriptedPrompt p;
    FrmReceiptEntry* w = sendUnanswered(p);
    VERIFY_PROMPTS(p);
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    QCOMPARE(count("在途开票单据"), 0);
    QVERIFY(TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"));
    closeWindow(w);

    const QString copy = copyOf(original);
    QVERIFY(!copy.isEmpty());
    QVERIFY(openDatabase(copy));
    QCOMPARE(setting("数据库标识"), identity);
    // a file copied beside an original that still stands is certainly a copy: nothing to ask
    if (TestDb::isPostgres()) p.expectContaining("不能确定属于当前数据库", Prompt::Answer::No);
    w = openWindow();
    VERIFY_PROMPTS(p);
    QVERIFY(setting("数据库标识") != identity);
    QCOMPARE(setting("复制前标识"), identity);
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("属于另一个数据库"));
    prepareReceipt(w);
    p.expectContaining("属于另一个数据库");
    control<QPushButton>(w, "Command1")->click();
    choosePaper(w);
    p.expectContaining("属于另一个数据库");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("在途开票单据"), 0);
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"));
    // said once: the copy's own identity stands now
    closeWindow(w);
    w = openWindow();
    VERIFY_PROMPTS(p);
    closeWindow(w);

    QVERIFY(openDatabase(original));
    w = openWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(setting("数据库标识"), identity);
    QCOMPARE(open("电子发票请求"), 1);
    QCOMPARE(scalar("SELECT 收款计划 FROM 在途开票单据").toString(), QString("%1=106.00").arg(plan));
    QVERIFY(!TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"));
    prepareReceipt(w);
    p.expectContaining("电子发票请求（开具结果不明）");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    // its one end, in the original
    p.expectContaining("是否确认没有开出发票", Prompt::Answer::Yes);
    control<QPushButton>(w, "CommandNotIssued")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 结束方式 FROM 在途开票单据"), QStringList{"未开具"});
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    closeWindow(w);
    QVERIFY(openDatabase(copy));
    QCOMPARE(count("在途开票单据"), 0);
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(openDatabase(original));
  }

  // The answer to a request comes while the desk works on a copy of the database it was sent
  // for: it is not filed there (the copy holds the same record under the same row), but kept on
  // the desk for the original, which takes it as issued and books it by its button.
  void aLateAnswerGoesToTheDatabaseItWasSentFor() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const QString original = TestDb::currentDatabase();
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    gateway->answer.held = true;
    ScriptedPrompt p;
    FrmReceiptEntry* w = sendUnanswered(p);
    VERIFY_PROMPTS(p);
    QCOMPARE(open("电子发票请求"), 1);
    closeWindow(w);
    const QString copy = copyOf(original);
    QVERIFY(!copy.isEmpty());
    QVERIFY(openDatabase(copy));
    w = openWindow();
    VERIFY_PROMPTS(p);

    p.expect(EInvoice::otherDatabaseMessage({"A1", "B2", "", ""}) + "该发票已保留在本机，打开原数据库时转入。");
    gateway->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(p.problems().isEmpty(), 20000);
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QCOMPARE(column("SELECT 类型 FROM 在途开票单据"), QStringList{"电子发票请求"});
    // the invoice kept for the original: the copy asks once, and is answered a copy (a file
    // copied beside an original that still stands is one without a question)
    if (TestDb::isPostgres()) p.expectContaining("不能确定属于当前数据库", Prompt::Answer::No);
    w->在途开票刷新();
    VERIFY_PROMPTS(p);
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("属于另一个数据库"));
    closeWindow(w);

    QVERIFY(openDatabase(original));
    w = openWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 类型 || '/' || 发票代码 || '/' || 发票号码 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{"已开电子发票/A1/B2"});
    QVERIFY(!TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"));
    p.expect(EInvoice::pendingFiledMessage({"A1", "B2", "", ""}));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(money(scalar("SELECT 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan})), QString("106.00"));
    QCOMPARE(column("SELECT 结束方式 FROM 在途开票单据"), QStringList{"已登记"});
    closeWindow(w);
    QVERIFY(openDatabase(copy));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(openDatabase(original));
  }

  // The gateway answers after the time-out. Meanwhile every road of the instalment refuses and
  // names the request, in the same window, after it was closed and opened again, and on another
  // desk; the late answer is filed when it comes: one request, one invoice, registered once.
  void lateAnswerIsTakenOnce_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("pressed again") << "again";
    QTest::newRow("closed and reopened") << "reopen";
    QTest::newRow("another desk") << "desk";
  }
  void lateAnswerIsTakenOnce() {
    QFETCH(QString, then);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    gateway->answer.delayMs = 2500;
    ScriptedPrompt p;
    FrmReceiptEntry* w = sendUnanswered(p);
    VERIFY_PROMPTS(p);
    QCOMPARE(open("电子发票请求"), 1);
    QCOMPARE(scalar("SELECT 收款计划 FROM 在途开票单据").toString(), QString("%1=106.00").arg(plan));
    QCOMPARE(scalar("SELECT 操作员 FROM 在途开票单据").toString(), QString("1002"));
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("电子发票请求（开具结果不明）"));
    QVERIFY(control<QPushButton>(w, "CommandNotIssued")->isVisible());
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());

    if (then != "again") {
      control<QPushButton>(w, "Command4")->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!Forms::find<FrmReceiptEntry>());
    }
    if (then == "desk") {
      // the record is the database's: another client reads it
      const QString other = TestDb::openSecondConnection();
      {
        QSqlQuery q(QSqlDatabase::database(other));
        QVERIFY(q.exec("SELECT 类型, 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL") && q.next());
        QCOMPARE(q.value(1).toString(), QString("%1=106.00").arg(plan));
      }
      QSqlDatabase::removeDatabase(other);
      // the other desk keeps nothing on its own: a second user with an empty private folder
      QFile::remove(Outstanding::privateFilePath());
      TestLogin::as("1011", "0201", "211", "翠湖花园项目部", "项目经理");
    }
    if (then != "again") {
      w = openWindow();
      QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("电子发票请求（开具结果不明）"));
      prepareReceipt(w);
    }
    p.expectContaining("电子发票请求（开具结果不明），电子发票可能已经开具");
    control<QPushButton>(w, "Command1")->click();
    choosePaper(w);
    p.expectContaining("电子发票请求（开具结果不明），电子发票可能已经开具");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));

    p.expect(EInvoice::lateFiledMessage({"A1", "B2", "", ""}));
    QTRY_VERIFY_WITH_TIMEOUT(p.problems().isEmpty(), 20000);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(
        money(scalar("SELECT 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 入库单编号 = 'A1' AND 票据编号 = "
                     "'B2'",
                     {plan})),
        QString("106.00"));
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("已登记"));
    QCOMPARE(open("电子发票请求"), 0);
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
  }

  // A late answer that says it was not issued lets the instalment go: the next request is sent.
  void lateRefusalReleasesTheInstalment() {
    instalment("HT-2024-01", "106.00");
    gateway->answer.body = "开具不成功：购方税号有误";
    gateway->answer.delayMs = 2500;
    ScriptedPrompt p;
    FrmReceiptEntry* w = sendUnanswered(p);
    VERIFY_PROMPTS(p);
    p.expect(EInvoice::refusedMessage());
    QTRY_VERIFY_WITH_TIMEOUT(p.problems().isEmpty(), 20000);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("未开具"));
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    gateway->answer = {200, reply("开具成功", issued("A1", "B3")), "text/plain; charset=utf-8", 0, false};
    p.expect("收款处理完成,电子发票已开具!");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(2));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
  }

  // A request left out by an earlier run holds the instalment until the user, asked, declares
  // that it was not issued.
  void aRequestLeftByAnEarlierRunIsDeclaredNotIssued() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    Outstanding::Doc left = request(plan);
    db::DbError e;
    QVERIFY(Outstanding::insertRow(&left, &e));
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    QCOMPARE(control<QLabel>(w, "LabelPending")->text(), left.describe());
    prepareReceipt(w);
    p.expectContaining(left.describe());
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(0));
    const QString question = left.describe() + "：是否确认没有开出发票？\n确认后，其收款计划可以重新开票。";
    p.expect(question, Prompt::Answer::No);
    control<QPushButton>(w, "CommandNotIssued")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(open("电子发票请求"), 1);
    p.expect(question, Prompt::Answer::Yes);
    control<QPushButton>(w, "CommandNotIssued")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(open("电子发票请求"), 0);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("未开具"));
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    p.expect("收款处理完成,电子发票已开具!");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
  }

  // Kept on the desk while the record could not be written, a request belongs to the database
  // by the identity stored in it: reached under another spelling of the server, the desk asks
  // once whether it is the same database, and answered so, the request is moved into the table
  // and still holds the instalment.
  void theDesksFileFollowsTheDatabaseNotItsAddress() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    QVERIFY(!Outstanding::databaseIdentity().isEmpty());
    failInserts("在途开票单据", "INSERT OR UPDATE");
    Outstanding::Doc kept = request(plan);
    QString why;
    QVERIFY2(Outstanding::add(&kept, &why), qPrintable(why));
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    QCOMPARE(kept.id, qint64(-1));
    QCOMPARE(count("在途开票单据"), 0);
    QVERIFY(TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"));

    const db::ConnStringT before = db::ConnString();
    QString other;
    QVERIFY(openUnderAnotherSpelling());
    QVERIFY(db::ConnString().dataSource != before.dataSource);
    ScriptedPrompt p;
    p.expectContaining("不能确定属于当前数据库", Prompt::Answer::Yes);
    FrmReceiptEntry* w = openWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(open("电子发票请求"), 1);
    QCOMPARE(scalar("SELECT 收款计划 FROM 在途开票单据").toString(), QString("%1=106.00").arg(plan));
    QVERIFY(!TestFiles::readFile(Outstanding::privateFilePath()).contains("HT-2024-01"));
    prepareReceipt(w);
    choosePaper(w);
    p.expectContaining("电子发票请求（开具结果不明）");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
  }

  // A list an earlier version kept in the folder named after the program's title is found there,
  // moved into the data folder and from there into the table: nothing is left in either file.
  void theFormerFoldersFileIsTaken() {
    const qint64 plan = instalment("HT-2024-01", "106.00");
    failInserts("在途开票单据", "INSERT OR UPDATE");
    Outstanding::Doc kept = request(plan);
    QString why;
    QVERIFY2(Outstanding::add(&kept, &why), qPrintable(why));
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    const QString now = Outstanding::privateFilePath();
    QCOMPARE(QFileInfo(now).absolutePath(), qEnvironmentVariable("XDG_DATA_HOME") + "/pactora");
    const QString former = DataFolder::formerFile("einvoices-pending.json");
    QCOMPARE(former, qEnvironmentVariable("XDG_DATA_HOME") + "/Pactora/einvoices-pending.json");
    QVERIFY(QDir().mkpath(QFileInfo(former).absolutePath()));
    QFile::remove(former);
    QVERIFY(QFile::rename(now, former));
    ScriptedPrompt p;
    openWindow();
    QCOMPARE(open("电子发票请求"), 1);
    QVERIFY(!QFileInfo::exists(former));
    QVERIFY(!TestFiles::readFile(now).contains("HT-2024-01"));
    QFile::remove(former);
  }

  // A private file that cannot be trusted is not "nothing pending": the window says what is
  // wrong, every road refuses, nothing is sent, and the file stays as it was.
  void aDamagedFileHoldsEveryRoad_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("a byte appended") << "byte";
    QTest::newRow("replaced by a link") << "link";
    QTest::newRow("too large") << "large";
    QTest::newRow("another user's") << "owner";
    QTest::newRow("an entry of this database unreadable") << "entry";
  }
  void aDamagedFileHoldsEveryRoad() {
    QFETCH(QString, damage);
    instalment("HT-2024-01", "106.00");
    const qint64 plan = instalment("HT-2024-01", "106.00");
    // another instalment's request kept on the desk
    failInserts("在途开票单据", "INSERT OR UPDATE");
    Outstanding::Doc kept = request(plan);
    QString why;
    QVERIFY2(Outstanding::add(&kept, &why), qPrintable(why));
    const QString path = Outstanding::privateFilePath();
    QByteArray bytes = TestFiles::readFile(path);
    QTemporaryDir elsewhere;
    QString reason;
    if (damage == "byte") {
      bytes += 'x';
      reason = "文件格式不正确";
    } else if (damage == "large") {
      bytes += QByteArray(3 * 1024 * 1024, ' ');
      reason = "文件过大";
    } else if (damage == "entry") {
      bytes.replace(QString("%1=106.00").arg(plan).toUtf8(), "106.00");
      reason = "文件中有无法读取的记录";
    } else if (damage == "link") {
      QFile::copy(path, elsewhere.filePath("real.json"));
      QVERIFY(QFile::remove(path));
      QVERIFY(QFile::link(elsewhere.filePath("real.json"), path));
      bytes = TestFiles::readFile(elsewhere.filePath("real.json"));
      reason = "文件是一个链接";
    } else if (damage == "owner") {
#ifdef Q_OS_UNIX
      if (geteuid() != 0) QSKIP("only the system's administrator can give the file to another user here");
      QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
#else
      QSKIP("files belong to their user by the system's access lists");
#endif
      reason = "文件属于其他用户";
    }
    if (damage != "link" && damage != "owner") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    const QString label = control<QLabel>(w, "LabelPending")->text();
    QVERIFY2(label.contains("本机保存的在途开票记录无法读取") && label.contains(reason), qPrintable(label));
    prepareReceipt(w);
    p.expectContaining(reason);
    control<QPushButton>(w, "Command1")->click();
    choosePaper(w);
    p.expectContaining(reason);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(0));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QCOMPARE(count("在途开票单据"), 0);
    QCOMPARE(QFileInfo(path).isSymLink(), damage == "link");
    QCOMPARE(TestFiles::readFile(damage == "link" ? elsewhere.filePath("real.json") : path), bytes);
  }
};

PACTORA_TEST(EInvoiceOutstandingTest)
#include "outstanding_einvoice_test.moc"
