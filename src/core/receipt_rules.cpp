/*
 * Recalculates an item row, adds up its columns and spreads a received amount over open balances,
 * working on cell texts throughout. A text is parsed by 文本数值, turned into a fraction for the
 * arithmetic, then rounded and formatted by cell into text that the next step parses again. The
 * order of assignments therefore matters: a cell must be written before a later formula reads it.
 * A failed calculation travels as an ok flag, then as an invalid Money, and ends as an empty cell.
 * Nothing is remembered between calls; row and rate come from the caller.
 */
#include "core/receipt_rules.h"

#include <limits>
#include <optional>

namespace ReceiptRules {
namespace {

using Wide = __int128;

Wide pow10(int n) {
  Wide r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// An exact fraction n / d (d > 0) for the few products and quotients of a step, so that each
// result is rounded once. `ok` false: an invalid operand, an overflow or a division by zero.
struct Exact {
  Wide n = 0;
  Wide d = 1;
  bool ok = true;
};

Exact exact(const Money& m) {
  // Stops an invalid amount here, as its units would otherwise enter the formulas like an ordinary
  // number.
  if (!m.isValid()) return Exact{0, 1, false};
  return Exact{Wide(m.units()), pow10(m.scale()), true};
}

bool mulWide(Wide a, Wide b, Wide* out) { return !__builtin_mul_overflow(a, b, out); }

Exact mul(const Exact& a, const Exact& b) {
  Exact r;
  // Fractions are not reduced, so both parts grow with each factor; an overflow in either one
  // clears ok for every later step.
  r.ok = a.ok && b.ok && mulWide(a.n, b.n, &r.n) && mulWide(a.d, b.d, &r.d);
  return r;
}

Exact div(const Exact& a, const Exact& b) {
  Exact r;
  r.ok = a.ok && b.ok && b.n != 0 && mulWide(a.n, b.d, &r.n) && mulWide(a.d, b.n, &r.d);
  // A negative divisor makes the denominator negative. Both signs are flipped because rounded
  // compares its remainder with a positive d.
  if (r.ok && r.d < 0) {
    r.n = -r.n;
    r.d = -r.d;
  }
  return r;
}

Exact add(const Exact& a, const Exact& b) {
  Exact r;
  Wide x = 0, y = 0;
  r.ok = a.ok && b.ok && mulWide(a.n, b.d, &x) && mulWide(b.n, a.d, &y) && mulWide(a.d, b.d, &r.d) &&
         !__builtin_add_overflow(x, y, &r.n);
  return r;
}

// Rounded once to `scale` decimals, half away from zero.
Money rounded(const Exact& x, int scale) {
  Wide n = 0;
  if (!x.ok || !mulWide(x.n, pow10(scale), &n)) return Money::fromUnits(0, -1);
  // The division truncates toward zero: 2.345 at two decimals is 234500 / 1000 = 234, rest 500.
  // Twice the rest reaches 1000, so q becomes 235, or 2.35. The direction comes from n because q
  // is 0 for a value such as -0.005.
  Wide q = n / x.d;
  Wide rest = n % x.d;
  if (rest < 0) rest = -rest;
  if (rest * 2 >= x.d) q += n < 0 ? -1 : 1;
  constexpr Wide kMax = Wide(std::numeric_limits<qint64>::max());
  if (q > kMax || q < -kMax) return Money::fromUnits(0, -1);
  return Money::fromUnits(qint64(q), scale);
}

const Exact kOne{1, 1, true};

QString cell(const Exact& x, QStringView pattern) {
  // The decimals to round to are counted in the pattern: "#0.00" gives 2, "0.000000" gives 6, no
  // point gives 0.
  const qsizetype dot = pattern.indexOf(u'.');
  const int decimals = dot < 0 ? 0 : int(pattern.size() - dot - 1);
  return 格式(rounded(x, decimals), pattern);
}

Exact value(QStringView text) { return exact(文本数值(text)); }

// The figures excluding VAT from the unit price, columns 14, 15 and 7, each from the text before.
void excludingVat(ItemRow& row, const Exact& rate) {
  row[ItemCol::不含税单价] = cell(div(value(row[ItemCol::单价]), add(kOne, rate)), u"0.000000");
  // Reads back the unit price just rounded to six decimals, but keeps the product unrounded for
  // the tax. Price 100, quantity 3 and rate 0.06 give 94.339623, then 283.018869, written as
  // 283.02, and a tax of 16.98113214, written as 16.98.
  const Exact net = mul(value(row[ItemCol::数量]), value(row[ItemCol::不含税单价]));
  row[ItemCol::不含税金额] = cell(net, u"0.00");
  row[ItemCol::税额] = cell(mul(rate, net), u"0.00");
}

void taxCodes(ItemRow& row, const CurrentItemTax& tax) {
  row[ItemCol::应税科目] = tax.应税科目;
  row[ItemCol::SKDH] = tax.SKDH;
  row[ItemCol::SKXM] = tax.SKXM;
}

// Running sum of a column: each step reads the "0.00" text written before it.
QString runningSum(const std::vector<ItemRow>& rows, int col) {
  // Rounding at every row shows when cells carry more than two decimals: two cells of 0.005 give
  // 0.01, then 0.015, written as 0.02. A cell without a number adds 0.
  QString acc = QStringLiteral("0");
  for (const ItemRow& r : rows) acc = cell(add(value(r[size_t(col)]), value(acc)), u"0.00");
  return acc;
}

}  // namespace

Money 文本数值(QStringView text) {
  QString s;
  s.reserve(text.size());
  for (QChar c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') s += c;
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  bool point = false;
  int digits = 0, decimals = 0;
  // Stops at the first character that cannot continue the number, a second point included, so
  // "1.2.3" reads as 1.2.
  for (; i < s.size(); ++i) {
    if (s[i] == u'.' && !point) {
      point = true;
    } else if (s[i] >= u'0' && s[i] <= u'9') {
      ++digits;
      if (point) ++decimals;
    } else {
      break;
    }
  }
  if (digits == 0) return Money::zero(0);
  // a long number keeps fewer decimals rather than overflow
  for (int scale = std::min(decimals, Money::kMaxScale); scale >= 0; --scale)
    if (const std::optional<Money> m = Money::parse(QStringView(s).left(i), scale)) return *m;
  return Money::fromUnits(0, -1);
}

QString 格式(const Money& v, QStringView pattern) { return v.format(pattern); }

QString 金额文本(QStringView text) { return 格式(文本数值(text), u"0.00"); }

bool 在限额内(const Money& v, int integerDigits) {
  qint64 limit = 1;
  // The cap of 18 keeps limit within qint64, which cannot hold 10^19. The limit itself is already
  // refused.
  for (int i = 0; i < integerDigits && i < 18; ++i) limit *= 10;
  return v.isValid() && v.abs() < Money::fromInt(limit, 0);
}

Money 四位合计(const QStringList& texts) {
  Money sum = Money::zero(4);
  // Rounds each text as 分摊 rounds its open amounts, so that the total there equals what its loop
  // can subtract.
  for (const QString& t : texts) sum += 文本数值(t).round(4);
  return sum;
}

std::vector<AllocationShare> 分摊(const QStringList& outstanding, QStringView amountText) {
  std::vector<AllocationShare> rows(size_t(outstanding.size()));
  // An amount above everything outstanding leaves a surplus either way: capping it keeps a
  // number too large for four decimals from turning into no amount at all.
  const Money total = 四位合计(outstanding);
  Money remaining = 文本数值(amountText);
  // The sign is taken from the text, since a number too large for Money leaves no value to
  // compare.
  const bool negative = amountText.trimmed().startsWith(u'-');
  if (remaining.isValid() ? remaining > total : !negative)
    remaining = total + Money::fromUnits(1, 4);
  else
    remaining = remaining.round(4);
  for (qsizetype r = 0; r < outstanding.size(); ++r) {
    const Money open = 文本数值(outstanding[r]).round(4);
    if (open.isZero()) continue;
    rows[size_t(r)].ticked = true;
    // Strictly greater, so an exact fit ends the loop and no further row is ticked with 0.00. With
    // "100", "0", "50" outstanding and 120 received, row one takes "100", row two is passed over
    // and row three takes "20.00". The extra 0.0001 on a capped amount lets every open row take
    // its own text.
    if (remaining > open) {
      rows[size_t(r)].amount = outstanding[r];
      remaining -= open;
    } else {
      rows[size_t(r)].amount = 格式(remaining, u"0.00");
      break;
    }
  }
  return rows;
}

Money 税率换算(const Money& percent) { return Money::divide(percent, Money::fromInt(100, 0), 4); }

CurrentItemTax 查找税率(const std::vector<ChargeItemRate>& table, const QString& code) {
  for (const ChargeItemRate& r : table)
    if (r.DH == code) return CurrentItemTax{税率换算(r.税率), r.应税科目, r.SKDH, r.SKXM, r.对应科目};
  return {};
}

void 选取项目(ItemRow& row, const QString& name, const QString& code, const CurrentItemTax& tax) {
  row[ItemCol::项目] = name;
  row[ItemCol::收费项目代号] = code;
  // This cell is for display; the formulas use tax.rate with its four decimals and do not read the
  // text back.
  row[ItemCol::税率] = 格式(tax.rate, u"0.00");
  row[ItemCol::对应科目] = tax.对应科目;
  taxCodes(row, tax);
  excludingVat(row, exact(tax.rate));
}

void 按单价重算(ItemRow& row, const CurrentItemTax& tax) {
  row[ItemCol::金额] = cell(mul(value(row[ItemCol::单价]), value(row[ItemCol::数量])), u"#0.00");
  row[ItemCol::税率] = 格式(tax.rate, u"0.00");
  excludingVat(row, exact(tax.rate));
  taxCodes(row, tax);
}

void 按金额重算(ItemRow& row, const CurrentItemTax& tax) {
  taxCodes(row, tax);
  row[ItemCol::税率] = 格式(tax.rate, u"0.00");
  // Must come before the division, which would fail on a zero quantity and leave the unit price
  // empty.
  if (文本数值(row[ItemCol::数量]).isZero()) row[ItemCol::数量] = QStringLiteral("1");
  row[ItemCol::单价] = cell(div(value(row[ItemCol::金额]), value(row[ItemCol::数量])), u"0.000000");
  excludingVat(row, exact(tax.rate));
}

void 增值税计算(ItemRow& row, const CurrentItemTax& tax) {
  const Exact rate = exact(tax.rate);
  row[ItemCol::税率] = 格式(tax.rate, u"0.00");
  // The tax follows the amount cell, while the figures excluding VAT below follow unit price and
  // quantity. An amount of 106 at rate 0.06 gives 6.36 / 1.06 = 6.00.
  const Exact amount = exact(文本数值(row[ItemCol::金额]).round(4));
  row[ItemCol::税额] = cell(div(mul(amount, rate), add(kOne, rate)), u"0.00");
  row[ItemCol::SKDH] = tax.SKDH;
  row[ItemCol::SKXM] = tax.SKXM;
  row[ItemCol::不含税单价] = cell(div(value(row[ItemCol::单价]), add(kOne, rate)), u"0.000000");
  row[ItemCol::不含税金额] = cell(mul(value(row[ItemCol::数量]), value(row[ItemCol::不含税单价])), u"0.00");
}

PanelTotals 合计(const std::vector<ItemRow>& rows) {
  PanelTotals t;
  t.合计 = runningSum(rows, ItemCol::金额);
  t.合计税额 = runningSum(rows, ItemCol::税额);
  // Subtracts the two texts just written, so the three figures shown agree to the cent.
  t.合计收入 = 差额(t.合计, t.合计税额);
  return t;
}

QString 税额合计(const std::vector<ItemRow>& rows) { return runningSum(rows, ItemCol::税额); }

QString 差额(QStringView a, QStringView b) { return cell(add(value(a), mul(value(b), Exact{-1, 1, true})), u"0.00"); }

bool 是数字(QStringView text) {
  const QStringView t = text.trimmed();
  if (t.isEmpty()) return false;
  // The second try at scale 0 accepts whole numbers too large to be held with the maximum number
  // of decimals.
  return Money::parse(t, Money::kMaxScale).has_value() || Money::parse(t, 0).has_value();
}

bool 是移动支付(const QString& method) {
  // Matches anywhere in the name, so a longer method name containing either word counts too.
  return method.contains(QStringLiteral("支付宝")) || method.contains(QStringLiteral("微信"));
}

QString 票据类型提示(int kind) {
  switch (kind) {
    case 2:
      return QStringLiteral("部门自定义票据格式，将采用打印票据模式处理。");
    case 3:
      return QStringLiteral("自定义票据格式，将采用打印票据模式处理。");
    case 4:
      return QStringLiteral("【注】采用打印文件导出方式打印票据。");
    default:
      // Kind 1 and unknown kinds have no hint and return an empty text.
      break;
  }
  return QString();
}

}  // namespace ReceiptRules
