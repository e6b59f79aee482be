/*
 * Builds the SQL conditions that tell whether a 票据 row is held by an open record, and runs the
 * searches based on them. The rule itself stands in holds(); notHeld() wraps it in NOT EXISTS,
 * blank() adds the row's own state, and holderOfNumber() turns it round to find the held bills. A
 * condition travels as text plus values, and its values must be bound in the order of its question
 * marks. Where the record's table is missing, nothing counts as held.
 */
#include "receipts/held_bills.h"

#include "db/own_schema.h"

namespace HeldBills {

namespace {
// An older database without the record's table: nothing is held.
bool noRecords() { return db::ownTableMissing(QStringLiteral("在途开票单据")); }
}  // namespace

// The tilde is escaped before the comma; the other way round, the ~ of a fresh ~c would be
// doubled. A book code "A,1" is thus looked for as ",A~c1,".
Condition holds(const QString& record, const QString& row) {
  const db::Dialect d = db::dialect();
  // an issued number that several books hold blank keeps them all as one list of codes until it
  // is booked (Outstanding::candidatesText): the bill's book, written as the list writes a code,
  // is one of its items, found as a plain substring between the list's commas (never LIKE,
  // whose wildcards and escape a code may hold)
  const QString item = d.concat(
      d.concat(QStringLiteral("','"), QStringLiteral("REPLACE(REPLACE(%1.入库单编号, '~', '~~'), ',', '~c')").arg(row)),
      QStringLiteral("','"));
  // Commas at both ends let the first and last code match whole: "FP01,FP02" becomes
  // ",FP01,FP02,", which contains ",FP02," but not ",FP0,".
  const QString list =
      d.concat(d.concat(QStringLiteral("','"), record + QStringLiteral(".发票代码")), QStringLiteral("','"));
  QString candidate;
  switch (d.provider()) {
    case db::Provider::SQLite:
      candidate = QStringLiteral("instr(%1, %2) > 0").arg(list, item);
      break;
    case db::Provider::PostgreSQL:
      candidate = QStringLiteral("strpos(%1, %2) > 0").arg(list, item);
      break;
    case db::Provider::SqlServer:
      // CHARINDEX takes the sought text first, unlike instr and strpos. The binary collation
      // compares exactly, so codes differing only in case stay distinct.
      candidate = QStringLiteral("CHARINDEX(%2 COLLATE Latin1_General_BIN2, %1 COLLATE Latin1_General_BIN2) > 0")
                      .arg(list, item);
      break;
  }
  // An open record holds the row by its id, or, for the bound kind only, by number together with
  // the book. The list of candidate books counts only while the record has no 票据ID; once located,
  // it no longer holds the others through the list.
  return {QStringLiteral("%1.结束时间 IS NULL AND (%1.票据ID = %2.ID OR (%1.类型 = ? AND %1.发票号码 = %2.票据编号 "
                         "AND (%1.发票代码 = %2.入库单编号 OR (%1.票据ID IS NULL AND %3))))")
              .arg(record, row, candidate),
          {Outstanding::kindText(Outstanding::Kind::VatIssued)}};
}

Condition notHeld(const QString& row, std::optional<qint64> except) {
  // An always-true condition, so that callers can still append it after AND.
  if (noRecords()) return {QStringLiteral("1 = 1"), {}};
  Condition h = holds(QStringLiteral("held_"), row);
  if (except) {
    h.sql += QStringLiteral(" AND held_.ID <> ?");
    // Appended after the kind, as its question mark follows that one in the text.
    h.values << *except;
  }
  return {QStringLiteral("NOT EXISTS (SELECT 1 FROM 在途开票单据 held_ WHERE ") + h.sql + QLatin1Char(')'), h.values};
}

QString unused(const QString& row) { return QStringLiteral("%1.开票日期 IS NULL AND %1.作废日期 IS NULL").arg(row); }

Condition blank(const QString& row, std::optional<qint64> except) {
  const Condition free = notHeld(row, except);
  return {unused(row) + QStringLiteral(" AND ") + free.sql, free.values};
}

std::optional<QString> holder(qint64 billId, db::DbError* error) {
  if (noRecords()) return QString();
  // Two layers: the outer one is empty when the read failed, the inner one when no record holds
  // the bill.
  const std::optional<std::optional<Outstanding::Doc>> doc = Outstanding::holdingBill(billId, error);
  if (!doc) return std::nullopt;
  return *doc ? (*doc)->describe() : QString();
}

std::optional<std::vector<BlankBill>> blankNumbered(const QString& number, const QStringList& books,
                                                    const Condition& condition, db::DbError* error) {
  std::vector<BlankBill> out;
  // Without books the statement would read IN (), which is not valid SQL on every database.
  if (books.isEmpty()) return out;
  QStringList marks;
  for (qsizetype i = 0; i < books.size(); ++i) marks << QStringLiteral("?");
  db::Query q(QStringLiteral("SELECT 入库单编号, ID FROM 票据 WHERE 票据编号 = ? AND 入库单编号 IN (") +
              marks.join(QStringLiteral(", ")) +
              QStringLiteral(") AND ") + unused() + QStringLiteral(" AND 核销日期 IS NULL AND ") + condition.sql +
              QStringLiteral(" ORDER BY 入库单编号, ID"));
  // Binding follows the text: the number, one value per book, then the condition's own values. The
  // condition must refer to the row as 票据, since the statement gives the table no alias.
  q.bind(number);
  for (const QString& b : books) q.bind(b);
  for (const QVariant& v : condition.values) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  while (q.next()) out.push_back({q.text(0), number, q.value(1).toLongLong()});
  return out;
}

std::optional<QString> holderOfNumber(const QString& number, const QStringList& books, db::DbError* error) {
  if (noRecords()) return QString();
  Condition held = notHeld();
  // Works because notHeld() gives a single NOT EXISTS term here; the 1 = 1 form was ruled out by
  // the return above.
  held.sql = QStringLiteral("NOT ") + held.sql;
  const std::optional<std::vector<BlankBill>> found = blankNumbered(number, books, held, error);
  if (!found) return std::nullopt;
  // With several held bills, the first by book order is the one whose holder is named.
  return found->empty() ? QString() : holder(found->front().id, error);
}

QString refusal(const QString& number, const QString& holder) {
  return number + QStringLiteral("号票据已由") + holder + QStringLiteral("占用，请选择其他编号票据");
}

}  // namespace HeldBills
