/*
 * Shows one contract's receipt or payment instalments in a grid, edits or deletes them row by row,
 * and writes the whole plan back through the plan store. A request fills the heading and the
 * caption; activated() then reads the contract number out of the heading and the plan table out of
 * the caption, so the request has to be applied first. The boxes below the grid change grid cells
 * only: the database is written by the save, and at once by the two deletions. loaded_ remembers
 * the stored rows as last read or saved, and a save passes these old values along so that changes
 * made by another client can be noticed.
 */
#include "common/controls.h"
#include "core/code_name.h"
#include "schedules/plan_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "core/money.h"
#include "common/stored_after_loss.h"
#include "common/unknown_saves.h"
#include "common/value_limits.h"
#include "common/twips.h"
#include "contracts/department_rules.h"
#include "platform/prompt.h"
#include "shell/work_window.h"

namespace {

// This caption and the next are also the editor's state: addMode() compares the text of Command2
// with them, so the button may only be given one of these constants and the two must differ.
const QString k新增计划 = QStringLiteral("新增计划");
const QString k取消新增 = QStringLiteral("取消新增");
const QString kConditionLimit = QStringLiteral("200");

// The grid header of each plan: "^" centred, "<" left, ">" right; the blanks size the columns.
const QString kReceiptFormat =
    QStringLiteral("^序|<合同编号    |<收款日期   |>收款金额    |>余额        |<收款条件                      |");
// The parts are assigned to the PlanCol columns by position, so both strings must keep that column
// order. The bar at the end yields an empty seventh part, which becomes the blank heading of the
// last column.
const QString kPaymentFormat =
    QStringLiteral("^序|<合同编号    |<付款日期   |>付款金额    |>余额        |<付款条件                      |");

QDate today() { return QDate::currentDate(); }

QDateEdit* makePicker(QWidget* parent, const QString& name) { return Controls::datePicker(parent, name, today()); }

void reportDbError(const db::DbError& e) { db::showError(e); }

// How the boxes name the plan: "收款" or "付款".
QString kindOf(const PlanTable& t) { return t == receiptPlanTable() ? QStringLiteral("收款") : QStringLiteral("付款"); }

}  // namespace

// Callers reach the window through this hook alone and need not know its class. The hook has to be
// set before the first request is made.
void registerPlanSetupWindow() {
  Openers::PlanSetupOpen = [](const Openers::PlanSetupRequest& request) { FrmPlanSetup::open(request); };
}

// table_ starts at the payment plan so that it is never null before activated() chooses by the
// caption. The order of the builds matters: connectControls() needs the buttons that buildPanel()
// makes, and roomForPanel() measures Picture1.
FrmPlanSetup::FrmPlanSetup(QWidget* parent) : QDialog(parent), table_(&paymentPlanTable()) {
  setObjectName(QStringLiteral("frm合同收付款计划设置"));
  setWindowTitle(QStringLiteral("收付款计划"));
  setFont(QFont(QStringLiteral("微软雅黑"), 9));
  buildControls();
  buildPanel();
  connectControls();
  resize(760, 560);
  // Comes after resize(), since it measures the laid-out dialog and only ever enlarges it.
  roomForPanel();
  // Load
  DTPicker1->setDate(today());
  // Set only here: activated() puts DTPicker1 back to today but leaves this picker as the user
  // last had it.
  DTPicker4->setDate(today());
}

FrmPlanSetup::~FrmPlanSetup() = default;

