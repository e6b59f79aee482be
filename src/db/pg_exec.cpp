#include "db/pg_exec.h"

#include <libpq-fe.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "db/pg_rows.h"
#include "db/wait_hook.h"
#include "platform/socket_wait.h"

namespace db::pg {
namespace {

using namespace type;

// The values as libpq takes them: text (bytes in binary), each with the type the driver's
// literal would have had; 0 lets the server take the type from where the value stands, as it
// does for a quoted literal.
struct Params {
  std::vector<QByteArray> data;
  std::vector<const char*> values;
  std::vector<Oid> types;
  std::vector<int> lengths;
  std::vector<int> formats;

  void add(const QByteArray& bytes, Oid type, bool binary = false) {
    data.push_back(bytes);
    types.push_back(type);
    formats.push_back(binary ? 1 : 0);
  }
  void addNull() { add(QByteArray(), 0); }
  // pointers only once every value is in place (the vector moves while it grows)
  void seal() {
    values.clear();
    lengths.clear();
    for (const QByteArray& b : data) {
      values.push_back(b.isNull() ? nullptr : b.constData());
      lengths.push_back(int(b.size()));
    }
  }
};

// yyyy-MM-dd of a day of the years 1 to 9999, as Qt::ISODate writes it
QByteArray isoDay(QDate d) {
  char text[10];
  int y = d.year();
  for (int i = 3; i >= 0; --i, y /= 10) text[i] = char('0' + y % 10);
  text[4] = text[7] = '-';
  text[5] = char('0' + d.month() / 10);
  text[6] = char('0' + d.month() % 10);
  text[8] = char('0' + d.day() / 10);
  text[9] = char('0' + d.day() % 10);
  return QByteArray(text, 10);
}

// The desk's wall clock, with no zone: the columns hold wall-clock time, and the server takes it
// as it stands. A moment sent as UTC is converted back by the session's zone, which the desk's
// own rules need not match (a leap-second zone counts 27 s more since 1970 than the server's).
QString wallClockText(const QDateTime& t) { return QLocale::c().toString(t.toLocalTime(), u"yyyy-MM-ddThh:mm:ss.zzz"); }

bool addValue(Params& p, const QVariant& v) {
  if (v.isNull()) {
    p.addNull();
    return true;
  }
  switch (v.metaType().id()) {
    case QMetaType::QString: {
      QByteArray t = v.toString().remove(QChar(0)).toUtf8();  // as bound: no NUL
      if (t.isNull()) t = QByteArray("");
      p.add(t, 0);
      return true;
    }
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      if (!d.isValid())
        p.addNull();
      else if (d.year() >= 1 && d.year() <= 9999)
        p.add(isoDay(d), 0);
      else
        p.add(d.toString(Qt::ISODate).toLatin1(), 0);
      return true;
    }
    case QMetaType::QTime: {
      const QTime t = v.toTime();
      if (!t.isValid())
        p.addNull();
      else
        p.add(t.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1(), 0);
      return true;
    }
    case QMetaType::QDateTime: {
      const QDateTime t = v.toDateTime();
      if (!t.isValid())
        p.addNull();
      else
        p.add(wallClockText(t).toLatin1(), kTimestamp);
      return true;
    }
    case QMetaType::Bool:
      p.add(v.toBool() ? QByteArray("t") : QByteArray("f"), kBool);
      return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong: {
      const qlonglong n = v.toLongLong();
      const bool small = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
      p.add(QByteArray::number(n), small ? kInt4 : kInt8);
      return true;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong n = v.toULongLong();
      p.add(QByteArray::number(n), n <= qulonglong(std::numeric_limits<int>::max())         ? kInt4
                                   : n <= qulonglong(std::numeric_limits<qlonglong>::max()) ? kInt8
                                                                                            : kNumeric);
      return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (!qIsFinite(d)) return false;  // the driver's own words for them
      p.add(v.toString().toLatin1(), kNumeric);
      return true;
    }
    case QMetaType::QByteArray: {
      QByteArray b = v.toByteArray();
      if (b.isNull()) b = QByteArray("");
      p.add(b, kBytea, true);
      return true;
    }
    default:
      return false;
  }
}

// How long an answer may take before the window layer's wait shows: an ordinary save is over by then.
constexpr std::chrono::milliseconds kQuiet{300};

// The sessions of this thread whose statement is waiting for its answer (a timer may try another
// meanwhile, which libpq must not be handed).
std::vector<const PGconn*>& awaited() {
  thread_local std::vector<const PGconn*> sessions;
  return sessions;
}

struct Awaiting {
  explicit Awaiting(const PGconn* c) : conn(c) { awaited().push_back(c); }
  ~Awaiting() { awaited().erase(std::find(awaited().begin(), awaited().end(), conn)); }
  Awaiting(const Awaiting&) = delete;
  Awaiting& operator=(const Awaiting&) = delete;
  const PGconn* conn;
};

// Until the answer can be read without blocking. A statement of a save (in a transaction) whose
// answer is not there after a moment, as when it waits for another session's lock, waits through
// the window layer with the event loop running; any other blocks on the socket as libpq would.
void awaitAnswer(PGconn* conn, bool save) {
  const auto quietUntil = std::chrono::steady_clock::now() + kQuiet;
  while (PQisBusy(conn)) {
    // a broken session: PQgetResult says so
    if (!PQconsumeInput(conn) || !PQisBusy(conn)) return;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(quietUntil - std::chrono::steady_clock::now()).count();
    if (!save || left > 0) {
      SocketWait::readable(PQsocket(conn), save ? int(left) : -1);
      continue;
    }
    waitUntil(Wait{QStringLiteral("正在保存，请稍候…"), PQsocket(conn), 200,
                   [conn] { return !PQconsumeInput(conn) || !PQisBusy(conn); }});
  }
}

// The answer to the statement just sent, read as PQexec reads it: the last result, or the first
// error.
PGresult* answerOf(PGconn* conn, bool save) {
  const Awaiting mark(conn);
  PGresult* kept = nullptr;
  while (true) {
    awaitAnswer(conn, save);
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
      PQclear(r);
    } else {
      PQclear(kept);
      kept = r;
    }
    if (PQstatus(conn) == CONNECTION_BAD) break;
  }
  return kept;
}

