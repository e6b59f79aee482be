// A document that is out, as JSON: the table's 内容 column and the private file's entries.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "receipts/outstanding_parts.h"

namespace Outstanding {
namespace {

// Holds what bookingsText leaves out: that text keeps only plan id and amount, so the three grid
// values of a booking go here as one string, such as "2024-01-05|100.00|40.00". Nothing in the
// string names the plan. receiptOf pairs it with its booking by index, so the order must stay that
// of the bookings.
QJsonArray shownOf(const std::vector<ReceiptDb::PlanBooking>& bookings) {
  QJsonArray a;
  for (const ReceiptDb::PlanBooking& b : bookings)
    a.append(b.date + QLatin1Char('|') + b.planned + QLatin1Char('|') + b.open);
  return a;
}

using ReceiptRules::ItemRow;

QJsonArray strings(const QStringList& list) { return QJsonArray::fromStringList(list); }

// A value that is missing or not an array gives an empty list. An element that is not a string
// becomes an empty one, so the later elements keep their positions.
QStringList stringsOf(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) out << e.toString();
  return out;
}

// A missing key and a value that is not a JSON string both read as empty. Anything read back
// through here must therefore be written as text, as docJson does for its 64-bit numbers.
QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

ItemRow itemRowOf(const QJsonValue& v) {
  const QStringList cells = stringsOf(v);
  ItemRow r;
  // The row has a fixed width: cells missing from a short list become empty, and surplus ones are
  // dropped.
  for (size_t c = 0; c < r.size(); ++c) r[c] = cells.value(qsizetype(c));
  return r;
}

// receiptOf reads these same keys, so a key renamed on one side only would come back as an empty
// or zero field without any error.
QJsonObject receiptJson(const ReceiptDraft& d) {
  QJsonArray items;
  for (const ItemRow& r : d.items) items.append(strings(QStringList(r.begin(), r.end())));
  QJsonArray marks;
  for (int m : d.itemMarks) marks.append(m);
  return QJsonObject{{QStringLiteral("contractNo"), d.contractNo},
                     {QStringLiteral("officeText"), d.officeText},
                     {QStringLiteral("deptCode"), d.deptCode},
                     {QStringLiteral("billTypeText"), d.billTypeText},
                     {QStringLiteral("billKind"), d.billKind},
                     {QStringLiteral("billTypes"), strings(d.billTypes)},
                     {QStringLiteral("buyer"), strings(QStringList(d.buyer.begin(), d.buyer.end()))},
                     {QStringLiteral("total"), d.total},
                     {QStringLiteral("totalExclVat"), d.totalExclVat},
                     {QStringLiteral("totalTax"), d.totalTax},
                     {QStringLiteral("mobile"), d.mobile},
                     {QStringLiteral("email"), d.email},
                     {QStringLiteral("billDate"), d.billDate.toString(Qt::ISODate)},
                     {QStringLiteral("receiptDate"), d.receiptDate.toString(Qt::ISODate)},
                     {QStringLiteral("issuer"), d.issuer},
                     {QStringLiteral("receiver"), d.receiver},
                     {QStringLiteral("method"), d.method},
                     {QStringLiteral("preIssued"), d.preIssued},
                     {QStringLiteral("items"), items},
                     {QStringLiteral("itemMarks"), marks},
                     {QStringLiteral("bookings"), bookingsText(d.bookings)},
                     {QStringLiteral("bookingsShown"), shownOf(d.bookings)}};
}

// Only bookings that cannot be parsed make this fail. Every other missing field falls back to
// empty, zero, false or an invalid date.
std::optional<ReceiptDraft> receiptOf(const QJsonObject& o) {
  ReceiptDraft d;
  d.contractNo = str(o, "contractNo");
  d.officeText = str(o, "officeText");
  d.deptCode = str(o, "deptCode");
  d.billTypeText = str(o, "billTypeText");
  d.billKind = o.value(QStringLiteral("billKind")).toInt();
  d.billTypes = stringsOf(o.value(QStringLiteral("billTypes")));
  const QStringList buyer = stringsOf(o.value(QStringLiteral("buyer")));
  for (size_t i = 0; i < d.buyer.size(); ++i) d.buyer[i] = buyer.value(qsizetype(i));
  d.total = str(o, "total");
  d.totalExclVat = str(o, "totalExclVat");
  d.totalTax = str(o, "totalTax");
  d.mobile = str(o, "mobile");
  d.email = str(o, "email");
  // An invalid date is written as empty text and reads back as invalid, so an unset date survives
  // the round trip.
  d.billDate = QDate::fromString(str(o, "billDate"), Qt::ISODate);
  d.receiptDate = QDate::fromString(str(o, "receiptDate"), Qt::ISODate);
  d.issuer = str(o, "issuer");
  d.receiver = str(o, "receiver");
  d.method = str(o, "method");
  d.preIssued = o.value(QStringLiteral("preIssued")).toBool();
  for (const QJsonValue& v : o.value(QStringLiteral("items")).toArray()) d.items.push_back(itemRowOf(v));
  // Marks belong to items by index. When fewer were stored than there are items, the rest are
  // filled with 0: three items with the single mark 1 end as 1, 0, 0.
  for (const QJsonValue& v : o.value(QStringLiteral("itemMarks")).toArray()) d.itemMarks.push_back(v.toInt());
  while (d.itemMarks.size() < d.items.size()) d.itemMarks.push_back(0);
  const std::optional<std::vector<ReceiptDb::PlanBooking>> b = bookingsOf(str(o, "bookings"));
  // The bookings are the instalments the document holds, so a text that cannot be read refuses the
  // whole document instead of passing as one that holds nothing.
  if (!b) return std::nullopt;
  d.bookings = *b;
  // the instalments as the grid showed them, which the booking compares with the stored rows
  const QJsonArray shown = o.value(QStringLiteral("bookingsShown")).toArray();
  // Stops at the shorter of the two lists. A record without "bookingsShown" still loads, its
  // bookings keeping what bookingsOf gave them.
  for (size_t i = 0; i < d.bookings.size() && i < size_t(shown.size()); ++i) {
    const QStringList parts = shown.at(qsizetype(i)).toString().split(QLatin1Char('|'));
    // A value that itself contains '|' splits into more than three parts. Such an entry is
    // skipped, so no field receives a piece of another. Empty values still count as parts, so "||"
    // is accepted.
    if (parts.size() != 3) continue;
    d.bookings[i].date = parts[0];
    d.bookings[i].planned = parts[1];
    d.bookings[i].open = parts[2];
  }
  return d;
}

}  // namespace

