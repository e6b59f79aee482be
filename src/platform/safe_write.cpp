#include "platform/safe_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/error_text.h"
#include "platform/private_files.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SafeWrite {
namespace {

constexpr int kMaxNameBytes = 255;
constexpr QLatin1String kRandom("XXXXXX");  // no QString: usable before statics are made

std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

QString withRandom(const QString& pattern) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString r;
  for (int i = 0; i < kRandom.size(); ++i) r += QLatin1Char(letters[QRandomGenerator::system()->bounded(62)]);
  QString out = pattern;
  return out.replace(out.lastIndexOf(kRandom), kRandom.size(), r);
}

// The names a pattern makes: the pattern itself, "XXXXXX" as six letters or digits.
bool madeBy(const QString& pattern, const QString& name) {
  const qsizetype at = pattern.lastIndexOf(kRandom);
  if (at < 0) return false;
  const QRegularExpression form(QLatin1Char('^') + QRegularExpression::escape(pattern.left(at)) +
                                QStringLiteral("[A-Za-z0-9]{6}") +
                                QRegularExpression::escape(pattern.mid(at + kRandom.size())) + QLatin1Char('$'));
  return form.match(name).hasMatch();
}

#ifdef Q_OS_UNIX

// Removes `path` when it is a file of the user's, not a link nor anything else.
void removeOwnFile(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
  ::unlink(p.constData());  // a link put there since is removed itself, never what it points to
}

// Creates `path` exclusively, not through a link; the errno on failure.
int createExclusive(const QString& path, QFile* file) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    ::unlink(QFile::encodeName(path).constData());
    return EIO;
  }
  return 0;
}

bool syncToDisk(QFile& file) { return ::fsync(file.handle()) == 0; }

#else

void removeOwnFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymbolicLink() || info.isJunction() || !info.isFile()) return;
  QFile::remove(path);
}

int createExclusive(const QString& path, QFile* file) {
  file->setFileName(path);
  if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return 0;
  return QFileInfo::exists(path) ? EEXIST : EACCES;
}

bool syncToDisk(QFile&) { return true; }

#endif

// The new files of this run that are not in place yet, noted in the user's cache folder under a
// lock that this run holds for as long as it lives: a list whose lock can be taken belongs to a
// run that has ended.
class Journal {
 public:
  static Journal& instance() {
    static Journal j;
    return j;
  }

  static QString folder() { return PrivateFiles::cacheFolder() + QStringLiteral("/unfinished"); }

