/*
 * Hands out the next number of a series and inserts the bill row that claims it. insertNext locks
 * the series, reads the largest serial, steps past numbers already stored and then inserts, all on
 * the caller's connection and without committing. 获取自定义编号 uses it for a receipt's draft with only
 * the department filled in.
 */
#include "bills/custom_bill_series.h"

#include <QSet>

#include "db/numbering.h"
#include "receipts/receipt_draft.h"

namespace CustomBillSeries {

// 42 becomes "00000042"; a serial longer than eight digits is not cut.
QString format(qint64 serial) { return QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0')); }

Taken insertNext(QSqlDatabase conn, const QString& book, const QStringList& columns, const QVariantList& values,
                 bool recordSerial) {
  Taken t;
  // The lock comes before the reads, so two clients using it cannot work out the same number for
  // one book.
  if (!db::numbering::lockScheme(conn, QStringLiteral("票据自定义编号:") + book, &t.error)) return t;
  qint64 serial = 1;
  {
    db::Query q(QStringLiteral("SELECT MAX(流水号) FROM 票据 WHERE 入库单编号 = ?"), conn);
    q.bind(book);
    if (!q.exec()) {
      t.error = q.error();
      return t;
    }
    // MAX yields a row even for an empty series, but its value is null, and serial then stays 1.
    if (q.next() && !q.value(0).isNull()) serial = q.value(0).toLongLong() + 1;
  }
  // Rows with a serial below the start hold lower numbers; only the rest can be in the way.
  QSet<QString> taken;
  {
    // Rows without a 流水号 must be included, as MAX does not see them. If the largest serial is 41
    // and such a row holds "00000042", the loop below moves on to 43.
    db::Query q(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? AND (流水号 IS NULL OR 流水号 >= ?)"),
                conn);
    q.bind(book).bind(serial);
    if (!q.exec()) {
      t.error = q.error();
      return t;
    }
    while (q.next()) taken.insert(q.value(0).toString());
  }
  while (taken.contains(format(serial))) ++serial;
  t.serial = serial;
  t.number = format(serial);
  if (beforeInsertHook) beforeInsertHook(conn, book, t.number);

  QStringList cols{QStringLiteral("入库单编号"), QStringLiteral("票据编号")};
  QVariantList vals{book, t.number};
  if (recordSerial) {
    cols << QStringLiteral("流水号");
    vals << serial;
  }
  cols += columns;
  vals += values;
  t.id = db::insertReturningId(conn, QStringLiteral("票据"), cols, vals, QStringLiteral("ID"), &t.error);
  // Only a unique violation counts as a collision worth retrying; other errors are final.
  if (t.id < 0) t.collided = db::numbering::isUniqueViolation(t.error);
  return t;
}

}  // namespace CustomBillSeries

Openers::CustomNumber 获取自定义编号(const ReceiptDraft& receipt) {
  Openers::CustomNumber out;
  const QString book = receipt.billTypeCode();
  // With false the 流水号 is left out, so later calls find this number through its text.
  const CustomBillSeries::Taken t = CustomBillSeries::insertNext(db::Conn(), book, {QStringLiteral("开票部门编号")},
                                                                 {db::textOrNull(receipt.deptCode)}, false);
  if (t.id < 0) {
    out.collided = t.collided;
    out.error = t.error;
    return out;
  }
  out.id = t.id;
  out.book = book;
  out.number = t.number;
  return out;
}
