#pragma once
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"

// The payment list of one contract: one row per reimbursement form, payment confirmation and
// validity, the state each form has reached, and the two totals.
namespace PaymentList {

// The values the state word is derived from; Null as nullopt.
struct StateInput {
  QVariant approvalDate;     // 报销单表.审批日期
  QVariant approved;         // 报销单表.审批通过
  QVariant cashierReturned;  // 报销单表.出纳退回
  QVariant returnDate;       // 报销单表.出纳退回日期
  QVariant confirmationNo;   // 合同付款记录.支付确认单编号
};
// "审批中", "审批未通过", "出纳退回", "审批完成" or "支付完成": the first test that holds.
QString stateWord(const StateInput& in);

inline const QString kPaid = QStringLiteral("支付完成");

struct Row {
  QDate payDate;
  Money amount;
  QString formNo;  // 凭证编号
  QString state;
  QString confirmNo;  // only in "支付完成", CR LF removed
  QDate confirmDate;  // only in "支付完成"
};

struct Result {
  std::vector<Row> rows;
  Money paid, confirmed;
};

// One statement: the database groups and sums. Void records only when includeVoid.
std::optional<Result> read(const QString& contractNo, bool includeVoid, db::DbError* error);

// "合计支付： x  确认支付： y"
QString totalsCaption(const Money& paid, const Money& confirmed);

}  // namespace PaymentList