// A failed statement's error as the driver makes it: libpq's text with the SQLSTATE, and a
// connection error when the session is broken.
QSqlError errorOf(PGconn* conn, const PGresult* r, const QString& driverText, QSqlError::ErrorType type) {
  const QString code = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
  QString text = QString::fromUtf8(PQerrorMessage(conn));
  if (!code.isEmpty()) text += QStringLiteral("(%1)").arg(code);
  return QSqlError(driverText, text, PQstatus(conn) == CONNECTION_BAD ? QSqlError::ConnectionError : type, code);
}

// The whole result of one statement, read as the driver reads its own.
class Result final : public QSqlResult {
 public:
  explicit Result(const QSqlDriver* driver) : QSqlResult(driver) {}
  ~Result() override { PQclear(result_); }

  // `statement`: the text as the caller wrote it, for lastQuery()
  bool run(PGconn* conn, const QString& statement, const QByteArray& sql, Params& p, bool forwardOnly) {
    setForwardOnly(forwardOnly);
    setNumericalPrecisionPolicy(QSql::HighPrecision);
    setQuery(statement);
    p.seal();
    const bool save = PQtransactionStatus(conn) != PQTRANS_IDLE;
    result_ = PQsendQueryParams(conn, sql.constData(), int(p.values.size()), p.types.data(), p.values.data(),
                                p.lengths.data(), p.formats.data(), 0)
                  ? answerOf(conn, save)
                  : nullptr;
    const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      setLastError(errorOf(conn, result_, QStringLiteral("QPSQL: Unable to create query"), QSqlError::StatementError));
      PQclear(result_);
      result_ = nullptr;
      setActive(false);
      return false;
    }
    const bool select = status == PGRES_TUPLES_OK;
    setSelect(select);
    setActive(true);
    setAt(QSql::BeforeFirstRow);
    rows_ = select ? PQntuples(result_) : 0;
    columns_ = select ? PQnfields(result_) : 0;
    kinds_ = Columns::of(result_);
    for (int i = 0; i < columns_; ++i)
      record_.append(QSqlField(QString::fromUtf8(PQfname(result_, i)), metaTypeOf(kinds_.kind(i))));
    return true;
  }

  const PGresult* result() const { return result_; }
  // The result, the caller's from now on; the query then has no rows.
  PGresult* take() {
    rows_ = columns_ = 0;
    return std::exchange(result_, nullptr);
  }

 protected:
  QVariant data(int i) override {
    if (!result_ || i < 0 || i >= columns_ || at() < 0) return {};
    return valueOf(kinds_.at(result_, at(), i), kinds_.kind(i), numericalPrecisionPolicy() == QSql::HighPrecision);
  }
  bool isNull(int i) override { return !result_ || at() < 0 || PQgetisnull(result_, at(), i); }
  bool reset(const QString&) override { return false; }  // only run() runs a statement
  bool fetch(int i) override {
    if (!isActive() || !isSelect() || i < 0 || i >= rows_) return false;
    setAt(i);
    return true;
  }
  bool fetchFirst() override { return fetch(0); }
  bool fetchLast() override { return fetch(rows_ - 1); }
  int size() override { return isSelect() && !isForwardOnly() ? rows_ : -1; }
  int numRowsAffected() override {
    if (!result_) return -1;
    return QByteArray(PQcmdTuples(result_)).toInt();
  }
  QSqlRecord record() const override { return isActive() && isSelect() ? record_ : QSqlRecord(); }
  void detachFromResultSet() override {
    // a finished statement keeps no rows (a transaction holds its statements until it ends)
    PQclear(result_);
    result_ = nullptr;
    rows_ = 0;
  }

 private:
  PGresult* result_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
  Columns kinds_;
  QSqlRecord record_;
};

}  // namespace

