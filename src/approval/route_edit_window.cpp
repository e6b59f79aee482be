/*
 * Shows a contract's route in a modal dialog and writes each addition, deletion and move to the
 * database at once through RouteEdit, then adjusts or reloads the grid. The contract number
 * travels in the window's tag and the flowed-step number in the tag of Text13; both are set before
 * the window is shown, when the tree, the grid and Check1 are loaded. A double-click in the tree
 * fills Text13, whose change loads the posts into Combo5, and Command6 adds the step from both.
 * Check1 selects between the parallel and the sequential handling when adding and deleting.
 */
#include "approval/route_edit_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "approval/route_edit_statements.h"
#include "approval/route_steps.h"
#include "common/approval_openers.h"
#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "contracts/department_rules.h"
#include "core/code_name.h"
#include "platform/prompt.h"
#include "shell/work_window.h"

namespace {

// Grid columns, in the order in which the cell lists are built. ID has width 0 and carries the
// stored key; loops over the visible columns stop at 流转方式 so that widening never reveals it.
enum Col { 序 = 0, 合同编号 = 1, 部门 = 2, 岗位 = 3, 决策权 = 4, 环节序号 = 5, 流转方式 = 6, ID = 7 };

// These texts are data as well as captions: Command6_Click compares a grid cell with k单级流转 to
// decide which number to show.
const QString k单级流转 = QStringLiteral("单级流转");
const QString k多级流转 = QStringLiteral("多级流转");
constexpr int kKeyRole = Qt::UserRole;

// For rule refusals only; database failures go through db::showError.
void refuse(const QString& text) { Prompt::show(text, Prompt::Icon::Information, executableTitle()); }

// Drawn in code, so the tree needs no image file; the tree's nodes share the one icon kept in
// ImageList1.
QIcon treePicture() {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(QColor(120, 90, 20));
  g.setBrush(QColor(240, 200, 90));
  g.drawRect(1, 4, 13, 10);
  g.drawRect(1, 2, 6, 2);
  return QIcon(p);
}

}  // namespace

