/*
 * Builds and drives the modal window that books receipts against a contract's instalments. Ticking
 * a plan row opens the editor Text2 over its amount, and the amounts add up to the total in
 * Text3[2]; a total typed there can instead be spread over the rows by Command2. Command5 then
 * opens the invoice panel Picture4 with one item line for the total. prepare() has to store the
 * contract number before activated() reads the payer and the plan, because contractNo() takes it
 * from there. load() runs once, from prepare() or the first show.
 */
#include "receipts/receipt_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/contract_events.h"
#include "common/flex_grid.h"
#include "common/controls.h"
#include "common/twips.h"
#include "common/value_limits.h"
#include "contracts/contract_record.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "receipts/einvoice.h"
#include "receipts/pending_label.h"
#include "receipts/receipt_window_internal.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using namespace ReceiptRules;

namespace ReceiptUi {
void info(const QString& text, const QString& title) { Prompt::show(text, Prompt::Icon::Information, title); }
}  // namespace ReceiptUi

namespace {

// Closes a drop-down child (the charge-item tree) on a press anywhere else in its window, as a
// drop-down list closes: left open over the grid, it would take a later press meant for a cell.
class ClosesOnOutsidePress : public QObject {
 public:
  // The filter is a child of the drop-down and is deleted with it, so whoever creates it keeps no
  // pointer. The filter installed here stays for good and notices the drop-down opening and
  // closing.
  ClosesOnOutsidePress(QWidget* dropDown, QWidget* opener) : QObject(dropDown), dropDown_(dropDown), opener_(opener) {
    dropDown->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // watching every press only while it is open
    if (watched == dropDown_ && event->type() == QEvent::Show) {
      qApp->installEventFilter(this);
    } else if (watched == dropDown_ && event->type() == QEvent::Hide) {
      qApp->removeEventFilter(this);
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      // The opener is left out so that a press on it reaches its own click with the drop-down
      // still as it was. Presses in another window leave the drop-down open.
      if (w->window() == dropDown_->window() && w != opener_ && w != dropDown_ && !dropDown_->isAncestorOf(w))
        dropDown_->hide();
    }
    // The press is passed on, so the one that closes the drop-down also does its work on the
    // widget under it.
    return false;
  }

 private:
  QWidget* dropDown_;
  QWidget* opener_;
};

const QString k系统提示 = QStringLiteral("系统提示");

QLineEdit* makeBox(QWidget* parent, const QString& name) { return Controls::named<QLineEdit>(parent, name); }

QComboBox* makeList(QWidget* parent, const QString& name) {
  auto* c = Controls::named<QComboBox>(parent, name);
  // The width follows the minimum of ten characters and not the longest entry, so a long name
  // loaded later does not stretch the form.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(10);
  return c;
}

// A control of a form row with the caption before it: none when the caption is empty, the caption
// alone when there is no control.
struct Field {
  QString caption;
  QWidget* control = nullptr;
  // Grid columns the control covers, its caption not counted.
  int span = 1;
};

// Lays `fields` out on row `r` of `grid` from column `c` on, each caption in a column of its own.
void addFields(QGridLayout* grid, QWidget* parent, int r, int c, std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    // The column moves on by one for a caption and by the span for a control: a caption with a
    // control of span 3, begun at column 0, leaves the next field at column 4.
    if (!f.caption.isEmpty()) grid->addWidget(new QLabel(f.caption, parent), r, c++);
    if (!f.control) continue;
    grid->addWidget(f.control, r, c, 1, f.span);
    c += f.span;
  }
}

}  // namespace

FrmReceiptEntry::FrmReceiptEntry(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm合同收款"));
  setWindowTitle(QStringLiteral("合同收款"));
  setModal(true);
  eInvoice_ = std::make_unique<EInvoice::Session>();
  buildControls();
  connectControls();
  resize(1040, 700);
  // once the window is up and the opener has filled it; never after a message box
  WorkWindow::activateWhenShown(this, [this] { activated(); });
  // The grid is reread only when the signal says the plan changed, because 收款计划刷新() closes the
  // panel and drops the ticks. The pending invoices are refreshed either way.
  connect(&ContractEvents::instance(), &ContractEvents::outstandingChanged, this, [this](bool plan) {
    if (plan) 收款计划刷新();
    在途开票刷新();
  });
}

// Defined where EInvoice::Session is a complete type, which the smart pointer needs to delete it.
FrmReceiptEntry::~FrmReceiptEntry() = default;

