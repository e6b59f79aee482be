#include "bills/register.h"

#include "common/receipts_openers.h"
#include "receipts/bill_query_window.h"

void registerBillQueryWindows() {
  Openers::BillQueryOpen = [](const QString& contractNo) { FrmBillQuery::open(contractNo); };
}
