/*
 * Records the statements a module's write sends and runs them again on a bare client against the
 * clock. capture() hooks the engine's own library under the driver's connection, undoes the work
 * just before the commit and returns a Trace. On SQLite a callback builds each entry as the
 * statement runs; on PostgreSQL the protocol trace goes to a temporary file that is parsed once
 * the write is over. replay() binds the recorded values, executes the statements in order and
 * stops at the first row count that disagrees, so it needs the rows as they stood before the
 * capture. replayUndone() gives it a trace that ends in ROLLBACK.
 */
#include "write_trace.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/connection.h"
#include "db/pg_exec.h"

namespace benchdb {

namespace {

// --- SQLite: the statement trace of the driver's connection ---------------------------------

bool isRowWrite(const char* sql) {
  while (*sql == ' ' || *sql == '\n' || *sql == '(') ++sql;
  // Compares the first keyword alone, in any letter case, so a statement that opens with WITH is
  // no row write here. Capture and replay both ask this function.
  for (const char* w : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
    if (qstrnicmp(sql, w, uint(std::strlen(w))) == 0) return true;
  return false;
}

// What a statement read or wrote, counted alike for the module and the warm client.
qint64 liteRows(sqlite3* lite, sqlite3_stmt* st, qint64 returned) {
  // A statement with result columns counts the rows stepped. The keyword test matters because
  // sqlite3_changes keeps the number of the last row write: without it a BEGIN or COMMIT would
  // inherit that number.
  if (sqlite3_column_count(st) > 0) return returned;
  return isRowWrite(sqlite3_sql(st)) ? sqlite3_changes(lite) : 0;
}

// The bound values: where the statement has a placeholder, its expanded text has the literal.
std::vector<Bound> liteValues(const char* o, const char* e) {
  // Walks the original text `o` and the expanded text `e` in step: plain characters must agree,
  // and at a placeholder `o` skips its name while `e` skips its literal. `a = ? AND b = 'x?'`
  // against `a = 5 AND b = 'x?'` gives one Int with bytes 5. The values come out in text order,
  // and replay() binds them to 1, 2 and so on in that order.
  std::vector<Bound> out;
  bool quoted = false;
  while (*o) {
    const char c = *o;
    const bool mark =
        !quoted && (c == '?' || ((c == ':' || c == '@' || c == '$') && (std::isalnum(uchar(o[1])) || o[1] == '_')));
    if (!mark) {
      // A doubled quote inside a literal flips the state twice and so leaves it as it was.
      if (c == '\'') quoted = !quoted;
      if (*e != c) fail(QStringLiteral("sqlite3 trace: the expanded statement differs"));
      ++o, ++e;
      continue;
    }
    // Takes the mark together with the number or name after it, so `?12` and `:dept` are passed
    // whole.
    ++o;
    while (std::isalnum(uchar(*o)) || *o == '_') ++o;
    Bound b;
    // The kind stays at its default, Null.
    if (qstrncmp(e, "NULL", 4) == 0) {
      e += 4;
    } else if (*e == '\'') {
      b.kind = Bound::Kind::Text;
      // Undoubles quotes: `'it''s'` gives it's. The loop stops on the closing quote, which is
      // stepped over after it.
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
      // For `x'0aff'` the digits start at e + 2 and end at the next quote: four digits, two bytes.
      const char* end = std::strchr(e + 2, '\'');
      b.bytes = QByteArray::fromHex(QByteArray(e + 2, end - e - 2));
      e = end + 1;
    } else {
      const char* start = e;
      while (std::isdigit(uchar(*e)) || *e == '-' || *e == '+' || *e == '.' || *e == 'e' || *e == 'E') ++e;
      b.bytes = QByteArray(start, e - start);
      // The number is kept as text and converted when it is bound: -12 is an Int, 2.5 and 1.0e+20
      // are Real.
      b.kind = b.bytes.contains('.') || b.bytes.contains('e') ? Bound::Kind::Real : Bound::Kind::Int;
    }
    out.push_back(b);
  }
  return out;
}

// Context of the trace callback. It lives on capture()'s stack, so the callback has to be
// unregistered before capture() returns. `at` maps a statement handle to the index of its latest
// entry in the trace.
struct LiteCapture {
  sqlite3* lite = nullptr;
  Trace* trace = nullptr;
  bool on = false;
  std::unordered_map<sqlite3_stmt*, size_t> at;
};

// One statement's events build one entry: STMT appends it with its values, each ROW adds one to
// its count, and PROFILE, at the end of the run, settles the count.
int liteTraced(unsigned type, void* context, void* p, void* x) {
  auto* c = static_cast<LiteCapture*>(context);
  // Off while capture() undoes the write, which keeps that ROLLBACK and BEGIN out of the list.
  if (!c->on) return 0;
  auto* st = static_cast<sqlite3_stmt*>(p);
  auto& list = c->trace->statements;
  if (type == SQLITE_TRACE_STMT) {
    const char* text = static_cast<const char*>(x);
    // Replaying the outer statement fires the trigger again, so recording the trigger's own
    // statements would run them twice.
    if (text && text[0] == '-' && text[1] == '-') return 0;  // a trigger's
    Sent s;
    s.sql = sqlite3_sql(st);
    // SQLite allocates this text. liteValues() copies what it needs, so it can be freed right
    // after.
    char* expanded = sqlite3_expanded_sql(st);
    if (!expanded) fail(QStringLiteral("sqlite3 trace: no expanded statement"));
    s.values = liteValues(s.sql.constData(), expanded);
    sqlite3_free(expanded);
    // A prepared statement run again keeps its handle; overwriting the index sends the new run's
    // rows to the new entry.
    c->at[st] = list.size();
    list.push_back(std::move(s));
  } else if (const auto it = c->at.find(st); it != c->at.end()) {
    // ROW events count what the module stepped. At PROFILE liteRows() keeps that count for a read
    // and takes the number of changed rows for a write.
    if (type == SQLITE_TRACE_ROW)
      ++list[it->second].rows;
    else if (type == SQLITE_TRACE_PROFILE)
      list[it->second].rows = liteRows(c->lite, st, list[it->second].rows);
  }
  return 0;
}

// The driver hands out its handle as a QVariant. The type name is checked first because
// constData() is an untyped pointer and the cast would accept anything.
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
  // A reader serves one read(): the cursor moves on through the text and is not set back to the
  // start.
  explicit TraceReader(QByteArray text) : t_(std::move(text)) {}

  // Parse and Bind together, or a Query alone, append a statement and queue its index in
  // `waiting`. The server answers in the order asked, so each CommandComplete belongs to the
  // oldest index in the queue.
  Trace read() {
    Trace out;
    // statements sent whose CommandComplete is still to come (kIgnored: PREPARE, DEALLOCATE)
    std::vector<size_t> waiting;
    // The statement between its Parse, which gives text and types, and its Bind, which gives the
    // values.
    Sent pending;
    while (nextMessage()) {
      if (from_ == 'F' && name_ == "Parse") {
        pending = Sent{};
        readString();  // the statement's name: unnamed
        pending.sql = readStringOfParse();
        const int n = readInt();
        // Text is provisional: Bind turns the kind to Null where no value was sent. The type's Oid
        // is kept for the replay.
        for (int i = 0; i < n; ++i) pending.values.push_back(Bound{Bound::Kind::Text, {}, Oid(readInt()), 0});
      } else if (from_ == 'F' && name_ == "Bind") {
        // The portal's and the statement's name, read just to move the cursor past them.
        readString();
        readString();
        const int formats = readInt();
        std::vector<int> f;
        for (int i = 0; i < formats; ++i) f.push_back(readInt());
        const int n = readInt();
        // The values were laid out from the types in Parse, so a statement with parameters but no
        // declared types stops here too.
        if (n != int(pending.values.size())) fail(QStringLiteral("libpq trace: Bind does not match Parse"));
        for (int i = 0; i < n; ++i) {
          Bound& b = pending.values[size_t(i)];
          // The protocol's rule: no format code means text for all, a single one holds for every
          // value, otherwise there is one per value.
          b.format = formats == 1 ? f[0] : formats > 1 ? f[size_t(i)] : 0;
          const int len = readInt();
          // Length -1 marks NULL, and no bytes follow it.
          if (len < 0) {
            b.kind = Bound::Kind::Null;
          } else {
            b.bytes = readChars(len);
          }
        }
        // An index rather than a pointer, since the vector may move its elements as it grows.
        waiting.push_back(out.statements.size());
        out.statements.push_back(pending);
      } else if (from_ == 'F' && name_ == "Query") {
        // Counted before the kind of query is known: a PREPARE, its EXECUTE and its DEALLOCATE
        // make three round trips but one statement.
        ++out.roundTrips;
        // The length covers its own 4 bytes and the closing NUL: COMMIT arrives with length 11,
        // and 11 - 4 - 1 = 6.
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
          // The server answers a PREPARE as well. Without this place in the queue, that answer
          // would be taken for the next statement's.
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
          // The prepared text with its $1, $2 goes with the literals of the EXECUTE, so replay()
          // can send both in one PQexecParams call.
          s.sql = prepared_[m.captured(1)];
          s.values = literals(m.captured(2).toUtf8());
        } else {
          s.simple = true;
          s.sql = sql;
        }
        waiting.push_back(out.statements.size());
        out.statements.push_back(s);
      } else if (from_ == 'F' && name_ == "Sync") {
        // Parse, Bind and what follows them are sent together and answered at the Sync, hence one
        // trip for the group.
        ++out.roundTrips;
      } else if (from_ == 'B' && (name_ == "CommandComplete" || name_ == "ErrorResponse")) {
        if (waiting.empty()) fail(QStringLiteral("libpq trace: an answer to no statement"));
        const size_t index = waiting.front();
        waiting.erase(waiting.begin());
        if (index == kIgnored) continue;
        Sent& s = out.statements[index];
        if (name_ == "ErrorResponse") fail(QStringLiteral("libpq trace: the module's statement failed: ") + s.sql);
        const QByteArray tag = readStringOfLength(length_ - 4 - 1);
        // The last word of the tag: `INSERT 0 3` gives 3 and `UPDATE 2` gives 2. `BEGIN` has no
        // number and converts to 0.
        s.rows = tag.mid(tag.lastIndexOf(' ') + 1).toLongLong();
      }
    }
    return out;
  }

