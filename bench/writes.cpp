// Times three writes through their modules: a receipt booking (ReceiptBooking::recordWithoutPrint,
// what the receipt window's 确定 books), a payment save (FormGeneration::generate) and a new
// contract with an automatic number (ContractNumbering::insertContract, the record editor's save
// of a new contract). Each is judged against a warm client of the engine's C library in this
// process running the same statements with the same bound values in one transaction.
//
//   writes [--runs N] [--contracts N] [--pg host:port:user:password]
//
// The statements are taken from the engine's library under the program's driver (sqlite3's
// statement trace, libpq's protocol trace) in a run of the module whose work is undone just
// before its COMMIT; the warm client then runs them, COMMIT included, on the same rows and must
// read and write as many rows per statement as the module did. The module's timed run books an
// equal set of fresh rows. On PostgreSQL the trace also counts the round trips per statement.
// Each figure is the median of --runs runs (30 by default), the best printed beside it. Exit status
// 2 when a write's median takes more than 1.3 times the warm client's; with --count, or more than
// 1.3 times its instructions in the counted run (benchdb::counted).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "db/connection.h"
#include "db/pg_exec.h"
#include "payments/form_generation.h"
#include "platform/prompt.h"
#include "platform/time_zone.h"
#include "receipts/receipt_booking.h"
#include "shell/login_context.h"
#include "support/bench_db.h"