// The row text and the file entry share this form. declaredBy, declaredAt and mayBeHere are not
// written, so they do not come back through docOf.
QJsonObject docJson(const Doc& doc) {
  QJsonObject o{{QStringLiteral("kind"), kindText(doc.kind)},
                {QStringLiteral("office"), doc.office},
                {QStringLiteral("documentNumber"), doc.documentNumber},
                {QStringLiteral("invoiceCode"), doc.invoiceCode},
                {QStringLiteral("invoiceNumber"), doc.invoiceNumber},
                {QStringLiteral("prefix"), doc.prefix},
                {QStringLiteral("sequence"), QString::number(doc.sequence)},
                {QStringLiteral("vatType"), doc.vatType},
                {QStringLiteral("pdfUrl"), doc.pdfUrl},
                {QStringLiteral("spUrl"), doc.spUrl},
                {QStringLiteral("user"), doc.user},
                {QStringLiteral("at"), doc.at.toString(Qt::ISODate)},
                {QStringLiteral("receipt"), receiptJson(doc.receipt)}};
  // The binding is written only where it is set. For a file entry, entryDoc afterwards replaces it
  // with the one stored beside "doc".
  if (!doc.database.isEmpty()) o.insert(QStringLiteral("database"), doc.database);
  if (!doc.place.isEmpty()) o.insert(QStringLiteral("place"), doc.place);
  if (!doc.connection.isEmpty()) o.insert(QStringLiteral("connection"), doc.connection);
  if (doc.billId) o.insert(QStringLiteral("billId"), QString::number(*doc.billId));
  // The document's own row wins, else the row that a file entry was carrying, so rewriting an
  // entry does not lose its target. With id -1 and tableRow 57 the key is "57"; with both at -1
  // there is no key.
  const qint64 row = doc.id >= 0 ? doc.id : doc.tableRow;
  if (row >= 0) o.insert(QStringLiteral("row"), QString::number(row));
  return o;
}