 private:
  // The largest size_t, which no index into the statements reaches.
  static constexpr size_t kIgnored = size_t(-1);

  // The driver's literals of an EXECUTE: NULL, 'text' (quotes doubled) or a bare number.
  static std::vector<Bound> literals(const QByteArray& list) {
    // `'O''Hara', NULL, 12` gives the text O'Hara, a Null and the text 12.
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
        // A quoted 'NULL' took the branch above and stays text. A bare number is passed on as text
        // with type 0, which leaves the server to infer its type from the statement.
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
      // Moved on before the checks, so each `continue` below goes to the next line.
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
      // Leaves the cursor on the first field, or on the line break when there is none. Fields the
      // caller leaves unread are met by the next call as a line of their own, and skipped unless
      // they open with F or B and a tab.
      at_ = nameEnd < t_.size() && t_[nameEnd] == '\t' ? nameEnd + 1 : nameEnd;
      return true;
    }
    return false;
  }
  void skipBlank() {
    while (at_ < t_.size() && t_[at_] == ' ') ++at_;
  }
  // Without digits at the cursor it returns 0 and stays where it is.
  int readInt() {
    skipBlank();
    qsizetype end = at_;
    while (end < t_.size() && (std::isdigit(uchar(t_[end])) || t_[end] == '-')) ++end;
    const int n = t_.mid(at_, end - at_).toInt();
    at_ = end;
    return n;
  }
  // Ends at the next double quote, so it suits names; statement texts may hold quotes and go
  // through the two readers below.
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
    // The opening quote, the text and the closing quote.
    at_ += 1 + bytes + 1;
    return s;
  }
  // Parse: length = 4 + name + NUL + statement + NUL + 2 + 4 per type. The statement may hold
  // quotes and line breaks: its end is the quote after which the rest adds up.
  QByteArray readStringOfParse() {
    skipBlank();
    const qsizetype open = at_;
    // Tries each quote in turn as the closing one. For `"SELECT $1" 1 23` the text has 9 bytes and
    // the rest is a count of 1 with one Oid, so the message length must be 4 + 1 + 9 + 1 + 2 + 4 =
    // 21.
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
    // Counts decoded bytes: `\x0a` takes four characters of the trace and adds one. The length
    // decides the end because a quote may be part of the value.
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
  // The one cursor that all the read functions share and advance.
  qsizetype at_ = 0;
  // Length the current message declares, its own 4 bytes included.
  int length_ = 0;
  char from_ = 0;
  QByteArray name_;
  QHash<QString, QByteArray> prepared_;
};