// Stacks heading, grid, editor and button row in one layout. The receipt wording given to the
// editor's labels is provisional, as applyPlanKind() rewrites the frame title and these four
// labels for the plan at hand.
void FrmPlanSetup::buildControls() {
  auto* top = new QVBoxLayout(this);
  auto* heading = new QHBoxLayout;
  Label1 = Controls::named<QLabel>(this, QStringLiteral("Label1"), QString());
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label13[0] = Controls::named<QLabel>(this, QStringLiteral("Label13_0"), QStringLiteral("合同金额："));
  Label13[1] = Controls::named<QLabel>(this, QStringLiteral("Label13_1"), QString());
  Label13[1]->setStyleSheet(QStringLiteral("color: red"));
  heading->addWidget(Label1, 1);
  heading->addWidget(Label13[0]);
  heading->addWidget(Label13[1]);
  top->addLayout(heading);

  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setFixedCols(1);
  MSFlexGrid1->setRowSelection(true);
  top->addWidget(MSFlexGrid1, 1);

  Frame1 = new QGroupBox(QStringLiteral("计划编辑"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  auto* edit = new QGridLayout(Frame1);
  Label2 = Controls::named<QLabel>(Frame1, QStringLiteral("Label2"), QStringLiteral("收款日期"));
  DTPicker1 = makePicker(Frame1, QStringLiteral("DTPicker1"));
  Label3 = Controls::named<QLabel>(Frame1, QStringLiteral("Label3"), QStringLiteral("收款金额"));
  Text1 = Controls::named<QLineEdit>(Frame1, QStringLiteral("Text1"));
  Label4 = Controls::named<QLabel>(Frame1, QStringLiteral("Label4"), QStringLiteral("余额"));
  Text2 = Controls::named<QLineEdit>(Frame1, QStringLiteral("Text2"));
  Label5 = Controls::named<QLabel>(Frame1, QStringLiteral("Label5"), QStringLiteral("收款条件"));
  Text3 = Controls::named<QLineEdit>(Frame1, QStringLiteral("Text3"));
  // QLineEdit applies this limit to text set by code as well as to typed text, so rowToEditor() is
  // bound by it too.
  Text3->setMaxLength(kConditionLimit.toInt());
  edit->addWidget(Label2, 0, 0);
  edit->addWidget(DTPicker1, 0, 1);
  edit->addWidget(Label3, 0, 2);
  edit->addWidget(Text1, 0, 3);
  edit->addWidget(Label4, 0, 4);
  edit->addWidget(Text2, 0, 5);
  edit->addWidget(Label5, 1, 0);
  edit->addWidget(Text3, 1, 1, 1, 5);
  top->addWidget(Frame1);

  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("计划确定"));
  Command2 = Controls::button(this, QStringLiteral("Command2"), k新增计划);
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("计划删除"));
  Command9 = Controls::button(this, QStringLiteral("Command9"), QStringLiteral("清空计划"));
  Command8 = Controls::button(this, QStringLiteral("Command8"), QStringLiteral("计划保存"));
  Command5 = Controls::button(this, QStringLiteral("Command5"), QStringLiteral("自动生成计划"));
  Command4 = Controls::button(this, QStringLiteral("Command4"), QStringLiteral("关闭"));
  for (QPushButton* b : {Command1, Command2, Command3, Command9, Command8, Command5}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(Command4);
  top->addLayout(buttons);
}

// Runs after both builds because Command6, Command7 and the option buttons belong to the panel.
// Nothing is connected while the controls are being built, so their starting values trigger no
// handler.
void FrmPlanSetup::connectControls() {
  Controls::onClicked(this, {{Command1, &FrmPlanSetup::Command1_Click},
                             {Command2, &FrmPlanSetup::Command2_Click},
                             {Command3, &FrmPlanSetup::Command3_Click},
                             {Command9, &FrmPlanSetup::Command9_Click},
                             {Command8, &FrmPlanSetup::Command8_Click},
                             {Command4, &FrmPlanSetup::Command4_Click},
                             {Command5, &FrmPlanSetup::Command5_Click},
                             {Command6, &FrmPlanSetup::Command6_Click},
                             {Command7, &FrmPlanSetup::Command7_Click}});
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, &FrmPlanSetup::MSFlexGrid1_Click);
  // textChanged also fires when code sets the box, unlike textEdited. Each place that fills the
  // editor therefore sets Text1 before Text2.
  connect(Text1, &QLineEdit::textChanged, this, &FrmPlanSetup::Text1_Change);
  // clicked is sent for a click but not for setChecked(), so code that switches an option calls
  // the handler itself.
  for (int i = 0; i < int(Option4.size()); ++i)
    connect(Option4[i], &QRadioButton::clicked, this, [this, i] { Option4_Click(i); });
  // Option1[4] has no button and stays null, hence the test before connecting.
  for (int i = 0; i < int(Option1.size()); ++i)
    if (Option1[i]) connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
}

// ---------------------------------------------------------------------------------------------
// Opening

void FrmPlanSetup::open(const Openers::PlanSetupRequest& request) { WorkWindow::run(present(request), {}); }

