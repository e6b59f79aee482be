#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "common/flex_grid.h"
#include "common/flex_grid_rows.h"

// The model behind FlexGrid: its rows, fixed and scrolling, with their formats, and the sort.
// Only flex_grid.cpp and flex_grid_model.cpp see it.

namespace flexgrid {

constexpr int kDefaultColWidthTw = 960;

struct CellStyle {
  QColor back, fore;
  bool bold = false, italic = false;
};

// What few rows carry besides their texts.
struct RowExtra {
  QVariant data;
  std::vector<CellStyle> styles;  // empty until a cell of the row gets a format
};

// A row of the grid: texts of its own, or (fill >= 0) a row of the fill the model keeps. A fill
// row gets texts of its own when one of its cells is set.
struct RowCells {
  QStringList own;  // may be fewer than Cols (missing = empty)
  int fill = -1;
};

// The rows of one part of the grid, fixed or scrolling.
struct RowPart {
  std::vector<RowCells> rows;
  std::vector<std::unique_ptr<RowExtra>> extra;  // empty, or one entry per row

  int size() const { return int(rows.size()); }
  void resize(int n) {
    rows.resize(n);
    if (!extra.empty()) extra.resize(n);
  }
  const RowExtra* extraAt(int i) const { return i < int(extra.size()) ? extra[i].get() : nullptr; }
  RowExtra& extraFor(int i) {
    if (extra.size() < rows.size()) extra.resize(rows.size());
    if (!extra[i]) extra[i] = std::make_unique<RowExtra>();
    return *extra[i];
  }
  void insert(int i, RowCells row, std::unique_ptr<RowExtra> x = {}) {
    rows.insert(rows.begin() + i, std::move(row));
    if (!extra.empty() || x) {
      extra.resize(rows.size() - 1);
      extra.insert(extra.begin() + i, std::move(x));
    }
  }
  void erase(int i) {
    rows.erase(rows.begin() + i);
    if (i < int(extra.size())) extra.erase(extra.begin() + i);
  }
  std::unique_ptr<RowExtra> takeExtra(int i) { return i < int(extra.size()) ? std::move(extra[i]) : nullptr; }
};

}  // namespace flexgrid

// The grid's rows, row 0 included; the view sees the rows below the fixed rows.
class FlexGridModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveRows;
  using QAbstractTableModel::endResetModel;

  flexgrid::RowPart head, body;  // head: the FixedRows rows (0 or 1); body: the rows below
  FlexGridRows fill;             // the texts of the body's fill rows
  int fillCols = 0;              // the fill's cells past this column are gone (the grid had fewer)
  bool fillInUse = false;        // rows may still read the fill
  int cols = 2;
  int fixedCols = 1;
  std::vector<int> colAlign = std::vector<int>(2, FlexAlign::General);
  std::vector<int> fixedAlign = std::vector<int>(2, FlexAlign::LeftCenter);
  QColor fixedBack;
  QFont boldFont, plainFont;

  FlexGridModel() {
    head.resize(1);
    body.resize(1);
  }

  int fixedRows() const { return head.size(); }
  int totalRows() const { return head.size() + body.size(); }
  // The part that holds grid row r, and r's place in it.
  const flexgrid::RowPart& part(int& r) const {
    if (r < head.size()) return head;
    r -= head.size();
    return body;
  }
  flexgrid::RowPart& part(int& r) { return const_cast<flexgrid::RowPart&>(std::as_const(*this).part(r)); }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : body.size(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols; }

  // Valid until the grid changes.
  QStringView cell(int r, int c) const {
    if (r < 0 || c < 0 || r >= totalRows() || c >= cols) return {};
    const flexgrid::RowCells& row = part(r).rows[r];
    if (row.fill >= 0) return c < fillCols ? fill.at(row.fill, c) : QStringView();
    return c < row.own.size() ? QStringView(row.own[c]) : QStringView();
  }
  // A copy that shares the text where the row holds it as a QString.
  QString text(int r, int c) const {
    if (r < 0 || c < 0 || r >= totalRows() || c >= cols) return {};
    const flexgrid::RowCells& row = part(r).rows[r];
    if (row.fill >= 0) return c < fillCols ? fill.at(row.fill, c).toString() : QString();
    return c < row.own.size() ? row.own[c] : QString();
  }
  // The row's own texts, taken out of the fill first; nullptr outside the grid.
  QStringList* ownCells(int r) {
    if (r < 0 || r >= totalRows()) return nullptr;
    flexgrid::RowCells& row = part(r).rows[r];
    if (row.fill >= 0) {
      row.own = fill.rowTexts(row.fill);
      if (row.own.size() > fillCols) row.own.resize(fillCols);
      row.fill = -1;
    }
    return &row.own;
  }
  // A fill's rows below the fixed rows, replacing them.
  void takeFill(FlexGridRows&& rows);
  // When no row uses the fill any more, its rows are gone; its buffers stay for the next fill
  // (FlexGrid::recycledRows).
  void dropUnusedFill() {
    if (body.rows.empty()) {
      fill.clear(0);
      fillInUse = false;
    }
  }
  const flexgrid::RowExtra* extra(int r) const {
    if (r < 0 || r >= totalRows()) return nullptr;
    const flexgrid::RowPart& p = part(r);
    return p.extraAt(r);
  }
  flexgrid::RowExtra& extraFor(int r) {
    flexgrid::RowPart& p = part(r);
    return p.extraFor(r);
  }
  const flexgrid::CellStyle* style(int r, int c) const {
    const flexgrid::RowExtra* x = extra(r);
    if (!x || c < 0 || c >= int(x->styles.size())) return nullptr;
    return &x->styles[c];
  }
  flexgrid::CellStyle* styleForWrite(int r, int c) {
    auto& s = extraFor(r).styles;
    if (int(s.size()) < cols) s.resize(cols);
    return &s[c];
  }

  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  void resetNow() {
    beginResetModel();
    endResetModel();
  }
  void cellChanged(int r, int c) {
    if (r < fixedRows())
      emit headerDataChanged(Qt::Horizontal, c, c);
    else
      emit dataChanged(index(r - fixedRows(), c), index(r - fixedRows(), c));
  }

  void setCols(int n);
  void setRowCount(int n);
  void setFixedRows(int n);
  void sortRows(int col, int code);
};