// The callers talk to libpq directly on the driver's session, so without an idle one this stops
// instead of returning null.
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
  // Needed for a sequence not used yet, which has no last value to go back to.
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
  // Sets back just the sequences whose last value has changed. PostgreSQL does not roll setval
  // back, so this holds whatever becomes of a transaction around it.
  void restore(PGconn* session) const {
    const Sequences moved = now(session);
    for (size_t i = 0; i < names.size(); ++i) {
      if (i < moved.last.size() && moved.last[i] == last[i]) continue;
      const bool used = !last[i].isEmpty();
      // A sequence that stood at 41 is set to 41 as used, and its next number is 42 again. One not
      // yet used is set to its start value as unused, so its next number is the start value
      // itself.
      const char* values[] = {names[i].constData(), used ? last[i].constData() : start[i].constData(),
                              used ? "true" : "false"};
      PGresult* r =
          PQexecParams(session, "SELECT setval(CAST($1 AS regclass), $2, $3)", 3, nullptr, values, nullptr, nullptr, 0);
      if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(QString::fromUtf8(PQerrorMessage(session)));
      PQclear(r);
    }
  }
};

}  // namespace

Trace capture(const std::function<void()>& write) {
  Trace trace;
  const QSqlDatabase conn = db::Conn();
  const bool lite = db::dialect().provider() == db::Provider::SQLite;
  // Discards the module's work and opens a new transaction at once, because the module's own
  // COMMIT is still to come and needs one to end.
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
    // The callback is silent for the undo and on again after it, so that the COMMIT is recorded.
    db::beforeCommitHook = [&] {
      c.on = false;
      undo();
      c.on = true;
    };
    write();
    // The callback holds a pointer to `c`, which goes out of scope below.
    sqlite3_trace_v2(c.lite, 0, nullptr, nullptr);
  } else {
    PGconn* pg = pgOf(conn);
    // Read before PQtrace starts, which keeps this query out of the trace.
    const Sequences before = Sequences::now(pg);
    FILE* file = std::tmpfile();
    if (!file) fail(QStringLiteral("no temporary file for the trace"));
    PQtrace(pg, file);
    PQsetTraceFlags(pg, PQTRACE_SUPPRESS_TIMESTAMPS);
    // Offsets in the trace file where the undo begins and ends. They stay at -1 if the hook does
    // not run.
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
    // Cuts the undo's ROLLBACK and BEGIN together with their answers, so requests and answers
    // still pair up in read(). With offsets 900 and 1100, 200 bytes go.
    text.remove(from, to - from);
    // Runs after PQuntrace and after the write's COMMIT, so the setval calls are not traced.
    before.restore(pgOf(conn));
    trace = TraceReader(text).read();
  }
  // The hook refers to locals of this function and must not outlive them.
  db::beforeCommitHook = {};
  return trace;
}

