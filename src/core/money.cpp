#include "core/money.h"

#include <QMetaType>
#include <cmath>
#include <limits>

// 128-bit intermediates: every product, quotient and rescale is computed wide and checked once.
using Wide = __int128;

namespace {

constexpr Wide kUnitsMax = std::numeric_limits<qint64>::max();
constexpr Wide kUnitsMin = std::numeric_limits<qint64>::min();

Wide pow10(int n) {
  Wide r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

bool validScale(int scale) { return scale >= 0 && scale <= Money::kMaxScale; }

// n / d rounded half away from zero; d > 0.
Wide divRound(Wide n, Wide d) {
  Wide q = n / d;
  Wide r = n % d;
  if (r < 0) r = -r;
  if (r * 2 >= d) q += n < 0 ? -1 : 1;
  return q;
}

// Wide units at `scale` into a Money, invalid when out of range. Only fromUnits makes values.
Money fromWide(Wide units, int scale) {
  if (units > kUnitsMax || units < kUnitsMin || !validScale(scale))
    return Money::fromUnits(0, -1);  // a scale out of range is the invalid value
  return Money::fromUnits(qint64(units), scale);
}

// Both values' units at the larger of their scales.
struct Aligned {
  Wide a, b;
  int scale;
};
Aligned align(const Money& a, const Money& b) {
  const int s = std::max(a.scale(), b.scale());
  return {Wide(a.units()) * pow10(s - a.scale()), Wide(b.units()) * pow10(s - b.scale()), s};
}

QString digitsOf(Wide v) {  // v >= 0
  if (v == 0) return QStringLiteral("0");
  char buf[64];
  int n = 0;
  while (v > 0) {
    buf[n++] = char('0' + int(v % 10));
    v /= 10;
  }
  QString s(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) s[i] = QLatin1Char(buf[n - 1 - i]);
  return s;
}

}  // namespace

Money Money::invalid() {
  Money m;
  m.valid_ = false;
  return m;
}

Money Money::fromUnits(qint64 units, int scale) {
  if (!validScale(scale)) return invalid();
  Money m;
  m.units_ = units;
  m.scale_ = scale;
  return m;
}

Money Money::fromInt(qint64 whole, int scale) {
  if (!validScale(scale)) return invalid();
  return fromWide(Wide(whole) * pow10(scale), scale);
}

std::optional<Money> Money::parse(QStringView text, int scale, ParseFailure* why) {
  auto refuse = [&](ParseFailure f) -> std::optional<Money> {
    if (why) *why = f;
    return std::nullopt;
  };
  if (why) *why = ParseFailure::None;
  if (!validScale(scale)) return refuse(ParseFailure::NotANumber);
  text = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  Wide units = 0;
  int intDigits = 0, fracDigits = 0;
  bool point = false, roundUp = false, anyDigit = false, overflow = false;
  // the whole text is read before a size is judged: "1e99999999999999999999" is no number at all
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'.') {
      if (point) return refuse(ParseFailure::NotANumber);
      point = true;
      continue;
    }
    if (c < u'0' || c > u'9') return refuse(ParseFailure::NotANumber);
    const int d = c.unicode() - '0';
    anyDigit = true;
    if (overflow) continue;
    if (!point) {
      if (intDigits > 0 || d != 0) ++intDigits;
      if (intDigits > 19) {
        overflow = true;
        continue;
      }
      units = units * 10 + d;
    } else if (fracDigits < scale) {
      units = units * 10 + d;
      ++fracDigits;
    } else if (fracDigits++ == scale) {
      roundUp = d >= 5;  // half away from zero looks at the first dropped digit only
    }
  }
  if (!anyDigit) return refuse(ParseFailure::NotANumber);
  if (overflow) return refuse(ParseFailure::TooLarge);
  if (fracDigits < scale) units *= pow10(scale - fracDigits);
  if (roundUp) ++units;
  if (negative) units = -units;
  Money m = fromWide(units, scale);
  if (!m.isValid()) return refuse(ParseFailure::TooLarge);
  return m;
}

bool Money::fitsColumn() const {
  if (!valid_) return false;
  const Wide limit = pow10(kColumnDigits);
  const Wide u = units_;
  return u < limit && u > -limit;
}

Money Money::columnMaximum(int scale) {
  if (!validScale(scale)) return invalid();
  return fromWide(pow10(kColumnDigits) - 1, scale);
}

