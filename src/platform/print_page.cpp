/*
 * Draws a printout with a QPainter that the first output call opens on a QPrinter, translating
 * from the current unit to device pixels on the way. print(), line() and newPage() go through
 * begin(), and endDoc(), abortDoc() or the destructor closes the job. Drawing calls return
 * nothing: a failure is kept as text in error_, which endDoc() turns into its result.
 * PrinterDialog picks or configures a printer through the print dialog, unless an installed
 * handler answers instead.
 */
#include "platform/print_page.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/prompt.h"

// The delegated constructor gets the raw pointer before owned_ takes the printer over; onPrinter()
// leaves owned_ empty, so its printer must outlive the page.
PrintPage::PrintPage(std::unique_ptr<QPrinter> printer) : PrintPage(printer.get()) { owned_ = std::move(printer); }

PrintPage::PrintPage(QPrinter* printer) : printer_(printer) {
  font_ = QFont(QStringLiteral("宋体"));
  font_.setPointSizeF(9);
}

std::unique_ptr<PrintPage> PrintPage::onPrinter(QPrinter* printer) {
  if (!printer) return nullptr;
  return std::unique_ptr<PrintPage>(new PrintPage(printer));
}

PrintPage::~PrintPage() {
  if (started_ && !ended_) endDoc();
}

std::unique_ptr<PrintPage> PrintPage::toPdf(const QString& path) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(path);
  printer->setResolution(1440);
  printer->setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
  return std::unique_ptr<PrintPage>(new PrintPage(std::move(printer)));
}

std::unique_ptr<PrintPage> PrintPage::toPrinter(const QString& printerName) {
  const QPrinterInfo info =
      printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
  if (info.isNull()) return nullptr;
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  return std::unique_ptr<PrintPage>(new PrintPage(std::move(printer)));
}

// The position is not converted: a Y of 1440 set in twips is 1 inch, but read as points it is 20
// inches, so set X and Y again after a change.
void PrintPage::setScaleMode(int mode) {
  switch (mode) {
    case Twips:
    case Points:
    case Pixels:
    case Inches:
    case Millimeters:
    case Centimeters:
      mode_ = mode;
      break;
    default:
      break;
  }
}

// Size of one device pixel in the current unit. At 1440 dpi Points gives 72 / 1440 = 0.05, so
// toPx(36) is 36 / 0.05 = 720 pixels, half an inch.
double PrintPage::unitsPerPixel() const {
  const double dpi = printer_->resolution();
  switch (mode_) {
    case Points:
      return 72.0 / dpi;
    case Pixels:
      return 1.0;
    case Inches:
      return 1.0 / dpi;
    case Millimeters:
      return 25.4 / dpi;
    case Centimeters:
      return 2.54 / dpi;
    default:
      return 1440.0 / dpi;
  }
}

double PrintPage::pageWidth() const {
  return toUnits(printer_->pageLayout().paintRectPixels(printer_->resolution()).width());
}
double PrintPage::pageHeight() const {
  return toUnits(printer_->pageLayout().paintRectPixels(printer_->resolution()).height());
}

void PrintPage::setFontName(const QString& name) {
  const double size = font_.pointSizeF();
  const bool bold = font_.bold();
  // A QFont built from a name starts with default attributes, so size and weight are carried over
  // by hand.
  font_ = QFont(name);
  font_.setPointSizeF(size);
  font_.setBold(bold);
  if (painter_) painter_->setFont(QFont(font_, printer_));
}

void PrintPage::setFontSize(double points) {
  if (points <= 0) return;
  font_.setPointSizeF(points);
  if (painter_) painter_->setFont(QFont(font_, printer_));
}

void PrintPage::setFontBold(bool bold) {
  font_.setBold(bold);
  if (painter_) painter_->setFont(QFont(font_, printer_));
}

double PrintPage::textWidth(const QString& text) const {
  const QFontMetricsF fm(font_, printer_);
  double w = 0;
  for (const QString& line : text.split(u'\n')) w = std::max(w, fm.horizontalAdvance(line));
  return toUnits(w);
}

