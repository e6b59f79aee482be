/*
 * Chooses the approval steps for a reimbursement form and stores them with the form. 获取审批路径 reads
 * and writes nothing: it finds the department's category, then the setting for that category and
 * amount, then the head post if the setting asks for one, then the setting's own steps. 保存审批信息
 * takes such steps, inserts them, creates the task for the first one and marks the form. Neither
 * begins nor ends a transaction, so the caller must roll back when the save returns false, or the
 * rows inserted before the failure stay.
 */
#include "payments/approval_route.h"

namespace ApprovalRoute {

using PaymentRules::RouteStep;

std::optional<QString> 部门类别(const QSqlDatabase& conn, const QString& deptCode, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 职能部门类别代号 FROM 职能部门new WHERE 职能部门编号 = ?"), conn);
  q.bind(deptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // A missing department and a failed query both return nullopt; just the failure writes to error,
  // so the caller tells them apart by that.
  if (!q.next()) return std::nullopt;
  return q.text(0);
}

Choice 获取审批路径(const QSqlDatabase& conn, const QString& category, const Money& amount, const QString& deptCode,
                    const QString& deptText, const QDate& serverDate) {
  // The outcome starts as Refused, which is why the early returns below set a message and nothing
  // else.
  Choice c;
  auto failed = [&](db::Query& q) {
    c.outcome = Choice::Outcome::Failed;
    c.error = q.error();
    return c;
  };
  db::DbError e;
  db::Query dept(QStringLiteral("SELECT 职能部门类别代号 FROM 职能部门new WHERE 职能部门编号 = ?"), conn);
  dept.bind(deptCode);
  if (!dept.exec()) return failed(dept);
  if (dept.next()) c.category = dept.text(0);
  // a department that is not there, or has no category, matches only settings for an empty one
  const QString deptCategory = c.category.value_or(QString());
  const QVariant categoryValue = deptCategory.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(deptCategory);

  db::Query setting(QStringLiteral("SELECT ID, 本部门主管审批 FROM 报销审批路径设置 "
                                   "WHERE 报销部门类别代号 = ? AND 报销类别 = ? AND 金额下限 <= ? AND 金额上限 >= ? "
                                   "ORDER BY ID"),
                    conn);
  // Both limits are inclusive. With bands 0–1000 and 1000–5000 an amount of 1000.00 fits both, and
  // the setting with the lower ID wins because just the first row is read.
  setting.bind(categoryValue).bind(category).bind(amount.round(2).toDbText()).bind(amount.round(2).toDbText());
  if (!setting.exec()) return failed(setting);
  if (!setting.next()) {
    c.message = kNotFound;
    return c;
  }
  const qint64 id = setting.value(0).toLongLong();
  const bool head = !setting.value(1).isNull() && setting.value(1).toInt() != 0;
  setting.finish();

  std::optional<QString> headPost;
  if (head) {
    db::Query post(QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? AND 部门主管 = 1 "
                                  "AND 起始日期 <= ? AND (终止日期 IS NULL OR 终止日期 > ?) ORDER BY 岗位代号"),
                   conn);
    // The end date is exclusive: a post counts on its 起始日期 but no longer on its 终止日期. When several
    // head posts are valid, the lowest 岗位代号 is taken.
    const QVariant day = db::dialect().dateParam(serverDate);
    post.bind(deptCode).bind(day).bind(day);
    if (!post.exec()) return failed(post);
    if (!post.next()) {
      c.message = deptText + QStringLiteral("未设置") + QStringLiteral("的主管岗位，请核对") +
                  QStringLiteral("\n\n目前你不能生成报销单");
      return c;
    }
    headPost = post.text(0);
  }
  db::Query rows(QStringLiteral("SELECT 审批环节序号, 部门代号, 岗位代号 FROM 报销审批路径 WHERE 报销审批ID = ? "
                                "ORDER BY 审批环节序号, ID"),
                 conn);
  rows.bind(id);
  if (!rows.exec()) return failed(rows);
  std::vector<RouteStep> own;
  while (rows.next()) own.push_back({rows.value(0).toInt(), rows.text(1), rows.text(2)});
  c.steps = PaymentRules::assembleRoute(headPost, deptCode, own);
  // a setting that names nobody to approve cannot start an approval
  if (c.steps.empty()) {
    c.message = kNotFound;
    return c;
  }
  c.outcome = Choice::Outcome::Found;
  return c;
}

bool 保存审批信息(const QSqlDatabase& conn, qint64 formId, const std::vector<RouteStep>& steps, const QDate& serverDate,
                  const QDateTime& now, db::DbError* error) {
  auto failed = [&](db::Query& q) {
    if (error) *error = q.error();
    return false;
  };
  // Rows the form already has are not removed, so saving twice would store a second set of steps
  // beside the first.
  for (const RouteStep& s : steps) {
    db::Query q(QStringLiteral("INSERT INTO 报销单审批路径 (报销单ID, 序号, 部门代号, 岗位代号) VALUES (?, ?, ?, ?)"),
                conn);
    q.bind(formId).bind(s.number).bind(s.dept).bind(s.post);
    if (!q.exec()) return failed(q);
  }
  // The first step is read back from the table, not taken from steps[0]: the lowest stored 序号
  // starts the approval, whatever order the vector has.
  db::Query first(
      QStringLiteral("SELECT 序号, 部门代号, 岗位代号 FROM 报销单审批路径 WHERE 报销单ID = ? ORDER BY 序号, ID"), conn);
  first.bind(formId);
  if (!first.exec()) return failed(first);
  // A form without route rows counts as success, but gets no task and is not marked as submitted.
  if (!first.next()) return true;
  const RouteStep step{first.value(0).toInt(), first.text(1), first.text(2)};
  first.finish();
  db::Query task(
      QStringLiteral(
          "INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 同意) VALUES (?, ?, ?, ?, 0)"),
      conn);
  task.bind(formId).bind(step.dept).bind(step.post).bind(step.number);
  if (!task.exec()) return failed(task);
  db::Query mark(QStringLiteral("UPDATE 报销单表 SET 报批日期 = ?, 审批环节序号 = ?, 审批通过 = 0, updatedate = ?, "
                                "审批路径编号 = ? WHERE 报销单ID = ?"),
                 conn);
  mark.bind(db::dialect().dateParam(serverDate))
      .bind(step.number)
      .bind(PaymentRules::stampText(now))
      .bind(QVariant(QStringLiteral("")))
      .bind(formId);
  if (!mark.exec()) return failed(mark);
  // An UPDATE that matches no form still executes without a database error, so the row count is
  // checked and the error is made here.
  if (mark.rowsAffected() != 1) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("报销单 %1 不存在").arg(formId)};
    return false;
  }
  return true;
}

}  // namespace ApprovalRoute
