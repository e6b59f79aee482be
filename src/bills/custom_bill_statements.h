#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "bills/custom_bill_layout.h"
#include "db/connection.h"
#include "receipts/blank_bill.h"

// The statements of the custom bill print window: the layout, the bill books and their free
// bills, the bill row of a first print, its lines, the voids and the probe after a good print.
namespace CustomBillDb {

// The layout named `name`: among the department's own layouts, or among all when
// `anyDepartment`. Several matches: the one whose 编号字 is `preferCode`, then the lowest ID.
// nullopt on error; an empty optional when none matches. Field heights are left to the window.
std::optional<std::optional<CustomBillLayout>> loadLayout(const QString& name, const QString& deptCode,
                                                          bool anyDepartment, const QString& preferCode,
                                                          db::DbError* error = nullptr);

// The usable books of a bill type: the department's own, then those of each department that
// shares its books with it, each group in book order.
std::optional<QStringList> usableBooks(const QString& deptCode, const QString& typeCode, db::DbError* error = nullptr);

// The blank bills of a book, and those of `filledHere` (bills this window filled) not voided.
std::optional<std::vector<BlankBill>> freeBills(const QString& book, const std::vector<qint64>& filledHere = {},
                                               db::DbError* error = nullptr);
// Whether the bill is voided; nullopt on error.
std::optional<bool> isVoided(qint64 id, db::DbError* error = nullptr);

// What a first print records in the bill row.
struct BillRecord {
  QString deptCode, userName;
  QDate 开票日期, 收款日期;
  int 预开 = 0;
  Money 金额, 税额;
  QString 收款方式, 合同编号, 地址;
  // The first single field of these keys, when the layout has one.
  std::optional<QString> 付款人Field, 地址Field, 备注Field;
};

enum class FillOutcome { Filled, Taken, Failed };
// 更新票据信息: fills the chosen bill of a book, only while it is still blank or is the bill this
// window filled before (`filledId`, -1 for none), and not voided.
FillOutcome 更新票据信息(qint64 id, const BillRecord& bill, qint64 filledId, db::DbError* error = nullptr);

// 保存票据数据: the bill's lines replaced by `items` (from index 1).
bool 保存票据数据(QSqlDatabase conn, qint64 id, const QString& book, const QString& number,
                  const std::vector<BillLineItem>& items, db::DbError* error = nullptr);

// 获取编号's row: the columns beside 入库单编号, 票据编号 and 流水号.
void selfNumberedColumns(const BillRecord& bill, QStringList* columns, QVariantList* values);

// The exit void of a self-numbered bill: the date, "打印失败" and the login's name.
bool voidOnExit(const QString& book, const QString& number, const QDate& today, const QString& userName,
                db::DbError* error = nullptr, int* rows = nullptr);
// The chosen void: date and time, "打印错误" and the employee number; only a blank bill or the
// one this window filled (`filledId`, -1 for none). `foundAfterLoss`: the commit's answer was lost
// and its key then found, which the window tells.
bool voidChosen(qint64 id, qint64 filledId, const QDateTime& now, const QString& userCode, db::DbError* error = nullptr,
                int* rows = nullptr, bool* foundAfterLoss = nullptr);

// The read after a good print.
bool probeFwxzk(db::DbError* error = nullptr);

}  // namespace CustomBillDb
