#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

#include "db/lost_save.h"

// Where the database layer waits, and what it leaves to the window layer. It opens no box and
// runs no event loop of its own: a statement whose answer is slow to come (another session's lock)
// and the wait for the old session after a lost answer go through the wait the window layer
// installs (a busy box, the event loop running); without one they block. A save found stored
// after its answer was lost is handed back in its commit's outcome, and its window tells it.
namespace db {

struct Wait {
  QString words;               // what the busy box says
  qintptr socket = -1;         // `over` is asked whenever it is readable; -1: none
  int everyMs = 100;           // and at least this often
  std::function<bool()> over;  // true ends the wait
};

// Returns once wait.over() holds: asked at once, then through the installed wait on the GUI
// thread, else blocking.
void waitUntil(const Wait& wait);

// Whether an installed wait runs on this thread, its event loop on the stack. While it runs,
// nothing but the wait's own `over` may use the program's session (sessionTaken).
bool waiting();
// True while a wait runs and the code asking is not the wait's own `over`.
bool sessionTaken();
// Work that must not run inside a wait (closing a window whose save waits, a logout, the program's
// end, a late answer that would write): run at once when no wait runs, else once the code that
// waited has returned to the event loop it was called from, in the order given.
void afterWaits(std::function<void()> work);
using WaitHook = std::function<void(const Wait& wait)>;
// The window layer's wait, which returns once wait.over() holds; empty: blocking.
void setWaitHook(WaitHook hook);

// A statement on a session that is still waiting for the answer to another, or for the wait after a
// lost answer (started by a timer meanwhile), is not sent: "正在等待数据库完成刚才的保存，请稍后再试。"
QString sessionBusyMessage();

}  // namespace db
