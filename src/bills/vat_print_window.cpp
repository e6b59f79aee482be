/*
 * Sends one VAT invoice to the tax-disk program as a numbered XML document and ties the answer to
 * a blank bill. prepare() fills the window from the request; an export checks settings and texts,
 * takes a number, records the document as out and only then writes the file. The result comes
 * through the write-back folder or from the user, and locating the invoice number sets located_.
 * Command2_Click then finishes that bill, hands it back to the opener and closes. The number and
 * the out_ record survive retries, so a repeated export rewrites the same document.
 */
#include "bills/vat_print_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "bills/vat_print_parts.h"
#include "bills/vat_files.h"
#include "bills/vat_statements.h"
#include "common/flex_grid.h"
#include "common/setting_field.h"
#include "common/stored_after_loss.h"
#include "core/code_name.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/safe_write.h"
#include "platform/wait_cursor.h"
#include "receipts/held_bills.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using namespace vat_print;

namespace {

const QString kZPDYPJLX = QStringLiteral("ZPDYPJLX.INI");
const QString kBBH = QStringLiteral("商品编码版本号.BBH");
const QString kTaken = QStringLiteral("所选票据已被其他用户使用或作废，请重新选择");

// With these three tags Command2_Click passes outside to VatDb::打印完成 and also calls handBack_.
// Under a tag that is neither one of them nor k前台收款, the bill is finished but not handed back.
bool isOutsideMode(const QString& tag) {
  return tag == QStringLiteral("内换票处理") || tag == QStringLiteral("票据调换") ||
         tag == QStringLiteral("大业主收款");
}

// Our own files only, never a sub-folder; false (with the file) when one cannot be deleted.
bool deleteMatching(const QString& dir, const QRegularExpression& re, QString* failedFile) {
  // Hidden and System files are listed too, or a leftover document with such an attribute would
  // stay behind. The loop stops at the first failure, when the files before it are already gone.
  const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : files) {
    if (!re.match(f.fileName()).hasMatch()) continue;
    if (!QFile::remove(f.absoluteFilePath())) {
      if (failedFile) *failedFile = f.absoluteFilePath();
      return false;
    }
  }
  return true;
}

// Points at the window constructed last. The destructor clears it only if it still points at
// itself, so destroying an older window does not lose a newer one.
FrmVatInvoicePrint* g_current = nullptr;

}  // namespace

FrmVatInvoicePrint* FrmVatInvoicePrint::current() { return g_current; }

FrmVatInvoicePrint::~FrmVatInvoicePrint() {
  if (g_current == this) g_current = nullptr;
}

// load() writes into the grids and combos, so buildControls() has to run first. The invoice's own
// data comes later, through prepare().
FrmVatInvoicePrint::FrmVatInvoicePrint(QWidget* parent) : QDialog(parent) {
  g_current = this;
  clock_.start();
  setWindowTitle(QStringLiteral("增值税发票打印"));
  setObjectName(QStringLiteral("frm增值税发票打印"));
  buildControls();
  load();
}