void FrmReceiptEntry::buildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 0);

  auto* top = new QGridLayout;
  for (int i = 0; i < 3; ++i) Text3[size_t(i)] = makeBox(this, QStringLiteral("Text3_%1").arg(i));
  Text3[0]->setReadOnly(true);
  Text3[1]->setReadOnly(true);
  Combo3 = makeList(this, QStringLiteral("Combo3"));
  addFields(top, this, 0, 0,
            {{QStringLiteral("合同名称"), Text3[0]},
             {QStringLiteral("对应部门"), Text3[1]},
             {QStringLiteral("对应管理处"), Combo3}});
  top->setColumnStretch(1, 2);
  top->setColumnStretch(3, 2);
  top->setColumnStretch(5, 1);
  root->addLayout(top);

  MSFlexGrid1 = Controls::named<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setFixedCols(1);
  // The order and number of these columns are those of PlanCol. The last one has no width, and the
  // instalment's ID is kept as row data, not in a cell.
  MSFlexGrid1->setHeader({{QStringLiteral("序"), 600},
                          {QStringLiteral("选择"), 700},
                          {QStringLiteral("收款日期"), 1500},
                          {QStringLiteral("计划金额"), 1700},
                          {QStringLiteral("已收金额"), 1700},
                          {QStringLiteral("余额"), 1700},
                          {QStringLiteral("本次收款"), 1700},
                          {QString(), 0}});
  // One entry per column in PlanCol order; the loop below reads PlanCol::Count of them, so a new
  // column needs its alignment here too.
  const int align[] = {FlexAlign::CenterCenter, FlexAlign::CenterCenter, FlexAlign::LeftCenter,  FlexAlign::RightCenter,
                       FlexAlign::RightCenter,  FlexAlign::RightCenter,  FlexAlign::RightCenter, FlexAlign::LeftCenter};
  for (int c = 0; c < PlanCol::Count; ++c) {
    MSFlexGrid1->setColAlignment(c, align[c]);
    MSFlexGrid1->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  root->addWidget(MSFlexGrid1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("合计收款"), this));
  bottom->addWidget(Text3[2]);
  // the prefilled total is replaced, not typed into
  Controls::selectAllOnClick(Text3[2]);
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("分摊"));
  Command5 = Controls::button(this, QStringLiteral("Command5"), QStringLiteral("收款处理"));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("已开票据查询"));
  Command4 = Controls::button(this, QStringLiteral("Command4"), QStringLiteral("关闭"));
  bottom->addWidget(Command2);
  LabelPending = Controls::named<PendingLabel>(this, QStringLiteral("LabelPending"));
  QPalette warn = LabelPending->palette();
  warn.setColor(QPalette::WindowText, Qt::red);
  LabelPending->setPalette(warn);
  CommandPending = Controls::button(this, QStringLiteral("CommandPending"), QStringLiteral("登记已开发票"));
  CommandNotIssued = Controls::button(this, QStringLiteral("CommandNotIssued"), QStringLiteral("确认未开具"));
  CommandKept = Controls::button(this, QStringLiteral("CommandKept"), QStringLiteral("处理本机记录"));
  LabelPending->hide();
  CommandPending->hide();
  CommandNotIssued->hide();
  CommandKept->hide();
  // its natural width where the room is there, the spacer after the buttons takes the rest
  bottom->addWidget(LabelPending);
  bottom->addWidget(CommandPending);
  bottom->addWidget(CommandNotIssued);
  bottom->addWidget(CommandKept);
  bottom->addStretch(1);
  bottom->addWidget(Command5);
  bottom->addWidget(Command3);
  bottom->addWidget(Command4);
  root->addLayout(bottom);

  StatusBar1 = Controls::named<QStatusBar>(this, QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // The panels count from 1, and index 0 is not filled here. The fifth takes the spare width;
  // Command5_Click() writes the hint on the bill kind into it.
  for (int i = 1; i <= 5; ++i) {
    Panel[size_t(i)] = Controls::named<QLabel>(StatusBar1, QStringLiteral("Panel%1").arg(i));
    StatusBar1->addWidget(Panel[size_t(i)], i == 5 ? 1 : 0);
  }
  root->addWidget(StatusBar1);

  // Belongs to no layout: placeOverCell() moves it over the amount cell being edited.
  Text2 = makeBox(this, QStringLiteral("Text2"));
  Text2->hide();

  // Both panels are children of the window but not of its layout, so they can lie over the other
  // controls. Their geometry is set by hand, on opening and in resizeEvent().
  buildInvoicePanel();
  buildScanPanel();
}

