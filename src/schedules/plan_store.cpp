/*
 * Reads, saves and deletes the instalments of a contract's receipt or payment plan, and reads its
 * control nodes. One set of functions serves both plans: a PlanTable supplies the table and column
 * names put into the SQL, while the contract number, IDs and cell values are bound. Reading turns
 * rows into grid texts and remembers the stored balance beside the open one shown. Saving goes the
 * other way, from texts to checked values, and compares the loaded texts with the row as it now
 * stands before overwriting it. Saving and deleting each run in one transaction and fill their
 * result only after the commit.
 */
#include "schedules/plan_store.h"

#include <QLocale>
#include <QRegularExpression>

#include "core/money.h"
#include "common/value_limits.h"
#include "core/plan_generators.h"
#include "contracts/receipt_balance.h"
#include "contracts/row_locks.h"

namespace {

// Null gives an empty text. A value that Money cannot read is shown as the database returned it,
// so it stays visible instead of looking like an empty amount.
QString plainAmount(const QVariant& v) {
  if (v.isNull()) return QString();
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"0.##") : v.toString();
}

QString dateCell(const QVariant& v) {
  const QDate d = db::toDate(v);
  return d.isValid() ? PlanGen::shortDate(d) : QString();
}

std::optional<Money> amountOf(const QString& text) {
  // stored as typed or not at all: a third decimal is not rounded away
  std::optional<Money> m;
  if (ValueLimits::checkAmount(text, &m) != ValueLimits::AmountCheck::Ok) return std::nullopt;
  return m;
}

}  // namespace

const PlanTable& receiptPlanTable() {
  // The initialiser goes by position: table, date, amount, balance, condition, records,
  // recordLink. The order has to follow the fields of PlanTable.
  static const PlanTable t{QStringLiteral("合同收款计划表"), QStringLiteral("收款日期"), QStringLiteral("收款金额"),
                           QStringLiteral("余额"),           QStringLiteral("收款条件"), QStringLiteral("合同收款记录"),
                           QStringLiteral("合同收款计划ID")};
  return t;
}

const PlanTable& paymentPlanTable() {
  static const PlanTable t{QStringLiteral("合同付款计划表"), QStringLiteral("付款日期"), QStringLiteral("付款金额"),
                           QStringLiteral("余额"),           QStringLiteral("付款条件"), QStringLiteral("合同付款记录"),
                           QStringLiteral("合同付款计划ID")};
  return t;
}

const PlanTable& planTableForCaption(const QString& caption) {
  return caption == QStringLiteral("合同收款计划设置") ? receiptPlanTable() : paymentPlanTable();
}

QDate planDateOfText(const QString& text) {
  static const QRegularExpression ymd(QStringLiteral("^\\s*(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})\\s*$"));
  const QRegularExpressionMatch m = ymd.match(text);
  // A text of this shape is decided here: "2024-13-01" matches, gives an invalid QDate and is not
  // tried again in the locale's form.
  if (m.hasMatch()) return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  return QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
}

QString planDateCell(const QString& text) {
  const QDate d = planDateOfText(text);
  return d.isValid() ? PlanGen::shortDate(d) : text;
}

