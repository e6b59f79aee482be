#include "payments/register.h"

void registerPaymentEntryWindows() {}