void FrmReceiptEntry::buildInvoicePanel() {
  Picture4 = Controls::named<QFrame>(this, QStringLiteral("Picture4"));
  Picture4->setFrameShape(QFrame::StyledPanel);
  Picture4->setAutoFillBackground(true);
  auto* v = new QVBoxLayout(Picture4);

  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("票据详细信息"), Picture4));
  head->addStretch(1);
  Image4 = Controls::button(Picture4, QStringLiteral("Image4"), QStringLiteral("×"));
  Image4->setFlat(true);
  Image4->setFixedWidth(28);
  head->addWidget(Image4);
  v->addLayout(head);

  MSFlexGrid2 = Controls::named<FlexGrid>(Picture4, QStringLiteral("MSFlexGrid2"));
  MSFlexGrid2->setMinimumHeight(130);
  v->addWidget(MSFlexGrid2, 1);

  auto* form = new QGridLayout;
  for (int i = 0; i < 5; ++i) Text5[size_t(i)] = makeBox(Picture4, QStringLiteral("Text5_%1").arg(i));
  // the boxes hold what their 票据 columns hold
  const int lengths[] = {200, 50, 200, 200, 500};
  for (int i = 0; i < 5; ++i) Text5[size_t(i)]->setMaxLength(lengths[i]);
  // The form is eight columns wide. Two captions with controls of span 3 fill it as 1 + 3 + 1 + 3,
  // and the remark below as 1 + 7; a changed span has to keep the rows in step.
  addFields(form, Picture4, 0, 0, {{QStringLiteral("付款人"), Text5[0], 3}, {QStringLiteral("税   号"), Text5[1], 3}});
  addFields(form, Picture4, 1, 0, {{QStringLiteral("地   址"), Text5[2], 3}, {QStringLiteral("账   号"), Text5[3], 3}});
  addFields(form, Picture4, 2, 0, {{QStringLiteral("备注"), Text5[4], 7}});

  Combo2 = makeList(Picture4, QStringLiteral("Combo2"));
  Combo5 = makeList(Picture4, QStringLiteral("Combo5"));
  Combo8 = makeList(Picture4, QStringLiteral("Combo8"));
  Text10 = makeBox(Picture4, QStringLiteral("Text10"));
  addFields(form, Picture4, 3, 0,
            {{QStringLiteral("票据类型"), Combo2},
             {QStringLiteral("票据簿"), Combo5},
             {QStringLiteral("票据"), Combo8},
             {QStringLiteral("定位票据"), Text10}});

  Check6 = Controls::named<QCheckBox>(Picture4, QStringLiteral("Check6"), QStringLiteral("无需打印票据"));
  Check2 = Controls::named<QCheckBox>(Picture4, QStringLiteral("Check2"), QStringLiteral(" 预开票据"));
  DTPicker2 = Controls::datePicker(Picture4, QStringLiteral("DTPicker2"));
  DTPicker1 = Controls::datePicker(Picture4, QStringLiteral("DTPicker1"));
  addFields(form, Picture4, 4, 0,
            {{QString(), Check6, 2},
             {QString(), Check2, 2},
             {QStringLiteral("开票日期"), DTPicker2},
             {QStringLiteral("收款日期"), DTPicker1}});

  Combo6 = makeList(Picture4, QStringLiteral("Combo6"));
  Combo7 = makeList(Picture4, QStringLiteral("Combo7"));
  Combo1 = makeList(Picture4, QStringLiteral("Combo1"));
  addFields(
      form, Picture4, 5, 0,
      {{QStringLiteral("开票人"), Combo6}, {QStringLiteral("收款人"), Combo7}, {QStringLiteral("收款方式"), Combo1}});

  // Counted from 1: the first three show totals, the fourth and fifth take the phone number and
  // the mail address for an electronic invoice.
  for (int i = 1; i <= 5; ++i) Text1[size_t(i)] = makeBox(Picture4, QStringLiteral("Text1_%1").arg(i));
  Text1[4]->setMaxLength(50);
  Text1[5]->setMaxLength(100);
  addFields(form, Picture4, 6, 0,
            {{QStringLiteral("合计"), Text1[1]},
             {QStringLiteral("合计收入"), Text1[2]},
             {QStringLiteral("合计税额"), Text1[3]}});

  // The two radio buttons get a parent of their own, since Qt makes radio buttons with the same
  // parent exclude each other.
  auto* kinds = new QWidget(Picture4);
  auto* kh = new QHBoxLayout(kinds);
  kh->setContentsMargins(0, 0, 0, 0);
  Option2[0] = Controls::named<QRadioButton>(kinds, QStringLiteral("Option2_0"), QStringLiteral("电子发票"));
  Option2[1] = Controls::named<QRadioButton>(kinds, QStringLiteral("Option2_1"), QStringLiteral("纸质发票"));
  kh->addWidget(Option2[0]);
  kh->addWidget(Option2[1]);
  addFields(form, Picture4, 7, 0,
            {{QString(), kinds, 2},
             {QStringLiteral("电子发票附加信息：")},
             {QStringLiteral("移动电话号码"), Text1[4], 2},
             {QStringLiteral("邮箱地址"), Text1[5]}});
  v->addLayout(form);

  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(Picture4, QStringLiteral("Command1"), QStringLiteral("收款确定"));
  Command16 = Controls::button(Picture4, QStringLiteral("Command16"), QStringLiteral("票据打印"));
  Command22 = Controls::button(Picture4, QStringLiteral("Command22"), QStringLiteral("开票项目设置"));
  Command26 = Controls::button(Picture4, QStringLiteral("Command26"), QStringLiteral("扫码收款"));
  buttons->addWidget(Command22);
  buttons->addWidget(Command26);
  buttons->addStretch(1);
  buttons->addWidget(Command1);
  buttons->addWidget(Command16);
  v->addLayout(buttons);

  // This editor, the picker button and the tree are children of the panel outside its layout, so
  // they float over the form and disappear with the panel.
  Text4 = makeBox(Picture4, QStringLiteral("Text4"));
  Text4->hide();
  Command8 = Controls::button(Picture4, QStringLiteral("Command8"), QStringLiteral("…"));
  Command8->setFixedSize(22, 20);
  Command8->hide();
  TreeView3 = Controls::named<QTreeWidget>(Picture4, QStringLiteral("TreeView3"));
  TreeView3->setHeaderHidden(true);
  TreeView3->resize(260, 220);
  TreeView3->hide();
  new ClosesOnOutsidePress(TreeView3, Command8);

  // as the window is created: paper bills, no electronic choice until the gateway is set up,
  // bills recorded without printing, the print button off
  Option2[1]->setChecked(true);
  // These states are set before connectControls() runs, so the ticks here do not call
  // Option2_Click() or Check6_Click().
  Option2[0]->setEnabled(false);
  Option2[1]->setEnabled(false);
  Check6->setChecked(true);
  Command16->setEnabled(false);
  Command26->setEnabled(false);
  Picture4->hide();
}

