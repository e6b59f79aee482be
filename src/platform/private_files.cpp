#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

namespace PrivateFiles {

bool ensureFolder(const QString& path, QString* error) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    *error = QStringLiteral("无法建立文件夹 ") + info.absolutePath();
    return false;
  }
#ifdef Q_OS_UNIX
  const QByteArray name = QFile::encodeName(info.absoluteFilePath());
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
    *error = QStringLiteral("无法建立文件夹 ") + path;
    return false;
  }
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    *error = QStringLiteral("文件夹 %1 不属于当前用户").arg(path);
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
    *error = QStringLiteral("无法限制文件夹 %1 的权限").arg(path);
    return false;
  }
  return true;
#else
  if (!QDir().mkpath(path) || QFileInfo(path).isSymLink()) {
    *error = QStringLiteral("无法建立文件夹 ") + path;
    return false;
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
#endif
}

void endWithUs(QProcess& p) {
#ifdef Q_OS_LINUX
  const pid_t parent = ::getpid();
  // runs in the child between fork and exec: only async-signal-safe calls
  p.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // we were gone before the signal was set
  });
#else
  Q_UNUSED(p);
#endif
}

}  // namespace PrivateFiles
