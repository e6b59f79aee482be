// The receipt window's documents that are out: their lines and buttons, the hold on their
// instalments, and the booking or the end of an issued invoice that was not booked.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/flex_grid.h"
#include "common/stored_after_loss.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "receipts/einvoice.h"
#include "receipts/issued_booking.h"
#include "receipts/kept_entries.h"
#include "receipts/receipt_saves.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_booking.h"
#include "receipts/receipt_window_internal.h"

namespace ReceiptUi {

bool endInside(const std::optional<Outstanding::Doc>& out, db::DbError* e) {
  if (!out) return true;
  const qint64 row = out->id >= 0 ? out->id : out->tableRow;
  return row < 0 || Outstanding::end(row, Outstanding::End::Registered, e) == Outstanding::Ended::Ended;
}

void endFileEntry(const Outstanding::Doc& out) {
  QString why;
  if (!Outstanding::endAnywhere(out, Outstanding::End::Registered, &why))
    qWarning("receipt: a booked document is still in the private file: %s", qPrintable(why));
}

}  // namespace ReceiptUi

namespace {

using ReceiptUi::endFileEntry;
using ReceiptUi::endInside;
using ReceiptUi::k核对收款记录;

const QString k系统提示 = QStringLiteral("系统提示");

bool samePlans(const std::vector<ReceiptDb::PlanBooking>& held, std::vector<qint64> plans) {
  std::vector<qint64> a;
  for (const ReceiptDb::PlanBooking& b : held) a.push_back(b.planId);
  std::sort(a.begin(), a.end());
  std::sort(plans.begin(), plans.end());
  return a == plans;
}

// The same issued invoice (its record, and what it was issued as).
bool sameInvoice(const Outstanding::Doc& a, const Outstanding::Doc& b) {
  return a.id == b.id && a.kind == b.kind && a.invoiceCode == b.invoiceCode && a.invoiceNumber == b.invoiceNumber;
}

QString chooseLine(const Money& amount) {
  return QStringLiteral(
             "该发票金额为%1元，请在收款计划中勾选登记该发票的期次并填写本次收款金额（合计须等于发票金额），"
             "再按[登记已开发票]。")
      .arg(amount.format(u"0.00"));
}

QString notIssuedQuestion(const Outstanding::Doc& d) {
  return d.describe() + QStringLiteral("：是否确认没有开出发票？\n确认后，其收款计划可以重新开票。");
}

}  // namespace

void FrmReceiptEntry::在途开票刷新() {
  KeptEntries::askOnce();
  const Outstanding::Listing listing = Outstanding::open();
  QStringList lines;
  if (!listing.problem.isEmpty()) lines << listing.problem;
  bool issued = false, unresolved = false;
  bool choosing = false;
  for (const Outstanding::Doc& d : listing.docs) {
    if (d.receipt.contractNo != contractNo()) continue;
    lines << d.describe();
    (d.issued() ? issued : unresolved) = true;
    if (rebooking_ && sameInvoice(d, *rebooking_)) {
      lines << chooseLine(IssuedBooking::amountOf(d));
      choosing = true;
    }
  }
  if (!choosing) rebooking_.reset();
  const QStringList kept = KeptEntries::lines(listing, contractNo());
  lines << kept;
  LabelPending->setText(lines.join(QLatin1Char('\n')));
  LabelPending->setVisible(!lines.isEmpty());
  CommandPending->setVisible(issued);
  CommandNotIssued->setVisible(unresolved);
  CommandKept->setVisible(!kept.isEmpty());
}

bool FrmReceiptEntry::在途开票拦截(bool vatPrint) {
  const Outstanding::Listing listing = Outstanding::open();
  if (!listing.problem.isEmpty()) {
    ReceiptUi::info(listing.problem, k系统提示);
    return true;
  }
  std::vector<qint64> plans;
  for (const ReceiptDb::PlanBooking& b : 勾选收款()) plans.push_back(b.planId);
  if (const QString kept = KeptEntries::refusal(listing, plans); !kept.isEmpty()) {
    ReceiptUi::info(kept, k系统提示);
    return true;
  }
  const std::optional<Outstanding::Doc> held = Outstanding::holding(listing, plans);
  if (!held) return false;
  // the same instalments to the same office: the VAT window writes that document again
  if (vatPrint && held->kind == Outstanding::Kind::VatDocument && held->office == officeCode() &&
      samePlans(held->receipt.bookings, plans))
    return false;
  ReceiptUi::info(Outstanding::refusal(*held), k系统提示);
  return true;
}

