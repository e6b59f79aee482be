/*
 * Lets the user edit and file the countersign route of one contract in a modal dialog.
 * CountersignOpen fills the department tree and the contract texts, and showing the dialog
 * triggers activated, which proposes steps from the contract type. From then on the grid itself
 * holds the route: the handlers read and rewrite its cells, and the caption of Command1 decides
 * whether a click adds a step or changes the chosen one. Command3_Click turns the rows into steps,
 * files them through RouteFiling and reports through the callbacks that CountersignOpen set.
 */
#include "approval/countersign_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "approval/route_steps.h"
#include "common/contract_events.h"
#include "common/flex_grid.h"
#include "common/layout.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "contracts/department_rules.h"
#include "core/code_name.h"
#include "db/connection.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

namespace {

// The two captions of Command1 double as its mode: Command1_Click compares the text with k添加 to
// tell adding from changing.
const QString k添加 = QStringLiteral("添加");
const QString k修改确定 = QStringLiteral("修改确定");
// Ends the holder's name in the department head's step; isHeadRow recognises that step by this
// ending alone.
const QString k主管 = QStringLiteral("[主管]");
const QString k有 = QStringLiteral("有");

// Column numbers of the route grid, in the order of the headers in buildControls. Command5_Click
// relies on 序 coming first, as it swaps the columns from 部门 to 决策权.
enum Col { 序 = 0, 部门 = 1, 岗位 = 2, 员工姓名 = 3, 决策权 = 4 };

// Moves the grid's current row and its visible selection together. setRow counts the header while
// selectRow does not, so with one header row grid row 3 is selection row 2.
void selectGridRow(FlexGrid* g, int r) {
  g->setRow(r);
  g->selectRow(r - g->FixedRows());
}

// The holder's name in a post entry "code name [holder]".
QString holderOf(const QString& entry) {
  // The last brackets are taken, so earlier ones in the post name are ignored: "A1 X [Y]" has them
  // at 5 and 7, and mid(6, 1) gives "Y". A missing or reversed pair gives a null text.
  const qsizetype open = entry.lastIndexOf(QLatin1Char('['));
  const qsizetype close = entry.lastIndexOf(QLatin1Char(']'));
  if (open < 0 || close < open) return QString();
  return entry.mid(open + 1, close - open - 1);
}

}  // namespace

FrmCountersignSubmit::FrmCountersignSubmit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm合同会签提交处理"));
  // a single blank on purpose: an empty title would show the program's name instead
  setWindowTitle(QStringLiteral(" "));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  buildControls();
  // The proposal waits until the dialog is shown, since activated reads the type name that
  // CountersignOpen puts in after construction.
  WorkWindow::activateWhenShown(
      this, [this] { activated(); }, WorkWindow::When::Shown);
}

FrmCountersignSubmit::~FrmCountersignSubmit() = default;

