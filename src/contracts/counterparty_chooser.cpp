// The record editor's counterparty: the supplier chooser and the counterparty panel.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/flex_grid.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "contracts/record_editor.h"
#include "contracts/record_editor_parts.h"
#include "contracts/record_store.h"
#include "platform/prompt.h"

using namespace RecordEditorParts;

// ---------------------------------------------------------------------------------------------
// Counterparty: the supplier chooser and the counterparty panel

void FrmContractInfo::合格供方列表(int order) {
  MSFlexGrid2->setRows(1);
  db::DbError e;
  const std::optional<QList<RecordStore::Supplier>> list = RecordStore::suppliers(order == 0 ? 0 : 1, &e);
  if (!list) {
    reportDescription(e);
    return;
  }
  std::vector<QStringList> rows;
  for (const RecordStore::Supplier& s : *list)
    rows.push_back(
        {QString::number(rows.size() + 1), s.code, s.name, s.qualified ? QStringLiteral("1") : QStringLiteral("0")});
  MSFlexGrid2->setDataRows(std::move(rows));
}

void FrmContractInfo::旧供方列表(int order) {
  MSFlexGrid2->setRows(1);
  db::DbError e;
  const std::optional<QList<RecordStore::Supplier>> list = RecordStore::oldSuppliers(order, &e);
  if (!list) {
    reportDescription(e);
    return;
  }
  MSFlexGrid2->hide();
  std::vector<QStringList> rows;
  for (const RecordStore::Supplier& s : *list) rows.push_back({QString::number(rows.size() + 1), s.code, s.name});
  MSFlexGrid2->setDataRows(std::move(rows));
  MSFlexGrid2->show();
}

void FrmContractInfo::Option1_Click(int index) { 合格供方列表(index == 0 ? 0 : 1); }

void FrmContractInfo::Command1_Click() {
  const int top = Picture2->mapTo(this, QPoint(0, 0)).y() + twips::toPx(1560);
  Picture5->move(Text1[2]->mapTo(this, QPoint(0, 0)).x(), top);
  Picture5->show();
  Picture5->raise();
}

void FrmContractInfo::Command22_Click() { Picture5->hide(); }

void FrmContractInfo::Text2_Change() {
  if (completing_) return;
  complete(Text2->text());
}

void FrmContractInfo::complete(const QString& text) {
  int found = -1;
  // a name typed in full wins over a longer name that starts with it
  for (int r = 1; r < MSFlexGrid2->Rows() && found < 0; ++r)
    if (MSFlexGrid2->TextMatrix(r, SupplierCol::供方单位名称) == text) found = r;
  for (int r = 1; r < MSFlexGrid2->Rows() && found < 0; ++r)
    if (MSFlexGrid2->TextMatrix(r, SupplierCol::供方单位名称).startsWith(text, Qt::CaseSensitive)) found = r;
  if (found < 0) return;
  selectSupplierRow(found);
  const QString name = MSFlexGrid2->TextMatrix(found, SupplierCol::供方单位名称);
  const qsizetype typed = text.size();
  {
    Flag guard(completing_);
    Text2->setText(name);
  }
  setTagOf(Text2, MSFlexGrid2->TextMatrix(found, SupplierCol::供方编号));
  Text2->setSelection(int(typed), int(name.size() - typed));
}

void FrmContractInfo::selectSupplierRow(int row) {
  // what was in view before selecting: selecting scrolls the row just into view by itself, at
  // the bottom, with as many rows above it as the font lets fit
  const int top = MSFlexGrid2->TopRow();
  const int bottomView = MSFlexGrid2->rowAt(MSFlexGrid2->viewport()->height() - 1);
  const int bottom = bottomView < 0 ? MSFlexGrid2->Rows() - 1 : bottomView + 1;
  MSFlexGrid2->setCol(0);
  MSFlexGrid2->setRow(row);
  MSFlexGrid2->selectRow(row - 1);
  if (row < top || row > bottom) MSFlexGrid2->setTopRow(std::max(1, row - 10));
}

