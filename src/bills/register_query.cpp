#include "bills/register.h"

void registerBillQueryWindows() {}
