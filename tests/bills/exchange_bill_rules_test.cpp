/*
 * Checks the rules that turn a source window's cells into a bill, without opening a bill window.
 * Rows built by exchangeRow go through 调换票条目 or, by way of a FakeBillSource, through fromSource,
 * which yields the layout name, payer and items. Those items then go to place, which totals them
 * and counts how many the layout can show, and to lines, which makes the register entries. Cells
 * stay text until a sum or a register line needs a number, so the tests compare raw cells and
 * computed amounts separately.
 */
#include <QLocale>
#include <QTest>

#include "bills/exchange_bill_source.h"
#include "support/fake_bill_source.h"
#include "support/test_registry.h"

using namespace ExchangeBill;
using Openers::CustomBillGatherer;

namespace {

// A bill-exchange row of `cols` cells: the layout in column 0, item groups from column 9.
QStringList exchangeRow(int cols, const std::vector<QStringList>& groups) {
  // Needs cols of at least 1 because column 0 is written unconditionally. Groups start at columns
  // 9, 17 and 25, and cells at or past cols are dropped, which is how a test gets a group that is
  // cut short.
  QStringList row;
  for (int c = 0; c < cols; ++c) row << QString();
  row[0] = QStringLiteral("收据A");
  int start = 9;
  for (const QStringList& g : groups) {
    for (int i = 0; i < g.size() && start + i < cols; ++i) row[start + i] = g[i];
    start += 8;
  }
  return row;
}

// The first six cells are the ones an ItemCells keeps. The x and y only fill the group up to its
// eight columns and must not show up in a result.
const QStringList kWater = {"水费", "三月", "吨", "10", "2.5", "25.00", "x", "y"};
// The amount carries a unit on purpose: 60元 has to count as 60, so water and power together make
// 85.00.
const QStringList kPower = {"电费", "三月", "度", "100", "0.6", "60元", "x", "y"};

// Returns the item names in order, not sums.
QStringList totals(const std::vector<ItemCells>& items) {
  QStringList out;
  for (const ItemCells& i : items) out << i.项目;
  return out;
}

}  // namespace

class ExchangeBillRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // A group is read only if all eight of its columns exist, so n groups need 9 + 8n columns: 17
  // for one, 25 for two, 33 for three. With 24 columns the second group has only columns 17 to 23
  // and is left out.
  void exchangeGroups_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("total");
    QTest::newRow("24 columns hold one group") << 24 << 2 << QStringList{"水费"} << "25.00";
    QTest::newRow("25 columns hold two") << 25 << 2 << QStringList{"水费", "电费"} << "85.00";
    // The third group's amount, 999, does lie inside the row at column 30, but column 32 is
    // missing. Reading the group anyway would give 1084.00 instead of 85.00.
    QTest::newRow("a group cut short is not read") << 32 << 2 << QStringList{"水费", "电费"} << "85.00";
    QTest::newRow("too few columns for any") << 16 << 1 << QStringList{} << "0.00";
    QTest::newRow("empty first group") << 25 << 0 << QStringList{} << "0.00";
  }
  void exchangeGroups() {
    QFETCH(int, cols);
    QFETCH(int, groups);
    QFETCH(QStringList, items);
    QFETCH(QString, total);
    std::vector<QStringList> g;
    if (groups >= 1) g.push_back(kWater);
    if (groups >= 2) g.push_back(kPower);
    // a third group past the end of a 32-column row: columns 25 to 31 only
    if (cols == 32) g.push_back({"燃气费", "三月", "方", "1", "1", "999"});
    const std::vector<ItemCells> got = 调换票条目(exchangeRow(cols, g));
    QCOMPARE(totals(got), items);
    // The callback says whether the layout has a given row. Accepting every row takes the layout
    // out of the test, so placed must equal the number of items read.
    const Placement p = place(got, [](int) { return true; });
    QCOMPARE(p.total.format(u"0.00"), total);
    QCOMPARE(p.placed, int(items.size()));
    if (!got.empty()) QCOMPARE(got[0], (ItemCells{"水费", "三月", "吨", "10", "2.5", "25.00"}));
  }

  // An empty item name ends the list even when other cells of that group are filled. The 40 is not
  // read, and neither is the complete power group after it; 33 columns are used so that width
  // cannot be the cause.
  void theListEndsAtTheFirstEmptyGroup() {
    const QStringList row = exchangeRow(33, {kWater, {"", "三月", "", "", "", "40"}, kPower});
    QCOMPARE(totals(调换票条目(row)), QStringList{"水费"});
  }

  // Blanks are dropped first, then the number at the start of the cell is taken and the rest
  // ignored. " 1 2.5" becomes 12.5, while a cell that starts with a letter gives zero and no
  // error.
  void amountCells_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("value");
    QTest::newRow("unit after the number") << "12.5元"
                                           << "12.50";
    QTest::newRow("leading letter") << "元12.5"
                                    << "0.00";
    QTest::newRow("empty") << ""
                           << "0.00";
    QTest::newRow("negative") << "-3.25"
                              << "-3.25";
    QTest::newRow("blanks inside") << " 1 2.5"
                                   << "12.50";
  }
  void amountCells() {
    QFETCH(QString, cell);
    QFETCH(QString, value);
    QCOMPARE(金额数值(cell).format(u"0.00"), value);
  }

  // An internal exchange takes its items from every grid row below the header, skipping the
  // ordinal in the first column. A grid with only a header still counts as found, with no items.
  void internalExchangeRows() {
    FakeBillSource s;
    s.Combo2 = "票据B 内换";
    s.Text7_0 = "翠湖业主";
    s.grid = {{"序", "项目", "摘要", "单位", "数量", "单价", "金额"}};
    SourceData only = fromSource(CustomBillGatherer::InternalExchange, &s, "", "");
    QVERIFY(only.found);
    QVERIFY(only.items.empty());
    QCOMPARE(only.layoutName, QStringLiteral("票据B 内换"));
    QCOMPARE(only.payer, QStringLiteral("翠湖业主"));

    s.grid.push_back({"1", "物业费", "一月", "月", "1", "100", "100"});
    s.grid.push_back({"2", "停车费", "", "月", "2", "50", "100.5元"});
    const SourceData two = fromSource(CustomBillGatherer::InternalExchange, &s, "", "");
    QCOMPARE(two.items.size(), size_t(2));
    QCOMPARE(two.items[1], (ItemCells{"停车费", "", "月", "2", "50", "100.5元"}));
    // 100 plus the leading number of 100.5元 gives 200.50.
    QCOMPARE(place(two.items, [](int) { return true; }).total.format(u"0.00"), QStringLiteral("200.50"));
  }

  // The picture1 text is an index into the grid, where row 0 is the header. With three rows only 1
  // and 2 are valid, and blanks around the number are ignored.
  void exchangeSource_data() {
    QTest::addColumn<QString>("picture1");
    QTest::addColumn<bool>("found");
    QTest::newRow("row 2") << "2" << true;
    QTest::newRow("blanks around") << " 1 " << true;
    QTest::newRow("header row") << "0" << false;
    QTest::newRow("past the last row") << "3" << false;
    QTest::newRow("no number") << "甲" << false;
    QTest::newRow("empty") << "" << false;
  }
  void exchangeSource() {
    QFETCH(QString, picture1);
    QFETCH(bool, found);
    FakeBillSource s;
    s.Text3_6 = "王先生";
    s.grid = {QStringList(25, "头"), exchangeRow(25, {kWater}), exchangeRow(25, {kWater, kPower})};
    // A different layout name in row 2 shows which row was really read. The name passed as the
    // last argument must not win for an exchange.
    s.grid[2][0] = "收据C";
    const SourceData d = fromSource(CustomBillGatherer::Exchange, &s, picture1, "装修格式");
    QCOMPARE(d.found, found);
    if (!found) {
      QVERIFY(d.items.empty());
      return;
    }
    const bool second = picture1.trimmed() == "2";
    QCOMPARE(d.layoutName, second ? QStringLiteral("收据C") : QStringLiteral("收据A"));
    QCOMPARE(d.payer, QStringLiteral("王先生"));
    QCOMPARE(d.items.size(), size_t(second ? 2 : 1));
  }

  // Row 1 exists and holds a water item, yet a decoration bill takes neither items nor payer from
  // it; only the layout name passed in counts.
  void decorationTakesPicture3Only() {
    FakeBillSource s;
    s.grid = {{"头"}, exchangeRow(25, {kWater})};
    const SourceData d = fromSource(CustomBillGatherer::Decoration, &s, "1", "装修押金收据");
    QVERIFY(d.found);
    QCOMPARE(d.layoutName, QStringLiteral("装修押金收据"));
    QVERIFY(d.items.empty());
    QVERIFY(d.payer.isEmpty());
  }

  void tooFewLayoutRows() {
    const std::vector<ItemCells> items = {
        {"a", "", "", "1", "1", "10"}, {"b", "", "", "1", "1", "20"}, {"c", "", "", "1", "1", "40"}};
    // the layout shows rows 1 and 2: row 3 is counted, then refused
    const Placement p = place(items, [](int n) { return n <= 2; });
    QVERIFY(p.tooFewRows);
    QCOMPARE(p.placed, 2);
    QCOMPARE(p.total.format(u"0.00"), QStringLiteral("70.00"));
    QCOMPARE(lines(items, p.placed).size(), size_t(2));
    // Placing stops at the first row the layout lacks. Item 2 is still added before it is refused,
    // giving 10 + 20 = 30, and item 3 is never reached although row 3 exists.
    const Placement gap = place(items, [](int n) { return n != 2; });
    QCOMPARE(gap.placed, 1);
    QCOMPARE(gap.total.format(u"0.00"), QStringLiteral("30.00"));
  }

  // The limit applies to the running total: 9999999999999 alone is accepted, and adding 1 tips it
  // over.
  void aTotalPastTheMoneyRangeIsRefused() {
    const std::vector<ItemCells> items = {{"a", "", "", "", "", "9999999999999"}, {"b", "", "", "", "", "1"}};
    QVERIFY(place(items, [](int) { return true; }).tooLarge);
    QVERIFY(!place({items[0]}, [](int) { return true; }).tooLarge);
    // a quantity the register cannot keep
    QVERIFY(place({{"c", "", "", "1000000000000", "1", "1"}}, [](int) { return true; }).tooLarge);
    // The largest whole quantity that passes, one below the refused value above.
    QVERIFY(!place({{"c", "", "", "999999999999", "1", "1"}}, [](int) { return true; }).tooLarge);
  }

  // Zero stands for "no row", so unreadable text, an empty string and a stored 0 all give the same
  // result.
  void storedRows_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("row");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("blanks") << " 3 " << 3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("text") << "一" << 0;
    QTest::newRow("zero") << "0" << 0;
  }
  void storedRows() {
    QFETCH(QString, stored);
    QFETCH(int, row);
    QCOMPARE(rowOf(stored), row);
  }

  void singleFieldTexts() {
    const QDate today(2024, 6, 3);
    // 123405 units with two decimals is 1234.05. The zero in the tenths place must appear in the
    // capital form as 零 before 伍分.
    const std::vector<SingleField> f = singleFields(Money::fromUnits(123405, 2), "王先生", "李娜", today);
    QStringList got;
    for (const SingleField& s : f) got << s.key + "=" + s.text + (s.rightAligned ? "|右" : "");
    QCOMPARE(got, (QStringList{"付款人=王先生", "合计金额=1234.05|右", "大写=壹仟贰佰叁拾肆圆零伍分",
                               "备注=", "开票日期=" + QLocale().toString(today, QLocale::ShortFormat),
                               "票据编号=<打印时自动生成>", "开票人=李娜"}));
    // no 税率, 税额, 地址 or 收款方式 field is filled
    for (const SingleField& s : f)
      QVERIFY(!QStringList({"税率", "税额", "地址", "户名", "收款方式", "开票方式"}).contains(s.key));
  }

  void itemBoxTexts() {
    const ItemCells item{"水费", "三月", "吨", "10", "2.5", "25元"};
    QStringList got;
    for (const QString key : {"项目", "摘要", "计量单位", "数量", "单价", "金额"}) {
      QString t;
      QVERIFY(itemText(key, item, &t));
      got << t;
    }
    QCOMPARE(got, (QStringList{"水费", "三月", "吨", "10", "2.5", "25元"}));
    // For a key it does not fill, itemText returns false and leaves the output string alone, so
    // the earlier text must survive both calls.
    QString t = "kept";
    QVERIFY(!itemText("税率", item, &t));
    QVERIFY(!itemText("税额", item, &t));
    QCOMPARE(t, QStringLiteral("kept"));
  }

  void registerLinesCarryTheLeadingNumbers() {
    const std::vector<ItemCells> items = {{"水费", "三月", "吨", "10吨", "2.5", "25元"}, {"x", "", "", "", "", "1"}};
    // The second argument limits the lines to the items actually placed, so x is left out. Unlike
    // the boxes, the register gets numbers: 10吨 is stored as 10.00.
    const std::vector<ExchangeLine> l = lines(items, 1);
    QCOMPARE(l.size(), size_t(1));
    QCOMPARE(l[0].项目, QStringLiteral("水费"));
    QCOMPARE(l[0].数量.format(u"0.00"), QStringLiteral("10.00"));
    QCOMPARE(l[0].单价.format(u"0.00"), QStringLiteral("2.50"));
    QCOMPARE(l[0].金额.format(u"0.00"), QStringLiteral("25.00"));
  }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// definition.
PACTORA_TEST(ExchangeBillRulesTest)
#include "exchange_bill_rules_test.moc"
