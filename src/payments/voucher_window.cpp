/*
 * Shows voucher sheets in a print preview and prints them all as one job. The state travels in
 * widget tags: fill stores the request there and in requestIds_, the first show turns it into
 * ids_, the current sheet and the sheet count, and paging and printing read those back. So fill
 * has to come before the window is shown. The preview draws from shown_, the last sheet read,
 * while printing reads every sheet afresh. Preview and print job share printer_, so a changed
 * print setup reaches both.
 */
#include "payments/voucher_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/stored_after_loss.h"
#include "payments/voucher_draw.h"
#include "platform/print_page.h"
#include "platform/prompt.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

namespace {
const QString kOne = QStringLiteral("报销单");
const QString kList = QStringLiteral("支付确认清单");
const QString kConfirm = QStringLiteral("报销支付确认");

QString sheetLabel(int c, int m) { return QStringLiteral("第 %1 张 共 %2 张").arg(c).arg(m); }
}  // namespace

FrmVoucherPrint::FrmVoucherPrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm财务凭证打印"));
  setWindowTitle(QStringLiteral("财务凭证打印"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  Controls::setTag(this, QString());
  printer_.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));

  auto* outer = new QVBoxLayout(this);
  Picture1 = new QPrintPreviewWidget(&printer_, this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setZoomMode(QPrintPreviewWidget::FitToWidth);
  outer->addWidget(Picture1, 1);

  QFont uiFont(QStringLiteral("微软雅黑"));
  auto* buttons = new QHBoxLayout;
  const char16_t* captions[] = {u"<", u">", u"|<", u">|"};
  for (int i = 0; i < 4; ++i) {
    Command4[i] = Controls::button(this, QStringLiteral("Command4_%1").arg(i), QString::fromUtf16(captions[i]));
    Command4[i]->setFont(uiFont);
    connect(Command4[i], &QPushButton::clicked, this, [this, i] { page(i); });
  }
  // Left to right the buttons read |<, <, >, >|, while the index stays the number that page()
  // switches on.
  for (int i : {2, 0, 1, 3}) buttons->addWidget(Command4[i]);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(uiFont);
  buttons->addWidget(Label1, 1);
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("打印设置"));
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("打印"));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("取消"));
  for (QPushButton* b : {Command2, Command1, Command3}) {
    b->setFont(uiFont);
    buttons->addWidget(b);
  }
  outer->addLayout(buttons);
  setFixedSize(747, 524);
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

  connect(Picture1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { paintPreview(p); });
  connect(Command1, &QPushButton::clicked, this, [this] { printAll(); });
  // a cancelled or failed setup changes nothing and says nothing
  connect(Command2, &QPushButton::clicked, this, [this] { PrinterDialog::setup(&printer_, this); });
  connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
}

FrmVoucherPrint::~FrmVoucherPrint() = default;

// An empty form list leaves the tag of Command4[1] empty, and an id that is not a number becomes
// 0.
void FrmVoucherPrint::fill(const Openers::VoucherPrintRequest& r) {
  Controls::setTag(this, r.mode);
  Controls::setTag(Command1, r.paymentKind);
  Controls::setTag(Command4[1], r.formIds.value(0));
  requestIds_.clear();
  for (const QString& id : r.formIds) requestIds_.push_back(id.trimmed().toLongLong());
}

int FrmVoucherPrint::currentSheet() const { return Controls::tag(Command4[0]).toInt(); }
int FrmVoucherPrint::sheetCount() const { return Controls::tag(Label1).toInt(); }

// Only the first show loads the sheets; a later show event must not send the user back to sheet 1.
void FrmVoucherPrint::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (activated_) return;
  activated_ = true;
  activate();
}

// The first two modes show one sheet, the first form of the request, with paging off. The confirm
// mode takes the whole list, and only for the two known payment kinds. In any other case ids_
// stays empty, so previewing and printing both decline.
void FrmVoucherPrint::activate() {
  const QString mode = Controls::tag(this);
  const QString kind = Controls::tag(Command1);
  if (mode == kOne || mode == kList) {
    Controls::setTag(Command4[0], QStringLiteral("1"));
    for (QPushButton* b : Command4) b->setEnabled(false);
    Controls::setTag(Label1, QStringLiteral("1"));
    Label1->hide();
    ids_ = {qint32(Controls::tag(Command4[1]).trimmed().toLongLong())};
    凭证预览();
  } else if (mode == kConfirm && (kind == QStringLiteral("现金") || kind == QStringLiteral("网上银行"))) {
    if (requestIds_.empty()) return;
    ids_.clear();
    for (qint64 id : requestIds_) ids_.push_back(qint32(id));
    Label1->setText(QStringLiteral("第 1 张 共 ") + QString::number(ids_.size()) + QStringLiteral(" 张"));
    Controls::setTag(Command4[0], QStringLiteral("1"));
    Controls::setTag(Label1, QString::number(ids_.size()));
    凭证预览();
  }
}