void FrmReceiptEntry::buildScanPanel() {
  Picture7 = Controls::named<QFrame>(this, QStringLiteral("Picture7"));
  Picture7->setFrameShape(QFrame::StyledPanel);
  Picture7->setAutoFillBackground(true);
  auto* g = new QGridLayout(Picture7);
  Text12[0] = makeBox(Picture7, QStringLiteral("Text12_0"));
  Text12[1] = makeBox(Picture7, QStringLiteral("Text12_1"));
  Text12[1]->setReadOnly(true);
  Command19 = Controls::button(Picture7, QStringLiteral("Command19"), QStringLiteral("取消"));
  // The empty rows 0 and 5 share the spare height and keep the fields in the middle, as the panel
  // covers the whole window.
  g->setRowStretch(0, 1);
  g->addWidget(new QLabel(QStringLiteral("条码"), Picture7), 1, 0);
  g->addWidget(Text12[0], 1, 1);
  g->addWidget(new QLabel(QStringLiteral("金额"), Picture7), 2, 0);
  g->addWidget(Text12[1], 2, 1);
  g->addWidget(new QLabel(QStringLiteral("扫码前请把光标置于条码框内"), Picture7), 3, 1);
  g->addWidget(Command19, 4, 1, Qt::AlignRight);
  g->setRowStretch(5, 1);
  g->setColumnStretch(1, 1);
  Picture7->hide();
}

void FrmReceiptEntry::connectControls() {
  using W = FrmReceiptEntry;
  Controls::onClicked(this, {{Command2, &W::Command2_Click},
                             {Command5, &W::Command5_Click},
                             {Command3, &W::Command3_Click},
                             {Command22, &W::Command22_Click},
                             {Command4, &W::Command4_Click},
                             {Image4, &W::Image4_Click},
                             {Command8, &W::Command8_Click},
                             {Command1, &W::Command1_Click},
                             {Command16, &W::Command16_Click},
                             {Command26, &W::Command26_Click},
                             {Command19, &W::Command19_Click},
                             {CommandPending, &W::CommandPending_Click},
                             {CommandNotIssued, &W::CommandNotIssued_Click},
                             {CommandKept, &W::CommandKept_Click}});
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { MSFlexGrid1_Click(); });
  // Scrolling moves the cells but not the editor lying over them, so either scroll bar closes it.
  connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MSFlexGrid1_Scroll(); });
  connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { MSFlexGrid1_Scroll(); });
  // Enter is what carries the editor's text into the grid. A press on another cell hides the
  // editor, and what was typed but not entered is dropped.
  connect(Text2, &QLineEdit::returnPressed, this, [this] { Text2_Enter(); });
  // activated comes from a choice by the user, not from filling or selecting in code. Code that
  // wants the handler to run calls it itself, as 管理处列表() does with Combo3_Click().
  connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(); });
  connect(TreeView3, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int) { TreeView3_NodeClick(item); });
  connect(MSFlexGrid2, &FlexGrid::gridClicked, this, [this] { MSFlexGrid2_Click(); });
  connect(Text4, &QLineEdit::returnPressed, this, [this] { Text4_Enter(); });
  connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
  // a tick set in code runs the Click as well (choosing a bill kind unticks it)
  connect(Check6, &QCheckBox::toggled, this, [this] { Check6_Click(); });
  connect(Combo5, &QComboBox::activated, this, [this] { Combo5_Click(); });
  connect(Text10, &QLineEdit::returnPressed, this, [this] { Text10_Enter(); });
  for (int i = 0; i < 2; ++i)
    connect(Option2[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
      // A change of choice toggles both buttons, one off and one on; acting on the one switched on
      // runs the handler once.
      if (on) Option2_Click(i);
    });
  connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
  // eventFilter() uses this to select the whole text of these two boxes when they get the focus.
  Text4->installEventFilter(this);
  Text10->installEventFilter(this);
}

// --- opening, load and activation ----------------------------------------------------------

void registerReceiptEntryWindow() {
  // Openers::ReceiptEntryOpen is a hook: once this has run, code that knows Openers can open the
  // window without including its class.
  Openers::ReceiptEntryOpen = [](const Openers::ReceiptEntryRequest& request) { FrmReceiptEntry::open(request); };
}

void FrmReceiptEntry::open(const Openers::ReceiptEntryRequest& request) {
  WorkWindow::openPrepared<FrmReceiptEntry>(request, {true});
}

