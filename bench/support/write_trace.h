#pragma once
#include <QByteArray>
#include <functional>
#include <vector>

#include "support/bench_db.h"

// The writes bench's statements: taken from the engine's library under the program's driver
// (sqlite3's statement trace, libpq's protocol trace) while a module writes, and run again by the
// warm client.
namespace benchdb {

// One statement as the module's driver sent it, with its values.
struct Bound {
  enum class Kind { Null, Int, Real, Text, Blob } kind = Kind::Null;
  QByteArray bytes;  // the text (PostgreSQL: as sent), or the blob
  unsigned type = 0;  // PostgreSQL: the type's Oid
  int format = 0;    // PostgreSQL: 1 binary
};
struct Sent {
  QByteArray sql;
  std::vector<Bound> values;
  bool simple = false;  // PostgreSQL: a simple query, no values
  // rows written by an INSERT, UPDATE or DELETE, or read: on PostgreSQL the whole result, on
  // SQLite as far as the module stepped
  qint64 rows = 0;
};
struct Trace {
  std::vector<Sent> statements;
  int roundTrips = 0;  // PostgreSQL: what the module's driver took for them
};

// Runs `write` on Conn with its statements traced and its work undone just before its COMMIT
// (the COMMIT then ends an empty transaction). The undoing is not part of the trace.
Trace capture(const std::function<void()>& write);
// The statements as the warm client runs them; the milliseconds of the whole. Every statement
// must read or write as many rows as it did for the module.
double replay(WarmClient& warm, const Trace& trace);
// The same, undone: ROLLBACK in place of its COMMIT, and the sequences as they were.
void replayUndone(WarmClient& warm, Trace trace);

}  // namespace benchdb
