// Electronic invoices the gateway issued but that could not be filed: kept in a file of the
// user's private data folder (the database may be what failed), one list per database, until
// they are filed for the receipt they were issued for.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "platform/data_folder.h"
#include "platform/error_text.h"
#include "platform/private_files.h"
#include "receipts/einvoice.h"

namespace EInvoice {
namespace {

using namespace ReceiptRules;

// The database a pending invoice belongs to: never the password.
QString databaseKey() {
  // All three parts must match as text, so the same server written another way in the connection
  // settings gives another key, and entries stored under the old spelling are passed over until it
  // is used again. Provider P, source S and catalog C give "P|S|C".
  const db::ConnStringT& cs = db::ConnString();
  return cs.provider + QLatin1Char('|') + cs.dataSource + QLatin1Char('|') + cs.catalog;
}

QJsonArray strings(const QStringList& list) { return QJsonArray::fromStringList(list); }

// A value that is no array gives an empty list. An element that is no string becomes an empty
// string instead of being dropped, so the later ones keep their positions: ["a", 5, "b"] reads as
// "a", "", "b".
QStringList stringsOf(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) out << e.toString();
  return out;
}

// The entry is stamped with the database connected at this moment, so it has to be built while the
// desk is still on the database the invoice was issued for. The key names written here are the
// ones fromJson and sameInvoice look up; renaming one makes stored entries unreadable.
QJsonObject toJson(const Pending& p) {
  const Snapshot& s = p.snapshot;
  QJsonArray items;
  // Cells are stored by position, without names: reordering the columns of an item row would
  // change the meaning of entries already on disk.
  for (const ItemRow& r : s.items) items.append(strings(QStringList(r.begin(), r.end())));
  QJsonArray bookings;
  // Plan ids and amounts go out as text because a JSON number is read back as a double, which
  // cannot hold every 64-bit id (above 2^53 neighbours merge) or every decimal amount exactly.
  for (const ReceiptDb::PlanBooking& b : s.bookings)
    bookings.append(QJsonObject{{QStringLiteral("plan"), QString::number(b.planId)},
                                {QStringLiteral("amount"), b.amount.toDbText()},
                                {QStringLiteral("date"), b.date},
                                {QStringLiteral("planned"), b.planned},
                                {QStringLiteral("open"), b.open}});
  const QJsonObject snapshot{{QStringLiteral("buyer"), strings(QStringList(s.buyer.begin(), s.buyer.end()))},
                             {QStringLiteral("total"), s.total},
                             {QStringLiteral("totalExclVat"), s.totalExclVat},
                             {QStringLiteral("totalTax"), s.totalTax},
                             {QStringLiteral("mobile"), s.mobile},
                             {QStringLiteral("email"), s.email},
                             {QStringLiteral("issuer"), s.issuer},
                             {QStringLiteral("payee"), s.payee},
                             {QStringLiteral("paymentMethod"), s.paymentMethod},
                             {QStringLiteral("officeText"), s.officeText},
                             {QStringLiteral("billTypes"), strings(s.billTypes)},
                             {QStringLiteral("contractNo"), s.contractNo},
                             {QStringLiteral("deptCode"), s.deptCode},
                             {QStringLiteral("items"), items},
                             {QStringLiteral("bookings"), bookings}};
  // Database, code and number stand at the top level so that entries can be matched and filtered
  // without decoding the snapshot.
  return QJsonObject{{QStringLiteral("database"), databaseKey()},  {QStringLiteral("code"), p.invoice.code},
                     {QStringLiteral("number"), p.invoice.number}, {QStringLiteral("pdfUrl"), p.invoice.pdfUrl},
                     {QStringLiteral("spUrl"), p.invoice.spUrl},   {QStringLiteral("snapshot"), snapshot}};
}

// Reverses toJson. Missing text fields come back empty, but an unusable booking or a missing
// invoice code or number rejects the whole entry.
std::optional<Pending> fromJson(const QJsonObject& o) {
  Pending p;
  p.invoice = {o.value(QStringLiteral("code")).toString(), o.value(QStringLiteral("number")).toString(),
               o.value(QStringLiteral("pdfUrl")).toString(), o.value(QStringLiteral("spUrl")).toString()};
  const QJsonObject s = o.value(QStringLiteral("snapshot")).toObject();
  Snapshot& snap = p.snapshot;
  const QStringList buyer = stringsOf(s.value(QStringLiteral("buyer")));
  // Buyer fields have a fixed count: value() yields an empty string past the end of a shorter
  // stored list, and surplus stored fields are ignored. Item cells below follow the same rule.
  for (size_t i = 0; i < snap.buyer.size(); ++i) snap.buyer[i] = buyer.value(qsizetype(i));
  snap.total = s.value(QStringLiteral("total")).toString();
  snap.totalExclVat = s.value(QStringLiteral("totalExclVat")).toString();
  snap.totalTax = s.value(QStringLiteral("totalTax")).toString();
  snap.mobile = s.value(QStringLiteral("mobile")).toString();
  snap.email = s.value(QStringLiteral("email")).toString();
  snap.issuer = s.value(QStringLiteral("issuer")).toString();
  snap.payee = s.value(QStringLiteral("payee")).toString();
  snap.paymentMethod = s.value(QStringLiteral("paymentMethod")).toString();
  snap.officeText = s.value(QStringLiteral("officeText")).toString();
  snap.billTypes = stringsOf(s.value(QStringLiteral("billTypes")));
  snap.contractNo = s.value(QStringLiteral("contractNo")).toString();
  snap.deptCode = s.value(QStringLiteral("deptCode")).toString();
  for (const QJsonValue& v : s.value(QStringLiteral("items")).toArray()) {
    const QStringList cells = stringsOf(v);
    ItemRow r;
    for (size_t c = 0; c < r.size(); ++c) r[c] = cells.value(qsizetype(c));
    snap.items.push_back(r);
  }
  for (const QJsonValue& v : s.value(QStringLiteral("bookings")).toArray()) {
    const QJsonObject b = v.toObject();
    bool ok = false;
    const qint64 plan = b.value(QStringLiteral("plan")).toString().toLongLong(&ok);
    const std::optional<Money> amount = Money::parse(b.value(QStringLiteral("amount")).toString());
    // One bad booking rejects the entry as a whole, since leaving it out would file the invoice
    // with fewer instalments than it was issued for. An absent plan id reads as empty text, which
    // fails the conversion too.
    if (!ok || !amount) return std::nullopt;
    // an entry without the amounts shown is filed without comparing them
    snap.bookings.push_back({plan, *amount, b.value(QStringLiteral("date")).toString(),
                             b.value(QStringLiteral("planned")).toString(),
                             b.value(QStringLiteral("open")).toString()});
  }
  // Code and number identify the entry for add and remove, so one lacking either could not be told
  // from others.
  if (p.invoice.code.isEmpty() || p.invoice.number.isEmpty()) return std::nullopt;
  return p;
}

// Names both the present file and the former one; changing it would leave lists already written
// unfound.
const QString kFileName = QStringLiteral("einvoices-pending.json");

QString folder() { return DataFolder::path(); }

// The folder, made private to the user (the program's data folder is made with ordinary rights
// elsewhere); false (and why) when it cannot be, or is a link or not the user's.
bool privateFolder(QString* why) {
  QString reason;
  const QString dir = folder();
  if (dir.isEmpty())
    reason = QStringLiteral("无法建立文件夹：") + dir;
  else if (PrivateFiles::ensureFolder(dir, &reason, PrivateFiles::Wide::Narrow))
    return true;
  if (why) *why = reason;
  return false;
}

// Every entry of the file, of all databases; nullopt when the file is there but unreadable, so
// that nothing in it is overwritten.
std::optional<QJsonArray> readAll(QString* why) {
  QFile f(PendingStore::path());
  // kept by an earlier version under the program's title: read there until the first write
  if (!f.exists()) f.setFileName(DataFolder::formerFile(kFileName));
  // No file yet is the normal first state and counts as an empty list, unlike the nullopt of a
  // failed read, which stops add and remove before they write.
  if (f.fileName().isEmpty() || !f.exists()) return QJsonArray();
  if (QFileInfo(f).isSymLink() || !f.open(QIODevice::ReadOnly)) {
    if (why) *why = QStringLiteral("无法读取文件：") + f.fileName();
    return std::nullopt;
  }
  // a list of a few invoices: anything larger is not ours
  if (f.size() > 16 * 1024 * 1024) {
    if (why) *why = QStringLiteral("文件过大：") + f.fileName();
    return std::nullopt;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    if (why) *why = QStringLiteral("文件格式不正确：") + f.fileName();
    return std::nullopt;
  }
  return doc.object().value(QStringLiteral("pending")).toArray();
}

// Replaces the whole file, so the caller passes every entry that is to survive, those of other
// databases included.
bool writeAll(const QJsonArray& entries, QString* why) {
  if (!privateFolder(why)) return false;
  // QSaveFile writes to a temporary file and puts it in place on commit; any earlier return leaves
  // the previous list as it was. A failed write also makes commit fail, which is why the result of
  // write is not tested by itself.
  QSaveFile f(PendingStore::path());
  if (!f.open(QIODevice::WriteOnly)) {
    if (why) *why = ErrorText::of(f);
    return false;
  }
  // Set before the content goes in, since the entries carry buyer and contact data.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(QJsonDocument(QJsonObject{{QStringLiteral("pending"), entries}}).toJson());
  if (!f.commit()) {
    if (why) *why = ErrorText::of(f);
    return false;
  }
  // what the former file held was read into these entries: it has moved
  if (const QString former = DataFolder::formerFile(kFileName); !former.isEmpty()) QFile::remove(former);
  return true;
}

bool sameInvoice(const QJsonObject& o, const Invoice& inv) {
  return o.value(QStringLiteral("database")).toString() == databaseKey() &&
         o.value(QStringLiteral("code")).toString() == inv.code &&
         o.value(QStringLiteral("number")).toString() == inv.number;
}

}  // namespace