FrmRouteEdit::FrmRouteEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm合同流转路径修改"));
  setWindowTitle(QStringLiteral("合同流转路径修改"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  ImageList1 = treePicture();
  buildControls();
  // Loading has to wait for the show, because open sets the tags only after the constructor has
  // finished.
  WorkWindow::activateWhenShown(
      this, [this] { activated(); }, WorkWindow::When::Shown);
}

FrmRouteEdit::~FrmRouteEdit() = default;

// The colour is also the mark that isShaded tests, so a row painted with it for another reason
// would count as flowed.
QColor FrmRouteEdit::flowedColor() { return QColor(200, 190, 250); }

void FrmRouteEdit::buildControls() {
  auto* outer = new QVBoxLayout(this);
  auto* entry = new QGridLayout;
  Label21 = new QLabel(QStringLiteral("部门"), this);
  Label21->setObjectName(QStringLiteral("Label21"));
  Text13 = new QLineEdit(this);
  Text13->setObjectName(QStringLiteral("Text13"));
  Text13->setMinimumWidth(twips::toPx(3600));
  Command3 = Controls::named<QToolButton>(this, QStringLiteral("Command3"));
  Command3->setArrowType(Qt::DownArrow);
  auto* deptBox = new QHBoxLayout;
  deptBox->setSpacing(0);
  deptBox->addWidget(Text13, 1);
  deptBox->addWidget(Command3);
  Label22 = new QLabel(QStringLiteral("岗位"), this);
  Label22->setObjectName(QStringLiteral("Label22"));
  Combo5 = new QComboBox(this);
  Combo5->setObjectName(QStringLiteral("Combo5"));
  Combo5->setEditable(true);
  // Typed text is accepted as the current post but never becomes an entry of the list.
  Combo5->setInsertPolicy(QComboBox::NoInsert);
  Combo5->setMinimumWidth(twips::toPx(3600));
  Check1 = new QCheckBox(k单级流转, this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check2 = new QCheckBox(QStringLiteral("决策权"), this);
  Check2->setObjectName(QStringLiteral("Check2"));
  entry->addWidget(Label21, 0, 0);
  entry->addLayout(deptBox, 0, 1);
  entry->addWidget(Check1, 0, 2);
  entry->addWidget(Label22, 1, 0);
  entry->addWidget(Combo5, 1, 1);
  entry->addWidget(Check2, 1, 2);
  outer->addLayout(entry);

  auto* middle = new QHBoxLayout;
  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  // The widths are in twips. The last column has no title and no width because it holds the step's
  // ID.
  MSFlexGrid1->setHeader({{QStringLiteral("序"), 500},
                          {QStringLiteral("合同编号"), 1500},
                          {QStringLiteral("部门"), 1800},
                          {QStringLiteral("岗位"), 1800},
                          {QStringLiteral("决策权"), 800},
                          {QStringLiteral("环节序号"), 900},
                          {QStringLiteral("流转方式"), 1000},
                          {QString(), 0}});
  MSFlexGrid1->setFixedCols(1);
  MSFlexGrid1->setFixedAlignment(序, FlexAlign::CenterCenter);
  for (int c = 合同编号; c <= 决策权; ++c) MSFlexGrid1->setColAlignment(c, FlexAlign::LeftCenter);
  MSFlexGrid1->setRowSelection(true);
  MSFlexGrid1->setMinimumSize(twips::toPx(9000), twips::toPx(3600));
  middle->addWidget(MSFlexGrid1, 1);
  auto* buttons = new QVBoxLayout;
  const char* const arrows[] = {"↑", "↓"};
  for (int i = 0; i < 2; ++i) {
    Command32[i] = Controls::button(this, QStringLiteral("Command32_%1").arg(i), QString::fromUtf8(arrows[i]));
    buttons->addWidget(Command32[i]);
  }
  buttons->addStretch();
  Command6 = Controls::button(this, QStringLiteral("Command6"), QStringLiteral("添加"));
  Command8 = Controls::button(this, QStringLiteral("Command8"), QStringLiteral("删除"));
  for (QPushButton* b : {Command6, Command8}) buttons->addWidget(b);
  middle->addLayout(buttons);
  outer->addLayout(middle, 1);
  // Ties the window to the layout's size hint, so it cannot be resized by hand.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // drops down under the department box, over the rest of the window
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  // The tree belongs to no layout, so it is sized here and positioned by Command3_Click when it
  // opens.
  TreeView1->resize(twips::toPx(4200), twips::toPx(4200));
  TreeView1->hide();

  connect(Command3, &QToolButton::clicked, this, &FrmRouteEdit::Command3_Click);
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { TreeView1_DblClick(); });
  connect(Text13, &QLineEdit::textChanged, this, &FrmRouteEdit::Text13_Change);
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, &FrmRouteEdit::MSFlexGrid1_Click);
  Controls::onClicked(this, {{Command6, &FrmRouteEdit::Command6_Click}, {Command8, &FrmRouteEdit::Command8_Click}});
  // Index 0 is the up arrow and 1 the down arrow; i is captured by value because the loop variable
  // is gone when the click comes.
  for (int i = 0; i < 2; ++i) connect(Command32[i], &QPushButton::clicked, this, [this, i] { Command32_Click(i); });
}

void FrmRouteEdit::open(const QString& contractNo, int flowed) {
  WorkWindow::openModal<FrmRouteEdit>(
      [&](FrmRouteEdit* w) {
        w->setTag(contractNo);
        Controls::setTag(w->Text13, QString::number(flowed));
        w->adjustSize();
      },
      {true, WorkWindow::After::Close});
}

void registerRouteEditWindow() {
  Openers::RouteEditOpen = [](const Openers::RouteEditRequest& r) { FrmRouteEdit::open(r.contractNo, r.flowed); };
}

int FrmRouteEdit::flowed() const {
  // a tag without a number protects nothing
  return Controls::tag(Text13).trimmed().toInt();
}

// Row 0 is the header, so 4 grid rows mean 3 steps, and the result is also the index of the last
// step's row.
int FrmRouteEdit::dataRows() const { return MSFlexGrid1->Rows() - 1; }

bool FrmRouteEdit::isShaded(int row) const { return MSFlexGrid1->CellBackColor(row, 序) == flowedColor(); }

void FrmRouteEdit::activated() {
  DataToTreeView();
  流转路径显示();
  db::DbError e;
  const std::optional<bool> parallel = RouteEdit::firstStepParallel(tag_, &e);
  // A missing value alone does not separate a failed query from an empty route, so the error
  // decides.
  if (e.isSet()) {
    db::showError(e);
    return;
  }
  // a contract without stored steps counts as a sequential route
  const bool on = parallel.value_or(false);
  Check1->setChecked(on);
  // Parallel steps share the number 0, which leaves the arrows nothing to exchange.
  for (QPushButton* b : Command32) b->setEnabled(!on);
}

// ---------------------------------------------------------------------------------------------
// The route grid

