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
  // many rows per statement: a statement per value costs a round trip each on a server
  constexpr qsizetype kRowsPerInsert = 500;
  QSqlQuery fill(Conn());
  qsizetype prepared = 0;
  for (qsizetype at = 0; at < values.size(); at += kRowsPerInsert) {
    const qsizetype n = std::min(kRowsPerInsert, values.size() - at);
    if (n != prepared) {
      QString rows;
      rows.reserve(n * 5);
      for (qsizetype i = 0; i < n; ++i) rows += i ? QStringLiteral(", (?)") : QStringLiteral("(?)");
      if (!fill.prepare(QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (v) VALUES ") + rows)) {
        error_ = errorOf(fill.lastError());
        return false;
      }
      prepared = n;
    }
    for (qsizetype i = 0; i < n; ++i) fill.bindValue(int(i), values[at + i]);
    if (!fill.exec()) {
      error_ = errorOf(fill.lastError());
      return false;
    }
  }
  st << column << QStringLiteral(" IN (SELECT v FROM ") << name << QStringLiteral(")");
  return true;
}

}  // namespace db
