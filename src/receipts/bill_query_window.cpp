/*
 * Shows one contract's issued bills in a list, the picked bill's header and lines beside it, and a
 * strip that confirms the receipt of a bill that is still pre-issued. load() fills the choices
 * that do not depend on a bill once, at the first show; each activation then runs 已开票据列表, which
 * reads the bills for tag_. The window's state is 已开票据记录, kept in the same order as List1, so a
 * list row is the index of its record. A change of row runs List1_Click, which paints the bill and
 * decides whether the strip is enabled. Command2_Click writes the confirmation, then either
 * corrects that one record in place or reads the whole list again.
 */
#include "receipts/bill_query_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHideEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using namespace BillQueryDb;

namespace {

const QString kFont = QStringLiteral("微软雅黑");

// The window's font is the users' CJK font; here it is the CJK font installed with the program.
void mapFont() {
  // The static's initialiser runs once per process, so opening the window again adds nothing, and
  // a substitution already registered for the font is left as it is.
  static const bool mapped = [] {
    if (QFont::substitutes(kFont).isEmpty()) QFont::insertSubstitutions(kFont, {QStringLiteral("WenQuanYi Zen Hei")});
    return true;
  }();
  (void)mapped;
}

// Header texts with the trailing blanks that give each column its first width.
const std::array<QString, BillLineCol::Count> kHeaders = {QStringLiteral("项  目") + QString(17, QLatin1Char(' ')),
                                                          QStringLiteral("摘  要") + QString(15, QLatin1Char(' ')),
                                                          QStringLiteral("单位"),
                                                          QStringLiteral("数量") + QString(1, QLatin1Char(' ')),
                                                          QStringLiteral("单价") + QString(4, QLatin1Char(' ')),
                                                          QStringLiteral("金额") + QString(5, QLatin1Char(' ')),
                                                          QStringLiteral("税率") + QString(1, QLatin1Char(' ')),
                                                          QStringLiteral("税额") + QString(4, QLatin1Char(' ')),
                                                          QString(),
                                                          QStringLiteral("对应科目") + QString(9, QLatin1Char(' ')),
                                                          QString()};

const QColor kRed(255, 0, 0);
const QColor kSubject(230, 210, 240);
constexpr int kPad = 90;  // twips beside a cell's text

// Font metrics give pixels while the grid's widths are in twips; converting here lets a text's
// width be compared with ColWidth directly.
int textTwips(const QFontMetrics& fm, const QString& text) { return twips::fromPx(fm.horizontalAdvance(text)); }

void info(const QString& text) { Prompt::show(text, Prompt::Icon::Information); }

}  // namespace

FrmBillQuery::FrmBillQuery(QWidget* parent) : QDialog(parent) {
  mapFont();
  setObjectName(QStringLiteral("frm票据查询"));
  setWindowTitle(QStringLiteral("票据查询"));
  setModal(true);
  // Set before buildControls, which measures the header texts with font() to find the first column
  // widths.
  setFont(QFont(kFont, 9));
  buildControls();
  resize(1000, 620);
  // our own activation, never the one after a message box
  WorkWindow::activateWhenShown(this, [this] { activated(); });
}

FrmBillQuery::~FrmBillQuery() = default;

