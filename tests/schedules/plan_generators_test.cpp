/*
 * Table-driven Qt Test cases for the payment plan generators and the two numeric helpers, numberOf
 * and divideHalfEven. For each test slot with a matching _data slot, Qt Test builds the table
 * first and then runs the slot once per row, which fetches its columns by name. The plan tests
 * flatten a Generated result into one string through render, so dates, amounts, row order and
 * refusals are checked in a single comparison. Expected strings are either written out or built by
 * the same, days and months helpers, and refusals by refusal. The last test drops the fixed
 * strings and checks that rows sum to the total.
 */
#include <QTest>

#include "core/plan_generators.h"
#include "support/test_registry.h"

using namespace PlanGen;

namespace {

// The parse result is dereferenced without a check, so the text has to be a number that parses at
// two decimals.
Money money(const char* text) { return *Money::parse(QString::fromLatin1(text), 2); }

// "date amount|date amount|…", or "refused:<n>" with the refusal's number.
QString render(const Generated& g) {
  // A refused plan is reduced to its number and its rows are not looked at. Because refusals and
  // rows share one string form, a table needs just one expected column for both outcomes.
  if (!g.ok()) return QStringLiteral("refused:%1").arg(int(g.refusal));
  QStringList rows;
  // The date is already text in the row, so its exact spelling is part of the comparison:
  // 2009-03-1, 2009/03/01 and 2009/3/1 all differ. Amounts are shown with two decimals, whatever
  // precision the generator rounded to.
  for (const PlanRow& r : g.rows) rows << r.date + QLatin1Char(' ') + r.amount.format(u"0.00");
  return rows.join(QLatin1Char('|'));
}

// Has to stay in step with the refusal branch of render, since the two strings are compared
// literally.
QString refusal(Refusal r) { return QStringLiteral("refused:%1").arg(int(r)); }

// n rows "date amount" where only the first (or last) amount differs.
QString same(const QStringList& dates, const QString& each, const QString& odd, bool oddLast = false) {
  // The odd amount is where a generator puts the rounding remainder. With a single date the first
  // and last index coincide, so the odd amount is used either way.
  QStringList rows;
  for (int i = 0; i < dates.size(); ++i) {
    const bool isOdd = oddLast ? i == dates.size() - 1 : i == 0;
    rows << dates[i] + QLatin1Char(' ') + (isOdd ? odd : each);
  }
  return rows.join(QLatin1Char('|'));
}

// Suits plans whose step comes to one day, such as 3 instalments from 1 to 3 January.
QStringList days(const QDate& from, int n, const char* format = "yyyy-MM-dd") {
  QStringList out;
  for (int i = 0; i < n; ++i) out << from.addDays(i).toString(QString::fromLatin1(format));
  return out;
}

// Each date is counted from the starting date, not from the previous one, so a clipped month end
// would recover: 31 January, 28 February, 31 March. 按长期合同 and 按周期生成计划 keep the clipped day
// instead, so use this helper for them only with start days up to 28.
QStringList months(const QDate& from, int n, int step, const char* format) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << from.addMonths(i * step).toString(QString::fromLatin1(format));
  return out;
}

}  // namespace

// Column names and types in a _data slot must match the QFETCH lines of its partner exactly, or
// the run aborts. String literals streamed into a row are stored as QString, which is why they fit
// QString columns.
class PlanGeneratorsTest : public QObject {
  Q_OBJECT

