#include <QSqlError>
#include <QTest>

#include "db/connection.h"
#include "db/odbc_string.h"
#include "db/session_zone.h"
#include "platform/settings_store.h"
#include "shell/login_context.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

// A password with every character some layer quotes: ";", "=", "'", "}", "\\" and blanks.
const QString kAwkward = QStringLiteral("a;b'c}d\\e Password=x;");

class ConnectionTest : public QObject {
  Q_OBJECT

  // Conn as a role whose password is kAwkward (PostgreSQL).
  static bool openAsAwkwardUser() {
    TestDb::pgAdmin("DROP ROLE IF EXISTS pactora_awkward");
    if (!TestDb::pgAdmin("CREATE ROLE pactora_awkward LOGIN PASSWORD '" + QString(kAwkward).replace("'", "''") + "'"))
      return false;
    const TestDb::PgServer s = TestDb::pgServer();
    if (db::OpenConnection("PostgreSQL", "pactora_awkward", kAwkward, TestDb::currentDatabase(),
                           QString("%1:%2").arg(s.host).arg(s.port)))
      return true;
    qWarning("%s", qPrintable(db::Conn().lastError().text()));
    return false;
  }

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }

  // A server that sets the session's zone by none of the desk's names: its moments would be
  // shifted, so the session is not used, and the login says why.
  void aSessionWhoseZoneCannotBeSetIsNotUsed() {
    if (!TestDb::isPostgres()) QSKIP("a server's session");
    QVERIFY(TestDb::pgAdmin("DROP ROLE IF EXISTS pactora_nozone"));
    QVERIFY(TestDb::pgAdmin("CREATE ROLE pactora_nozone LOGIN PASSWORD 'nozone'"));
    TestDb::run("REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC");
    TestDb::writeSettings();
    SettingsStore::write("DBConfig", "UID", "pactora_nozone");
    SettingsStore::write("DBConfig", "PWD", "nozone");
    QStringList names;
    for (const QString& name : db::deskZoneNames()) names << db::zoneText(name);
    ScriptedPrompt p;
    p.expectContaining("数据库连接失败!\n服务器不接受本机的时区（" + names.join("、") + "）：");
    QVERIFY(!ConnectDatabase());
    VERIFY_PROMPTS(p);
    QVERIFY(!db::Conn().isOpen());
    // the server's words follow
    QVERIFY(!p.boxes().front().text.section("）：", 1).isEmpty());
    TestDb::clearSettings();
    QVERIFY(TestDb::pgAdmin("DROP ROLE pactora_nozone"));
  }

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
    QTest::newRow("missing file") << "SQLite"
                                  << "/nonexistent/none.sqlite";
    QTest::newRow("closed port") << "PostgreSQL"
                                 << "127.0.0.1:1";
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

  // A password with ";" and "'" reaches the server as it is.
  void awkwardPasswordConnectsOnPostgres() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QVERIFY(openAsAwkwardUser());
    QVERIFY(db::exec("SELECT 1"));
    const TestDb::PgServer s = TestDb::pgServer();
    QVERIFY(!db::OpenConnection("PostgreSQL", "pactora_awkward", kAwkward + "wrong", TestDb::currentDatabase(),
                                QString("%1:%2").arg(s.host).arg(s.port)));
    TestDb::fresh();
    TestDb::pgAdmin("DROP ROLE IF EXISTS pactora_awkward");
  }

  // A driver message that echoes what it was given (here a bound text or a table name) carries
  // the password in some quoting and the connection string: the error the user sees has none.
  void driverMessagesNeverShowTheSecrets_data() {
    QTest::addColumn<int>("form");
    QTest::newRow("the password as it is") << 0;
    QTest::newRow("the connection string") << 1;
    QTest::newRow("the password in ODBC braces") << 2;
    QTest::newRow("the ODBC driver string") << 3;
    QTest::newRow("the password in libpq quoting") << 4;
    QTest::newRow("the password in SQL quotes") << 5;
  }
  void driverMessagesNeverShowTheSecrets() {
    QFETCH(int, form);
    if (TestDb::isPostgres()) {
      QVERIFY(openAsAwkwardUser());
    } else {
      // SQLite ignores the login, but it is part of the connection string all the same
      const QString file = TestDb::currentDatabase();
      QVERIFY(db::OpenConnection("SQLite", "sa", kAwkward, {}, file));
    }
    QCOMPARE(db::ConnString().password, kAwkward);
    QString secret;
    switch (form) {
      case 0:
        secret = kAwkward;
        break;
      case 1:
        secret = db::ConnString().text();
        break;
      case 2:
        secret = db::odbcQuoted(kAwkward);
        break;
      case 3:
        secret = db::odbcConnectionString({"ODBC Driver 18 for SQL Server", "srv", "db", "sa", kAwkward});
        break;
      case 4:
        secret = QString(kAwkward).replace("\\", "\\\\").replace("'", "\\'");
        break;
      case 5:
        secret = QString(kAwkward).replace("'", "''");
        break;
    }
    const QString message = "before " + secret + " after";
    db::Query q(TestDb::isPostgres() ? QString("SELECT CAST(? AS INTEGER)")
                                     : "SELECT * FROM \"" + QString(message).replace("\"", "\"\"") + "\"");
    if (TestDb::isPostgres()) q.bind(message);
    QVERIFY(!q.exec());
    // the driver did echo it
    QVERIFY2(q.rawError().databaseText().contains(secret), qPrintable(q.rawError().databaseText()));

    const db::DbError e = q.error();
    QVERIFY2(!e.description.contains(secret), qPrintable(e.description));
    QVERIFY2(e.description.contains("***") && e.description.contains("before "), qPrintable(e.description));
    QVERIFY(!e.description.contains("Password=x"));  // no piece of the password is left either
    ScriptedPrompt p;
    p.expectContaining("***");
    db::showError(e);
    VERIFY_PROMPTS(p);
    QVERIFY(!p.boxes()[0].text.contains(secret));

    TestDb::fresh();
    if (TestDb::isPostgres()) TestDb::pgAdmin("DROP ROLE IF EXISTS pactora_awkward");
  }

  // libpq quotes the statement around the fault, cut to a window that may end inside a value:
  // the line goes whole, in the words of an English and of a Chinese desk, the message stays.
  void statementExcerptIsDropped_data() {
    QTest::addColumn<QString>("message");
    const QString head = QStringLiteral("ERROR:  syntax error at or near \"FROM\"");
    const QString tail = QStringLiteral("\n                            ^\n");
    QTest::newRow("English desk") << head + "\nLINE 1: ...ECT 'pw-a;b' FROM" + tail;
    QTest::newRow("Chinese desk") << head + "\n第1行...ECT 'pw-a;b' FROM" + tail;
    QTest::newRow("Chinese desk, second line") << head + "\n第12行...ECT 'pw-a;b' FROM" + tail;
  }
  void statementExcerptIsDropped() {
    QFETCH(QString, message);
    const QString shown = db::stripSecrets(message);
    QVERIFY2(!shown.contains("pw-a") && !shown.contains('^'), qPrintable(shown));
    QCOMPARE(shown.trimmed(), QStringLiteral("ERROR:  syntax error at or near \"FROM\""));
  }

  // The ODBC driver layer splices a separate user name and password into the string unquoted:
  // both travel inside the string we build. (No SQL Server driver here: the open fails.)
  void sqlServerLoginTravelsInTheDriverString() {
    QVERIFY(SettingsStore::write("DBConfig", "OdbcDriver", "Test Driver"));
    ScriptedPrompt p;
    db::OpenConnection("SQLOLEDB.1", "sa", "a;b}c", "合同库", "srv01");
    VERIFY_PROMPTS(p);
    const QSqlDatabase c = db::Conn();
    QCOMPARE(c.driverName(), QString("QODBC"));
    QCOMPARE(c.userName(), QString());
    QCOMPARE(c.password(), QString());
    QCOMPARE(c.databaseName(), db::odbcConnectionString({"Test Driver", "srv01", "合同库", "sa", "a;b}c"}));
    // a driver that echoes the string it was given shows no password
    const QString shown = db::stripSecrets("cannot connect with " + c.databaseName());
    QVERIFY2(!shown.contains("a;b"), qPrintable(shown));
    QVERIFY(shown.startsWith("cannot connect with ***"));
    SettingsStore::write("DBConfig", "OdbcDriver", "");
  }

  // The settings store's transport settings reach the driver string; a value the driver does
  // not know opens nothing rather than a connection with less protection.
  void sqlServerTransportFromTheSettings_data() {
    QTest::addColumn<QString>("encrypt");
    QTest::addColumn<QString>("trust");
    QTest::addColumn<QString>("tail");  // the string's end; empty: no string was built
    QTest::newRow("not set: checked") << ""
                                      << ""
                                      << ";Encrypt=yes;TrustServerCertificate=no";
    QTest::newRow("opted out") << "yes"
                               << "yes"
                               << ";Encrypt=yes;TrustServerCertificate=yes";
    QTest::newRow("strict") << "strict"
                            << "no"
                            << ";Encrypt=strict;TrustServerCertificate=no";
    QTest::newRow("unknown trust") << ""
                                   << "perhaps"
                                   << "";
  }
  void sqlServerTransportFromTheSettings() {
    QFETCH(QString, encrypt);
    QFETCH(QString, trust);
    QFETCH(QString, tail);
    QVERIFY(SettingsStore::write("DBConfig", "Encrypt", encrypt));
    QVERIFY(SettingsStore::write("DBConfig", "TrustServerCertificate", trust));
    ScriptedPrompt p;
    QVERIFY(!db::OpenConnection("SQLOLEDB.1", "sa", "pw", "合同库", "srv01"));
    VERIFY_PROMPTS(p);
    const QString built = db::Conn().databaseName();
    SettingsStore::write("DBConfig", "Encrypt", "");
    SettingsStore::write("DBConfig", "TrustServerCertificate", "");
    if (tail.isEmpty())
      QVERIFY2(!built.contains("UID="), qPrintable(db::stripSecrets(built)));
    else
      QVERIFY2(built.endsWith(tail), qPrintable(db::stripSecrets(built)));
  }

  // PostgreSQL: SslMode from the settings reaches libpq. The test server offers no TLS, so a
  // mode that requires it fails, one that does not opens, and an unknown one opens nothing.
  void postgresSslModeFromTheSettings_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("opens");
    QTest::newRow("not set") << "" << true;
    QTest::newRow("disable") << "disable" << true;
    QTest::newRow("require") << "require" << false;
    QTest::newRow("verify-full") << "verify-full" << false;
    QTest::newRow("unknown") << "sometimes" << false;
  }
  void postgresSslModeFromTheSettings() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QFETCH(QString, mode);
    QFETCH(bool, opens);
    QVERIFY(SettingsStore::write("DBConfig", "SslMode", mode));
    const TestDb::PgServer s = TestDb::pgServer();
    const bool opened = db::OpenConnection("PostgreSQL", s.user, s.password, TestDb::currentDatabase(),
                                           QString("%1:%2").arg(s.host).arg(s.port));
    SettingsStore::write("DBConfig", "SslMode", "");
    QCOMPARE(opened, opens);
    TestDb::fresh();
  }

  void settingsFileIsPrivate() {
    QVERIFY(SettingsStore::write("DBConfig", "PWD", "geheim"));
    const QFile::Permissions perms = QFile::permissions(SettingsStore::filePath());
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther)));
  }
};

PACTORA_TEST(ConnectionTest)
#include "connection_test.moc"
