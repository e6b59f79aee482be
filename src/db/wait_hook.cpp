#include "db/wait_hook.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/socket_wait.h"

namespace db {
namespace {

WaitHook& waitHook() {
  static WaitHook hook;
  return hook;
}

OutcomeHook& outcomeHook() {
  static OutcomeHook hook;
  return hook;
}

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

void waitUntil(const Wait& wait) {
  if (wait.over()) return;
  if (waitHook() && onGuiThread()) {
    waitHook()(wait);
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

void setOutcomeHook(OutcomeHook hook) { outcomeHook() = std::move(hook); }

void tellOutcome(SaveOutcome outcome, const QString& what, const QString& check) {
  if (outcomeHook()) outcomeHook()(outcome, what, check);
}

QString sessionBusyMessage() { return QStringLiteral("正在等待数据库完成刚才的保存，请稍后再试。"); }

}  // namespace db
