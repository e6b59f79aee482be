/*
 * Builds the contract payment dialog and runs its plan grid. The constructor creates and connects
 * the controls and loads the lists, prepare copies the opener's request into the boxes, and
 * activated then looks up the defaults and calls 刷新 to fill the grid. From there the tick column,
 * the floating editor Text2 and the spread button Command4 all write the column 本次付款金额, while
 * Text1 holds the total. The grid's texts are the working state: sums and checks parse them back.
 * editRow_ names the row Text2 edits, with -1 for none.
 */
#include "payments/payment_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <optional>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/flex_grid_rows.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/twips.h"
#include "common/value_limits.h"
#include "core/code_name.h"
#include "db/connection.h"
#include "payments/payment_statements.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using PaymentRules::amountValue;

namespace {

QComboBox* makeList(QWidget* parent, const QString& name, const QStringList& entries = {}) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(entries);
  // Adding entries to an empty combo box selects the first one, so the selection is cleared
  // afterwards to start with nothing chosen.
  c->setCurrentIndex(-1);
  return c;
}

QRect tw(int left, int top, int width, int height) {
  return QRect(twips::toPx(left), twips::toPx(top), twips::toPx(width), twips::toPx(height));
}

QString money2(const Money& m) { return m.format(u"0.00"); }

// A plan's dates in the locale's short form: its pattern read once per fill, and the users'
// Chinese one ("yyyy/M/d") written directly rather than through the general formatter per row.
class ShortDates {
 public:
  // direct_ is worked out from locale_, so locale_ has to stay declared before it: members are
  // initialized in the order of their declaration.
  ShortDates() : direct_(locale_.dateFormat(QLocale::ShortFormat) == u"yyyy/M/d") {}

  QString operator()(const QDate& d) const {
    if (!d.isValid()) return QString();
    const int y = d.year();
    // The direct path writes exactly four year digits, so other years go to the locale's
    // formatter.
    if (!direct_ || y < 1000 || y > 9999) return locale_.toString(d, QLocale::ShortFormat);
    // Ten units are just enough for the longest result, such as 2024/12/31.
    char16_t out[10];
    int n = 0;
    // For 2024 the divisors 1000, 100, 10 and 1 give the digits 2, 0, 2 and 4.
    for (int div = 1000; div > 0; div /= 10) out[n++] = char16_t(u'0' + y / div % 10);
    // Writes a month or day without a leading zero, as the single M and d of the pattern ask: 3
    // gives "3" and 12 gives "12".
    const auto put = [&](int v) {
      if (v >= 10) out[n++] = char16_t(u'0' + v / 10);
      out[n++] = char16_t(u'0' + v % 10);
    };
    out[n++] = u'/';
    put(d.month());
    out[n++] = u'/';
    put(d.day());
    return QString(reinterpret_cast<const QChar*>(out), n);
  }

 private:
  const QLocale locale_;
  const bool direct_;
};

}  // namespace

FrmPaymentEntry::FrmPaymentEntry(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm合同付款处理"));
  setWindowTitle(QStringLiteral("合同付款处理"));
  setModal(true);
  setFont(QFont(QStringLiteral("微软雅黑"), 9));
  setFixedSize(twips::toPx(9630), twips::toPx(8100));
  // The order is fixed: connectControls and load use the widgets that buildControls creates.
  buildControls();
  connectControls();
  load();
  // once the window is up and the opener has filled it
  WorkWindow::activateWhenShown(this, [this] { activated(); });
}

FrmPaymentEntry::~FrmPaymentEntry() { releaseHandback(); }

// A window closed a moment ago may be destroyed after the next one registered: only the
// registering window clears the hand-back.
void FrmPaymentEntry::releaseHandback() {
  if (handbackOwner_ != this) return;
  // The stored function captures this window, so leaving it in place would let a later subject
  // pick call into a destroyed object.
  Openers::SubjectBrowseHandback合同付款 = {};
  handbackOwner_ = nullptr;
}

QString FrmPaymentEntry::tagOf(const QWidget* w) { return Controls::tag(w); }
void FrmPaymentEntry::setTagOf(QWidget* w, const QString& tag) { Controls::setTag(w, tag); }

