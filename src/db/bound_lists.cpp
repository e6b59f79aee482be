#include "db/bound_lists.h"

#include <QSqlQuery>
#include <algorithm>

namespace db {
namespace {

int& inlineLimitValue() {
  static int limit = 500;
  return limit;
}

int& tableSerial() {
  static int serial = 0;
  return serial;
}

QString marks(qsizetype n) {
  QString m;
  m.reserve(n * 3);
  for (qsizetype i = 0; i < n; ++i) m += i ? QStringLiteral(", ?") : QStringLiteral("?");
  return m;
}

}  // namespace

int BoundLists::inlineLimit() { return inlineLimitValue(); }
void BoundLists::setInlineLimit(int n) { inlineLimitValue() = std::max(n, 1); }

BoundLists::~BoundLists() {
  for (const QString& t : tables_) {
    QSqlQuery q(Conn());
    q.exec(QStringLiteral("DROP TABLE ") + t);
  }
}

bool BoundLists::in(Statement& st, const QString& column, const QStringList& values) {
  if (values.isEmpty()) {
    st << QStringLiteral("1 = 0");
    return true;
  }
  if (values.size() <= inlineLimit()) {
    st << column << QStringLiteral(" IN (") << marks(values.size()) << QStringLiteral(")");
    for (const QString& v : values) st.bind(v);
    return true;
  }
  const bool mssql = dialect().provider() == Provider::SqlServer;
  const QString name = (mssql ? QStringLiteral("#in_list_%1") : QStringLiteral("in_list_%1")).arg(++tableSerial());
  Query create(mssql ? QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (v NVARCHAR(400))")
                     : QStringLiteral("CREATE TEMP TABLE ") + name + QStringLiteral(" (v VARCHAR(400))"));
  if (!create.exec()) {
    error_ = create.error();
    return false;
  }
  tables_ << name;
  QSqlQuery fill(Conn());
  fill.prepare(QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (v) VALUES (?)"));
  QVariantList column_values;
  column_values.reserve(values.size());
  for (const QString& v : values) column_values << v;
  fill.addBindValue(column_values);
  if (!fill.execBatch()) {
    error_ = errorOf(fill.lastError());
    return false;
  }
  st << column << QStringLiteral(" IN (SELECT v FROM ") << name << QStringLiteral(")");
  return true;
}

}  // namespace db
