/*
 * Shows a bill layout at its real size in a dialog, fills the boxes from a receipt, stores the
 * bill and then prints it. prepare keeps the request; activated, run when the window is shown,
 * lists the books and gathers the data, and 初始化 has to build the boxes before data can go into
 * them. layout_.fields and boxes_ run in parallel by index. loaded_ says a layout is on the sheet,
 * refused_ that this data must not be printed, printedGood_ that leaving voids nothing. Command1's
 * caption is state too: under 打印 a press stores the bill before printing, under 重新打印 it only
 * prints again.
 */
#include "bills/custom_bill_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStatusBar>
#include <QVBoxLayout>

#include "bills/custom_bill_save.h"
#include "bills/custom_bill_statements.h"
#include "receipts/receipt_draft.h"
#include "core/capitals.h"
#include "core/code_name.h"
#include "core/exchange_bill_rules.h"
#include "core/receipt_rules.h"
#include "common/exchange_bill_openers.h"
#include "common/forms.h"
#include "common/stored_after_loss.h"
#include "common/value_limits.h"
#include "platform/print_page.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/app_control.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

CustomBillSheet::CustomBillSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Picture2"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  QFont f(QStringLiteral("宋体"));
  f.setPointSizeF(9);
  setFont(f);
}

// Positions are held in millimetres and scaled here, so at 96 dpi a line starting at X1 = 10
// begins near pixel 37.8. The width W goes to the pen unscaled and therefore counts in painter
// units, not millimetres; a width of 0 gives Qt's one-pixel cosmetic pen.
void CustomBillSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const BillLayoutLine& l : lines) {
    painter.setPen(QPen(Qt::black, l.W));
    painter.drawLine(QPointF(l.X1 * pxPerMm, l.Y1 * pxPerMm), QPointF(l.X2 * pxPerMm, l.Y2 * pxPerMm));
  }
}

namespace {

// Command1_Click and leave compare the button's caption with this constant to decide whether the
// bill is stored first and whether leaving must void it. Any other text on the button would be
// taken for the reprint state.
const QString k打印 = QStringLiteral("打印");
const QString k重新打印 = QStringLiteral("重新打印");
const QString k请确定票据编号 = QStringLiteral("请确定票据编号");
const QString k没有打印机 = QStringLiteral("没有安装打印机，请先安装打印机");

// An empty face falls back to 宋体 and a size of zero or less to 9 points, so a layout row without
// font data still gives readable text. Captions and boxes both take their fonts from here.
QFont fontOf(const QString& face, double size, bool bold) {
  QFont f(face.isEmpty() ? QStringLiteral("宋体") : face);
  f.setPointSizeF(size > 0 ? size : 9);
  f.setBold(bold);
  return f;
}

// A cell of the item grid as an amount; a message naming the row when it is none.
std::optional<Money> amountOf(const QString& text, int scale, const QString& what, QString* message) {
  std::optional<Money> m;
  switch (ValueLimits::checkAmount(text, &m, scale)) {
    case ValueLimits::AmountCheck::Ok:
      return m;
    case ValueLimits::AmountCheck::TooLarge:
      *message = ValueLimits::tooLargeMessage(what, scale);
      return std::nullopt;
    // Too many decimals is no refusal: with scale 2, a text such as 12.345 still goes on to become
    // an amount, while a number that is too large or no number at all stops the bill.
    case ValueLimits::AmountCheck::TooManyDecimals:
      return Money::parse(text, scale);  // computed by the receipt window: rounded to the bill's places
    case ValueLimits::AmountCheck::NotANumber:
      break;
  }
  *message = QStringLiteral("%1不是有效的数字，不能打印票据").arg(what);
  return std::nullopt;
}

}  // namespace

FrmCustomBillPrint::FrmCustomBillPrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm自定义票据打印"));
  setWindowTitle(QStringLiteral("自定义票据打印"));
  buildControls();
  resize(900, 620);
  // load
  Label2->setText(QStringLiteral("所选打印机：") + PrintPage::defaultPrinterName());
  // The real work waits for the window to be shown, because the constructor runs before prepare
  // has stored a request.
  WorkWindow::activateWhenShown(
      this, [this] { activated(); }, WorkWindow::When::Shown);
}

FrmCustomBillPrint::~FrmCustomBillPrint() = default;

