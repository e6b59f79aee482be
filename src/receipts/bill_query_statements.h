#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

#include "db/connection.h"

// The statements and rules of the bill query frm票据查询: the bills a department issued for one
// contract, their lines, the receivers and payment methods, and the confirmation of a pre-issued
// bill. Every value is bound.
namespace BillQueryDb {

// 已开票据记录: one listed bill as the window shows it. Dates read "YYYY-MM-DD" (with the time
// when one is stored), amounts at two decimals, Null as empty text, whatever the engine.
struct IssuedBill {
  QString 入库单编号, 票据编号, 开票日期, 付款人, 金额, 税额, 税号, 账号, 地址, 开票人, 收款人, 收款日期;
  QDate issueDate;  // the stored 开票日期, for the date check
};

// One line of a bill, its cells as the grid shows them.
struct BillLine {
  QString 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 科目代号, ID;
};

struct PaymentMethod {
  QString name;
  qint64 id = 0;
};

// --- rules ------------------------------------------------------------------------------

// A receipt date that is Null or empty text: the bill is pre-issued and not yet confirmed.
bool 未确认(const QString& receiptDate);
// The list line of a bill: its number, with " [预开]" while it is not confirmed.
QString 列表文本(const IssuedBill& bill);
// The picked receipt date may not lie before the day the bill was issued; the same day is
// accepted. A bill without a readable issue date gives nothing to compare and is accepted.
bool 收款日期可接受(const QDate& picked, const QDate& issueDate);

// Display forms of stored values.
QString 日期文本(const QVariant& v);
QString 金额文本(const QVariant& v);  // "#0.00"; Null as "0.00"
QString 数量文本(const QVariant& v);  // as many decimals as it has (at most six); Null as "0"

// --- statements ---------------------------------------------------------------------------

// The bills issued (开票日期 set) by `deptCode` for the contract, each once however many receipt
// records point at it, ordered by 开票日期 and 票据编号.
std::optional<std::vector<IssuedBill>> 已开票据(const QString& contractNo, const QString& deptCode, db::DbError* error);
// The lines of one bill in the order of ID.
std::optional<std::vector<BillLine>> 票据明细(const QString& book, const QString& number, db::DbError* error);
std::optional<std::vector<PaymentMethod>> 收款方式(db::DbError* error);
// The names of the staff of a department, ordered by post code.
std::optional<QStringList> 收款人员(const QString& deptCode, db::DbError* error);

// Confirms the receipt of a pre-issued bill in one transaction: the receipt records of the bill
// get the date, the bill its date, receiver and payment method (Null when none is chosen). The
// bill's update carries the unconfirmed test; when another client confirmed it meanwhile nothing
// is written (AlreadyConfirmed).
enum class ConfirmResult { Confirmed, AlreadyConfirmed, Failed };
// `foundAfterLoss`: Confirmed, and the commit's answer was lost and its key then found (the window
// tells it).
ConfirmResult 确认收款(const QString& book, const QString& number, const QDate& date, const QString& receiver,
                       const QString& method, db::DbError* error, bool* foundAfterLoss = nullptr);

}  // namespace BillQueryDb
