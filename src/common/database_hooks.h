#pragma once

// What the database layer leaves to the windows: its waits run behind a busy box with the event
// loop alive (timers tick, windows repaint, the box takes the input). Installed once at start-up,
// and by the tests.
namespace DatabaseHooks {

void install();

}  // namespace DatabaseHooks
