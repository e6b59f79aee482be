/*
 * Checks where the voucher layout puts its texts and lines, without a printer or real fonts. A
 * recording surface takes the place of the paper and turns each print or line into one text entry;
 * the tests draw a sample sheet on it and compare the entries with expected ones. Character widths
 * and line heights there are plain multiples of the point size, so expected places can be worked
 * out by hand, in millimetres. Both sides format numbers through the same rounding helper, which
 * lets positions be compared as text. Where a whole list is compared, the drawing order is part of
 * the check.
 */
#include <QRegularExpression>
#include <QTest>
#include <cmath>

#include "payments/voucher_draw.h"
#include "payments/voucher_sheet.h"
#include "support/test_registry.h"

namespace {

// A surface (positions to 0.01 mm) with a fixed character width (0.2 mm per point per character) and height (0.35 mm
// per point) that records every operation.
class Recorder : public SheetSurface {
 public:
  QStringList ops;
  void setFontName(const QString& name) override { name_ = name; }
  void setFontSize(double points) override { size_ = points; }
  void setFontBold(bool bold) override { bold_ = bold; }
  double fontSize() const override { return size_; }
  // A character at 10.5 points is 2.1 mm wide, be it a digit or a Chinese character, so six
  // characters take 12.6 mm.
  double textWidth(const QString& text) const override { return text.size() * size_ * 0.2; }
  double textHeight(const QString&) const override { return size_ * 0.35; }
  void setPos(double x, double y) override {
    x_ = x;
    y_ = y;
  }
  double posY() const override { return y_; }
  void print(const QString& text) override {
    ops << QStringLiteral("print %1 %2 %3 %4%5 %6")
               .arg(name_)
               .arg(size_)
               .arg(num(x_), num(y_), bold_ ? QStringLiteral(" bold") : QString(), text);
    // After a print the position returns to the left edge, one line lower. Code that prints twice
    // without setPos in between therefore records its second text at x 0.
    x_ = 0;
    y_ += textHeight(QString());
  }
  void line(double x1, double y1, double x2, double y2) override {
    ops << QStringLiteral("line %1 %2 %3 %4").arg(num(x1), num(y1), num(x2), num(y2));
  }
  // The tiny addition lifts values that floating point left just below a half, so two ways of
  // computing the same place round alike: 1.005 * 100 comes out slightly under 100.5 and still
  // gives 1.01.
  static QString num(double v) { return QString::number(std::round(v * 100 + 1e-6) / 100, 'f', 2); }
  // The prints whose text is `text`.
  QStringList printsOf(const QString& text) const {
    QStringList out;
    // The blank put before the text keeps a search for "0.00" from finding "100.00". Matches keep
    // the order in which they were drawn.
    for (const QString& op : ops)
      if (op.startsWith(QStringLiteral("print ")) && op.endsWith(QLatin1Char(' ') + text)) out << op;
    return out;
  }
  QStringList lines() const { return ops.filter(QRegularExpression(QStringLiteral("^line "))); }

 private:
  QString name_;
  // The surface starts with no font name, so an entry can carry 宋体 only after setFontName has been
  // called.
  double size_ = 9;
  bool bold_ = false;
  double x_ = 0, y_ = 0;
};

// Builds the entry of a print that is not bold. A bold print has an extra word before its text and
// does not match.
QString at(double size, double x, double y, const QString& text) {
  return QStringLiteral("print 宋体 %1 %2 %3 %4").arg(size).arg(Recorder::num(x), Recorder::num(y), text);
}

// A complete sheet with a single line of 100.00. The tests change what they need on their own
// copy, and the other values stay known.
VoucherSheet sheet() {
  VoucherSheet s;
  s.formId = 7;
  s.date = QStringLiteral("2026/3/5");
  s.voucherNo = QStringLiteral("付-0815");
  s.attachments = QStringLiteral("2");
  s.deptName = QStringLiteral("翠湖花园项目部");
  s.payMethod = QStringLiteral("银行-网上银行");
  s.claimant = QStringLiteral("林小红");
  s.cardNo = QStringLiteral("6222001");
  s.payeeName = QStringLiteral("洁美保洁");
  s.payeeAccount = QStringLiteral("6222020200112233");
  s.payeeBank = QStringLiteral("工商银行");
  s.maker = QStringLiteral("周新");
  s.lines = {{QStringLiteral("保洁费"), QStringLiteral("640101"), QStringLiteral("保洁费"), Money::parse(u"100.00")}};
  return s;
}

// Heights on the recorder: H(n) = 0.35 n.
constexpr double H(double pt) { return pt * 0.35; }
// The two headings, at 16 and 14 points, take two line heights each, and so do the two field rows
// at 10.5. This puts yA at 21, yB at 28.35 and the top of the frame, yT, at 35.7.
constexpr double yA = 2 * H(16) + 2 * H(14);
constexpr double yB = yA + 2 * H(10.5);
constexpr double yT = yB + 2 * H(10.5);

}  // namespace

class VoucherLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void cell_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNum");
    QTest::addColumn<QStringList>("prints");
    // A row is 6.2 mm high and a single line is centred in it: at 10.5 points the text is 3.675
    // high and starts 1.2625 below the row top.
    const double y = 20, mid105 = y + (6.2 - H(10.5)) / 2, mid8 = y + (6.2 - H(8)) / 2, mid7 = y + (6.2 - H(7)) / 2;
    const QString fits = QStringLiteral("保洁费");
    const QString at8 = QString(35, u'字');    // 73.5 mm at 10.5 pt, 56 at 8
    const QString split = QString(45, u'字');  // 72 mm at 8 pt: 66 / 1.6 = 41.25 characters on the first line
    QTest::newRow("text fits at 10.5 pt") << fits << false << QStringList{at(10.5, 1, mid105, fits)};
    QTest::newRow("text on one line at 8 pt") << at8 << false << QStringList{at(8, 1, mid8, at8)};
    // Two lines are not centred but start 0.5 below the row top. At 2.8 mm a line they end at
    // 26.1, just inside the row's lower edge at 26.2.
    QTest::newRow("text split into two 8 pt lines")
        << split << false << QStringList{at(8, 1, y + 0.5, split.left(41)), at(8, 1, y + 0.5 + H(8), split.mid(41))};
    // Amounts are set to the right with 1 mm to spare: 172 - 12.6 - 1 puts the start at 158.4.
    QTest::newRow("amount at 10.5 pt") << "100.00" << true
                                       << QStringList{at(10.5, 153 + 19 - 12.6 - 1, mid105, "100.00")};
    // Ten characters would be 21 mm wide at 10.5 points, more than the 19 mm cell, but take 16 mm
    // at 8.
    QTest::newRow("amount at 8 pt") << "1234567.00" << true
                                    << QStringList{at(8, 153 + 19 - 16 - 1, mid8, "1234567.00")};
    // Seven points is the last step. The 14 characters are still 19.6 mm wide, yet the amount is
    // neither cut nor split; it keeps its right edge and starts at 151.4, left of the cell.
    QTest::newRow("amount at 7 pt, wider than the cell")
        << "12345678901.00" << true << QStringList{at(7, 153 + 19 - 14 * 1.4 - 1, mid7, "12345678901.00")};
  }
  // The summary cell (x 1, 66 mm) and the amount cell (x 153, 19 mm), row top 20.
  void cell() {
    QFETCH(QString, text);
    QFETCH(bool, isNum);
    QFETCH(QStringList, prints);
    Recorder r;
    r.setFontName(QStringLiteral("宋体"));
    VoucherLayout::cell(r, text, 20, isNum ? 153 : 1, isNum ? 19 : 66, isNum);
    QCOMPARE(r.ops, prints);
  }

  void splitCount_data() {
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("tw");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("n");
    // The count is w / tw * chars, here 5 / 10 * 5 = 2.5, with an exact half going to the even
    // neighbour. So 2.5 gives 2 but 3.5 gives 4.
    QTest::newRow("2.5 to 2") << 5.0 << 10.0 << 5 << 2;
    QTest::newRow("3.5 to 4") << 7.0 << 10.0 << 5 << 4;
    QTest::newRow("2.4 to 2") << 4.8 << 10.0 << 5 << 2;
    // The share works out at 50 characters, but the text has 5, and the count must not exceed
    // that.
    QTest::newRow("clamped to the text") << 100.0 << 10.0 << 5 << 5;
  }
  void splitCount() {
    QFETCH(double, w);
    QFETCH(double, tw);
    QFETCH(int, chars);
    QFETCH(int, n);
    QCOMPARE(VoucherLayout::splitCount(w, tw, chars), n);
  }

  // The fixed places of the sheet: heading rows, the frame, the column headings and the values.
  void frameAndFields() {
    Recorder r;
    VoucherLayout::draw(r, sheet(), QStringLiteral("星河物业"));
    // Headings are centred on the 190 mm width: four characters of 3.2 mm leave 177.2, half of
    // which is 88.6.
    QCOMPARE(
        r.printsOf(QStringLiteral("星河物业")),
        QStringList{QStringLiteral("print 宋体 16 %1 0.00 bold 星河物业").arg(Recorder::num((190 - 4 * 3.2) / 2))});
    QCOMPARE(r.printsOf(QStringLiteral("核  算  凭  证")),
             QStringList{QStringLiteral("print 宋体 14 %1 %2 bold 核  算  凭  证")
                             .arg(Recorder::num((190 - 10 * 2.8) / 2), Recorder::num(2 * H(16)))});
    QCOMPARE(r.printsOf(QStringLiteral("报销日期：")), QStringList{at(10.5, 53, yA, "报销日期：")});
    QCOMPARE(r.printsOf(QStringLiteral("附件张数：")), QStringList{at(10.5, 160, yA, "附件张数：")});
    QCOMPARE(r.printsOf(QStringLiteral("付款方式：")), QStringList{at(10.5, 78, yB, "付款方式：")});
    QCOMPARE(r.printsOf(QStringLiteral("付-0815")), QStringList{at(10.5, 118, yA, "付-0815")});
    QCOMPARE(r.printsOf(QStringLiteral("翠湖花园项目部")), QStringList{at(10.5, 17, yB, "翠湖花园项目部")});
    // The frame has nine rows of 6.2 mm: the column headings, seven voucher lines and the total.
    const double yBot = yT + 55.8;
    QStringList expected;
    // The entries are listed in drawing order, horizontals first and then the verticals, because
    // the complete list is compared below.
    for (int k = 0; k <= 9; ++k) expected << QStringLiteral("line 0.00 %1 190.00 %1").arg(Recorder::num(yT + k * 6.2));
    for (double x : {0.0, 151.5, 171.5, 190.0})
      expected << QStringLiteral("line %1 %2 %1 %3").arg(Recorder::num(x), Recorder::num(yT), Recorder::num(yBot));
    // These two column lines stop one row early, which leaves the total row open for the amount in
    // capitals.
    for (double x : {68.2, 94.5})
      expected
          << QStringLiteral("line %1 %2 %1 %3").arg(Recorder::num(x), Recorder::num(yT), Recorder::num(yBot - 6.2));
    expected << QStringLiteral("line 10.00 %1 10.00 %2").arg(Recorder::num(yBot - 6.2), Recorder::num(yBot));
    QCOMPARE(r.lines(), expected);
    // Column headings are centred across their column but start a third of a line height below the
    // row top, unlike the values, which are centred in the row's height.
    QCOMPARE(r.printsOf(QStringLiteral("借方金额")),
             QStringList{at(10.5, 151.5 + (20 - 8.4) / 2, yT + H(10.5) / 3, "借方金额")});
    QCOMPARE(r.printsOf(QStringLiteral("合计")),
             QStringList{at(10.5, (10 - 4.2) / 2, yBot - 6.2 + H(10.5) / 3, "合计")});
    const double yS = yBot + H(10.5) / 3;
    QCOMPARE(r.printsOf(QStringLiteral("制单人：周新")), QStringList{at(10.5, 160, yS, "制单人：周新")});
    QCOMPARE(r.printsOf(QStringLiteral("报销人：林小红")),
             QStringList{at(10.5, 160, yS + H(10.5) + 1, "报销人：林小红")});
    // the line and the total
    const double row = yT + 6.2;
    // The amount is found twice, first in the voucher line and then in the total row, with the
    // same right edge.
    QCOMPARE(r.printsOf(QStringLiteral("100.00")),
             (QStringList{at(10.5, 153 + 19 - 12.6 - 1, row + (6.2 - H(10.5)) / 2, "100.00"),
                          at(10.5, 153 + 19 - 12.6 - 1, yBot - 6.2 + (6.2 - H(10.5)) / 2, "100.00")}));
    QCOMPARE(r.printsOf(QStringLiteral("大写：壹佰圆整")),
             QStringList{at(10.5, 11, yBot - 6.2 + (6.2 - H(10.5)) / 2, "大写：壹佰圆整")});
  }

  void payee_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("prints");
    // Three 9-point lines are grouped around yB, one line height (3.15 mm) apart, with the account
    // number on yB itself.
    const QStringList bank{at(10.5, 121, yB, "对方单位："), at(9, 138, yB - H(9), "洁美保洁"),
                           at(9, 138, yB, "6222020200112233"), at(9, 138, yB + H(9), "工商银行")};
    QTest::newRow("cash") << "现金"
                          << QStringList{at(10.5, 121, yB, "受款人："), at(10.5, 135, yB - H(10.5) / 2, "林小红"),
                                         at(10.5, 135, yB + H(10.5) / 2, "6222001")};
    QTest::newRow("bank") << "银行-网上银行" << bank;
    // An empty method is laid out like a bank payment; cash is the case that differs.
    QTest::newRow("empty") << "" << bank;
  }
  void payee() {
    QFETCH(QString, method);
    QFETCH(QStringList, prints);
    VoucherSheet s = sheet();
    s.payMethod = method;
    Recorder r;
    VoucherLayout::draw(r, s, QStringLiteral("星河物业"));
    QStringList got;
    // Labels and values of both layouts are searched for, so a text of the wrong layout would
    // appear as an extra entry and fail the comparison.
    for (const char* t : {"受款人：", "对方单位：", "林小红", "6222001", "洁美保洁", "6222020200112233", "工商银行"})
      got << r.printsOf(QString::fromUtf8(t));
    QCOMPARE(got, prints);
  }

  // No lines: empty rows, the total 0.00 and a bare "大写："; a Null amount shows 0.00 and adds nothing.
  void totals_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("capitals");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("zeroPrints");
    QTest::newRow("no lines") << 0 << "大写："
                              << "0.00" << 1;
    // The single 0.00 here belongs to the line without an amount; in the row above it is the total
    // itself.
    QTest::newRow("a Null amount beside 100.00") << 2 << "大写：壹佰圆整"
                                                 << "100.00" << 1;
  }
  void totals() {
    QFETCH(int, lines);
    QFETCH(QString, capitals);
    QFETCH(QString, total);
    QFETCH(int, zeroPrints);
    VoucherSheet s = sheet();
    if (lines == 0)
      s.lines.clear();
    else
      s.lines.push_back({QStringLiteral("无金额"), QStringLiteral("640101"), QStringLiteral("保洁费"), std::nullopt});
    Recorder r;
    VoucherLayout::draw(r, s, QStringLiteral("星河物业"));
    const double yBot = yT + 55.8;
    QCOMPARE(r.printsOf(capitals), QStringList{at(10.5, 11, yBot - 6.2 + (6.2 - H(10.5)) / 2, capitals)});
    // The total's text may also occur in a voucher line. The total row is drawn later, so the last
    // match is the one whose height is checked.
    const QStringList t = r.printsOf(total);
    QVERIFY(!t.isEmpty());
    QVERIFY2(t.last().contains(Recorder::num(yBot - 6.2 + (6.2 - H(10.5)) / 2)), qPrintable(t.last()));
    QCOMPARE(r.printsOf(QStringLiteral("0.00")).size(), zeroPrints);
    QCOMPARE(s.total().format(u"0.00"), total);
  }

  void approvals_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("prints");
    // A further approval line starts one line height plus 2.5 mm lower, that is 6.175 mm.
    const double yS = yT + 55.8 + H(10.5) / 3, next = yS + H(10.5) + 2.5;
    const QString e1 = QString(20, u'甲'), e2 = QString(20, u'乙'), e3 = QString(20, u'丙'), wide = QString(70, u'宽');
    const QString sep = QStringLiteral(" |  ");
    QTest::newRow("none: an empty line after 审批：") << QStringList{} << QStringList{at(10.5, 11, yS, "")};
    QTest::newRow("two on one line") << QStringList{e1, e2} << QStringList{at(10.5, 11, yS, e1 + sep + e2 + sep)};
    // An entry is 42 mm wide and its separator 8.4. Two make 100.8 mm, and a third would bring the
    // line to 151.2, past the 135 available.
    QTest::newRow("the third wraps") << QStringList{e1, e2, e3}
                                     << QStringList{at(10.5, 11, yS, e1 + sep + e2 + sep),
                                                    at(10.5, 11, next, e3 + sep)};
    // At 147 mm the entry is too wide by itself. The break comes before an entry that does not
    // fit, even when nothing stands on the line yet.
    QTest::newRow("one wider than 135 mm: an empty first line")
        << QStringList{wide} << QStringList{at(10.5, 11, yS, ""), at(10.5, 11, next, wide + sep)};
  }
  void approvals() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, prints);
    VoucherSheet s = sheet();
    s.approvals = std::vector<QString>(entries.begin(), entries.end());
    Recorder r;
    VoucherLayout::draw(r, s, QStringLiteral("星河物业"));
    // If the label was not printed, value(0) gives an empty string, which is not among the
    // entries, and the check below fails with -1.
    const int from = int(r.ops.indexOf(r.printsOf(QStringLiteral("审批：")).value(0)));
    QVERIFY(from >= 0);
    // Everything recorded after the label is compared, so the approvals must remain the last thing
    // drawn on the sheet.
    QCOMPARE(r.ops.mid(from + 1), prints);
  }

  // Past seven lines the frame grows and the total row moves down, clear of the eighth line.
  void eighthLine() {
    VoucherSheet s = sheet();
    s.lines.clear();
    for (int i = 1; i <= 8; ++i)
      s.lines.push_back({QStringLiteral("第%1行").arg(i), QStringLiteral("640101"), QString(), Money::parse(u"1.00")});
    Recorder r;
    VoucherLayout::draw(r, s, QStringLiteral("星河物业"));
    // Eight lines with the heading and total rows make ten rows, or 62 mm.
    const double yBot = yT + 10 * 6.2;
    // Ten rows need eleven horizontals; with four full verticals, two that stop above the total
    // and one inside the total row this makes 18.
    QCOMPARE(r.lines().size(), 11 + 4 + 2 + 1);
    QVERIFY(r.lines().contains(QStringLiteral("line 0.00 %1 190.00 %1").arg(Recorder::num(yBot))));
    QCOMPARE(r.printsOf(QStringLiteral("第8行")),
             QStringList{at(10.5, 1, yT + 8 * 6.2 + (6.2 - H(10.5)) / 2, "第8行")});
    QCOMPARE(r.printsOf(QStringLiteral("大写：捌圆整")),
             QStringList{at(10.5, 11, yBot - 6.2 + (6.2 - H(10.5)) / 2, "大写：捌圆整")});
    QCOMPARE(r.printsOf(QStringLiteral("合计")), QStringList{at(10.5, 2.9, yBot - 6.2 + H(10.5) / 3, "合计")});
  }

  // A sheet keeps nothing from the one drawn before it on the same surface.
  void sheetsIndependent() {
    // Sheet a holds a split text, an amount too wide for its cell and an overlong approval, so
    // drawing it goes through several font sizes and positions.
    VoucherSheet a = sheet(), b = sheet();
    a.lines.push_back({QString(45, u'长'), QStringLiteral("640101"), QString(), Money::parse(u"12345678901234.00")});
    a.approvals = {QString(70, u'宽')};
    b.voucherNo = QStringLiteral("付-0816");
    Recorder alone;
    VoucherLayout::draw(alone, b, QStringLiteral("星河物业"));
    Recorder both;
    VoucherLayout::draw(both, a, QStringLiteral("星河物业"));
    const int before = int(both.ops.size());
    // Size, weight and position are disturbed once more, so a draw that relied on the surface's
    // starting state would record something different from the sheet drawn alone.
    both.setFontSize(7);
    both.setFontBold(true);
    both.setPos(50, 300);
    VoucherLayout::draw(both, b, QStringLiteral("星河物业"));
    QCOMPARE(both.ops.mid(before), alone.ops);
  }
};

PACTORA_TEST(VoucherLayoutTest)
#include "voucher_layout_test.moc"