namespace {

PGconn* sessionOf(const QSqlDriver* driver) {
  if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL || !driver->isOpen()) return nullptr;
  const QVariant h = driver->handle();
  // the driver registers it under the name of libpq's struct
  if (!h.isValid() || (std::strcmp(h.typeName(), "PGconn*") != 0 && std::strcmp(h.typeName(), "pg_conn*") != 0))
    return nullptr;
  return *static_cast<PGconn* const*>(h.constData());
}

}  // namespace

bool anyAwaitingAnswer() { return !awaited().empty(); }

bool awaitingAnswer(const QSqlDriver* driver) {
  if (awaited().empty()) return false;
  const PGconn* conn = sessionOf(driver);
  return conn && std::find(awaited().begin(), awaited().end(), conn) != awaited().end();
}

PGconn* idleSession(const QSqlDriver* driver) {
  PGconn* conn = sessionOf(driver);
  if (!conn || PQstatus(conn) != CONNECTION_OK) return nullptr;
  const PGTransactionStatusType t = PQtransactionStatus(conn);
  // ACTIVE: the driver is still receiving a forward-only read, which libpq would drop
  return t == PQTRANS_IDLE || t == PQTRANS_INTRANS || t == PQTRANS_INERROR ? conn : nullptr;
}

namespace {

// The statement with each ? mark outside quotes replaced by mark(n), n from 1.
template <typename Mark>
std::optional<QByteArray> replaceMarks(const QString& sql, const Mark& mark) {
  const QByteArray in = sql.toUtf8();
  QByteArray out;
  out.reserve(in.size() + 16);
  int n = 0;
  char quote = 0;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char ch = in[i];
    if (quote) {
      if (ch == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (ch == '\'' || ch == '"') {
      if (ch == '\'' && i > 0 && (in[i - 1] == 'E' || in[i - 1] == 'e')) return std::nullopt;
      quote = ch;
    } else if (ch == '$' || (ch == '-' && i + 1 < in.size() && in[i + 1] == '-') ||
               (ch == '/' && i + 1 < in.size() && in[i + 1] == '*')) {
      return std::nullopt;
    } else if (ch == '?') {
      if (!mark(++n, out)) return std::nullopt;
      continue;
    }
    out += ch;
  }
  if (quote) return std::nullopt;
  return out;
}

}  // namespace

std::optional<QByteArray> numbered(const QString& sql) {
  // a session sends the same few statements again and again: each is read once
  static thread_local QHash<QString, std::optional<QByteArray>> seen;
  if (const auto it = seen.constFind(sql); it != seen.cend()) return *it;
  if (seen.size() >= 512) seen.clear();
  return *seen.insert(sql, replaceMarks(sql, [](int n, QByteArray& out) {
                        out += '$' + QByteArray::number(n);
                        return true;
                      }));
}

std::optional<QByteArray> withLiterals(const QString& sql, const std::vector<QByteArray>& literals) {
  int marks = 0;
  std::optional<QByteArray> out = replaceMarks(sql, [&](int n, QByteArray& text) {
    if (n > int(literals.size())) return false;
    marks = n;
    // apart from what stands around it
    text += ' ' + literals[size_t(n - 1)] + ' ';
    return true;
  });
  if (marks != int(literals.size())) return std::nullopt;
  return out;
}

std::optional<QSqlQuery> execBound(const QSqlDriver* driver, const QString& sql, const QVariantList& values,
                                   bool forwardOnly) {
  PGconn* conn = idleSession(driver);
  if (!conn) return std::nullopt;
  const std::optional<QByteArray> text = numbered(sql);
  if (!text) return std::nullopt;
  Params p;
  for (const QVariant& v : values)
    if (!addValue(p, v)) return std::nullopt;
  auto* r = new Result(driver);
  QSqlQuery q(r);  // owns it
  r->run(conn, sql, *text, p, forwardOnly);
  return q;
}

std::optional<bool> commit(const QSqlDriver* driver, QSqlError* error) {
  PGconn* conn = idleSession(driver);
  if (!conn) return std::nullopt;
  // a simple query, as the driver sends it
  PGresult* r = PQsendQuery(conn, "COMMIT") ? answerOf(conn, true) : nullptr;
  // a transaction that a failed statement aborted answers its COMMIT with ROLLBACK
  const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK && std::strcmp(PQcmdStatus(r), "ROLLBACK") != 0;
  if (!ok) *error = errorOf(conn, r, QStringLiteral("Could not commit transaction"), QSqlError::TransactionError);
  PQclear(r);
  return ok;
}

bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values) {
  if (std::optional<QSqlQuery> sent = execBound(q.driver(), sql, values, q.isForwardOnly())) {
    q = std::move(*sent);
    return q.isActive();
  }
  if (!q.prepare(sql)) return false;
  for (const QVariant& v : values) q.addBindValue(driverValue(q.driver(), v));
  return q.exec();
}