double PrintPage::textHeight(const QString& text) const {
  const QFontMetricsF fm(font_, printer_);
  return toUnits(fm.height() * (text.count(u'\n') + 1));
}

bool PrintPage::begin() {
  // started_ is set before the attempt, so a failed begin is not retried: later calls find
  // painter_ null and return false. The same test silences output after a started document has
  // been closed.
  if (started_) return painter_ != nullptr;
  started_ = true;
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_)) {
    painter_.reset();
    error_ = printer_->outputFileName().isEmpty() ? QStringLiteral("打印机不能开始打印")
                                                  : QStringLiteral("不能写入文件：") + printer_->outputFileName();
    return false;
  }
  pages_ = 1;
  painter_->setFont(QFont(font_, printer_));
  painter_->setPen(QPen(Qt::black, drawWidth_));
  return true;
}

void PrintPage::print(const QString& text) {
  if (begin()) {
    const QFontMetricsF fm(font_, printer_);
    // drawText() puts the baseline at the point it is given; adding the ascent brings the top of
    // the text to y_.
    painter_->drawText(QPointF(toPx(x_), toPx(y_) + fm.ascent()), text);
  }
  // The position moves even when begin() failed, so a caller's layout runs on unchanged. The empty
  // text measures as one line.
  x_ = 0;
  y_ += textHeight(QString());
}

void PrintPage::printEmptyLine() { print(QString()); }

void PrintPage::line(double x1, double y1, double x2, double y2) {
  if (!begin()) return;
  painter_->drawLine(QPointF(toPx(x1), toPx(y1)), QPointF(toPx(x2), toPx(y2)));
  x_ = x2;
  y_ = y2;
}

void PrintPage::setDrawWidth(int dots) {
  drawWidth_ = std::max(0, dots);
  if (painter_) painter_->setPen(QPen(Qt::black, drawWidth_));
}

QString PrintPage::defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

void PrintPage::newPage() {
  if (!begin()) return;
  if (!printer_->newPage()) error_ = QStringLiteral("打印机不能换页");
  ++pages_;
  x_ = y_ = 0;
}

bool PrintPage::endDoc() {
  if (ended_) return !failed();
  ended_ = true;
  if (painter_ && !painter_->end() && error_.isEmpty()) error_ = QStringLiteral("打印没有完成");
  painter_.reset();
  x_ = y_ = 0;
  return !failed();
}

void PrintPage::abortDoc() {
  if (ended_) return;
  ended_ = true;
  if (painter_) {
    // Aborted while the painter is still active, before end() would complete the job. error_ is
    // untouched, so a later endDoc() returns true unless something had failed before.
    printer_->abort();
    if (painter_->isActive()) painter_->end();
  }
  painter_.reset();
  x_ = y_ = 0;
}

namespace PrinterDialog {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}
}  // namespace

std::unique_ptr<PrintPage> choose(QWidget* parent) {
  if (handler()) return handler()(parent);
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    Prompt::show(QStringLiteral("没有安装打印机，请先安装打印机"));
    return nullptr;
  }
  // The dialog needs a printer to start from: the default one, or the first installed when there
  // is no default. It writes the user's choice into that same printer, so the page can be returned
  // as it is.
  std::unique_ptr<PrintPage> page = PrintPage::toPrinter();
  if (!page) page = PrintPage::toPrinter(QPrinterInfo::availablePrinters().first().printerName());
  if (!page) return nullptr;
  QPrintDialog dialog(page->printer(), parent);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return page;
}

void setHandler(Handler h) { handler() = std::move(h); }

namespace {
SetupHandler& setupHandler() {
  static SetupHandler h;
  return h;
}
}  // namespace

bool setup(QPrinter* printer, QWidget* parent) {
  // The handler comes before the null check, so it may be given a null printer.
  if (setupHandler()) return setupHandler()(printer, parent);
  if (!printer) return false;
  QPrintDialog dialog(printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void setSetupHandler(SetupHandler h) { setupHandler() = std::move(h); }
}  // namespace PrinterDialog
