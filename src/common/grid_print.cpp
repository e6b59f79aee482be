/*
 * Prints a grid page by page with headings, ruled rows and a footer. PrintGrid first measures the
 * heading and footer in their fonts, turns what is left of the page into a number of rows, and
 * then walks the data rows, starting and closing pages as they fill. The measuring functions and
 * the drawing functions change the printer's current font, and text heights depend on it, so their
 * order matters. Boxes are drawn without a bottom edge: the next row's top line or the footer's
 * rule closes them.
 */
#include "common/grid_print.h"

#include <QDate>
#include <cmath>
#include <vector>

#include "common/flex_grid.h"
#include "platform/print_page.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"

namespace {

const QString k宋体 = QStringLiteral("宋体");
const QString k中 = QStringLiteral("中");
const QString k的 = QStringLiteral("的");
constexpr int kPad = 45;

void setFont(PrintPage& p, const QString& name, double size, bool bold) {
  p.setFontName(name);
  p.setFontSize(size);
  p.setFontBold(bold);
}

// Centres on the page, not on the table, and leaves the Y position to the caller.
void printCentred(PrintPage& p, const QString& text) {
  p.setCurrentX((p.pageWidth() - p.textWidth(text)) / 2);
  p.print(text);
}

}  // namespace

int PrintCapacity(double pageHeight, double headEst, double footEst, double lineHeight, int rowHeight) {
  // With a page of 15840, heading 1500, footer 500, line height 200 and row height 300, 13040
  // units remain; divided by 345 that gives 37. A page too small for its headings gives zero or
  // less, which PrintRowsPerPage turns into one row.
  const double a = std::nearbyint(pageHeight - headEst - footEst - 4 * lineHeight);  // halves to even
  const long long usable = static_cast<long long>(a);
  return int(usable / (rowHeight + kPad));
}

// The row taken off makes room for the grid's header row, which PrintHeaderHeight does not count:
// a capacity of 37 leaves 36 data rows.
int PrintRowsPerPage(int capacity) { return std::max(capacity - 1, 1); }

int PrintPageCount(int dataRows, int capacity) {
  if (dataRows <= 0) return 1;
  const int p = PrintRowsPerPage(capacity);
  // With 36 rows to a page, 72 rows take 2 pages and 73 take 3.
  return dataRows / p + (dataRows % p > 0 ? 1 : 0);
}

double PrintHeaderHeight(PrintPage& p, bool hasSubtitle, const QString& fontName, double fontSize) {
  setFont(p, k宋体, 16, true);
  const double a = p.textHeight(k中);
  p.setFontBold(false);
  const double b = p.textHeight(k中);
  // One bold line, half a line of gap and one plain line. With both heights at 320 this is 800,
  // and a subtitle in a font 200 high raises it to 1200.
  double est = a + a / 2 + b;
  if (hasSubtitle) {
    p.setFontName(fontName);
    p.setFontSize(fontSize);
    est += 2 * p.textHeight(k中);
  }
  return est;
}

double PrintFooterHeight(PrintPage& p, bool withSignature, const QString& fontName, double fontSize) {
  p.setFontName(fontName);
  p.setFontSize(fontSize);
  return p.textHeight(k中) * (withSignature ? 3 : 2);
}