namespace {

using namespace benchdb;

constexpr double kGoal = 1.3;

struct Options {
  int runs = 30;
  int contracts = 10000;
  QString pg;
};

// One statement as the module's driver sent it, with its values.
struct Bound {
  enum class Kind { Null, Int, Real, Text, Blob } kind = Kind::Null;
  QByteArray bytes;  // the text (PostgreSQL: as sent), or the blob
  Oid type = 0;      // PostgreSQL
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

// --- SQLite: the statement trace of the driver's connection ---------------------------------

bool isRowWrite(const char* sql) {
  while (*sql == ' ' || *sql == '\n' || *sql == '(') ++sql;
  for (const char* w : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
    if (qstrnicmp(sql, w, uint(std::strlen(w))) == 0) return true;
  return false;
}

// What a statement read or wrote, counted alike for the module and the warm client.
qint64 liteRows(sqlite3* lite, sqlite3_stmt* st, qint64 returned) {
  if (sqlite3_column_count(st) > 0) return returned;
  return isRowWrite(sqlite3_sql(st)) ? sqlite3_changes(lite) : 0;
}

// The bound values: where the statement has a placeholder, its expanded text has the literal.
std::vector<Bound> liteValues(const char* o, const char* e) {
  std::vector<Bound> out;
  bool quoted = false;
  while (*o) {
    const char c = *o;
    const bool mark =
        !quoted && (c == '?' || ((c == ':' || c == '@' || c == '$') && (std::isalnum(uchar(o[1])) || o[1] == '_')));
    if (!mark) {
      if (c == '\'') quoted = !quoted;
      if (*e != c) fail(QStringLiteral("sqlite3 trace: the expanded statement differs"));
      ++o, ++e;
      continue;
    }
    ++o;
    while (std::isalnum(uchar(*o)) || *o == '_') ++o;
    Bound b;
    if (qstrncmp(e, "NULL", 4) == 0) {
      e += 4;
    } else if (*e == '\'') {
      b.kind = Bound::Kind::Text;
      for (++e; *e; ++e) {
        if (*e == '\'') {
          if (e[1] != '\'') break;
          ++e;
        }
        b.bytes += *e;
      }
      ++e;
    } else if ((*e == 'x' || *e == 'X') && e[1] == '\'') {
      b.kind = Bound::Kind::Blob;
      const char* end = std::strchr(e + 2, '\'');
      b.bytes = QByteArray::fromHex(QByteArray(e + 2, end - e - 2));
      e = end + 1;
    } else {
      const char* start = e;
      while (std::isdigit(uchar(*e)) || *e == '-' || *e == '+' || *e == '.' || *e == 'e' || *e == 'E') ++e;
      b.bytes = QByteArray(start, e - start);
      b.kind = b.bytes.contains('.') || b.bytes.contains('e') ? Bound::Kind::Real : Bound::Kind::Int;
    }
    out.push_back(b);
  }
  return out;
}

struct LiteCapture {
  sqlite3* lite = nullptr;
  Trace* trace = nullptr;
  bool on = false;
  std::unordered_map<sqlite3_stmt*, size_t> at;
};

int liteTraced(unsigned type, void* context, void* p, void* x) {
  auto* c = static_cast<LiteCapture*>(context);
  if (!c->on) return 0;
  auto* st = static_cast<sqlite3_stmt*>(p);
  auto& list = c->trace->statements;
  if (type == SQLITE_TRACE_STMT) {
    const char* text = static_cast<const char*>(x);
    if (text && text[0] == '-' && text[1] == '-') return 0;  // a trigger's
    Sent s;
    s.sql = sqlite3_sql(st);
    char* expanded = sqlite3_expanded_sql(st);
    if (!expanded) fail(QStringLiteral("sqlite3 trace: no expanded statement"));
    s.values = liteValues(s.sql.constData(), expanded);
    sqlite3_free(expanded);
    c->at[st] = list.size();
    list.push_back(std::move(s));
  } else if (const auto it = c->at.find(st); it != c->at.end()) {
    if (type == SQLITE_TRACE_ROW)
      ++list[it->second].rows;
    else if (type == SQLITE_TRACE_PROFILE)
      list[it->second].rows = liteRows(c->lite, st, list[it->second].rows);
  }
  return 0;
}

sqlite3* liteOf(const QSqlDatabase& conn) {
  const QVariant h = conn.driver()->handle();
  if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3*") != 0) fail(QStringLiteral("no sqlite3 handle"));
  return *static_cast<sqlite3* const*>(h.constData());
}

// --- PostgreSQL: libpq's protocol trace of the driver's session -----------------------------

// Reads libpq's trace (no time stamps): one message a line, "F" or "B", its length, its name and
// its fields. Strings stand in double quotes as they are; values of Bind and DataRow in single
// quotes, unprintable bytes as \xNN.
class TraceReader {
 public:
  explicit TraceReader(QByteArray text) : t_(std::move(text)) {}

  Trace read() {
    Trace out;
    // statements sent whose CommandComplete is still to come (kIgnored: PREPARE, DEALLOCATE)
    std::vector<size_t> waiting;
    Sent pending;
    while (nextMessage()) {
      if (from_ == 'F' && name_ == "Parse") {
        pending = Sent{};
        readString();  // the statement's name: unnamed
        pending.sql = readStringOfParse();
        const int n = readInt();
        for (int i = 0; i < n; ++i) pending.values.push_back(Bound{Bound::Kind::Text, {}, Oid(readInt()), 0});
      } else if (from_ == 'F' && name_ == "Bind") {
        readString();
        readString();
        const int formats = readInt();
        std::vector<int> f;
        for (int i = 0; i < formats; ++i) f.push_back(readInt());
        const int n = readInt();
        if (n != int(pending.values.size())) fail(QStringLiteral("libpq trace: Bind does not match Parse"));
        for (int i = 0; i < n; ++i) {
          Bound& b = pending.values[size_t(i)];
          b.format = formats == 1 ? f[0] : formats > 1 ? f[size_t(i)] : 0;
          const int len = readInt();
          if (len < 0) {
            b.kind = Bound::Kind::Null;
          } else {
            b.bytes = readChars(len);
          }
        }
        waiting.push_back(out.statements.size());
        out.statements.push_back(pending);
      } else if (from_ == 'F' && name_ == "Query") {
        ++out.roundTrips;
        const QByteArray sql = readStringOfLength(length_ - 4 - 1);
        // the driver's own way with a bound statement, PREPARE, EXECUTE and later DEALLOCATE,
        // is one statement with its values for a bare client
        static const QRegularExpression prepare(QStringLiteral("^PREPARE (\\w+) AS (.*)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression execute(QStringLiteral("^EXECUTE (\\w+) \\((.*)\\)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
        const QString text = QString::fromUtf8(sql);
        if (const QRegularExpressionMatch m = prepare.match(text); m.hasMatch()) {
          prepared_[m.captured(1)] = m.captured(2).toUtf8();
          waiting.push_back(kIgnored);
          continue;
        }
        if (sql.startsWith("DEALLOCATE ")) {
          waiting.push_back(kIgnored);
          continue;
        }
        Sent s;
        if (const QRegularExpressionMatch m = execute.match(text); m.hasMatch()) {
          if (!prepared_.contains(m.captured(1))) fail(QStringLiteral("libpq trace: EXECUTE of no PREPARE"));
          s.sql = prepared_[m.captured(1)];
          s.values = literals(m.captured(2).toUtf8());
        } else {
          s.simple = true;
          s.sql = sql;
        }
        waiting.push_back(out.statements.size());
        out.statements.push_back(s);
      } else if (from_ == 'F' && name_ == "Sync") {
        ++out.roundTrips;
      } else if (from_ == 'B' && (name_ == "CommandComplete" || name_ == "ErrorResponse")) {
        if (waiting.empty()) fail(QStringLiteral("libpq trace: an answer to no statement"));
        const size_t index = waiting.front();
        waiting.erase(waiting.begin());
        if (index == kIgnored) continue;
        Sent& s = out.statements[index];
        if (name_ == "ErrorResponse") fail(QStringLiteral("libpq trace: the module's statement failed: ") + s.sql);
        const QByteArray tag = readStringOfLength(length_ - 4 - 1);
        s.rows = tag.mid(tag.lastIndexOf(' ') + 1).toLongLong();
      }
    }
    return out;
  }

 private:
  static constexpr size_t kIgnored = size_t(-1);

  // The driver's literals of an EXECUTE: NULL, 'text' (quotes doubled) or a bare number.
  static std::vector<Bound> literals(const QByteArray& list) {
    std::vector<Bound> out;
    qsizetype i = 0;
    while (i < list.size()) {
      while (i < list.size() && (list[i] == ' ' || list[i] == ',')) ++i;
      if (i >= list.size()) break;
      Bound b;
      if (list[i] == '\'') {
        b.kind = Bound::Kind::Text;
        b.bytes = "";
        for (++i; i < list.size(); ++i) {
          if (list[i] == '\'') {
            if (i + 1 >= list.size() || list[i + 1] != '\'') break;
            ++i;
          }
          b.bytes += list[i];
        }
        ++i;
      } else {
        const qsizetype start = i;
        while (i < list.size() && list[i] != ',') ++i;
        const QByteArray token = list.mid(start, i - start).trimmed();
        if (token != "NULL") {
          b.kind = Bound::Kind::Text;
          b.bytes = token;
        }
      }
      out.push_back(b);
    }
    return out;
  }

  // Moves to the next message line; false at the end.
  bool nextMessage() {
    while (at_ < t_.size()) {
      const qsizetype start = at_;
      const qsizetype end = t_.indexOf('\n', start);
      at_ = end < 0 ? t_.size() : end + 1;
      // "F\t12\tBind\t …": a message starts a line; anything else continues the one before
      if ((t_[start] != 'F' && t_[start] != 'B') || start + 1 >= t_.size() || t_[start + 1] != '\t') continue;
      const qsizetype tab2 = t_.indexOf('\t', start + 2);
      if (tab2 < 0) continue;
      bool ok = false;
      length_ = t_.mid(start + 2, tab2 - start - 2).toInt(&ok);
      if (!ok) continue;
      qsizetype nameEnd = tab2 + 1;
      while (nameEnd < t_.size() && t_[nameEnd] != '\t' && t_[nameEnd] != '\n') ++nameEnd;
      from_ = t_[start];
      name_ = t_.mid(tab2 + 1, nameEnd - tab2 - 1);
      at_ = nameEnd < t_.size() && t_[nameEnd] == '\t' ? nameEnd + 1 : nameEnd;
      return true;
    }
    return false;
  }
  void skipBlank() {
    while (at_ < t_.size() && t_[at_] == ' ') ++at_;
  }
  int readInt() {
    skipBlank();
    qsizetype end = at_;
    while (end < t_.size() && (std::isdigit(uchar(t_[end])) || t_[end] == '-')) ++end;
    const int n = t_.mid(at_, end - at_).toInt();
    at_ = end;
    return n;
  }
  QByteArray readString() {
    skipBlank();
    const qsizetype end = t_.indexOf('"', at_ + 1);
    const QByteArray s = t_.mid(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    return s;
  }
  // A string whose byte length the message tells.
  QByteArray readStringOfLength(int bytes) {
    skipBlank();
    const QByteArray s = t_.mid(at_ + 1, bytes);
    at_ += 1 + bytes + 1;
    return s;
  }
  // Parse: length = 4 + name + NUL + statement + NUL + 2 + 4 per type. The statement may hold
  // quotes and line breaks: its end is the quote after which the rest adds up.
  QByteArray readStringOfParse() {
    skipBlank();
    const qsizetype open = at_;
    for (qsizetype close = t_.indexOf('"', open + 1); close >= 0; close = t_.indexOf('"', close + 1)) {
      at_ = close + 1;
      const qsizetype lineEnd = t_.indexOf('\n', at_);
      const QList<QByteArray> rest = t_.mid(at_, lineEnd - at_).trimmed().split(' ');
      bool ok = false;
      const int n = rest.value(0).toInt(&ok);
      if (!ok || rest.size() != n + 1) continue;
      const qsizetype bytes = close - open - 1;
      if (4 + 1 + bytes + 1 + 2 + 4 * n != length_) continue;
      return t_.mid(open + 1, bytes);
    }
    fail(QStringLiteral("libpq trace: a Parse message it cannot read"));
  }
  // `len` bytes in single quotes, \xNN for an unprintable byte.
  QByteArray readChars(int len) {
    skipBlank();
    ++at_;  // '
    QByteArray b;
    while (b.size() < len) {
      if (t_[at_] == '\\' && at_ + 3 < t_.size() && t_[at_ + 1] == 'x') {
        b += char(t_.mid(at_ + 2, 2).toInt(nullptr, 16));
        at_ += 4;
      } else {
        b += t_[at_++];
      }
    }
    ++at_;  // '
    return b;
  }

  QByteArray t_;
  qsizetype at_ = 0;
  int length_ = 0;
  char from_ = 0;
  QByteArray name_;
  QHash<QString, QByteArray> prepared_;
};

PGconn* pgOf(const QSqlDatabase& conn) {
  PGconn* c = db::pg::idleSession(conn.driver());
  if (!c) fail(QStringLiteral("no idle libpq session"));
  return c;
}

// --- capture and replay ---------------------------------------------------------------------

// PostgreSQL's sequences as they stand: an undone insert still takes its number, which the warm
// client's insert must take again for the statements after it to meet the same rows.
struct Sequences {
  std::vector<QByteArray> names, last;  // last empty: not used yet
  std::vector<QByteArray> start;
  // Read on `session`, the session that is about to write (its server process stays busy).
  static Sequences now(PGconn* session) {
    PGresult* r =
        PQexec(session, "SELECT format('%I.%I', schemaname, sequencename), last_value, start_value FROM pg_sequences");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(QString::fromUtf8(PQerrorMessage(session)));
    Sequences s;
    for (int i = 0; i < PQntuples(r); ++i) {
      s.names.emplace_back(PQgetvalue(r, i, 0));
      s.last.emplace_back(PQgetisnull(r, i, 1) ? "" : PQgetvalue(r, i, 1));
      s.start.emplace_back(PQgetvalue(r, i, 2));
    }
    PQclear(r);
    return s;
  }
  void restore(PGconn* session) const {
    const Sequences moved = now(session);
    for (size_t i = 0; i < names.size(); ++i) {
      if (i < moved.last.size() && moved.last[i] == last[i]) continue;
      const bool used = !last[i].isEmpty();
      const char* values[] = {names[i].constData(), used ? last[i].constData() : start[i].constData(),
                              used ? "true" : "false"};
      PGresult* r =
          PQexecParams(session, "SELECT setval(CAST($1 AS regclass), $2, $3)", 3, nullptr, values, nullptr, nullptr, 0);
      if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(QString::fromUtf8(PQerrorMessage(session)));
      PQclear(r);
    }
  }
};

// Runs `write` on Conn with its statements traced and its work undone just before its COMMIT
// (the COMMIT then ends an empty transaction). The undoing is not part of the trace.
Trace capture(const std::function<void()>& write) {
  Trace trace;
  const QSqlDatabase conn = db::Conn();
  const bool lite = db::dialect().provider() == db::Provider::SQLite;
  const auto undo = [conn] {
    QSqlQuery q(conn);
    if (!q.exec(QStringLiteral("ROLLBACK")) || !q.exec(QStringLiteral("BEGIN")))
      fail(QStringLiteral("cannot undo the traced write"));
  };
  if (lite) {
    LiteCapture c;
    c.lite = liteOf(conn);
    c.trace = &trace;
    c.on = true;
    sqlite3_trace_v2(c.lite, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, liteTraced, &c);
    db::beforeCommitHook = [&] {
      c.on = false;
      undo();
      c.on = true;
    };
    write();
    sqlite3_trace_v2(c.lite, 0, nullptr, nullptr);
  } else {
    PGconn* pg = pgOf(conn);
    const Sequences before = Sequences::now(pg);
    FILE* file = std::tmpfile();
    if (!file) fail(QStringLiteral("no temporary file for the trace"));
    PQtrace(pg, file);
    PQsetTraceFlags(pg, PQTRACE_SUPPRESS_TIMESTAMPS);
    long from = -1, to = -1;
    db::beforeCommitHook = [&] {
      std::fflush(file);
      from = std::ftell(file);
      undo();
      std::fflush(file);
      to = std::ftell(file);
    };
    write();
    PQuntrace(pg);
    std::fflush(file);
    const long size = std::ftell(file);
    QByteArray text(size, '\0');
    std::rewind(file);
    if (std::fread(text.data(), 1, size_t(size), file) != size_t(size)) fail(QStringLiteral("cannot read the trace"));
    std::fclose(file);
    if (from < 0) fail(QStringLiteral("the traced write did not commit"));
    text.remove(from, to - from);
    before.restore(pgOf(conn));
    trace = TraceReader(text).read();
  }
  db::beforeCommitHook = {};
  return trace;
}

// The statements as the warm client runs them; the milliseconds of the whole. Every statement
// must read or write as many rows as it did for the module.
double replay(WarmClient& warm, const Trace& trace) {
  qsizetype bytes = 0;
  auto mismatch = [](const Sent& s, qint64 rows) {
    fail(QStringLiteral("the warm client's %1 rows differ from the module's %2: %3")
             .arg(rows)
             .arg(s.rows)
             .arg(QString::fromUtf8(s.sql)));
  };
  QElapsedTimer t;
  if (sqlite3* lite = warm.liteHandle()) {
    t.start();
    // warm: what it prepared once it keeps, as the program keeps its statements
    static std::unordered_map<std::string, sqlite3_stmt*> kept;
    for (const Sent& s : trace.statements) {
      sqlite3_stmt*& st = kept[s.sql.toStdString()];
      if (!st && sqlite3_prepare_v2(lite, s.sql.constData(), int(s.sql.size()), &st, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(lite)));
      if (sqlite3_bind_parameter_count(st) != int(s.values.size()))
        fail(QStringLiteral("sqlite3: the values do not match ") + QString::fromUtf8(s.sql));
      for (int i = 0; i < int(s.values.size()); ++i) {
        const Bound& b = s.values[size_t(i)];
        switch (b.kind) {
          case Bound::Kind::Null:
            sqlite3_bind_null(st, i + 1);
            break;
          case Bound::Kind::Int:
            sqlite3_bind_int64(st, i + 1, b.bytes.toLongLong());
            break;
          case Bound::Kind::Real:
            sqlite3_bind_double(st, i + 1, b.bytes.toDouble());
            break;
          case Bound::Kind::Text:
            sqlite3_bind_text(st, i + 1, b.bytes.constData(), int(b.bytes.size()), SQLITE_STATIC);
            break;
          case Bound::Kind::Blob:
            sqlite3_bind_blob(st, i + 1, b.bytes.constData(), int(b.bytes.size()), SQLITE_STATIC);
            break;
        }
      }
      const bool read = sqlite3_column_count(st) > 0;
      qint64 n = stepAll(lite, st, &bytes);
      n = liteRows(lite, st, n);
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      // the module may stop reading at the row it wants; what it wrote is exact
      if (read ? n < s.rows : n != s.rows) mismatch(s, n);
    }
  } else {
    PGconn* pg = warm.pgHandle();
    t.start();
    for (const Sent& s : trace.statements) {
      PGresult* r;
      if (s.simple) {
        r = PQexec(pg, s.sql.constData());
      } else {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;
        for (const Bound& b : s.values) {
          values.push_back(b.kind == Bound::Kind::Null ? nullptr : b.bytes.constData());
          lengths.push_back(int(b.bytes.size()));
          formats.push_back(b.format);
          types.push_back(b.type);
        }
        r = PQexecParams(pg, s.sql.constData(), int(values.size()), types.data(), values.data(), lengths.data(),
                         formats.data(), 0);
      }
      const ExecStatusType status = PQresultStatus(r);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(pg)) + QString::fromUtf8(s.sql));
      const int cols = PQnfields(r);
      for (int row = 0; row < PQntuples(r); ++row)
        for (int c = 0; c < cols; ++c) {
          PQgetvalue(r, row, c);
          bytes += PQgetlength(r, row, c);
        }
      const qint64 n = QByteArray(PQcmdTuples(r)).toLongLong();
      PQclear(r);
      if (n != s.rows) mismatch(s, n);
    }
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (bytes < 0) std::printf("%lld\n", qlonglong(bytes));
  return ms;
}

// The same, undone: ROLLBACK in place of its COMMIT, and the sequences as they were.
void replayUndone(WarmClient& warm, Trace trace) {
  if (trace.statements.empty() || trace.statements.back().sql != "COMMIT")
    fail(QStringLiteral("the traced write does not end with its COMMIT"));
  trace.statements.back().sql = "ROLLBACK";
  std::optional<Sequences> before;
  if (warm.pgHandle()) before = Sequences::now(warm.pgHandle());
  replay(warm, trace);
  if (before) before->restore(warm.pgHandle());
}

// --- the data -------------------------------------------------------------------------------

const QString kDept = QStringLiteral("0201");
const QString kDeptText = QStringLiteral("0201 绿化养护部");
const QString kBook = QStringLiteral("FP01");

QString receiptContract(int i) { return QStringLiteral("SK%1").arg(i, 6, 10, QLatin1Char('0')); }
QString paymentContract(int i) { return QStringLiteral("FK%1").arg(i, 6, 10, QLatin1Char('0')); }
QString billNumber(int i) { return QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')); }

// The organisation, the types, the route and the budget a payment form is checked against.
void organisation() {
  const db::Dialect d = db::dialect();
  const QVariant since = d.dateParam(QDate(2020, 1, 1));
  exec(
      QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, app部门类别) VALUES "
                     "('0201', '绿化养护部', 'C2', '职能部门'), ('09', '财务部', 'C9', '职能部门')"));
  exec(QStringLiteral(
      "INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李娜'), ('1011', '马晓东'), ('9001', '王会计')"));
  db::DbError e;
  if (!db::exec(
          QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号, 部门主管, 起始日期) "
                         "VALUES ('0201A', '部门经理', '0201', '1011', 1, ?), "
                         "('0201B', '合同管理员', '0201', '1002', 0, ?), ('0901', '财务审核', '09', '9001', 0, ?)"),
          {since, since, since}, &e))
    fail(e.description);
  exec(
      QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 费用类别, 预算, 非预算, 其他, 支出项) VALUES "
                     "('6601', '绿化养护费', '绿化费', 1, 1, 1, 1)"));
  exec(QStringLiteral("INSERT INTO 科目类别 (类别) VALUES ('绿化费')"));
  exec(QStringLiteral(
      "INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 对应科目, 字) VALUES "
      "('P1', '养护合同', '付款合同', 1, '6601', 'YH'), ('S1', '物业服务合同', '收款合同', 1, NULL, 'WY')"));
  const qint64 route = db::insertReturningId(
      QStringLiteral("报销审批路径设置"),
      {"审批路径代号", "审批路径名称", "报销部门类别代号", "报销类别", "金额下限", "金额上限", "本部门主管审批"},
      {"R1", "绿化费审批", "C2", "绿化费", "0", "10000", 1}, QStringLiteral("id"), &e);
  if (route < 0) fail(e.description);
  if (!db::exec(
          QStringLiteral(
              "INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号, 岗位代号) VALUES (?, 1, '09', '0901')"),
          {route}, &e))
    fail(e.description);
  // the year's budget, all of it in January: enough for every form of the run
  if (!db::exec(
          QStringLiteral("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('JHS', "
                         "'0201', ?, 1, ?)"),
          {QString::number(db::serverNow().date().year()), d.dateTimeParam(QDateTime(QDate(2024, 1, 5), QTime(10, 0)))},
          &e))
    fail(e.description);
  exec(QStringLiteral(
      "INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, "
      "十月, 十一月, 十二月, 数据来源) VALUES ('JHS', '6601', 100000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
      "'支出预算')"));
}

