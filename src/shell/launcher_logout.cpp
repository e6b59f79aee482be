#include "shell/launcher_logout.h"

#include <QDir>
#include <QStringEncoder>

#include "platform/program_folder.h"
#include "platform/safe_write.h"

namespace LauncherLogout {

QByteArray fileContent() {
  QStringEncoder gbk("GBK");
  QByteArray bytes = gbk.encode(QStringLiteral("注销"));
  bytes += "\r\n";
  return bytes;
}

bool writeFile(QString* error) {
  // written whole or not at all: the launcher never reads half a command
  const QString path = ProgramFolder::file(kLogoutFile);
  QString why;
  if (SafeWrite::writeFile(path, fileContent(), &why)) return true;
  if (error) *error = QStringLiteral("无法写入") + QDir::toNativeSeparators(path) + QStringLiteral("：") + why;
  return false;
}

}  // namespace LauncherLogout