double PrintPageHeader(PrintPage& p, const QString& companyTitle, const QString& title, const QString& subtitle,
                       const QString& fontName, double fontSize, FlexGrid* grid, int skipCols, double leftX) {
  setFont(p, k宋体, 16, true);
  p.setCurrentY(0);
  printCentred(p, companyTitle);
  p.setFontBold(false);
  p.setCurrentY(p.currentY() + p.textHeight(k中) / 2);
  printCentred(p, title);
  p.printEmptyLine();
  const double y1 = p.currentY();
  // From here on the grid's font is set, no longer bold. The data rows and the footer set no font
  // themselves and rely on this one.
  p.setFontName(fontName);
  p.setFontSize(fontSize);
  const double t = p.textHeight(k的);
  if (!subtitle.isEmpty()) {
    p.setCurrentY(y1);
    printCentred(p, subtitle);
  }
  const double top = p.currentY() + p.textHeight(k中);
  const int h = grid->RowHeight(0);
  const int cols = grid->Cols() - skipCols;
  double x = 0;
  for (int i = 0; i < cols; ++i) {
    const double w = grid->ColWidth(i);
    const double left = leftX + x;
    p.line(left, top, left + w, top);
    // Each box draws its top and left edge; the right edge is needed only at the last column,
    // since a neighbour's left edge serves for the others.
    if (i == cols - 1) p.line(left + w, top, left + w, top + h);
    p.line(left, top, left, top + h);
    const QString& text = grid->cellText(0, i);
    p.setCurrentX(left + (w - p.textWidth(text)) / 2);
    p.setCurrentY(top + (h - t) / 2);
    p.print(text);
    x += w;
  }
  return top + h;
}

