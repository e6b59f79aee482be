#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "common/flex_grid_rows.h"
#include "core/money.h"
#include "db/connection.h"
#include "statistics/statistics_sql.h"

// The statements and rules behind the contract summary statistics and its drill-down.

// The kinds of summary (the options of 汇总类型, in their order).
enum class SummaryKind { 按部门 = 0, 按对方单位 = 1, 按合同类别 = 2 };

// The header of the summary grid's column 2 for a kind: "职能部门名称", "对方单位", "合同类型".
QString summaryGroupHeader(SummaryKind kind);

// 汇总查询条件: the conditions of a summary run, taken when it starts. A drill-down copies them.
struct SummaryFilter {
  QStringList typeCodes;
  QStringList deptCodes;
  QStringList states;
  bool byCounterparty = false;  // "对方单位" ticked: counterparties restricts
  QStringList counterparties;
  bool byStart = false;  // "起始日期" ticked
  QDate startFrom, startTo;
  bool byEnd = false;  // "终止日期" ticked
  QDate endFrom, endTo;
  SummaryKind kind = SummaryKind::按部门;
};

// Appends FROM, the joins and WHERE with every condition of the filter to `st`; the lists go
// through `lists`, which must outlive the statement's run. false when a list could not be set.
bool summaryFromWhere(const SummaryFilter& f, db::Statement& st, db::BoundLists& lists);

// One group of a block: the group key (department code, counterparty — "" for a missing one —
// or type name), the text shown for it, the count and the summed amount (nullopt for Null).
struct SummaryGroup {
  QString category;
  QString key;
  QString name;
  qint64 count = 0;
  std::optional<Money> amount;
};

// Every group of both categories in one statement, by category and then by group.
std::optional<std::vector<SummaryGroup>> summaryGroups(const SummaryFilter& f, db::DbError* error = nullptr);
// The statement alone (with its lists written), for timing it beside the bare engine.
std::optional<db::Statement> summaryStatement(const SummaryFilter& f, db::BoundLists& lists,
                                              db::DbError* error = nullptr);

// A row of the summary grid: its six cells, its group key (the row data) and whether it is a
// block's subtotal row.
struct SummaryGridRow {
  QStringList cells;
  QString key;
  bool total = false;
};

// The grid rows of a run: the receipt block, then the payment block, each numbered from 1.
// The receipt block's subtotal row comes only when its amounts add up to something other than
// 0; the payment block's whenever it has a row. A subtotal adds the counts and the two-decimal
// amounts as shown.
std::vector<SummaryGridRow> summaryGridRows(const std::vector<SummaryGroup>& groups);

// What a drill-down adds to the run's conditions: the summary row's category and, unless it is
// a subtotal row, its group.
struct DetailRestriction {
  QString category;
  bool grouped = false;
  QString key;
};

// The contracts behind a summary row, as the thirteen cells of detail rows (column 0 numbered
// from 1), by department code and then 合同编号, each with its contract id; then the total
// row when the amounts add up to something other than 0. The cells go into `into` (a grid's
// recycled fill), emptied first.
struct DetailGridRows {
  FlexGridRows cells;
  std::vector<qint64> ids;  // one per row; 0 for the total row
  bool total = false;       // the last row is the total row
};
std::optional<DetailGridRows> detailGridRows(const SummaryFilter& f, const DetailRestriction& r,
                                             db::DbError* error = nullptr, FlexGridRows into = FlexGridRows());
std::optional<db::Statement> detailStatement(const SummaryFilter& f, const DetailRestriction& r, db::BoundLists& lists,
                                             db::DbError* error = nullptr);

// The contract states for the status panel and the counterparties for the counterparty panel
// (contracts of a type not named "租赁合同"; those containing `search`, all for an empty one),
// each distinct, in character-code order.
std::optional<QStringList> contractStates(db::DbError* error = nullptr);
std::optional<QStringList> counterparties(const QString& search, db::DbError* error = nullptr);

// The types for the type tree: every type not named "租赁合同" with the company-wide right,
// otherwise the public ones and those set up for the department, in code order.
struct SummaryType {
  QString code, name, category;
};
std::optional<std::vector<SummaryType>> summaryTypes(bool companyWide, const QString& deptCode,
                                                     db::DbError* error = nullptr);
