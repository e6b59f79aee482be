/*
 * Reads and changes a contract's route in 合同实际流转路径设置 and, for parallel routes, the matching tasks
 * in 合同流转信息表. The readers return nullopt when a query fails and fill the caller's error, so an
 * empty list means no rows rather than a failure. The changes each run in one transaction and
 * return without committing as soon as a statement fails or a guard does not hold. Sequential
 * changes name the step number the caller last saw, and the affected-row count then tells whether
 * the stored row still matches.
 */
#include "approval/route_edit_statements.h"

namespace RouteEdit {
namespace {

// T occurs only in the return type, so it cannot be deduced and callers have to name it.
template <class T>
std::optional<T> failed(const db::Query& q, db::DbError* error) {
  if (error) *error = q.error();
  return std::nullopt;
}

// the department link and the department both current
const QString kTreeSelect = QStringLiteral(
    "SELECT d.职能部门编号, d.职能部门名称, u.上级部门编号 FROM 职能部门new d "
    "LEFT JOIN 上级部门new u ON u.职能部门编号 = d.职能部门编号 "
    "WHERE u.终止日期 IS NULL AND d.终止日期 IS NULL");

}  // namespace

// The department name comes from a MIN subquery and its existence from EXISTS, so several 职能部门new
// rows with one code do not multiply a step. Neither looks at 终止日期, so steps of ended departments
// stay listed.
std::optional<QList<StepRow>> steps(const QString& contractNo, db::DbError* error) {
  db::Query q(QStringLiteral(
      "SELECT s.ID, s.部门编号, (SELECT MIN(d.职能部门名称) FROM 职能部门new d WHERE d.职能部门编号 = s.部门编号), "
      "s.岗位编号, p.岗位名称, s.决策权, s.环节序号, s.单级流转 FROM 合同实际流转路径设置 s "
      "JOIN 岗位信息new p ON p.岗位代号 = s.岗位编号 "
      "WHERE s.合同编号 = ? AND EXISTS (SELECT 1 FROM 职能部门new d WHERE d.职能部门编号 = s.部门编号) "
      "ORDER BY s.环节序号, s.ID"));
  q.bind(contractNo);
  if (!q.exec()) return failed<QList<StepRow>>(q, error);
  QList<StepRow> rows;
  while (q.next()) {
    StepRow r;
    r.id = q.value(0).toLongLong();
    r.部门编号 = q.text(1);
    r.职能部门名称 = q.text(2);
    r.岗位编号 = q.text(3);
    r.岗位名称 = q.text(4);
    r.决策权 = q.value(5).toInt() != 0;
    r.环节序号 = q.value(6).toInt();
    r.单级流转 = q.value(7).toInt() != 0;
    rows << r;
  }
  return rows;
}

std::optional<bool> firstStepParallel(const QString& contractNo, db::DbError* error) {
  // Ordered by ID, not 环节序号, because parallel steps are all stored with 0 there.
  db::Query q(QStringLiteral("SELECT 单级流转 FROM 合同实际流转路径设置 WHERE 合同编号 = ? ORDER BY ID"));
  q.bind(contractNo);
  if (!q.exec()) return failed<bool>(q, error);
  if (!q.next()) return std::nullopt;
  return q.value(0).toInt() != 0;
}

std::optional<QList<DeptRow>> treeDepartments(db::DbError* error) {
  // kTreeSelect already ends in a WHERE clause, so further conditions are appended with AND. A
  // department with two current parent links comes back as two rows.
  db::Query q(kTreeSelect + QStringLiteral(" AND d.发票领用 = 1 ORDER BY d.职能部门编号"));
  if (!q.exec()) return failed<QList<DeptRow>>(q, error);
  QList<DeptRow> rows;
  while (q.next()) rows << DeptRow{q.text(0), q.text(1), q.text(2)};
  return rows;
}

std::optional<DeptRow> department(const QString& code, db::DbError* error) {
  db::Query q(kTreeSelect + QStringLiteral(" AND d.职能部门编号 = ?"));
  q.bind(code);
  if (!q.exec()) return failed<DeptRow>(q, error);
  // With several current parent links only one row is taken, and without an ORDER BY its choice is
  // not fixed.
  if (!q.next()) return std::nullopt;
  return DeptRow{q.text(0), q.text(1), q.text(2)};
}

std::optional<QStringList> posts(const QString& deptCode, db::DbError* error) {
  // DISTINCT is needed because the join repeats a post when its department code has several rows.
  db::Query q(
      QStringLiteral("SELECT DISTINCT p.岗位代号, p.岗位名称 FROM 岗位信息new p "
                     "JOIN 职能部门new d ON d.职能部门编号 = p.职能部门代号 "
                     "WHERE p.终止日期 IS NULL AND d.职能部门编号 = ? ORDER BY p.岗位代号"));
  q.bind(deptCode);
  if (!q.exec()) return failed<QStringList>(q, error);
  QStringList out;
  while (q.next()) out << q.text(0) + QLatin1Char(' ') + q.text(1);
  return out;
}

qint64 addStep(const QString& contractNo, const QString& dept, const QString& post, bool decision, int number,
               bool parallel, db::DbError* error, bool* foundAfterLoss) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return -1;
  }
  // The flag and the number exclude each other: number 4 is stored as 环节序号 4 with 单级流转 0 on a
  // sequential route, but as 0 with 1 on a parallel one.
  const qint64 id = db::insertReturningId(
      QStringLiteral("合同实际流转路径设置"),
      {QStringLiteral("合同编号"), QStringLiteral("部门编号"), QStringLiteral("岗位编号"), QStringLiteral("决策权"),
       QStringLiteral("环节序号"), QStringLiteral("单级流转")},
      {contractNo, dept, post, decision ? 1 : 0, parallel ? 0 : number, parallel ? 1 : 0}, QStringLiteral("ID"), error);
  if (id < 0) return -1;
  // every post of a parallel route has its task from the start
  if (parallel &&
      !db::exec(QStringLiteral("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权) "
                               "VALUES (?, 0, ?, ?, ?)"),
                {contractNo, dept, post, decision ? 1 : 0}, error))
    return -1;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return -1;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return id;
}

