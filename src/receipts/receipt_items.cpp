// The receipt window's charge items: the item grid, its editor, the picker tree and the VAT.
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "common/flex_grid.h"
#include "common/twips.h"
#include "receipts/receipt_window_internal.h"
#include "shell/work_window.h"

using namespace ReceiptRules;

namespace {

// header, alignment and width in characters of the item grid's columns; 0: hidden
struct ItemColumn {
  const char* header;
  int align;
  int chars;
};
// Entries stand in ItemCol order, because prepareItemGrid uses one index for header, width and
// alignment.
const ItemColumn kItemColumns[ItemCol::Count] = {
    {"项  目", FlexAlign::LeftCenter, 23}, {"摘  要", FlexAlign::LeftCenter, 36},
    {"单位", FlexAlign::CenterCenter, 5},  {"数量", FlexAlign::RightCenter, 5},
    {"单价", FlexAlign::RightCenter, 12},  {"金额", FlexAlign::RightCenter, 12},
    {"税率", FlexAlign::RightCenter, 3},   {"税额", FlexAlign::RightCenter, 8},
    {"", FlexAlign::CenterCenter, 1},      {"对应科目", FlexAlign::LeftCenter, 13},
    {"", FlexAlign::LeftCenter, 0},        {"", FlexAlign::LeftCenter, 0},
    {"", FlexAlign::LeftCenter, 0},        {"", FlexAlign::LeftCenter, 0},
    {"", FlexAlign::RightCenter, 0},       {"", FlexAlign::RightCenter, 0},
};

// Each key is one of these prefixes plus a name or code. TreeView3_NodeClick strips exactly one
// character, so the item prefix must stay one character long.
const QString kCategoryKey = QStringLiteral("L");
const QString kItemKey = QStringLiteral("X");

}  // namespace

void FrmReceiptEntry::prepareItemGrid() {
  FlexGrid* g = MSFlexGrid2;
  const int charTw = twips::fromPx(std::max(fontMetrics().averageCharWidth(), 1));
  std::vector<std::pair<QString, int>> header;
  for (const ItemColumn& c : kItemColumns) {
    // a shown column is never narrower than its header ("税率" is wider than three average characters)
    const QString text = QString::fromUtf8(c.header);
    // Widths are in twips. With charTw 90, three characters ask for 270; a header measuring 360
    // gives 360 + 120 = 480, and the larger value wins.
    const int width =
        c.chars == 0 ? 0 : std::max(c.chars * charTw, twips::fromPx(fontMetrics().horizontalAdvance(text)) + 120);
    header.emplace_back(text, width);
  }
  g->setFixedCols(0);
  g->setHeader(header);
  for (int c = 0; c < ItemCol::Count; ++c) {
    g->setColAlignment(c, kItemColumns[c].align);
    g->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  // Comes after setHeader, so that the marker column ends at 45 instead of the width computed
  // above.
  g->setColWidth(ItemCol::标记, 45);
  // Hidden columns still carry data: Text4_Enter and Command22_Click look up the rate by the item
  // code in the first of them.
  for (int c = ItemCol::收费项目代号; c < ItemCol::Count; ++c) g->setColWidth(c, 0);
  g->setCellBackColor(0, ItemCol::标记, Qt::red);
}

void FrmReceiptEntry::resetItemGrid(bool withEmptyRow) {
  // Row 0 is the header, so one row means no items. The blank row gets row data 0, which becomes 1
  // once an item is picked.
  MSFlexGrid2->setRows(1);
  if (withEmptyRow) {
    MSFlexGrid2->setRows(2);
    MSFlexGrid2->setRowData(1, 0);
  }
}

ItemRow FrmReceiptEntry::itemRow(int r) const {
  ItemRow row;
  for (int c = 0; c < ItemCol::Count; ++c) row[size_t(c)] = MSFlexGrid2->TextMatrix(r, c);
  return row;
}

void FrmReceiptEntry::setItemRow(int r, const ItemRow& row) {
  // Cells whose text is unchanged are not written again.
  for (int c = 0; c < ItemCol::Count; ++c)
    if (MSFlexGrid2->TextMatrix(r, c) != row[size_t(c)]) MSFlexGrid2->setTextMatrix(r, c, row[size_t(c)]);
}

std::vector<ItemRow> FrmReceiptEntry::itemRows() const {
  std::vector<ItemRow> rows;
  for (int r = 1; r < MSFlexGrid2->Rows(); ++r) rows.push_back(itemRow(r));
  return rows;
}

void FrmReceiptEntry::收费项目设置刷新() {
  // Replaces the previous office's rates with one blank entry before the early returns below, so
  // the table is not empty when no office is chosen.
  rateTable.assign(1, ChargeItemRate{});
  if (Combo3->currentIndex() < 0) return;
  db::DbError e;
  const std::optional<std::vector<ChargeItemRate>> items = ReceiptDb::收费项目(officeCode(), &e);
  TreeView3->clear();
  // a failing query leaves an empty tree and no rates: every lookup then gives 0
  if (!items) return;
  const QIcon categoryIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileIcon);
  QHash<QString, QTreeWidgetItem*> categories;
  QString previous;
  for (const ChargeItemRate& r : *items) {
    // an item without a category has no node to hang from: it cannot be picked
    if (r.收费类别.isEmpty()) continue;
    // A change of category starts a new node, so one node per category needs rows grouped by
    // category: A, A, B, A would give A, B and a second A.
    if (r.收费类别 != previous || !categories.contains(r.收费类别)) {
      auto* node = new QTreeWidgetItem(TreeView3, {r.收费类别});
      node->setData(0, Qt::UserRole, kCategoryKey + r.收费类别);
      node->setIcon(0, categoryIcon);
      categories.insert(r.收费类别, node);
      previous = r.收费类别;
    }
    auto* item = new QTreeWidgetItem(categories.value(r.收费类别), {r.XM});
    item->setData(0, Qt::UserRole, kItemKey + r.DH);
    item->setIcon(0, itemIcon);
  }
  // Items skipped in the tree for lack of a category still enter the rate table, so a grid row
  // that already has such a code finds its rate. An empty result keeps the blank entry.
  if (!items->empty()) rateTable = *items;
}

