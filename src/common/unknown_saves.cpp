#include "common/unknown_saves.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>
#include <algorithm>
#include <vector>

#include "common/database_identity.h"
#include "common/desk_store.h"
#include "platform/prompt.h"

namespace UnknownSaves {
namespace {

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

// This run of the program: a save kept by another run was lost on a link this one never had.
QString& thisRun() {
  static QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return run;
}

QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

QJsonObject json(const Save& s) {
  QJsonObject o{{"key", s.key},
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
  if (!s.notHere.isEmpty()) o.insert(QStringLiteral("notHere"), QJsonArray::fromStringList(s.notHere));
  // written only when known, so that an entry reads the same in an earlier release
  if (!s.contractNo.isEmpty()) o.insert(QStringLiteral("contractNo"), s.contractNo);
  if (!s.contractName.isEmpty()) o.insert(QStringLiteral("contractName"), s.contractName);
  if (!s.amount.isEmpty()) o.insert(QStringLiteral("amount"), s.amount);
  if (!s.run.isEmpty()) o.insert(QStringLiteral("run"), s.run);
  return o;
}

std::optional<Save> saveOf(const QJsonObject& o) {
  const std::optional<Road> road = roadOf(str(o, "road"));
  if (!road || str(o, "key").isEmpty()) return std::nullopt;
  Save s{str(o, "key"),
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
         o.value(QLatin1String("found")).toBool(),
         {},
         str(o, "contractNo"),
         str(o, "contractName"),
         str(o, "amount"),
         str(o, "run")};
  for (const QJsonValue& v : o.value(QLatin1String("notHere")).toArray()) s.notHere << v.toString();
  return s;
}

bool readable(const QJsonObject& o) { return saveOf(o).has_value(); }

// What the desk's file holds now, of every database: read afresh on each look, so that what
// another process of the program kept is seen, and a file mended or moved aside is read again.
struct Kept {
  std::optional<QString> untrusted;  // why the file is not to be read or written
  std::vector<Save> all;
};
Kept load() {
  Kept k;
  const DeskStore::Read r = DeskStore::read(DeskStore::File::UnknownSaves, readable);
  if (!r.list) {
    k.untrusted = r.why;
    return k;
  }
  for (const QJsonValue& v : *r.list) k.all.push_back(*saveOf(v.toObject()));
  return k;
}

// One change of the file under the desk's lock, on the list as it stands then.
bool change(const std::function<bool(std::vector<Save>&)>& edit, QString* why) {
  return DeskStore::change(
      DeskStore::File::UnknownSaves,
      [&edit](QJsonArray& list) {
        std::vector<Save> all;
        for (const QJsonValue& v : list) all.push_back(*saveOf(v.toObject()));
        if (!edit(all)) return false;
        list = QJsonArray();
        for (const Save& s : all) list.append(json(s));
        return true;
      },
      why, readable);
}

void tellUnwritten(const QString& why) {
  Prompt::show(QStringLiteral("本机保存记录无法写入：") + why, Prompt::Icon::Exclamation, QStringLiteral("提示"));
}

void tellUntrusted(const QString& why) {
  Prompt::show(QStringLiteral("本机保存记录无法读取，暂时不能保存：") + why +
                   QStringLiteral("\n请检查该文件后再试。无法修复时，请将该文件移到其他文件夹，再按一次即可保存；"
                                  "其中记录的连接中断时无法确认的保存随之不再提醒，请先逐一核对。"),
               Prompt::Icon::Exclamation, QStringLiteral("提示"));
}

// Kept while the database could not say its identity: the desk's connection alone binds it.
bool here(const Save& s, const DatabaseIdentity::Identity& id) {
  return DeskStore::bound(s.database, s.place, s.connection, id, s.notHere) == DeskStore::Bound::Here;
}

// The outcome as its key says it; a key old enough to have been purged proves no absence.
db::SaveOutcome lookUp(const Save& s) {
  const db::SaveOutcome o = db::lookUpSave(s.key, s.backend);
  if (o != db::SaveOutcome::NotStored) return o;
  const QDateTime at = QDateTime::fromString(s.at, Qt::ISODate);
  return at.isValid() && at.secsTo(QDateTime::currentDateTime()) < kKeySureSeconds ? o : db::SaveOutcome::Unknown;
}

void drop(const QString& key) {
  QString why;
  if (!change(
          [&key](std::vector<Save>& all) {
            return std::erase_if(all, [&key](const Save& s) { return s.key == key; }) > 0;
          },
          &why))
    tellUnwritten(why);
}

// The kept saves of `road` on `contract` for this database; the database is asked who it is only
// when the desk holds one.
std::vector<Save> keptOn(const Kept& kept, Road road, const QString& contract) {
  std::vector<Save> out;
  for (const Save& s : kept.all)
    if (s.road == road && s.contract == contract) out.push_back(s);
  if (out.empty()) return out;
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  std::erase_if(out, [&id](const Save& s) { return !here(s, id); });
  return out;
}

// The contract's number an entry names: an entry of an earlier release has only the contract its
// road writes on, which is the number on every road but a renewal's and a supplement's.
QString contractNoOf(const Save& s) {
  if (!s.contractNo.isEmpty()) return s.contractNo;
  switch (s.road) {
    case Road::NewContract:
      return s.number;
    case Road::Renewal:
    case Road::Supplement:
      return QString();
    default:
      return s.contract;
  }
}

// What the save was, with the contract and the amount it wrote where the entry has them.
QString described(const Save& s) {
  QStringList parts;
  const QString no = contractNoOf(s);
  if (!no.isEmpty()) parts << QStringLiteral("合同编号：") + no;
  if (!s.contractName.isEmpty()) parts << QStringLiteral("合同名称：") + s.contractName;
  if (!s.amount.isEmpty()) parts << QStringLiteral("金额：") + s.amount + QStringLiteral("元");
  if (parts.isEmpty()) return s.what;
  return s.what + QStringLiteral("（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
}

}  // namespace

namespace {
void markFound(const QString& key) {
  QString why;
  const auto mark = [&key](std::vector<Save>& all) {
    bool any = false;
    for (Save& s : all)
      if (s.key == key && !s.foundStored) any = s.foundStored = true;
    return any;
  };
  if (!change(mark, &why)) tellUnwritten(why);
}
}  // namespace

QString stillUnknownQuestion(const QString& what, const QString& check) {
  return db::unknownAfterLossMessage(what, check) +
         QStringLiteral("\n\n仍要重新保存吗？如果刚才的保存其实已经完成，将会再保存一次。");
}

QString filePath() { return DeskStore::path(DeskStore::File::UnknownSaves); }

void reload() {
  DeskStore::forgetAsked();
  thisRun() = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool keep(const db::DbError& e, Save save) {
  if (!e.connectionLost() || !e.outcomeUnknown) return false;
  save.key = e.unknownSave.key;
  save.backend = e.unknownSave.backend;
  // a write without a key of its own cannot be looked for: it stays until the user ends it
  if (save.key.isEmpty()) save.key = QStringLiteral("none:") + QString::number(QDateTime::currentMSecsSinceEpoch());
  save.at = QDateTime::currentDateTime().toString(Qt::ISODate);
  save.run = thisRun();
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  save.database = id.identity;
  save.place = id.place;
  save.connection = id.connection;
  QString why;
  if (!change(
          [&save](std::vector<Save>& all) {
            all.push_back(save);
            return true;
          },
          &why))
    tellUnwritten(why);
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

namespace {

// A save found stored, told in this run's words when this run kept it, else as the login says it.
void tellStored(const Save& s) {
  if (s.run == thisRun())
    show(db::SaveOutcome::Stored, s.what, s.check);
  else
    Prompt::show(db::storedEarlierMessage(described(s)), Prompt::Icon::Information, QStringLiteral("提示"));
}

}  // namespace

bool landedLate(const Save& ended) {
  if (ended.key.isEmpty() || db::lookUpSave(ended.key, ended.backend) != db::SaveOutcome::Stored) return false;
  tellStored(ended);
  return true;
}

bool settle(Road road, const QString& contract, const Press& press) {
  const Kept kept = load();
  if (kept.untrusted) {
    tellUntrusted(*kept.untrusted);
    return false;
  }
  const std::vector<Save> mine = keptOn(kept, road, contract);
  bool mayWrite = true;
  // kept by another run: its lost link is not this run's, and it is named as the login names it
  // found stored: the same press writes nothing; another one, where the window shows what is
  // stored, ends, so that the user presses again on what is there
  const auto found = [&](const Save& s, bool told) {
    const bool same = press.same && press.same(s);
    if (!same && press.stands) {
      press.stands(s);
    } else if (!same && press.differs) {
      if (!told) tellStored(s);
      press.differs(s);
      mayWrite = false;
    } else if (same) {
      if (!told) tellStored(s);
      if (press.shown) press.shown(s);
      mayWrite = false;
    }
  };
  for (const Save& s : mine) {
    if (s.foundStored) {
      // told at login: only the same press needs the window to show it
      drop(s.key);
      found(s, false);
      continue;
    }
    db::SaveOutcome o = lookUp(s);
    if (o == db::SaveOutcome::Unknown && press.foundByContent && press.foundByContent(s)) o = db::SaveOutcome::Stored;
    switch (o) {
      case db::SaveOutcome::Stored:
        tellStored(s);
        drop(s.key);
        found(s, true);
        break;
      case db::SaveOutcome::NotStored:
        drop(s.key);
        break;
      case db::SaveOutcome::Unknown:
        // nothing is written on the road until it is known, or the user, told what is at stake, ends it
        if (!Prompt::askYesNo(stillUnknownQuestion(s.what, s.check), QStringLiteral("提示"), Prompt::Answer::No))
          return false;
        if (press.ended) press.ended(s);
        drop(s.key);
        break;
    }
  }
  return mayWrite;
}

bool held(Road road, const QString& contract) {
  const Kept kept = load();
  return kept.untrusted || !keptOn(kept, road, contract).empty();
}

void tellOnClose(Road road, const QString& contract) {
  const Kept kept = load();
  if (kept.untrusted) return;
  for (const Save& s : keptOn(kept, road, contract))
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
  s.contractNo = contract_;
  s.contractName = contractName_;
  s.amount = amount_;
  return UnknownSaves::keep(e, s);
}

namespace {

QString atText(const QString& at) {
  return QDateTime::fromString(at, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What else the desk keeps bound there, so that one answer settles all of it.
QString alsoKept(const DeskStore::Place& p) {
  const int docs = DeskStore::countBound(DeskStore::File::Documents, p.database, p.place, p.connection);
  return docs == 0 ? QString()
                   : QStringLiteral("\n同一数据库另有本机保存的在途开票记录%1条，一并按此回答处理。").arg(docs);
}

QString elsewhereQuestion(const std::vector<Save>& saves, const DeskStore::Place& p,
                          const DatabaseIdentity::Identity& id) {
  QStringList lines;
  for (const Save& s : saves) lines << s.what + QStringLiteral("（") + atText(s.at) + QStringLiteral("保存）");
  const QString list = lines.join(QLatin1Char('\n')) + alsoKept(p);
  if (p.how == DeskStore::Bound::Unknown)
    return QStringLiteral("上次连接中断时无法确认的保存属于数据库标识不同的数据库：\n") + list +
           QStringLiteral("\n保存时的数据库：") + DatabaseIdentity::whereText(p.connection) +
           QStringLiteral(
               "\n当前连接的数据库位置相同，但没有保存时的数据库标识，可能是从取得标识之前的备份恢复的同一个数据库，"
               "也可能是另一个数据库。"
               "\n当前数据库就是保存时的数据库，请按[是]：在当前数据库中查明这些保存。"
               "\n不是，请按[否]：这些保存仍为原数据库保留，在当前数据库中不再提醒。");
  QString now = DatabaseIdentity::whereText(id.connection);
  // the same settings, and yet another file or server behind them
  if (p.connection == id.connection)
    now += db::dialect().provider() == db::Provider::SQLite ? QStringLiteral("（位置相同，但已不是保存时的数据库文件）")
                                                            : QStringLiteral("（位置相同，但已不是保存时的数据库）");
  return QStringLiteral("上次连接中断时无法确认的保存不能确定属于当前数据库：\n") + list +
         QStringLiteral("\n保存时的数据库：") + DatabaseIdentity::whereText(p.connection) +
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

// Kept for this database's identity at another place or through another connection, or through
// this desk's connection for an identity the database does not know: a moved database, a copy and
// a restored one look alike, so the user says which, once for each place and for everything the
// desk keeps there. The same database: its saves are bound here, to be settled with the others.
// A copy: it takes an identity of its own, and the saves stay kept for the original, holding
// nothing here.
void askElsewhere(const QString& by) {
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  std::vector<std::pair<DeskStore::Place, std::vector<Save>>> groups;
  const Kept kept = load();
  for (const Save& s : kept.all) {
    const DeskStore::Bound how = DeskStore::bound(s.database, s.place, s.connection, id, s.notHere);
    if (how != DeskStore::Bound::Elsewhere && how != DeskStore::Bound::Unknown) continue;
    const auto g = std::find_if(groups.begin(), groups.end(), [&s](const auto& g) {
      return g.first.database == s.database && g.first.place == s.place && g.first.connection == s.connection;
    });
    if (g == groups.end())
      groups.push_back({DeskStore::Place{how, s.database, s.place, s.connection}, {s}});
    else
      g->second.push_back(s);
  }
  for (const auto& [place, saves] : groups) {
    const DatabaseIdentity::Identity now = DatabaseIdentity::now();
    // a copy declared for an earlier group: the others are the original's as well
    if (DeskStore::bound(place.database, place.place, place.connection, now) != place.how) continue;
    const QString where = DatabaseIdentity::whereText(place.connection);
    const DeskStore::Words words{elsewhereQuestion(saves, place, now), QStringLiteral("提示"),
                                 place.how == DeskStore::Bound::Unknown
                                     ? QStringLiteral("从备份恢复的同一数据库，保存时为") + where
                                     : QStringLiteral("同一数据库（已移动或改名），保存时为") + where,
                                 QStringLiteral("复制的数据库，原数据库为") + where};
    QString why;
    if (DeskStore::ask(place, words, by, &why) == DeskStore::Answered::Unstored) tellAnswerNotStored(why);
  }
}

}  // namespace

void settleAtLogin(const QString& user) {
  const Kept kept = load();
  if (kept.untrusted) {
    tellUntrusted(*kept.untrusted);
    return;
  }
  if (kept.all.empty()) return;
  askElsewhere(user);
  const DatabaseIdentity::Identity id = DatabaseIdentity::now();
  std::vector<Save> mine;
  const Kept now = load();
  for (const Save& s : now.all)
    if (here(s, id) && !s.foundStored) mine.push_back(s);
  if (mine.empty()) return;
  QStringList lines;
  for (const Save& s : mine) {
    switch (lookUp(s)) {
      case db::SaveOutcome::Stored:
        lines << described(s) + QStringLiteral("已经保存，不必重新保存。");
        markFound(s.key);
        break;
      case db::SaveOutcome::NotStored:
        lines << described(s) + QStringLiteral("没有保存，请重新保存。");
        drop(s.key);
        break;
      case db::SaveOutcome::Unknown:
        lines << QStringLiteral("仍无法确认") + described(s) + QStringLiteral("是否已经保存。") + s.check;
        break;
    }
  }
  Prompt::show(QStringLiteral("上次连接中断时无法确认的保存，现已查明：\n") + lines.join(QLatin1Char('\n')),
               Prompt::Icon::Information, QStringLiteral("提示"));
}

}  // namespace UnknownSaves
