#include "statistics/statistics_sql.h"

#include "core/money.h"

namespace stats {

std::unique_ptr<db::Query> run(const db::Statement& st, db::DbError* error) {
  auto q = std::make_unique<db::Query>(st.sql);
  for (const QVariant& v : st.values) q->bind(v);
  if (!q->exec()) {
    if (error) *error = q->error();
    return nullptr;
  }
  return q;
}

void dateRange(db::Statement& st, const QString& column, const QDate& from, const QDate& to) {
  const db::Dialect d = db::dialect();
  st << column << QStringLiteral(" >= ?");
  st.bind(d.dateParam(from));
  const QDate after = to.addDays(1);
  // past the last day every engine keeps, the upper end is no limit
  if (after.isValid() && after <= QDate(9999, 12, 31)) {
    st << QStringLiteral(" AND ") << column << QStringLiteral(" < ?");
    st.bind(d.dateParam(after));
  }
}

QString containsPattern(const QString& text) {
  const bool mssql = db::dialect().provider() == db::Provider::SqlServer;
  QString p;
  p.reserve(text.size() + 2);
  p += QLatin1Char('%');
  for (const QChar ch : text) {
    if (ch == u'!' || ch == u'%' || ch == u'_' || (mssql && ch == u'[')) p += QLatin1Char('!');
    p += ch;
  }
  p += QLatin1Char('%');
  return p;
}

QString moneyText(const QVariant& v) {
  if (v.isNull()) return QString();
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"#0.00") : v.toString();
}

namespace {

// A plain decimal of at most two decimals ("1200.50", "7", "-3.5"), as the engines hand money
// back, written as "0.##" would write it: trailing zeros and a bare point dropped. nullopt for
// anything that needs the exact type (more decimals, leading zeros, a sign on zero, …).
std::optional<QString> plainTwoDecimals(const QString& s) {
  const qsizetype n = s.size();
  qsizetype i = 0;
  const bool negative = i < n && s[i] == u'-';
  if (negative) ++i;
  const qsizetype digits0 = i;
  bool nonZero = false;
  for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) nonZero = nonZero || s[i] != u'0';
  const qsizetype intDigits = i - digits0;
  if (intDigits == 0 || intDigits > 13 || (intDigits > 1 && s[digits0] == u'0')) return std::nullopt;
  qsizetype keep = i;  // the text up to here is written
  if (i < n) {
    if (s[i] != u'.') return std::nullopt;
    const qsizetype point = i++;
    const qsizetype frac0 = i;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) nonZero = nonZero || s[i] != u'0';
    if (i != n || i == frac0 || i - frac0 > 2) return std::nullopt;
    keep = n;
    while (keep > frac0 && s[keep - 1] == u'0') --keep;
    if (keep == frac0) keep = point;
  }
  if (negative && !nonZero) return std::nullopt;
  return keep == n ? s : s.left(keep);
}

}  // namespace

QString plainNumber(const QVariant& v) {
  if (v.isNull()) return QString();
  if (v.metaType().id() == QMetaType::QString)
    if (std::optional<QString> fast = plainTwoDecimals(v.toString())) return *fast;
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"0.##") : v.toString();
}

}  // namespace stats
