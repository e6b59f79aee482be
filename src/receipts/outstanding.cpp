/*
 * Records invoicing documents that are out but not yet settled, so that their instalments are not
 * billed a second time. An open document is a row of 在途开票单据 without 结束时间 or, when the database
 * cannot take it, an entry of the desk's private file with id -1; a kept change of an existing row
 * carries that row's ID in tableRow. open first tries to move the file's documents into the table,
 * then joins what is left with the open rows. add, resend and update write, end and reopenIssued
 * close and reopen, and each UPDATE tests whether the row is ended, so that one another user has
 * dealt with is not overwritten.
 */
#include "receipts/outstanding.h"

#include <QHash>
#include <QSqlError>

#include "db/own_schema.h"
#include "receipts/document_gate.h"
#include "receipts/einvoice.h"
#include "receipts/held_bills.h"
#include "receipts/outstanding_parts.h"
#include "shell/login_context.h"

namespace Outstanding {
namespace {

const QString kTable = QStringLiteral("在途开票单据");

// One missing column counts as both missing, since columns replaces the pair together and
// reopenIssued writes the pair together.
bool reopenColumnsMissing() {
  return db::ownColumnMissing(kTable, QStringLiteral("未开具确认人")) ||
         db::ownColumnMissing(kTable, QStringLiteral("未开具确认时间"));
}

// The columns rowDoc reads, as the table has them: a table of the previous release lacks the
// declaration's two, read as Null there.
QString columns() {
  return QStringLiteral(
             "ID, 类型, 管理处, 单据号, 发票代码, 发票号码, 票据ID, 合同编号, 收款计划, 内容, 操作员, 开出时间, ") +
         (reopenColumnsMissing() ? QStringLiteral("NULL AS 未开具确认人, NULL AS 未开具确认时间")
                                 : QStringLiteral("未开具确认人, 未开具确认时间"));
}

// These texts are stored in 结束方式, and reopenIssued searches for the one of NotIssued, so changing
// a text would cut off the rows already ended with it.
QString endText(End how) {
  switch (how) {
    case End::Registered:
      return QStringLiteral("已登记");
    case End::NotIssued:
      return QStringLiteral("未开具");
    case End::Outside:
      return QStringLiteral("程序外处理");
  }
  return QString();
}

// An empty text is stored as Null, with its type kept for the binding, so that no value and an
// empty one do not become two different things in the table.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); }
QVariant idOrNull(const std::optional<qint64>& id) {
  return id ? QVariant(*id) : QVariant(QMetaType::fromType<qint64>());
}

// A row as read with columns(); the columns are what the row says, its content the rest.
std::optional<Doc> rowDoc(const db::Query& q) {
  // The content gives the base document and the columns are laid over it, so the columns win
  // wherever both have a value.
  std::optional<Doc> d = docOfText(q.text(9));
  const std::optional<Kind> kind = kindOf(q.text(1));
  const std::optional<std::vector<ReceiptDb::PlanBooking>> bookings = bookingsOf(q.text(8));
  // Any of the three unreadable makes the whole row unreadable. open, openRowHolding and
  // holdingBill do not take that for an absent row, since it may still hold instalments.
  if (!d || !kind || !bookings) return std::nullopt;
  d->id = q.value(0).toLongLong();
  d->kind = *kind;
  d->office = q.text(2);
  d->documentNumber = q.text(3);
  d->invoiceCode = q.text(4);
  d->invoiceNumber = q.text(5);
  // Null has to stay no bill at all; toLongLong would turn it into 0, which would pass for an ID.
  d->billId = q.value(6).isNull() ? std::nullopt : std::optional<qint64>(q.value(6).toLongLong());
  d->receipt.contractNo = q.text(7);
  // the column holds what is booked; the content adds how the grid showed each instalment
  std::vector<ReceiptDb::PlanBooking> booked = *bookings;
  // Matched by planId. If the column books 100.00 on plan 7 and the content shows plan 7 with
  // 90.00, the result is 100.00 with the content's date, planned and open. A booking the content
  // does not show keeps its defaults.
  for (ReceiptDb::PlanBooking& b : booked)
    for (const ReceiptDb::PlanBooking& shown : d->receipt.bookings)
      if (shown.planId == b.planId) {
        b.date = shown.date;
        b.planned = shown.planned;
        b.open = shown.open;
      }
  d->receipt.bookings = booked;
  d->user = q.text(10);
  d->at = db::toDateTime(q.value(11));
  d->declaredBy = q.text(12);
  // An invalid time means no declaration was made, which is what describe tests before it adds
  // that part.
  d->declaredAt = q.value(13).isNull() ? QDateTime() : db::toDateTime(q.value(13));
  return d;
}

bool tableMissing() { return db::ownTableMissing(kTable); }

// A row that cannot be read, as far as its columns name it: it still holds what it holds.
Doc namedByColumns(const db::Query& q, Kind kind) {
  // Contract and bookings stay empty, so overlaps can never match such a document; callers report
  // it as the holder outright. The given kind is used only when the row's own type text is
  // unknown.
  Doc d;
  d.id = q.value(0).toLongLong();
  d.kind = kindOf(q.text(1)).value_or(kind);
  d.documentNumber = q.text(3);
  d.invoiceCode = q.text(4);
  d.invoiceNumber = q.text(5);
  return d;
}

// These two kinds may still lead to an invoice, so add checks them against other holders first.
// The issued kinds exist already and are recorded without that check.
bool sendsOut(const Doc& d) { return d.kind == Kind::VatDocument || d.kind == Kind::EInvoiceRequest; }

// A single common instalment is enough and amounts are not compared. A document without bookings
// overlaps nothing.
bool overlaps(const Doc& a, const Doc& b) {
  for (const ReceiptDb::PlanBooking& x : a.receipt.bookings)
    for (const ReceiptDb::PlanBooking& y : b.receipt.bookings)
      if (x.planId == y.planId) return true;
  return false;
}

// Moves the file's documents into the table; those that cannot be moved stay in the file.
void moveFileIntoTable(std::vector<Doc>& fromFile) {
  // The outcome shows in the id: a document that got into the table carries its row's ID, and open
  // takes only those still below 0 as the file's. One that fails is logged and passed over, and
  // the next is still tried.
  for (Doc& d : fromFile) {
    if (d.tableRow >= 0) {
      // a change of a row that could not be written then
      Doc change = d;
      // update and reopenIssued find the row by id, which is -1 in a kept change. The copy gets
      // the row's ID, while d stays as the file knows it for the removal.
      change.id = d.tableRow;
      QString why;
      if (!update(change, &why) && !(change.issued() && reopenIssued(&change))) {
        // an issue after a declaration waits for the declaration's columns: it holds meanwhile
        if (change.issued() && reopenColumnsMissing()) continue;
        qWarning("outstanding: a change of the private file not written into the table: %s", qPrintable(why));
        continue;
      }
      d.id = d.tableRow;
      if (!File::remove(d, &why)) qWarning("outstanding: moved change still in the private file: %s", qPrintable(why));
      continue;
    }
    // already moved by an earlier attempt whose removal from the file failed
    bool there = false;
    // The lookup finds ended rows too, so a document that was moved and has since been ended is
    // not inserted again as open.
    if (!d.documentNumber.isEmpty()) {
      const std::optional<Found> f = byDocumentNumber(d.office, d.documentNumber);
      there = f.has_value();
      if (there) d.id = f->doc.id;
    }
    db::DbError e;
    if (!there && !insertRow(&d, &e)) {
      qWarning("outstanding: a document of the private file not moved into the table: %s", qPrintable(e.number));
      continue;
    }
    QString why;
    if (!File::remove(d, &why)) qWarning("outstanding: moved document still in the private file: %s", qPrintable(why));
  }
}

}  // namespace

// Stored in 类型 and read back by kindOf, so the texts must stay distinct and unchanged for rows
// already written.
QString kindText(Kind kind) {
  switch (kind) {
    case Kind::VatDocument:
      return QStringLiteral("增值税导入单据");
    case Kind::EInvoiceRequest:
      return QStringLiteral("电子发票请求");
    case Kind::VatIssued:
      return QStringLiteral("已开增值税发票");
    case Kind::EInvoiceIssued:
      return QStringLiteral("已开电子发票");
  }
  return QString();
}

std::optional<Kind> kindOf(const QString& text) {
  // kindText is the only table of names and is searched backwards here. A kind left out of this
  // list would be written but come back as an unreadable row.
  for (Kind k : {Kind::VatDocument, Kind::EInvoiceRequest, Kind::VatIssued, Kind::EInvoiceIssued})
    if (kindText(k) == text) return k;
  return std::nullopt;
}

QString Doc::describe() const {
  QString text;
  switch (kind) {
    case Kind::VatDocument:
      return QStringLiteral("增值税导入单据%1（结果未回写）").arg(documentNumber);
    case Kind::EInvoiceRequest:
      return QStringLiteral("%1发出的电子发票请求（开具结果不明）")
          .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case Kind::VatIssued:
      // Several candidate books mean the invoice's book is still undecided, so they are offered as
      // alternatives instead of a code and number.
      if (const QStringList books = candidateBooks(); !books.isEmpty())
        text = QStringLiteral("已开具未登记的增值税发票%1（票据簿%2之一，导入单据%3）")
                   .arg(invoiceNumber, books.join(QStringLiteral("或")), documentNumber);
      else
        text = QStringLiteral("已开具未登记的增值税发票%1%2（导入单据%3）")
                   .arg(invoiceCode.isEmpty() ? QString() : invoiceCode + QLatin1Char(','), invoiceNumber,
                        documentNumber);
      break;
    case Kind::EInvoiceIssued:
      text = QStringLiteral("已开具未登记的电子发票（发票代码：%1，发票号码：%2）").arg(invoiceCode, invoiceNumber);
      break;
  }
  // Only the issued kinds get this far, the other two having returned above: a declaration of not
  // issued is worth telling once an invoice has turned up after all.
  if (declaredAt.isValid())
    text += QStringLiteral("，%1曾于%2确认未开具")
                .arg(declaredBy, declaredAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return text;
}

QStringList Doc::candidateBooks() const {
  // The comma is what marks invoiceCode as a list of candidates. A single code, or an invoice
  // already tied to a bill, gives an empty list.
  if (kind != Kind::VatIssued || billId || !invoiceCode.contains(QLatin1Char(','))) return {};
  QStringList books;
  for (const QString& item : invoiceCode.split(QLatin1Char(','))) {
    // "~~" is a '~' of the code, "~c" a comma
    QString code;
    // Undoes candidatesText: "A1,B~cC~~D" splits into "A1" and "B~cC~~D", and the second becomes
    // "B,C~D". A lone '~' at the end of an item is kept as it is.
    for (qsizetype i = 0; i < item.size(); ++i) {
      if (item[i] == QLatin1Char('~') && i + 1 < item.size()) {
        code += item[i + 1] == QLatin1Char('c') ? QLatin1Char(',') : item[i + 1];
        ++i;
        continue;
      }
      code += item[i];
    }
    books << code;
  }
  return books;
}

QString candidatesText(const QStringList& books) {
  QStringList items;
  // The '~' must be doubled before commas are replaced: "B,C" becomes "B~cC", while the other
  // order would double the new '~' as well and give "B~~cC". Each code is taken by value because
  // replace changes it in place.
  for (QString code : books)
    items << code.replace(QLatin1Char('~'), QStringLiteral("~~")).replace(QLatin1Char(','), QStringLiteral("~c"));
  return items.join(QLatin1Char(','));
}

// The strongest key that either side has decides: document number with office, then invoice code
// and number, then everything else together. A document with a number never equals one without.
// Kind is left out of the first two comparisons, as it changes when a document is issued.
bool sameDoc(const Doc& a, const Doc& b) {
  if (!a.documentNumber.isEmpty() || !b.documentNumber.isEmpty())
    return a.office == b.office && a.documentNumber == b.documentNumber;
  if (!a.invoiceNumber.isEmpty() || !b.invoiceNumber.isEmpty())
    return a.invoiceCode == b.invoiceCode && a.invoiceNumber == b.invoiceNumber;
  return a.kind == b.kind && a.at == b.at && bookingsText(a.receipt.bookings) == bookingsText(b.receipt.bookings) &&
         a.receipt.contractNo == b.receipt.contractNo;
}

QString databaseIdentity() { return identity().identity; }

// Written as planId=amount, joined by ';' in the given order. sameDoc compares these texts, so the
// same bookings in another order count as different.
QString bookingsText(const std::vector<ReceiptDb::PlanBooking>& bookings) {
  QStringList parts;
  for (const ReceiptDb::PlanBooking& b : bookings)
    parts << QString::number(b.planId) + QLatin1Char('=') + b.amount.toString();
  return parts.join(QLatin1Char(';'));
}

std::optional<std::vector<ReceiptDb::PlanBooking>> bookingsOf(const QString& text) {
  std::vector<ReceiptDb::PlanBooking> out;
  // An empty text is what bookingsText writes for no bookings. Without this return the split would
  // give one empty part, which is refused below.
  if (text.isEmpty()) return out;
  for (const QString& part : text.split(QLatin1Char(';'))) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    // Covers a missing '=' as well as nothing before it.
    if (eq <= 0) return std::nullopt;
    bool ok = false;
    const qint64 plan = part.left(eq).toLongLong(&ok);
    const QString amount = part.mid(eq + 1);
    const qsizetype point = amount.indexOf(QLatin1Char('.'));
    // The scale follows the digits written, at least 2 and at most Money::kMaxScale, so that finer
    // amounts are not cut: "12" and "12.5" are parsed with 2, "12.345" with 3 if the maximum
    // allows it.
    const int scale = point < 0 ? 2 : int(std::clamp<qsizetype>(amount.size() - point - 1, 2, Money::kMaxScale));
    const std::optional<Money> m = Money::parse(amount, scale);
    // One bad part rejects the whole list, as a shortened one would leave an instalment unheld.
    // Spaces around the amount are refused whatever parse accepts.
    if (!ok || !m || amount.trimmed() != amount || amount.isEmpty()) return std::nullopt;
    out.push_back({plan, *m});
  }
  return out;
}

bool insertRow(Doc* doc, db::DbError* error, QSqlDatabase conn) {
  // User and time are filled in on the caller's document, so it matches the stored row afterwards.
  // Values already set are kept, which matters for documents moved from the file later.
  if (doc->user.isEmpty()) doc->user = LoginContext().UserCode;
  if (!doc->at.isValid()) {
    const QDateTime now = QDateTime::currentDateTime();
    // Cut to whole seconds, so 10:15:30.742 becomes 10:15:30 both in the document and in the
    // column.
    doc->at = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
  }
  const db::Dialect d = db::dialect();
  // The new ID is returned by the INSERT itself. The dialect decides whether its clause stands
  // before VALUES or at the end, which is why both are asked for.
  db::Query q(QStringLiteral("INSERT INTO 在途开票单据 (类型, 管理处, 单据号, 发票代码, 发票号码, 票据ID, 合同编号, "
                             "收款计划, 内容, 操作员, 开出时间)") +
                  d.outputInserted(QStringLiteral("ID")) + QStringLiteral("VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") +
                  d.returningSuffix(QStringLiteral("ID")),
              conn);
  q.bind(kindText(doc->kind))
      .bind(textOrNull(doc->office))
      .bind(textOrNull(doc->documentNumber))
      .bind(textOrNull(doc->invoiceCode))
      .bind(textOrNull(doc->invoiceNumber))
      .bind(idOrNull(doc->billId))
      .bind(doc->receipt.contractNo)
      .bind(bookingsText(doc->receipt.bookings))
      .bind(docText(*doc))
      .bind(doc->user)
      .bind(d.dateTimeParam(doc->at));
  // An INSERT that runs but returns no row counts as a failure too, since the document would have
  // no ID to be updated or ended by; it gets an error of its own.
  if (!q.exec() || !q.next()) {
    if (error)
      *error = q.error().isSet() ? q.error() : db::DbError{QStringLiteral("-1"), QStringLiteral("新记录没有返回ID")};
    return false;
  }
  doc->id = q.value(0).toLongLong();
  return true;
}

Listing open() {
  Listing out;
  QString why;
  std::optional<std::vector<Doc>> fromFile = File::list(&why, &out.kept);
  if (!fromFile) {
    out.problem = QStringLiteral("本机保存的在途开票记录无法读取（") + why +
                  QStringLiteral(
                      "），在核实之前不能开票或收款。请联系系统管理员检查该文件，不要删除。"
                      "无法修复时，可将该文件移到其他文件夹，再次操作时即不再受限；其中的在途开票记录随之不再"
                      "限制开票，须在程序外逐一核实，以免重复开票。");
    // An unreadable file goes on as an empty list so that the table's rows are still shown, while
    // problem tells the caller that the listing is not whole.
    fromFile.emplace();
  }
  // The move comes before the SELECT, so that documents moved just now are already read as rows
  // and not missed.
  if (!tableMissing() && !fromFile->empty()) moveFileIntoTable(*fromFile);
  for (const Doc& d : *fromFile)
    if (d.id < 0) out.docs.push_back(d);
  // Without the table the file's documents are all there is to list, and this is not treated as a
  // problem.
  if (tableMissing()) return out;
  db::Query q(QStringLiteral("SELECT ") + columns() +
              QStringLiteral(" FROM 在途开票单据 WHERE 结束时间 IS NULL ORDER BY ID"));
  if (!q.exec()) {
    if (out.problem.isEmpty()) out.problem = QStringLiteral("在途开票记录无法读取：") + q.error().description;
    return out;
  }
  while (q.next()) {
    std::optional<Doc> d = rowDoc(q);
    // the file's newer version of this row stands for it
    if (d && std::any_of(out.docs.begin(), out.docs.end(), [&](const Doc& f) { return f.tableRow == d->id; })) continue;
    if (!d) {
      // Its instalments are unknown, so it cannot be put into docs as a holder; the problem text
      // stands in for it.
      out.problem = QStringLiteral("在途开票记录%1无法读取，请联系系统管理员核实。").arg(q.text(0));
      continue;
    }
    out.docs.push_back(std::move(*d));
  }
  return out;
}

std::optional<Doc> holding(const Listing& listing, const std::vector<qint64>& planIds) {
  // The desk's view of this database comes first, the kept entries after it, so a document of this
  // database is named when both hold the instalment.
  for (const std::vector<Doc>* docs : {&listing.docs, &listing.kept})
    for (const Doc& d : *docs)
      for (const ReceiptDb::PlanBooking& b : d.receipt.bookings)
        if (std::find(planIds.begin(), planIds.end(), b.planId) != planIds.end()) return d;
  return std::nullopt;
}

// Each kind names the step that can release the instalments: registering an invoice that exists,
// or waiting and then declaring a document not issued.
QString refusal(const Doc& d) {
  switch (d.kind) {
    case Kind::EInvoiceIssued:
      return EInvoice::pendingRefusal({d.invoiceCode, d.invoiceNumber, d.pdfUrl, d.spUrl});
    case Kind::VatIssued:
      return QStringLiteral("所选收款计划已有") + d.describe() + QStringLiteral("，请先按[登记已开发票]登记该发票！");
    case Kind::VatDocument:
      return QStringLiteral("所选收款计划已有") + d.describe() +
             QStringLiteral(
                 "，税控盘软件可能已经开具发票。请按[票据打印]以同一单据号重新导出或等待开票结果；"
                 "核实没有开具后，可按[确认未开具]。");
    case Kind::EInvoiceRequest:
      return QStringLiteral("所选收款计划已有") + d.describe() +
             QStringLiteral(
                 "，电子发票可能已经开具。请等待电子发票平台的回复；向电子发票平台核实没有开具后，"
                 "可按[确认未开具]。");
  }
  return QString();
}

// An empty answer means that what is needed is there.
QString upgradeRefusal(Needs needs) {
  const QString command = QStringLiteral("请系统管理员运行 pactora-admin upgrade 添加后再试。");
  switch (needs) {
    case Needs::Table:
      if (!tableMissing()) return QString();
      return QStringLiteral(
                 "数据库缺少在途开票记录表（在途开票单据），开出的单据无法让其他用户知道，"
                 "暂时不能导出增值税导入单据或发送电子发票请求。") +
             command;
    case Needs::ReopenColumns:
      // A missing table is refused here as well, so callers need not ask for Needs::Table
      // separately.
      if (!tableMissing() && !reopenColumnsMissing()) return QString();
      return QStringLiteral(
                 "数据库尚未升级（在途开票单据缺少字段未开具确认人、未开具确认时间），"
                 "确认未开具之后才收到的开票结果暂时不能登记。") +
             command;
    case Needs::ReasonColumn:
      if (!tableMissing() && !db::ownColumnMissing(kTable, QStringLiteral("结束原因"))) return QString();
      return QStringLiteral("数据库尚未升级（在途开票单据缺少字段结束原因），已开发票暂时不能转程序外处理。") +
             command;
  }
  return QString();
}

// The return value says whether the question could be answered, and heldBy carries the answer:
// true with heldBy left unset means that nobody holds them. Only rows of the same contract are
// searched.
bool openRowHolding(const Doc& doc, std::optional<Doc>* heldBy, db::DbError* error, QSqlDatabase conn) {
  db::Query q(QStringLiteral("SELECT ") + columns() +
                  QStringLiteral(" FROM 在途开票单据 WHERE 结束时间 IS NULL AND 合同编号 = ? ORDER BY ID"),
              conn);
  q.bind(doc.receipt.contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  while (q.next()) {
    std::optional<Doc> d = rowDoc(q);
    if (!d) {
      // a row that cannot be read may hold them
      *heldBy = namedByColumns(q, Kind::VatDocument);
      return true;
    }
    // Its own row is passed over, so a document being sent again does not stand in its own way. A
    // new document has no row yet and is compared with all of them.
    if (d->id != doc.id && overlaps(*d, doc)) {
      *heldBy = std::move(d);
      return true;
    }
  }
  return true;
}

// Gate and INSERT use the same connection and so the caller's transaction. A false with why left
// empty is a database error, not a refusal; add relies on that difference.
bool insertUnlessHeld(Doc* doc, std::optional<Doc>* heldBy, db::DbError* error, QSqlDatabase conn, QString* why) {
  DocumentGate::Refusal refused;
  if (!DocumentGate::admit(*doc, &refused, error, conn)) {
    if (heldBy) *heldBy = refused.heldBy;
    if (why) *why = refused.why;
    return false;
  }
  return insertRow(doc, error, conn);
}

// Ends in one of four ways: stored as a row, refused because the instalments are held, outcome
// unknown after a lost connection, or kept in the private file. The file is used only when the
// database did not take the record and did not leave it in doubt.
bool add(Doc* doc, QString* why, db::DbError* unknown, std::optional<Doc>* heldBy, bool* foundAfterLoss) {
  const bool out = sendsOut(*doc);
  if (out) {
    // its record could be seen by no other desk, or not whole
    if (const QString refused = DocumentGate::deskAhead(); !refused.isEmpty()) {
      if (why) *why = refused;
      return false;
    }
  }
  // bound to the database it goes out for
  if (doc->database.isEmpty()) {
    const Identity id = identity();
    doc->database = id.identity;
    doc->place = id.place;
    doc->connection = id.connection;
  }
  std::optional<Doc> held;
  QString refused;
  // Captures by reference, so it reports held and refused as they are when it is called, whether
  // the desk's own check or the gate filled them.
  auto refuse = [&] {
    if (why) *why = refused;
    if (heldBy) *heldBy = held;
    return false;
  };
  if (out) {
    // what this desk keeps on its own holds as well, its entries not moved here included; checked
    // again in the gate, but also when the table cannot take the record now
    QString unread;
    if ((held = DocumentGate::keptHolder(*doc, &unread))) {
      refused = refusal(*held);
      return refuse();
    }
  }
  db::DbError e;
  if (!tableMissing()) {
    // a transaction of its own: after a lost answer its key says whether the row was stored
    db::Transaction t;
    // An issued invoice goes straight to insertRow: it exists whoever holds the instalments and
    // must be on record.
    if (t.ok() && (out ? insertUnlessHeld(doc, &held, &e, db::Conn(), &refused) : insertRow(doc, &e))) {
      if (const db::CommitOutcome committed = t.commit()) {
        if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
        return true;
      }
    }
    // A refusal must not fall through to the file, or the document would be recorded although
    // another holds its instalments.
    if (!refused.isEmpty()) return refuse();
    if (!e.isSet()) e = t.error();
    // The row may have been stored, so putting the document into the file as well could record it
    // twice. The caller gets the error in unknown and has to settle it.
    if (e.connectionLost() && e.outcomeUnknown) {
      if (why) *why = e.description;
      if (unknown) *unknown = e;
      return false;
    }
  }
  // the database cannot take it now: the desk keeps it until the next connection
  doc->id = -1;
  if (doc->user.isEmpty()) doc->user = LoginContext().UserCode;
  if (!doc->at.isValid()) doc->at = QDateTime::currentDateTime();
  QString reason;
  if (File::add(*doc, &reason)) return true;
  // Both failures are told, the database's first, as it explains why the file was tried at all.
  if (why) *why = (e.description.isEmpty() ? QString() : e.description + QLatin1Char('\n')) + reason;
  return false;
}

// A document known only to the file is checked against the desk's own entries and rewritten there;
// one with a row passes the gate again, in one transaction with its UPDATE.
bool resend(const Doc& doc, QString* why, std::optional<Doc>* heldBy, bool* foundAfterLoss) {
  if (doc.id < 0) {
    // only this desk holds its record: nothing else can be checked before the database takes it
    if (const QString refused = DocumentGate::deskAhead(); !refused.isEmpty()) {
      if (why) *why = refused;
      return false;
    }
    if (std::optional<Doc> kept = DocumentGate::keptHolder(doc)) {
      if (why) *why = refusal(*kept);
      if (heldBy) *heldBy = std::move(kept);
      return false;
    }
    return update(doc, why);
  }
  db::Transaction t;
  DocumentGate::Refusal refused;
  db::DbError e;
  if (t.ok() && DocumentGate::admit(doc, &refused, &e)) {
    int changed = 0;
    // Exactly one changed row is required. None means the record was ended in the meantime, and
    // sending it again would leave a document out with no open record.
    if (db::exec(QStringLiteral(
                     "UPDATE 在途开票单据 SET 类型 = ?, 收款计划 = ?, 内容 = ? WHERE ID = ? AND 结束时间 IS NULL"),
                 {kindText(doc.kind), bookingsText(doc.receipt.bookings), docText(doc), doc.id}, &e, &changed) &&
        changed == 1) {
      if (const db::CommitOutcome committed = t.commit()) {
        if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
        return true;
      }
    }
    // Only when nothing else failed: the UPDATE ran but met no open row, which the database does
    // not report as an error.
    if (!e.isSet() && changed != 1)
      e = db::DbError{QStringLiteral("-1"), QStringLiteral("该在途开票记录已由其他用户处理")};
  }
  if (!refused.why.isEmpty()) {
    if (why) *why = refused.why;
    if (heldBy) *heldBy = refused.heldBy;
    return false;
  }
  if (why) *why = e.isSet() ? e.description : t.error().description;
  return false;
}

bool update(const Doc& doc, QString* why) {
  if (doc.id < 0) return File::replace(doc, why);
  db::DbError e;
  int changed = 0;
  if (!tableMissing() &&
      db::exec(QStringLiteral("UPDATE 在途开票单据 SET 类型 = ?, 发票代码 = ?, 发票号码 = ?, 票据ID = ?, 收款计划 = ?, "
                              "内容 = ? WHERE ID = ? AND 结束时间 IS NULL"),
               {kindText(doc.kind), textOrNull(doc.invoiceCode), textOrNull(doc.invoiceNumber), idOrNull(doc.billId),
                bookingsText(doc.receipt.bookings), docText(doc), doc.id},
               &e, &changed) &&
      changed == 1)
    return true;
  // An UPDATE that ran but met no open row is not kept in the file, since trying it again later
  // would meet the same ended row.
  if (e.description.isEmpty()) {
    if (why) *why = QStringLiteral("该在途开票记录已由其他用户处理");
    return false;
  }
  // the database cannot take it now: the desk keeps the change, for this database as it reaches it
  Doc kept = doc;
  kept.database.clear();
  // Ties the kept change to its row: moveFileIntoTable later writes it there, and until then open
  // shows this version in place of the row's.
  kept.tableRow = doc.id;
  kept.id = -1;
  QString reason;
  if (File::replace(kept, &reason)) return true;
  if (why) *why = e.description + QLatin1Char('\n') + reason;
  return false;
}

bool sameDatabase(const Doc& doc) {
  // A document without an identity counts as this database's. For the others an equal identity is
  // not enough; place and connection are weighed too, since a copied database has the same
  // identity.
  return doc.database.isEmpty() || certainlyHere(doc.database, doc.place, doc.connection, identity());
}

bool keepOnDesk(const Doc& doc, QString* why) {
  Doc kept = doc;
  // A document already in the file keeps the tableRow it has, so a waiting change does not lose
  // its row.
  if (doc.id >= 0) kept.tableRow = doc.id;
  kept.id = -1;
  return File::replace(kept, why);
}

namespace {
Ended endRow(qint64 id, End how, const QString& reason, db::DbError* error, QSqlDatabase conn) {
  // Asked only for an end with a reason, and before the UPDATE is built, so a missing column gives
  // a clear refusal instead of an SQL error.
  if (!reason.isEmpty()) {
    if (const QString refused = upgradeRefusal(Needs::ReasonColumn); !refused.isEmpty()) {
      if (error) *error = db::DbError{QStringLiteral("-1"), refused};
      return Ended::Failed;
    }
  }
  const QDateTime now = QDateTime::currentDateTime();
  // the reason's column only when there is one: the other ends work before it is added
  db::Query q(QStringLiteral("UPDATE 在途开票单据 SET 结束方式 = ?, 结束人 = ?, 结束时间 = ?") +
                  (reason.isEmpty() ? QString() : QStringLiteral(", 结束原因 = ?")) +
                  QStringLiteral(" WHERE ID = ? AND 结束时间 IS NULL"),
              conn);
  q.bind(endText(how)).bind(LoginContext().UserCode).bind(db::dialect().dateTimeParam(now));
  // The reason is bound between the time and the ID, in the same place where its column was put
  // into the statement.
  if (!reason.isEmpty()) q.bind(reason);
  q.bind(id);
  if (!q.exec()) {
    if (error) *error = q.error();
    return Ended::Failed;
  }
  // Told apart from Failed so that a caller can treat a row someone else ended differently from a
  // database error. An ID that does not exist ends up here too.
  if (q.rowsAffected() != 1) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("该在途开票记录已由其他用户处理")};
    return Ended::AlreadyEnded;
  }
  return Ended::Ended;
}

}  // namespace