void FrmReceiptEntry::CommandPending_Click() {
  const auto issued = [this] {
    std::optional<Outstanding::Doc> doc;
    for (const Outstanding::Doc& d : Outstanding::open().docs)
      // the invoice the user is ticking instalments for comes first
      if (d.issued() && d.receipt.contractNo == contractNo() && (!doc || (rebooking_ && sameInvoice(d, *rebooking_))))
        doc = d;
    return doc;
  };
  // the booking of that invoice is the press
  const std::optional<Outstanding::Doc> pressed = issued();
  if (!收款待定核对(pressed ? ReceiptSaves::wrote(pressed->receipt, pressed->billId ? pressed->invoiceCode : QString(),
                                                  pressed->invoiceNumber)
                            : QJsonObject()))
    return;
  // a booking found stored ended its invoice
  const std::optional<Outstanding::Doc> doc = issued();
  // booked: the next receipt starts from the plan again, as after an ordinary one
  if (doc && 登记已开发票(*doc)) 完成收款重置();
  在途开票刷新();
}

bool FrmReceiptEntry::登记已开发票(Outstanding::Doc doc) {
  // kept while its filing's outcome was unknown, and filed since by the session that held it: its
  // instalments are booked already, and the filing finds it there and ends it
  if (doc.kind == Outstanding::Kind::EInvoiceIssued) {
    db::DbError e;
    const int filed = EInvoice::filedAlready({doc.invoiceCode, doc.invoiceNumber, doc.pdfUrl, doc.spUrl}, &e);
    if (filed < 0) {
      db::showError(e);
      return false;
    }
    if (filed > 0) return EInvoice::登记已开电子发票(doc);
  }
  // an issue that this desk keeps for a row declared not issued is booked once the row can be
  // opened again: it holds its instalments meanwhile
  if (doc.id < 0 && doc.tableRow >= 0)
    if (const QString refused = Outstanding::upgradeRefusal(Outstanding::Needs::ReopenColumns); !refused.isEmpty()) {
      ReceiptUi::info(doc.describe() + QStringLiteral("已保留在本机。") + refused, k系统提示);
      return false;
    }
  const Money amount = IssuedBooking::amountOf(doc);
  if (rebooking_ && sameInvoice(doc, *rebooking_)) {
    // on the instalments ticked for it, with the checks of a receipt
    const std::vector<ReceiptDb::PlanBooking> ticks = 勾选收款();
    QString refusal = IssuedBooking::ticksRefusal(amount, ticks);
    if (refusal.isEmpty()) {
      Outstanding::Listing others = Outstanding::open();
      std::erase_if(others.docs, [&](const Outstanding::Doc& d) { return sameInvoice(d, doc); });
      std::vector<qint64> plans;
      for (const ReceiptDb::PlanBooking& b : ticks) plans.push_back(b.planId);
      if (!others.problem.isEmpty())
        refusal = others.problem;
      else if (const std::optional<Outstanding::Doc> held = Outstanding::holding(others, plans))
        refusal = Outstanding::refusal(*held);
    }
    if (!refusal.isEmpty()) {
      ReceiptUi::info(refusal, k系统提示);
      return false;
    }
    if (!checkAmounts()) return false;
    doc.receipt.bookings = ticks;
    WaitCursor wait;
    if (!bookIssued(doc)) return false;
    rebooking_.reset();
    return true;
  }
  db::DbError e;
  std::optional<IssuedBooking::Standing> standing;
  {
    WaitCursor wait;
    standing = IssuedBooking::核对已开发票(doc, &e);
  }
  if (!standing) {
    db::showError(e);
    return false;
  }
  const QString endQuestion =
      QStringLiteral("是否结束该在途开票记录，该发票转程序外处理？\n结束后，其收款计划可以重新开票。");
  // another document stands for the same receipt since: booking this one would book the money twice
  const QStringList others = Outstanding::othersOn(doc);
  if (!others.isEmpty()) {
    const QString head =
        standing->fit == IssuedBooking::Fit::Fits
            ? doc.describe() + QStringLiteral("不能登记：")
            : doc.describe() + QStringLiteral("不能按原收款计划登记：") + standing->why + QStringLiteral("。\n");
    if (Prompt::show(head + EInvoice::twoDocumentsMessage(others) + QLatin1Char('\n') + endQuestion,
                     Prompt::Icon::Question, k系统提示, Prompt::Buttons::YesNo,
                     Prompt::Answer::No) != Prompt::Answer::Yes)
      return false;
    const QString already = QStringLiteral("该收款已有") + others.join(QStringLiteral("、"));
    return endOutside(
        doc, standing->fit == IssuedBooking::Fit::Fits ? already : standing->why + QStringLiteral("，") + already);
  }
  switch (standing->fit) {
    case IssuedBooking::Fit::Fits: {
      // the instalments as they are now, not as the invoice's receipt showed them
      doc.receipt.bookings = standing->bookings;
      WaitCursor wait;
      return bookIssued(doc);
    }
    case IssuedBooking::Fit::Choose: {
      // both ways: the instalments the user ticks, or the end outside the program
      const Prompt::Answer a =
          Prompt::show(doc.describe() + QStringLiteral("不能按原收款计划登记：") + standing->why +
                           QStringLiteral("。\n") + chooseLine(amount) +
                           QStringLiteral("\n按[是]勾选期次登记；该发票不在本程序中登记的，按[否]结束该在途开票记录，"
                                          "该发票转程序外处理。"),
                       Prompt::Icon::Question, k系统提示, Prompt::Buttons::YesNoCancel);
      if (a == Prompt::Answer::No) return endOutside(doc, standing->why);
      if (a != Prompt::Answer::Yes) return false;
      rebooking_ = doc;
      收款计划刷新();
      Text3[2]->setText(amount.format(u"0.00"));
      return false;
    }
    case IssuedBooking::Fit::Unbookable:
      break;
  }
  if (Prompt::show(doc.describe() + QStringLiteral("无法登记：") + standing->why + QStringLiteral("。\n") + endQuestion,
                   Prompt::Icon::Question, k系统提示, Prompt::Buttons::YesNo,
                   Prompt::Answer::No) != Prompt::Answer::Yes)
    return false;
  return endOutside(doc, standing->why);
}

