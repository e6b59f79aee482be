#include "bills/register.h"

void registerVatWindows() {}