// The request is applied before the window shows, and activated() runs last because it reads the
// heading and caption the request wrote. The window may be one kept from an earlier opening, so
// everything that depends on the contract is filled anew here.
FrmPlanSetup* FrmPlanSetup::present(const Openers::PlanSetupRequest& request) {
  FrmPlanSetup* w = WorkWindow::get<FrmPlanSetup>(nullptr);
  w->applyRequest(request);
  // Has to precede the showing: Qt does not apply a changed modality to a window that is already
  // visible until it is hidden and shown again.
  w->setWindowModality(Qt::ApplicationModal);
  WorkWindow::showInFront(w);
  w->activated();
  return w;
}

// The heading doubles as storage for the contract number: number "A12" and name "Road" give "A12
// Road", from which contractNo() reads "A12" again. A number must therefore contain no blank.
void FrmPlanSetup::applyRequest(const Openers::PlanSetupRequest& r) {
  Label1->setText(r.contractNo.trimmed() + QLatin1Char(' ') + r.name.trimmed());
  Label13[1]->setText(r.amount);
  // a text that is no date leaves the picker as it was
  if (!r.startDate.isEmpty())
    if (const QDate d = planDateOfText(r.startDate); d.isValid()) DTPicker2->setDate(d);
  if (!r.endDate.isEmpty())
    if (const QDate d = planDateOfText(r.endDate); d.isValid()) DTPicker3->setDate(d);
  // The caption carries the choice of plan on to applyPlanKind(). The category is compared
  // exactly, and anything but 收款合同 leads to the payment plan.
  setWindowTitle(r.category == QStringLiteral("收款合同") ? QStringLiteral("合同收款计划设置")
                                                          : QStringLiteral("合同付款计划设置"));
}

// applyPlanKind() goes first because the load reads from table_ and fills columns whose header it
// sets up.
void FrmPlanSetup::activated() {
  applyPlanKind();
  计划加载();
  控制节点加载();
  // Width 0 hides the IDs while keeping them readable as cells. It follows applyPlanKind(), which
  // gives every column a width, and fitRow() leaves this column out so that it stays hidden.
  MSFlexGrid1->setColWidth(PlanCol::ID, 0);
  DTPicker1->setDate(today());
  Combo1->setCurrentIndex(0);
}

// Points the window at the plan its caption names, then relabels the editor and rebuilds the grid
// header to match.
void FrmPlanSetup::applyPlanKind() {
  // Only the address is kept, so the table returned must outlive the window.
  table_ = &planTableForCaption(windowTitle());
  const bool receipt = *table_ == receiptPlanTable();
  Frame1->setTitle(receipt ? QStringLiteral("收款信息") : QStringLiteral("付款信息"));
  Label2->setText(table_->date);
  Label3->setText(table_->amount);
  Label4->setText(table_->balance);
  Label5->setText(table_->condition);

  const QStringList parts = (receipt ? kReceiptFormat : kPaymentFormat).split(QLatin1Char('|'));
  const QFontMetrics fm(font());
  std::vector<std::pair<QString, int>> header;
  std::vector<int> align;
  // Taking at most PlanCol::Count parts keeps the header from growing beyond the columns the code
  // addresses.
  for (const QString& part : parts.mid(0, PlanCol::Count)) {
    QString text = part;
    // A part without a mark counts as left-aligned and keeps its whole text; otherwise just the
    // first character is read as the mark and removed.
    int code = FlexAlign::LeftCenter;
    if (text.startsWith(u'^')) code = FlexAlign::CenterCenter;
    if (text.startsWith(u'>')) code = FlexAlign::RightCenter;
    if (text.startsWith(u'^') || text.startsWith(u'<') || text.startsWith(u'>')) text.remove(0, 1);
    // The width is measured with the trailing blanks and the caption stored without them: ">余额"
    // followed by blanks reserves the room of the blanks but shows 余额 alone.
    header.emplace_back(text.trimmed(), twips::fromPx(fm.horizontalAdvance(text)) + 90);
    align.push_back(code);
  }
  MSFlexGrid1->setHeader(header);
  MSFlexGrid1->setFixedCols(1);
  // Header cells and data cells have separate alignments, so both are set for each column.
  for (int c = 0; c < int(align.size()); ++c) {
    MSFlexGrid1->setColAlignment(c, align[size_t(c)]);
    MSFlexGrid1->setFixedAlignment(c, align[size_t(c)]);
  }
}

// QDialog brings accept, reject and the closing of a visible window together in done(), so the
// notice appears whichever way the window goes. The contract number is read while the heading
// still belongs to this contract.
void FrmPlanSetup::done(int result) {
  UnknownSaves::tellOnClose(UnknownSaves::Road::PlanSave, contractNo());
  QDialog::done(result);
}

