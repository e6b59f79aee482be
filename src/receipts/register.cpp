#include "receipts/register.h"

void registerReceiptWindows() {}
