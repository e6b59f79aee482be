#pragma once
#include <QString>

// What is still open of a receipt instalment. Receipts do not lower 合同收款计划表.余额: they are
// recorded in 合同收款记录, and an instalment's open amount is its 收款金额 less the sum of its
// receipt records. Every reader that means the open amount of a receipt instalment (the contract
// list's due receipts, the receipt window, the browse window's receipt tab, the termination
// window's open balance, the receipt statistics, the plan editor's 余额) builds it from these fragments, so that they
// agree. Payment plans keep their stored 余额.
namespace ReceiptBalance {

// SQL expression: Σ 合同收款记录.收款金额 of the instalment `planAlias`.ID, 0 without records, summed
// exactly on every engine. The records are found through their index on 合同收款计划ID, one probe per instalment read.
QString receivedExpr(const QString& planAlias);
// SQL expression: `planAlias`.收款金额 − receivedExpr (a Null planned amount counts as 0).
QString openExpr(const QString& planAlias);

}  // namespace ReceiptBalance
