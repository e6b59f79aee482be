#include "shell/launcher_logout.h"

#include <QSaveFile>
#include <QStringEncoder>

#include "platform/program_folder.h"

namespace LauncherLogout {

QByteArray fileContent() {
  QStringEncoder gbk("GBK");
  QByteArray bytes = gbk.encode(QStringLiteral("注销"));
  bytes += "\r\n";
  return bytes;
}

bool writeFile(QString* error) {
  // written whole or not at all: the launcher never reads half a command
  QSaveFile file(ProgramFolder::file(kLogoutFile));
  if (!file.open(QIODevice::WriteOnly) || file.write(fileContent()) < 0 || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace LauncherLogout
