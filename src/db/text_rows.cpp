#include "db/text_rows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlResult>
#include <cstring>

namespace db {

class TextRowReader {
 public:
  TextRowReader(Query& q, const std::function<void(const TextRow&)>& fn) : q_(q), fn_(fn) {}

  bool read() {
    const bool pg = q_.raw().driver() && q_.raw().driver()->dbmsType() == QSqlDriver::PostgreSQL;
    if (nativeTextRows && pg) q_.fetchWholeResult();
    if (!q_.exec()) return false;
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
  // The driver has stepped to the first row already (to learn the columns): a statement that is
  // still busy stands on it.
  bool fromSqlite(sqlite3_stmt* st) {
    ++nativeTextReads;
    const int n = sqlite3_column_count(st);
    row_.cells_.assign(size_t(n), {});
    if (!sqlite3_stmt_busy(st)) return true;
    for (;;) {
      for (int i = 0; i < n; ++i) {
        TextRow::Cell& c = row_.cells_[size_t(i)];
        c.null = sqlite3_column_type(st, i) == SQLITE_NULL;
        c.data = c.null ? nullptr : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        c.size = c.null ? 0 : sqlite3_column_bytes(st, i);
      }
      hand();
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) continue;
      if (rc == SQLITE_DONE) return true;
      // as the driver reports a failed step
      const QString text = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)));
      sqlite3_reset(st);
      q_.fail(errorOf(
          QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::ConnectionError, QString::number(rc))));
      return false;
    }
  }

  bool fromPostgres(PGresult* r) {
    ++nativeTextReads;
    const int n = PQnfields(r);
    const int rows = PQntuples(r);
    row_.cells_.assign(size_t(n), {});
    row_.resultRows_ = rows;
    // booleans read as the driver's values print ("true", "false")
    std::vector<bool> boolean(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) boolean[size_t(i)] = PQftype(r, i) == 16;
    for (int at = 0; at < rows; ++at) {
      for (int i = 0; i < n; ++i) {
        TextRow::Cell& c = row_.cells_[size_t(i)];
        c.null = PQgetisnull(r, at, i);
        c.data = c.null ? nullptr : PQgetvalue(r, at, i);
        c.size = c.null ? 0 : PQgetlength(r, at, i);
        if (!c.null && boolean[size_t(i)]) {
          const bool t = c.size > 0 && c.data[0] == 't';
          c.data = t ? "true" : "false";
          c.size = t ? 4 : 5;
        }
      }
      hand();
    }
    return true;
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

  Query& q_;
  const std::function<void(const TextRow&)>& fn_;
  TextRow row_;
};

bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row) { return TextRowReader(q, row).read(); }

}  // namespace db
