/*
 * Runs inserts and reads through the db layer to check that contract rows keep their number unique
 * and their money and dates intact on the engine in use. The database tests first call
 * TestDb::fresh() or TestDb::freshDemo() and then work through the shared connection, so none
 * relies on rows left by another. Values go in as bound parameters and come back through
 * moneyText, Money::fromDb, db::toDate or db::toDateTime before being compared. Stored date
 * parsing and the time zone check need no tables, and the last test examines the demo data as a
 * whole.
 */
#include <QObject>
#include <QSet>
#include <QTest>

#include "db/connection.h"
#include "core/money.h"
#include "db/dialect.h"
#include "platform/time_zone.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

// A money column as text with two decimals: exact text on PostgreSQL, a number on SQLite.
QString moneyText(const QVariant& v) {
  // Null gives a null string, not "0.00", so a missing amount cannot pass for zero.
  if (v.isNull()) return QString();
  const int type = v.metaType().id();
  // Integers count as numbers too: a whole amount handed back as 12500 would otherwise read
  // "12500" and not match "12500.00". A double still holds cents at 12345678901234.56, where
  // neighbouring values lie about 0.002 apart.
  if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)
    return QString::number(v.toDouble(), 'f', 2);
  // Text is passed on untouched; going through a double here would hide a scale or digit that the
  // engine got wrong.
  return v.toString();
}

using TestDb::count;

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills a table for
// the slot of the same name, which then runs once per row. The names given to addColumn must match
// the variables in QFETCH, in type as well.
class SchemaTest : public QObject {
  Q_OBJECT

