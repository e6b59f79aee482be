#include "db/text_rows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlResult>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "db/pg_exec.h"

namespace db {

namespace {
// The length of a text up to its terminator, for the short values of a list: sixteen bytes at
// a time, each load within one aligned block, so that none reaches a page past the text's.
inline qsizetype textLength(const char* p) {
#if defined(__SSE2__)
  const auto at = reinterpret_cast<quintptr>(p);
  const auto* block = reinterpret_cast<const __m128i*>(at & ~quintptr(15));
  const __m128i zero = _mm_setzero_si128();
  unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(block), zero))) >> (at & 15);
  if (ends) return qsizetype(std::countr_zero(ends));
  for (;;) {
    ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(++block), zero)));
    if (ends) return reinterpret_cast<const char*>(block) - p + std::countr_zero(ends);
  }
#else
  return qsizetype(std::strlen(p));
#endif
}

// The columns 0 to n - 1.
std::vector<int> allColumns(int n) {
  std::vector<int> all(size_t(std::max(n, 0)));
  for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
  return all;
}
}  // namespace

void KeptTextRows::hand(PGresult* r, const std::vector<bool>& boolean, const std::vector<int>& now, int first, int end,
                        TextRow& row, const std::function<void(const TextRow&)>& fn) {
  end = std::min(end, PQntuples(r));
  std::vector<int> booleans;
  for (const int i : now)
    if (boolean[size_t(i)]) booleans.push_back(i);
  TextRow::Cell* const cells = row.cells_.data();
  // a text value ends at its terminator, where libpq's length says it ends: found here
  // without a second call per cell
  const bool text = PQbinaryTuples(r) == 0;
  for (int at = std::max(first, 0); at < end; ++at) {
    for (const int i : now) {
      // only an empty value can be Null: the third call per cell is left to those
      TextRow::Cell& c = cells[i];
      const char* v = PQgetvalue(r, at, i);
      c.size = text ? textLength(v) : PQgetlength(r, at, i);
      c.null = c.size == 0 && PQgetisnull(r, at, i);
      c.data = c.null ? nullptr : v;
    }
    for (const int i : booleans) {
      TextRow::Cell& c = cells[i];
      if (c.null) continue;
      const bool t = c.size > 0 && c.data[0] == 't';
      c.data = t ? "true" : "false";
      c.size = t ? 4 : 5;
    }
    fn(row);
  }
}

KeptTextRows::~KeptTextRows() { PQclear(result_); }

int KeptTextRows::rows() const { return PQntuples(result_); }

void KeptTextRows::read(int first, int end, const std::function<void(const TextRow&)>& row) const {
  TextRow r;
  r.cells_.assign(boolean_.size(), {});
  r.resultRows_ = rows();
  hand(result_, boolean_, allColumns(int(boolean_.size())), first, end, r, row);
}

class TextRowReader {
 public:
  TextRowReader(Query& q, const std::function<void(const TextRow&)>& fn, const std::function<void()>* restart,
                std::shared_ptr<const KeptTextRows>* kept = nullptr, LaterValues later = {})
      : q_(q), fn_(fn), restart_(restart), kept_(kept), later_(later) {}

