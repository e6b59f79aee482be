#pragma once
// Hooks the bill printing and tax invoice windows into the openers (called once at start-up and by tests).
void registerBillWindows();
