#include "common/flex_grid.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "common/flex_grid_model.h"
#include "common/flex_grid_paint.h"
#include "common/twips.h"

using namespace flexgrid;

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), model_(new FlexGridModel) {
  model_->setParent(this);
  setModel(model_);
  setItemDelegate(new FlexTextDelegate(this));
  setShowGrid(false);  // the delegates draw the lines
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setCornerButtonEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  applyLook();
  QHeaderView* h = horizontalHeader();
  h->setSectionsClickable(false);  // a header press only makes its column current (below)
  h->setHighlightSections(false);
  h->setMinimumSectionSize(1);
  h->setDefaultSectionSize(twips::toPx(kDefaultColWidthTw));
  h->setStretchLastSection(false);
  h->viewport()->installEventFilter(this);
  widthTw_.assign(model_->cols, kDefaultColWidthTw);
  numberPx_.assign(model_->cols, 0);

  connect(model_, &QAbstractItemModel::modelReset, this, &FlexGrid::afterReset);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { onViewCurrentChanged(current); });
  // A user drag of a column border changes the width that ColWidth reports.
  connect(h, &QHeaderView::sectionResized, this, [this](int c, int, int px) {
    if (!applyingWidth_ && c >= 0 && c < int(widthTw_.size()) && px != shownPx(c)) {
      widthTw_[c] = twips::fromPx(px);
      numberPx_[c] = 0;  // the user's width holds until the next number that needs more
    }
  });
  applyColumnLayout();
}

FlexGrid::~FlexGrid() = default;

void FlexGrid::applyLook() {
  model_->fixedBack = palette().color(QPalette::Button);
  model_->plainFont = font();
  model_->boldFont = font();
  model_->boldFont.setBold(true);
  verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 4, 16));
  // the item view's text margins on both sides and the grid line
  cellPaddingPx_ = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
  numberAdvance_[0].clear();
  numberAdvance_[1].clear();
}

void FlexGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) applyLook();
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    if (event->type() == QEvent::StyleChange) applyLook();
    std::fill(numberPx_.begin(), numberPx_.end(), 0);
    measureNumbers(model_->fixedRows(), Rows());
    applyColumnLayout();
  }
}

int FlexGrid::Rows() const { return model_->totalRows(); }
int FlexGrid::Cols() const { return model_->cols; }
int FlexGrid::FixedRows() const { return model_->fixedRows(); }
int FlexGrid::FixedCols() const { return model_->fixedCols; }

void FlexGrid::setRows(int n) {
  mergesChanged();
  n = std::max(n, model_->fixedRows());
  model_->setRowCount(n);
  if (n == model_->fixedRows()) forgetNumbers();
  if (row_ >= n) {
    row_ = n - 1;
    syncViewCurrent();
  }
}

void FlexGrid::setCols(int n) {
  mergesChanged();
  n = std::max({n, model_->fixedCols, 1});
  if (n == model_->cols) return;
  widthTw_.resize(n, kDefaultColWidthTw);
  numberPx_.resize(n, 0);
  if (int(mergeCol_.size()) > n) mergeCol_.resize(size_t(n));
  model_->setCols(n);
}

void FlexGrid::setFixedRows(int n) {
  mergesChanged();
  n = std::clamp(n, 0, 1);
  if (n == model_->fixedRows()) return;
  model_->setFixedRows(n);
  std::fill(numberPx_.begin(), numberPx_.end(), 0);
  measureNumbers(model_->fixedRows(), Rows());
  applyColumnLayout();
}

void FlexGrid::setFixedCols(int n) {
  n = std::clamp(n, 0, model_->cols);
  if (n == model_->fixedCols) return;
  model_->beginResetModel();
  model_->fixedCols = n;
  model_->endResetModel();
}

QString FlexGrid::TextMatrix(int r, int c) const { return model_->text(r, c); }

QString FlexGrid::cellText(int r, int c) const { return model_->text(r, c); }

QStringView FlexGrid::cellView(int r, int c) const { return model_->cell(r, c); }

