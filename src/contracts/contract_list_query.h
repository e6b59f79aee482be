#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

#include "common/flex_grid_rows.h"
#include "contracts/contract_delete.h"
#include "db/connection.h"

// The selection behind the contract list: filter panel values in, one statement with every value
// bound, and the grid rows out.

// The choices of the frame "查询", in the order of the panel (the index of Option1).
enum class ListChoice {
  全部履行中合同 = 0,
  应付到期合同 = 1,
  应收到期合同 = 2,
  到期合同 = 3,
  已终止履行合同 = 4,
  已到期未终止履行合同 = 5,
  全部 = 6,
  签约中 = 7,
};

// The date kinds of the date frame (index of Option2): which column the date range filters.
enum class ListDateKind { 生效日期 = 0, 终止日期 = 1, 中止日期 = 2 };

struct ContractListFilter {
  bool companyWide = false;
  QString deptCode;  // the selected department; empty: nothing selected
  ListChoice choice = ListChoice::全部履行中合同;
  qint64 days = 0;  // N of the due filters
  ListDateKind dateKind = ListDateKind::生效日期;
  QDate from, to;
  QDate today;

  // today + N, kept inside the dates every engine stores
  QDate cutoff() const;
};

// The number at the start of the days box: blanks skipped, an optional sign and digits; a
// fraction is dropped; 0 when the text does not start with a number.
qint64 daysFromText(const QString& text);

struct BuiltStatement {
  QString sql;
  QVariantList values;
};

// The statement for these filters on this engine. Its columns are those of grid columns 1–24.
BuiltStatement 合同列表语句(const ContractListFilter& f, const db::Dialect& d);

// The grid column of 提交日期, the first of the cells the list window hides.
constexpr int kFirstLateCell = 19;

// Runs it and turns every row into the 25 cells of a grid row (column 0 numbered from 1), as the
// grid takes them. nullopt on a database error (error set).
// `into` lends its buffers (FlexGrid::recycledRows). On PostgreSQL the rows come as one whole
// result: counted over client and server it costs less than copying them out as they arrive.
// With `cellsLater` the cells no measure of the list window needs may be left to be written when
// first read, from the result kept with the rows (PostgreSQL): those it hides (kFirstLateCell on)
// and shown ones that cannot read as numbers.
std::optional<FlexGridRows> 合同列表行(const ContractListFilter& f, db::DbError* error = nullptr,
                                       FlexGridRows into = FlexGridRows(), bool cellsLater = false);
// The same rows as lists of texts.
std::optional<std::vector<QStringList>> 合同列表数据(const ContractListFilter& f, db::DbError* error = nullptr);