void FrmCountersignSubmit::buildControls() {
  auto* outer = new QVBoxLayout(this);

  auto* head = new QGridLayout;
  const char* const labels[] = {"合同编号", "合同名称", "合同类型"};
  for (int i = 0; i < 3; ++i) {
    Text1[i] = new QLineEdit(this);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    Text1[i]->setReadOnly(true);
    head->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), i, 0);
    head->addWidget(Text1[i], i, 1);
  }
  outer->addLayout(head);

  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("部门"), this));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  TreeView1->setMinimumSize(twips::toPx(3600), twips::toPx(4200));
  left->addWidget(TreeView1, 1);
  middle->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* entry = new QHBoxLayout;
  entry->addWidget(new QLabel(QStringLiteral("岗位"), this));
  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setMinimumWidth(twips::toPx(3600));
  entry->addWidget(Combo1, 1);
  Check1 = new QCheckBox(QStringLiteral("决策权"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  entry->addWidget(Check1);
  Command1 = Controls::button(this, QStringLiteral("Command1"), k添加);
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("删除"));
  entry->addWidget(Command1);
  entry->addWidget(Command2);
  right->addLayout(entry);

  auto* order = new QHBoxLayout;
  order->addWidget(new QLabel(QStringLiteral("流转路径"), this));
  order->addStretch();
  Check2 = new QCheckBox(QStringLiteral("平行会签"), this);
  Check2->setObjectName(QStringLiteral("Check2"));
  order->addWidget(Check2);
  order->addWidget(new QLabel(QStringLiteral("次序调整"), this));
  const char* const arrows[] = {"↑", "↓"};
  for (int i = 0; i < 2; ++i) {
    Command5[i] = Controls::button(this, QStringLiteral("Command5_%1").arg(i), QString::fromUtf8(arrows[i]));
    Command5[i]->setEnabled(false);
    order->addWidget(Command5[i]);
  }
  right->addLayout(order);

  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setMinimumSize(twips::toPx(7800), twips::toPx(3600));
  // widths from the header texts, with room for the steps' texts
  const QFontMetrics fm(font());
  const std::pair<const char*, int> headers[] = {{"序", 0}, {"部门", 23}, {"岗位", 20}, {"员工姓名", 5}, {"决策权", 0}};
  std::vector<std::pair<QString, int>> columns;
  // The number is how many blanks are added to the header before measuring, so 部门 is as wide as
  // its two characters plus 23 blanks, plus 120 twips.
  for (const auto& [text, blanks] : headers) {
    const QString header = QString::fromUtf8(text);
    // plus the cell's margins, so that the header text itself is not cut
    columns.emplace_back(header, twips::fromPx(fm.horizontalAdvance(header + QString(blanks, QLatin1Char(' ')))) + 120);
  }
  MSFlexGrid1->setHeader(columns);
  MSFlexGrid1->setFixedCols(1);
  for (int c = 0; c < 4; ++c) {
    MSFlexGrid1->setColAlignment(c, FlexAlign::LeftCenter);
    MSFlexGrid1->setFixedAlignment(c, FlexAlign::LeftCenter);
  }
  MSFlexGrid1->setColAlignment(决策权, FlexAlign::CenterCenter);
  MSFlexGrid1->setFixedAlignment(决策权, FlexAlign::CenterCenter);
  MSFlexGrid1->setRowSelection(true);
  right->addWidget(MSFlexGrid1, 1);
  middle->addLayout(right, 1);
  outer->addLayout(middle, 1);

  auto* bar = new QHBoxLayout;
  bar->addStretch();
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("提交确定"));
  Command4 = Controls::button(this, QStringLiteral("Command4"), QStringLiteral("退出"));
  bar->addWidget(Command3);
  bar->addWidget(Command4);
  outer->addLayout(bar);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // itemClicked reports clicks, not setCurrentItem, so marking the department in MSFlexGrid1_Click
  // does not reload the posts and lose the one just selected.
  connect(TreeView1, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node, int) { TreeView1_NodeClick(node); });
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, &FrmCountersignSubmit::MSFlexGrid1_Click);
  Controls::onClicked(this, {{Command1, &FrmCountersignSubmit::Command1_Click},
                             {Command2, &FrmCountersignSubmit::Command2_Click},
                             {Command3, &FrmCountersignSubmit::Command3_Click},
                             {Command4, &FrmCountersignSubmit::Command4_Click}});
  for (int i = 0; i < 2; ++i) connect(Command5[i], &QPushButton::clicked, this, [this, i] { Command5_Click(i); });
  // setChecked does not emit clicked, which is why activated calls Check2_Click itself after
  // ticking the box.
  connect(Check2, &QCheckBox::clicked, this, &FrmCountersignSubmit::Check2_Click);
}

FrmCountersignSubmit::Answer FrmCountersignSubmit::CountersignOpen(const DeptNodes& departments,
                                                                   const QString& contractNo,
                                                                   const QString& contractName,
                                                                   const QString& typeName) {
  FrmCountersignSubmit* opened = WorkWindow::get<FrmCountersignSubmit>(nullptr);
  opened->setTag(QStringLiteral("合同信息"));
  fillDeptTree(opened->TreeView1, departments);
  // The texts go in before run, because activated looks up the type by Text1[2].
  opened->Text1[0]->setText(contractNo);
  opened->Text1[1]->setText(contractName);
  opened->Text1[2]->setText(typeName);
  opened->adjustSize();
  // told before the dialog closes, which may destroy it
  Answer answer = Answer::Closed;
  // Both callbacks write to a local variable by reference, so they must not outlive this call;
  // they are cleared below if the dialog still exists.
  opened->routeFiled = [&answer] { answer = Answer::Filed; };
  opened->submittedElsewhere = [&answer] { answer = Answer::SubmittedElsewhere; };
  // The QPointer turns null if the dialog is destroyed while it runs, so opened must not be used
  // after this line.
  const QPointer<FrmCountersignSubmit> w = WorkWindow::run(opened, {true, WorkWindow::After::Close});
  if (w) {
    w->routeFiled = {};
    w->submittedElsewhere = {};
  }
  // unloaded, however it was closed: the next opening starts afresh
  WorkWindow::unload(w, WorkWindow::After::Close);
  return answer;
}

