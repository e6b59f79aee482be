#include "bills/register.h"

void registerCustomBillWindows() {}
