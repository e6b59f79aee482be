/*
 * Builds and fills the window of the contract summary statistics: a summary grid over a button
 * bar, a floating panel for the run's conditions and a detail panel that covers the grid. The
 * constructor creates the widgets, sets up the grid columns and then loads the trees, lists and
 * dates, each step using what the one before it made. Both trees report item changes to one
 * handler, which passes a parent's tick down to its descendants. A flag and blocked signals keep
 * ticks set by code from starting that cascade again. The panels stay outside the main layout, so
 * every resize places them by hand.
 */
#include "statistics/summary_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/openers.h"
#include "common/twips.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/work_window.h"
#include "statistics/statistics_export.h"
#include "statistics/statistics_tree.h"
#include "statistics/summary_window_internal.h"

namespace {

// Placed by fixed coordinates inside the parent, with no layout involved; the parent owns the
// label and deletes it.
QLabel* label(QWidget* parent, const QString& text, const QRect& at) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(at);
  return l;
}

// The tree itself has no tick boxes; Qt draws one only for an item that has been given a check
// state, which is the job of the code that fills the tree.
QTreeWidget* tickTree(QWidget* parent, const char* name) {
  auto* t = new QTreeWidget(parent);
  t->setObjectName(QLatin1String(name));
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  return t;
}

QDateEdit* picker(QWidget* parent, const char* name) { return Controls::datePicker(parent, QLatin1String(name)); }

// The small "…" button that sits over a grid cell.
QPushButton* cellButton(QWidget* parent, const char* name) {
  // Both callers pass a grid's viewport as parent, so the button's position is in the same
  // coordinates as the visible cells and it is clipped to them. It starts hidden.
  QPushButton* b = Controls::button(parent, name, QStringLiteral("…"));
  b->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(158, 182, 206); font-family: \"黑体\"; }"));
  b->hide();
  return b;
}

// Clearing first also drops the selection, so nothing picked before a refill stays picked.
void fillList(QListWidget* list, const QStringList& items) {
  list->clear();
  list->addItems(items);
}

}  // namespace

// The order is fixed: setUpGrids and load use the widget pointers without testing them, so
// buildControls has to come first.
FrmContractSummary::FrmContractSummary(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frm合同汇总统计"));
  setWindowTitle(QStringLiteral("合同汇总统计"));
  buildControls();
  setUpGrids();
  load();
}

FrmContractSummary::~FrmContractSummary() = default;

// Creates every widget and then connects the clicks. The two panels are children of the window but
// are not added to `main`, so they float over the grid instead of taking space in the column.
void FrmContractSummary::buildControls() {
  resize(1000, 680);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, twips::toPx(45), twips::toPx(100), 0);
  main->setSpacing(3);

  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  // Stretch 1 gives the grid all the spare height; the button bar and the status bar keep their
  // own.
  main->addWidget(MSFlexGrid1, 1);

  Frame3 = new QWidget(this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  auto* bar = new QHBoxLayout(Frame3);
  bar->setContentsMargins(0, 2, twips::toPx(200), 2);
  bar->setSpacing(twips::toPx(200));
  bar->addStretch(1);
  Command1 = Controls::button(Frame3, "Command1", QStringLiteral("统计条件"));
  Command3 = Controls::button(Frame3, "Command3", QStringLiteral("输出到Excel"));
  Command2 = Controls::button(Frame3, "Command2", QStringLiteral("退出"));
  for (QPushButton* b : {Command1, Command3, Command2}) bar->addWidget(b);
  main->addWidget(Frame3);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // The array counts from 0 and the object names from 1, so Panel[1] is "StatusBar1_Panel2". Only
  // the first panel stretches, which pushes the second to the right edge.
  for (int i = 0; i < 2; ++i) {
    Panel[size_t(i)] = new QLabel(StatusBar1);
    Panel[size_t(i)]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
    StatusBar1->addWidget(Panel[size_t(i)], i == 0 ? 1 : 0);
  }
  main->addWidget(StatusBar1);

  // Needs MSFlexGrid1 to exist already, as its viewport becomes the parent.
  Command5 = cellButton(MSFlexGrid1->viewport(), "Command5");
  buildPanel();
  buildDetailPanel();

  // The button pointers are read when this list is built, so it has to stand after the buttons are
  // created. The panels connect their own buttons in their build methods.
  Controls::onClicked(this, {{Command1, &FrmContractSummary::Command1_Click},
                             {Command3, &FrmContractSummary::Command3_Click},
                             {Command2, &FrmContractSummary::Command2_Click},
                             {Command5, &FrmContractSummary::Command5_Click}});
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { MSFlexGrid1_Click(); });
}

