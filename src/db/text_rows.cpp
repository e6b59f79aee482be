#include "db/text_rows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlResult>
#include <charconv>
#include <cmath>
#include <cstring>

#include "db/pg_exec.h"
#include "db/pg_rows.h"

namespace db {

namespace {
// The columns 0 to n - 1.
std::vector<int> allColumns(int n) {
  std::vector<int> all(size_t(std::max(n, 0)));
  for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
  return all;
}
}  // namespace

void KeptTextRows::hand(PGresult* r, const pg::Columns& columns, const std::vector<int>& now, int first, int end,
                        TextRow& row, const std::function<void(const TextRow&)>& fn) {
  end = std::min(end, PQntuples(r));
  TextRow::Cell* const cells = row.cells_.data();
  for (int at = std::max(first, 0); at < end; ++at) {
    columns.read(r, at, now, cells);
    fn(row);
  }
}

KeptTextRows::KeptTextRows(PGresult* r, pg::Columns columns)
    : result_(r), columns_(std::make_unique<pg::Columns>(std::move(columns))) {}

KeptTextRows::~KeptTextRows() { PQclear(result_); }

int KeptTextRows::rows() const { return PQntuples(result_); }

void KeptTextRows::read(int first, int end, const std::function<void(const TextRow&)>& row) const {
  read(first, end, ~quint64(0), row);
}

void KeptTextRows::read(int first, int end, quint64 columns, const std::function<void(const TextRow&)>& row) const {
  TextRow r;
  r.cells_.assign(size_t(columns_->size()), {});
  r.resultRows_ = rows();
  std::vector<int> now;
  for (int i = 0; i < columns_->size(); ++i)
    if (i >= 64 || (columns >> i & 1)) now.push_back(i);
  for (int i = 0; i < columns_->size(); ++i) r.cells_[size_t(i)].later = i < 64 && !(columns >> i & 1);
  r.someLater_ = int(now.size()) < columns_->size();
  hand(result_, *columns_, now, first, end, r, row);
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
        *kept_ = std::shared_ptr<const KeptTextRows>(new KeptTextRows(own, columns_));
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
        [this](const pg::Columns& columns) {
          cells(columns.size(), -1);
          columns_ = columns;
        },
        [this, &handed](char* line, int size) {
          if (!columns_.read(line, size, row_.cells_.data())) return false;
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
    KeptTextRows::hand(r, columns_, now, 0, PQntuples(r), row_, fn_);
    return true;
  }

  // The columns whose values are read now, by later_.
  std::vector<int> readNow(const PGresult* r) const {
    std::vector<int> now;
    for (int i = 0; i < PQnfields(r); ++i) {
      const quint64 bit = i < 64 ? quint64(1) << i : 0;
      const bool day = pg::isDay(pg::kindOf(PQftype(r, i)));
      if (!(later_.columns & bit) && !(day && (later_.ifDays & bit))) now.push_back(i);
    }
    return now;
  }

  void columnsOf(PGresult* r, int resultRows) {
    cells(PQnfields(r), resultRows);
    columns_ = pg::Columns::of(r);
  }

  void cells(int n, int resultRows) {
    row_.cells_.assign(size_t(n), {});
    row_.resultRows_ = resultRows;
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
  pg::Columns columns_;  // of a PostgreSQL result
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
