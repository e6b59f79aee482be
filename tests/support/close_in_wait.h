#pragma once
// A window closed by code while its save waits for another desk's lock, from inside the wait's
// event loop, as a logout, the program's end or a queued close reach it. Armed before the press:
// once the busy box of the wait is up, the close is asked and the other desk lets go, so that the
// save goes on after the close and stores once. After the press, finish() runs what was left for
// after the wait and says whether the window is gone then (it must still be there before).
//
// The program's end runs as a test's end handler: it counts and closes the window, as the real
// one closes every window, without leaving the event loop. A logout answers its login window with
// 取消, which ends the program as well.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <functional>

#include "db/wait_hook.h"
#include "shell/app_control.h"
#include "shell/login_window.h"
#include "shell/main_window.h"

// Sees a close reach the window while the save still waits: the wait's hold let it through.
class CloseSeenInWait final : public QObject {
 public:
  bool seen = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close && db::waiting()) seen = true;
    return false;
  }
};

class CloseInWait {
 public:
  enum class By { Logout, ProgramEnd, QueuedClose };
  static QStringList names() { return {"logout", "program's end", "queued close"}; }
  static By byName(const QString& name) {
    return name == "logout" ? By::Logout : name == "program's end" ? By::ProgramEnd : By::QueuedClose;
  }

  CloseInWait(By by, QWidget* window, std::function<void()> release)
      : by_(by), window_(window), release_(std::move(release)) {
    AppControl::setEndHandler([this] {
      ++ends;
      if (db::waiting()) cameInWait_ = true;
      if (window_) window_->close();
      // and the login window a logout left open
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<FrmLogin*>(w)) login->close();
    });
    if (window_) window_->installEventFilter(&closeSeen_);
    watch_.setInterval(20);
    QObject::connect(&watch_, &QTimer::timeout, [this] { look(); });
    watch_.start();
  }
  // the test process lives on whatever ends the program afterwards
  ~CloseInWait() {
    AppControl::setEndHandler([] {});
  }
  CloseInWait(const CloseInWait&) = delete;
  CloseInWait& operator=(const CloseInWait&) = delete;

  // After the press returned: true when the window was still there then, and is gone once the
  // work left for after the wait has run, and neither a close, the program's end nor the logout's
  // login came inside the wait.
  bool finish() {
    const bool thereAfterThePress = !window_.isNull();
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    watch_.stop();
    return thereAfterThePress && window_.isNull() && !cameInWait_ && !closeSeen_.seen;
  }

  bool askedInWait = false;  // the close was asked while the busy box was up
  int ends = 0;              // the program's end, as often as it came

 private:
  void look() {
    const QWidget* modal = QApplication::activeModalWidget();
    if (auto* login = qobject_cast<FrmLogin*>(QApplication::activeModalWidget())) {
      if (db::waiting()) cameInWait_ = true;
      login->cmdCancel->click();
      return;
    }
    const QLabel* words = modal ? modal->findChild<QLabel*>() : nullptr;
    if (released_ || !words || words->text() != QStringLiteral("正在保存，请稍候…")) return;
    if (askedInWait) {
      // a tick later, so that a queued close comes first
      released_ = true;
      if (release_) release_();
      return;
    }
    askedInWait = true;
    switch (by_) {
      case By::Logout:
        if (MainWindow* main = mainWindow()) main->注销();
        break;
      case By::ProgramEnd:
        AppControl::endProgram();
        break;
      case By::QueuedClose:
        if (window_) QMetaObject::invokeMethod(window_.data(), &QWidget::close, Qt::QueuedConnection);
        break;
    }
  }

  By by_;
  QPointer<QWidget> window_;
  std::function<void()> release_;
  QTimer watch_;
  CloseSeenInWait closeSeen_;
  bool released_ = false;
  bool cameInWait_ = false;
};
