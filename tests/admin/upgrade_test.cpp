#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include "admin/admin.h"
#include "common/forms.h"
#include "common/openers.h"
#include "contracts/contract_numbering.h"
#include "db/connection.h"
#include "db/numbering.h"
#include "db/own_schema.h"
#include "shell/main_window.h"
#include "support/lock_race.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

struct RunResult {
  int code;
  QString out, err;
};

RunResult runAdmin(const QStringList& args) {
  QString in, out, err;
  QTextStream inStream(&in), outStream(&out), errStream(&err);
  const int code = Admin::run(args, inStream, outStream, errStream);
  outStream.flush();
  errStream.flush();
  return {code, out, err};
}

const QString kPgName = QStringLiteral("pactora_suite_only");

}  // namespace

// A database that the suite made holds its own tables and none of Pactora's: upgrade adds them.
class UpgradeTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QStringList connection_;  // upgrade's connection options for the suite's database

  // Conn on a new database of the suite's tables alone; `connection_` leads upgrade to it.
  void makeSuiteDatabase() {
    makeDatabase([] { return db::suiteStatements(db::dialect()); });
  }

  // Conn on a new, empty database, then the statements run in it (made once Conn's dialect is known).
  void makeDatabase(const std::function<QStringList()>& statements) {
    const db::Provider p = TestDb::provider();
    if (p == db::Provider::SQLite) {
      const QString file = dir_.filePath(QStringLiteral("suite.sqlite"));
      QFile::remove(file);
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.close();
      QVERIFY(db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, file));
      connection_ = {"--provider", "SQLite", "--server", file};
    } else {
      const TestDb::PgServer pg = TestDb::pgServer();
      const QString server = pg.host + ":" + QString::number(pg.port);
      QVERIFY(TestDb::pgAdmin("DROP DATABASE IF EXISTS " + kPgName));
      QVERIFY(TestDb::pgAdmin("CREATE DATABASE " + kPgName));
      QVERIFY(db::OpenConnection(QStringLiteral("PostgreSQL"), pg.user, pg.password, kPgName, server));
      qputenv("PACTORA_DB_PASSWORD", pg.password.toUtf8());
      connection_ = {"--provider", "PostgreSQL", "--server", server, "--database", kPgName, "--user", pg.user};
    }
    // the suite's database has no table for the saves' keys: the login finds that out
    db::useSaveKeys(false);
    db::Transaction t;
    QVERIFY(t.ok());
    for (const QString& s : statements()) {
      db::DbError e;
      QVERIFY2(db::exec(s, {}, &e), qPrintable(s + "\n" + e.description));
    }
    QVERIFY(t.commit());
  }

  static QStringList missing() {
    db::DbError e;
    const std::optional<QStringList> m = db::missingOwnObjects(&e);
    if (!m) qFatal("catalogue: %s", qPrintable(e.description));
    return *m;
  }

  static qint64 waitingContract(const QString& number) {
    db::DbError e;
    const qint64 id = db::insertReturningId(
        QStringLiteral("合同信息"), {"合同编号", "合同名称", "合同状态", "提交日期", "行政审批编号"},
        {number, QStringLiteral("测试合同"), QStringLiteral("审批中"),
         db::dialect().dateTimeParam(QDateTime(QDate(2024, 3, 1), QTime(9, 0))), QStringLiteral("OA-1")},
        QStringLiteral("id"), &e);
    if (id < 0) qFatal("contract: %s", qPrintable(e.description));
    return id;
  }

  static void logInAndLoad(ScriptedPrompt& p) {
    TestLogin::asSuperUser();
    Openers::ExpiryReminderOpen = [] {};
    showMainWindow();
    VERIFY_PROMPTS(p);
    delete mainWindow();
    Forms::closeAll();
    Openers::ExpiryReminderOpen = {};
    TestLogin::clear();
  }

 private slots:
  void cleanup() {
    qunsetenv("PACTORA_DB_PASSWORD");
    db::useSaveKeys(true);
    QVERIFY(TestDb::fresh());  // Conn off the suite's database before it goes
    if (TestDb::isPostgres()) TestDb::pgAdmin("DROP DATABASE IF EXISTS " + kPgName);
  }

  void addsWhatIsMissingOnce() {
    makeSuiteDatabase();
    const qint64 waiting = waitingContract(QStringLiteral("HT-1"));
    TestDb::run("INSERT INTO XZ文件记录 (UniqueID, 对应合同编号, 结束日期, 是否同意) VALUES (?, ?, ?, ?)",
                {1, QStringLiteral("HT-1"), TestDb::day(QDate(2024, 5, 6)), 1});
    const QStringList before = missing();
    QVERIFY(before.contains(QStringLiteral("合同同步锁")));
    QVERIFY(before.contains(QStringLiteral("ux_合同信息_合同编号")));

    // at login the program names the missing tables, counts the indexes and names the command;
    // the hand-back waits for it
    {
      QStringList tables;
      for (const db::OwnObject& o : db::ownObjects(db::dialect()))
        if (o.kind == db::OwnObject::Kind::Table) tables << o.name;
      const qsizetype indexes = before.size() - tables.size();
      QVERIFY(indexes > 0);
      ScriptedPrompt p;
      p.expectContaining(QStringLiteral("数据库缺少本程序的 %1 张表和 %2 个索引（表：%3）。")
                             .arg(tables.size())
                             .arg(indexes)
                             .arg(tables.join(QStringLiteral("、"))));
      logInAndLoad(p);
      const QString text = p.boxes().front().text;
      QVERIFY(text.contains(QStringLiteral("pactora-admin upgrade")));
      QVERIFY2(!text.contains(QStringLiteral("ux_合同信息_合同编号")), qPrintable(text));
    }
    QCOMPARE(TestDb::scalar("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {waiting}).toString(),
             QStringLiteral("审批中"));

    RunResult r = runAdmin(QStringList{"upgrade"} + connection_);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out.count(QStringLiteral("added ")), before.size());
    QVERIFY(missing().isEmpty());
    // the suite's rows are left as they were
    QCOMPARE(TestDb::count("SELECT COUNT(*) FROM 合同信息"), 1);

    r = runAdmin(QStringList{"upgrade"} + connection_);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("nothing to add: the database is up to date\n"));

    // the program now starts without a word, hands the verdict back and saves a contract
    {
      ScriptedPrompt p;
      logInAndLoad(p);
    }
    QCOMPARE(TestDb::scalar("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {waiting}).toString(),
             QStringLiteral("审批通过"));
    const ContractNumbering::InsertResult saved = ContractNumbering::insertContract(
        db::Conn(), {{"合同名称", "合同状态"}, {QStringLiteral("新合同"), QStringLiteral("未提交")}},
        ContractNumbering::Automatic{QStringLiteral("WY")});
    QVERIFY2(saved.outcome == ContractNumbering::Outcome::Inserted, qPrintable(saved.error.description));
    QCOMPARE(saved.number, QStringLiteral("WY-00000001"));
  }

  // A database without the suite's own tables is refused, the tables named and nothing added,
  // unless the user goes on.
  void refusesADatabaseNotTheSuites_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("force");
    for (const char* kind : {"empty", "another program's", "the suite's but for one table"}) {
      QTest::newRow(kind) << QString::fromLatin1(kind) << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, --force").arg(QLatin1String(kind))))
          << QString::fromLatin1(kind) << true;
    }
  }
  void refusesADatabaseNotTheSuites() {
    QFETCH(QString, kind);
    QFETCH(bool, force);
    qsizetype tables = 0;
    QString absent;
    makeDatabase([&] {
      const QStringList suite = db::suiteStatements(db::dialect());
      for (const QString& s : suite) tables += s.startsWith(QLatin1String("CREATE TABLE "));
      absent = QStringLiteral("the database lacks %1 of the suite's %1 tables (").arg(tables);
      if (kind == QLatin1String("empty")) return QStringList();
      if (kind == QLatin1String("another program's"))
        return QStringList{QStringLiteral("CREATE TABLE orders (id INTEGER, total NUMERIC(18,2))")};
      absent = QStringLiteral("the database lacks 1 of the suite's %1 tables (票据类型)").arg(tables);
      QStringList but;
      for (const QString& s : suite)
        if (!s.startsWith(QStringLiteral("CREATE TABLE 票据类型 ("))) but << s;
      return but;
    });
    const qsizetype ownBefore = missing().size();
    const RunResult r =
        runAdmin(QStringList{"upgrade"} + connection_ + (force ? QStringList{"--force"} : QStringList{}));
    if (!force) {
      QCOMPARE(r.code, 1);
      QVERIFY2(r.err.startsWith(absent), qPrintable(r.err));
      // one table short is the suite's database, only not whole
      const QString verdict = kind.startsWith(QLatin1String("the suite's"))
                                  ? QStringLiteral("the suite's database is incomplete; nothing added")
                                  : QStringLiteral("it is not the suite's database; nothing added");
      QVERIFY2(r.err.contains(verdict), qPrintable(r.err));
      QCOMPARE(r.out, QString());
      QCOMPARE(missing().size(), ownBefore);
    } else {
      QVERIFY2(r.code == 0, qPrintable(r.err));
      QVERIFY2(r.out.startsWith(absent), qPrintable(r.out));
      QVERIFY2(r.out.contains(QStringLiteral("added 合同同步锁")), qPrintable(r.out));
      QCOMPARE(missing(), QStringList());
    }
  }

  // Rows that break a unique index keep it out; the command names it and the values, and adds
  // everything else.
  void duplicatesKeepTheirIndexOut() {
    makeSuiteDatabase();
    waitingContract(QStringLiteral("HT-9"));
    waitingContract(QStringLiteral("HT-2"));
    waitingContract(QStringLiteral("HT-2"));
    const RunResult r = runAdmin(QStringList{"upgrade"} + connection_);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("ux_合同信息_合同编号: 合同编号 = 'HT-2' (2 rows)")), qPrintable(r.err));
    QCOMPARE(missing(), QStringList{QStringLiteral("ux_合同信息_合同编号")});
    // what was added is output, the refusal alone an error
    QVERIFY2(r.out.contains(QStringLiteral("added 合同同步锁")), qPrintable(r.out));
    QVERIFY2(!r.err.contains(QStringLiteral("added ")), qPrintable(r.err));
    QVERIFY(!r.out.contains(QStringLiteral("not added")));
  }

  // Two upgrades at once: the second waits for the first and then finds nothing to add.
  void secondUpgradeWaitsForTheFirst() {
    makeSuiteDatabase();
    QStringList statements;
    // a table's CREATE holds its columns already
    for (const db::OwnObject& o : db::ownObjects(db::dialect()))
      if (o.kind != db::OwnObject::Kind::Column) statements << o.statement;
    const QString base = QStringLiteral("upgrade_first");
    QSqlDatabase::cloneDatabase(db::Conn(), base);
    {
      LockRace race([statements](QSqlDatabase conn, LockRace& race) {
        // the first run: holds the upgrade's lock and has added everything, not committed yet
        if (!conn.transaction() || !db::numbering::lockScheme(conn, QString::fromLatin1(db::kUpgradeLock)))
          return QString();
        for (const QString& s : statements)
          if (QSqlQuery q(conn); !q.exec(s)) return QString();
        race.holding(conn);
        return conn.commit() ? QStringLiteral("committed") : QString();
      });
      QVERIFY(race.start(base));
      race.takerBegins();
      const RunResult r = runAdmin(QStringList{"upgrade"} + connection_);
      QVERIFY(race.finish());
      QCOMPARE(race.holderNumber, QStringLiteral("committed"));
      QVERIFY2(r.code == 0, qPrintable(r.err));
      QCOMPARE(r.out, QStringLiteral("nothing to add: the database is up to date\n"));
    }
    QSqlDatabase::removeDatabase(base);
    QVERIFY(missing().isEmpty());
  }

  // A table of ours that an older version made lacks the columns added since: upgrade adds them
  // to it and keeps its rows; a second run adds nothing.
  void addsTheColumnsAnOlderTableLacks() {
    makeSuiteDatabase();
    QCOMPARE(runAdmin(QStringList{"upgrade"} + connection_).code, 0);
    // 在途开票单据 as its first version made it
    const QStringList first = TestDb::previousReleaseOutstandingTable();
    TestDb::run("INSERT INTO 在途开票单据 (类型, 收款计划) VALUES ('电子发票请求', '1=10.00')");
    QStringList later;
    for (const db::OwnObject& o : db::ownObjects(db::dialect()))
      if (o.kind == db::OwnObject::Kind::Column && o.table == QStringLiteral("在途开票单据") &&
          !first.contains(o.columns))
        later << o.name;
    QVERIFY(later.contains(QStringLiteral("在途开票单据.未开具确认人")));
    const QStringList before = missing();
    for (const QString& c : later) QVERIFY2(before.contains(c), qPrintable(before.join(", ")));
    QVERIFY(!before.contains(QStringLiteral("在途开票单据")));

    RunResult r = runAdmin(QStringList{"upgrade"} + connection_);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (const QString& c : later) QVERIFY2(r.out.contains("added " + c + "\n"), qPrintable(r.out));
    QVERIFY(missing().isEmpty());
    QCOMPARE(TestDb::count("SELECT COUNT(*) FROM 在途开票单据 WHERE 类型 = '电子发票请求'"), 1);
    for (const QString& c : later)
      QVERIFY(TestDb::scalar("SELECT " + c.section(QLatin1Char('.'), 1) + " FROM 在途开票单据").isNull());
    r = runAdmin(QStringList{"upgrade"} + connection_);
    QCOMPARE(r.out, QStringLiteral("nothing to add: the database is up to date\n"));
  }
};

PACTORA_TEST(UpgradeTest)
#include "upgrade_test.moc"
