#include "payments/register.h"

void registerPaymentViewWindows() {}
