#include "contracts/receipt_balance.h"

namespace ReceiptBalance {

QString receivedExpr(const QString& planAlias) {
  return QStringLiteral("COALESCE((SELECT SUM(rr.收款金额) FROM 合同收款记录 rr WHERE rr.合同收款计划ID = %1.ID), 0)")
      .arg(planAlias);
}

QString openExpr(const QString& planAlias) {
  return QStringLiteral("(COALESCE(%1.收款金额, 0) - %2)").arg(planAlias, receivedExpr(planAlias));
}

}  // namespace ReceiptBalance
