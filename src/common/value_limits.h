#pragma once
#include <QString>
#include <QStringView>
#include <optional>

#include "core/money.h"

class QAction;
class QLineEdit;
class QMenu;

// What a save may write, the same on every engine: amounts within a money column's exact range
// (Money::fitsColumn), texts within their column's length. Windows check their entries with
// these before anything is written and show the messages as they are (title "提示"); NUL
// characters need no check, the statement layer drops them.
namespace ValueLimits {

// ---- amounts ------------------------------------------------------------------------------

enum class AmountCheck { Ok, NotANumber, TooLarge, TooManyDecimals };

// The one reading of a typed amount, for every amount box, for a column of `scale` decimals:
// plain blanks (U+0020) around, an optional leading "-", digits with at most one point. Ok:
// *amount holds it. NotANumber: anything else (a thousands separator, a "+", a tab or no-break
// space, an exponent, hexadecimal, full-width digits, trailing text such as "元"; show
// notANumberMessage); TooLarge: a number beyond the column's range, however many digits (show
// tooLargeMessage); TooManyDecimals: more decimals than the column keeps, which would be stored
// rounded (show tooManyDecimalsMessage). An empty text is NotANumber: a window that allows an
// empty amount tests for it first.
AmountCheck checkAmount(QStringView text, std::optional<Money>* amount, int scale = 2);

// checkAmount with its refusal in words naming the field; nullopt when the amount is taken.
std::optional<QString> amountRefusal(QStringView text, const QString& field, std::optional<Money>* amount = nullptr,
                                     int scale = 2);

// "<field>必须是数字，请重新输入".
QString notANumberMessage(const QString& field);

// "<field>的绝对值不能超过9999999999999.99，请重新输入" (the maximum at `scale`).
QString tooLargeMessage(const QString& field, int scale = 2);

// Whether a number as typed has more than `scale` decimals other than trailing zeros ("1.005",
// not "1.500"); a text that is no number has none.
bool hasMoreDecimals(QStringView text, int scale = 2);
// "<field>最多只能有两位小数，请核对" (the payment window's words).
QString tooManyDecimalsMessage(const QString& field, int scale = 2);

// ---- texts --------------------------------------------------------------------------------

// The length of a text column of the schema; 0 when it sets none (TEXT, numbers, dates, an
// unknown column). Counted in UTF-16 units, as QLineEdit and the stricter engine count.
int columnLength(const QString& table, const QString& column);

// Gives a single-line box its column's length as maximum (nothing for a column without one). A
// paste that the maximum cuts, by its shortcut or the box's menu, is told in words naming the
// column: "<column>不能超过 N 个字，粘贴的文字只留下了前 M 个字，请核对".
void limitToColumn(QLineEdit* box, const QString& table, const QString& column);

// The paste entry of a line box's own context menu; nullptr when it has none.
QAction* pasteAction(const QMenu* menu);

// nullopt when `text` fits the column; otherwise the message naming the field:
// "<field>不能超过 N 个字，请修改后再保存".
std::optional<QString> checkLength(const QString& text, const QString& table, const QString& column,
                                   const QString& field);
QString tooLongMessage(const QString& field, int length);

// Shows one of the messages above in the system's form (information icon, title "提示").
void show(const QString& message);

}  // namespace ValueLimits