int FrmContractInfo::supplierRowOf(const QString& name, const QString& code) const {
  int first = -1;
  for (int r = 1; r < MSFlexGrid2->Rows(); ++r) {
    if (MSFlexGrid2->TextMatrix(r, SupplierCol::供方单位名称) != name) continue;
    if (MSFlexGrid2->TextMatrix(r, SupplierCol::供方编号) == code) return r;
    if (first < 0) first = r;
  }
  return first;
}

void FrmContractInfo::MSFlexGrid2_Click() {
  if (MSFlexGrid2->Rows() <= 1) return;
  const int r = MSFlexGrid2->Row();
  if (r < 1) return;
  const QString name = MSFlexGrid2->TextMatrix(r, SupplierCol::供方单位名称);
  // the clicked row, also when an earlier name begins with this one
  {
    Flag guard(completing_);
    Text2->setText(name);
  }
  selectSupplierRow(r);
  setTagOf(Text2, MSFlexGrid2->TextMatrix(r, SupplierCol::供方编号));
}

void FrmContractInfo::Command21_Click() {
  const QString name = Text2->text();
  const int r = supplierRowOf(name, tagOf(Text2));
  if (r < 0) {
    Prompt::show(QStringLiteral("未找到您所选择的供方单位，请核对输入或选择的供方单位名称是否正确"));
    return;
  }
  const QString code = MSFlexGrid2->TextMatrix(r, SupplierCol::供方编号);
  db::DbError e;
  const std::optional<RecordStore::BankData> bank = RecordStore::supplierBankData(code, &e);
  if (!bank) {
    // the chooser stays open and the contract keeps its counterparty
    reportDbError(e);
    return;
  }
  合格供方开户行 = bank->bank;
  合格供方帐号 = bank->account;
  合格供方税号 = bank->taxNumber;
  // the panel shows the chosen party too: without the marker the save takes the bank data from
  // there, and it must be this party's, not what the panel held before
  Text4[0]->setText(name);
  Text4[1]->setText(bank->bank);
  Text4[2]->setText(bank->account);
  Text4[3]->setText(bank->taxNumber);
  Text1[2]->setText(name);
  setTagOf(Text1[2], code);
  setTagOf(Text2, code);
  Picture5->hide();
  setQualifiedMarker(MSFlexGrid2->TextMatrix(r, SupplierCol::合格供方) == QLatin1String("1"));
  markDirty();
}

void FrmContractInfo::Command4_Click() {
  const QPoint button = Command4->mapTo(this, QPoint(0, 0));
  Picture4->move(button.x() + Command4->width() - Picture4->width(), button.y() + twips::toPx(345));
  Picture4->show();
  Picture4->raise();
  Text4[0]->setFocus();
}

void FrmContractInfo::Command24_Click() { Picture4->hide(); }

void FrmContractInfo::Command23_Click() {
  // a saved contract takes the data at once; when that fails the panel stays open
  if (!tagOf(Text1[1]).isEmpty() && !保存对方资料()) return;
  Text1[2]->setText(Text4[0]->text());
  Picture4->hide();
  setQualifiedMarker(false);
  markDirty();
}

bool FrmContractInfo::保存对方资料() {
  const QString number = Text1[1]->text();
  db::DbError e;
  bool foundAfterLoss = false;
  switch (RecordStore::updateCounterparty(number, idOfContract(), Text4[0]->text(), Text4[1]->text(), Text4[2]->text(),
                                          Text4[3]->text(), &e, &loaded_, &foundAfterLoss)) {
    case RecordStore::WriteOutcome::Done:
      StoredAfterLoss::tell(foundAfterLoss);
      return true;
    case RecordStore::WriteOutcome::Failed:
      reportDbError(e);
      return false;
    case RecordStore::WriteOutcome::Missing:
      reportProblem(QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，对方资料没有保存"));
      return false;
  }
  return false;
}
