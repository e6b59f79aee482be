#include "common/database_hooks.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "common/unknown_saves.h"
#include "db/wait_hook.h"
#include "platform/prompt.h"

namespace DatabaseHooks {
namespace {

void busyWait(const db::Wait& wait) {
  const Prompt::Busy busy(wait.words);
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
}

}  // namespace

void install() {
  db::setWaitHook(busyWait);
  db::setOutcomeHook(UnknownSaves::show);
}

}  // namespace DatabaseHooks