// Takes the caller's connection, so the end can be part of a transaction together with other
// changes.
Ended end(qint64 id, End how, db::DbError* error, QSqlDatabase conn) { return endRow(id, how, QString(), error, conn); }

Ended end(qint64 id, End how, const QString& reason, db::DbError* error) {
  return endRow(id, how, reason, error, db::Conn());
}

bool endAnywhere(const Doc& doc, End how, QString* why) {
  // A document that exists only in the file is ended by removing it; no row records how, so the
  // kind of end has no effect there.
  if (doc.id < 0) return File::remove(doc, why);
  db::DbError e;
  if (end(doc.id, how, &e) == Ended::Ended) return true;
  if (why) *why = e.description;
  return false;
}

// For an invoice that turns up after its document was declared not issued. Only a row ended in
// that way is reopened; one ended as registered or handled outside stays closed and gives false.
bool reopenIssued(Doc* doc, QString* why) {
  if (doc->id < 0 || !doc->issued() || tableMissing()) return false;
  if (const QString refused = upgradeRefusal(Needs::ReopenColumns); !refused.isEmpty()) {
    if (why) *why = refused;
    return false;
  }
  db::DbError e;
  int changed = 0;
  // In standard SQL the right-hand sides read the row as it was before the UPDATE, so who ended it
  // and when can be copied into the declaration columns and cleared in one statement.
  if (!db::exec(QStringLiteral("UPDATE 在途开票单据 SET 类型 = ?, 发票代码 = ?, 发票号码 = ?, 票据ID = ?, 内容 = ?, "
                               "未开具确认人 = 结束人, 未开具确认时间 = 结束时间, 结束方式 = NULL, 结束人 = NULL, "
                               "结束时间 = NULL WHERE ID = ? AND 结束方式 = ? AND 结束时间 IS NOT NULL"),
                {kindText(doc->kind), textOrNull(doc->invoiceCode), textOrNull(doc->invoiceNumber),
                 idOrNull(doc->billId), docText(*doc), doc->id, endText(End::NotIssued)},
                &e, &changed)) {
    if (why) *why = e.description;
    return false;
  }
  if (changed != 1) return false;
  // The declaration was copied inside the database, so it is read back for describe. If that read
  // fails the result is still true, as the row is open again.
  db::Query q(QStringLiteral("SELECT 未开具确认人, 未开具确认时间 FROM 在途开票单据 WHERE ID = ?"));
  q.bind(doc->id);
  if (q.exec() && q.next()) {
    doc->declaredBy = q.text(0);
    doc->declaredAt = db::toDateTime(q.value(1));
  }
  return true;
}

