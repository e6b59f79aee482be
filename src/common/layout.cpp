#include "common/layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "common/flex_grid.h"
#include "common/twips.h"

namespace {

QMdiArea* mainMdiArea() {
  QMdiArea* fallback = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* mw = qobject_cast<QMainWindow*>(w);
    if (!mw) continue;
    if (auto* area = qobject_cast<QMdiArea*>(mw->centralWidget())) {
      if (mw->isVisible()) return area;
      if (!fallback) fallback = area;
    }
  }
  return fallback;
}

QMdiSubWindow* subWindowOf(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub;
  return nullptr;
}

}  // namespace

void CenterInMdi(QWidget* window) {
  if (!window) return;
  QMdiSubWindow* sub = subWindowOf(window);
  CenterInMdi(window, sub && sub->mdiArea() ? sub->mdiArea() : mainMdiArea());
}

void CenterInMdi(QWidget* window, QMdiArea* area) {
  if (!window || !area) return;
  const QSize client = area->viewport()->size();
  QMdiSubWindow* sub = subWindowOf(window);
  QWidget* moved = sub && sub->mdiArea() == area ? static_cast<QWidget*>(sub) : window->window();
  const QSize size = moved->frameGeometry().size();
  const QPoint at((client.width() - size.width()) / 2, (client.height() - size.height()) / 2);
  if (moved == sub)
    sub->move(at);
  else
    moved->move(area->viewport()->mapToGlobal(at));
}

namespace {

// Text widths in one font. A text's estimate is the sum of its characters' advances (each
// character measured once); its exact width comes from shaping the whole text. The two differ
// by kerning and ligatures only, within kernSlack(), so only the texts whose estimates come
// near a column's widest estimate are shaped.
class TextWidths {
 public:
  explicit TextWidths(const QFont& font) : exact_(font), chars_(font), advance_(advancesOf(font)) {}

  static float kernSlack(float estimate) { return 1.f + 0.03f * estimate; }

  // false for texts whose shaping is not a sum of advances (marks, right-to-left and Indic
  // scripts, surrogates, control characters): those are always shaped.
  bool estimate(QStringView text, float* width) {
    float w = 0;
    for (QChar ch : text) {
      float a = advance_[ch.unicode()];
      if (a < 0) {
        if (a == kComplex) return false;
        a = advance_[ch.unicode()] = isComplex(ch) ? kComplex : float(chars_.horizontalAdvance(ch));
        if (a == kComplex) return false;
      }
      w += a;
    }
    *width = w;
    return true;
  }

  int exact(const QString& text) { return exact_.horizontalAdvance(text); }

 private:
  static constexpr float kUnknown = -1.f, kComplex = -2.f;
  static bool isComplex(QChar ch) {
    const char16_t u = ch.unicode();
    return u < 0x20 || (u >= 0x0300 && u < 0x0370) || (u >= 0x0590 && u < 0x1E00) || (u >= 0x20D0 && u < 0x2100) ||
           ch.isSurrogate() || (u >= 0xFB1D && u < 0xFE00) || (u >= 0xFE20 && u < 0xFE30) ||
           (u >= 0xFE70 && u < 0xFF00);
  }
  // The advances learnt in a font outlive one fit: a window fits its grids again and again.
  static std::vector<float>& advancesOf(const QFont& font) {
    static std::map<QString, std::vector<float>> known;
    std::vector<float>& table = known[font.key()];
    if (table.empty()) table.assign(0x10000, kUnknown);
    return table;
  }

  QFontMetrics exact_;
  QFontMetricsF chars_;
  std::vector<float>& advance_;
};

// What one column keeps while the rows go by: its widest estimate and, for every estimate
// within twice the kerning slack of it, a few rows that have it (texts of equal estimate, such
// as numbers of equal length, shape within a pixel of each other).
struct ColumnFit {
  static constexpr int kRowsPerEstimate = 4;
  struct Rows {
    int row[kRowsPerEstimate];
    int count = 0;
  };
  int column = 0;
  float maxEstimate = 0;
  std::map<float, Rows, std::greater<float>> band;
  int best = 0;  // widest shaped text so far
  QSet<QString> shaped;