// Each widget gets a Qt parent or enters a layout that gives it one, so the member pointers own
// nothing and are not deleted here. The signals are connected last, when the widgets their
// handlers touch exist.
void FrmBillQuery::buildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 0);
  auto* body = new QHBoxLayout;
  root->addLayout(body, 1);

  auto* left = new QVBoxLayout;
  Label1[1] = Controls::named<QLabel>(this, QStringLiteral("Label1_1"), QStringLiteral("票据编号"));
  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setFixedWidth(200);
  left->addWidget(Label1[1]);
  left->addWidget(List1, 1);
  body->addLayout(left);

  auto* right = new QVBoxLayout;
  Label1[0] = Controls::named<QLabel>(this, QStringLiteral("Label1_0"), QStringLiteral("票据明细"));
  right->addWidget(Label1[0]);
  Picture1 = new QFrame(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setFrameShape(QFrame::StyledPanel);
  right->addWidget(Picture1, 1);
  body->addLayout(right, 1);

  auto* panel = new QVBoxLayout(Picture1);
  auto* header = new QGridLayout;
  // The order is shared with values[] in List1_Click, which fills Label2 by the same index; a
  // caption moved here needs its value moved there.
  const char* const captions[] = {"付款人（单位）", "纳税人识别号", "地址、电话", "开户行及账号", "开票日期",
                                  "金额",           "税额",         "开票人",     "收款人",       "收款日期"};
  for (int i = 0; i < 10; ++i) {
    Label2[size_t(i)] = Controls::named<QLabel>(Picture1, QStringLiteral("Label2_%1").arg(i));
    Label2[size_t(i)]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two caption and value pairs share a row: i = 5 gives row 2 and col 2, so 金额 stands in column
    // 2 and its value in column 3.
    const int row = i / 2, col = (i % 2) * 2;
    header->addWidget(new QLabel(QString::fromUtf8(captions[i]), Picture1), row, col);
    header->addWidget(Label2[size_t(i)], row, col + 1);
  }
  header->setColumnStretch(1, 1);
  header->setColumnStretch(3, 1);
  panel->addLayout(header);

  MSFlexGrid1 = new FlexGrid(Picture1);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setFixedCols(0);
  {
    // The blanks in a header text count towards its width, so they set the column's start; an
    // empty header starts at kPad alone.
    const QFontMetrics fm(font());
    std::vector<std::pair<QString, int>> columns;
    for (int c = 0; c < BillLineCol::Count; ++c)
      columns.emplace_back(kHeaders[size_t(c)], textTwips(fm, kHeaders[size_t(c)]) + kPad);
    MSFlexGrid1->setHeader(columns);
  }
  // One entry per BillLineCol value, in the order of the enum. A column added there needs its
  // entry here, since a missing one would silently become 0.
  const int align[BillLineCol::Count] = {FlexAlign::LeftCenter,  FlexAlign::LeftCenter,  FlexAlign::CenterCenter,
                                         FlexAlign::RightCenter, FlexAlign::RightCenter, FlexAlign::RightCenter,
                                         FlexAlign::RightCenter, FlexAlign::RightCenter, FlexAlign::LeftCenter,
                                         FlexAlign::LeftCenter,  FlexAlign::LeftCenter};
  for (int c = 0; c < BillLineCol::Count; ++c) MSFlexGrid1->setColAlignment(c, align[c]);
  panel->addWidget(MSFlexGrid1, 1);

  Picture2 = new QFrame(Picture1);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setFrameShape(QFrame::StyledPanel);
  auto* strip = new QHBoxLayout(Picture2);
  Label1[13] = Controls::named<QLabel>(Picture2, QStringLiteral("Label1_13"), QStringLiteral("预开票据收款"));
  Combo2 = new QComboBox(Picture2);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  DTPicker1 = Controls::datePicker(Picture2, QStringLiteral("DTPicker1"));
  Combo3 = new QComboBox(Picture2);
  Combo3->setObjectName(QStringLiteral("Combo3"));
  Combo3->setMinimumContentsLength(6);
  strip->addWidget(Label1[13]);
  strip->addSpacing(12);
  strip->addWidget(new QLabel(QStringLiteral("收款方式"), Picture2));
  strip->addWidget(Combo2, 1);
  strip->addWidget(new QLabel(QStringLiteral("收款日期"), Picture2));
  strip->addWidget(DTPicker1);
  strip->addWidget(new QLabel(QStringLiteral("收款人"), Picture2));
  strip->addWidget(Combo3, 1);
  panel->addWidget(Picture2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("预开发票收款确认"));
  Command4 = Controls::button(this, QStringLiteral("Command4"), QStringLiteral("退出"));
  buttons->addWidget(Command2);
  buttons->addWidget(Command4);
  root->addLayout(buttons);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  const QString texts[] = {QStringLiteral("部门"), QString(), QStringLiteral("岗位"), QString(), QString(), QString()};
  // Panels count from 1, hence texts[i - 1], and Panel[0] stays null. Panels 2 and 4 carry the
  // department and post names and take the spare width.
  for (int i = 1; i <= 6; ++i) {
    Panel[size_t(i)] = new QLabel(texts[i - 1], StatusBar1);
    Panel[size_t(i)]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
    StatusBar1->addWidget(Panel[size_t(i)], i == 2 || i == 4 ? 1 : 0);
  }
  root->addWidget(StatusBar1);
  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, [this] { updateClock(); });

  // The signal follows the current row, not the mouse, so arrow keys and setCurrentRow show a bill
  // too. Row -1 means that no row is current and there is nothing to show.
  connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) List1_Click();
  });
  using W = FrmBillQuery;
  Controls::onClicked(this, {{Command2, &W::Command2_Click}, {Command4, &W::Command4_Click}});
  // Off until List1_Click meets a bill without a receipt date.
  setConfirmEnabled(false);
}

