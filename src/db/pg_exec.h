#pragma once
#include <QByteArray>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QSqlDriver;
class QSqlError;
struct pg_conn;
struct pg_result;

// PostgreSQL's libpq session behind the driver: the one place that sends statements on it
// itself, with one table of how values are sent (the rows are read by db/pg_rows.h).
//
// Which way a statement runs (Query::run and readTextRows ask here):
// - values bound by position, the session idle, the text and every value carried: sent once as an
//   unnamed statement (execBound); a list whose caller can drop rows is copied out as it arrives
//   instead (copyOut), outside a transaction only;
// - otherwise the driver runs it: no values (DDL among them), named placeholders, a forward-only
//   read of the driver still arriving, text this does not read (dollar quoting, comments, E''
//   strings, an open quote), and values of other kinds (doubles that are not finite, types the
//   table below does not name); copyOut also leaves bytes to a bound statement.
namespace db::pg {

class Columns;

// libpq's session behind a PostgreSQL driver, when it is open and has no command in progress (a
// forward-only read the driver is still receiving); null otherwise.
pg_conn* idleSession(const QSqlDriver* driver);

// The statement's ? marks as $1, $2, … outside quotes; nullopt for text this does not read
// (dollar quoting, comments, escape strings, an open quote).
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

// The rows of a read copied out as they arrive (COPY (…) TO STDOUT, the values in as typed literals
// of libpq's escaping): `begin` once with the kinds of its columns (from a description of the
// statement kept for the session), then `line` with each row's line of COPY's text form, in place;
// false from it stops the read. Only on an idle session outside a transaction. False when not
// taken or failed (a row that did not fit among them): the session is idle again and the
// statement is the driver's or execBound's to run.
bool copyOut(const QSqlDriver* driver, const QString& sql, const QVariantList& values,
             const std::function<void(const Columns& columns)>& begin,
             const std::function<bool(char* line, int size)>& line);

// A statement's answer is read here, never by blocking inside libpq: one of a save (in a
// transaction) that is not there after a moment, as when it waits for another session's lock,
// is awaited through the window layer's wait (db/wait_hook.h), with the event loop running.

// Whether a statement on the driver's session is waiting for its answer now: nothing else may be
// sent on that session meanwhile.
bool awaitingAnswer(const QSqlDriver* driver);
// Whether any session of this thread is (cheap: before looking up a connection).
bool anyAwaitingAnswer();

// The COMMIT of the driver's open transaction, its answer awaited as a bound statement's; nullopt
// when not taken here (not PostgreSQL, the session busy): then the driver commits.
std::optional<bool> commit(const QSqlDriver* driver, QSqlError* error);

// Runs `sql` with `values` in `q`: on PostgreSQL sent once (execBound), else prepared and run by
// the driver. q keeps its forward-only setting; false with q.lastError() on failure.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values);

// A value as the driver is handed it: on PostgreSQL a moment as the desk's wall-clock text (the
// driver would send it as UTC, converted by the desk's rules and back by the server's), any other
// value as it is.
QVariant driverValue(const QSqlDriver* driver, const QVariant& v);

// Whether q is a query of execBound (the driver cannot run another statement in it).
bool sentHere(const QSqlQuery& q);

// The whole result a query of execBound holds, if it is one.
const pg_result* resultOf(const QSqlQuery& q);
// The same, handed over to the caller (who clears it); the query keeps no rows.
pg_result* takeResult(QSqlQuery& q);

}  // namespace db::pg
