#pragma once
#include <QStringList>

class FlexGrid;
class MainWindow;
class QWidget;

namespace TestWindows {
// Shows the main window (resized when width and height are given) and waits until it is the
// active window; nullptr when it did not become active.
MainWindow* showMain(int width = 0, int height = 0);
// Ends the main window and every other window, and runs the deletions they left behind.
void closeAll();
// The program ended and started again: every window gone, the desk's unknown saves read again
// from its file alone, Conn opened anew from its string, and the main window shown and loaded
// as after a login; nullptr when the main window did not become active.
MainWindow* restartProgram();
// The visible buttons, text boxes and labels of `window` that cannot be seen whole: cut by the
// window's edge or by the edge of a frame they sit in, squeezed below their least height, a
// figure in a box wider than the box, a label's text wider than the label. Each as
// "objectName (or its text) at x,y w×h in the window"; empty when every one shows whole.
QStringList cutControls(QWidget* window);
// A user's click, or double click, on a grid cell by grid row (the header row being 0), scrolled
// into view first.
void clickCell(FlexGrid* g, int r, int c, bool twice = false);
inline void doubleClickCell(FlexGrid* g, int r, int c) { clickCell(g, r, c, true); }
}  // namespace TestWindows