QStringList othersOn(const Doc& doc) {
  QStringList out;
  std::vector<qint64> plans;
  for (const ReceiptDb::PlanBooking& b : doc.receipt.bookings) plans.push_back(b.planId);
  // Without instalments there is nothing to look for, and the IN list below would be empty, which
  // is not valid SQL everywhere.
  if (plans.empty()) return out;
  // the bills booked on them since it went out
  QStringList marks;
  QVariantList values;
  // One placeholder and one value per instalment, with the time last: three instalments give "?,
  // ?, ?" and four values in the order of the statement.
  for (qint64 p : plans) {
    marks << QStringLiteral("?");
    values << p;
  }
  values << db::dialect().dateTimeParam(doc.at);
  db::Query q(QStringLiteral("SELECT DISTINCT 入库单编号, 票据编号 FROM 合同收款记录 WHERE 合同收款计划ID IN (") +
              marks.join(QStringLiteral(", ")) + QStringLiteral(") AND 收款日期 >= ? ORDER BY 入库单编号, 票据编号"));
  for (const QVariant& v : values) q.bind(v);
  if (q.exec())
    while (q.next())
      if (q.text(0) != doc.invoiceCode || q.text(1) != doc.invoiceNumber)
        out << QStringLiteral("票据簿%1的%2号票据").arg(q.text(0), q.text(1));
  // and the other documents out on them
  for (const Doc& d : open().docs) {
    // The document itself is left out, by its numbers when it is met as a file entry or by its ID
    // when met as a row.
    if (sameDoc(d, doc) || (d.id >= 0 && d.id == doc.id)) continue;
    for (const ReceiptDb::PlanBooking& b : d.receipt.bookings)
      if (std::find(plans.begin(), plans.end(), b.planId) != plans.end()) {
        // Named once, however many instalments the two have in common.
        out << d.describe();
        break;
      }
  }
  return out;
}

