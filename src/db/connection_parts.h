#pragma once
#include <QCoreApplication>
#include <QPointer>
#include <QSqlDriver>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "db/connection.h"

// What the pieces of the connection share (connection.cpp, kept_statements.cpp, query.cpp,
// transaction.cpp): Conn's state, SQLite's kept statements and the reopen after a lost session.
namespace db {

// A statement SQLite's Conn keeps prepared, run on the engine itself.
struct KeptStatement {
  // Reset: ready to run; FirstRow: the run stepped onto its first row, which next() hands out;
  // Row: next() stands on a row; Handed: a reader steps it on its own; End: no more rows, the
  // statement reset.
  enum class At { Reset, FirstRow, Row, Handed, End };
  sqlite3_stmt* st = nullptr;
  sqlite3* lite = nullptr;
  const void* holder = nullptr;
  At at = At::Reset;
  int changes = 0;  // rows written, as the run ended
  // the bound texts in the engine's UTF-8, read where they stand until the statement is reset
  std::vector<char> texts;
  std::optional<QSqlRecord> record;  // of the present run, made when asked
  // The Query standing on its rows takes the rest of them whole and resets the statement, so
  // that it holds no read open: set while lent to a Query.
  std::function<void()> letGo;
  KeptStatement() = default;
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;
  ~KeptStatement() { sqlite3_finalize(st); }
  bool busy() const { return at == At::FirstRow || at == At::Row || at == At::Handed; }
};

struct State {
  QString name;  // QSqlDatabase connection name of Conn
  ConnStringT connString;
  Provider provider = Provider::SqlServer;
  int serial = 0;
  // every (re)open starts a new session; a transaction belongs to the session it began in
  int session = 0;
  int openTransactions = 0;   // active, of the present session
  int staleTransactions = 0;  // still active, of a session that is gone
  // when a reopen after a loss last failed: the statements of the same action do not each wait
  // for the server again
  std::optional<std::chrono::steady_clock::time_point> reopenFailedAt;
  std::optional<Transport> transport;
  QString backend;              // PostgreSQL: pg_backend_pid() of the present session
  QPointer<QSqlDriver> driver;  // Conn's, found without the connection list's lock
  bool saveKeys = true;
  int lostSessionWaitMs = 20000;
  int lockWaitMs = 5000;
  QString openRefusal;  // see db::openRefusal()
  QString zoneNote;     // see db::sessionZoneNote()
};

inline State& state() {
  static State s;
  return s;
}

// A statement's text hashed by its length and its two ends: texts that share them (IN lists of
// one length) are told apart by comparing them whole. Hashing every character of a long
// statement would cost as much as a small write's binding.
struct SqlHash {
  size_t operator()(const QString& sql) const noexcept {
    constexpr qsizetype kEnd = 16;
    if (sql.size() <= 2 * kEnd) return qHash(sql);
    const QStringView text(sql);
    return qHash(text.first(kEnd)) ^ (qHash(text.last(kEnd)) * 31) ^ size_t(sql.size());
  }
};

struct KeptStatements {
  std::unordered_map<QString, std::unique_ptr<KeptStatement>, SqlHash> bySql;
  sqlite3* lite = nullptr;  // the engine's connection they were prepared on
  // bumped by every clear: a Query still holding one of a session before knows it is gone
  int session = 1;
  void clear();
};

inline KeptStatements& keptStatements() {
  static KeptStatements* kept = [] {
    // gone with the application, before the driver they belong to
    qAddPostRoutine([] { keptStatements().clear(); });
    return new KeptStatements;
  }();
  return *kept;
}

// SQLite's Conn runs its statements in the kept ones (the program's connection on the engine).
bool keepsStatements(const QString& connectionName);
// The statement kept for `sql` on `driver`'s connection, lent to `holder`, prepared at its first
// use. Null with `error` set when the engine refuses the text; null without when another holder
// has it or the driver has no connection of the engine's.
KeptStatement* borrowKept(const void* holder, const QSqlDriver* driver, const QString& sql, QSqlError* error);
// Given back: reset, so that it holds no read open, and its values cleared.
void giveBack(KeptStatement& k);
// Before a write transaction begins on `lite` outside any transaction: every kept statement a
// Query still stands on hands its rows over and is reset. A read left open would hold the
// file's shared lock while this connection waits for the write lock, and another connection's
// commit waits for that shared lock: neither could go on.
void letGoOfReads(sqlite3* lite);
// The engine's connection of a driver's, or null.
sqlite3* engineOf(const QSqlDriver* driver);
// One step as the driver takes it: true on a row, or at the end (the statement then reset at
// once); false and the driver's error on failure, the statement reset.
bool stepKept(KeptStatement& k, QSqlError* error);
// Runs the kept statement with `values` up to its first row or its end; false and the driver's
// error on failure.
bool runKept(KeptStatement& k, const QVariantList& values, QSqlError* error);
// A column's value as the driver reads it: by the value's own storage class, Null as a null text.
QString engineText(sqlite3_stmt* st, int i);
QVariant engineValue(sqlite3_stmt* st, int i);
// The columns as the driver describes them: names without quotes, their table, their type.
QSqlRecord engineRecord(sqlite3_stmt* st, bool onRow);
// A statement that hands no rows back, run on `connection` in the statement kept for it where
// there is one; false and the driver's error on failure.
bool execKept(const QSqlDatabase& connection, const QString& sql, const QVariantList& values, QSqlError* error);

bool isProgramConn(const QString& connectionName);
DbError lostError(const QString& number, DbError::Kind kind);
// After a lost connection: reopened, or not reachable. Right after a failed attempt the server is
// taken as still away.
DbError reopenAfterLoss(const QString& number);
// Whether the session of `connectionName` is still waiting for another statement's answer, which
// a timer's work may meet while a save waits with the event loop running: nothing is sent then.
bool midStatement(const QString& connectionName);
DbError sessionBusyError();

}  // namespace db
