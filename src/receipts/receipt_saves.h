#pragma once
// What a receipt's or an e-invoice request's save wrote, kept while its outcome is unknown, and
// whether a later press would write the same save again.
#include <QJsonObject>

#include "receipts/outstanding.h"
#include "receipts/receipt_draft.h"

namespace ReceiptSaves {

// A receipt: its instalments and amounts, its date, and its bill where it is known before the
// booking (a self-numbered bill is taken inside it).
QJsonObject wrote(const ReceiptDraft& d, const QString& book = QString(), const QString& number = QString());
// The same receipt: on the same bill (a bill carries one receipt), or on the same instalments
// with the same amounts and date. Either way a second booking would double the first.
bool same(const QJsonObject& stored, const QJsonObject& press);

// An e-invoice request's record and a press: the same instalments with the same amounts, and the
// same total.
bool sameRequest(const Outstanding::Doc& stored, const ReceiptDraft& press);

}  // namespace ReceiptSaves
