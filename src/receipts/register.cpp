/*
 * Registers the receipt entry window first, then the e-invoice part.
 */
#include "receipts/register.h"

#include "receipts/einvoice.h"
#include "receipts/receipt_window.h"

void registerReceiptWindows() {
  registerReceiptEntryWindow();
  EInvoice::registerEInvoice();
}
