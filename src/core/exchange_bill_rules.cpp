/*
 * Turns source cells into bill items, fits them to a layout and produces the texts and register
 * lines. Items come from 调换票条目 or 内换票条目; place sums them and finds how many fit, then its total
 * feeds singleFields and its placed count limits lines. Item rows are numbered from 1, while the
 * vector is indexed from 0.
 */
#include "core/exchange_bill_rules.h"

#include <QLocale>

#include "core/capitals.h"
#include "core/receipt_rules.h"

namespace ExchangeBill {

namespace {
constexpr int kFirstGroup = 9;
constexpr int kGroupWidth = 8;
}  // namespace

std::vector<ItemCells> 调换票条目(const QStringList& rowCells) {
  std::vector<ItemCells> items;
  // Groups start at columns 9, 17, 25 and so on; a row of 24 cells yields at most one, since the
  // second needs 25.
  for (int start = kFirstGroup; start + kGroupWidth <= rowCells.size(); start += kGroupWidth) {
    if (rowCells[start].isEmpty()) break;
    // The last two cells of a group are not used.
    items.push_back({rowCells[start], rowCells[start + 1], rowCells[start + 2], rowCells[start + 3],
                     rowCells[start + 4], rowCells[start + 5]});
  }
  return items;
}

std::vector<ItemCells> 内换票条目(const std::vector<QStringList>& gridRows) {
  std::vector<ItemCells> items;
  // Row 0 is skipped, and cells beyond the end of a short row read as empty.
  for (size_t r = 1; r < gridRows.size(); ++r) {
    const QStringList& row = gridRows[r];
    auto cell = [&row](int c) { return c < row.size() ? row[c] : QString(); };
    items.push_back({cell(1), cell(2), cell(3), cell(4), cell(5), cell(6)});
  }
  return items;
}

Money 金额数值(const QString& cell) { return ReceiptRules::文本数值(cell); }

Placement place(const std::vector<ItemCells>& items, const std::function<bool(int row)>& hasItemRow) {
  Placement p;
  for (size_t i = 0; i < items.size(); ++i) {
    const int n = int(i) + 1;
    const Money amount = 金额数值(items[i].金额);
    p.total += amount;
    if (!hasItemRow(n)) {
      // With five items and boxes for two rows, placed stays 2 and the total holds the first three
      // amounts.
      p.tooFewRows = true;
      break;
    }
    p.placed = n;
    // the register keeps the row's figures too
    if (!ReceiptRules::在限额内(amount) || !ReceiptRules::在限额内(金额数值(items[i].数量), 12) ||
        !ReceiptRules::在限额内(金额数值(items[i].单价), 12))
      p.tooLarge = true;
  }
  // A sum that overflows becomes invalid and stays so through later additions, so one check after
  // the loop is enough.
  if (!p.total.isValid() || !p.total.fitsColumn()) p.tooLarge = true;
  return p;
}

int rowOf(const QString& storedRow) {
  bool ok = false;
  const int n = storedRow.trimmed().toInt(&ok);
  // Text such as "2a", zero and negative numbers all give 0, which no item row has.
  return ok && n > 0 ? n : 0;
}

std::vector<SingleField> singleFields(const Money& total, const QString& payer, const QString& userName,
                                      const QDate& today) {
  // The capitals are made from this rounded text, so both agree: 12.345 would appear as 12.35 in
  // each.
  const QString amount = total.format(u"0.00");
  return {{QStringLiteral("付款人"), payer},
          {QStringLiteral("合计金额"), amount, true},
          {QStringLiteral("大写"), AmountInCapitals(amount)},
          {QStringLiteral("备注"), QString()},
          {QStringLiteral("开票日期"), QLocale().toString(today, QLocale::ShortFormat)},
          {QStringLiteral("票据编号"), kPlaceholder},
          {QStringLiteral("开票人"), userName}};
}

bool itemText(const QString& key, const ItemCells& item, QString* text) {
  const std::pair<QString, const QString*> keys[] = {
      {QStringLiteral("项目"), &item.项目},     {QStringLiteral("摘要"), &item.摘要},
      {QStringLiteral("计量单位"), &item.单位}, {QStringLiteral("数量"), &item.数量},
      {QStringLiteral("单价"), &item.单价},     {QStringLiteral("金额"), &item.金额}};
  for (const auto& [k, value] : keys)
    if (k == key) {
      *text = *value;
      return true;
    }
  // The caller's text is left untouched for an unknown key.
  return false;
}

std::vector<ExchangeLine> lines(const std::vector<ItemCells>& items, int placed) {
  std::vector<ExchangeLine> out;
  for (int i = 0; i < placed && i < int(items.size()); ++i) {
    const ItemCells& c = items[size_t(i)];
    out.push_back({c.项目, c.摘要, c.单位, 金额数值(c.数量), 金额数值(c.单价), 金额数值(c.金额)});
  }
  return out;
}

}  // namespace ExchangeBill