void FlexGrid::forEachText(int c, const std::function<void(int r, QStringView text)>& fn) const {
  if (c < 0 || c >= Cols()) return;
  const int fixedRows = model_->fixedRows();
  for (int r = 0; r < fixedRows; ++r)
    if (const QStringView t = model_->cell(r, c); !t.isEmpty()) fn(r, t);
  const FlexGridRows& fill = model_->fill;
  const bool inFill = c < model_->fillCols;
  if (inFill && fill.late(c)) fill.writeLate();
  const std::vector<RowCells>& rows = model_->body.rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowCells& row = rows[i];
    QStringView t;
    if (row.fill >= 0)
      t = inFill ? fill.text(fill.rowSpans(row.fill)[c]) : QStringView();
    else if (c < row.own.size())
      t = row.own[c];
    if (!t.isEmpty()) fn(int(i) + fixedRows, t);
  }
}

void FlexGrid::setTextMatrix(int r, int c, const QString& text) {
  if (r < 0 || c < 0 || r >= Rows() || c >= Cols()) return;
  mergesChanged();
  QStringList& cells = *model_->ownCells(r);
  if (cells.size() <= c) {
    if (text.isEmpty()) return;
    cells.resize(Cols());  // the whole row at once: cell-by-cell fills grow it once
  }
  cells[c] = text;
  if (redraw_) model_->cellChanged(r, c);
  widenForCell(r, c);
}

void FlexGrid::setRow(int r) {
  if (r < 0 || r >= Rows() || r == row_) return;
  row_ = r;
  syncViewCurrent();
}

void FlexGrid::setCol(int c) {
  if (c < 0 || c >= Cols() || c == col_) return;
  col_ = c;
  syncViewCurrent();
}

int FlexGrid::ColWidth(int c) const {
  if (c < 0 || c >= int(widthTw_.size()) || widthTw_[c] == 0) return 0;
  return std::max(widthTw_[c], twips::fromPx(numberPx_[c]));
}

void FlexGrid::setHeader(const std::vector<std::pair<QString, int>>& columns) {
  setCols(int(columns.size()));
  setRows(1);
  for (int c = 0; c < int(columns.size()); ++c) {
    setTextMatrix(0, c, columns[size_t(c)].first);
    setColWidth(c, columns[size_t(c)].second);
  }
}

void FlexGrid::setColWidth(int c, int twips) {
  if (c < 0 || c >= Cols()) return;
  widthTw_[c] = std::max(twips, 0);
  applyColumn(c);
}

int FlexGrid::RowHeight(int r) const {
  if (r < 0 || r >= Rows()) return 0;
  if (r < model_->fixedRows()) return twips::fromPx(headerPx());
  return twips::fromPx(rowHeight(r - model_->fixedRows()));
}

void FlexGrid::setRowHeight(int r, int tw) {
  if (r < 0 || r >= Rows()) return;
  const int px = std::max(twips::toPx(tw), 0);
  if (r < model_->fixedRows())
    horizontalHeader()->setFixedHeight(px);
  else
    QTableView::setRowHeight(r - model_->fixedRows(), px);
}

int FlexGrid::ColAlignment(int c) const { return c >= 0 && c < Cols() ? model_->colAlign[c] : FlexAlign::General; }

void FlexGrid::setColAlignment(int c, int code) {
  if (c < 0 || c >= Cols()) return;
  model_->colAlign[c] = code;
  if (model_->rowCount() > 0)
    emit model_->dataChanged(model_->index(0, c), model_->index(model_->rowCount() - 1, c), {Qt::TextAlignmentRole});
}

int FlexGrid::FixedAlignment(int c) const {
  return c >= 0 && c < Cols() ? model_->fixedAlign[c] : FlexAlign::LeftCenter;
}

void FlexGrid::setFixedAlignment(int c, int code) {
  if (c < 0 || c >= Cols()) return;
  model_->fixedAlign[c] = code;
  emit model_->headerDataChanged(Qt::Horizontal, c, c);
  if (c < model_->fixedCols && model_->rowCount() > 0)
    emit model_->dataChanged(model_->index(0, c), model_->index(model_->rowCount() - 1, c), {Qt::TextAlignmentRole});
}

QVariant FlexGrid::RowData(int r) const {
  const RowExtra* x = model_->extra(r);
  return x ? x->data : QVariant();
}

void FlexGrid::setRowData(int r, const QVariant& data) {
  if (r >= 0 && r < Rows() && (data.isValid() || model_->extra(r))) model_->extraFor(r).data = data;
}

QColor FlexGrid::CellBackColor(int r, int c) const {
  const CellStyle* s = model_->style(r, c);
  return s ? s->back : QColor();
}

