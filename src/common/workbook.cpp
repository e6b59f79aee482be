#include "common/workbook.h"

#include <QRegularExpression>
#include <cmath>

namespace xlsx {

bool Style::isDefault() const { return *this == Style(); }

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
    it = cells.empty() ? rows.erase(it) : std::next(it);
  }
  std::erase_if(merges, [&](const Range& m) { return m.intersects(r); });
}

// ---------------------------------------------------------------------------------------------
// Names and numbers

QString sheetNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("工作表名称不能为空");
  if (name.size() > 31) return QStringLiteral("工作表名称不能超过31个字符");
  static const QString bad = QStringLiteral("[]:*?/\\");
  for (QChar ch : name)
    if (bad.contains(ch)) return QStringLiteral("工作表名称不能含有 [ ] : * ? / \\ 这些字符");
  if (name.startsWith(u'\'') || name.endsWith(u'\'')) return QStringLiteral("工作表名称不能以单引号开始或结束");
  if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("工作表名称不能是History");
  return {};
}

std::optional<double> plainNumber(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)?(\\.[0-9]+)?$"));
  if (text.isEmpty() || !re.match(text).hasMatch()) return std::nullopt;
  QString digits;
  for (QChar ch : text)
    if (ch.isDigit()) digits += ch;
  if (digits.isEmpty()) return std::nullopt;
  // significant digits: without leading zeros, and without the fraction's trailing zeros
  qsizetype a = 0, b = digits.size();
  while (a < b && digits[a] == u'0') ++a;
  if (text.contains(u'.')) {
    const qsizetype fracLen = text.size() - text.indexOf(u'.') - 1;
    qsizetype t = 0;
    while (t < fracLen && b > a && digits[b - 1] == u'0') --b, ++t;
  }
  if (b - a > 15) return std::nullopt;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace xlsx
