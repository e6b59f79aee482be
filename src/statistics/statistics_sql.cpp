#include "statistics/statistics_sql.h"

#include "common/money.h"

namespace stats {

std::unique_ptr<db::Query> run(const Statement& st, db::DbError* error) {
  auto q = std::make_unique<db::Query>(st.sql);
  for (const QVariant& v : st.values) q->bind(v);
  if (!q->exec()) {
    if (error) *error = q->error();
    return nullptr;
  }
  return q;
}

void dateRange(Statement& st, const QString& column, const QDate& from, const QDate& to) {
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

QString plainNumber(const QVariant& v) {
  if (v.isNull()) return QString();
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"0.##") : v.toString();
}

}  // namespace stats
