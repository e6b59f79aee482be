/*
 * Makes, opens and clears folders and files meant for the current user alone, with POSIX calls on
 * Unix and Qt's file classes elsewhere. On Unix the rights are set at creation, and a file to be
 * read is judged through its descriptor rather than its path. Failures come back as false or
 * Refused with a text in `reason`, which is written only then. createFile() makes no parent
 * folders, so ensureFolder() has to come first where the folder may be missing. endWithUs() stands
 * apart and ties a child process to this one.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/error_text.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

namespace PrivateFiles {

QString cacheFolder() {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  QDir().mkpath(path);
  return path;
}

#ifdef Q_OS_UNIX

namespace {

QString errnoText(int e) { return ErrorText::ofErrno(e); }

// Works depth first, so a folder emptied by the recursion can go at once. lstat() keeps a link to
// a folder from being entered. A folder's own age does not count: an empty one is removed even
// when it is new.
void removeUnder(const QByteArray& folder, time_t before) {
  DIR* dir = opendir(folder.constData());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    const QByteArray path = folder + '/' + name;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      removeUnder(path, before);
      rmdir(path.constData());  // only when it is empty now
    } else if (S_ISLNK(st.st_mode) || st.st_mtime < before) {
      unlink(path.constData());
    }
  }
  closedir(dir);
}

// Cuts the rights of the folder `lstat` found at `p` to its owner's: through a handle that
// follows no link, on the very folder found and only when it is the user's.
bool narrow(const QByteArray& p, const struct stat& found) {
  const int fd = open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Device and inode together identify a folder, so another one put at the path after lstat() does
  // not match and keeps its rights.
  const bool same =
      fstat(fd, &st) == 0 && st.st_dev == found.st_dev && st.st_ino == found.st_ino && st.st_uid == geteuid();
  const bool done = same && fchmod(fd, 0700) == 0;
  ::close(fd);
  return done;
}

}  // namespace

bool ensureFolder(const QString& path, QString* reason, Wide wide) {
  const QString parent = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(parent)) {
    *reason = QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(parent);
    return false;
  }
  const QByteArray p = QFile::encodeName(path);
  // The last step uses mkdir() rather than mkpath(), so the folder is private from the moment it
  // exists. EEXIST is no failure: whatever is there goes through the checks below.
  if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
    *reason = errnoText(errno) + QStringLiteral("：") + QDir::toNativeSeparators(path);
    return false;
  }
  struct stat st {};
  if (lstat(p.constData(), &st) != 0) {
    *reason = errnoText(errno) + QStringLiteral("：") + QDir::toNativeSeparators(path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *reason = QStringLiteral("不是文件夹：") + QDir::toNativeSeparators(path);
    return false;
  }
  if (st.st_uid != geteuid()) {
    *reason = QStringLiteral("文件夹属于其他用户：") + QDir::toNativeSeparators(path);
    return false;
  }
  // 077 covers the group and other bits: 0750 & 077 leaves 050, so the folder is refused or
  // narrowed, while 0700 leaves 0.
  if ((st.st_mode & 077) != 0 && !(wide == Wide::Narrow && narrow(p, st))) {
    *reason = QStringLiteral("其他用户可以进入文件夹：") + QDir::toNativeSeparators(path);
    return false;
  }
  return true;
}

bool createFile(const QString& path, QFile* file, QString* reason) {
  const QByteArray p = QFile::encodeName(path);
  // unlink removes a link itself, never what it points to
  if (unlink(p.constData()) != 0 && errno != ENOENT) {
    *reason = errnoText(errno) + QStringLiteral("：") + QDir::toNativeSeparators(path);
    return false;
  }
  // O_EXCL fails if the name has been taken again since unlink(), so the file is new and gives
  // group and others no rights from the start.
  const int fd = open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *reason = errnoText(errno) + QStringLiteral("：") + QDir::toNativeSeparators(path);
    return false;
  }
  // AutoCloseHandle hands the descriptor to `file`; only when this open() fails is it still ours
  // to close.
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    *reason = ErrorText::of(*file);
    return false;
  }
  return true;
}

OwnFile openOwnFile(const QString& path, qint64 maxBytes, QFile* file, QString* reason) {
  const QByteArray p = QFile::encodeName(path);
  // O_NONBLOCK keeps open() from waiting on a pipe that has no writer; the S_ISREG test then
  // refuses it. A link fails here with ELOOP.
  const int fd = open(p.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return OwnFile::Missing;
    *reason = (errno == ELOOP ? QStringLiteral("文件是一个链接") : errnoText(errno)) + QStringLiteral("：") +
              QDir::toNativeSeparators(path);
    return OwnFile::Refused;
  }
  // The checks ask the descriptor, so they describe the very file that will be read. A file of
  // exactly maxBytes passes.
  struct stat st {};
  QString why;
  if (fstat(fd, &st) != 0)
    why = errnoText(errno);
  else if (!S_ISREG(st.st_mode))
    why = QStringLiteral("不是文件");
  else if (st.st_uid != geteuid())
    why = QStringLiteral("文件属于其他用户");
  else if (st.st_size > maxBytes)
    why = QStringLiteral("文件过大");
  if (!why.isEmpty() || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    *reason = (why.isEmpty() ? file->errorString() : why) + QStringLiteral("：") + QDir::toNativeSeparators(path);
    return OwnFile::Refused;
  }
  return OwnFile::Opened;
}

void removeOlderThan(const QString& folder, const QDateTime& before) {
  // Both sides count whole seconds: a limit of 100.7 becomes 100, and a file changed at 100.2 has
  // st_mtime 100, which is not less, so it stays.
  removeUnder(QFile::encodeName(folder), time_t(before.toSecsSinceEpoch()));
}

#else

// Elsewhere the user's own folders are private by the system's access lists.
bool ensureFolder(const QString& path, QString* reason, Wide) {
  const QFileInfo info(path);
  if (info.isSymLink() || (info.exists() && !info.isDir())) {
    *reason = QStringLiteral("不是文件夹：") + QDir::toNativeSeparators(path);
    return false;
  }
  if (!QDir().mkpath(path)) {
    *reason = QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(path);
    return false;
  }
  return true;
}

OwnFile openOwnFile(const QString& path, qint64 maxBytes, QFile* file, QString* reason) {
  const QFileInfo info(path);
  // exists() follows links, so a dangling link reads as absent; asking isSymLink() as well makes
  // it Refused instead of Missing.
  if (!info.exists() && !info.isSymLink()) return OwnFile::Missing;
  QString why;
  if (info.isSymLink())
    why = QStringLiteral("文件是一个链接");
  else if (!info.isFile())
    why = QStringLiteral("不是文件");
  else if (info.size() > maxBytes)
    why = QStringLiteral("文件过大");
  file->setFileName(path);
  if (!why.isEmpty() || !file->open(QIODevice::ReadOnly)) {
    *reason = (why.isEmpty() ? file->errorString() : why) + QStringLiteral("：") + QDir::toNativeSeparators(path);
    return OwnFile::Refused;
  }
  return OwnFile::Opened;
}

bool createFile(const QString& path, QFile* file, QString* reason) {
  // The result needs no check: NewOnly makes the open below fail while the old file is still
  // there.
  QFile::remove(path);
  file->setFileName(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    *reason = ErrorText::of(*file);
    return false;
  }
  return true;
}

void removeOlderThan(const QString& folder, const QDateTime& before) {
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  // Filled from the front, so children come before their parents: "a" and then "a/b" are kept as
  // "a/b", "a", and the parent may be empty by its turn.
  QStringList folders;
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    if (f.isDir() && !f.isSymLink())
      folders.prepend(f.filePath());
    else if (f.isSymLink() || f.lastModified() < before)
      QFile::remove(f.filePath());
  }
  for (const QString& d : folders) QDir().rmdir(d);
}

#endif

void endWithUs(QProcess& p) {
#ifdef Q_OS_LINUX
  // Taken before the fork, because once this process has died the child's getppid() names another
  // one. The modifier replaces any set earlier on `p`.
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
