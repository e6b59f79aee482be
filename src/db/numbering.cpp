/*
 * Takes a number and writes its row inside one transaction, starting the whole transaction again
 * when a unique index refuses the row. Automatic and typed numbers share one path: lock the
 * scheme, choose or check the number, call the writer, commit. The lock has to come before any
 * read of stored numbers, or two savers could settle on the same one. Helpers report a failed
 * query as nullopt or false with the error filled in, which ends the save without another try.
 */
#include "db/numbering.h"

#include <optional>

#include <QRandomGenerator>
#include <QThread>

namespace db::numbering {
namespace {

// Judged from the connection passed in, not from the program's own provider, so the lock SQL fits
// whatever session does the writing. A driver name that is neither of the two tested counts as SQL
// Server.
Dialect dialectOf(const QSqlDatabase& conn) {
  const QString driver = conn.driverName();
  if (driver == QLatin1String("QSQLITE")) return Dialect(Provider::SQLite);
  if (driver == QLatin1String("QPSQL")) return Dialect(Provider::PostgreSQL);
  return Dialect(Provider::SqlServer);
}

// No row and a Null both give first - 1, so that nextFree, which adds one, begins at first: with
// first = 1 this returns 0 and the first number tried is serial 1.
std::optional<qint64> largestSerial(QSqlDatabase conn, const Scheme& s, DbError* error) {
  Query q(s.largestSql, conn);
  for (const QVariant& v : s.largestValues) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next() || q.value(0).isNull()) return s.first - 1;
  return q.value(0).toLongLong();
}

// A short random pause that grows with the attempt, so two losers do not collide again at once.
void pause(int attempt) {
  // Attempt 0 sleeps 5 to 9 ms, attempt 1 10 to 19 ms; from attempt 5 on the base stays at 160 ms,
  // giving 160 to 319 ms.
  const int base = 5 * (1 << std::min(attempt, 5));
  QThread::msleep(base + QRandomGenerator::global()->bounded(base));
}

// The outcome starts as Failed, so every early return that only sets an error is already a
// complete answer. The lambda returns true solely for a lost race, which makes retryLostRace call
// it again.
Result write(QSqlDatabase conn, const Scheme& scheme, const std::optional<QString>& typed, const Writer& writer) {
  Result r;
  if (typed) r.number = Number{*typed, 0};
  const bool lost = retryLostRace([&](int attempt) {
    r.attempts = attempt + 1;
    // Declared outside the block because it is examined after the transaction has been destroyed
    // and rolled back.
    DbError failure;
    {
      Transaction t(conn);
      if (!t.ok()) {
        r.error = t.error();
        return false;
      }
      if (!lockScheme(conn, scheme.lockKey, &r.error)) return false;
      if (typed) {
        const std::optional<bool> taken = isTaken(conn, scheme, *typed, &r.error);
        if (!taken) return false;
        if (*taken) {
          r.outcome = Outcome::Taken;
          return false;
        }
      } else {
        const std::optional<Number> next = nextFree(conn, scheme, &r.error);
        if (!next) return false;
        r.number = *next;
      }
      if (beforeWriteHook) beforeWriteHook(conn, r.number);
      if (writer(conn, r.number, &failure)) {
        // Has to outlive the commit below: the label names this save in messages about a commit
        // whose answer was lost.
        std::optional<SaveLabel> named;
        if (scheme.savedLabel) {
          const auto [what, check] = scheme.savedLabel(r.number.text);
          named.emplace(what, check);
        }
        if (const CommitOutcome committed = t.commit()) {
          r.outcome = Outcome::Written;
          r.error = {};
          r.foundAfterLoss = committed.afterLoss;
          return false;
        }
        // A refusal that shows up only at commit goes through the same unique-index test as one
        // from the writer.
        failure = t.error();
      }
      // the writer's statements are gone by now; the transaction rolls back here
    }
    if (!isUniqueViolation(failure)) {
      r.error = failure;
      return false;
    }
    // A typed number cannot move on to the next serial. If it is held now the answer is Taken;
    // otherwise the same number gets another attempt.
    if (typed) {
      // a typed number that another client stored meanwhile
      const std::optional<bool> taken = isTaken(conn, scheme, *typed, &r.error);
      if (!taken) return false;
      if (*taken) {
        r.outcome = Outcome::Taken;
        return false;
      }
    }
    return true;
  });
  if (lost)
    r.error = DbError{QStringLiteral("-1"),
                      QStringLiteral("%1 %2 已被其他用户占用，请重新保存").arg(scheme.label, r.number.text)};
  return r;
}

}  // namespace

