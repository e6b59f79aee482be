#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"
#include "db/save_result.h"
#include "receipts/held_bills.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_statements.h"

// An invoice issued but not booked, against its contract's plan as it stands now: the plan may
// have changed since the invoice went out (another desk, the plan editor, a deleted instalment or
// contract). It is booked on its instalments as they are now while they still take it, on
// instalments the user ticks when they no longer do, or, when nothing of the contract can take
// it, its record is ended with the reason and the invoice is handled outside the program.
namespace IssuedBooking {

enum class Fit {
  Fits,        // every instalment still there with enough open balance
  Choose,      // an instalment gone or its balance too small: others of the contract are ticked
  Unbookable,  // the contract gone or no longer taking receipts, or its open balance too small
};
struct Standing {
  Fit fit = Fit::Fits;
  // Fits: the record's bookings, each instalment as the plan shows it now
  std::vector<ReceiptDb::PlanBooking> bookings;
  QString why;  // Choose, Unbookable: in words
};

// The invoice's fixed amount: what its receipt books.
Money amountOf(const Outstanding::Doc& doc);

// Reads the contract and its plan again. nullopt on a database error.
std::optional<Standing> 核对已开发票(const Outstanding::Doc& doc, db::DbError* error = nullptr);

// The instalments the user ticked for the invoice (as the plan grid shows them): empty when
// they may be booked, else the refusal in words.
QString ticksRefusal(const Money& amount, const std::vector<ReceiptDb::PlanBooking>& ticks);

// The blank bills an issued VAT invoice located on no bill may stand on: of its number, in the
// books it names ("FP01,FP02"), or without them in its department's books of its bill type;
// those other open records hold are left out. nullopt on a database error.
std::optional<std::vector<BlankBill>> blankBills(const Outstanding::Doc& doc, db::DbError* error = nullptr);

// What 结束原因 says of an invoice ended because `why`.
QString outsideReason(const QString& why);

// Ends the record of an invoice that is not booked on its instalments as they stand, with the
// reason, in one transaction that locks and reads the contract and its plan again; its bill is
// marked issued (a VAT invoice on its located bill, an e-invoice filed in the bill register with
// its lines, no receipt). Changed: another user ended it, or no second document stands for the
// receipt and it now fits its instalments; nothing is written.
db::SaveResult 结束已开发票(const Outstanding::Doc& doc, const QString& reason);

}  // namespace IssuedBooking