// Paging stops at both ends: of 3 sheets, "<" on sheet 1 stays at 1 and ">" on sheet 3 stays at 3.
// The tag is set before the preview call because that call reads the sheet number from it.
void FrmVoucherPrint::page(int index) {
  int c = currentSheet();
  const int m = sheetCount();
  switch (index) {
    case 0:
      if (c > 1) --c;
      break;
    case 1:
      if (m > c) ++c;
      break;
    case 2:
      c = 1;
      break;
    case 3:
      c = m;
      break;
    default:
      break;
  }
  Controls::setTag(Command4[0], QString::number(c));
  Label1->setText(sheetLabel(c, m));
  凭证预览();
}

void FrmVoucherPrint::凭证预览() {
  const int c = currentSheet();
  // Sheet numbers start at 1 and ids_ at 0, so sheet 1 is ids_[0].
  if (c < 1 || c > int(ids_.size())) return;
  // the sheet is read before anything is drawn: a failure leaves the preview as it was
  QString error;
  std::optional<VoucherSheet> sheet = readVoucherSheet(ids_[size_t(c - 1)], &error);
  if (!sheet) {
    Prompt::show(error);
    return;
  }
  // shown_ must hold the new sheet first: updatePreview has the widget emit paintRequested, and
  // paintPreview draws what shown_ holds.
  shown_ = std::move(sheet);
  Picture1->updatePreview();
}

void FrmVoucherPrint::paintPreview(QPrinter* printer) {
  // The widget can ask for a paint before a sheet has been read.
  if (!shown_) return;
  std::unique_ptr<PrintPage> page = PrintPage::onPrinter(printer);
  PrintPageSurface surface(*page);
  VoucherLayout::draw(surface, *shown_, LoginContext().CompanyTitle);
  page->endDoc();
  previewForm_ = shown_->formId;
  ++previewDraws_;
}

bool FrmVoucherPrint::printAll() {
  const int m = sheetCount();
  if (m < 1 || int(ids_.size()) < m) return false;
  // Every sheet is read before the print job starts, so a failed read of sheet 3 of 5 puts nothing
  // on paper.
  std::vector<VoucherSheet> sheets;
  for (int p = 0; p < m; ++p) {
    QString error;
    std::optional<VoucherSheet> sheet = readVoucherSheet(ids_[size_t(p)], &error);
    if (!sheet) {
      Prompt::show(error);
      return false;
    }
    sheets.push_back(std::move(*sheet));
  }
  std::unique_ptr<PrintPage> page = PrintPage::onPrinter(&printer_);
  PrintPageSurface surface(*page);
  for (size_t p = 0; p < sheets.size(); ++p) {
    // The break goes between sheets only: 3 sheets take 2 breaks, with no blank page in front.
    if (p > 0) page->newPage();
    VoucherLayout::draw(surface, sheets[p], LoginContext().CompanyTitle);
    if (page->failed()) {
      // nothing of a broken job goes out, and no date is written for it
      const QString error = page->error();
      page->abortDoc();
      Prompt::show(error);
      return false;
    }
  }
  if (!page->endDoc()) {
    Prompt::show(page->error());
    return false;
  }
  // the print dates, all or none, only after the job went out
  const QDate day = clock ? clock() : QDate::currentDate();
  db::Transaction t;
  if (!t.ok()) {
    Prompt::show(t.error().description);
    return false;
  }
  for (const VoucherSheet& s : sheets) {
    db::Query q(QStringLiteral("UPDATE 报销单表 SET 凭证打印日期 = ? WHERE 报销单ID = ?"));
    q.bind(db::dialect().dateParam(day)).bind(s.formId);
    if (!q.exec()) {
      Prompt::show(q.error().description);
      return false;
    }
    // A form deleted since it was read matches no row; returning here leaves the commit undone for
    // the other forms too.
    if (q.rowsAffected() != 1) {
      Prompt::show(QStringLiteral("报销单ID %1 的凭证打印日期没有记录").arg(s.formId));
      return false;
    }
  }
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    Prompt::show(t.error().description);
    return false;
  }
  StoredAfterLoss::tell(committed.afterLoss);
  return true;
}

void openVoucherPrint(const Openers::VoucherPrintRequest& request) {
  FrmVoucherPrint window(request.parent);
  window.fill(request);
  WorkWindow::run(&window, {});
}
