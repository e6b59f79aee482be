/*
 * Shared ground for the benches: it opens or makes a database, fills it in batches, lets the
 * window settle, and runs the same statement through a command-line client and a warm C library
 * client for comparison. Helpers report errors through fail(), which ends the process, so callers
 * get no error codes back. openScratch() or openExisting() comes first, since the bulk inserts and
 * the SQLite warm client work through the program's connection. Under counted, runBoth() starts
 * the bench again as child processes, and the callgrind one recognises itself by an environment
 * variable and compares instructions instead of times. Server counts are added when the PostgreSQL
 * server itself runs under callgrind.
 */
#include "bench_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QDate>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <valgrind/callgrind.h>

#include "db/connection.h"
#include "db/dialect.h"
#include "platform/time_zone.h"

namespace benchdb {

namespace {
// Only the pointer is kept, so the name given to setProgramName() must outlive its use; a string
// literal does.
const char* programName = "bench";

// "?" marks numbered with `prefix` ("?1" for the sqlite shell's named parameters, "$1" for psql).
QString numbered(QString sql, QLatin1Char prefix) {
  // Every question mark in the text is taken for a placeholder, so the SQL must have none inside a
  // literal. With the prefix "$", "a = ? AND b = ?" becomes "a = $1 AND b = $2".
  for (int i = 1, at = 0; (at = int(sql.indexOf(QLatin1Char('?'), at))) >= 0; ++i) {
    const QString mark = QString(prefix) + QString::number(i);
    sql.replace(at, 1, mark);
    // Steps past the mark just written: with "?" as prefix the mark itself starts with a question
    // mark and would be found again without end.
    at += int(mark.size());
  }
  return sql;
}
}  // namespace

void setProgramName(const char* name) { programName = name; }

// Exit status 1 stands for a bench that could not do its work, apart from the 2 that main returns
// for a missed rule. std::exit does not unwind the stack, so destructors of the callers' locals do
// not run.
void fail(const QString& what) {
  std::fprintf(stderr, "%s: %s\n", programName, qPrintable(what));
  std::exit(1);
}

// Called from the base class initializer so that it runs before the QApplication constructor,
// which picks the platform plugin. Returns the same argc reference because QApplication keeps it
// and may change it.
int& BenchApp::prepared(int& argc, const char* name) {
  setProgramName(name);
  readTimeZoneOnce();  // as the program does
  // A platform already set in the environment wins, so a bench can still be run on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

BenchApp::BenchApp(int& argc, char** argv, const char* name) : QApplication(prepared(argc, name), argv) {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// The password is everything after the third colon, so it may contain colons itself:
// "h:5432:u:a:b" gives the password "a:b". A port that is not a number becomes 0.
PgServer parsePgServer(const QString& text) {
  const QStringList p = text.split(QLatin1Char(':'));
  if (p.size() < 4) fail(QStringLiteral("--pg wants host:port:user:password"));
  return PgServer{p[0], p[2], p.mid(3).join(QLatin1Char(':')), p[1].toInt()};
}

// The statement for a full batch is prepared once here and run again for each batch, so db::Conn()
// must already be open on the target database.
BulkInsert::BulkInsert(const QString& table, const QStringList& columns, int batch)
    : table_(table), columns_(columns), batch_(batch), full_(db::Conn()) {
  full_.prepare(sql(batch_));
}

// Values wait in one flat list. The test is for equality, so each row must have exactly one value
// per column: with 11 columns and a batch of 150, the flush comes at 1650 values, and a row of
// another length could step over that mark.
void BulkInsert::add(const QVariantList& row) {
  pending_ << row;
  if (pending_.size() == qsizetype(batch_) * columns_.size()) flush(full_);
}

// Must be called after the last add(): rows short of a full batch are still waiting. They need a
// statement of their own, as full_ has marks for exactly batch_ rows. With nothing left it returns
// early, since VALUES without a row is not valid SQL.
void BulkInsert::finish() {
  const int rows = int(pending_.size() / columns_.size());
  if (rows == 0) return;
  QSqlQuery last(db::Conn());
  last.prepare(sql(rows));
  flush(last);
}

// Two columns and two rows give "INSERT INTO t (a,b) VALUES (?,?),(?,?)". Table and column names
// go in unquoted, so they must be valid as bare identifiers.
QString BulkInsert::sql(int rows) const {
  QStringList marks;
  for (int i = 0; i < columns_.size(); ++i) marks << QStringLiteral("?");
  const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
  QStringList all;
  for (int r = 0; r < rows; ++r) all << one;
  return QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (") + columns_.join(QLatin1Char(',')) +
         QStringLiteral(") VALUES ") + all.join(QLatin1Char(','));
}

// The statement must have as many marks as there are waiting values; they are bound by position
// from 0, in the order add() took them. Clearing the list afterwards starts the next batch empty.
void BulkInsert::flush(QSqlQuery& q) {
  for (int i = 0; i < pending_.size(); ++i) q.bindValue(i, pending_[i]);
  if (!q.exec()) fail(table_ + QStringLiteral(": ") + q.lastError().text());
  pending_.clear();
}

// Makes an empty database and points the program's connection at it; the schema is left to the
// caller. For SQLite pgDb stays empty, which dropScratch() uses to tell the engines apart.
Scratch openScratch(const QString& pgText, const QString& sqliteFile, const QString& pgPrefix) {
  Scratch s;
  if (pgText.isEmpty()) {
    // Opening for writing creates the file or cuts an existing one to nothing, so the program
    // connects to an empty database.
    QFile f(sqliteFile);
    if (!f.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot create ") + sqliteFile);
    f.close();
    if (!db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, sqliteFile))
      fail(QStringLiteral("cannot open ") + sqliteFile);
    std::printf("engine: SQLite, warm client: sqlite3 library\n");
    return s;
  }
  s.pg = parsePgServer(pgText);
  // The process id in the name keeps benches that run at the same time on one server apart.
  s.pgDb = pgPrefix + QString::number(QCoreApplication::applicationPid());
  // CREATE DATABASE has to be sent from another database, hence this second connection to
  // "postgres". It stays registered under its name after this function returns, and dropScratch()
  // looks it up again.
  QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
  admin.setHostName(s.pg.host);
  admin.setPort(s.pg.port);
  admin.setUserName(s.pg.user);
  admin.setPassword(s.pg.password);
  admin.setDatabaseName(QStringLiteral("postgres"));
  if (!admin.open()) fail(db::stripSecrets(admin.lastError().text()));
  QSqlQuery q(admin);
  // PostgreSQL accepts an encoding that differs from the template's only with template0, so UTF8
  // works here whatever encoding the cluster was set up with.
  if (!q.exec(QStringLiteral("CREATE DATABASE ") + s.pgDb + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
    fail(q.lastError().text());
  if (!db::OpenConnection(QStringLiteral("PostgreSQL"), s.pg.user, s.pg.password, s.pgDb,
                          QStringLiteral("%1:%2").arg(s.pg.host).arg(s.pg.port)))
    fail(QStringLiteral("cannot open the scratch database"));
  std::printf("engine: PostgreSQL (%s:%d), warm client: libpq\n", qPrintable(s.pg.host), s.pg.port);
  return s;
}

// Opens a database left by an earlier run without changing its contents. It registers no
// "bench_admin" connection, so the result must not be handed to dropScratch(); the statistics
// bench calls that only without --reuse.
Scratch openExisting(const QString& pgText, const QString& reuse) {
  Scratch s;
  if (pgText.isEmpty()) {
    // The file is checked first because SQLite can create a missing file on opening, and a
    // mistyped path would then be timed as an empty database.
    if (!QFile::exists(reuse) || !db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, reuse))
      fail(QStringLiteral("cannot open ") + reuse);
    std::printf("engine: SQLite (%s), warm client: sqlite3 library\n", qPrintable(reuse));
    return s;
  }
  s.pg = parsePgServer(pgText);
  s.pgDb = reuse;
  if (!db::OpenConnection(QStringLiteral("PostgreSQL"), s.pg.user, s.pg.password, s.pgDb,
                          QStringLiteral("%1:%2").arg(s.pg.host).arg(s.pg.port)))
    fail(QStringLiteral("cannot open ") + reuse);
  std::printf("engine: PostgreSQL (%s:%d/%s), warm client: libpq\n", qPrintable(s.pg.host), s.pg.port,
              qPrintable(s.pgDb));
  return s;
}

// Does nothing for SQLite, where pgDb is empty. For PostgreSQL it needs the "bench_admin"
// connection that openScratch() made, as a session cannot drop the database it is connected to.
void dropScratch(const Scratch& scratch) {
  if (scratch.pgDb.isEmpty()) return;
  db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin")));
  q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch.pgDb);
}

// Three digits are the least width, not a limit: 7 gives "D007" and 1000 gives "D1000".
QString deptCode(int i) { return QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')); }

// Builds a tree of three levels. Department 0 is the root and gets no link, 1 to 6 hang under it,
// and the rest are spread over those six: 7 goes under 1 + 7 % 6 = 2, and 12 under 1.
void addDepartments(int n) {
  const db::Dialect d = db::dialect();
  BulkInsert depts(QStringLiteral("职能部门new"), {"职能部门编号", "职能部门名称", "app部门类别"});
  BulkInsert links(QStringLiteral("上级部门new"), {"职能部门编号", "上级部门编号", "起始日期"});
  for (int i = 0; i < n; ++i) {
    depts.add({deptCode(i), QStringLiteral("第%1物业管理处").arg(i), QStringLiteral("职能部门")});
    if (i > 0) links.add({deptCode(i), deptCode(i <= 6 ? 0 : 1 + i % 6), d.dateParam(QDate(2020, 1, 1))});
  }
  depts.finish();
  links.finish();
}

void exec(const QString& sql) {
  QSqlQuery q(db::Conn());
  if (!q.exec(sql)) fail(sql + QStringLiteral(": ") + q.lastError().text());
}

// Writes a value as quoted SQL text, numbers included: 5 gives '5', a null gives the bare word
// NULL, and a quote inside is doubled, so a'b becomes 'a''b'. Dates take the ISO form, independent
// of the locale.
QString literal(const QVariant& v) {
  if (v.isNull()) return QStringLiteral("NULL");
  QString s = v.metaType().id() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

namespace {
// Counts what the application delivers.
class Deliveries : public QObject {
 public:
  // Installed on the application object, so it sees events bound for the other objects of its
  // thread too. Returning false lets each one go on to its receiver.
  bool eventFilter(QObject*, QEvent*) override {
    ++count;
    return false;
  }
  int count = 0;
};
}  // namespace

// Repeats until one whole pass delivers no event, because handling an event may post more, such as
// a layout that asks for a repaint. It does not wait for timers that are not yet due.
void settle() {
  Deliveries seen;
  QCoreApplication::instance()->installEventFilter(&seen);
  // bounded: a window that keeps posting to itself would otherwise hold the bench here
  for (int pass = 0; pass < 1000; ++pass) {
    seen.count = 0;
    QCoreApplication::sendPostedEvents();
    // Outside a running event loop, objects given to deleteLater() are deleted only when this
    // event type is asked for by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (seen.count == 0) break;
  }
  QCoreApplication::instance()->removeEventFilter(&seen);
}

const char* judgingRule() {
  return "rule: ours <= 1.5 x warm; where warm < 20 ms, ours <= 1.5 x warm + 16.7 ms (one 60 Hz frame)";
}

// Times one run of the command-line client, process start and connection included. When `rows` is
// given, the statement is wrapped in a COUNT(*) and its output read back, so that time is not
// comparable with a plain run. Without it the rows are still written out as text, to the null
// device.
double bareEngineSql(QString sql, const QVariantList& values, const QString& sqliteFile, const PgServer* pg,
                     const QString& pgDb, int* rows) {
  QProcess p;
  if (rows)
    sql = QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(") x");
  else
    p.setStandardOutputFile(QProcess::nullDevice());
  QString script;
  if (!pg) {
    for (int i = 0; i < values.size(); ++i)
      // the shell takes the value as an SQL expression: a quoted literal inside a quoted argument
      script += QStringLiteral(".parameter set ?%1 \"%2\"\n")
                    .arg(i + 1)
                    .arg(literal(values[i]).replace(QLatin1Char('"'), QStringLiteral("\\\"")));
    // The shell knows the parameters by the names set above, so the first plain mark must become
    // ?1, the second ?2 and so on.
    script += numbered(sql, QLatin1Char('?')) + QStringLiteral(";\n");
    p.setProgram(QStringLiteral("/usr/bin/sqlite3"));
    p.setArguments({sqliteFile});
  } else {
    QStringList args;
    for (const QVariant& v : values) args << literal(v);
    // psql gets the values as literals in EXECUTE. Without values the parentheses are left out
    // too, as an empty pair is a syntax error.
    script = QStringLiteral("PREPARE bench AS ") + numbered(sql, QLatin1Char('$')) +
             QStringLiteral(";\nEXECUTE bench") +
             (args.isEmpty() ? QString() : QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')')) +
             QStringLiteral(";\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, which keeps the password out of the argument list and psql
    // from prompting for it.
    env.insert(QStringLiteral("PGPASSWORD"), pg->password);
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral("psql"));
    // -X skips the user's start-up file, while -A and -t leave bare values, so that a count can be
    // read as a number. ON_ERROR_STOP makes a failed statement show in the exit code.
    p.setArguments({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), pg->host,
                    QStringLiteral("-p"), QString::number(pg->port), QStringLiteral("-U"), pg->user,
                    QStringLiteral("-d"), pgDb});
  }
  QElapsedTimer t;
  t.start();
  p.start();
  if (!p.waitForStarted()) fail(QStringLiteral("cannot start ") + p.program());
  p.write(script.toUtf8());
  // The client reads statements until its input ends; without this it would wait for more and the
  // next line would never return.
  p.closeWriteChannel();
  p.waitForFinished(-1);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  const QByteArray err = p.readAllStandardError();
  // Text on the error channel counts as a failure even with exit code 0, so a warning stops the
  // bench as well.
  if (p.exitCode() != 0 || !err.trimmed().isEmpty())
    fail(p.program() + QStringLiteral(": ") + QString::fromLocal8Bit(err));
  if (rows) *rows = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
  return ms;
}

namespace {
// A bound value as the text the warm client hands over, the way the program's driver binds it.
QByteArray boundText(const QVariant& v) {
  // The forms are fixed and do not follow the locale: "2024-03-05" for a date, "2024-03-05
  // 09:07:00.000" for a date with time. A null would come out as empty text, so callers test for
  // null before they use the result.
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate).toUtf8();
  if (v.metaType().id() == QMetaType::QDateTime)
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
  return v.toString().toUtf8();
}
// Bool belongs here so that true is bound to SQLite as 1; as a string it would be the word "true".
bool isInteger(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}
}  // namespace

namespace {
// `texts`: the values as boundText() gives them, kept alive while the statement runs.
void bindAll(sqlite3_stmt* st, const QVariantList& values, const std::vector<QByteArray>& texts) {
  // SQLite numbers its parameters from 1, the list from 0. Types are kept because SQLite does not
  // treat 5 and '5' as equal where no column affinity converts them.
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values[i];
    if (v.isNull())
      sqlite3_bind_null(st, i + 1);
    else if (isInteger(v))
      sqlite3_bind_int64(st, i + 1, v.toLongLong());
    else if (v.metaType().id() == QMetaType::Double)
      sqlite3_bind_double(st, i + 1, v.toDouble());
    else
      sqlite3_bind_text(st, i + 1, texts[size_t(i)].constData(), int(texts[size_t(i)].size()), SQLITE_STATIC);
  }
}
}  // namespace

namespace {
// Returns an open connection that the caller must close with PQfinish(); a failed one ends the
// process. The byte arrays are named locals because the pointer tables refer to their data until
// the call returns, and both tables must stay in step and end in null.
PGconn* connectPg(const PgServer& pg, const QString& db) {
  const QByteArray host = pg.host.toUtf8(), port = QByteArray::number(pg.port), user = pg.user.toUtf8(),
                   password = pg.password.toUtf8(), dbname = db.toUtf8();
  const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
  const char* values[] = {host.constData(),   port.constData(), user.constData(), password.constData(),
                          dbname.constData(), "UTF8",           nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 0);
  if (PQstatus(c) != CONNECTION_OK) fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(c)));
  return c;
}
}  // namespace

