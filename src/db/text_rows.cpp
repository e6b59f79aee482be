#include "db/text_rows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlResult>
#include <charconv>
#include <cstring>
#include <optional>

#include "db/pg_exec.h"

namespace db {

class TextRowReader {
 public:
  TextRowReader(Query& q, const std::function<void(const TextRow&)>& fn, const std::function<void()>* restart)
      : q_(q), fn_(fn), restart_(restart) {}

  bool read() {
    const bool pg = q_.raw().driver() && q_.raw().driver()->dbmsType() == QSqlDriver::PostgreSQL;
    if (nativeTextRows && pg) {
      if (std::optional<bool> done = directPostgres()) return *done;
      q_.fetchWholeResult();
    }
    if (!q_.exec()) return false;
    // a bound statement sent by this layer: its whole result is at hand
    if (const PGresult* r = nativeTextRows ? pg::resultOf(q_.raw()) : nullptr)
      if (PQresultStatus(r) == PGRES_TUPLES_OK) return fromPostgres(const_cast<PGresult*>(r));
    if (nativeTextRows && q_.raw().result()) {
      const QVariant h = q_.raw().result()->handle();
      if (h.isValid() && std::strcmp(h.typeName(), "sqlite3_stmt*") == 0)
        if (sqlite3_stmt* st = *static_cast<sqlite3_stmt* const*>(h.constData())) return fromSqlite(st);
      // the driver registers the result under the name of libpq's struct
      if (h.isValid() &&
          (std::strcmp(h.typeName(), "PGresult*") == 0 || std::strcmp(h.typeName(), "pg_result*") == 0)) {
        PGresult* r = *static_cast<PGresult* const*>(h.constData());
        if (r && PQresultStatus(r) == PGRES_TUPLES_OK) return fromPostgres(r);
      }
    }
    return fromValues();
  }

 private:
  // The statement straight through libpq on the driver's own session, its values as text
  // parameters, without Query's handling around it: so that the rows can be handed over as they
  // arrive. Only where that handling has nothing to add: no transaction, no statement hook, plain
  // values. nullopt: not taken, or the statement failed; then Query runs it, with its own error
  // and lost connection handling (a read that failed has changed nothing).
  std::optional<bool> directPostgres() {
    if (!q_.named_.empty() || beforeStatementHook || Transaction::openOn(q_.connectionName_)) return std::nullopt;
    const QSqlDriver* driver = q_.raw().driver();
    if (!driver || !driver->isOpen()) return std::nullopt;
    PGconn* conn = pg::idleSession(driver);
    if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE) return std::nullopt;
    const std::optional<QByteArray> sql = pg::numbered(q_.sql_);
    if (!sql) return std::nullopt;
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    texts.reserve(size_t(q_.positional_.size()));
    for (const QVariant& v : q_.positional_) {
      if (v.isNull()) {
        texts.emplace_back();
        values.push_back(nullptr);
        continue;
      }
      switch (v.metaType().id()) {
        case QMetaType::QString:
          texts.push_back(v.toString().remove(QChar(0)).toUtf8());  // as bound: no NUL
          break;
        case QMetaType::QDate:
          texts.push_back(v.toDate().toString(Qt::ISODate).toLatin1());
          break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
          texts.push_back(v.toString().toLatin1());
          break;
        default:
          return std::nullopt;  // the driver's own forms
      }
      values.push_back(texts.back().constData());
    }
    if (restart_) return streamed(conn, *sql, texts, values);
    PGresult* r = PQexecParams(conn, sql->constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
      PQclear(r);
      return std::nullopt;
    }
    ++directTextReads;
    fromPostgres(r);
    PQclear(r);
    return true;
  }

