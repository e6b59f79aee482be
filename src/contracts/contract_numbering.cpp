#include "contracts/contract_numbering.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace ContractNumbering {
namespace {

bool isSqlite(const QSqlDatabase& conn) { return conn.driverName() == QLatin1String("QSQLITE"); }

QSqlQuery prepared(QSqlDatabase conn, const QString& sql, db::DbError* error, bool* ok) {
  QSqlQuery q(conn);
  q.setForwardOnly(true);
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  *ok = q.prepare(sql);
  if (!*ok && error) *error = db::errorOf(q.lastError());
  return q;
}

bool run(QSqlQuery& q, db::DbError* error) {
  if (q.exec()) return true;
  if (error) {
    *error = db::errorOf(q.lastError());
    if (!error->isSet()) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("statement failed")};
  }
  return false;
}

// db::Transaction for a connection of our choosing: IMMEDIATE on SQLite, so that a second
// client waits for the first one's number instead of reading the same largest serial.
class ConnTransaction {
 public:
  explicit ConnTransaction(QSqlDatabase conn) : conn_(conn) {
    if (isSqlite(conn_)) {
      QSqlQuery q(conn_);
      active_ = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
      if (!active_) error_ = db::errorOf(q.lastError());
    } else {
      active_ = conn_.transaction();
      if (!active_) error_ = db::errorOf(conn_.lastError());
    }
  }
  ~ConnTransaction() { rollback(); }
  ConnTransaction(const ConnTransaction&) = delete;
  ConnTransaction& operator=(const ConnTransaction&) = delete;

  bool ok() const { return active_; }
  const db::DbError& error() const { return error_; }

  bool commit() {
    if (!active_) return false;
    bool done;
    if (isSqlite(conn_)) {
      QSqlQuery q(conn_);
      done = q.exec(QStringLiteral("COMMIT"));
      if (!done) error_ = db::errorOf(q.lastError());
    } else {
      done = conn_.commit();
      if (!done) error_ = db::errorOf(conn_.lastError());
    }
    if (done) active_ = false;
    return done;
  }

  void rollback() {
    if (!active_) return;
    if (isSqlite(conn_)) {
      QSqlQuery q(conn_);
      q.exec(QStringLiteral("ROLLBACK"));
    } else {
      conn_.rollback();
    }
    active_ = false;
  }

 private:
  QSqlDatabase conn_;
  bool active_ = false;
  db::DbError error_;
};

std::optional<qint64> largestSerial(QSqlDatabase conn, db::DbError* error) {
  bool ok = false;
  QSqlQuery q = prepared(conn, QStringLiteral("SELECT MAX(流水号) FROM 合同信息"), error, &ok);
  if (!ok || !run(q, error)) return std::nullopt;
  if (!q.next() || q.value(0).isNull()) return 0;
  return q.value(0).toLongLong();
}

// The insert itself; the new row's id, or -1.
qint64 insertRow(QSqlDatabase conn, const NewRow& row, const QString& number, const QVariant& serial,
                 db::DbError* error) {
  const db::Dialect d = db::dialect();
  QStringList columns{QStringLiteral("合同编号"), QStringLiteral("流水号")};
  columns += row.columns;
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  const QString sql = QStringLiteral("INSERT INTO 合同信息 (") + columns.join(QLatin1Char(',')) +
                      QLatin1Char(')') + d.outputInserted(QStringLiteral("id")) + QStringLiteral("VALUES (") +
                      marks.join(QLatin1Char(',')) + QLatin1Char(')') + d.returningSuffix(QStringLiteral("id"));
  bool ok = false;
  QSqlQuery q = prepared(conn, sql, error, &ok);
  if (!ok) return -1;
  q.addBindValue(number);
  q.addBindValue(serial);
  for (const QVariant& v : row.values) q.addBindValue(v);
  if (!run(q, error)) return -1;
  if (!q.next()) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("no id returned")};
    return -1;
  }
  const qint64 id = q.value(0).toLongLong();
  q.finish();  // SQLite will not commit while the RETURNING statement is open
  return id;
}

}  // namespace

QString numberFor(const QString& prefix, qint64 serial, bool dashWithoutPrefix) {
  const QString digits = QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0'));
  if (prefix.isEmpty() && !dashWithoutPrefix) return digits;
  return prefix + QLatin1Char('-') + digits;
}

std::optional<bool> numberExists(QSqlDatabase conn, const QString& number, db::DbError* error) {
  bool ok = false;
  QSqlQuery q = prepared(conn, QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"), error, &ok);
  if (!ok) return std::nullopt;
  q.addBindValue(number);
  if (!run(q, error)) return std::nullopt;
  return q.next() && q.value(0).toLongLong() > 0;
}

std::optional<Candidate> nextFree(QSqlDatabase conn, const QString& prefix, bool dashWithoutPrefix,
                                  db::DbError* error) {
  const std::optional<qint64> largest = largestSerial(conn, error);
  if (!largest) return std::nullopt;
  Candidate c;
  c.serial = *largest + 1;
  for (;;) {
    c.number = numberFor(prefix, c.serial, dashWithoutPrefix);
    const std::optional<bool> taken = numberExists(conn, c.number, error);
    if (!taken) return std::nullopt;
    if (!*taken) return c;
    ++c.serial;
  }
}

InsertResult insertContract(QSqlDatabase conn, const NewRow& row, const std::optional<Automatic>& automatic,
                            const QString& typedNumber) {
  InsertResult r;
  r.number = typedNumber;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    ConnTransaction t(conn);
    if (!t.ok()) {
      r.error = t.error();
      return r;
    }
    Candidate c{typedNumber, 0};
    if (automatic) {
      const std::optional<Candidate> next = nextFree(conn, automatic->prefix, automatic->dashWithoutPrefix, &r.error);
      if (!next) return r;
      c = *next;
    } else {
      const std::optional<bool> taken = numberExists(conn, typedNumber, &r.error);
      if (!taken) return r;
      if (*taken) {
        r.outcome = Outcome::NumberExists;
        return r;
      }
    }
    r.number = c.number;
    r.serial = c.serial;
    if (beforeInsertHook) beforeInsertHook(conn, c);

    db::DbError insertError;
    const qint64 id = insertRow(conn, row, c.number, automatic ? QVariant(c.serial) : QVariant(QMetaType::fromType<qlonglong>()),
                                &insertError);
    if (id >= 0 && t.commit()) {
      r.outcome = Outcome::Inserted;
      r.id = id;
      return r;
    }
    if (id >= 0) insertError = t.error();
    // PostgreSQL refuses every statement of a failed transaction: look after the rollback
    t.rollback();
    const std::optional<bool> takenNow = numberExists(conn, c.number, &r.error);
    if (!takenNow) return r;
    if (!*takenNow) {
      // not a lost race: a real failure
      r.error = insertError;
      return r;
    }
    if (!automatic) {
      r.outcome = Outcome::NumberExists;
      return r;
    }
    // another client stored this number first: take the next one
  }
  r.error = db::DbError{QStringLiteral("-1"),
                        QStringLiteral("合同编号 %1 已被其他用户占用，请重新保存").arg(r.number)};
  return r;
}

}  // namespace ContractNumbering
