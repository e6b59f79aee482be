#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "db/connection.h"

// Contract numbers: a typed number that must not exist yet, or an automatic number made of the
// contract type's prefix, "-" and a serial of eight digits. The serial is the largest 流水号 of
// all contracts plus 1, raised until the number is free, taken through db::numbering: one lock for
// every contract serial (one per year for the yearly scheme), the unique indexes on 合同编号 and
// 流水号 as the backstop.
//
// Every function takes the connection to work on, so that two clients can be played by two
// connections; the program passes db::Conn().
namespace ContractNumbering {

// prefix + "-" + serial as eight digits (or `digits`). Without a prefix: "-" and the digits, or
// the digits alone when `dashWithoutPrefix` is false (the renewal and supplement form).
QString numberFor(const QString& prefix, qint64 serial, bool dashWithoutPrefix = true, int digits = 8);

struct Candidate {
  QString number;
  qint64 serial = 0;
};

// Whether a contract holds this number.
std::optional<bool> numberExists(QSqlDatabase conn, const QString& number, db::DbError* error = nullptr);

// The next automatic number as `conn` sees it now: largest 流水号 + 1 (1 for none), raised while
// the number is taken. Run it inside the transaction that inserts the row.
std::optional<Candidate> nextFree(QSqlDatabase conn, const QString& prefix, bool dashWithoutPrefix = true,
                                  db::DbError* error = nullptr);

// Automatic numbering: the prefix (合同类型.字) and the form of an empty one. A scheme with a
// year counts its serials among the contracts of that 年份 alone (the expiry handling's
// renewals: year, "-", seven digits).
struct Automatic {
  QString prefix;
  bool dashWithoutPrefix = true;
  int digits = 8;
  std::optional<int> year = std::nullopt;
};
std::optional<Candidate> nextFree(QSqlDatabase conn, const Automatic& scheme, db::DbError* error = nullptr);

// A new 合同信息 row: its columns and values, without 合同编号 and 流水号 (set here).
struct NewRow {
  QStringList columns;
  QVariantList values;
};

// Inserted: the row (and `alsoWrite`) stored. Refused: `alsoWrite` declined; nothing stored.
enum class Outcome { Inserted, NumberExists, Refused, Failed };

struct InsertResult {
  Outcome outcome = Outcome::Failed;
  qint64 id = -1;
  QString number;     // the number stored (or refused, or last tried)
  qint64 serial = 0;  // 0 for a typed number
  db::DbError error;  // Failed only
  // Inserted: the commit's answer was lost and its key then found; the window tells it (savedWhat)
  bool foundAfterLoss = false;
};

// Runs inside the saving transaction before the number is taken; false stops the save, which
// then ends as Failed with the guard's error (none when it refused by rule).
using Guard = std::function<bool(QSqlDatabase conn, db::DbError* error)>;

// A further write in the transaction of the insert, given the new row's number and id. It returns
// true when done; false with `error` set on failure, false with `error` unset to decline (the
// insert is undone and the outcome is Refused).
using AlsoWrite = std::function<bool(QSqlDatabase conn, const QString& number, qint64 id, db::DbError* error)>;

// How the messages after a lost commit name a new contract and say where to check it.
QString savedWhat(const QString& number);
QString savedCheck(const QString& number);

// Inserts the row in one transaction on `conn`, numbered automatically when `automatic` is set,
// otherwise with `typedNumber`, which must not exist yet (NumberExists); `guard` runs before the
// number is taken, `alsoWrite` after the insert, both in the same transaction.
InsertResult insertContract(QSqlDatabase conn, const NewRow& row, const std::optional<Automatic>& automatic,
                            const QString& typedNumber = QString(), const Guard& guard = {},
                            const AlsoWrite& alsoWrite = {});

// After a lost connection: the id of the row this save stored under `number`, told apart from
// another client's row of the same number by the texts the save wrote (name, department, type,
// operator, main contract); -1 when there is none, nullopt when it cannot be read.
std::optional<qint64> storedRow(QSqlDatabase conn, const QString& number, const NewRow& row,
                                db::DbError* error = nullptr);

// Runs between taking a number and inserting it (fault injection in tests: another client takes
// the same number meanwhile). Empty in the program.
inline std::function<void(QSqlDatabase conn, const Candidate& candidate)> beforeInsertHook;

}  // namespace ContractNumbering
