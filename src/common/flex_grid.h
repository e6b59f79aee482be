#pragma once
#include <functional>
#include <QColor>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <vector>

#include "common/flex_grid_rows.h"

class FlexGridModel;

// Alignment codes of the grid: horizontal = code / 3 (left, centre, right), vertical = code % 3
// (top, centre, bottom); 9 is the general alignment: text left, numbers right, centred.
namespace FlexAlign {
enum : int {
  LeftTop = 0,
  LeftCenter = 1,
  LeftBottom = 2,
  CenterTop = 3,
  CenterCenter = 4,
  CenterBottom = 5,
  RightTop = 6,
  RightCenter = 7,
  RightBottom = 8,
  General = 9
};
}

// Sort codes. Generic sorts compare cells that read as numbers as numbers, before all other
// cells, which compare as text; text sorts compare every cell as text. Text compares are
// case-sensitive, by character code. Every sort is stable.
namespace FlexSort {
enum : int { None = 0, GenericAscending = 1, GenericDescending = 2, StringAscending = 7, StringDescending = 8 };
}

// The grid windows expect: rows of text, row 0 the fixed header row shown as the horizontal
// header (so TextMatrix(0, c) is the header text), fixed columns drawn as headers, sizes in
// twips. Row and column numbers are grid numbers (row 0 = header) throughout.
class FlexGrid : public QTableView {
  Q_OBJECT

 public:
  explicit FlexGrid(QWidget* parent = nullptr);
  ~FlexGrid() override;

  // Counts include the fixed rows and columns. Growing adds empty rows; shrinking drops rows
  // from the end. Rows never go below FixedRows, Cols never below FixedCols.
  int Rows() const;
  void setRows(int n);
  int Cols() const;
  void setCols(int n);
  int FixedRows() const;  // 0 or 1
  void setFixedRows(int n);
  int FixedCols() const;
  void setFixedCols(int n);

  // Empty text outside the grid; setting outside the grid does nothing.
  QString TextMatrix(int r, int c) const;
  void setTextMatrix(int r, int c, const QString& text);
  // The same; a copy that shares the cell's text where the grid holds it as a QString.
  QString cellText(int r, int c) const;
  // The text without a copy, for loops that read every cell (fitting, printing, export): valid
  // until the grid changes.
  QStringView cellView(int r, int c) const;
  // Every text of column c that is not empty, with its row, in the order of the rows: for a pass
  // over a whole column, without a lookup per cell.
  void forEachText(int c, const std::function<void(int r, QStringView text)>& fn) const;

  // The current cell. A click moves it; a click on the header row makes its column current.
  int Row() const { return row_; }
  void setRow(int r);
  int Col() const { return col_; }
  void setCol(int c);
  QString Text() const { return TextMatrix(row_, col_); }
  void setText(const QString& text) { setTextMatrix(row_, col_, text); }

  // Twips. Width 0 hides the column; any other width shows it again. A figure is never shown
  // cut: a shown column is at least as wide as its widest cell that reads as a number (below
  // the fixed rows), whatever width was set, and ColWidth reports the width shown. That width
  // grows as numbers come in and goes back to the width set when the grid is refilled whole
  // (setDataRows), emptied (Rows = FixedRows, Clear) or the user drags the column's border.
  int ColWidth(int c) const;
  void setColWidth(int c, int twips);
  // The header row at once: one column per (text, width in twips), the grid left with row 0 only.
  void setHeader(const std::vector<std::pair<QString, int>>& columns);
  int RowHeight(int r) const;
  void setRowHeight(int r, int twips);  // hides QTableView::setRowHeight, which takes pixels

  // FlexAlign codes. ColAlignment is for the scrolling cells; FixedAlignment for the fixed
  // cells of the column (its header and, in a fixed column, every cell).
  int ColAlignment(int c) const;
  void setColAlignment(int c, int code);
  int FixedAlignment(int c) const;
  void setFixedAlignment(int c, int code);

  QVariant RowData(int r) const;
  void setRowData(int r, const QVariant& data);

  // Per-cell colours, weight and slant; an invalid colour restores the default. They move with their
  // row when the grid is sorted.
  QColor CellBackColor(int r, int c) const;
  void setCellBackColor(int r, int c, const QColor& color);
  QColor CellForeColor(int r, int c) const;
  void setCellForeColor(int r, int c, const QColor& color);
  bool CellFontBold(int r, int c) const;
  void setCellFontBold(int r, int c, bool bold);
  bool CellFontItalic(int r, int c) const;
  void setCellFontItalic(int r, int c, bool italic);

  // Clears every text (headers too), row data and cell format; the counts stay.
  void Clear();
  // Adds a row at the end, or before row `index`, its cells the tab-separated parts of `text`.
  void AddItem(const QString& text, int index = -1);
  void RemoveItem(int r);
  // Fast fills: replace, or append to, the rows below the fixed rows; one model notice for all.
  // Cells past Cols are dropped. A FlexGridRows fill is kept as it is: its texts become QStrings
  // only when they are read one by one (TextMatrix, painting) or a cell of its row is set.
  void setDataRows(std::vector<QStringList>&& rows);
  void setDataRows(FlexGridRows&& rows);
  // The widths of a fill's numbers taken row by row as the fill is written, while the rest is
  // still being read: setDataRows then has no rows left to measure. A fill's first row starts
  // it over (a fill dropped and read again). A span added again is measured where it was
  // written (FlexGridRows::writtenIn): the fill adds it again only in its own column.
  class NumberMeter {
   public:
    void row(const FlexGridRows& rows, int r);
    // Column `col` holds the row numbers 1, 2, … down the fill: measured once, by the widest of
    // them, when the grid takes the fill, not row by row. Before the first row.
    void rowNumbersIn(int col) { rowNumbers_ = col; }