void FrmRouteEdit::widen(int row) {
  const QFontMetrics fm(font());
  for (int c = 序; c <= 流转方式; ++c) {
    // Adds 90 twips of margin, and columns only grow: in a column of 1500, a text of 1410 changes
    // nothing while one of 1500 widens it to 1590.
    const int w = twips::fromPx(fm.horizontalAdvance(MSFlexGrid1->TextMatrix(row, c))) + 90;
    if (w > MSFlexGrid1->ColWidth(c)) MSFlexGrid1->setColWidth(c, w);
  }
}

void FrmRouteEdit::selectRow(int row) {
  // Out-of-range rows are ignored, so callers may pass a target that no longer exists after a
  // reload.
  if (row < 1 || row > dataRows()) return;
  MSFlexGrid1->setRow(row);
  // The grid's row selection counts from the first data row, while setRow counts the header too.
  MSFlexGrid1->selectRow(row - 1);
}

void FrmRouteEdit::流转路径显示() {
  db::DbError e;
  const std::optional<QList<RouteEdit::StepRow>> rows = RouteEdit::steps(tag_, &e);
  // Emptied before the result is checked, so a failed reload leaves no outdated rows to edit.
  MSFlexGrid1->setRows(1);
  if (!rows) {
    db::showError(e);
    return;
  }
  const int f = flowed();
  MSFlexGrid1->setRedraw(false);
  for (const RouteEdit::StepRow& s : *rows) {
    // The old row count is the new row's index and also its 序: with only the header present it is
    // 1.
    const int r = MSFlexGrid1->Rows();
    MSFlexGrid1->setRows(r + 1);
    MSFlexGrid1->setRow(r);
    const QStringList cells{QString::number(r),
                            tag_,
                            s.部门编号 + QLatin1Char(' ') + s.职能部门名称,
                            s.岗位编号 + QLatin1Char(' ') + s.岗位名称,
                            s.决策权 ? QStringLiteral("有") : QStringLiteral("无"),
                            QString::number(s.环节序号),
                            s.单级流转 ? k单级流转 : k多级流转,
                            QString::number(s.id)};
    for (int c = 0; c < cells.size(); ++c) MSFlexGrid1->setTextMatrix(r, c, cells[c]);
    widen(r);
    // Shading goes by position in the grid: with f = 2, rows 1 and 2 are coloured. The statements
    // check the stored 环节序号 themselves.
    if (f >= r)
      for (int c = 序; c <= 流转方式; ++c) MSFlexGrid1->setCellBackColor(r, c, flowedColor());
  }
  MSFlexGrid1->setRedraw(true);
}

void FrmRouteEdit::MSFlexGrid1_Click() { selectRow(MSFlexGrid1->Row()); }

// ---------------------------------------------------------------------------------------------
// The department tree

QTreeWidgetItem* FrmRouteEdit::nodeOf(const QString& code) const {
  // The prefix must match the key that addNode stores, or existing nodes would not be found and
  // departments would appear twice.
  const QString key = QStringLiteral("B") + code;
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if ((*it)->data(0, kKeyRole).toString() == key) return *it;
  return nullptr;
}

// A code gets one node at most: if it is already in the tree, that node is returned where it
// stands and the given parent is ignored. A null parent means the top level.
QTreeWidgetItem* FrmRouteEdit::addNode(QTreeWidgetItem* parent, const QString& code, const QString& name) {
  if (QTreeWidgetItem* present = nodeOf(code)) return present;
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
  item->setText(0, code + QLatin1Char(' ') + name);
  item->setData(0, kKeyRole, QStringLiteral("B") + code);
  item->setIcon(0, ImageList1);
  return item;
}

void FrmRouteEdit::DataToTreeView() {
  db::DbError e;
  const std::optional<QList<RouteEdit::DeptRow>> rows = RouteEdit::treeDepartments(&e);
  TreeView1->clear();
  if (!rows) {
    db::showError(e);
    return;
  }
  for (const RouteEdit::DeptRow& d : *rows) {
    // The department may already be there as an ancestor of an earlier row, or because a second
    // parent link repeats it.
    if (nodeOf(d.code)) continue;
    if (d.parent.isEmpty()) {
      addNode(nullptr, d.code, d.name);
      continue;
    }
    // Rows come by code, so a parent may follow its child or be absent from the list because it
    // does not issue bills. If 12 lies under 30, then 30 is fetched first, 12 is hung below it,
    // and the later row for 30 is skipped.
    QTreeWidgetItem* parent = nodeOf(d.parent);
    if (!parent) {
      QString code = d.parent;
      寻找上级(code);
      parent = nodeOf(d.parent);
    }
    // an ancestor that has ended (or a loop of links) leaves the department at the top
    addNode(parent, d.code, d.name);
  }
  TreeView1->expandAll();
}

