#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "core/money.h"
#include "db/connection.h"

// The budget of a department's approved plan: the balance of a subject from January to a month,
// and the gate a budget-type payment passes before its form is written.
namespace BudgetCheck {

// 预算余额计算: the balance of plan `planNo` for the subject up to `month` (1–12) of `year`,
// formatted "#0.00"; "0" when the plan has no line for the subject; nullopt on a database error.
std::optional<QString> 预算余额计算(const QSqlDatabase& conn, const QString& planNo, const QString& subject, int year,
                                    int month, const QString& deptCode, db::DbError* error = nullptr);
// The statement (the bench runs it beside the bare engine) and its values in order.
QString balanceSql(int month);
QVariantList balanceValues(const QString& planNo, const QString& subject, int year, int month, const QString& deptCode);

struct Gate {
  enum class Outcome { Pass, Refused, Failed };
  Outcome outcome = Outcome::Pass;
  QString message;                     // Refused
  db::DbError error;                   // Failed
  std::optional<QString> balanceText;  // what txtMoney shows after a check; nullopt: unchanged
};

// The budget gate of a payment of `type` ("预算" checks, anything else passes untouched). Takes
// the lock of the department, subject and year first, so run it inside the saving transaction.
// `deptText` is the contract's department as "code name". `serverDay` is the day the saving
// transaction stamps as 报批日期: the year and month the spending is counted by are that day's,
// so every form saved so far counts whatever the workstation's clock says.
Gate gate(const QSqlDatabase& conn, const QString& type, const QString& deptText, const QString& subject,
          const Money& amount, const QDate& serverDay);

// The lock key of one department's subject budget of a year.
QString lockKey(const QString& deptCode, const QString& subject, int year);

// Operations of the window that nothing calls: the plan and adjustment with the income of the
// login department (预算金额), and what forms of the login department used (已用预算金额).
std::optional<Money> 预算金额(const QString& planNo, const QString& adjustmentMonth, const QString& subject,
                              const QString& loginDept, int year, db::DbError* error = nullptr);
std::optional<Money> 已用预算金额(const QString& subject, const QString& loginDept, db::DbError* error = nullptr);

}  // namespace BudgetCheck