QVariant driverValue(const QSqlDriver* driver, const QVariant& v) {
  if (v.typeId() != QMetaType::QDateTime || !driver || driver->dbmsType() != QSqlDriver::PostgreSQL) return v;
  const QDateTime t = v.toDateTime();
  return t.isValid() ? QVariant(wallClockText(t)) : v;
}

namespace {

// The type of a value as its literal names it, where the server is not to take it from the context.
QByteArray castOf(Oid type) {
  switch (type) {
    case kBool:
      return "::bool";
    case kInt4:
      return "::int4";
    case kInt8:
      return "::int8";
    case kNumeric:
      return "::numeric";
    case kTimestamp:
      return "::timestamp";
    default:
      return {};
  }
}

// The kinds of a statement's columns, from its description on the session, kept per session (its
// server process) and statement.
struct Described {
  PGconn* conn;
  int backend;
  QByteArray sql;
  Columns columns;
};
thread_local std::vector<Described> described;

const Columns* columnsOf(PGconn* conn, const QByteArray& sql, const Params& p) {
  const int backend = PQbackendPID(conn);
  for (const Described& d : described)
    if (d.conn == conn && d.backend == backend && d.sql == sql) return &d.columns;
  PGresult* r = PQprepare(conn, "", sql.constData(), int(p.types.size()), p.types.data());
  const bool prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!prepared) return nullptr;
  r = PQdescribePrepared(conn, "");
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    PQclear(r);
    return nullptr;
  }
  Columns columns = Columns::of(r);
  PQclear(r);
  if (described.size() >= 32) described.erase(described.begin());
  described.push_back({conn, backend, sql, std::move(columns)});
  return &described.back().columns;
}

}  // namespace