 private slots:
  // Reading stops at the first character that can't continue a plain number, and text without a
  // leading number counts as zero rather than as a failure. So 1,000 gives 1 and 1e5 gives 1.
  void numberOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "1234.5"
                           << "1234.50";
    QTest::newRow("blanks and trailing text") << "  12.5元"
                                              << "12.50";
    QTest::newRow("no number") << "abc"
                               << "0.00";
    QTest::newRow("empty") << ""
                           << "0.00";
    QTest::newRow("sign") << "-3"
                          << "-3.00";
    QTest::newRow("plus sign") << "+4"
                               << "4.00";
    QTest::newRow("point first") << ".5"
                                 << "0.50";
    QTest::newRow("thousands separator ends it") << "1,000"
                                                 << "1.00";
    QTest::newRow("exponent ends it") << "1e5"
                                      << "1.00";
    QTest::newRow("sign alone") << "-"
                                << "0.00";
    // The digit is rounded somewhere between numberOf and format; the test sees only their
    // combined result. Contrast divideHalfEven, which would send such a tie to the even neighbour,
    // 0.12.
    QTest::newRow("third decimal rounds away from zero") << "0.125"
                                                         << "0.13";
  }
  void numberOfText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<Money> m = numberOf(text);
    // QVERIFY returns from the slot on failure, so the dereference below is reached only with a
    // value.
    QVERIFY(m);
    QCOMPARE(m->format(u"0.00"), expected);
  }

  // Twenty nines are beyond even an unsigned 64-bit integer, which ends near 1.8e19. Size is thus
  // a failure that yields no value, unlike text without a number, which yields zero.
  void numberTooLargeIsRefused() { QVERIFY(!numberOf(u"99999999999999999999")); }

  // Ties go to the even neighbour on both sides of zero, while 2.75 and 2.25 simply go to the
  // nearest whole number. The values are wrapped in qint64 because a bare literal would be stored
  // as int and not match the column type.
  void halfEven_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<qint64>("d");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.5 to 2") << qint64(5) << qint64(2) << qint64(2);
    QTest::newRow("3.5 to 4") << qint64(7) << qint64(2) << qint64(4);
    QTest::newRow("-2.5 to -2") << qint64(-5) << qint64(2) << qint64(-2);
    QTest::newRow("-3.5 to -4") << qint64(-7) << qint64(2) << qint64(-4);
    QTest::newRow("2.75 to 3") << qint64(11) << qint64(4) << qint64(3);
    QTest::newRow("2.25 to 2") << qint64(9) << qint64(4) << qint64(2);
    QTest::newRow("-2.75 to -3") << qint64(-11) << qint64(4) << qint64(-3);
    QTest::newRow("exact") << qint64(12) << qint64(4) << qint64(3);
  }
  void halfEven() {
    QFETCH(qint64, n);
    QFETCH(qint64, d);
    QFETCH(qint64, expected);
    QCOMPARE(divideHalfEven(n, d), expected);
  }

  void equalInstalments_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("afterWork");
    QTest::addColumn<bool>("remainderLast");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("expected");

    const QDate jan1(2009, 1, 1);
    const QDate jan3(2009, 1, 3);
    const QDate jan10(2009, 1, 10);
    const QStringList three = days(jan1, 3);
    const QStringList ten = days(jan1, 10);
    // Each share is rounded to the given decimals and the remainder goes to one row: 100/3 gives
    // 33, two rows take 66, and the odd row gets 34.
    QTest::newRow("100/3 yuan: remainder on the first")
        << "100"
        << "3" << 0 << "0" << false << false << jan1 << jan3 << same(three, "33.00", "34.00");
    QTest::newRow("100/3 yuan: remainder on the last")
        << "100"
        << "3" << 0 << "0" << false << true << jan1 << jan3 << same(three, "33.00", "34.00", true);
    QTest::newRow("100/3 fen") << "100"
                               << "3" << 2 << "0" << false << false << jan1 << jan3 << same(three, "33.33", "33.34");
    // One decimal gives 33.3 per row; two rows take 66.6, leaving 33.40 for the first.
    QTest::newRow("100/3 jiao") << "100"
                                << "3" << 1 << "0" << false << false << jan1 << jan3 << same(three, "33.30", "33.40");
    QTest::newRow("25/10: 2.5 rounds to 2")
        << "25"
        << "10" << 0 << "0" << false << false << jan1 << jan10 << same(ten, "2.00", "7.00");
    // Rounding up can overshoot the total: nine rows of 4 make 36, so the first row becomes 35 -
    // 36 = -1. A negative row is accepted here, not refused.
    QTest::newRow("35/10: 3.5 rounds to 4, first negative")
        << "35"
        << "10" << 0 << "0" << false << false << jan1 << jan10 << same(ten, "4.00", "-1.00");
    // 0.125 is a tie and goes to the even 0.12. Seven rows take 0.84, which leaves 0.16.
    QTest::newRow("1/8 fen: 0.125 rounds to 0.12")
        << "1"
        << "8" << 2 << "0" << false << false << jan1 << QDate(2009, 1, 8) << same(days(jan1, 8), "0.12", "0.16");
    // The decimals setting of 0 doesn't strip the cents, because the only row is also the one that
    // takes the remainder.
    QTest::newRow("single instalment takes everything")
        << "99.99"
        << "1" << 0 << "0" << false << false << jan1 << jan1 << "2009-01-01 99.99";

    // January to December is 11 months, and 11/12 rounds to a step of 1. The rows fall on day 25
    // although the start is the 15th.
    const QStringList monthly = months(QDate(2009, 1, 25), 12, 1, "yyyy-MM-dd");
    QTest::newRow("month steps on day 25") << "1200"
                                           << "12" << 0 << "25" << false << false << QDate(2009, 1, 15)
                                           << QDate(2009, 12, 31) << same(monthly, "100.00", "100.00");
    // With work first, each row moves one step later, so the last one lands on 25 January 2010,
    // after the end date.
    QTest::newRow("month steps, work first")
        << "1200"
        << "12" << 0 << "25" << true << false << QDate(2009, 1, 15) << QDate(2009, 12, 31)
        << same(months(QDate(2009, 2, 25), 12, 1, "yyyy-MM-dd"), "100.00", "100.00");
    // January to June is 5 months, and 5/2 is a tie that goes to 2; January to August in the next
    // row is 7, and 7/2 goes to 4. The day text is appended without padding, hence 2009-03-1.
    QTest::newRow("month step 2.5 rounds to 2")
        << "20"
        << "2" << 0 << "1" << false << false << jan1 << QDate(2009, 6, 30) << "2009-01-1 10.00|2009-03-1 10.00";
    QTest::newRow("month step 3.5 rounds to 4")
        << "20"
        << "2" << 0 << "1" << false << false << jan1 << QDate(2009, 8, 31) << "2009-01-1 10.00|2009-05-1 10.00";
    // The month difference is 0, so the step is 0 and the rows share one date instead of being
    // refused.
    QTest::newRow("same month: every row in the start month")
        << "30"
        << "3" << 0 << "10" << false << false << QDate(2009, 3, 5) << QDate(2009, 3, 20)
        << "2009-03-10 10.00|2009-03-10 10.00|2009-03-10 10.00";
    // Day 28 is the highest that exists in every month, and 29 below already switches to day
    // steps. The step is 1/2 month, a tie that goes to 0, so both rows stay in January.
    QTest::newRow("day 28 still steps by months")
        << "20"
        << "2" << 0 << "28" << false << false << jan1 << QDate(2009, 2, 1) << "2009-01-28 10.00|2009-01-28 10.00";

    // 365 days over 4 rows is 91.25, giving a step of 91 days: 1 January, 2 April, 2 July, 1
    // October.
    QTest::newRow("day steps over a year") << "400"
                                           << "4" << 0 << "0" << false << false << jan1 << QDate(2009, 12, 31)
                                           << "2009-01-01 100.00|2009-04-02 100.00|2009-07-02 100.00|2009-10-01 100.00";
    // The ten days from 1 to 10 January, both ends counted, split into two steps of 5. The 29 only
    // selects day stepping and doesn't appear in the dates.
    QTest::newRow("day 29 steps by days")
        << "20"
        << "2" << 0 << "29" << false << false << jan1 << jan10 << "2009-01-01 10.00|2009-01-06 10.00";
    // An empty day text selects day steps, as 0 does. The shift by one step of 5 days puts the
    // second row on 11 January, one day past the end.
    QTest::newRow("day steps, work first")
        << "20"
        << "2" << 0 << "" << true << false << jan1 << jan10 << "2009-01-06 10.00|2009-01-11 10.00";

    // A fractional count is refused here, whereas 按长期合同 rounds it.
    const QString notWhole = refusal(Refusal::CountNotWhole);
    QTest::newRow("count zero") << "100"
                                << "0" << 0 << "0" << false << false << jan1 << jan3 << notWhole;
    QTest::newRow("count negative") << "100"
                                    << "-2" << 0 << "0" << false << false << jan1 << jan3 << notWhole;
    QTest::newRow("count fraction") << "100"
                                    << "2.5" << 0 << "0" << false << false << jan1 << jan3 << notWhole;
    QTest::newRow("count no number") << "100"
                                     << "abc" << 0 << "0" << false << false << jan1 << jan3 << notWhole;
    // The day is read more strictly than numberOf reads text: a leading 25 followed by other
    // characters is refused, not cut to 25.
    const QString badDay = refusal(Refusal::BadDay);
    QTest::newRow("day negative") << "100"
                                  << "2" << 0 << "-1" << false << false << jan1 << jan3 << badDay;
    QTest::newRow("day fraction") << "100"
                                  << "2" << 0 << "2.5" << false << false << jan1 << jan3 << badDay;
    QTest::newRow("day with text") << "100"
                                   << "2" << 0 << "25号" << false << false << jan1 << jan3 << badDay;
    QTest::newRow("start after end") << "100"
                                     << "2" << 0 << "0" << false << false << jan3 << jan1
                                     << refusal(Refusal::StartAfterEnd);
    // The amount still parses as Money, so it is the generator that refuses it.
    QTest::newRow("total too large") << "10000000000000"
                                     << "2" << 0 << "0" << false << false << jan1 << jan3 << refusal(Refusal::BadTotal);
  }
  void equalInstalments() {
    QFETCH(QString, total);
    QFETCH(QString, count);
    QFETCH(int, decimals);
    QFETCH(QString, day);
    QFETCH(bool, afterWork);
    QFETCH(bool, remainderLast);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, expected);
    // Initialised by position. afterWork and remainderLast are neighbouring bools, so swapping
    // them would compile and quietly test the wrong thing.
    EqualPlan p{*Money::parse(total, 2), count, decimals, day, afterWork, remainderLast, start, end};
    QCOMPARE(render(每次相同金额(p)), expected);
  }

  void proportions_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("worked example") << "10000"
                                    << "30[20090108]/40[20090408]/30[20091218]"
                                    << "2009/01/08 3000.00|2009/04/08 4000.00|2009/12/18 3000.00";
    // The last percentage doesn't set the last amount: 10000 - 3000 - 4000 leaves 3000, although
    // 20 was written.
    QTest::newRow("percentages short of 100: the last row settles")
        << "10000"
        << "30[20090108]/40[20090408]/20[20091218]"
        << "2009/01/08 3000.00|2009/04/08 4000.00|2009/12/18 3000.00";
    // 33.3 % is 4111111.07703, rounded to 4111111.08. Two such rows leave 4123456.75 for the last.
    QTest::newRow("33.3 % of a large total is exact")
        << "12345678.91"
        << "33.3[20090101]/33.3[20090201]/33.4[20090301]"
        << "2009/01/01 4111111.08|2009/02/01 4111111.08|2009/03/01 4123456.75";
    // Half of 0.05 is 0.025, which becomes 0.03 here, not the half-even 0.02; the last row takes
    // the remaining 0.02.
    QTest::newRow("half a cent rounds away from zero") << "0.05"
                                                       << "50[20090101]/50[20090201]"
                                                       << "2009/01/01 0.03|2009/02/01 0.02";
    QTest::newRow("blanks around the parts") << "100"
                                             << " 40 [ 20090101 ] / 60 [20090201]"
                                             << "2009/01/01 40.00|2009/02/01 60.00";
    // A lone part is also the last part, so its 50 % has no effect.
    QTest::newRow("one part takes the total") << "100"
                                              << "50[20090101]"
                                              << "2009/01/01 100.00";
    QTest::newRow("unclosed bracket") << "100"
                                      << "30[20090108" << refusal(Refusal::BracketMismatch);
    // The number of bracketed parts must be one more than the number of slashes. Text without
    // brackets or slashes breaks that and is reported as a slash problem, as are a missing and a
    // trailing slash.
    QTest::newRow("neither bracket nor slash") << "100"
                                               << "30" << refusal(Refusal::SlashMismatch);
    QTest::newRow("missing slash") << "100"
                                   << "30[20090108]70[20090408]" << refusal(Refusal::SlashMismatch);
    QTest::newRow("trailing slash") << "100"
                                    << "30[20090108]/" << refusal(Refusal::SlashMismatch);
    // These texts have matching bracket and slash counts, so they get past the counting refusals
    // above and fail on the content or order of a part.
    const QString bad = refusal(Refusal::BadProportion);
    QTest::newRow("percentage not a number") << "100"
                                             << "abc[20090108]/70[20090408]" << bad;
    QTest::newRow("percentage missing") << "100"
                                        << "[20090108]/70[20090408]" << bad;
    QTest::newRow("date of seven digits") << "100"
                                          << "30[2009018]/70[20090408]" << bad;
    QTest::newRow("date that does not exist") << "100"
                                              << "30[20090230]/70[20090408]" << bad;
    QTest::newRow("brackets reversed") << "100"
                                       << "30]20090108[/70[20090408]" << bad;
    QTest::newRow("text between bracket and slash") << "100"
                                                    << "30[20090108]x/70[20090408]" << bad;
    QTest::newRow("text after the last bracket") << "100"
                                                 << "30[20090108]/70[20090408]x" << bad;
  }
  void proportions() {
    QFETCH(QString, total);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(render(按比例生成计划(*Money::parse(total, 2), text)), expected);
  }

  void longTerm_data() {
    QTest::addColumn<QString>("each");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("expected");
    // The next date is counted from the previous one, so once February clips 31 to 28, March stays
    // on 28.
    QTest::newRow("monthly from 31 January stays clipped")
        << "500"
        << "3" << QDate(2009, 1, 31) << int(Period::Month) << "2009/01/31 500.00|2009/02/28 500.00|2009/03/28 500.00";
    QTest::newRow("quarterly across a year")
        << "80.5"
        << "2" << QDate(2009, 11, 30) << int(Period::Quarter) << "2009/11/30 80.50|2010/02/28 80.50";
    QTest::newRow("yearly from 29 February")
        << "1"
        << "3" << QDate(2008, 2, 29) << int(Period::Year) << "2008/02/29 1.00|2009/02/28 1.00|2010/02/28 1.00";
    // The count is rounded half-even: 2.5 goes down to 2 and 1.5 goes up to 2.
    QTest::newRow("count 2.5 makes 2") << "1"
                                       << "2.5" << QDate(2009, 1, 1) << int(Period::Month)
                                       << "2009/01/01 1.00|2009/02/01 1.00";
    QTest::newRow("count 1.5 makes 2") << "1"
                                       << "1.5" << QDate(2009, 1, 1) << int(Period::Month)
                                       << "2009/01/01 1.00|2009/02/01 1.00";
    // The count is judged after rounding: 0.4 becomes 0, and a plan without rows is refused.
    QTest::newRow("count 0.4 makes none")
        << "1"
        << "0.4" << QDate(2009, 1, 1) << int(Period::Month) << refusal(Refusal::BadCount);
    QTest::newRow("negative count") << "1"
                                    << "-3" << QDate(2009, 1, 1) << int(Period::Month) << refusal(Refusal::BadCount);
    QTest::newRow("zero amount") << "0"
                                 << "3" << QDate(2009, 1, 1) << int(Period::Month) << refusal(Refusal::BadAmount);
  }
  void longTerm() {
    QFETCH(QString, each);
    QFETCH(QString, count);
    QFETCH(QDate, start);
    QFETCH(int, period);
    QFETCH(QString, expected);
    // The count is parsed with six decimals so that fractions such as 2.5 reach the generator
    // unrounded. The period travels through the table as int and is cast back here.
    QCOMPARE(render(按长期合同(*Money::parse(each, 2), *Money::parse(count, 6), start, Period(period))), expected);
  }

  void controlNodes_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("expected");
    // the nodes' dates in the short date form
    QTest::newRow("20/70/10 of 10000") << "10000" << 3 << "20/70/10"
                                       << "2009/3/1 2000.00|2009/6/15 7000.00|2009/12/31 1000.00";
    // The last node takes what the others leave, 10000 - 2000 - 7000 = 1000, so its 5 has no
    // effect. The part must still be present, or the counts no longer match.
    QTest::newRow("last part is not read") << "10000" << 3 << "20/70/5"
                                           << "2009/3/1 2000.00|2009/6/15 7000.00|2009/12/31 1000.00";
    // 33.3 % of 100.01 is 33.30333, rounded to 33.30. Twice that is 66.60, leaving 33.41.
    QTest::newRow("rounding lands on the last node") << "100.01" << 3 << "33.3/33.3/33.4"
                                                     << "2009/3/1 33.30|2009/6/15 33.30|2009/12/31 33.41";
    QTest::newRow("single node with 100") << "10000" << 1 << "100"
                                          << "2009/3/1 10000.00";
    // With one node the only part is also the last, so its text isn't parsed as a number. Its
    // count still matters: 20/80 for one node is refused below.
    QTest::newRow("single node, any text") << "10000" << 1 << "abc"
                                           << "2009/3/1 10000.00";
    QTest::newRow("too few parts") << "10000" << 3 << "20/70" << refusal(Refusal::RatioCountMismatch);
    QTest::newRow("too many parts") << "10000" << 1 << "20/80" << refusal(Refusal::RatioCountMismatch);
    QTest::newRow("no node") << "10000" << 0 << "100" << refusal(Refusal::NoNodeChosen);
    QTest::newRow("empty ratio") << "10000" << 2 << "" << refusal(Refusal::EmptyRatio);
    QTest::newRow("part not a number") << "10000" << 3 << "x/70/10" << refusal(Refusal::BadRatio);
  }
  void controlNodes() {
    QFETCH(QString, total);
    QFETCH(int, chosen);
    QFETCH(QString, ratio);
    QFETCH(QString, expected);
    const std::vector<QDate> all{QDate(2009, 3, 1), QDate(2009, 6, 15), QDate(2009, 12, 31)};
    // Takes the first chosen dates, so a table row may use 0 to 3; a larger value would run past
    // the end of the vector.
    const std::vector<QDate> dates(all.begin(), all.begin() + chosen);
    QCOMPARE(render(按节点生成计划(*Money::parse(total, 2), dates, ratio)), expected);
  }

  void periods_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("expected");
    // 1000/12 rounds to 83.33; eleven rows take 916.63 and the last one takes 83.37.
    QTest::newRow("monthly 1000 over a year: 11 x 83.33 + 83.37")
        << "1000" << QDate(2009, 1, 1) << QDate(2009, 12, 31) << int(Period::Month)
        << same(months(QDate(2009, 1, 1), 12, 1, "yyyy/MM/dd"), "83.33", "83.37", true);
    // Stepping goes from the previous date, so after April clips 31 to 30, July and October stay
    // on 30.
    QTest::newRow("quarterly from 31 January")
        << "400" << QDate(2009, 1, 31) << QDate(2009, 12, 31) << int(Period::Quarter)
        << "2009/01/31 100.00|2009/04/30 100.00|2009/07/30 100.00|2009/10/30 100.00";
    QTest::newRow("yearly from 29 February") << "300" << QDate(2008, 2, 29) << QDate(2010, 12, 31) << int(Period::Year)
                                             << "2008/02/29 100.00|2009/02/28 100.00|2010/02/28 100.00";
    // The end date is inclusive: a period starting exactly on 15 March adds a third row, while an
    // end on 14 March in the next case leaves two.
    QTest::newRow("end on a period date counts")
        << "90" << QDate(2009, 1, 15) << QDate(2009, 3, 15) << int(Period::Month)
        << "2009/01/15 30.00|2009/02/15 30.00|2009/03/15 30.00";
    QTest::newRow("end a day before the next period") << "60" << QDate(2009, 1, 15) << QDate(2009, 3, 14)
                                                      << int(Period::Month) << "2009/01/15 30.00|2009/02/15 30.00";
    QTest::newRow("start on the end") << "10" << QDate(2009, 1, 15) << QDate(2009, 1, 15) << int(Period::Year)
                                      << "2009/01/15 10.00";
    QTest::newRow("half a cent rounds away from zero")
        << "0.05" << QDate(2009, 1, 1) << QDate(2009, 2, 1) << int(Period::Month) << "2009/01/01 0.03|2009/02/01 0.02";
    QTest::newRow("start after end") << "10" << QDate(2009, 2, 1) << QDate(2009, 1, 1) << int(Period::Month)
                                     << refusal(Refusal::StartAfterEnd);
  }
  void periods() {
    QFETCH(QString, total);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(int, period);
    QFETCH(QString, expected);
    QCOMPARE(render(按周期生成计划(*Money::parse(total, 2), start, end, Period(period))), expected);
  }

  // Whatever the inputs, a generated plan adds up to its total.
  void plansAddUpToTheTotal() {
    // The odd cents make most divisions leave a remainder. With 13 instalments and no decimals,
    // twelve rows of 7597 take 91164 and the first gets 7601.43.
    const Money total = money("98765.43");
    // Doesn't look at the refusal, so a refused plan without rows would sum to zero and fail the
    // comparison with the total.
    auto sum = [](const Generated& g) {
      Money s;
      for (const PlanRow& r : g.rows) s += r.amount;
      return s;
    };
    for (int n = 1; n <= 13; ++n)
      for (int d = 0; d <= 2; ++d) {
        // Even counts put the remainder on the last row and odd counts on the first, so both
        // placements are covered.
        const Generated g = 每次相同金额({total, QString::number(n), d, QStringLiteral("0"), false, n % 2 == 0,
                                          QDate(2009, 1, 1), QDate(2009, 12, 31)});
        // The row count is checked as well, since a correct sum alone wouldn't reveal a plan split
        // into the wrong number of instalments.
        QCOMPARE(int(g.rows.size()), n);
        QCOMPARE(sum(g).format(u"0.00"), total.format(u"0.00"));
      }
    // Thirty monthly periods: 29 rows of 3292.18 and a last row of 3292.21.
    QCOMPARE(sum(按周期生成计划(total, QDate(2009, 1, 1), QDate(2011, 6, 30), Period::Month)).format(u"0.00"),
             total.format(u"0.00"));
    // The percentages add up to only 62.8, so the sum holds only because the last row takes the
    // rest: 12345.68 + 296.30 + 86123.45.
    QCOMPARE(sum(按比例生成计划(total, QStringLiteral("12.5[20090101]/0.3[20090201]/50[20090301]"))).format(u"0.00"),
             total.format(u"0.00"));
  }
};

// The moc include below has to come after the class, because Q_OBJECT is used in a source file and
// the generated code needs the full class definition.
PACTORA_TEST(PlanGeneratorsTest)
#include "plan_generators_test.moc"
