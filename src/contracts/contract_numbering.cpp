#include "contracts/contract_numbering.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace ContractNumbering {
namespace {

std::optional<qint64> largestSerial(QSqlDatabase conn, const std::optional<int>& year, db::DbError* error) {
  db::Query q(year ? QStringLiteral("SELECT MAX(流水号) FROM 合同信息 WHERE 年份 = ?")
                   : QStringLiteral("SELECT MAX(流水号) FROM 合同信息"),
              conn);
  if (year) q.bind(*year);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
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
  db::Query q(sql, conn);
  q.bind(number).bind(serial);
  for (const QVariant& v : row.values) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return -1;
  }
  if (!q.next()) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("no id returned")};
    return -1;
  }
  const qint64 id = q.value(0).toLongLong();
  q.finish();  // SQLite will not commit while the RETURNING statement is open
  return id;
}

}  // namespace

QString numberFor(const QString& prefix, qint64 serial, bool dashWithoutPrefix, int width) {
  const QString digits = QStringLiteral("%1").arg(serial, width, 10, QLatin1Char('0'));
  if (prefix.isEmpty() && !dashWithoutPrefix) return digits;
  return prefix + QLatin1Char('-') + digits;
}

std::optional<bool> numberExists(QSqlDatabase conn, const QString& number, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"), conn);
  q.bind(number);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next() && q.value(0).toLongLong() > 0;
}

std::optional<Candidate> nextFree(QSqlDatabase conn, const QString& prefix, bool dashWithoutPrefix,
                                  db::DbError* error) {
  return nextFree(conn, Automatic{prefix, dashWithoutPrefix}, error);
}

std::optional<Candidate> nextFree(QSqlDatabase conn, const Automatic& scheme, db::DbError* error) {
  const std::optional<qint64> largest = largestSerial(conn, scheme.year, error);
  if (!largest) return std::nullopt;
  Candidate c;
  c.serial = *largest + 1;
  for (;;) {
    c.number = numberFor(scheme.prefix, c.serial, scheme.dashWithoutPrefix, scheme.digits);
    const std::optional<bool> taken = numberExists(conn, c.number, error);
    if (!taken) return std::nullopt;
    if (!*taken) return c;
    ++c.serial;
  }
}

InsertResult insertContract(QSqlDatabase conn, const NewRow& row, const std::optional<Automatic>& automatic,
                            const QString& typedNumber, const Guard& guard) {
  InsertResult r;
  r.number = typedNumber;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    db::Transaction t(conn);
    if (!t.ok()) {
      r.error = t.error();
      return r;
    }
    if (guard && !guard(conn, &r.error)) return r;
    Candidate c{typedNumber, 0};
    if (automatic) {
      const std::optional<Candidate> next = nextFree(conn, *automatic, &r.error);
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