bool copyOut(const QSqlDriver* driver, const QString& sql, const QVariantList& values,
             const std::function<void(const Columns& columns)>& begin,
             const std::function<bool(char* line, int size)>& line) {
  PGconn* conn = idleSession(driver);
  if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
  const std::optional<QByteArray> text = numbered(sql);
  if (!text) return false;
  Params p;
  for (const QVariant& v : values)
    if (!addValue(p, v)) return false;
  const Columns* columns = columnsOf(conn, *text, p);
  if (!columns) return false;
  // the values as literals of libpq's escaping, typed as they would have been bound
  std::vector<QByteArray> literals;
  literals.reserve(p.data.size());
  for (size_t i = 0; i < p.data.size(); ++i) {
    if (p.data[i].isNull()) {
      literals.emplace_back("NULL");
      continue;
    }
    if (p.formats[i] != 0) return false;  // bytes go bound only
    char* e = PQescapeLiteral(conn, p.data[i].constData(), size_t(p.data[i].size()));
    if (!e) return false;
    literals.emplace_back(QByteArray(e) + castOf(p.types[i]));
    PQfreemem(e);
  }
  const std::optional<QByteArray> inlined = withLiterals(sql, literals);
  if (!inlined) return false;
  if (!PQsendQuery(conn, ("COPY (" + *inlined + ") TO STDOUT").constData())) return false;
  PGresult* r = PQgetResult(conn);
  const bool copying = r && PQresultStatus(r) == PGRES_COPY_OUT;
  bool failed = !copying || PQnfields(r) != columns->size();
  PQclear(r);
  if (!failed) begin(*columns);
  char* data = nullptr;
  int size = 0;
  while (copying && (size = PQgetCopyData(conn, &data, 0)) > 0) {
    if (!failed) failed = !line(data, size);
    PQfreemem(data);
  }
  // every result is read, so that the session is idle again
  while (PGresult* end = PQgetResult(conn)) {
    if (PQresultStatus(end) != PGRES_COMMAND_OK) failed = true;
    PQclear(end);
  }
  if (size == -2) failed = true;
  // a description that no longer fits is taken again next time
  if (failed) std::erase_if(described, [&](const Described& d) { return d.sql == *text; });
  return !failed;
}

bool sentHere(const QSqlQuery& q) { return dynamic_cast<const Result*>(q.result()) != nullptr; }

const PGresult* resultOf(const QSqlQuery& q) {
  const auto* r = dynamic_cast<const Result*>(q.result());
  return r ? r->result() : nullptr;
}

PGresult* takeResult(QSqlQuery& q) {
  auto* r = dynamic_cast<Result*>(const_cast<QSqlResult*>(q.result()));
  return r ? r->take() : nullptr;
}

}  // namespace db::pg
