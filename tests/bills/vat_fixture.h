/*
 * Sets up bills and bill books as database rows and reads a combo box back as a plain list. book()
 * inserts the book and its issue to a department first, then hands each number to bill(), which
 * can also be called alone for a bill without a book row.
 */
#pragma once
// Rows shared by the VAT invoice and invoicing setup tests.
#include <QComboBox>
#include <QDate>
#include <QStringList>
#include <QVariant>

#include "db/connection.h"
#include "support/test_db.h"

namespace VatFixture {

using TestDb::column;
using TestDb::count;
using TestDb::day;
using TestDb::scalar;

// The two named columns go in after more, so they win over equal keys there. Returns the new row's
// ID.
inline qint64 bill(const QString& book, const QString& number, const QVariantHash& more = {}) {
  QVariantHash cols = more;
  cols.insert(QStringLiteral("入库单编号"), book);
  cols.insert(QStringLiteral("票据编号"), number);
  return TestDb::insertRow(QStringLiteral("票据"), cols, QStringLiteral("ID"));
}

// A bill book of a type issued to a department, with its blank bills.
inline void book(const QString& no, const QString& type, const QString& dept, const QStringList& numbers = {}) {
  TestDb::run(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES (?, ?)"), {no, type});
  const QString issue = QStringLiteral("LY-") + no;
  TestDb::run(QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES (?, ?)"), {issue, dept});
  TestDb::run(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES (?, ?)"), {issue, no});
  for (const QString& n : numbers) bill(no, n);
}

// Both ends count: range(8, 10) gives 008, 009, 010. A from above to gives an empty list.
inline QStringList range(int from, int to, int width = 3) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
  return out;
}

inline QStringList entries(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

}  // namespace VatFixture