// Overwrites the account and item fields of CurrentItemTax but only returns the rate; the callers
// store it in CurrentItemTax.rate themselves.
Money FrmReceiptEntry::查找当前税率(const QString& DH) {
  const ReceiptRules::CurrentItemTax found = 查找税率(rateTable, DH);
  CurrentItemTax.应税科目 = found.应税科目;
  CurrentItemTax.SKDH = found.SKDH;
  CurrentItemTax.SKXM = found.SKXM;
  CurrentItemTax.对应科目 = found.对应科目;
  return found.rate;
}

void FrmReceiptEntry::增值税计算(int& row) {
  ItemRow x = itemRow(row);
  // Works with whatever CurrentItemTax holds, so the row's rate must be looked up first. The
  // qualified name is needed because the unqualified one would find this member function.
  ReceiptRules::增值税计算(x, CurrentItemTax);
  setItemRow(row, x);
}

void FrmReceiptEntry::recomputeTotals() {
  const PanelTotals t = 合计(itemRows());
  Text1[1]->setText(t.合计);
  Text1[3]->setText(t.合计税额);
  Text1[2]->setText(t.合计收入);
}

void FrmReceiptEntry::placeCommand8() {
  if (MSFlexGrid2->Rows() < 2) return;
  // The model does not count the header: its row 0 is grid row 1, the first item row.
  const QModelIndex idx = MSFlexGrid2->model()->index(0, ItemCol::项目);
  const QRect cell = MSFlexGrid2->visualRect(idx);
  const QPoint right = MSFlexGrid2->viewport()->mapTo(Picture4, cell.topRight());
  // QRect's right edge is its last pixel, hence the + 1: with the edge at 119 and a button 20
  // wide, x is 100 and the button covers 100 to 119.
  Command8->move(right.x() - Command8->width() + 1, right.y());
  Command8->show();
  Command8->raise();
}

void FrmReceiptEntry::Command8_Click() {
  TreeView3->setVisible(!TreeView3->isVisible());
  if (!TreeView3->isVisible()) return;
  // opened anew, not as the last pick left it: an expanded branch would put an item where a
  // category was, under the user's next double-click
  TreeView3->collapseAll();
  TreeView3->setCurrentItem(nullptr);
  TreeView3->scrollToTop();
  TreeView3->raise();
  MSFlexGrid2->setCol(ItemCol::项目);
  // At least 1, since r - 1 below is a model row and must not become negative when no item row is
  // current.
  const int r = std::max(MSFlexGrid2->Row(), 1);
  const QRect cell = MSFlexGrid2->visualRect(MSFlexGrid2->model()->index(r - 1, ItemCol::项目));
  const int left = MSFlexGrid2->viewport()->mapTo(Picture4, cell.topLeft()).x();
  TreeView3->move(left, Command8->y() + Command8->height());
  TreeView3->setFocus();
}

