/*
 * Finds the books and blank bills that can be printed on, and records what was printed: a bill
 * voided, one completed, or a whole batch. Each write opens a transaction, runs updates whose
 * WHERE repeats the state the caller relied on, and reads the count of changed rows: a count other
 * than 1 means another change came first and gives Taken. Only commitWrite turns a write into
 * Done. For a batch, the caller keeps a Marked between calls; it holds what was written on each
 * bill and what stood there before, so the next call can rewrite or undo exactly that.
 */
#include "bills/print_export_store.h"

#include <QDateTime>
#include <algorithm>
#include <map>

#include "receipts/held_bills.h"

namespace PrintExportStore {

namespace {

// The write's transaction committed: Done, and whether its answer was lost and its key found.
Write commitWrite(db::Transaction& t, db::DbError* error, bool* foundAfterLoss) {
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  // Set on a successful commit alone; on Failed, Taken or Duplicate the caller's variable keeps
  // whatever it held.
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return Write::Done;
}

}  // namespace

namespace {

// Appends to out without clearing it, so books can gather several departments in one list. The
// inner join on B drops a book with no blank bill left, and B's count becomes the second field of
// Book.
bool booksOf(const QString& dept, const QString& billType, std::vector<Book>* out, db::DbError* error) {
  const db::Dialect d = db::dialect();
  const HeldBills::Condition blank = HeldBills::blank();
  db::Query q(
      QStringLiteral("SELECT L.入库单编号, R.领用部门代号, S.票据类型编号, B.SL FROM 票据领用记录 R "
                     "JOIN 票据领用清单 L ON R.票据领用记录编号 = L.领用记录编号 "
                     "JOIN 票据入库单 S ON S.入库单编号 = L.入库单编号 "
                     "JOIN (SELECT 入库单编号, COUNT(*) AS SL FROM 票据 WHERE %2 "
                     "GROUP BY 入库单编号 HAVING COUNT(*) > 0) B ON B.入库单编号 = L.入库单编号 "
                     "WHERE L.核销日期 IS NULL AND L.归还日期 IS NULL AND R.领用部门代号 = ? AND S.票据类型编号 = ? "
                     "ORDER BY %1")
          .arg(d.binaryOrder(QStringLiteral("L.入库单编号")), blank.sql));
  // The blank condition stands in the subquery, ahead of the outer WHERE, so its values are bound
  // before dept and billType.
  for (const QVariant& v : blank.values) q.bind(v);
  q.bind(dept).bind(billType);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  while (q.next()) out->push_back({q.text(0), q.value(3).toInt()});
  return true;
}

}  // namespace

// The department's own books come first, then those of each department that shares with it, by
// department code. The order by book number holds within one department, not over the whole list.
// On false, out may already hold part of the result.
bool books(const QString& deptCode, const QString& billType, std::vector<Book>* out, db::DbError* error) {
  out->clear();
  if (!booksOf(deptCode, billType, out, error)) return false;
  // The codes are gathered first and the query's block closed, so booksOf never runs inside an
  // open result.
  QStringList sharing;
  {
    db::Query q(QStringLiteral("SELECT 领用部门编号 FROM 票据共用设置 WHERE 共用部门编号 = ? ORDER BY 领用部门编号"));
    q.bind(deptCode);
    if (!q.exec()) {
      if (error) *error = q.error();
      return false;
    }
    while (q.next()) sharing << q.text(0).trimmed();
  }
  for (const QString& dept : sharing)
    if (!booksOf(dept, billType, out, error)) return false;
  return true;
}

bool unissued(const QString& book, std::vector<BlankBill>* out, db::DbError* error, const std::vector<qint64>& own) {
  out->clear();
  const HeldBills::Condition blank = HeldBills::blank();
  // With no ids of its own the window matches nothing here, since an empty IN () is not valid SQL.
  // Two ids give "ID IN (?,?)".
  QString mine = QStringLiteral("1 = 0");
  if (!own.empty())
    mine = QStringLiteral("ID IN (") + QStringList(qsizetype(own.size()), QStringLiteral("?")).join(QLatin1Char(',')) +
           QLatin1Char(')');
  // the blank ones, and those this window marked issued itself while not voided
  db::Query q(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE (%2 OR (%3 AND 作废日期 IS NULL)) "
                             "AND 入库单编号 = ? ORDER BY %1")
                  .arg(db::dialect().binaryOrder(QStringLiteral("票据编号")), blank.sql, mine));
  // Bound in the order the placeholders stand in the text: the blank condition, the own ids, then
  // the book.
  for (const QVariant& v : blank.values) q.bind(v);
  for (qint64 id : own) q.bind(id);
  q.bind(book);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  while (q.next()) out->push_back({book, q.text(0), q.value(1).toLongLong()});
  return true;
}

