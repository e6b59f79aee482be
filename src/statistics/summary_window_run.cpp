// The summary window's run and its drill-down into the contracts of a row.
#include <QPushButton>

#include "common/flex_grid.h"
#include "common/openers.h"
#include "contracts/contract_record.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "statistics/statistics_tree.h"
#include "statistics/summary_window.h"
#include "statistics/summary_window_internal.h"

namespace {

const QString kRunning = QStringLiteral("请稍候，正在进行统计...");
const QString kFinished = QStringLiteral("统计结束，请核对数据！");
const QColor kTotalShade(224, 224, 224);

}  // namespace

// Checks run in order and the first failure ends the run with its message. Until the query
// succeeds, neither the grid nor lastRun_ is touched.
void FrmContractSummary::Command10_Click() {
  Frame2->hide();
  Command5->hide();
  Command7->hide();

  SummaryFilter f;
  f.deptCodes = tickedCodes(TreeView1);
  if (f.deptCodes.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同部门"));
    return;
  }
  f.typeCodes = tickedCodes(TreeView2, {SummaryWindowTexts::kReceiptRoot, SummaryWindowTexts::kPaymentRoot});
  if (f.typeCodes.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类别"));
    return;
  }
  // A state is mandatory, unlike dates and counterparty: an unticked box stops the run even if
  // states were confirmed earlier.
  if (!Check3->isChecked() || stateCondition_.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同状态"));
    return;
  }
  if (Check6->isChecked() && DTPicker1->date() > DTPicker2->date()) {
    Prompt::show(QStringLiteral("合同起始日期的日期范围开始日期不能大于结束日期!"), Prompt::Icon::Information,
                 executableTitle());
    return;
  }
  if (Check9->isChecked() && DTPicker3->date() > DTPicker4->date()) {
    Prompt::show(QStringLiteral("合同终止日期的日期范围开始日期不能大于结束日期!"), Prompt::Icon::Information,
                 executableTitle());
    return;
  }
  // Starts true, so an empty list counts as no choice. Blank names leave it true; a single
  // non-blank name turns it false.
  bool noCounterparty = true;
  for (const QString& c : counterpartyCondition_) noCounterparty = noCounterparty && c.trimmed().isEmpty();
  if (Check7->isChecked() && noCounterparty) {
    Prompt::show(QStringLiteral("请选择对方单位！"), Prompt::Icon::Information);
    Text1->setFocus();
    return;
  }
  f.states = stateCondition_;
  f.byCounterparty = Check7->isChecked();
  if (f.byCounterparty) f.counterparties = counterpartyCondition_;
  // The dates are copied even when their box is unticked; byStart and byEnd carry whether the user
  // asked for them.
  f.byStart = Check6->isChecked();
  f.startFrom = DTPicker1->date();
  f.startTo = DTPicker2->date();
  f.byEnd = Check9->isChecked();
  f.endFrom = DTPicker3->date();
  f.endTo = DTPicker4->date();
  f.kind = chosenKind();

  const QString before = Panel[0]->text();
  std::optional<std::vector<SummaryGroup>> groups;
  db::DbError e;
  {
    WaitCursor wait;
    Panel[0]->setText(kRunning);
    // The query blocks the event loop, so without an immediate repaint the message would not show
    // until the work is over.
    Panel[0]->repaint();
    groups = summaryGroups(f, &e);
  }
  if (!groups) {
    // the grid, the conditions of the last run and the open panel stay as they were
    Panel[0]->setText(before);
    db::showError(e);
    return;
  }
  WaitCursor wait;
  // Kept only after success, so a drill-down uses the conditions behind the rows on screen, even
  // if the panel's choices have changed since.
  lastRun_ = f;
  std::vector<SummaryGridRow> rows = summaryGridRows(*groups);
  FlexGrid* g = MSFlexGrid1;
  g->setRedraw(false);
  g->setTextMatrix(0, SummaryCol::名称, summaryGroupHeader(f.kind));
  std::vector<QStringList> cells;
  cells.reserve(rows.size());
  // Copied, not moved out of rows, because total and key are still read from rows below; the copy
  // itself is then moved into the grid.
  for (SummaryGridRow& r : rows) cells.push_back(r.cells);
  g->setDataRows(std::move(cells));
  for (int i = 0; i < int(rows.size()); ++i) {
    // Grid row 0 is the header, so rows[0] belongs to grid row 1. Total rows get a shade but no
    // row data, and Command5_Click relies on that absence.
    const int r = i + 1;
    if (rows[size_t(i)].total) {
      for (int c = SummaryCol::名称; c < SummaryCol::Count; ++c) g->setCellBackColor(r, c, kTotalShade);
    } else {
      g->setRowData(r, rows[size_t(i)].key);
    }
  }
  g->setRedraw(true);
  AdjustColWidth(this, g, true, 0);
  Panel[0]->setText(kFinished);
  Picture7->hide();
}

// --- drill-down -----------------------------------------------------------------------------