 private slots:
  void contractNumberIsUnique() {
    QVERIFY(TestDb::fresh());
    const QString insert = QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES (?, ?)");
    QVERIFY(db::exec(insert, {QStringLiteral("WF-00000001"), QStringLiteral("甲")}));
    // The second insert differs only in its name, so a refusal can come only from the repeated
    // number. It must also fill the error, not just return false.
    db::DbError e;
    QVERIFY(!db::exec(insert, {QStringLiteral("WF-00000001"), QStringLiteral("乙")}, &e));
    QVERIFY(e.isSet());
    // A different number still goes in, which shows that the refused insert left the connection
    // usable.
    QVERIFY(db::exec(insert, {QStringLiteral("WF-00000002"), QStringLiteral("丙")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"), {QStringLiteral("WF-00000001")}),
             1);
    // the identity numbers the rows itself
    QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT id) FROM 合同信息")), 2);
  }

  void moneyRoundTrips_data() {
    QTest::addColumn<QString>("amount");
    QTest::newRow("largest") << QStringLiteral("12345678901234.56");
    QTest::newRow("cent") << QStringLiteral("0.01");
    QTest::newRow("negative") << QStringLiteral("-96000.00");
    QTest::newRow("whole") << QStringLiteral("12500.00");
  }
  void moneyRoundTrips() {
    QFETCH(QString, amount);
    // Needed for every data row: each inserts the same number X-1, which the unique contract
    // number would refuse the second time.
    QVERIFY(TestDb::fresh());
    QVERIFY(db::exec(QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同金额) VALUES (?, ?)"),
                     {QStringLiteral("X-1"), amount}));
    db::Query q(QStringLiteral("SELECT 合同金额 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(QStringLiteral("X-1"));
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(moneyText(q.value(0)), amount);
  }

  // A money total is exact at any size on every engine, read as it is or inside arithmetic.
  void moneySumsExactly_data() {
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("sum");  // empty: Null
    QTest::newRow("past 10^13, cents kept") << QStringList{"9999999999999.99", "4150000.00"} << "10000004149999.99";
    QTest::newRow("three at the limit") << QStringList{"9999999999999.99", "9999999999999.99", "9999999999999.99"}
                                        << "29999999999999.97";
    // As doubles, 0.1 + 0.2 gives 0.30000000000000004.
    QTest::newRow("tenths that a REAL misses") << QStringList{"0.10", "0.20"} << "0.30";
    QTest::newRow("below one, negative") << QStringList{"-0.05"} << "-0.05";
    QTest::newRow("negative with cents") << QStringList{"-1.05", "0.04"} << "-1.01";
    QTest::newRow("whole and negative") << QStringList{"-96000.00", "-4000.00"} << "-100000.00";
    QTest::newRow("a Null among them") << QStringList{"", "12.30"} << "12.30";
    // With no rows the SQL sum is Null, not 0; the test then compares a null QString with "",
    // which Qt treats as equal.
    QTest::newRow("no rows") << QStringList{} << "";
  }
  void moneySumsExactly() {
    QFETCH(QStringList, amounts);
    QFETCH(QString, sum);
    QVERIFY(TestDb::fresh());
    // The index makes the contract numbers distinct (S-0, S-1, ...), since equal amounts may be
    // inserted several times.
    for (int i = 0; i < amounts.size(); ++i)
      QVERIFY(db::exec(QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同金额) VALUES (?, ?)"),
                       {QStringLiteral("S-%1").arg(i), db::textOrNull(amounts[i])}));
    // The same expression is selected twice, alone and inside 100 - total, so it must be valid as
    // an operand as well as a column.
    const QString total = db::dialect().sumMoney(QStringLiteral("合同金额"));
    db::Query q(QStringLiteral("SELECT ") + total + QStringLiteral(", 100 - ") + total +
                QStringLiteral(" FROM 合同信息"));
    QVERIFY(q.exec());
    QVERIFY(q.next());
    const std::optional<Money> read = Money::fromDb(q.value(0), 2);
    QCOMPARE(read ? read->format(u"0.00") : QString(), sum);
    // Skips the Null sum, which has nothing to parse, and the totals of 12 characters or more.
    // "-100000.00" has 10 and is checked; "10000004149999.99" has 17 and is not.
    if (!sum.isEmpty() && sum.size() < 12) {
      // a total inside arithmetic is a number
      const std::optional<Money> rest = Money::fromDb(q.value(1), 2);
      QVERIFY(rest);
      // For -0.05 both sides give 100.05. A total that reached the subtraction as something other
      // than a number would differ here.
      QCOMPARE(rest->format(u"0.00"), (Money::fromInt(100, 2) - *Money::parse(sum)).format(u"0.00"));
    }
  }

  void datesRoundTrip() {
    QVERIFY(TestDb::fresh());
    // A leap day, beside a moment two seconds before the year ends, so that a shift by a day or a
    // zone offset would show.
    const QDate day(2024, 2, 29);
    const QDateTime moment(QDate(2023, 12, 31), QTime(23, 59, 58));
    QVERIFY(db::exec(
        QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同起始日期, 提交日期, 合同终止日期) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("D-1"), db::dialect().dateParam(day), db::dialect().dateTimeParam(moment),
         db::dialect().dateParam(QDate())}));
    db::Query q(QStringLiteral("SELECT 合同起始日期, 提交日期, 合同终止日期 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(QStringLiteral("D-1"));
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(db::toDate(q.value(0)), day);
    QCOMPARE(db::toDateTime(q.value(1)), moment);
    // The invalid QDate passed as the end date must have been stored as Null, not as some text or
    // a zero date.
    QVERIFY(q.value(2).isNull());
    // dates compare as dates in SQL, on every engine
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同起始日期 <= ? AND 合同起始日期 >= ?"),
                   {db::dialect().dateParam(day), db::dialect().dateParam(day.addDays(-1))}),
             1);
  }

  // what the engines hand back, and text that only the general parser reads
  void storedDatesRead_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    const QDate d(2024, 2, 29);
    QTest::newRow("SQLite date") << QVariant(QStringLiteral("2024-02-29")) << d << QTime(0, 0);
    QTest::newRow("SQLite moment") << QVariant(QStringLiteral("2024-02-29 13:14:15")) << d << QTime(13, 14, 15);
    // The fraction is dropped: 13:14:15.250 is expected as 13:14:15.
    QTest::newRow("with T and fraction") << QVariant(QStringLiteral("2024-02-29T13:14:15.250")) << d
                                         << QTime(13, 14, 15);
    QTest::newRow("blank before") << QVariant(QStringLiteral(" 2024-02-29 ")) << d << QTime(0, 0);
    QTest::newRow("no such day") << QVariant(QStringLiteral("2023-02-29")) << QDate() << QTime();
    // A bad time does not spoil a good date: the day is kept and the time falls back to midnight.
    QTest::newRow("hour 25: the day") << QVariant(QStringLiteral("2024-02-29 25:00:00")) << d << QTime(0, 0);
    QTest::newRow("not a date") << QVariant(QStringLiteral("2024/2/29")) << QDate() << QTime();
    QTest::newRow("empty") << QVariant(QString()) << QDate() << QTime();
    QTest::newRow("driver date") << QVariant(d) << d << QTime(0, 0);
    QTest::newRow("driver moment") << QVariant(QDateTime(d, QTime(8, 9, 10))) << d << QTime(8, 9, 10);
  }
  // An invalid QTime in the row means that no moment is expected at all, whereas QTime(0, 0) is a
  // valid midnight.
  void storedDatesRead() {
    QFETCH(QVariant, stored);
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QCOMPARE(db::toDate(stored), day);
    const QDateTime t = db::toDateTime(stored);
    QCOMPARE(t.isValid(), time.isValid());
    if (time.isValid()) QCOMPARE(t, QDateTime(day, time));
  }

  void timeZoneReadOnceIsTheMachinesZone() {
    // One date in January and one in July, so that a zone with daylight saving is checked at both
    // of its offsets.
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0)), summer(QDate(2024, 7, 15), QTime(12, 0));
    const int w = winter.offsetFromUtc(), s = summer.offsetFromUtc();
    readTimeZoneOnce();
    // The moments are built anew after the call, so their offsets are worked out under the setting
    // it left behind.
    QCOMPARE(QDateTime(winter.date(), winter.time()).offsetFromUtc(), w);
    QCOMPARE(QDateTime(summer.date(), summer.time()).offsetFromUtc(), s);
    QVERIFY(qEnvironmentVariableIsSet("TZ"));
  }

  void demoCompany() {
    QVERIFY(TestDb::freshDemo());
    const int contracts = count(QStringLiteral("SELECT COUNT(*) FROM 合同信息"));
    QVERIFY2(contracts >= 40, qPrintable(QString::number(contracts)));

    // every state of the vocabulary is present
    QSet<QString> states;
    db::Query q(QStringLiteral("SELECT DISTINCT 合同状态 FROM 合同信息"));
    QVERIFY(q.exec());
    while (q.next()) states << q.text(0);
    for (const char* s : {"未提交", "审批中", "审批通过", "审批未通过", "签约完成", "履行中", "已中止", "已作废",
                          "中止", "履行完成", "签约中"})
      QVERIFY2(states.contains(QString::fromUtf8(s)), s);

    // every contract has its type and department; both categories occur
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 c JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
                                  "JOIN 职能部门new d ON d.职能部门编号 = c.对应部门")),
             contracts);
    // Counts the categories that contracts really use, not those merely listed in the type table.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT t.合同类别) FROM 合同信息 c "
                                  "JOIN 合同类型 t ON c.合同类型 = t.合同类型编号")),
             2);
    // every instalment belongs to a contract; some are overdue with an open balance
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM 合同收款计划表 p WHERE NOT EXISTS "
                                  "(SELECT 1 FROM 合同信息 c WHERE c.合同编号 = p.合同编号)")),
             0);
    // Compared with today's date at run time, so the demo data must keep some unpaid due dates in
    // the past whenever the test runs.
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM 合同付款计划表 WHERE 余额 > 0 AND 付款日期 < ?"),
                  {db::dialect().dateParam(QDate::currentDate())}) > 0);
    QVERIFY(
        count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 补充 = 1 AND 收付款计划合并 = 1 AND 主合同编号 IN "
                             "(SELECT 合同编号 FROM 合同信息)")) > 0);

    // the posts a login offers, joined as the login does: 1001 has two, 1002 one, 1004 has left
    const QString posts = QStringLiteral(
        "SELECT COUNT(*) FROM 岗位员工new a "
        "JOIN 岗位信息new p ON p.岗位代号 = a.岗位代号 "
        "JOIN 职能部门new d ON p.职能部门代号 = d.职能部门编号 "
        "JOIN 岗位类别 pc ON p.岗位类别代号 = pc.岗位类别编号 "
        "JOIN 职能部门类别 dc ON d.职能部门类别代号 = dc.部门类别代号 "
        "JOIN 员工档案 e ON a.员工代号 = e.工号 "
        "WHERE a.员工代号 = ? AND e.帐号密码 = ? AND e.离职日期 IS NULL AND a.离岗日期 IS NULL");
    QCOMPARE(count(posts, {QStringLiteral("1001"), QStringLiteral("123456")}), 2);
    QCOMPARE(count(posts, {QStringLiteral("1002"), QStringLiteral("123456")}), 1);
    QCOMPARE(count(posts, {QStringLiteral("1004"), QStringLiteral("123456")}), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM 员工档案 WHERE 离职日期 IS NOT NULL")), 1);

    // demo amounts are exact: the instalments of the main receipt contract add up to its amount
    db::Query sum(
        QStringLiteral("SELECT SUM(p.收款金额), MAX(c.合同金额) FROM 合同收款计划表 p "
                       "JOIN 合同信息 c ON c.合同编号 = p.合同编号 WHERE c.合同名称 = ?"));
    // The join repeats the contract amount on each instalment row, so MAX takes it once while SUM
    // adds the instalments. If the name matched nothing, both would be Null and the comparisons
    // would fail.
    sum.bind(QStringLiteral("翠湖花园物业服务合同"));
    QVERIFY(sum.exec());
    QVERIFY(sum.next());
    QCOMPARE(moneyText(sum.value(0)), QStringLiteral("3600000.00"));
    QCOMPARE(moneyText(sum.value(1)), QStringLiteral("3600000.00"));
  }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it here.
PACTORA_TEST(SchemaTest)
#include "schema_test.moc"