QString FrmPlanSetup::contractNo() const { return codeOf(Label1->text()); }

// There is no separate flag; the caption of Command2 is the only record of the mode.
bool FrmPlanSetup::addMode() const { return Command2->text() == k取消新增; }

// Row 0 is the header, so the instalments are rows 1 to planRows().
int FrmPlanSetup::planRows() const { return MSFlexGrid1->Rows() - 1; }

// ---------------------------------------------------------------------------------------------
// The grid

void FrmPlanSetup::emptyGrid() { MSFlexGrid1->setRows(1); }

// The old row count is the index of the new row: with a header and two instalments Rows() is 3,
// and the new row is row 3. Surplus cells are ignored. The new row becomes the current one, which
// the editor and the deletion act on.
int FrmPlanSetup::appendRow(const QStringList& cells) {
  const int r = MSFlexGrid1->Rows();
  MSFlexGrid1->setRows(r + 1);
  for (int c = 0; c < cells.size() && c < PlanCol::Count; ++c) MSFlexGrid1->setTextMatrix(r, c, cells[c]);
  MSFlexGrid1->setRow(r);
  return r;
}

// Reads the cells back from the grid, so the row must be complete, its ID above all, before this
// is called. The values follow the order of the fields in Loaded, and a second call for the same
// ID replaces the first record.
void FrmPlanSetup::keepLoaded(int row, const QString& storedBalance, const QString& received) {
  loaded_.insert(MSFlexGrid1->TextMatrix(row, PlanCol::ID),
                 {MSFlexGrid1->TextMatrix(row, PlanCol::日期), MSFlexGrid1->TextMatrix(row, PlanCol::金额),
                  MSFlexGrid1->TextMatrix(row, PlanCol::余额), storedBalance,
                  MSFlexGrid1->TextMatrix(row, PlanCol::条件), received});
}

// An ID without a record, as on a row not saved yet, yields a default-built Loaded and so an empty
// text.
QString FrmPlanSetup::editorReceived() const {
  if (addMode() || planRows() == 0) return QString();
  return loaded_.value(MSFlexGrid1->TextMatrix(MSFlexGrid1->Row(), PlanCol::ID)).received;
}

// Columns are only widened, never narrowed, so fitting one row cannot cut off another. The loop
// ends at 条件 to leave the hidden ID column alone.
void FrmPlanSetup::fitRow(int row) {
  const QFontMetrics fm(font());
  for (int c = 0; c <= PlanCol::条件; ++c) {
    const int need = twips::fromPx(fm.horizontalAdvance(MSFlexGrid1->TextMatrix(row, c))) + 90;
    if (MSFlexGrid1->ColWidth(c) < need) MSFlexGrid1->setColWidth(c, need);
  }
}

// The order counts: setting Text1 makes Text1_Change() compute a balance into Text2, and the
// balance from the grid has to overwrite that. A date cell that cannot be read leaves the picker
// unchanged.
void FrmPlanSetup::rowToEditor(int row) {
  if (const QDate d = planDateOfText(MSFlexGrid1->TextMatrix(row, PlanCol::日期)); d.isValid()) DTPicker1->setDate(d);
  Text1->setText(MSFlexGrid1->TextMatrix(row, PlanCol::金额));
  Text2->setText(MSFlexGrid1->TextMatrix(row, PlanCol::余额));
  Text3->setText(MSFlexGrid1->TextMatrix(row, PlanCol::条件));
}

// ---------------------------------------------------------------------------------------------
// Procedures