bool FrmReceiptEntry::endOutside(Outstanding::Doc doc, const QString& why) {
  if (const QString refused = Outstanding::upgradeRefusal(Outstanding::Needs::ReasonColumn); !refused.isEmpty()) {
    ReceiptUi::info(refused, k系统提示);
    return false;
  }
  // the bill to mark issued, when the number stands in several books
  if (!doc.candidateBooks().isEmpty()) {
    const std::optional<BlankBill> bill = chooseBill(doc);
    if (!bill) return false;
    doc.billId = bill->id;
    doc.invoiceCode = bill->book;
  }
  db::SaveResult r;
  const QString what = doc.describe() + QStringLiteral("的在途开票记录");
  {
    WaitCursor wait;
    db::SaveLabel label(what, QStringLiteral("请在连接恢复后重新打开本合同的收款处理，核对该在途开票记录是否已结束。"));
    r = IssuedBooking::结束已开发票(doc, IssuedBooking::outsideReason(why));
  }
  switch (r.outcome) {
    case db::SaveResult::Outcome::Done:
      StoredAfterLoss::tell(r.foundAfterLoss, what);
      rebooking_.reset();
      ReceiptUi::info(QStringLiteral("该在途开票记录已结束，") + doc.describe() + QStringLiteral("请在程序外处理。"),
                      k系统提示);
      return true;
    case db::SaveResult::Outcome::Refused:
    case db::SaveResult::Outcome::Changed:
      ReceiptUi::info(r.message, k系统提示);
      return false;
    case db::SaveResult::Outcome::Failed:
      db::showError(r.error);
      return false;
  }
  return false;
}

std::optional<BlankBill> FrmReceiptEntry::chooseBill(const Outstanding::Doc& doc) {
  db::DbError e;
  const std::optional<std::vector<BlankBill>> bills = IssuedBooking::blankBills(doc, &e);
  if (!bills) {
    db::showError(e);
    return std::nullopt;
  }
  if (bills->empty()) {
    ReceiptUi::info(
        QStringLiteral("票据定位失败：未找到可用的%1号票据，请核对票据入库单后再登记").arg(doc.invoiceNumber),
        k系统提示);
    return std::nullopt;
  }
  // the tax disk's result does not name its book: the user says which roll it was, also when
  // the number is blank in only one of the books it may be in now
  const QStringList candidates = doc.candidateBooks();
  if (bills->size() == 1 && candidates.size() < 2) return bills->front();
  QStringList books;
  for (const BlankBill& b : *bills) books << b.book;
  if (bills->size() == 1) {
    const BlankBill& b = bills->front();
    const Prompt::Answer a =
        Prompt::show(QStringLiteral("%1号票据可能是票据簿%2之一，其中只有票据簿%3的还未使用，请核对票据入库单编号：\n"
                                    "该发票是否为票据簿%3的%1号票据？")
                         .arg(doc.invoiceNumber, candidates.join(QStringLiteral("、")), b.book),
                     Prompt::Icon::Question, k系统提示, Prompt::Buttons::YesNo, Prompt::Answer::No);
    if (a == Prompt::Answer::Yes) return b;
    return std::nullopt;
  }
  for (const BlankBill& b : *bills) {
    const Prompt::Answer a = Prompt::show(
        QStringLiteral("%1号票据在票据簿%2中都未使用，请核对票据入库单编号：\n该发票是否为票据簿%3的%1号票据？")
            .arg(doc.invoiceNumber, books.join(QStringLiteral("、")), b.book),
        Prompt::Icon::Question, k系统提示, Prompt::Buttons::YesNoCancel, Prompt::Answer::Cancel);
    if (a == Prompt::Answer::Yes) return b;
    if (a != Prompt::Answer::No) return std::nullopt;
  }
  return std::nullopt;
}

