#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

#include "common/database_identity.h"
#include "db/connection.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"

// Documents that have left the program before their answer was registered: a VAT import
// document handed to the tax-disk program, an electronic-invoice request whose answer is not
// known, an invoice issued but not booked. One record for every window, desk and restart: the
// table 在途开票单据; while the database cannot be written, the user's private file, moved into
// the table at the next connection. While a document is open it holds its instalments: every
// road that would put a second document on them refuses.
namespace Outstanding {

enum class Kind {
  VatDocument,      // "增值税导入单据": its result is awaited
  EInvoiceRequest,  // "电子发票请求": sent, the answer lost or not readable
  VatIssued,        // "已开增值税发票": issued, not booked
  EInvoiceIssued,   // "已开电子发票": issued, not booked
};
QString kindText(Kind kind);
std::optional<Kind> kindOf(const QString& text);

struct Doc {
  qint64 id = -1;  // the table's row; -1 while only the private file holds it
  // a file entry that brings a change of this row of the table (written while it could not be)
  qint64 tableRow = -1;
  Kind kind = Kind::VatDocument;
  QString office;                // 管理处
  QString documentNumber;        // VAT: the import document's number (单据号)
  QString invoiceCode;           // e-invoice: its code; VAT issued: the bill book
  QString invoiceNumber;         // e-invoice: its number; VAT issued: the bill number
  std::optional<qint64> billId;  // VAT issued: the 票据 row it was located on
  ReceiptDraft receipt;          // as drafted when it went out; its bookings are the instalments held
  // VAT document: the parts of its number and the bill type whose books locate it
  int prefix = 0;
  qint64 sequence = 0;
  QString vatType;
  QString pdfUrl, spUrl;  // e-invoice issued
  QString user;           // who sent it
  QDateTime at;           // when
  // the database it was recorded for (its identity and place when it went out, and the desk's
  // connection to it then): an answer and a desk's entry go to that one only
  QString database, place, connection;
  // a kept entry (not certainly this database's) that this database may be the one it was sent
  // for: moved, renamed or restored; the desk asks which
  bool mayBeHere = false;
  // declared not issued before an answer proved the issue: by whom and when
  QString declaredBy;
  QDateTime declaredAt;