// `n` receipt and `n` payment contracts of three instalments each (the first ones booked by the
// runs, the rest as the register's bulk), and a blank bill of book FP01 for each receipt contract.
void generate(int n) {
  QElapsedTimer t;
  t.start();
  const db::Dialect d = db::dialect();
  db::Transaction tx;
  if (!tx.ok()) fail(tx.error().description);
  organisation();
  BulkInsert info(QStringLiteral("合同信息"),
                  {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态", "合同金额", "对方单位", "对方开户行",
                   "对方帐号", "流水号"},
                  100);
  BulkInsert receipts(QStringLiteral("合同收款计划表"), {"合同编号", "收款日期", "收款金额", "余额"});
  BulkInsert payments(QStringLiteral("合同付款计划表"), {"合同编号", "付款日期", "付款金额", "余额"});
  BulkInsert bills(QStringLiteral("票据"), {"入库单编号", "票据编号", "流水号"});
  for (int i = 0; i < n; ++i) {
    info.add({receiptContract(i), QStringLiteral("物业服务合同%1").arg(i), QStringLiteral("S1"), kDept,
              QStringLiteral("履行中"), QStringLiteral("300.00"), QStringLiteral("翠湖置业"), QStringLiteral("工行"),
              QStringLiteral("1001"), 2 * i + 1});
    info.add({paymentContract(i), QStringLiteral("养护合同%1").arg(i), QStringLiteral("P1"), kDept,
              QStringLiteral("履行中"), QStringLiteral("300.00"), QStringLiteral("绿城园林"), QStringLiteral("建行"),
              QStringLiteral("6217"), 2 * i + 2});
    for (int m = 0; m < 3; ++m) {
      receipts.add(
          {receiptContract(i), d.dateParam(QDate(2024, 1 + m, 1)), QStringLiteral("100.00"), QStringLiteral("100.00")});
      payments.add(
          {paymentContract(i), d.dateParam(QDate(2024, 1 + m, 1)), QStringLiteral("100.00"), QStringLiteral("100.00")});
    }
    bills.add({kBook, billNumber(i), i + 1});
  }
  info.finish();
  receipts.finish();
  payments.finish();
  bills.finish();
  if (!tx.commit()) fail(tx.error().description);
  exec(QStringLiteral("ANALYZE"));
  std::printf("generated %d receipt and %d payment contracts of 3 instalments, %d blank bills in %.1f s\n", n, n, n,
              double(t.elapsed()) / 1000.0);
}