  // The rows handed over as they arrive, so that the caller builds on them while the server is
  // still sending the rest. They are copied out: libpq hands each over as a line of text, where a
  // row of a result costs it a whole result to build and free. COPY takes no bound values, so the
  // values go in as literals of libpq's escaping. The column types come from a description of
  // the statement, kept for the session. A failure after rows were handed over: the caller is
  // told to start again before the driver runs the statement (as after any failure here).
  std::optional<bool> streamed(PGconn* conn, const QByteArray& sql, const std::vector<QByteArray>& texts,
                               const std::vector<const char*>& values) {
    const std::vector<bool>* booleans = booleansOf(conn, sql, int(values.size()));
    if (!booleans) return std::nullopt;
    std::vector<QByteArray> literals;
    literals.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i]) {
        literals.emplace_back("NULL");
        continue;
      }
      char* e = PQescapeLiteral(conn, texts[i].constData(), size_t(texts[i].size()));
      if (!e) return std::nullopt;
      literals.emplace_back(e);
      PQfreemem(e);
    }
    const std::optional<QByteArray> inlined = pg::withLiterals(q_.sql_, literals);
    if (!inlined) return std::nullopt;
    if (!PQsendQuery(conn, ("COPY (" + *inlined + ") TO STDOUT").constData())) return std::nullopt;
    PGresult* r = PQgetResult(conn);
    const bool copying = r && PQresultStatus(r) == PGRES_COPY_OUT;
    const int n = copying ? PQnfields(r) : 0;
    PQclear(r);
    bool failed = !copying || n != int(booleans->size());
    if (!failed) {
      columns(n, -1);
      boolean_ = *booleans;
    }
    bool handed = false;
    char* line = nullptr;
    int size = 0;
    while (copying && (size = PQgetCopyData(conn, &line, 0)) > 0) {
      if (!failed) {
        failed = !splitLine(line, size);
        if (!failed) hand(), handed = true;
      }
      PQfreemem(line);
    }
    // every result is read, so that the session is idle again
    while (PGresult* end = PQgetResult(conn)) {
      if (PQresultStatus(end) != PGRES_COMMAND_OK) failed = true;
      PQclear(end);
    }
    if (size == -2) failed = true;
    if (failed) {
      if (handed) (*restart_)();
      // a description that no longer fits is taken again next time
      forgetBooleans(sql);
      return std::nullopt;
    }
    ++nativeTextReads;
    ++directTextReads;
    return true;
  }

  // A line of COPY's text form into the row's cells, in place: tabs apart, \N for Null,
  // backslash escapes for the characters that would break the line.
  bool splitLine(char* line, int size) {
    if (size > 0 && line[size - 1] == '\n') --size;
    char* at = line;
    char* const end = line + size;
    const size_t n = row_.cells_.size();
    for (size_t i = 0; i < n; ++i) {
      char* stop = static_cast<char*>(std::memchr(at, '\t', size_t(end - at)));
      if (!stop) stop = end;
      if ((stop == end) != (i + 1 == n)) return false;  // not this result's columns
      TextRow::Cell& c = row_.cells_[i];
      c.null = stop - at == 2 && at[0] == '\\' && at[1] == 'N';
      c.data = c.null ? nullptr : at;
      c.size = c.null ? 0 : stop - at;
      if (!c.null && std::memchr(at, '\\', size_t(stop - at))) c.size = unescape(at, stop);
      if (!c.null && boolean_[i]) {
        const bool t = c.size > 0 && c.data[0] == 't';
        c.data = t ? "true" : "false";
        c.size = t ? 4 : 5;
      }
      at = stop + 1;
    }
    return true;
  }

  // COPY writes \b \f \n \r \t \v and \\; any other escaped character stands for itself
  static qsizetype unescape(char* from, char* end) {
    char* to = from;
    for (char* p = from; p < end; ++p) {
      if (*p != '\\' || p + 1 == end) {
        *to++ = *p;
        continue;
      }
      switch (*++p) {
        case 'b':
          *to++ = '\b';
          break;
        case 'f':
          *to++ = '\f';
          break;
        case 'n':
          *to++ = '\n';
          break;
        case 'r':
          *to++ = '\r';
          break;
        case 't':
          *to++ = '\t';
          break;
        case 'v':
          *to++ = '\v';
          break;
        default:
          *to++ = *p;
      }
    }
    return to - from;
  }

  // Which columns of the statement are booleans, from its description on this session.
  struct Described {
    PGconn* conn;
    int backend;
    QByteArray sql;
    std::vector<bool> booleans;
  };
  static inline thread_local std::vector<Described> described_;

  static const std::vector<bool>* booleansOf(PGconn* conn, const QByteArray& sql, int params) {
    const int backend = PQbackendPID(conn);
    for (const Described& d : described_)
      if (d.conn == conn && d.backend == backend && d.sql == sql) return &d.booleans;
    PGresult* p = PQprepare(conn, "", sql.constData(), params, nullptr);
    const bool prepared = PQresultStatus(p) == PGRES_COMMAND_OK;
    PQclear(p);
    if (!prepared) return nullptr;
    p = PQdescribePrepared(conn, "");
    if (PQresultStatus(p) != PGRES_COMMAND_OK) {
      PQclear(p);
      return nullptr;
    }
    std::vector<bool> booleans(size_t(PQnfields(p)));
    for (int i = 0; i < PQnfields(p); ++i) booleans[size_t(i)] = PQftype(p, i) == 16;
    PQclear(p);
    if (described_.size() >= 32) described_.erase(described_.begin());
    described_.push_back({conn, backend, sql, std::move(booleans)});
    return &described_.back().booleans;
  }

  static void forgetBooleans(const QByteArray& sql) {
    std::erase_if(described_, [&](const Described& d) { return d.sql == sql; });
  }

  // The driver has stepped to the first row already (to learn the columns): a statement that is
  // still busy stands on it.
  bool fromSqlite(sqlite3_stmt* st) {
    ++nativeTextReads;
    const int n = sqlite3_column_count(st);
    row_.cells_.assign(size_t(n), {});
    if (!sqlite3_stmt_busy(st)) return true;
    // An integer in a column declared as one is written here: sqlite3 would allocate its text
    // for each value. Its text is the same decimal.
    std::vector<char> integral(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
      const char* type = sqlite3_column_decltype(st, i);
      integral[size_t(i)] = type && QByteArrayView(type).contains("INT");
    }
    integers_.resize(size_t(n));
    for (;;) {
      for (int i = 0; i < n; ++i) {
        TextRow::Cell& c = row_.cells_[size_t(i)];
        if (integral[size_t(i)] && sqlite3_column_type(st, i) == SQLITE_INTEGER) {
          c.data = integers_[size_t(i)].write(sqlite3_column_int64(st, i));
          c.size = integers_[size_t(i)].size;
          c.null = false;
          continue;
        }
        c.data = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        c.size = sqlite3_column_bytes(st, i);
        c.null = false;
        // no text: Null, an empty blob, or no memory to write the value (only then is the type asked)
        if (!c.data) {
          if (sqlite3_column_type(st, i) == SQLITE_NULL)
            c.null = true;
          else if (c.size > 0 || sqlite3_errcode(sqlite3_db_handle(st)) == SQLITE_NOMEM)
            return failedStep(st, SQLITE_NOMEM);
          c.size = 0;
        }
      }
      hand();
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) continue;
      if (rc == SQLITE_DONE) return true;
      return failedStep(st, rc);
    }
  }

  // as the driver reports a failed step
  bool failedStep(sqlite3_stmt* st, int rc) {
    const QString text = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)));
    sqlite3_reset(st);
    q_.fail(errorOf(
        QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::ConnectionError, QString::number(rc))));
    return false;
  }

  bool fromPostgres(PGresult* r) {
    ++nativeTextReads;
    columnsOf(r, PQntuples(r));
    rowsOf(r);
    return true;
  }

  void columnsOf(PGresult* r, int resultRows) {
    const int n = PQnfields(r);
    columns(n, resultRows);
    // booleans read as the driver's values print ("true", "false")
    for (int i = 0; i < n; ++i) boolean_[size_t(i)] = PQftype(r, i) == 16;
  }

  void columns(int n, int resultRows) {
    row_.cells_.assign(size_t(n), {});
    row_.resultRows_ = resultRows;
    boolean_.assign(size_t(n), false);
  }

  // false when the result has no rows
  bool rowsOf(PGresult* r) {
    const int n = int(row_.cells_.size());
    const int rows = PQntuples(r);
    for (int at = 0; at < rows; ++at) {
      for (int i = 0; i < n; ++i) {
        TextRow::Cell& c = row_.cells_[size_t(i)];
        c.null = PQgetisnull(r, at, i);
        c.data = c.null ? nullptr : PQgetvalue(r, at, i);
        c.size = c.null ? 0 : PQgetlength(r, at, i);
        if (!c.null && boolean_[size_t(i)]) {
          const bool t = c.size > 0 && c.data[0] == 't';
          c.data = t ? "true" : "false";
          c.size = t ? 4 : 5;
        }
      }
      hand();
    }
    return rows > 0;
  }

  // Any other driver: its values written in the engines' text form.
  bool fromValues() {
    QSqlQuery& raw = q_.raw();
    std::vector<QByteArray> texts;
    while (raw.next()) {
      const int n = raw.record().count();
      texts.resize(size_t(n));
      row_.cells_.resize(size_t(n));
      for (int i = 0; i < n; ++i) {
        const QVariant v = raw.value(i);
        TextRow::Cell& c = row_.cells_[size_t(i)];
        c.null = v.isNull();
        texts[size_t(i)] = c.null ? QByteArray() : textOf(v);
        c.data = texts[size_t(i)].constData();
        c.size = texts[size_t(i)].size();
      }
      hand();
    }
    if (raw.lastError().isValid()) {
      q_.fail(errorOf(raw.lastError()));
      return false;
    }
    return true;
  }

  static QByteArray textOf(const QVariant& v) {
    switch (v.metaType().id()) {
      case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
      case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1();
      case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        const QString f =
            t.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss");
        return t.toString(f).toLatin1();
      }
      case QMetaType::QByteArray:
        return v.toByteArray();
      default:
        return v.toString().toUtf8();
    }
  }

  void hand() { fn_(row_); }

  // The decimal text of an integer, in a cell's own buffer.
  struct Integer {
    char text[24];
    qsizetype size = 0;
    const char* write(qint64 v) {
      size = std::to_chars(text, text + sizeof text, v).ptr - text;
      return text;
    }
  };

  Query& q_;
  const std::function<void(const TextRow&)>& fn_;
  const std::function<void()>* restart_;
  TextRow row_;
  std::vector<bool> boolean_;
  std::vector<Integer> integers_;
};

bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row) {
  return TextRowReader(q, row, nullptr).read();
}

bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row, const std::function<void()>& restart) {
  return TextRowReader(q, row, &restart).read();
}

}  // namespace db
