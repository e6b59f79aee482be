#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace Shell {
namespace {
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

bool startProgram(const QString& program, const QStringList& arguments) {
  if (handler()) return handler()({Kind::StartProgram, program, arguments});
  return QProcess::startDetached(program, arguments);
}

void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace Shell
