#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Opening a file or address with the desktop's program, and starting programs.
// Tests record the calls instead.
namespace Shell {

enum class Kind { OpenUrl, OpenFile, StartProgram };
struct Call {
  Kind kind;
  QString target;
  QStringList arguments;
};

bool openUrl(const QString& url);
bool openFile(const QString& path);
// openFile, and when no program opens it the user is told so (information box).
bool openFileOrSay(const QString& path);
bool startProgram(const QString& program, const QStringList& arguments);

using Handler = std::function<bool(const Call&)>;
void setHandler(Handler handler);

}  // namespace Shell