void FrmReceiptEntry::prepare(const Openers::ReceiptEntryRequest& request) {
  // The load comes before the request's own texts, so the lists are in place by the time
  // activated() runs.
  if (!loaded_) load();
  // The box shows the contract's name while its tag carries the number that contractNo() returns.
  Controls::setTag(Text3[0], request.contractNo);
  // Cleared with each request, so nothing set under one contract is still there under the next.
  rebooking_.reset();
  Text3[0]->setText(request.name);
  Text3[1]->setText(request.deptText);
}

void FrmReceiptEntry::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!loaded_) load();
}

void FrmReceiptEntry::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The panel covers the area from the top of the plan grid down to the status bar. While hidden
  // it is skipped, as Command5_Click() works out the same rectangle when it opens the panel; a
  // change to one has to be made in the other.
  if (Picture4->isVisible())
    Picture4->setGeometry(twips::toPx(45), MSFlexGrid1->y(), width() - 2 * twips::toPx(45),
                          StatusBar1->y() - MSFlexGrid1->y());
  if (Picture7->isVisible()) Picture7->setGeometry(rect());
}

bool FrmReceiptEntry::eventFilter(QObject* watched, QEvent* event) {
  // a box that gets the focus has its whole text selected
  if (event->type() == QEvent::FocusIn && (watched == Text4 || watched == Text10)) {
    auto* box = static_cast<QLineEdit*>(watched);
    // Queued so that the selection comes after the event that gave the focus. A mouse press would
    // otherwise set the cursor afterwards and undo it.
    QMetaObject::invokeMethod(
        box, [box] { box->selectAll(); }, Qt::QueuedConnection);
  }
  return QDialog::eventFilter(watched, event);
}

void FrmReceiptEntry::load() {
  // Set before the work, so that a second call arriving during the load does not start it again.
  loaded_ = true;
  const QDate today = QDate::currentDate();
  DTPicker1->setDate(today);
  DTPicker2->setDate(today);
  prepareItemGrid();
  const LoginContextT& login = LoginContext();
  Panel[2]->setText(QLatin1Char(' ') + login.DeptName);
  Panel[4]->setText(QLatin1Char(' ') + login.PostName);
  列表初始化();
  // Set once more because 列表初始化() may have run Combo2_Click(); the receipt date starts as today
  // whatever that did.
  DTPicker1->setDate(today);
  MSFlexGrid1->setColWidth(PlanCol::空, 0);
  获取电子发票接口设置();
  获取扫码支付接口设置();
}

void FrmReceiptEntry::列表初始化() {
  const LoginContextT& login = LoginContext();
  db::DbError e;

  ReceiptUi::clear(Combo1);
  // The lists are read one by one: a read that fails shows its error and leaves its own list
  // empty, and the others are still filled.
  if (const auto methods = ReceiptDb::收款方式(&e)) {
    for (const ReceiptDb::PaymentMethod& m : *methods) ReceiptUi::add(Combo1, m.name, m.id);
  } else {
    db::showError(e);
  }

  ReceiptUi::clear(Combo6);
  ReceiptUi::clear(Combo7);
  if (const auto staff = ReceiptDb::员工(login.DeptCode, &e)) {
    for (const QString& name : *staff) {
      ReceiptUi::add(Combo7, name);
      ReceiptUi::add(Combo6, name);
    }
    // Both staff lists were filled in one loop, so the place found in Combo6 is the same person in
    // Combo7. When the user is not among the department's staff, nobody is selected here.
    const QString me = login.UserName.trimmed();
    for (int i = 0; i < Combo6->count(); ++i)
      if (Combo6->itemText(i).trimmed() == me) {
        ReceiptUi::select(Combo6, i);
        ReceiptUi::select(Combo7, i);
        break;
      }
  } else {
    db::showError(e);
  }

  ReceiptUi::clear(Combo2);
  if (const auto types = ReceiptDb::票据类型列表(login.DeptCode, &e)) {
    for (const ReceiptDb::BillTypeEntry& t : *types) ReceiptUi::add(Combo2, t.text, t.kind);
  } else {
    db::showError(e);
  }
  // the bill type the VAT invoice window kept last; the first one without it
  int choice = Combo2->count() > 0 ? 0 : -1;
  if (const std::optional<QString> last = ReceiptDb::上次增值税票据类型())
    choice = Combo2->findText(*last, Qt::MatchExactly);
  // A kept type that is no longer in the list gives -1, and then nothing is selected and
  // Combo2_Click() does not run. The first entry is the choice only when no kept type could be
  // read.
  if (choice >= 0) {
    ReceiptUi::select(Combo2, choice);
    Combo2_Click();
  }
}