// The panel has a fixed size of 780 by 550 and its children sit at fixed coordinates within it, so
// moving one control means checking its neighbours by hand. It is built hidden, and layOutPanels
// centres it.
void FrmContractSummary::buildPanel() {
  Picture7 = new QFrame(this);
  Picture7->setObjectName(QStringLiteral("Picture7"));
  Picture7->setFrameShape(QFrame::Panel);
  Picture7->setFrameShadow(QFrame::Raised);
  Picture7->setAutoFillBackground(true);
  Picture7->setFixedSize(780, 550);
  QWidget* p = Picture7;

  label(p, QStringLiteral("部门列表："), QRect(12, 8, 120, 22));
  Check1 = Controls::named<QCheckBox>(p, "Check1", QStringLiteral("全部"));
  Check1->setGeometry(200, 8, 60, 22);
  TreeView1 = tickTree(p, "TreeView1");
  TreeView1->setGeometry(12, 34, 250, 300);
  label(p, QStringLiteral("合同类别列表："), QRect(274, 8, 140, 22));
  Check2 = Controls::named<QCheckBox>(p, "Check2", QStringLiteral("全部"));
  Check2->setGeometry(462, 8, 60, 22);
  TreeView2 = tickTree(p, "TreeView2");
  TreeView2->setGeometry(274, 34, 250, 300);
  Check4 = Controls::named<QCheckBox>(p, "Check4", QStringLiteral("下级联动"));
  Check4->setGeometry(540, 34, 120, 24);
  // Set before any connection is made, so the cascade to lower levels is on from the start.
  Check4->setChecked(true);

  Frame1 = new QGroupBox(QStringLiteral("汇总类型"), p);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(540, 70, 226, 130);
  // The three options share Frame1 as parent, and that is what makes them exclude one another; a
  // button with another parent would fall out of the group.
  Option1 = new QRadioButton(QStringLiteral("按部门"), Frame1);
  Option1->setObjectName(QStringLiteral("Option1"));
  Option1->setGeometry(14, 26, 190, 24);
  Option2 = new QRadioButton(QStringLiteral("按对方单位"), Frame1);
  Option2->setObjectName(QStringLiteral("Option2"));
  Option2->setGeometry(14, 58, 190, 24);
  Option3 = new QRadioButton(QStringLiteral("按合同类别"), Frame1);
  Option3->setObjectName(QStringLiteral("Option3"));
  Option3->setGeometry(14, 90, 190, 24);
  // Matches the default kind of SummaryFilter and the fallback in chosenKind.
  Option1->setChecked(true);

  Check3 = Controls::named<QCheckBox>(p, "Check3", QStringLiteral("合同状态"));
  Check3->setGeometry(12, 350, 92, 24);
  Text3 = new QLineEdit(p);
  Text3->setObjectName(QStringLiteral("Text3"));
  Text3->setReadOnly(true);
  Text3->setGeometry(108, 350, 560, 24);
  Command14 = Controls::button(p, "Command14", QStringLiteral("…"));
  Command14->setGeometry(672, 350, 32, 24);
  Check7 = Controls::named<QCheckBox>(p, "Check7", QStringLiteral("对方单位"));
  Check7->setGeometry(12, 384, 92, 24);
  Text1 = new QLineEdit(p);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setReadOnly(true);
  Text1->setGeometry(108, 384, 560, 24);
  Command12 = Controls::button(p, "Command12", QStringLiteral("…"));
  Command12->setGeometry(672, 384, 32, 24);
  Check6 = Controls::named<QCheckBox>(p, "Check6", QStringLiteral("起始日期"));
  Check6->setGeometry(12, 418, 92, 24);
  DTPicker1 = picker(p, "DTPicker1");
  DTPicker1->setGeometry(108, 418, 150, 24);
  label(p, QStringLiteral("至"), QRect(266, 418, 20, 24));
  DTPicker2 = picker(p, "DTPicker2");
  DTPicker2->setGeometry(290, 418, 150, 24);
  Check9 = Controls::named<QCheckBox>(p, "Check9", QStringLiteral("终止日期"));
  Check9->setGeometry(12, 452, 92, 24);
  DTPicker3 = picker(p, "DTPicker3");
  DTPicker3->setGeometry(108, 452, 150, 24);
  label(p, QStringLiteral("至"), QRect(266, 452, 20, 24));
  DTPicker4 = picker(p, "DTPicker4");
  DTPicker4->setGeometry(290, 452, 150, 24);
  // The condition boxes start unticked, so their fields, buttons and date pickers start disabled
  // to agree with them.
  for (QWidget* w : {static_cast<QWidget*>(Text3), static_cast<QWidget*>(Text1)}) w->setEnabled(false);
  for (QWidget* w : {Command14, Command12}) w->setEnabled(false);
  for (QDateEdit* d : {DTPicker1, DTPicker2, DTPicker3, DTPicker4}) d->setEnabled(false);

  Command10 = Controls::button(p, "Command10", QStringLiteral("确定"));
  Command10->setGeometry(570, 500, 90, 30);
  Command9 = Controls::button(p, "Command9", QStringLiteral("关闭"));
  Command9->setGeometry(670, 500, 90, 30);

  // the status panel and the counterparty panel open over the trees
  Frame4 = new QGroupBox(QStringLiteral("选择合同状态"), p);
  Frame4->setObjectName(QStringLiteral("Frame4"));
  // Without a filled background the trees underneath would show through. Being created after the
  // trees, this frame and Frame2 are stacked above them.
  Frame4->setAutoFillBackground(true);
  Frame4->setFixedSize(300, 300);
  List1 = new QListWidget(Frame4);
  List1->setObjectName(QStringLiteral("List1"));
  // In this mode a plain click toggles one item and leaves the others as they are, and selectAll
  // can pick the whole list.
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  List1->setGeometry(10, 24, 280, 222);
  Check5 = Controls::named<QCheckBox>(Frame4, "Check5", QStringLiteral("全选"));
  Check5->setGeometry(10, 256, 80, 26);
  Command11 = Controls::button(Frame4, "Command11", QStringLiteral("确定"));
  Command11->setGeometry(118, 254, 80, 30);
  Command13 = Controls::button(Frame4, "Command13", QStringLiteral("取消"));
  Command13->setGeometry(208, 254, 80, 30);
  Frame4->hide();

  Frame2 = new QGroupBox(QStringLiteral("选择对方单位"), p);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame2->setAutoFillBackground(true);
  Frame2->setFixedSize(380, 320);
  label(Frame2, QStringLiteral("模糊查找："), QRect(10, 26, 80, 24));
  Text2 = new QLineEdit(Frame2);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setGeometry(92, 26, 278, 24);
  // Sends the events of Text2 through this window's eventFilter before the line edit handles them.
  Text2->installEventFilter(this);
  List2 = new QListWidget(Frame2);
  List2->setObjectName(QStringLiteral("List2"));
  List2->setSelectionMode(QAbstractItemView::MultiSelection);
  List2->setGeometry(10, 58, 360, 216);
  Command6 = Controls::button(Frame2, "Command6", QStringLiteral("确定"));
  Command6->setGeometry(290, 280, 80, 30);
  Frame2->hide();
  Picture7->hide();

  // `clicked` comes only from the user, so setting 全部 from code leaves the ticks in the tree
  // alone.
  connect(Check1, &QCheckBox::clicked, this, [this](bool on) { setAllTicks(TreeView1, on); });
  connect(Check2, &QCheckBox::clicked, this, [this](bool on) { setAllTicks(TreeView2, on); });
  connect(Check3, &QCheckBox::clicked, this, [this] { Check3_Click(); });
  connect(Check7, &QCheckBox::clicked, this, [this] { Check7_Click(); });
  // Unlike `clicked`, `toggled` also reports a change made by code, so the two pickers follow the
  // box however it is set.
  connect(Check6, &QCheckBox::toggled, this, [this](bool on) {
    DTPicker1->setEnabled(on);
    DTPicker2->setEnabled(on);
  });
  connect(Check9, &QCheckBox::toggled, this, [this](bool on) {
    DTPicker3->setEnabled(on);
    DTPicker4->setEnabled(on);
  });
  connect(Check5, &QCheckBox::clicked, this, [this](bool on) {
    if (on)
      List1->selectAll();
    else
      List1->clearSelection();
  });
  Controls::onClicked(this, {{Command14, &FrmContractSummary::Command14_Click},
                             {Command11, &FrmContractSummary::Command11_Click},
                             {Command13, &FrmContractSummary::Command13_Click},
                             {Command12, &FrmContractSummary::Command12_Click},
                             {Command6, &FrmContractSummary::Command6_Click}});
  // textChanged also fires when code sets the text, not just on typing.
  connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
  Controls::onClicked(
      this, {{Command10, &FrmContractSummary::Command10_Click}, {Command9, &FrmContractSummary::Command9_Click}});
}

