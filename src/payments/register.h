#pragma once
// Hooks the payment windows into the openers (called once at start-up and by tests).
void registerPaymentWindows();