void FrmPaymentEntry::buildControls() {
  // contract
  Frame1 = new QGroupBox(QStringLiteral("合同信息"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(tw(60, 75, 9495, 1140));
  auto* g1 = new QGridLayout(Frame1);
  g1->setContentsMargins(6, 2, 6, 2);
  // By index: 0 contract number, 1 name, 2 total, 3 paid, 4 balance, 5 department. The department
  // has the last index although it is placed first in the second row.
  for (int i = 0; i < 6; ++i) {
    Text3[size_t(i)] = Controls::named<QLineEdit>(Frame1, QStringLiteral("Text3_%1").arg(i));
    Text3[size_t(i)]->setReadOnly(true);
  }
  g1->addWidget(new QLabel(QStringLiteral("合同编号"), Frame1), 0, 0);
  g1->addWidget(Text3[0], 0, 1, 1, 2);
  g1->addWidget(new QLabel(QStringLiteral("合同名称"), Frame1), 0, 3);
  g1->addWidget(Text3[1], 0, 4, 1, 4);
  g1->addWidget(new QLabel(QStringLiteral("对应部门"), Frame1), 1, 0);
  g1->addWidget(Text3[5], 1, 1, 1, 2);
  g1->addWidget(new QLabel(QStringLiteral("总额"), Frame1), 1, 3);
  g1->addWidget(Text3[2], 1, 4);
  g1->addWidget(new QLabel(QStringLiteral("已付"), Frame1), 1, 5);
  g1->addWidget(Text3[3], 1, 6);
  g1->addWidget(new QLabel(QStringLiteral("余额"), Frame1), 1, 7);
  g1->addWidget(Text3[4], 1, 8);

  // plan
  Frame2 = new QGroupBox(QStringLiteral("付款计划表"), this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame2->setGeometry(tw(60, 1230, 9495, 3390));
  MSFlexGrid1 = new FlexGrid(Frame2);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setGeometry(tw(75, 315, 9345, 2880));
  MSFlexGrid1->setStyleSheet(
      QStringLiteral("QTableView { selection-background-color: rgb(254,245,199); "
                     "selection-color: palette(button-text); }"));
  Text2 = Controls::named<QLineEdit>(Frame2, QStringLiteral("Text2"));
  // Belongs to no layout: placeOverCell sets its geometry over a grid cell when a row is edited.
  Text2->hide();

  // payment details
  Frame3 = new QGroupBox(QStringLiteral("本次付款信息"), this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Frame3->setGeometry(tw(60, 4560, 9495, 2865));
  auto* g3 = new QGridLayout(Frame3);
  g3->setContentsMargins(6, 2, 6, 2);
  g3->setVerticalSpacing(2);
  auto label = [&](const QString& text, int r, int c) { g3->addWidget(new QLabel(text, Frame3), r, c); };
  Text1 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text1"));
  // the prefilled total is replaced, not typed into
  Controls::selectAllOnClick(Text1);
  // room for a whole amount; the grid would otherwise squeeze it to a few digits
  Text1->setMinimumWidth(Text1->fontMetrics().horizontalAdvance(QStringLiteral("999999999.99")) + 12);
  Command4 = Controls::button(Frame3, QStringLiteral("Command4"), QStringLiteral("分摊"));
  // activated selects index 0 of this list, so the bank entry has to stay first. The entries of
  // Combo2 are looked up by their text instead.
  Combo1 = makeList(Frame3, QStringLiteral("Combo1"), {QStringLiteral("银行-网上银行"), QStringLiteral("现金")});
  Combo2 = makeList(Frame3, QStringLiteral("Combo2"),
                    {QStringLiteral("预算"), QStringLiteral("非预算"), QStringLiteral("其他")});
  Combo3 = makeList(Frame3, QStringLiteral("Combo3"));
  Combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  label(QStringLiteral("付款金额"), 0, 0);
  g3->addWidget(Text1, 0, 1);
  g3->addWidget(Command4, 0, 2);
  label(QStringLiteral("付款方式"), 0, 3);
  g3->addWidget(Combo1, 0, 4);
  label(QStringLiteral("性质"), 0, 5);
  g3->addWidget(Combo2, 0, 6);
  label(QStringLiteral("类别"), 0, 7);
  g3->addWidget(Combo3, 0, 8);
  Text9 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text9"));
  Text10 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text10"));
  Command5 = Controls::button(Frame3, QStringLiteral("Command5"), QStringLiteral("…"));
  label(QStringLiteral("科目名称"), 1, 0);
  g3->addWidget(Text9, 1, 1, 1, 4);
  label(QStringLiteral("科目代号"), 1, 5);
  g3->addWidget(Text10, 1, 6, 1, 2);
  g3->addWidget(Command5, 1, 8, Qt::AlignLeft);
  Text8 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text8"));
  Text8->setReadOnly(true);
  Combo4 = makeList(Frame3, QStringLiteral("Combo4"));
  label(QStringLiteral("经办部门"), 2, 0);
  g3->addWidget(Text8, 2, 1, 1, 4);
  label(QStringLiteral("经办人"), 2, 5);
  g3->addWidget(Combo4, 2, 6, 1, 3);
  Text4 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text4"));
  Text5 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text5"));
  label(QStringLiteral("发票编号"), 3, 0);
  g3->addWidget(Text4, 3, 1, 1, 2);
  label(QStringLiteral("对方单位"), 3, 3);
  g3->addWidget(Text5, 3, 4, 1, 5);
  Text6 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text6"));
  Text7 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text7"));
  label(QStringLiteral("对方开户银行"), 4, 0);
  g3->addWidget(Text6, 4, 1, 1, 4);
  label(QStringLiteral("对方银行帐号"), 4, 5);
  g3->addWidget(Text7, 4, 6, 1, 3);
  DTPicker1 = Controls::datePicker(Frame3, QStringLiteral("DTPicker1"));
  Label1_21 = new QLabel(QStringLiteral("资料 0 份"), Frame3);
  Label1_21->setObjectName(QStringLiteral("Label1_21"));
  Command8 = Controls::button(Frame3, QStringLiteral("Command8"), QStringLiteral("添加资料"));
  label(QStringLiteral("付款日期"), 5, 0);
  g3->addWidget(DTPicker1, 5, 1, 1, 2);
  g3->addWidget(Label1_21, 5, 3);
  g3->addWidget(Command8, 5, 4);
  g3->setColumnStretch(1, 1);
  g3->setColumnStretch(4, 1);
  g3->setColumnStretch(6, 1);
  g3->setColumnStretch(8, 1);
  // the boxes hold what their columns hold
  Text4->setMaxLength(100);
  Text5->setMaxLength(200);
  Text6->setMaxLength(100);
  Text7->setMaxLength(50);

  Frame4 = new QGroupBox(QStringLiteral("对应科目预算金额"), this);
  Frame4->setObjectName(QStringLiteral("Frame4"));
  Frame4->setGeometry(tw(6030, 6930, 3375, 555));
  auto* g4 = new QHBoxLayout(Frame4);
  g4->setContentsMargins(6, 0, 6, 0);
  txtMoney = Controls::named<QLineEdit>(Frame4, QStringLiteral("txtMoney"));
  txtMoney->setReadOnly(true);
  g4->addWidget(new QLabel(QStringLiteral("当前余额"), Frame4));
  g4->addWidget(txtMoney, 1);

  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("确定"));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("支付情况察看"));
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("关闭"));
  Command1->setGeometry(tw(5400, 7560, 1200, 420));
  Command3->setGeometry(tw(6700, 7560, 1500, 420));
  Command2->setGeometry(tw(8300, 7560, 1200, 420));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(tw(60, 7620, 5200, 360));

  // Has to come before layOutInside, which resizes Picture6 along with the frames.
  buildAttachmentPanel();

  // the cover panels of the payment list, the form view and the approvals
  auto panel = [this](const QString& name) {
    auto* p = new QWidget(this);
    p->setObjectName(name);
    // A child widget does not paint a background of its own by default; without this the frames
    // beneath would show through.
    p->setAutoFillBackground(true);
    p->resize(twips::toPx(9555), twips::toPx(7965));
    p->hide();
    return p;
  };
  Picture1 = panel(QStringLiteral("Picture1"));
  Picture2 = panel(QStringLiteral("Picture2"));
  Picture7 = panel(QStringLiteral("Picture7"));
  layOutInside();
}

// The frames keep the places the window is drawn with, grown where their contents need more
// room in the fonts at hand: the window widens to the widest frame's need, the payment
// details take the height their rows need, the budget box sits below them at the right with
// room for its balance, and the buttons and the status line follow below it. Everything then
// lies inside the window's fixed size.
void FrmPaymentEntry::layOutInside() {
  // Applies the style and font first, so that the size hints read below are the final ones.
  ensurePolished();
  const int designWidth = Frame3->width();
  const int frameWidth = std::max({designWidth, Frame1->minimumSizeHint().width(), Frame3->sizeHint().width()});
  // With a design width of 600 and contents that need 660, dx is 60: the frames, the grid and the
  // window each grow by 60 and the buttons move right by 60.
  const int dx = frameWidth - designWidth;
  Frame1->setGeometry(Frame1->x(), Frame1->y(), frameWidth, std::max(Frame1->height(), Frame1->sizeHint().height()));
  // Each frame starts at its drawn place or just below the frame above it, whichever is lower. The
  // frames therefore have to be placed from top to bottom.
  Frame2->setGeometry(Frame2->x(), std::max(Frame2->y(), Frame1->geometry().bottom() + 1), frameWidth,
                      Frame2->height());
  MSFlexGrid1->resize(MSFlexGrid1->width() + dx, MSFlexGrid1->height());
  Frame3->setGeometry(Frame3->x(), std::max(Frame3->y(), Frame2->geometry().bottom() + 1), frameWidth,
                      std::max(Frame3->height(), Frame3->sizeHint().height()));
  const QSize budget(std::max(Frame4->width(), Frame4->sizeHint().width()),
                     std::max(Frame4->height(), Frame4->sizeHint().height()));
  const int right = Frame3->geometry().right() - twips::toPx(150);
  // QRect::right() is left + width - 1, hence the + 1 that makes the box end exactly at `right`.
  Frame4->setGeometry(right - budget.width() + 1, Frame3->geometry().bottom() + 3, budget.width(), budget.height());
  const int buttonsTop = Frame4->geometry().bottom() + 6;
  for (QPushButton* b : {Command1, Command3, Command2})
    b->setGeometry(b->x() + dx, buttonsTop, b->width(), std::max(b->height(), b->sizeHint().height()));
  Label2->move(Label2->x(), buttonsTop + 4);
  // Taken from the bottom of a button already placed. The cover panels below are sized from the
  // window's new width and height, so they come after it.
  setFixedSize(width() + dx, Command2->geometry().bottom() + 1 + twips::toPx(120));
  Picture6->resize(Frame3->size());
  for (QWidget* p : {Picture1, Picture2, Picture7}) p->resize(width() - Frame1->x() - 1, height() - Frame1->y() - 4);
}

void FrmPaymentEntry::buildAttachmentPanel() {
  Picture6 = new QFrame(this);
  Picture6->setObjectName(QStringLiteral("Picture6"));
  static_cast<QFrame*>(Picture6)->setFrameShape(QFrame::StyledPanel);
  Picture6->setAutoFillBackground(true);
  Picture6->resize(twips::toPx(9495), twips::toPx(2865));
  // out of sight until 添加资料
  Picture6->move(width() + 10, 0);
  Picture6->hide();
  auto* h = new QHBoxLayout(Picture6);
  auto* left = new QVBoxLayout;
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("附件资料"), Picture6));
  head->addStretch(1);
  Image2 = Controls::button(Picture6, QStringLiteral("Image2"), QStringLiteral("×"));
  Image2->setFlat(true);
  Image2->setFixedWidth(24);
  head->addWidget(Image2);
  left->addLayout(head);
  MSFlexGrid4 = new FlexGrid(Picture6);
  MSFlexGrid4->setObjectName(QStringLiteral("MSFlexGrid4"));
  left->addWidget(MSFlexGrid4, 1);
  h->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  Command9 = Controls::button(Picture6, QStringLiteral("Command9"), QStringLiteral("添加图片"));
  Command10 = Controls::button(Picture6, QStringLiteral("Command10"), QStringLiteral("添加文件"));
  Command11 = Controls::button(Picture6, QStringLiteral("Command11"), QStringLiteral("删除资料"));
  Command12 = Controls::button(Picture6, QStringLiteral("Command12"), QStringLiteral("关闭"));
  for (QPushButton* b : {Command9, Command10, Command11, Command12}) right->addWidget(b);
  right->addStretch(1);
  h->addLayout(right);
  Command11->setEnabled(false);
}

