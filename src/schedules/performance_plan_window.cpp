/*
 * Shows the milestones of one contract in a modal dialog with two stacked pages, one for editing
 * nodes and one for recording checks. The opener fills the contract boxes and the tag through
 * prepare before the window shows; Form_Activate then reads the rows and picks the page by the
 * tag. The grids carry the state between clicks: a row keeps its database id in the hidden last
 * column, and the handlers take the id of the current row from there. After a successful save or
 * delete the handlers update the grid themselves instead of reading the contract again. Adding a
 * node first passes a check for an earlier save of the same content whose outcome stayed unknown.
 */
#include "schedules/performance_plan_window.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "platform/prompt.h"
#include "schedules/performance_plan_store.h"
#include "shell/main_window.h"
#include "shell/work_window.h"

namespace {

// These texts are more than captions: Form_Activate compares the tag with k编辑, and addMode
// compares the caption of Command3 with k取消新增.
const QString k编辑 = QStringLiteral("编辑");
const QString k新增 = QStringLiteral("新增");
const QString k取消新增 = QStringLiteral("取消新增");

// Column lengths of 合同履行计划表: boxes take no more than the column holds.
constexpr int kStageLength = 100;
constexpr int kTextLength = 1000;
constexpr int kCheckerLength = 50;

// 32767 is QLineEdit's own default, so a call without a length leaves the limit as Qt sets it.
QLineEdit* lineBox(QWidget* parent, const QString& name, int maxLength = 32767) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  return e;
}

// A multi-line box that keeps to its column's length.
QPlainTextEdit* textBox(QWidget* parent, const char* name, int maxLength) {
  auto* e = new QPlainTextEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  e->setTabChangesFocus(true);
  // QPlainTextEdit has no maximum length of its own, so the excess is cut after the change.
  // setPlainText fires textChanged again, but the text then fits and the nested call returns at
  // the size test. With a limit of 1000, pasting 1005 characters keeps the first 1000. The cursor
  // is put at the end because setPlainText moves it to the start.
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, maxLength] {
    const QString t = e->toPlainText();
    if (t.size() <= maxLength) return;
    e->setPlainText(t.left(maxLength));
    e->moveCursor(QTextCursor::End);
  });
  return e;
}

FlexGrid* grid(QWidget* parent, const char* name) {
  auto* g = new FlexGrid(parent);
  g->setObjectName(QLatin1String(name));
  g->setRowSelection(true);
  return g;
}

// A titled frame that holds only its grid.
QGroupBox* gridFrame(QWidget* parent, const char* name, const QString& title, FlexGrid** g, const char* gridName) {
  auto* frame = Controls::named<QGroupBox>(parent, QLatin1String(name), title);
  auto* l = new QVBoxLayout(frame);
  *g = grid(frame, gridName);
  l->addWidget(*g);
  return frame;
}

// A column as wide as its header followed by `blanks` blanks, in twips.
int headerWidth(const QFontMetrics& fm, const QString& header, int blanks) {
  // The blanks are measured in the same font as the header, so the column grows with it: 序号 with 2
  // blanks is as wide as that four-character string.
  return twips::fromPx(fm.horizontalAdvance(header + QString(blanks, QLatin1Char(' '))));
}

// The plain cell text of a stored date.
QString dateCell(const QVariant& v) { return displayDate(v); }

// Tells the user why a change to a node did not happen; true when it did.
bool reportChange(RowChange outcome, const db::DbError& e) {
  // The error is looked at only for Failed; a Missing row has no database error to show.
  switch (outcome) {
    case RowChange::Failed:
      db::showError(e);
      return false;
    case RowChange::Missing:
      // another workstation deleted the node: nothing was saved
      Prompt::show(QStringLiteral("该节点已被删除，请重新打开履行计划"), Prompt::Icon::Information);
      return false;
    case RowChange::Done:
      break;
  }
  return true;
}

}  // namespace

