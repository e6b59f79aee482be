#include "common/database_hooks.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "db/wait_hook.h"
#include "platform/prompt.h"

namespace DatabaseHooks {
namespace {

// While a save waits, the code of the save is on the stack with its window: a close that a timer or
// a queued call brings (a logout, the program's end) and every deferred delete would take the
// window from under it. They are held and come after the wait, once the save has returned to the
// event loop.
class HoldWhileWaiting final : public QObject {
 public:
  HoldWhileWaiting() { qApp->installEventFilter(this); }
  ~HoldWhileWaiting() override {
    qApp->removeEventFilter(this);
    // posted from the saving code's frame: taken once it has returned, not by a box it opens next
    for (const QPointer<QObject>& o : deletes_)
      if (o) QCoreApplication::postEvent(o, new QDeferredDeleteEvent());
  }
  HoldWhileWaiting(const HoldWhileWaiting&) = delete;
  HoldWhileWaiting& operator=(const HoldWhileWaiting&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::DeferredDelete) {
      deletes_.emplace_back(watched);
      return true;
    }
    // the busy box ignores a close itself; once the wait is over it is gone
    if (e->type() != QEvent::Close || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // a tooltip or a list's popup closes as it would
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return false;
    e->ignore();
    db::afterWaits([w = QPointer<QWidget>(w)] {
      if (w) w->close();
    });
    return true;
  }

 private:
  std::vector<QPointer<QObject>> deletes_;
};

void busyWait(const db::Wait& wait) {
  const Prompt::Busy busy(wait.words);
  // the outermost wait holds for the waits within it
  static HoldWhileWaiting* holding = nullptr;
  std::unique_ptr<HoldWhileWaiting> hold;
  if (!holding && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    hold = std::make_unique<HoldWhileWaiting>();
    holding = hold.get();
  }
  QEventLoop loop;
  bool over = false;
  const auto look = [&] {
    if (over || !(over = wait.over())) return;
    loop.quit();
  };
  std::unique_ptr<QSocketNotifier> readable;
  if (wait.socket >= 0) {
    readable = std::make_unique<QSocketNotifier>(wait.socket, QSocketNotifier::Read);
    QObject::connect(readable.get(), &QSocketNotifier::activated, &loop, look);
  }
  QTimer every;
  every.setInterval(wait.everyMs);
  QObject::connect(&every, &QTimer::timeout, &loop, look);
  every.start();
  // what arrived while the box opened
  QTimer::singleShot(0, &loop, look);
  loop.exec();
  if (hold) holding = nullptr;
}

}  // namespace

void install() { db::setWaitHook(busyWait); }

}  // namespace DatabaseHooks
