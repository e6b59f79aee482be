#pragma once
#include <QString>
#include <QTest>
#include <optional>
#include <vector>

#include "common/value_limits.h"

// Amounts as users type them, with what the one reading of an amount makes of them: the value
// taken ("" when refused) and the refusal in words for `field` (nullopt when taken). The same
// table runs through the reading itself and through the windows' amount boxes.
namespace AmountTexts {

inline void addColumns() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("check");  // ValueLimits::AmountCheck
}

struct Row {
  const char* name;
  QString text;
  QString value;
  int check;
};

inline std::vector<Row> rows() {
  using C = ValueLimits::AmountCheck;
  std::vector<Row> out;
  auto row = [&out](const char* name, const QString& text, const char* value, C check) {
    out.push_back({name, text, QString::fromUtf8(value), int(check)});
  };
  row("plain", QStringLiteral(" 12345.00 "), "12345.00", C::Ok);
  row("a sign", QStringLiteral("-1234567.5"), "-1234567.50", C::Ok);
  // the key filter never lets a separator in: pasted, it is refused, never read as 12
  row("thousands separator", QStringLiteral("12,345.00"), "", C::NotANumber);
  row("full-width separator", QStringLiteral("12，345"), "", C::NotANumber);
  row("exponent", QStringLiteral("1e3"), "", C::NotANumber);
  row("hexadecimal", QStringLiteral("0x1F"), "", C::NotANumber);
  row("hexadecimal digits only", QStringLiteral("0x10"), "", C::NotANumber);
  // some readers of a box take these as 0 or cut them short: refused, never read two ways
  row("plus sign", QStringLiteral("+5"), "", C::NotANumber);
  row("leading no-break space", QStringLiteral("\u00a05"), "", C::NotANumber);
  row("trailing no-break space", QStringLiteral("5\u00a0"), "", C::NotANumber);
  row("tab", QStringLiteral("\t5"), "", C::NotANumber);
  row("full-width blank", QStringLiteral("\u30005"), "", C::NotANumber);
  row("full-width digits", QStringLiteral("１２３"), "", C::NotANumber);
  row("trailing text", QStringLiteral("12元"), "", C::NotANumber);
  row("three decimals and text", QStringLiteral("12.345元"), "", C::NotANumber);
  row("too many digits and text", QStringLiteral("12345678901234567元"), "", C::NotANumber);
  row("largest and text", QStringLiteral("9999999999999.99元"), "", C::NotANumber);
  row("too many digits", QStringLiteral("12345678901234567"), "", C::TooLarge);
  row("sign inside", QStringLiteral("12-3"), "", C::NotANumber);
  row("largest", QStringLiteral("9999999999999.99"), "9999999999999.99", C::Ok);
  row("three decimals", QStringLiteral("12.345"), "", C::TooManyDecimals);
  return out;
}

inline void addRows() {
  for (const Row& r : rows()) QTest::newRow(r.name) << r.text << r.value << r.check;
}

// The words a box refuses the row's text with.
inline std::optional<QString> refusal(int check, const QString& field) {
  switch (ValueLimits::AmountCheck(check)) {
    case ValueLimits::AmountCheck::Ok:
      return std::nullopt;
    case ValueLimits::AmountCheck::NotANumber:
      return ValueLimits::notANumberMessage(field);
    case ValueLimits::AmountCheck::TooLarge:
      return ValueLimits::tooLargeMessage(field);
    case ValueLimits::AmountCheck::TooManyDecimals:
      break;
  }
  return ValueLimits::tooManyDecimalsMessage(field);
}

}  // namespace AmountTexts
