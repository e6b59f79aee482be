#include "receipts/register.h"

#include "receipts/receipt_window.h"

void registerReceiptWindows() { registerReceiptEntryWindow(); }