// Rereads what depends on the contract. With keepEntry the user's entry is copied before the
// rereads wipe it and put back afterwards, but the ticks, the total and the open panel return only
// if the ticked instalments are unchanged.
void FrmReceiptEntry::activated(bool keepEntry) {
  ++activations_;
  const std::optional<EntryShown> kept = keepEntry ? std::optional(entryShown()) : std::nullopt;
  管理处列表();
  // 管理处列表() has just selected the first office, so the one chosen before is selected again if it
  // is still listed. This precedes the refresh of the charge items, which then runs with the
  // restored office.
  if (kept && kept->office != Combo3->currentText())
    if (const int i = Combo3->findText(kept->office, Qt::MatchExactly); i >= 0) ReceiptUi::select(Combo3, i);
  收费项目设置刷新();
  db::DbError e;
  const std::optional<ReceiptDb::Payer> payer = ReceiptDb::付款方(contractNo(), &e);
  if (!payer) {
    db::showError(e);
  } else if (payer->found) {
    Text5[0]->setText(payer->对方单位);
    Text5[3]->setText(payer->对方开户行 + QLatin1Char(' ') + payer->对方帐号);
  } else {
    // the contract is gone: nobody to take the payer from
    Text5[0]->clear();
    Text5[3]->clear();
  }
  Text3[2]->clear();
  // a result the tax-disk program left meanwhile is taken where the user books it
  if (Openers::取回写开票结果 && Combo3->currentIndex() >= 0) Openers::取回写开票结果(Combo3->currentText());
  // Read after the hook above, so the grid shows the plan as that call left it.
  收款计划刷新();
  if (kept) {
    // The payer boxes get back the user's texts over the ones just read from the contract, even
    // when the ticks cannot be restored.
    for (size_t i = 0; i < Text5.size(); ++i) Text5[i]->setText(kept->payer[i]);
    // The panel was hidden by 收款计划刷新(). It is shown again directly and not through
    // Command5_Click(), which would reset the item lines already entered.
    if (restoreTicks(*kept)) {
      Text3[2]->setText(kept->total);
      if (kept->panel) {
        Picture4->show();
        Picture4->raise();
      }
    } else {
      ReceiptUi::info(QStringLiteral("所选收款计划已有变化，请查看重新读取的计划，重新选择本次收款。"), k系统提示);
    }
  }
  在途开票刷新();
}

FrmReceiptEntry::EntryShown FrmReceiptEntry::entryShown() const {
  EntryShown e;
  e.office = Combo3->currentText();
  e.total = Text3[2]->text();
  for (size_t i = 0; i < Text5.size(); ++i) e.payer[i] = Text5[i]->text();
  e.panel = Picture4->isVisible();
  // Starts at 1 because row 0 is the header. A ticked row is kept as its instalment ID, the cells
  // shown and the amount entered: the first finds it again, the second proves it unchanged.
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r)
    if (isTicked(r))
      e.ticked.push_back({MSFlexGrid1->RowData(r).toLongLong(), planCells(r),
                          MSFlexGrid1->TextMatrix(r, PlanCol::本次收款)});
  return e;
}

QStringList FrmReceiptEntry::planCells(int r) const {
  QStringList cells;
  // These four cells tell whether an instalment still looks as it did. The tick and the amount of
  // this receipt are left out, being the user's entry and not part of the plan.
  for (int c : {PlanCol::收款日期, PlanCol::计划金额, PlanCol::已收金额, PlanCol::余额})
    cells << MSFlexGrid1->TextMatrix(r, c);
  return cells;
}

// Works in two passes: it first finds and compares every kept row and writes only when all fit, so
// a false result leaves no tick half restored.
bool FrmReceiptEntry::restoreTicks(const EntryShown& kept) {
  FlexGrid* g = MSFlexGrid1;
  std::vector<int> rows;
  for (const EntryShown::Ticked& t : kept.ticked) {
    int found = -1;
    for (int r = 1; r < g->Rows() && found < 0; ++r)
      if (g->RowData(r).toLongLong() == t.planId) found = r;
    // booked, changed or deleted meanwhile: the amount entered no longer fits
    if (found < 0 || planCells(found) != t.shown) return false;
    rows.push_back(found);
  }
  // rows[i] is the new place of kept.ticked[i]; the row may have moved, since it was looked up by
  // ID and not by position.
  for (size_t i = 0; i < rows.size(); ++i) {
    g->setTextMatrix(rows[i], PlanCol::选择, kTicked);
    g->setTextMatrix(rows[i], PlanCol::本次收款, kept.ticked[i].amount);
  }
  return true;
}

void FrmReceiptEntry::管理处列表() {
  db::DbError e;
  const std::optional<QStringList> offices = ReceiptDb::管理处(codeOf(Text3[1]->text()), &e);
  // Cleared before the result is looked at, so after a failed read no office of an earlier
  // department can be chosen.
  ReceiptUi::clear(Combo3);
  if (!offices) {
    Prompt::show(QStringLiteral("错误号: ") + e.number + QStringLiteral(" 错误描述: ") + e.description,
                 Prompt::Icon::Information, k系统提示);
    return;
  }
  // The list then stays empty, officeCode() gives an empty text, and the charge items are not
  // refreshed from here.
  if (offices->isEmpty()) return;
  for (const QString& o : *offices) ReceiptUi::add(Combo3, o);
  ReceiptUi::select(Combo3, 0);
  Combo3_Click();
}

void FrmReceiptEntry::Combo3_Click() {
  if (Combo3->currentIndex() >= 0) 收费项目设置刷新();
}

QString FrmReceiptEntry::contractNo() const { return Controls::tag(Text3[0]); }

