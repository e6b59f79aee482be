/*
 * Shows plan instalments in two grids, one per tab, and runs the query for the tab in front. The
 * constructor builds the widgets and the empty grids; the department tree waits for the first
 * activation. A floating panel holds the conditions: a run takes the ticked codes and both dates
 * from it, checks them, queries and refills one grid. Export works on the grid of the current tab.
 * Results are kept nowhere but in the grids, so each shows its last successful run.
 */
#include "statistics/plan_statistics_window.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/twips.h"
#include "contracts/department_rules.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/work_window.h"
#include "statistics/plan_statistics_query.h"
#include "statistics/statistics_export.h"
#include "statistics/statistics_tree.h"

namespace {

// Places a label at a fixed spot; the parent owns it, so the caller need not delete it.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& at) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(at);
  return l;
}

}  // namespace

FrmPlanStatistics::FrmPlanStatistics(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frm合同收付款统计"));
  setWindowTitle(QStringLiteral("合同汇总统计"));
  buildControls();
  // The grids exist only after buildControls, so this order is needed.
  setUpGrid(MSFlexGrid1, true);
  setUpGrid(MSFlexGrid2, false);
  DTPicker1->setDate(QDate::currentDate());
  DTPicker2->setDate(QDate::currentDate());
  treeBuilt_ = false;
}

FrmPlanStatistics::~FrmPlanStatistics() = default;

void FrmPlanStatistics::buildControls() {
  resize(1000, 680);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, twips::toPx(20), 0);
  main->setSpacing(2);

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  // Created without a parent; addTab hands each grid to the tab widget, which then owns it.
  MSFlexGrid1 = new FlexGrid;
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid2 = new FlexGrid;
  MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
  SSTab1->addTab(MSFlexGrid1, QStringLiteral("  合同收款统计  "));
  SSTab1->addTab(MSFlexGrid2, QStringLiteral("  合同付款统计  "));
  main->addWidget(SSTab1, 1);

  Picture3 = new QWidget(this);
  Picture3->setObjectName(QStringLiteral("Picture3"));
  auto* strip = new QHBoxLayout(Picture3);
  strip->setContentsMargins(0, 2, twips::toPx(120), 2);
  // At least one pixel, whatever the conversion yields.
  strip->setSpacing(std::max(twips::toPx(20), 1));
  // The stretch comes first and pushes the buttons to the right edge.
  strip->addStretch(1);
  Command5 = Controls::button(Picture3, "Command5", QStringLiteral("统计条件"));
  Command2 = Controls::button(Picture3, "Command2", QStringLiteral("输出EXCEL"));
  Command4 = Controls::button(Picture3, "Command4", QStringLiteral("退出"));
  for (QPushButton* b : {Command5, Command2, Command4}) strip->addWidget(b);
  main->addWidget(Picture3);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  main->addWidget(StatusBar1);

  // The panel is a child of the window but in no layout, so it lies over the tabs and
  // Command5_Click has to set its place. Its own controls sit at fixed coordinates within 420 by
  // 470 pixels.
  Picture2 = new QFrame(this);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setFrameShape(QFrame::Panel);
  Picture2->setFrameShadow(QFrame::Raised);
  Picture2->setAutoFillBackground(true);
  Picture2->setFixedSize(420, 470);
  Label5 = label(Picture2, "Label5", QStringLiteral(" 统计条件"), QRect(2, 2, 416, 24));
  Label5->setAutoFillBackground(true);
  Label5->setStyleSheet(QStringLiteral("background-color: palette(highlight); color: palette(highlighted-text);"));
  Label1 = label(Picture2, "Label1", QStringLiteral("部门"), QRect(14, 34, 60, 22));
  Check1 = new QCheckBox(QStringLiteral("全部"), Picture2);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setGeometry(330, 34, 70, 22);
  TreeView1 = new QTreeWidget(Picture2);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  TreeView1->setGeometry(14, 60, 392, 300);
  Label2 = label(Picture2, "Label2", QStringLiteral("统计日期"), QRect(14, 372, 70, 24));
  DTPicker1 = Controls::datePicker(Picture2, QStringLiteral("DTPicker1"));
  DTPicker1->setGeometry(88, 372, 140, 24);
  Label3 = label(Picture2, "Label3", QStringLiteral("至"), QRect(236, 372, 20, 24));
  DTPicker2 = Controls::datePicker(Picture2, QStringLiteral("DTPicker2"));
  DTPicker2->setGeometry(262, 372, 140, 24);
  Command1 = Controls::button(Picture2, "Command1", QStringLiteral("统计"));
  Command1->setGeometry(212, 420, 90, 30);
  Command3 = Controls::button(Picture2, "Command3", QStringLiteral("关闭"));
  Command3->setGeometry(312, 420, 90, 30);
  Picture2->hide();

  Controls::onClicked(this, {{Command5, &FrmPlanStatistics::Command5_Click},
                             {Command2, &FrmPlanStatistics::Command2_Click},
                             {Command4, &FrmPlanStatistics::Command4_Click},
                             {Command1, &FrmPlanStatistics::Command1_Click},
                             {Command3, &FrmPlanStatistics::Command3_Click}});
  // clicked comes from the user's action, not from a setChecked call, so setting the box in code
  // leaves the tree alone.
  connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
}