FrmPerformancePlan::FrmPerformancePlan(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm合同履行计划"));
  setWindowTitle(QStringLiteral("合同履行控制节点计划"));
  buildControls();
  // each showing by the program reads the contract again, before the first paint
  WorkWindow::activateWhenShown(
      this, [this] { Form_Activate(); }, WorkWindow::When::Shown);

  using W = frm合同履行计划;
  // The buttons and grids are null until buildControls has run, so the connections have to come
  // after it.
  Controls::onClicked(this, {{Command1, &W::Command1_Click},
                             {Command2, &W::Command2_Click},
                             {Command3, &W::Command3_Click},
                             {Command4, &W::Command4_Click},
                             {Command5, &W::Command5_Click},
                             {Command6, &W::Command6_Click}});
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { MSFlexGrid1_Click(); });
  connect(MSFlexGrid2, &FlexGrid::gridClicked, this, [this] { MSFlexGrid2_Click(); });
}

void frm合同履行计划::buildControls() {
  resize(760, 560);
  auto* main = new QVBoxLayout(this);

  Frame1 = Controls::named<QGroupBox>(this, QStringLiteral("Frame1"), QStringLiteral("合同信息"));
  auto* f1 = new QHBoxLayout(Frame1);
  for (int i = 0; i < 2; ++i) {
    f1->addWidget(new QLabel(i == 0 ? QStringLiteral("合同编号") : QStringLiteral("合同名称"), Frame1));
    Text4[i] = lineBox(Frame1, QStringLiteral("Text4_%1").arg(i));
    f1->addWidget(Text4[i], i == 0 ? 1 : 2);
  }
  main->addWidget(Frame1);

  pages_ = new QStackedWidget(this);
  // The stretch of 1 gives the pages the spare height, while the contract frame keeps its own.
  main->addWidget(pages_, 1);

  // edit mode
  auto* edit = new QWidget(pages_);
  auto* e = new QVBoxLayout(edit);
  e->setContentsMargins(0, 0, 0, 0);
  // gridFrame also stores the new grid in the member passed by address, so MSFlexGrid1 is usable
  // from here on.
  Frame2 = gridFrame(edit, "Frame2", QStringLiteral("节点控制计划信息"), &MSFlexGrid1, "MSFlexGrid1");
  e->addWidget(Frame2, 1);

  Frame3 = Controls::named<QGroupBox>(edit, QStringLiteral("Frame3"), QStringLiteral("节点控制计划编辑"));
  auto* f3 = new QGridLayout(Frame3);
  Text1 = lineBox(Frame3, QStringLiteral("Text1"), kStageLength);
  Text2 = textBox(Frame3, "Text2", kTextLength);
  Text2->setFixedHeight(70);
  Text3 = lineBox(Frame3, QStringLiteral("Text3"), 50);
  f3->addWidget(new QLabel(QStringLiteral("阶段"), Frame3), 0, 0);
  f3->addWidget(Text1, 0, 1);
  f3->addWidget(new QLabel(QStringLiteral("时间节点"), Frame3), 0, 2);
  f3->addWidget(Text3, 0, 3);
  f3->addWidget(new QLabel(QStringLiteral("要求"), Frame3), 1, 0, Qt::AlignTop);
  f3->addWidget(Text2, 1, 1, 1, 3);
  f3->setColumnStretch(1, 2);
  f3->setColumnStretch(3, 1);
  e->addWidget(Frame3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Command1 = Controls::button(edit, "Command1", QStringLiteral("确定"));
  Command3 = Controls::button(edit, "Command3", k新增);
  Command4 = Controls::button(edit, "Command4", QStringLiteral("删除"));
  Command2 = Controls::button(edit, "Command2", QStringLiteral("关闭"));
  // The row shows save, add, delete and close in this order, which is not the order of the numbers
  // in their names.
  for (QPushButton* b : {Command1, Command3, Command4, Command2}) buttons->addWidget(b);
  e->addLayout(buttons);
  pages_->addWidget(edit);

  // check mode
  Picture1 = new QWidget(pages_);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  auto* p = new QVBoxLayout(Picture1);
  p->setContentsMargins(0, 0, 0, 0);
  Frame4 = gridFrame(Picture1, "Frame4", QStringLiteral("节点完成情况检查"), &MSFlexGrid2, "MSFlexGrid2");
  p->addWidget(Frame4, 1);

  Frame5 = Controls::named<QGroupBox>(Picture1, QStringLiteral("Frame5"), QStringLiteral("完成情况"));
  auto* f5 = new QGridLayout(Frame5);
  Text5 = textBox(Frame5, "Text5", kTextLength);
  Text5->setFixedHeight(70);
  Text6 = lineBox(Frame5, QStringLiteral("Text6"), kCheckerLength);
  DTPicker1 = Controls::datePicker(Frame5, QStringLiteral("DTPicker1"));
  Command5 = Controls::button(Frame5, "Command5", QStringLiteral("确定"));
  Command6 = Controls::button(Frame5, "Command6", QStringLiteral("退出"));
  // Recording a check needs a chosen node, so the button stays off until MSFlexGrid2_Click enables
  // it.
  Command5->setEnabled(false);
  f5->addWidget(Text5, 0, 0, 1, 6);
  f5->addWidget(new QLabel(QStringLiteral("检查人"), Frame5), 1, 0);
  f5->addWidget(Text6, 1, 1);
  f5->addWidget(new QLabel(QStringLiteral("检查日期"), Frame5), 1, 2);
  f5->addWidget(DTPicker1, 1, 3);
  f5->addWidget(Command5, 1, 4);
  f5->addWidget(Command6, 1, 5);
  p->addWidget(Frame5);
  pages_->addWidget(Picture1);
  // This is the page before activation. It was added first, which makes it the index 0 that
  // Form_Activate uses.
  pages_->setCurrentWidget(edit);

  // the grids as designed: headers, running numbers in the fixed column, the key hidden last
  const QFontMetrics fm(font());
  // The entries must stand in the order of MilestoneCol, and those of the next grid in the order
  // of CheckCol, since cells are addressed by these indexes. The last entry has no title and width
  // 0 because it holds the id.
  MSFlexGrid1->setHeader({{QStringLiteral("序号"), headerWidth(fm, QStringLiteral("序号"), 2)},
                          {QStringLiteral("阶段"), headerWidth(fm, QStringLiteral("阶段"), 6)},
                          {QStringLiteral("要求"), headerWidth(fm, QStringLiteral("要求"), 21)},
                          {QStringLiteral("时间节点"), headerWidth(fm, QStringLiteral("时间节点"), 3)},
                          {QString(), 0}});
  MSFlexGrid2->setHeader({{QStringLiteral("序"), headerWidth(fm, QStringLiteral("序"), 2)},
                          {QStringLiteral("阶段"), headerWidth(fm, QStringLiteral("阶段"), 6)},
                          {QStringLiteral("要求"), headerWidth(fm, QStringLiteral("要求"), 21)},
                          {QStringLiteral("时间节点"), headerWidth(fm, QStringLiteral("时间节点"), 3)},
                          {QStringLiteral("完成情况"), headerWidth(fm, QStringLiteral("完成情况"), 13)},
                          {QStringLiteral("检查人"), headerWidth(fm, QStringLiteral("检查人"), 5)},
                          {QStringLiteral("检查日期"), headerWidth(fm, QStringLiteral("检查日期"), 2)},
                          {QString(), 0}});
  // Columns 0 to 3 mean the same in both grids, so one loop serves them. Form_Activate aligns the
  // data columns again, including the check columns of MSFlexGrid2.
  for (FlexGrid* g : {MSFlexGrid1, MSFlexGrid2})
    for (int c = 0; c < 4; ++c) {
      g->setColAlignment(c, FlexAlign::LeftCenter);
      g->setFixedAlignment(c, FlexAlign::LeftCenter);
    }
}

void frm合同履行计划::open(const Openers::PerformancePlanRequest& request) {
  WorkWindow::openPrepared<frm合同履行计划>(request, {false, WorkWindow::After::Delete}, mainWindow());
}

void registerPerformancePlanWindow() {
  Openers::PerformancePlanOpen = [](const Openers::PerformancePlanRequest& request) { frm合同履行计划::open(request); };
}

void frm合同履行计划::prepare(const Openers::PerformancePlanRequest& request) {
  if (!request.title.isEmpty()) setWindowTitle(request.title);
  // This box is where the window keeps the contract number: reading, adding and the lookup of
  // unknown saves take it from here.
  Text4[0]->setText(request.contractNo);
  Text4[1]->setText(request.name);
  tag_ = request.tag;
}

// The mode has no flag of its own. It is read from the caption, so Command3's text may be changed
// only through setAddMode.
bool frm合同履行计划::addMode() const { return Command3->text() == k取消新增; }

void frm合同履行计划::setAddMode(bool on) {
  if (on) {
    Command3->setText(k取消新增);
    Command4->setEnabled(false);
    Text1->setFocus();
  } else {
    Command3->setText(k新增);
  }
}

void frm合同履行计划::fitCells(FlexGrid* g, int row, std::initializer_list<int> cols) {
  const QFontMetrics fm(font());
  for (int c : cols) {
    const QString& text = g->cellText(row, c);
    if (text.isEmpty()) continue;
    // The rectangle is about a million pixels each way so that the text is not squeezed by its
    // bounds. A requirement of three lines is thus measured by its widest line and the height of
    // all three.
    const QSize size = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, text).size();
    // Pixels are turned into twips before the margins are added: 90 twips across and 40 down.
    const int width = twips::fromPx(size.width()) + 90;
    if (width > g->ColWidth(c)) g->setColWidth(c, width);
    const int height = twips::fromPx(size.height()) + 40;
    if (height > g->RowHeight(row)) g->setRowHeight(row, height);
  }
}