void FlexGrid::setCellBackColor(int r, int c, const QColor& color) {
  if (r < 0 || c < 0 || r >= Rows() || c >= Cols()) return;
  model_->styleForWrite(r, c)->back = color;
  if (redraw_) model_->cellChanged(r, c);
}

QColor FlexGrid::CellForeColor(int r, int c) const {
  const CellStyle* s = model_->style(r, c);
  return s ? s->fore : QColor();
}

void FlexGrid::setCellForeColor(int r, int c, const QColor& color) {
  if (r < 0 || c < 0 || r >= Rows() || c >= Cols()) return;
  model_->styleForWrite(r, c)->fore = color;
  if (redraw_) model_->cellChanged(r, c);
}

bool FlexGrid::CellFontBold(int r, int c) const {
  const CellStyle* s = model_->style(r, c);
  return s && s->bold;
}

void FlexGrid::setCellFontBold(int r, int c, bool bold) {
  if (r < 0 || c < 0 || r >= Rows() || c >= Cols()) return;
  model_->styleForWrite(r, c)->bold = bold;
  if (redraw_) model_->cellChanged(r, c);
  if (bold) widenForCell(r, c);
}

bool FlexGrid::CellFontItalic(int r, int c) const {
  const CellStyle* s = model_->style(r, c);
  return s && s->italic;
}

void FlexGrid::setCellFontItalic(int r, int c, bool italic) {
  if (r < 0 || c < 0 || r >= Rows() || c >= Cols()) return;
  model_->styleForWrite(r, c)->italic = italic;
  if (redraw_) model_->cellChanged(r, c);
}

void FlexGrid::Clear() {
  mergesChanged();
  model_->beginResetModel();
  for (RowPart* p : {&model_->head, &model_->body}) {
    for (RowCells& row : p->rows) row = RowCells();
    p->extra.clear();
  }
  model_->fill.clear(0);
  model_->fillInUse = false;
  std::fill(numberPx_.begin(), numberPx_.end(), 0);
  model_->endResetModel();
}

void FlexGrid::AddItem(const QString& text, int index) {
  mergesChanged();
  const int fixedRows = model_->fixedRows();
  const int at = index < fixedRows || index > Rows() ? Rows() : index;
  QStringList cells = text.split(u'\t');
  if (cells.size() > Cols()) cells.resize(Cols());
  model_->beginInsertRows({}, at - fixedRows, at - fixedRows);
  model_->body.insert(at - fixedRows, RowCells{std::move(cells)});
  model_->endInsertRows();
  if (measureNumbers(at, at + 1)) applyColumnLayout();
}

void FlexGrid::RemoveItem(int r) {
  mergesChanged();
  const int fixedRows = model_->fixedRows();
  if (r < fixedRows || r >= Rows()) return;
  model_->beginRemoveRows({}, r - fixedRows, r - fixedRows);
  model_->body.erase(r - fixedRows);
  model_->dropUnusedFill();
  model_->endRemoveRows();
  if (row_ >= Rows()) {
    row_ = Rows() - 1;
    syncViewCurrent();
  }
}

void FlexGrid::setDataRows(std::vector<QStringList>&& rows) {
  mergesChanged();
  // The rows are taken over as they are: a fill costs no copy of its texts.
  const int cols = Cols();
  for (QStringList& cells : rows)
    if (cells.size() > cols) cells.resize(cols);
  model_->beginResetModel();
  model_->fill = FlexGridRows();
  model_->fillInUse = false;
  model_->body.rows.clear();
  model_->body.rows.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) model_->body.rows[i].own = std::move(rows[i]);
  model_->body.extra.clear();
  // a whole new fill: the widths set come back, widened again for its own numbers
  std::fill(numberPx_.begin(), numberPx_.end(), 0);
  measureNumbers(model_->fixedRows(), Rows());
  model_->endResetModel();
  rows = {};
}

