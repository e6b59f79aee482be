/*
 * Turns a list of values into an IN condition on a statement being built, either as placeholders
 * or through a temporary table filled beforehand. in() picks the form by the list's length; make()
 * creates and fills the table, at first use and again when the session restorer runs after a
 * reopen. Each table's name is kept with its values, so a refill needs nothing from the caller.
 */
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
  // Shared by every BoundLists object, so that two alive in one session never ask for the same
  // table name.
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
  // The restorer captures this object, so it must be gone before the object is. Handles start at
  // 1; 0 means none was added.
  if (restorer_) removeSessionRestorer(restorer_);
  for (const Table& t : tables_) {
    QSqlQuery q(Conn());
    q.exec(QStringLiteral("DROP TABLE ") + t.name);
  }
}

bool BoundLists::make(const Table& t, bool restoring) {
  const bool mssql = dialect().provider() == Provider::SqlServer;
  // SQL Server: tempdb's collation is the server's; the column compares as the database's columns
  const QString sql =
      mssql ? QStringLiteral("CREATE TABLE ") + t.name + QStringLiteral(" (v NVARCHAR(400) COLLATE DATABASE_DEFAULT)")
            : QStringLiteral("CREATE TEMP TABLE ") + t.name + QStringLiteral(" (v VARCHAR(400))");
  if (restoring) {
    // on the session just opened: a loss now is the replayed read's to report, not another reopen
    QSqlQuery create(Conn());
    if (!create.exec(sql)) return false;
  } else {
    Query create(sql);
    if (!create.exec()) {
      error_ = create.error();
      return false;
    }
  }
  // many rows per statement: a statement per value costs a round trip each on a server
  constexpr qsizetype kRowsPerInsert = 500;
  QSqlQuery fill(Conn());
  qsizetype prepared = 0;
  for (qsizetype at = 0; at < t.values.size(); at += kRowsPerInsert) {
    const qsizetype n = std::min(kRowsPerInsert, t.values.size() - at);
    // Prepared again only when the batch size changes: 1,200 values go as 500, 500 and 200, with
    // two prepares for three runs.
    if (n != prepared) {
      QString rows;
      rows.reserve(n * 5);
      for (qsizetype i = 0; i < n; ++i) rows += i ? QStringLiteral(", (?)") : QStringLiteral("(?)");
      if (!fill.prepare(QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (v) VALUES ") + rows)) {
        error_ = errorOf(fill.lastError());
        return false;
      }
      prepared = n;
    }
    for (qsizetype i = 0; i < n; ++i) fill.bindValue(int(i), t.values[at + i]);
    if (!fill.exec()) {
      error_ = errorOf(fill.lastError());
      return false;
    }
  }
  return true;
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
  // The leading # is what makes the table temporary on SQL Server, where make() writes a plain
  // CREATE TABLE.
  Table t{(mssql ? QStringLiteral("#in_list_%1") : QStringLiteral("in_list_%1")).arg(++tableSerial()), values};
  if (!make(t, false)) return false;
  tables_.push_back(t);
  // One restorer is enough: it walks tables_ when it runs, so tables added later are included.
  if (!restorer_)
    restorer_ = addSessionRestorer([this] {
      for (const Table& made : tables_) make(made, true);
    });
  st << column << QStringLiteral(" IN (SELECT v FROM ") << t.name << QStringLiteral(")");
  return true;
}

}  // namespace db
