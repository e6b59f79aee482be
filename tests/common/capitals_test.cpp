/*
 * Checks how amounts are spelled in Chinese capital numerals, once from text and once from
 * `Money`. The text cases come from a table of input and expected spelling, and an empty result
 * stands for zero, for text without a number and for amounts too large to spell.
 */
#include <QTest>

#include "core/capitals.h"
#include "support/test_registry.h"

class TestCapitals : public QObject {
  Q_OBJECT

 private slots:
  void fromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // the worked examples
    QTest::newRow("1234.50") << "1234.50"
                             << "壹仟贰佰叁拾肆圆伍角";
    QTest::newRow("1204.00") << "1204.00"
                             << "壹仟贰佰零肆圆整";
    QTest::newRow("1234.05") << "1234.05"
                             << "壹仟贰佰叁拾肆圆零伍分";
    QTest::newRow("10.50") << "10.50"
                           << "壹拾圆伍角";
    // Digits are read in groups of four: 10 and 0010. The gap before the last 10 is spoken as a
    // single 零. In the next row the lower group is 5000, which has no leading zero, so no 零
    // appears.
    QTest::newRow("100010.00") << "100010.00"
                               << "壹拾万零壹拾圆整";
    QTest::newRow("1005000.00") << "1005000.00"
                                << "壹佰万伍仟圆整";
    QTest::newRow("100000000.00") << "100000000.00"
                                  << "壹亿圆整";
    QTest::newRow("100050000.00") << "100050000.00"
                                  << "壹亿零伍万圆整";
    // Below one yuan the yuan part is left out, and no 零 stands for the missing jiao, unlike 3.07
    // further down.
    QTest::newRow("0.05") << "0.05"
                          << "伍分";
    QTest::newRow("0.50") << "0.50"
                          << "伍角";
    // The sign is dropped.
    QTest::newRow("-5.00") << "-5.00"
                           << "伍圆整";
    QTest::newRow("0.00") << "0.00"
                          << "";
    QTest::newRow("1.00") << "1.00"
                          << "壹圆整";
    QTest::newRow("1000.00") << "1000.00"
                             << "壹仟圆整";
    QTest::newRow("10000.00") << "10000.00"
                              << "壹万圆整";
    // zeros inside
    QTest::newRow("zero run in the thousands") << "10001.00"
                                               << "壹万零壹圆整";
    // The zero directly before the yuan is not spoken.
    QTest::newRow("zero before the yuan") << "20.30"
                                          << "贰拾圆叁角";
    QTest::newRow("zero jiao, some fen") << "3.07"
                                         << "叁圆零柒分";
    QTest::newRow("jiao and fen") << "0.99"
                                  << "玖角玖分";
    QTest::newRow("wan group with zeros") << "1030507.00"
                                          << "壹佰零叁万零伍佰零柒圆整";
    // The whole wan group is empty, and together with the zero in 0300 it still yields only one 零.
    QTest::newRow("yi and wan with zeros") << "200000300.00"
                                           << "贰亿零叁佰圆整";
    QTest::newRow("wan yi") << "1000000000000.00"
                            << "壹万亿圆整";
    QTest::newRow("largest amount") << "999999999999999.99"
                                    << "玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分";
    // what callers may hand over besides "0.00"
    QTest::newRow("thousands separator reads to the comma") << "1,234.00"
                                                            << "壹圆整";
    QTest::newRow("leading blanks") << "   12"
                                    << "壹拾贰圆整";
    QTest::newRow("no number") << "abc"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("li and hao") << "0.1234"
                                << "壹角贰分叁厘肆毫";
    // Four decimals are kept, so 0.00005 rounds up to 0.0001.
    QTest::newRow("fifth decimal rounds") << "0.00005"
                                          << "壹毫";
    QTest::newRow("trailing text") << "8.8元"
                                   << "捌圆捌角";
    // past the last unit: refused, not spelled wrongly
    QTest::newRow("10^15 refused") << "1000000000000000.00"
                                   << "";
    QTest::newRow("negative 10^15 refused") << "-1000000000000000"
                                            << "";
    // The text is below the limit, but rounding to four decimals makes it 10^15, so the limit has
    // to be tested after rounding.
    QTest::newRow("rounding up to 10^15 refused") << "999999999999999.99995"
                                                  << "";
    QTest::newRow("many digits refused") << "123456789012345678901234567890"
                                         << "";
  }
  void fromText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(AmountInCapitals(text), expected);
  }

  // The results of `parse` are dereferenced without a check because these literals are valid
  // amounts.
  void fromMoney() {
    QCOMPARE(AmountInCapitals(*Money::parse(QStringLiteral("1234.05"))), QStringLiteral("壹仟贰佰叁拾肆圆零伍分"));
    QCOMPARE(AmountInCapitals(*Money::parse(QStringLiteral("-0.5"))), QStringLiteral("伍角"));
    // a unit price keeps four decimals, the rest rounded half away
    QCOMPARE(AmountInCapitals(*Money::parse(QStringLiteral("0.123450"), 6)), QStringLiteral("壹角贰分叁厘伍毫"));
    // `Money` can hold this amount, so it is the spelling that refuses it.
    QCOMPARE(AmountInCapitals(*Money::parse(QStringLiteral("1000000000000000.00"))), QString());
    // The first three characters are enough to show that the largest amount is still spelled.
    QCOMPARE(AmountInCapitals(*Money::parse(QStringLiteral("999999999999999.99"))).left(3), QStringLiteral("玖佰玖"));
  }
};

PACTORA_TEST(TestCapitals)
#include "capitals_test.moc"
