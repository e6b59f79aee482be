/*
 * Takes row locks with UPDATEs that set a column to its own value, and reads from the affected-row
 * count whether a row exists. planOf collects a contract's instalment IDs and hands them to
 * instalments for locking; contract does the same for one contract number. The locks last no
 * longer than the transaction on conn, so the caller must have opened it first.
 */
#include "contracts/row_locks.h"

#include <algorithm>

namespace RowLocks {
namespace {

// The table names come from our own code, never from a text of a window.
bool isPlanTable(const QString& table) { return table == u"合同收款计划表" || table == u"合同付款计划表"; }

}  // namespace

std::optional<std::vector<qint64>> instalments(const QString& table, std::vector<qint64> ids, const QSqlDatabase& conn,
                                               db::DbError* error) {
  if (!isPlanTable(table)) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("不是计划表：") + table};
    return std::nullopt;
  }
  // Sorting gives the fixed lock order and dropping duplicates keeps an ID from being returned
  // twice: {7, 3, 7} is locked as 3, then 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<qint64> there;
  for (qint64 id : ids) {
    db::Query lock(QStringLiteral("UPDATE %1 SET 余额 = 余额 WHERE ID = ?").arg(table), conn);
    lock.bind(id);
    if (!lock.exec()) {
      if (error) *error = lock.error();
      return std::nullopt;
    }
    // A row that is gone is left out of the result and does not count as an error.
    if (lock.rowsAffected() == 1) there.push_back(id);
  }
  return there;
}

std::optional<std::vector<qint64>> planOf(const QString& table, const QString& contractNo, const QSqlDatabase& conn,
                                          db::DbError* error) {
  if (!isPlanTable(table)) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("不是计划表：") + table};
    return std::nullopt;
  }
  db::Query q(QStringLiteral("SELECT ID FROM %1 WHERE 合同编号 = ?").arg(table), conn);
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<qint64> ids;
  while (q.next()) ids.push_back(q.value(0).toLongLong());
  // The read is ended before the UPDATEs start on the same connection.
  q.finish();
  return instalments(table, std::move(ids), conn, error);
}

std::optional<bool> contract(const QString& number, const QSqlDatabase& conn, db::DbError* error) {
  db::Query lock(QStringLiteral("UPDATE 合同信息 SET 合同编号 = 合同编号 WHERE 合同编号 = ?"), conn);
  lock.bind(number);
  if (!lock.exec()) {
    if (error) *error = lock.error();
    return std::nullopt;
  }
  return lock.rowsAffected() > 0;
}

}  // namespace RowLocks