// Built after Picture7, so it lies above that panel where both are visible. It has a layout of its
// own and takes its outer size from layOutPanels.
void FrmContractSummary::buildDetailPanel() {
  Picture2 = new QFrame(this);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setFrameShape(QFrame::Panel);
  Picture2->setAutoFillBackground(true);
  auto* v = new QVBoxLayout(Picture2);
  v->setContentsMargins(1, 1, 0, 4);
  v->setSpacing(1);
  Label6 = new QLabel(QStringLiteral("合同汇总统计明细"), Picture2);
  Label6->setObjectName(QStringLiteral("Label6"));
  v->addWidget(Label6);
  MSFlexGrid2 = new FlexGrid(Picture2);
  MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
  v->addWidget(MSFlexGrid2, 1);
  // Created without a parent; addLayout below hands it to `v`, which then owns it.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, twips::toPx(200), twips::toPx(200), 0);
  row->setSpacing(twips::toPx(200));
  row->addStretch(1);
  Command8 = Controls::button(Picture2, "Command8", QStringLiteral("导出明细"));
  Command4 = Controls::button(Picture2, "Command4", QStringLiteral("关闭"));
  row->addWidget(Command8);
  row->addWidget(Command4);
  v->addLayout(row);
  Command7 = cellButton(MSFlexGrid2->viewport(), "Command7");
  Picture2->hide();

  Controls::onClicked(this, {{Command7, &FrmContractSummary::Command7_Click},
                             {Command8, &FrmContractSummary::Command8_Click},
                             {Command4, &FrmContractSummary::Command4_Click}});
  connect(MSFlexGrid2, &FlexGrid::gridClicked, this, [this] { MSFlexGrid2_Click(); });
  connect(MSFlexGrid2, &FlexGrid::gridDoubleClicked, this, [this] { MSFlexGrid2_DblClick(); });
}