void FrmPaymentEntry::connectControls() {
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { MSFlexGrid1_Click(); });
  // Both scroll bars are watched, because the editor lies over the grid at a fixed place and does
  // not move with its cells.
  connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MSFlexGrid1_Scroll(); });
  connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { MSFlexGrid1_Scroll(); });
  connect(Text2, &QLineEdit::returnPressed, this, [this] { Text2_Enter(); });
  connect(Text1, &QLineEdit::returnPressed, this, [this] { Text1_Enter(); });
  using W = FrmPaymentEntry;
  Controls::onClicked(this, {{Command1, &W::Command1_Click},
                             {Command2, &W::Command2_Click},
                             {Command3, &W::Command3_Click},
                             {Command4, &W::Command4_Click},
                             {Command5, &W::Command5_Click},
                             {Command8, &W::Command8_Click},
                             {Command12, &W::Command12_Click},
                             {Image2, &W::Command12_Click},
                             {Command9, &W::原图处理},
                             {Command10, &W::文件附件处理},
                             {Command11, &W::Command11_Click}});
  connect(MSFlexGrid4, &FlexGrid::gridClicked, this, [this] { MSFlexGrid4_Click(); });
  connect(MSFlexGrid4, &FlexGrid::gridDoubleClicked, this, [this] { MSFlexGrid4_DblClick(); });
}

