#pragma once
#include <QDateTime>
#include <QFile>
#include <QString>

class QProcess;

// Files only the desktop user may read: copies of stored documents opened with the desktop's
// program. They live under the user's own cache folder, never in a folder other users can write.
namespace PrivateFiles {

// The user's cache folder of the program (created when missing).
QString cacheFolder();

// What becomes of an existing folder of the user's that group or others may enter.
enum class Wide {
  Refuse,  // a folder someone else may have seen into is not trusted
  Narrow,  // its rights are cut to the owner's (a folder other code made with ordinary rights)
};

// Makes sure `path` is a folder only its owner can enter: created with mode 0700 when missing
// (its parents as usual); an existing one must be a real folder, not a symbolic link, owned by
// the user, with no rights for group or others (or narrowed to them, as `wide` says). False and
// the reason otherwise.
bool ensureFolder(const QString& path, QString* reason, Wide wide = Wide::Refuse);

// Creates `path` as a new file readable and writable by the user alone and opens it for
// writing in `file`. A file of that name is removed first; a symbolic link in its place is
// removed, never followed. False and the reason when the file cannot be made.
bool createFile(const QString& path, QFile* file, QString* reason);

// Opens the user's own file `path` for reading without following a link. Missing: there is no
// file. Refused (and the reason): a link, not a plain file, another user's file, or larger than
// `maxBytes`; its contents are not to be trusted, and the file stays as it is.
enum class OwnFile { Opened, Missing, Refused };
OwnFile openOwnFile(const QString& path, qint64 maxBytes, QFile* file, QString* reason);

// Removes the files under `folder` last changed before `before`, and the folders that are left
// empty, without following symbolic links (a link is removed itself). `folder` stays.
void removeOlderThan(const QString& folder, const QDateTime& before);

// The program `p` starts is ended when this process ends, however it ends (where the system
// offers that). Call before p.start() on the thread that lives as long as the process.
void endWithUs(QProcess& p);

}  // namespace PrivateFiles