void FrmBillQuery::open(const QString& contractNo) {
  WorkWindow::openModal<FrmBillQuery>([&](FrmBillQuery* w) { w->setTag(contractNo); }, {true});
}

// The window can be shown more than once; loaded_ keeps load() from adding the methods and staff
// to the combos a second time. The clock is written at once, as the timer's first tick comes a
// second later.
void FrmBillQuery::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!loaded_) load();
  updateClock();
  clock_->start(1000);
}

// A spontaneous hide comes from the window system, such as minimising, and leaves the clock
// running; a hide by the program stops it until the next showEvent.
void FrmBillQuery::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) clock_->stop();
}

void FrmBillQuery::updateClock() {
  const QDateTime now = QDateTime::currentDateTime();
  Panel[5]->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
  Panel[6]->setText(now.time().toString(QStringLiteral("H:mm:ss")));
}

// loaded_ is set before the queries, so a failed one is not repeated by a later show. A failure
// ends the method there, leaving the choices not yet read empty.
void FrmBillQuery::load() {
  loaded_ = true;
  const LoginContextT& login = LoginContext();
  Panel[2]->setText(login.DeptName + QLatin1Char(' '));
  Panel[4]->setText(login.PostName + QLatin1Char(' '));
  for (int c = 0; c < BillLineCol::Count; ++c) MSFlexGrid1->setFixedAlignment(c, FlexAlign::CenterCenter);
  // Row 0 is the header; the lines get the same separator colour as List1_Click adds them.
  MSFlexGrid1->setCellBackColor(0, BillLineCol::分隔, kRed);
  MSFlexGrid1->setColWidth(BillLineCol::分隔, 45);
  // The ID stays in the grid at width 0, and List1_Click leaves this column out when it widens the
  // others.
  MSFlexGrid1->setColWidth(BillLineCol::ID, 0);
  DTPicker1->setDate(QDate::currentDate());

  // A lost connection is left to showConnectionLoss; the error's own text is shown when that
  // returns false.
  auto fail = [](const db::DbError& e) {
    if (!db::showConnectionLoss(e)) info(e.description);
  };
  db::DbError e;
  const std::optional<std::vector<PaymentMethod>> methods = 收款方式(&e);
  if (!methods) return fail(e);
  {
    const QSignalBlocker quiet(Combo2);
    for (const PaymentMethod& m : *methods) Combo2->addItem(m.name, m.id);
    // The first method is the default. With no methods the index is -1, and Command2_Click then
    // passes an empty method.
    Combo2->setCurrentIndex(Combo2->count() > 0 ? 0 : -1);
  }
  const std::optional<QStringList> staff = 收款人员(login.DeptCode, &e);
  if (!staff) return fail(e);
  const QSignalBlocker quiet(Combo3);
  Combo3->addItems(*staff);
  Combo3->setCurrentIndex(-1);
  // Names are compared without outer blanks on both sides, and the first match is taken. A user
  // who is not among the staff leaves nothing chosen.
  const QString me = login.UserName.trimmed();
  for (int i = 0; i < Combo3->count(); ++i)
    if (Combo3->itemText(i).trimmed() == me) {
      Combo3->setCurrentIndex(i);
      break;
    }
}

