#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/receipts_openers.h"
#include "db/save_result.h"
#include "core/receipt_rules.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"

// The receipt window's two roads of booking a receipt, each in one transaction: confirming
// without printing (the bill's lines, the bill row and the receipt records), and booking a bill a
// print window printed (the VAT finishing and the receipt records). Each first locks and reads
// again the instalments it books and the contract (ReceiptDb::核对收款计划): when another client
// deleted or changed them, nothing is written and the outcome is Changed with `planChanged` set.
namespace ReceiptBooking {

// A bill of a book: its 票据.ID, the book's code and the number.
struct Bill {
  qint64 id = -1;
  QString book, number;
};

// A self-number taken inside the booking's transaction.
struct TakenNumber {
  Bill bill;              // id -1 when none was taken
  bool collided = false;  // another client stored the same number meanwhile
  QString refused;        // shown as it is; nothing was taken
  db::DbError error;
};

// 收款确定 with 无需打印票据.
struct WithoutPrint {
  ReceiptDraft receipt;                     // its item rows, its issue data and its instalments
  std::optional<Bill> chosen;               // a blank bill chosen from a book, or
  std::function<TakenNumber()> takeNumber;  // the next self-number (bill kind 2)
};

struct Result : db::SaveResult {
  Bill bill;                 // Done: the bill written
  bool planChanged = false;  // Changed: the plan or the contract, not the bill
};

// Refused: the number could not be taken (`TakenNumber::refused`). Changed: the chosen bill is
// no longer blank, or the plan changed.
Result recordWithoutPrint(const WithoutPrint& in);

// After a print window's answer: the bill it printed.
struct AfterPrint {
  ReceiptDraft receipt;  // its contract and instalments
  Openers::BillPrintHandback answer;
  // Bill kind 1: the VAT finishing, run in the transaction after a reconnect (the tax-disk program
  // may have kept the connection idle for long). Unset when the finishing is not available.
  bool vat = false;
  std::function<bool(db::DbError* error)> finish;
};

// Changed: the plan changed (the bill stays printed, nothing is booked on it).
db::SaveResult bookPrinted(const AfterPrint& in);

// The moment a receipt record is written, to the second.
QDateTime writingMoment();

}  // namespace ReceiptBooking
