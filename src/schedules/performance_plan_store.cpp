/*
 * Reads and writes the milestone rows of a contract through parameterised statements. A read gives
 * the whole list or nullopt, so an empty list means that the contract has no nodes. A write runs
 * in a transaction of its own and succeeds only once the commit does. Changes by id share
 * runOnRow, while an insert goes its own way because it has to return the new id.
 */
#include "schedules/performance_plan_store.h"

#include "contracts/contract_record.h"

namespace {

// The early returns leave before t.commit(), so a failed or unmatched statement is not committed
// here.
RowChange runOnRow(const QString& sql, const QVariantList& values, db::DbError* error, bool* foundAfterLoss) {
  // a transaction of its own, whose commit says whether it was found stored after a lost answer
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return RowChange::Failed;
  }
  int affected = 0;
  if (!db::exec(sql, values, error, &affected)) return RowChange::Failed;
  // No row carries this id. The error is left untouched, so callers must look at the returned
  // value and not at `error`.
  if (affected == 0) return RowChange::Missing;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return RowChange::Failed;
  }
  // Written only on success, so a caller starts its flag as false.
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return RowChange::Done;
}

}  // namespace

std::optional<std::vector<Milestone>> readMilestones(const QString& contractNo, db::DbError* error) {
  // by id: the order of adding, also on engines that move a changed row to the end
  db::Query q(
      QStringLiteral("SELECT ID, 阶段, 要求, 时间节点, 完成情况, 检查人, 检查日期 FROM 合同履行计划表 "
                     "WHERE 合同编号 = ? ORDER BY ID"));
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<Milestone> rows;
  while (q.next())
    rows.push_back(
        Milestone{q.value(0).toLongLong(), q.text(1), q.text(2), q.value(3), q.text(4), q.text(5), q.value(6)});
  return rows;
}

QDate milestoneDateOfText(const QString& text) { return dateOfEntry(text); }

qint64 addMilestone(const QString& contractNo, const QString& stage, const QString& requirement, const QDate& due,
                    db::DbError* error, bool* foundAfterLoss) {
  // a transaction of its own: after a lost answer its key says whether the node was stored
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return -1;
  }
  const qint64 id = db::insertReturningId(
      k合同履行计划表,
      {QStringLiteral("合同编号"), QStringLiteral("阶段"), QStringLiteral("要求"), QStringLiteral("时间节点")},
      {contractNo, stage, db::textOrNull(requirement), db::dialect().dateParam(due)}, QStringLiteral("ID"), error);
  // A negative id is the failure sign passed on to the caller; insertReturningId was given `error`
  // to fill.
  if (id < 0) return -1;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return -1;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return id;
}

RowChange changeMilestone(qint64 id, const QString& stage, const QString& requirement, const QDate& due,
                          db::DbError* error, bool* foundAfterLoss) {
  // The values bind by position, so their order must follow the question marks, with the id last
  // for the WHERE.
  return runOnRow(QStringLiteral("UPDATE 合同履行计划表 SET 阶段 = ?, 要求 = ?, 时间节点 = ? WHERE ID = ?"),
                  {stage, db::textOrNull(requirement), db::dialect().dateParam(due), id}, error, foundAfterLoss);
}

RowChange deleteMilestone(qint64 id, db::DbError* error, bool* foundAfterLoss) {
  return runOnRow(QStringLiteral("DELETE FROM 合同履行计划表 WHERE ID = ?"), {id}, error, foundAfterLoss);
}

RowChange recordMilestoneCheck(qint64 id, const QString& result, const QString& checker, const QDate& checked,
                               db::DbError* error, bool* foundAfterLoss) {
  return runOnRow(QStringLiteral("UPDATE 合同履行计划表 SET 完成情况 = ?, 检查人 = ?, 检查日期 = ? WHERE ID = ?"),
                  {result, checker, db::dialect().dateParam(checked), id}, error, foundAfterLoss);
}
