#pragma once
#include <QCoreApplication>
#include <QString>
#include <QTest>

#include "common/forms.h"
#include "receipts/receipt_window.h"

// For the test binaries that link the receipts: the receipt window as its opener shows it.
namespace TestWindows {

// The one receipt window, prepared for contract `no` of department `dept` and shown, its events
// run so that its activation has read the plan.
inline FrmReceiptEntry* openReceipt(const QString& no, const QString& name,
                                    const QString& dept = QStringLiteral("0201 翠湖花园项目部")) {
  auto* w = Forms::get<FrmReceiptEntry>();
  w->prepare({no, name, dept});
  w->show();
  QTest::qWait(0);
  QCoreApplication::processEvents();
  return w;
}

}  // namespace TestWindows