// No pause follows the last attempt, so ten lost attempts sleep nine times.
bool retryLostRace(const std::function<bool(int attempt)>& attempt) {
  for (int i = 0; i < kMaxAttempts; ++i) {
    if (!attempt(i)) return false;
    if (i + 1 < kMaxAttempts) pause(i);
  }
  return true;
}

bool lockScheme(QSqlDatabase conn, const QString& lockKey, DbError* error) {
  const Dialect d = dialectOf(conn);
  const QString sql = d.transactionLockSql();
  if (sql.isEmpty()) return true;
  Query q(sql, conn);
  q.bind(lockKey);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  // The value is copied out before finish() closes the statement; no row leaves a null answer,
  // reported under code -1 if the dialect does not count it as granted.
  const QVariant answer = q.next() ? q.value(0) : QVariant();
  q.finish();
  if (d.transactionLockGranted(answer)) return true;
  if (error)
    *error = DbError{answer.isNull() ? QStringLiteral("-1") : answer.toString(),
                     QStringLiteral("其他用户正在保存，没有等到编号的锁，请重新保存")};
  return false;
}

// The number is bound last, so its placeholder must come after those of takenValues in takenSql.
std::optional<bool> isTaken(QSqlDatabase conn, const Scheme& scheme, const QString& number, DbError* error) {
  Query q(scheme.takenSql, conn);
  for (const QVariant& v : scheme.takenValues) q.bind(v);
  q.bind(number);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next() && q.value(0).toLongLong() > 0;
}

std::optional<Number> nextFree(QSqlDatabase conn, const Scheme& scheme, DbError* error) {
  const std::optional<qint64> largest = largestSerial(conn, scheme, error);
  if (!largest) return std::nullopt;
  // a largest serial at the end of the range (or beyond it) leaves no next one
  auto exhausted = [&] {
    if (error)
      *error = DbError{QStringLiteral("-1"),
                       QStringLiteral("%1的流水号已到最大值 %2，无法自动编号").arg(scheme.label).arg(scheme.last)};
    return std::nullopt;
  };
  // Tested before adding one, so the serial never starts past the range; the loop tests again
  // because skipping taken numbers can also reach the end. With 41 as the largest serial and the
  // text for 42 already stored, the result is 43.
  if (*largest >= scheme.last) return exhausted();
  Number n;
  for (n.serial = *largest + 1;; ++n.serial) {
    if (n.serial > scheme.last) return exhausted();
    n.text = scheme.format(n.serial);
    const std::optional<bool> taken = isTaken(conn, scheme, n.text, error);
    if (!taken) return std::nullopt;
    if (!*taken) return n;
  }
}

Result writeNext(QSqlDatabase conn, const Scheme& scheme, const Writer& w) {
  return write(conn, scheme, std::nullopt, w);
}

Result writeTyped(QSqlDatabase conn, const Scheme& scheme, const QString& number, const Writer& w) {
  return write(conn, scheme, number, w);
}

bool isUniqueViolation(const DbError& e) {
  // PostgreSQL's SQLSTATE, SQL Server's native numbers, SQLite's (extended) constraint codes
  static const QStringList codes{QStringLiteral("23505"), QStringLiteral("2627"), QStringLiteral("2601"),
                                 QStringLiteral("2067"), QStringLiteral("1555")};
  // Exact codes come first; the message text catches a violation reported under a more general
  // code.
  if (codes.contains(e.number)) return true;
  return e.description.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive) ||
         e.description.contains(QLatin1String("duplicate key"), Qt::CaseInsensitive);
}

}  // namespace db::numbering
