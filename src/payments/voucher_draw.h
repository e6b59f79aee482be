#pragma once
#include <QString>

class PrintPage;
struct VoucherSheet;

// What the voucher layout needs of a drawing surface, in millimetres from the top left of the
// drawing area: fonts, text measures, a current position that printing moves to the next line,
// and lines.
class SheetSurface {
 public:
  virtual ~SheetSurface() = default;
  virtual void setFontName(const QString& name) = 0;
  virtual void setFontSize(double points) = 0;
  virtual void setFontBold(bool bold) = 0;
  virtual double fontSize() const = 0;
  virtual double textWidth(const QString& text) const = 0;
  virtual double textHeight(const QString& text) const = 0;
  virtual void setPos(double x, double y) = 0;
  virtual double posY() const = 0;
  // The text at the current position; then x 0 on the next line.
  virtual void print(const QString& text) = 0;
  virtual void line(double x1, double y1, double x2, double y2) = 0;
};

// The printer page or the preview page as a sheet surface. Millimetres become the page's twips
// here and nowhere else.
class PrintPageSurface : public SheetSurface {
 public:
  static constexpr double kTwipsPerMm = 1440.0 / 25.4;
  explicit PrintPageSurface(PrintPage& page);
  void setFontName(const QString& name) override;
  void setFontSize(double points) override;
  void setFontBold(bool bold) override;
  double fontSize() const override;
  double textWidth(const QString& text) const override;
  double textHeight(const QString& text) const override;
  void setPos(double x, double y) override;
  double posY() const override;
  void print(const QString& text) override;
  void line(double x1, double y1, double x2, double y2) override;

 private:
  PrintPage& page_;
};

namespace VoucherLayout {

constexpr double kWidth = 190;
constexpr double kRow = 6.2;
constexpr int kFrameLines = 7;  // line rows the frame holds before it grows
constexpr double kApprovalLimit = 135;

// One table cell of the sheet: amounts right-aligned 1 mm inside, shrunk to 8 pt and then 7 pt,
// never split; texts at 10.5 pt, else 8 pt, else split into two 8 pt lines by the average
// character width (halves to even). Leaves the font at the size it chose.
void cell(SheetSurface& s, const QString& text, double y, double x, double w, bool isNum);
// The characters the first line of a split text takes: W ÷ (TW ÷ characters), halves to even,
// within 0 … characters.
int splitCount(double w, double textWidth, int characters);

// The whole sheet; the same operations on every surface.
void draw(SheetSurface& s, const VoucherSheet& sheet, const QString& companyTitle);

}  // namespace VoucherLayout