// Column widths are in twips. The order of the headers has to follow SummaryCol and DetailCol,
// because the alignments are set through those constants.
void FrmContractSummary::setUpGrids() {
  FlexGrid* g = MSFlexGrid1;
  g->setFixedCols(0);
  // Column 2 is headed for the default kind, 按部门; summaryGroupHeader has the text for the other
  // kinds.
  g->setHeader({{QStringLiteral("序"), 500},
                {QStringLiteral("合同类别"), 1200},
                {QStringLiteral("职能部门名称"), 3000},
                {QStringLiteral("合同数量"), 1100},
                {QStringLiteral("合同金额"), 1800},
                {QStringLiteral("明细   "), 800}});
  g->setFixedAlignment(SummaryCol::序, FlexAlign::CenterCenter);
  g->setColAlignment(SummaryCol::合同类别, FlexAlign::LeftCenter);
  g->setColAlignment(SummaryCol::名称, FlexAlign::LeftCenter);
  g->setColAlignment(SummaryCol::合同数量, FlexAlign::RightCenter);
  g->setColAlignment(SummaryCol::合同金额, FlexAlign::RightCenter);
  g->setColAlignment(SummaryCol::明细, FlexAlign::CenterCenter);

  FlexGrid* d = MSFlexGrid2;
  d->setFixedCols(1);
  // Thirteen columns, one for each cell of a row from detailGridRows; a column added here needs a
  // cell there.
  d->setHeader({{QStringLiteral("序"), 500},
                {QStringLiteral("合同类别  "), 1200},
                {QStringLiteral("职能部门名称  "), 2400},
                {QStringLiteral("合同编号  "), 1500},
                {QStringLiteral("合同名称"), 2400},
                {QStringLiteral("合同类型"), 1400},
                {QStringLiteral("对方单位"), 2400},
                {QStringLiteral("合同起始日期"), 1300},
                {QStringLiteral("合同签订日期  "), 1300},
                {QStringLiteral("合同终止日期  "), 1300},
                {QStringLiteral("合同状态  "), 1000},
                {QStringLiteral("合同金额  "), 1400},
                {QStringLiteral("明细   "), 800}});
  d->setFixedAlignment(DetailCol::序, FlexAlign::CenterCenter);
  // Puts every column after the first to the left; the three calls below then override single
  // columns, so they have to stay after the loop.
  for (int c = DetailCol::合同类别; c < DetailCol::Count; ++c) d->setColAlignment(c, FlexAlign::LeftCenter);
  d->setColAlignment(DetailCol::合同类型, FlexAlign::General);
  d->setColAlignment(DetailCol::合同金额, FlexAlign::RightCenter);
  d->setColAlignment(DetailCol::明细, FlexAlign::CenterCenter);
  // Columns 1 and 2 hold the category and a name in both grids, so both grids get the same merge
  // setting for them.
  for (FlexGrid* grid : {g, d}) {
    grid->setMergeCol(1, true);
    grid->setMergeCol(2, true);
  }
}