void FlexGrid::NumberMeter::row(const FlexGridRows& rows, int r) {
  const int cols = std::min(rows.cols(), grid_->Cols());
  if (r == 0 || int(px_.size()) != cols) {
    px_.assign(size_t(cols), 0);
    rows_ = 0;
    // a hidden column shows no number: only the others are read (a shown column whose late
    // cells may hold numbers is read when the grid takes the fill, once written)
    shown_.clear();
    for (int c = 0; c < cols; ++c)
      if (grid_->widthTw_[size_t(c)] != 0 && !rows.numbersLate(c) && c != rowNumbers_) shown_.push_back(c);
  }
  // a text shared down a column is measured in the row that wrote it
  ++rows_;
  const FlexGridRows::Span* spans = rows.rowSpans(r);
  const quint32 written = rows.firstCharOf(r);
  for (const int c : shown_) {
    const FlexGridRows::Span s = spans[c];
    if (!s.size || s.start < written) continue;
    const QStringView text = rows.text(s);
    if (startsLikeNumber(text)) px_[size_t(c)] = std::max(px_[size_t(c)], grid_->numberCellPx(text, false));
  }
}

void FlexGrid::setDataRows(FlexGridRows&& rows, const NumberMeter& measured) {
  if (measured.grid_ != this || measured.rows_ != rows.rows()) return setDataRows(std::move(rows));
  // a column shown since it was measured has not been read, nor one whose numbers are still to
  // be written
  for (int c = 0; c < std::min(Cols(), int(measured.px_.size())); ++c)
    if (widthTw_[size_t(c)] != 0 && c != measured.rowNumbers_ &&
        (!std::binary_search(measured.shown_.begin(), measured.shown_.end(), c) || rows.numbersLate(c)))
      return setDataRows(std::move(rows));
  const int n = rows.rows();
  mergesChanged();
  model_->beginResetModel();
  model_->takeFill(std::move(rows));
  // a new fill has no cell in bold: the meter's plain widths are the fill's
  for (int c = 0; c < Cols(); ++c)
    numberPx_[size_t(c)] = widthTw_[size_t(c)] != 0 && c < int(measured.px_.size()) ? measured.px_[size_t(c)] : 0;
  if (const int c = measured.rowNumbers_; c >= 0 && c < std::min(Cols(), int(measured.px_.size())) && widthTw_[c])
    numberPx_[size_t(c)] = rowNumbersPx(n);
  model_->endResetModel();
}

FlexGridRows FlexGrid::recycledRows(int cols) {
  FlexGridRows rows(cols);
  if (!model_->fillInUse) {
    std::swap(rows, model_->fill);
    rows.clear(cols);
  }
  return rows;
}

void FlexGrid::setDataRows(FlexGridRows&& rows) {
  mergesChanged();
  model_->beginResetModel();
  model_->takeFill(std::move(rows));
  std::fill(numberPx_.begin(), numberPx_.end(), 0);
  measureNumbers(model_->fixedRows(), Rows());
  model_->endResetModel();
}

void FlexGrid::appendDataRows(std::vector<QStringList>&& rows) {
  mergesChanged();
  if (rows.empty()) return;
  const int cols = Cols();
  const int old = model_->body.size();
  model_->beginInsertRows({}, old, old + int(rows.size()) - 1);
  model_->body.rows.reserve(old + rows.size());
  for (QStringList& cells : rows) {
    if (cells.size() > cols) cells.resize(cols);
    model_->body.rows.push_back(RowCells{std::move(cells)});
  }
  if (!model_->body.extra.empty()) model_->body.extra.resize(model_->body.rows.size());
  model_->endInsertRows();
  rows = {};
  if (measureNumbers(old + model_->fixedRows(), Rows())) applyColumnLayout();
}

void FlexGrid::setSort(int code) {
  mergesChanged();
  switch (code) {
    case FlexSort::GenericAscending:
    case FlexSort::GenericDescending:
    case FlexSort::StringAscending:
    case FlexSort::StringDescending:
      model_->sortRows(col_, code);
      break;
    default:
      break;
  }
}

void FlexGrid::setRedraw(bool on) {
  if (on == redraw_) return;
  redraw_ = on;
  if (!on) {
    // Changes go unannounced until Redraw comes back; then the view rebuilds once.
    setUpdatesEnabled(false);
    model_->blockSignals(true);
    return;
  }
  model_->blockSignals(false);
  const int v = verticalScrollBar()->value(), hz = horizontalScrollBar()->value();
  model_->resetNow();
  // laid out now rather than by the view's timer after the first paint, which would paint the
  // whole grid a second time
  executeDelayedItemsLayout();
  verticalScrollBar()->setValue(v);
  horizontalScrollBar()->setValue(hz);
  setUpdatesEnabled(true);
}

