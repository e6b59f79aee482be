#pragma once
#include <QApplication>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// What every timed run that fills a database needs: a stop on failure, the scratch server's
// coordinates, fast multi-row inserts, and the same statement run by the engine's own client.
namespace benchdb {

// The name failures are reported under (the bench's own).
void setProgramName(const char* name);

// A database bench's application, started as the program starts: failures reported under
// `name`, the time zone read once, the offscreen platform unless another is asked for, and the
// program's locale.
class BenchApp : public QApplication {
 public:
  BenchApp(int& argc, char** argv, const char* name);

 private:
  static int& prepared(int& argc, const char* name);
};
[[noreturn]] void fail(const QString& what);

struct PgServer {
  QString host, user, password;
  int port = 5432;
};
// "host:port:user:password" (the password may hold colons).
PgServer parsePgServer(const QString& text);

// Multi-row INSERTs prepared once: `batch` rows per statement, the rest in a last statement.
class BulkInsert {
 public:
  BulkInsert(const QString& table, const QStringList& columns, int batch = 200);
  void add(const QVariantList& row);
  void finish();

 private:
  QString sql(int rows) const;
  void flush(QSqlQuery& q);
  QString table_;
  QStringList columns_;
  int batch_;
  QSqlQuery full_;
  QVariantList pending_;
};

// Opens Conn on a new scratch database: a SQLite file `sqliteFile` when `pgText` is empty, else
// a database named `pgPrefix` + the process id on the server `pgText` ("host:port:user:password"),
// created through an admin connection kept for dropScratch. Prints which engine runs.
struct Scratch {
  PgServer pg;
  QString pgDb;  // empty on SQLite
  const PgServer* server() const { return pgDb.isEmpty() ? nullptr : &pg; }
};
Scratch openScratch(const QString& pgText, const QString& sqliteFile, const QString& pgPrefix);
// Opens Conn on a database an earlier run kept: the SQLite file `reuse` when `pgText` is empty,
// else the database named `reuse` on that server. Prints which engine runs.
Scratch openExisting(const QString& pgText, const QString& reuse);
// Drops the scratch PostgreSQL database (nothing on SQLite; the file goes with its folder).
void dropScratch(const Scratch& scratch);

// The generated departments' codes: D000, D001, …
QString deptCode(int i);
// `n` departments, D000 at the root, D001–D006 under it and the rest under those six.
void addDepartments(int n);

void exec(const QString& sql);
// A value as an SQL literal, for the engine's client.
QString literal(const QVariant& v);

// The statement run by the engine's own client (/usr/bin/sqlite3 on `sqliteFile`, or psql on
// database `pgDb` of `pg`); milliseconds. With `rows` set the client counts the rows instead of
// throwing them away, so both sides can be checked to select the same.
double bareEngineSql(QString sql, const QVariantList& values, const QString& sqliteFile, const PgServer* pg,
                     const QString& pgDb, int* rows = nullptr);
template <class Statement>
double bareEngine(const Statement& st, const QString& sqliteFile, const PgServer* pg, const QString& pgDb,
                  int* rows = nullptr) {
  return bareEngineSql(st.sql, st.values, sqliteFile, pg, pgDb, rows);
}

// The same statement in a client that is connected and warm already, in this process: the
// engine's C library (sqlite3 on `sqliteFile` with the program's page cache, or libpq on database
// `pgDb` of `pg`), reading every row and every column as text. libpq reads both ways it offers,
// the whole result at once and a row at a time, and the faster counts. Open it after Conn, on
// the same database.
class WarmClient {
 public:
  WarmClient(const QString& sqliteFile, const PgServer* pg, const QString& pgDb);
  ~WarmClient();
  WarmClient(const WarmClient&) = delete;
  WarmClient& operator=(const WarmClient&) = delete;
  // Milliseconds for one run; `rows` gets the rows read.
  double runSql(const QString& sql, const QVariantList& values, int* rows = nullptr);
  template <class Statement>
  double run(const Statement& st, int* rows = nullptr) {
    return runSql(st.sql, st.values, rows);
  }
  // The texts of the rows numbered `rows` (from 0) as the client reads them (not timed), in the
  // order asked; a row past the end stays empty. For checking a sample of what a window shows.
  QList<QStringList> sampleSql(const QString& sql, const QVariantList& values, const QList<int>& rows);
  template <class Statement>
  QList<QStringList> sample(const Statement& st, const QList<int>& rows) {
    return sampleSql(st.sql, st.values, rows);
  }
  // libpq's ways to read that runSql takes (a counted run counts each alone).
  static constexpr int kWholeResult = 1, kRowAtATime = 2, kBothWays = 3;
  void useWays(int ways);
  // The milliseconds of the last run's row-at-a-time read alone (PostgreSQL, both ways run): the
  // client that fills as the rows arrive, while the server still sends.
  double lastRowAtATimeMs() const;
  // The columns (from 0) whose values a run reads, to match a caller that leaves the others for
  // later; empty: every column (the default).
  void readColumns(std::vector<int> columns);
  // The engine's own handle, for a run that drives the library itself (null for the other engine).
  sqlite3* liteHandle() const;
  pg_conn* pgHandle() const;