// --- opening, load and activation ----------------------------------------------------------

void registerPaymentEntryWindow() {
  // Puts the opener into a shared hook, so that other windows can open this one without knowing
  // its class.
  Openers::PaymentEntryOpen = [](const Openers::PaymentEntryRequest& request) { FrmPaymentEntry::open(request); };
}

void FrmPaymentEntry::open(const Openers::PaymentEntryRequest& request) {
  WorkWindow::openPrepared<FrmPaymentEntry>(request, {true});
}

// Besides the visible texts, two tags are set: Text3[0] carries the request's id and Text8 the
// login department's code, which activated uses to list the handlers and 显示科目预算警告 to find the
// budget line. The subject's name is not filled here; activated looks it up from the code in
// Text10.
void FrmPaymentEntry::prepare(const Openers::PaymentEntryRequest& r) {
  Text3[0]->setText(r.contractNo);
  setTagOf(Text3[0], r.id);
  Text3[1]->setText(r.name);
  Text3[2]->setText(r.amount);
  Text3[5]->setText(r.deptText);
  Text10->setText(r.subject);
  Text8->setText(r.loginDeptText);
  setTagOf(Text8, r.loginDeptCode);
  Text5->setText(r.counterparty);
  Text6->setText(r.bank);
  Text7->setText(r.account);
}