void FrmPlanSetup::计划加载() {
  // The grid is emptied before the read, so a failed read shows no rows of an earlier contract.
  emptyGrid();
  db::DbError e;
  // No value means the read failed; an empty vector means the contract has no instalments yet. The
  // two are handled differently below.
  std::optional<std::vector<PlanInstalment>> rows = 计划数据(*table_, contractNo(), &e);
  if (!rows) {
    reportDbError(e);
    return;
  }
  // Drawing is held back while the rows go in and must be switched on again before any return.
  MSFlexGrid1->setRedraw(false);
  loaded_.clear();
  for (const PlanInstalment& r : *rows) {
    const int row = appendRow(r.cells);
    // keepLoaded() reads the cells that appendRow() has just written, and needs the row index it
    // returned.
    fitRow(row);
    keepLoaded(row, r.storedBalance, r.received);
  }
  MSFlexGrid1->setRedraw(true);
  if (rows->empty()) {
    // With the button at 新增计划 this turns add mode on, so the first instalment can be typed
    // straight away.
    Command2_Click();
    return;
  }
  // appendRow() left the last row current, so the editor shows the very row that Command1_Click()
  // will write to.
  const int last = MSFlexGrid1->Rows() - 1;
  if (const QDate d = planDateOfText(MSFlexGrid1->TextMatrix(last, PlanCol::日期)); d.isValid()) DTPicker1->setDate(d);
  const QString amount = MSFlexGrid1->TextMatrix(last, PlanCol::金额);
  const std::optional<Money> m = Money::parse(amount, 2);
  // An amount that does not parse with two decimals is shown just as it stands in the cell.
  Text1->setText(m ? m->format(u"#.00") : amount);
  Text2->setText(MSFlexGrid1->TextMatrix(last, PlanCol::余额));
  Text3->setText(MSFlexGrid1->TextMatrix(last, PlanCol::条件));
}

// Text1 is cleared before Text2, because clearing it can make Text1_Change() write a balance that
// then has to go as well.
void FrmPlanSetup::清空计划编辑() {
  DTPicker1->setDate(today());
  Text1->clear();
  Text2->clear();
  Text3->clear();
}

