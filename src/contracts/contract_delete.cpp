/*
 * Deletes one contract together with its dependent rows in a single transaction, or reports why it
 * stays. The number is read by id first, because the locks and most of the dependent rows go by
 * number; then come the locks, the count of booked money, the conditional DELETE, the dependent
 * rows and the commit. Every outcome but Deleted leaves before a successful commit, so nothing of
 * a partial deletion remains.
 */
#include "contracts/contract_delete.h"

#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

#include "contracts/row_locks.h"

namespace {

// Binds the values in the order of the question marks. `affected` is written only when the
// statement succeeded.
bool execOn(const QSqlDatabase& conn, const QString& sql, const QVariantList& values, db::DbError* error,
            int* affected = nullptr) {
  db::Query q(sql, conn);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  if (affected) *affected = q.rowsAffected();
  return true;
}

// Receipt and payment records of the contract's instalments, and its bills; nullopt on error.
std::optional<BookedMoney> bookedOn(const QString& number, const QSqlDatabase& conn, db::DbError* error) {
  // The records carry only the ID of their instalment, so they reach the contract through the plan
  // table, while bills hold the number themselves. Three scalar counts always give one row, so a
  // missing row is treated as a failure.
  db::Query q(
      QStringLiteral("SELECT (SELECT COUNT(*) FROM 合同收款记录 r JOIN 合同收款计划表 p ON p.ID = r.合同收款计划ID "
                     "WHERE p.合同编号 = ?), "
                     "(SELECT COUNT(*) FROM 合同付款记录 r JOIN 合同付款计划表 p ON p.ID = r.合同付款计划ID WHERE "
                     "p.合同编号 = ?), "
                     "(SELECT COUNT(*) FROM 票据 WHERE 合同编号 = ?)"),
      conn);
  q.bind(number).bind(number).bind(number);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return BookedMoney{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
}

}  // namespace

// Expects at least one count above zero; with none, the sentence would name nothing.
QString bookedMessage(const QString& number, const BookedMoney& b) {
  QStringList what;
  if (b.receipts > 0) what << QStringLiteral("收款记录 %1 笔").arg(b.receipts);
  if (b.payments > 0) what << QStringLiteral("付款记录 %1 笔").arg(b.payments);
  if (b.bills > 0) what << QStringLiteral("票据 %1 张").arg(b.bills);
  return QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已有") + what.join(QStringLiteral("、")) +
         QStringLiteral("，不能删除！");
}

DeleteOutcome deleteUnsubmittedContract(qint64 id, db::DbError* error, const QString& expectedNumber,
                                        BookedMoney* booked, const QSqlDatabase& conn, bool* foundAfterLoss) {
  db::Transaction t(conn);
  if (!t.ok()) {
    if (error) *error = t.error();
    return DeleteOutcome::Failed;
  }
  db::Query read(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE id = ?"), conn);
  read.bind(id);
  if (!read.exec()) {
    if (error) *error = read.error();
    return DeleteOutcome::Failed;
  }
  if (!read.next()) return DeleteOutcome::Missing;
  const QString number = read.text(0);
  // Releases the result before further statements run on the same connection.
  read.finish();
  // Only a null string switches this test off; an empty one that is not null is compared like any
  // other number.
  if (!expectedNumber.isNull() && number != expectedNumber) return DeleteOutcome::Missing;
  // what a booking locks, in its order: a booking that holds them has committed when the count runs
  for (const char* plan : {"合同收款计划表", "合同付款计划表"})
    if (!RowLocks::planOf(QString::fromUtf8(plan), number, conn, error)) return DeleteOutcome::Failed;
  // Three answers: nullopt is a database error, false means the row has gone since it was read
  // above, true means it is there. Taking these locks in another order than a booking does could
  // leave the two waiting for each other.
  const std::optional<bool> there = RowLocks::contract(number, conn, error);
  if (!there) return DeleteOutcome::Failed;
  if (!*there) return DeleteOutcome::Missing;
  RowLocks::held(conn);
  const std::optional<BookedMoney> money = bookedOn(number, conn, error);
  if (!money) return DeleteOutcome::Failed;
  int deleted = 0;
  // the check travels with the DELETE: another client may have submitted it meanwhile
  if (!execOn(conn,
              QStringLiteral("DELETE FROM 合同信息 WHERE id = ? AND 合同编号 = ? AND 提交日期 IS NULL "
                             "AND 流转结束日期 IS NULL AND (流转通过 IS NULL OR 流转通过 = 0)"),
              {id, number}, error, &deleted))
    return DeleteOutcome::Failed;
  // The row was found a moment ago, so zero deleted rows means the conditions on submission and
  // flow kept it. This is tested before the money, so a submitted contract with bookings is
  // reported as Refused, not Booked.
  if (deleted == 0) return DeleteOutcome::Refused;
  if (money->any()) {
    // the rows it owns would stay pointing at nothing; the transaction rolls the DELETE back
    if (booked) *booked = *money;
    return DeleteOutcome::Booked;
  }
  // a later contract that takes the same number must not inherit these rows
  const std::pair<const char*, QVariant> dependents[] = {
      {"DELETE FROM 合同收款计划表 WHERE 合同编号 = ?", number},
      {"DELETE FROM 合同付款计划表 WHERE 合同编号 = ?", number},
      {"DELETE FROM 合同履行计划表 WHERE 合同编号 = ?", number},
      {"DELETE FROM 合同信息附件 WHERE 合同ID = ?", id},
      {"DELETE FROM 合同单元信息 WHERE 合同ID = ?", id},
  };
  // The plans and milestones are keyed by contract number, the attachments and unit rows by
  // contract id, hence the key beside each statement. One failure abandons the whole deletion,
  // including the contract row.
  for (const auto& [sql, key] : dependents)
    if (!execOn(conn, QString::fromUtf8(sql), {key}, error)) return DeleteOutcome::Failed;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return DeleteOutcome::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return DeleteOutcome::Deleted;
}