void FrmPaymentEntry::load() {
  db::DbError e;
  {
    // Keeps the combo box from announcing a change of selection while it is emptied and refilled.
    // The block ends the silence right after the selection is cleared.
    const QSignalBlocker quiet(Combo3);
    Combo3->clear();
    if (const auto categories = PaymentDb::科目类别(&e)) {
      Combo3->addItems(*categories);
    } else {
      db::showError(e);
    }
    Combo3->setCurrentIndex(-1);
  }
  const QFontMetrics fm(font());
  // Blanks appended to a caption reserve room for values wider than the heading; the measured
  // pixels are converted to twips, in which the column widths are given.
  auto headerWidth = [&](const QString& text, int blanks) {
    return twips::fromPx(fm.horizontalAdvance(text + QString(blanks, QLatin1Char(' '))));
  };
  MSFlexGrid1->setFixedCols(1);
  MSFlexGrid1->setHeader({{QStringLiteral("序"), headerWidth(QStringLiteral("序"), 2)},
                          {QStringLiteral("选"), headerWidth(QStringLiteral("选"), 0) + 180},
                          {QStringLiteral("计划付款日期"), headerWidth(QStringLiteral("计划付款日期"), 3)},
                          {QStringLiteral("计划付款金额"), headerWidth(QStringLiteral("计划付款金额"), 0)},
                          {QStringLiteral("已付金额"), headerWidth(QStringLiteral("已付金额"), 5)},
                          {QStringLiteral("余额"), headerWidth(QStringLiteral("余额"), 8)},
                          {QStringLiteral("本次付款金额"), headerWidth(QStringLiteral("本次付款金额"), 0)},
                          {QStringLiteral("科目代号"), headerWidth(QStringLiteral("科目代号"), 11)},
                          {QString(), 0}});
  const int align[] = {FlexAlign::General,     FlexAlign::CenterCenter, FlexAlign::LeftCenter,
                       FlexAlign::RightCenter, FlexAlign::RightCenter,  FlexAlign::RightCenter,
                       FlexAlign::RightCenter, FlexAlign::LeftCenter,   FlexAlign::LeftCenter};
  for (int c = 0; c < PayCol::Count; ++c) {
    MSFlexGrid1->setColAlignment(c, align[c]);
    MSFlexGrid1->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  // The plan row's ID travels in a column of width zero: present in each row's texts but not
  // visible.
  MSFlexGrid1->setColWidth(PayCol::ID, 0);
  // one empty row until 刷新 runs
  MSFlexGrid1->setRows(2);

  MSFlexGrid4->setFixedCols(1);
  MSFlexGrid4->setHeader({{QStringLiteral("序"), headerWidth(QStringLiteral("序"), 2)},
                          {QStringLiteral("类型"), headerWidth(QStringLiteral("类型"), 3)},
                          {QStringLiteral("路径及文件名"), headerWidth(QStringLiteral("路径及文件名"), 88)},
                          {QString(), 0}});
  for (int c = 0; c < FileCol::Count; ++c) MSFlexGrid4->setFixedAlignment(c, FlexAlign::CenterCenter);
  MSFlexGrid4->setColAlignment(FileCol::类型, FlexAlign::CenterCenter);
  MSFlexGrid4->setColAlignment(FileCol::路径及文件名, FlexAlign::LeftCenter);
  MSFlexGrid4->setColWidth(FileCol::图标, 0);

  const QPoint at = Frame1->pos();
  for (QWidget* p : {Picture1, Picture2, Picture7}) p->move(at);
  DTPicker1->setDate(PaymentRules::now().date());

  // A window loaded later replaces this function and becomes the owner, which is the case
  // releaseHandback checks for.
  Openers::SubjectBrowseHandback合同付款 = [this](const QString& code, const QString& name) {
    Text10->setText(code);
    Text9->setText(name);
  };
  handbackOwner_ = this;
  // The panels are optional: without the hook actions_ keeps its initial state, and the callers
  // test each action before using it. The edit boxes are passed as pointers because prepare fills
  // them only after this point.
  if (Openers::PaymentPanelsAttach) {
    Openers::PaymentPanelsHost host;
    host.window = this;
    host.Picture1 = Picture1;
    host.Picture2 = Picture2;
    host.Picture7 = Picture7;
    host.contractNo = Text3[0];
    host.contractName = Text3[1];
    actions_ = Openers::PaymentPanelsAttach(host);
  }
}

void FrmPaymentEntry::closeEvent(QCloseEvent* event) {
  releaseHandback();
  QDialog::closeEvent(event);
}

void FrmPaymentEntry::done(int result) {
  // QDialog's accept() and reject() both end in done(), so this runs for either result, and before
  // the dialog is hidden.
  formSaves().tellOnClose();
  QDialog::done(result);
}

// Fills the defaults that depend on the request: subject, bank account and handlers, then the
// plan. A failed lookup shows its error and the next one still runs, so one failure does not leave
// the rest of the window empty.
void FrmPaymentEntry::activated() {
  ++activations_;
  db::ReopenConnection();
  db::DbError e;
  // Without a subject code there is neither a default to look up nor a budget line to warn about.
  if (!Text10->text().isEmpty()) {
    if (const auto subject = PaymentDb::财务科目(Text10->text(), &e)) {
      if (subject->found) {
        Combo1->setCurrentIndex(0);
        Combo2->setCurrentIndex(Combo2->findText(QStringLiteral("预算"), Qt::MatchExactly));
        const int i = subject->category.isEmpty() ? -1 : Combo3->findText(subject->category, Qt::MatchExactly);
        // A category that is missing from the list leaves the current choice alone; passing on the
        // -1 of findText would clear it.
        if (i >= 0) Combo3->setCurrentIndex(i);
        Text9->setText(subject->name);
      }
    } else {
      db::showError(e);
    }
    显示科目预算警告();
  }
  if (const auto bank = PaymentDb::银行帐号(Text5->text(), &e)) {
    // An account on file replaces the bank and account from the request. If none is found, the
    // request's values stay.
    if (bank->found) {
      Text6->setText(bank->bank);
      Text7->setText(bank->account);
    }
  } else {
    db::showError(e);
  }
  {
    const QSignalBlocker quiet(Combo4);
    Combo4->clear();
    if (const auto handlers = PaymentDb::经办人(tagOf(Text8), &e)) {
      const QString me = LoginContext().UserCode;
      int chosen = -1;
      for (const PaymentDb::Handler& h : *handlers) {
        Combo4->addItem(h.code + QLatin1Char(' ') + h.name);
        // The loop does not stop at the first match, so a user who holds several posts of the
        // department gets the last entry selected.
        if (h.code == me) chosen = Combo4->count() - 1;
      }
      // Needed even when the user is not listed: the first addItem has already selected entry 0,
      // and -1 takes that selection back.
      Combo4->setCurrentIndex(chosen);
    } else {
      Combo4->setCurrentIndex(-1);
      db::showError(e);
    }
  }
  // Comes last, after the subject lookup: the plan rows take their subject code from Text10.
  刷新();
}

void FrmPaymentEntry::显示科目预算警告() {
  db::DbError e;
  const auto line =
      PaymentDb::预算科目(tagOf(Text8), QString::number(PaymentRules::now().date().year()), Text10->text(), &e);
  if (!line) {
    db::showError(e);
    return;
  }
  // A subject without an approved budget line for the login department and the current year gives
  // no warning.
  if (!line->found) return;
  // The two tests are independent, so a line with both a formula and a data code gives two
  // messages. They only inform: no field is changed.
  if (line->formula)
    Prompt::show(QStringLiteral("科目是有公式项，不可使用，请更改。"), Prompt::Icon::None, QStringLiteral("提示!"));
  if (line->extraction)
    Prompt::show(QStringLiteral("科目是提取项目，不可使用，请更改。"), Prompt::Icon::None, QStringLiteral("提示!"));
}

void FrmPaymentEntry::Command2_Click() { close(); }

void FrmPaymentEntry::Command3_Click() {
  if (actions_.showPaymentList) actions_.showPaymentList();
}

void FrmPaymentEntry::凭证打印() {
  if (actions_.voucherPrint) actions_.voucherPrint();
}

void FrmPaymentEntry::Command5_Click() {
  Openers::BudgetSubjectPickRequest r;
  r.deptCode = codeOf(Text3[5]->text());
  r.reimbursementType = Combo2->currentText();
  r.category = Combo3->currentText();
  r.code = Text10->text();
  r.name = Text9->text();
  r.parent = this;
  // Runs when a subject is picked and replaces code and name together, so the two boxes stay a
  // pair.
  r.handBack = [this](const QString& code, const QString& name) {
    Text10->setText(code);
    Text9->setText(name);
  };
  Openers::call(Openers::BudgetSubjectPick, r);
}

void FrmPaymentEntry::Command8_Click() {
  // Picture6 and Frame3 are both children of the window, so the frame's position can be used
  // unchanged to lay the panel over it.
  Picture6->move(Frame3->pos());
  Picture6->show();
  Picture6->raise();
}

void FrmPaymentEntry::Command12_Click() { Picture6->hide(); }

void FrmPaymentEntry::setStatus(const QString& text) {
  Label2->setText(text);
  // setText alone only schedules a paint for the event loop; repaint draws the status at once,
  // even if the caller goes on with blocking work.
  Label2->repaint();
}

// --- the plan grid -------------------------------------------------------------------------

bool FrmPaymentEntry::isTicked(int r) const { return MSFlexGrid1->TextMatrix(r, PayCol::选) == kTicked; }

void FrmPaymentEntry::setTicked(int r, bool on) { MSFlexGrid1->setTextMatrix(r, PayCol::选, on ? kTicked : QString()); }

// Reads the plan again and rebuilds everything derived from it: the rows, the preselection, the
// paid sum, the balance and the payment total. Amounts typed into the grid before are lost. The
// frames stay hidden while the contents change and are shown again before any message appears.
void FrmPaymentEntry::刷新() {
  for (QWidget* f : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2), static_cast<QWidget*>(Frame3)})
    f->hide();
  Text2->hide();
  // The rows are about to be replaced, so a remembered row number would point at a different
  // instalment.
  editRow_ = -1;
  WaitCursor wait;
  db::DbError e;
  const auto plan = PaymentDb::付款计划(Text3[0]->text(), &e);
  FlexGrid* g = MSFlexGrid1;
  g->setRedraw(false);
  // Drops the old rows before the result is examined. After a failed read the grid is empty, the
  // paid sum is zero and the payment total is "0", instead of figures from an earlier plan.
  g->setRows(1);
  g->setColWidth(PayCol::ID, 0);
  Money paidTotal;
  Money selected;
  bool anySelected = false;
  if (plan) {
    const QDate today = PaymentRules::now().date();
    const ShortDates shortDate;
    const QString subject = Text10->text();
    // the rows' texts in one buffer: no allocation per cell
    FlexGridRows cells = g->recycledRows(PayCol::Count);
    cells.reserve(int(plan->size()), 56 + subject.size());
    std::optional<FlexGridRows::Span> subjectSpan;
    for (size_t i = 0; i < plan->size(); ++i) {
      const PaymentDb::PlanRow& p = (*plan)[i];
      // For an instalment of 10000 with 4000 paid, 6000 is open. If autoSelect picks it, the row
      // is ticked, 6000.00 is entered as its payment, and 6000 is added to the total for Text1.
      const Money open = p.amount - p.paid;
      paidTotal += p.paid;
      const bool pick = PaymentRules::autoSelect(p.date, open, today);
      const QString openText = money2(open);
      // The cells have to be added in the order of the grid's columns, one for each: an unselected
      // row still adds empty texts for its tick and its payment.
      cells.addRow();
      cells.addNumber(qint64(i) + 1);
      cells.add(pick ? QStringView(kTicked) : QStringView());
      cells.add(shortDate(p.date));
      cells.add(money2(p.amount));
      cells.add(money2(p.paid));
      cells.add(openText);
      cells.add(pick ? QStringView(openText) : QStringView());
      // The subject is the same in each row, so its text is stored once with the first row and
      // later rows refer to that span.
      if (subjectSpan)
        cells.add(*subjectSpan);
      else
        subjectSpan = cells.add(subject);
      cells.addNumber(p.id);
      if (pick) {
        selected += open;
        anySelected = true;
      }
    }
    g->setDataRows(std::move(cells));
    fitPlanColumns();
  }
  Text1->setText(anySelected ? money2(selected) : QStringLiteral("0"));
  Text3[3]->setText(money2(paidTotal));
  // The contract's total less what is paid on all rows listed, those of merged supplements
  // included.
  Text3[4]->setText(money2(amountValue(Text3[2]->text()) - paidTotal));
  g->setRedraw(true);
  for (QWidget* f : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2), static_cast<QWidget*>(Frame3)})
    f->show();
  // Reported only now, with the grid redrawing and the frames visible again. Returning here also
  // keeps the paid-up test below from judging a balance that was never read.
  if (!plan) {
    db::showError(e);
    return;
  }
  // Judges the balance as displayed, rounded to two decimals. Only exactly zero counts as paid up
  // here.
  if (amountValue(Text3[4]->text()).isZero()) {
    Prompt::show(QStringLiteral("本合同已经付清合同款"));
    Command1->setEnabled(false);
  }
}

