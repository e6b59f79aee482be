#pragma once
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "common/flex_grid.h"

// An error that Add or Item passes back to its caller: the runtime's number, and the source
// and description with the place it went through appended.
struct SortColumnError {
  int number = 0;
  QString source;
  QString description;
};

// One sortable column: its grid sort codes, used alternately, and which column is sorted.
class cFlexGridSortColumn {
 public:
  bool IsSortable() const { return sortable_; }
  void setIsSortable(bool on) { sortable_ = on; }
  // Null (an empty variant) for none; otherwise the rows are sorted by that column instead.
  void setHiddenSortColumn(const QVariant& column) { hidden_ = column; }
  // The hidden sort column when there is one, else the entry's own column.
  int SortColumn() const;
  void setSortColumn(int column) { column_ = column; }
  void setDefaultSortOrder(int code) { default_ = code; }
  void setAlternateSortOrder(int code) { alternate_ = code; }
  // The code to sort by now: the default, then the alternate, then the default again…
  // 0 when not sortable. Reading it advances the alternation.
  int SortOrder();

 private:
  bool sortable_ = false;
  QVariant hidden_;
  int column_ = 0;
  int default_ = 0;
  int alternate_ = 0;
  int last_ = 0;
};

// The sortable columns of one grid. Windows: Clear, setGrid, Add each column; pass every
// mouse-down in the grid to MouseDown and call Sort on the click that follows.
class cColFlexGridSortColumn {
 public:
  struct Entry {
    QString key;  // the column number as decimal text
    std::unique_ptr<cFlexGridSortColumn> column;
  };

  int Count() const { return int(items_.size()); }
  // before/after: the key text or the 1-based position of an existing entry. A column that is
  // already in the set fails with the collection's duplicate-key error (457).
  bool Add(int sortCol, bool isSortable, int defaultSort, const QVariant& alternateSort = {},
           const QVariant& hiddenSortColumn = {}, const QVariant& before = {}, const QVariant& after = {},
           SortColumnError* error = nullptr);
  bool HasItem(const QVariant& key) const;
  // A text is a key, anything else a 1-based position; nullptr (and the error) when missing.
  cFlexGridSortColumn* Item(const QVariant& key, SortColumnError* error = nullptr) const;
  void Remove(const QVariant& key);  // a missing entry is ignored
  const std::vector<Entry>& Items() const { return items_; }
  void Clear() { items_.clear(); }
  // Removes `key`, then adds `item` as an entry sortable when `key` reads true, code 0 both ways.
  bool Replace(const QVariant& item, const QVariant& key, SortColumnError* error = nullptr);

  // The pointer position in twips, as the grid's mouseDown reports it.
  void MouseDown(double x, double y);
  // Sorts the grid by the entry of its current column after a press in the header row outside
  // column 0; otherwise, or when the column has no entry, nothing happens.
  void Sort();
  void setGrid(FlexGrid* grid) { grid_ = grid; }

 private:
  int indexOf(const QVariant& key, SortColumnError* error, const char* where) const;

  std::vector<Entry> items_;
  QPointer<FlexGrid> grid_;
  bool headerRow_ = false;
  bool firstColumn_ = false;
};