// Fills the trees, lists and dates once, at construction. A failed query shows its message and
// ends the method, so the steps after it do not run: if the states fail, the dates, the type tree,
// the counterparties and the user's status text stay unset.
void FrmContractSummary::load() {
  const LoginContextT& login = LoginContext();
  Picture7->hide();
  Frame2->hide();
  // `right_` has to be set before 合同类型列表 runs, which passes it on as the company-wide right. The
  // department tree is filled before its signal is connected, so filling it starts no cascade.
  right_ = loadStatisticsTree(TreeView1, login, DeptTreeOrder::ByCodeLength);
  connect(TreeView1, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int) { treeTicked(TreeView1, item); });
  connect(TreeView2, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int) { treeTicked(TreeView2, item); });

  db::DbError e;
  const std::optional<QStringList> states = contractStates(&e);
  if (!states) {
    Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
    return;
  }
  fillList(List1, *states);
  // Read once, so all four pickers agree even if midnight passes meanwhile. Opened on 17 May, both
  // ranges run from 1 May to 17 May.
  const QDate today = QDate::currentDate();
  DTPicker1->setDate(QDate(today.year(), today.month(), 1));
  DTPicker3->setDate(QDate(today.year(), today.month(), 1));
  DTPicker2->setDate(today);
  DTPicker4->setDate(today);
  合同类型列表();
  const std::optional<QStringList> names = counterparties(QString(), &e);
  if (!names) {
    Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
    return;
  }
  fillList(List2, *names);
  Panel[1]->setText(QLatin1Char(' ') + login.DeptName + QLatin1Char(' ') + login.UserName);
}

void FrmContractSummary::activated() { WorkWindow::maximise(this); }