QString FrmReceiptEntry::officeCode() const {
  // Without a selected office the code is empty, not that of the first entry.
  return Combo3->currentIndex() < 0 ? QString() : codeOf(Combo3->currentText());
}

// --- the plan grid -------------------------------------------------------------------------

void FrmReceiptEntry::收款计划刷新() {
  // The panel and the editor belong to rows that are about to be replaced, so both are closed
  // first.
  Picture4->hide();
  Text2->hide();
  planEditRow_ = -1;
  WaitCursor wait;
  db::DbError e;
  const std::optional<std::vector<ReceiptDb::PlanRow>> plan = ReceiptDb::收款计划(contractNo(), &e);
  FlexGrid* g = MSFlexGrid1;
  g->setRedraw(false);
  // Only the header row stays, so a failed read leaves an empty grid and not the instalments shown
  // before.
  g->setRows(1);
  if (plan) {
    std::vector<QStringList> rows;
    rows.reserve(plan->size());
    for (size_t i = 0; i < plan->size(); ++i) {
      const ReceiptDb::PlanRow& p = (*plan)[i];
      // The cells stand in PlanCol order. The tick and the amount of this receipt start empty, so
      // a refresh drops the user's selection unless restoreTicks() puts it back.
      rows.push_back({QString::number(i + 1), QString(), displayDate(p.date), p.planned, p.received, p.open, QString(),
                      QString()});
    }
    g->setDataRows(std::move(rows));
    // Instalment i sits in grid row i + 1, below the header. The row data is the grid's link back
    // to the plan ID in the database.
    for (size_t i = 0; i < plan->size(); ++i) g->setRowData(int(i) + 1, (*plan)[i].id);
  }
  g->setRedraw(true);
  // Reported last, when the grid paints again and the message does not stand over a frozen one.
  if (!plan) db::showError(e);
}

bool FrmReceiptEntry::isTicked(int r) const { return MSFlexGrid1->TextMatrix(r, PlanCol::选择) == kTicked; }

void FrmReceiptEntry::合计收款() {
  QStringList amounts;
  // Ticks need no test here, because a row's amount is emptied together with its tick.
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) amounts << MSFlexGrid1->TextMatrix(r, PlanCol::本次收款);
  const QString total = 格式(四位合计(amounts), u"0.00");
  // Replaces what stood in the box, a total typed by the user included. Command2_Click() does not
  // call this method, so there the typed total stays.
  Text3[2]->setText(total);
  Text1[1]->setText(total);
}

void FrmReceiptEntry::placeOverCell(QWidget* editor, FlexGrid* grid, int r, int c) {
  // Grid rows count the header and model rows do not: with one fixed row, grid row 1 is model row
  // 0.
  const QModelIndex idx = grid->model()->index(r - grid->FixedRows(), c);
  // Scrolling has to come before the cell is measured, as it changes the cell's place. It may also
  // run MSFlexGrid1_Scroll(), which hides Text2, so the editor is shown only after this method
  // returns.
  grid->scrollTo(idx);
  const QRect cell = grid->visualRect(idx);
  // The cell's corner is in the grid viewport's coordinates, while the editor is placed in those
  // of its own parent.
  const QPoint at = grid->viewport()->mapTo(editor->parentWidget(), cell.topLeft());
  editor->setGeometry(QRect(at, cell.size()));
}

void FrmReceiptEntry::openPlanEditor(int r) {
  FlexGrid* g = MSFlexGrid1;
  // An instalment that is not ticked or has nothing open gets no editor.
  if (!isTicked(r) || 文本数值(g->TextMatrix(r, PlanCol::余额)).isZero()) return;
  const QString amount = g->TextMatrix(r, PlanCol::本次收款);
  // Proposes the open balance until an amount is there: with 600.00 open, an empty cell offers
  // 600.00, and a cell holding 200.00 keeps its 200.00.
  const QString text = 文本数值(amount).isZero() ? g->TextMatrix(r, PlanCol::余额) : amount;
  // Written to the cell at once, so the proposed amount counts in the total even if the user
  // leaves the editor without Enter.
  g->setTextMatrix(r, PlanCol::本次收款, text);
  planEditRow_ = r;
  placeOverCell(Text2, g, r, PlanCol::本次收款);
  Text2->setText(text);
  Text2->show();
  Text2->raise();
  Text2->setFocus();
  Text2->selectAll();
}

void FrmReceiptEntry::MSFlexGrid1_Click() {
  Text2->hide();
  FlexGrid* g = MSFlexGrid1;
  if (g->Rows() <= 1) return;
  const int r = g->Row();
  // a press on the header row picks no instalment
  const int c = g->MouseRow() == 0 ? -1 : g->Col();
  if (c == PlanCol::选择) {
    if (isTicked(r)) {
      // Taking the tick off also empties the amount, which keeps the row out of the sum in 合计收款().
      g->setTextMatrix(r, PlanCol::选择, QString());
      g->setTextMatrix(r, PlanCol::本次收款, QString());
    } else if (!文本数值(g->TextMatrix(r, PlanCol::余额)).isZero()) {
      // Reached only with an open balance, so a settled instalment cannot be ticked. The tick must
      // be set before openPlanEditor(), which refuses a row without one.
      g->setTextMatrix(r, PlanCol::选择, kTicked);
      g->setCol(PlanCol::本次收款);
      openPlanEditor(r);
    }
  } else if (c == PlanCol::本次收款) {
    openPlanEditor(r);
  }
  // Comes last, so the sum includes an amount that openPlanEditor() has just proposed or that was
  // just removed.
  合计收款();
}

