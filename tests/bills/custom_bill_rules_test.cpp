/*
 * Checks the pure layout rules of custom bills without a window or database: which control array a
 * field key belongs to, where the canvas sits in its viewport, how numbers are written, and how a
 * list of months is shortened and broken into lines. Each table function feeds the test of the
 * same name, with one row per edge case. Text width comes from a stand-alone measuring function,
 * so the line breaks don't depend on installed fonts.
 */
#include <QtTest>

#include "bills/custom_bill_layout.h"
#include "support/test_registry.h"

using namespace CustomBill;

namespace {
// 1 mm per ASCII character, 2 mm for any other
double measure(const QString& s) {
  double w = 0;
  // "ab中" measures 1 + 1 + 2 = 4, so the expected breaks below can be worked out by hand.
  for (const QChar c : s) w += c.unicode() < 128 ? 1 : 2;
  return w;
}
}  // namespace

class CustomBillRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void fieldKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("array");
    QTest::newRow("项目") << "项目"
                          << "TextXM";
    QTest::newRow("摘要") << "摘要"
                          << "TextZY";
    QTest::newRow("计量单位") << "计量单位"
                              << "TextDW";
    QTest::newRow("数量") << "数量"
                          << "TextSL";
    QTest::newRow("单价") << "单价"
                          << "TextDJ";
    QTest::newRow("金额") << "金额"
                          << "TextJE";
    QTest::newRow("税额") << "税额"
                          << "TextSE";
    QTest::newRow("税率") << "税率"
                          << "TextSLV";
    QTest::newRow("付款人") << "付款人"
                            << "Text1";
    QTest::newRow("合计金额") << "合计金额"
                              << "Text1";
    // Keys that aren't one of the eight item keys fall back to Text1. The match is exact: a
    // trailing blank or the shorter 单位 is enough to miss the item array.
    QTest::newRow("unknown") << "物业地址"
                             << "Text1";
    QTest::newRow("not trimmed") << "项目 "
                                 << "Text1";
    QTest::newRow("单位 is no item key") << "单位"
                                         << "Text1";
  }
  void fieldKeys() {
    QFETCH(QString, key);
    QFETCH(QString, array);
    QCOMPARE(arrayName(groupOf(key)), array);
  }

  void canvas_data() {
    QTest::addColumn<double>("inner");
    QTest::addColumn<double>("bar");
    QTest::addColumn<double>("canvas");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("maximum");
    // A canvas fits while it is no wider than the viewport less the bar, 200 - 5 = 195. It is then
    // centred in the full 200, which gives (200 - 195) / 2 = 2.5.
    QTest::newRow("exactly the viewport less the bar") << 200.0 << 5.0 << 195.0 << 2.5 << false << 0;
    QTest::newRow("narrower") << 200.0 << 5.0 << 100.0 << 50.0 << false << 0;
    QTest::newRow("into the bar") << 200.0 << 5.0 << 196.0 << 0.0 << true << 1;
    // Past that limit the canvas starts at 0 and scrolls by the excess, rounded up: 260.4 - 195 =
    // 65.4 gives 66, so the last fraction can still be reached.
    QTest::newRow("wider") << 200.0 << 5.0 << 260.4 << 0.0 << true << 66;
  }
  void canvas() {
    QFETCH(double, inner);
    QFETCH(double, bar);
    QFETCH(double, canvas);
    const CanvasAxis a = placeAxis(inner, bar, canvas);
    QTEST(a.offset, "offset");
    QTEST(a.scrollEnabled, "enabled");
    QTEST(a.scrollMaximum, "maximum");
  }

  void boxHeight() {
    // At 1440 twips to 25.4 mm, 240 twips are 4.233 mm; the expected height is about 0.705 mm more
    // than that plain conversion.
    QVERIFY(qAbs(boxHeightMm(240) - 4.938) < 0.001);
    QVERIFY(qAbs(mmToTwips(25.4) - 1440) < 1e-9);
  }

  void itemTexts_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("tax");
    QTest::newRow("1") << "1" << 4 << "1"
                       << "100%"
                       << "1.00";
    QTest::newRow("12.50") << "12.50" << 4 << "12.5"
                           << "1250%"
                           << "12.50";
    QTest::newRow("0.06") << "0.06" << 4 << "0.06"
                          << "6%"
                          << "0.06";
    QTest::newRow("3") << "3" << 2 << "3"
                       << "300%"
                       << "3.00";
    // Percentages round to whole numbers and tax to two places: 12.3456 is 1234.56 %, written
    // 1235%, and 12.35 as tax. The plain form keeps all four decimals and drops trailing zeros, as
    // 12.50 shows.
    QTest::newRow("12.3456") << "12.3456" << 4 << "12.3456"
                             << "1235%"
                             << "12.35";
    QTest::newRow("1234567.5") << "1234567.5" << 2 << "1234567.5"
                               << "123456750%"
                               << "1234567.50";
  }
  void itemTexts() {
    QFETCH(QString, value);
    QFETCH(int, scale);
    const Money m = *Money::parse(value, scale);
    QTEST(plainDecimal(m), "plain");
    QTEST(percentText(m), "percent");
    QTEST(taxText(m), "tax");
  }

  void simplify_data() {
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("indexAfter");
    const QStringList months{"202401", "202402", "202403", "202405"};
    // The index comes back on the last part used, so a loop's own step moves on to the next: from
    // 0 the run ends at 2, and the call at 3 handles 202405.
    QTest::newRow("run of three") << months << 0 << "202401-202403" << 2;
    QTest::newRow("last part alone") << months << 3 << "202405-202405" << 3;
    // A run that meets a word is given up: the first month comes back alone and the index stays. A
    // gap or the end of the list instead closes the run, so a single month becomes a range with
    // itself.
    QTest::newRow("run into a word") << QStringList{"202401", "202402", "物业费"} << 0 << "202401" << 0;
    QTest::newRow("a word") << QStringList{"物业费", "202401"} << 0 << "物业费" << 0;
    QTest::newRow("gap") << QStringList{"202401", "202403"} << 0 << "202401-202401" << 0;
    QTest::newRow("over the year") << QStringList{"202311", "202312", "202401"} << 0 << "202311-202401" << 2;
    QTest::newRow("month 13 is none") << QStringList{"202413", "202414"} << 0 << "202413" << 0;
  }
  void simplify() {
    QFETCH(QStringList, parts);
    QFETCH(int, index);
    // This call moves the index, so it must come before both comparisons.
    const QString r = 简化处理(index, parts);
    QTEST(r, "result");
    QTEST(index, "indexAfter");
  }

  void summaryLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("months shortened") << "202401,202402,202403,202405" << 100.0
                                      << QStringList{"202401-202403,202405-202405"};
    QTest::newRow("words rebuilt unchanged") << "物业费,水费,电费" << 100.0 << QStringList{"物业费,水费,电费"};
    QTest::newRow("no comma broken unchanged") << "abcdefghij" << 4.0 << QStringList{"abcd", "efgh", "ij"};
    // Months are shortened first and the result is then cut by width alone, even inside a month:
    // 27 characters at width 10 make lines of 10, 10 and 7.
    QTest::newRow("shortened then broken")
        << "202401,202402,202403,202405" << 10.0 << QStringList{"202401-202", "403,202405", "-202405"};
    // With "ab" at 2, adding 中 would make 4, over the width of 3, so it starts a new line, where
    // "中c" fills exactly 3.
    QTest::newRow("a two-unit character that would pass the width") << "ab中cd" << 3.0 << QStringList{"ab", "中c", "d"};
    // A line takes at least one character even when that is too wide; otherwise the breaking could
    // never move forward. Empty text still gives one empty line.
    QTest::newRow("every character too wide") << "中文字" << 1.0 << QStringList{"中", "文", "字"};
    QTest::newRow("empty") << "" << 10.0 << QStringList{""};
  }
  void summaryLines() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QTEST(规格型号处理(text, width, measure), "lines");
  }
};

PACTORA_TEST(CustomBillRulesTest)
#include "custom_bill_rules_test.moc"
