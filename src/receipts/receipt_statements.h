#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"
#include "core/receipt_rules.h"
#include "receipts/blank_bill.h"

// The statements of the receipt window frm合同收款, callable without the window. Every value is
// bound. Reads return nullopt on a database error (error set); writes return false and run inside
// the transaction their caller holds.
namespace ReceiptDb {

// --- reads -------------------------------------------------------------------------------

// The receivable plan of a contract as the plan grid shows it: the instalments of its plan owner
// (the main contract of a merged supplement) and of the owner's merged supplements, by date, each
// with the sum of its receipt records. One statement.
struct PlanRow {
  qint64 id = 0;
  QVariant date;     // 收款日期 as stored
  QString planned;   // "0.00"
  QString received;  // "0.00"
  QString open;      // planned − received, "0.00"
};
std::optional<std::vector<PlanRow>> 收款计划(const QString& contractNo, db::DbError* error = nullptr);

// The offices that serve a department: "GYD_DH Gyd_name" texts.
std::optional<QStringList> 管理处(const QString& deptCode, db::DbError* error = nullptr);

// The charge items in use with the office's tax-disk settings, by category and code.
std::optional<std::vector<ReceiptRules::ChargeItemRate>> 收费项目(const QString& officeCode,
                                                                  db::DbError* error = nullptr);

struct PaymentMethod {
  qint64 id = 0;
  QString name;
};
std::optional<std::vector<PaymentMethod>> 收款方式(db::DbError* error = nullptr);

// The names of the holders of the department's posts, by post code.
std::optional<QStringList> 员工(const QString& deptCode, db::DbError* error = nullptr);

// The entries of the bill-type list with their bill kind (1 to 4), in list order.
struct BillTypeEntry {
  QString text;
  int kind = 0;
};
std::optional<std::vector<BillTypeEntry>> 票据类型列表(const QString& loginDeptCode, db::DbError* error = nullptr);

// The usable books of a bill type for a department: its own, then those of the departments that
// share theirs with it. Book numbers in list order.
std::optional<QStringList> 票据本(const QString& deptCode, const QString& billTypeCode, db::DbError* error = nullptr);

// The blank bills of a book, lowest number first.
std::optional<std::vector<BlankBill>> 未用票据(const QString& book, db::DbError* error = nullptr);

// The first bill with this number (its book and number); no value inside when there is none.
std::optional<std::optional<std::pair<QString, QString>>> 定位票据(const QString& number, db::DbError* error = nullptr);

// The counterparty of a contract for the payer boxes.
struct Payer {
  bool found = false;
  QString 对方单位, 对方开户行, 对方帐号;
};
std::optional<Payer> 付款方(const QString& contractNo, db::DbError* error = nullptr);

// A row of 系统设置表: its value, or no value inside when there is no row.
std::optional<std::optional<QString>> 系统设置(const QString& name, db::DbError* error = nullptr);

// The bill type the VAT invoice window last kept ("ZPDYPJLX.INI" in the program folder), read
// as the VAT window reads it (SettingField::read).
std::optional<QString> 上次增值税票据类型();

// --- writes (inside the caller's transaction) ---------------------------------------------

// The item lines of a bill, one row per item row with an item name (column 0).
enum class LineForm {
  Values,       // quantity, price, amount, rate, tax as the values of their cells
  EmptyAsNull,  // the VAT finishing: empty quantity, price, amount as Null, empty rate, tax as 0
};
bool 写票据明细(const std::vector<ReceiptRules::ItemRow>& rows, const QString& book, const QString& number,
                qint64 billId, LineForm form, db::DbError* error = nullptr);

// Issuing a chosen bill: the columns "收款确定" writes into the 票据 row.
struct BillIssue {
  qint64 id = 0;
  QString book, number;
  QString deptCode;  // 开票部门编号
  QDate billDate;    // 开票日期
  Money total;       // 金额
  Money tax;         // 税额
  QString payer;     // 付款人
  QString issuer;    // 开票人
  bool preIssued = false;
  QDate receiptDate;                        // 收款日期 (not pre-issued)
  QString receiver;                         // 收款人 (not pre-issued)
  QString method;                           // 收款方式 (not pre-issued)
  QString officeCode;                       // 管理处; not written when empty
  QString contractNo;                       // 合同编号
  QString taxNo, address, account, remark;  // Null when empty
  bool noPrint = true;                      // 无需打印票据 = 1
};
enum class IssueOutcome { Issued, NotBlank, Failed };
// Updates the row only while it is still blank (no 开票日期, no 作废日期) and is this book's number:
// NotBlank when no row qualified (another client took it).
IssueOutcome 开具票据(const BillIssue& bill, db::DbError* error = nullptr);

// 处理收款计划: one receipt record per booking, all with this bill and the moment `at`. Nothing is
// written for an empty list.
struct PlanBooking {
  qint64 planId = 0;
  Money amount;
  // The instalment as the plan grid showed it: its date, planned and open amounts ("0.00"). An
  // empty amount is not compared.
  QString date{}, planned{}, open{};
};
bool 处理收款计划(const std::vector<PlanBooking>& bookings, const QString& RKD, const QString& PJBH,
                  const QDateTime& at, db::DbError* error = nullptr);

// Whether the contract is in the register with a type on the receipt side.
std::optional<bool> 收款合同(const QString& contractNo, db::DbError* error = nullptr);

// The first statement of every booking's transaction: locks the booked instalments in ID order,
// then the contract (contracts/row_locks.h), and reads them again. An empty text when the
// contract is still there and still takes receipts, and every instalment is still in its plan
// with the amounts shown; otherwise the refusal, naming the instalment or the contract, and
// nothing may be written. nullopt on a database error.
std::optional<QString> 核对收款计划(const QString& contractNo, const std::vector<PlanBooking>& bookings,
                                    db::DbError* error = nullptr);

}  // namespace ReceiptDb