  void note(const QString& path, const QString& pattern) {
    std::lock_guard<std::mutex> l(m_);
    entries_[path] = {pattern, {}};
    save();
  }
  void beside(const QString& path, const QString& name) {
    std::lock_guard<std::mutex> l(m_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return;
    it->second.beside << name;
    save();
  }
  void forget(const QString& path) {
    std::lock_guard<std::mutex> l(m_);
    if (entries_.erase(path)) save();
  }
  QString id() {
    std::lock_guard<std::mutex> l(m_);
    return id_;
  }

  // Whether the folder can hold our lists: ours alone, under a cache folder of ours.
  static bool folderReady() {
    QString reason;
    return PrivateFiles::ensureFolder(PrivateFiles::cacheFolder(), &reason, PrivateFiles::Wide::Narrow) &&
           PrivateFiles::ensureFolder(folder(), &reason);
  }

 private:
  struct Entry {
    QString pattern;
    QStringList beside;
  };

  // Takes the lock while the run has unfinished files (a run without them leaves nothing here).
  bool ready() {
    if (lock_ && lock_->isLocked()) return true;
    if (failed_) return false;
    failed_ = true;  // tried once: a run that cannot note its files writes them all the same
    if (!lock_) {
      if (!folderReady()) return false;
      const QString id = QStringLiteral("%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
      lock_ = std::make_unique<QLockFile>(QDir(folder()).filePath(id + QStringLiteral(".lock")));
      lock_->setStaleLockTime(0);  // stale only when its process is gone
      id_ = id;
      list_ = QDir(folder()).filePath(id + QStringLiteral(".list"));
    }
    if (!lock_->tryLock(0)) return false;
    failed_ = false;
    return true;
  }

  void save() {
    if (entries_.empty()) {
      if (lock_ && lock_->isLocked()) {
        QFile::remove(list_);
        lock_->unlock();
      }
      return;
    }
    if (!ready()) return;
    QJsonArray all;
    for (const auto& [path, e] : entries_)
      all.append(QJsonObject{{QStringLiteral("path"), path},
                             {QStringLiteral("pattern"), e.pattern},
                             {QStringLiteral("beside"), QJsonArray::fromStringList(e.beside)}});
    QSaveFile f(list_);  // the folder is the user's alone
    if (f.open(QIODevice::WriteOnly)) {
      f.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
      f.commit();
    }
  }

  std::mutex m_;
  std::unique_ptr<QLockFile> lock_;
  QString id_, list_;
  std::map<QString, Entry> entries_;
  bool failed_ = false;
};

// Removes what one ended run's list names, as far as it is still of the form it was made with.
void removeListed(const QString& list) {
  QFile f(list);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QJsonArray all = QJsonDocument::fromJson(f.read(1 << 20)).array();
  for (const QJsonValue& v : all) {
    const QJsonObject o = v.toObject();
    const QFileInfo made(o.value(QStringLiteral("path")).toString());
    const QString name = made.fileName();
    if (!made.isAbsolute() || !madeBy(o.value(QStringLiteral("pattern")).toString(), name)) continue;
    removeOwnFile(made.filePath());
    for (const QJsonValue& b : o.value(QStringLiteral("beside")).toArray()) {
      const QString other = b.toString();
      // only a name beside it that carries the new file's own name
      if (other.contains(QLatin1Char('/')) || other.contains(QLatin1Char('\\')) || !other.contains(name)) continue;
      removeOwnFile(made.dir().filePath(other));
    }
  }
}

}  // namespace

Temp::Temp(const QString& target, const QString& pattern) : target_(QFileInfo(target).absoluteFilePath()) {
  pattern_ = pattern;
  if (pattern_.isEmpty() || !pattern_.contains(kRandom)) {
    pattern_ = QLatin1Char('.') + QFileInfo(target_).fileName() + QLatin1Char('.') + kRandom;
    if (pattern_.toUtf8().size() > kMaxNameBytes) pattern_ = QStringLiteral(".pactora-") + kRandom;
  }
}

Temp::~Temp() {
  if (done_ || path_.isEmpty()) return;
  file_.close();
  removeOwnFile(path_);
  const QDir dir = QFileInfo(path_).dir();
  for (const QString& b : beside_) removeOwnFile(dir.filePath(b));
  if (noted_) Journal::instance().forget(path_);
}

bool Temp::open(QString* reason) {
  const QDir dir = QFileInfo(target_).dir();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = dir.filePath(withRandom(pattern_));
    // noted before it exists: a kill right after the file is made still finds it noted
    Journal::instance().note(path, pattern_);
    const int error = createExclusive(path, &file_);
    if (error == 0) {
      path_ = path;
      noted_ = true;
      return true;
    }
    Journal::instance().forget(path);
    if (error == EEXIST) continue;
    *reason = ErrorText::ofErrno(error);
    return false;
  }
  *reason = ErrorText::ofErrno(EEXIST);
  return false;
}

void Temp::leavesBeside(const QString& name) {
  if (path_.isEmpty()) return;
  beside_ << name;
  Journal::instance().beside(path_, name);
}

bool Temp::commit(QFileDevice::Permissions permissions, QString* reason) {
  if (path_.isEmpty() || done_) {
    *reason = QStringLiteral("文件没有建立");
    return false;
  }
  if (file_.isOpen()) {
    const bool written = file_.flush() && syncToDisk(file_) && file_.setPermissions(permissions);
    if (!written) {
      *reason = ErrorText::of(file_);
      return false;
    }
    file_.close();
  } else if (!QFile::setPermissions(path_, permissions)) {
    *reason = ErrorText::ofErrno(EPERM);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(fsPath(path_), fsPath(target_), ec);
  if (ec) {
    *reason = ErrorText::of(ec);
    return false;
  }
  done_ = true;
  Journal::instance().forget(path_);
  return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* reason, QFileDevice::Permissions permissions) {
  const QFileInfo info(path);
  if (info.isSymbolicLink()) {
    *reason = QStringLiteral("文件是一个链接，没有写入");
    return false;
  }
  if (info.isFile()) {
    constexpr QFileDevice::Permissions kBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    permissions = info.permissions() & kBits;
  }
  Temp temp(path);
  if (!temp.open(reason)) return false;
  if (temp.file().write(bytes) != bytes.size()) {
    *reason = ErrorText::of(temp.file());
    return false;
  }
  return temp.commit(permissions, reason);
}

void removeLeftovers() {
  const QString folder = Journal::folder();
  if (!QFileInfo(folder).isDir() || !Journal::folderReady()) return;
  const QString own = Journal::instance().id();
  QSet<QString> ids;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.list"), QStringLiteral("*.lock")}, QDir::Files))
    ids.insert(name.section(QLatin1Char('.'), 0, 0));
  for (const QString& id : ids) {
    if (id.isEmpty() || id == own) continue;
    QLockFile lock(QDir(folder).filePath(id + QStringLiteral(".lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) continue;  // its run goes on
    const QString list = QDir(folder).filePath(id + QStringLiteral(".list"));
    removeListed(list);
    QFile::remove(list);
  }
}

}  // namespace SafeWrite
