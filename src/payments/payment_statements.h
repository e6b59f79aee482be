#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"

// The reads of the payment window: its lists, the subject defaults and the plan grid.
namespace PaymentDb {

// The condition on a 合同付款记录 row (alias `r`) that makes it count as paid. Every paid amount
// (the plan grid, the save's open balance, the statistics) uses this one, so a record whose
// 作废 is Null counts nowhere.
QString validPayment(const QString& r = QStringLiteral("r"));

// [科目类别] 类别, ordered.
std::optional<QStringList> 科目类别(db::DbError* error = nullptr);

struct Subject {
  bool found = false;
  QString name, category;  // 科目名称, 费用类别
};
std::optional<Subject> 财务科目(const QString& code, db::DbError* error = nullptr);

// The first approved budget line of the department's plan of `year` for the subject.
struct BudgetLineKind {
  bool found = false;
  bool formula = false;     // 公式 set
  bool extraction = false;  // 数据代号 set
  QString planNo;
};
std::optional<BudgetLineKind> 预算科目(const QString& deptCode, const QString& year, const QString& subject,
                                       db::DbError* error = nullptr, const QSqlDatabase& conn = db::Conn());

struct Bank {
  bool found = false;
  QString bank, account;
};
std::optional<Bank> 银行帐号(const QString& counterparty, db::DbError* error = nullptr);

struct Handler {
  QString code, name;
};
// The holders of the department's posts, once per post.
std::optional<std::vector<Handler>> 经办人(const QString& deptCode, db::DbError* error = nullptr);

// One instalment of the plan grid.
struct PlanRow {
  qint64 id = 0;
  QDate date;
  Money amount, paid;
};
// The instalments of the contract's plan: its own, or its main contract's when it is a merged
// supplement, and those of the merged supplements, in date order, with their valid payments.
std::optional<std::vector<PlanRow>> 付款计划(const QString& contractNo, db::DbError* error = nullptr);
// The statement itself (the bench runs it beside the bare engine).
QString planSql();

struct Card {
  bool found = false;
  QVariant bank, name, number;  // Null when not set
};
std::optional<Card> 银行卡(const QString& employee, db::DbError* error = nullptr);

// The attachments of a form line: how many, and their amounts summed.
struct Attachments {
  qint64 count = 0;
  Money sum;
};
std::optional<Attachments> 附件合计(qint64 报销单明细ID, db::DbError* error = nullptr);

}  // namespace PaymentDb