  float bandSlack() const { return 2.f * TextWidths::kernSlack(maxEstimate); }

  void add(float e, int row) {
    if (e < maxEstimate - bandSlack()) return;
    if (e > maxEstimate) {
      maxEstimate = e;
      band.erase(band.upper_bound(maxEstimate - bandSlack()), band.end());
    }
    Rows& rows = band[e];
    if (rows.count < kRowsPerEstimate) rows.row[rows.count++] = row;
  }

  void shape(const QString& text, TextWidths& widths) {
    if (shaped.contains(text)) return;
    shaped.insert(text);
    best = std::max(best, widths.exact(text));
  }
};

// The widest text of the column in pixels.
int widest(const FlexGrid& grid, ColumnFit& fit, TextWidths& widths) {
  for (const auto& [estimate, rows] : fit.band) {
    if (estimate + TextWidths::kernSlack(estimate) < fit.best) break;
    for (int i = 0; i < rows.count; ++i) fit.shape(grid.cellText(rows.row[i], fit.column), widths);
  }
  // A text outside the band has an estimate below maxEstimate − bandSlack, so a width below
  // maxEstimate − kernSlack, which the widest estimate's own text reaches. Should shaping have
  // proved otherwise, the column is measured text by text.
  if (fit.band.empty() || fit.best >= fit.maxEstimate - TextWidths::kernSlack(fit.maxEstimate)) return fit.best;
  for (int r = 0; r < grid.Rows(); ++r)
    if (!grid.cellView(r, fit.column).isEmpty()) fit.shape(grid.cellText(r, fit.column), widths);
  return fit.best;
}

}  // namespace

std::vector<int> widestTextsPx(const FlexGrid* grid, const QFont& font, const std::vector<int>& columns) {
  std::vector<int> out(columns.size(), 0);
  if (!grid || grid->Rows() == 0 || columns.empty()) return out;
  TextWidths widths(font);
  std::vector<ColumnFit> fits(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) fits[i].column = columns[i];
  // A column at a time, its texts without a copy. A text shared down a column (one string, or
  // one span of a fill) is the same characters where it is met again: it is looked at once,
  // found again by where its characters are (nearly always: a text missed is only estimated
  // again).
  const int rows = grid->Rows();
  constexpr int kSlotBits = 12;
  struct Seen {
    const QChar* at = nullptr;
    qsizetype size = 0;
  };
  std::vector<Seen> seen(rows < 64 ? 0 : size_t(1) << kSlotBits);
  for (ColumnFit& fit : fits) {
    std::fill(seen.begin(), seen.end(), Seen{});
    grid->forEachText(fit.column, [&](int r, QStringView t) {
      if (!seen.empty()) {
        const quint64 key = quint64(reinterpret_cast<quintptr>(t.data())) * 0x9e3779b97f4a7c15ull;
        Seen& slot = seen[size_t(key >> (64 - kSlotBits))];
        if (slot.at == t.data() && slot.size == t.size()) return;
        slot = {t.data(), t.size()};
      }
      float e;
      if (widths.estimate(t, &e))
        fit.add(e, r);
      else
        fit.shape(t.toString(), widths);
    });
  }
  for (size_t i = 0; i < fits.size(); ++i) out[i] = widest(*grid, fits[i], widths);
  return out;
}

void AutoFitColumns(FlexGrid* grid, QWidget* window) {
  if (!grid || grid->Rows() == 0) return;
  std::vector<int> columns;
  for (int c = 0; c < grid->Cols(); ++c)
    if (grid->FixedAlignment(c) != FlexAlign::General) columns.push_back(c);
  const std::vector<int> px = widestTextsPx(grid, window ? window->font() : grid->font(), columns);
  for (size_t i = 0; i < columns.size(); ++i) grid->setColWidth(columns[i], twips::fromPx(px[i]) + 120);
}
