#pragma once
#include <QFont>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

// The printer as the system's printouts draw on it: coordinates in the scale mode's unit (twips
// unless set otherwise) from the top left of the printable area, a current font, a current
// position that printing a text moves to the next line, lines, new pages and the end of the
// document. The document begins with the first output, so a printout that draws nothing leaves
// no document (and no file) behind.
class PrintPage {
 public:
  enum ScaleMode : int { Twips = 1, Points = 2, Pixels = 3, Inches = 5, Millimeters = 6, Centimeters = 7 };

  // A PDF file, A4 portrait at 1440 dots per inch (one dot per twip).
  static std::unique_ptr<PrintPage> toPdf(const QString& path);
  // The named printer, or the default one when the name is empty; nullptr when there is none.
  static std::unique_ptr<PrintPage> toPrinter(const QString& printerName = QString());
  // The default printer's name; empty when there is none.
  static QString defaultPrinterName();
  ~PrintPage();  // ends a document still open

  PrintPage(const PrintPage&) = delete;
  PrintPage& operator=(const PrintPage&) = delete;

  // Any other code keeps the unit as it was.
  void setScaleMode(int mode);
  int scaleMode() const { return mode_; }
  // The printable area in the current unit.
  double pageWidth() const;
  double pageHeight() const;

  void setFontName(const QString& name);
  void setFontSize(double points);
  void setFontBold(bool bold);
  QString fontName() const { return font_.family(); }
  double fontSize() const { return font_.pointSizeF(); }
  bool fontBold() const { return font_.bold(); }

  // In the current font and unit; the height counts one line per line of the text.
  double textWidth(const QString& text) const;
  double textHeight(const QString& text) const;

  double currentX() const { return x_; }
  double currentY() const { return y_; }
  void setCurrentX(double x) { x_ = x; }
  void setCurrentY(double y) { y_ = y; }

  // The text with its top left at the current position; then X goes back to 0 and Y down one
  // line of the current font.
  void print(const QString& text);
  void printEmptyLine();
  void line(double x1, double y1, double x2, double y2);
  // The pen width of lines in device dots (0: the thinnest the device draws).
  void setDrawWidth(int dots);
  int drawWidth() const { return drawWidth_; }
  void newPage();
  // Ends the document; false when the printer failed (error() tells).
  bool endDoc();

  bool started() const { return started_; }
  int pagesStarted() const { return pages_; }
  bool failed() const { return !error_.isEmpty(); }
  QString error() const { return error_; }
  QPrinter* printer() const { return printer_.get(); }

 private:
  explicit PrintPage(std::unique_ptr<QPrinter> printer);
  bool begin();
  double unitsPerPixel() const;
  double toUnits(double px) const { return px * unitsPerPixel(); }
  double toPx(double units) const { return units / unitsPerPixel(); }

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  QFont font_;
  int mode_ = Twips;
  double x_ = 0, y_ = 0;
  bool started_ = false, ended_ = false;
  int pages_ = 0;
  int drawWidth_ = 0;
  QString error_;
};

// The printer dialog; scripted in tests like the message boxes.
namespace PrinterDialog {
// The printer the user chose, or nullptr when the dialog was cancelled or no printer is
// installed (then a box says so).
std::unique_ptr<PrintPage> choose(QWidget* parent);

using Handler = std::function<std::unique_ptr<PrintPage>(QWidget* parent)>;
void setHandler(Handler handler);
}  // namespace PrinterDialog