// Exactly one of the two handles is set by the constructor, and it decides the path through
// runSql() and sampleSql().
struct WarmClient::Impl {
  sqlite3* lite = nullptr;
  PGconn* pg = nullptr;
  int ways = kBothWays;
  std::vector<int> columns;  // empty: all
  // Stays -1 until a libpq run has read row by row.
  double rowAtATimeMs = -1;
  // the columns of a result of `cols` to read
  std::vector<int> readOf(int cols) const {
    // The result is in ascending order whatever order was asked for, and columns outside the
    // result are dropped: {5, 2, 0} on four columns gives {0, 2}.
    std::vector<int> out;
    for (int c = 0; c < cols; ++c)
      if (columns.empty() || std::find(columns.begin(), columns.end(), c) != columns.end()) out.push_back(c);
    return out;
  }
};

// For SQLite the program's connection must already be open on the same database, since the cache
// size is read from it. The file is opened without the create flag, so a missing one is an error
// and not a new database.
WarmClient::WarmClient(const QString& sqliteFile, const PgServer* pg, const QString& pgDb) : d_(new Impl) {
  if (!pg) {
    if (sqlite3_open_v2(QFile::encodeName(sqliteFile).constData(), &d_->lite, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      fail(QStringLiteral("sqlite3: cannot open ") + sqliteFile);
    // the program's own page cache, whatever it is set to
    QSqlQuery q(db::Conn());
    if (!q.exec(QStringLiteral("PRAGMA cache_size")) || !q.next()) fail(QStringLiteral("cannot read the cache size"));
    // The cache size belongs to a connection, not to the file, so this client would otherwise run
    // with its library's default. The value is passed on as read, since its sign tells pages from
    // kibibytes.
    const QByteArray pragma = "PRAGMA cache_size = " + q.value(0).toString().toUtf8();
    if (sqlite3_exec(d_->lite, pragma.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(QString::fromUtf8(sqlite3_errmsg(d_->lite)));
    return;
  }
  d_->pg = connectPg(*pg, pgDb);
}

WarmClient::~WarmClient() {
  if (d_->lite) sqlite3_close(d_->lite);
  if (d_->pg) PQfinish(d_->pg);
  delete d_;
}

// Asks for each cell as text, which makes SQLite convert numbers, then for its length; the order
// matters because the length is that of the text just made. Returns the row count and adds to
// `bytes`. The statement is left for the caller to finalize.
int stepAll(sqlite3* lite, sqlite3_stmt* st, qsizetype* bytes) {
  int rc, n = 0;
  const int cols = sqlite3_column_count(st);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++n;
    for (int c = 0; c < cols; ++c) {
      sqlite3_column_text(st, c);
      *bytes += sqlite3_column_bytes(st, c);
    }
  }
  if (rc != SQLITE_DONE) fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(lite)));
  return n;
}

// Matters only for libpq; the SQLite path has one way of reading and ignores it.
void WarmClient::useWays(int ways) { d_->ways = ways; }
double WarmClient::lastRowAtATimeMs() const { return d_->rowAtATimeMs; }
// An empty list means every column again. It narrows runSql() only; sampleSql() reads whole rows
// regardless.
void WarmClient::readColumns(std::vector<int> columns) { d_->columns = std::move(columns); }

// The client still owns both handles, and the one of the other engine is null. The counting code
// takes a null pgHandle() as the sign for SQLite.
sqlite3* WarmClient::liteHandle() const { return d_->lite; }
pg_conn* WarmClient::pgHandle() const { return d_->pg; }

// Returns the milliseconds from handing over the SQL to having read the last row. Parameter texts
// and the UTF-8 form of the SQL are made before the clock starts. On PostgreSQL each enabled way
// is timed alone and the faster counts.
double WarmClient::runSql(const QString& sql, const QVariantList& values, int* rows) {
  std::vector<QByteArray> texts;
  texts.reserve(size_t(values.size()));
  for (const QVariant& v : values) texts.push_back(boundText(v));
  qsizetype bytes = 0;  // every text read, so that nothing is skipped
  int n = 0;
  QElapsedTimer t;
  if (d_->lite) {
    const QByteArray text = sql.toUtf8();
    t.start();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d_->lite, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
      fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(d_->lite)));
    bindAll(st, values, texts);
    if (d_->columns.empty()) {
      n = stepAll(d_->lite, st, &bytes);
    } else {
      const std::vector<int> read = d_->readOf(sqlite3_column_count(st));
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++n;
        for (const int c : read) {
          sqlite3_column_text(st, c);
          bytes += sqlite3_column_bytes(st, c);
        }
      }
      if (rc != SQLITE_DONE) fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(d_->lite)));
    }
    sqlite3_finalize(st);
  } else {
    const QByteArray text = numbered(sql, QLatin1Char('$')).toUtf8();
    std::vector<const char*> params;
    for (int i = 0; i < values.size(); ++i)
      params.push_back(values[i].isNull() ? nullptr : texts[size_t(i)].constData());
    // Starts far above any real time, so a way that is switched off cannot win the minimum: 12.0
    // ms for the whole result and 9.5 ms row by row give 9.5.
    double whole = 1e300, oneByOne = 1e300;
    if (d_->ways & kWholeResult) {
      t.start();
      PGresult* r =
          PQexecParams(d_->pg, text.constData(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
      if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(d_->pg)));
      n = PQntuples(r);
      const std::vector<int> read = d_->readOf(PQnfields(r));
      for (int row = 0; row < n; ++row)
        for (const int c : read) {
          PQgetvalue(r, row, c);
          bytes += PQgetlength(r, row, c);
        }
      PQclear(r);
      whole = double(t.nsecsElapsed()) / 1e6;
    }
    if (d_->ways & kRowAtATime) {
      // a row at a time, each read as it arrives
      int single = 0;
      t.start();
      // Single-row mode can be set only after the query is sent and before its first result is
      // fetched.
      if (!PQsendQueryParams(d_->pg, text.constData(), int(params.size()), nullptr, params.data(), nullptr, nullptr,
                             0) ||
          !PQsetSingleRowMode(d_->pg))
        fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(d_->pg)));
      std::vector<int> read;
      // Results must be fetched until null comes back, or the connection stays busy and refuses
      // the next query.
      while (PGresult* part = PQgetResult(d_->pg)) {
        const ExecStatusType status = PQresultStatus(part);
        // Each row arrives as a result of its own. The series closes with an empty result of
        // status PGRES_TUPLES_OK, so a statement without rows gives only that one.
        if (status == PGRES_SINGLE_TUPLE) {
          if (single++ == 0) read = d_->readOf(PQnfields(part));
          for (const int c : read) {
            PQgetvalue(part, 0, c);
            bytes += PQgetlength(part, 0, c);
          }
        } else if (status != PGRES_TUPLES_OK) {
          fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(d_->pg)));
        }
        PQclear(part);
      }
      oneByOne = double(t.nsecsElapsed()) / 1e6;
      d_->rowAtATimeMs = oneByOne;
      if ((d_->ways & kWholeResult) && single != n)
        fail(QStringLiteral("libpq: %1 rows one at a time, %2 at once").arg(single).arg(n));
      n = single;
    }
    if (rows) *rows = n;
    if (bytes < 0) std::printf("%lld\n", qlonglong(bytes));
    return std::min(whole, oneByOne);
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  // The sum of lengths does not go below zero, so nothing is printed; the test makes use of the
  // sum so that the reading above counts for something.
  if (bytes < 0) std::printf("%lld\n", qlonglong(bytes));
  if (rows) *rows = n;
  return ms;
}

