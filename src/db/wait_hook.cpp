#include "db/wait_hook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <vector>

#include "platform/socket_wait.h"

namespace db {
namespace {

WaitHook& waitHook() {
  static WaitHook hook;
  return hook;
}

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

thread_local int waitDepth = 0;  // installed waits on the stack
thread_local int ownLook = 0;    // inside a wait's own `over`

std::vector<std::function<void()>>& deferred() {
  thread_local std::vector<std::function<void()>> work;
  return work;
}

// Runs the deferred work once control is back in the event loop that the waiting code was called
// from: a deferred delete posted from that code is taken only there, never by a loop the code
// opens later (a message box telling the outcome).
class AfterTheWait final : public QObject {
 public:
  static void post() {
    if (deferred().empty() || running()) return;
    running() = new AfterTheWait;
    running()->deleteLater();
  }
  static QPointer<AfterTheWait>& running() {
    thread_local QPointer<AfterTheWait> posted;
    return posted;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::DeferredDelete) return QObject::event(e);
    delete this;  // first: work queued from here on runs as it comes, or after a wait of its own
    std::vector<std::function<void()>> work;
    work.swap(deferred());
    for (const auto& w : work) w();
    return true;
  }
};

}  // namespace

bool waiting() { return waitDepth > 0; }

bool sessionTaken() { return waitDepth > 0 && ownLook == 0; }

void afterWaits(std::function<void()> work) {
  if (waitDepth == 0 && !AfterTheWait::running()) {
    work();
    return;
  }
  deferred().push_back(std::move(work));
}

void waitUntil(const Wait& wait) {
  if (wait.over()) return;
  if (waitHook() && onGuiThread()) {
    Wait own = wait;
    own.over = [&wait] {
      ++ownLook;
      const bool over = wait.over();
      --ownLook;
      return over;
    };
    // the wait's own look may run while an outer wait is on the stack: it is not the outer one's
    const int outerLook = ownLook;
    ownLook = 0;
    ++waitDepth;
    waitHook()(own);
    --waitDepth;
    ownLook = outerLook;
    if (waitDepth == 0) AfterTheWait::post();
    return;
  }
  do {
    if (wait.socket >= 0)
      SocketWait::readable(wait.socket, wait.everyMs);
    else
      QThread::msleep(ulong(wait.everyMs));
  } while (!wait.over());
}

void setWaitHook(WaitHook hook) { waitHook() = std::move(hook); }

QString sessionBusyMessage() { return QStringLiteral("正在等待数据库完成刚才的保存，请稍后再试。"); }

}  // namespace db
