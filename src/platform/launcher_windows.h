#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The suite's launcher windows, found by title among the desktop's top-level windows and
// brought to the front. On X11 the window manager's client list is searched (the root window's
// children when no window manager keeps one); elsewhere nothing is found. Tests record the
// calls instead.
namespace LauncherWindows {

// Activates the window titled exactly `title`, or else the first whose title begins with it.
// false when there is none.
bool activate(const QString& title);

// Which of `titles` that rule picks; -1 for none.
int choose(const QStringList& titles, const QString& title);

using Handler = std::function<bool(const QString& title)>;
void setHandler(Handler handler);

}  // namespace LauncherWindows
