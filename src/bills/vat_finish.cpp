/*
 * Completes the bill part of a receipt once the bill window has answered: the draft's lines are
 * written against the bill's ID, then the bill row is issued. A false result can come after the
 * lines are written, so the caller must roll its transaction back.
 */
#include "bills/vat_finish.h"

#include "receipts/held_bills.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"

namespace VatFinish {

bool 票据最终处理(const ReceiptDraft& d, const Openers::BillPrintHandback& answer, db::DbError* error) {
  if (answer.kind != Openers::BillPrintHandback::Kind::Bill || !answer.id) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("打印窗口未返回票据ID")};
    return false;
  }
  const qint64 id = *answer.id;
  if (!ReceiptDb::写票据明细(d.items, answer.book, answer.number, id, ReceiptDb::LineForm::EmptyAsNull, error))
    return false;
  // printed by the tax-disk program
  const ReceiptDb::BillIssue b = d.billIssue(id, answer.book, answer.number, false);
  const ReceiptDb::IssueOutcome issued = ReceiptDb::开具票据(b, error);
  if (issued == ReceiptDb::IssueOutcome::Issued) return true;
  // NotBlank alone goes on to a message naming the bill.
  if (issued != ReceiptDb::IssueOutcome::NotBlank) return false;
  // taken by another client, or held by an invoice out: that one is named
  const std::optional<QString> holder = HeldBills::holder(id, error);
  // No value means the lookup failed; an empty name means no invoice out holds the bill, which
  // selects the other wording below.
  if (!holder) return false;
  if (error)
    *error = db::DbError{QStringLiteral("-1"),
                         (holder->isEmpty() ? QStringLiteral("所选票据已被其他用户使用或作废：")
                                            : QStringLiteral("所选票据已由") + *holder + QStringLiteral("占用：")) +
                             answer.book + QLatin1Char(',') + answer.number};
  return false;
}

}  // namespace VatFinish