  bool isVat() const { return kind == Kind::VatDocument || kind == Kind::VatIssued; }
  // VAT issued under a number that several usable books hold blank: those books, kept in
  // invoiceCode as candidatesText writes them ("FP01,FP02") until the user says which one the
  // tax disk used. Empty otherwise.
  QStringList candidateBooks() const;
  bool issued() const { return kind == Kind::VatIssued || kind == Kind::EInvoiceIssued; }
  // "增值税导入单据10100000041" / "电子发票（发票代码…，发票号码…）" …: names it in a box.
  QString describe() const;
};

// Several books as one text for 发票代码: the codes joined by ',', a code's '~' written "~~" and
// its ',' "~c", so that each code is one exact item whatever it holds (the form a book without
// either character always had). HeldBills::holds matches a bill's book against it.
QString candidatesText(const QStringList& books);

// The instalments as stored: "计划ID=金额;…", amounts exact.
QString bookingsText(const std::vector<ReceiptDb::PlanBooking>& bookings);
std::optional<std::vector<ReceiptDb::PlanBooking>> bookingsOf(const QString& text);

// The open documents of the database: the table's and the private file's (moved into the table
// first when it can be written). `problem` is set when the file or the table could not be read:
// then nothing may be taken as "nothing pending", and every road refuses.
struct Listing {
  std::vector<Doc> docs;
  QString problem;
  // The desk's entries about these instalments that are not moved here: not certainly this
  // database's (receipts/kept_entries.h). They hold their instalments on this desk.
  std::vector<Doc> kept;
};
Listing open();
// The first open document holding any of the instalments, kept ones included.
std::optional<Doc> holding(const Listing& listing, const std::vector<qint64>& planIds);

// Records a document going out: a row of the table, or, when the table cannot be written, an
// entry of the private file. False (and why) when neither could be written: it must not go out.
// A row whose commit's outcome is unknown is not written to the file as well (it would be a
// second record once moved in): false, and the error in `unknown` for the caller to settle.
// A document that goes out (a VAT import document, an e-invoice request) passes the gate
// (receipts/document_gate.h) in the statement's own transaction: refused while the database is
// not upgraded, while another record or an entry of this desk holds any of its instalments, or
// while their open balance no longer takes it. `why` is then the refusal, naming what holds
// them (`heldBy`, when a record does). `foundAfterLoss`: the row's commit lost its answer and its key
// was then found, which the window tells.
bool add(Doc* doc, QString* why, db::DbError* unknown = nullptr, std::optional<Doc>* heldBy = nullptr,
         bool* foundAfterLoss = nullptr);
// The same gate and insert inside the caller's transaction on `conn` (another desk in tests):
// false with `heldBy` set when a record holds an instalment, `why` on any refusal, `error` on a
// failure.
bool insertUnlessHeld(Doc* doc, std::optional<Doc>* heldBy, db::DbError* error, QSqlDatabase conn = db::Conn(),
                      QString* why = nullptr);
// A document out that leaves again under its number (written again for the tax-disk program):
// through the same gate, its own record aside, and its record rewritten as `doc` says.
// `foundAfterLoss` as for add.
bool resend(const Doc& doc, QString* why, std::optional<Doc>* heldBy = nullptr, bool* foundAfterLoss = nullptr);
// "所选收款计划已有…": the refusal of a road that would put a second document on `held`'s instalments.
QString refusal(const Doc& held);

// What a database not yet upgraded cannot do: empty when it can, else the refusal naming
// `pactora-admin upgrade`. Sending a document out needs the record's table (its record must be
// shared with the other desks); the reopen after a declaration and the end outside the program
// need its later columns.
enum class Needs { Table, ReopenColumns, ReasonColumn };
QString upgradeRefusal(Needs needs);
// Writes back what changed (kind, invoice, bill, content); the file entry when there is no row,
// or when the row cannot be written now (moved into it at the next connection).
bool update(const Doc& doc, QString* why);

enum class End {
  Registered,
  NotIssued,
  Outside,  // issued, but it cannot be booked: a user declared it handled outside the program
};
// Whether Conn is certainly the database `doc` was recorded for: the same identity, place and
// connection (true for a document bound to none).
bool sameDatabase(const Doc& doc);
// Keeps a change of `doc` in the private file, bound to its database, to be written into it
// when the desk next opens that one.
bool keepOnDesk(const Doc& doc, QString* why);

// Ends the row `id` (open still, exactly one) inside the caller's transaction, on `conn`.
// AlreadyEnded: another user ended it first (`error` then says so for a box); Failed: `error`.
enum class Ended { Ended, AlreadyEnded, Failed };
Ended end(qint64 id, End how, db::DbError* error, QSqlDatabase conn = db::Conn());
// The same with the user's reason, kept in 结束原因 (Failed on a database without that column).
Ended end(qint64 id, End how, const QString& reason, db::DbError* error);
// Ends a document that may still be in the file only: its entry removed or its row ended.
bool endAnywhere(const Doc& doc, End how, QString* why);

// An answer proved that the document `doc` stands for was issued after its row was declared not
// issued: the row is open again as `doc` now says (issued, not booked), and keeps who declared it
// and when (read back into `doc`). False when the row is not one declared not issued, or (`why`
// says so) on a database not yet upgraded.
bool reopenIssued(Doc* doc, QString* why = nullptr);
// What else stands for the instalments of `doc` since it went out: the bills booked on them, the
// other documents out on them, as named in a box.
QStringList othersOn(const Doc& doc);

// The VAT document of the office under that number, open or ended (nullopt on none or a failure).
struct Found {
  Doc doc;
  bool ended = false;
  QString endedHow;  // "已登记" / "未开具"
};
std::optional<Found> byDocumentNumber(const QString& office, const QString& number);
// The open VAT issued row of that 票据 row.
std::optional<Doc> byBill(qint64 billId);
// Which 票据 rows the open documents hold: receipts/held_bills.h.

// The database's identity, place and this desk's connection (common/database_identity.h).
using Identity = DatabaseIdentity::Identity;
inline Identity identity() { return DatabaseIdentity::now(); }
QString databaseIdentity();

// The private file (einvoices-pending.json in the user's data folder).
QString privateFilePath();

// Writes the row as another desk does: on `conn`, for tests of a second client.
bool insertRow(Doc* doc, db::DbError* error, QSqlDatabase conn = db::Conn());

}  // namespace Outstanding
