#pragma once
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "platform/wait_cursor.h"

class QWidget;

// Message boxes. Windows never call QMessageBox themselves: tests replace the
// handler with a script that records every box and answers from a queue.
namespace Prompt {

enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct Box {
  QString text;
  Icon icon = Icon::None;
  QString title;  // already resolved: an empty or blank title becomes the application's
  Buttons buttons = Buttons::Ok;
  Answer defaultAnswer = Answer::Ok;  // already resolved: what Enter answers, one of the buttons
};

// What Esc answers: Cancel where the box has it, else No, else Ok.
Answer escapeAnswer(Buttons buttons);

using Handler = std::function<Answer(const Box&)>;

// The program's own name: the title of every box that names none, the same whatever the
// program file is called.
QString appTitle();

// `defaultAnswer` names the button Enter presses; without one (or with one the box does not have)
// it is the first. A question whose Yes writes, takes or moves something that the user might not
// mean names its No (or Cancel) here, so that Enter is the safe answer.
Answer show(const QString& text, Icon icon = Icon::None, const QString& title = QString(),
            Buttons buttons = Buttons::Ok, std::optional<Answer> defaultAnswer = std::nullopt);

// Shorthands for the forms the system uses throughout.
void info(const QString& text, const QString& title = QString());
bool askYesNo(const QString& text, const QString& title = QString(), Answer defaultAnswer = Answer::Yes);
// "错误号：" number, line break, "错误描述：" description; information icon.
void errorBox(const QString& number, const QString& description, const QString& title = QStringLiteral("提示"));

// Installs a replacement (tests); an empty handler restores the real boxes.
void setHandler(Handler handler);

// A small box with a text and no buttons for the length of a scope, over the hourglass, while
// the program waits with the event loop running (pause): the windows repaint and their timers
// run, and the box, application-modal, takes the input so that no press reaches them. Only the
// program closes it. Without a widget application, or off its thread, there is no box.
class Busy {
 public:
  explicit Busy(const QString& text);
  ~Busy();
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  // Waits `ms` with the events delivered meanwhile (a plain sleep without an event loop).
  void pause(int ms);

 private:
  QString text_;
  WaitCursor cursor_;
  QPointer<QWidget> box_;
};

// Tests watch busy boxes, which need no answer and are shown as in the program: called with the
// text when one opens (true) and when it closes (false). Empty: nobody watches.
using BusyWatcher = std::function<void(const QString& text, bool open)>;
void setBusyWatcher(BusyWatcher watcher);

}  // namespace Prompt