int FrmCountersignSubmit::stepRows() const { return MSFlexGrid1->Rows() - 1; }

// Adds a row at the bottom and numbers it by position: with just the header present Rows() is 1,
// so the first step lands in row 1 with number 1, or 0 while Check2 is ticked. Check2 must
// therefore be set before steps are added, as activated does.
void FrmCountersignSubmit::appendStep(const QString& dept, const QString& post, const QString& holder, bool decision) {
  const int r = MSFlexGrid1->Rows();
  MSFlexGrid1->setRows(r + 1);
  MSFlexGrid1->setTextMatrix(r, 序, Check2->isChecked() ? QStringLiteral("0") : QString::number(r));
  MSFlexGrid1->setTextMatrix(r, 部门, dept);
  MSFlexGrid1->setTextMatrix(r, 岗位, post);
  MSFlexGrid1->setTextMatrix(r, 员工姓名, holder);
  MSFlexGrid1->setTextMatrix(r, 决策权, decision ? k有 : QString());
}

void FrmCountersignSubmit::renumber() {
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r)
    MSFlexGrid1->setTextMatrix(r, 序, Check2->isChecked() ? QStringLiteral("0") : QString::number(r));
}

void FrmCountersignSubmit::setOrderButtons(bool on) {
  for (QPushButton* b : Command5) b->setEnabled(on);
}

bool FrmCountersignSubmit::isHeadRow(int row) const { return MSFlexGrid1->TextMatrix(row, 员工姓名).endsWith(k主管); }

// ---------------------------------------------------------------------------------------------
// Route proposal

void FrmCountersignSubmit::activated() {
  WaitCursor wait;
  const QString typeName = Text1[2]->text();
  // One row is read, so among types of the same name the lowest 合同类型编号 wins.
  db::Query type(
      QStringLiteral("SELECT 合同类型编号, 单级流转, 部门主管审批 FROM 合同类型 WHERE 合同类型 = ? "
                     "ORDER BY 合同类型编号"));
  type.bind(typeName);
  if (!type.exec()) {
    db::showError(type.error());
    return;
  }
  MSFlexGrid1->setRows(1);
  // Painting stays off while rows are added, so each early return below has to turn it on again
  // first.
  MSFlexGrid1->setRedraw(false);
  bool head = false;
  QString typeCode;
  const bool found = type.next();
  if (!found) {
    // An unknown type is treated as parallel, with neither a head step nor stored steps.
    Check2->setChecked(true);
  } else {
    typeCode = type.text(0);
    Check2->setChecked(type.value(1).toInt() != 0);
    head = type.value(2).toInt() != 0;
  }
  if (Check2->isChecked()) Check2_Click();

  const LoginContextT& login = LoginContext();
  // The head is looked up in the department of the logged-in user. Posts with an end date do not
  // count, and the first by code is used; if there is none, the route simply has no head step.
  // Being added first, the step stands in row 1.
  if (head) {
    db::Query q(
        QStringLiteral("SELECT p.岗位代号, p.岗位名称, e.姓名, e.英文名 FROM 岗位信息new p "
                       "LEFT JOIN 员工档案 e ON e.工号 = p.工号 "
                       "WHERE p.职能部门代号 = ? AND p.部门主管 = 1 AND p.终止日期 IS NULL ORDER BY p.岗位代号"));
    q.bind(login.DeptCode);
    if (!q.exec()) {
      MSFlexGrid1->setRedraw(true);
      db::showError(q.error());
      return;
    }
    if (q.next())
      appendStep(login.DeptCode + QLatin1Char(' ') + login.DeptName, q.text(0) + QLatin1Char(' ') + q.text(1),
                 q.text(2) + k主管, true);
  }

  // The stored 环节序号 decides the order but is not shown, as appendStep numbers by row: stored
  // numbers 10 and 20 after a head step appear as 2 and 3 in a sequential route. MIN keeps the
  // name lookup to one value if a department code occurs twice.
  if (found) {
    // a step whose department or post the suite no longer has is left out
    db::Query q(QStringLiteral(
        "SELECT s.部门编号, (SELECT MIN(d.职能部门名称) FROM 职能部门new d WHERE d.职能部门编号 = s.部门编号), "
        "s.岗位编号, p.岗位名称, e.姓名, s.决策权 FROM 合同类型流转路径设置 s "
        "JOIN 岗位信息new p ON p.岗位代号 = s.岗位编号 LEFT JOIN 员工档案 e ON e.工号 = p.工号 "
        "WHERE s.合同类型编号 = ? AND EXISTS (SELECT 1 FROM 职能部门new d WHERE d.职能部门编号 = s.部门编号) "
        "ORDER BY s.环节序号, s.部门编号, s.岗位编号"));
    q.bind(typeCode);
    if (!q.exec()) {
      MSFlexGrid1->setRedraw(true);
      db::showError(q.error());
      return;
    }
    while (q.next())
      appendStep(q.text(0) + QLatin1Char(' ') + q.text(1), q.text(2) + QLatin1Char(' ') + q.text(3), q.text(4),
                 q.value(5).toInt() != 0);
  }
  MSFlexGrid1->setRedraw(true);

  // Without a step there is nothing to file; Command1_Click enables the button again when a step
  // is added.
  if (stepRows() == 0) {
    Command3->setEnabled(false);
    Prompt::show(QStringLiteral("没有设置") + typeName +
                 QStringLiteral("的会签环节路径，您可以手动添加会签环节（至少一个）"));
  }
}

