#pragma once
#include <QDate>
#include <QStringList>
#include <optional>
#include <vector>

#include "contracts/contract_record.h"
#include "db/connection.h"
#include "statistics/statistics_sql.h"

// The statement behind the receipt and payment statistics: every instalment of the receipt
// (or payment) contracts of the given departments due in a period, with the contract's
// received (or paid) sum and the instalment's open balance.

// Column indexes of the two result grids.
namespace PlanStatCol {
enum : int {
  序 = 0,
  合同编号 = 1,
  合同名称 = 2,
  合同类型 = 3,
  合同状态 = 4,
  合同生效日期 = 5,
  合同终止日期 = 6,
  合同金额 = 7,
  已收付金额 = 8,
  计划日期 = 9,
  计划金额 = 10,
  余额 = 11,
  Count = 12
};
}

// The rows by 合同编号, plan date and instalment, so that a contract's rows stand together.
// 已收金额 sums every receipt record of the contract's instalments (those outside the period
// too); 已付金额 every payment record that is not void. 应收余额 is the instalment's amount less
// its receipts; 应付余额 the stored 余额. A period whose first day lies after its last is empty.
std::optional<db::Statement> planStatisticsStatement(PlanSide side, const QStringList& deptCodes, const QDate& from,
                                                     const QDate& to, db::BoundLists& lists,
                                                     db::DbError* error = nullptr);

// The grid rows: column 0 numbered from 1, then the eleven values as text (amounts as plain
// numbers, dates in the short date form, Null as "").
std::optional<std::vector<QStringList>> planStatisticsRows(PlanSide side, const QStringList& deptCodes,
                                                           const QDate& from, const QDate& to,
                                                           db::DbError* error = nullptr);
