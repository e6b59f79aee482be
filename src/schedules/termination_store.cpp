/*
 * Reads and writes the tables behind the end of a contract: its plan balance, the termination
 * itself and the renewal that follows. Database failures come back through an error pointer or
 * inside the result, apart from ordinary refusals such as a changed state or an existing renewal.
 * terminateContract deletes and updates within one transaction, while renewContract assembles a
 * row and hands it to ContractNumbering::insertContract with a guard that looks for an earlier
 * renewal. The two text lists also fill the window's combo boxes.
 */
#include "schedules/termination_store.h"

#include "contracts/contract_numbering.h"
#include "contracts/receipt_balance.h"
#include "contracts/renewal.h"

// The text itself is stored in 中止类别 and looked up again when the window reopens, so a reworded
// entry no longer matches older rows. stateAfterTermination depends on the first position.
const QStringList& terminationReasons() {
  static const QStringList r{QStringLiteral("合同到期"),         QStringLiteral("合同无法履行"),
                             QStringLiteral("合同履行基础变化"), QStringLiteral("存在争议"),
                             QStringLiteral("对方违约"),         QStringLiteral("本方违约"),
                             QStringLiteral("双方违约"),         QStringLiteral("其他原因")};
  return r;
}

// "无" must stay at index 0: the window selects that index for a Null column and shows a stored
// handling again only from index 1 upwards.
const QStringList& penaltyHandlings() {
  static const QStringList h{QStringLiteral("无"), QStringLiteral("收取违约金"), QStringLiteral("支付违约金")};
  return h;
}

QString stateAfterTermination(const QString& reason) {
  return reason == terminationReasons().first() ? ContractState::履行完成 : ContractState::中止;
}

// nullopt has two meanings, a failed query or no instalment, so callers must look at `error` to
// tell them apart. Payment instalments win even when settled: balances of 300 and 200 give 500,
// and two balances of 0 give 0 without asking the receipt plan.
std::optional<Money> openPlanBalance(const QString& contractNo, db::DbError* error) {
  db::Query pay(QStringLiteral("SELECT ") + db::dialect().sumMoney(QStringLiteral("余额")) +
                QStringLiteral(" FROM 合同付款计划表 WHERE 合同编号 = ?"));
  pay.bind(contractNo);
  if (!pay.exec()) {
    if (error) *error = pay.error();
    return std::nullopt;
  }
  if (pay.next() && !pay.value(0).isNull()) return Money::fromDb(pay.value(0));
  // receipts do not lower an instalment's balance: what came in is in the receipt records
  const db::Dialect d = db::dialect();
  db::Query rec(
      QStringLiteral("SELECT %1, %2 FROM 合同收款计划表 p WHERE p.合同编号 = ?")
          .arg(d.sumMoney(QStringLiteral("p.收款金额")), d.sumMoney(ReceiptBalance::openExpr(QStringLiteral("p")))));
  rec.bind(contractNo);
  if (!rec.exec()) {
    if (error) *error = rec.error();
    return std::nullopt;
  }
  // The first sum only tells whether receipt instalments exist, since it is Null without rows; the
  // second is the open amount, taken as zero when it cannot be read.
  if (!rec.next() || rec.value(0).isNull()) return std::nullopt;
  return Money::fromDb(rec.value(1)).value_or(Money());
}

// `stateWritten` and `foundAfterLoss` are set only when Saved is returned. Every earlier return
// leaves the transaction uncommitted, so deleted instalments come back.
TerminationOutcome terminateContract(const Termination& t, QString* stateWritten, db::DbError* error,
                                     bool* foundAfterLoss) {
  const db::Dialect d = db::dialect();
  db::Transaction tx;
  if (!tx.ok()) {
    if (error) *error = tx.error();
    return TerminationOutcome::Failed;
  }
  if (t.writeOff) {
    // only instalments on which nothing was paid or received go
    const QString payments = QStringLiteral(
        "DELETE FROM 合同付款计划表 WHERE 合同编号 = ? AND 付款金额 = 余额 AND NOT EXISTS "
        "(SELECT 1 FROM 合同付款记录 r WHERE r.合同付款计划ID = 合同付款计划表.ID "
        "AND COALESCE(r.作废, 0) = 0 AND COALESCE(r.付款金额, 0) <> 0)");
    // Receipts leave 余额 unchanged, so the equality alone would also match an instalment of 1000
    // with 200 received; the NOT EXISTS test keeps that row.
    const QString receipts = QStringLiteral(
        "DELETE FROM 合同收款计划表 WHERE 合同编号 = ? AND 收款金额 = 余额 AND NOT EXISTS "
        "(SELECT 1 FROM 合同收款记录 r WHERE r.合同收款计划ID = 合同收款计划表.ID "
        "AND COALESCE(r.收款金额, 0) <> 0)");
    for (const QString& sql : {payments, receipts})
      if (!db::exec(sql, {t.contractNo}, error)) return TerminationOutcome::Failed;
  }
  const QString state = stateAfterTermination(t.reason);
  int affected = 0;
  // The state in the WHERE clause works as an optimistic lock: once another user has changed it,
  // no row matches and `affected` stays 0. COALESCE lets a Null state be compared as empty text.
  const bool ok = db::exec(
      QStringLiteral(
          "UPDATE 合同信息 SET 合同状态 = ?, 中止类别 = ?, 中止原因 = ?, 合同中止日期 = ?, 违约金处理方式 = ?, "
          "违约金 = ?, 违约金收付日期 = ?, 余款勾销 = ?, 合同续签 = ? "
          "WHERE 合同编号 = ? AND COALESCE(合同状态, '') = ?"),
      {state, t.reason, db::textOrNull(t.reasonText), d.dateParam(t.date), t.penaltyHandling,
       t.penalty ? QVariant(t.penalty->toDbText()) : db::nullValue(),
       t.penaltyDate.isValid() ? d.dateParam(t.penaltyDate) : db::nullValue(), t.writeOff ? 1 : 0, t.renew ? 1 : 0,
       t.contractNo, t.stateRead},
      error, &affected);
  if (!ok) return TerminationOutcome::Failed;
  if (affected == 0) return TerminationOutcome::StateChanged;  // the write-off rolls back with it
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    if (error) *error = tx.error();
    return TerminationOutcome::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  if (stateWritten) *stateWritten = state;
  return TerminationOutcome::Saved;
}

