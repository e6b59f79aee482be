/*
 * Sorts a grid by the column whose header was clicked. The collection holds one entry per column,
 * keyed by the column number as text. MouseDown has to run before Sort, because it records whether
 * the press hit the header row and whether it hit the first column; Sort then finds the entry of
 * the grid's current column and asks it for the column and order to use.
 */
#include "common/sort_columns.h"

#include "platform/prompt.h"

// A hidden column, when set, takes the place of the entry's own column as the sort key.
int cFlexGridSortColumn::SortColumn() const {
  return hidden_.isValid() && !hidden_.isNull() ? hidden_.toInt() : column_;
}

// Each call on a sortable column moves the toggle on, so ask once per sort: with default 1 and
// alternate 2, starting from 0, the answers run 1, 2, 1. A default of 0 gives 0 every time.
int cFlexGridSortColumn::SortOrder() {
  if (!sortable_) return 0;
  const int order = last_ != 0 && last_ == default_ ? alternate_ : default_;
  last_ = order;
  return order;
}

namespace {

constexpr int kInvalidArgument = 5;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDuplicateKey = 457;

// The error as passed on from a member: the place appended to its source and description.
SortColumnError raised(int number, const QString& description, const char* where) {
  const QString place = QStringLiteral("cColFlexGridSortColumn") + QLatin1String(where);
  SortColumnError e;
  e.number = number;
  e.source = Prompt::appTitle() + u'>' + place;
  e.description = description;
  if (!e.description.endsWith(u'.')) e.description += u'.';
  e.description += QStringLiteral("  In ") + place;
  return e;
}

bool isKeyText(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

}  // namespace

// Text is compared with the keys; anything else is a position counted from 1. So the text "3"
// finds column 3's entry, while the number 3 finds the third entry. The result counts from 0.
int cColFlexGridSortColumn::indexOf(const QVariant& key, SortColumnError* error, const char* where) const {
  if (isKeyText(key)) {
    const QString k = key.toString();
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].key == k) return int(i);
    if (error) *error = raised(kInvalidArgument, QStringLiteral("Invalid procedure call or argument"), where);
    return -1;
  }
  bool ok = false;
  const int pos = key.toInt(&ok);
  if (ok && pos >= 1 && pos <= Count()) return pos - 1;
  if (error) *error = raised(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"), where);
  return -1;
}

bool cColFlexGridSortColumn::Add(int sortCol, bool isSortable, int defaultSort, const QVariant& alternateSort,
                                 const QVariant& hiddenSortColumn, const QVariant& before, const QVariant& after,
                                 SortColumnError* error) {
  static const char* kWhere = "::Add()";
  const QString key = QString::number(sortCol);
  for (const Entry& e : items_)
    if (e.key == key) {
      if (error)
        *error = raised(kDuplicateKey,
                        QStringLiteral("This key is already associated with an element of this collection"), kWhere);
      return false;
    }
  // Goes to the end unless a place is given; `before` wins over `after`. With three entries, after
  // = 2 resolves to index 1 and inserts at 2, ahead of the third. An unknown place fails before
  // anything is changed.
  size_t at = items_.size();
  const bool hasBefore = before.isValid() && !before.isNull();
  const bool hasAfter = after.isValid() && !after.isNull();
  if (hasBefore || hasAfter) {
    const int i = indexOf(hasBefore ? before : after, error, kWhere);
    if (i < 0) return false;
    at = hasBefore ? size_t(i) : size_t(i) + 1;
  }
  auto column = std::make_unique<cFlexGridSortColumn>();
  column->setSortColumn(sortCol);
  column->setIsSortable(isSortable);
  column->setDefaultSortOrder(defaultSort);
  column->setAlternateSortOrder(alternateSort.isValid() && !alternateSort.isNull() ? alternateSort.toInt()
                                                                                   : defaultSort);
  column->setHiddenSortColumn(hiddenSortColumn);
  items_.insert(items_.begin() + at, Entry{key, std::move(column)});
  return true;
}

bool cColFlexGridSortColumn::HasItem(const QVariant& key) const { return indexOf(key, nullptr, "::Item()") >= 0; }

cFlexGridSortColumn* cColFlexGridSortColumn::Item(const QVariant& key, SortColumnError* error) const {
  const int i = indexOf(key, error, "::Item()");
  return i < 0 ? nullptr : items_[i].column.get();
}

// An unknown key is ignored silently. Later entries move up, so positions a caller kept no longer
// fit.
void cColFlexGridSortColumn::Remove(const QVariant& key) {
  const int i = indexOf(key, nullptr, "::Remove()");
  if (i >= 0) items_.erase(items_.begin() + i);
}

bool cColFlexGridSortColumn::Replace(const QVariant& item, const QVariant& key, SortColumnError* error) {
  Remove(key);
  return Add(item.toInt(), key.toBool(), 0, {}, {}, {}, {}, error);
}

void cColFlexGridSortColumn::MouseDown(double x, double y) {
  if (!grid_) return;
  // Both coordinates must be in the units of RowHeight and ColWidth.
  headerRow_ = y <= grid_->RowHeight(0);
  firstColumn_ = x < grid_->ColWidth(0);
}

void cColFlexGridSortColumn::Sort() {
  if (!grid_ || !headerRow_ || firstColumn_) return;
  // The entry of the clicked column, by its key: looking it up by position would pick another
  // column's entry as soon as the columns were not added as 1, 2, 3, … in order.
  cFlexGridSortColumn* entry = Item(QString::number(grid_->Col()));
  if (!entry) return;
  if (!entry->IsSortable()) {
    Prompt::show(QStringLiteral("Column is not sortable"), Prompt::Icon::Information);
    return;
  }
  // The sort may run on a hidden column, so the clicked one is kept and made current again
  // afterwards.
  const int clicked = grid_->Col();
  grid_->setCol(entry->SortColumn());
  grid_->setSort(entry->SortOrder());
  grid_->setCol(clicked);
}
