/*
 * Turns a request for a message box into one resolved Box and gets its answer from an installed
 * handler or else a modal QMessageBox. info(), askYesNo() and errorBox() pass through show(),
 * which settles the title and the default button first, so handler and real box work from the same
 * values. Busy takes a separate path: it shows a box without waiting for an answer, reports its
 * opening and closing to a watcher, and relies on pause() to keep events flowing until its scope
 * ends.
 */
#include "platform/prompt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLayout>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace Prompt {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}

bool hasButton(Buttons buttons, Answer a) {
  switch (buttons) {
    case Buttons::Ok:
      return a == Answer::Ok;
    case Buttons::OkCancel:
      return a == Answer::Ok || a == Answer::Cancel;
    case Buttons::YesNo:
      return a == Answer::Yes || a == Answer::No;
    case Buttons::YesNoCancel:
      return a != Answer::Ok;
  }
  return false;
}

QMessageBox::StandardButton standardButton(Answer a) {
  switch (a) {
    case Answer::Ok:
      return QMessageBox::Ok;
    case Answer::Cancel:
      return QMessageBox::Cancel;
    case Answer::Yes:
      return QMessageBox::Yes;
    case Answer::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

// The width a box needs for its whole title beside its frame's icon and its three buttons (about
// two lines' width each). The message box allows only a little room beside the title's text, so
// a desktop's frame cut a short box's title to its first letter.
int titleRoom(const QWidget& box, const QString& title) {
  const int line = box.fontMetrics().height();
  // With a line height of 16 and a title 200 wide this is max(200 + 128, 256) = 328; a title 50
  // wide gets the floor of 256.
  return std::max(box.fontMetrics().horizontalAdvance(title) + 8 * line, 16 * line);
}

Answer realBox(const Box& box) {
  QMessageBox mb;
  mb.setWindowTitle(box.title);
  mb.setText(box.text);
  switch (box.icon) {
    case Icon::None:
      mb.setIcon(QMessageBox::NoIcon);
      break;
    case Icon::Information:
      mb.setIcon(QMessageBox::Information);
      break;
    case Icon::Question:
      mb.setIcon(QMessageBox::Question);
      break;
    case Icon::Exclamation:
      mb.setIcon(QMessageBox::Warning);
      break;
    case Icon::Critical:
      mb.setIcon(QMessageBox::Critical);
      break;
  }
  switch (box.buttons) {
    case Buttons::Ok:
      mb.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::YesNoCancel:
      mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // the box takes its width from its layout: the row of buttons, which spans it, holds it open
  if (auto* row = mb.findChild<QDialogButtonBox*>()) {
    // The layout adds its margins around the row, so they come off here: 328 wanted with margins
    // of 10 on each side makes a row of 308.
    const QMargins m = mb.layout()->contentsMargins();
    row->setMinimumWidth(titleRoom(mb, box.title) - m.left() - m.right());
  }
  mb.setDefaultButton(standardButton(box.defaultAnswer));
  mb.setEscapeButton(standardButton(escapeAnswer(box.buttons)));
  switch (mb.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    default:
      return Answer::Ok;
  }
}

BusyWatcher& busyWatcher() {
  static BusyWatcher w;
  return w;
}

// Neither Esc nor the title bar closes it: the wait ends it.
class BusyBox : public QDialog {
 public:
  explicit BusyBox(const QString& text) : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(appTitle());
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    // room around the words, and a frame wide enough for its title beside the frame's own buttons
    const int line = fontMetrics().height();
    layout->setContentsMargins(2 * line, line, 2 * line, line);
    auto* words = new QLabel(text, this);
    words->setAlignment(Qt::AlignCenter);
    layout->addWidget(words);
    setMinimumWidth(titleRoom(*this, appTitle()));
  }
  // QDialog answers Esc through reject(), so doing nothing here keeps the box up. ~Busy() deletes
  // the box, which goes through neither this nor closeEvent().
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}
}  // namespace

Busy::Busy(const QString& text) : text_(text) {
  // The watcher is told before the test for a box, so it also hears of waits on other threads or
  // without widgets, and runs on the thread concerned.
  if (busyWatcher()) busyWatcher()(text_, true);
  if (!onGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  box_ = new BusyBox(text);
  // Sized first, because the centring uses the box's own rectangle: over a window centred at (500,
  // 400), a box of 200 by 100 has its centre at (99, 49) and moves to (401, 351).
  box_->adjustSize();
  if (const QWidget* over = QApplication::activeWindow())
    box_->move(over->frameGeometry().center() - box_->rect().center());
  box_->show();
}

Busy::~Busy() {
  // box_ is null when no box was made, and deleting null does nothing.
  delete box_.data();
  if (busyWatcher()) busyWatcher()(text_, false);
}

void Busy::pause(int ms) {
  if (!onGuiThread()) {
    QThread::msleep(ms);
    return;
  }
  // The nested loop runs timers and other events, so the caller's state may have changed by the
  // time pause() returns; the box only keeps input away.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void setBusyWatcher(BusyWatcher watcher) { busyWatcher() = std::move(watcher); }

QString appTitle() { return QStringLiteral("Pactora"); }

Answer escapeAnswer(Buttons buttons) {
  if (hasButton(buttons, Answer::Cancel)) return Answer::Cancel;
  return hasButton(buttons, Answer::No) ? Answer::No : Answer::Ok;
}

Answer show(const QString& text, Icon icon, const QString& title, Buttons buttons,
            std::optional<Answer> defaultAnswer) {
  // The fallback when no default is given or the box lacks it: YesNo asked with Cancel as its
  // default ends up with Yes.
  const Answer first = buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
  // a title of blanks is no title either
  Box box{text, icon, title.trimmed().isEmpty() ? appTitle() : title, buttons,
          defaultAnswer && hasButton(buttons, *defaultAnswer) ? *defaultAnswer : first};
  // A handler's answer is passed on as it is, without a check that the box has that button.
  if (handler()) return handler()(box);
  return realBox(box);
}

void info(const QString& text, const QString& title) { show(text, Icon::Information, title); }

bool askYesNo(const QString& text, const QString& title, Answer defaultAnswer) {
  // Esc answers No in this box, so leaving it without a choice gives false.
  return show(text, Icon::Question, title, Buttons::YesNo, defaultAnswer) == Answer::Yes;
}

void errorBox(const QString& number, const QString& description, const QString& title) {
  show(QStringLiteral("错误号：") + number + QStringLiteral("\n错误描述：") + description, Icon::Information, title);
}

void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace Prompt