std::optional<std::vector<PlanInstalment>> 计划数据(const PlanTable& t, const QString& contractNo, db::DbError* error) {
  const bool receipt = t == receiptPlanTable();
  // The payment plan selects a literal NULL here, so both plans return seven columns and the
  // indexes used below hold for either.
  const QString received = receipt ? ReceiptBalance::receivedExpr(QStringLiteral("p")) : QStringLiteral("NULL");
  // undated instalments first on every engine
  db::Query q(QStringLiteral("SELECT ID, 合同编号, %1, %2, 余额, %3, %5 FROM %4 p WHERE 合同编号 = ? "
                             "ORDER BY CASE WHEN %1 IS NULL THEN 0 ELSE 1 END, %1, ID")
                  .arg(t.date, t.amount, t.condition, t.table, received));
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<PlanInstalment> rows;
  while (q.next()) {
    PlanInstalment row;
    row.storedBalance = plainAmount(q.value(4));
    QString balance = row.storedBalance;
    // With an amount of 1000 and 300 received the cell shows 700, while storedBalance keeps what
    // 余额 holds. A missing amount counts as zero once a balance is stored, so the cell can turn
    // negative.
    if (receipt) {
      row.received = plainAmount(q.value(6));
      // as the receipt window and the lists count it; with neither amount nor balance it stays empty
      if (!q.value(3).isNull() || !q.value(4).isNull())
        balance = (Money::fromDb(q.value(3), 2).value_or(Money()) - Money::fromDb(q.value(6), 2).value_or(Money()))
                      .format(u"0.##");
    }
    // The cells follow the order of PlanCol, not that of the SELECT: the ID is read from column 0
    // but goes last. The running number is taken before the row is added, hence the plus one.
    row.cells << QString::number(rows.size() + 1) << q.text(1) << dateCell(q.value(2)) << plainAmount(q.value(3))
              << balance << q.text(5) << q.text(0);
    rows.push_back(std::move(row));
  }
  return rows;
}

QString planOpenBalance(const QString& amount, const QString& received) {
  const std::optional<Money> r = Money::parse(received, 2);
  const std::optional<Money> m = amountOf(amount);
  // With nothing received the text comes back exactly as typed. Otherwise the difference is
  // reformatted: "1000" with 300 received gives "700", and "200" with 300 received gives a
  // negative balance.
  if (!r || r->isZero() || !m) return amount;
  return (*m - *r).format(u"0.##");
}

QString planBalanceToStore(const PlanEdit& r) {
  const std::optional<Money> shown = amountOf(r.balance);
  // Say 1000 is stored, 300 received and 700 was shown. A balance still worth 700 returns the
  // loaded 1000; one changed to 600 returns 900. The test on shown matters because two unreadable
  // texts would both be nullopt and compare equal, and the stored value would silently replace
  // what was typed.
  if (r.balance.trimmed().isEmpty() ? r.loadedOpen.trimmed().isEmpty() : shown && shown == amountOf(r.loadedOpen))
    return r.loadedBalance;
  const std::optional<Money> received = Money::parse(r.received, 2);
  if (!shown || !received) return r.balance;
  return (*shown + *received).format(u"0.##");
}

namespace {

// The instalments `where` selects, less those that records point to, in one transaction. The
// rows are locked first, in ID order as a booking locks them, so a payment or a receipt being
// booked on one of them has committed before the kept ones are read, or waits and then finds its
// row gone.
bool deleteUnbooked(const PlanTable& t, const QString& where, const QVariant& key, PlanDeletion* result,
                    db::DbError* error, const QSqlDatabase& conn) {
  // Every early return below leaves this transaction uncommitted.
  db::Transaction tx(conn);
  if (!tx.ok()) {
    if (error) *error = tx.error();
    return false;
  }
  // The condition is pasted into three statements and the key bound once in each, so `where` must
  // be a fixed fragment with exactly one placeholder.
  db::Query listed(QStringLiteral("SELECT ID FROM %1 WHERE %2").arg(t.table, where), conn);
  listed.bind(key);
  if (!listed.exec()) {
    if (error) *error = listed.error();
    return false;
  }
  std::vector<qint64> ids;
  while (listed.next()) ids.push_back(listed.value(0).toLongLong());
  listed.finish();
  const std::optional<std::vector<qint64>> locked = RowLocks::instalments(t.table, ids, conn, error);
  if (!locked) return false;
  RowLocks::held(conn);
  // The same test picks the rows to keep and, negated, the rows to delete, so the dates reported
  // and the rows removed complement each other. The table's own name qualifies the ID because the
  // DELETE has no alias.
  const QString booked =
      QStringLiteral("EXISTS (SELECT 1 FROM %1 r WHERE r.%2 = %3.ID)").arg(t.records, t.recordLink, t.table);
  db::Query kept(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 ORDER BY CASE WHEN %1 IS NULL THEN 0 ELSE 1 END, %1, ID")
          .arg(t.date, t.table, where, booked),
      conn);
  kept.bind(key);
  if (!kept.exec()) {
    if (error) *error = kept.error();
    return false;
  }
  // Collected locally, so a failure leaves the caller's result untouched. An undated instalment
  // adds an empty entry.
  PlanDeletion out;
  while (kept.next()) out.booked << dateCell(kept.value(0));
  kept.finish();
  db::Query gone(QStringLiteral("DELETE FROM %1 WHERE %2 AND NOT %3").arg(t.table, where, booked), conn);
  gone.bind(key);
  if (!gone.exec()) {
    if (error) *error = gone.error();
    return false;
  }
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    if (error) *error = tx.error();
    return false;
  }
  out.foundAfterLoss = committed.afterLoss;
  if (result) *result = out;
  return true;
}

}  // namespace

