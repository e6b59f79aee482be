/*
 * Makes contract numbers and inserts the row that carries one. scheme() packs the lock key, the
 * queries and the number format for db::numbering, which picks or checks the number and calls back
 * into the write lambda of insertContract. That lambda runs guard, hook, insert and the further
 * write in this order, and a false from it ends the attempt. Its outcome is then translated into
 * an InsertResult, with a declined further write told apart from a failure through the shared flag
 * declined.
 */
#include "contracts/contract_numbering.h"

#include "db/numbering.h"

namespace ContractNumbering {
namespace {

// Serials run over every contract whatever its prefix: one lock for all contract numbers. The
// yearly scheme counts within its year and has a lock of its own.
db::numbering::Scheme scheme(const Automatic& a) {
  db::numbering::Scheme s;
  s.label = QStringLiteral("合同编号");
  // Tests whether a year is set, not its value. For 2024 the lock key ends in ".2024" and MAX sees
  // only the rows of that 年份.
  if (a.year) {
    s.lockKey = QStringLiteral("合同信息.流水号.%1").arg(*a.year);
    s.largestSql = QStringLiteral("SELECT MAX(流水号) FROM 合同信息 WHERE 年份 = ?");
    s.largestValues = {*a.year};
  } else {
    s.lockKey = QStringLiteral("合同信息.流水号");
    s.largestSql = QStringLiteral("SELECT MAX(流水号) FROM 合同信息");
  }
  // Captures a by value: the scheme is returned and used after the caller's Automatic may be gone.
  s.format = [a](qint64 serial) { return numberFor(a.prefix, serial, a.dashWithoutPrefix, a.digits); };
  s.takenSql = QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?");
  return s;
}

// The insert itself; the new row's id, or -1.
qint64 insertRow(QSqlDatabase conn, const NewRow& row, const QString& number, const QVariant& serial,
                 db::DbError* error) {
  // Number and serial lead both lists, so names and values stay paired by position; row must not
  // bring these two columns itself.
  QStringList columns{QStringLiteral("合同编号"), QStringLiteral("流水号")};
  columns += row.columns;
  QVariantList values{number, serial};
  values += row.values;
  return db::insertReturningId(conn, QStringLiteral("合同信息"), columns, values, QStringLiteral("id"), error);
}

}  // namespace

QString numberFor(const QString& prefix, qint64 serial, bool dashWithoutPrefix, int width) {
  // Pads with zeros but never cuts: serial 42 at width 8 gives 00000042, while a serial of nine
  // digits keeps all nine.
  const QString digits = QStringLiteral("%1").arg(serial, width, 10, QLatin1Char('0'));
  if (prefix.isEmpty() && !dashWithoutPrefix) return digits;
  return prefix + QLatin1Char('-') + digits;
}

std::optional<bool> numberExists(QSqlDatabase conn, const QString& number, db::DbError* error) {
  // The query for a taken number is the same for every Automatic, so a default one serves.
  return db::numbering::isTaken(conn, scheme(Automatic{}), number, error);
}

std::optional<Candidate> nextFree(QSqlDatabase conn, const QString& prefix, bool dashWithoutPrefix,
                                  db::DbError* error) {
  return nextFree(conn, Automatic{prefix, dashWithoutPrefix}, error);
}

std::optional<Candidate> nextFree(QSqlDatabase conn, const Automatic& a, db::DbError* error) {
  const auto n = db::numbering::nextFree(conn, scheme(a), error);
  if (!n) return std::nullopt;
  return Candidate{n->text, n->serial};
}

std::optional<qint64> storedRow(QSqlDatabase conn, const QString& number, const NewRow& row, db::DbError* error) {
  static const QStringList fingerprint{QStringLiteral("合同名称"), QStringLiteral("对应部门"),
                                       QStringLiteral("合同类型"), QStringLiteral("CzyDH"),
                                       QStringLiteral("主合同编号")};
  QString sql = QStringLiteral("SELECT id FROM 合同信息 WHERE 合同编号 = ?");
  QVariantList values{number};
  for (int i = 0; i < row.columns.size() && i < row.values.size(); ++i) {
    // Only names from the fixed list get past here, and so into the SQL text below; the values are
    // bound.
    if (!fingerprint.contains(row.columns[i])) continue;
    sql += QStringLiteral(" AND COALESCE(%1, '') = ?").arg(row.columns[i]);
    // COALESCE covers a NULL in the column and this a null value: in SQL a comparison with NULL is
    // never true, so the saved row would not be found.
    values << (row.values[i].isNull() ? QString(QStringLiteral("")) : row.values[i].toString());
  }
  db::Query q(sql, conn);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next() ? q.value(0).toLongLong() : -1;
}

QString savedWhat(const QString& number) { return QStringLiteral("合同 ") + number + QLatin1Char(' '); }

QString savedCheck(const QString& number) {
  return QStringLiteral("请在连接恢复后，在合同列表中查找编号为 ") + number +
         QStringLiteral(" 的合同：找到了就不要重新保存，找不到再重新保存。");
}

InsertResult insertContract(QSqlDatabase conn, const NewRow& row, const std::optional<Automatic>& automatic,
                            const QString& typedNumber, const Guard& guard, const AlsoWrite& alsoWrite) {
  db::numbering::Scheme s = scheme(automatic.value_or(Automatic{}));
  // the number a stored save is told by, once it is taken
  s.savedLabel = [](const QString& number) { return std::pair{savedWhat(number), savedCheck(number)}; };
  qint64 id = -1;
  bool declined = false;
  const db::numbering::Writer write = [&](QSqlDatabase c, const db::numbering::Number& n, db::DbError* error) {
    // Cleared on each run, so that a refusal from an earlier run cannot colour the result of a
    // later one.
    declined = false;
    // the scheme's lock is held here, so the guard's check stays true until the commit
    if (guard && !guard(c, error)) return false;
    if (beforeInsertHook) beforeInsertHook(c, Candidate{n.text, n.serial});
    // A typed number stores a NULL serial, which MAX(流水号) passes over, so it does not move the
    // automatic count.
    const QVariant serial = automatic ? QVariant(n.serial) : QVariant(QMetaType::fromType<qlonglong>());
    id = insertRow(c, row, n.text, serial, error);
    if (id < 0 || !alsoWrite) return id >= 0;
    // A fresh error object: whether alsoWrite set it is what separates a failure from a refusal.
    db::DbError e;
    if (alsoWrite(c, n.text, id, &e)) return true;
    declined = !e.isSet();
    // a declined write must not read as a lost race, nor as a failure without words
    *error = declined ? db::DbError{QStringLiteral("-1"), QStringLiteral("declined")} : e;
    return false;
  };
  const db::numbering::Result r =
      automatic ? db::numbering::writeNext(conn, s, write) : db::numbering::writeTyped(conn, s, typedNumber, write);
  InsertResult out;
  out.number = r.number.text;
  out.serial = r.number.serial;
  out.error = r.error;
  switch (r.outcome) {
    case db::numbering::Outcome::Written:
      out.outcome = Outcome::Inserted;
      // Copied only here, since id may still hold the key of an insert that was undone; other
      // outcomes keep -1.
      out.id = id;
      out.foundAfterLoss = r.foundAfterLoss;
      break;
    case db::numbering::Outcome::Taken:
      out.outcome = Outcome::NumberExists;
      break;
    case db::numbering::Outcome::Failed:
      out.outcome = declined ? Outcome::Refused : Outcome::Failed;
      // Drops the placeholder error the lambda set, as a refusal is no database error.
      if (declined) out.error = {};
      break;
  }
  return out;
}

}  // namespace ContractNumbering
