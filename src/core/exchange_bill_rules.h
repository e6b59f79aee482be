#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "core/money.h"

// What the exchange and decoration gatherers of the custom bill window take from their source
// window and put into the layout, as rules over plain values.
namespace ExchangeBill {

inline const QString kPlaceholder = QStringLiteral("<打印时自动生成>");
inline const QString kCash = QStringLiteral("现金");
inline const QString kNoLayout = QStringLiteral("没有找到自定义票据格式设置");
inline const QString kTooFewRows =
    QStringLiteral("您所选择的自定义票据格式的行数少于应打票据的行数，请重新选择自定义票据格式");
inline const QString kNoSourceRow = QStringLiteral("没有找到要打印的票据数据行，请重新选择");

// One item row of the source, its cells as they stand.
struct ItemCells {
  QString 项目, 摘要, 单位, 数量, 单价, 金额;
  friend bool operator==(const ItemCells&, const ItemCells&) = default;
};

// The item rows of one bill-exchange row: groups of eight cells from column 9, only whole groups,
// up to the first group whose first cell is empty.
std::vector<ItemCells> 调换票条目(const QStringList& rowCells);
// The item rows of an internal exchange: grid rows 1 to the last, cells 1 to 6.
std::vector<ItemCells> 内换票条目(const std::vector<QStringList>& gridRows);

// The number an amount cell begins with ("12.5元" is 12.5), 0 when it begins with none.
Money 金额数值(const QString& cell);

// The placing of the item rows on a layout whose 项目 boxes show the rows `hasItemRow` accepts.
// Row n is counted into the total before it is placed; the first row without a 项目 box refuses
// the layout and ends the placing.
struct Placement {
  Money total;
  int placed = 0;  // item rows 1..placed are shown
  bool tooFewRows = false;
  bool tooLarge = false;  // the total, or a figure of a placed row, is past its column's range
};
Placement place(const std::vector<ItemCells>& items, const std::function<bool(int row)>& hasItemRow);

// The item row an item-row box shows: its 行 as stored, read as a whole number; 0 for none.
int rowOf(const QString& storedRow);

// The texts of the single fields by key; keys not named here stay as they are.
struct SingleField {
  QString key, text;
  bool rightAligned = false;
};
std::vector<SingleField> singleFields(const Money& total, const QString& payer, const QString& userName,
                                      const QDate& today);

// The text of an item-row box of `key` for one item row; false for a key that shows nothing.
bool itemText(const QString& key, const ItemCells& item, QString* text);

// A line the register records for a shown item row: the leading numbers of its cells.
struct ExchangeLine {
  QString 项目, 摘要, 单位;
  Money 数量, 单价, 金额;
};
std::vector<ExchangeLine> lines(const std::vector<ItemCells>& items, int placed);

}  // namespace ExchangeBill
