#pragma once
// Hooks the payment windows into the openers (called once at start-up and by tests).
void registerPaymentWindows();

void registerPaymentEntryWindows();  // register_entry.cpp: the payment window
void registerPaymentViewWindows();   // register_view.cpp: picker, list, form view, voucher
