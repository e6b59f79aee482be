#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "db/connection.h"

// Numbers taken as "largest serial + 1, raised until the number is free": contract numbers,
// office documents, custom bills, reimbursement forms, renewals.
//
// The number is taken inside the transaction that writes the row. Takers of one scheme are
// serialised by a lock held to the end of that transaction (PostgreSQL: an advisory lock; SQL
// Server: an application lock; SQLite: the immediate write transaction itself), so two clients
// never read the same largest serial. A unique index on the number column stays the backstop:
// should another writer get there first all the same, the transaction rolls back, waits a short
// random while and takes the next number.
namespace db::numbering {

struct Scheme {
  // Names the scheme's lock: every taker of the same serial range uses the same key.
  QString lockKey;
  // How the messages after a lost commit name the save once its number is taken (what, check):
  // a SaveLabel around the commit. None: the caller's.
  std::function<std::pair<QString, QString>(const QString& number)> savedLabel;
  // One row, one column: the largest serial so far (Null when there is none).
  QString largestSql;
  QVariantList largestValues;
  // The number for a serial.
  std::function<QString(qint64 serial)> format;
  // One row, one column: how many rows hold the number, which is bound after `takenValues`.
  QString takenSql;
  QVariantList takenValues;
  // The first serial when there is none yet, and the last one the serial column holds (INTEGER
  // on every engine): past it no number is taken, rather than one that overflows.
  qint64 first = 1;
  qint64 last = 2147483647;
  // What the number is called in the message of a save that keeps losing the race.
  QString label = QStringLiteral("编号");
};

struct Number {
  QString text;
  qint64 serial = 0;  // 0 for a typed number
};

// Writes the row with the number; false (and the error) on failure. Statements made here must be
// finished when it returns (locals), so nothing is left open on the server by a rollback.
using Writer = std::function<bool(QSqlDatabase conn, const Number& number, DbError* error)>;

enum class Outcome { Written, Taken, Failed };

struct Result {
  Outcome outcome = Outcome::Failed;
  Number number;  // the number written (or refused, or last tried)
  DbError error;  // Failed only
  int attempts = 0;
  // Written: the commit's answer was lost and its key then found, which the window tells
  bool foundAfterLoss = false;
};

// How many numbers one save tries before it gives up.
inline constexpr int kMaxAttempts = 10;

// The one retry rule of every save that takes a number: `attempt` runs one whole transaction and
// returns true when it lost its number to another writer (rolled back by then). It runs again
// after a short random pause that grows with each try, kMaxAttempts times at most. Returns true
// when the last attempt lost as well.
bool retryLostRace(const std::function<bool(int attempt)>& attempt);

// Locks the scheme for the rest of the open transaction on `conn` (nothing to do on SQLite).
bool lockScheme(QSqlDatabase conn, const QString& lockKey, DbError* error = nullptr);

// The next free number as `conn` sees it now. Run it inside the writing transaction, after
// lockScheme.
std::optional<Number> nextFree(QSqlDatabase conn, const Scheme& scheme, DbError* error = nullptr);

// Whether a row holds the number.
std::optional<bool> isTaken(QSqlDatabase conn, const Scheme& scheme, const QString& number, DbError* error = nullptr);

// Takes the next number and writes the row, all in one transaction on `conn`; retries a lost race.
Result writeNext(QSqlDatabase conn, const Scheme& scheme, const Writer& write);

// Writes the row with a number the user typed, which must not be taken (Outcome::Taken when it is).
// The scheme's lock is held as well, so a typed number cannot slip in between two automatic ones.
Result writeTyped(QSqlDatabase conn, const Scheme& scheme, const QString& number, const Writer& write);

// Whether an error is a unique-index violation (any engine).
bool isUniqueViolation(const DbError& e);

// Runs between taking a number and writing it (tests: another client takes the same number
// meanwhile). Empty in the program.
inline std::function<void(QSqlDatabase conn, const Number& number)> beforeWriteHook;

}  // namespace db::numbering
