#pragma once
// Hooks the receipt windows into the openers (called once at start-up and by tests).
void registerReceiptWindows();