bool deleteInstalment(const PlanTable& t, qint64 id, PlanDeletion* result, db::DbError* error,
                      const QSqlDatabase& conn) {
  return deleteUnbooked(t, QStringLiteral("ID = ?"), id, result, error, conn);
}

bool deletePlan(const PlanTable& t, const QString& contractNo, PlanDeletion* result, db::DbError* error,
                const QSqlDatabase& conn) {
  return deleteUnbooked(t, QStringLiteral("合同编号 = ?"), contractNo, result, error, conn);
}

QString bookedInstalmentsMessage(const PlanTable& t, const QStringList& dates) {
  const bool receipt = t == receiptPlanTable();
  return dates.join(QStringLiteral("、")) + (receipt ? QStringLiteral("的收款计划已有收款记录，不能删除！")
                                                     : QStringLiteral("的付款计划已有付款记录，不能删除！"));
}

PlanSaveOutcome savePlan(const PlanTable& t, const QString& contractNo, const std::vector<PlanEdit>& rows,
                         std::vector<qint64>* ids, PlanCellProblem* problem, db::DbError* error, bool* foundAfterLoss) {
  // every value is checked before anything is written
  struct Values {
    QVariant date, amount, balance, condition;
  };
  const db::Dialect d = db::dialect();
  std::vector<Values> values;
  // values[i] belongs to rows[i]; the writing loop relies on the two running in step.
  values.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlanEdit& r = rows[i];
    auto bad = [&](int col) {
      if (problem) *problem = PlanCellProblem{int(i) + 1, col};
      return PlanSaveOutcome::Invalid;
    };
    Values v;
    if (r.date.trimmed().isEmpty()) {
      v.date = db::nullValue();
    } else {
      const QDate date = planDateOfText(r.date);
      if (!date.isValid()) return bad(PlanCol::日期);
      v.date = d.dateParam(date);
    }
    // the balance shown is the open one: stored as the instalment keeps it
    const QString balance = planBalanceToStore(r);
    // Amount and balance go through one check, and col tells the caller which of them failed.
    // Blank text is stored as NULL, not as zero.
    for (auto [text, slot, col] :
         {std::tuple{&r.amount, &v.amount, int(PlanCol::金额)}, std::tuple{&balance, &v.balance, int(PlanCol::余额)}}) {
      if (text->trimmed().isEmpty()) {
        *slot = db::nullValue();
        continue;
      }
      const std::optional<Money> m = amountOf(*text);
      if (!m) return bad(col);
      *slot = m->toDbText();
    }
    v.condition = db::textOrNull(r.condition);
    values.push_back(v);
  }

  db::Transaction tx;
  auto fail = [&](const db::DbError& e) {
    if (error) *error = e;
    return PlanSaveOutcome::Failed;
  };
  if (!tx.ok()) return fail(tx.error());
  const QString update = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, 余额 = ?, %4 = ? WHERE ID = ?")
                             .arg(t.table, t.date, t.amount, t.condition);
  // The order must match the value list given to insertReturningId below.
  const QStringList columns{QStringLiteral("合同编号"), t.date, t.amount, QStringLiteral("余额"), t.condition};
  std::vector<qint64> stored;
  stored.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Values& v = values[i];
    bool idOk = false;
    // An ID cell that is empty or not a number makes the row a new instalment.
    const qint64 id = rows[i].id.trimmed().toLongLong(&idOk);
    db::DbError e;
    if (idOk) {
      // locked, then read again: a payment booked meanwhile has committed or waits for this save
      int touched = 0;
      // Setting 余额 to itself changes nothing but locks the row, and the count shows whether it
      // still exists. With the contract number in the condition, an ID belonging to another
      // contract counts as missing.
      if (!db::exec(QStringLiteral("UPDATE %1 SET 余额 = 余额 WHERE ID = ? AND 合同编号 = ?").arg(t.table),
                    {id, contractNo}, &e, &touched))
        return fail(e);
      auto refuse = [&](PlanSaveOutcome o, int col) {
        if (problem) *problem = PlanCellProblem{int(i) + 1, col};
        return o;
      };
      // deleted by another client: not stored again under a new ID
      if (touched == 0) return refuse(PlanSaveOutcome::Missing, PlanCol::余额);
      db::Query now(
          QStringLiteral("SELECT %1, %2, 余额, %3 FROM %4 WHERE ID = ?").arg(t.date, t.amount, t.condition, t.table));
      now.bind(id);
      if (!now.exec()) return fail(now.error());
      if (!now.next()) return refuse(PlanSaveOutcome::Missing, PlanCol::余额);
      const PlanEdit& r = rows[i];
      // Blank text becomes nullopt, which differs from a stored zero: an amount loaded as empty
      // and since set to 0 is reported as changed.
      const auto loadedMoney = [](const QString& text) -> std::optional<Money> {
        if (text.trimmed().isEmpty()) return std::nullopt;
        return Money::parse(text, 2);
      };
      // Only the first difference is reported. The balance is compared with 余额 as loaded, not with
      // the open balance shown: if 1000 was loaded and a payment has since left 700, the row is
      // refused with the 余额 column.
      int changed = -1;
      if (db::toDate(now.value(0)) != (r.loadedDate.trimmed().isEmpty() ? QDate() : planDateOfText(r.loadedDate)))
        changed = PlanCol::日期;
      else if (Money::fromDb(now.value(1), 2) != loadedMoney(r.loadedAmount))
        changed = PlanCol::金额;
      else if (Money::fromDb(now.value(2), 2) != loadedMoney(r.loadedBalance))
        changed = PlanCol::余额;
      else if (now.text(3) != r.loadedCondition)
        changed = PlanCol::条件;
      now.finish();
      // Rows updated earlier in this loop belong to the same transaction, and returning before the
      // commit keeps them from being saved alone.
      if (changed >= 0) return refuse(PlanSaveOutcome::Changed, changed);
      if (!db::exec(update, {v.date, v.amount, v.balance, v.condition, id}, &e)) return fail(e);
      stored.push_back(id);
      continue;
    }
    const qint64 newId = db::insertReturningId(t.table, columns, {contractNo, v.date, v.amount, v.balance, v.condition},
                                               QStringLiteral("ID"), &e);
    if (newId < 0) return fail(e);
    // Both branches append exactly one ID, so the list stays parallel to the rows.
    stored.push_back(newId);
  }
  const db::CommitOutcome committed = tx.commit();
  if (!committed) return fail(tx.error());
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  if (ids) *ids = std::move(stored);
  return PlanSaveOutcome::Saved;
}

std::optional<std::vector<ControlNode>> 控制节点数据(const QString& contractNo, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 阶段, 时间节点 FROM 合同履行计划表 WHERE 合同编号 = ? ORDER BY ID"));
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<ControlNode> nodes;
  while (q.next()) {
    QDate date = db::toDate(q.value(1));
    // A value that does not convert directly gets a second try as text, in the forms the grid
    // accepts. If that fails too, the node is skipped without an error.
    if (!date.isValid()) date = planDateOfText(q.text(1));
    if (date.isValid()) nodes.push_back({q.text(0), date});
  }
  return nodes;
}