void FrmReceiptEntry::TreeView3_NodeClick(QTreeWidgetItem* node) {
  if (!node) return;
  const QString key = node->data(0, Qt::UserRole).toString();
  if (key.startsWith(kCategoryKey)) return;
  const int r = MSFlexGrid2->Row();
  if (r < 1 || r >= MSFlexGrid2->Rows()) return;
  const QString code = key.mid(1);
  ItemRow x = itemRow(r);
  // The lookup has to precede 选取项目, which fills the row from CurrentItemTax.
  CurrentItemTax.rate = 查找当前税率(code);
  选取项目(x, node->text(0), code, CurrentItemTax);
  setItemRow(r, x);
  MSFlexGrid2->setCellBackColor(r, ItemCol::标记, Qt::red);
  MSFlexGrid2->setRowData(r, 1);
  TreeView3->hide();
  MSFlexGrid2->setCol(ItemCol::单位);
  Text1[3]->setText(税额合计(itemRows()));
  Text1[2]->setText(MSFlexGrid2->TextMatrix(r, ItemCol::不含税金额));
}

void FrmReceiptEntry::MSFlexGrid2_Click() {
  Text4->hide();
  TreeView3->hide();
  const int r = MSFlexGrid2->Row(), c = MSFlexGrid2->Col();
  // A click on the header can leave an item row current, so the row under the mouse is checked as
  // well.
  if (r < 1 || MSFlexGrid2->MouseRow() == 0) return;
  if (MSFlexGrid2->TextMatrix(r, ItemCol::项目).isEmpty()) return;
  if (c < ItemCol::摘要 || c > ItemCol::金额) return;
  placeOverCell(Text4, MSFlexGrid2, r, c);
  Text4->setText(MSFlexGrid2->TextMatrix(r, c));
  Text4->show();
  Text4->raise();
  Text4->setFocus();
}

void FrmReceiptEntry::Text4_Enter() {
  FlexGrid* g = MSFlexGrid2;
  int r = g->Row(), c = g->Col();
  if (r < 1 || r >= g->Rows()) return;
  // The text goes into the grid first, because recompute reads the whole row back from there.
  // Enter then walks from 摘要 through 单位, 数量, 单价 and 金额 to 摘要 of the next row.
  g->setTextMatrix(r, c, Text4->text());
  auto recompute = [&](bool fromAmount) {
    ItemRow x = itemRow(r);
    // Looked up anew for this row, as CurrentItemTax may still describe another row's item.
    CurrentItemTax.rate = 查找当前税率(x[ItemCol::收费项目代号]);
    if (fromAmount)
      按金额重算(x, CurrentItemTax);
    else
      按单价重算(x, CurrentItemTax);
    setItemRow(r, x);
    recomputeTotals();
  };
  switch (c) {
    case ItemCol::数量:
      // Quantity 3 with price 0 skips the recalculation and so leaves an amount already in the row
      // alone; entering the price triggers it later.
      if (!文本数值(g->TextMatrix(r, ItemCol::数量)).isZero() && !文本数值(g->TextMatrix(r, ItemCol::单价)).isZero())
        recompute(false);
      c = ItemCol::单价;
      break;
    case ItemCol::单价:
      recompute(false);
      c = ItemCol::金额;
      break;
    case ItemCol::金额:
      recompute(true);
      // Editing ends at the last row: with Rows() at 3, the item rows are 1 and 2, and Enter on
      // the amount of row 2 hides the editor.
      if (r == g->Rows() - 1) {
        Text4->hide();
        return;
      }
      ++r;
      c = ItemCol::摘要;
      break;
    case ItemCol::摘要:
    case ItemCol::单位:
      ++c;
      break;
    default:
      Text4->hide();
      return;
  }
  g->setRow(r);
  g->setCol(c);
  placeOverCell(Text4, g, r, c);
  // Read after the recalculation, so the editor shows the new amount when the price was just
  // entered.
  Text4->setText(g->TextMatrix(r, c));
  Text4->show();
  Text4->raise();
  Text4->setFocus();
  Text4->selectAll();
}

void FrmReceiptEntry::Command22_Click() {
  // the rows are recomputed with the new rates before the activation reloads the window
  WorkWindow::openFollowAndReturn(
      this,
      [this] {
        收费项目设置刷新();
        if (MSFlexGrid2->Rows() < 2 || MSFlexGrid2->TextMatrix(1, ItemCol::项目).isEmpty()) return;
        for (int i = 1; i < MSFlexGrid2->Rows(); ++i) {
          CurrentItemTax.rate = 查找当前税率(MSFlexGrid2->TextMatrix(i, ItemCol::收费项目代号));
          // Written to the grid before 增值税计算, which rereads the row from there; set afterwards, it
          // would come too late for the tax.
          MSFlexGrid2->setTextMatrix(i, ItemCol::应税科目, CurrentItemTax.应税科目);
          增值税计算(i);
        }
        // The tax box must be set before the next line, which reads it back to get the net amount.
        // The total in Text1[1] stays as it is.
        Text1[3]->setText(税额合计(itemRows()));
        Text1[2]->setText(差额(Text1[1]->text(), Text1[3]->text()));
      },
      Openers::InvoiceItemSetupOpen);
}
