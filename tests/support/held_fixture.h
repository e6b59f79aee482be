#pragma once
// An issued VAT invoice out on a bill, as another desk's VAT window leaves it: its record open.
#include "receipts/outstanding.h"

namespace HeldFixture {

inline Outstanding::Doc issuedOut(const QString& book, const QString& number, qint64 billId) {
  Outstanding::Doc d;
  d.kind = Outstanding::Kind::VatIssued;
  d.office = QStringLiteral("01");
  d.documentNumber = QStringLiteral("10100000041");
  d.invoiceCode = book;
  d.invoiceNumber = number;
  d.billId = billId;
  d.receipt.bookings.push_back({0, Money::parse(QStringLiteral("1.00")).value()});
  db::DbError e;
  if (!Outstanding::insertRow(&d, &e)) qFatal("issuedOut: %s", qPrintable(e.description));
  return d;
}

}  // namespace HeldFixture