bool FrmReceiptEntry::bookIssued(const Outstanding::Doc& doc) {
  return doc.kind == Outstanding::Kind::EInvoiceIssued ? EInvoice::登记已开电子发票(doc) : bookVatIssued(doc);
}

void FrmReceiptEntry::CommandNotIssued_Click() {
  std::optional<Outstanding::Doc> doc;
  for (const Outstanding::Doc& d : Outstanding::open().docs)
    if (!d.issued() && d.receipt.contractNo == contractNo()) {
      doc = d;
      break;
    }
  if (!doc) return 在途开票刷新();
  if (Prompt::show(notIssuedQuestion(*doc), Prompt::Icon::Question, k系统提示, Prompt::Buttons::YesNo,
                   Prompt::Answer::No) != Prompt::Answer::Yes)
    return;
  QString why;
  if (!Outstanding::endAnywhere(*doc, Outstanding::End::NotIssued, &why)) ReceiptUi::info(why, k系统提示);
  在途开票刷新();
}

void FrmReceiptEntry::CommandKept_Click() {
  KeptEntries::settle(contractNo());
  在途开票刷新();
}

// An issued VAT invoice that is out: its bill lines, the issue of its bill and the receipt
// records, exactly as drafted, and the end of its record, in one transaction.
bool FrmReceiptEntry::bookVatIssued(const Outstanding::Doc& doc) {
  std::optional<qint64> id = doc.billId;
  QString book = doc.invoiceCode;
  if (!id) {
    // taken from a late result without a located bill: the user says which blank bill it is
    const std::optional<BlankBill> bill = chooseBill(doc);
    if (!bill) return false;
    id = bill->id;
    book = bill->book;
  }
  const Openers::BillPrintHandback answer = Openers::BillPrintHandback::parse(
      book + QLatin1Char(',') + doc.invoiceNumber + QLatin1Char(',') + QString::number(*id));
  ReceiptBooking::AfterPrint in;
  in.receipt = doc.receipt;
  in.answer = answer;
  in.vat = true;
  const std::optional<Outstanding::Doc> out = doc;
  if (Openers::票据最终处理)
    in.finish = [&doc, &answer, &out](db::DbError* e) {
      return endInside(out, e) && Openers::票据最终处理(doc.receipt, answer, e);
    };
  db::SaveResult r;
  const QString what = QStringLiteral("票据簿%1的%2号票据的收款记录").arg(book, doc.invoiceNumber);
  {
    db::SaveLabel label(what, k核对收款记录);
    r = ReceiptBooking::bookPrinted(in);
  }
  if (r.done()) StoredAfterLoss::tell(r.foundAfterLoss, what);
  if (r.outcome == db::SaveResult::Outcome::Changed) {
    ReceiptUi::info(
        QStringLiteral("票据簿%1的%2号票据已开具，收款记录未能保存：").arg(book, doc.invoiceNumber) + r.message,
        k系统提示);
    return false;
  }
  if (!r.done()) {
    if (receiptSaves().keep(r.error, QStringLiteral("票据簿%1的%2号票据的收款记录").arg(book, doc.invoiceNumber),
                            k核对收款记录, ReceiptSaves::wrote(doc.receipt, book, doc.invoiceNumber)))
      Prompt::show(QStringLiteral("票据簿%1的%2号票据已开具。").arg(book, doc.invoiceNumber) + r.error.description,
                   Prompt::Icon::Information, QStringLiteral("提示"));
    else
      db::errorBox(r.error, QStringLiteral("票据簿%1的%2号票据已开具，收款记录未能保存：%3")
                                           .arg(book, doc.invoiceNumber, r.error.description));
    return false;
  }
  if (doc.id < 0) endFileEntry(doc);
  ReceiptUi::info(QStringLiteral("已开具的增值税发票（票据簿%1，票据编号%2）登记完成！").arg(book, doc.invoiceNumber),
                  k系统提示);
  return true;
}
