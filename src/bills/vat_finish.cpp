#include "bills/vat_finish.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "common/flex_grid.h"
#include "core/receipt_rules.h"
#include "receipts/receipt_statements.h"
#include "receipts/receipt_window.h"
#include "shell/login_context.h"

namespace VatFinish {

bool 票据最终处理(FrmReceiptEntry& w, const Openers::BillPrintHandback& answer, db::DbError* error) {
  if (answer.kind != Openers::BillPrintHandback::Kind::Bill || !answer.id) {
    if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("打印窗口未返回票据ID")};
    return false;
  }
  const qint64 id = *answer.id;
  if (!ReceiptDb::写票据明细(w.itemRows(), answer.book, answer.number, id, ReceiptDb::LineForm::EmptyAsNull, error))
    return false;
  ReceiptDb::BillIssue b;
  b.id = id;
  b.book = answer.book;
  b.number = answer.number;
  b.deptCode = LoginContext().DeptCode;
  b.officeCode = w.Combo3->currentIndex() >= 0 ? w.Combo3->currentText().section(QLatin1Char(' '), 0, 0) : QString();
  b.contractNo = w.contractNo();
  b.billDate = w.DTPicker2->date();
  b.payer = w.Text5[0]->text();
  b.taxNo = w.Text5[1]->text();
  b.address = w.Text5[2]->text();
  b.account = w.Text5[3]->text();
  b.remark = w.Text5[4]->text();
  b.issuer = w.Combo6->currentText();
  b.total = ReceiptRules::文本数值(w.Text1[1]->text());
  b.tax = ReceiptRules::文本数值(w.Text1[3]->text());
  b.preIssued = w.Check2->isChecked();
  b.receiptDate = w.DTPicker1->date();
  b.receiver = w.Combo7->currentText();
  b.method = w.Combo1->currentText();
  b.noPrint = false;  // printed by the tax-disk program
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
  for (int i = 1; i < g->Rows(); ++i) g->setTextMatrix(i, 0, QString::number(i));
}

}  // namespace VatFinish
