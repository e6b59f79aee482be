#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The database's own identity, which binds what a desk keeps outside the database (its private
// files) to the one database it was written for.
namespace DatabaseIdentity {

// The database's own identity (made on first use when it can be written), and where it is:
// PostgreSQL the server's system identifier and the database's name, SQLite the file itself (the
// same for every spelling of its path and after a move on the same disk; a copy is another
// file); the stored place when it cannot be told now. A database found elsewhere than its stored
// place keeps its identity: a copy and a moved database look alike. One the user declared a
// copy has an identity of its own, and keeps the ones it had before in `former`. `connection`:
// how this desk reaches it (provider, source and catalogue as the settings give them). Empty
// when unknown.
struct Identity {
  QString identity, place;
  QStringList former;
  QString connection;
};
Identity now();

// How this desk reaches the database: provider, source and catalogue as the settings give
// them, never the password.
QString connectionKey();
// Whether an entry bound to `database` at `place`, written through `connection`, is certainly
// for the database `id` stands for: the identity, the place and the desk's connection all the
// same. A database cloned whole keeps identity and place: only the connection tells it apart.
// An entry written before places were kept (no place) goes by its connection.
bool certainlyHere(const QString& database, const QString& place, const QString& connection, const Identity& id);

// How a box names a database as a desk reaches it (a connectionKey()), in words.
QString whereText(const QString& connection);

// What a user answered about entries of this identity kept from another place or connection,
// stored in 本程序设置 with who (`by`) and when, in a transaction of its own. The same database
// (moved or renamed): its place now is stored. A copy: it takes a new identity, the one it had
// going to '复制前标识'. False and why when it cannot be stored.
bool confirmSameDatabase(const QString& answer, const QString& by, QString* why);
bool confirmCopy(const QString& answer, const QString& by, QString* why);

// The last such answer, who gave it and when; nullopt when none is stored or it cannot be read.
struct Answer {
  QString answer, by, at;
};
std::optional<Answer> lastAnswer();
// Whether that answer said the database is the one the entries were written to (moved, renamed
// or restored), not a copy.
bool saidSame(const QString& answer);

// Where the database is now; empty when it cannot be told.
QString placeNow();
// The settings as stored in 本程序设置; nullopt when they cannot be read.
struct Stored {
  QString identity, place;
  QStringList former;
};
std::optional<Stored> stored();

}  // namespace DatabaseIdentity
