/*
 * Registers the entry window, then the view windows, in one call.
 */
#include "payments/register.h"

void registerPaymentWindows() {
  registerPaymentEntryWindows();
  registerPaymentViewWindows();
}