// Climbs the parent links until it meets a node already in the tree, a department without parent
// or one that is not found, then adds the nodes from the top down as the calls return.
void FrmRouteEdit::寻找上级(QString& deptCode) {
  if (nodeOf(deptCode) || looking_.contains(deptCode)) return;
  db::DbError e;
  const std::optional<RouteEdit::DeptRow> d = RouteEdit::department(deptCode, &e);
  if (e.isSet()) {
    db::showError(e);
    return;
  }
  if (!d) return;
  if (d->parent.isEmpty()) {
    addNode(nullptr, d->code, d->name);
    return;
  }
  QTreeWidgetItem* parent = nodeOf(d->parent);
  if (!parent) {
    // looking_ holds the codes on the current climb and ends a loop of links. If A lies under B
    // and B under A, the second call for A returns at once, B goes to the top and A below it.
    looking_.insert(deptCode);
    QString code = d->parent;
    寻找上级(code);
    looking_.remove(deptCode);
    parent = nodeOf(d->parent);
  }
  addNode(parent, d->code, d->name);
}

void FrmRouteEdit::Command3_Click() {
  if (TreeView1->isVisible()) {
    TreeView1->hide();
    return;
  }
  // Worked out at each opening, in this window's coordinates, because the tree is its direct
  // child.
  TreeView1->move(Text13->mapTo(this, QPoint(0, Text13->height())));
  TreeView1->show();
  // Without this, sibling controls created after the tree or raised above it could cover it.
  TreeView1->raise();
}

void FrmRouteEdit::TreeView1_DblClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  // A tree can have a current item that is not selected, so both are checked before the text is
  // taken.
  if (!node || !node->isSelected()) return;
  // Setting the text triggers Text13_Change, which loads the department's posts.
  Text13->setText(node->text(0));
  TreeView1->hide();
}

void FrmRouteEdit::Text13_Change() {
  // Cleared before anything else, so posts of the previous department cannot be picked when the
  // text is empty or the query fails.
  Combo5->clear();
  const QString text = Text13->text().trimmed();
  if (text.isEmpty()) return;
  db::DbError e;
  const std::optional<QStringList> posts = RouteEdit::posts(codeOf(Text13->text()), &e);
  if (!posts) {
    db::showError(e);
    return;
  }
  Combo5->addItems(*posts);
  // Filling an empty combo box selects its first entry; resetting it makes the user choose, and
  // Command6_Click refuses an empty post.
  Combo5->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------------------------
// Adding, deleting and moving steps

void FrmRouteEdit::Command6_Click() {
  const QString dept = Text13->text().trimmed();
  const QString post = Combo5->currentText().trimmed();
  if (dept.isEmpty()) {
    refuse(QStringLiteral("请选择部门！"));
    return;
  }
  if (post.isEmpty()) {
    refuse(QStringLiteral("请选择岗位！"));
    return;
  }
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    // Compares the displayed text against all rows, so a post already in the route is refused
    // whatever department that row has.
    if (MSFlexGrid1->TextMatrix(r, 岗位) == Combo5->currentText()) {
      refuse(QStringLiteral("此岗位信息已存在！"));
      return;
    }
  }
  const bool parallel = Check1->isChecked();
  db::DbError e;
  bool foundAfterLoss = false;
  // The new step goes to the end: with three rows it gets number 4, which addStep replaces by 0 on
  // a parallel route.
  const qint64 id = RouteEdit::addStep(tag_, codeOf(dept), codeOf(post), Check2->isChecked(), dataRows() + 1, parallel,
                                       &e, &foundAfterLoss);
  if (id < 0) {
    db::showError(e);
    return;
  }
  StoredAfterLoss::tell(foundAfterLoss);
  const int r = MSFlexGrid1->Rows();
  MSFlexGrid1->setRows(r + 1);
  // Makes the new row current, so an arrow or delete click that follows acts on it.
  MSFlexGrid1->setRow(r);
  const QString kind = r == 1 ? (parallel ? k单级流转 : k多级流转) : MSFlexGrid1->TextMatrix(1, 流转方式);
  const QStringList cells{QString::number(r),
                          tag_,
                          dept,
                          post,
                          Check2->isChecked() ? QStringLiteral("有") : QStringLiteral("无"),
                          kind == k单级流转 ? QStringLiteral("0") : QString::number(r),
                          kind,
                          QString::number(id)};
  for (int c = 0; c < cells.size(); ++c) MSFlexGrid1->setTextMatrix(r, c, cells[c]);
  widen(r);
}

