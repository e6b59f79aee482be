#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "db/connection.h"

// The approval route of a contract as the submission assembles it from the contract type.

// One step of a route.
struct ContractRouteStep {
  int 顺序 = 0;
  QString 部门;  // department code
  QString 岗位;  // post code
  qint16 决策权 = 0;

  friend bool operator==(const ContractRouteStep&, const ContractRouteStep&) = default;
};

// The route flags of a contract type (合同类型 by its code).
struct TypeRouteFlags {
  bool found = false;
  bool 单级流转 = false;
  bool 部门主管审批 = false;
};
std::optional<TypeRouteFlags> readTypeRouteFlags(const QString& typeCode, db::DbError* error = nullptr);

// The current head post of a department (部门主管 = 1, not ended), the first by code; "" when the
// department has none.
std::optional<QString> 部门主管岗位(const QString& deptCode, db::DbError* error = nullptr);

// One row of a type's default route (合同类型流转路径设置), in 环节序号 order.
struct TemplateStep {
  QString 部门;
  QString 岗位;
  qint16 决策权 = 0;
  int 环节序号 = 0;
};
std::optional<QList<TemplateStep>> 类型流转路径(const QString& typeCode, db::DbError* error = nullptr);

// The route: the head step of the login department first when the type asks for it and the
// department has a head post, then the type's steps, numbered after the head step whenever the
// type asks for one (also when no head post was found).
QList<ContractRouteStep> 组装路径(bool headFlag, const QString& deptCode, const QString& headPost,
                                  const QList<TemplateStep>& steps);