 private:
  struct Impl;
  Impl* d_;
};

// Ten row numbers spread over `rows` rows, the first and the last among them.
QList<int> sampleRows(int rows);
// Steps a bound sqlite3 statement to its end, reading every column of every row as text (`bytes`
// counts them); the rows. A failed step ends the run.
int stepAll(sqlite3* lite, sqlite3_stmt* st, qsizetype* bytes);

// Delivers what a press left behind (layouts, update requests and their paints, timers due at
// once, deferred deletes) and whatever those post in turn, until a pass finds nothing left: the
// window as the user then sees it, settled.
void settle();

// A judged figure: ours against the warm client, with the command-line client for reference.
// A bulk press may take 1.5 times the warm client (a case may set a tighter `bulk`). A small one,
// where the client takes under 20 ms, may take 1.5 times the client and one frame at 60 Hz for
// its first paint.
struct Judged {
  static constexpr double kRatio = 1.5, kSmallMs = 20, kFrameMs = 16.7;
  double bulk = kRatio;
  // ours: the press to the settled window (judged); filled: the same press up to the filled
  // grid, before the window paints it (for reference: painting costs the same however many rows)
  double ours = 1e300, filled = 1e300, warm = 1e300, cli = 1e300;
  double ratio() const { return ours / warm; }
  bool small() const { return warm < kSmallMs; }
  double limitMs() const { return small() ? kRatio * warm + kFrameMs : bulk * warm; }
  bool meets() const { return ours <= limitMs(); }
};
// The rule as the benches print it under their figures.
const char* judgingRule();

// Instruction counts by callgrind. Run with --count, a bench runs twice: as itself, then as a child
// of its own under callgrind, instrumented only while a count runs, where it counts one run of each
// decisive case, ours and the warm client's, in this process (on PostgreSQL the client's side), and
// judges them by instructions.
namespace counted {
// Whether this process is the counted run.
bool active();
// The instructions `work` runs in this process; 0 (and `work` run all the same) when not counted.
quint64 instructions(const std::function<void()>& work);
// The first thing after the application is made: with --count among the arguments, runs the bench
// as itself and then counted, and returns the worse exit status; -1 otherwise, and the bench runs.
int runBoth();
// "1234.5 M"
QString millions(quint64 instructions);
// The heading of the counted cases' rows.
void heading();
// One press of a case and one run of the warm client on `sql`, counted (on PostgreSQL each of
// libpq's ways alone, the fewer counting), printed as a row and judged: ours within `goal` times
// the client's instructions; a small case, where the client takes under kSmall instructions
// (about 20 ms here), is printed but not judged (its rule is one of time). On PostgreSQL each side
// is counted with its backend on a server counted by callgrind (tests/support/pg_cluster.sh with
// PACTORA_PG_CALLGRIND), and judged by client plus server; on a server not counted the case is
// printed with the client's side and judged as missed. With such a server runBoth leaves the timed
// run out.
constexpr quint64 kSmall = 50'000'000;
bool judge(const QString& name, double goal, const std::function<void()>& ours, WarmClient& client, const QString& sql,
           const QVariantList& values);

// The instructions of one side's work: this process's, and on PostgreSQL its backend's.
struct Sides {
  quint64 client = 0, server = 0;
  bool serverMissing = false;  // PostgreSQL whose server is not counted: the server's side is 0
  quint64 total() const { return client + server; }
};
// `work` run on the program's session (Conn), counted on both sides; `client` is asked whether its
// server is counted.
Sides oursOnConn(WarmClient& client, const std::function<void()>& work);
// `work` run on the warm client's own session, counted on both sides.
Sides onClient(WarmClient& client, const std::function<void()>& work);
// Prints a counted case's row (counted::heading) and judges it: both sides counted and ours within
// `goal` times the client's instructions, or the client under `small` instructions.
bool report(const QString& name, double goal, const Sides& ours, const Sides& warm, quint64 small = kSmall);
}  // namespace counted

// The machine's load as /proc/loadavg tells it ("load 1.20 0.90 0.70"), printed beside every
// figure: the benches share the machine.
QString machineLoad();

}  // namespace benchdb
