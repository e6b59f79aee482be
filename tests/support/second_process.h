#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class MainWindow;

// The program ended and started again for real: a case runs a class registered with
// PACTORA_TEST_CHILD in a new process of its own test binary, which inherits this process's
// environment and folders (settings, data folder, program folder), so that what one process left
// behind is all the next one finds.
namespace SecondProcess {

// Runs `function` of `childClass` in a new process with `env` ("NAME=value") added. When the child
// calls reached(), `atReached` runs here before the child goes on. Empty when the child passed;
// otherwise why not, the last 2,000 bytes of its output printed. A child still running after two
// minutes is ended.
QString run(const QString& childClass, const QString& function, const QStringList& env,
            const std::function<void()>& atReached = {});

// In the child: tells the parent it has come to the point the parent acts at, and waits until it has.
bool reached();

// The rows a login through the dialog needs: employee `user` (password "pw") holding post `post`
// of department `dept` alone; department and post made where they are missing, given a category
// where they have none. Run by the parent on the case's database.
void seedLogin(const QString& user, const QString& dept, const QString& deptName, const QString& post,
               const QString& postName);
// The settings a started program connects by: the case's database, reached at `server`
// ("host:port"; empty: the test server itself).
void writeSettings(const QString& server);
// In the child: the program's start and login through its dialog, as `user` with "pw"; the main
// window, or nullptr when it did not come up.
MainWindow* logIn(const QString& user);
// In the child: the user ends the program (退出): its windows closed, what they leave handed on.
void endProgram();

}  // namespace SecondProcess
