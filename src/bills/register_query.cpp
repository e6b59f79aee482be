#include "bills/register.h"

#include "bills/exchange_bill_gatherers.h"
#include "common/exchange_bill_openers.h"
#include "common/receipts_openers.h"
#include "receipts/bill_query_window.h"

void registerBillQueryWindows() {
  Openers::BillQueryOpen = [](const QString& contractNo) { FrmBillQuery::open(contractNo); };
  // the custom bill window for the bills other modules hand over
  Openers::CustomBillSourceOpen = [](const Openers::CustomBillSourceRequest& request) {
    ExchangeBillGather::open(request);
  };
}
