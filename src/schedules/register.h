#pragma once
// Hooks the schedule, milestone and reminder windows into the openers (called once at start-up and by tests).
void registerScheduleWindows();
