#include "bills/vat_finish.h"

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
  QString holder;
  switch (ReceiptDb::开具票据(b, error, &holder)) {
    case ReceiptDb::IssueOutcome::Issued:
      return true;
    case ReceiptDb::IssueOutcome::Held:
      if (error)
        *error = db::DbError{QStringLiteral("-1"), QStringLiteral("所选票据已由") + holder + QStringLiteral("占用：") +
                                                       answer.book + QLatin1Char(',') + answer.number};
      return false;
    case ReceiptDb::IssueOutcome::NotBlank:
      if (error)
        *error = db::DbError{QStringLiteral("-1"), QStringLiteral("所选票据已被其他用户使用或作废：") + answer.book +
                                                       QLatin1Char(',') + answer.number};
      return false;
    case ReceiptDb::IssueOutcome::Failed:
      break;
  }
  return false;
}

}  // namespace VatFinish
