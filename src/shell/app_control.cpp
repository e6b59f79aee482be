#include "shell/app_control.h"

#include <QApplication>

#include "db/wait_hook.h"

namespace AppControl {
namespace {
std::function<void()>& handler() {
  static std::function<void()> h;
  return h;
}
}  // namespace

void endProgram() {
  // a save still waiting for the database ends first, its window and session with it
  if (db::waiting()) {
    db::afterWaits(endProgram);
    return;
  }
  if (handler()) {
    handler()();
    return;
  }
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

void setEndHandler(std::function<void()> h) { handler() = std::move(h); }
}  // namespace AppControl