void FrmBillQuery::activated() {
  ++activations_;
  已开票据列表();
}

// The button and the strip switch together; disabling Picture2 also disables the controls inside
// it.
void FrmBillQuery::setConfirmEnabled(bool on) {
  Command2->setEnabled(on);
  Picture2->setEnabled(on);
}

// Keeps row 0, the header, so a grid without lines has one row.
void FrmBillQuery::clearLines() { MSFlexGrid1->setRows(1); }

// The old list, records and panel are emptied before the query, so a failure leaves an empty
// window and not bills of an earlier reading.
void FrmBillQuery::已开票据列表() {
  {
    // Clearing moves the current row; with the signal blocked, List1_Click cannot run while the
    // list and 已开票据记录 disagree.
    const QSignalBlocker quiet(List1);
    List1->clear();
  }
  已开票据记录.clear();
  clearLines();
  for (QLabel* l : Label2) l->clear();
  setConfirmEnabled(false);

  db::DbError e;
  std::optional<std::vector<IssuedBill>> bills;
  {
    WaitCursor wait;
    bills = 已开票据(tag_, LoginContext().DeptCode, &e);
  }
  if (!bills) {
    db::showError(e);
    return;
  }
  // The records are in place before the list gets its items, so a row that can be picked has its
  // record.
  已开票据记录 = std::move(*bills);
  {
    const QSignalBlocker quiet(List1);
    for (const IssuedBill& b : 已开票据记录) List1->addItem(列表文本(b));
  }
  // The blocker is gone by now, so going from no row to row 0 emits currentRowChanged and
  // List1_Click does the painting.
  if (List1->count() > 0) {
    // the first bill is shown, as a click on it would
    List1->setCurrentRow(0);
  }
}

void FrmBillQuery::List1_Click() {
  const int k = List1->currentRow();
  // Covers -1 for no current row as well as a row without a record. The reference taken below
  // points into 已开票据记录, so the list must not be read again while it is in use.
  if (k < 0 || k >= int(已开票据记录.size())) return;
  const IssuedBill& b = 已开票据记录[size_t(k)];
  clearLines();
  setConfirmEnabled(false);
  const QString values[10] = {b.付款人, b.税号, b.地址,   b.账号,   b.开票日期,
                              b.金额,   b.税额, b.开票人, b.收款人, b.收款日期};
  for (int i = 0; i < 10; ++i) Label2[size_t(i)]->setText(values[i]);

  // A bill that names its receiver does not let the user choose another. One without a receiver
  // starts with nothing chosen, which makes Command2_Click ask for a choice.
  if (!b.收款人.isEmpty()) {
    // Combo3 is disabled on its own account, so it stays disabled even when setConfirmEnabled
    // enables the strip around it.
    Combo3->setEnabled(false);
    const QString receiver = b.收款人.trimmed();
    for (int i = 0; i < Combo3->count(); ++i)
      if (Combo3->itemText(i).trimmed() == receiver) {
        Combo3->setCurrentIndex(i);
        break;
      }
  } else {
    Combo3->setCurrentIndex(-1);
    Combo3->setEnabled(true);
  }
  if (未确认(b.收款日期)) setConfirmEnabled(true);

  // The header and the strip come from the record in memory and are already set, so a failure to
  // read the lines leaves just the grid empty.
  db::DbError e;
  std::optional<std::vector<BillLine>> lines;
  {
    WaitCursor wait;
    lines = 票据明细(b.入库单编号, b.票据编号, &e);
    if (lines) {
      FlexGrid* g = MSFlexGrid1;
      // Redrawing is held back while rows, colours and widths change, and is switched on again
      // after the last line.
      g->setRedraw(false);
      const QFontMetrics fm(font());
      for (const BillLine& l : *lines) {
        // Rows() counts the header: after clearLines it is 1, so the first line goes into row 1
        // and the grid then has 2 rows.
        const int r = g->Rows();
        g->setRows(r + 1);
        const QString cells[BillLineCol::Count] = {l.项目, l.摘要, l.单位,    l.数量,     l.单价, l.金额,
                                                   l.税率, l.税额, QString(), l.科目代号, l.ID};
        for (int c = 0; c < BillLineCol::Count; ++c) g->setTextMatrix(r, c, cells[c]);
        g->setCellBackColor(r, BillLineCol::分隔, kRed);
        g->setCellBackColor(r, BillLineCol::对应科目, kSubject);
        // Columns grow and do not shrink: at a width of 1200, a text of 1000 twips wants 1090 and
        // changes nothing, while one of 1300 widens the column to 1390. The loop ends before ID
        // and skips the separator, so both keep the widths load() gave them.
        for (int c = 0; c < BillLineCol::ID; ++c) {
          if (c == BillLineCol::分隔) continue;
          const int wanted = textTwips(fm, cells[c]) + kPad;
          if (wanted > g->ColWidth(c)) g->setColWidth(c, wanted);
        }
      }
      g->setRedraw(true);
    }
  }
  // Told outside the block above, when the wait cursor's scope has ended.
  if (!lines) db::showError(e);
}