  bool read() {
    const bool pg = q_.raw().driver() && q_.raw().driver()->dbmsType() == QSqlDriver::PostgreSQL;
    if (nativeTextRows && pg) {
      if (restart_)
        if (streamed()) return true;
      q_.fetchWholeResult();
    }
    if (!q_.exec()) return false;
    if (sqlite3_stmt* st = nativeTextRows ? q_.keptRows() : nullptr) return fromSqlite(st);
    // a bound statement sent by this layer: its whole result is at hand
    if (const PGresult* r = nativeTextRows ? pg::resultOf(q_.raw()) : nullptr)
      if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        // kept only when some values are left for later
        const std::vector<int> now = kept_ ? readNow(r) : allColumns(PQnfields(r));
        if (int(now.size()) == PQnfields(r)) return fromPostgres(const_cast<PGresult*>(r), now);
        PGresult* own = pg::takeResult(q_.raw());
        fromPostgres(own, now);
        *kept_ = std::shared_ptr<const KeptTextRows>(new KeptTextRows(own, boolean_));
        return true;
      }
    if (nativeTextRows && q_.raw().result()) {
      const QVariant h = q_.raw().result()->handle();
      if (h.isValid() && std::strcmp(h.typeName(), "sqlite3_stmt*") == 0)
        if (sqlite3_stmt* st = *static_cast<sqlite3_stmt* const*>(h.constData())) return fromSqlite(st);
      // the driver registers the result under the name of libpq's struct
      if (h.isValid() &&
          (std::strcmp(h.typeName(), "PGresult*") == 0 || std::strcmp(h.typeName(), "pg_result*") == 0)) {
        PGresult* r = *static_cast<PGresult* const*>(h.constData());
        if (r && PQresultStatus(r) == PGRES_TUPLES_OK) return fromPostgres(r, allColumns(PQnfields(r)));
      }
    }
    return fromValues();
  }

 private:
  // The rows handed over as they arrive (pg::copyOut), so that the caller builds on them while
  // the server is still sending the rest; only where Query's handling has nothing to add: no
  // transaction, no statement hook, values by position. False: not taken, or it failed; then
  // Query runs the statement, with its own error and lost connection handling (a read that failed
  // has changed nothing), after the caller is told to drop what it was handed.
  bool streamed() {
    if (!q_.named_.empty() || beforeStatementHook || Transaction::openOn(q_.connectionName_)) return false;
    bool handed = false;
    const bool done = pg::copyOut(
        q_.raw().driver(), q_.sql_, q_.positional_,
        [this](const std::vector<bool>& booleans) {
          columns(int(booleans.size()), -1);
          boolean_ = booleans;
        },
        [this, &handed](char* line, int size) {
          if (!splitLine(line, size)) return false;
          hand();
          handed = true;
          return true;
        });
    if (!done) {
      if (handed) (*restart_)();
      return false;
    }
    ++nativeTextReads;
    ++copiedTextReads;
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

  // The driver has stepped to the first row already (to learn the columns): a statement that is
  // still busy stands on it.
  bool fromSqlite(sqlite3_stmt* st) {
    ++nativeTextReads;
    const int n = sqlite3_column_count(st);
    row_.cells_.assign(size_t(n), {});
    if (!sqlite3_stmt_busy(st)) return true;
    // A number in a column of numeric affinity is written here: sqlite3 would allocate its text
    // for each value, and print a real through its printf. The texts are sqlite3's own.
    std::vector<char> numeric(size_t(n), 0);
    for (int i = 0; i < n; ++i) numeric[size_t(i)] = numericAffinity(sqlite3_column_decltype(st, i));
    integers_.resize(size_t(n));
    for (;;) {
      for (int i = 0; i < n; ++i) {
        TextRow::Cell& c = row_.cells_[size_t(i)];
        if (numeric[size_t(i)]) {
          const int type = sqlite3_column_type(st, i);
          Integer& text = integers_[size_t(i)];
          if (type == SQLITE_INTEGER || (type == SQLITE_FLOAT && text.writeCents(sqlite3_column_double(st, i)))) {
            if (type == SQLITE_INTEGER) text.write(sqlite3_column_int64(st, i));
            c.data = text.text;
            c.size = text.size;
            c.null = false;
            continue;
          }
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

  // Each row with the values of columns `now`.
  bool fromPostgres(PGresult* r, const std::vector<int>& now) {
    ++nativeTextReads;
    columnsOf(r, PQntuples(r));
    for (TextRow::Cell& c : row_.cells_) c.later = true;
    for (const int i : now) row_.cells_[size_t(i)].later = false;
    row_.someLater_ = int(now.size()) < PQnfields(r);
    KeptTextRows::hand(r, boolean_, now, 0, PQntuples(r), row_, fn_);
    return true;
  }

  // The columns whose values are read now, by later_.
  std::vector<int> readNow(const PGresult* r) const {
    std::vector<int> now;
    for (int i = 0; i < PQnfields(r); ++i) {
      const quint64 bit = i < 64 ? quint64(1) << i : 0;
      // date, timestamp, timestamp with time zone
      const Oid type = PQftype(r, i);
      const bool day = type == 1082 || type == 1114 || type == 1184;
      if (!(later_.columns & bit) && !(day && (later_.ifDays & bit))) now.push_back(i);
    }
    return now;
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

  // Any other driver: its values written in the engines' text form.
  bool fromValues() {
    std::vector<QByteArray> texts;
    while (q_.next()) {
      const int n = q_.record().count();
      texts.resize(size_t(n));
      row_.cells_.resize(size_t(n));
      for (int i = 0; i < n; ++i) {
        const QVariant v = q_.value(i);
        TextRow::Cell& c = row_.cells_[size_t(i)];
        c.null = v.isNull();
        texts[size_t(i)] = c.null ? QByteArray() : textOf(v);
        c.data = texts[size_t(i)].constData();
        c.size = texts[size_t(i)].size();
      }
      hand();
    }
    return !q_.error().isSet();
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

  // Whether a column so declared has a numeric affinity in sqlite3 (INTEGER, REAL or NUMERIC),
  // by its rules; an expression's column (no type) has none.
  static bool numericAffinity(const char* declared) {
    if (!declared || !*declared) return false;
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("INT")) return true;
    return !type.contains("CHAR") && !type.contains("CLOB") && !type.contains("TEXT") && !type.contains("BLOB");
  }

  // A value's decimal text, in a cell's own buffer.
  struct Integer {
    char text[32];
    qsizetype size = 0;
    void write(qint64 v) { size = std::to_chars(text, text + sizeof text, v).ptr - text; }
    // A real that is the nearest double to a decimal of at most two places and 13 whole digits,
    // as sqlite3 prints it ("%!.15g": "12.5", "1000.0", "-7.05"): such a decimal has at most
    // 15 significant digits, so the double printed to 15 gives it back. False for any other
    // value (more places, larger, negative zero), which sqlite3 prints itself.
    bool writeCents(double v) {
      if (!(v > -1e13 && v < 1e13) || (v == 0 && std::signbit(v))) return false;
      const qint64 cents = std::llround(v * 100);
      if (double(cents) / 100 != v) return false;
      const qint64 whole = cents / 100;
      const int part = int(cents < 0 ? -(cents % 100) : cents % 100);
      char* at = text;
      if (cents < 0) *at++ = '-';
      at = std::to_chars(at, text + sizeof text, whole < 0 ? -whole : whole).ptr;
      *at++ = '.';
      *at++ = char('0' + part / 10);
      if (part % 10) *at++ = char('0' + part % 10);
      size = at - text;
      return true;
    }
  };

  Query& q_;
  const std::function<void(const TextRow&)>& fn_;
  const std::function<void()>* restart_;
  std::shared_ptr<const KeptTextRows>* kept_ = nullptr;
  LaterValues later_;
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

bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row, LaterValues later,
                  std::shared_ptr<const KeptTextRows>* kept) {
  kept->reset();
  return TextRowReader(q, row, nullptr, kept, later).read();
}

}  // namespace db
