#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace db {

// The names the desk's time zone goes by, best first: as the desk names it; its name in the zone
// database (a path into the zone files, or their leap-second or POSIX variant, named as the
// database names the zone); and its present offset from UTC in the POSIX form. A name the zone
// database lacks gives the offset alone.
QStringList deskZoneNames();
// The first of them.
QString deskZoneName();

// How a session's zone was set: the name the server took, the names it refused before it, and
// the server's words for the last refusal.
struct SessionZone {
  QString used;
  QStringList refused;
  QString why;
  bool ok() const { return !used.isEmpty(); }
};

// Puts a PostgreSQL session in the desk's time zone, so that bound moments are stored as the
// desk's wall clock and LOCALTIMESTAMP and CURRENT_DATE read as the desk's clock and day, whatever
// zone the server was left at. Run on every new session (a reopen included). A name the server
// refuses is followed by the next of deskZoneNames().
SessionZone setDeskTimeZone(const QSqlDatabase& d);

// How a zone name reads to the user: an offset as "UTC+08:00", a name as it is.
QString zoneText(const QString& name);

}  // namespace db
