#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "common/database_identity.h"

class QLockFile;

// What the desk keeps for itself (its unknown saves, the documents it holds out) lives in files
// of the desk's data folder, shared by every process of the program on the desk. A file is read
// afresh wherever it is looked at, never once per run; a change is made under the desk's one
// lock: read, changed and written whole before another process may read it for a change of its
// own, so that nothing one process keeps is lost by another's write.
namespace DeskStore {

// The desk's files, each a JSON object holding one list.
enum class File { UnknownSaves, Documents };
QString path(File f);

// Holds the desk's lock while it lives; held already by this process, it is taken again at once.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  // False and why when another process of the program kept the lock for too long.
  bool ok(QString* why) const;

 private:
  std::unique_ptr<QLockFile> file_;
  QString why_;
};

// The list the file holds; empty when there is none; nullopt and why when it is there and cannot
// be trusted (a link, not the user's, too large, not ours in form). `entryOk` judges each entry:
// one it refuses makes the file untrusted as well, with `badEntry` as the reason.
struct Read {
  std::optional<QJsonArray> list;
  QString why;
};
Read read(File f, const std::function<bool(const QJsonObject&)>& entryOk = {}, const QString& badEntry = QString());

// Under the lock: the list read afresh, handed to `edit`, and written whole (owner-only, never
// through a link) when `edit` returns true. False and why when it could not be read or written.
bool change(File f, const std::function<bool(QJsonArray&)>& edit, QString* why,
            const std::function<bool(const QJsonObject&)>& entryOk = {}, const QString& badEntry = QString());

// The desk's entries are bound to a database's identity, its place and the connection they were
// written through. How one stands to the database the desk is on now:
enum class Bound {
  Here,       // certainly this database's
  Elsewhere,  // of its identity at another place or through another connection: moved, or a copy
  Unknown,    // written through this desk's connection, of an identity this database does not know
              // (restored from before it had its identity, or another database made in its place)
  Former,     // of an identity it had before it was declared a copy: the original's
  Other,      // of another database
};
Bound bound(const QString& database, const QString& place, const QString& connection,
            const DatabaseIdentity::Identity& id, const QStringList& answered = {});
// The same for an entry of the desk's files, with the answers it carries.
Bound bound(const QJsonObject& entry, const DatabaseIdentity::Identity& id);
// The mark an entry takes when the user said that the database it was bound to is not this one
// (the entry stays for it): this database's identity, place and connection.
QString answerMark(const DatabaseIdentity::Identity& id);

// A SQLite database opened as another file while the file the entry was written to still stands
// at its recorded path and place: certainly a copy.
bool originalStands(const QString& place, const QString& connection, const DatabaseIdentity::Identity& id);

// Asked once in a run for everything the desk keeps bound to `database` at `place` through
// `connection`: true the first time, false after (an answer that could not be stored is not asked
// for again). `id` is the database the desk is on now.
bool firstAsking(const QString& database, const QString& place, const QString& connection,
                 const DatabaseIdentity::Identity& id);
// Forgets the questions asked, as a new run of the program starts.
void forgetAsked();

// The user said that the database so bound is this one: every entry of both files bound to it is
// bound here (this identity, place and connection). False and why when a file could not be changed.
bool takeHere(const QString& database, const QString& place, const QString& connection,
              const DatabaseIdentity::Identity& id, QString* why);
// The user said it is not this one: the entries so bound are marked with answerMark(id), so that
// this database neither asks about them again nor takes them.
bool markNotHere(const QString& database, const QString& place, const QString& connection,
                 const DatabaseIdentity::Identity& id, QString* why);
// Where the desk keeps entries bound to a database that may be this one (Elsewhere or Unknown),
// and how the question about them reads.
struct Place {
  Bound how = Bound::Elsewhere;
  QString database, place, connection;
};
struct Words {
  QString question, title;
  QString same;  // the answer "this is the database", as stored with who gave it
  QString copy;  // the answer "this is a copy"
};
enum class Answered {
  Taken,     // the same database: everything kept there is bound here now
  NotHere,   // another database: kept for it, marked so that this one asks no more
  Copy,      // a copy: this database took an identity of its own
  Skipped,   // asked in this run already
  Unstored,  // the answer could not be stored (why says so): asked again at the next run
};
// The one question for everything the desk keeps at `p`, asked once in a run, and what its answer
// does. A SQLite file opened where the file the entries were written to still stands is a copy
// without a question.
Answered ask(const Place& p, const Words& words, const QString& by, QString* why);

// How many entries of `f` are bound so, for a question that names what else is kept there.
int countBound(File f, const QString& database, const QString& place, const QString& connection);

}  // namespace DeskStore
