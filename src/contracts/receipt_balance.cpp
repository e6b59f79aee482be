#include "contracts/receipt_balance.h"

#include "db/connection.h"

namespace ReceiptBalance {

QString receivedExpr(const QString& planAlias) {
  // summed exactly on every engine (SQLite adds its REAL amounts as whole cents)
  return QStringLiteral("COALESCE((SELECT %2 FROM 合同收款记录 rr WHERE rr.合同收款计划ID = %1.ID), 0)")
      .arg(planAlias, db::dialect().sumMoney(QStringLiteral("rr.收款金额")));
}

QString openExpr(const QString& planAlias) {
  return QStringLiteral("(COALESCE(%1.收款金额, 0) - %2)").arg(planAlias, receivedExpr(planAlias));
}

}  // namespace ReceiptBalance
