#pragma once
#include <functional>

// Ending the program (cancel at login, 退出, a failed connection at a confirmation). Asked while a
// save waits for the database, it ends once that save has returned.
// Tests replace the handler so that the test process lives on.
namespace AppControl {
void endProgram();
void setEndHandler(std::function<void()> handler);
}  // namespace AppControl
