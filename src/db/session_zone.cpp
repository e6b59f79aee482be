#include "db/session_zone.h"

#include <QDateTime>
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

}  // namespace

QString deskZoneName() {
  const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  if (!id.isEmpty() && QTimeZone(id.toUtf8()).isValid()) return id;
  return offsetZone(QDateTime::currentDateTime().offsetFromUtc());
}

bool setDeskTimeZone(const QSqlDatabase& d) {
  // bound, not spliced: SET takes no parameters, set_config does
  QSqlQuery q(d);
  return pg::exec(q, QStringLiteral("SELECT set_config('TimeZone', ?, false)"), {deskZoneName()});
}

}  // namespace db