// Fetches the asked rows for comparison, untimed. Entry i of the result belongs to wanted[i]; a
// row number outside the result leaves its entry empty, and a number asked twice is filled twice.
// A NULL cell reads as empty text. Row numbers mean the same row between runs only if the
// statement fixes its order.
QList<QStringList> WarmClient::sampleSql(const QString& sql, const QVariantList& values, const QList<int>& wanted) {
  std::vector<QByteArray> texts;
  for (const QVariant& v : values) texts.push_back(boundText(v));
  QList<QStringList> out(wanted.size());
  const auto keep = [&](int row, const QStringList& cells) {
    for (int i = 0; i < wanted.size(); ++i)
      if (wanted[i] == row) out[i] = cells;
  };
  if (d_->lite) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d_->lite, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
      fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(d_->lite)));
    bindAll(st, values, texts);
    const int cols = sqlite3_column_count(st);
    for (int row = 0; sqlite3_step(st) == SQLITE_ROW; ++row) {
      if (!wanted.contains(row)) continue;
      QStringList cells;
      for (int c = 0; c < cols; ++c)
        cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                   sqlite3_column_bytes(st, c));
      keep(row, cells);
    }
    sqlite3_finalize(st);
    return out;
  }
  const QByteArray text = numbered(sql, QLatin1Char('$')).toUtf8();
  std::vector<const char*> params;
  for (int i = 0; i < values.size(); ++i) params.push_back(values[i].isNull() ? nullptr : texts[size_t(i)].constData());
  PGresult* r = PQexecParams(d_->pg, text.constData(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(d_->pg)));
  for (int row : wanted) {
    if (row < 0 || row >= PQntuples(r)) continue;
    QStringList cells;
    for (int c = 0; c < PQnfields(r); ++c) cells << QString::fromUtf8(PQgetvalue(r, row, c), PQgetlength(r, row, c));
    keep(row, cells);
  }
  PQclear(r);
  return out;
}

