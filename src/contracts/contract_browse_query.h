#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "core/money.h"
#include "contracts/contract_record.h"
#include "db/connection.h"

// What the contract browse window reads; it writes nothing.
namespace ContractBrowse {

// One row of the schedule grid: an instalment with one of its payment or receipt records (or
// with none). An instalment with two records gives two rows; `first` marks the first of them.
struct PlanRow {
  qint64 id = 0;
  QVariant date;  // Null stays Null
  Money amount;   // Null as 0
  Money balance;  // Null as 0
  QString subject;
  bool first = true;
};

struct Plan {
  std::vector<PlanRow> rows;
  // every instalment once, however many records it has
  Money amountTotal, balanceTotal;
};

// The schedule of the contract, ordered by the plan date.
std::optional<Plan> readPlan(const QString& contractNo, PlanSide side, db::DbError* error = nullptr);

struct Milestone {
  qint64 id = 0;
  QString 阶段, 要求, 时间节点, 完成情况, 检查人;
  QVariant 检查日期;
};
std::optional<std::vector<Milestone>> readMilestones(const QString& contractNo, db::DbError* error = nullptr);

// Every contract type, as "code name".
std::optional<QStringList> readTypeEntries(db::DbError* error = nullptr);
// The current suppliers (no end date) assigned to the department, as "code name".
std::optional<QStringList> readSupplierEntries(const QString& deptCode, db::DbError* error = nullptr);
// 合同类型.合同类别 of a type code; empty when the type has no row.
std::optional<QString> readCategory(const QString& typeCode, db::DbError* error = nullptr);

// The end date from the term: `length` as typed (its leading number, rounded to whole units),
// unit "年", "月" or "日"; nullopt when the unit is none of these or the length is empty.
std::optional<QDate> endDateFromTerm(const QDate& start, const QString& length, const QString& unit);

}  // namespace ContractBrowse