// The header has one entry for each PlanStatCol index, in the same order in which
// planStatisticsRows fills a row. Only four titles change with the side.
void FrmPlanStatistics::setUpGrid(FlexGrid* g, bool receipt) {
  const QString side = receipt ? QStringLiteral("收") : QStringLiteral("付");
  g->setFixedCols(1);
  g->setHeader({{QStringLiteral("序"), 500},
                {QStringLiteral("合同编号"), 1500},
                {QStringLiteral("合同名称"), 2400},
                {QStringLiteral("合同类型"), 1400},
                {QStringLiteral("合同状态"), 1000},
                {QStringLiteral("合同生效日期"), 1300},
                {QStringLiteral("合同终止日期"), 1300},
                {QStringLiteral("合同金额"), 1300},
                {QStringLiteral("已") + side + QStringLiteral("金额"), 1300},
                {QStringLiteral("计划") + side + QStringLiteral("款日期"), 1300},
                {QStringLiteral("计划") + side + QStringLiteral("款金额"), 1300},
                {QStringLiteral("应") + side + QStringLiteral("余额"), 1300}});
  // All data columns go left first, then the four amount columns are set right; the other way
  // round would undo them.
  for (int c = 1; c < PlanStatCol::Count; ++c) g->setColAlignment(c, FlexAlign::LeftCenter);
  for (int c : {PlanStatCol::合同金额, PlanStatCol::已收付金额, PlanStatCol::计划金额, PlanStatCol::余额})
    g->setColAlignment(c, FlexAlign::RightCenter);
  // Columns 1 to 8 describe the contract and repeat over its instalments, so they may merge; the
  // last three belong to the single instalment and stay apart.
  for (int c = PlanStatCol::合同编号; c <= PlanStatCol::已收付金额; ++c) g->setMergeCol(c, true);
  g->setRows(2);  // the header row and one empty row, as designed
}

void FrmPlanStatistics::activated() {
  WorkWindow::maximise(this);
  if (treeBuilt_) return;
  // Set before the load, so a message box shown while loading cannot lead to a second build. A
  // failed load is not tried again on later activations.
  treeBuilt_ = true;
  WaitCursor wait;
  loadStatisticsTree(TreeView1, LoginContext(), DeptTreeOrder::ByCode);
}

void FrmPlanStatistics::Command5_Click() {
  Picture2->setVisible(!Picture2->isVisible());
  if (Picture2->isVisible()) {
    // Centred each time it opens: in a window of 1000 by 680 the panel lands at 290, 105.
    Picture2->move((width() - Picture2->width()) / 2, (height() - Picture2->height()) / 2);
    Picture2->raise();
  }
}

void FrmPlanStatistics::Command3_Click() { Picture2->hide(); }

void FrmPlanStatistics::Command1_Click() {
  if (SSTab1->currentIndex() == 0)
    统计(true);
  else if (SSTab1->currentIndex() == 1)
    统计(false);
}

// Checks the conditions first, then queries, and touches the grid only once the rows are there.
// Equal dates pass and stand for a single day.
void FrmPlanStatistics::统计(bool receipt) {
  const QStringList depts = tickedCodes(TreeView1);
  if (depts.isEmpty()) {
    Prompt::show(QStringLiteral("请选择部门!"));
    return;
  }
  // refused as the other windows refuse it, not answered by an empty grid
  if (DTPicker1->date() > DTPicker2->date()) {
    Prompt::show(QStringLiteral("统计日期的日期范围开始日期不能大于结束日期!"));
    return;
  }
  FlexGrid* g = receipt ? MSFlexGrid1 : MSFlexGrid2;
  std::optional<std::vector<QStringList>> rows;
  db::DbError e;
  {
    // The scope ends this wait cursor before an error box can appear.
    WaitCursor wait;
    rows = planStatisticsRows(receipt ? PlanSide::Receipt : PlanSide::Payment, depts, DTPicker1->date(),
                              DTPicker2->date(), &e);
  }
  if (!rows) {
    // the grid keeps its last result
    db::showError(e);
    return;
  }
  WaitCursor wait;
  // Drawing is off while the rows are replaced and must be switched on again afterwards.
  g->setRedraw(false);
  g->setDataRows(std::move(*rows));
  g->setRedraw(true);
  AutoFitColumns(g, this);
  if (receipt) Picture2->hide();
}

void FrmPlanStatistics::Command2_Click() {
  // A tab index outside 0 and 1, such as -1 for no tab, yields no grid and the click does nothing.
  FlexGrid* g = SSTab1->currentIndex() == 0 ? MSFlexGrid1 : SSTab1->currentIndex() == 1 ? MSFlexGrid2 : nullptr;
  if (!g) return;
  const QString title = g == MSFlexGrid1 ? QStringLiteral("合同收款情况统计") : QStringLiteral("合同付款情况统计");
  const QString range = QStringLiteral("统计日期范围：") + DTPicker1->date().toString(QStringLiteral("yyyy-MM-dd")) +
                        QStringLiteral("至") + DTPicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
  // The title also serves as the sheet name.
  exportStatisticsGrid(g, title, title, range);
}

void FrmPlanStatistics::Command4_Click() { WorkWindow::closeChild(this); }

void FrmPlanStatistics::Check1_Click() { setAllTicks(TreeView1, Check1->checkState() != Qt::Unchecked); }

void openPlanStatistics() {
  bool fresh = false;
  WorkWindow::showChild(WorkWindow::get<FrmPlanStatistics>(&fresh), false, fresh);
}
