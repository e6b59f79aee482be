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

// A date bound on SQLite is its ISO text, as it is stored and compared.
class DialectDateTest : public QObject {
  Q_OBJECT
 private slots:
  void sqliteDateText_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QVariant>("bound");
    QTest::newRow("ordinary") << QDate(2024, 3, 7) << QVariant(QStringLiteral("2024-03-07"));
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QVariant(QStringLiteral("2024-02-29"));
    QTest::newRow("last four-digit day") << QDate(9999, 12, 31) << QVariant(QStringLiteral("9999-12-31"));
    QTest::newRow("first four-digit year") << QDate(1000, 1, 1) << QVariant(QStringLiteral("1000-01-01"));
    QTest::newRow("before year 1000") << QDate(999, 10, 5) << QVariant(QDate(999, 10, 5).toString(Qt::ISODate));
    QTest::newRow("past year 9999") << QDate(10000, 1, 1) << QVariant(QDate(10000, 1, 1).toString(Qt::ISODate));
    QTest::newRow("no date") << QDate() << QVariant(QMetaType::fromType<QString>());
  }
  void sqliteDateText() {
    QFETCH(QDate, day);
    QFETCH(QVariant, bound);
    const QVariant v = db::Dialect(db::Provider::SQLite).dateParam(day);
    QCOMPARE(v, bound);
    QCOMPARE(v.isNull(), bound.isNull());
  }
};

PACTORA_TEST(DialectLockTest)
PACTORA_TEST(DialectDateTest)
#include "dialect_test.moc"