void FrmCustomBillPrint::buildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  Picture1 = new QWidget(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setAutoFillBackground(true);
  QPalette grey = Picture1->palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  Picture1->setPalette(grey);
  // Picture1 is a plain widget without a resize handler of its own, so eventFilter watches it and
  // calls Picture1_Resize, which lays out the scroll bars by hand.
  Picture1->installEventFilter(this);
  Picture2 = new CustomBillSheet(Picture1);
  Picture2->pxPerMm = pxPerMm();
  HScroll1 = new QScrollBar(Qt::Horizontal, Picture1);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  VScroll1 = new QScrollBar(Qt::Vertical, Picture1);
  VScroll1->setObjectName(QStringLiteral("VScroll1"));
  // The enabled state of a bar is read later by scrolled: a disabled bar leaves its axis where
  // placeCanvas put the sheet.
  HScroll1->setEnabled(false);
  VScroll1->setEnabled(false);
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { scrolled(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { scrolled(); });
  outer->addWidget(Picture1, 1);

  Picture3 = new QFrame(this);
  Picture3->setObjectName(QStringLiteral("Picture3"));
  auto* bar = new QHBoxLayout(Picture3);
  Label2 = new QLabel(Picture3);
  Label2->setObjectName(QStringLiteral("Label2"));
  Command4 = Controls::button(Picture3, QStringLiteral("Command4"), QStringLiteral("票据选择"));
  Command3 = Controls::button(Picture3, QStringLiteral("Command3"), QStringLiteral("选择打印机"));
  Command1 = Controls::button(Picture3, QStringLiteral("Command1"), k打印);
  Command2 = Controls::button(Picture3, QStringLiteral("Command2"), QStringLiteral("退出"));
  bar->addWidget(Label2);
  bar->addStretch(1);
  bar->addWidget(Command4);
  bar->addWidget(Command3);
  bar->addWidget(Command1);
  bar->addWidget(Command2);
  Command1->setEnabled(false);
  Command4->setVisible(false);
  outer->addWidget(Picture3);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  const QStringList panels{QStringLiteral("部门"),
                           QString(),
                           QStringLiteral("岗位"),
                           QString(),
                           QString(),
                           QString(),
                           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat),
                           QTime::currentTime().toString(QStringLiteral("HH:mm"))};
  // Panel counts from 1 and panels from 0, so Panel[1] takes panels[0]. Panels 2 and 4 get the
  // department and post in prepare. Panel 6 holds the bill type when a bill is chosen from a book,
  // and its being empty or not steers activated and 初始化.
  for (int i = 1; i <= 8; ++i)
    Panel[size_t(i)] =
        Controls::statusPanel(StatusBar1, QStringLiteral("Panel%1").arg(i), panels[i - 1], i == 5 ? 1 : 0);
  outer->addWidget(StatusBar1);

  // the bill selection panel floats over the preview
  Picture4 = new QFrame(this);
  Picture4->setObjectName(QStringLiteral("Picture4"));
  Picture4->setFrameShape(QFrame::Box);
  Picture4->setAutoFillBackground(true);
  auto* grid = new QGridLayout(Picture4);
  auto* title = new QLabel(QStringLiteral("请选择票据编号"), Picture4);
  title->setObjectName(QStringLiteral("Label3_0"));
  grid->addWidget(title, 0, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("票据簿编号"), Picture4), 1, 0);
  Combo1 = new QComboBox(Picture4);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setMinimumWidth(180);
  grid->addWidget(Combo1, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("票据编号"), Picture4), 2, 0);
  Combo2 = new QComboBox(Picture4);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  grid->addWidget(Combo2, 2, 1);
  Command5 = Controls::button(Picture4, QStringLiteral("Command5"), QStringLiteral("确定"));
  Command6 = Controls::button(Picture4, QStringLiteral("Command6"), QStringLiteral("作废票据"));
  grid->addWidget(Command6, 3, 0);
  grid->addWidget(Command5, 3, 1);
  Command6->setVisible(false);
  Command6->setEnabled(false);
  Picture4->adjustSize();
  Picture4->hide();

  using W = FrmCustomBillPrint;
  Controls::onClicked(this, {{Command1, &W::Command1_Click},
                             {Command2, &W::Command2_Click},
                             {Command3, &W::Command3_Click},
                             {Command4, &W::Command4_Click},
                             {Command5, &W::Command5_Click},
                             {Command6, &W::Command6_Click}});
  // QComboBox::activated fires for a choice by the user, not for setCurrentIndex. Code that
  // selects an entry itself must therefore call Combo1_Click or Combo2_Click afterwards, as the
  // two list methods do.
  connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
  connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
}

// An inch has 25.4 mm, so 96 dpi gives about 3.78 pixels per millimetre. The horizontal resolution
// serves both axes of the sheet.
double FrmCustomBillPrint::pxPerMm() const { return logicalDpiX() / 25.4; }

// Measures in millimetres with the sheet's own font, not with the font of a particular box. A box
// in a larger face needs more room than this returns.
double FrmCustomBillPrint::sheetTextWidth(const QString& text) const {
  return QFontMetricsF(Picture2->font(), Picture2).horizontalAdvance(text) / pxPerMm();
}

// The height is that of one line in the sheet's font; the text plays no part, so line breaks in it
// add nothing.
double FrmCustomBillPrint::sheetTextHeight(const QString&) const {
  return QFontMetricsF(Picture2->font(), Picture2).height() / pxPerMm();
}

// --- opening -----------------------------------------------------------------------------------

void FrmCustomBillPrint::open(const Openers::BillPrintRequest& request) {
  WorkWindow::openPrepared<FrmCustomBillPrint>(request);
}

void FrmCustomBillPrint::prepare(const Openers::BillPrintRequest& r) {
  request = r;
  tag_ = r.tag;
  handBack = r.handBack;
  // who prints: the login's department and post beside their captions
  Panel[2]->setText(LoginContext().DeptName + QLatin1Char(' '));
  Panel[4]->setText(LoginContext().PostName + QLatin1Char(' '));
  // Filling Panel 6 switches the window to choosing a bill from a book: activated then lists the
  // books, 初始化 looks among the layouts of all departments, and printing stays disabled until
  // Command5_Click confirms a bill.
  if (r.chooseBillInWindow) {
    Panel[6]->setText(receiptOf(r).billTypeText);
    Command4->setVisible(true);
    Command4->setEnabled(true);
    Command1->setEnabled(false);
  }
}

