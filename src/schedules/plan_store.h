#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "db/connection.h"

// The statements of the plan editor: a contract's instalments in the receipt or the payment
// plan, read as grid rows, deleted and saved; and the contract's control nodes.

// One plan table and its four value columns. The names are fixed here, never taken from texts
// of the window.
struct PlanTable {
  QString table, date, amount, balance, condition;
  // the records booked against an instalment: their table and the column naming its ID
  QString records, recordLink;
  bool operator==(const PlanTable& o) const { return table == o.table; }
};
const PlanTable& receiptPlanTable();  // 合同收款计划表
const PlanTable& paymentPlanTable();  // 合同付款计划表
// The caption "合同收款计划设置" works on the receipt plan, any other on the payment plan.
const PlanTable& planTableForCaption(const QString& caption);

// The grid columns of an instalment.
namespace PlanCol {
enum : int { 序 = 0, 合同编号 = 1, 日期 = 2, 金额 = 3, 余额 = 4, 条件 = 5, ID = 6, Count = 7 };
}

// A date as the grid holds it: "YYYY-MM-DD", "yyyy/M/d" (also one-digit days and months), or
// the locale's short form. Invalid when the text is none of these.
QDate planDateOfText(const QString& text);
// A date text in the one form the grid shows, the short date of a stored instalment, whatever
// form a generator or the editor wrote it in; a text that is no date stays as it is.
QString planDateCell(const QString& text);

// One stored instalment as the grid shows it. Its 余额 cell is the open balance: receipts leave a
// receipt instalment's stored 余额 alone, so there it is the amount less what was received (as every
// other window shows it); a payment lowers the stored 余额 itself.
struct PlanInstalment {
  QStringList cells;      // the seven grid cells
  QString storedBalance;  // 余额 as stored, a plain number; empty for Null
  QString received;       // Σ receipts of a receipt instalment, a plain number; empty on a payment plan
};

// The contract's instalments in date order, each as the seven cells of a grid row: running
// number, contract number, short date, amount and balance as plain numbers (no trailing zeros),
// condition, ID. Null shows as empty text. nullopt on a database error.
std::optional<std::vector<PlanInstalment>> 计划数据(const PlanTable& t, const QString& contractNo,
                                                    db::DbError* error = nullptr);

// The open balance of an amount typed for an instalment on which `received` was received: the
// balance box follows the amount box. A text that is no amount stays as it is.
QString planOpenBalance(const QString& amount, const QString& received);

// Deleting instalments. One that receipt or payment records point to stays (the records would
// drop out of every list and total): `booked` gets its date, the others go. Deleted also when
// there was nothing left to delete; false on a database error.
struct PlanDeletion {
  QStringList booked;  // the dates (as the grid shows them) of the instalments kept
  // its commit's answer was lost and its key then found: the window tells it
  bool foundAfterLoss = false;
};
bool deleteInstalment(const PlanTable& t, qint64 id, PlanDeletion* result, db::DbError* error = nullptr,
                      const QSqlDatabase& conn = db::Conn());
// Every instalment of the contract, also those no longer shown.
bool deletePlan(const PlanTable& t, const QString& contractNo, PlanDeletion* result, db::DbError* error = nullptr,
                const QSqlDatabase& conn = db::Conn());
// "2024/3/1、2024/6/1的收款计划已有收款记录，不能删除！"
QString bookedInstalmentsMessage(const PlanTable& t, const QStringList& dates);

// One grid row to save: its ID cell (empty for a new instalment), its value cells (the balance
// the open one, as shown), what was received on it when it was read and, for a stored one, its
// values as they were loaded (another client may have changed any of them since: a payment lowers
// the balance, an editor the amount or the date): the open balance shown then and 余额 as stored.
struct PlanEdit {
  QString id, date, amount, balance, condition, received;
  QString loadedDate, loadedAmount, loadedOpen, loadedBalance, loadedCondition;
};

// The 余额 a save stores for the row: while the open balance shown is the one loaded, the stored
// one as loaded (what another client stored stays); otherwise the balance shown plus what was
// received. A plain number, empty for Null; a text that is no amount stays as it is.
QString planBalanceToStore(const PlanEdit& r);

// A cell that cannot be stored, or the row refused: its grid row (1-based) and column.
struct PlanCellProblem {
  int row = 0;
  int col = 0;
};

// Invalid: a cell that cannot be stored. Missing: a stored instalment that another client deleted
// meanwhile. Changed: a stored instalment whose date, amount, balance or condition (the problem's
// column) is no longer the one loaded.
enum class PlanSaveOutcome { Saved, Invalid, Missing, Changed, Failed };

// Checks every row, then in one transaction updates the rows with an ID and inserts the others
// with the contract number. A stored row is locked and read again first: when it is gone, or a
// value changed since it was loaded, nothing is saved (the problem names its row and column).
// Values compare as values: "2024-03-01" is the loaded "2024/3/1", "200" the loaded "200.00". On
// Saved, `ids` holds the ID of every row in order, and `foundAfterLoss` whether the commit's answer
// was lost and its key then found. Nothing is written unless all is.
PlanSaveOutcome savePlan(const PlanTable& t, const QString& contractNo, const std::vector<PlanEdit>& rows,
                         std::vector<qint64>* ids, PlanCellProblem* problem = nullptr, db::DbError* error = nullptr,
                         bool* foundAfterLoss = nullptr);

// The contract's control nodes (its performance milestones) in the order they were entered; a
// node without a readable date cannot become an instalment and is left out.
struct ControlNode {
  QString stage;
  QDate date;
};
std::optional<std::vector<ControlNode>> 控制节点数据(const QString& contractNo, db::DbError* error = nullptr);