// The instalment ids of a contract's plan, in order.
std::vector<qint64> planIds(const QString& table, const QString& contractNo) {
  db::Query q(QStringLiteral("SELECT ID FROM ") + table + QStringLiteral(" WHERE 合同编号 = ? ORDER BY ID"));
  q.bind(contractNo);
  if (!q.exec()) fail(q.error().description);
  std::vector<qint64> ids;
  while (q.next()) ids.push_back(q.value(0).toLongLong());
  if (ids.size() != 3) fail(QStringLiteral("contract %1 has %2 instalments").arg(contractNo).arg(ids.size()));
  return ids;
}

qint64 billId(int i) {
  db::Query q(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"));
  q.bind(kBook).bind(billNumber(i));
  if (!q.exec() || !q.next()) fail(QStringLiteral("no bill ") + billNumber(i));
  return q.value(0).toLongLong();
}

// 确定 without printing, on contract `i`'s three instalments and bill `i`: its input read now,
// the booking returned.
std::function<void()> bookReceipt(int i) {
  ReceiptBooking::WithoutPrint in;
  ReceiptDraft& d = in.receipt;
  d.contractNo = receiptContract(i);
  in.chosen = ReceiptBooking::Bill{billId(i), kBook, billNumber(i)};
  ReceiptRules::ItemRow line;
  line[ReceiptRules::ItemCol::项目] = QStringLiteral("物业管理费");
  line[ReceiptRules::ItemCol::摘要] = QStringLiteral("2024年一季度");
  line[ReceiptRules::ItemCol::单位] = QStringLiteral("月");
  line[ReceiptRules::ItemCol::数量] = QStringLiteral("3");
  line[ReceiptRules::ItemCol::单价] = QStringLiteral("100");
  line[ReceiptRules::ItemCol::金额] = QStringLiteral("300.00");
  line[ReceiptRules::ItemCol::税率] = QStringLiteral("0.06");
  line[ReceiptRules::ItemCol::税额] = QStringLiteral("16.98");
  line[ReceiptRules::ItemCol::收费项目代号] = QStringLiteral("0101");
  d.items = {line};
  d.itemMarks = {1};
  const QDate today = QDate::currentDate();
  d.deptCode = kDept;
  d.billDate = today;
  d.total = QStringLiteral("300.00");
  d.totalTax = QStringLiteral("16.98");
  d.buyer = {QStringLiteral("翠湖置业"), QStringLiteral("91310000"), QString(), QString(), QString()};
  d.issuer = QStringLiteral("李娜");
  d.receiptDate = today;
  d.receiver = QStringLiteral("李娜");
  d.method = QStringLiteral("现金");
  d.officeText = QStringLiteral("01 翠湖花园管理处");
  for (const qint64 id : planIds(QStringLiteral("合同收款计划表"), d.contractNo))
    d.bookings.push_back({id, Money::parse(QStringLiteral("100.00")).value(), QStringLiteral("2024/1/1"),
                          QStringLiteral("100.00"), QStringLiteral("100.00")});
  return [in] {
    const ReceiptBooking::Result r = ReceiptBooking::recordWithoutPrint(in);
    if (r.outcome != db::SaveResult::Outcome::Done)
      fail(QStringLiteral("the receipt booking ended with %1: %2%3")
               .arg(int(r.outcome))
               .arg(r.message, r.error.description));
  };
}

// A form for contract `i`'s three instalments, 300.00 on the year's budget: its input read now,
// the save returned.
std::function<void()> savePayment(int i) {
  FormGeneration::Input in;
  in.deptText = kDeptText;
  in.loginDept = kDept;
  in.type = QStringLiteral("预算");
  in.category = QStringLiteral("绿化费");
  in.subject = QStringLiteral("6601");
  in.amount = Money::parse(QStringLiteral("300.00")).value();
  in.amountText = QStringLiteral("300.00");
  in.now = QDateTime::currentDateTime();
  in.paymentDate = in.now.date();
  in.method = QStringLiteral("银行-网上银行");
  in.counterparty = QStringLiteral("绿城园林");
  in.bank = QStringLiteral("建行");
  in.account = QStringLiteral("6217");
  in.handlerName = QStringLiteral("马晓东");
  in.userCode = QStringLiteral("1011");
  in.contractNo = paymentContract(i);
  in.contractName = QStringLiteral("养护合同%1").arg(i);
  in.invoiceNo = QStringLiteral("FP-%1").arg(i);
  const Money hundred = Money::parse(QStringLiteral("100.00")).value();
  for (const qint64 id : planIds(QStringLiteral("合同付款计划表"), in.contractNo))
    in.payments.push_back({id, hundred, hundred});
  return [in] {
    const FormGeneration::Result r = FormGeneration::generate(db::Conn(), in);
    if (r.outcome != db::SaveResult::Outcome::Done)
      fail(QStringLiteral("the payment save ended with %1: %2%3")
               .arg(int(r.outcome))
               .arg(r.message, r.error.description));
  };
}

// A new contract numbered automatically, with the columns the record editor writes: the save.
std::function<void()> saveContract(int i) {
  const db::Dialect d = db::dialect();
  ContractNumbering::NewRow row;
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  set(ContractCol::合同名称, QStringLiteral("新养护合同%1").arg(i));
  set(ContractCol::对方单位, QStringLiteral("绿城园林"));
  set(ContractCol::对方开户行, QStringLiteral("建行"));
  set(ContractCol::对方帐号, QStringLiteral("6217"));
  set(ContractCol::对方税号, db::nullValue());
  set(ContractCol::是否是合格供方, 0);
  set(ContractCol::合同类型, QStringLiteral("P1"));
  set(ContractCol::合同金额, QStringLiteral("120000.00"));
  set(ContractCol::合同起始日期, d.dateParam(QDate(2025, 1, 1)));
  set(ContractCol::合同终止日期, d.dateParam(QDate(2025, 12, 31)));
  set(ContractCol::主要条款, QStringLiteral("按月养护，季度考核"));
  set(ContractCol::对方签约人, QStringLiteral("周明"));
  set(ContractCol::签约人, QStringLiteral("马晓东"));
  set(ContractCol::CzyDH, QStringLiteral("1011"));
  set(ContractCol::updatedate, d.dateParam(QDate::currentDate()));
  set(ContractCol::合同状态, ContractState::未提交);
  set(ContractCol::对应部门, kDept);
  return [row] {
    const ContractNumbering::InsertResult r =
        ContractNumbering::insertContract(db::Conn(), row, ContractNumbering::Automatic{QStringLiteral("YH"), true});
    if (r.outcome != ContractNumbering::Outcome::Inserted)
      fail(QStringLiteral("the contract save ended with %1: %2").arg(int(r.outcome)).arg(r.error.description));
  };
}

struct Case {
  const char* name;
  // the write on the i-th set of rows, its input read before
  std::function<std::function<void()>(int)> write;
};

}  // namespace

