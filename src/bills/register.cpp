#include "bills/register.h"

void registerBillWindows() {}