namespace {
// Still blank, and held by no invoice out: appended to a WHERE, its values after the others.
HeldBills::Condition blank() {
  HeldBills::Condition b = HeldBills::blank();
  // The leading AND means this can only follow a condition already in the WHERE, such as ID = ?.
  b.sql = QStringLiteral(" AND ") + b.sql;
  return b;
}
}  // namespace

Write voidBill(qint64 id, const QString& user, db::DbError* error, bool* foundAfterLoss) {
  // a transaction of its own, whose commit says whether it was found stored after a lost answer
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  int changed = 0;
  const HeldBills::Condition b = blank();
  if (!db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? WHERE ID = ?") + b.sql,
                QVariantList{db::dialect().dateTimeParam(QDateTime::currentDateTime()), QStringLiteral("打印错误"),
                             user, id} +
                    b.values,
                error, &changed))
    return Write::Failed;
  // No row matched: the bill is gone or no longer blank. Returning here leaves the transaction
  // uncommitted.
  if (changed != 1) return Write::Taken;
  return commitWrite(t, error, foundAfterLoss);
}

namespace {
// The update of a completed bill, still blank; false on a failed statement.
bool complete(qint64 id, const QString& actual, const Issue* issue, const QString& payer, int* changed,
              db::DbError* error) {
  QString sql = QStringLiteral("UPDATE 票据 SET 实际票据编号 = ?");
  QVariantList values{db::textOrNull(actual)};
  // Without an issue only the actual number is written and payer is ignored. With one, the values
  // run actual, date, department, issuer, payer, then id and those of the blank condition.
  if (issue) {
    sql += QStringLiteral(", 开票日期 = ?, 开票部门编号 = ?, 开票人 = ?, 付款人 = ?");
    values << db::dialect().dateParam(issue->date) << issue->deptCode << db::textOrNull(issue->issuer)
           << db::textOrNull(payer);
  }
  values << id;
  const HeldBills::Condition b = blank();
  return db::exec(sql + QStringLiteral(" WHERE ID = ?") + b.sql, values + b.values, error, changed);
}

// The row still holds what the window marked on it (`actual`, `payer` as written then).
const QString kOurMark = QStringLiteral(
    " WHERE ID = ? AND 作废日期 IS NULL AND 开票日期 = ? AND 开票部门编号 = ? AND COALESCE(开票人, '') = ? "
    "AND COALESCE(付款人, '') = ? AND COALESCE(实际票据编号, '') = ?");
// Compared with COALESCE(…, ''): an empty text bound as such, not as Null.
QVariant text(const QString& s) { return s.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(s); }
// Must keep the order of kOurMark's placeholders, where the payer comes before the actual number.
QVariantList ourMark(const Marked& m, const Marked::Bill& b) {
  return {b.id,          db::dialect().dateParam(m.issue.date), m.issue.deptCode, text(m.issue.issuer), text(b.payer),
          text(b.actual)};
}

}  // namespace

Write completeSingle(qint64 id, const QString& actual, const Issue* issue, const QString& payer, QString* number,
                     db::DbError* error, bool* foundAfterLoss) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  int changed = 0;
  if (!complete(id, actual, issue, payer, &changed, error)) return Write::Failed;
  if (changed != 1) return Write::Taken;
  // Read back inside the same transaction. number is filled before the commit, so it counts only
  // when the result is Done.
  db::Query q(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE ID = ?"));
  q.bind(id);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return Write::Failed;
  }
  *number = q.text(0);
  q.finish();
  return commitWrite(t, error, foundAfterLoss);
}

bool Marked::contains(qint64 id) const {
  return std::any_of(bills.begin(), bills.end(), [id](const Bill& b) { return b.id == id; });
}