void FrmPlanSetup::控制节点加载() {
  List1->clear();
  // List1 and this vector are parallel: entry i of the list has its date at index i, so they are
  // cleared and filled together.
  节点日期.clear();
  db::DbError e;
  const std::optional<std::vector<ControlNode>> nodes = 控制节点数据(contractNo(), &e);
  if (!nodes) reportDbError(e);
  // A failed read and a contract without nodes end alike, with the choice of nodes switched off;
  // only the failure is reported.
  if (!nodes || nodes->empty()) {
    List1->setEnabled(false);
    // The choice moves to the monthly period before the node option is disabled, since otherwise a
    // disabled option would stay checked and Command6_Click() would still follow it.
    if (Option1[3]->isChecked()) {
      Option1[0]->setChecked(true);
      Option1_Click(0);
    }
    Option1[3]->setEnabled(false);
    return;
  }
  节点日期.reserve(nodes->size());
  for (const ControlNode& n : *nodes) {
    List1->addItem(n.stage);
    节点日期.push_back(n.date);
  }
  // Only the option is released here. The list itself is enabled by Option1_Click() once the
  // option is chosen.
  Option1[3]->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Handlers of the editor

void FrmPlanSetup::Command1_Click() {
  // Carries the editor into the grid and nowhere else; the entry is stored when Command8_Click()
  // saves the plan.
  const QString title = executableTitle();
  if (Text1->text().trimmed().isEmpty()) {
    Prompt::show(QStringLiteral("请输入") + Label3->text() + QStringLiteral("！"), Prompt::Icon::Information, title);
    Text1->setFocus();
    return;
  }
  // what the database cannot store is refused here, before it reaches the grid
  for (auto [box, label] : {std::pair{Text1, Label3}, std::pair{Text2, Label4}}) {
    // Text1 was found filled above, so this lets an empty balance through.
    if (box->text().trimmed().isEmpty()) continue;
    const std::optional<QString> refusal = ValueLimits::amountRefusal(box->text(), label->text());
    if (!refusal) continue;
    Prompt::show(*refusal, Prompt::Icon::Information, title);
    box->setFocus();
    box->selectAll();
    return;
  }
  int row = MSFlexGrid1->Row();
  // without a current instalment (an emptied plan) the entry is added
  if (addMode() || planRows() == 0) {
    // Rows() is read before the row is added: with a header and two instalments it is 3, the
    // number of the new instalment.
    row = appendRow({QString::number(MSFlexGrid1->Rows()), contractNo()});
    // A blank ID marks the instalment as not stored. Command3_Click() then takes it off the grid
    // without asking the database, and a save fills the ID in.
    MSFlexGrid1->setTextMatrix(row, PlanCol::ID, QString());
  }
  // The mode is left as it is, so in add mode the next press adds a further row.
  MSFlexGrid1->setTextMatrix(row, PlanCol::日期, PlanGen::shortDate(DTPicker1->date()));
  MSFlexGrid1->setTextMatrix(row, PlanCol::金额, Text1->text());
  MSFlexGrid1->setTextMatrix(row, PlanCol::余额, Text2->text());
  MSFlexGrid1->setTextMatrix(row, PlanCol::条件, Text3->text());
  fitRow(row);
}

// One button toggles the mode in both directions. The editor is cleared first either way, and
// leaving add mode fills it again from the current row if there is one.
void FrmPlanSetup::Command2_Click() {
  清空计划编辑();
  if (Command2->text() == k新增计划) {
    DTPicker1->setFocus();
    Command2->setText(k取消新增);
    return;
  }
  if (planRows() > 0) {
    rowToEditor(MSFlexGrid1->Row());
    DTPicker1->setFocus();
  }
  // The caption changes after rowToEditor(), so addMode() still holds while Text1 is being set;
  // the balance taken from the grid is written last and stands.
  Command2->setText(k新增计划);
}

// Choosing a row ends add mode, so that the next 计划确定 overwrites this row. Command3_Click() calls
// this as well, to show the neighbour of a deleted row.
void FrmPlanSetup::MSFlexGrid1_Click() {
  if (planRows() == 0) return;
  rowToEditor(MSFlexGrid1->Row());
  MSFlexGrid1->selectRow(MSFlexGrid1->Row() - MSFlexGrid1->FixedRows());  // the view counts from the first data row
  DTPicker1->setFocus();
  Command2->setText(k新增计划);
}

// Offers the open balance that belongs to the typed amount, given what was already received on the
// instalment. The user can still overwrite Text2 afterwards.
void FrmPlanSetup::Text1_Change() { Text2->setText(planOpenBalance(Text1->text(), editorReceived())); }

// A stored instalment is deleted from the database at once, an unsaved one only from the grid. The
// grid row goes after the database has answered, so a failure or a refusal leaves it in place.
void FrmPlanSetup::Command3_Click() {
  if (planRows() == 0) return;
  const int row = MSFlexGrid1->Row();
  if (Prompt::show(QStringLiteral("确定要删除") + MSFlexGrid1->TextMatrix(row, PlanCol::日期) +
                       QStringLiteral("的收/付款计划吗？"),
                   Prompt::Icon::Exclamation, executableTitle(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  bool stored = false;
  // A blank ID does not convert, which leaves stored false and skips the database.
  const qint64 id = MSFlexGrid1->TextMatrix(row, PlanCol::ID).trimmed().toLongLong(&stored);
  if (stored) {
    // arg() binds to the last literal alone, so a percent sign in the contract number is not taken
    // for a placeholder.
    const QString what = QStringLiteral("合同 ") + contractNo() + QStringLiteral(" 的") + kindOf(*table_) +
                         QStringLiteral("计划第%1期的删除").arg(row);
    const QString check = QStringLiteral("请在连接恢复后重新打开本合同的") + kindOf(*table_) +
                          QStringLiteral("计划，核对第%1期：已经没有了就不必重新删除，还在再重新删除。").arg(row);
    db::DbError e;
    PlanDeletion d;
    bool deleted;
    {
      // The label lives just as long as the database call; the block ends before any box is shown.
      db::SaveLabel label(what, check);
      deleted = deleteInstalment(*table_, id, &d, &e);
    }
    if (!deleted) {
      reportDbError(e);
      return;
    }
    StoredAfterLoss::tell(d.foundAfterLoss, what);
    // Payments are booked on the instalment, so it stays stored and its row must stay too.
    if (!d.booked.isEmpty()) {
      Prompt::show(bookedInstalmentsMessage(*table_, d.booked), Prompt::Icon::Information, executableTitle());
      return;
    }
  }
  if (planRows() == 1) {
    emptyGrid();
    Command2_Click();
    return;
  }
  // The rows that moved up are renumbered. Of four instalments, deleting the second renumbers rows
  // 2 and 3 and keeps row 2 current; deleting the fourth leaves Rows() at 4, so row 3 becomes
  // current.
  MSFlexGrid1->RemoveItem(row);
  for (int r = row; r < MSFlexGrid1->Rows(); ++r) MSFlexGrid1->setTextMatrix(r, PlanCol::序, QString::number(r));
  MSFlexGrid1->setRow(qMin(row, MSFlexGrid1->Rows() - 1));
  MSFlexGrid1_Click();
}

// Deletes by contract and not by ID, so the database is asked even when none of the rows shown has
// been saved.
void FrmPlanSetup::Command9_Click() {
  if (planRows() == 0) return;
  if (Prompt::show(QStringLiteral("确定要删除吗？"), Prompt::Icon::Exclamation, executableTitle(),
                   Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  const QString what = QStringLiteral("合同 ") + contractNo() + QStringLiteral(" 的") + kindOf(*table_) +
                       QStringLiteral("计划（%1期）的删除").arg(planRows());
  const QString check = QStringLiteral("请在连接恢复后重新打开本合同的") + kindOf(*table_) +
                        QStringLiteral("计划，核对各期：已经没有了就不必重新删除，还在再重新删除。");
  db::DbError e;
  PlanDeletion d;
  bool deleted;
  {
    db::SaveLabel label(what, check);
    deleted = deletePlan(*table_, contractNo(), &d, &e);
  }
  if (!deleted) {
    reportDbError(e);
    return;
  }
  StoredAfterLoss::tell(d.foundAfterLoss, what);
  if (!d.booked.isEmpty()) {
    // the others went; the grid shows what stays
    Prompt::show(bookedInstalmentsMessage(*table_, d.booked), Prompt::Icon::Information, executableTitle());
    计划加载();
    // Set after the reload, which toggles the button itself when it finds no rows.
    Command2->setText(k新增计划);
    return;
  }
  emptyGrid();
  清空计划编辑();
  // Add mode may be off although the plan is empty, since Command1_Click() adds a row whenever
  // there is none.
  Command2->setText(k新增计划);
}

// Saves the whole grid in one call: the rows are gathered with their old values, an earlier save
// of unknown outcome is settled, and only then is the plan written. Success gives each row its ID
// and a fresh record in loaded_.
void FrmPlanSetup::Command8_Click() {
  if (planRows() == 0) return;
  std::vector<PlanEdit> rows;
  rows.reserve(size_t(planRows()));
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    const QString id = MSFlexGrid1->TextMatrix(r, PlanCol::ID);
    // A new row has no record, so its old values are passed on empty.
    const Loaded was = loaded_.value(id);
    rows.push_back({id, MSFlexGrid1->TextMatrix(r, PlanCol::日期), MSFlexGrid1->TextMatrix(r, PlanCol::金额),
                    MSFlexGrid1->TextMatrix(r, PlanCol::余额), MSFlexGrid1->TextMatrix(r, PlanCol::条件), was.received,
                    was.date, was.amount, was.open, was.storedBalance, was.condition});
  }
  // a save of this plan whose outcome stayed unknown is settled first: found with these rows,
  // it is what this press saves
  QJsonArray wroteRows;
  // Only what the user can edit is recorded, without IDs or old values, so two presses with the
  // same rows in the same order compare equal.
  for (const PlanEdit& r : rows) wroteRows.append(QJsonArray{r.date, r.amount, r.balance, r.condition});
  const QJsonObject wrote{{"table", table_->table}, {"rows", wroteRows}};
  UnknownSaves::Pending saves(UnknownSaves::Road::PlanSave);
  saves.on(contractNo());
  Money total = Money::zero();
  // An unreadable amount counts as zero, as the total merely names the save: 100, an unreadable
  // cell and 50 give 150.00. Whether the cells are valid is decided by savePlan().
  for (const PlanEdit& r : rows) total += Money::parse(r.amount).value_or(Money::zero());
  saves.named(nameOf(Label1->text()), total.format(u"0.00"));
  UnknownSaves::Press press;
  press.same = [&wrote](const UnknownSaves::Save& s) { return s.wrote == wrote; };
  press.shown = [this](const UnknownSaves::Save&) { 计划加载(); };
  // the same edit entered again on the stored plan would store it twice: the stored plan is shown
  press.differs = press.shown;
  // A false answer ends the press before anything is written.
  if (!saves.mayWrite(press)) return;
  const QString what = QStringLiteral("合同 ") + contractNo() + QStringLiteral(" 的") + kindOf(*table_) +
                       QStringLiteral("计划（%1期）").arg(rows.size());
  const QString check = QStringLiteral("请在连接恢复后重新打开本合同的") + kindOf(*table_) +
                        QStringLiteral("计划，核对各期：已是刚才保存的就不要重新保存，不是再重新保存。");
  std::vector<qint64> ids;
  PlanCellProblem problem;
  db::DbError e;
  PlanSaveOutcome outcome;
  bool foundAfterLoss = false;
  {
    db::SaveLabel label(what, check);
    outcome = savePlan(*table_, contractNo(), rows, &ids, &problem, &e, &foundAfterLoss);
  }
  switch (outcome) {
    case PlanSaveOutcome::Invalid:
      // problem.row counts like the grid, with the first instalment at 1, so it serves both as the
      // number shown and as the row to select. The column's name comes from header row 0.
      Prompt::show(QStringLiteral("第") + QString::number(problem.row) + QStringLiteral("行的") +
                       MSFlexGrid1->TextMatrix(0, problem.col) + QStringLiteral("不正确，计划没有保存"),
                   Prompt::Icon::Information, executableTitle());
      MSFlexGrid1->setRow(problem.row);
      return;
    case PlanSaveOutcome::Missing:
    case PlanSaveOutcome::Changed: {
      // another client deleted the instalment, booked a payment on it or edited it: the grid
      // shows the plan as it is now
      const QString what =
          QStringLiteral("第") + QString::number(problem.row) +
          (outcome == PlanSaveOutcome::Missing ? QStringLiteral("行的计划已被其他用户删除")
                                               : QStringLiteral("行计划的") + MSFlexGrid1->TextMatrix(0, problem.col) +
                                                     QStringLiteral("已被其他用户改变"));
      Prompt::show(what + QStringLiteral("，计划没有保存，请查看重新读取的计划"), Prompt::Icon::Information,
                   executableTitle());
      // Reloading drops all unsaved edits in the grid, but it also renews the old values; without
      // that the next save would compare against outdated ones.
      计划加载();
      return;
    }
    case PlanSaveOutcome::Failed:
      // Kept together with the rows written, which is what press.same compares on a later press.
      saves.keep(e, what, check, wrote);
      reportDbError(e);
      return;
    case PlanSaveOutcome::Saved:
      StoredAfterLoss::tell(foundAfterLoss, what);
      break;
  }
  loaded_.clear();
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    // Grid row r takes ids[r - 1], so savePlan() must deliver one ID per row in grid order. The ID
    // is written before keepLoaded(), which uses it as the key.
    MSFlexGrid1->setTextMatrix(r, PlanCol::ID, QString::number(ids[size_t(r - 1)]));
    const PlanEdit& saved = rows[size_t(r - 1)];
    keepLoaded(r, planBalanceToStore(saved), saved.received);
  }
  Prompt::show(QStringLiteral("计划保存完成"));
}

void FrmPlanSetup::Command4_Click() { close(); }

// The panel belongs to no layout, so it has to be fitted again whenever the dialog changes size.
void FrmPlanSetup::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placePanel();
}

void FrmPlanSetup::roomForPanel() {
  // The panel covers the grid and the editor, between the heading and the button row: the
  // dialog is made at least as large as the panel needs there, so that the panel's own
  // buttons are never cut off at the bottom edge.
  layout()->activate();
  // The layout was activated just above so that the positions read here are real ones even before
  // the window is first shown.
  const QSize hint = Picture1->sizeHint();
  // Grid top, panel, the gap of 4 used by placePanel(), and everything from the button row down.
  // With the grid at 40, a panel of 480, and buttons at 520 in a dialog 560 high, this gives 40 +
  // 480 + 4 + 40 = 564.
  const int needHeight = MSFlexGrid1->geometry().top() + hint.height() + 4 + (height() - Command4->geometry().top());
  const int needWidth = hint.width() + (width() - MSFlexGrid1->geometry().width());
  // The minimum is raised as well as the size, so the user cannot shrink the dialog below what the
  // panel needs.
  setMinimumSize(qMax(minimumWidth(), needWidth), qMax(minimumHeight(), needHeight));
  resize(qMax(width(), needWidth), qMax(height(), needHeight));
}

void FrmPlanSetup::placePanel() {
  // A resize can arrive before buildPanel() has created the panel.
  if (!Picture1) return;
  // the panel lies over the grid and the editor, below the heading, inside the dialog
  const int topEdge = MSFlexGrid1->geometry().top();
  const int bottomEdge = Command4->geometry().top() - 4;
  // A very low dialog would give a negative height, which is held at 0.
  Picture1->setGeometry(MSFlexGrid1->geometry().left(), topEdge, MSFlexGrid1->geometry().width(),
                        qMax(bottomEdge - topEdge, 0));
}
