#include "common/database_identity.h"

#include <QHash>
#include <QUuid>

#include "db/connection.h"
#include "db/own_schema.h"
#include "platform/file_identity.h"

namespace DatabaseIdentity {
namespace {

const QString kSettings = QStringLiteral("本程序设置");
const QString kIdentity = QStringLiteral("数据库标识");
const QString kPlace = QStringLiteral("数据库位置");
const QString kFormer = QStringLiteral("复制前标识");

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

}  // namespace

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
