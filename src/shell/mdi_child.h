#pragma once

class QMdiSubWindow;
class QWidget;

// Shows a work window as a child of the main window: added to its client area the first time
// (keeping the size the window gave itself, and its own frame buttons when it set
// Qt::CustomizeWindowHint), optionally centred there (CenterInMdi), shown and brought to the
// front. The frame goes away with the window. Without a main window (a window's own tests) the
// widget is shown as a window of its own. Returns the child frame, or nullptr then.
QMdiSubWindow* showChildInMdi(QWidget* widget, bool centre);
