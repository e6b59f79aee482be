#pragma once
// Hooks the shared windows (the grid export) into the openers (called once at start-up and by tests).
void registerCommonWindows();