// Picks up to ten row numbers spread evenly, first and last included: 100 rows give 0, 11, 22 up
// to 99. Few rows make the steps repeat, so repeats are dropped and 3 rows give 0, 1, 2. The
// 64-bit product keeps a huge row count from overflowing.
QList<int> sampleRows(int rows) {
  QList<int> out;
  if (rows <= 0) return out;
  for (int i = 0; i < 10; ++i) {
    const int r = int(qint64(rows - 1) * i / 9);
    if (!out.contains(r)) out << r;
  }
  return out;
}

namespace counted {

namespace {
// Set by runBoth() for the callgrind child only. It holds the start of the dump files' path, to
// which instructions() adds process id and dump number.
constexpr char kCountFile[] = "PACTORA_BENCH_COUNT_FILE";
int dumps = 0;

// The instructions a callgrind dump totals.
quint64 totalsIn(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("no callgrind dump %1").arg(file));
  // The number after the 7 characters of the word and its colon is taken, so "totals: 12345" gives
  // 12345. That holds for a dump with a single event count.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("totals:")) return line.mid(7).trimmed().toULongLong();
  fail(QStringLiteral("no totals in %1").arg(file));
}

// A PostgreSQL server counted by callgrind, as the test cluster starts it with PACTORA_PG_CALLGRIND
// (tests/support/pg_cluster.sh): a backend's counts start again where it runs kZeroServer, and are
// written to <data directory>/../callgrind.out.<backend>.<n> where it runs kDumpServer. What the
// two statements cost the server around the marks is the same for every session.
constexpr char kZeroServer[] = "SELECT pg_conf_load_time()";
constexpr char kDumpServer[] = "SELECT pg_postmaster_start_time()";

// Reads a backend's instruction counts from the files its server writes, so the server's folder
// must be visible on this machine. The constructor finds out by trial whether that works;
// otherwise around() just runs the work.
class ServerCounts {
 public:
  // Asks the server on `c` where its counts go, and whether it writes them.
  explicit ServerCounts(PGconn* c) {
    PGresult* r = PQexec(c, "SHOW data_directory");
    // A server that refuses to name its directory leaves folder_ empty; last() then gives 0 and
    // the server is taken as not counted.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
      folder_ = QString::fromUtf8(PQgetvalue(r, 0, 0)) + QStringLiteral("/..");
    PQclear(r);
    const qint64 pid = PQbackendPID(c);
    // A trial run of both marks: only a server under callgrind writes a new dump, which raises the
    // highest number found. The trial file is removed, as it measures nothing.
    const int before = last(pid);
    exec(c, kZeroServer);
    exec(c, kDumpServer);
    const int after = last(pid);
    counted_ = !folder_.isEmpty() && after > before;
    if (counted_) QFile::remove(fileOf(pid, after));
  }
  bool counted() const { return counted_; }