void FlexGrid::setMergeCol(int c, bool on) {
  if (c < 0 || c >= Cols()) return;
  if (int(mergeCol_.size()) < Cols()) mergeCol_.resize(size_t(Cols()), false);
  mergeCol_[size_t(c)] = on;
  mergesChanged();
  const bool any = std::find(mergeCol_.begin(), mergeCol_.end(), true) != mergeCol_.end();
  auto* merging = dynamic_cast<FlexMergeDelegate*>(itemDelegate());
  if (any && !merging) {
    setItemDelegate(new FlexMergeDelegate(this));
  } else if (!any && merging) {
    setItemDelegate(new FlexTextDelegate(this));
    merging->deleteLater();
  }
  viewport()->update();
}

bool FlexGrid::MergeCol(int c) const {
  return c >= 0 && c < int(mergeCol_.size()) && c < Cols() && mergeCol_[size_t(c)];
}

void FlexGrid::computeMerges() const {
  if (!mergeDirty_) return;
  mergeDirty_ = false;
  const int n = model_->body.size();
  const int fixedRows = model_->fixedRows();
  mergeNext_.assign(size_t(Cols()), {});
  for (int c = 0; c < Cols(); ++c) {
    if (!MergeCol(c)) continue;
    std::vector<quint8>& next = mergeNext_[size_t(c)];
    next.assign(size_t(std::max(n, 0)), 0);
    const std::vector<quint8>* left = MergeCol(c - 1) ? &mergeNext_[size_t(c - 1)] : nullptr;
    for (int i = 0; i + 1 < n; ++i) {
      if (left && !(*left)[size_t(i)]) continue;
      const QStringView a = model_->cell(i + fixedRows, c);
      if (!a.isEmpty() && a == model_->cell(i + 1 + fixedRows, c)) next[size_t(i)] = 1;
    }
  }
  // the first row of each run, so that a run is found without walking it (a category merged
  // down a long list is painted a cell at a time)
  mergeStarts_.assign(size_t(Cols()), {});
  for (int c = 0; c < Cols(); ++c) {
    if (!MergeCol(c)) continue;
    const std::vector<quint8>& next = mergeNext_[size_t(c)];
    std::vector<int>& starts = mergeStarts_[size_t(c)];
    for (int i = 0; i < n; ++i)
      if (i == 0 || !next[size_t(i - 1)]) starts.push_back(i);
  }
}

std::pair<int, int> FlexGrid::MergedRange(int r, int c) const {
  const int fixedRows = model_->fixedRows();
  if (!MergeCol(c) || r < fixedRows || r >= Rows()) return {r, r};
  computeMerges();
  const std::vector<int>& starts = mergeStarts_[size_t(c)];
  const int rows = int(mergeNext_[size_t(c)].size());  // the body rows the runs were found in
  const int i = r - fixedRows;
  const auto next = std::upper_bound(starts.begin(), starts.end(), i);
  if (i >= rows || next == starts.begin()) return {r, r};
  const int first = *(next - 1);
  const int last = next == starts.end() ? rows - 1 : *next - 1;
  return {first + fixedRows, last + fixedRows};
}

int FlexGrid::TopRow() const {
  const int r = rowAt(0);
  return r < 0 ? model_->fixedRows() : r + model_->fixedRows();
}

void FlexGrid::setTopRow(int r) {
  if (r < model_->fixedRows() || r >= Rows()) return;
  scrollTo(model_->index(r - model_->fixedRows(), std::max(columnAt(0), 0)), QAbstractItemView::PositionAtTop);
}

int FlexGrid::LeftCol() const {
  const int c = columnAt(0);
  return c < 0 ? 0 : c;
}

void FlexGrid::setRowSelection(bool on) {
  rowSelection_ = on;
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  syncViewCurrent();
}

void FlexGrid::applyColumnLayout() {
  for (int c = 0; c < Cols(); ++c) applyColumn(c);
}

void FlexGrid::applyColumn(int c) {
  // Unannounced while the view is to be reset or is being reset: the reset lays it out and
  // repaints it whole anyway, and the view's answer to a resized column is a timer that would
  // paint the grid a second time.
  const QSignalBlocker quiet(redraw_ && !resetting_ ? nullptr : horizontalHeader());
  applyingWidth_ = true;
  if (widthTw_[c] == 0) {
    setColumnHidden(c, true);
  } else {
    setColumnHidden(c, false);
    setColumnWidth(c, shownPx(c));
  }
  applyingWidth_ = false;
}

