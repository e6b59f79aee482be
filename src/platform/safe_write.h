#pragma once
#include <QFile>
#include <QString>
#include <QStringList>

// Files written whole and never through a link: the new content goes into a file made anew
// beside the final one (exclusively, not following a link), and one rename puts it in place.
// Until then the new file is noted in the user's cache folder, so that one a killed run left
// behind is removed at the next start (removeLeftovers).
namespace SafeWrite {

inline constexpr QFileDevice::Permissions kOrdinary =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

class Temp {
 public:
  // `target` is the final path. `pattern` is the new file's name, "XXXXXX" standing for random
  // letters and digits; by default "." + the target's name + ".XXXXXX" (a shorter name of ours
  // when that would pass the file system's limit).
  explicit Temp(const QString& target, const QString& pattern = QString());
  ~Temp();  // removes the file, and what was left beside it, unless it was put in place
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;

  // Makes the file, readable and writable by the user alone, and opens it for writing in file().
  // False and the reason (in Chinese) when it cannot be made.
  bool open(QString* reason);
  QFile& file() { return file_; }
  QString path() const { return path_; }
  // A file that whoever writes the new one leaves beside it (a program's lock file), by name:
  // it goes with the new file.
  void leavesBeside(const QString& name);
  // Closes the file, gives it `permissions` and renames it over the target: a link there is
  // replaced, never followed. False and the reason otherwise (the new file is then removed).
  bool commit(QFileDevice::Permissions permissions, QString* reason);

 private:
  QString target_, pattern_, path_;
  QStringList beside_;
  QFile file_;
  bool noted_ = false, done_ = false;
};

// Writes `bytes` as the whole new content of `path` through a Temp: a reader sees the old file
// or the new one. A link in the file's place is refused, never written through. An existing
// file keeps its permissions; a new one gets `permissions`. False and the reason otherwise.
bool writeFile(const QString& path, const QByteArray& bytes, QString* reason,
               QFileDevice::Permissions permissions = kOrdinary);

// Removes the new files that runs of the program which ended without finishing them (killed)
// noted, and what was left beside them: only files of the user's, not links, whose names are of
// the form they were made with. A run that still goes on keeps its own.
void removeLeftovers();

}  // namespace SafeWrite
