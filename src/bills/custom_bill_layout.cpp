/*
 * Holds the rules of a custom bill that need no window or database: which box array a field key
 * belongs to, where the canvas sits in its viewport, how item values read as text, and how a long
 * summary is shortened and wrapped. The functions keep no state between calls. 规格型号处理 drives 简化处理
 * through a shared index and then cuts the result by the width function it is given.
 */
#include "bills/custom_bill_layout.h"

#include <cmath>

namespace CustomBill {

BillFieldGroup groupOf(const QString& key) {
  static const std::vector<std::pair<QString, BillFieldGroup>> table = {
      {QStringLiteral("项目"), BillFieldGroup::XM},     {QStringLiteral("摘要"), BillFieldGroup::ZY},
      {QStringLiteral("计量单位"), BillFieldGroup::DW}, {QStringLiteral("数量"), BillFieldGroup::SL},
      {QStringLiteral("单价"), BillFieldGroup::DJ},     {QStringLiteral("金额"), BillFieldGroup::JE},
      {QStringLiteral("税额"), BillFieldGroup::SE},     {QStringLiteral("税率"), BillFieldGroup::SLV},
  };
  for (const auto& [k, g] : table)
    if (k == key) return g;
  return BillFieldGroup::Single;
}

QString arrayName(BillFieldGroup group) {
  switch (group) {
    case BillFieldGroup::XM:
      return QStringLiteral("TextXM");
    case BillFieldGroup::ZY:
      return QStringLiteral("TextZY");
    case BillFieldGroup::DW:
      return QStringLiteral("TextDW");
    case BillFieldGroup::SL:
      return QStringLiteral("TextSL");
    case BillFieldGroup::DJ:
      return QStringLiteral("TextDJ");
    case BillFieldGroup::JE:
      return QStringLiteral("TextJE");
    case BillFieldGroup::SE:
      return QStringLiteral("TextSE");
    case BillFieldGroup::SLV:
      return QStringLiteral("TextSLV");
    case BillFieldGroup::Single:
      break;
  }
  return QStringLiteral("Text1");
}

bool printedRightAligned(BillFieldGroup group) {
  switch (group) {
    case BillFieldGroup::SL:
    case BillFieldGroup::DJ:
    case BillFieldGroup::JE:
    case BillFieldGroup::SLV:
    case BillFieldGroup::SE:
      return true;
    default:
      return false;
  }
}

CanvasAxis placeAxis(double inner, double bar, double canvas) {
  CanvasAxis a;
  // With inner 300, bar 5 and canvas 210 the canvas fits and is centred at offset 45. With inner
  // 200 it does not fit, and the scroll range is 210 - 195 = 15. The small subtraction under ceil
  // keeps a rounding error from adding one more step.
  if (inner - bar >= canvas) {
    a.offset = (inner - canvas) / 2;
  } else {
    a.scrollEnabled = true;
    // the bar covers part of the viewport: the far edge must still come into view
    a.scrollMaximum = static_cast<int>(std::ceil(canvas - (inner - bar) - 1e-9));
  }
  return a;
}

QString plainDecimal(const Money& m) { return m.format(u"0.####"); }

QString percentText(const Money& rate) {
  // A rate of 0.13 becomes "13%".
  return Money::multiply(rate, Money::fromInt(100, 0), 0).format(u"#0") + QLatin1Char('%');
}

QString taxText(const Money& tax) { return tax.format(u"#0.00"); }

namespace {

// A part as a month yyyymm: its index in months from year 0, or nullopt.
std::optional<int> monthOf(const QString& part) {
  const QString t = part.trimmed();
  // The length limit keeps toInt within range; an eight-digit date is still refused later because
  // its year part exceeds 9999.
  if (t.isEmpty() || t.size() > 8) return std::nullopt;
  // isDigit also accepts digits of other scripts, hence the second test.
  for (const QChar c : t)
    if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
  const int v = t.toInt();
  const int year = v / 100, month = v % 100;
  if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  // Counting in months makes year ends consecutive: 202312 gives 24287 and 202401 gives 24288.
  return year * 12 + month - 1;
}

}  // namespace

QString 简化处理(int& index, const QStringList& parts) {
  if (index < 0 || index >= parts.size()) return QString();
  std::optional<int> last = monthOf(parts[index]);
  if (!last) return parts[index];
  int lastAt = index;
  // For 202401,202402,202403,202405 the loop stops at the gap, returns "202401-202403" and leaves
  // index at 2. If a non-month follows the run, index stays put and the caller gets the months one
  // by one.
  for (int i = index + 1; i < parts.size(); ++i) {
    const std::optional<int> m = monthOf(parts[i]);
    if (!m) return parts[index];
    if (*m - *last != 1) break;
    last = m;
    lastAt = i;
  }
  const QString out = parts[index] + QLatin1Char('-') + parts[lastAt];
  index = lastAt;
  return out;
}

QStringList 规格型号处理(const QString& GGXH, double width, const WidthMeasure& measure) {
  QString text;
  if (!GGXH.contains(QLatin1Char(','))) {
    text = GGXH;
  } else {
    const QStringList parts = GGXH.split(QLatin1Char(','));
    for (int k = 0; k < parts.size(); ++k) {
      // k is passed by reference and may jump ahead, so the loop's own increment then lands on the
      // first part not yet covered.
      const QString piece = 简化处理(k, parts);
      if (!text.isEmpty()) text += QLatin1Char(',');
      text += piece;
    }
  }
  QStringList lines;
  int p = 0;
  while (p < text.size()) {
    // Starting at one character guarantees progress even when that character is wider than the
    // box.
    int n = 1;
    while (p + n < text.size() && measure(text.mid(p, n + 1)) <= width) ++n;
    lines << text.mid(p, n);
    p += n;
  }
  // Callers get at least one line, even for an empty text.
  if (lines.isEmpty()) lines << QString();
  return lines;
}

}  // namespace CustomBill
