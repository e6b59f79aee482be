/*
 * Makes a text key from the volume's and the file's number, such as 2049:77 for device 2049 and
 * inode 77.
 */
#include "platform/file_identity.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace FileIdentity {

QString of(const QString& path) {
  if (path.isEmpty()) return QString();
#ifdef Q_OS_UNIX
  struct stat st {};
  // stat follows a symbolic link to its target; a folder or device gives an empty key.
  if (stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
  return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
#elif defined(Q_OS_WIN)
  // Asking for no access is enough to read the identity.
  const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return QString();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return QString();
  // High 1 and low 5 make 4294967301.
  return QStringLiteral("%1:%2")
      .arg(quint64(info.dwVolumeSerialNumber))
      .arg((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#else
  return QString();
#endif
}

}  // namespace FileIdentity
