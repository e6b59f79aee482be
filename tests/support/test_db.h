#pragma once
#include <QDate>
#include <QString>
#include <QVariantHash>
#include <QVariantList>

#include "db/connection.h"

// The database of one test case: a copy of a template built once per test binary.
// PACTORA_TEST_DB chooses the engine: "sqlite" (default) or "pg"; the PostgreSQL server is the
// one the CTest fixture started (or PACTORA_TEST_PG = host:port:user:password).
namespace TestDb {

bool isPostgres();
db::Provider provider();

// A fresh database with the whole schema, opened as Conn; false (with a warning) on failure.
bool fresh();
// The same and the demo company in it.
bool freshDemo();

// The settings store entries that lead ConnectDatabase to the current case's database.
void writeSettings();
// Removes the DBConfig section (empty settings).
void clearSettings();

// The server coordinates of the PostgreSQL test server (empty when not running on pg).
struct PgServer {
  QString host;
  int port = 0;
  QString user, password;
};
PgServer pgServer();
// The current case's database (file path on SQLite, database name on PostgreSQL).
QString currentDatabase();

// Runs statements as the administrator of the test server (pg only).
bool pgAdmin(const QString& sql);
// Ends Conn's session on the server from the administrator's connection, as a server restart
// does, and waits until it is gone (pg only).
bool terminateConn();
// Whether another session of the case's database waits for a lock, asked on `conn` (pg only).
bool otherSessionWaitsForALock(QSqlDatabase conn);

void cleanupAll();

// A fixture statement on Conn; a failure ends the test binary with the statement and its error.
void run(const QString& sql, const QVariantList& values = {});
// One fixture row; QDate and QDateTime values are bound in the engine's form. The new row's id.
qint64 insertRow(const QString& table, const QVariantHash& columns, const QString& idColumn = QStringLiteral("id"));

// The first column of a query's first row, a null QVariant without a row; a failing query ends
// the test binary with the statement and its error.
QVariant scalar(const QString& sql, const QVariantList& values = {});
// scalar() as a whole number, for COUNT(*) queries.
int count(const QString& sql, const QVariantList& values = {});
// The first column of every row, "null" for Null; a failing query ends the test binary.
QStringList column(const QString& sql, const QVariantList& values = {});
// A money column's value at two decimals ("12.50"), "null" for Null.
QString money(const QVariant& v);
// A date bound in the engine's form; Null for an invalid date.
QVariant day(const QDate& d);
// The same for a date written "yyyy-MM-dd"; Null for an empty text.
QVariant day(const QString& iso);

// A second connection to the current case's database, for tests of two clients at once.
QString openSecondConnection();

// 在途开票单据 as the previous release made it, without the columns added since (its rows gone),
// and the columns it has.
QStringList previousReleaseOutstandingTable();

}  // namespace TestDb
