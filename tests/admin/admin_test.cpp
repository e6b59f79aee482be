#include <QTemporaryDir>
#include <QTest>

#include "admin/admin.h"
#include "db/connection.h"
#include "platform/settings_store.h"
#include "support/test_db.h"
#include "support/test_registry.h"

class AdminTest : public QObject {
  Q_OBJECT
 private slots:
  void parsesAndRefuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::newRow("sqlite") << QStringList{"init", "--provider", "SQLite", "--server", "/tmp/x.sqlite"} << true;
    QTest::newRow("unknown provider") << QStringList{"init", "--provider", "Oracle", "--server", "x"} << false;
    QTest::newRow("no server") << QStringList{"init", "--provider", "SQLite"} << false;
    QTest::newRow("super-user without password")
        << QStringList{"init", "--server", "x", "--super-user", "admin"} << false;
    QTest::newRow("unknown option") << QStringList{"init", "--server", "x", "--frobnicate"} << false;
    QTest::newRow("no command") << QStringList{"--server", "x"} << false;
  }
  void parsesAndRefuses() {
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    Admin::InitOptions o;
    QString error;
    QCOMPARE(Admin::parseInit(args, &o, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
  }

  // The demo command: a new SQLite file with schema and demo company, and the settings the
  // program reads, the super-user's password only as a hash.
  void initCreatesDemoDatabaseAndSettings() {
    if (TestDb::isPostgres()) QSKIP("the SQLite path is what scripts/demo runs");
    QTemporaryDir dir;
    Admin::InitOptions o;
    const QString file = dir.filePath("demo.sqlite");
    QString error;
    QVERIFY(Admin::parseInit({"init", "--provider", "SQLite", "--server", file, "--demo", "--super-user",
                              "admin", "--super-password", "Admin2011"},
                             &o, &error));
    QStringList log;
    QVERIFY2(Admin::init(o, &log), qPrintable(log.join('\n')));
    QVERIFY(!log.join('\n').contains("Admin2011"));
    QCOMPARE(SettingsStore::value("DBConfig", "Provider"), QString("SQLite"));
    QCOMPARE(SettingsStore::value("DBConfig", "Svr"), file);
    QCOMPARE(SettingsStore::value("SuperUser", "Name"), QString("admin"));
    const QString hash = SettingsStore::value("SuperUser", "PasswordHash");
    QVERIFY(!hash.contains("Admin2011"));
    QVERIFY(PasswordHash::matches("Admin2011", hash));
    QVERIFY(!PasswordHash::matches("admin2011", hash));
    QVERIFY(!(QFile::permissions(SettingsStore::filePath()) & (QFile::ReadGroup | QFile::ReadOther)));

    db::Query q("SELECT COUNT(*) FROM 合同信息");
    QVERIFY(q.exec() && q.next());
    QVERIFY(q.value(0).toInt() >= 30);

    // a second init never overwrites an existing database
    log.clear();
    QVERIFY(!Admin::init(o, &log));
  }
};

PACTORA_TEST(AdminTest)
#include "admin_test.moc"
