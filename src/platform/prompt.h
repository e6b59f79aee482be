#pragma once
#include <QString>
#include <functional>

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
};

using Handler = std::function<Answer(const Box&)>;

// The program's own name: the title of every box that names none, the same whatever the
// program file is called.
QString appTitle();

Answer show(const QString& text, Icon icon = Icon::None, const QString& title = QString(),
            Buttons buttons = Buttons::Ok);

// Shorthands for the forms the system uses throughout.
void info(const QString& text, const QString& title = QString());
bool askYesNo(const QString& text, const QString& title = QString());
// "错误号：" number, line break, "错误描述：" description; information icon.
void errorBox(const QString& number, const QString& description, const QString& title = QStringLiteral("提示"));

// Installs a replacement (tests); an empty handler restores the real boxes.
void setHandler(Handler handler);

}  // namespace Prompt
