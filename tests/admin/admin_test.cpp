/*
 * Tests the administration command at three depths: option parsing alone, the whole command over
 * in-memory streams, and real database creation, once through the built program itself. Parsing
 * fills an InitOptions that the database tests then hand to Admin::init, checking the log, the
 * file mode and the stored settings afterwards. Passwords can come from environment variables, so
 * these are cleared around every test. Tests tied to one database kind skip themselves when the
 * suite runs on the other.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <sys/stat.h>

#include "admin/admin.h"
#include "db/connection.h"
#include "platform/settings_store.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

struct RunResult {
  int code;
  QString out, err;
};

// The command as the shell runs it, with `input` as standard input.
RunResult runAdmin(const QStringList& args, const QString& input = {}) {
  // QTextStream needs a modifiable string to work on, hence the copy of the constant input.
  QString in = input, out, err;
  QTextStream inStream(&in), outStream(&out), errStream(&err);
  const int code = Admin::run(args, inStream, outStream, errStream);
  outStream.flush();
  errStream.flush();
  return {code, out, err};
}

// The mask drops the file type: a regular file's 0100600 becomes 0600. A failed stat gives -1,
// which equals no mode, so a missing file fails the comparison.
int modeOf(const QString& path) {
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

}  // namespace

// QtTest runs each private slot as a test and pairs a slot with the one of the same name ending in
// _data, calling it once per row.
class AdminTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this before each test and each data row. A password left in the developer's shell
  // would otherwise make rows that expect a missing password pass parsing.
  void init() {
    qunsetenv("PACTORA_SUPER_PASSWORD");
    qunsetenv("PACTORA_DB_PASSWORD");
  }
  void cleanup() { init(); }

  void parsesAndRefuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::newRow("sqlite") << QStringList{"init", "--provider", "SQLite", "--server", "/tmp/x.sqlite"} << true;
    QTest::newRow("unknown provider") << QStringList{"init", "--provider", "Oracle", "--server", "x"} << false;
    QTest::newRow("no server") << QStringList{"init", "--provider", "SQLite"} << false;
    // Refused only because init() has cleared PACTORA_SUPER_PASSWORD, which would otherwise supply
    // the password.
    QTest::newRow("super-user without password")
        << QStringList{"init", "--server", "x", "--super-user", "admin"} << false;
    QTest::newRow("unknown option") << QStringList{"init", "--server", "x", "--frobnicate"} << false;
    QTest::newRow("no command") << QStringList{"--server", "x"} << false;
    // No provider is given here, so this row also shows that --provider may be left out.
    QTest::newRow("strict encryption") << QStringList{"init", "--server", "x", "--encrypt", "strict"} << true;
    QTest::newRow("unknown encryption") << QStringList{"init", "--server", "x", "--encrypt", "maybe"} << false;
    QTest::newRow("certificate unchecked")
        << QStringList{"init", "--server", "x", "--trust-server-certificate"} << true;
    QTest::newRow("verify-full") << QStringList{"init",      "--provider",  "PostgreSQL",    "--server",   "h",
                                                "--sslmode", "verify-full", "--sslrootcert", "/etc/ca.pem"}
                                 << true;
    QTest::newRow("upgrade") << QStringList{"upgrade", "--provider", "PostgreSQL", "--server", "h", "--database", "d"}
                             << true;
    // The same --demo that init accepts is refused for upgrade.
    QTest::newRow("upgrade makes no demo") << QStringList{"upgrade", "--server", "x", "--demo"} << false;
    QTest::newRow("unknown sslmode") << QStringList{"init", "--provider", "PostgreSQL", "--server",
                                                    "h",    "--sslmode",  "sure"}
                                     << false;
  }
  void parsesAndRefuses() {
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    Admin::InitOptions o;
    QString error;
    QCOMPARE(Admin::parseInit(args, &o, &error), ok);
    // The error text must be set exactly when parsing fails: a refusal without a message fails
    // here, and so does a message on success.
    QCOMPARE(error.isEmpty(), ok);
    // Checked on refused rows too: "upgrade makes no demo" fails to parse, yet must already have
    // upgrade set. value(0) gives an empty string for an empty list instead of asserting.
    QCOMPARE(o.upgrade, args.value(0) == QLatin1String("upgrade"));
  }

  // A root certificate alone asks for the certificate to be checked.
  void rootCertificateMeansVerifyFull() {
    Admin::InitOptions o;
    QString error;
    // No --sslmode is passed, so the mode compared below can only come from the presence of
    // --sslrootcert.
    QVERIFY(Admin::parseInit({"init", "--provider", "PostgreSQL", "--server", "h", "--sslrootcert", "/etc/ca.pem"}, &o,
                             &error));
    QCOMPARE(o.sslMode, QStringLiteral("verify-full"));
  }

  void helpAndVersion_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");  // how the standard output begins
    QTest::addColumn<QString>("err");  // how the standard error begins
    // Exit code 0 goes with text on standard output alone, 2 with text on standard error alone. An
    // empty expectation means that stream must stay empty.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "usage: pactora-admin init"
                            << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "usage: pactora-admin init"
                        << "";
    // Help wins even after other valid options, and nothing is initialised.
    QTest::newRow("init --help") << QStringList{"init", "--server", "x", "--help"} << 0 << "usage: pactora-admin init"
                                 << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "pactora-admin 1.0\n"
                               << "";
    // The first argument is taken as the command, so a stray option there is reported as an
    // unknown command.
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "pactora-admin: unknown command --frobnicate\nusage:";
    QTest::newRow("nothing") << QStringList{} << 2 << ""
                             << "pactora-admin: no command\nusage:";
  }
  void helpAndVersion() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const RunResult r = runAdmin(args);
    QCOMPARE(r.code, code);
    // Every string starts with the empty string, so an empty expectation needs its own test or it
    // would pass on any output.
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
  }

  // The super-user's password from the command line, a file, standard input or the environment;
  // the database password from a file, standard input or the environment.
  void passwordSources_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");    // PACTORA_SUPER_PASSWORD
    QTest::addColumn<QString>("input");  // standard input
    QTest::addColumn<QString>("super");  // the super-user's password; "!" = refused
    QTest::addColumn<QString>("db");     // the database password
    // Names a super-user but no password, so each row built on it must get one from somewhere or
    // be refused.
    const QStringList base = {"init", "--server", "x", "--super-user", "admin"};
    QTest::newRow("environment") << base << "env;pw"
                                 << ""
                                 << "env;pw"
                                 << "";
    // Only the first line counts and its trailing space belongs to the password: "in pw " is
    // expected, not "in pw". The environment is set as well, to show that the file option wins
    // over it.
    QTest::newRow("standard input") << base + QStringList{"--super-password-file", "-"} << "env"
                                    << "in pw \nnext\n"
                                    << "in pw "
                                    << "";
    // FILE stands for a path that exists only once the test runs; passwordSources() puts it in.
    QTest::newRow("file") << base + QStringList{"--super-password-file", "FILE"} << "env"
                          << ""
                          << "file,pw"
                          << "";
    QTest::newRow("command line before environment") << base + QStringList{"--super-password", "cli"} << "env"
                                                     << ""
                                                     << "cli"
                                                     << "";
    QTest::newRow("none") << base << ""
                          << ""
                          << "!"
                          << "";
    // An empty line is refused outright; it does not fall back to the password in the environment.
    QTest::newRow("empty line on standard input") << base + QStringList{"--super-password-file", "-"} << "env"
                                                  << "\n"
                                                  << "!"
                                                  << "";
    // Refused although two lines are waiting: standard input may serve only one of the two
    // passwords.
    QTest::newRow("both on standard input")
        << base + QStringList{"--super-password-file", "-", "--password-file", "-"} << ""
        << "a\nb\n"
        << "!"
        << "";
    // A password source without --super-user is an error, not silently ignored.
    QTest::newRow("password without super-user")
        << QStringList{"init", "--server", "x", "--super-password-file", "-"} << ""
        << "pw\n"
        << "!"
        << "";
    // Two sources side by side: the environment gives the super-user's password and standard input
    // the database's. The semicolon and brace must come through unchanged.
    QTest::newRow("database password on standard input") << base + QStringList{"--password-file", "-"} << "s"
                                                         << "db;pw}\n"
                                                         << "s"
                                                         << "db;pw}";
  }
  void passwordSources() {
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, input);
    QFETCH(QString, super);
    QFETCH(QString, db);
    QTemporaryDir dir;
    QFile file(dir.filePath("pw.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Expected result is "file,pw": the carriage return goes with the line end, and the second
    // line is ignored.
    file.write("file,pw\r\nsecond line\n");
    file.close();
    // Anchored, so only an argument that is exactly FILE is replaced, not one that merely contains
    // it.
    args.replaceInStrings(QRegularExpression("^FILE$"), file.fileName());
    // An empty env column leaves the variable unset, as init() made it, rather than set to an
    // empty value.
    if (!env.isEmpty()) qputenv("PACTORA_SUPER_PASSWORD", env.toUtf8());
    QString in = input;
    QTextStream stream(&in);
    Admin::InitOptions o;
    QString error;
    const bool ok = Admin::parseInit(args, &o, &error, &stream);
    QCOMPARE(ok, super != "!");
    QCOMPARE(error.isEmpty(), ok);
    // A refused row has no passwords to compare; its "!" is only a marker.
    if (!ok) return;
    QCOMPARE(o.superPassword, super);
    QCOMPARE(o.password, db);
  }

  void initRefusesAFileInAMissingFolder() {
    if (TestDb::isPostgres()) QSKIP("SQLite files only");
    QTemporaryDir dir;
    const QString file = dir.filePath("no/such/folder/x.sqlite");
    QStringList log;
    Admin::InitOptions o;
    QString error;
    // Parsing accepts the path, as it does not look at the disk; the refusal must come from init.
    QVERIFY(Admin::parseInit({"init", "--provider", "SQLite", "--server", file, "--no-settings"}, &o, &error));
    QVERIFY(!Admin::init(o, &log));
    QCOMPARE(log, QStringList{"the folder of the database file does not exist: " + dir.filePath("no/such/folder")});
    // Looks at the topmost missing folder, so a partly created path would be noticed too.
    QVERIFY(!QFileInfo::exists(dir.filePath("no")));
  }

  // The program reads its standard input: the password never shows in the process list.
  void superPasswordFromRealStandardInput() {
    if (TestDb::isPostgres()) QSKIP("the SQLite path is what scripts/demo runs");
    QTemporaryDir dir;
    QProcess p;
    // Taken after init() has removed both password variables, so the child can get the password
    // from its standard input only.
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(qEnvironmentVariable("PACTORA_BUILD_DIR") + "/src/admin/pactora-admin",
            {"init", "--provider", "SQLite", "--server", dir.filePath("x.sqlite"), "--super-user", "admin",
             "--super-password-file", "-"});
    QVERIFY(p.waitForStarted());
    p.write("Piped;pw\n");
    // Signals end of input; a child that reads until the end would otherwise wait until the
    // 60-second limit.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // The child wrote this setting and the test reads it back, so both processes must resolve to
    // the same settings store.
    QVERIFY(PasswordHash::matches("Piped;pw", SettingsStore::value("SuperUser", "PasswordHash")));
  }

  // The demo command: a new SQLite file with schema and demo company, and the settings the
  // program reads, the super-user's password only as a hash.
  void initCreatesDemoDatabaseAndSettings() {
    if (TestDb::isPostgres()) QSKIP("the SQLite path is what scripts/demo runs");
    QTemporaryDir dir;
    Admin::InitOptions o;
    const QString file = dir.filePath("demo.sqlite");
    QString error;
    QVERIFY(Admin::parseInit({"init", "--provider", "SQLite", "--server", file, "--demo", "--super-user", "admin",
                              "--super-password", "Admin2011"},
                             &o, &error));
    QStringList log;
    QVERIFY2(Admin::init(o, &log), qPrintable(log.join('\n')));
    // The log may be printed on a terminal or kept, so it must not repeat the password.
    QVERIFY(!log.join('\n').contains("Admin2011"));
    QCOMPARE(SettingsStore::value("DBConfig", "Provider"), QString("SQLite"));
    QCOMPARE(SettingsStore::value("DBConfig", "Svr"), file);
    QCOMPARE(SettingsStore::value("SuperUser", "Name"), QString("admin"));
    const QString hash = SettingsStore::value("SuperUser", "PasswordHash");
    QVERIFY(!hash.contains("Admin2011"));
    QVERIFY(PasswordHash::matches("Admin2011", hash));
    // Differs from the real password only in the case of its first letter, proving that the match
    // is case-sensitive.
    QVERIFY(!PasswordHash::matches("admin2011", hash));
    QVERIFY(!(QFile::permissions(SettingsStore::filePath()) & (QFile::ReadGroup | QFile::ReadOther)));
    // the database holds every contract and the suite's passwords: its owner's alone
    QCOMPARE(modeOf(file), 0600);

    db::Query q("SELECT COUNT(*) FROM 合同信息");
    QVERIFY(q.exec() && q.next());
    // A lower bound, so the demo data may grow without breaking the test.
    QVERIFY(q.value(0).toInt() >= 30);

    // a second init never overwrites an existing database, nor changes its mode
    QCOMPARE(chmod(QFile::encodeName(file).constData(), 0640), 0);
    log.clear();
    QVERIFY(!Admin::init(o, &log));
    // 0640 differs from the 0600 that creation gives, so a second run that reset the mode before
    // refusing would be caught here.
    QCOMPARE(modeOf(file), 0640);
  }

  // Created private whatever the umask lets through: the mode is asked for, not left to chance.
  void sqliteFileIsPrivateUnderAnOpenUmask() {
    if (TestDb::isPostgres()) QSKIP("SQLite files only");
    QTemporaryDir dir;
    const QString file = dir.filePath("open.sqlite");
    Admin::InitOptions o;
    QString error;
    QVERIFY(Admin::parseInit({"init", "--provider", "SQLite", "--server", file, "--no-settings"}, &o, &error));
    // With an empty mask nothing is taken off the requested mode, so a file created with the usual
    // 0666 would stay readable and writable by everyone.
    const mode_t was = umask(0);
    QStringList log;
    const bool ok = Admin::init(o, &log);
    // Put back before any check: a failing QVERIFY returns at once and would leave the open mask
    // to the tests that follow.
    umask(was);
    QVERIFY2(ok, qPrintable(log.join('\n')));
    QCOMPARE(modeOf(file), 0600);
  }

  // PostgreSQL: the TLS mode reaches libpq and is written for the program; a mode the server
  // cannot meet (the test server offers no TLS) makes the connection fail, not fall back.
  void postgresTlsSettings() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    const TestDb::PgServer pg = TestDb::pgServer();
    const QString server = pg.host + ":" + QString::number(pg.port);
    const QString name = "pactora_admin_tls";
    // An earlier run that stopped halfway may have left the database behind.
    TestDb::pgAdmin("DROP DATABASE IF EXISTS " + name);
    // Set before parsing, which is when the password is picked up; cleanup() removes it again.
    qputenv("PACTORA_DB_PASSWORD", pg.password.toUtf8());
    Admin::InitOptions o;
    QString error;
    QVERIFY(Admin::parseInit({"init", "--provider", "PostgreSQL", "--server", server, "--database", name, "--user",
                              pg.user, "--sslmode", "verify-full", "--sslrootcert", "/nonexistent/root.crt"},
                             &o, &error));
    QStringList log;
    QVERIFY(!Admin::init(o, &log));
    // The failure must come from the connection itself, not from a later step such as creating the
    // schema.
    QVERIFY2(log.join('\n').startsWith("cannot connect"), qPrintable(log.join('\n')));
    // A failed init must not write its TLS mode, or the program would inherit settings that never
    // worked.
    QVERIFY(SettingsStore::value("DBConfig", "SslMode").isEmpty());

    // Starts from defaults, so verify-full and the certificate path of the first attempt cannot
    // leak into the second.
    o = Admin::InitOptions{};
    QVERIFY(Admin::parseInit({"init", "--provider", "PostgreSQL", "--server", server, "--database", name, "--user",
                              pg.user, "--sslmode", "Disable"},
                             &o, &error));
    log.clear();
    QVERIFY2(Admin::init(o, &log), qPrintable(log.join('\n')));
    // Given as "Disable", stored as "disable": the mode is normalised to lower case.
    QCOMPARE(SettingsStore::value("DBConfig", "SslMode"), QString("disable"));
    QCOMPARE(SettingsStore::value("DBConfig", "SslRootCert"), QString());
    TestDb::fresh();  // leaves the created database
    // PostgreSQL refuses to drop a database that still has sessions, so this must follow the
    // switch away from it.
    TestDb::pgAdmin("DROP DATABASE IF EXISTS " + name);
  }
};

// Enters the class in the suite's registry. Its Q_OBJECT sits in a source file, so the generated
// moc code has to be included after it.
PACTORA_TEST(AdminTest)
#include "admin_test.moc"