void PrintPageFooter(PrintPage& p, double totalWidth, double leftX, bool withSignature, int pageNo, int pageCount,
                     double lineY) {
  const double t = p.textHeight(k的);
  p.line(leftX, lineY, leftX + totalWidth, lineY);
  const QString date = QStringLiteral("打印日期 ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  p.setCurrentY(lineY + t);
  p.setCurrentX(leftX + totalWidth - p.textWidth(date));
  p.print(date);
  if (withSignature) {
    // Y is set again so that the signature stands on the date's line wherever the previous print
    // left the position.
    p.setCurrentY(lineY + t);
    // Dividing by 2.5 puts the text left of centre, away from the date: on a page 12000 wide, a
    // text of 2000 starts at 4000 instead of 5000.
    p.setCurrentX((p.pageWidth() - p.textWidth(kPrintSignature)) / 2.5);
    p.print(kPrintSignature);
  }
  p.setCurrentY(p.pageHeight() - t);
  printCentred(p, QStringLiteral("第%1页 共%2页").arg(pageNo).arg(pageCount));
}

void PrintGrid(PrintPage& p, const QString& companyTitle, FlexGrid* grid, int scaleMode, const QString& title,
               const QString& subtitle, bool withSignature, int skipCols) {
  if (!grid) return;
  // The scale mode comes first because the page sizes read next are in its units.
  p.setScaleMode(scaleMode);
  const double pageH = p.pageHeight(), pageW = p.pageWidth();
  // Skipped columns are taken from the right end. Of 8 columns, skipCols 2 leaves 6, -1 leaves 8,
  // and 10 leaves none and is brought down to 8, so that PrintPageHeader arrives at the same
  // count.
  const int cols = std::max(grid->Cols() - std::max(skipCols, 0), 0);
  skipCols = grid->Cols() - cols;
  std::vector<int> width(static_cast<size_t>(cols));
  float totalW = 0;  // single precision, as the layout reckons it
  for (int j = 0; j < cols; ++j) {
    width[size_t(j)] = grid->ColWidth(j);
    totalW += float(width[size_t(j)]);
  }
  // A negative value means the table is wider than the page. Any answer but Yes goes on, and the
  // table then runs off both sides.
  const double leftX = (pageW - totalW) / 2;
  if (leftX < 0 &&
      Prompt::show(QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\r\n是否要修改打印设置？"),
                   Prompt::Icon::None, QString(), Prompt::Buttons::YesNo) == Prompt::Answer::Yes)
    return;
  WaitCursor wait;
  const int h = grid->RowHeight(0);
  const QString fontName = grid->font().family();
  const double fontSize = grid->font().pointSizeF();
  const double headEst = PrintHeaderHeight(p, !subtitle.isEmpty(), fontName, fontSize);
  const double footEst = PrintFooterHeight(p, withSignature, fontName, fontSize);
  // Measuring the heading and footer has changed the font, so it is set again before the row text
  // is measured.
  setFont(p, fontName, fontSize, false);
  const double t = p.textHeight(k的);
  const int capacity = PrintCapacity(pageH, headEst, footEst, t, h);
  const int perPage = PrintRowsPerPage(capacity);
  const int n = grid->Rows() - 1;
  const int pages = PrintPageCount(n, capacity);

  // A run of equal cells in a merged column that has begun but is not drawn yet; start is its
  // first slot on the current page. Slots count a page's data rows from 1.
  struct Run {
    bool open = false;
    int start = 0;
  };
  std::vector<Run> runs(static_cast<size_t>(cols));
  std::vector<bool> merge(static_cast<size_t>(cols));
  for (int j = 0; j < cols; ++j) merge[size_t(j)] = grid->MergeCol(j);

  double topY = 0;
  int page = 0, slot = 0;
  bool pageOpen = false;
  auto text = [&](double x, int w, int align, double cellTop, double cellHeight, const QString& s) {
    p.setCurrentY(cellTop + (cellHeight - t) / 2);
    // Anything but RightCenter is printed from the left edge.
    p.setCurrentX(align == FlexAlign::RightCenter ? x + w - p.textWidth(s) - kPad : x + kPad);
    p.print(s);
  };
  auto box = [&](int j, double x, int startSlot, int endSlot, int row) {
    const int w = width[size_t(j)];
    // With topY 2000 and h 300, slots 2 to 4 cover 2300 to 3200. The height of row 0 is used for
    // every row.
    const double top = topY + double(h) * (startSlot - 1), bottom = topY + double(h) * endSlot;
    p.line(x, top, x + w, top);
    p.line(x, top, x, bottom);
    if (j == cols - 1) p.line(x + w, top, x + w, bottom);
    text(x, w, grid->ColAlignment(j), top, bottom - top, grid->cellText(row, j));
  };

  for (int row = 1; row <= n; ++row) {
    if (!pageOpen) {
      topY = PrintPageHeader(p, companyTitle, title, subtitle, fontName, fontSize, grid, skipCols, leftX);
      ++page;
      for (Run& r : runs) r.open = false;
      slot = 1;
      pageOpen = true;
    } else {
      ++slot;
    }
    double x = leftX;
    for (int j = 0; j < cols; ++j) {
      Run& run = runs[size_t(j)];
      if (merge[size_t(j)]) {
        const QString& s = grid->cellText(row, j);
        // The row < n test comes first, so the row after the last is not read.
        const bool continues = row < n && !s.isEmpty() && grid->cellText(row + 1, j) == s;
        if (continues && !run.open) {
          run.open = true;
          run.start = slot;
          // A run is cut at the foot of the page. With 3 rows to a page and A, A, A, A, B in the
          // column, page 1 gets one box over slots 1 to 3, and page 2 gets a box for the fourth A
          // and one for B.
          if (slot == perPage) {
            box(j, x, slot, slot, row);
            run.open = false;
          }
        } else if (continues) {
          if (slot == perPage) {
            box(j, x, run.start, slot, row);
            run.open = false;
          }
        } else if (run.open) {
          box(j, x, run.start, slot, row);
          run.open = false;
        } else {
          box(j, x, slot, slot, row);
        }
      } else {
        box(j, x, slot, slot, row);
      }
      x += width[size_t(j)];
    }
    if (slot == perPage) {
      PrintPageFooter(p, totalW, leftX, withSignature, page, pages, topY + double(h) * perPage);
      pageOpen = false;
      // No new page after the last row, so a full last page is not followed by a blank one.
      if (row < n) p.newPage();
    }
  }
  if (pageOpen) PrintPageFooter(p, totalW, leftX, withSignature, page, pages, topY + double(h) * slot);
  if (n <= 0) {  // the header page of an empty grid
    topY = PrintPageHeader(p, companyTitle, title, subtitle, fontName, fontSize, grid, skipCols, leftX);
    PrintPageFooter(p, totalW, leftX, withSignature, 1, pages, topY);
  }
  if (n > 0 && cols > 0) {
    // Moves the caller's grid to the last printed cell.
    grid->setRow(n);
    grid->setCol(cols - 1);
  }
  if (!p.endDoc()) Prompt::show(QStringLiteral("打印失败：") + p.error());
}
