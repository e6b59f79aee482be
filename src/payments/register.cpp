#include "payments/register.h"

void registerPaymentWindows() {}
