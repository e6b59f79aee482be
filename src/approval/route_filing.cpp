/*
 * Files a contract's route in one transaction: file() writes the route steps, then the first
 * approval tasks, and last marks the contract as submitted. That final update decides the outcome,
 * since it matches only a contract without 提交日期. Every return before the commit leaves the outcome
 * short of Filed, and the caller reads the reason from the Result.
 */
#include "approval/route_filing.h"

namespace RouteFiling {

Result file(const QString& contractNo, const QList<Step>& steps, bool parallel) {
  Result r;
  if (steps.isEmpty()) {
    r.error = db::DbError{QStringLiteral("-1"), QStringLiteral("会签路径中没有环节")};
    return r;
  }
  const db::Dialect d = db::dialect();
  QDateTime now = QDateTime::currentDateTime();
  // Cuts the time to whole seconds (10:15:30.842 becomes 10:15:30.000), so the moment stored and
  // the one returned in r.submitted are the same.
  now = now.addMSecs(-now.time().msec());

  db::Transaction t;
  if (!t.ok()) {
    r.error = t.error();
    return r;
  }
  const QString stepSql = QStringLiteral(
      "INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号, 单级流转) VALUES (?, ?, ?, ?, "
      "?, ?)");
  for (const Step& s : steps)
    if (!db::exec(stepSql, {contractNo, s.部门编号, s.岗位编号, int(s.决策权), parallel ? 0 : s.顺序, parallel ? 1 : 0},
                  &r.error))
      return r;

  const QString taskSql = QStringLiteral(
      "INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权) VALUES (?, ?, ?, ?, ?)");
  // parallel: every post is asked at once; sequential: the first, the suite asks the others
  const qsizetype tasks = parallel ? steps.size() : 1;
  // On a sequential route the single task is numbered 1 whatever steps[0].顺序 says, so the list
  // must begin with step 1.
  for (qsizetype i = 0; i < tasks; ++i) {
    const Step& s = steps[i];
    if (!db::exec(taskSql, {contractNo, parallel ? 0 : 1, s.部门编号, s.岗位编号, int(s.决策权)}, &r.error)) return r;
  }

  db::Query q(QStringLiteral("SELECT id FROM 合同信息 WHERE 合同编号 = ?"));
  q.bind(contractNo);
  if (!q.exec()) {
    r.error = q.error();
    return r;
  }
  if (q.next()) r.contractId = q.value(0).toLongLong();
  // Ends the read before the next statement runs on the same connection.
  q.finish();

  int touched = 0;
  if (!db::exec(
          QStringLiteral("UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = ? WHERE 合同编号 = ? AND 提交日期 IS NULL"),
          {d.dateTimeParam(now), QStringLiteral("审批中"), contractNo}, &r.error, &touched))
    return r;
  if (touched == 0) {
    // submitted meanwhile by another workstation, or gone: nothing of this filing stays
    r.outcome = Result::Outcome::AlreadySubmitted;
    return r;
  }
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    r.error = t.error();
    return r;
  }
  r.outcome = Result::Outcome::Filed;
  r.foundAfterLoss = committed.afterLoss;
  r.submitted = now;
  return r;
}

}  // namespace RouteFiling