void FrmBillQuery::Command2_Click() {
  const int k = List1->currentRow();
  if (k < 0 || k >= int(已开票据记录.size())) return;
  // Read once, before the question, so the date the user agrees to is the one checked and written.
  const QDate picked = DTPicker1->date();
  const QString question =
      QStringLiteral("确认预开票据收款？\n收款日期为：") + QLocale().toString(picked, QLocale::ShortFormat);
  if (Prompt::show(question, Prompt::Icon::Information, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  // Combo3 may be locked to a stored receiver or left open by List1_Click; either way a row must
  // be chosen, because its text is stored as the receiver.
  if (Combo3->currentIndex() < 0) {
    Prompt::show(QStringLiteral("请确定收款人"));
    return;
  }
  IssuedBill& b = 已开票据记录[size_t(k)];
  if (!收款日期可接受(picked, b.issueDate)) {
    info(QStringLiteral("收款日期不能小于开票日期！"));
    return;
  }
  const QString receiver = Combo3->currentText();
  db::DbError e;
  ConfirmResult result;
  bool foundAfterLoss = false;
  {
    WaitCursor wait;
    result = 确认收款(b.入库单编号, b.票据编号, picked, receiver,
                      Combo2->currentIndex() < 0 ? QString() : Combo2->currentText(), &e, &foundAfterLoss);
  }
  // A failure leaves the record, the list and the strip as they were, so the user can try again.
  switch (result) {
    case ConfirmResult::Failed:
      db::showError(e);
      return;
    case ConfirmResult::AlreadyConfirmed:
      info(QStringLiteral("该预开票据已由其他用户确认收款，请查看重新读取的票据列表。"));
      // Another client's confirmation makes this copy stale, so everything is read again. That
      // replaces the records and leaves b dangling; the return must follow directly.
      已开票据列表();
      return;
    case ConfirmResult::Confirmed:
      StoredAfterLoss::tell(foundAfterLoss);
      break;
  }
  // Same form as the listed dates. Being no longer empty, it makes 未确认 false, so picking this bill
  // again leaves the strip off.
  b.收款日期 = picked.toString(QStringLiteral("yyyy-MM-dd"));
  b.收款人 = receiver;
  // The bare number is what 列表文本 gives for a confirmed bill; changing the text in place keeps the
  // row selected.
  if (QListWidgetItem* item = List1->item(k)) item->setText(b.票据编号);
  setConfirmEnabled(false);
}

void FrmBillQuery::Command4_Click() { close(); }