void FrmCustomBillPrint::prepare(const Openers::CustomBillSourceRequest& r) {
  sourceRequest = r;
  tag_ = r.tag;
  Controls::setTag(Picture1, r.picture1Tag);
  Controls::setTag(Picture3, r.picture3Tag);
  if (!r.panel6.isEmpty()) {
    // a bill-book layout, as the receipt window opens one
    Panel[6]->setText(r.panel6);
    Command4->setVisible(true);
    Command4->setEnabled(true);
    Command1->setEnabled(false);
  }
}

// The caller's gather hook fills the window for tags other than k前台收款; it gets the window itself
// and can use setSingleField, setItemField and the other helpers. The books are listed first, so a
// bill is already preselected while the data is gathered.
void FrmCustomBillPrint::activated() {
  if (!Panel[6]->text().isEmpty()) 票据簿列表();
  if (tag_ == Openers::k前台收款)
    获取前台收款数据();
  else if (gather)
    gather(*this);
  // Without a bill type in Panel 6 there is nothing to choose, so printing opens as soon as a
  // layout is loaded and the data was not refused. With one, Command5_Click does this instead.
  if (Panel[6]->text().isEmpty() && loaded_ && !refused_) Command1->setEnabled(true);
}

// --- layout ------------------------------------------------------------------------------------

bool FrmCustomBillPrint::初始化(const QString& PJLB) {
  const bool managedType = !Panel[6]->text().isEmpty();
  const QString typeCode = managedType ? codeOf(Panel[6]->text()) : codeOf(receiptOf(request).billTypeText);
  db::DbError e;
  const auto found = CustomBillDb::loadLayout(PJLB, LoginContext().DeptCode, managedType, typeCode, &e);
  if (!found) {
    db::showError(e);
    return false;
  }
  // The outer optional stands for a failed query, the inner one for no match. No match returns
  // false without a message, which is left to the caller.
  if (!*found) return false;
  layout_ = **found;
  // These two values come from the layout, not from the request. They decide in 首次打印写入 whether the
  // bill chosen in the combos is filled or a number of the series 编号字 is used.
  billData.票据管理 = layout_.票据管理;
  billData.编号字 = layout_.编号字;
  const double px = pxPerMm();
  Picture2->pxPerMm = px;
  Picture2->resize(int(std::lround(layout_.宽 * px)), int(std::lround(layout_.高 * px)));
  Picture2->lines = layout_.lines;

  int n = 0;
  for (const BillLayoutText& t : layout_.texts) {
    auto* label = new QLabel(t.内容, Picture2);
    label->setObjectName(QStringLiteral("Label1_%1").arg(++n));
    label->setFont(fontOf(t.字体, t.字号, t.粗体));
    label->adjustSize();
    label->move(int(std::lround(t.L * px)), int(std::lround(t.T * px)));
    label->show();
    labels_.push_back(label);
  }

  std::map<BillFieldGroup, int> counters;
  for (BillLayoutField& f : layout_.fields) {
    const QFont font = fontOf(f.字体, f.字号, f.粗体);
    // Font height goes from pixels to twips at 1440 to the inch: 16 pixels at 96 dpi are 16 * 1440
    // / 96 = 240 twips. boxHeightMm turns that into the box height, which loadLayout leaves open.
    const double lineTwips = QFontMetricsF(font, Picture2).height() * 1440.0 / logicalDpiY();
    f.height = CustomBill::boxHeightMm(lineTwips);
    // Elements count from 1 within each group in layout order, so the third box of a group gets
    // element 3 and the object name suffix _3, whatever other groups lie between.
    f.element = ++counters[f.group];
    f.rightAligned = f.group == BillFieldGroup::SL || f.group == BillFieldGroup::DJ || f.group == BillFieldGroup::JE;
    auto* box = new QLineEdit(Picture2);
    box->setObjectName(CustomBill::arrayName(f.group) + QStringLiteral("_%1").arg(f.element));
    box->setFrame(false);
    box->setFont(font);
    box->setAlignment(f.rightAligned ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // Rounding can bring a very narrow field down to 0 pixels; the lower limit of 1 keeps the box
    // a valid size.
    box->setGeometry(int(std::lround(f.L * px)), int(std::lround(f.T * px)), std::max(1, int(std::lround(f.W * px))),
                     std::max(1, int(std::lround(f.height * px))));
    // The tag tells what a box stands for: its key for a single field, its row text for an item
    // field. itemRows and setItemField read the row back from here.
    Controls::setTag(box, f.group == BillFieldGroup::Single ? f.内容 : f.行);
    box->show();
    // Exactly one box is added per field, in field order. Skipping or reordering one would make
    // boxes_[i] show the text of another field.
    boxes_.push_back(box);
  }
  // Must be set before placeCanvas, which takes the sheet as 0 by 0 while loaded_ is false.
  loaded_ = true;
  placeCanvas();
  Picture2->update();
  return true;
}

void FrmCustomBillPrint::placeCanvas() {
  const double px = pxPerMm();
  // The width of the vertical bar goes into the horizontal axis because that bar takes its room
  // from it; the vertical axis likewise gets the height of the horizontal bar. Both axes are
  // worked out in millimetres.
  const CustomBill::CanvasAxis h =
      CustomBill::placeAxis(Picture1->width() / px, VScroll1->width() / px, loaded_ ? layout_.宽 : 0);
  const CustomBill::CanvasAxis v =
      CustomBill::placeAxis(Picture1->height() / px, HScroll1->height() / px, loaded_ ? layout_.高 : 0);
  {
    // Changing a range can clamp the value and emit valueChanged, which would move the sheet while
    // the other bar still has its old range. The signals are held back and scrolled is called once
    // at the end, when both bars agree.
    const QSignalBlocker quietH(HScroll1), quietV(VScroll1);
    HScroll1->setEnabled(h.scrollEnabled);
    HScroll1->setRange(0, h.scrollEnabled ? h.scrollMaximum : 0);
    VScroll1->setEnabled(v.scrollEnabled);
    VScroll1->setRange(0, v.scrollEnabled ? v.scrollMaximum : 0);
    if (!h.scrollEnabled) HScroll1->setValue(0);
    if (!v.scrollEnabled) VScroll1->setValue(0);
  }
  // Places both axes at their computed offsets; the scrolled call that follows then replaces the
  // offset of each axis whose bar is enabled by the bar's value.
  Picture2->move(int(std::lround(h.offset * px)), int(std::lround(v.offset * px)));
  scrolled();
}

void FrmCustomBillPrint::scrolled() {
  const double px = pxPerMm();
  int x = Picture2->x(), y = Picture2->y();
  // Bar values are millimetres and the sheet moves against them: a value of 20 at 96 dpi puts its
  // left edge at -76 pixels.
  if (HScroll1->isEnabled()) x = -int(std::lround(HScroll1->value() * px));
  if (VScroll1->isEnabled()) y = -int(std::lround(VScroll1->value() * px));
  Picture2->move(x, y);
}

void FrmCustomBillPrint::Picture1_Resize() {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Each bar stops one bar thickness short of the corner so that the two do not overlap. The lower
  // limit of 0 covers a Picture1 smaller than a bar.
  VScroll1->setGeometry(Picture1->width() - bar, 0, bar, std::max(0, Picture1->height() - bar));
  HScroll1->setGeometry(0, Picture1->height() - bar, std::max(0, Picture1->width() - bar), bar);
  VScroll1->raise();
  HScroll1->raise();
  if (loaded_) placeCanvas();
}

bool FrmCustomBillPrint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Picture1 && event->type() == QEvent::Resize) Picture1_Resize();
  return QDialog::eventFilter(watched, event);
}

