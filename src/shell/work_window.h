#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

#include "common/controls.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/openers.h"
#include "platform/wait_cursor.h"
#include "shell/mdi_child.h"

class QMdiSubWindow;

// How a work window is opened, and when it becomes active (`activated()`), each window taking the
// moments it needs of seven: its showing by the program, its frame activated in the client area,
// the return from a modal window it opened, its opener's call after the show, its showEvent, Qt's
// WindowActivate in the contract browser alone (Qt's activation follows every message box too,
// so no other window uses it), and none at all for a window its opener or its constructor fills
// (docs/architecture.md, "How a window opens").
// Controls (common/controls.h) builds the named controls and keeps their Tag.
namespace WorkWindow {

// The window T, created under the hourglass when none is open (Forms keeps it until it
// closes). `created` tells whether this call made it.
template <class T, class... Args>
T* get(bool* created, Args&&... args) {
  if (T* w = Forms::find<T>()) {
    if (created) *created = false;
    return w;
  }
  if (created) *created = true;
  WaitCursor wait;
  return Forms::get<T>(std::forward<Args>(args)...);
}

// --- on its own ---------------------------------------------------------------------------

// Shows a window of its own (modeless), brought to the front and given the focus.
void showInFront(QWidget* window);

// --- in the client area --------------------------------------------------------------------

// From now on each activation of `sub` in its client area calls `activated`, while the window
// lives.
void followMdiActivation(QWidget* window, QMdiSubWindow* sub, std::function<void()> activated);

// Shows `window` as a child of the main window and, from its first showing on, calls `activated`
// when its frame takes over the client area from another frame. The area reporting the same
// frame again, once the main window had lost the focus (a message box, another program), is no
// activation. True when this showing was reported as an activation; false when the frame was
// active already or there is no main window, and the caller activates the window itself.
bool showFollowingChanges(QWidget* window, bool centre, std::function<void()> activated);

// What showing a child does about becoming active.
enum class Activation {
  Always,  // activated after showing, besides each activation the client area reports
  Once,    // once per showing, and only a change of frame counts (showFollowingChanges)
};

// Shows `w` as a child of the main window (showChildInMdi), brought to the front and active.
// `first`: the window's first showing, when its frame starts to follow the area's activations
// (Activation::Once finds that out itself).
template <class T>
T* showChild(T* w, bool centre, bool first, Activation how = Activation::Always) {
  if (how == Activation::Once) {
    const bool reported = showFollowingChanges(w, centre, [w] { w->activated(); });
    w->raise();
    if (!reported) w->activated();
    return w;
  }
  QMdiSubWindow* sub = showChildInMdi(w, centre);
  if (sub && first) followMdiActivation(w, sub, [w] { w->activated(); });
  w->raise();
  w->activated();
  return w;
}

// Fills the client area with the window's frame (a window shown alone fills the screen).
// `always`: maximise again even when it already is (Qt lays the frame out anew).
void maximise(QWidget* window, bool always = true);

// Closes a child window with its frame; a window shown alone simply closes.
void closeChild(QWidget* window);

// --- modal ---------------------------------------------------------------------------------

// What becomes of a modal window once it has closed.
enum class After {
  Keep,    // stays loaded: the next opening finds it as it was left
  Close,   // closed, and so unloaded (WA_DeleteOnClose)
  Delete,  // destroyed at once: the next opening starts from the window as created
};

struct Modal {
  bool centre = false;  // over the main window's client area (CenterInMdi)
  After after = After::Keep;
};

// Runs `w` modal until it closes. Returns the window, or null when it destroyed itself.
template <class T>
QPointer<T> run(T* w, const Modal& how) {
  QPointer<T> p(w);
  if (how.centre) CenterInMdi(w);
  w->exec();
  return p;
}

// Unloads a window after its modal run, as `after` says.
template <class T>
void unload(const QPointer<T>& w, After after) {
  if (!w) return;
  if (after == After::Close) w->close();
  if (after == After::Delete) delete w.data();
}

// Opens T modal: the window (created under the hourglass when none is open, under `parent`)
// is filled by `prepare(T*)`, runs until it closes, and is unloaded as `how` says.
template <class T, class Prepare>
void openModal(Prepare&& prepare, const Modal& how = {}, QWidget* parent = nullptr) {
  T* w = get<T>(nullptr, parent);
  prepare(w);
  unload(run(w, how), how.after);
}

// Opens T modal as openModal does, filled by its own prepare(request), as its opener asks.
template <class T, class Request>
void openPrepared(const Request& request, const Modal& how = {}, QWidget* parent = nullptr) {
  openModal<T>([&request](T* w) { w->prepare(request); }, how, parent);
}

// --- becoming active -----------------------------------------------------------------------

// When the activation on showing runs.
enum class When {
  Queued,  // once the window is up: an opener that shows the window first fills it after
  Shown,   // within the show, right after the window's own showEvent
};

// Calls `activated` each time the program shows the window: its first show, and a show after the
// program hid it (a window kept between openings).
void activateWhenShown(QWidget* window, std::function<void()> activated, When when = When::Queued);

// Runs an opener of another window; when one was registered and ran, coming back to `w` is an
// activation (a modal window has closed by then). False when nobody registered the opener.
template <class T, class F, class... Args>
bool openAndReturn(T* w, const F& opener, Args&&... args) {
  if (!Openers::call(opener, std::forward<Args>(args)...)) return false;
  w->activated();
  return true;
}

// As openAndReturn, for a handler with more to do once the other window has closed: `followUp`
// runs first, on the window as the handler left it, and the activation after it.
template <class T, class F, class FollowUp, class... Args>
bool openFollowAndReturn(T* w, FollowUp&& followUp, const F& opener, Args&&... args) {
  if (!Openers::call(opener, std::forward<Args>(args)...)) return false;
  followUp();
  w->activated();
  return true;
}

}  // namespace WorkWindow
