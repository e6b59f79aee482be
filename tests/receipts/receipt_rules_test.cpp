/*
 * Pins the arithmetic and text rules behind a receipt, without a window or a database. Tax tests
 * build a rate table with item() and a grid row with row(), look the item up with 查找税率, and pass
 * the result to one of the recompute functions, which rewrite the row in place; the totals then
 * read the rewritten cells. The other tests cover reading and formatting numbers, spreading an
 * amount over instalments, limits, and the tag a bill print window hands back. Most figures are
 * compared as text, because the rounding and the number of decimals are part of the rule.
 */
#include <QTest>

#include "common/receipts_openers.h"
#include "core/receipt_rules.h"
#include "support/test_registry.h"

using namespace ReceiptRules;

namespace {

// The percent must be a number, since the parse result is dereferenced unchecked. The codes prefix
// goes into four fields, so "B" gives "B-SKXM" and a test can tell whose codes reached a row;
// without it they stay empty.
ChargeItemRate item(const QString& dh, const QString& percent, const QString& codes = QString()) {
  ChargeItemRate r;
  r.DH = dh;
  r.XM = "项目" + dh;
  r.税率 = *Money::parse(percent, 4);
  if (!codes.isEmpty()) {
    r.应税科目 = codes + "-应税";
    r.SKDH = codes + "-SKDH";
    r.SKXM = codes + "-SKXM";
    r.对应科目 = codes + "-科目";
  }
  return r;
}

// Every other cell stays empty, 收费项目代号 included, so a test that needs the item code sets it
// itself.
ItemRow row(const QString& qty, const QString& price, const QString& amount) {
  ItemRow r;
  r[ItemCol::数量] = qty;
  r[ItemCol::单价] = price;
  r[ItemCol::金额] = amount;
  return r;
}

}  // namespace

class ReceiptRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // The rule these cases fix: blanks are dropped wherever they stand, the leading number is read
  // up to the first character that cannot continue it, and text without a number is 0.
  void valueOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("letters") << "abc"
                             << "0";
    QTest::newRow("blanks inside") << "1 2"
                                   << "12";
    QTest::newRow("blanks around and in the decimals") << "  3 . 5 0 "
                                                       << "3.50";
    QTest::newRow("trailing letters") << "12元"
                                      << "12";
    QTest::newRow("sign") << "-0.125"
                          << "-0.125";
    QTest::newRow("plus sign") << "+7"
                               << "7";
    QTest::newRow("second point ends it") << "1.2.3"
                                          << "1.2";
    QTest::newRow("leading point") << ".5"
                                   << "0.5";
    QTest::newRow("sign alone") << "-"
                                << "0";
    QTest::newRow("six decimals kept") << "0.081572"
                                       << "0.081572";
    // The tenth decimal, a 5, rounds the ninth up from 9, and the carry turns ...789 into ...790.
    QTest::newRow("many decimals rounded at nine") << "0.1234567895"
                                                   << "0.123456790";
  }
  void valueOfText() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    const Money v = 文本数值(text);
    QVERIFY(v.isValid());
    QCOMPARE(v, *Money::parse(value, 9));
  }

  // Halves round away from zero on the decimal value. A binary double holds 2.675 as slightly less
  // and would print 2.67, so these cases fail if the sum ever moves to floating point.
  void formats_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("half away, 2.675") << "2.675"
                                      << "0.00"
                                      << "2.68";
    QTest::newRow("half away, 0.125") << "0.125"
                                      << "0.00"
                                      << "0.13";
    QTest::newRow("negative half away") << "-0.125"
                                        << "0.00"
                                        << "-0.13";
    QTest::newRow("#0.00 the same") << "2.675"
                                    << "#0.00"
                                    << "2.68";
    QTest::newRow("six decimals") << "94.33962264"
                                  << "0.000000"
                                  << "94.339623";
    QTest::newRow("no thousands separator") << "1234567.5"
                                            << "0.00"
                                            << "1234567.50";
  }
  void formats() {
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(格式(文本数值(value), pattern), text);
  }

  // The fraction computes and the two-decimal text is only shown. For 1.5 % they part: 100 / 1.015
  // is 98.52, while the shown 0.02 would give 98.04.
  void rates_data() {
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("fraction");
    QTest::addColumn<QString>("shown");
    QTest::newRow("6") << "6"
                       << "0.0600"
                       << "0.06";
    QTest::newRow("13") << "13"
                        << "0.1300"
                        << "0.13";
    QTest::newRow("1.5 computes with 0.015") << "1.5"
                                             << "0.0150"
                                             << "0.02";
    QTest::newRow("0") << "0"
                       << "0.0000"
                       << "0.00";
  }
  void rates() {
    QFETCH(QString, percent);
    QFETCH(QString, fraction);
    QFETCH(QString, shown);
    const Money r = 税率换算(*Money::parse(percent, 4));
    QCOMPARE(r.toString(), fraction);
    QCOMPARE(格式(r, u"0.00"), shown);
  }

  // The worked examples: picking the item, Enter in the amount cell, and 增值税计算 on the row.
  void vatExamples_data() {
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("price");             // col 4 after Enter in the amount cell
    QTest::addColumn<QString>("priceExcl");         // col 14
    QTest::addColumn<QString>("amountExcl");        // col 15
    QTest::addColumn<QString>("tax");               // col 7, editor rule
    QTest::addColumn<QString>("taxFromAmount");     // col 7, 增值税计算
    QTest::addColumn<QString>("incomeAfterEnter");  // 合计收入 after Enter
    QTest::newRow("100 at 6 %") << "6"
                                << "1"
                                << "100.00"
                                << "100.000000"
                                << "94.339623"
                                << "94.34"
                                << "5.66"
                                << "5.66"
                                << "94.34";
    // The case where the two tax rules part. Editor rule: 81.49 / 999 is rounded to 0.081572, over
    // 1.13 that is 0.0721876, times 999 gives 72.1154, and 13 % of it is 9.375005, so 9.38. 增值税计算
    // starts from the amount: 81.49 / 1.13 is 72.115044, and 13 % of it is 9.374956, so 9.37.
    QTest::newRow("81.49 x 999 at 13 %") << "13"
                                         << "999"
                                         << "81.49"
                                         << "0.081572"
                                         << "0.072188"
                                         << "72.12"
                                         << "9.38"
                                         << "9.37"
                                         << "72.11";
    QTest::newRow("1.5 %: the rate is 0.015") << "1.5"
                                              << "1"
                                              << "100.00"
                                              << "100.000000"
                                              << "98.522167"
                                              << "98.52"
                                              << "1.48"
                                              << "1.48"
                                              << "98.52";
    // 10.00 / 3 is kept as 3.333333; times 3 that is 9.999999, which rounds back to 10.00.
    QTest::newRow("no rate: excluding equals including") << "0"
                                                         << "3"
                                                         << "10.00"
                                                         << "3.333333"
                                                         << "3.333333"
                                                         << "10.00"
                                                         << "0.00"
                                                         << "0.00"
                                                         << "10.00";
  }
  void vatExamples() {
    QFETCH(QString, percent);
    QFETCH(QString, qty);
    QFETCH(QString, amount);
    QFETCH(QString, price);
    QFETCH(QString, priceExcl);
    QFETCH(QString, amountExcl);
    QFETCH(QString, tax);
    QFETCH(QString, taxFromAmount);
    QFETCH(QString, incomeAfterEnter);
    const std::vector<ChargeItemRate> table{item("A1", percent, "A")};
    const CurrentItemTax t = 查找税率(table, "A1");

    // Enter in the amount cell
    ItemRow r = row(qty, QString(), amount);
    r[ItemCol::收费项目代号] = "A1";
    // The unit price cell is empty on entry; the function fills it from amount and quantity, then
    // derives the other cells from that rounded price.
    按金额重算(r, t);
    QCOMPARE(r[ItemCol::单价], price);
    QCOMPARE(r[ItemCol::不含税单价], priceExcl);
    QCOMPARE(r[ItemCol::不含税金额], amountExcl);
    QCOMPARE(r[ItemCol::税额], tax);
    // The cell holds the two-decimal text, 0.02 for 1.5 %, so it must not be read back as the rate
    // to compute with.
    QCOMPARE(r[ItemCol::税率], 格式(t.rate, u"0.00"));
    QCOMPARE(r[ItemCol::SKDH], QString("A-SKDH"));
    const PanelTotals totals = 合计({r});
    QCOMPARE(totals.合计, 格式(文本数值(amount), u"0.00"));
    QCOMPARE(totals.合计税额, tax);
    // 合计收入 is the amount less the tax, not column 15: 81.49 - 9.38 is 72.11, where the column says
    // 72.12.
    QCOMPARE(totals.合计收入, incomeAfterEnter);

    // picking the item again on that row: the same figures from the unit price, 合计收入 = col 15
    ItemRow picked = r;
    // Works on a copy, as the amount rule below does, so both start from the row that Enter left.
    选取项目(picked, "物业费", "A1", t);
    QCOMPARE(picked[ItemCol::项目], QString("物业费"));
    QCOMPARE(picked[ItemCol::不含税金额], amountExcl);
    QCOMPARE(picked[ItemCol::税额], tax);
    QCOMPARE(picked[ItemCol::对应科目], QString("A-科目"));
    QCOMPARE(税额合计({picked}), tax);

    // the amount rule
    ItemRow fromAmount = r;
    增值税计算(fromAmount, t);
    // Differs from the editor's tax only in the 999 case.
    QCOMPARE(fromAmount[ItemCol::税额], taxFromAmount);
    QCOMPARE(fromAmount[ItemCol::不含税单价], priceExcl);
  }

  // The panel opens with quantity 1 and price = amount: the pick computes from the price.
  void pickOnTheOpenedRow() {
    const std::vector<ChargeItemRate> table{item("A1", "6", "A")};
    ItemRow r = row("1", "100.00", "100.00");
    // 100.00 / 1.06 is 94.339623, shown as 94.34, and 6 % of it is 5.66.
    选取项目(r, "物业费", "A1", 查找税率(table, "A1"));
    QCOMPARE(r[ItemCol::税率], QString("0.06"));
    QCOMPARE(r[ItemCol::不含税单价], QString("94.339623"));
    QCOMPARE(r[ItemCol::不含税金额], QString("94.34"));
    QCOMPARE(r[ItemCol::税额], QString("5.66"));
    QCOMPARE(r[ItemCol::金额], QString("100.00"));  // the pick leaves the amount
    // a row without unit price
    ItemRow empty = row("1", "", "");
    选取项目(empty, "物业费", "A1", 查找税率(table, "A1"));
    // An empty price counts as 0, and the cells are still written with their full decimals instead
    // of being left blank.
    QCOMPARE(empty[ItemCol::不含税单价], QString("0.000000"));
    QCOMPARE(empty[ItemCol::不含税金额], QString("0.00"));
    QCOMPARE(empty[ItemCol::税额], QString("0.00"));
  }

  void recomputeFromPrice() {
    const std::vector<ChargeItemRate> table{item("A1", "13", "A")};
    ItemRow r = row("3", "12.5", "");
    r[ItemCol::收费项目代号] = "A1";
    按单价重算(r, 查找税率(table, "A1"));
    QCOMPARE(r[ItemCol::金额], QString("37.50"));
    // 12.5 / 1.13 is 11.061947, and three of them are 33.185841, shown as 33.19.
    QCOMPARE(r[ItemCol::不含税单价], QString("11.061947"));
    QCOMPARE(r[ItemCol::不含税金额], QString("33.19"));
    QCOMPARE(r[ItemCol::税额], QString("4.31"));  // 0.13 × 33.185841
    // a zero quantity in the amount rule becomes 1; letters count by their leading number
    ItemRow z = row("abc", "", "20元");
    按金额重算(z, 查找税率(table, "A1"));
    // "abc" reads as 0, which cannot divide the amount, so the quantity cell itself is rewritten
    // to 1 and the price becomes 20 / 1.
    QCOMPARE(z[ItemCol::数量], QString("1"));
    QCOMPARE(z[ItemCol::单价], QString("20.000000"));
    // 增值税计算 on a cell without a number counts it as 0
    ItemRow n = row("1", "x", "x");
    增值税计算(n, 查找税率(table, "A1"));
    QCOMPARE(n[ItemCol::税额], QString("0.00"));
  }

  void lookupMissClearsCodes() {
    // The first entry is blank and B2 stands last, so the lookup has to go past entries that do
    // not match.
    const std::vector<ChargeItemRate> table{ChargeItemRate{}, item("A1", "6", "A"), item("B2", "13", "B")};
    const CurrentItemTax hit = 查找税率(table, "B2");
    QCOMPARE(hit.rate.toString(), QString("0.1300"));
    QCOMPARE(hit.SKXM, QString("B-SKXM"));
    const CurrentItemTax miss = 查找税率(table, "b2");  // case matters
    QVERIFY(miss.rate.isZero());
    QVERIFY(miss.应税科目.isEmpty() && miss.SKDH.isEmpty() && miss.SKXM.isEmpty() && miss.对应科目.isEmpty());
    // a row recomputed after a miss takes no codes of an earlier item
    ItemRow r = row("1", "10", "10");
    r[ItemCol::SKDH] = "old";
    按金额重算(r, miss);
    QVERIFY(r[ItemCol::SKDH].isEmpty());
    QCOMPARE(r[ItemCol::税额], QString("0.00"));
    // A miss has rate 0, so the row still gets its figures: excluding equals including and the tax
    // is 0.00.
    QCOMPARE(r[ItemCol::不含税金额], QString("10.00"));
  }

  void totalsRunOverRows() {
    ItemRow a = row("1", "", "10.005");  // typed: the running "0.00" text rounds at each step
    a[ItemCol::税额] = "0.57";
    ItemRow b = row("1", "", "10.005");
    b[ItemCol::税额] = "0.57";
    // The order of rounding shows here: the exact sum 20.010 would print 20.01, while the running
    // text gives 20.02.
    const PanelTotals t = 合计({a, b});
    QCOMPARE(t.合计, QString("20.02"));  // 10.01 + 10.005 → 20.015 → 20.02
    QCOMPARE(t.合计税额, QString("1.14"));
    // Taken from the two rounded totals, 20.02 - 1.14.
    QCOMPARE(t.合计收入, QString("18.88"));
    QCOMPARE(差额(u"81.49", u"9.38"), QString("72.11"));
  }

  void receiptTotal() {
    // Texts without a number add 0. The decimals are kept while adding: rounding each part to 0.33
    // first would give 100.66, not 100.67.
    QCOMPARE(四位合计({"100.00", "", "abc", "0.33333", "0.33333"}).format(u"0.00"), QString("100.67"));
    QCOMPARE(四位合计({}).format(u"0.00"), QString("0.00"));
  }

  // The amount fills the instalments in order, each up to what it has open, until nothing is left.
  // An empty share means the row is not ticked, which differs from "0.00", a row ticked with
  // nothing.
  void allocation_data() {
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("shares");  // "" = not ticked
    QTest::newRow("150 over 100/100/100")
        << QStringList{"100.00", "100.00", "100.00"} << "150" << QStringList{"100.00", "50.00", ""};
    QTest::newRow("exactly the first") << QStringList{"100.00", "100.00"} << "100.00" << QStringList{"100.00", ""};
    QTest::newRow("a surplus goes nowhere")
        << QStringList{"100.00", "20.50"} << "500" << QStringList{"100.00", "20.50"};
    // An amount of 0 still ticks one row, the first with something open; the received row before
    // it is skipped.
    QTest::newRow("0 ticks the first open row")
        << QStringList{"0.00", "100.00", "100.00"} << "0" << QStringList{"", "0.00", ""};
    // 100.00 goes to the first row, the received one takes nothing, and the remaining 30.00 goes
    // to the third, less than its open 80.00.
    QTest::newRow("a received row is passed over")
        << QStringList{"100.00", "0.00", "80.00"} << "130" << QStringList{"100.00", "", "30.00"};
    QTest::newRow("a surplus beyond four decimals' range")
        << QStringList{"100.00", "20.50"} << "99999999999999999" << QStringList{"100.00", "20.50"};
    // An amount too long to hold counts as more than enough. Read as 0 it would tick only the
    // first row, with 0.00.
    QTest::newRow("a surplus too long for money")
        << QStringList{"100.00", "20.50"} << "123456789012345678901234567890" << QStringList{"100.00", "20.50"};
    QTest::newRow("text without a number is 0") << QStringList{"100.00"} << "abc" << QStringList{"0.00"};
    QTest::newRow("nothing to allocate over") << QStringList{} << "100" << QStringList{};
  }
  void allocation() {
    QFETCH(QStringList, open);
    QFETCH(QString, amount);
    QFETCH(QStringList, shares);
    const std::vector<AllocationShare> got = 分摊(open, amount);
    // The sizes are compared first because the loop below indexes the result by the expected list.
    QCOMPARE(qsizetype(got.size()), shares.size());
    for (qsizetype i = 0; i < shares.size(); ++i) {
      QCOMPARE(got[size_t(i)].ticked, !shares[i].isEmpty());
      QCOMPARE(got[size_t(i)].amount, shares[i]);
    }
  }

  void limits() {
    // Without a second argument the limit is thirteen digits before the point, and the sign does
    // not count.
    QVERIFY(在限额内(*Money::parse(u"9999999999999.99")));
    QVERIFY(!在限额内(*Money::parse(u"10000000000000.00")));
    QVERIFY(!在限额内(*Money::parse(u"-10000000000000.00")));
    QVERIFY(!在限额内(文本数值(u"123456789012345678901234567890")));  // too long for Money: invalid
    // The second argument is the number of digits allowed before the point: with 12,
    // 999999999999.5 passes and 1000000000000 does not.
    QVERIFY(在限额内(*Money::parse(u"999999999999.5", 6), 12));
    QVERIFY(!在限额内(*Money::parse(u"1000000000000", 6), 12));
  }

  void numbersAndHints() {
    // Stricter than 文本数值: blanks around the number are accepted, but "12abc" and "1 2", which 文本数值
    // reads as 12, are refused.
    QVERIFY(是数字(u" 12.50 "));
    QVERIFY(是数字(u"-3"));
    QVERIFY(!是数字(u""));
    QVERIFY(!是数字(u"12abc"));
    QVERIFY(!是数字(u"1 2"));
    QVERIFY(是移动支付("微信支付"));
    QVERIFY(是移动支付("支付宝"));
    QVERIFY(!是移动支付("现金"));
    QCOMPARE(票据类型提示(1), QString());
    QCOMPARE(票据类型提示(2), QString("部门自定义票据格式，将采用打印票据模式处理。"));
    QCOMPARE(票据类型提示(3), QString("自定义票据格式，将采用打印票据模式处理。"));
    QCOMPARE(票据类型提示(4), QString("【注】采用打印文件导出方式打印票据。"));
  }

  void handback_data() {
    using K = Openers::BillPrintHandback::Kind;
    // A usable tag has two or three parts split by commas: book, number and an optional numeric
    // id. The batch text is a kind of its own, and the other shapes here give Nothing with book
    // and number empty.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("number");
    QTest::addColumn<qlonglong>("id");  // 0: none
    QTest::newRow("custom window") << "SJ2401,00000007" << int(K::Bill) << "SJ2401"
                                   << "00000007" << 0LL;
    QTest::newRow("VAT window") << "FP01,00001234,57" << int(K::Bill) << "FP01"
                                << "00001234" << 57LL;
    QTest::newRow("batch done elsewhere") << "批处理完成" << int(K::BatchDone) << ""
                                          << "" << 0LL;
    QTest::newRow("empty") << "" << int(K::Nothing) << ""
                           << "" << 0LL;
    QTest::newRow("one part") << "FP01" << int(K::Nothing) << ""
                              << "" << 0LL;
    // A bad id voids the whole tag; book and number are not kept without it.
    QTest::newRow("id not a number") << "FP01,0001,x" << int(K::Nothing) << ""
                                     << "" << 0LL;
    QTest::newRow("four parts") << "FP01,0001,5,6" << int(K::Nothing) << ""
                                << "" << 0LL;
    QTest::newRow("empty number") << "FP01," << int(K::Nothing) << ""
                                  << "" << 0LL;
  }
  void handback() {
    QFETCH(QString, tag);
    QFETCH(int, kind);
    QFETCH(QString, book);
    QFETCH(QString, number);
    QFETCH(qlonglong, id);
    const auto a = Openers::BillPrintHandback::parse(tag);
    QCOMPARE(int(a.kind), kind);
    QCOMPARE(a.book, book);
    QCOMPARE(a.number, number);
    // A missing id is compared as 0, the value the table uses for none.
    QCOMPARE(a.id.value_or(0), id);
    // The raw text is kept for every kind, Nothing included.
    QCOMPARE(a.text, tag);
    // Splitting an empty text yields one empty part, not an empty list, so the parts are compared
    // only when there is a tag.
    if (!tag.isEmpty()) QCOMPARE(a.parts, tag.split(','));
  }
};

PACTORA_TEST(ReceiptRulesTest)
#include "receipt_rules_test.moc"