// Leaves id at -1, since the JSON does not say that the document was loaded from the table. A
// nullopt matters beyond this one document: File::list then gives up the whole list and reports a
// problem.
std::optional<Doc> docOf(const QJsonObject& o) {
  Doc doc;
  const std::optional<Kind> kind = kindOf(str(o, "kind"));
  const std::optional<ReceiptDraft> receipt = receiptOf(o.value(QStringLiteral("receipt")).toObject());
  if (!kind || !receipt) return std::nullopt;
  doc.kind = *kind;
  doc.receipt = *receipt;
  doc.office = str(o, "office");
  doc.documentNumber = str(o, "documentNumber");
  doc.invoiceCode = str(o, "invoiceCode");
  doc.invoiceNumber = str(o, "invoiceNumber");
  doc.prefix = o.value(QStringLiteral("prefix")).toInt();
  doc.sequence = str(o, "sequence").toLongLong();
  doc.vatType = str(o, "vatType");
  doc.pdfUrl = str(o, "pdfUrl");
  doc.spUrl = str(o, "spUrl");
  doc.user = str(o, "user");
  doc.at = QDateTime::fromString(str(o, "at"), Qt::ISODate);
  doc.database = str(o, "database");
  doc.place = str(o, "place");
  doc.connection = str(o, "connection");
  // No key means no bill was located, which is valid. A key whose text is not a number refuses the
  // document, so that a damaged link is not mistaken for a missing one.
  if (o.contains(QStringLiteral("billId"))) {
    bool ok = false;
    const qint64 id = str(o, "billId").toLongLong(&ok);
    if (!ok) return std::nullopt;
    doc.billId = id;
  }
  // Goes to tableRow and not to id: the entry only brings a change for that row.
  if (o.contains(QStringLiteral("row"))) doc.tableRow = str(o, "row").toLongLong();
  // an issued invoice is known by its number; a VAT document by its own
  if (doc.issued() && doc.invoiceNumber.isEmpty()) return std::nullopt;
  if (doc.kind == Kind::VatDocument && doc.documentNumber.isEmpty()) return std::nullopt;
  return doc;
}

// An entry of the file as an older version wrote it: an issued electronic invoice not filed,
// with the receipt in the fields that version kept.
std::optional<Doc> legacyDocOf(const QJsonObject& o) {
  // database, place and connection stay empty here. sameEntry therefore finds such an entry
  // through ours, which compares its connection alone, and a replacement by File::replace writes
  // it in the current form with a full binding.
  Doc doc;
  doc.kind = Kind::EInvoiceIssued;
  doc.invoiceCode = str(o, "code");
  doc.invoiceNumber = str(o, "number");
  doc.pdfUrl = str(o, "pdfUrl");
  doc.spUrl = str(o, "spUrl");
  // Both parts are required here, while docOf asks only for the number of an issued invoice.
  if (doc.invoiceCode.isEmpty() || doc.invoiceNumber.isEmpty()) return std::nullopt;
  const QJsonObject s = o.value(QStringLiteral("snapshot")).toObject();
  ReceiptDraft& d = doc.receipt;
  const QStringList buyer = stringsOf(s.value(QStringLiteral("buyer")));
  for (size_t i = 0; i < d.buyer.size(); ++i) d.buyer[i] = buyer.value(qsizetype(i));
  d.total = str(s, "total");
  d.totalExclVat = str(s, "totalExclVat");
  d.totalTax = str(s, "totalTax");
  d.mobile = str(s, "mobile");
  d.email = str(s, "email");
  d.issuer = str(s, "issuer");
  // The older form has its own names for some fields: "payee" becomes receiver and "paymentMethod"
  // becomes method.
  d.receiver = str(s, "payee");
  d.method = str(s, "paymentMethod");
  d.officeText = str(s, "officeText");
  d.billTypes = stringsOf(s.value(QStringLiteral("billTypes")));
  d.contractNo = str(s, "contractNo");
  d.deptCode = str(s, "deptCode");
  for (const QJsonValue& v : s.value(QStringLiteral("items")).toArray()) {
    d.items.push_back(itemRowOf(v));
    // The older form has no marks, so each item gets 1, unlike the 0 that receiptOf fills in for a
    // missing mark.
    d.itemMarks.push_back(1);
  }
  for (const QJsonValue& v : s.value(QStringLiteral("bookings")).toArray()) {
    const QJsonObject b = v.toObject();
    bool ok = false;
    const qint64 plan = str(b, "plan").toLongLong(&ok);
    // Borrows the amount parsing of bookingsOf by putting a placeholder plan id in front. For plan
    // "88" and amount "250.00" it parses "1=250.00", and only the amount is taken from the result;
    // the booking is then stored under 88.
    const std::optional<std::vector<ReceiptDb::PlanBooking>> amount =
        bookingsOf(QStringLiteral("1=") + str(b, "amount"));
    // One unreadable instalment refuses the whole entry, since dropping it would leave that
    // instalment looking free.
    if (!ok || !amount) return std::nullopt;
    d.bookings.push_back({plan, amount->front().amount});
  }
  // The older form has no office of its own at this level, so it is derived from officeText, which
  // must be filled in before this.
  doc.office = codeOf(d.officeText);
  return doc;
}

QString docText(const Doc& doc) {
  return QString::fromUtf8(QJsonDocument(docJson(doc)).toJson(QJsonDocument::Compact));
}

// Reverses docText. Empty or damaged text, and JSON whose top level is not an object, give
// nullopt, as does an object that docOf refuses.
std::optional<Doc> docOfText(const QString& text) {
  QJsonParseError error;
  const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
  return docOf(d.object());
}

}  // namespace Outstanding
