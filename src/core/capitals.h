#pragma once
#include <QString>

#include "core/money.h"

// An amount in Chinese capital figures for bills, vouchers and totals: 1234.05 is
// 壹仟贰佰叁拾肆圆零伍分. The sign is dropped; 0 gives the empty text. Amounts of 10^15 and more
// lie past the last unit (仟万亿) and are refused with the empty text as well, rather than
// spelled wrongly. Decimals past the fourth (毫) are rounded half away from zero.
QString AmountInCapitals(const Money& amount);

// The same for a text, read as a number is read from the start of a text: leading blanks, a
// sign, digits with at most one point, up to the first other character ("1,234.00" reads 1);
// a text with no number reads 0.
QString AmountInCapitals(const QString& text);