Change deleteParallel(const QString& contractNo, qint64 id, const QString& post, db::DbError* error,
                      bool* foundAfterLoss) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Change::Failed;
  }
  // No row count is asked for, so a step that is already gone still ends as Done, with its post's
  // tasks removed.
  if (!db::exec(QStringLiteral("DELETE FROM 合同实际流转路径设置 WHERE ID = ?"), {id}, error) ||
      !db::exec(QStringLiteral("DELETE FROM 合同流转信息表 WHERE 合同编号 = ? AND 岗位编号 = ?"), {contractNo, post},
                error))
    return Change::Failed;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return Change::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return Change::Done;
}

// With steps 1 to 5 and flowed 2, deleting number 3 removes that row and turns 4 and 5 into 3 and
// 4. Deleting number 2 matches no row, since 2 > 2 is false, and is refused.
Change deleteSequential(const QString& contractNo, qint64 id, int number, int flowed, db::DbError* error,
                        bool* foundAfterLoss) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Change::Failed;
  }
  int deleted = 0;
  if (!db::exec(QStringLiteral("DELETE FROM 合同实际流转路径设置 WHERE ID = ? AND 环节序号 = ? AND 环节序号 > ?"),
                {id, number, flowed}, error, &deleted))
    return Change::Failed;
  // Refused leaves the error unset, so callers must tell it apart from Failed before showing one.
  if (deleted == 0) return Change::Refused;
  // Runs only once a row has really gone; otherwise the later steps would move up onto a number
  // still in use.
  if (!db::exec(QStringLiteral("UPDATE 合同实际流转路径设置 SET 环节序号 = 环节序号 - 1 "
                               "WHERE 合同编号 = ? AND 环节序号 > ?"),
                {contractNo, number}, error))
    return Change::Failed;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return Change::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return Change::Done;
}

// Step 7 carrying 4 and step 9 carrying 3, with flowed 2, end as 3 and 4. With flowed 3 the call
// is refused before a transaction starts, because newNumber 3 has flowed.
Change exchange(qint64 id, int number, qint64 otherId, int newNumber, int flowed, db::DbError* error,
                bool* foundAfterLoss) {
  if (number <= flowed || newNumber <= flowed) return Change::Refused;
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Change::Failed;
  }
  // Between the two updates both rows carry newNumber, so the ID in the condition is what keeps
  // the second from hitting the first row.
  const QString sql = QStringLiteral("UPDATE 合同实际流转路径设置 SET 环节序号 = ? WHERE ID = ? AND 环节序号 = ?");
  int first = 0, second = 0;
  if (!db::exec(sql, {newNumber, id, number}, error, &first)) return Change::Failed;
  if (first == 0) return Change::Refused;
  if (!db::exec(sql, {number, otherId, newNumber}, error, &second)) return Change::Failed;
  // The first update has already run here; returning without a commit is what keeps it from
  // standing alone.
  if (second == 0) return Change::Refused;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return Change::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return Change::Done;
}

}  // namespace RouteEdit