// ---------------------------------------------------------------------------------------------
// Picking posts and editing steps

void FrmCountersignSubmit::岗位列表(const QString& deptCode) {
  db::Query q(
      QStringLiteral("SELECT p.岗位代号, p.岗位名称, e.姓名 FROM 岗位信息new p "
                     "LEFT JOIN 员工档案 e ON e.工号 = p.工号 WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"));
  q.bind(deptCode);
  // Cleared before the query runs, so a failure leaves an empty list instead of another
  // department's posts.
  Combo1->clear();
  if (!q.exec()) {
    db::showError(q.error());
    return;
  }
  while (q.next())
    Combo1->addItem(q.text(0) + QLatin1Char(' ') + q.text(1) + QStringLiteral(" [") + q.text(2) + QLatin1Char(']'));
  // Adding to an empty combo box selects its first entry. Going back to -1 makes the user choose,
  // and lets Command1_Click detect that nothing was chosen.
  Combo1->setCurrentIndex(-1);
}

void FrmCountersignSubmit::TreeView1_NodeClick(QTreeWidgetItem* node) {
  if (!node) return;
  Command1->setText(k添加);
  // Node keys carry one character before the department code, which mid(1) drops.
  岗位列表(nodeKey(node).mid(1));
}

void FrmCountersignSubmit::MSFlexGrid1_Click() {
  if (stepRows() == 0) return;
  const int r = MSFlexGrid1->Row();
  if (r < 1) return;
  const QString dept = codeOf(MSFlexGrid1->TextMatrix(r, 部门));
  const QString post = codeOf(MSFlexGrid1->TextMatrix(r, 岗位));
  Check1->setChecked(!MSFlexGrid1->TextMatrix(r, 决策权).isEmpty());
  selectGridRow(MSFlexGrid1, r);
  // This refills Combo1 and drops its selection, so it has to come before the search below. Posts
  // are compared by code, since the row's text may lack the holder that the list entries end with.
  岗位列表(dept);
  for (int i = 0; i < Combo1->count(); ++i) {
    if (codeOf(Combo1->itemText(i)) == post) {
      Combo1->setCurrentIndex(i);
      break;
    }
  }
  if (QTreeWidgetItem* node = findDeptNode(TreeView1, deptKey(dept))) TreeView1->setCurrentItem(node);
  setOrderButtons(!Check2->isChecked());
  Command1->setText(k修改确定);
}

void FrmCountersignSubmit::Command1_Click() {
  if (Combo1->currentIndex() < 0) {
    Prompt::show(QStringLiteral("请选择岗位"));
    return;
  }
  const QString entry = Combo1->currentText();
  if (Command1->text() == k添加) {
    QTreeWidgetItem* node = TreeView1->currentItem();
    // A tree can keep a current item while nothing is selected, so both are checked.
    if (!node || !node->isSelected()) {
      Prompt::show(QStringLiteral("请选择部门"));
      return;
    }
    // A step added by hand keeps its holder inside the post entry, so the name column is left
    // empty.
    appendStep(node->text(0), entry, QString(), Check1->isChecked());
    Command3->setEnabled(true);
    return;
  }
  const int r = MSFlexGrid1->Row();
  if (r < 1 || r > stepRows()) return;
  if (isHeadRow(r)) {
    Prompt::show(QStringLiteral("主管流程不能修改，如需更改，请在合同类型设置中取消部门主管审核设置！"));
    return;
  }
  // 部门 is not written: a click on another department switches Command1 back to adding, so this
  // branch deals with post, holder and decision right.
  MSFlexGrid1->setTextMatrix(r, 岗位, entry);
  MSFlexGrid1->setTextMatrix(r, 员工姓名, holderOf(entry));
  MSFlexGrid1->setTextMatrix(r, 决策权, Check1->isChecked() ? k有 : QString());
}

