#include "bills/register.h"

#include "bills/bill_print_windows.h"
#include "common/receipts_openers.h"
#include "receipts/receipt_draft.h"

void registerBillWindows() {
  registerCustomBillWindows();
  registerVatWindows();
  registerSubjectWindows();
  registerBillQueryWindows();
  // "票据打印" opens the VAT invoice window for item data 1, the custom bill window otherwise.
  Openers::BillPrintOpen = [](const Openers::BillPrintRequest& request) {
    if (receiptOf(request).billKind == 1)
      Openers::call(BillPrintWindows::vat, request);
    else
      Openers::call(BillPrintWindows::custom, request);
  };
}
