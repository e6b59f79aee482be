// The private file of documents that are out: where a desk keeps them while the database cannot
// be written. One list for every database, each entry keyed by the database's own identity.
// A file that cannot be trusted is never read as "nothing pending" and never overwritten.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "common/desk_store.h"
#include "platform/data_folder.h"
#include "receipts/outstanding_parts.h"

namespace Outstanding {
namespace {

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
// place or through another connection, an identity it does not know reached through this desk's
// connection, or an identity it had before it was declared a copy): never moved here without
// the user, and held here while it stays. One this database ended stays for the one it was sent
// for and is nothing here.
Match match(const QJsonObject& o, const Identity& id) {
  // written by an older version: bound to the connection alone
  if (!o.contains(QStringLiteral("doc")))
    return str(o, "connection") == id.connection || str(o, "database") == id.connection ? Match::Ours : Match::Other;
  if (o.value(QStringLiteral("ended")).toArray().contains(DeskStore::answerMark(id))) return Match::Other;
  switch (DeskStore::bound(o, id)) {
    case DeskStore::Bound::Here:
      return Match::Ours;
    case DeskStore::Bound::Elsewhere:
    case DeskStore::Bound::Unknown:
    case DeskStore::Bound::Former:
      return Match::Kept;
    case DeskStore::Bound::Other:
      break;
  }
  return Match::Other;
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

// Every entry, of all databases; nullopt when the file is there but not to be trusted.
std::optional<QJsonArray> readAll(QString* why) {
  takeFormerFile();
  DeskStore::Read r = DeskStore::read(DeskStore::File::Documents);
  if (!r.list && why) *why = r.why;
  return r.list;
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

// Changes the file, under the desk's lock, with the entry of `doc` replaced by `with` (or
// dropped without it).
bool change(const Doc& doc, const std::optional<Doc>& with, bool addWhenMissing, QString* why) {
  takeFormerFile();
  const Identity id = identity();
  return DeskStore::change(
      DeskStore::File::Documents,
      [&](QJsonArray& all) {
        QJsonArray out;
        bool found = false;
        for (const QJsonValue& v : all) {
          if (!found && sameEntry(v.toObject(), doc, id)) {
            found = true;
            if (with) out.append(entry(*with, id));
            continue;
          }
          out.append(v);
        }
        if (!found && addWhenMissing && with) out.append(entry(*with, id));
        if (!found && !addWhenMissing) return false;
        all = out;
        return true;
      },
      why);
}

}  // namespace

QString privateFilePath() { return DeskStore::path(DeskStore::File::Documents); }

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
      const DeskStore::Bound how = DeskStore::bound(o, id);
      d->mayBeHere = how == DeskStore::Bound::Elsewhere || how == DeskStore::Bound::Unknown;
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

bool endHere(const Doc& doc, QString* why) {
  const Identity id = identity();
  return DeskStore::change(
      DeskStore::File::Documents,
      [&](QJsonArray& all) {
        for (qsizetype i = 0; i < all.size(); ++i) {
          QJsonObject o = all.at(i).toObject();
          if (!sameEntry(o, doc, id)) continue;
          QJsonArray ended = o.value(QStringLiteral("ended")).toArray();
          ended.append(DeskStore::answerMark(id));
          o.insert(QStringLiteral("ended"), ended);
          all[i] = o;
          return true;
        }
        return false;
      },
      why);
}

bool rebind(const Doc& doc, QString* why) {
  Doc here = doc;
  here.database.clear();
  return change(doc, here, false, why);
}

}  // namespace File
}  // namespace Outstanding