void FrmContractSummary::placeOverCell(QPushButton* b, FlexGrid* grid) {
  // The model does not count fixed rows: with one fixed row, grid row 3 is model row 2.
  const QModelIndex idx = grid->model()->index(grid->Row() - grid->FixedRows(), grid->Col());
  b->setGeometry(grid->visualRect(idx));
  b->show();
  b->raise();
}

// Any click first removes both cell buttons, then only a data row's last column gets the
// drill-down button back.
void FrmContractSummary::MSFlexGrid1_Click() {
  Command5->hide();
  Command7->hide();
  FlexGrid* g = MSFlexGrid1;
  if (g->Rows() <= 1 || g->Col() == 0 || g->Col() == 1) return;
  if (g->Col() == g->Cols() - 1 && g->Row() >= 1) placeOverCell(Command5, g);
}

void FrmContractSummary::Command5_Click() {
  Command7->hide();
  FlexGrid* g = MSFlexGrid1;
  if (g->Rows() <= 1 || !lastRun_) return;
  const int r = g->Row();
  if (r < 1) return;
  DetailRestriction restriction;
  // Every text other than the payment category, an empty one included, is treated as receipt.
  restriction.category = g->TextMatrix(r, SummaryCol::合同类别).trimmed() == ContractCategory::付款合同
                             ? ContractCategory::付款合同
                             : ContractCategory::收款合同;
  // a group row keeps its group as row data; a subtotal row has none and lists its category
  const QVariant key = g->RowData(r);
  restriction.grouped = key.isValid();
  restriction.key = key.toString();

  const QString before = Panel[0]->text();
  std::optional<DetailGridRows> rows;
  db::DbError e;
  FlexGrid* d = MSFlexGrid2;
  {
    WaitCursor wait;
    Panel[0]->setText(kRunning);
    Panel[0]->repaint();
    // a failed query leaves the last detail as it was: its rows are still in use here
    rows = detailGridRows(*lastRun_, restriction, &e, d->recycledRows(DetailCol::Count));
  }
  if (!rows) {
    Panel[0]->setText(before);
    db::showError(e);
    return;
  }
  WaitCursor wait;
  d->setRedraw(false);
  // Read before the rows are moved into the grid. With n = 11 and a total, contracts is 10: rows 1
  // to 10 get ids and row 11 is the shaded total. ids is indexed for contracts only, so the total
  // must stay out of the loop.
  const int n = rows->cells.rows();
  d->setDataRows(std::move(rows->cells));
  const int contracts = rows->total ? n - 1 : n;
  for (int i = 0; i < contracts; ++i) d->setRowData(i + 1, rows->ids[size_t(i)]);
  if (rows->total) {
    for (int c = 0; c < DetailCol::Count; ++c) d->setCellBackColor(n, c, kTotalShade);
    // Makes the total the current row. It has no row data, so Command7_Click returns at once if
    // called on it.
    d->setRow(n);
  }
  d->setRedraw(true);
  AdjustColWidth(this, d, true, 0);
  layOutPanels();
  Picture2->show();
  Picture2->raise();
  Panel[0]->setText(kFinished);
  Command5->hide();
}

void FrmContractSummary::MSFlexGrid2_Click() {
  Command7->hide();
  FlexGrid* d = MSFlexGrid2;
  if (d->Rows() <= 1 || d->Col() == 0 || d->Col() == 1 || d->Row() < 1) return;
  // A row with an empty first column, unlike a contract row, gets no open button.
  if (d->TextMatrix(d->Row(), DetailCol::序).isEmpty()) return;
  if (d->Col() == d->Cols() - 1) placeOverCell(Command7, d);
}

// Opens from any column but the first two, without needing the button to be shown.
void FrmContractSummary::MSFlexGrid2_DblClick() {
  FlexGrid* d = MSFlexGrid2;
  if (d->Rows() <= 1 || d->Col() == 0 || d->Col() == 1 || d->Row() < 1) return;
  if (!d->TextMatrix(d->Row(), DetailCol::序).isEmpty()) Command7_Click();
}

void FrmContractSummary::Command7_Click() {
  FlexGrid* d = MSFlexGrid2;
  const int r = d->Row();
  // Reached from the button and from a double-click, so the row is checked again here; a row
  // without an id opens nothing.
  if (r < 1 || r >= d->Rows() || !d->RowData(r).isValid()) return;
  Openers::ContractRecordRequest req;
  req.tag = QStringLiteral("查看");
  const QString dept = d->TextMatrix(r, DetailCol::职能部门名称);
  // The cell holds code and name together: the code is extracted from it, while deptText keeps the
  // whole text.
  req.deptCode = codeOf(dept).trimmed();
  req.deptText = dept.trimmed();
  req.contractNo = d->TextMatrix(r, DetailCol::合同编号).trimmed();
  req.id = QString::number(d->RowData(r).toLongLong());
  req.lockNumber = true;
  Openers::call(Openers::ContractRecordOpen, req);
}
