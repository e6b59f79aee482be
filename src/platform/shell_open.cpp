/*
 * Sends each request to open an address or file, or to start a program, to the installed handler;
 * while none is set, it goes to Qt's desktop services or a detached process.
 */
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/prompt.h"

namespace Shell {
namespace {
// Made on first use, so setHandler can run before this file's statics are ready; an empty function
// selects the real desktop.
Handler& handler() {
  static Handler h;
  return h;
}
}  // namespace

bool openUrl(const QString& url) {
  if (handler()) return handler()({Kind::OpenUrl, url, {}});
  return QDesktopServices::openUrl(QUrl(url));
}

bool openFile(const QString& path) {
  if (handler()) return handler()({Kind::OpenFile, path, {}});
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool openFileOrSay(const QString& path) {
  if (openFile(path)) return true;
  Prompt::show(QStringLiteral("没有可以打开文件“") + QFileInfo(path).fileName() +
                   QStringLiteral("”的程序，请安装能打开这类文件的程序。"),
               Prompt::Icon::Information);
  return false;
}

bool startProgram(const QString& program, const QStringList& arguments) {
  if (handler()) return handler()({Kind::StartProgram, program, arguments});
  return QProcess::startDetached(program, arguments);
}

void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace Shell