   private:
    friend class FlexGrid;
    explicit NumberMeter(FlexGrid* grid) : grid_(grid) {}
    FlexGrid* grid_;
    std::vector<int> px_;     // per column of the fill
    std::vector<int> shown_;  // the columns read: those shown when the fill began
    int rows_ = 0;
    int rowNumbers_ = -1;
  };
  NumberMeter numberMeter() { return NumberMeter(this); }
  // A fill every row of which went through `measured`, a meter of this grid.
  void setDataRows(FlexGridRows&& rows, const NumberMeter& measured);
  // Empty rows for the next fill, in the buffers of the last FlexGridRows fill when no row reads
  // it any more (the grid was emptied): a refill of the same size then touches no new memory.
  FlexGridRows recycledRows(int cols);
  void appendDataRows(std::vector<QStringList>&& rows);

  // Sorts the rows below the fixed rows by the current column (FlexSort codes; others and 0
  // do nothing). The header row stays; the current row number stays.
  void setSort(int code);

  // While false, changes are not shown; setting it true shows them all at once.
  bool Redraw() const { return redraw_; }
  void setRedraw(bool on);

  // The cell under the pointer at the last mouse event; -1 where there is none.
  int MouseRow() const { return mouseRow_; }
  int MouseCol() const { return mouseCol_; }
  // The first row below the fixed rows and the first column shown at the top left.
  int TopRow() const;
  void setTopRow(int r);
  int LeftCol() const;

  // A click selects the whole row.
  void setRowSelection(bool on);

  // Equal adjacent cells merged down the rows. Two vertically adjacent cells of a merging
  // column merge when their texts are equal and not empty and, when column c − 1 merges too,
  // the two cells of c − 1 beside them merge as well. Fixed rows never merge. The view draws a
  // merged run as one cell with its text in the middle; the cells keep their own texts.
  void setMergeCol(int c, bool on);
  bool MergeCol(int c) const;
  // The first and last row of the merged run that holds cell (r, c); (r, r) when the cell
  // merges with nothing.
  std::pair<int, int> MergedRange(int r, int c) const;

  // Reads as a number for the generic sort and the general alignment: blanks around, an
  // optional sign, digits with at most one point.
  static bool readsAsNumber(QStringView text);

 signals:
  // Pointer position in twips from the grid's top left, the header row included.
  void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
  void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
  void gridClicked();
  void gridDoubleClicked();
  void rowColChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyLook();  // the fixed cells' colour, the bold font and the row height
  void applyColumnLayout();
  void applyColumn(int c);
  int shownPx(int c) const;
  // The width a cell needs to show its number whole, 0 when it is no number.
  int numberCellPx(QStringView text, bool bold);
  // The widest of the numbers 1 to n in the plain font.
  int rowNumbersPx(int n);
  // Most cells start like no number and need no measuring.
  static bool startsLikeNumber(QStringView text) {
    if (text.isEmpty()) return false;
    const char16_t u = text.front().unicode();
    // no separator lies past U+3000: a Chinese text is told at once
    return u <= u'9' || (u <= 0x3000 && QChar(u).isSpace());
  }
  // Widens numberPx_ for one cell, or for the body rows [first, end) of grid rows; true when
  // a column grew.
  bool measureCell(int r, int c, QStringView text);
  bool measureNumbers(int first, int end);
  void widenForCell(int r, int c);
  void forgetNumbers();
  void syncViewCurrent();
  void onViewCurrentChanged(const QModelIndex& current);
  void afterReset();
  int headerPx() const;
  void reportMouse(QMouseEvent* e, bool inHeader, int kind);
  void mergesChanged() { mergeDirty_ = true; }
  void computeMerges() const;
  friend class FlexMergeDelegate;

  FlexGridModel* model_;
  std::vector<int> widthTw_;
  std::vector<int> numberPx_;            // per column: the widest number's cell in px, 0 for none
  std::vector<float> numberAdvance_[2];  // ASCII advances in the plain and the bold font
  int cellPaddingPx_ = 0;
  int row_ = 1, col_ = 1;
  int mouseRow_ = -1, mouseCol_ = -1;
  bool redraw_ = true;
  bool syncing_ = false;
  bool applyingWidth_ = false;  // our own width changes are not user drags
  bool resetting_ = false;      // the widths put on again after a reset
  bool rowSelection_ = false;
  bool pressed_ = false;
  std::vector<bool> mergeCol_;
  // per merging column, per body row: 1 when the row merges with the row below it
  mutable std::vector<std::vector<quint8>> mergeNext_;
  mutable std::vector<std::vector<int>> mergeStarts_;  // per merging column, the first body row of each run
  mutable bool mergeDirty_ = true;
};
