#pragma once
#include <QByteArray>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

class QSqlDriver;
struct pg_conn;
struct pg_result;

namespace db::pg {

// libpq's session behind a PostgreSQL driver, when it is open and has no command in progress (a
// forward-only read the driver is still receiving); null otherwise.
pg_conn* idleSession(const QSqlDriver* driver);

// The statement's ? marks as $1, $2, … outside quotes; nullopt for text this does not read
// (dollar quoting, comments, escape strings).
std::optional<QByteArray> numbered(const QString& sql);
// The same with each mark replaced by the literal of its value (for COPY, which takes no bound
// values); nullopt also when the marks and literals differ in number.
std::optional<QByteArray> withLiterals(const QString& sql, const std::vector<QByteArray>& literals);

// A statement with bound values sent once, as an unnamed statement of the extended protocol: one
// round trip, where the driver prepares a named statement, runs it and drops it (three). The rows
// come back whole and read as the driver's would (types, Null, exact numerics as text). nullopt
// when this way is not taken (not PostgreSQL, the session busy, a value or text it does not
// carry): then the driver runs the statement. A failed statement comes back inactive, with the
// driver's kind of error.
std::optional<QSqlQuery> execBound(const QSqlDriver* driver, const QString& sql, const QVariantList& values,
                                   bool forwardOnly);

// Runs `sql` with `values` in `q`: on PostgreSQL sent once (execBound), else prepared and run by
// the driver. q keeps its forward-only setting; false with q.lastError() on failure.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values);

// Whether q is a query of execBound (the driver cannot run another statement in it).
bool sentHere(const QSqlQuery& q);

// The whole result a query of execBound holds, if it is one.
const pg_result* resultOf(const QSqlQuery& q);

}  // namespace db::pg