void FrmReceiptEntry::MSFlexGrid1_Scroll() { Text2->hide(); }

void FrmReceiptEntry::Text2_Enter() {
  // an amount the receipt could not store stays in the editor, never rounded into the total
  if (!storableAmount(Text2->text(), QStringLiteral("本次收款"))) {
    Text2->setFocus();
    Text2->selectAll();
    return;
  }
  // The row is -1 after the plan was reread, and this test keeps Enter from writing into a row
  // that is no longer the one being edited.
  if (planEditRow_ >= 1 && planEditRow_ < MSFlexGrid1->Rows())
    MSFlexGrid1->setTextMatrix(planEditRow_, PlanCol::本次收款, Text2->text());
  Text2->hide();
  合计收款();
}

// Shows the refusal itself, so callers only have to stop on false. An empty text passes;
// Command5_Click() catches it with its own test for zero.
bool FrmReceiptEntry::storableAmount(const QString& text, const QString& field) {
  // no amount: the press that needs one says so
  if (text.trimmed().isEmpty()) return true;
  // the grid and the totals read the number the text begins with: "12,345.00" would book 12
  if (const std::optional<QString> refusal = ValueLimits::amountRefusal(text, field)) {
    ReceiptUi::info(*refusal, k系统提示);
    return false;
  }
  return true;
}

void FrmReceiptEntry::Command2_Click() {
  if (!storableAmount(Text3[2]->text(), QStringLiteral("合计收款"))) return;
  FlexGrid* g = MSFlexGrid1;
  QStringList open;
  // Earlier ticks and amounts are wiped in the same pass that collects the balances, so the new
  // split does not add to an old one.
  for (int r = 1; r < g->Rows(); ++r) {
    g->setTextMatrix(r, PlanCol::选择, QString());
    g->setTextMatrix(r, PlanCol::本次收款, QString());
    open << g->TextMatrix(r, PlanCol::余额);
  }
  // The balances go in grid order and the shares come back in that order, so share i belongs to
  // grid row i + 1.
  const std::vector<AllocationShare> shares = 分摊(open, Text3[2]->text());
  for (size_t i = 0; i < shares.size(); ++i) {
    if (!shares[i].ticked) continue;
    g->setTextMatrix(int(i) + 1, PlanCol::选择, kTicked);
    g->setTextMatrix(int(i) + 1, PlanCol::本次收款, shares[i].amount);
  }
}

void FrmReceiptEntry::Command5_Click() {
  // The total can be typed directly into the box, past the check made in Text2_Enter(), so it is
  // tested again here.
  if (!storableAmount(Text3[2]->text(), QStringLiteral("合计收款"))) return;
  if (文本数值(Text3[2]->text()).isZero()) {
    ReceiptUi::info(QStringLiteral("请选择收款金额!"), k系统提示);
    return;
  }
  Text2->hide();
  // Placed before it is shown, because resizeEvent() takes care of the panel only while it is
  // visible.
  Picture4->setGeometry(twips::toPx(45), MSFlexGrid1->y(), width() - 2 * twips::toPx(45),
                        StatusBar1->y() - MSFlexGrid1->y());
  Picture4->show();
  Picture4->raise();
  Panel[5]->setText(票据类型提示(billKind()));
  // lay the panel out now: the picker button goes to the grid's first cell
  Picture4->layout()->activate();
  // The item grid is reset before the cells are written, as the lines below fill row 1 of the
  // fresh grid.
  resetItemGrid(true);
  const QString amount = Text3[2]->text();
  // The whole receipt starts as a single line: with quantity 1, price and amount are both the
  // total, as in 1 × 1500.00 = 1500.00.
  MSFlexGrid2->setTextMatrix(1, ItemCol::数量, QStringLiteral("1"));
  MSFlexGrid2->setTextMatrix(1, ItemCol::单价, amount);
  MSFlexGrid2->setTextMatrix(1, ItemCol::金额, amount);
  // the totals describe the item grid just prepared: its one amount, no tax until an item is picked
  Text1[1]->setText(金额文本(amount));
  Text1[2]->setText(QStringLiteral("0"));
  Text1[3]->setText(QStringLiteral("0"));
  // The current cell is set before placeCommand8() is called, so the picker button goes to the
  // item cell of the first line.
  MSFlexGrid2->setRow(1);
  MSFlexGrid2->setCol(ItemCol::项目);
  placeCommand8();
}

// Only hides the panel. The ticks and the total stay, and Command5 opens it again with a fresh
// item line.
void FrmReceiptEntry::Image4_Click() { Picture4->hide(); }

void FrmReceiptEntry::Command3_Click() { WorkWindow::openAndReturn(this, Openers::BillQueryOpen, contractNo()); }

void FrmReceiptEntry::Command4_Click() { close(); }
