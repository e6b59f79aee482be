#include "common/database_identity.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QUuid>
#include <functional>

#include "db/connection.h"
#include "db/own_schema.h"
#include "platform/file_identity.h"

namespace DatabaseIdentity {
namespace {

const QString kSettings = QStringLiteral("本程序设置");
const QString kIdentity = QStringLiteral("数据库标识");
const QString kPlace = QStringLiteral("数据库位置");
const QString kFormer = QStringLiteral("复制前标识");
// what a user answered when an entry of this identity came from another place or connection
const QString kAnswer = QStringLiteral("位置确认");
const QString kAnswerBy = QStringLiteral("位置确认人");
const QString kAnswerAt = QStringLiteral("位置确认时间");
// 本程序设置.值 holds 200 characters: the latest identities that fit
constexpr int kValueChars = 200;

// What the database said last, for when it cannot be asked (the reason a desk keeps a file).
QHash<QString, Stored>& known() {
  static QHash<QString, Stored> k;
  return k;
}

Identity cached(const QString& key) {
  const Stored k = known().value(key);
  return {k.identity, k.place, k.former, key};
}

// The setting stored unless a row of that name is there already (another desk's stands).
void addIfMissing(const QString& name, const QString& value) {
  db::exec(
      QStringLiteral(
          "INSERT INTO 本程序设置 (名称, 值) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM 本程序设置 WHERE 名称 = ?)"),
      {name, value, name});
}

bool setValue(const QString& name, const QString& value, db::DbError* e) {
  int changed = 0;
  if (!db::exec(QStringLiteral("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = ?"), {value, name}, e, &changed))
    return false;
  return changed == 1 || db::exec(QStringLiteral("INSERT INTO 本程序设置 (名称, 值) VALUES (?, ?)"), {name, value}, e);
}

// The user's answer about this database, who gave it and when.
bool recordAnswer(const QString& answer, const QString& by, db::DbError* e) {
  const QDateTime now = QDateTime::currentDateTime();
  return setValue(kAnswer, answer.left(kValueChars), e) && setValue(kAnswerBy, by, e) &&
         setValue(kAnswerAt, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e);
}

// A write of these settings in a transaction of its own, never inside another save's.
bool writeAlone(const std::function<bool(db::DbError*)>& write, QString* why) {
  if (db::Transaction::openOn(db::Conn().connectionName())) {
    if (why) *why = QStringLiteral("数据库正在保存其他记录，请稍后再试。");
    return false;
  }
  db::Transaction t;
  db::DbError e;
  if (t.ok() && write(&e) && t.commit()) return true;
  if (!e.isSet()) e = t.error();
  if (why) *why = e.description.isEmpty() ? QStringLiteral("数据库无法写入") : e.description;
  return false;
}

}  // namespace

QString whereText(const QString& connection) {
  const QStringList parts = connection.split(QLatin1Char('|'));
  if (parts.size() < 2 || parts[1].isEmpty()) return QStringLiteral("未记录位置的数据库");
  if (parts[0] == QLatin1String("SQLite")) return QStringLiteral("数据库文件") + QDir::toNativeSeparators(parts[1]);
  return QStringLiteral("服务器%1上的数据库%2").arg(parts[1], parts.value(2));
}

bool confirmSameDatabase(const QString& answer, const QString& by, QString* why) {
  const QString place = placeNow();
  return writeAlone(
      [&](db::DbError* e) { return (place.isEmpty() || setValue(kPlace, place, e)) && recordAnswer(answer, by, e); },
      why);
}

bool confirmCopy(const QString& answer, const QString& by, QString* why) {
  const std::optional<Stored> was = stored();
  if (!was || was->identity.isEmpty()) {
    if (why) *why = QStringLiteral("数据库标识无法读取");
    return false;
  }
  QStringList former = was->former;
  former.removeAll(was->identity);
  former << was->identity;
  while (former.join(QLatin1Char(';')).size() > kValueChars) former.removeFirst();
  const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString place = placeNow();
  return writeAlone(
      [&](db::DbError* e) {
        // the identity it replaces is the guard: of two desks answering at once, one changes it
        int changed = 0;
        if (!db::exec(QStringLiteral("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = ? AND 值 = ?"),
                      {fresh, kIdentity, was->identity}, e, &changed))
          return false;
        if (changed != 1) return true;
        return (place.isEmpty() || setValue(kPlace, place, e)) && setValue(kFormer, former.join(QLatin1Char(';')), e) &&
               recordAnswer(answer, by, e);
      },
      why);
}

QString placeNow() {
  switch (db::dialect().provider()) {
    case db::Provider::SQLite: {
      const QString file = FileIdentity::of(db::ConnString().dataSource);
      return file.isEmpty() ? QString() : QStringLiteral("file:") + file;
    }
    case db::Provider::PostgreSQL: {
      db::Query q(QStringLiteral(
          "SELECT CAST(system_identifier AS TEXT) || '/' || current_database() FROM pg_control_system()"));
      return q.exec() && q.next() ? QStringLiteral("pg:") + q.text(0) : QString();
    }
    case db::Provider::SqlServer: {
      db::Query q(QStringLiteral("SELECT CAST(@@SERVERNAME AS NVARCHAR(128)) + '/' + DB_NAME()"));
      return q.exec() && q.next() ? QStringLiteral("mssql:") + q.text(0) : QString();
    }
  }
  return QString();
}

std::optional<Stored> stored() {
  db::Query q(QStringLiteral("SELECT 名称, 值 FROM 本程序设置 WHERE 名称 IN (?, ?, ?)"));
  q.bind(kIdentity).bind(kPlace).bind(kFormer);
  if (!q.exec()) return std::nullopt;
  Stored k;
  while (q.next()) {
    const QString name = q.text(0);
    if (name == kIdentity) k.identity = q.text(1);
    if (name == kPlace) k.place = q.text(1);
    if (name == kFormer) k.former = q.text(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return k;
}

std::optional<Answer> lastAnswer() {
  db::Query q(QStringLiteral("SELECT 名称, 值 FROM 本程序设置 WHERE 名称 IN (?, ?, ?)"));
  q.bind(kAnswer).bind(kAnswerBy).bind(kAnswerAt);
  if (!q.exec()) return std::nullopt;
  Answer a;
  while (q.next()) {
    const QString name = q.text(0);
    if (name == kAnswer) a.answer = q.text(1);
    if (name == kAnswerBy) a.by = q.text(1);
    if (name == kAnswerAt) a.at = q.text(1);
  }
  if (a.answer.isEmpty()) return std::nullopt;
  return a;
}

bool saidSame(const QString& answer) {
  return answer.startsWith(QStringLiteral("同一数据库")) || answer.startsWith(QStringLiteral("从备份恢复的同一数据库"));
}

Identity now() {
  const QString key = connectionKey();
  if (db::ownObjectMissing(kSettings)) return cached(key);
  std::optional<Stored> k = stored();
  if (!k) return cached(key);
  const QString place = placeNow();
  if (k->identity.isEmpty()) {
    // two desks may make one at once: the first stands
    addIfMissing(kIdentity, QUuid::createUuid().toString(QUuid::WithoutBraces));
    k = stored();
    if (!k) return cached(key);
  }
  if (k->identity.isEmpty()) return cached(key);
  // made by a version that kept no place: where it is now is its place. Found elsewhere, it
  // keeps both: whether it was moved or copied is asked where a desk holds an entry for it.
  if (!place.isEmpty() && k->place.isEmpty()) {
    addIfMissing(kPlace, place);
    k->place = place;
  }
  const Stored& out = known().insert(key, {k->identity, place.isEmpty() ? k->place : place, k->former}).value();
  return {out.identity, out.place, out.former, key};
}

QString connectionKey() {
  const db::ConnStringT& cs = db::ConnString();
  return cs.provider + QLatin1Char('|') + cs.dataSource + QLatin1Char('|') + cs.catalog;
}

bool certainlyHere(const QString& database, const QString& place, const QString& connection, const Identity& id) {
  return !id.identity.isEmpty() && database == id.identity && connection == id.connection &&
         (place.isEmpty() || place == id.place);
}

}  // namespace DatabaseIdentity
