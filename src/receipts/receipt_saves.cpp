/*
 * Reduces a receipt to a small JSON record of texts and decides from such texts whether two saves
 * are the same. wrote() builds the record, same() compares two of them, and sameRequest() compares
 * a stored request with a draft.
 */
#include "receipts/receipt_saves.h"

namespace ReceiptSaves {
namespace {

QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

}  // namespace

QJsonObject wrote(const ReceiptDraft& d, const QString& book, const QString& number) {
  return {{"bookings", Outstanding::bookingsText(d.bookings)},
          {"date", d.receiptDate.toString(Qt::ISODate)},
          {"book", book},
          {"number", number}};
}

bool same(const QJsonObject& stored, const QJsonObject& press) {
  // An empty number matches nothing, so receipts without a known bill fall to the instalment test;
  // an empty book on either side matches any book.
  const bool sameBill =
      !str(stored, "number").isEmpty() && str(stored, "number") == str(press, "number") &&
      (str(stored, "book").isEmpty() || str(press, "book").isEmpty() || str(stored, "book") == str(press, "book"));
  return sameBill || (str(stored, "bookings") == str(press, "bookings") && str(stored, "date") == str(press, "date"));
}

bool sameRequest(const Outstanding::Doc& stored, const ReceiptDraft& press) {
  return Outstanding::bookingsText(stored.receipt.bookings) == Outstanding::bookingsText(press.bookings) &&
         stored.receipt.total == press.total;
}

}  // namespace ReceiptSaves