void FrmVatInvoicePrint::buildControls() {
  for (size_t i = 0; i < Label1.size(); ++i) {
    Label1[i] = new QLabel(this);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
  }
  Label1[0]->setText(QStringLiteral("增票类型"));
  Label1[1]->setText(QStringLiteral("发票项目明细"));
  Label1[2]->setText(QStringLiteral("合计："));
  Label1[10]->setText(QStringLiteral("商品编码版本号"));

  Combo1 = new QComboBox(this);
  // The ninth column has no caption and no width: it carries the goods code, which
  // checkNumberingAndCodes() and invoice() read back from the grid although the user does not see
  // it.
  Combo1->setObjectName(QStringLiteral("Combo1"));
  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setFixedCols(0);
  MSFlexGrid1->setHeader({{QStringLiteral("项目"), 2000},
                          {QStringLiteral("规格型号"), 1500},
                          {QStringLiteral("单位"), 700},
                          {QStringLiteral("数量"), 900},
                          {QStringLiteral("单价"), 1200},
                          {QStringLiteral("金额"), 1200},
                          {QStringLiteral("税率"), 700},
                          {QStringLiteral("税额"), 1000},
                          {QString(), 0}});
  MSFlexGrid2 = new FlexGrid(this);
  MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
  MSFlexGrid2->setHeader({{QStringLiteral("内容名称"), 1500}, {QStringLiteral("内容"), 5000}});
  MSFlexGrid2->setFixedCols(1);
  // One header row plus the five buyer lines that load() labels and prepare() fills.
  MSFlexGrid2->setRows(6);
  Text2 = new QLineEdit(QStringLiteral("10.0"), this);
  Text2->setObjectName(QStringLiteral("Text2"));
  Command8 = Controls::button(this, QStringLiteral("Command8"), QStringLiteral("保存"));
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("批量导出文件"));
  Command5 = Controls::button(this, QStringLiteral("Command5"), QStringLiteral("手动导出文件"));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("取消打印"));

  Picture1 = new QFrame(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setFrameShape(QFrame::Box);
  Picture1->setAutoFillBackground(true);
  // These labels were created as children of the window; moved into Picture1, they appear and
  // disappear with the panel.
  for (int i : {3, 4, 5, 6, 7, 8}) Label1[size_t(i)]->setParent(Picture1);
  Label1[3]->setText(QStringLiteral("自动定位票据为："));
  Label1[5]->setText(QStringLiteral("自动定位票据为："));
  Label1[7]->setText(QStringLiteral("如果未能自动定位您可以输入票据编号。"));
  Label1[4]->setText(QStringLiteral("票据"));
  Label1[8]->setText(QStringLiteral("票据入库单"));
  Label1[6]->setText(QStringLiteral("可能是废票处理"));
  Text1 = new QLineEdit(Picture1);
  Text1->setObjectName(QStringLiteral("Text1"));
  Combo2 = new QComboBox(Picture1);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  List1 = new QListWidget(Picture1);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  Command4 = Controls::button(Picture1, QStringLiteral("Command4"), QStringLiteral("标志为废票"));
  Command2 = Controls::button(Picture1, QStringLiteral("Command2"), QStringLiteral("打印完成"));
  Command6 = Controls::button(Picture1, QStringLiteral("Command6"), QStringLiteral("导出成功"));
  Command7 = Controls::button(Picture1, QStringLiteral("Command7"), QStringLiteral("导出失败"));

  auto* panel = new QGridLayout(Picture1);
  panel->addWidget(Label1[3], 0, 0, 1, 4);
  panel->addWidget(Label1[5], 1, 0, 1, 4);
  panel->addWidget(Label1[7], 2, 0, 1, 4);
  panel->addWidget(Label1[4], 3, 0);
  panel->addWidget(Text1, 3, 1);
  panel->addWidget(Label1[8], 3, 2);
  panel->addWidget(Combo2, 3, 3);
  panel->addWidget(Label1[6], 4, 0);
  panel->addWidget(List1, 4, 1, 2, 2);
  panel->addWidget(Command4, 4, 3);
  panel->addWidget(Command2, 5, 3);
  panel->addWidget(Command6, 6, 1);
  panel->addWidget(Command7, 6, 2);

  auto* top = new QHBoxLayout;
  top->addWidget(Label1[0]);
  top->addWidget(Combo1, 1);
  auto* version = new QHBoxLayout;
  version->addWidget(Label1[10]);
  version->addWidget(Text2);
  version->addWidget(Command8);
  version->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Command1);
  buttons->addWidget(Command5);
  buttons->addWidget(Command3);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(Label1[1]);
  all->addWidget(MSFlexGrid1, 2);
  all->addWidget(Label1[2]);
  all->addWidget(MSFlexGrid2, 1);
  all->addLayout(version);
  all->addWidget(Picture1);
  LabelWait = Controls::named<QLabel>(this, QStringLiteral("LabelWait"));
  LabelWait->hide();
  all->addWidget(LabelWait);
  all->addLayout(buttons);
  resize(760, 640);

  // The panel stays out of sight until an export needs it, and Command2 stays disabled until a
  // bill is located. Command6 and Command7 belong to the manual export, which shows them.
  Picture1->hide();
  Command4->setEnabled(false);
  Command2->setEnabled(false);
  Command6->hide();
  Command7->hide();

  // activated fires for a user's choice and not for setCurrentIndex(), so code that selects an
  // entry must call the handler or refresh the dependent list itself, as 票据类型列表() and prepare()
  // do.
  connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
  connect(Combo2, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo2_Click(); });
  Controls::onClicked(this, {{Command1, &FrmVatInvoicePrint::Command1_Click},
                             {Command5, &FrmVatInvoicePrint::Command5_Click},
                             {Command6, &FrmVatInvoicePrint::Command6_Click},
                             {Command7, &FrmVatInvoicePrint::Command7_Click},
                             {Command4, &FrmVatInvoicePrint::Command4_Click},
                             {Command2, &FrmVatInvoicePrint::Command2_Click},
                             {Command3, &FrmVatInvoicePrint::Command3_Click},
                             {Command8, &FrmVatInvoicePrint::Command8_Click}});
  // textEdited, unlike textChanged, ignores setText(), so a number put in by code does not drop
  // its location.
  connect(Text1, &QLineEdit::textEdited, this, [this](const QString&) {
    // a number typed after the location no longer names the located bill
    setLocated(std::nullopt);
  });
  Text1->installEventFilter(this);
}