// Ended rows are found as well, with Found telling whether and how the row ended. The office is
// part of the key, so equal numbers of two offices do not meet.
std::optional<Found> byDocumentNumber(const QString& office, const QString& number) {
  if (tableMissing() || number.isEmpty()) return std::nullopt;
  db::Query q(QStringLiteral("SELECT ") + columns() +
              QStringLiteral(", 结束方式, 结束时间 FROM 在途开票单据 WHERE 管理处 = ? AND 单据号 = ?"));
  q.bind(office).bind(number);
  if (!q.exec() || !q.next()) return std::nullopt;
  std::optional<Doc> d = rowDoc(q);
  if (!d) return std::nullopt;
  return Found{*d, !q.value(15).isNull(), q.text(14)};
}

// Open rows only; if several name the bill, the one with the lowest ID is taken.
std::optional<Doc> byBill(qint64 billId) {
  if (tableMissing()) return std::nullopt;
  db::Query q(QStringLiteral("SELECT ") + columns() +
              QStringLiteral(" FROM 在途开票单据 WHERE 票据ID = ? AND 结束时间 IS NULL ORDER BY ID"));
  q.bind(billId);
  if (!q.exec() || !q.next()) return std::nullopt;
  return rowDoc(q);
}

// The two levels differ: an empty outer value means the query failed, an empty inner one means
// that no document holds the bill. Callers must not read a failure as free.
std::optional<std::optional<Doc>> holdingBill(qint64 billId, db::DbError* error) {
  const HeldBills::Condition held = HeldBills::holds(QStringLiteral("h"), QStringLiteral("b"));
  // The condition joins two tables, so it is kept in a subquery under the aliases h and b given to
  // HeldBills::holds. Outside it the plain names of columns stay unambiguous.
  db::Query q(
      QStringLiteral("SELECT ") + columns() +
      QStringLiteral(" FROM 在途开票单据 WHERE ID IN (SELECT h.ID FROM 在途开票单据 h, 票据 b WHERE b.ID = ? AND ") +
      held.sql + QStringLiteral(") ORDER BY ID"));
  // The bill's placeholder stands before the condition's in the statement, so it is bound first.
  q.bind(billId);
  for (const QVariant& v : held.values) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return std::optional<Doc>();
  if (std::optional<Doc> d = rowDoc(q)) return std::optional<Doc>(std::move(*d));
  // A row that cannot be read still holds the bill, so it is returned as far as its columns name
  // it.
  return std::optional<Doc>(namedByColumns(q, Kind::VatIssued));
}

}  // namespace Outstanding
