#include "shell/work_window.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace WorkWindow {

void showInFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

void followMdiActivation(QWidget* window, QMdiSubWindow* sub, std::function<void()> activated) {
  QMdiArea* area = sub->mdiArea();
  if (!area) return;
  QObject::connect(area, &QMdiArea::subWindowActivated, window,
                   [sub, activated = std::move(activated)](QMdiSubWindow* s) {
                     if (s == sub) activated();
                   });
}

namespace {

// Follows the client area for one window: the last frame the area reported, and whether the
// window's frame was reported since the showing began.
class ChangeFollow : public QObject {
 public:
  ChangeFollow(QWidget* window, QMdiArea* area, std::function<void()> activated)
      : QObject(window), window_(window), activated_(std::move(activated)) {
    setObjectName(name());
    connect(area, &QMdiArea::subWindowActivated, this, &ChangeFollow::onActivated);
  }

  static QString name() { return QStringLiteral("WorkWindow::ChangeFollow"); }
  static ChangeFollow* of(QWidget* window) {
    return dynamic_cast<ChangeFollow*>(window->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
  }

  void beginShowing() { reported_ = false; }
  bool reported() const { return reported_; }
  // A frame active already when the showing ends was reported before we listened.
  void endShowing(QMdiSubWindow* sub) {
    if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub) last_ = sub;
  }

 private:
  void onActivated(QMdiSubWindow* s) {
    // null: the main window itself lost the focus; its frame coming back after it is no change
    if (!s) return;
    const bool again = s == last_;
    last_ = s;
    if (again || s != window_->parentWidget()) return;
    reported_ = true;
    activated_();
  }

  QWidget* window_;
  std::function<void()> activated_;
  QPointer<QMdiSubWindow> last_;
  bool reported_ = false;
};

}  // namespace

bool showFollowingChanges(QWidget* window, bool centre, std::function<void()> activated) {
  ChangeFollow* follow = ChangeFollow::of(window);
  if (follow) follow->beginShowing();
  QMdiSubWindow* sub = showChildInMdi(window, centre);
  if (!sub) return false;
  if (!follow && sub->mdiArea()) follow = new ChangeFollow(window, sub->mdiArea(), std::move(activated));
  if (!follow) return false;
  follow->endShowing(sub);
  return follow->reported();
}

void maximise(QWidget* window, bool always) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
    if (always || !sub->isMaximized()) sub->showMaximized();
  } else if (window->isWindow() && (always || !window->isMaximized())) {
    window->showMaximized();
  }
}

void closeChild(QWidget* window) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
    sub->close();
  else
    window->close();
}

namespace {

// Watches the window's showing: armed at first, and again when the program hides it.
class ShowWatch : public QObject {
 public:
  ShowWatch(QWidget* window, std::function<void()> activated, When when)
      : QObject(window), window_(window), activated_(std::move(activated)), when_(when) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == window_) {
      if (e->type() == QEvent::Show && due_) {
        due_ = false;
        if (when_ == When::Queued) {
          QMetaObject::invokeMethod(
              this, [this] { activated_(); }, Qt::QueuedConnection);
          return false;
        }
        // the window's own showEvent first, then the activation
        static_cast<QObject*>(window_)->event(e);
        activated_();
        return true;
      } else if (e->type() == QEvent::Hide && !e->spontaneous()) {
        due_ = true;
      }
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> activated_;
  When when_;
  bool due_ = true;
};

}  // namespace

void activateWhenShown(QWidget* window, std::function<void()> activated, When when) {
  new ShowWatch(window, std::move(activated), when);
}

}  // namespace WorkWindow