bool FrmVatInvoicePrint::eventFilter(QObject* watched, QEvent* event) {
  // Return is consumed here instead of being passed on, because in a QDialog it could otherwise
  // press a default button while the user only wants to locate the number.
  if (watched == Text1 && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Text1_Enter();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FrmVatInvoicePrint::load() {
  for (int c = 0; c < MSFlexGrid1->Cols(); ++c) MSFlexGrid1->setFixedAlignment(c, 4);
  for (int c = 0; c < MSFlexGrid2->Cols(); ++c) MSFlexGrid2->setFixedAlignment(c, 4);
  MSFlexGrid1->setColWidth(VatItemCol::商品编码, 0);
  const QStringList captions = {QStringLiteral("名称"), QStringLiteral("纳税人税别号"), QStringLiteral("地址、电话"),
                                QStringLiteral("开户行及账号"), QStringLiteral("备注")};
  // Row 0 is the header, so caption r - 1 goes to row r: 名称 lands in row 1 and 备注 in row 5.
  // prepare() and invoice() use the same shift for the buyer's five texts.
  for (int r = 1; r <= 5; ++r) MSFlexGrid2->setTextMatrix(r, VatHeadCol::内容名称, captions[r - 1]);
  票据类型列表();
  // Without a saved value the 10.0 set in buildControls() stays.
  if (const std::optional<QString> v = SettingField::read(ProgramFolder::file(kBBH))) Text2->setText(*v);
}

void FrmVatInvoicePrint::prepare(const Openers::BillPrintRequest& r) {
  const ReceiptDraft& receipt = receiptOf(r);
  Label1[0]->setText(r.vatTypeCaption);
  // nothing kept: the receipt's own type, which the caption shows, is the one exported (not
  // kept for later, since the user did not choose it here)
  if (Combo1->currentIndex() < 0)
    if (const int i = Combo1->findText(receipt.billTypeText); i >= 0 && !receipt.billTypeText.isEmpty()) {
      // Selecting by code does not run Combo1_Click, so the books are listed by hand. This also
      // avoids the question about saving the type.
      Combo1->setCurrentIndex(i);
      票据簿列表();
    }
  // The office is kept as a tag on MSFlexGrid2, and officeCode(), exportOffice() and
  // Command2_Click read it there. It must be set before adoptOutstanding(), which compares
  // offices.
  Controls::setTag(MSFlexGrid2, receipt.officeText);
  // One header row plus one row per item: three items make four rows, with items 0 to 2 in rows 1
  // to 3.
  MSFlexGrid1->setRows(int(r.vatItems.size()) + 1);
  for (size_t i = 0; i < r.vatItems.size(); ++i) {
    const Openers::VatItemRow& v = r.vatItems[i];
    const std::array<QString, VatItemCol::Count> cells = {v.goodsName,     v.model, v.unit, v.quantity, v.priceExclVat,
                                                          v.amountExclVat, v.rate,  v.tax,  v.goodsCode};
    for (int c = 0; c < VatItemCol::Count; ++c) MSFlexGrid1->setTextMatrix(int(i) + 1, c, cells[size_t(c)]);
  }
  for (int i = 0; i < 5; ++i) MSFlexGrid2->setTextMatrix(i + 1, VatHeadCol::内容, receipt.buyer[size_t(i)]);
  Label1[2]->setText(r.vatTotalsCaption);
  // adoptOutstanding() decides by tag_ and receipt_, so both are assigned before it is called.
  tag_ = r.tag;
  handBack_ = r.handBack;
  receipt_ = r.receipt;
  adoptOutstanding();
  // results of the office's documents out are taken by whichever window sees them first
  const QString text = Controls::tag(MSFlexGrid2);
  if (const std::optional<QString> file = VatRules::接口配置文件名(text); file && !codeOf(text).isEmpty()) {
    const std::optional<QStringList> lines = VatRules::读接口配置行(ProgramFolder::file(*file));
    // The second line names the write-back folder, so at least two are needed. A folder already
    // set is kept. Missing or short settings pass silently here, since the user has asked for
    // nothing yet; the exports report them.
    if (lines && lines->size() >= 2 && !(*lines)[1].isEmpty()) {
      if (writeBackDir_.isEmpty()) writeBackDir_ = VatRules::接口目录((*lines)[1], ProgramFolder::path());
      scanOfficeResults(false);
    }
  }
}

QString FrmVatInvoicePrint::officeCode() const { return codeOf(Controls::tag(MSFlexGrid2)); }

// The same instalments come back: the document already out for them is written again under its
// number, so that the tax-disk program sees one document.
void FrmVatInvoicePrint::adoptOutstanding() {
  // A receipt without bookings adopts nothing: its empty ID list would equal that of any other
  // document without bookings.
  if (!receipt_ || tag_ != Openers::k前台收款 || receipt_->bookings.empty()) return;
  std::vector<qint64> mine;
  for (const ReceiptDb::PlanBooking& b : receipt_->bookings) mine.push_back(b.planId);
  // Both ID lists are sorted before the comparison, so 12, 7 matches 7, 12, while 7 alone does
  // not. Only a document for exactly the same instalments is adopted; a partial overlap is passed
  // over.
  std::sort(mine.begin(), mine.end());
  for (const Outstanding::Doc& d : Outstanding::open().docs) {
    if (d.kind != Outstanding::Kind::VatDocument || d.office != officeCode()) continue;
    std::vector<qint64> held;
    for (const ReceiptDb::PlanBooking& b : d.receipt.bookings) held.push_back(b.planId);
    std::sort(held.begin(), held.end());
    if (held != mine) continue;
    // A set out_ makes recordOut() resend the record instead of adding a second one, and
    // numberTaken_ makes takeNumber() return at once, so no further number is used up.
    out_ = d;
    prefix_ = d.prefix;
    sequence_ = d.sequence;
    numberTaken_ = true;
    documentNumber_ = d.documentNumber;
    return;
  }
}

// Before the document leaves: its record, or the change of what it says. False after a
// message: the document must not go out unrecorded.
bool FrmVatInvoicePrint::recordOut() {
  // Documents for other openers are not recorded; true lets their export go on.
  if (!receipt_ || tag_ != Openers::k前台收款) return true;
  // Starting from the held record keeps the fields that are not reassigned below. With nothing out
  // yet, an empty record is filled instead.
  Outstanding::Doc d = out_.value_or(Outstanding::Doc{});
  d.kind = Outstanding::Kind::VatDocument;
  d.office = officeCode();
  d.documentNumber = VatRules::单据号(prefix_, sequence_);
  d.prefix = prefix_;
  d.sequence = sequence_;
  d.vatType = codeOf(Combo1->currentText());
  d.receipt = *receipt_;
  QString why;
  std::optional<Outstanding::Doc> held;
  bool foundAfterLoss = false;
  // out_ chooses between repeating a record and making one. It is replaced only after success, so
  // a failed add is tried again as an add and a failed resend leaves the earlier record in place.
  const bool recorded = out_ ? Outstanding::resend(d, &why, &held, &foundAfterLoss)
                             : Outstanding::add(&d, &why, nullptr, &held, &foundAfterLoss);
  StoredAfterLoss::tell(foundAfterLoss);
  if (!recorded) {
    // held by a record the window may have just opened again from a late result
    msg(held ? why : QStringLiteral("导入单据无法记录，暂时无法导出：") + why);
    return false;
  }
  out_ = d;
  // A document is going out again, so an earlier answer that nothing was issued no longer holds.
  // Left set, it would let reject() end the record of a document still waiting for its result.
  answeredNone_ = false;
  return true;
}

void FrmVatInvoicePrint::openModal(const Openers::BillPrintRequest& request) {
  // a new window each time: every opening starts from the load with the panel hidden
  WorkWindow::openPrepared<FrmVatInvoicePrint>(request, {false, WorkWindow::After::Delete});
}

// --- bill types and books -------------------------------------------------------------------

void FrmVatInvoicePrint::票据类型列表() {
  db::DbError e;
  const auto types = VatDb::票据类型(&e);
  {
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    Combo1->setCurrentIndex(-1);
  }
  if (!types) {
    db::showError(e);
    return;
  }
  for (const VatDb::BillType& t : *types) Combo1->addItem(t.text());
  Combo1->setCurrentIndex(-1);
  const std::optional<QString> saved = SettingField::read(ProgramFolder::file(kZPDYPJLX));
  if (!saved) return;
  // The tag is set before the type is selected, so Combo1_Click finds the two equal and only lists
  // the books. In the other order, each opening would ask whether to save the type that was just
  // read.
  Controls::setTag(Label1[0], *saved);
  const int i = Combo1->findText(*saved);
  if (i < 0) return;
  Combo1->setCurrentIndex(i);
  Combo1_Click();
}

void FrmVatInvoicePrint::Combo1_Click() {
  const QString type = Combo1->currentText();
  // The tag holds the type last saved. It moves on only when the file has been written, so after a
  // No or a failed write the same pick brings the question again. The books are listed for the
  // chosen type whatever the answer.
  if (type != Controls::tag(Label1[0])) {
    const QString q = QStringLiteral("您选择了") + type +
                      QStringLiteral(
                          "这个票据类型，为增票的票据类型，是否要保存这个选择？\n("
                          "保存这个选择后，以后每次进入这个窗体时就不必选择了)\n\n[是] 保存     [否] 不保存");
    if (Prompt::show(q, Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
      QString error;
      if (VatRules::写单行文件(ProgramFolder::file(kZPDYPJLX), type, &error))
        Controls::setTag(Label1[0], type);
      else
        msg(error);
    }
  }
  票据簿列表();
}

void FrmVatInvoicePrint::票据簿列表() {
  {
    const QSignalBlocker quiet(Combo2);
    Combo2->clear();
    Combo2->setCurrentIndex(-1);
  }
  // Everything that hangs on the former type is dropped before the early returns below, so neither
  // an empty choice nor a failed query leaves a bill located under another type.
  List1->clear();
  listedBook_.clear();
  Command4->setEnabled(false);
  setLocated(std::nullopt);
  if (Combo1->currentIndex() < 0) return;
  db::DbError e;
  const auto books = ReceiptDb::票据本(LoginContext().DeptCode, codeOf(Combo1->currentText()), &e);
  if (!books) {
    Prompt::show(e.number + QLatin1Char(' ') + e.description, Prompt::Icon::Information,
                 QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    return;
  }
  const QSignalBlocker quiet(Combo2);
  // A book that comes back more than once is listed once.
  for (const QString& b : *books)
    if (Combo2->findText(b) < 0) Combo2->addItem(b);
  // A combo box selects the first item added to it, so the selection is undone: index -1 means no
  // book chosen, which Combo2_Click and Command2_Click test for.
  Combo2->setCurrentIndex(-1);
}

// Keeps located_, the tag of Text1 and the state of Command2 in step. nullopt means no bill is
// located and disables finishing.
void FrmVatInvoicePrint::setLocated(std::optional<qint64> id) {
  located_ = id;
  Controls::setTag(Text1, id ? QString::number(*id) : QString());
  Command2->setEnabled(id.has_value());
}

// --- location -------------------------------------------------------------------------------

void FrmVatInvoicePrint::Text1_Enter() { 票据定位(); }

// Looks for the typed number in the books listed in Combo2, narrows Combo2 to those that hold it
// and locates the first hit. If books A and B both hold the number, A's bill is located when it
// comes first, and picking B goes through Combo2_Click, which locates B's bill.
void FrmVatInvoicePrint::票据定位() {
  if (Combo2->count() == 0) {
    msg(QStringLiteral("没有领用过 ") + Combo1->currentText() + QStringLiteral(" 票据"));
    return;
  }
  QStringList books;
  for (int i = 0; i < Combo2->count(); ++i) books << Combo2->itemText(i);
  db::DbError e;
  std::optional<std::vector<VatDb::Located>> found;
  {
    WaitCursor wait;
    found = VatDb::定位(Text1->text(), books, &e);
  }
  if (!found) {
    db::showError(e);
    return;
  }
  if (found->empty()) {
    // a blank bill that an invoice out stands on is named with it
    const std::optional<QString> holder = HeldBills::holderOfNumber(Text1->text(), books, &e);
    if (holder && !holder->isEmpty())
      msg(HeldBills::refusal(Text1->text(), *holder));
    else
      msg(QStringLiteral("票据定位失败，请核对票据的编号是否正确"));
    // An earlier hit may have narrowed Combo2 to its own books, so the next try gets the full list
    // back. The reload also clears the old location.
    票据簿列表();
    return;
  }
  {
    const QSignalBlocker quiet(Combo2);
    Combo2->clear();
    for (const VatDb::Located& l : *found)
      if (Combo2->findText(l.book) < 0) Combo2->addItem(l.book);
    Combo2->setCurrentIndex(0);
  }
  // Reads the book from Combo2 and the number from Text1, so it has to follow the selection above.
  跳号票据列表();
  setLocated(found->front().id);
  msg(QStringLiteral("请核对票据入库单编号"));
}

void FrmVatInvoicePrint::Combo2_Click() {
  const QString book = Combo2->currentText();
  // listedBook_ is the book whose bills List1 shows. It is cleared when listing fails, so the same
  // book can then be picked again for another try.
  if (Combo2->currentIndex() < 0 || book == listedBook_) return;  // the book already chosen
  // the number located again within the book picked: that book's bill, or none
  std::optional<qint64> id;
  if (!Text1->text().isEmpty()) {
    db::DbError e;
    const auto found = VatDb::定位(Text1->text(), {book}, &e);
    if (!found) {
      setLocated(std::nullopt);
      db::showError(e);
      return;
    }
    if (!found->empty()) id = found->front().id;
  }
  // With an empty number or no match in this book the ID is empty, so the bill of the former book
  // cannot be finished by mistake.
  setLocated(id);
  跳号票据列表();
}

void FrmVatInvoicePrint::跳号票据列表() {
  WaitCursor wait;
  db::DbError e;
  const auto bills = VatDb::跳号票据(Combo2->currentText(), Text1->text(), &e);
  List1->clear();
  if (!bills) {
    listedBook_.clear();
    Command4->setEnabled(false);
    Prompt::show(e.description);
    return;
  }
  listedBook_ = Combo2->currentText();
  for (const BlankBill& b : *bills) {
    if (b.number == Text1->text()) continue;  // the invoice's own bill
    auto* item = new QListWidgetItem(b.number, List1);
    // The row ID travels with the item because Command4_Click voids by ID; the number shown is
    // just for the user.
    item->setData(Qt::UserRole, b.id);
  }
  Command4->setEnabled(List1->count() > 0);
}

void FrmVatInvoicePrint::Command4_Click() {
  std::vector<qint64> ids;
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->isSelected()) ids.push_back(List1->item(i)->data(Qt::UserRole).toLongLong());
  if (ids.empty()) {
    msg(QStringLiteral("您没有选择任何要标志为作废的票据"));
    return;
  }
  db::DbError e;
  bool foundAfterLoss = false;
  const VatDb::VoidOutcome out =
      VatDb::作废(ids, LoginContext().UserCode, QDateTime::currentDateTime(), &e, &foundAfterLoss);
  if (out == VatDb::VoidOutcome::Failed) {
    db::showError(e);
    return;
  }
  StoredAfterLoss::tell(foundAfterLoss);
  // The list is read again after a refusal as well, since the bills it showed may be out of date.
  跳号票据列表();
  msg(out == VatDb::VoidOutcome::Voided ? QStringLiteral("作废处理完成") : kTaken);
}

// --- exports --------------------------------------------------------------------------------

void FrmVatInvoicePrint::enableExports(bool on) {
  Command1->setEnabled(on);
  Command5->setEnabled(on);
  Command3->setEnabled(on);
}

std::optional<FrmVatInvoicePrint::Office> FrmVatInvoicePrint::exportOffice() {
  if (Combo1->currentIndex() < 0) {
    msg(QStringLiteral("请选择票据类型"));
    return std::nullopt;
  }
  const QString text = Controls::tag(MSFlexGrid2);
  Office o;
  o.code = codeOf(text);
  // Takes the second blank-separated part, skipping repeated blanks: both "01 A B" and "01  A"
  // give A.
  o.name = text.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
  const std::optional<QString> file = VatRules::接口配置文件名(text);
  // The name built as a fallback serves the message only: without a file name from the rule, the
  // test below refuses in any case.
  o.cfgPath = ProgramFolder::file(file.value_or(o.name + QStringLiteral(".Cfg")));
  if (o.code.isEmpty() || !file || !QFileInfo(o.cfgPath).isFile()) {
    msg(QStringLiteral("未找到“") + native(o.cfgPath) + QStringLiteral("”这个接口配置文件，暂时无法打印\n") +
        QStringLiteral("按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]进行设置"));
    return std::nullopt;
  }
  return o;
}

std::optional<QStringList> FrmVatInvoicePrint::interfaceLines(const Office& o, int needed) {
  const std::optional<QStringList> lines = VatRules::读接口配置行(o.cfgPath);
  // The demand is capped at three lines. With needed 4, a three-line file passes, gets an empty
  // fourth line below, and Command5_Click checks the manual folder itself. The callers pass 3 or
  // 4, so the first two lines exist when they are tested for being empty.
  bool complete = lines && lines->size() >= std::min(needed, 3);
  // an empty export or write-back line would point at the current folder
  if (complete && ((*lines)[0].isEmpty() || (*lines)[1].isEmpty())) complete = false;
  if (!complete) {
    msg(QStringLiteral("接口配置文件“") + native(o.cfgPath) +
        QStringLiteral("”内容不完整，请按[开票项目设置]按钮，点击[接口文件目录设置]重新设置"));
    return std::nullopt;
  }
  QStringList out = *lines;
  while (out.size() < 4) out << QString();
  return out;
}

// Built from the grids rather than from the request, so the document says what the window shows
// and a retry produces it from the same cells.
VatRules::Invoice FrmVatInvoicePrint::invoice() const {
  VatRules::Invoice inv;
  for (int i = 0; i < 5; ++i) inv.buyer[size_t(i)] = MSFlexGrid2->TextMatrix(i + 1, VatHeadCol::内容);
  inv.userName = LoginContext().UserName;
  inv.goodsCodeVersion = Text2->text();
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    VatRules::Line l;
    l.name = MSFlexGrid1->TextMatrix(r, VatItemCol::项目);
    l.model = MSFlexGrid1->TextMatrix(r, VatItemCol::规格型号);
    l.unit = MSFlexGrid1->TextMatrix(r, VatItemCol::单位);
    l.quantity = MSFlexGrid1->TextMatrix(r, VatItemCol::数量);
    l.price = MSFlexGrid1->TextMatrix(r, VatItemCol::单价);
    l.amount = MSFlexGrid1->TextMatrix(r, VatItemCol::金额);
    l.rate = MSFlexGrid1->TextMatrix(r, VatItemCol::税率);
    l.tax = MSFlexGrid1->TextMatrix(r, VatItemCol::税额);
    l.goodsCode = MSFlexGrid1->TextMatrix(r, VatItemCol::商品编码);
    inv.lines.push_back(l);
  }
  return inv;
}

// Gathers the refusals that can be found without using up a number: no numbering rule, a line
// without a goods code, a text that cannot be encoded. *inv is filled only after the settings and
// goods codes have passed.
bool FrmVatInvoicePrint::checkNumberingAndCodes(const Office& o, VatRules::Invoice* inv) {
  db::DbError e;
  const std::optional<VatDb::Numbering> n = VatDb::编号规则(o.code, &e);
  if (!n) {
    db::showError(e);
    return false;
  }
  if (!n->found) {
    msg(QStringLiteral("未找到管理处“") + o.code + QStringLiteral("”的设置，暂时无法导出文件"));
    return false;
  }
  if (!n->prefix) {
    msg(QStringLiteral("未设置导出文件编号规则，请先设置规则。暂时无法导出文件"));
    return false;
  }
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    if (!MSFlexGrid1->TextMatrix(r, VatItemCol::商品编码).isEmpty()) continue;
    msg(QStringLiteral("未设置") + MSFlexGrid1->TextMatrix(r, VatItemCol::项目) +
        QStringLiteral("项目的商品编号，暂时无法打印\n") +
        QStringLiteral("按取消打印后，按[开票项目设置]按钮在开票项目设置中进行设置"));
    return false;
  }
  *inv = invoice();
  // every text must go into GBK before a number is taken or a file is touched
  const VatRules::Document probe = VatRules::建立接口文件(*inv, VatRules::单据号(*n->prefix, n->next.value_or(1)));
  // Only the probe's error matters; its bytes are dropped. Its number is provisional, with 1 used
  // when there is no next value, while the real document takes its number from takeNumber() or an
  // adopted record.
  if (!probe.error.isEmpty()) {
    msg(probe.error);
    return false;
  }
  return true;
}

bool FrmVatInvoicePrint::takeNumber(const Office& o) {
  if (numberTaken_) return true;  // a retry writes the same document again
  const VatDb::TakenNumber t = VatDb::取单据号(o.code);
  switch (t.outcome) {
    case VatDb::TakenNumber::Outcome::Taken:
      StoredAfterLoss::tell(t.foundAfterLoss);
      prefix_ = t.prefix;
      sequence_ = t.sequence;
      // Later exports from this window now reuse prefix_ and sequence_, even if writing the file
      // fails after this point.
      numberTaken_ = true;
      return true;
    case VatDb::TakenNumber::Outcome::NoOffice:
      msg(QStringLiteral("未找到管理处“") + o.code + QStringLiteral("”的设置，暂时无法导出文件"));
      return false;
    case VatDb::TakenNumber::Outcome::NoRule:
      msg(QStringLiteral("未设置导出文件编号规则，请先设置规则。暂时无法导出文件"));
      return false;
    case VatDb::TakenNumber::Outcome::Exhausted:
      msg(QStringLiteral("起始编号已达到上限，请按[开票项目设置]按钮重新设置导出文件编号规则"));
      return false;
    case VatDb::TakenNumber::Outcome::Failed:
      db::showError(t.error);
      return false;
  }
  // Reached only for an outcome not listed above; refusing keeps a document from going out with an
  // unset number.
  return false;
}

bool FrmVatInvoicePrint::建立接口文件(bool SDDR) {
  const VatRules::Invoice inv = invoice();
  documentNumber_ = VatRules::单据号(prefix_, sequence_);
  const VatRules::Document doc = VatRules::建立接口文件(inv, documentNumber_);
  if (!doc.error.isEmpty()) {
    msg(doc.error);
    return false;
  }
  const QString dir = SDDR ? manualDir_ : exportDir_;
  const QString path = QDir(dir).filePath(documentNumber_ + QStringLiteral(".XML"));
  // one document per number: the one written before in the other folder makes way
  if (!documentPath_.isEmpty() && documentPath_ != path && QFileInfo::exists(documentPath_) &&
      !QFile::remove(documentPath_)) {
    // Stopping here keeps two copies of one document, one in each folder, from both being
    // imported.
    msg(QStringLiteral("无法删除先前的导入文件：") + native(documentPath_));
    return false;
  }
  // Remembered before the write, so that after a failed attempt a switch to the other folder still
  // finds and removes whatever was left here.
  documentPath_ = path;
  Label1[3]->setText((SDDR ? QStringLiteral("手动导入，导入文件：") : QStringLiteral("自动导入，导入文件：")) +
                     native(documentPath_));
  // the export folder may be shared: a link planted in the document's place is not written through
  QString reason;
  if (!SafeWrite::writeFile(documentPath_, doc.bytes, &reason)) {
    msg(QStringLiteral("无法写入导入文件：") + native(documentPath_) + QLatin1Char(' ') + reason);
    return false;
  }
  return true;
}

// Automatic export. The steps that change nothing come first; then the number is taken, the
// document recorded and the file written, and the window waits for the result. A step that fails
// re-enables the buttons, and a retry continues with the number already taken.
void FrmVatInvoicePrint::Command1_Click() {
  const std::optional<Office> o = exportOffice();
  if (!o) return;
  const std::optional<QStringList> lines = interfaceLines(*o, 3);
  if (!lines) return;
  VatRules::Invoice inv;
  if (!checkNumberingAndCodes(*o, &inv)) return;
  const QString home = ProgramFolder::path();
  exportDir_ = VatRules::接口目录((*lines)[0], home);
  writeBackDir_ = VatRules::接口目录((*lines)[1], home);
  backupDir_ = VatRules::接口目录((*lines)[2], home);
  enableExports(false);
  // An empty text means the failing step has already shown its own message, so only the buttons
  // are restored.
  auto fail = [this](const QString& text) {
    if (!text.isEmpty()) msg(text);
    enableExports(true);
  };
  if (!QFileInfo(writeBackDir_).isDir()) return fail(QStringLiteral("回写文件目录不存在：") + native(writeBackDir_));
  if (!QFileInfo(exportDir_).isDir()) return fail(QStringLiteral("导出文件目录不存在：") + native(exportDir_));
  if (takeEarlyResult()) return;
  if (!takeNumber(*o)) return fail(QString());
  // the directory is not emptied: the wait reads only our number's result, and every other
  // result may tell of an invoice nobody recorded
  reportForeignResults();
  // The record precedes the file. If writing then fails, out_ stays and a retry resends it under
  // the same number; the other way round, an invoice could be issued from a document nobody had
  // recorded.
  if (!recordOut() || !建立接口文件(false)) return fail(QString());
  watchWriteBack();
  Label1[7]->show();
  if (waitForResult()) {
    解析回写文件();
    return;
  }
  // No answer came in time. Declining to continue closes the window. Continuing and accepting
  // manual mode runs Command5_Click, which keeps the number and moves the document to the manual
  // folder. Continuing without manual mode gives the buttons back and leaves the folder watched.
  const QString q1 = QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\n\n是否要继续打印？");
  if (Prompt::show(q1, Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) == Prompt::Answer::No) {
    leave();
    return;
  }
  if (Prompt::show(QStringLiteral("是否要转成手动导出模式？"), Prompt::Icon::Question, QString(),
                   Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
    // Command5_Click can return from its first checks without touching the buttons, so they must
    // be usable before it starts.
    enableExports(true);
    Command5_Click();
    return;
  }
  // the window goes on waiting for the late result (scanWriteBack)
  enableExports(true);
}

// Manual export: the user imports the file and reports the outcome, so nothing waits here. The
// panel opens instead, with Command6 for success and Command7 for failure.
void FrmVatInvoicePrint::Command5_Click() {
  const std::optional<Office> o = exportOffice();
  if (!o) return;
  const std::optional<QStringList> lines = interfaceLines(*o, 4);
  if (!lines) return;
  const QString home = ProgramFolder::path();
  exportDir_ = VatRules::接口目录((*lines)[0], home);
  writeBackDir_ = VatRules::接口目录((*lines)[1], home);
  backupDir_ = VatRules::接口目录((*lines)[2], home);
  manualDir_ = VatRules::接口目录((*lines)[3], home);
  if (manualDir_.isEmpty()) {
    msg(QStringLiteral("您未设置手动导入目录，暂时无法进行手动导入票据信息"));
    return;
  }
  VatRules::Invoice inv;
  if (!checkNumberingAndCodes(*o, &inv)) return;
  // mkdir creates the last level only, so a mistyped parent folder ends in a message and not in a
  // new tree.
  if (!QFileInfo(manualDir_).isDir() && !QDir().mkdir(manualDir_)) {
    msg(QStringLiteral("无法建立手动导出目录：") + native(manualDir_));
    return;
  }
  if (takeEarlyResult()) return;
  enableExports(false);
  Command2->setEnabled(false);
  auto fail = [this](const QString& text) {
    if (!text.isEmpty()) msg(text);
    enableExports(true);
  };
  QString failedFile;
  // Digits followed by .XML in either case: 0012.xml is removed, while A12.XML and 12.XML.bak
  // stay.
  static const QRegularExpression documents(QStringLiteral("^[0-9]+\\.XML$"),
                                            QRegularExpression::CaseInsensitiveOption);
  if (!deleteMatching(manualDir_, documents, &failedFile))
    return fail(QStringLiteral("无法删除导入文件：") + native(failedFile));
  // Evaluated left to right and stopped at the first failure: no number, no record; no record, no
  // file.
  if (!takeNumber(*o) || !recordOut() || !建立接口文件(true)) return fail(QString());
  // The write-back folder is optional here, unlike in Command1_Click, because the user can report
  // the result by button.
  if (QFileInfo(writeBackDir_).isDir()) watchWriteBack();
  Label1[7]->hide();
  Label1[5]->setText(QStringLiteral("请定位票据"));
  Command6->show();
  Command7->show();
  setLocated(std::nullopt);
  Picture1->show();
  Picture1->raise();
}

void FrmVatInvoicePrint::Command6_Click() {
  // From now on reject() asks before closing, until finished_ is set.
  issued_ = true;
  // "打印完成" waits for the location of the number typed
  Command2->setEnabled(located_.has_value());
  msg(QStringLiteral("请输入票据编号"));
}

void FrmVatInvoicePrint::Command7_Click() {
  if (Prompt::show(QStringLiteral("是否继续尝试打印？"), Prompt::Icon::Question, QString(), Prompt::Buttons::YesNo) ==
      Prompt::Answer::No) {
    leave();
    return;
  }
  // Trying again just returns to the export buttons. The number and out_ are kept, so the next
  // export repeats the same document.
  Picture1->hide();
  enableExports(true);
}

// --- finish ---------------------------------------------------------------------------------

void FrmVatInvoicePrint::issuedButNotRecorded(const QString& book, const QString& number, const QString& errorNumber,
                                              const QString& error) {
  // The message names book and number because the invoice is already issued and the user has to
  // find a bill for it. An empty errorNumber marks a plain refusal, shown without the error box.
  const QString text =
      QStringLiteral("发票已开具，票据登记失败：") + book + QLatin1Char(',') + number + QLatin1Char('\n') + error;
  if (errorNumber.isEmpty())
    msg(text);
  else
    Prompt::errorBox(errorNumber, text);
}

void FrmVatInvoicePrint::Command2_Click() {
  // numberTaken_ is required as well, because sequence_ is passed to 打印完成 and has no meaning
  // before a number is taken.
  if (Combo2->currentIndex() < 0 || !located_ || !numberTaken_) {
    msg(QStringLiteral("请定位票据"));
    return;
  }
  const QString book = Combo2->currentText();
  const QString number = Text1->text();
  const qint64 id = *located_;
  db::DbError e;
  // Catches a bill that was used after it was located. 打印完成 below can still answer Taken, for a
  // change between the two calls. Both cases drop the location, which forces the user to locate
  // another bill.
  const std::optional<bool> free = VatDb::仍可用(id, book, number, &e);
  if (!free) {
    issuedButNotRecorded(book, number, e.number, e.description);
    return;
  }
  if (!*free) {
    setLocated(std::nullopt);
    issuedButNotRecorded(book, number, QString(), kTaken);
    return;
  }
  const QString office = codeOf(Controls::tag(MSFlexGrid2));
  const bool outside = isOutsideMode(tag_);
  bool foundAfterLoss = false;
  const VatDb::FinishOutcome out =
      VatDb::打印完成(office, sequence_, outside, id, book, number, QDate::currentDate(), &e, &foundAfterLoss);
  StoredAfterLoss::tell(foundAfterLoss);
  if (out == VatDb::FinishOutcome::Failed) {
    issuedButNotRecorded(book, number, e.number, e.description);
    return;
  }
  if (out == VatDb::FinishOutcome::Taken) {
    setLocated(std::nullopt);
    issuedButNotRecorded(book, number, QString(), kTaken);
    return;
  }
  // issued and located: out as issued until the receipt window has booked it
  bool recorded = true;
  if (out_) {
    // A copy is changed, so out_ keeps its former state if neither update() nor reopenIssued()
    // succeeds.
    Outstanding::Doc d = *out_;
    d.kind = Outstanding::Kind::VatIssued;
    d.invoiceCode = book;
    d.invoiceNumber = number;
    d.billId = id;
    QString why;
    // declared not issued meanwhile (on another desk): the result proves the issue
    recorded = Outstanding::update(d, &why) || Outstanding::reopenIssued(&d, &why);
    if (recorded)
      out_ = d;
    else
      qWarning("vat: the issued invoice %s,%s is not recorded as out: %s", qPrintable(book), qPrintable(number),
               qPrintable(why));
  }
  // The answer is book, number and row ID joined by commas: A1, 0007 and 52 give A1,0007,52. It is
  // sent even when the record could not be updated, because the bill itself is already finished in
  // the database.
  if ((tag_ == Openers::k前台收款 || outside) && handBack_)
    handBack_(book + QLatin1Char(',') + number + QLatin1Char(',') + QString::number(id));
  // Keeps reject() from asking again or ending the record as not issued. The result file below is
  // deleted only if the record was updated and size and time still match those taken earlier, so a
  // result written since then under the same path is kept.
  finished_ = true;
  // the result is recorded now; a file left behind would be reported by the next window
  if (recorded && !resultPath_.isEmpty() && signature(QFileInfo(resultPath_)) == takenSignature_)
    QFile::remove(resultPath_);
  leave();
}

// after an answer that may have issued the invoice, it asks like the close box
void FrmVatInvoicePrint::Command3_Click() { reject(); }

// Closes without the question in reject(), for callers where the user has just decided or the bill
// is finished. The flag is reset afterwards, so a later close by the user asks again.
void FrmVatInvoicePrint::leave() {
  leaving_ = true;
  reject();
  leaving_ = false;
}

// Esc and the close box of a QDialog also end up here, so the question covers them too. It
// defaults to No, which keeps the window open on a hasty Return.
void FrmVatInvoicePrint::reject() {
  if (issued_ && !finished_ && !leaving_ &&
      Prompt::show(QStringLiteral("发票已开具，尚未完成打印处理，是否仍要退出？"), Prompt::Icon::Question, QString(),
                   Prompt::Buttons::YesNo, Prompt::Answer::No) != Prompt::Answer::Yes)
    return;
  // the tax-disk program answered that it issued nothing, and no document went out again
  if (out_ && answeredNone_ && !finished_) {
    QString why;
    // If the record cannot be ended it simply stays out; that is logged and does not hold up the
    // closing. out_ is cleared only on success.
    if (Outstanding::endAnywhere(*out_, Outstanding::End::NotIssued, &why))
      out_.reset();
    else
      qWarning("vat: document %s stays out: %s", qPrintable(out_->documentNumber), qPrintable(why));
  }
  QDialog::reject();
}

void FrmVatInvoicePrint::Command8_Click() {
  // Trimming is for this test alone; the text is saved as typed, outer blanks included.
  if (Text2->text().trimmed().isEmpty()) {
    msg(QStringLiteral("请输入商品编码版本号"));
    return;
  }
  QString error;
  if (!VatRules::写单行文件(ProgramFolder::file(kBBH), Text2->text(), &error)) msg(error);
}