void FrmCustomBillPrint::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (Picture4->isVisible()) Picture4->raise();
}

// The boxes belong to Picture2, so callers may change but not delete them. The result is empty
// when the layout has no field of the group or none is loaded yet.
std::vector<QLineEdit*> FrmCustomBillPrint::boxes(BillFieldGroup group) const {
  std::vector<QLineEdit*> out;
  for (size_t i = 0; i < layout_.fields.size(); ++i)
    if (layout_.fields[i].group == group) out.push_back(boxes_[i]);
  return out;
}

// Returns a copy carrying the text now in the boxes, including what the user typed there; layout_
// itself stays as loaded. The alignment is read back for single fields only, since filling the
// data can turn those to the right after loading.
CustomBillLayout FrmCustomBillPrint::currentLayout() const {
  CustomBillLayout l = layout_;
  for (size_t i = 0; i < l.fields.size(); ++i) {
    l.fields[i].text = boxes_[i]->text();
    if (l.fields[i].group == BillFieldGroup::Single) l.fields[i].rightAligned = boxes_[i]->alignment() & Qt::AlignRight;
  }
  return l;
}

// Disabling the button alone would not hold, because confirming a bill in Command5_Click enables
// it again. The flag is checked there, in activated and in Command1_Click.
void FrmCustomBillPrint::refuseLayout() {
  refused_ = true;
  Command1->setEnabled(false);
}