void FrmPaymentEntry::fitPlanColumns() {
  // columns only grow: to their widest text plus 90 twips
  const std::vector<int> cols{2, 3, 4, 5, 6, 7};
  // The list leaves out the ID column, which would otherwise grow from zero width and become
  // visible.
  const std::vector<int> widest = widestTextsPx(MSFlexGrid1, font(), cols);
  for (size_t i = 0; i < cols.size(); ++i) {
    const int want = twips::fromPx(widest[i]) + 90;
    if (want > MSFlexGrid1->ColWidth(cols[i])) MSFlexGrid1->setColWidth(cols[i], want);
  }
}

// Sums only the ticked rows, whereas recomputeText1 sums every row. The click handler empties the
// amount when it unticks a row, so that a row left out of one sum adds nothing to the other.
Money FrmPaymentEntry::合计() const {
  Money sum = Money::zero(4);
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r)
    if (isTicked(r)) sum += amountValue(MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额));
  return sum;
}

void FrmPaymentEntry::recomputeText1() {
  Money sum = Money::zero(4);
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) sum += amountValue(MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额));
  Text1->setText(money2(sum));
}

void FrmPaymentEntry::placeOverCell(QWidget* editor, int r, int c) {
  FlexGrid* g = MSFlexGrid1;
  // The model does not count the fixed heading: with one fixed row, grid row 3 is model row 2.
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), c);
  // Has to come before visualRect, which gives the cell's place at the current scroll position.
  g->scrollTo(idx);
  const QRect cell = g->visualRect(idx);
  // The cell's rectangle is relative to the grid's viewport, but the editor is positioned within
  // its own parent. mapTo needs that parent to be an ancestor of the viewport, as Frame2 is for
  // Text2.
  const QPoint at = g->viewport()->mapTo(editor->parentWidget(), cell.topLeft());
  editor->setGeometry(QRect(at, cell.size()));
}

