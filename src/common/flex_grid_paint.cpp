#include "common/flex_grid_paint.h"

#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <list>
#include <unordered_map>

#include "common/flex_grid.h"

namespace flexgrid {

// The texts of a grid laid out in their cells, kept from one paint to the next: a page repeats
// its departments, types and states down a column, and a scroll or a refill of the same list
// shows the same texts again. A text laid out costs a third of what its cell costs to paint.
class LaidOutTexts {
 public:
  struct Key {
    QString text;
    int width;
    int align;  // and direction
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept { return qHashMulti(0, k.text, k.width, k.align); }
  };
  struct Laid {
    std::unique_ptr<QTextLayout> layout;
    int height = 0;  // of its line, in whole pixels
  };

  // the text laid out on one line `width` wide
  const Laid& find(const QString& text, int width, const QTextOption& option, const QFont& font) {
    auto in = std::find_if(fonts_.begin(), fonts_.end(), [&](const Font& f) { return f.font == font; });
    if (in == fonts_.end()) {
      if (fonts_.size() >= 4) fonts_.pop_front();  // a grid shows two or three
      fonts_.emplace_back().font = font;
      in = std::prev(fonts_.end());
    }
    const Key key{text, width, int(option.alignment()) | int(option.textDirection()) << 16};
    if (const auto it = in->texts.find(key); it != in->texts.end()) return it->second;
    if (in->texts.size() >= kKept) in->texts.clear();
    Laid laid{std::make_unique<QTextLayout>(text, font), 0};
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);  // the glyphs shaped for the line are the ones drawn, not shaped again
    laid.layout->beginLayout();
    QTextLine line = laid.layout->createLine();
    if (line.isValid()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, 0));
      laid.height = int(line.height());
    }
    laid.layout->endLayout();
    return in->texts.emplace(key, std::move(laid)).first->second;
  }

 private:
  static constexpr size_t kKept = 2048;
  struct Font {
    QFont font;
    std::unordered_map<Key, Laid, KeyHash> texts;
  };
  std::list<Font> fonts_;
};

}  // namespace flexgrid

using flexgrid::LaidOutTexts;

namespace {

// Paints a plain cell (one line of text, colours, selection, focus) as the style does, its text
// laid out once: the style's own item drawing lays every text out three times (size, elision,
// drawing), which is most of what a page of a long list costs to paint. False, painting nothing,
// for any other cell.
bool paintPlainCell(QPainter* painter, const QStyleOptionViewItem& opt, const QWidget* view, LaidOutTexts& laid) {
  if (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration) ||
      opt.state & QStyle::State_Editing || opt.features & QStyleOptionViewItem::WrapText ||
      opt.textElideMode != Qt::ElideNone || opt.text.contains(QChar::LineSeparator) || opt.text.contains(u'\n'))
    return false;
  QStyle* style = view->style();
  painter->save();
  painter->setClipRect(opt.rect);
  // the style's panel is a fill of the background or the selection; without either it draws
  // nothing, but the style works out its outline colours for each call
  if (opt.backgroundBrush.style() != Qt::NoBrush || opt.state & QStyle::State_Selected)
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);
  QPalette::ColorGroup cg = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active)) cg = QPalette::Inactive;
  if (!opt.text.isEmpty()) {
    painter->setPen(
        opt.palette.color(cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // one line placed where the style places it: aligned by its whole-pixel height
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    const LaidOutTexts::Laid& text = laid.find(opt.text, textRect.width(), textOption, opt.font);
    const QPoint at = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment & Qt::AlignVertical_Mask,
                                          QSize(textRect.width(), text.height), textRect)
                          .topLeft();
    text.layout->draw(painter, at);
  }
  if (opt.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(opt);
    focus.rect = opt.rect;
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor =
        opt.palette.color(cg, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
  }
  painter->restore();
  return true;
}

// The grid lines of one cell, on its last column and (unless `bottom` is false) its last row of
// pixels, where the table view would draw them. Drawn cell by cell: the view's own lines run the
// height of the viewport, and the raster engine hands every fill that tall to its thread pool,
// which costs a page of the list more than its cells.
void paintCellLines(QPainter* painter, const QRect& cell, const QStyleOptionViewItem& opt, const QWidget* view,
                    bool bottom = true) {
  const int hint = view->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, view);
  const QColor line = QColor::fromRgba(static_cast<QRgb>(hint));
  // as fills of one pixel's width: the same pixels as a one-pixel pen's lines, without stroking them
  painter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), line);
  if (bottom) painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), line);
}

}  // namespace

FlexMergeDelegate::FlexMergeDelegate(FlexGrid* grid)
    : QStyledItemDelegate(grid), grid_(grid), laid_(std::make_unique<LaidOutTexts>()) {}

FlexMergeDelegate::~FlexMergeDelegate() = default;

void FlexMergeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int fixedRows = grid_->FixedRows();
  const int r = index.row() + fixedRows, c = index.column();
  const auto [first, last] = grid_->MergedRange(r, c);
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* view = grid_;
  QStyle* style = view->style();
  if (first == last) {
    if (!paintPlainCell(painter, opt, view, *laid_)) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
  } else {
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
    const int top = grid_->rowViewportPosition(first - fixedRows);
    const int bottom = grid_->rowViewportPosition(last - fixedRows) + grid_->rowHeight(last - fixedRows);
    const QRect run(option.rect.left(), top, option.rect.width(), bottom - top);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(opt.font);
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    painter->setPen(opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(run.adjusted(margin, 0, -margin, 0), int(opt.displayAlignment), text);
    painter->restore();
  }
  // the lines: right edge always, bottom edge unless the cell merges with the one below
  paintCellLines(painter, option.rect, opt, view, last == r);
}

FlexTextDelegate::FlexTextDelegate(QWidget* view)
    : QStyledItemDelegate(view), view_(view), laid_(std::make_unique<LaidOutTexts>()) {}

FlexTextDelegate::~FlexTextDelegate() = default;

void FlexTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem inside = option;
  inside.rect.adjust(0, 0, -1, -1);
  QStyleOptionViewItem opt = inside;
  initStyleOption(&opt, index);
  if (!paintPlainCell(painter, opt, view_, *laid_)) QStyledItemDelegate::paint(painter, inside, index);
  paintCellLines(painter, option.rect, opt, view_);
}
