#include "common/desk_store.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include "platform/data_folder.h"
#include "platform/prompt.h"
#include "platform/file_identity.h"
#include "platform/private_files.h"
#include "platform/safe_write.h"

namespace DeskStore {
namespace {

// A list of a few saves or documents: anything larger is not ours.
constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
// Another process holds the lock for a read and a write of a small file: this is far longer,
// even on a busy machine.
constexpr int kLockWaitMs = 60000;

// How deep this process holds the lock: a change inside another takes it at once.
int& heldDepth() {
  static int depth = 0;
  return depth;
}

QSet<QString>& asked() {
  static QSet<QString> a;
  return a;
}

const char* rootKey(File f) { return f == File::UnknownSaves ? "unknown" : "pending"; }

QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

bool privateFolder(QString* why) {
  const QString dir = DataFolder::path();
  QString reason;
  if (!dir.isEmpty() && PrivateFiles::ensureFolder(dir, &reason, PrivateFiles::Wide::Narrow)) return true;
  if (why) *why = reason.isEmpty() ? QStringLiteral("无法建立文件夹：") + dir : reason;
  return false;
}

// Written whole beside the file and renamed over it: owner-only whatever the file was before, and
// a link planted in its place is replaced, never written through.
bool write(File f, const QJsonArray& list, QString* why) {
  if (!privateFolder(why)) return false;
  const QByteArray bytes = QJsonDocument(QJsonObject{{QLatin1String(rootKey(f)), list}}).toJson();
  SafeWrite::Temp out(path(f));
  QString reason;
  if (out.open(&reason) && out.file().write(bytes) == bytes.size() &&
      out.commit(QFileDevice::ReadOwner | QFileDevice::WriteOwner, &reason))
    return true;
  if (why) *why = reason.isEmpty() ? out.file().errorString() : reason;
  return false;
}

bool boundTo(const QJsonObject& o, const QString& database, const QString& place, const QString& connection) {
  return str(o, "database") == database && str(o, "place") == place && str(o, "connection") == connection;
}

// Both files' entries bound so, each changed by `edit`.
bool changeBound(const QString& database, const QString& place, const QString& connection,
                 const std::function<void(QJsonObject&)>& edit, QString* why) {
  const Lock lock;
  if (!lock.ok(why)) return false;
  for (const File f : {File::UnknownSaves, File::Documents}) {
    const bool changed = change(
        f,
        [&](QJsonArray& list) {
          bool any = false;
          for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject o = list.at(i).toObject();
            if (!boundTo(o, database, place, connection)) continue;
            edit(o);
            list[i] = o;
            any = true;
          }
          return any;
        },
        why);
    if (!changed) return false;
  }
  return true;
}

QString contradiction(const DatabaseIdentity::Answer& was) {
  return QStringLiteral(
             "%1于%2已确认当前数据库不是复制的数据库：%3"
             "\n按复制的数据库处理，当前数据库将取得新的数据库标识，此前为它转入或保留的记录"
             "（包括其他电脑上的）将不再属于当前数据库。"
             "\n仍要按复制的数据库处理吗？")
      .arg(was.by, was.at, was.answer);
}

}  // namespace

QString path(File f) {
  return DataFolder::file(f == File::UnknownSaves ? QStringLiteral("unknown-saves.json")
                                                  : QStringLiteral("einvoices-pending.json"));
}

Lock::Lock() {
  if (heldDepth() > 0) {
    ++heldDepth();
    return;
  }
  if (!privateFolder(&why_)) return;
  file_ = std::make_unique<QLockFile>(DataFolder::file(QStringLiteral("desk.lock")));
  // tried again every few milliseconds: QLockFile's own wait doubles its pause up to seconds, so
  // a process waiting beside one that keeps many at once would find the lock free only by chance
  QDeadlineTimer deadline(kLockWaitMs);
  bool locked = file_->tryLock(0);
  while (!locked && file_->error() == QLockFile::LockFailedError && !deadline.hasExpired()) {
    QThread::msleep(5 + QRandomGenerator::global()->bounded(10));
    locked = file_->tryLock(0);
  }
  if (!locked) {
    why_ = file_->error() == QLockFile::LockFailedError
               ? QStringLiteral("本机保存记录正被本程序的另一个窗口使用，请稍后再试。")
               : QStringLiteral("无法锁定本机保存记录：") +
                     QDir::toNativeSeparators(DataFolder::file(QStringLiteral("desk.lock")));
    file_.reset();
    return;
  }
  ++heldDepth();
}