  // The server's instructions for backend `pid` while `work` runs, `run` sending the marks on its
  // session; 0 where the server is not counted.
  quint64 around(qint64 pid, const std::function<void(const char*)>& run, const std::function<void()>& work) const {
    if (!counted_) {
      work();
      return 0;
    }
    // The order is the measurement: zero the counts, note the last dump, work, then ask for a
    // dump. The marks and the work must go through the same backend, as each backend has counts of
    // its own.
    run(kZeroServer);
    const int before = last(pid);
    work();
    run(kDumpServer);
    const int after = last(pid);
    if (after <= before) fail(QStringLiteral("the server wrote no counts for backend %1").arg(pid));
    const quint64 total = totalsIn(fileOf(pid, after));
    QFile::remove(fileOf(pid, after));  // the server's folder is in memory, often
    return total;
  }

  static void exec(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    // The result can be cleared before the error is reported, because the message is kept by the
    // connection.
    PQclear(r);
    if (!ok) fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(c)));
  }

 private:
  QString fileOf(qint64 pid, int n) const { return folder_ + QStringLiteral("/callgrind.out.%1.%2").arg(pid).arg(n); }
  // the number of the backend's last dump (0: none)
  int last(qint64 pid) const {
    if (folder_.isEmpty()) return 0;
    // The closing dot keeps backend 12 from matching the files of backend 123. Numbers are
    // compared as integers below, since by name 10 would sort before 9.
    const QString prefix = QStringLiteral("callgrind.out.%1.").arg(pid);
    int n = 0;
    for (const QString& name : QDir(folder_).entryList({prefix + QLatin1Char('*')}, QDir::Files))
      n = std::max(n, name.mid(prefix.size()).toInt());
    return n;
  }

  QString folder_;
  bool counted_ = false;
};