int FlexGrid::shownPx(int c) const {
  return widthTw_[c] == 0 ? 0 : std::max({twips::toPx(widthTw_[c]), numberPx_[c], 1});
}

namespace {
// std::ceil of a sum of advances (never negative, far below 2^24): without SSE4.1 ceil is a call
// into the C library, once per number of a long list
inline int ceilPx(float w) {
  const int i = int(w);
  return i + (float(i) < w ? 1 : 0);
}
}  // namespace

int FlexGrid::numberCellPx(QStringView text, bool bold) {
  if (text.isEmpty()) return 0;
  const QFont& font = bold ? model_->boldFont : model_->plainFont;
  std::vector<float>& advance = numberAdvance_[bold ? 1 : 0];
  if (advance.empty()) {
    // a number is made of a few ASCII characters: their advances once, the sum per cell
    const QFontMetricsF fm(font);
    advance.resize(128);
    for (int ch = 0; ch < 128; ++ch) advance[size_t(ch)] = float(fm.horizontalAdvance(QChar(ch)));
  }
  // A plain number (a sign, digits, one point) is read and summed in one pass; a text with
  // anything else but blanks is no number, one with blanks goes the general way.
  float w = 0;
  const char16_t* p = text.utf16();
  const qsizetype n = text.size();
  const float* adv = advance.data();
  qsizetype i = 0;
  if (p[0] == u'-' || p[0] == u'+') w += adv[p[i++]];
  bool digits = false, point = false;
  for (; i < n; ++i) {
    const char16_t ch = p[i];
    if (char16_t(ch - u'0') <= 9) {
      digits = true;
    } else if (ch == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    w += adv[ch];
  }
  if (i == n) return digits ? ceilPx(w) + cellPaddingPx_ : 0;
  if (!QChar(p[i]).isSpace()) return 0;
  if (!readsAsNumber(text)) return 0;
  w = 0;
  for (QChar ch : text) {
    if (ch.unicode() >= 128) return QFontMetrics(font).horizontalAdvance(text.toString()) + cellPaddingPx_;
    w += advance[ch.unicode()];
  }
  return ceilPx(w) + cellPaddingPx_;
}

int FlexGrid::rowNumbersPx(int n) {
  if (n <= 0) return 0;
  numberCellPx(u"0", false);  // the advances known
  const std::vector<float>& advance = numberAdvance_[0];
  const bool even =
      std::all_of(advance.begin() + '1', advance.begin() + '9' + 1, [&](float a) { return a == advance[size_t('0')]; });
  // digits of one width: a number is as wide as any other of its length, and a longer one is wider
  if (even) return numberCellPx(QString::number(n), false);
  int widest = 0;
  for (int k = 1; k <= n; ++k) widest = std::max(widest, numberCellPx(QString::number(k), false));
  return widest;
}

bool FlexGrid::measureCell(int r, int c, QStringView text) {
  // the common cases cheaply: no text, a hidden column, a text that starts like no number
  if (widthTw_[c] == 0 || !startsLikeNumber(text)) return false;
  const CellStyle* st = model_->style(r, c);
  const int px = numberCellPx(text, st && st->bold);
  if (px <= numberPx_[c]) return false;
  numberPx_[c] = px;
  return true;
}

bool FlexGrid::measureNumbers(int first, int end) {
  first = std::max(first, model_->fixedRows());
  end = std::min(end, Rows());
  // hidden columns show no number: only the others are read
  std::vector<int> shown;
  for (int c = 0; c < Cols(); ++c)
    if (widthTw_[c] != 0) shown.push_back(c);
  bool grew = false;
  const int fixedRows = model_->fixedRows();
  const FlexGridRows& fill = model_->fill;
  for (int c : shown)
    if (c < model_->fillCols && fill.numbersLate(c)) fill.writeLate();
  SeenSpans seen(model_->fillCols, end - first);
  for (int r = first; r < end; ++r) {
    const RowCells& row = model_->body.rows[size_t(r - fixedRows)];
    if (row.fill < 0) {
      for (int c : shown) grew |= measureCell(r, c, model_->cell(r, c));
      continue;
    }
    // a fill's row straight from its spans: most cells start like no number and are passed over,
    // and a text shared down the column is measured once where it is not in bold
    const FlexGridRows::Span* spans = fill.rowSpans(row.fill);
    const bool plain = !model_->extra(r);  // no cell of the row in bold
    for (int c : shown) {
      if (c >= model_->fillCols) break;
      if (!plain) {
        grew |= measureCell(r, c, fill.text(spans[c]));
        continue;
      }
      // no cell of the row has a style: its numbers are measured in the plain font
      if (!spans[c].size || seen.again(c, spans[c])) continue;
      const QStringView text = fill.text(spans[c]);
      if (!startsLikeNumber(text)) continue;
      const int px = numberCellPx(text, false);
      if (px > numberPx_[c]) numberPx_[c] = px, grew = true;
    }
  }
  return grew;
}

void FlexGrid::widenForCell(int r, int c) {
  if (r < model_->fixedRows() || c >= int(numberPx_.size())) return;
  const int before = shownPx(c);
  if (measureCell(r, c, model_->cell(r, c)) && shownPx(c) != before) applyColumn(c);
}

void FlexGrid::forgetNumbers() {
  for (int c = 0; c < Cols(); ++c) {
    if (numberPx_[c] == 0) continue;
    numberPx_[c] = 0;
    applyColumn(c);
  }
}

void FlexGrid::afterReset() {
  // A reset may give the header back its default sections: put the widths on again.
  horizontalHeader()->setVisible(model_->fixedRows() > 0);
  resetting_ = true;
  applyColumnLayout();
  resetting_ = false;
  if (row_ >= Rows()) row_ = Rows() - 1;
  if (col_ >= Cols()) col_ = Cols() - 1;
  syncViewCurrent();
}

void FlexGrid::syncViewCurrent() {
  if (syncing_) return;
  syncing_ = true;
  if (row_ >= model_->fixedRows() && row_ < Rows() && col_ >= 0 && col_ < Cols()) {
    const QModelIndex idx = model_->index(row_ - model_->fixedRows(), col_);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (rowSelection_) flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(idx, flags);
  }
  syncing_ = false;
}

void FlexGrid::onViewCurrentChanged(const QModelIndex& current) {
  if (syncing_ || !current.isValid()) return;
  const int r = current.row() + model_->fixedRows(), c = current.column();
  if (r == row_ && c == col_) return;
  row_ = r;
  col_ = c;
  emit rowColChanged();
}

int FlexGrid::headerPx() const {
  if (model_->fixedRows() == 0) return 0;
  // the height the view gives its header, whether it has been laid out yet or not
  const QHeaderView* h = horizontalHeader();
  return qBound(h->minimumHeight(), h->sizeHint().height(), h->maximumHeight());
}

// kind: 0 press, 1 release, 2 double click
void FlexGrid::reportMouse(QMouseEvent* e, bool inHeader, int kind) {
  const QPoint p = e->position().toPoint();
  const int col = inHeader ? horizontalHeader()->logicalIndexAt(p.x()) : columnAt(p.x());
  int row = -1;
  if (inHeader) {
    row = 0;
  } else if (int vr = rowAt(p.y()); vr >= 0) {
    row = vr + model_->fixedRows();
  }
  mouseRow_ = row;
  mouseCol_ = col;
  const double x = twips::fromPx(p.x());
  const double y = twips::fromPx(p.y() + (inHeader ? 0 : headerPx()));
  if (kind == 0) {
    if (inHeader && col >= 0 && col != col_) {
      col_ = col;
      syncViewCurrent();
      emit rowColChanged();
    }
    pressed_ = true;
    emit mouseDown(e->button(), e->modifiers(), x, y);
  } else if (kind == 1) {
    emit mouseUp(e->button(), e->modifiers(), x, y);
    if (pressed_) emit gridClicked();
    pressed_ = false;
  } else {
    emit gridDoubleClicked();
  }
}

void FlexGrid::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  reportMouse(event, false, 0);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  reportMouse(event, false, 1);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  reportMouse(event, false, 2);
}

bool FlexGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader()->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        reportMouse(static_cast<QMouseEvent*>(event), true, 0);
        break;
      case QEvent::MouseButtonRelease:
        reportMouse(static_cast<QMouseEvent*>(event), true, 1);
        break;
      case QEvent::MouseButtonDblClick:
        reportMouse(static_cast<QMouseEvent*>(event), true, 2);
        break;
      default:
        break;
    }
  }
  return QTableView::eventFilter(watched, event);
}