#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <vector>

#include "core/money.h"

// The number and VAT rules of the receipt window, as pure functions over the texts of its cells
// and boxes. Every figure is computed exactly and rounded once, halves away from zero, to the
// format of the cell it is written into; a later step reads that rounded text back.
namespace ReceiptRules {

// The value of a text: the number it begins with once every blank is taken out (a sign, digits
// and one point), exact at the decimals the text carries (at most nine); 0 when it begins with
// none ("abc", ""). "1 2" is 12, "12元" is 12. A number too large for Money is invalid.
Money 文本数值(QStringView text);

// A value in a cell format ("0.00", "#0.00", "0.000000"); an invalid value gives "".
QString 格式(const Money& v, QStringView pattern);
// The value of a text written as "0.00".
QString 金额文本(QStringView text);

// Figures the database keeps: valid and below 10^13 in magnitude (amounts), or below 10^12
// (quantities, prices and rates, kept with six decimals).
bool 在限额内(const Money& v, int integerDigits = 13);

// A sum of amounts: each value taken at four decimals, added exactly.
Money 四位合计(const QStringList& texts);

// The allocation "分摊" over the plan rows in their order: the outstanding amounts (column 5) and
// the amount typed (合计收款). Rows with nothing outstanding are passed over; each open row is
// ticked with its whole outstanding text until the rest fits, which goes to the last row ticked
// as "0.00". A surplus is assigned to no row.
struct AllocationShare {
  bool ticked = false;
  QString amount;  // column 6; empty when not ticked
};
std::vector<AllocationShare> 分摊(const QStringList& outstanding, QStringView amountText);

// The VAT rate of a charge item: its percentage (税控盘收费项目设置.税率) / 100 at four decimals.
Money 税率换算(const Money& percent);

// One record of the window's rate table.
struct ChargeItemRate {
  QString DH, XM, 对应科目, 收费类别;
  Money 税率 = Money::zero(4);  // percentage; 0 when the office has no setting for the item
  QString 应税科目, SKDH, SKXM;
};

// What the last rate lookup found: the rate as a fraction and the item's codes.
struct CurrentItemTax {
  Money rate = Money::zero(4);
  QString 应税科目, SKDH, SKXM, 对应科目;
};

// The first record whose DH equals the code exactly. A miss gives rate 0 and empty codes, so that
// a row never takes the codes of an item looked up before.
CurrentItemTax 查找税率(const std::vector<ChargeItemRate>& table, const QString& code);

// The sixteen columns of the item grid.
namespace ItemCol {
enum : int {
  项目 = 0,
  摘要 = 1,
  单位 = 2,
  数量 = 3,
  单价 = 4,
  金额 = 5,
  税率 = 6,
  税额 = 7,
  标记 = 8,
  对应科目 = 9,
  收费项目代号 = 10,
  应税科目 = 11,
  SKDH = 12,
  SKXM = 13,
  不含税单价 = 14,
  不含税金额 = 15,
  Count = 16
};
}
using ItemRow = std::array<QString, ItemCol::Count>;

// Picking a charge item for a row: name, code, rate, codes, and the figures excluding VAT from
// the unit price; the tax is rate × quantity × the unit price excluding VAT.
void 选取项目(ItemRow& row, const QString& name, const QString& code, const CurrentItemTax& tax);
// Enter in the quantity or unit-price cell: the amount from unit price × quantity, then as above.
void 按单价重算(ItemRow& row, const CurrentItemTax& tax);
// Enter in the amount cell: a zero quantity becomes 1, the unit price is amount ÷ quantity.
void 按金额重算(ItemRow& row, const CurrentItemTax& tax);
// The row's tax from its amount: amount × rate ÷ (1 + rate), the amount taken at four decimals.
// A cell that holds no number counts as 0. Leaves columns 9 and 11 alone.
void 增值税计算(ItemRow& row, const CurrentItemTax& tax);

// The three totals of the invoice panel after an edit: 合计 = Σ amounts, 合计税额 = Σ taxes,
// 合计收入 = 合计 − 合计税额, each summed as a running "0.00" text.
struct PanelTotals {
  QString 合计, 合计收入, 合计税额;
};
PanelTotals 合计(const std::vector<ItemRow>& rows);
// Σ of the tax column as a running "0.00" text.
QString 税额合计(const std::vector<ItemRow>& rows);
// value(a) − value(b) as "0.00".
QString 差额(QStringView a, QStringView b);

// Whether a text is a number as it stands (blanks around, a sign, digits, one point); an empty
// text is none. Item cells handed to a bill window must be numbers or empty.
bool 是数字(QStringView text);

// A payment method paid by a mobile wallet.
bool 是移动支付(const QString& method);

// The status-bar hint of a bill kind (1 to 4).
QString 票据类型提示(int kind);

}  // namespace ReceiptRules
