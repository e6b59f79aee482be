#pragma once
#include <QRgb>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Workbook files (.xlsx) for the grid exports. A new workbook is written with libxlsxwriter in
// constant-memory mode. Into an existing one, the export's sheet is written alone and the other
// sheets are carried over as they are stored, still compressed and unread past their beginning,
// with all they hold; where the chosen sheet keeps cells of its own, every sheet is read and
// written again, copied through a row at a time as it is read (only what this reader
// understands: values, formulas, cell formats, merges, column widths, row heights). A workbook
// with parts besides its sheets, styles, strings and theme, or whose sheets read and written
// again hold anything else, is refused, so nothing is dropped silently. The file is replaced
// only once the whole new workbook is written.
namespace xlsx {

// Alignment codes (the writer's own numbering).
namespace Align {
enum : int { None = 0, Left = 1, Center = 2, Right = 3, Fill = 4, Justify = 5, CenterAcross = 6, Distributed = 7 };
enum : int { VNone = 0, VTop = 8, VBottom = 9, VCenter = 10, VJustify = 11, VDistributed = 12 };
}  // namespace Align

// The format of a cell or of a whole row.
struct Style {
  int numFmtIndex = 0;  // a built-in number format; ignored when numFormat is set
  QString numFormat;
  QString fontName;
  double fontSize = 0;  // 0: the workbook's default
  bool bold = false, italic = false, underline = false;
  std::optional<QRgb> fontColor, fill;
  int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;  // 1 = thin
  int hAlign = Align::None, vAlign = Align::VNone;
  bool wrap = false;

  void setBorder(int style) { borderLeft = borderRight = borderTop = borderBottom = style; }
  bool isDefault() const;
  friend bool operator==(const Style&, const Style&) = default;
};

struct Cell {
  enum Kind { Blank, Text, Number, Boolean, Formula };
  Kind kind = Blank;
  QString text;       // Text; the formula of a Formula (without "=")
  double number = 0;  // Number, Boolean, a Formula's last value
  int style = -1;     // index into Workbook::styles, -1 for none
};

struct Range {
  int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;  // zero-based, inclusive
  bool intersects(const Range& o) const {
    return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol && o.firstCol <= lastCol;
  }
};

struct ColumnInfo {
  double width = -1;  // characters, as the writer takes them; -1 keeps the default
  bool hidden = false;
  int style = -1;
};

struct RowInfo {
  double height = -1;  // points; -1 keeps the default
  bool hidden = false;
  int style = -1;
};

struct Sheet {
  QString name;
  bool hidden = false;
  std::map<int, std::map<int, Cell>> rows;  // row → column → cell
  std::map<int, ColumnInfo> columns;
  std::map<int, RowInfo> rowInfo;
  std::vector<Range> merges;

  // The used area (cells and formatted rows), or nullopt for an empty sheet.
  std::optional<Range> usedRange() const;
  // Removes contents and formats of the cells in the range and every merge touching it.
  void clear(const Range& r);
};

struct Workbook {
  std::vector<Style> styles;
  std::vector<Sheet> sheets;
  int styleIndex(const Style& s);  // adds it when new
};

// Reads a workbook; nullopt and a message when the file is no workbook or holds content that
// could not be written back.
std::optional<Workbook> read(const QString& path, QString* error);

// The name a sheet may take, as the spreadsheet programs check it; empty when valid, else why not.
QString sheetNameProblem(const QString& name);

// Writes one export: the sheet chosen by useSheet, plus every other sheet of the workbook that
// was at the path. Writes go to the chosen sheet in increasing row order (cells of one row in
// any order); a merge is written after the cells of its first row and before its later rows.
class Export {
 public:
  Export();
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  // Reads the workbook at `path`, or prepares a new one holding the empty sheet "Sheet1".
  bool open(const QString& path);
  // The sheet named exactly `name`, its area from A1 to the used area's row and column counts
  // cleared; appended after the last sheet when there is none.
  bool useSheet(const QString& name);

  // A cell format looked up once, for the many cells written with it (a grid's column).
  struct Format {
    int index = -1;  // -1: the default format
  };
  Format format(const Style& s);

  void setColumn(int col, double width);  // width in characters; 0 hides the column
  void setRowStyle(int row, const Style& s, double height = -1);
  void text(int row, int col, QStringView value, const Style& s) { text(row, col, value, format(s)); }
  void text(int row, int col, QStringView value, Format f);
  void number(int row, int col, double value, const Style& s) { number(row, col, value, format(s)); }
  void number(int row, int col, double value, Format f);
  void blank(int row, int col, const Style& s) { blank(row, col, format(s)); }
  void blank(int row, int col, Format f);
  void merge(const Range& r, const QString& value, const Style& s);

  // Writes the workbook and puts it in place of the file; false (error() tells) when anything
  // failed, and then the file at the path is left as it was.
  bool save();
  QString error() const { return error_; }
  QString path() const { return path_; }

 private:
  struct Impl;
  bool fail(const QString& message);
  bool check(int lxwError);
  std::unique_ptr<Impl> d_;
  QString path_, error_;
};

// A text as a plain decimal the sheet may keep as a number: an optional "-", digits without
// leading zeros (a single 0 before the point is fine), an optional point with digits, at most
// 15 significant digits. Anything else (codes like "007", "1,000", "1e5", blanks) stays text.
std::optional<double> plainNumber(QStringView text);

}  // namespace xlsx
