// The private file of documents that are out: where a desk keeps them while the database cannot
// be written. One list for every database, each entry keyed by the database's own identity.
// A file that cannot be trusted is never read as "nothing pending" and never overwritten.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "platform/data_folder.h"
#include "platform/private_files.h"
#include "platform/safe_write.h"
#include "receipts/outstanding_parts.h"

namespace Outstanding {
namespace {

// A list of a few documents: anything larger is not ours.
constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

QString folder() { return DataFolder::path(); }

// A list that an earlier version kept in its former folder moves here once, before it is read.
void takeFormerFile() {
  const QString path = privateFilePath();
  const QString former = DataFolder::formerFile(QStringLiteral("einvoices-pending.json"));
  if (former.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return;
  const QFileInfo old(former);
  if (!old.exists() && !old.isSymLink()) return;
  if (!QDir().mkpath(folder())) return;
  // a link moves as a link, and is then refused as the list itself would be
  QFile::rename(former, path);
}

enum class Match { Ours, Kept, Other };

QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

// Kept: about this database's instalments but not certainly its own (its identity at another
// place or through another connection, or an identity it had before it was declared a copy):
// never moved here without the user, and held here while it stays.
Match match(const QJsonObject& o, const Identity& id) {
  const QString database = str(o, "database");
  if (!id.identity.isEmpty() && database == id.identity)
    return certainlyHere(database, str(o, "place"), str(o, "connection"), id) ? Match::Ours : Match::Kept;
  if (!database.isEmpty() && id.former.contains(database)) return Match::Kept;
  // written without an identity (the database could not say it), or by an older version
  return (database.isEmpty() || !o.contains(QStringLiteral("doc"))) &&
                 (str(o, "connection") == id.connection || database == id.connection)
             ? Match::Ours
             : Match::Other;
}

bool ours(const QJsonObject& o, const Identity& id) { return match(o, id) == Match::Ours; }

// The document with what its entry is bound to.
std::optional<Doc> entryDoc(const QJsonObject& o) {
  if (!o.contains(QStringLiteral("doc"))) return legacyDocOf(o);
  std::optional<Doc> d = docOf(o.value(QStringLiteral("doc")).toObject());
  if (d) {
    d->database = str(o, "database");
    d->place = str(o, "place");
    d->connection = str(o, "connection");
  }
  return d;
}

// The entry of the same document: among those bound as `doc` is, or, for a document bound to
// none, this database's.
bool sameEntry(const QJsonObject& o, const Doc& doc, const Identity& id) {
  if (doc.database.isEmpty() ? !ours(o, id)
                             : str(o, "database") != doc.database || str(o, "place") != doc.place ||
                                   str(o, "connection") != doc.connection)
    return false;
  const std::optional<Doc> d = entryDoc(o);
  return d && sameDoc(*d, doc);
}

bool privateFolder(QString* why) {
  const QString dir = folder();
  QString reason;
  if (dir.isEmpty())
    reason = QStringLiteral("无法建立文件夹：") + dir;
  else if (PrivateFiles::ensureFolder(dir, &reason, PrivateFiles::Wide::Narrow))
    return true;
  if (why) *why = reason;
  return false;
}

// Every entry, of all databases; nullopt when the file is there but not to be trusted.
std::optional<QJsonArray> readAll(QString* why) {
  takeFormerFile();
  const QString path = privateFilePath();
  if (!QFileInfo::exists(QFileInfo(path).absolutePath()) && !QFileInfo(QFileInfo(path).absolutePath()).isSymLink())
    return QJsonArray();
  if (!privateFolder(why)) return std::nullopt;
  QFile f;
  QString reason;
  switch (PrivateFiles::openOwnFile(path, kMaxBytes, &f, &reason)) {
    case PrivateFiles::OwnFile::Missing:
      return QJsonArray();
    case PrivateFiles::OwnFile::Refused:
      if (why) *why = reason;
      return std::nullopt;
    case PrivateFiles::OwnFile::Opened:
      break;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  const QJsonValue list = doc.object().value(QStringLiteral("pending"));
  if (error.error != QJsonParseError::NoError || !doc.isObject() || !list.isArray()) {
    if (why) *why = QStringLiteral("文件格式不正确：") + QDir::toNativeSeparators(path);
    return std::nullopt;
  }
  return list.toArray();
}

bool writeAll(const QJsonArray& entries, QString* why) {
  if (!privateFolder(why)) return false;
  // a link planted in the list's place is refused, never written through
  return SafeWrite::writeFile(privateFilePath(),
                              QJsonDocument(QJsonObject{{QStringLiteral("pending"), entries}}).toJson(), why,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Bound to the database the document was recorded for, or, without one, to this one.
QJsonObject entry(Doc doc, const Identity& id) {
  if (doc.database.isEmpty()) {
    doc.database = id.identity;
    doc.place = id.place;
    doc.connection = id.connection;
  }
  return QJsonObject{{QStringLiteral("database"), doc.database},
                     {QStringLiteral("place"), doc.place},
                     {QStringLiteral("connection"), doc.connection},
                     {QStringLiteral("doc"), docJson(doc)}};
}

// Rewrites the file with the entry of `doc` replaced by `with` (or dropped without it).
bool change(const Doc& doc, const std::optional<Doc>& with, bool addWhenMissing, QString* why) {
  std::optional<QJsonArray> all = readAll(why);
  if (!all) return false;
  const Identity id = identity();
  QJsonArray out;
  bool found = false;
  for (const QJsonValue& v : *all) {
    if (!found && sameEntry(v.toObject(), doc, id)) {
      found = true;
      if (with) out.append(entry(*with, id));
      continue;
    }
    out.append(v);
  }
  if (!found && addWhenMissing && with) out.append(entry(*with, id));
  if (!found && !addWhenMissing) return true;
  return writeAll(out, why);
}

}  // namespace

QString privateFilePath() { return folder() + QStringLiteral("/einvoices-pending.json"); }

namespace File {

std::optional<std::vector<Doc>> list(QString* why, std::vector<Doc>* kept) {
  const std::optional<QJsonArray> all = readAll(why);
  if (!all) return std::nullopt;
  const Identity id = identity();
  std::vector<Doc> out;
  for (const QJsonValue& v : *all) {
    const QJsonObject o = v.toObject();
    const Match m = match(o, id);
    if (m == Match::Other) continue;
    std::optional<Doc> d = entryDoc(o);
    if (!d) {
      if (why) *why = QStringLiteral("文件中有无法读取的记录：") + QDir::toNativeSeparators(privateFilePath());
      return std::nullopt;
    }
    if (m == Match::Kept) {
      if (kept) kept->push_back(std::move(*d));
      continue;
    }
    out.push_back(std::move(*d));
  }
  return out;
}

bool add(const Doc& doc, QString* why) { return change(doc, doc, true, why); }
bool replace(const Doc& doc, QString* why) { return change(doc, doc, true, why); }
bool remove(const Doc& doc, QString* why) { return change(doc, std::nullopt, false, why); }

bool rebind(const Doc& doc, QString* why) {
  Doc here = doc;
  here.database.clear();
  return change(doc, here, false, why);
}

}  // namespace File
}  // namespace Outstanding