namespace {

// Three answers: nullopt when the query failed, an empty string when there is no renewal,
// otherwise the first renewal number in sort order. The connection is a parameter so that the
// guard in renewContract can ask on the one it is given.
std::optional<QString> renewalOfOn(QSqlDatabase conn, const QString& contractNo, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE 对应续约合同编号 = ? ORDER BY 合同编号"), conn);
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next() ? q.text(0) : QString();
}

}  // namespace

std::optional<QString> renewalOf(const QString& contractNo, db::DbError* error) {
  return renewalOfOn(db::Conn(), contractNo, error);
}

// Passes the same flag and width as the scheme in renewContract, so the two must change together.
// Year 2024 with serial 15 gives 2024-0000015.
QString renewalNumber(int year, qint64 serial) {
  return ContractNumbering::numberFor(QString::number(year), serial, true, 7);
}

// The end falls on the same calendar day as the start, not the day before: 2024-03-01 plus 1 年
// gives 2025-03-01. Qt shortens to the month's last day where needed, so 2023-01-31 plus 1 月 gives
// 2023-02-28.
QDate renewalEnd(const QDate& start, const QVariant& term, const QString& unit) {
  if (term.isNull() || !start.isValid()) return {};
  bool ok = false;
  const int n = term.toInt(&ok);
  if (!ok) return {};
  if (unit == QStringLiteral("年")) return start.addYears(n);
  if (unit == QStringLiteral("月")) return start.addMonths(n);
  if (unit == QStringLiteral("日")) return start.addDays(n);
  return {};
}

RenewalResult renewContract(const QString& contractNo, const QDate& start, const QString& userCode, const QDate& today,
                            QSqlDatabase conn) {
  RenewalResult r;
  const std::optional<ContractRecord> old = readContractByNumber(conn, contractNo, &r.error);
  if (!old) {
    r.outcome = r.error.isSet() ? RenewalOutcome::Failed : RenewalOutcome::Missing;
    return r;
  }
  const db::Dialect d = db::dialect();
  ContractNumbering::NewRow row;
  // Columns and values are parallel lists; adding through this helper keeps them in step.
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  for (const QString& col :
       {ContractCol::对方单位, ContractCol::对方开户行, ContractCol::对方帐号, ContractCol::是否是合格供方,
        ContractCol::合格供方代码, ContractCol::合同类型, ContractCol::合同期限, ContractCol::字, ContractCol::主要条款,
        ContractCol::对应部门, ContractCol::签约人, ContractCol::对方签约人})
    set(col, old->value(col));
  // An amount that is Null or cannot be read as money is stored as Null in the renewal.
  const std::optional<Money> amount = Money::fromDb(old->value(ContractCol::合同金额));
  set(ContractCol::合同金额, amount ? QVariant(amount->toDbText()) : db::nullValue());
  set(ContractCol::合同名称, old->text(ContractCol::合同名称) + QStringLiteral("(续)"));
  set(ContractCol::合同签订日期, d.dateParam(start));
  set(ContractCol::合同生效日期, d.dateParam(start));
  const QDate end = renewalEnd(start, old->value(ContractCol::合同期限), old->text(ContractCol::字));
  set(ContractCol::合同终止日期, end.isValid() ? d.dateParam(end) : db::nullValue());
  set(ContractCol::合同状态, ContractState::签约中);
  set(ContractCol::年份, start.year());
  set(ContractCol::对应续约合同编号, contractNo);
  set(ContractCol::updatedate, d.dateParam(today));
  set(ContractCol::CzyDH, db::textOrNull(userCode));

  ContractNumbering::Automatic scheme{QString::number(start.year()), true, 7, start.year()};
  QString existing;
  // asked again inside the saving transaction: a second click, or another workstation that
  // renewed the contract meanwhile, creates no second renewal
  // the year's number lock does not keep out a renewal of another year: the contract's lock does
  const ContractNumbering::Guard notRenewedYet = [&](QSqlDatabase c, db::DbError* error) {
    // The lock has to come before the lookup; otherwise two renewals could both find nothing and
    // both go on.
    if (!Renewal::lockRenewalsOf(c, contractNo, error)) return false;
    const std::optional<QString> found = renewalOfOn(c, contractNo, error);
    if (!found) return false;
    existing = *found;
    return existing.isEmpty();
  };
  const ContractNumbering::InsertResult ins =
      ContractNumbering::insertContract(conn, row, scheme, QString(), notRenewedYet);
  // The guard answers false both for an existing renewal and for a database error. Only the first
  // fills `existing`, so it is checked before the insert's outcome.
  if (!existing.isEmpty()) {
    r.outcome = RenewalOutcome::AlreadyRenewed;
    r.number = existing;
    return r;
  }
  if (ins.outcome != ContractNumbering::Outcome::Inserted) {
    // The outcome is still Failed here, the default of RenewalResult.
    r.error = ins.error;
    return r;
  }
  r.outcome = RenewalOutcome::Created;
  r.number = ins.number;
  r.id = ins.id;
  r.foundAfterLoss = ins.foundAfterLoss;
  return r;
}
