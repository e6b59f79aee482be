#pragma once
#include <QString>
#include <QStringView>
#include <QVariant>
#include <compare>
#include <optional>

// An exact decimal amount: integer units at a fixed scale (2 for money, 6 for unit prices).
// Never built from a double; a database REAL is rounded to the column's scale in fromDb.
// Overflow or division by zero gives an invalid value that stays invalid through arithmetic,
// formats as empty text and binds as Null.
class Money {
 public:
  static constexpr int kMaxScale = 9;

  Money() = default;  // 0.00
  Money(double) = delete;
  Money(float) = delete;

  // whole × 10^scale units: Money::fromInt(5) is 5.00.
  static Money fromInt(qint64 whole, int scale = 2);
  // Raw units: fromUnits(12345, 2) is 123.45.
  static Money fromUnits(qint64 units, int scale = 2);
  static Money zero(int scale = 2) { return fromUnits(0, scale); }

  // Why parse refused a text: not written as a number, or a number too large for the units.
  enum class ParseFailure { None, NotANumber, TooLarge };

  // What users type: blanks around, an optional sign, digits with at most one point (".5" and
  // "5." included). Digits past the scale are rounded half away from zero. Thousands separators,
  // exponents and anything else are refused (nullopt), as is a value too large for the units;
  // `why` tells the two apart.
  static std::optional<Money> parse(QStringView text, int scale = 2, ParseFailure* why = nullptr);

  // The rule for every money and price column on every engine: at most 15 significant digits at
  // the value's scale, which SQLite's REAL (how it keeps NUMERIC) holds exactly. For money
  // (scale 2) that is a magnitude below 10^13.
  static constexpr int kColumnDigits = 15;
  bool fitsColumn() const;
  // The largest magnitude that fits at `scale`: "9999999999999.99" for money.
  static Money columnMaximum(int scale = 2);

  // A value read from the database: exact text (PostgreSQL, SQL Server), an integer, or a REAL
  // (SQLite keeps NUMERIC as REAL) that is written with its 15 significant digits and rounded
  // to `scale`. Null or an unreadable value gives nullopt.
  static std::optional<Money> fromDb(const QVariant& value, int scale = 2);

  qint64 units() const { return units_; }
  int scale() const { return scale_; }
  bool isValid() const { return valid_; }
  bool isZero() const { return valid_ && units_ == 0; }
  int sign() const { return units_ > 0 ? 1 : (units_ < 0 ? -1 : 0); }

  // The one rounding of the system: half away from zero. A larger scale is exact.
  Money round(int scale) const;

  Money operator-() const;
  Money abs() const;
  Money& operator+=(const Money& o);
  Money& operator-=(const Money& o);
  Money& operator*=(qint64 factor);
  friend Money operator+(Money a, const Money& b) { return a += b; }
  friend Money operator-(Money a, const Money& b) { return a -= b; }
  friend Money operator*(Money a, qint64 f) { return a *= f; }
  friend Money operator*(qint64 f, Money a) { return a *= f; }

  // a × b and a ÷ b, computed exactly and rounded once to `scale`.
  static Money multiply(const Money& a, const Money& b, int scale);
  static Money divide(const Money& a, const Money& b, int scale);

  // Exact across scales (1.5 == 1.50). An invalid value sorts before every valid one.
  friend bool operator==(const Money& a, const Money& b);
  friend std::strong_ordering operator<=>(const Money& a, const Money& b);

  // "0.00", "#0.00", "0.000000", "0", "#,##0.00", "0.##": zeros before the point are the least
  // number of integer digits, a comma groups thousands, zeros after the point are decimals
  // always written and '#' after the point decimals written when not zero. Rounded half away
  // from zero; a value that rounds to zero has no minus sign.
  QString format(QStringView pattern) const;
  // All digits of the scale, point as separator, no grouping: "-1234.50".
  QString toString() const;
  // The text bound to a NUMERIC parameter (toString); null for an invalid value.
  QString toDbText() const;

 private:
  static Money invalid();
  qint64 units_ = 0;
  int scale_ = 2;
  bool valid_ = true;
};
