#pragma once
// Hooks the contract register's windows into the openers (called once at start-up and by tests).
void registerContractWindows();
