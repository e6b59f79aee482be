/*
 * Books a receipt in one database transaction, for a bill recorded without printing or for one
 * already printed. Both roads check the plan first, then write, and commit last; a return before
 * the commit carries an outcome that separates a database error from a refusal or a changed plan.
 * The road without printing is built as a repeatable attempt, because a number taken in it can be
 * lost to another client, while the printed road runs once.
 */
#include "receipts/receipt_booking.h"

#include "db/numbering.h"
#include "receipts/held_bills.h"

namespace ReceiptBooking {
namespace {

template <class R>
R failed(const db::DbError& e) {
  R r;
  r.outcome = db::SaveResult::Outcome::Failed;
  r.error = e;
  return r;
}

template <class R>
R refused(db::SaveResult::Outcome outcome, const QString& message) {
  R r;
  r.outcome = outcome;
  r.message = message;
  return r;
}

// One run of the booking; `lostRace` stays apart from the result because only the retry loop acts
// on it.
struct Attempt {
  Result r;
  bool lostRace = false;
};

Attempt once(const WithoutPrint& in) {
  Attempt a;
  db::Transaction t;
  if (!t.ok()) {
    a.r = failed<Result>(t.error());
    return a;
  }
  db::DbError e;
  // Three answers: nullopt is a failed check with `e` filled, an empty text means the plan still
  // stands, and other text is the message shown to the user.
  const std::optional<QString> changed = ReceiptDb::核对收款计划(in.receipt.contractNo, in.receipt.bookings, &e);
  if (!changed) {
    a.r = failed<Result>(e);
    return a;
  }
  if (!changed->isEmpty()) {
    a.r = refused<Result>(Result::Outcome::Changed, *changed);
    a.r.planChanged = true;
    return a;
  }
  Bill bill;
  // A chosen bill wins over `takeNumber`, which must be set when none is chosen. It is called
  // inside the open transaction, and again on each new attempt.
  if (in.chosen) {
    bill = *in.chosen;
  } else {
    const TakenNumber n = in.takeNumber();
    // Tested before the id, since a refused number also leaves the id at -1 and would otherwise be
    // reported as a failure.
    if (!n.refused.isEmpty()) {
      a.r = refused<Result>(Result::Outcome::Refused, n.refused);
      return a;
    }
    if (n.bill.id < 0) {
      // The callback's own error goes first; the general text about an occupied number serves only
      // when none is set.
      a.r = failed<Result>(n.error.isSet() ? n.error
                                           : db::DbError{QStringLiteral("-1"),
                                                         QStringLiteral("自定义票据编号已被其他用户占用，请重新确定")});
      a.lostRace = n.collided;
      return a;
    }
    bill = n.bill;
  }
  if (!ReceiptDb::写票据明细(in.receipt.items, bill.book, bill.number, bill.id, ReceiptDb::LineForm::Values, &e)) {
    a.r = failed<Result>(e);
    return a;
  }
  const ReceiptDb::BillIssue issue = in.receipt.billIssue(bill.id, bill.book, bill.number, true);
  const ReceiptDb::IssueOutcome issued = ReceiptDb::开具票据(issue, &e);
  // The bill's lines are already written in this transaction, so leaving here without a commit
  // matters: they must not stand without an issued bill.
  if (issued == ReceiptDb::IssueOutcome::NotBlank) {
    // taken by another client, or held by an invoice out: that one is named
    const std::optional<QString> holder = HeldBills::holder(bill.id, &e);
    if (!holder) {
      a.r = failed<Result>(e);
      return a;
    }
    a.r = refused<Result>(Result::Outcome::Changed,
                          holder->isEmpty() ? bill.number + QStringLiteral("号票据已经被选择，请选择其他编号票据")
                                            : HeldBills::refusal(bill.number, *holder));
    return a;
  }
  // The instalments are booked only once the bill is issued, as the second test is skipped
  // otherwise.
  if (issued != ReceiptDb::IssueOutcome::Issued ||
      !ReceiptDb::处理收款计划(in.receipt.bookings, bill.book, bill.number, writingMoment(), &e)) {
    a.r = failed<Result>(e);
    return a;
  }
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    a.r = failed<Result>(t.error());
    return a;
  }
  a.r.outcome = Result::Outcome::Done;
  a.r.foundAfterLoss = committed.afterLoss;
  a.r.bill = bill;
  return a;
}

}  // namespace

// Drops the milliseconds: 14:03:27.815 becomes 14:03:27.
QDateTime writingMoment() {
  const QDateTime now = QDateTime::currentDateTime();
  const QTime t = now.time();
  return QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
}

Result recordWithoutPrint(const WithoutPrint& in) {
  Attempt a;
  // a self-number lost to another client: take the next one
  db::numbering::retryLostRace([&](int) {
    // Each attempt opens its own transaction and replaces the former result, so the caller gets
    // the outcome of the last one.
    a = once(in);
    return a.lostRace;
  });
  return a.r;
}

db::SaveResult bookPrinted(const AfterPrint& in) {
  using R = db::SaveResult;
  if (in.vat) {
    if (!in.answer.id) return failed<R>(db::DbError{QStringLiteral("-1"), QStringLiteral("打印窗口未返回票据ID")});
    // Comes before the transaction, which has to begin on the new connection.
    db::ReopenConnection();
  }
  db::Transaction t;
  if (!t.ok()) return failed<R>(t.error());
  db::DbError e;
  const std::optional<QString> changed = ReceiptDb::核对收款计划(in.receipt.contractNo, in.receipt.bookings, &e);
  if (!changed) return failed<R>(e);
  if (!changed->isEmpty()) return refused<R>(R::Outcome::Changed, *changed);
  if (in.vat) {
    if (!in.finish) return failed<R>(db::DbError{QStringLiteral("-1"), QStringLiteral("增值税票据的最终处理不可用")});
    // Runs after the plan check, so a changed plan stops the booking before the finishing writes
    // anything; a false return ends it uncommitted with the error in `e`.
    if (!in.finish(&e)) return failed<R>(e);
  }
  if (!ReceiptDb::处理收款计划(in.receipt.bookings, in.answer.book, in.answer.number, writingMoment(), &e))
    return failed<R>(e);
  const db::CommitOutcome committed = t.commit();
  if (!committed) return failed<R>(t.error());
  R r;
  r.outcome = R::Outcome::Done;
  r.foundAfterLoss = committed.afterLoss;
  return r;
}

}  // namespace ReceiptBooking