void FrmCountersignSubmit::Check2_Click() {
  renumber();
  setOrderButtons(!Check2->isChecked());
}

void FrmCountersignSubmit::Command5_Click(int index) {
  int r = MSFlexGrid1->Row();
  if (r < 1 || r > stepRows()) return;
  // Index 1 moves down, 0 up. Row 2 moved up swaps its texts with row 1, the numbers 1 and 2 stay
  // put, and the selection follows to row 1. At either end nothing is swapped.
  const int other = index == 1 ? r + 1 : r - 1;
  if (other >= 1 && other <= stepRows()) {
    // the order numbers stay with the positions
    for (int c = 部门; c <= 决策权; ++c) {
      const QString t = MSFlexGrid1->TextMatrix(r, c);
      MSFlexGrid1->setTextMatrix(r, c, MSFlexGrid1->TextMatrix(other, c));
      MSFlexGrid1->setTextMatrix(other, c, t);
    }
    r = other;
  }
  selectGridRow(MSFlexGrid1, r);
}

void FrmCountersignSubmit::Command2_Click() {
  if (stepRows() == 0) return;
  const int r = MSFlexGrid1->Row();
  if (r < 1 || r > stepRows()) return;
  if (isHeadRow(r)) {
    Prompt::show(QStringLiteral("主管流程不能删除，如需删除，请在合同类型设置中取消部门主管审核设置！"));
    return;
  }
  if (Prompt::show(QStringLiteral("确认要删除") + MSFlexGrid1->TextMatrix(r, 部门) + QStringLiteral("会签环节?"),
                   Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  // A sequential route needs new numbers: removing row 2 of 3 leaves 1 and 3, which become 1 and
  // 2. In a parallel route the numbers are all 0 already.
  if (stepRows() > 1) {
    MSFlexGrid1->RemoveItem(r);
    if (!Check2->isChecked()) renumber();
    return;
  }
  // Removing the last step cuts the grid back to its header, and filing stays blocked until a step
  // is added.
  MSFlexGrid1->setRows(1);
  Command3->setEnabled(false);
  Prompt::show(QStringLiteral("如果要提交会签，必须设置一个以上会签环节"));
}

void FrmCountersignSubmit::Command4_Click() { close(); }

// ---------------------------------------------------------------------------------------------
// Route filing

void FrmCountersignSubmit::Command3_Click() {
  // The steps are read back from the cells in row order: codeOf takes the code out of "code name",
  // an empty 决策权 becomes 0, and 顺序 is the displayed number, 0 for each step of a parallel route.
  QList<RouteFiling::Step> steps;
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    RouteFiling::Step s;
    s.部门编号 = codeOf(MSFlexGrid1->TextMatrix(r, 部门));
    s.岗位编号 = codeOf(MSFlexGrid1->TextMatrix(r, 岗位));
    s.决策权 = MSFlexGrid1->TextMatrix(r, 决策权).isEmpty() ? 0 : 1;
    s.顺序 = MSFlexGrid1->TextMatrix(r, 序).toInt();
    steps << s;
  }
  if (steps.isEmpty()) return;
  RouteFiling::Result result;
  {
    // The inner block ends the wait cursor before a message can appear.
    WaitCursor wait;
    result = RouteFiling::file(Text1[0]->text(), steps, Check2->isChecked());
  }
  switch (result.outcome) {
    case RouteFiling::Result::Outcome::Filed:
      StoredAfterLoss::tell(result.foundAfterLoss);
      filed_ = true;
      handBack(result);
      if (routeFiled) routeFiled();
      close();
      return;
    case RouteFiling::Result::Outcome::AlreadySubmitted:
      Prompt::show(QStringLiteral("合同") + Text1[0]->text() + QStringLiteral("已经提交，不能再次提交！"),
                   Prompt::Icon::Information, executableTitle());
      // Nothing was filed from here, so handBack is not called; the opener learns the state from
      // this callback.
      if (submittedElsewhere) submittedElsewhere();
      close();
      return;
    case RouteFiling::Result::Outcome::Failed:
      // nothing of the route was kept; the user may try again
      db::showError(result.error);
      return;
  }
}

void FrmCountersignSubmit::handBack(const RouteFiling::Result& result) {
  emit ContractEvents::instance().submitted(result.contractId, result.submitted);
}
