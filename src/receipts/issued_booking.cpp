#include "receipts/issued_booking.h"

#include <algorithm>

#include "contracts/contract_record.h"
#include "core/receipt_rules.h"
#include "receipts/einvoice.h"
#include "receipts/held_bills.h"

namespace IssuedBooking {
namespace {

using ReceiptRules::文本数值;

QString named(const QString& date) { return QStringLiteral("收款日期为 ") + date + QStringLiteral(" 的收款计划"); }

QString yuan(const Money& m) { return m.format(u"0.00") + QStringLiteral("元"); }

// The bill a VAT invoice was located on is issued whatever becomes of its booking: written as
// issued with the receipt's data, so that no road offers it as blank once the record has ended.
bool issueBill(const Outstanding::Doc& doc, db::DbError* error) {
  if (doc.kind == Outstanding::Kind::EInvoiceIssued) {
    // the customer holds it: in the register with its lines, whatever becomes of the receipt
    const EInvoice::StoreResult r = EInvoice::电子发票入库(
        doc.receipt, {doc.invoiceCode, doc.invoiceNumber, doc.pdfUrl, doc.spUrl}, QDateTime::currentDateTime());
    if (r.outcome == EInvoice::Stored::Failed && error) *error = r.error;
    return r.outcome != EInvoice::Stored::Failed;
  }
  if (doc.kind != Outstanding::Kind::VatIssued || !doc.billId) return true;
  const ReceiptDb::BillIssue b = doc.receipt.billIssue(*doc.billId, doc.invoiceCode, doc.invoiceNumber, false);
  switch (ReceiptDb::开具票据(b, error)) {
    case ReceiptDb::IssueOutcome::Issued:
      return ReceiptDb::写票据明细(doc.receipt.items, doc.invoiceCode, doc.invoiceNumber, *doc.billId,
                                   ReceiptDb::LineForm::EmptyAsNull, error);
    case ReceiptDb::IssueOutcome::NotBlank:
      // taken or voided meanwhile: not offered as blank either way
      return true;
    case ReceiptDb::IssueOutcome::Failed:
      break;
  }
  return false;
}

}  // namespace

Money amountOf(const Outstanding::Doc& doc) {
  Money sum;
  for (const ReceiptDb::PlanBooking& b : doc.receipt.bookings) sum += b.amount;
  return sum;
}

std::optional<Standing> 核对已开发票(const Outstanding::Doc& doc, db::DbError* error) {
  const QString& contractNo = doc.receipt.contractNo;
  const std::optional<bool> takes = ReceiptDb::收款合同(contractNo, error);
  if (!takes) return std::nullopt;
  Standing s;
  if (!*takes) {
    s.fit = Fit::Unbookable;
    s.why = QStringLiteral("合同编号为 %1 的合同已被删除或已不是收款合同").arg(contractNo);
    return s;
  }
  const std::optional<std::vector<ReceiptDb::PlanRow>> plan = ReceiptDb::收款计划(contractNo, error);
  if (!plan) return std::nullopt;
  for (ReceiptDb::PlanBooking b : doc.receipt.bookings) {
    const auto row =
        std::find_if(plan->begin(), plan->end(), [&](const ReceiptDb::PlanRow& r) { return r.id == b.planId; });
    if (row == plan->end()) {
      s.fit = Fit::Choose;
      s.why = named(b.date) + QStringLiteral("已被删除");
      break;
    }
    if (文本数值(row->open) < b.amount) {
      s.fit = Fit::Choose;
      s.why = named(displayDate(row->date)) +
              QStringLiteral("的余额%1，不足该发票登记的%2").arg(yuan(文本数值(row->open)), yuan(b.amount));
      break;
    }
    // the instalment as it is now: the booking's own re-read compares these
    b.date = displayDate(row->date);
    b.planned = row->planned;
    b.open = row->open;
    s.bookings.push_back(b);
  }
  if (s.fit == Fit::Fits) return s;
  s.bookings.clear();
  Money open;
  for (const ReceiptDb::PlanRow& r : *plan)
    if (const Money m = 文本数值(r.open); m.sign() > 0) open += m;
  if (open < amountOf(doc)) {
    s.fit = Fit::Unbookable;
    s.why += QStringLiteral("，合同的收款计划余额合计%1，不足该发票的金额%2").arg(yuan(open), yuan(amountOf(doc)));
  }
  return s;
}

QString ticksRefusal(const Money& amount, const std::vector<ReceiptDb::PlanBooking>& ticks) {
  if (ticks.empty()) return QStringLiteral("请在收款计划中勾选登记该发票的期次，并填写本次收款金额！");
  Money sum;
  for (const ReceiptDb::PlanBooking& t : ticks) {
    if (t.amount.sign() < 0)
      return named(t.date) + QStringLiteral("的本次收款%1不能为负数，请核对！").arg(yuan(t.amount));
    if (文本数值(t.open) < t.amount)
      return named(t.date) +
             QStringLiteral("的余额为%1，不足本次收款%2，请核对！").arg(yuan(文本数值(t.open)), yuan(t.amount));
    sum += t.amount;
  }
  if (sum != amount)
    return QStringLiteral("所勾选的本次收款合计%1，与该发票的金额%2不符，请核对！").arg(yuan(sum), yuan(amount));
  return QString();
}

std::optional<std::vector<BlankBill>> blankBills(const Outstanding::Doc& doc, db::DbError* error) {
  QStringList books = doc.candidateBooks();
  if (books.isEmpty()) {
    const std::optional<QStringList> own = ReceiptDb::票据本(doc.receipt.deptCode, doc.vatType, error);
    if (!own) return std::nullopt;
    books = *own;
  }
  // its own record holds its candidates: they are free for it
  return HeldBills::blankNumbered(
      doc.invoiceNumber, books,
      HeldBills::notHeld(QStringLiteral("票据"), doc.id >= 0 ? std::optional<qint64>(doc.id) : std::nullopt), error);
}

QString outsideReason(const QString& why) { return why + QStringLiteral("，该发票转程序外处理"); }

db::SaveResult 结束已开发票(const Outstanding::Doc& doc, const QString& reason) {
  using R = db::SaveResult;
  R r;
  if (doc.id < 0) {
    // only the private file holds it: what ends it must be kept with the row
    r.outcome = R::Outcome::Refused;
    r.message = QStringLiteral("该在途开票记录暂时只保存在本机，数据库恢复写入后才能结束，请稍后再试。");
    return r;
  }
  db::Transaction t;
  if (!t.ok()) {
    r.error = t.error();
    return r;
  }
  // the locks of a booking on these instalments, then the plan as it is under them
  if (!ReceiptDb::核对收款计划(doc.receipt.contractNo, doc.receipt.bookings, &r.error)) return r;
  const std::optional<Standing> now = 核对已开发票(doc, &r.error);
  if (!now) return r;
  if (now->fit == Fit::Fits && Outstanding::othersOn(doc).isEmpty()) {
    r.outcome = R::Outcome::Changed;
    r.message = QStringLiteral("收款计划已有变化，该发票现在可以登记，请重新按[登记已开发票]。");
    return r;
  }
  // the record first: while it is open it holds its own bill against the issue
  switch (Outstanding::end(doc.id, Outstanding::End::Outside, reason, &r.error)) {
    case Outstanding::Ended::Ended:
      break;
    case Outstanding::Ended::AlreadyEnded:
      r.outcome = R::Outcome::Changed;
      r.message = r.error.description;
      return r;
    case Outstanding::Ended::Failed:
      return r;
  }
  if (!issueBill(doc, &r.error)) return r;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    r.error = t.error();
    return r;
  }
  r.outcome = R::Outcome::Done;
  r.foundAfterLoss = committed.afterLoss;
  return r;
}

}  // namespace IssuedBooking