Lock::~Lock() {
  if (why_.isEmpty()) --heldDepth();
  if (file_) file_->unlock();
}

bool Lock::ok(QString* why) const {
  if (why_.isEmpty()) return true;
  if (why) *why = why_;
  return false;
}

Read read(File f, const std::function<bool(const QJsonObject&)>& entryOk, const QString& badEntry) {
  Read out;
  const QString file = path(f);
  // nothing kept: no file for the saves, no folder for the documents (a folder there that is not
  // the user's own is not read as "nothing pending")
  const QFileInfo there(f == File::UnknownSaves ? file : QFileInfo(file).absolutePath());
  if (!there.exists() && !there.isSymLink()) {
    out.list.emplace();
    return out;
  }
  if (!privateFolder(&out.why)) return out;
  QFile in;
  switch (PrivateFiles::openOwnFile(file, kMaxBytes, &in, &out.why)) {
    case PrivateFiles::OwnFile::Missing:
      out.list.emplace();
      return out;
    case PrivateFiles::OwnFile::Refused:
      return out;
    case PrivateFiles::OwnFile::Opened:
      break;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
  const QJsonValue list = doc.object().value(QLatin1String(rootKey(f)));
  if (error.error != QJsonParseError::NoError || !doc.isObject() || !list.isArray()) {
    out.why = QStringLiteral("文件格式不正确：") + QDir::toNativeSeparators(file);
    return out;
  }
  if (entryOk)
    for (const QJsonValue& v : list.toArray())
      if (!v.isObject() || !entryOk(v.toObject())) {
        out.why = (badEntry.isEmpty() ? QStringLiteral("文件格式不正确：") : badEntry) + QDir::toNativeSeparators(file);
        return out;
      }
  out.list = list.toArray();
  return out;
}

bool change(File f, const std::function<bool(QJsonArray&)>& edit, QString* why,
            const std::function<bool(const QJsonObject&)>& entryOk, const QString& badEntry) {
  const Lock lock;
  if (!lock.ok(why)) return false;
  Read r = read(f, entryOk, badEntry);
  if (!r.list) {
    if (why) *why = r.why;
    return false;
  }
  return !edit(*r.list) || write(f, *r.list, why);
}

QString answerMark(const DatabaseIdentity::Identity& id) {
  return id.identity + QLatin1Char('\n') + id.place + QLatin1Char('\n') + id.connection;
}

Bound bound(const QString& database, const QString& place, const QString& connection,
            const DatabaseIdentity::Identity& id, const QStringList& answered) {
  if (!id.identity.isEmpty() && database == id.identity)
    return DatabaseIdentity::certainlyHere(database, place, connection, id) ? Bound::Here : Bound::Elsewhere;
  if (!database.isEmpty() && id.former.contains(database)) return Bound::Former;
  // kept while the database could not say its identity: the desk's connection alone binds it
  if (database.isEmpty()) return connection == id.connection ? Bound::Here : Bound::Other;
  if (!id.identity.isEmpty() && connection == id.connection)
    return answered.contains(answerMark(id)) ? Bound::Former : Bound::Unknown;
  return Bound::Other;
}

Bound bound(const QJsonObject& entry, const DatabaseIdentity::Identity& id) {
  QStringList answered;
  for (const QJsonValue& v : entry.value(QStringLiteral("notHere")).toArray()) answered << v.toString();
  return bound(str(entry, "database"), str(entry, "place"), str(entry, "connection"), id, answered);
}

bool originalStands(const QString& place, const QString& connection, const DatabaseIdentity::Identity& id) {
  const QStringList parts = connection.split(QLatin1Char('|'));
  if (parts.value(0) != QLatin1String("SQLite") || !place.startsWith(QLatin1String("file:")) || place == id.place ||
      !id.connection.startsWith(QLatin1String("SQLite|")))
    return false;
  const QString was = parts.value(1);
  if (was.isEmpty()) return false;
  const QString file = FileIdentity::of(was);
  return !file.isEmpty() && QStringLiteral("file:") + file == place;
}

bool firstAsking(const QString& database, const QString& place, const QString& connection,
                 const DatabaseIdentity::Identity& id) {
  const QString key =
      database + QLatin1Char('\n') + place + QLatin1Char('\n') + connection + QLatin1Char('\n') + answerMark(id);
  if (asked().contains(key)) return false;
  asked().insert(key);
  return true;
}

void forgetAsked() { asked().clear(); }

bool takeHere(const QString& database, const QString& place, const QString& connection,
              const DatabaseIdentity::Identity& id, QString* why) {
  return changeBound(
      database, place, connection,
      [&id](QJsonObject& o) {
        o.insert(QStringLiteral("database"), id.identity);
        o.insert(QStringLiteral("place"), id.place);
        o.insert(QStringLiteral("connection"), id.connection);
        // a document names the binding of its entry, never one of its own
        if (o.contains(QStringLiteral("doc"))) {
          QJsonObject doc = o.value(QStringLiteral("doc")).toObject();
          for (const char* k : {"database", "place", "connection"}) doc.remove(QLatin1String(k));
          o.insert(QStringLiteral("doc"), doc);
        }
      },
      why);
}

bool markNotHere(const QString& database, const QString& place, const QString& connection,
                 const DatabaseIdentity::Identity& id, QString* why) {
  return changeBound(
      database, place, connection,
      [&id](QJsonObject& o) {
        QJsonArray marks = o.value(QStringLiteral("notHere")).toArray();
        if (!marks.contains(answerMark(id))) marks.append(answerMark(id));
        o.insert(QStringLiteral("notHere"), marks);
      },
      why);
}

Answered ask(const Place& p, const Words& words, const QString& by, QString* why) {
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  if (!firstAsking(p.database, p.place, p.connection, id)) return Answered::Skipped;
  if (p.how == Bound::Elsewhere && originalStands(p.place, p.connection, id))
    return DatabaseIdentity::confirmCopy(words.copy, by, why) ? Answered::Copy : Answered::Unstored;
  // a copy taken for the original would settle the original's entries in it: Enter is No
  if (Prompt::show(words.question, Prompt::Icon::Question, words.title, Prompt::Buttons::YesNo, Prompt::Answer::No) !=
      Prompt::Answer::Yes) {
    if (p.how == Bound::Elsewhere) {
      // an earlier answer said this is the database that was there itself: a copy now is asked,
      // never taken silently
      const std::optional<DatabaseIdentity::Answer> was = DatabaseIdentity::lastAnswer();
      if (was && DatabaseIdentity::saidSame(was->answer) &&
          was->answer.contains(DatabaseIdentity::whereText(p.connection)) &&
          Prompt::show(contradiction(*was), Prompt::Icon::Question, words.title, Prompt::Buttons::YesNo,
                       Prompt::Answer::No) != Prompt::Answer::Yes)
        return Answered::Skipped;
      return DatabaseIdentity::confirmCopy(words.copy, by, why) ? Answered::Copy : Answered::Unstored;
    }
    return markNotHere(p.database, p.place, p.connection, id, why) ? Answered::NotHere : Answered::Unstored;
  }
  return DatabaseIdentity::confirmSameDatabase(words.same, by, why) &&
                 takeHere(p.database, p.place, p.connection, DatabaseIdentity::now(), why)
             ? Answered::Taken
             : Answered::Unstored;
}

int countBound(File f, const QString& database, const QString& place, const QString& connection) {
  const Read r = read(f);
  int n = 0;
  if (r.list)
    for (const QJsonValue& v : *r.list) n += boundTo(v.toObject(), database, place, connection) ? 1 : 0;
  return n;
}

}  // namespace DeskStore