// Rebuilds the type tree under two fixed roots, receipt and payment. Its itemChanged signal is
// already connected when load calls this, so the flag and the block keep the new items' check
// states away from treeTicked.
void FrmContractSummary::合同类型列表() {
  programTicks_ = true;
  // Keeps the earlier blocking state and restores it at the end, so a caller that had already
  // blocked the tree finds it still blocked.
  const bool blocked = TreeView2->blockSignals(true);
  TreeView2->clear();
  auto add = [this](QTreeWidgetItem* parent, const QString& key, const QString& text) {
    QTreeWidgetItem* item = addDeptNode(TreeView2, parent, key, text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
  };
  QTreeWidgetItem* receipt = add(nullptr, SummaryWindowTexts::kReceiptRoot, ContractCategory::收款合同);
  QTreeWidgetItem* payment = add(nullptr, SummaryWindowTexts::kPaymentRoot, ContractCategory::付款合同);
  db::DbError e;
  const std::optional<std::vector<SummaryType>> types = summaryTypes(right_, LoginContext().DeptCode, &e);
  // There is no early return here: the two roots stay without children, and the signals and the
  // flag are still restored below.
  if (!types) {
    Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
  } else {
    // Any category other than 收款合同 goes under the payment root. The key is "T" and the trimmed
    // code, so "0102 " gives "T0102", while the shown text is made from the code as read.
    for (const SummaryType& t : *types)
      add(t.category == ContractCategory::收款合同 ? receipt : payment, QStringLiteral("T") + t.code.trimmed(),
          codeNameText(t.code, t.name));
  }
  TreeView2->blockSignals(blocked);
  programTicks_ = false;
}

// Works downwards only: ticking or unticking a child leaves its parent as it was. With 下级联动 off,
// or on an item without children, the change stays with that item.
void FrmContractSummary::treeTicked(QTreeWidget* tree, QTreeWidgetItem* item) {
  // only the user's ticks cascade: the program's own (全部, the cascade) come here blocked
  if (programTicks_ || !item || !Check4->isChecked() || item->childCount() == 0) return;
  子节点联动(item, tree);
}

// Copies the node's check state to all its descendants, using a stack instead of recursion. The
// node itself is not changed.
void FrmContractSummary::子节点联动(QTreeWidgetItem* node, QTreeWidget* tree) {
  if (!node || !tree) return;
  programTicks_ = true;
  const bool blocked = tree->blockSignals(true);
  const Qt::CheckState state = node->checkState(0);
  // depth-first: each child takes the node's tick, then passes it on to its own children
  std::vector<QTreeWidgetItem*> pending{node};
  // Children are pushed last to first, so the first one is popped first. For A with children B and
  // C, and D under B: C and B are set and pushed, B is popped and sets D, then D and C are popped
  // and have no children left to set.
  while (!pending.empty()) {
    QTreeWidgetItem* n = pending.back();
    pending.pop_back();
    for (int i = n->childCount() - 1; i >= 0; --i) {
      n->child(i)->setCheckState(0, state);
      pending.push_back(n->child(i));
    }
  }
  tree->blockSignals(blocked);
  // One repaint is requested for the whole tree after all the ticks are set.
  tree->viewport()->update();
  programTicks_ = false;
}

// Sets each visible column to its widest text plus `dblIncWidth` and a fixed 200 twips. A text of
// 900 twips with an increment of 100 gives 1200. The increment loses its fraction, and the unnamed
// bool has no effect.
void FrmContractSummary::AdjustColWidth(QWidget* frmCur, FlexGrid* gridCur, bool, double dblIncWidth) {
  if (!gridCur) return;
  std::vector<int> columns;
  // A width of 0 marks a hidden column; leaving it out keeps it hidden, since the padding alone
  // would make it visible.
  for (int c = 0; c < gridCur->Cols(); ++c)
    if (gridCur->ColWidth(c) != 0) columns.push_back(c);
  // Measured in the window's font when a window is given, otherwise in the grid's own. px[i]
  // belongs to columns[i], not to grid column i.
  const std::vector<int> px = widestTextsPx(gridCur, frmCur ? frmCur->font() : gridCur->font(), columns);
  for (size_t i = 0; i < columns.size(); ++i)
    gridCur->setColWidth(columns[i], twips::fromPx(px[i]) + int(dblIncWidth) + 200);
}

// Option1 is not tested: with neither of the others checked the answer is 按部门.
SummaryKind FrmContractSummary::chosenKind() const {
  if (Option2->isChecked()) return SummaryKind::按对方单位;
  if (Option3->isChecked()) return SummaryKind::按合同类别;
  return SummaryKind::按部门;
}

// --- exports, closing, layout ---------------------------------------------------------------

void FrmContractSummary::Command3_Click() {
  exportStatisticsGrid(MSFlexGrid1, QStringLiteral("合同汇总统计"), QStringLiteral("合同汇总统计"));
}

void FrmContractSummary::Command8_Click() {
  // The button over the cell goes first, and nothing in this method shows it again.
  Command7->hide();
  exportStatisticsGrid(MSFlexGrid2, QStringLiteral("合同汇总统计明细"), QStringLiteral("合同汇总统计明细"));
}

// Only hides the panel, which uncovers the summary grid; the detail grid keeps its rows.
void FrmContractSummary::Command4_Click() { Picture2->hide(); }

void FrmContractSummary::Command2_Click() { WorkWindow::closeChild(this); }

// Centres the condition panel: in a window of 1000 by 680 it goes to (110, 65). In a window
// smaller than the panel the offsets turn negative and its edges are cut off evenly, as at width
// 700, where x is -40.
void FrmContractSummary::layOutPanels() {
  Picture7->move((width() - Picture7->width()) / 2, (height() - Picture7->height()) / 2);
  // the detail panel covers the summary grid and its button bar
  const QRect grid = MSFlexGrid1->geometry();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a grid top of 3 and a bar
  // bottom of 640 give a height of 638. Both rectangles are in this window's coordinates, as the
  // grid and the bar are its direct children.
  Picture2->setGeometry(grid.left(), grid.top(), grid.width(), Frame3->geometry().bottom() - grid.top() + 1);
}

// Qt applies the main layout before it delivers this event, so layOutPanels reads the new grid
// geometry. The test covers a resize that arrives before the panels are built.
void FrmContractSummary::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (Picture7) layOutPanels();
}

void openContractSummary() {
  bool fresh = false;
  WorkWindow::showChild(WorkWindow::get<FrmContractSummary>(&fresh), fresh, fresh);
}
