#pragma once
class MainWindow;

namespace TestWindows {
// Shows the main window (resized when width and height are given) and waits until it is the
// active window; nullptr when it did not become active.
MainWindow* showMain(int width = 0, int height = 0);
// Ends the main window and every other window, and runs the deletions they left behind.
void closeAll();
}  // namespace TestWindows
