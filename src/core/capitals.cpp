#include "core/capitals.h"

namespace {

using Wide = __int128;

// Unit of each digit position, counted from the last of the four decimals.
constexpr const char16_t* kUnits[19] = {u"毫", u"厘", u"分", u"角", u"圆", u"拾", u"佰", u"仟", u"万", u"拾",
                                        u"佰", u"仟", u"亿", u"拾", u"佰", u"仟", u"万", u"拾", u"佰"};
constexpr char16_t kDigits[] = u"零壹贰叁肆伍陆柒捌玖";

// |units| of an amount at four decimals.
Wide tenThousandths(const Money& amount) {
  const Money m = amount.scale() > 4 ? amount.round(4) : amount;
  if (!m.isValid()) return -1;
  Wide v = m.units();
  if (v < 0) v = -v;
  for (int s = m.scale(); s < 4; ++s) v *= 10;
  return v;
}

// v: the amount's absolute value in ten-thousandths.
QString capitals(Wide v) {
  Wide limit = 1;
  for (int i = 0; i < 19; ++i) limit *= 10;  // 10^15 at four decimals: past the last unit
  if (v < 0 || v >= limit) return QString();
  // the digits d1 … dn, at least the four decimals (0.05 is 0500)
  QString digits;
  while (v > 0) {
    digits.prepend(QChar(u'0' + int(v % 10)));
    v /= 10;
  }
  if (digits.size() < 4) digits = QString(4 - digits.size(), u'0') + digits;

  QString result;
  QString mark;
  const qsizetype n = digits.size();
  for (qsizetype i = n - 1; i >= 0; --i) {
    const int p = int(n - 1 - i);
    const int d = digits[i].unicode() - u'0';
    const QString c = QString(QChar(kDigits[d]));
    if (d != 0 || p == 4 || p == 8 || p == 12 || p == 16) {
      mark = QString::fromUtf16(kUnits[p]);
      result.prepend(mark);
    }
    const bool skipZero =
        d == 0 && (mark == u"零" || mark.isEmpty() || mark == u"圆" || mark == u"万" || mark == u"亿");
    if (!skipZero) {
      result.prepend(c);
      mark = c;
    }
  }
  result.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
  if (result.startsWith(u'零')) result.remove(0, 1);
  if (result.endsWith(u'圆')) result += u'整';
  return result;
}

}  // namespace

QString AmountInCapitals(const Money& amount) { return capitals(tenThousandths(amount)); }

QString AmountInCapitals(const QString& text) {
  // the number at the start of the text
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  const qsizetype intStart = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  const QStringView whole = QStringView(text).mid(intStart, i - intStart);
  QStringView frac;
  if (i < text.size() && text[i] == u'.') {
    const qsizetype f = ++i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    frac = QStringView(text).mid(f, i - f);
  }
  // the whole part and the decimals apart, so that four decimals never narrow the range
  Wide v = 0;
  if (!whole.isEmpty()) {
    const std::optional<Money> w = Money::parse(whole, 0);
    if (!w) return QString();  // more digits than any amount: far past 10^15
    v = Wide(w->units()) * 10000;
  }
  if (!frac.isEmpty()) v += Money::parse(QStringLiteral("0.") + frac.toString(), 4)->units();
  return capitals(v);
}
