#pragma once
#include <QString>

// What the summary window's source files share.
namespace SummaryWindowTexts {
// The roots of the contract type tree, never a type of their own.
inline const QString kReceiptRoot = QStringLiteral("T 收款合同");
inline const QString kPaymentRoot = QStringLiteral("T 付款合同");
}  // namespace SummaryWindowTexts