// Writes to each single field with this key, as a layout may show the same value twice. A key the
// layout lacks does nothing, and rightAligned = false leaves the present alignment alone.
void FrmCustomBillPrint::setSingleField(const QString& key, const QString& text, bool rightAligned) {
  for (size_t i = 0; i < layout_.fields.size(); ++i) {
    const BillLayoutField& f = layout_.fields[i];
    if (f.group != BillFieldGroup::Single || f.内容 != key) continue;
    boxes_[i]->setText(text);
    if (rightAligned) boxes_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
}

std::vector<int> FrmCustomBillPrint::itemRows(BillFieldGroup group) const {
  std::vector<int> rows;
  for (const QLineEdit* b : boxes(group)) rows.push_back(ExchangeBill::rowOf(Controls::tag(b)));
  return rows;
}

void FrmCustomBillPrint::setItemField(BillFieldGroup group, int row, const QString& text) {
  for (QLineEdit* b : boxes(group))
    if (ExchangeBill::rowOf(Controls::tag(b)) == row) b->setText(text);
}

bool FrmCustomBillPrint::填写项目行(int r) {
  // Rows start at 1 because Items[0] is an empty filler. A row outside the list returns false
  // silently, whereas a row the layout has no room for is reported and refused.
  if (r < 1 || r >= int(billData.Items.size())) return false;
  const BillLineItem& item = billData.Items[size_t(r)];
  auto rowOf = [](const BillLayoutField& f) {
    bool ok = false;
    const double v = f.行.trimmed().toDouble(&ok);
    // A row text that is no number becomes -1 and so matches no row, since r is at least 1. A text
    // of " 3 " matches row 3; 2.5 matches none.
    return ok ? v : -1.0;
  };
  // The XM box alone decides whether the layout has this row. With XM boxes for rows 1 to 3, a
  // fourth item is refused even if a JE box for row 4 exists; the other groups may be absent
  // without complaint.
  bool placed = false;
  for (size_t i = 0; i < layout_.fields.size(); ++i)
    if (layout_.fields[i].group == BillFieldGroup::XM && rowOf(layout_.fields[i]) == r) {
      boxes_[i]->setText(item.项目);
      placed = true;
    }
  if (!placed) {
    Prompt::show(QStringLiteral("您所选择的自定义票据格式的行数少于应打票据的行数，请重新选择自定义票据格式"));
    refuseLayout();
    return false;
  }
  for (BillFieldGroup g : {BillFieldGroup::ZY, BillFieldGroup::DW, BillFieldGroup::SL, BillFieldGroup::DJ,
                           BillFieldGroup::JE, BillFieldGroup::SLV, BillFieldGroup::SE}) {
    QString text;
    switch (g) {
      case BillFieldGroup::ZY:
        text = item.摘要;
        break;
      case BillFieldGroup::DW:
        text = item.单位;
        break;
      case BillFieldGroup::SL:
        text = CustomBill::plainDecimal(item.数量);
        break;
      case BillFieldGroup::DJ:
        text = CustomBill::plainDecimal(item.单价);
        break;
      case BillFieldGroup::JE:
        text = CustomBill::plainDecimal(item.金额);
        break;
      case BillFieldGroup::SLV:
        text = CustomBill::percentText(item.税率);
        break;
      case BillFieldGroup::SE:
        text = CustomBill::taxText(item.税额);
        break;
      default:
        break;
    }
    for (size_t i = 0; i < layout_.fields.size(); ++i)
      if (layout_.fields[i].group == g && rowOf(layout_.fields[i]) == r) boxes_[i]->setText(text);
  }
  return true;
}

// --- the receipt's data --------------------------------------------------------------------------

void FrmCustomBillPrint::获取前台收款数据() {
  const ReceiptDraft& receipt = receiptOf(request);
  billData.金额 = Money::zero(2);
  const QString name = nameOf(receipt.billTypeText);
  billData.收款方式 = receipt.method;
  // One empty item fills index 0, so that receipt row 1 lands at Items[1]. 填写项目行 and 保存票据数据 both
  // count from 1.
  billData.Items.assign(1, BillLineItem{});
  billData.开票日期 = receipt.billDate;
  billData.预开 = receipt.preIssued ? 1 : 0;
  billData.收款日期 = receipt.receiptDate;
  billData.地址 = receipt.buyer[2];
  billData.合同编号 = receipt.contractNo;
  QString message;
  const std::optional<Money> tax = amountOf(receipt.totalTax, 2, QStringLiteral("合计税额"), &message);
  // A bad total tax is kept as zero only to let filling go on. Its message waits until the layout
  // is loaded, and the refusal that comes with it keeps the zero from being stored.
  billData.税额 = tax.value_or(Money::zero(2));

  if (!初始化(name)) {
    Prompt::show(QStringLiteral("没有找到自定义票据格式设置"));
    refuseLayout();
    return;
  }
  // There is no return here: the rows and single fields are still filled, so the user sees the
  // bill the message is about, but it cannot be printed.
  if (!tax) {
    Prompt::show(message);
    refuseLayout();
  }
  for (size_t k = 0; k < receipt.items.size(); ++k) {
    const int r = int(k) + 1;
    const ReceiptRules::ItemRow& cells = receipt.items[k];
    const QString row = QStringLiteral("第%1行的").arg(r);
    BillLineItem item;
    namespace Col = ReceiptRules::ItemCol;
    item.项目 = cells[Col::项目];
    item.摘要 = cells[Col::摘要];
    item.单位 = cells[Col::单位];
    item.科目代号 = cells[Col::对应科目];
    item.收费项目代号 = cells[Col::收费项目代号];
    item.应税科目 = cells[Col::应税科目];
    // Becomes 0 only when the row has a mark and that mark is 1. A row beyond the end of itemMarks
    // gets 1, like a row with any other mark.
    item.非日常 = k < receipt.itemMarks.size() && receipt.itemMarks[k] == 1 ? 0 : 1;
    // Each entry pairs a grid column with its number of decimals, its name for the message and the
    // member it fills. Quantities, prices and rates take 4 places, amounts and tax 2, the price
    // without tax 6.
    const struct {
      int column, scale;
      const char16_t* what;
      Money* into;
    } amounts[] = {{Col::数量, 4, u"数量", &item.数量},
                   {Col::单价, 4, u"单价", &item.单价},
                   {Col::金额, 2, u"金额", &item.金额},
                   {Col::税率, 4, u"税率", &item.税率},
                   {Col::税额, 2, u"税额", &item.税额},
                   {Col::不含税单价, 6, u"不含税单价", &item.不含税单价},
                   {Col::不含税金额, 2, u"不含税金额", &item.不含税金额}};
    bool good = true;
    for (const auto& a : amounts) {
      const std::optional<Money> m =
          amountOf(cells[size_t(a.column)], a.scale, row + QString::fromUtf16(a.what), &message);
      if (!m) {
        good = false;
        break;
      }
      *a.into = *m;
    }
    // The first bad cell ends the whole loop. Rows before it stay on the sheet, and the total then
    // covers only those, which does no harm as the bill is refused.
    if (!good) {
      Prompt::show(message);
      refuseLayout();
      break;
    }
    // The item must be in the list before 填写项目行 runs, because that reads billData.Items[r]. Since
    // each failure leaves the loop, the new item sits exactly at index r.
    billData.Items.push_back(item);
    // The total is summed from the rows, not taken from the receipt: rows of 10.50 and 4.25 give
    // 14.75. The single fields are filled after the loop because 合计金额 and 大写 need this sum.
    billData.金额 += item.金额;
    if (!填写项目行(r)) break;
  }
  for (size_t i = 0; i < layout_.fields.size(); ++i) {
    const BillLayoutField& f = layout_.fields[i];
    if (f.group != BillFieldGroup::Single) continue;
    QLineEdit* box = boxes_[i];
    const QString& key = f.内容;
    if (key == QStringLiteral("付款人")) {
      box->setText(receipt.buyer[0]);
    } else if (key == QStringLiteral("合计金额")) {
      box->setText(billData.金额.format(u"0.00"));
      box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else if (key == QStringLiteral("大写")) {
      box->setText(AmountInCapitals(billData.金额.format(u"0.00")));
    } else if (key == QStringLiteral("备注")) {
      box->setText(receipt.buyer[4]);
    } else if (key == QStringLiteral("开票日期")) {
      box->setText(QLocale().toString(billData.开票日期, QLocale::ShortFormat));
    } else if (key == QStringLiteral("票据编号")) {
      // The number is not settled before the bill is stored; 首次打印写入 replaces this placeholder with
      // the real one.
      box->setText(CustomBill::kNumberPlaceholder);
    } else if (key == QStringLiteral("开票人")) {
      box->setText(LoginContext().UserName);
    } else if (key == QStringLiteral("地址")) {
      box->setText(receipt.buyer[2]);
    } else if (key == QStringLiteral("收款方式")) {
      // A pre-issued bill leaves the method blank on the paper, while billData.收款方式 still carries
      // it into the record.
      box->setText(receipt.preIssued ? QString() : receipt.method);
    } else if (key == QStringLiteral("开票方式")) {
      box->setText(receipt.preIssued ? QStringLiteral("预开") : QString());
    }
  }
}

// --- bill books ------------------------------------------------------------------------------------

void FrmCustomBillPrint::票据簿列表() {
  const QString type = codeOf(Panel[6]->text());
  const QString name = nameOf(Panel[6]->text());
  Combo1->clear();
  Combo2->clear();
  db::DbError e;
  const std::optional<QStringList> books = CustomBillDb::usableBooks(LoginContext().DeptCode, type, &e);
  if (!books) {
    db::showError(e);
    return;
  }
  // The entry is the book followed by a space and the type name; the book is later taken out again
  // with codeOf, so it has to stay in front.
  for (const QString& b : *books) Combo1->addItem(b + QLatin1Char(' ') + name);
  if (Combo1->count() > 0) {
    Combo1->setCurrentIndex(0);
    Combo1_Click();
  }
}

void FrmCustomBillPrint::未用票据列表() {
  db::DbError e;
  std::optional<std::vector<BlankBill>> bills;
  {
    WaitCursor wait;
    // a bill this window filled stays choosable: its paper may still be blank after a failed job
    bills = CustomBillDb::freeBills(codeOf(Combo1->currentText()),
                                    std::vector<qint64>(filledIds_.begin(), filledIds_.end()), &e);
  }
  Combo2->clear();
  if (!bills) {
    db::showError(e);
    return;
  }
  // The id travels as item data because voiding and filling work by id; the number is just what
  // the user sees.
  for (const BlankBill& b : *bills) Combo2->addItem(b.number, b.id);
  if (Combo2->count() > 0) {
    Combo2->setCurrentIndex(0);
    Combo2_Click();
  } else {
    Command6->setEnabled(false);
  }
}

void FrmCustomBillPrint::Combo1_Click() { 未用票据列表(); }

void FrmCustomBillPrint::Combo2_Click() {
  // Keeps the chosen number in billData as well. A later change of the combo overwrites it, and so
  // does 首次打印写入 with the number actually stored.
  billData.票据编号 = Combo2->currentText();
  Command6->setEnabled(true);
}

void FrmCustomBillPrint::showSelectionPanel() {
  Picture4->adjustSize();
  Picture4->show();
  Picture4->raise();
}

void FrmCustomBillPrint::Command4_Click() {
  Picture4->adjustSize();
  const QPoint c = Command4->mapTo(this, QPoint(0, 0));
  // Lines up the panel's right edge with that of the button and sets its bottom on the top of the
  // button bar. The size has to be adjusted first, since both coordinates depend on it.
  Picture4->move(c.x() + Command4->width() - Picture4->width(), Picture3->y() - Picture4->height());
  showSelectionPanel();
}

void FrmCustomBillPrint::Command5_Click() {
  if (Combo2->currentIndex() < 0) {
    Prompt::show(k请确定票据编号);
    return;
  }
  Picture4->hide();
  // The one place that enables printing when a bill is chosen from a book, so after a bad print or
  // a lost bill the user has to confirm a number again.
  if (loaded_ && !refused_) Command1->setEnabled(true);
}

void FrmCustomBillPrint::Command6_Click() {
  if (Prompt::show(QStringLiteral("确认要作废") + Combo2->currentText() + QStringLiteral(" 这张单据"),
                   Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  票据作废();
  // The list is read again after a failed void too, because a refusal means the bill was issued or
  // voided meanwhile and the list is out of date.
  未用票据列表();
}

bool FrmCustomBillPrint::票据作废() {
  if (Combo2->currentIndex() < 0) return false;
  const qint64 id = Combo2->currentData().toLongLong();
  const QString number = Combo2->currentText();
  // A bill this window filled is no longer blank, and voidChosen would turn it down without its id
  // given here. For other bills -1 limits the void to blank ones.
  const qint64 filled = filledIds_.count(id) ? id : -1;
  // Only a lost connection brings the loop round again. The first two losses are retried, the
  // third shows the bill's number for voiding by hand and ends the program; other errors return at
  // once.
  for (int failures = 0;;) {
    db::DbError e;
    int rows = 0;
    bool foundAfterLoss = false;
    if (CustomBillDb::voidChosen(id, filled, QDateTime::currentDateTime(), LoginContext().UserCode, &e, &rows,
                                 &foundAfterLoss)) {
      StoredAfterLoss::tell(foundAfterLoss);
      if (rows == 0) {
        // the attempt before the reconnect may have voided it, its answer lost with the connection
        if (failures > 0 && CustomBillDb::isVoided(id).value_or(false)) {
          Prompt::show(number + QStringLiteral("号票据已经作废"));
          return true;
        }
        Prompt::show(number + QStringLiteral("号票据已经开具或作废，不能作废"));
        return false;
      }
      return true;
    }
    if (!e.connectionLost()) {
      Prompt::show(e.description);
      return false;
    }
    if (++failures >= 3) {
      Prompt::show(
          QStringLiteral(
              "由于无法登录服务器，收款数据将不能保存。\n请记住本票据的编号，等本系统恢复运行后作废该票据，切记！") +
          QStringLiteral("\n票据簿：") + codeOf(Combo1->currentText()) + QStringLiteral("  票据编号：") + number);
      Prompt::show(QStringLiteral("【提醒】本系统将自动退出！等服务器或网络正常后再使用本系统。"));
      AppControl::endProgram();
      return false;
    }
  }
}

// --- printing --------------------------------------------------------------------------------------

void FrmCustomBillPrint::Command3_Click() {
  std::unique_ptr<PrintPage> chosen = PrinterDialog::choose(this);
  // Cancelling the dialog keeps the printer chosen before.
  if (!chosen) return;
  // the printer itself is kept, with the paper and tray chosen for it
  chosenPrinter_ = std::move(chosen);
  printerName_ = chosenPrinter_->printer()->printerName();
  Label2->setText(QStringLiteral("选择打印机：") + printerName_);
}

CustomBillDb::BillRecord FrmCustomBillPrint::record() const {
  CustomBillDb::BillRecord b;
  b.deptCode = LoginContext().DeptCode;
  b.userName = LoginContext().UserName;
  b.开票日期 = billData.开票日期;
  b.收款日期 = billData.收款日期;
  b.预开 = billData.预开;
  b.金额 = billData.金额;
  b.税额 = billData.税额;
  b.收款方式 = billData.收款方式;
  b.合同编号 = billData.合同编号;
  b.地址 = billData.地址;
  // The texts come from the boxes, so the user's changes on the sheet are recorded. With two boxes
  // of one key the first wins, and a key the layout lacks leaves its optional empty, unlike an
  // existing but blank box.
  for (size_t i = 0; i < layout_.fields.size(); ++i) {
    const BillLayoutField& f = layout_.fields[i];
    if (f.group != BillFieldGroup::Single) continue;
    if (f.内容 == QStringLiteral("付款人") && !b.付款人Field) b.付款人Field = boxes_[i]->text();
    if (f.内容 == QStringLiteral("地址") && !b.地址Field) b.地址Field = boxes_[i]->text();
    if (f.内容 == QStringLiteral("备注") && !b.备注Field) b.备注Field = boxes_[i]->text();
  }
  return b;
}

// The bill row and its lines of a first print, in one transaction; nothing is printed unless it
// was committed.
bool FrmCustomBillPrint::首次打印写入() {
  CustomBillSave::Input in;
  in.record = record();
  in.items = billData.Items;
  in.managed = billData.票据管理;
  if (in.managed) {
    if (Combo2->currentIndex() < 0) {
      Prompt::show(k请确定票据编号);
      return false;
    }
    in.chosenId = Combo2->currentData().toLongLong();
    in.book = codeOf(Combo1->currentText());
    in.number = Combo2->currentText();
    // Lets the bill be filled a second time when this window filled it before, as after a failed
    // print. With -1 it has to be blank still.
    in.filledId = filledIds_.count(in.chosenId) ? in.chosenId : -1;
  } else {
    in.series = billData.编号字;
  }
  CustomBillSave::Result r;
  const QString what =
      in.managed ? QStringLiteral("票据簿%1的%2号票据").arg(in.book, in.number) : QStringLiteral("票据");
  {
    db::SaveLabel label(what,
                        QStringLiteral("请在连接恢复后，在票据查询中核对这张票据是否已经开具：已开具的不要重新打印，"
                                       "未开具的再重新打印。"));
    // The label lives only in this block, so its advice applies to this write and not to later
    // database calls.
    r = CustomBillSave::firstWrite(in);
  }
  switch (r.outcome) {
    case CustomBillSave::Result::Outcome::Done:
      StoredAfterLoss::tell(r.foundAfterLoss, what);
      break;
    case CustomBillSave::Result::Outcome::Changed:
    case CustomBillSave::Result::Outcome::Refused:
      Prompt::show(r.message);
      未用票据列表();
      // the list moved on by itself: nothing prints until the user has chosen again
      Command1->setEnabled(false);
      Command4_Click();
      return false;
    // Nothing is noted down here and the caption stays 打印, so the next press starts the whole
    // write again.
    case CustomBillSave::Result::Outcome::Failed:
      db::showError(r.error);
      return false;
  }
  // Noted before anything is printed: if the paper fails, the bill must still be listed, refilled
  // or voided from this window.
  if (in.managed) filledIds_.insert(r.id);
  billData.票据编号 = r.number;
  // the paper of a book carries its number: the chosen one, never the placeholder
  setSingleField(QStringLiteral("票据编号"), r.number);
  return true;
}

void FrmCustomBillPrint::Command1_Click() {
  if (!loaded_ || refused_) return;
  // The page is obtained before the write, so a missing printer leaves no stored bill without
  // paper. A printer picked in the dialog comes first because it carries its paper and tray; then
  // the printerFor hook, then the plain name.
  std::unique_ptr<PrintPage> page = chosenPrinter_ ? PrintPage::onPrinter(chosenPrinter_->printer())
                                    : printerFor   ? printerFor(printerName_)
                                                   : PrintPage::toPrinter(printerName_);
  if (!page) {
    Prompt::show(k没有打印机);
    return;
  }
  // A reprint skips the write, because the bill and its number are already stored. A failed write
  // prints nothing.
  if (Command1->text() == k打印 && !首次打印写入()) return;
  bool good = false;
  if (!票据打印(*page)) {
    Prompt::errorBox(QStringLiteral("-1"), page->error());
  } else {
    good = Prompt::show(QStringLiteral("是否正常打印票据了？"), Prompt::Icon::Question, QString(),
                        Prompt::Buttons::YesNo) == Prompt::Answer::Yes;
  }
  if (!good) {
    // A book's bill keeps the caption 打印: the next print may go onto another number and has to be
    // written for it. The void button appears so that the spoiled number can be dealt with first.
    if (billData.票据管理) {
      Prompt::show(
          QStringLiteral("请确认打印机处于正常，并处理作废的票据后，根据打印机上的票据编号选择票据，然后进行打印"));
      Command6->setVisible(true);
      Command6->setEnabled(true);
      Command1->setEnabled(false);
      showSelectionPanel();
    } else {
      Prompt::show(QStringLiteral("请确认打印机处于正常,然后按[重新打印]按钮"));
      // This caption makes the next press print the same stored bill again, and makes leave void
      // it if the user gives up.
      Command1->setText(k重新打印);
    }
    return;
  }
  db::DbError e;
  // The bill is stored and printed by now, so a failed read is only logged and does not change the
  // result.
  if (!CustomBillDb::probeFwxzk(&e)) qWarning("custom bill: FWXZK read failed: %s", qPrintable(e.description));
  if (tag_ == Openers::k调换票处理 || tag_ == Openers::k内换票处理) {
    // the source window of the exchange takes the answer (its opener routes handBack)
    if (handBack) handBack(billData.编号字 + QLatin1Char(',') + billData.票据编号);
    printedGood_ = true;
    close();
    return;
  }
  if (tag_ != Openers::k前台收款) {
    // nobody takes the answer: the window stays open, but the same data is not issued twice, and
    // leaving it voids nothing (a good reprint is a good print)
    refuseLayout();
    Command1->setText(k打印);
    printedGood_ = true;
    return;
  }
  // The answer is two parts joined by a comma: for a book A01 and number 000123 it is
  // "A01,000123". Without a book, the series takes the first place.
  const QString answer = billData.票据管理 ? codeOf(Combo1->currentText()) + QLatin1Char(',') + Combo2->currentText()
                                           : billData.编号字 + QLatin1Char(',') + billData.票据编号;
  if (handBack) handBack(answer);
  // Has to be set before close, which ends up in reject. Otherwise leave would run, hand back an
  // empty answer after the real one and, following a good reprint, offer to void the bill.
  printedGood_ = true;
  close();
}

// --- leaving ---------------------------------------------------------------------------------------

bool FrmCustomBillPrint::leave() {
  // Only a bad print of a self-numbered bill changes the caption. Bills of a book are voided
  // through Command6 instead, so leaving does not touch them.
  if (Command1->text() != k打印) {
    if (Prompt::show(QStringLiteral("确认不再重新打印票据？\n如果您选择[是]，系统将自动作废该票据"),
                     Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
      return false;
    db::DbError e;
    int rows = 0;
    if (!CustomBillDb::voidOnExit(billData.编号字, billData.票据编号, QDate::currentDate(), LoginContext().UserName, &e,
                                  &rows)) {
      db::showError(e);
      // Returning false keeps the window open, so the void can be tried again. When no row was
      // changed, the user is told and leaving goes on.
      return false;
    }
    if (rows == 0) Prompt::show(billData.票据编号 + QStringLiteral("号票据已经作废，不能再次作废"));
  }
  // The empty answer tells the receipt side that the window was left without a good print.
  if (tag_ == Openers::k前台收款 && handBack) handBack(QString());
  return true;
}

void FrmCustomBillPrint::Command2_Click() { close(); }

// The frame's close, Escape and 退出 all leave through here: a bad self-numbered print is voided.
void FrmCustomBillPrint::reject() {
  // Returning without QDialog::reject is what keeps the window open. closing_ is set before that
  // call so that a second pass through here does not ask or void again.
  if (!closing_ && !printedGood_ && !leave()) return;
  closing_ = true;
  QDialog::reject();
}
