/*
 * Reads what a contract type prescribes for its approval and turns it into a route. The three
 * readers return nullopt only when their query fails, which keeps a failure apart from an empty
 * answer. 组装路径 touches no database and merely joins the results of the other calls.
 */
#include "approval/route_steps.h"

namespace {

bool fail(const db::Query& q, db::DbError* error) {
  if (error) *error = q.error();
  return false;
}

}  // namespace

std::optional<TypeRouteFlags> readTypeRouteFlags(const QString& typeCode, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 单级流转, 部门主管审批 FROM 合同类型 WHERE 合同类型编号 = ?"));
  q.bind(typeCode);
  if (!q.exec()) {
    fail(q, error);
    return std::nullopt;
  }
  // An unknown type code is not an error: the result then has found false and both flags false.
  TypeRouteFlags f;
  if (q.next()) {
    f.found = true;
    // a Null flag counts as false
    f.单级流转 = q.value(0).toInt() != 0;
    f.部门主管审批 = q.value(1).toInt() != 0;
  }
  return f;
}

std::optional<QString> 部门主管岗位(const QString& deptCode, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT p.岗位代号 FROM 岗位信息new p LEFT JOIN 员工档案 e ON e.工号 = p.工号 "
                     "WHERE p.职能部门代号 = ? AND p.部门主管 = 1 AND p.终止日期 IS NULL ORDER BY p.岗位代号"));
  q.bind(deptCode);
  if (!q.exec()) {
    fail(q, error);
    return std::nullopt;
  }
  // With several head posts the lowest 岗位代号 wins through the ORDER BY; the empty string tells the
  // caller that there is none, while nullopt means the query failed.
  return q.next() ? q.text(0) : QStringLiteral("");
}

std::optional<QList<TemplateStep>> 类型流转路径(const QString& typeCode, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT 部门编号, 岗位编号, 决策权, 环节序号 FROM 合同类型流转路径设置 "
                     "WHERE 合同类型编号 = ? ORDER BY 环节序号, 部门编号, 岗位编号"));
  q.bind(typeCode);
  if (!q.exec()) {
    fail(q, error);
    return std::nullopt;
  }
  QList<TemplateStep> steps;
  while (q.next()) {
    TemplateStep s;
    s.部门 = q.text(0);
    s.岗位 = q.text(1);
    // Null and 0 become 0 and any other number becomes 1.
    s.决策权 = q.value(2).toInt() != 0 ? 1 : 0;
    s.环节序号 = q.value(3).toInt();
    steps << s;
  }
  return steps;
}

QList<ContractRouteStep> 组装路径(bool headFlag, const QString& deptCode, const QString& headPost,
                                  const QList<TemplateStep>& steps) {
  QList<ContractRouteStep> route;
  if (headFlag && !headPost.isEmpty()) route << ContractRouteStep{1, deptCode, headPost, 1};
  // With headFlag, template steps 1 and 2 become 2 and 3. They keep those numbers when headPost is
  // empty, so that route starts at 2.
  for (const TemplateStep& s : steps)
    route << ContractRouteStep{headFlag ? s.环节序号 + 1 : s.环节序号, s.部门, s.岗位, s.决策权};
  return route;
}