void FrmPaymentEntry::MSFlexGrid1_Click() {
  // A click anywhere in the grid abandons an open edit: the cell keeps its former amount, since
  // only Text2_Enter writes the typed text.
  Text2->hide();
  editRow_ = -1;
  FlexGrid* g = MSFlexGrid1;
  // A click on the heading is told by MouseRow, because Row() names the current row, which can
  // still be a data row.
  if (g->Rows() <= 1 || g->MouseRow() == 0) return;
  const int r = g->Row();
  // nothing open, or overpaid: neither ticked nor edited
  if (amountValue(g->TextMatrix(r, PayCol::余额)).sign() <= 0) return;
  // Ticking enters the whole balance as the payment, so a row with 6000.00 open gets 6000.00;
  // unticking empties it. A click in another column edits the amount, but only on a ticked row.
  if (g->Col() == PayCol::选) {
    if (isTicked(r)) {
      setTicked(r, false);
      g->setTextMatrix(r, PayCol::本次付款金额, QString());
    } else {
      setTicked(r, true);
      g->setTextMatrix(r, PayCol::本次付款金额, g->TextMatrix(r, PayCol::余额));
    }
    recomputeText1();
    return;
  }
  if (isTicked(r)) openEditor(r);
}

void FrmPaymentEntry::openEditor(int r) {
  editRow_ = r;
  Text2->setText(MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额));
  placeOverCell(Text2, r, PayCol::本次付款金额);
  Text2->show();
  Text2->raise();
  Text2->setFocus();
  // With the present amount selected, typing replaces it rather than adding to it.
  Text2->selectAll();
}