// All rows are stored or none. failedAt and otherAt are positions counted from 1, set for
// Duplicate (failedAt alone for Taken). Empty rows release every bill marked before.
Write completeBatch(const std::vector<Openers::BillExportRow>& rows, const Issue& issue, Marked* marked, int* failedAt,
                    int* otherAt, db::DbError* error, bool* foundAfterLoss) {
  // one bill, one invoice: two invoices printed on one bill cannot both be recorded
  std::map<qint64, int> holder;
  // Bills 7, 9, 7 stop at the third row with failedAt 3 and otherAt 1, before any transaction is
  // opened.
  for (size_t n = 0; n < rows.size(); ++n) {
    const auto [it, fresh] = holder.emplace(rows[n].票据ID.toLongLong(), int(n + 1));
    if (fresh) continue;
    *failedAt = int(n + 1);
    *otherAt = it->second;
    return Write::Duplicate;
  }
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  // the bills marked before that the batch no longer uses: blank again, unless changed since
  for (const Marked::Bill& b : marked->bills) {
    if (holder.count(b.id)) continue;
    if (!db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 实际票据编号 = ?, 开票部门编号 = ?, 开票人 = ?, "
                                 "付款人 = ?") +
                      kOurMark,
                  QVariantList{b.priorActual, b.priorDept, b.priorIssuer, b.priorPayer} + ourMark(*marked, b), error))
      return Write::Failed;
  }
  // the batch keeps the issue of its first marking (a press after midnight included)
  Marked now{marked->bills.empty() ? issue : marked->issue, {}};
  for (size_t n = 0; n < rows.size(); ++n) {
    const qint64 id = rows[n].票据ID.toLongLong();
    Marked::Bill bill{id, rows[n].实际票据编号, rows[n].付款方名称, {}, {}, {}, {}};
    int changed = 0;
    const auto mine =
        std::find_if(marked->bills.begin(), marked->bills.end(), [id](const Marked::Bill& b) { return b.id == id; });
    // The prior values come from the first marking: the row itself now holds what this window
    // wrote, which would be useless for an undo.
    if (mine != marked->bills.end()) {
      // marked by this window before: its actual number as the batch has it now
      bill.priorActual = mine->priorActual;
      bill.priorDept = mine->priorDept;
      bill.priorIssuer = mine->priorIssuer;
      bill.priorPayer = mine->priorPayer;
      // SET takes the new values while the condition compares with the old mark, so a row edited
      // elsewhere since then changes nothing and ends as Taken.
      if (!db::exec(QStringLiteral("UPDATE 票据 SET 实际票据编号 = ?, 付款人 = ?") + kOurMark,
                    QVariantList{db::textOrNull(bill.actual), db::textOrNull(bill.payer)} + ourMark(*marked, *mine),
                    error, &changed))
        return Write::Failed;
    } else {
      // Must run before complete overwrites these columns. If the row is missing, the update below
      // changes nothing and the batch ends as Taken.
      db::Query prior(QStringLiteral("SELECT 实际票据编号, 开票部门编号, 开票人, 付款人 FROM 票据 WHERE ID = ?"));
      prior.bind(id);
      if (!prior.exec()) {
        if (error) *error = prior.error();
        return Write::Failed;
      }
      if (prior.next()) {
        bill.priorActual = prior.value(0);
        bill.priorDept = prior.value(1);
        bill.priorIssuer = prior.value(2);
        bill.priorPayer = prior.value(3);
      }
      prior.finish();
      // Uses now.issue, not issue: ourMark compares all bills of a Marked with its one issue, so a
      // row written with another date would not be recognised next time.
      if (!complete(id, bill.actual, &now.issue, bill.payer, &changed, error)) return Write::Failed;
    }
    if (changed != 1) {
      *failedAt = int(n + 1);
      return Write::Taken;
    }
    now.bills.push_back(bill);
  }
  const Write w = commitWrite(t, error, foundAfterLoss);
  // Replaced only once stored; after any other result marked still describes the earlier marking,
  // and the batch can be tried again against it.
  if (w == Write::Done) *marked = std::move(now);
  return w;
}

}  // namespace PrintExportStore
