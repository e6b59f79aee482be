#include "common/unknown_saves.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <vector>

#include "common/database_identity.h"
#include "platform/data_folder.h"
#include "platform/private_files.h"
#include "platform/prompt.h"
#include "platform/safe_write.h"

namespace UnknownSaves {
namespace {

// A few saves: anything larger is not ours.
constexpr qint64 kMaxBytes = 1024 * 1024;
// The login purges keys after two days: a key older than this may be gone though stored.
constexpr qint64 kKeySureSeconds = 36 * 3600;

const char* const kRoads[] = {"new-contract", "renewal",  "supplement", "milestone",  "payment",
                              "receipt",      "einvoice", "plan-save",  "termination"};

QString roadName(Road r) { return QLatin1String(kRoads[int(r)]); }
std::optional<Road> roadOf(const QString& name) {
  for (int i = 0; i < int(std::size(kRoads)); ++i)
    if (name == QLatin1String(kRoads[i])) return Road(i);
  return std::nullopt;
}

struct State {
  bool loaded = false;
  std::optional<QString> untrusted;  // why the file is not to be read or written
  std::vector<Save> all;             // of every database, as the file holds them
  // asked in this run whether the database is the one saves were kept for elsewhere: an answer
  // that could not be stored is not asked for again
  QSet<QString> asked;
};
State& state() {
  static State s;
  return s;
}

QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

QJsonObject json(const Save& s) {
  return {{"key", s.key},
          {"backend", s.backend},
          {"road", roadName(s.road)},
          {"contract", s.contract},
          {"number", s.number},
          {"what", s.what},
          {"check", s.check},
          {"wrote", s.wrote},
          {"at", s.at},
          {"found", s.foundStored},
          {"database", s.database},
          {"place", s.place},
          {"connection", s.connection}};
}

std::optional<Save> saveOf(const QJsonObject& o) {
  const std::optional<Road> road = roadOf(str(o, "road"));
  if (!road || str(o, "key").isEmpty()) return std::nullopt;
  return Save{str(o, "key"),
              str(o, "backend"),
              *road,
              str(o, "contract"),
              str(o, "number"),
              str(o, "what"),
              str(o, "check"),
              o.value(QLatin1String("wrote")).toObject(),
              str(o, "at"),
              str(o, "database"),
              str(o, "place"),
              str(o, "connection"),
              o.value(QLatin1String("found")).toBool()};
}

bool privateFolder(QString* why) {
  const QString dir = DataFolder::path();
  if (!dir.isEmpty() && PrivateFiles::ensureFolder(dir, why, PrivateFiles::Wide::Narrow)) return true;
  if (why && why->isEmpty()) *why = QStringLiteral("无法建立文件夹：") + dir;
  return false;
}

// The file read once per run; one that cannot be trusted holds every road and is never replaced.
bool load() {
  State& st = state();
  if (st.loaded) return !st.untrusted;
  st.loaded = true;
  st.all.clear();
  st.untrusted.reset();
  const QString path = filePath();
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
  QString why;
  if (!privateFolder(&why)) {
    st.untrusted = why;
    return false;
  }
  QFile f;
  switch (PrivateFiles::openOwnFile(path, kMaxBytes, &f, &why)) {
    case PrivateFiles::OwnFile::Missing:
      return true;
    case PrivateFiles::OwnFile::Refused:
      st.untrusted = why;
      return false;
    case PrivateFiles::OwnFile::Opened:
      break;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  const QJsonValue list = doc.object().value(QStringLiteral("unknown"));
  const QString bad = QStringLiteral("文件格式不正确：") + QDir::toNativeSeparators(path);
  if (error.error != QJsonParseError::NoError || !list.isArray()) {
    st.untrusted = bad;
    return false;
  }
  for (const QJsonValue& v : list.toArray()) {
    std::optional<Save> s = saveOf(v.toObject());
    if (!s) {
      st.all.clear();
      st.untrusted = bad;
      return false;
    }
    st.all.push_back(std::move(*s));
  }
  return true;
}

bool writeAll(QString* why) {
  State& st = state();
  if (st.untrusted) {
    *why = *st.untrusted;
    return false;
  }
  if (!privateFolder(why)) return false;
  QJsonArray list;
  for (const Save& s : st.all) list.append(json(s));
  // a link planted in the file's place is refused, never written through
  return SafeWrite::writeFile(filePath(), QJsonDocument(QJsonObject{{QStringLiteral("unknown"), list}}).toJson(), why,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void tellUnwritten(const QString& why) {
  Prompt::show(QStringLiteral("本机保存记录无法写入：") + why, Prompt::Icon::Exclamation, QStringLiteral("提示"));
}

void tellUntrusted() {
  Prompt::show(QStringLiteral("本机保存记录无法读取，暂时不能保存：") + state().untrusted.value_or(QString()) +
                   QStringLiteral("\n请检查该文件后再试。"),
               Prompt::Icon::Exclamation, QStringLiteral("提示"));
}

// Kept while the database could not say its identity: the desk's connection alone binds it.
bool here(const Save& s, const DatabaseIdentity::Identity& id) {
  if (s.database.isEmpty()) return s.connection == id.connection;
  return DatabaseIdentity::certainlyHere(s.database, s.place, s.connection, id);
}

// The outcome as its key says it; a key old enough to have been purged proves no absence.
db::SaveOutcome lookUp(const Save& s) {
  const db::SaveOutcome o = db::lookUpSave(s.key, s.backend);
  if (o != db::SaveOutcome::NotStored) return o;
  const QDateTime at = QDateTime::fromString(s.at, Qt::ISODate);
  return at.isValid() && at.secsTo(QDateTime::currentDateTime()) < kKeySureSeconds ? o : db::SaveOutcome::Unknown;
}

void drop(const QString& key) {
  auto& all = state().all;
  std::erase_if(all, [&key](const Save& s) { return s.key == key; });
  QString why;
  if (!writeAll(&why)) tellUnwritten(why);
}

// The kept saves of `road` on `contract` for this database; the database is asked who it is only
// when the desk holds one.
std::vector<Save> keptOn(Road road, const QString& contract) {
  std::vector<Save> out;
  for (const Save& s : state().all)
    if (s.road == road && s.contract == contract) out.push_back(s);
  if (out.empty()) return out;
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  std::erase_if(out, [&id](const Save& s) { return !here(s, id); });
  return out;
}

}  // namespace

namespace {
void markFound(const QString& key) {
  for (Save& s : state().all)
    if (s.key == key) s.foundStored = true;
  QString why;
  if (!writeAll(&why)) tellUnwritten(why);
}
}  // namespace

QString stillUnknownQuestion(const QString& what, const QString& check) {
  return db::unknownAfterLossMessage(what, check) +
         QStringLiteral("\n\n仍要重新保存吗？如果刚才的保存其实已经完成，将会再保存一次。");
}

QString filePath() { return DataFolder::file(QStringLiteral("unknown-saves.json")); }

void reload() { state() = State(); }

bool keep(const db::DbError& e, Save save) {
  if (!e.connectionLost() || !e.outcomeUnknown) return false;
  save.key = e.unknownSave.key;
  save.backend = e.unknownSave.backend;
  // a write without a key of its own cannot be looked for: it stays until the user ends it
  if (save.key.isEmpty()) save.key = QStringLiteral("none:") + QString::number(QDateTime::currentMSecsSinceEpoch());
  save.at = QDateTime::currentDateTime().toString(Qt::ISODate);
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  save.database = id.identity;
  save.place = id.place;
  save.connection = id.connection;
  load();
  state().all.push_back(std::move(save));
  QString why;
  if (!writeAll(&why)) tellUnwritten(why);
  return true;
}

void show(db::SaveOutcome outcome, const QString& what, const QString& check) {
  switch (outcome) {
    case db::SaveOutcome::Stored:
      Prompt::show(db::storedAfterLossMessage(what), Prompt::Icon::Information, QStringLiteral("提示"));
      return;
    case db::SaveOutcome::Unknown:
      Prompt::show(db::unknownAfterLossMessage(what, check), Prompt::Icon::Information, QStringLiteral("提示"));
      return;
    case db::SaveOutcome::NotStored:
      // looked for and not there: saving again stores it once
      Prompt::show(db::reconnectedMessage(), Prompt::Icon::Information, QStringLiteral("提示"));
      return;
  }
}

bool settle(Road road, const QString& contract, const Press& press) {
  if (!load()) {
    tellUntrusted();
    return false;
  }
  const std::vector<Save> mine = keptOn(road, contract);
  bool mayWrite = true;
  for (const Save& s : mine) {
    if (s.foundStored) {
      // told at login: only the same press needs the window to show it
      drop(s.key);
      if (press.same && press.same(s)) {
        show(db::SaveOutcome::Stored, s.what, s.check);
        if (press.shown) press.shown(s);
        mayWrite = false;
      } else if (press.stands) {
        press.stands(s);
      }
      continue;
    }
    db::SaveOutcome o = lookUp(s);
    if (o == db::SaveOutcome::Unknown && press.foundByContent && press.foundByContent(s)) o = db::SaveOutcome::Stored;
    switch (o) {
      case db::SaveOutcome::Stored:
        show(o, s.what, s.check);
        drop(s.key);
        if (press.same && press.same(s)) {
          if (press.shown) press.shown(s);
          mayWrite = false;
        } else if (press.stands) {
          press.stands(s);
        }
        break;
      case db::SaveOutcome::NotStored:
        drop(s.key);
        break;
      case db::SaveOutcome::Unknown:
        // nothing is written on the road until it is known, or the user, told what is at stake, ends it
        if (!Prompt::askYesNo(stillUnknownQuestion(s.what, s.check), QStringLiteral("提示"), Prompt::Answer::No))
          return false;
        drop(s.key);
        break;
    }
  }
  return mayWrite;
}

bool held(Road road, const QString& contract) { return !load() || !keptOn(road, contract).empty(); }

void tellOnClose(Road road, const QString& contract) {
  if (!load()) return;
  for (const Save& s : keptOn(road, contract))
    Prompt::show(db::unknownOnCloseMessage(s.what, s.check), Prompt::Icon::Information, QStringLiteral("提示"));
}

bool Pending::keep(const db::DbError& e, const QString& what, const QString& check, const QJsonObject& wrote,
                   const QString& number) const {
  Save s;
  s.road = road_;
  s.contract = contract_;
  s.number = number;
  s.what = what;
  s.check = check;
  s.wrote = wrote;
  return UnknownSaves::keep(e, s);
}

namespace {

QString atText(const QString& at) {
  return QDateTime::fromString(at, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString elsewhereQuestion(const std::vector<Save>& saves, const DatabaseIdentity::Identity& id) {
  QStringList lines;
  for (const Save& s : saves) lines << s.what + QStringLiteral("（") + atText(s.at) + QStringLiteral("保存）");
  QString now = DatabaseIdentity::whereText(id.connection);
  // the same settings, and yet another file or server behind them
  if (saves.front().connection == id.connection)
    now += db::dialect().provider() == db::Provider::SQLite ? QStringLiteral("（位置相同，但已不是保存时的数据库文件）")
                                                            : QStringLiteral("（位置相同，但已不是保存时的数据库）");
  return QStringLiteral("上次连接中断时无法确认的保存不能确定属于当前数据库：\n") + lines.join(QLatin1Char('\n')) +
         QStringLiteral("\n保存时的数据库：") + DatabaseIdentity::whereText(saves.front().connection) +
         QStringLiteral("\n当前连接的数据库：") + now +
         QStringLiteral(
             "\n两者的数据库标识相同，可能是同一个数据库（已移动或改名），也可能是复制的数据库。"
             "\n当前数据库就是保存时的数据库，请按[是]：在当前数据库中查明这些保存，并记下数据库的新位置。"
             "\n当前数据库是复制的数据库，请按[否]：这些保存仍为原数据库保留，当前数据库取得新的数据库标识。");
}

void tellAnswerNotStored(const QString& why) {
  Prompt::show(QStringLiteral("该回答未能保存：") + why + QStringLiteral("\n这些保存仍然保留，下次登录时再确认。"),
               Prompt::Icon::Information, QStringLiteral("提示"));
}

// Kept for this database's identity at another place or through another connection: a moved
// database and a copy look alike, so the user says which, once for each place. The same
// database: its saves are bound here, to be settled with the others. A copy: it takes an
// identity of its own, and the saves stay kept for the original, holding nothing here.
DatabaseIdentity::Identity askElsewhere(DatabaseIdentity::Identity id, const QString& by) {
  std::vector<std::vector<Save>> groups;
  for (const Save& s : state().all) {
    if (id.identity.isEmpty() || s.database != id.identity || here(s, id)) continue;
    const auto g = std::find_if(groups.begin(), groups.end(), [&s](const std::vector<Save>& g) {
      return g.front().place == s.place && g.front().connection == s.connection;
    });
    if (g == groups.end())
      groups.push_back({s});
    else
      g->push_back(s);
  }
  for (const std::vector<Save>& g : groups) {
    const QString key = id.identity + QLatin1Char('\n') + g.front().place + QLatin1Char('\n') + g.front().connection +
                        QLatin1Char('\n') + id.connection;
    if (state().asked.contains(key)) continue;
    state().asked.insert(key);
    QString why;
    // a copy taken for the original would settle the original's saves in it: Enter is No
    if (Prompt::show(elsewhereQuestion(g, id), Prompt::Icon::Question, QStringLiteral("提示"), Prompt::Buttons::YesNo,
                     Prompt::Answer::No) != Prompt::Answer::Yes) {
      if (!DatabaseIdentity::confirmCopy(
              QStringLiteral("复制的数据库，原数据库为") + DatabaseIdentity::whereText(g.front().connection), by, &why))
        tellAnswerNotStored(why);
      // of a new identity now: the other saves are the original's as well
      return DatabaseIdentity::now();
    }
    if (!DatabaseIdentity::confirmSameDatabase(
            QStringLiteral("同一数据库（已移动或改名），保存时为") + DatabaseIdentity::whereText(g.front().connection),
            by, &why)) {
      tellAnswerNotStored(why);
      continue;
    }
    for (Save& s : state().all)
      if (s.database == id.identity && s.place == g.front().place && s.connection == g.front().connection) {
        s.place = id.place;
        s.connection = id.connection;
      }
    if (!writeAll(&why)) tellUnwritten(why);
  }
  return id;
}

}  // namespace

void settleAtLogin(const QString& user) {
  if (!load()) {
    tellUntrusted();
    return;
  }
  if (state().all.empty()) return;
  const DatabaseIdentity::Identity id = askElsewhere(DatabaseIdentity::now(), user);
  std::vector<Save> mine;
  for (const Save& s : state().all)
    if (here(s, id) && !s.foundStored) mine.push_back(s);
  if (mine.empty()) return;
  QStringList lines;
  for (const Save& s : mine) {
    switch (lookUp(s)) {
      case db::SaveOutcome::Stored:
        lines << s.what + QStringLiteral("已经保存，不必重新保存。");
        markFound(s.key);
        break;
      case db::SaveOutcome::NotStored:
        lines << s.what + QStringLiteral("没有保存，请重新保存。");
        drop(s.key);
        break;
      case db::SaveOutcome::Unknown:
        lines << QStringLiteral("仍无法确认") + s.what + QStringLiteral("是否已经保存。") + s.check;
        break;
    }
  }
  Prompt::show(QStringLiteral("上次连接中断时无法确认的保存，现已查明：\n") + lines.join(QLatin1Char('\n')),
               Prompt::Icon::Information, QStringLiteral("提示"));
}

}  // namespace UnknownSaves