// The clock covers binding, executing, reading the results and checking the row counts; fetching
// the client's handle comes before it.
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
      // A reference into the map, so preparing fills the slot for later calls. The key is the SQL
      // text alone, hence every call in the process has to use the same SQLite connection.
      sqlite3_stmt*& st = kept[s.sql.toStdString()];
      if (!st && sqlite3_prepare_v2(lite, s.sql.constData(), int(s.sql.size()), &st, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(lite)));
      if (sqlite3_bind_parameter_count(st) != int(s.values.size()))
        fail(QStringLiteral("sqlite3: the values do not match ") + QString::fromUtf8(s.sql));
      for (int i = 0; i < int(s.values.size()); ++i) {
        const Bound& b = s.values[size_t(i)];
        switch (b.kind) {
          case Bound::Kind::Null:
            // SQLite numbers parameters from 1, the values here from 0.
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
      // The same counting as at capture, so the two numbers can be compared.
      n = liteRows(lite, st, n);
      sqlite3_reset(st);
      // Text and blobs were bound without a copy and point into the Trace; a kept statement must
      // not hold on to them after the Trace is gone.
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
        // Parallel arrays that point into s.values, which outlives the call. A null pointer is how
        // libpq is told of NULL.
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
      // Touches each value, so that the time includes reading the result and not just receiving
      // it.
      for (int row = 0; row < PQntuples(r); ++row)
        for (int c = 0; c < cols; ++c) {
          PQgetvalue(r, row, c);
          bytes += PQgetlength(r, row, c);
        }
      // The number from the command tag, as read() took it from the trace, so reads must match
      // exactly here too. BEGIN and COMMIT give an empty string, hence 0.
      const qint64 n = QByteArray(PQcmdTuples(r)).toLongLong();
      PQclear(r);
      if (n != s.rows) mismatch(s, n);
    }
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  // The sum starts at 0 and is added to, so nothing is printed; the test makes use of what the
  // reads gathered.
  if (bytes < 0) std::printf("%lld\n", qlonglong(bytes));
  return ms;
}

// Takes the trace by value, since it changes the last statement and the caller still needs the
// COMMIT for its timed replay.
void replayUndone(WarmClient& warm, Trace trace) {
  if (trace.statements.empty() || trace.statements.back().sql != "COMMIT")
    fail(QStringLiteral("the traced write does not end with its COMMIT"));
  // ROLLBACK reports 0 rows just as COMMIT does, so the row check in replay() still holds.
  trace.statements.back().sql = "ROLLBACK";
  // Stays empty on SQLite, where there is no PostgreSQL handle. On PostgreSQL a ROLLBACK leaves
  // the sequences advanced, so they are noted before the replay and put back after it.
  std::optional<Sequences> before;
  if (warm.pgHandle()) before = Sequences::now(warm.pgHandle());
  replay(warm, trace);
  if (before) before->restore(warm.pgHandle());
}

}  // namespace benchdb