// The server named by --pg among `args`, when it is one counted by callgrind.
bool countedServerIn(const QStringList& args) {
  const qsizetype at = args.indexOf(QStringLiteral("--pg"));
  if (at < 0 || at + 1 >= args.size()) return false;
  // Connects to "postgres" because the bench's own database may not exist yet when this is asked.
  PGconn* c = connectPg(parsePgServer(args[at + 1]), QStringLiteral("postgres"));
  const bool counted = ServerCounts(c).counted();
  PQfinish(c);
  return counted;
}
}  // namespace

// Both conditions are needed: under valgrind without the variable there is no known dump path, so
// the bench runs as a timed one.
bool active() { return RUNNING_ON_VALGRIND && !qEnvironmentVariableIsEmpty(kCountFile); }

// Counts only what `work` does in this process. Outside a counted run the work is still done, and
// the result is 0.
quint64 instructions(const std::function<void()>& work) {
  if (!active()) {
    work();
    return 0;
  }
  // runBoth() starts callgrind with instrumentation off, so set-up costs no counting time. Each
  // dump made here must be matched by one step of `dumps`, or the wrong file would be read.
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  work();
  CALLGRIND_DUMP_STATS_AT("count");
  CALLGRIND_STOP_INSTRUMENTATION;
  // callgrind numbers the dumps of a process's output file from 1
  return totalsIn(qEnvironmentVariable(kCountFile) + QLatin1Char('.') +
                  QString::number(QCoreApplication::applicationPid()) + QLatin1Char('.') + QString::number(++dumps));
}

