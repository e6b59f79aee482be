/*
 * Pins down the exact decimal behaviour of Money: reading text, formatting by pattern, rounding,
 * arithmetic, invalid results and conversion from and to database values. Most tests are tables
 * that go from text to Money and back to text, so a wrong digit, sign or scale shows up as a
 * string difference. Two rules run through them: halves round away from zero, and a result that
 * cannot be represented is reported as nullopt or as an invalid value instead of a wrong number.
 */
#include <QTest>

#include "core/money.h"
#include "support/test_registry.h"

// The tables keep amounts as text, because a double literal would bring binary rounding into the
// expected values.
class TestMoney : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("failure");  // "": parsed; "nan": no number; "large": too large
    QTest::addColumn<QString>("value");    // toString of the parsed value
    QTest::newRow("plain") << "1234.5" << 2 << ""
                           << "1234.50";
    QTest::newRow("negative below one") << "-0.30" << 2 << ""
                                        << "-0.30";
    QTest::newRow("blanks around") << " 12 " << 2 << ""
                                   << "12.00";
    QTest::newRow("plus sign") << "+7" << 2 << ""
                               << "7.00";
    QTest::newRow("point first") << ".5" << 2 << ""
                                 << "0.50";
    QTest::newRow("point last") << "5." << 2 << ""
                                << "5.00";
    // The double nearest to 1.005 lies slightly below it and would round to 1.00, so this row
    // holds only if the decimal digits themselves are rounded.
    QTest::newRow("rounds half up") << "1.005" << 2 << ""
                                    << "1.01";
    QTest::newRow("rounds half away below zero") << "-1.005" << 2 << ""
                                                 << "-1.01";
    // Rounding must happen in one step: going through 1.005 first would wrongly end at 1.01.
    QTest::newRow("rounds down") << "1.0049999" << 2 << ""
                                 << "1.00";
    QTest::newRow("price scale") << "3.1415926" << 6 << ""
                                 << "3.141593";
    // The value rounds to zero, and zero carries no minus sign.
    QTest::newRow("minus zero") << "-0.001" << 2 << ""
                                << "0.00";
    QTest::newRow("largest NUMERIC(18,2)") << "9999999999999999.99" << 2 << ""
                                           << "9999999999999999.99";
    // The limit applies to the value, not to the number of characters, so leading zeros do not
    // count towards it.
    QTest::newRow("leading zeros") << "0000000000000000000012.5" << 2 << ""
                                   << "12.50";
    QTest::newRow("grouping refused") << "1,234.00" << 2 << "nan"
                                      << "";
    QTest::newRow("two points") << "1.2.3" << 2 << "nan"
                                << "";
    QTest::newRow("exponent") << "1e3" << 2 << "nan"
                              << "";
    QTest::newRow("empty") << "" << 2 << "nan"
                           << "";
    QTest::newRow("sign only") << "-" << 2 << "nan"
                               << "";
    QTest::newRow("point only") << "." << 2 << "nan"
                                << "";
    QTest::newRow("letters after") << "12abc" << 2 << "nan"
                                   << "";
    QTest::newRow("blank inside") << "1 2" << 2 << "nan"
                                  << "";
    // These are digits in Unicode, but the parser takes ASCII digits only; a general digit test
    // such as QChar::isDigit would let them through.
    QTest::newRow("full-width digits") << "１２" << 2 << "nan"
                                       << "";
    QTest::newRow("too large for the units") << "99999999999999999999" << 2 << "large"
                                             << "";
    // The whole part is smaller than in the row above, but two decimals multiply it by 100, and
    // that no longer fits the units.
    QTest::newRow("too large at scale 2") << "99999999999999999" << 2 << "large"
                                          << "";
    // Not being a number takes precedence over being too large, so the parser has to look at the
    // rest of the text even after the digits overflow.
    QTest::newRow("too large, then no number") << "99999999999999999999x" << 2 << "nan"
                                               << "";
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(QString, failure);
    QFETCH(QString, value);
    // Starts with a value that a successful parse must replace, so the comparison with None proves
    // that parse also writes the reason on success.
    Money::ParseFailure why = Money::ParseFailure::TooLarge;
    const std::optional<Money> m = Money::parse(text, scale, &why);
    const bool ok = failure.isEmpty();
    QCOMPARE(m.has_value(), ok);
    QCOMPARE(why, ok                   ? Money::ParseFailure::None
                  : failure == "large" ? Money::ParseFailure::TooLarge
                                       : Money::ParseFailure::NotANumber);
    // The reason pointer is optional, and leaving it out must not change the verdict.
    QCOMPARE(Money::parse(text, scale).has_value(), ok);
    if (ok) {
      QCOMPARE(m->toString(), value);
      // The requested scale is kept even if the text has fewer decimals: "+7" at scale 2 has scale
      // 2 and prints 7.00.
      QCOMPARE(m->scale(), scale);
    }
  }

  void format_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.00") << "1234.5" << 2 << "0.00"
                          << "1234.50";
    QTest::newRow("#0.00 below one") << "0.5" << 2 << "#0.00"
                                     << "0.50";
    QTest::newRow("0.00 negative") << "-12.3" << 2 << "0.00"
                                   << "-12.30";
    QTest::newRow("price") << "2.5" << 6 << "0.000000"
                           << "2.500000";
    // The pattern's decimals decide the rounding: the value holds 2.345000 at scale 6 and two
    // places make it 2.35.
    QTest::newRow("price to money rounds half away") << "2.345" << 6 << "0.00"
                                                     << "2.35";
    QTest::newRow("negative half away") << "-2.345" << 6 << "0.00"
                                        << "-2.35";
    // The sign is decided after rounding, so a negative value that rounds to zero prints without a
    // minus.
    QTest::newRow("rounds to zero without sign") << "-0.004" << 6 << "0.00"
                                                 << "0.00";
    // Rounding half to even would give 2 here; half away from zero gives 3.
    QTest::newRow("whole") << "2.5" << 2 << "0"
                           << "3";
    QTest::newRow("grouping") << "1234567.891" << 3 << "#,##0.00"
                              << "1,234,567.89";
    // A # after the point prints a digit only if it is needed, so 1.50 loses its trailing zero.
    QTest::newRow("optional decimals") << "1.50" << 2 << "0.##"
                                       << "1.5";
    // A # before the point prints no zero for an empty whole part, while the minus sign in the
    // next row is still kept.
    QTest::newRow("no integer digit") << "0.5" << 2 << "#.00"
                                      << ".50";
    QTest::newRow("no integer digit, negative") << "-0.5" << 2 << "#.00"
                                                << "-.50";
    QTest::newRow("zero") << "0" << 2 << "0.00"
                          << "0.00";
    QTest::newRow("largest money") << "9999999999999.99" << 2 << "0.00"
                                   << "9999999999999.99";
    QTest::newRow("whole at scale 0") << "1200" << 0 << "0"
                                      << "1200";
  }
  void format() {
    QFETCH(QString, value);
    QFETCH(int, scale);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // The optional is dereferenced unchecked, so every value in the table must parse at its scale.
    QCOMPARE(Money::parse(value, scale)->format(pattern), expected);
  }

  void roundHalfAwayFromZero_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half up") << "0.125" << 2 << "0.13";
    QTest::newRow("half down below zero") << "-0.125" << 2 << "-0.13";
    QTest::newRow("below half") << "0.124999" << 2 << "0.12";
    QTest::newRow("to whole") << "-2.5" << 0 << "-3";
    QTest::newRow("widening is exact") << "1.25" << 4 << "1.2500";
  }
  void roundHalfAwayFromZero() {
    QFETCH(QString, value);
    QFETCH(int, to);
    QFETCH(QString, expected);
    // Parsing at scale 6 keeps all digits of the table's values, so round() does the only
    // rounding: -0.125 is held as -125000 units and becomes -0.13. Going to a larger scale just
    // appends zeros.
    QCOMPARE(Money::parse(value, 6)->round(to).toString(), expected);
  }

  void arithmetic() {
    const Money a = *Money::parse(QStringLiteral("0.10"));
    const Money b = *Money::parse(QStringLiteral("0.20"));
    QCOMPARE((a + b).toString(), QStringLiteral("0.30"));
    QVERIFY(a + b == *Money::parse(QStringLiteral("0.3")));
    // a tenth summed ten thousand times stays exact
    Money sum;
    // A default-constructed Money is a valid zero, so it can start a sum. Adding a double 0.1 this
    // often would drift away from 1000.
    for (int i = 0; i < 10000; ++i) sum += a;
    QCOMPARE(sum.toString(), QStringLiteral("1000.00"));
    QCOMPARE((b - a * 3).toString(), QStringLiteral("-0.10"));
    QCOMPARE((3 * a).toString(), QStringLiteral("0.30"));
    QCOMPARE((-b).abs().toString(), QStringLiteral("0.20"));

    // mixed scales: exact at the larger scale, equal across scales
    const Money price = *Money::parse(QStringLiteral("1.234567"), 6);
    // The sum takes the larger of the two scales, 6, so 0.10 is widened to 0.100000 and no digit
    // of the price is lost.
    QCOMPARE((price + a).toString(), QStringLiteral("1.334567"));
    // 5000000 units at scale 6 are 5, so comparison goes by value and not by raw units or scale.
    QVERIFY(Money::fromInt(5) == Money::fromUnits(5000000, 6));
    QVERIFY(Money::fromInt(5) > *Money::parse(QStringLiteral("4.999999"), 6));
    QVERIFY(*Money::parse(QStringLiteral("-1")) < Money());

    // price × quantity to money, once rounded
    QCOMPARE(Money::multiply(price, *Money::parse(QStringLiteral("3.00")), 2).toString(),
             QStringLiteral("3.70"));  // 3.703701
    // tax of an amount that includes 13 % VAT: 113.00 × 0.13 / 1.13
    const Money gross = *Money::parse(QStringLiteral("113.00"));
    const Money rate = *Money::parse(QStringLiteral("0.13"));
    // Traced: 113.00 × 0.13 = 14.690000 at scale 6, the divisor is 1 + 0.13 = 1.13, and 14.69 /
    // 1.13 = 13.00. The product keeps six decimals so that the rounding to cents is left to the
    // division.
    const Money tax = Money::divide(Money::multiply(gross, rate, 6), Money::fromInt(1) + rate, 2);
    QCOMPARE(tax.toString(), QStringLiteral("13.00"));
    QCOMPARE(Money::divide(Money::fromInt(1), Money::fromInt(3), 2).toString(), QStringLiteral("0.33"));
    // -2 / 3 is -0.666..., which goes to -0.67, away from zero; cutting off the digits would give
    // -0.66.
    QCOMPARE(Money::divide(Money::fromInt(-2), Money::fromInt(3), 2).toString(), QStringLiteral("-0.67"));
  }

  // Division by zero and overflow do not throw: they yield an invalid Money that callers detect
  // with isValid(). Such a value spreads through further sums, formats as an empty string and
  // gives a null database text.
  void invalidValues() {
    const Money byZero = Money::divide(Money::fromInt(1), Money(), 2);
    QVERIFY(!byZero.isValid());
    QVERIFY(!(byZero + Money::fromInt(1)).isValid());  // stays invalid
    QVERIFY(byZero.toDbText().isNull());               // binds as Null
    QVERIFY(byZero.format(u"0.00").isEmpty());
    // At scale 2 this is 9000000000000000000 units, which still fits; doubling it or multiplying
    // it by 1000 does not.
    const Money huge = Money::parse(QStringLiteral("90000000000000000.00")).value();
    QVERIFY(!(huge * 1000).isValid());  // overflow is caught, not wrapped
    QVERIFY(!(huge + huge).isValid());
  }

  void fromDb_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");  // empty: nullopt
    QTest::newRow("exact text") << QVariant(QStringLiteral("1234.5000")) << 2 << "1234.50";
    QTest::newRow("REAL of two decimals") << QVariant(1234.56) << 2 << "1234.56";
    // The double sum is not exactly 0.3, and the difference must vanish when the value is brought
    // to two decimals.
    QTest::newRow("REAL just under a cent") << QVariant(0.1 + 0.2) << 2 << "0.30";
    // The stored double is slightly below 1.005, yet the result is 1.01, so the conversion has to
    // recover the short decimal that was typed before it rounds.
    QTest::newRow("REAL of a typed half cent") << QVariant(1.005) << 2 << "1.01";
    QTest::newRow("REAL price") << QVariant(3.141593) << 6 << "3.141593";
    QTest::newRow("negative REAL") << QVariant(-19.99) << 2 << "-19.99";
    // An integer counts whole units of currency, not cents: 42 becomes 42.00.
    QTest::newRow("integer") << QVariant(qlonglong(42)) << 2 << "42.00";
    // Exponents are accepted in database text, although parse() refuses "1e3" in typed input.
    QTest::newRow("SQLite's text of a large REAL") << QVariant(QStringLiteral("1.0e+15")) << 2 << "1000000000000000.00";
    // A null that carries a type and a variant without any type both give nullopt, not zero.
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Double)) << 2 << "";
    QTest::newRow("empty variant") << QVariant() << 2 << "";
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 2 << "";
  }
  void fromDb() {
    QFETCH(QVariant, value);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    const std::optional<Money> m = Money::fromDb(value, scale);
    QCOMPARE(m.has_value(), !expected.isEmpty());
    if (m) {
      QCOMPARE(m->toString(), expected);
      // For a valid amount the database text equals toString(), so it has all decimals of the
      // scale and no grouping.
      QCOMPARE(m->toDbText(), expected);
    }
  }
};

PACTORA_TEST(TestMoney)
#include "money_test.moc"
