#include "bills/vat_finish.h"

#include "common/flex_grid.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"
#include "receipts/receipt_window.h"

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
  switch (ReceiptDb::开具票据(b, error)) {
    case ReceiptDb::IssueOutcome::Issued:
      return true;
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

void 自定义票据最终处理(FrmReceiptEntry& w) {
  FlexGrid* g = w.MSFlexGrid1;
  g->setVisible(false);
  int r = 1;
  while (r < g->Rows()) {
    if (!w.isTicked(r)) {
      ++r;
      continue;
    }
    if (g->Rows() <= 2) {
      g->setRows(1);
      break;
    }
    g->RemoveItem(r);
  }
  g->setVisible(true);
  for (int i = 1; i < g->Rows(); ++i) g->setTextMatrix(i, PlanCol::序, QString::number(i));
}

}  // namespace VatFinish