void FrmRouteEdit::Command8_Click() {
  const int r = MSFlexGrid1->Row();
  if (r < 1 || r > dataRows()) return;
  bool isNumber = false;
  const qint64 id = MSFlexGrid1->TextMatrix(r, ID).toLongLong(&isNumber);
  // Without a numeric ID there is no stored step to address, so nothing is deleted.
  if (!isNumber) return;
  db::DbError e;
  bool foundAfterLoss = false;
  if (Check1->isChecked()) {
    // Tasks are matched by post code, so the code is taken out of the displayed text.
    const RouteEdit::Change c =
        RouteEdit::deleteParallel(tag_, id, codeOf(MSFlexGrid1->TextMatrix(r, 岗位)), &e, &foundAfterLoss);
    if (c != RouteEdit::Change::Done) {
      db::showError(e);
      return;
    }
    StoredAfterLoss::tell(foundAfterLoss);
    MSFlexGrid1->RemoveItem(r);
    // Only 序 is renumbered here, since parallel steps keep 环节序号 0.
    for (int k = 1; k < MSFlexGrid1->Rows(); ++k) MSFlexGrid1->setTextMatrix(k, 序, QString::number(k));
    return;
  }
  // A quick answer from what the grid shows; deleteSequential repeats the check against the stored
  // row.
  if (isShaded(r)) {
    refuse(QStringLiteral("已经流转不能删除！"));
    return;
  }
  // Sent along with the ID so that a step renumbered since the grid was loaded is refused, not
  // deleted.
  const int n = MSFlexGrid1->TextMatrix(r, 环节序号).toInt();
  switch (RouteEdit::deleteSequential(tag_, id, n, flowed(), &e, &foundAfterLoss)) {
    case RouteEdit::Change::Done:
      StoredAfterLoss::tell(foundAfterLoss);
      break;
    case RouteEdit::Change::Refused:
      // the stored step has flowed, or no longer carries the number shown: show what is stored
      refuse(QStringLiteral("已经流转不能删除！"));
      流转路径显示();
      return;
    case RouteEdit::Change::Failed:
      db::showError(e);
      return;
  }
  // Only Done gets here. The loop repeats on screen what the statement did in the table: after row
  // 2 of 4 goes, the former rows 3 and 4 show 2 and 3.
  MSFlexGrid1->RemoveItem(r);
  for (int k = 1; k < MSFlexGrid1->Rows(); ++k) {
    MSFlexGrid1->setTextMatrix(k, 序, QString::number(k));
    MSFlexGrid1->setTextMatrix(k, 环节序号, QString::number(k));
  }
}

void FrmRouteEdit::Command32_Click(int index) {
  const int r = MSFlexGrid1->Row();
  if (r < 1 || r > dataRows()) return;
  if (isShaded(r)) {
    refuse(QStringLiteral("已经流转不能改变环节序号！"));
    return;
  }
  const int n = MSFlexGrid1->TextMatrix(r, 环节序号).toInt();
  const int f = flowed();
  int target = r;
  db::DbError e;
  bool foundAfterLoss = false;
  RouteEdit::Change c = RouteEdit::Change::Done;
  if (index == 0) {
    // The first step after the flowed ones cannot move up: with f = 2 and n = 3, no statement runs
    // and row 3 stays selected. With n = 5 the step trades numbers with the row above, which must
    // carry 4.
    if (n <= f + 1) {
      target = f + 1;
    } else {
      c = RouteEdit::exchange(MSFlexGrid1->TextMatrix(r, ID).toLongLong(), n,
                              MSFlexGrid1->TextMatrix(r - 1, ID).toLongLong(), n - 1, f, &e, &foundAfterLoss);
      target = r - 1;
    }
  } else {
    // The last step has no successor: with four rows, n = 4 only selects row 4 again.
    if (n >= dataRows()) {
      target = n;
    } else {
      c = RouteEdit::exchange(MSFlexGrid1->TextMatrix(r, ID).toLongLong(), n,
                              MSFlexGrid1->TextMatrix(r + 1, ID).toLongLong(), n + 1, f, &e, &foundAfterLoss);
      target = r + 1;
    }
  }
  // A refused exchange gets no message here; the reload below shows the stored order instead.
  if (c == RouteEdit::Change::Failed) db::showError(e);
  StoredAfterLoss::tell(foundAfterLoss);
  流转路径显示();
  // Must follow the reload, which rebuilds the rows and moves the current row while filling them.
  selectRow(target);
}
