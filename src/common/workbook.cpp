/*
 * Keeps the in-memory model of a workbook and the rules for what may go into it. Cells name a
 * style by its position in the workbook's list, while a sheet's cells sit in sorted maps that hold
 * just the positions in use, so measuring and clearing walk stored cells, not the whole grid. The
 * checks on sheet names and numbers depend on their text alone.
 */
#include "common/workbook.h"

#include <cmath>
#include <iterator>

namespace xlsx {

bool Style::isDefault() const { return *this == Style(); }

// Equal styles share one entry, found by a linear search. New ones go at the end, so indexes
// handed out earlier keep their meaning.
int Workbook::styleIndex(const Style& s) {
  for (size_t i = 0; i < styles.size(); ++i)
    if (styles[i] == s) return int(i);
  styles.push_back(s);
  return int(styles.size()) - 1;
}

std::optional<Range> Sheet::usedRange() const {
  std::optional<Range> u;
  auto add = [&](int r, int c) {
    if (!u) {
      u = Range{r, c, r, c};
      return;
    }
    u->firstRow = std::min(u->firstRow, r);
    u->lastRow = std::max(u->lastRow, r);
    u->firstCol = std::min(u->firstCol, c);
    u->lastCol = std::max(u->lastCol, c);
  };
  for (const auto& [r, cells] : rows)
    for (const auto& [c, cell] : cells) add(r, c);
  // A merge can reach past the stored cells, so its two opposite corners widen the area too.
  for (const Range& m : merges) {
    add(m.firstRow, m.firstCol);
    add(m.lastRow, m.lastCol);
  }
  return u;
}

void Sheet::clear(const Range& r) {
  for (auto it = rows.lower_bound(r.firstRow); it != rows.end() && it->first <= r.lastRow;) {
    auto& cells = it->second;
    for (auto c = cells.lower_bound(r.firstCol); c != cells.end() && c->first <= r.lastCol;) c = cells.erase(c);
    // A row left without cells goes as well; erase gives the next iterator, as the current one is
    // no longer valid.
    it = cells.empty() ? rows.erase(it) : std::next(it);
  }
  // A merge goes whole even when the range only touches it: clearing rows 2 to 5 drops one over
  // rows 0 to 2 in the same columns, while its cells in rows 0 and 1 stay.
  std::erase_if(merges, [&](const Range& m) { return m.intersects(r); });
}

// ---------------------------------------------------------------------------------------------
// Names and numbers

QString sheetNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("工作表名称不能为空");
  // Counts UTF-16 units, so a character outside the basic plane takes two.
  if (name.size() > 31) return QStringLiteral("工作表名称不能超过31个字符");
  static const QString bad = QStringLiteral("[]:*?/\\");
  for (QChar ch : name)
    if (bad.contains(ch)) return QStringLiteral("工作表名称不能含有 [ ] : * ? / \\ 这些字符");
  if (name.startsWith(u'\'') || name.endsWith(u'\'')) return QStringLiteral("工作表名称不能以单引号开始或结束");
  if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("工作表名称不能是History");
  return {};
}

std::optional<double> plainNumber(QStringView text) {
  // -?(0|[1-9][0-9]*)?(\.[0-9]+)?, read once: the digits' value and where the point stands
  const auto digit = [](QChar ch) { return ch.unicode() >= u'0' && ch.unicode() <= u'9'; };
  const qsizetype n = text.size();
  qsizetype i = 0;
  const bool negative = i < n && text[i] == u'-';
  if (negative) ++i;
  const qsizetype intStart = i;
  while (i < n && digit(text[i])) ++i;
  const qsizetype intDigits = i - intStart;
  if (intDigits > 1 && text[intStart] == u'0') return std::nullopt;
  qsizetype fracStart = i, fracEnd = i;
  if (i < n && text[i] == u'.') {
    fracStart = ++i;
    while (i < n && digit(text[i])) ++i;
    fracEnd = i;
    if (fracEnd == fracStart) return std::nullopt;
  }
  // Refuses trailing characters, and also "" and "-", which have no digit at all; ".5" passes.
  if (i != n || intDigits + (fracEnd - fracStart) == 0) return std::nullopt;
  // significant digits: without leading zeros, and without the fraction's trailing zeros
  while (fracEnd > fracStart && text[fracEnd - 1] == u'0') --fracEnd;
  quint64 mantissa = 0;
  int significant = 0;
  for (qsizetype k = intStart; k < fracEnd; ++k) {
    // For "12.50" the digits 1 and 2 are taken, k jumps from the point to the 5, and 125 / 10
    // gives 12.5. With "12.00" the trimmed fraction is empty, so the jump lands on fracEnd and the
    // next line stops.
    if (k == intStart + intDigits) k = fracStart;  // over the point
    if (k >= fracEnd) break;
    mantissa = mantissa * 10 + (text[k].unicode() - u'0');
    // Zeros before the first nonzero digit don't count, so "0.00012" has two significant digits.
    if (mantissa > 0 && ++significant > 15) return std::nullopt;
  }
  // both exact in a double (under 2^53, and a power of ten up to 10^22), so their quotient is
  // the correctly rounded value, as the text's conversion gives it
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const qsizetype scale = fracEnd - fracStart;
  // Reached only by fractions with many leading zeros, whose power of ten is beyond the table; the
  // conversion reads the whole text, sign included.
  if (scale >= qsizetype(std::size(kTens))) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
  }
  const double v = double(mantissa) / kTens[scale];
  return negative ? -v : v;
}

}  // namespace xlsx
