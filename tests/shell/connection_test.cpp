#include <QSqlError>
#include <QTest>

#include "db/connection.h"
#include "platform/settings_store.h"
#include "shell/login_context.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

class ConnectionTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { QVERIFY(TestDb::fresh()); }

  void connStringHasSixItemsInOrder() {
    const db::ConnStringT cs{"SQLOLEDB.1", "pw", "sa", "合同库", "srv01"};
    QCOMPARE(cs.text(), QString("Provider=SQLOLEDB.1;Password=pw;Persist Security Info=False;User ID=sa;"
                                "Initial Catalog='合同库';Data Source='srv01'"));
  }

  void serverDateComesFromTheServerWithoutTime() {
    QString sql = TestDb::isPostgres() ? "SELECT CAST(LOCALTIMESTAMP AS DATE)" : "SELECT date('now','localtime')";
    if (TestDb::isPostgres()) {
      // a zone far from the client's: the date is the server session's, not the client clock's
      QVERIFY(db::exec("SET TIME ZONE 'Pacific/Kiritimati'"));
    }
    db::Query q(sql);
    QVERIFY(q.exec() && q.next());
    const QDate server = db::toDate(q.value(0));
    ScriptedPrompt p;
    const QDate d = db::GetServerDate();
    VERIFY_PROMPTS(p);
    QCOMPARE(d, server);
  }

  // without a database the date cannot be asked: one message in words, the zero date
  void serverDateWithoutDatabaseShowsOneMessage() {
    db::OpenConnection("SQLite", {}, {}, {}, QString());  // not open
    ScriptedPrompt p;
    p.expect(db::unreachableMessage());
    QCOMPARE(db::GetServerDate(), db::zeroDate());
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QString("提示"));
  }

  void transactionRollsBackUnlessCommitted() {
    {
      db::Transaction t;
      QVERIFY(t.ok());
      QVERIFY(db::exec("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)", {"T1", "临时"}));
    }
    db::Query q("SELECT COUNT(*) FROM 职能部门new WHERE 职能部门编号 = 'T1'");
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    {
      db::Transaction t;
      QVERIFY(db::exec("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)", {"T2", "临时"}));
      QVERIFY(t.commit());
    }
    db::Query r("SELECT COUNT(*) FROM 职能部门new WHERE 职能部门编号 = 'T2'");
    QVERIFY(r.exec() && r.next());
    QCOMPARE(r.value(0).toInt(), 1);
  }

  void reopenUsesTheStoredString() {
    QVERIFY(db::exec("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)", {"R1", "临时"}));
    const QSqlDatabase held = db::Conn();  // as a transaction or a caller holds it
    ScriptedPrompt p;
    db::ReopenConnection();
    VERIFY_PROMPTS(p);
    QVERIFY(db::Conn().isOpen());
    // a new session of the same database, in the object every holder shares
    db::Query q("SELECT COUNT(*) FROM 职能部门new WHERE 职能部门编号 = 'R1'", held);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
  }

  // The database is not there (a missing file, a server that does not answer): one plain box
  // in words, no driver text, and Conn stays closed.
  void reopenFailureShowsOneMessage_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("dataSource");
    QTest::newRow("missing file") << "SQLite" << "/nonexistent/none.sqlite";
    QTest::newRow("closed port") << "PostgreSQL" << "127.0.0.1:1";
  }
  void reopenFailureShowsOneMessage() {
    QFETCH(QString, provider);
    QFETCH(QString, dataSource);
    if (provider == "PostgreSQL" && !TestDb::isPostgres()) QSKIP("PostgreSQL only");
    db::ConnString().provider = provider;
    db::ConnString().dataSource = dataSource;
    ScriptedPrompt p;
    p.expect(db::unreachableMessage());
    db::ReopenConnection();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::None);
    QCOMPARE(p.boxes()[0].title, QString("Pactora"));
    QVERIFY(!db::Conn().isOpen());
    // the next statement tells the same, without a second wait for the server
    db::Query q("SELECT 1");
    QVERIFY(!q.exec());
    QCOMPARE(q.error().kind, db::DbError::Kind::Unreachable);
    VERIFY_PROMPTS(p);
  }

  void sqliteNeverCreatesAMissingDatabase() {
    QVERIFY(!db::OpenConnection("SQLite", {}, {}, {}, "/tmp/pactora-no-such-dir/x.sqlite"));
    QVERIFY(!QFile::exists("/tmp/pactora-no-such-dir/x.sqlite"));
  }

  // A password with ";" and "'" reaches the server as it is, and never shows in an error.
  void awkwardPasswordConnectsOnPostgres() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    const QString password = "a;b'c Password=x;";
    const QString escaped = QString(password).replace("'", "''");
    TestDb::pgAdmin("DROP ROLE IF EXISTS pactora_awkward");
    QVERIFY(TestDb::pgAdmin("CREATE ROLE pactora_awkward LOGIN PASSWORD '" + escaped + "'"));
    const TestDb::PgServer s = TestDb::pgServer();
    const QString server = QString("%1:%2").arg(s.host).arg(s.port);
    QVERIFY2(db::OpenConnection("PostgreSQL", "pactora_awkward", password, TestDb::currentDatabase(), server),
             qPrintable(db::Conn().lastError().text()));
    QVERIFY(db::exec("SELECT 1"));

    QVERIFY(!db::OpenConnection("PostgreSQL", "pactora_awkward", password + "wrong", TestDb::currentDatabase(), server));
    const db::DbError e = db::errorOf(db::Conn().lastError());
    QVERIFY(!e.description.contains(password));
    QVERIFY(!e.description.contains(db::ConnString().text()));
    TestDb::fresh();
    TestDb::pgAdmin("DROP ROLE IF EXISTS pactora_awkward");
  }

  void settingsFileIsPrivate() {
    QVERIFY(SettingsStore::write("DBConfig", "PWD", "geheim"));
    const QFile::Permissions perms = QFile::permissions(SettingsStore::filePath());
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther)));
  }
};

PACTORA_TEST(ConnectionTest)
#include "connection_test.moc"
