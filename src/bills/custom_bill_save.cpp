/*
 * Writes a bill and its item lines in one transaction and reports the outcome as a Result.
 * firstWrite picks the path: a managed layout fills the chosen blank bill, any other inserts a new
 * bill under the next number of its series. Both paths lock the named contract first, then write
 * the bill row, then its lines, then commit. The second path starts over with a new transaction
 * when another client has stored the same number.
 */
#include "bills/custom_bill_save.h"

#include "bills/custom_bill_series.h"
#include "contracts/row_locks.h"
#include "contracts/state_actions.h"
#include "db/numbering.h"
#include "receipts/held_bills.h"

namespace CustomBillSave {
namespace {

Result failed(const db::DbError& e) {
  Result r;
  r.outcome = Result::Outcome::Failed;
  r.error = e;
  return r;
}

// The contract a bill names, locked before the bill is written (as a delete locks it before it
// counts the bills): a contract deleted meanwhile gets no bill. Refused, or failed, when not.
std::optional<Result> contractGone(const Input& in) {
  const QString number = in.record.合同编号;
  if (number.isEmpty()) return std::nullopt;
  db::DbError e;
  const std::optional<bool> there = RowLocks::contract(number, db::Conn(), &e);
  // Three answers are possible: no value means the query failed, false means the contract is gone,
  // true means it is there and locked.
  if (!there) return failed(e);
  if (*there) return std::nullopt;
  Result r;
  r.outcome = Result::Outcome::Refused;
  r.message = StateActions::changedMessage(number);
  return r;
}

Result fillChosen(const Input& in) {
  db::Transaction t;
  if (!t.ok()) return failed(t.error());
  if (std::optional<Result> gone = contractGone(in)) return *gone;
  db::DbError e;
  // The fill succeeds only while the bill is still free, and it runs before the lines are
  // replaced, so a bill taken by someone else keeps its lines.
  const CustomBillDb::FillOutcome filled = CustomBillDb::更新票据信息(in.chosenId, in.record, in.filledId, &e);
  if (filled == CustomBillDb::FillOutcome::Taken) {
    // The row could not be filled, so look up who holds it; an empty holder gives the general
    // message instead of the one naming the holder.
    const std::optional<QString> holder = HeldBills::holder(in.chosenId, &e);
    if (!holder) return failed(e);
    Result r;
    r.outcome = Result::Outcome::Changed;
    r.message = holder->isEmpty() ? in.number + QStringLiteral("号票据已经被选择，请选择其他编号票据")
                                  : HeldBills::refusal(in.number, *holder);
    return r;
  }
  if (filled != CustomBillDb::FillOutcome::Filled) return failed(e);
  if (!CustomBillDb::保存票据数据(db::Conn(), in.chosenId, in.book, in.number, in.items, &e)) return failed(e);
  const db::CommitOutcome committed = t.commit();
  if (!committed) return failed(t.error());
  Result r;
  r.outcome = Result::Outcome::Done;
  r.foundAfterLoss = committed.afterLoss;
  r.id = in.chosenId;
  r.number = in.number;
  return r;
}

Result takeFromSeries(const Input& in) {
  QStringList columns;
  QVariantList values;
  // Built once outside the retry, since these columns do not depend on the number.
  CustomBillDb::selfNumberedColumns(in.record, &columns, &values);
  Result r;
  // Returning true asks for another attempt; r keeps the result of the latest one.
  db::numbering::retryLostRace([&](int) {
    db::Transaction t;
    if (!t.ok()) {
      r = failed(t.error());
      return false;
    }
    if (std::optional<Result> gone = contractGone(in)) {
      r = *gone;
      return false;
    }
    const CustomBillSeries::Taken taken = CustomBillSeries::insertNext(db::Conn(), in.series, columns, values, true);
    db::DbError e = taken.error;
    // e starts as the insert's error, and the lines are written only when the insert gave an id.
    bool ok = taken.id >= 0 && CustomBillDb::保存票据数据(db::Conn(), taken.id, in.series, taken.number, in.items, &e);
    db::CommitOutcome committed;
    if (ok && !(committed = t.commit())) {
      e = t.error();
      ok = false;
    }
    if (ok) {
      // A fresh Result wipes the error left by an earlier attempt.
      r = Result();
      r.outcome = Result::Outcome::Done;
      r.foundAfterLoss = committed.afterLoss;
      r.id = taken.id;
      r.number = taken.number;
      return false;
    }
    // The failed attempt is undone before the next one opens its own transaction.
    t.rollback();
    r = failed(e);
    return taken.collided;
  });
  return r;
}

}  // namespace

Result firstWrite(const Input& in) { return in.managed ? fillChosen(in) : takeFromSeries(in); }

}  // namespace CustomBillSave
