#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <ctime>

#include "support/test_db.h"

// The desk in `zone` (an IANA name) while this lives, as a desk there runs; the zone before is
// back afterwards. Tests that read the desk's clock set their zone with it.
class DeskZone {
 public:
  explicit DeskZone(const QByteArray& zone) : had_(qEnvironmentVariableIsSet("TZ")), before_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~DeskZone() {
    if (had_)
      qputenv("TZ", before_);
    else
      qunsetenv("TZ");
    tzset();
  }
  DeskZone(const DeskZone&) = delete;
  DeskZone& operator=(const DeskZone&) = delete;

  // A zone whose day is not UTC's at this moment: UTC+14 from 10:00 UTC on, UTC-12 before; by its
  // name, or only by its rule (POSIX: hours west of Greenwich).
  static QByteArray otherDayThanUtc(bool named = true) {
    const bool east = QDateTime::currentDateTimeUtc().time().hour() >= 10;
    if (named) return east ? QByteArrayLiteral("Etc/GMT-14") : QByteArrayLiteral("Etc/GMT+12");
    return east ? QByteArrayLiteral("<+14>-14") : QByteArrayLiteral("<-12>+12");
  }

 private:
  bool had_;
  QByteArray before_;
};

// Leaves the current case's PostgreSQL database at `zone`, as a server set up there, and opens
// Conn again so that the session starts from it. Nothing to do on SQLite.
inline bool serverZone(const QString& zone) {
  if (!TestDb::isPostgres()) return true;
  if (!TestDb::pgAdmin(QStringLiteral("ALTER DATABASE %1 SET TimeZone = '%2'").arg(TestDb::currentDatabase(), zone)))
    return false;
  db::ReopenConnection();
  return db::Conn().isOpen();
}