// Returns -1 without --count, which tells main to go on as an ordinary run; otherwise the exit
// status main should return. It needs the application object, from which it takes the arguments.
int runBoth() {
  QStringList args = QCoreApplication::arguments();
  const QString self = args.takeFirst();
  // Taking the flag out also keeps the children, started with the remaining arguments, from
  // starting children again.
  if (!args.removeAll(QStringLiteral("--count"))) return -1;
  // a server under callgrind runs many times slower: the timed run wants one that is not
  int plainStatus = 0;
  if (countedServerIn(args)) {
    std::printf("the server is counted by callgrind: the timed run is left out (time against a server not counted)\n");
  } else {
    QProcess plain;
    plain.setProcessChannelMode(QProcess::ForwardedChannels);
    plain.start(self, args);
    if (!plain.waitForFinished(-1)) fail(QStringLiteral("the bench did not run"));
    // A child that crashed has no usable exit code and counts as status 1.
    plainStatus = plain.exitStatus() == QProcess::NormalExit ? plain.exitCode() : 1;
  }
  std::printf("\ncounted by callgrind (instructions of this process; on PostgreSQL and the server's backend):\n");
  // The child writes to the same output directly, so text still buffered here would appear after
  // the child's.
  std::fflush(stdout);
  QTemporaryDir dir;
  QProcess counted;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kCountFile), dir.filePath(QStringLiteral("callgrind.out")));
  counted.setProcessEnvironment(env);
  counted.setProcessChannelMode(QProcess::ForwardedChannels);
  // a bench that times in a child process of its own has it counted too; the command-line clients
  // are not
  counted.start(
      QStringLiteral("valgrind"),
      QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("-q"), QStringLiteral("--instr-atstart=no"),
                  QStringLiteral("--trace-children=yes"),
                  QStringLiteral("--trace-children-skip=*/sqlite3,*/psql,*/valgrind"),
                  QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("callgrind.out.%p")), self} +
          args);
  if (!counted.waitForFinished(-1)) fail(QStringLiteral("valgrind did not run"));
  const int countedStatus = counted.exitStatus() == QProcess::NormalExit ? counted.exitCode() : 1;
  // The worse status wins: a timed run that ends with 0 and a counted one with 2 give 2.
  return std::max(plainStatus, countedStatus);
}

