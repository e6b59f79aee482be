#pragma once

#include <QSqlDatabase>
#include <QString>

namespace db {

// The desk's time zone as the server names it: its IANA name, or, where the desk has none, its
// present offset from UTC in the POSIX form.
QString deskZoneName();

// Puts a PostgreSQL session in the desk's time zone, so that bound moments are stored as the
// desk's wall clock and LOCALTIMESTAMP and CURRENT_DATE read as the desk's clock and day, whatever
// zone the server was left at. Run on every new session (a reopen included).
bool setDeskTimeZone(const QSqlDatabase& d);

}  // namespace db
