/*
 * Supplies the values a bill's issue is stored with, taken from a drafted receipt: shown amounts
 * are parsed into numbers, and the buyer's five texts are matched by position.
 */
#include "receipts/receipt_draft.h"

#include "contracts/contract_record.h"

QString ReceiptDraft::officeCode() const { return codeOf(officeText); }

const ReceiptDraft& receiptOf(const Openers::BillPrintRequest& request) {
  // One shared empty draft, returned by const reference. Otherwise the reference leads to the
  // request's own receipt and must not outlive it.
  static const ReceiptDraft none;
  return request.receipt ? *request.receipt : none;
}

QString ReceiptDraft::billTypeCode() const { return codeOf(billTypeText); }

ReceiptDb::BillIssue ReceiptDraft::billIssue(qint64 id, const QString& book, const QString& number,
                                             bool noPrint) const {
  ReceiptDb::BillIssue b;
  b.id = id;
  b.book = book;
  b.number = number;
  b.deptCode = deptCode;
  b.billDate = billDate;
  b.total = ReceiptRules::文本数值(total);
  b.tax = ReceiptRules::文本数值(totalTax);
  b.payer = buyer[0];
  b.issuer = issuer;
  b.preIssued = preIssued;
  b.receiptDate = receiptDate;
  b.receiver = receiver;
  b.method = method;
  b.officeCode = officeCode();
  b.contractNo = contractNo;
  b.taxNo = buyer[1];
  b.address = buyer[2];
  b.account = buyer[3];
  b.remark = buyer[4];
  b.noPrint = noPrint;
  return b;
}
