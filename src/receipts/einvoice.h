#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/receipts_openers.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "core/receipt_rules.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_statements.h"

struct ReceiptDraft;

// The electronic invoice of the receipt window: the gateway request built from what the window
// shows, the reading of the gateway's reply, and the filing of the issued invoice. Each piece
// runs without the window; 电子发票处理 ties them to it.
namespace EInvoice {

// --- the request -----------------------------------------------------------------------

// The request document as sent: no declaration, the root closed but never opened, every value
// escaped by the writer.
QString requestXml(const ReceiptDraft& s);
// "nextContent=" and the document, percent-encoded from UTF-8.
QString requestBody(const ReceiptDraft& s);

// Where requests may go: https with certificate checks, plain http only to this machine.
enum class AddressCheck { Ok, Empty, NotAllowed };
AddressCheck checkAddress(const QString& address, QString* why = nullptr);

// --- the reply -------------------------------------------------------------------------

struct Invoice {
  QString code;    // FP_DM, the bill book
  QString number;  // FP_HM, the bill number
  QString pdfUrl;  // PDF_URL
  QString spUrl;   // SP_URL
};

enum class Outcome {
  ServerDown,  // no answer: the gateway is not working
  Refused,     // answered without success: the settings are wrong
  Unknown,     // success claimed but no usable invoice in it: may have been issued
  Issued,
};
struct Reply {
  Outcome outcome = Outcome::ServerDown;
  Invoice invoice;
  QString why;  // for the log, never the reply itself
};

// The four values of the decoded content: CDATA markers dropped, brackets taken out of the two
// addresses, a later element overriding an earlier one.
Invoice contentFields(const QString& content);
// The reply of a gateway that claims success: the text between the last "<content>" and the
// next "</content>", Base64 of GBK. Issued with the invoice, or Unknown when that text is
// missing, not clean Base64, or without code or number.
Reply 电子发票开具成功处理(const QString& HFStr);
// The whole reading of a reply text (HttpPost's mode 1 answer; empty when the gateway
// gave none): ServerDown when empty, Refused without "成功" (not counting "不成功", "未成功"),
// else as 电子发票开具成功处理.
Reply readReply(const QString& text);

// --- the storage -----------------------------------------------------------------------

enum class Stored { Filed, Duplicate, Changed, Failed };
struct StoreResult {
  Stored outcome = Stored::Failed;
  qint64 billId = -1;
  QString message;  // Changed: the refusal in words
  db::DbError error;
  bool foundAfterLoss = false;  // Filed: the commit's answer was lost and its key then found
};
// 保存电子发票信息: in one transaction the book of the invoice code when new, the 票据 row, its
// item lines and the receipt records of the snapshot's bookings, all at the moment `now`.
// Duplicate: that code and number are filed already; nothing is written. Changed: an instalment
// or the contract is no longer as the snapshot shows it (ReceiptDb::核对收款计划); nothing is
// written. `alsoInside`, when given, runs in the same transaction before the commit (the end of
// the record of the document that was out); its failure undoes the filing.
StoreResult 保存电子发票信息(const ReceiptDraft& s, const Invoice& inv, const QDateTime& now,
                             const std::function<bool(db::DbError* error)>& alsoInside = {});

// The invoice in the bill register without a receipt (its record ended outside the program):
// inside the caller's transaction, the book of its code when new, the 票据 row and its item
// lines, at `now`. Duplicate: filed already; nothing written.
StoreResult 电子发票入库(const ReceiptDraft& s, const Invoice& inv, const QDateTime& now);

// 1 when the invoice is in the bill register, 0 when not, -1 on a database error.
int filedAlready(const Invoice& inv, db::DbError* error);

// The bill type code of the first Combo2 entry that names an electronic invoice; empty when none.
QString 电子发票票据类型(const QStringList& billTypes);

// --- the receipt window --------------------------------------------------------------------

// The texts the user sees.
QString serverDownMessage();
QString refusedMessage();
QString unknownMessage();
QString notFiledMessage(const Invoice& inv);
// The invoice is kept as issued, not booked: named without "保存失败".
QString keptNotBookedMessage(const Invoice& inv);
QString duplicateMessage(const Invoice& inv);
QString keptMessage();
QString pendingRefusal(const Invoice& inv);
QString pendingFiledMessage(const Invoice& inv);
QString notRecordedMessage(const QString& why);
QString lateFiledMessage(const Invoice& inv);
QString reopenedMessage(const Invoice& inv, const QString& declaredBy, const QDateTime& declaredAt);
QString twoDocumentsMessage(const QStringList& others);
// "…已经开具，但该请求已确认为未开具。": an answer to a declared request that cannot be taken yet.
QString declaredKeptMessage(const Invoice& inv);
QString otherDatabaseMessage(const Invoice& inv);

// What a receipt window's road holds while the window is open.
struct Session {
  bool busy = false;  // a request is out
  std::optional<Outstanding::Doc> recorded;  // found stored: its request goes out at the next send
};

// Issues and files the receipt prepared in the window (Openers::电子发票处理). The request is
// recorded as out before it is sent (nothing is sent when it cannot be), and ends when the
// answer says it was not issued or the invoice is filed. A request whose answer did not come in
// time stays out, holding its instalments; its answer is taken when it comes, in or without the
// window. When the filing fails the invoice stays out as issued, to be filed by its own step.
Openers::EInvoiceAnswer 电子发票处理(const Openers::EInvoiceRequest& w);
// A request whose record's save is unknown, looked for before the window confirms again. None:
// nothing pending, or certainly not recorded. StillUnknown: told, nothing may go out. Recorded:
// found stored for the same instalments and amounts as `press`; the next 电子发票处理 sends it as
// recorded, without recording it again. One found stored for others stays out as recorded, and
// the press records its own.
enum class PendingRequest { None, StillUnknown, Recorded };
PendingRequest settlePendingRequest(Session& session, const ReceiptDraft& press);
// The window closes: a request whose record's save is still unknown is told.
void tellPendingOnClose(const QString& contractNo);
// Whether an issued electronic invoice of the contract is not filed yet.
bool hasUnfiledInvoice(const QString& contractNo);
// Files an issued electronic invoice that is out exactly for the receipt it was issued for, and
// ends its record in the same transaction; true when it was filed.
bool 登记已开电子发票(const Outstanding::Doc& doc);

void registerEInvoice();

}  // namespace EInvoice
