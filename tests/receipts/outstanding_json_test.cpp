/*
 * Guards two ways back into a receipt: the text a document is stored as, and JSON in an older
 * layout. The first test fills a document, writes it with docText, reads it with docOfText and
 * compares. The second builds its JSON by hand and enters through legacyDocOf, so it does not lean
 * on the current writer. Both flatten the receipt into labelled texts with the same helper, so a
 * failed comparison shows the field's name and both values.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "receipts/outstanding_parts.h"
#include "support/test_registry.h"

namespace {

// Every field of a receipt, one text per field, so that a lost or shifted one shows by name.
QStringList fieldsOf(const ReceiptDraft& d) {
  QStringList out{"contractNo=" + d.contractNo,
                  "officeText=" + d.officeText,
                  "deptCode=" + d.deptCode,
                  "billTypeText=" + d.billTypeText,
                  "billKind=" + QString::number(d.billKind),
                  "billTypes=" + d.billTypes.join('/'),
                  "buyer=" + QStringList(d.buyer.begin(), d.buyer.end()).join('/'),
                  "totals=" + d.total + '/' + d.totalExclVat + '/' + d.totalTax,
                  "contact=" + d.mobile + '/' + d.email,
                  "dates=" + d.billDate.toString(Qt::ISODate) + '/' + d.receiptDate.toString(Qt::ISODate),
                  "people=" + d.issuer + '/' + d.receiver,
                  "method=" + d.method,
                  "preIssued=" + QString::number(d.preIssued)};
  // An item without a mark of its own prints -1, so a mark list that came back too short shows as
  // "#-1" and is not read past its end.
  for (size_t i = 0; i < d.items.size(); ++i)
    out << "item" + QString::number(i) + "=" + QStringList(d.items[i].begin(), d.items[i].end()).join('/') + "#" +
               QString::number(i < d.itemMarks.size() ? d.itemMarks[i] : -1);
  // The amount is printed with two decimals; date, planned and open are printed as they stand, so
  // the booking below reads "booking=7/106.00/2024/3/1/106.00/106.00".
  for (const ReceiptDb::PlanBooking& b : d.bookings)
    out << "booking=" + QString::number(b.planId) + '/' + b.amount.format(u"0.00") + '/' + b.date + '/' + b.planned +
               '/' + b.open;
  return out;
}

// Each cell carries its column number, a0, a1, a2 and so on, so two swapped cells change the
// joined text.
ReceiptRules::ItemRow row(const QString& first) {
  ReceiptRules::ItemRow r;
  for (size_t c = 0; c < r.size(); ++c) r[c] = first + QString::number(c);
  return r;
}

}  // namespace

// The receipt of a document that is out, as the table's content and the private file keep it.
class OutstandingJsonTest : public QObject {
  Q_OBJECT

 private slots:
  void receiptComesBackWhole() {
    Outstanding::Doc doc;
    doc.kind = Outstanding::Kind::EInvoiceIssued;
    doc.invoiceCode = "A1";
    doc.invoiceNumber = "B2";
    ReceiptDraft& d = doc.receipt;
    d.contractNo = "HT-1";
    d.officeText = "01 东区管理处";
    d.deptCode = "0201";
    d.billTypeText = "SJ 通用收据";
    d.billKind = 3;
    d.billTypes = {"01 增值税普通发票", "SJ 通用收据"};
    d.buyer = {"翠湖置业", "9144", "深圳", "工行 6222", "三月"};
    d.total = "106.00";
    d.totalExclVat = "100.00";
    d.totalTax = "6.00";
    d.mobile = "13800000000";
    d.email = "a@b.cn";
    // The two dates differ, and so do the two item marks below: equal values would hide a swap.
    d.billDate = QDate(2024, 3, 5);
    d.receiptDate = QDate(2024, 3, 1);
    d.issuer = "李娜";
    d.receiver = "马晓东";
    d.method = "现金";
    d.preIssued = true;
    d.items = {row("a"), row("b")};
    d.itemMarks = {1, 0};
    d.bookings = {{7, Money::parse(u"106.00").value(), "2024/3/1", "106.00", "106.00"}};
    const std::optional<Outstanding::Doc> back = Outstanding::docOfText(Outstanding::docText(doc));
    // A failed check leaves the test here, before the empty optional is dereferenced.
    QVERIFY(back);
    QCOMPARE(fieldsOf(back->receipt), fieldsOf(d));
  }

  // An entry an older version wrote: an issued invoice with the receipt in the fields it kept;
  // every item counts as picked from the tree.
  void olderEntryIsRead() {
    const ReceiptRules::ItemRow a = row("a");
    const QStringList cells(a.begin(), a.end());
    const QJsonArray item = QJsonArray::fromStringList(cells);
    // The older keys differ from the draft's fields: payee is read into receiver, paymentMethod
    // into method, and the plan id is text, not a number.
    const QJsonObject snapshot{{"buyer", QJsonArray{"翠湖置业", "9144", "", "", ""}},
                               {"total", "106.00"},
                               {"payee", "马晓东"},
                               {"paymentMethod", "现金"},
                               {"officeText", "01 东区管理处"},
                               {"contractNo", "HT-1"},
                               {"items", QJsonArray{item, item}},
                               {"bookings", QJsonArray{QJsonObject{{"plan", "7"}, {"amount", "106.00"}}}}};
    const std::optional<Outstanding::Doc> doc =
        Outstanding::legacyDocOf(QJsonObject{{"code", "A1"}, {"number", "B2"}, {"snapshot", snapshot}});
    QVERIFY(doc);
    // The entry has no office of its own; the expected code is the leading part of officeText.
    QCOMPARE(doc->office, QString("01"));
    const QStringList fields = fieldsOf(doc->receipt);
    // Nothing before the slash: the entry names no issuer, and payee must not land there.
    QVERIFY(fields.contains("people=/马晓东"));
    QVERIFY(fields.contains("method=现金"));
    const QString itemText = cells.join('/') + "#1";
    QCOMPARE(fields.filter(QRegularExpression("^item")), QStringList({"item0=" + itemText, "item1=" + itemText}));
    // The entry's booking has only plan and amount, so date, planned and open stay empty, which
    // leaves the three closing slashes.
    QCOMPARE(fields.filter(QRegularExpression("^booking")), QStringList{"booking=7/106.00///"});
  }
};

PACTORA_TEST(OutstandingJsonTest)
#include "outstanding_json_test.moc"
