/*
 * Edits the office's item settings in a grid, saves them and copies them to other offices. One
 * text box, Text1, is laid over the current cell; editRow_ and editCol_ tell which cell it stands
 * for, and Enter writes the text back and moves one column right. The subject column is filled
 * from a tree instead of by typing. Command1_Click checks the filled rows before it stores any,
 * while Command4_Click works only with rows that already carry an ID.
 */
#include "bills/invoice_setup_window.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <tuple>

#include "bills/invoice_setup_parts.h"
#include "core/vat_rules.h"
#include "bills/vat_statements.h"
#include "common/flex_grid.h"
#include "common/stored_after_loss.h"
#include "common/value_limits.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"

// The item grid: editing its cells, the subject chooser, saving and copying to other offices.

using namespace invoice_setup;

namespace {

// Matches one or more plain digits: "0012" passes, while an empty text, "1.5" and full-width
// digits do not.
const QRegularExpression& digits() {
  static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
  return re;
}
// Accepts "13", "13.", "0.06" and ".06"; refuses a lone ".", signs and exponents.
const QRegularExpression& decimal() {
  static const QRegularExpression re(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
  return re;
}

}  // namespace

// --- editing --------------------------------------------------------------------------------

void FrmInvoiceItemSetup::MSFlexGrid1_Click() {
  hideEditor();
  hidePanels(false);
  if (MSFlexGrid1->Rows() <= 1) return;
  const int c = MSFlexGrid1->Col();
  // Relies on the order of the column constants: those from 应税科目 to 税率 are editable, and
  // Text1_Enter walks through them by adding 1.
  if (c >= 应税科目 && c <= 税率) editCell(MSFlexGrid1->Row(), c);
}

void FrmInvoiceItemSetup::editCell(int row, int col) {
  FlexGrid* g = MSFlexGrid1;
  g->setRow(row);
  g->setCol(col);
  editRow_ = row;
  editCol_ = col;
  // The model does not count the fixed rows: with one header row, grid row 3 is model row 2.
  const QModelIndex idx = g->model()->index(row - g->FixedRows(), col);
  // Scrolling must come first, because visualRect gives the cell's place at the current scroll
  // position.
  g->scrollTo(idx);
  const QRect cell = g->visualRect(idx);
  Text1->setGeometry(cell);
  Text1->setText(g->TextMatrix(row, col));
  // The subject is chosen in the tree, so its cell cannot be typed into.
  Text1->setReadOnly(col == 应税科目);
  Text1->show();
  Text1->raise();
  Text1->setFocus();
  Text1->selectAll();
  if (col == 应税科目) {
    const int w = std::min(cell.height(), 24);
    // QRect::right() is the last pixel inside the cell, hence the + 1. In a cell from x = 100, 80
    // wide and at least 24 high, the button starts at 179 - 24 + 1 = 156 and ends flush with the
    // cell.
    Command3->setGeometry(cell.right() - w + 1, cell.top(), w, cell.height());
    Command3->show();
    Command3->raise();
  } else {
    Command3->hide();
  }
}

void FrmInvoiceItemSetup::Text1_Enter() {
  if (editRow_ < 0) return;
  // Label2[0] opens the copy panel; it is switched off here because the grid now holds an edit
  // that has not been saved.
  Label2[0]->setEnabled(false);
  // Local copies are needed because editCell overwrites both members before the column is tested
  // again below.
  const int row = editRow_, col = editCol_;
  MSFlexGrid1->setTextMatrix(row, col, Text1->text());
  if (col >= 税率) {
    hideEditor();
    return;
  }
  editCell(row, col + 1);
  if (col + 1 == SKXM && Text1->text().isEmpty()) {
    // Proposes the second space-separated part of the charge item: "01 水费" gives "水费". It stands
    // only in the editor until Enter writes it to the grid.
    Text1->setText(MSFlexGrid1->TextMatrix(row, 收费项目).section(QLatin1Char(' '), 1, 1));
    Text1->selectAll();
  }
}

void FrmInvoiceItemSetup::Command3_Click() {
  if (Picture5->isVisible()) {
    Picture5->hide();
    return;
  }
  Picture5->show();
  Picture5->raise();
  Text6->setText(editRow_ > 0 ? MSFlexGrid1->TextMatrix(editRow_, 应税科目) : QString());
  if (Text6->text().isEmpty()) return;
  // The recursive flag is needed to find subjects below the top level of the tree.
  const QList<QTreeWidgetItem*> found = TreeView1->findItems(Text6->text(), Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return;
  TreeView1->setCurrentItem(found.first());
  TreeView1->scrollToItem(found.first());
}

void FrmInvoiceItemSetup::TreeView1_NodeClick(QTreeWidgetItem* node) {
  if (node) Text6->setText(node->text(0));
}

void FrmInvoiceItemSetup::Command11_Click() {
  if (editRow_ < 0 || editCol_ != 应税科目) {
    Picture5->hide();
    return;
  }
  Text1->setText(Text6->text());
  Picture5->hide();
  // Going through Text1_Enter stores the subject like typed text and moves the editor to the next
  // column.
  Text1_Enter();
}

// --- saving and copying -----------------------------------------------------------------------

void FrmInvoiceItemSetup::Command1_Click() {
  hideEditor();
  FlexGrid* g = MSFlexGrid1;
  std::vector<VatDb::SaveRow> rows;
  std::vector<int> gridRows;
  for (int r = 1; r < g->Rows(); ++r) {
    const QString code = g->TextMatrix(r, SKDH), name = g->TextMatrix(r, SKXM), rate = g->TextMatrix(r, 税率);
    // Counts how many of code, name and rate are present: 0 skips the row, 1 or 2 stops the save,
    // 3 goes on to the checks. A refusal returns before the database is called, so no row is
    // stored.
    const int filled = int(!code.isEmpty()) + int(!name.isEmpty()) + int(!rate.isEmpty());
    const QString no = g->TextMatrix(r, 序);
    if (filled > 0 && filled < 3) {
      msg(QStringLiteral("第") + no + QStringLiteral("行，数据不完整，请核对"));
      return;
    }
    if (filled == 0) continue;
    // pasted text is checked as typed text would be
    if (!digits().match(code).hasMatch()) {
      msg(QStringLiteral("第") + no + QStringLiteral("行，税控盘对应项目编号不正确，请核对"));
      return;
    }
    const std::optional<Money> m = Money::parse(rate, 4);
    // The pattern limits the spelling and the parsed value the size: with four decimals, the
    // largest rate accepted is 99999.9999.
    if (!decimal().match(rate).hasMatch() || !m || !m->isValid() || *m >= Money::fromInt(100000, 4)) {
      msg(QStringLiteral("第") + no + QStringLiteral("行，税率不正确，请核对"));
      return;
    }
    for (const auto& [text, column, field] :
         {std::tuple{code, QStringLiteral("SKDH"), QStringLiteral("税控盘对应项目编号")},
          std::tuple{name, QStringLiteral("SKXM"), QStringLiteral("税控盘对应项目名称")}}) {
      if (const auto tooLong = ValueLimits::checkLength(text, QStringLiteral("税控盘收费项目设置"), column, field)) {
        msg(QStringLiteral("第") + no + QStringLiteral("行，") + *tooLong);
        return;
      }
    }
    VatDb::SaveRow s;
    // A row without an ID keeps the default id of SaveRow.
    if (!g->TextMatrix(r, ID).isEmpty()) s.id = g->TextMatrix(r, ID).toLongLong();
    s.DH = codeOf(g->TextMatrix(r, 收费项目));
    s.subjectCode = codeOf(g->TextMatrix(r, 应税科目));
    s.SKDH = code;
    s.SKXM = name;
    s.税率 = rate;
    rows.push_back(s);
    gridRows.push_back(r);
  }
  if (rows.empty()) return;
  db::DbError e;
  qint64 missing = 0;
  bool ok;
  bool foundAfterLoss = false;
  {
    // The inner block ends the wait cursor before a message box can appear.
    WaitCursor wait;
    ok = VatDb::保存设置(officeCode(), rows, &e, &missing, &foundAfterLoss);
  }
  // Told before the result is examined, so it is not lost when the save failed.
  StoredAfterLoss::tell(foundAfterLoss);
  if (!ok) {
    if (missing)
      msg(QStringLiteral("ID为") + QString::number(missing) +
          QStringLiteral("的设置已被其他用户删除，未能保存，请重新选择管理处"));
    else
      db::showError(e);
    // Returning without a reload keeps the user's entries in the grid.
    return;
  }
  reloadOffice();
}

void FrmInvoiceItemSetup::Label2_Click(int index) {
  if (index == 0) {
    hidePanels(false);
    // The grid stays disabled while the copy panel is open. In Command4_Click only the completed
    // copy enables it again; its early returns leave the panel open for another try.
    MSFlexGrid1->setEnabled(false);
    hideEditor();
    Picture1->show();
    Picture1->raise();
    return;
  }
  hidePanels(false);
  if (index == 1) {
    // Cleared first, so that an office without a readable file shows blank boxes and not the
    // directories of the office shown before.
    for (QLineEdit* t : Text2) t->clear();
    const std::optional<QString> name = VatRules::接口配置文件名(Combo1->currentText());
    if (name)
      if (const auto lines = VatRules::读接口配置(ProgramFolder::file(*name)))
        for (size_t i = 0; i < 4; ++i) Text2[i]->setText((*lines)[i]);
    Picture2->show();
    Picture2->raise();
    return;
  }
  获取编号();
  Picture4->show();
  Picture4->raise();
}

void FrmInvoiceItemSetup::Command4_Click() {
  QStringList targets;
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->isSelected()) targets << List1->item(i)->text();
  if (targets.isEmpty()) {
    msg(QStringLiteral("您没有选择要应用的项目，请选择项目后再应用"));
    return;
  }
  if (Prompt::show(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\n是否要继续应用？"),
                   Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  FlexGrid* g = MSFlexGrid1;
  std::vector<VatDb::SaveRow> rows;
  for (int r = 1; r < g->Rows(); ++r) {
    // An empty ID marks a row that is not stored for this office, so it is not copied. The ID
    // itself is left out of the copy, since it belongs to this office's own record.
    if (g->TextMatrix(r, ID).isEmpty()) continue;
    VatDb::SaveRow s;
    s.DH = codeOf(g->TextMatrix(r, 收费项目));
    s.subjectCode = codeOf(g->TextMatrix(r, 应税科目));
    s.SKDH = g->TextMatrix(r, SKDH);
    s.SKXM = g->TextMatrix(r, SKXM);
    s.税率 = g->TextMatrix(r, 税率);
    rows.push_back(s);
  }
  if (!rows.empty()) {
    db::DbError e;
    bool ok = true;
    bool foundAfterLoss = false;
    {
      WaitCursor wait;
      for (const QString& t : targets) {
        bool found = false;
        ok = VatDb::复制设置(codeOf(t), rows, &e, &found);
        // Each target reports for itself; the flag is gathered so that a later target cannot erase
        // an earlier report.
        foundAfterLoss |= found;
        if (!ok) break;
      }
    }
    // a copy found stored after its answer was lost is told once for the press
    StoredAfterLoss::tell(foundAfterLoss);
    if (!ok) {
      // the offices before it are copied; this one keeps what it had
      db::showError(e);
      return;
    }
  }
  msg(QStringLiteral("应用到其他项目完成！"));
  Picture1->hide();
  MSFlexGrid1->setEnabled(true);
}
