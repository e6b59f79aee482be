#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"
#include "core/payment_rules.h"

// The approval route of a reimbursement form: chosen from the suite's settings by the category
// of the form's department, the expense category and the amount band, stored with the form and
// started with the first step's task.
namespace ApprovalRoute {

// 获取部门类别: the department's category code; nullopt (no row) or the code ("" when Null).
std::optional<QString> 部门类别(const QSqlDatabase& conn, const QString& deptCode, db::DbError* error);

struct Choice {
  enum class Outcome { Found, Refused, Failed };
  Outcome outcome = Outcome::Refused;
  QString message;  // Refused
  db::DbError error;
  std::optional<QString> category;  // the department's category when the department exists
  std::vector<PaymentRules::RouteStep> steps;
};

// 获取审批路径. `deptText` is the contract's department as "code name" (the head-post message
// starts with it), `serverDate` the day post validity is judged on.
Choice 获取审批路径(const QSqlDatabase& conn, const QString& category, const Money& amount, const QString& deptCode,
                    const QString& deptText, const QDate& serverDate);

// 保存审批信息: the route rows, the first step's task and the form marked as submitted.
bool 保存审批信息(const QSqlDatabase& conn, qint64 formId, const std::vector<PaymentRules::RouteStep>& steps,
                  const QDate& serverDate, const QDateTime& now, db::DbError* error);

inline const QString kNotFound = QStringLiteral("审批路径未找到，目前你不能生成报销单");

}  // namespace ApprovalRoute
