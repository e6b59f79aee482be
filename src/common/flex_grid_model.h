#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "common/flex_grid.h"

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

// The rows of one part of the grid, fixed or scrolling. The texts of the scrolling part are
// the very vector a fill hands over; a row's cells may be fewer than Cols (missing = empty).
struct RowPart {
  std::vector<QStringList> cells;
  std::vector<std::unique_ptr<RowExtra>> extra;  // empty, or one entry per row

  int size() const { return int(cells.size()); }
  void resize(int n) {
    cells.resize(n);
    if (!extra.empty()) extra.resize(n);
  }
  const RowExtra* extraAt(int i) const { return i < int(extra.size()) ? extra[i].get() : nullptr; }
  RowExtra& extraFor(int i) {
    if (extra.size() < cells.size()) extra.resize(cells.size());
    if (!extra[i]) extra[i] = std::make_unique<RowExtra>();
    return *extra[i];
  }
  void insert(int i, QStringList row, std::unique_ptr<RowExtra> x = {}) {
    cells.insert(cells.begin() + i, std::move(row));
    if (!extra.empty() || x) {
      extra.resize(cells.size() - 1);
      extra.insert(extra.begin() + i, std::move(x));
    }
  }
  void erase(int i) {
    cells.erase(cells.begin() + i);
    if (i < int(extra.size())) extra.erase(extra.begin() + i);
  }
  std::unique_ptr<RowExtra> takeExtra(int i) { return i < int(extra.size()) ? std::move(extra[i]) : nullptr; }
};

inline const QString& emptyText() {
  static const QString e;
  return e;
}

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

  const QString& cell(int r, int c) const {
    if (r < 0 || c < 0 || r >= totalRows() || c >= cols) return flexgrid::emptyText();
    const QStringList& cells = part(r).cells[r];
    return c < cells.size() ? cells[c] : flexgrid::emptyText();
  }
  QStringList* rowCells(int r) {
    if (r < 0 || r >= totalRows()) return nullptr;
    return &part(r).cells[r];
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