namespace PendingStore {

QString path() { return DataFolder::file(kFileName); }

// A null contract number means all contracts of the current database; an empty but non-null one
// matches only entries whose contract number is empty. A failed read is logged and gives an empty
// list.
std::vector<Pending> list(const QString& contractNo) {
  QString why;
  const std::optional<QJsonArray> all = readAll(&why);
  if (!all) qWarning("einvoice: pending invoices not read: %s", qPrintable(why));
  std::vector<Pending> out;
  for (const QJsonValue& v : all.value_or(QJsonArray())) {
    const QJsonObject o = v.toObject();
    if (o.value(QStringLiteral("database")).toString() != databaseKey()) continue;
    std::optional<Pending> p = fromJson(o);
    // The entry is skipped here but stays in the file, because add and remove carry the raw JSON
    // along without decoding it.
    if (!p) {
      qWarning("einvoice: a pending invoice in %s is not readable", qPrintable(path()));
      continue;
    }
    if (contractNo.isNull() || p->snapshot.contractNo == contractNo) out.push_back(std::move(*p));
  }
  return out;
}

// Returns the first stored invoice that books any of the given plans, in file order, which is the
// order of adding. With plans 7 and 9 asked for, an invoice booking only 9 is a hit; an empty list
// finds nothing. Plan ids are compared within the current database only, as list() has dropped the
// others.
std::optional<Pending> holding(const std::vector<qint64>& planIds) {
  for (Pending& p : list())
    for (const ReceiptDb::PlanBooking& b : p.snapshot.bookings)
      if (std::find(planIds.begin(), planIds.end(), b.planId) != planIds.end()) return std::move(p);
  return std::nullopt;
}

// Adding an invoice already kept succeeds without writing, and the snapshot stored first stays. On
// failure the file keeps its former content.
bool add(const Pending& p, QString* why) {
  std::optional<QJsonArray> all = readAll(why);
  if (!all) return false;
  for (const QJsonValue& v : *all)
    if (sameInvoice(v.toObject(), p.invoice)) return true;
  all->append(toJson(p));
  return writeAll(*all, why);
}

bool remove(const Invoice& inv, QString* why) {
  const std::optional<QJsonArray> all = readAll(why);
  if (!all) return false;
  QJsonArray kept;
  for (const QJsonValue& v : *all)
    if (!sameInvoice(v.toObject(), inv)) kept.append(v);
  // Nothing matched, so the invoice is already gone: that counts as success, and no file is
  // written or created for it.
  if (kept.size() == all->size()) return true;
  return writeAll(kept, why);
}

}  // namespace PendingStore
}  // namespace EInvoice
