/*
 * Writes a grid into a workbook sheet through xlsx::Export, in two layouts. writeGridExport takes
 * chosen columns, stores numbers as numbers and can merge a two-row header; writePlainGridExport
 * writes every column as text with its fill and italics, then fits the widths. Both open the
 * workbook and sheet, write the title rows and then the table, and save only in the last step, so
 * an earlier return leaves without saving. Failure returns false with the reason in *error, which
 * must not be null.
 */
#include "common/grid_export.h"

#include <algorithm>
#include <optional>

#include "common/flex_grid.h"

// The property counts only when the grid has two rows to serve as headers; otherwise the fixed
// rows decide. A null grid gives 0.
int headerRowCount(const FlexGrid* grid) {
  if (!grid) return 0;
  if (grid->property(kHeaderRowsProperty).toInt() == 2 && grid->Rows() >= 2) return 2;
  return grid->FixedRows();
}

QString RangeNom(int C, int J) {
  // 26 single letters and five bands of 26 make 156 columns. C = 27 gives band 0 and letter 1,
  // "AB"; C = 155 gives band 4 and letter 25, "EZ".
  if (C < 0 || C >= 156) return {};
  QString letters;
  if (C < 26) {
    letters = QChar(u'A' + C);
  } else {
    const int band = (C - 26) / 26;  // 0 = "A…", 4 = "E…"
    letters = QString(QChar(u'A' + band)) + QChar(u'A' + (C - 26 - band * 26));
  }
  return letters + QString::number(J);
}

// Example with firstRow 3: top {A, A, B} and bottom {x, y, B} become {A, "", B} and {x, y, ""},
// with the merges {3, 0, 3, 1} and {3, 2, 4, 2}. The first cell of a run keeps its text, which the
// caller writes into the merged cell. Neighbouring empty group headers are equal too, so they also
// form a run.
std::vector<xlsx::Range> headerMerges(QStringList& top, QStringList& bottom, int firstRow) {
  std::vector<xlsx::Range> merges;
  const int n = int(top.size());
  while (bottom.size() < n) bottom << QString();
  for (int c = 0; c < n; ++c) {
    int last = c;
    while (last + 1 < n && top[last + 1] == top[c]) ++last;
    if (last > c) {
      for (int k = c + 1; k <= last; ++k) top[k].clear();
      merges.push_back({firstRow, c, firstRow, last});
      // Steps past the repeats just emptied; visited again, they could match each other as empty
      // texts and give overlapping merges.
      c = last;
      continue;  // a column of the run is not merged downwards too: the cells would overlap
    }
    if (bottom[c] == top[c]) {
      bottom[c].clear();
      merges.push_back({firstRow, c, firstRow + 1, c});
    }
  }
  return merges;
}

namespace {

xlsx::Style titleStyle(double size, int hAlign) {
  xlsx::Style s;
  s.fontSize = size;
  s.hAlign = hAlign;
  s.vAlign = xlsx::Align::VCenter;  // the system's vertical code 5
  return s;
}

// A1 (and the row's format), merged over the table's width.
void titleRow(xlsx::Export& x, int row, int n, const QString& text, const xlsx::Style& s, double height) {
  x.setRowStyle(row, s, height);
  x.merge({row, 0, row, n - 1}, text, s);
}

bool finish(xlsx::Export& x, QString* error) {
  if (x.save()) return true;
  *error = x.error();
  return false;
}

}  // namespace