int main(int argc, char** argv) {
  BenchApp app(argc, argv, "writes");
  if (const int both = counted::runBoth(); both >= 0) return both;

  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--runs"))
      o.runs = std::max(1, next.toInt()), ++i;
    else if (a == QLatin1String("--contracts"))
      o.contracts = next.toInt(), ++i;
    else if (a == QLatin1String("--pg"))
      o.pg = next, ++i;
    else
      fail(QStringLiteral("unknown argument ") + a);
  }
  const bool counting = counted::active();
  if (counting) o.runs = 1;  // one counted run of each
  // each run books two sets of rows: one for the warm client, one for the module
  o.contracts = std::max(o.contracts, 2 * o.runs + 2);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("writes.sqlite"));
  const Scratch scratch = openScratch(o.pg, file, QStringLiteral("pactora_bench_writes_"));
  db::DbError e;
  if (!db::createSchema(&e)) fail(e.description);
  generate(o.contracts);
  // the program opens a database that is already there
  db::ReopenConnection();

  // a box would wait for a hand that is not there
  Prompt::setHandler([](const Prompt::Box& b) -> Prompt::Answer { fail(QStringLiteral("box: ") + b.text); });
  LoginContext().UserCode = QStringLiteral("1002");
  LoginContext().DeptCode = kDept;

  WarmClient warm(file, scratch.server(), scratch.pgDb);
  const bool pg = !scratch.pgDb.isEmpty();
  const std::vector<Case> cases{{"receipt booking, 3 instalments", bookReceipt},
                                {"payment form, 3 instalments", savePayment},
                                {"new contract, automatic number", saveContract}};
  std::printf("%s; %d runs\n", qPrintable(machineLoad()), o.runs);
  if (!counting)
    std::printf("%-32s %9s %9s %7s %17s %6s %11s  %s\n", "case", "best ours", "best warm", "ratio", "median ours/warm",
                "stmts", pg ? "trips/stmt" : "", "load");
  bool within = true;
  if (counting) std::printf("%-32s %13s %13s %7s  %s\n", "case", "ours instr", "warm instr", "ratio", "load");
  for (const Case& c : cases) {
    std::vector<double> ours, bare;
    quint64 oursCount = 0, bareCount = 0;
    Trace last;
    c.write(0)();  // warm: the first statement of each kind
    for (int k = 0; k < o.runs; ++k) {
      const int set = 2 * k + 1;
      // each side meets its rows after two undone runs, the last one its own: its cache holds
      // them, and on PostgreSQL their dead row versions are there
      last = capture(c.write(set));
      replayUndone(warm, last);
      bareCount = counted::instructions([&] { bare.push_back(replay(warm, last)); });
      const std::function<void()> write = c.write(set + 1);
      capture(write);
      capture(write);
      QElapsedTimer t;
      t.start();
      oursCount = counted::instructions(write);
      ours.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (counting) {
      // on PostgreSQL the server's share is not counted: the client's side alone is printed, not judged
      const double ratio = double(oursCount) / double(bareCount);
      within = within && (pg || ratio <= kGoal);
      std::printf("%-32s %13s %13s %6.2fx%s  %s%s\n", c.name, qPrintable(counted::millions(oursCount)),
                  qPrintable(counted::millions(bareCount)), ratio, pg || ratio <= kGoal ? " " : "!",
                  qPrintable(machineLoad()), pg ? "  (the client's side: not judged)" : "");
      continue;
    }
    // judged on the medians; the best of each is printed beside them
    std::sort(ours.begin(), ours.end());
    std::sort(bare.begin(), bare.end());
    const double ratio = ours.front() / bare.front();
    const double median = ours[ours.size() / 2] / bare[bare.size() / 2];
    within = within && median <= kGoal;
    const int stmts = int(last.statements.size());
    std::printf("%-32s %9.2f %9.2f %6.2fx %16.2fx%s %6d %11s  %s\n", c.name, ours.front(), bare.front(), ratio, median,
                median <= kGoal ? " " : "!", stmts,
                pg ? qPrintable(QString::number(double(last.roundTrips) / stmts, 'f', 2)) : "",
                qPrintable(machineLoad()));
  }
  dropScratch(scratch);
  std::printf("goal: ours <= %.1f x warm %s (the same statements and values in one transaction, rows checked)\n%s\n",
              kGoal, counting ? "by instructions" : "by the medians",
              within ? "every write within its goal" : "NOT every write within its goal");
  return within ? 0 : 2;
}