void FrmPaymentEntry::MSFlexGrid1_Scroll() {
  Text2->hide();
  editRow_ = -1;
}

void FrmPaymentEntry::Text2_Enter() {
  const int r = editRow_;
  // Return does nothing unless a data row is being edited and the editor is visible; row 0 is the
  // heading.
  if (r < 1 || r >= MSFlexGrid1->Rows() || Text2->isHidden()) return;
  // A blank entry skips the check of its form and goes on to the comparison below.
  if (!Text2->text().trimmed().isEmpty())
    if (const auto problem = amountProblem(Text2->text(), QStringLiteral("本次付款金额"))) {
      ValueLimits::show(*problem);
      return;
    }
  // With 6000.00 open, an entry of 6500 is refused and the editor stays open for a correction,
  // while 2500 is stored as a part payment and the row remains ticked.
  if (amountValue(Text2->text()) > amountValue(MSFlexGrid1->TextMatrix(r, PayCol::余额))) {
    Prompt::show(QStringLiteral("输入的付款金额大于余额，请核对！"));
    return;
  }
  MSFlexGrid1->setTextMatrix(r, PayCol::本次付款金额, Text2->text());
  Text2->hide();
  editRow_ = -1;
  Command3->hide();
  // The tick follows the amount: only a payment above zero keeps the row selected.
  setTicked(r, amountValue(Text2->text()).sign() > 0);
  recomputeText1();
}

void FrmPaymentEntry::Text1_Enter() { focusNextChild(); }

void FrmPaymentEntry::Command4_Click() {
  // the whole text is judged, not the number it begins with: spread, "12,345.00" would pay 12
  if (!Text1->text().trimmed().isEmpty())
    if (const auto refusal = ValueLimits::amountRefusal(Text1->text(), QStringLiteral("付款金额"))) {
      ValueLimits::show(*refusal);
      return;
    }
  const Money a = amountValue(Text1->text());
  // Compared with the balance of the whole contract, not with the sum of the open instalments.
  if (amountValue(Text3[4]->text()) < a) {
    Prompt::show(QStringLiteral("超出合同应付总额，请核对"));
    return;
  }
  // An amount of zero or less leaves the grid's ticks and payments as they are.
  if (a.sign() > 0) {
    FlexGrid* g = MSFlexGrid1;
    if (g->Rows() <= 1) return;
    QStringList open;
    // Built from grid row 1 on, so entry i belongs to row i + 1. The shares are written back with
    // the same offset: shares[0] goes to row 1.
    for (int r = 1; r < g->Rows(); ++r) open << g->TextMatrix(r, PayCol::余额);
    const std::vector<PaymentRules::Share> shares = PaymentRules::allocate(open, a);
    for (size_t i = 0; i < shares.size(); ++i) {
      // Each share sets both the tick and the payment of its row, so a selection made by hand is
      // overwritten. Text1 is not recomputed, as it is the amount being spread.
      setTicked(int(i) + 1, shares[i].ticked);
      g->setTextMatrix(int(i) + 1, PayCol::本次付款金额, shares[i].amount);
    }
  }
  // The refusals above return before this line and leave the button in the state it had.
  Command1->setEnabled(true);
}