bool writeGridExport(const GridExportRequest& q, QString* error) {
  const int n = int(q.columns.size());
  if (!q.grid) {
    *error = QStringLiteral("要输出的表格已经关闭");
    return false;
  }
  if (n == 0) {
    *error = QStringLiteral("没有选择要输出的列");
    return false;
  }
  // RangeNom serves as the column limit: 156 columns ask for index 155 and pass, 157 ask for index
  // 156 and get an empty name.
  if (RangeNom(n - 1, 1).isEmpty()) {
    *error = QStringLiteral("输出的列不能超过156列");
    return false;
  }
  xlsx::Export x;
  if (!x.open(q.path) || !x.useSheet(q.sheetName)) {
    *error = x.error();
    return false;
  }
  const FlexGrid& g = *q.grid;
  titleRow(x, 0, n, q.title, titleStyle(18, xlsx::Align::Center), 24);
  titleRow(x, 1, n, q.subtitle, titleStyle(12, xlsx::Align::Center), 16.5);
  titleRow(x, 2, n, QStringLiteral("打印日期：") + q.printDate.toString(QStringLiteral("yyyy年MM月dd日")),
           titleStyle(10, xlsx::Align::Right), -1);
  for (int k = 0; k < n; ++k) x.setColumn(k, g.ColWidth(q.columns[size_t(k)]) / 100.0);

  // the table: a text format where the column is aligned left or centre, two decimals elsewhere
  xlsx::Style cell;
  cell.setBorder(1);
  cell.fontSize = 10.5;
  xlsx::Style textCell = cell, numberCell = cell;
  textCell.numFormat = QStringLiteral("@");
  numberCell.numFormat = QStringLiteral("0.00_ ");
  xlsx::Style headerText = textCell, headerNumber = numberCell;
  for (xlsx::Style* s : {&headerText, &headerNumber}) {
    s->hAlign = xlsx::Align::Center;
    s->vAlign = xlsx::Align::VCenter;
  }
  // the four formats looked up once each, not per cell, as they are first used (which numbers
  // them in the workbook)
  const xlsx::Style* const styles[2][2] = {{&textCell, &numberCell}, {&headerText, &headerNumber}};
  std::optional<xlsx::Export::Format> formats[2][2];
  const auto format = [&](bool header, bool number) {
    std::optional<xlsx::Export::Format>& f = formats[header][number];
    if (!f) f = x.format(*styles[header][number]);
    return *f;
  };
  std::vector<bool> numeric(static_cast<size_t>(n));
  // Decided once per column from its alignment, so a header cell takes the number format of its
  // column as well.
  for (int k = 0; k < n; ++k) numeric[size_t(k)] = g.ColAlignment(q.columns[size_t(k)]) >= 6;

  // two header rows: their texts after merging, and which cells the merges cover
  const int rows = g.Rows();
  // A grid with fewer than two rows falls back to the single-header path even when two were
  // requested.
  const bool twoHeaders = q.headerRows == 2 && rows >= 2;
  QStringList top, bottom;
  std::vector<xlsx::Range> merges;
  if (twoHeaders) {
    for (int k = 0; k < n; ++k) {
      top << g.cellText(0, q.columns[size_t(k)]);
      bottom << g.cellText(1, q.columns[size_t(k)]);
    }
    merges = headerMerges(top, bottom);
  }
  // Takes the sheet row, not the grid row: headerMerges counts from sheet row 3 by default, which
  // matches the r + 3 below.
  auto merged = [&](int row, int k) {
    for (const xlsx::Range& m : merges)
      if (row >= m.firstRow && row <= m.lastRow && k >= m.firstCol && k <= m.lastCol) return true;
    return false;
  };

  for (int r = 0; r < rows; ++r) {
    const int row = r + 3;
    // Only the first row uses the header formats; a second header row is written with the body
    // formats, except where a downward merge covers it.
    const bool header = r == 0;
    if (header) x.setRowStyle(row, titleStyle(0, xlsx::Align::Center));
    for (int k = 0; k < n; ++k) {
      const bool number = numeric[size_t(k)];
      if (twoHeaders && r < 2) {
        if (merged(row, k)) continue;
        x.text(row, k, r == 0 ? top[k] : bottom[k], format(header, number));
        continue;
      }
      const QStringView t = g.cellView(r, q.columns[size_t(k)]);
      if (number) {
        // Text in a numeric column that does not parse as a plain number falls through and is
        // written as text, still with the column's number format.
        if (const auto v = xlsx::plainNumber(t)) {
          x.number(row, k, *v, format(header, number));
          continue;
        }
      }
      x.text(row, k, t, format(header, number));
    }
    // the header merges once row 4 is written: first those within it, then those reaching into
    // row 5 (after which row 4 takes no more writes)
    if (twoHeaders && r == 0)
      for (const bool downwards : {false, true})
        for (const xlsx::Range& m : merges)
          if ((m.lastRow > m.firstRow) == downwards)
            x.merge(m, top[m.firstCol], numeric[size_t(m.firstCol)] ? headerNumber : headerText);
  }
  return finish(x, error);
}

bool writePlainGridExport(const PlainGridExportRequest& q, QString* error) {
  if (!q.grid) {
    *error = QStringLiteral("要输出的表格已经关闭");
    return false;
  }
  const FlexGrid& g = *q.grid;
  const int n = g.Cols();
  xlsx::Export x;
  if (!x.open(q.path) || !x.useSheet(q.sheetName)) {
    *error = x.error();
    return false;
  }
  titleRow(x, 0, n, q.title, titleStyle(18, xlsx::Align::Center), 24);
  titleRow(x, 1, n, q.title2, titleStyle(12, xlsx::Align::Center), 16.5);

  xlsx::Style base;
  base.setBorder(1);
  base.fontSize = 10.5;
  // fitted widths: a wide (CJK) character counts two, at the table's font size
  std::vector<double> width(size_t(n), 0);
  const int rows = g.Rows();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < n; ++c) {
      QString t = g.cellText(r, c);
      // Appended before measuring, so the fitted width includes it; the default column -1 matches
      // nothing.
      if (c == q.appendToColumn) t += q.appendText;
      double w = 0;
      for (QChar ch : t) w += ch.unicode() >= 0x2E80 ? 2 : 1;
      width[size_t(c)] = std::max(width[size_t(c)], w);
      xlsx::Style s = base;
      s.italic = g.CellFontItalic(r, c);
      // An invalid colour means the cell has none of its own, and the style then keeps its default
      // fill.
      if (const QColor back = g.CellBackColor(r, c); back.isValid()) s.fill = back.rgb();
      x.text(r + 2, c, t, s);
    }
  }
  // Runs after all rows, when the widest text of each column is known. A count of 20 gives 20 *
  // 10.5 / 11 + 1.5, about 20.6; 255 is the widest column Excel accepts. Columns without any text
  // are left at their default width.
  for (int c = 0; c < n; ++c)
    if (width[size_t(c)] > 0) x.setColumn(c, std::min(255.0, width[size_t(c)] * 10.5 / 11 + 1.5));
  return finish(x, error);
}