std::optional<Money> Money::fromDb(const QVariant& value, int scale) {
  if (!validScale(scale) || !value.isValid() || value.isNull()) return std::nullopt;
  auto fromDouble = [scale](double d) -> std::optional<Money> {
    if (!std::isfinite(d)) return std::nullopt;
    // 15 significant digits give back the decimal that was stored; huge values fall back to
    // fixed notation, which parse can read.
    QString t = QString::number(d, 'g', 15);
    if (t.contains(u'e')) t = QString::number(d, 'f', scale);
    return parse(t, scale);
  };
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: {
      Money m = fromInt(value.toLongLong(), scale);
      return m.isValid() ? std::optional<Money>(m) : std::nullopt;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
      const qulonglong u = value.toULongLong();
      if (u > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
      Money m = fromInt(qint64(u), scale);
      return m.isValid() ? std::optional<Money>(m) : std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QString t = value.toString();
      if (auto m = parse(t, scale)) return m;
      // SQLite writes large or tiny REALs as "1.0e+15"
      if (t.contains(u'e') || t.contains(u'E')) {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok) return fromDouble(d);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

Money Money::round(int scale) const {
  if (!valid_ || !validScale(scale)) return invalid();
  if (scale >= scale_) return fromWide(Wide(units_) * pow10(scale - scale_), scale);
  return fromWide(divRound(Wide(units_), pow10(scale_ - scale)), scale);
}

Money Money::operator-() const {
  if (!valid_) return *this;
  return fromWide(-Wide(units_), scale_);
}

Money Money::abs() const { return units_ < 0 ? -*this : *this; }

Money& Money::operator+=(const Money& o) {
  if (!valid_ || !o.valid_) return *this = invalid();
  const Aligned x = align(*this, o);
  return *this = fromWide(x.a + x.b, x.scale);
}

Money& Money::operator-=(const Money& o) {
  if (!valid_ || !o.valid_) return *this = invalid();
  const Aligned x = align(*this, o);
  return *this = fromWide(x.a - x.b, x.scale);
}

Money& Money::operator*=(qint64 factor) {
  if (!valid_) return *this;
  return *this = fromWide(Wide(units_) * factor, scale_);
}

Money Money::multiply(const Money& a, const Money& b, int scale) {
  if (!a.valid_ || !b.valid_ || !validScale(scale)) return invalid();
  // The exact product has scale a+b (at most 18 decimals, fits 128 bits with 19-digit units).
  const Wide p = Wide(a.units_) * Wide(b.units_);
  const int ps = a.scale_ + b.scale_;
  if (scale >= ps) return fromWide(p * pow10(scale - ps), scale);
  return fromWide(divRound(p, pow10(ps - scale)), scale);
}

Money Money::divide(const Money& a, const Money& b, int scale) {
  if (!a.valid_ || !b.valid_ || !validScale(scale) || b.units_ == 0) return invalid();
  // a/b = (ua / 10^sa) / (ub / 10^sb); at `scale`: ua * 10^(scale + sb - sa) / ub
  Wide n = Wide(a.units_), d = Wide(b.units_);
  const int e = scale + b.scale_ - a.scale_;
  if (e >= 0)
    n *= pow10(e);
  else
    d *= pow10(-e);
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return fromWide(divRound(n, d), scale);
}

bool operator==(const Money& a, const Money& b) {
  if (!a.valid_ || !b.valid_) return a.valid_ == b.valid_;
  const Aligned x = align(a, b);
  return x.a == x.b;
}

std::strong_ordering operator<=>(const Money& a, const Money& b) {
  if (!a.valid_ || !b.valid_) {
    if (a.valid_ == b.valid_) return std::strong_ordering::equal;
    return a.valid_ ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const Aligned x = align(a, b);
  if (x.a < x.b) return std::strong_ordering::less;
  if (x.a > x.b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

namespace {
// Units at `scale` (up to 6) as plain decimal text: "-12.50"; "0" before the point only with
// `leadingZero`.
QString plainDecimal(qint64 units, int scale, bool leadingZero) {
  const bool negative = units < 0;
  quint64 u = negative ? 0 - quint64(units) : quint64(units);
  char16_t buf[32];
  int at = 32;
  for (int i = 0; i < scale; ++i, u /= 10) buf[--at] = char16_t(u'0' + u % 10);
  if (scale > 0) buf[--at] = u'.';
  if (u > 0 || leadingZero) do {
      buf[--at] = char16_t(u'0' + u % 10);
      u /= 10;
    } while (u > 0);
  if (negative) buf[--at] = u'-';
  return QString(reinterpret_cast<const QChar*>(buf + at), 32 - at);
}
}  // namespace

QString Money::format(QStringView pattern) const {
  if (!valid_) return QString();
  const qsizetype dot = pattern.indexOf(u'.');
  const QStringView intPat = dot < 0 ? pattern : pattern.left(dot);
  const QStringView fracPat = dot < 0 ? QStringView() : pattern.mid(dot + 1);
  const int minInt = int(intPat.count(u'0'));
  const bool group = intPat.contains(u',');
  const int fixedDec = int(fracPat.count(u'0'));
  const int decimals = fixedDec + int(fracPat.count(u'#'));

  // the usual money patterns ("0.00", "#0.00", "#.00" at the value's scale) written straight
  // from the units: a long list formats several amounts per row
  if (!group && decimals == scale_ && fixedDec == decimals && minInt <= 1 && scale_ <= 6)
    return plainDecimal(units_, scale_, minInt == 1);

  Wide v = Wide(units_);
  if (decimals >= scale_)
    v *= pow10(decimals - scale_);
  else
    v = divRound(v, pow10(scale_ - decimals));
  const bool negative = v < 0;
  if (negative) v = -v;

  QString digits = digitsOf(v);
  if (digits.size() < decimals + 1) digits = QString(decimals + 1 - digits.size(), u'0') + digits;
  QString intPart = digits.left(digits.size() - decimals);
  QString frac = digits.right(decimals);
  while (frac.size() > fixedDec && frac.endsWith(u'0')) frac.chop(1);
  // the least number of integer digits: "#.00" writes .50, "0.00" writes 0.50
  while (intPart.size() > minInt && intPart.startsWith(u'0')) intPart.remove(0, 1);
  if (intPart.size() < minInt) intPart = QString(minInt - intPart.size(), u'0') + intPart;
  if (group)
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, u',');

  QString out;
  if (negative) out += u'-';
  out += intPart;
  if (!frac.isEmpty()) out += u'.' + frac;
  return out;
}

QString Money::toString() const {
  if (!valid_) return QString();
  // "0.00" at the value's own scale, written without reading a pattern: every bound amount is one
  if (scale_ <= 6) return plainDecimal(units_, scale_, true);
  return format(scale_ == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(scale_, u'0'));
}

QString Money::toDbText() const { return toString(); }
