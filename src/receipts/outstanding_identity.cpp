// What a user answers about the database's identity when a desk's entry came from elsewhere.
#include <QUuid>
#include <functional>

#include "receipts/outstanding_parts.h"
#include "shell/login_context.h"

namespace Outstanding {
namespace {

const QString kIdentity = QStringLiteral("数据库标识");
const QString kPlace = QStringLiteral("数据库位置");
const QString kFormer = QStringLiteral("复制前标识");
// what a user answered when an entry of this identity came from another place or connection
const QString kAnswer = QStringLiteral("位置确认");
const QString kAnswerBy = QStringLiteral("位置确认人");
const QString kAnswerAt = QStringLiteral("位置确认时间");
// 本程序设置.值 holds 200 characters: the latest identities that fit
constexpr int kValueChars = 200;

bool setValue(const QString& name, const QString& value, db::DbError* e) {
  int changed = 0;
  if (!db::exec(QStringLiteral("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = ?"), {value, name}, e, &changed))
    return false;
  return changed == 1 || db::exec(QStringLiteral("INSERT INTO 本程序设置 (名称, 值) VALUES (?, ?)"), {name, value}, e);
}

// The user's answer about this database, who gave it and when.
bool recordAnswer(const QString& answer, db::DbError* e) {
  const QDateTime now = QDateTime::currentDateTime();
  return setValue(kAnswer, answer.left(kValueChars), e) && setValue(kAnswerBy, LoginContext().UserCode, e) &&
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

QString databaseIdentity() { return identity().identity; }

bool confirmSameDatabase(const QString& answer, QString* why) {
  const QString place = DatabaseIdentity::placeNow();
  return writeAlone(
      [&](db::DbError* e) { return (place.isEmpty() || setValue(kPlace, place, e)) && recordAnswer(answer, e); }, why);
}

bool confirmCopy(const QString& answer, QString* why) {
  const std::optional<DatabaseIdentity::Stored> was = DatabaseIdentity::stored();
  if (!was || was->identity.isEmpty()) {
    if (why) *why = QStringLiteral("数据库标识无法读取");
    return false;
  }
  QStringList former = was->former;
  former.removeAll(was->identity);
  former << was->identity;
  while (former.join(QLatin1Char(';')).size() > kValueChars) former.removeFirst();
  const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString place = DatabaseIdentity::placeNow();
  return writeAlone(
      [&](db::DbError* e) {
        // the identity it replaces is the guard: of two desks answering at once, one changes it
        int changed = 0;
        if (!db::exec(QStringLiteral("UPDATE 本程序设置 SET 值 = ? WHERE 名称 = ? AND 值 = ?"),
                      {fresh, kIdentity, was->identity}, e, &changed))
          return false;
        if (changed != 1) return true;
        return (place.isEmpty() || setValue(kPlace, place, e)) && setValue(kFormer, former.join(QLatin1Char(';')), e) &&
               recordAnswer(answer, e);
      },
      why);
}

}  // namespace Outstanding
