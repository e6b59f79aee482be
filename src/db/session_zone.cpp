#include "db/session_zone.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <cstdlib>

#include "db/pg_exec.h"

namespace db {
namespace {

QString offsetZone(int secondsEast) {
  // POSIX counts west of Greenwich positive: UTC+8 is "<+0800>-08:00"
  const int a = std::abs(secondsEast);
  const QString h = QStringLiteral("%1").arg(a / 3600, 2, 10, QLatin1Char('0'));
  const QString m = QStringLiteral("%1").arg(a / 60 % 60, 2, 10, QLatin1Char('0'));
  const QChar east = secondsEast < 0 ? u'-' : u'+', west = secondsEast < 0 ? u'+' : u'-';
  return u'<' + east + h + m + u'>' + west + h + u':' + m;
}

bool known(const QString& name) { return !name.isEmpty() && QTimeZone(name.toUtf8()).isValid(); }

// The zone database's own name of a zone named by its file or by a variant of its files:
// ":/usr/share/zoneinfo/America/New_York" and "right/Asia/Shanghai" are America/New_York and
// Asia/Shanghai. Empty when there is none.
QString zoneDatabaseName(QString id) {
  if (id.startsWith(u':')) id.remove(0, 1);
  const qsizetype files = id.lastIndexOf(QLatin1String("zoneinfo/"));
  if (files >= 0) id = id.mid(files + 9);
  for (const QLatin1String variant : {QLatin1String("right/"), QLatin1String("posix/")})
    if (id.startsWith(variant)) id = id.mid(variant.size());
  return known(id) ? id : QString();
}

}  // namespace

QStringList deskZoneNames() {
  QStringList names;
  const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  if (known(id)) names << id;
  const QString plain = zoneDatabaseName(id);
  if (!plain.isEmpty() && !names.contains(plain)) names << plain;
  // the offset of the zone's own rules where they are known; a leap-second variant's seconds apart
  // are no offset a server takes
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = plain.isEmpty() ? now.offsetFromUtc() : QTimeZone(plain.toUtf8()).offsetFromUtc(now);
  names << offsetZone((offset + (offset < 0 ? -30 : 30)) / 60 * 60);
  return names;
}

QString deskZoneName() { return deskZoneNames().front(); }

SessionZone setDeskTimeZone(const QSqlDatabase& d) {
  SessionZone zone;
  for (const QString& name : deskZoneNames()) {
    // bound, not spliced: SET takes no parameters, set_config does
    QSqlQuery q(d);
    if (pg::exec(q, QStringLiteral("SELECT set_config('TimeZone', ?, false)"), {name})) {
      zone.used = name;
      return zone;
    }
    zone.refused << name;
    zone.why = q.lastError().databaseText();
    // a session gone is no refusal of a name
    if (!d.isOpen()) break;
  }
  return zone;
}

QString zoneText(const QString& name) {
  static const QRegularExpression offset(QStringLiteral("^<([+-]\\d\\d)(\\d\\d)>"));
  const QRegularExpressionMatch m = offset.match(name);
  return m.hasMatch() ? QStringLiteral("UTC") + m.captured(1) + u':' + m.captured(2) : name;
}

}  // namespace db
