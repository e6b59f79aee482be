#include "shell/main_window.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "common/forms.h"
#include "shell/app_control.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MDIForm1"));
  setWindowTitle(QStringLiteral("Pactora"));
  mdi_ = new QMdiArea(this);
  setCentralWidget(mdi_);
  resize(1100, 720);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  AppControl::endProgram();
}

MainWindow* showMainWindow() {
  MainWindow* w = Forms::get<MainWindow>();
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

MainWindow* mainWindow() { return Forms::find<MainWindow>(); }
