#include "shell/app_control.h"

#include <QApplication>

namespace AppControl {
namespace {
std::function<void()>& handler() {
  static std::function<void()> h;
  return h;
}
}  // namespace

void endProgram() {
  if (handler()) {
    handler()();
    return;
  }
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

void setEndHandler(std::function<void()> h) { handler() = std::move(h); }
}  // namespace AppControl
