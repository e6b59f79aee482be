#include <QTest>

#include "db/dialect.h"
#include "support/test_registry.h"

// The answer of the statement that takes a transaction's lock.
class DialectLockTest : public QObject {
  Q_OBJECT
 private slots:
  void lockAnswer_data() {
    QTest::addColumn<int>("provider");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("granted");
    const int mssql = int(db::Provider::SqlServer);
    QTest::newRow("granted at once") << mssql << QVariant(0) << true;
    QTest::newRow("granted after waiting") << mssql << QVariant(1) << true;
    QTest::newRow("time-out") << mssql << QVariant(-1) << false;
    QTest::newRow("cancelled") << mssql << QVariant(-2) << false;
    QTest::newRow("deadlock victim") << mssql << QVariant(-3) << false;
    QTest::newRow("parameter error") << mssql << QVariant(-999) << false;
    QTest::newRow("as text") << mssql << QVariant(QStringLiteral("-3")) << false;
    QTest::newRow("no answer") << mssql << QVariant() << false;
    // the advisory lock waits until it holds: its empty answer is a lock taken
    QTest::newRow("PostgreSQL") << int(db::Provider::PostgreSQL) << QVariant() << true;
  }
  void lockAnswer() {
    QFETCH(int, provider);
    QFETCH(QVariant, answer);
    QFETCH(bool, granted);
    QCOMPARE(db::Dialect(db::Provider(provider)).transactionLockGranted(answer), granted);
  }

  // the SQL Server statement hands the procedure's return value back as a row to read
  void sqlServerStatementSelectsTheResult() {
    const QString sql = db::Dialect(db::Provider::SqlServer).transactionLockSql();
    QVERIFY(sql.contains(QLatin1String("EXEC @r = sp_getapplock")));
    QVERIFY(sql.endsWith(QLatin1String("SELECT @r")));
  }
};

PACTORA_TEST(DialectLockTest)
#include "dialect_test.moc"
