#pragma once
// Hooks the statistics windows into the openers (called once at start-up and by tests).
void registerStatisticsWindows();