void frm合同履行计划::appendRow(FlexGrid* g, const QStringList& cells, qint64 id) {
  // 序 and the columns from 阶段 on stand alike in both grids
  static_assert(int(MilestoneCol::序) == int(CheckCol::序) && int(MilestoneCol::阶段) == int(CheckCol::阶段));
  // Row 0 is the header, so the old row count is both the index of the new row and its running
  // number. With only the header Rows() is 1, and the first node lands in row 1 as number 1.
  const int r = g->Rows();
  g->setRows(r + 1);
  g->setRow(r);
  g->setTextMatrix(r, MilestoneCol::序, QString::number(r));
  // The cells must come in column order from 阶段 on. The edit grid gets three, filling columns 1 to
  // 3 with the id in 4; the check grid gets six, filling 1 to 6 with the id in 7.
  for (int i = 0; i < cells.size(); ++i) g->setTextMatrix(r, MilestoneCol::阶段 + i, cells[i]);
  g->setTextMatrix(r, g->Cols() - 1, QString::number(id));
  // The loop ends at the last shown cell. Going one further would measure the id and widen the
  // column that has to stay hidden.
  for (int c = MilestoneCol::序; c <= cells.size(); ++c) fitCells(g, r, {c});
}

std::optional<qint64> frm合同履行计划::currentId(FlexGrid* g) const {
  // Row 0 is the header and never stands for a node, so a grid with one row has nothing to act on.
  if (g->Rows() <= 1 || g->Row() < 1) return std::nullopt;
  const QString key = g->TextMatrix(g->Row(), g->Cols() - 1).trimmed();
  // The conversion flag tells a missing or unreadable key apart from a valid number; an empty cell
  // fails here too.
  bool ok = false;
  const qint64 id = key.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

void frm合同履行计划::Form_Activate() {
  db::DbError e;
  const std::optional<std::vector<Milestone>> rows = readMilestones(Text4[0]->text(), &e);
  // A failed read returns before the grid is touched, so whatever it listed stays.
  if (!rows) {
    db::showError(e);
    return;
  }
  if (tag_ == k编辑) {
    pages_->setCurrentIndex(0);
    // Cutting back to the header keeps a second activation from listing the nodes twice.
    // pendingSettled relies on this when it calls Form_Activate to refresh the list.
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setColWidth(MilestoneCol::ID, 0);
    for (const Milestone& m : *rows) appendRow(MSFlexGrid1, {m.阶段, m.要求, dateCell(m.时间节点)}, m.id);
    for (int c = MilestoneCol::阶段; c <= MilestoneCol::时间节点; ++c)
      MSFlexGrid1->setColAlignment(c, FlexAlign::LeftCenter);
    // A contract without nodes has nothing to change, so the window starts by adding.
    if (rows->empty()) setAddMode(true);
    return;
  }
  pages_->setCurrentWidget(Picture1);
  MSFlexGrid2->setRows(1);
  MSFlexGrid2->setColWidth(CheckCol::ID, 0);
  for (const Milestone& m : *rows)
    appendRow(MSFlexGrid2, {m.阶段, m.要求, dateCell(m.时间节点), m.完成情况, m.检查人, dateCell(m.检查日期)}, m.id);
  for (int c = CheckCol::阶段; c <= CheckCol::检查日期; ++c) MSFlexGrid2->setColAlignment(c, FlexAlign::LeftCenter);
  // Today is the starting date of a check; clicking a node that has a check date replaces it.
  DTPicker1->setDate(QDate::currentDate());
}

// One button serves both modes: the input is tested once, then addMode decides between changing
// the current row and adding a node. The tests come before any database call, and a rejected entry
// keeps what was typed.
void frm合同履行计划::Command1_Click() {
  const QString stage = Text1->text().trimmed();
  if (stage.isEmpty()) {
    Prompt::show(QStringLiteral("请输入阶段！"), Prompt::Icon::Information, executableTitle());
    Text1->setFocus();
    return;
  }
  const QDate due = milestoneDateOfText(Text3->text());
  // A text that is no date ends here just like an empty box, and it is selected so that typing
  // replaces it.
  if (!due.isValid()) {
    Prompt::show(QStringLiteral("请输入时间节点"));
    Text3->setFocus();
    Text3->selectAll();
    return;
  }
  const QString requirement = Text2->toPlainText().trimmed();
  // The date takes the form the loaded rows have through dateCell, whatever form the user typed.
  // The same text goes into the record that repeated saves are compared by.
  const QString dueText = dateCell(db::dialect().dateParam(due));
  db::DbError e;
  if (!addMode()) {
    const std::optional<qint64> id = currentId(MSFlexGrid1);
    if (!id) return;
    bool foundAfterLoss = false;
    // A failed change or a vanished row ends here, so the grid never shows values that were not
    // stored.
    if (!reportChange(changeMilestone(*id, stage, requirement, due, &e, &foundAfterLoss), e)) return;
    StoredAfterLoss::tell(foundAfterLoss);
    const int r = MSFlexGrid1->Row();
    MSFlexGrid1->setTextMatrix(r, MilestoneCol::阶段, stage);
    MSFlexGrid1->setTextMatrix(r, MilestoneCol::要求, requirement);
    MSFlexGrid1->setTextMatrix(r, MilestoneCol::时间节点, dueText);
    fitCells(MSFlexGrid1, r, {MilestoneCol::阶段, MilestoneCol::要求, MilestoneCol::时间节点});
    return;
  }
  // This object identifies the content of the save. pendingSettled compares it whole, so the same
  // stage with another date counts as a different node. The form built here must match what an
  // earlier press kept.
  const QJsonObject milestone{{"阶段", stage}, {"要求", requirement}, {"时间节点", dueText}};
  // This has to precede the insert: if the same node was stored although its answer was lost,
  // adding again would store it twice.
  if (!pendingSettled(milestone)) return;
  const QString what = QStringLiteral("履行计划的阶段“") + stage + QStringLiteral("”");
  const QString check = QStringLiteral(
      "请在连接恢复后重新打开合同履行计划，核对是否已有该阶段：已经有了就不要重新添加，没有再重新添加。");
  qint64 id;
  bool foundAfterLoss = false;
  {
    // The block limits the label to the insert; it is gone before the outcome is handled, which is
    // why `id` is declared outside.
    db::SaveLabel label(what, check);
    id = addMilestone(Text4[0]->text(), stage, requirement, due, &e, &foundAfterLoss);
  }
  if (id < 0) {
    // The attempt is handed over with its error and content, so a later press or the closing of
    // the window can come back to it. The boxes keep their text for another try.
    milestoneSaves().keep(e, what, check, milestone);
    db::showError(e);
    return;
  }
  StoredAfterLoss::tell(foundAfterLoss, what);
  // The new node is listed under the id the database returned, so it can be changed or deleted
  // without reading again. Add mode stays on, and the emptied boxes are ready for the next node.
  appendRow(MSFlexGrid1, {stage, requirement, dueText}, id);
  Text1->clear();
  Text2->clear();
  Text3->clear();
}

// Built anew on each call from the contract boxes, so that keeping, checking and telling on close
// all refer to the same contract.
UnknownSaves::Pending frm合同履行计划::milestoneSaves() const {
  UnknownSaves::Pending p(UnknownSaves::Road::Milestone);
  p.on(Text4[0]->text());
  p.named(Text4[1]->text());
  return p;
}

bool frm合同履行计划::pendingSettled(const QJsonObject& milestone) {
  UnknownSaves::Press press;
  // QJsonObject compares keys and values, not the order they were written in.
  press.same = [&milestone](const UnknownSaves::Save& s) { return s.wrote == milestone; };
  // Clearing the boxes after the reload keeps a node that is already listed from being sent again
  // by the next press.
  press.shown = [this](const UnknownSaves::Save&) {
    // the list as stored, the stored milestone in it
    Form_Activate();
    Text1->clear();
    Text2->clear();
    Text3->clear();
  };
  return milestoneSaves().mayWrite(press);
}

// Closing a visible QDialog goes through reject, which ends in this function, so the close buttons
// arrive here as well as Esc. The message comes before the base call because that one hides the
// dialog.
void frm合同履行计划::done(int result) {
  milestoneSaves().tellOnClose();
  QDialog::done(result);
}

void frm合同履行计划::Command3_Click() {
  // Both directions start from empty boxes: entering add mode needs them blank, and leaving it
  // drops the unfinished entry.
  Text1->clear();
  Text2->clear();
  Text3->clear();
  if (!addMode()) {
    setAddMode(true);
    return;
  }
  setAddMode(false);
  // After cancelling, the boxes are filled again from the current row, as if it had been clicked.
  if (MSFlexGrid1->Rows() > 1) MSFlexGrid1_Click();
}

void frm合同履行计划::MSFlexGrid1_Click() {
  // The boxes are filled from the grid cells and not from the database, so they show the node as
  // last loaded or saved here.
  if (MSFlexGrid1->Rows() > 1 && MSFlexGrid1->Row() >= 1) {
    const int r = MSFlexGrid1->Row();
    Text1->setText(MSFlexGrid1->TextMatrix(r, MilestoneCol::阶段));
    Text2->setPlainText(MSFlexGrid1->TextMatrix(r, MilestoneCol::要求));
    Text3->setText(MSFlexGrid1->TextMatrix(r, MilestoneCol::时间节点));
    // selectRow gets the index without the header: grid row 1 is passed as 0.
    MSFlexGrid1->selectRow(r - 1);
  }
  // Clicking a node while adding gives up the new entry, so the next save changes the clicked row
  // instead of inserting.
  if (addMode()) {
    setAddMode(false);
    Command4->setEnabled(true);
  }
}

void frm合同履行计划::Command4_Click() {
  const std::optional<qint64> id = currentId(MSFlexGrid1);
  if (!id) return;
  if (Prompt::show(QStringLiteral("是否确认删除") + Text1->text() + QStringLiteral("信息？"), Prompt::Icon::None,
                   QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  const QString what = QStringLiteral("履行计划的阶段“") + Text1->text() + QStringLiteral("”的删除");
  const QString check =
      QStringLiteral("请在连接恢复后重新打开合同履行计划，核对该阶段：已经没有了就不必重新删除，还在再重新删除。");
  db::DbError e;
  // Declared outside the block so that the result outlives the label, as with the insert in
  // Command1_Click.
  RowChange change;
  bool foundAfterLoss = false;
  {
    db::SaveLabel label(what, check);
    change = deleteMilestone(*id, &e, &foundAfterLoss);
  }
  // reportChange is not used here because it would stop at Missing too, whereas a delete has
  // reached its goal when the row is already gone.
  if (change == RowChange::Failed) {
    db::showError(e);
    return;
  }
  StoredAfterLoss::tell(foundAfterLoss, what);
  // a node another workstation deleted already leaves the list as well
  if (MSFlexGrid1->Rows() == 2) {
    MSFlexGrid1->setRows(1);
    setAddMode(true);
    return;
  }
  const int removed = MSFlexGrid1->Row();
  MSFlexGrid1->RemoveItem(removed);
  // Rows below the removed one moved up and need new numbers; those above keep theirs. Removing
  // row 2 of nodes 1 to 4 turns the old 3 and 4 into 2 and 3.
  for (int r = removed; r < MSFlexGrid1->Rows(); ++r)
    MSFlexGrid1->setTextMatrix(r, MilestoneCol::序, QString::number(r));
}

void frm合同履行计划::MSFlexGrid2_Click() {
  if (MSFlexGrid2->Rows() <= 1 || MSFlexGrid2->Row() < 1) return;
  const int r = MSFlexGrid2->Row();
  Text5->setPlainText(MSFlexGrid2->TextMatrix(r, CheckCol::完成情况));
  Text6->setText(MSFlexGrid2->TextMatrix(r, CheckCol::检查人));
  const QString checked = MSFlexGrid2->TextMatrix(r, CheckCol::检查日期);
  // A node without a readable check date leaves the picker at the date it shows.
  if (!checked.isEmpty()) {
    const QDate d = milestoneDateOfText(checked);
    if (d.isValid()) DTPicker1->setDate(d);
  }
  MSFlexGrid2->selectRow(r - 1);
  Command5->setEnabled(true);
}

void frm合同履行计划::Command5_Click() {
  // The result and the checker are tested and stored as typed, without the trimming that
  // Command1_Click does.
  const QString result = Text5->toPlainText();
  if (result.isEmpty()) {
    Prompt::show(QStringLiteral("请输入检查检查情况"));
    return;
  }
  const QString checker = Text6->text();
  if (checker.isEmpty()) {
    Prompt::show(QStringLiteral("请输入检查人"));
    return;
  }
  const std::optional<qint64> id = currentId(MSFlexGrid2);
  if (!id) return;
  const QDate checked = DTPicker1->date();
  db::DbError e;
  bool foundAfterLoss = false;
  // The cells below are written only after the check is stored; otherwise the row keeps its
  // earlier check and the boxes keep the input.
  if (!reportChange(recordMilestoneCheck(*id, result, checker, checked, &e, &foundAfterLoss), e)) return;
  StoredAfterLoss::tell(foundAfterLoss);
  const int r = MSFlexGrid2->Row();
  MSFlexGrid2->setTextMatrix(r, CheckCol::完成情况, result);
  MSFlexGrid2->setTextMatrix(r, CheckCol::检查人, checker);
  MSFlexGrid2->setTextMatrix(r, CheckCol::检查日期, dateCell(db::dialect().dateParam(checked)));
  // The new texts may be wider or taller than the old ones. Only the three check cells changed, so
  // only they are measured.
  fitCells(MSFlexGrid2, r, {CheckCol::完成情况, CheckCol::检查人, CheckCol::检查日期});
}

// close() leads to done(), where a save of unknown outcome is told before the window goes.
void frm合同履行计划::Command2_Click() { close(); }
void frm合同履行计划::Command6_Click() { close(); }
