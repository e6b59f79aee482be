#pragma once
#include <QString>
#include <QVariantList>
#include <optional>

#include "db/connection.h"
#include "receipts/blank_bill.h"
#include "receipts/outstanding.h"

// The 票据 rows that an open record of 在途开票单据 holds: the bill it was located on (票据ID),
// or the book and number of an issued VAT invoice. One rule for every road that lists, chooses,
// fills or voids a blank bill, so that a bill an invoice out stands on is never given to another.
namespace HeldBills {

// A condition on the 票据 row named `row` (a table name or alias), true when no open record
// holds it: appended to a statement's WHERE with its values bound in order.
struct Condition {
  QString sql;
  QVariantList values;
};
// `except`: a record whose own bills count as free (the one being booked).
Condition notHeld(const QString& row = QStringLiteral("票据"), std::optional<qint64> except = std::nullopt);
// The same rule between a record `record` of 在途开票单据 and the 票据 row `row`: it holds it.
Condition holds(const QString& record, const QString& row);

// The one test that the 票据 row `row` is a blank bill: not issued, not voided, and held by no
// open record (`except` as for notHeld).
Condition blank(const QString& row = QStringLiteral("票据"), std::optional<qint64> except = std::nullopt);
// The row's own state only, not issued and not voided: for the road whose own record stands on
// the bill, and for the search of the bill a record holds.
QString unused(const QString& row = QStringLiteral("票据"));

// The open record that holds the bill, named as a box names it (Outstanding::Doc::describe());
// empty when none does. nullopt on a failed read. Runs on Conn, inside the caller's transaction.
std::optional<QString> holder(qint64 billId, db::DbError* error = nullptr);

// The bills not issued, voided or written off numbered `number` in `books` that meet
// `condition` (on the 票据 row: notHeld, or the holder's search), by book. nullopt on a failed read.
std::optional<std::vector<BlankBill>> blankNumbered(const QString& number, const QStringList& books,
                                                const Condition& condition, db::DbError* error = nullptr);

// The open record that holds a blank bill of that number in one of `books`, named; empty when
// none does. nullopt on a failed read.
std::optional<QString> holderOfNumber(const QString& number, const QStringList& books, db::DbError* error = nullptr);

// "…号票据已由…占用，请选择其他编号票据": the refusal of a held bill.
QString refusal(const QString& number, const QString& holder);

}  // namespace HeldBills

namespace Outstanding {
// The open document that holds the 票据 row; no value inside when none does, nullopt on a
// failed read.
std::optional<std::optional<Doc>> holdingBill(qint64 billId, db::DbError* error = nullptr);
}  // namespace Outstanding