void heading() { std::printf("%-36s %13s %13s %7s  %s\n", "case", "ours instr", "warm instr", "ratio", "load"); }

// Counts work done on the program's connection. The warm client serves only to tell the engine and
// to probe whether the server is counted; process id and marks come from db::Conn(), whose backend
// does the work.
Sides oursOnConn(WarmClient& client, const std::function<void()>& work) {
  Sides out;
  PGconn* pg = client.pgHandle();
  if (!pg) {
    out.client = instructions(work);
    return out;
  }
  const ServerCounts server(pg);
  QSqlQuery q(db::Conn());
  if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next())
    fail(QStringLiteral("no backend: ") + q.lastError().text());
  const qint64 pid = q.value(0).toLongLong();
  const auto mark = [](const char* sql) {
    QSqlQuery m(db::Conn());
    if (!m.exec(QString::fromLatin1(sql))) fail(m.lastError().text());
  };
  // The client's count sits inside the server's, so what this process spends on sending the marks
  // is not counted as work.
  out.server = server.around(pid, mark, [&] { out.client = instructions(work); });
  out.serverMissing = !server.counted();
  return out;
}

// The same measurement for work on the warm client's own session, so marks and process id are
// taken from its libpq connection.
Sides onClient(WarmClient& client, const std::function<void()>& work) {
  Sides out;
  PGconn* pg = client.pgHandle();
  if (!pg) {
    out.client = instructions(work);
    return out;
  }
  const ServerCounts server(pg);
  out.server = server.around(
      PQbackendPID(pg), [pg](const char* mark) { ServerCounts::exec(pg, mark); },
      [&] { out.client = instructions(work); });
  out.serverMissing = !server.counted();
  return out;
}

// Returns whether the case is within its goal. With a goal of 1.2, 130 M against 100 M is a ratio
// of 1.3 and is marked "!". A warm total under `small` passes whatever the ratio, but a missing
// server count fails even then, as half the work would be left out.
bool report(const QString& name, double goal, const Sides& ours, const Sides& warm, quint64 small) {
  const bool serverMissing = ours.serverMissing || warm.serverMissing;
  const double ratio = double(ours.total()) / double(warm.total());
  const bool isSmall = warm.total() < small;
  const bool within = !serverMissing && (isSmall || ratio <= goal);
  QString note = isSmall ? QStringLiteral("  (small: not judged by instructions)") : QString();
  if (!serverMissing && (ours.server || warm.server))
    note += QStringLiteral("  (client %1 / %2, server %3 / %4)")
                .arg(millions(ours.client), millions(warm.client), millions(ours.server), millions(warm.server));
  if (serverMissing)
    note += QStringLiteral(
        "  (client only: the server is not counted, so not met; start it counted with "
        "PACTORA_PG_CALLGRIND=1 tests/support/pg_cluster.sh)");
  std::printf("%-36s %13s %13s %6.2fx%s  %s%s\n", qPrintable(name), qPrintable(millions(ours.total())),
              qPrintable(millions(warm.total())), ratio, within ? " " : "!", qPrintable(machineLoad()),
              qPrintable(note));
  std::fflush(stdout);
  return within;
}

// Each side is counted over a single run, so the caller should have run both once before, as the
// statistics bench does; otherwise first-time work is counted too.
bool judge(const QString& name, double goal, const std::function<void()>& ours, WarmClient& client, const QString& sql,
           const QVariantList& values) {
  const Sides o = oursOnConn(client, ours);
  // libpq's two ways each counted alone, the fewer (client and server) counting
  Sides w;
  bool first = true;
  for (const int way : client.pgHandle() ? std::vector<int>{WarmClient::kWholeResult, WarmClient::kRowAtATime}
                                         : std::vector<int>{WarmClient::kBothWays}) {
    client.useWays(way);
    const Sides one = onClient(client, [&] { client.runSql(sql, values); });
    // The first result is taken unconditionally, because the totals of an untouched Sides are no
    // measurement to compare with.
    if (first || one.total() < w.total()) w = one;
    first = false;
  }
  // Restores the default, so that later runs on this client read both ways again.
  client.useWays(WarmClient::kBothWays);
  return report(name, goal, o, w);
}

// The C locale keeps the decimal point whatever default BenchApp has set: 12345678 gives "12.3 M".
QString millions(quint64 instructions) { return QLocale::c().toString(double(instructions) / 1e6, 'f', 1) + " M"; }

}  // namespace counted

// The first three fields of the Linux file are the load averages over 1, 5 and 15 minutes. Where
// it cannot be opened, the report says so and the bench goes on.
QString machineLoad() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("load unknown");
  const QList<QByteArray> parts = f.readAll().split(' ');
  return QStringLiteral("load %1 %2 %3")
      .arg(QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1)),
           QString::fromLatin1(parts.value(2)));
}

}  // namespace benchdb
