#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "db/dialect.h"

namespace db {

// The connection string of the program: six items in their order. The password is part of it,
// so the text is never shown, logged or written anywhere but the settings store.
struct ConnStringT {
  QString provider;  // "SQLOLEDB.1", "SQLite", "PostgreSQL"
  QString password;
  QString userId;
  QString catalog;
  QString dataSource;

  // "Provider=…;Password=…;Persist Security Info=False;User ID=…;Initial Catalog='…';Data Source='…'"
  QString text() const;
};

// The one connection of the program and the string it was opened from last.
QSqlDatabase Conn();
ConnStringT& ConnString();
Dialect dialect();

// Creates a new connection as Conn from the four texts (and the provider setting), 30 s to connect.
bool OpenConnection(const QString& userId, const QString& password, const QString& database,
                    const QString& server);
// Same, with the provider named explicitly (pactora-admin, tests).
bool OpenConnection(const QString& provider, const QString& userId, const QString& password,
                    const QString& database, const QString& server);
// Opens a new Conn from ConnString; a failure shows its description in a plain box.
void ReopenConnection();
// The server's date (time dropped); the zero date when there is no row or on error (error box).
QDate GetServerDate();
// The server's present moment (no box; invalid on error).
QDateTime serverNow();

// The zero date value of the system (1899-12-30).
QDate zeroDate();

// A driver's error as the user may see it: native code as number, the text stripped of secrets.
struct DbError {
  QString number;
  QString description;
  bool isSet() const { return !description.isEmpty() || !number.isEmpty(); }
};
DbError errorOf(const QSqlError& e);
QString stripSecrets(QString text);
// The error box of the system for a failed statement.
void showError(const DbError& e, const QString& title = QStringLiteral("提示"));

// A statement on Conn with bound values. Forward-only; exact numerics.
class Query {
 public:
  explicit Query(const QString& sql, const QSqlDatabase& connection = Conn());
  // Inside a transaction the statement is kept until the transaction ends: PostgreSQL cannot free
  // a prepared statement in a transaction that a failed statement has aborted.
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& bind(const QVariant& value);
  Query& bind(const QString& placeholder, const QVariant& value);
  bool exec();
  bool next() { return q_.next(); }
  QVariant value(int i) const { return q_.value(i); }
  QVariant value(const QString& name) const { return q_.value(name); }
  // Null reads as empty text.
  QString text(int i) const;
  QString text(const QString& name) const;
  int rowsAffected() const { return q_.numRowsAffected(); }
  // Ends a statement that still holds rows (SQLite will not commit past an open RETURNING).
  void finish() { q_.finish(); }
  const DbError& error() const { return error_; }
  QSqlQuery& raw() { return q_; }

 private:
  QSqlQuery q_;
  QString connectionName_;
  QString sql_;
  QVariantList positional_;
  std::vector<std::pair<QString, QVariant>> named_;
  DbError error_;
};

// Runs a statement with values; false and the error on failure.
bool exec(const QString& sql, const QVariantList& values = {}, DbError* error = nullptr,
          int* rowsAffected = nullptr);

// Null of the right kind for a text that may be empty ("empty entry fields are stored as Null").
QVariant textOrNull(const QString& s);
QVariant nullValue();

// One write transaction (RAII): rolls back unless committed. On SQLite it begins IMMEDIATE, so a
// second client waits instead of reading what the first is about to change.
class Transaction {
 public:
  explicit Transaction(const QSqlDatabase& connection = Conn());
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return active_; }
  const DbError& error() const { return error_; }
  bool commit();
  void rollback();

  // The open transaction on a connection, if any (Query keeps its statement there).
  static Transaction* openOn(const QString& connectionName);
  void keep(const QSqlQuery& q) { kept_.push_back(q); }

 private:
  void end();

  std::vector<QSqlQuery> kept_;
  QSqlDatabase conn_;
  bool sqlite_ = false;
  bool active_ = false;
  DbError error_;
};

// Creates every table of the schema on Conn.
bool createSchema(DbError* error = nullptr);

// The id column value of the row inserted last by `insertSql` (an INSERT without terminator);
// uses RETURNING or OUTPUT INSERTED. Returns -1 on failure.
qint64 insertReturningId(const QString& table, const QStringList& columns, const QVariantList& values,
                         const QString& idColumn = QStringLiteral("id"), DbError* error = nullptr);

}  // namespace db

namespace db {
// The statements of the schema files in this engine's words (tests, pactora-admin).
QStringList schemaStatements(const Dialect& d);
}  // namespace db
