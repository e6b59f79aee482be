/*
 * Passes registration on to the payment window's own function.
 */
#include "payments/payment_window.h"
#include "payments/register.h"

void registerPaymentEntryWindows() { registerPaymentEntryWindow(); }
