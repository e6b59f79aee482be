// The database's own identity and where it is, which bind what a desk keeps outside it.
#include <QHash>
#include <QUuid>
#include <utility>

#include "db/own_schema.h"
#include "platform/file_identity.h"
#include "receipts/outstanding_parts.h"

namespace Outstanding {
namespace {

const QString kSettings = QStringLiteral("本程序设置");
const QString kIdentity = QStringLiteral("数据库标识");
const QString kPlace = QStringLiteral("数据库位置");
const QString kFormer = QStringLiteral("复制前标识");
// 本程序设置.值 holds 200 characters: the latest identities that fit
constexpr int kFormerChars = 200;

struct Known {
  QString identity, place;
  QStringList former;
};

// What the database said last, for when it cannot be asked (the reason a desk keeps a file).
QHash<QString, Known>& known() {
  static QHash<QString, Known> k;
  return k;
}

QString connectionKey() {
  const db::ConnStringT& cs = db::ConnString();
  return cs.provider + QLatin1Char('|') + cs.dataSource + QLatin1Char('|') + cs.catalog;
}

Identity cached(const QString& key) {
  const Known k = known().value(key);
  return {k.identity, k.place, k.former};
}

QString& notice() {
  static QString n;
  return n;
}

QString newIdentity() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Where the database is now; empty when it cannot be told.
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

// The three settings as stored; nullopt when they cannot be read.
std::optional<Known> stored() {
  db::Query q(QStringLiteral("SELECT 名称, 值 FROM 本程序设置 WHERE 名称 IN (?, ?, ?)"));
  q.bind(kIdentity).bind(kPlace).bind(kFormer);
  if (!q.exec()) return std::nullopt;
  Known k;
  while (q.next()) {
    const QString name = q.text(0);
    if (name == kIdentity) k.identity = q.text(1);
    if (name == kPlace) k.place = q.text(1);
    if (name == kFormer) k.former = q.text(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return k;
}

bool setValue(const QString& name, const QString& value, db::DbError* e) {
  int changed = 0;
  if (!db::exec(QStringLiteral("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = ?"), {value, name}, e, &changed))
    return false;
  return changed == 1 || db::exec(QStringLiteral("INSERT INTO 本程序设置 (名称, 值) VALUES (?, ?)"), {name, value}, e);
}

// The setting stored unless a row of that name is there already (another desk's stands).
void addIfMissing(const QString& name, const QString& value) {
  db::exec(QStringLiteral(
               "INSERT INTO 本程序设置 (名称, 值) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM 本程序设置 WHERE 名称 = ?)"),
           {name, value, name});
}

// The database was found elsewhere than its stored place: it is a copy, and takes an identity of
// its own. One desk makes the change (the identity it replaces is its guard) and says so.
void takeNewIdentity(const Known& was, const QString& place) {
  QStringList former = was.former;
  former.removeAll(was.identity);
  former << was.identity;
  while (former.join(QLatin1Char(';')).size() > kFormerChars) former.removeFirst();
  const QString fresh = newIdentity();
  // made in a transaction of its own, never inside another save's
  if (db::Transaction::openOn(db::Conn().connectionName())) return;
  db::Transaction t;
  if (!t.ok()) return;
  db::DbError e;
  int changed = 0;
  if (!db::exec(QStringLiteral("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = ? AND 值 = ?"),
                {fresh, kIdentity, was.identity}, &e, &changed) ||
      changed != 1)
    return;
  if (!setValue(kPlace, place, &e) || !setValue(kFormer, former.join(QLatin1Char(';')), &e) || !t.commit()) {
    qWarning("outstanding: the copied database's new identity is not stored: %s", qPrintable(e.number));
    return;
  }
  notice() = QStringLiteral(
      "本数据库是从另一个数据库复制而来的（数据库的位置与记录的不同），现已取得新的数据库标识。"
      "原数据库的在途开票记录不会转入本数据库；本机为原数据库保存的记录，请在原数据库中处理。");
}

}  // namespace

Identity identity() {
  const QString key = connectionKey();
  if (db::ownObjectMissing(kSettings)) return cached(key);
  std::optional<Known> k = stored();
  if (!k) return cached(key);
  const QString place = placeNow();
  if (k->identity.isEmpty()) {
    // two desks may make one at once: the first stands
    addIfMissing(kIdentity, newIdentity());
    k = stored();
    if (!k) return cached(key);
  }
  if (!k->identity.isEmpty() && !place.isEmpty()) {
    if (k->place.isEmpty()) {
      // made by a version that kept no place: where it is now is its place
      addIfMissing(kPlace, place);
    } else if (k->place != place) {
      takeNewIdentity(*k, place);
    }
    if (std::optional<Known> now = stored()) k = now;
  }
  if (k->identity.isEmpty()) return cached(key);
  // the place this desk found it at: a copy not yet given its own identity is known by that
  const Known& out = known().insert(key, {k->identity, place.isEmpty() ? k->place : place, k->former}).value();
  return {out.identity, out.place, out.former};
}

QString databaseIdentity() { return identity().identity; }

QString takeCopyNotice() { return std::exchange(notice(), QString()); }

}  // namespace Outstanding
