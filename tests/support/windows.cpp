#include "support/windows.h"

#include <QCoreApplication>
#include <QTest>

#include "common/forms.h"
#include "shell/main_window.h"

namespace TestWindows {

MainWindow* showMain(int width, int height) {
  MainWindow* main = Forms::get<MainWindow>();
  if (width > 0 && height > 0) main->resize(width, height);
  main->show();
  main->activateWindow();
  return QTest::qWaitForWindowActive(main) ? main : nullptr;
}

void closeAll() {
  delete mainWindow();
  Forms::closeAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace TestWindows
