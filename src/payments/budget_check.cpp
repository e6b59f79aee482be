/*
 * Works out how much of a department's budget for a subject is left and decides whether a payment
 * may use it. The gate takes a lock, looks up the plan line, computes the balance and compares the
 * amount with it. The balance comes from one statement whose text and values are built separately,
 * by balanceSql and balanceValues, so a marker added to one needs its value at the same position
 * in the other. The plan and adjustment part of that statement is shared with 预算金额, and the filter
 * for spent forms with 已用预算金额.
 */
#include "payments/budget_check.h"

#include <QHash>

#include "core/code_name.h"
#include "db/numbering.h"
#include "core/payment_rules.h"
#include "payments/payment_statements.h"

namespace BudgetCheck {
namespace {

// [1 January of `year`, first day after `month`)
QVariant from(int year) { return db::dialect().dateParam(QDate(year, 1, 1)); }
// Adding a month to the first day also handles the year's end: 2024 and 12 give 1 January 2025. As
// the bound is exclusive, times during the last day of the month are still included.
QVariant until(int year, int month) { return db::dialect().dateParam(QDate(year, month, 1).addMonths(1)); }

// For 3 this gives "?,?,?". The count must equal the number of month names bound for it.
QString placeholders(int n) {
  QStringList marks;
  for (int i = 0; i < n; ++i) marks << QStringLiteral("?");
  return marks.join(QLatin1Char(','));
}

// the plan term: the month columns from January, only from the fixed names
QString planTerm(int month) { return PaymentRules::monthsThrough(month).join(QStringLiteral(" + ")); }

// forms that count as budget spent: submitted, approved or undecided, valid, of a budget type,
// not an allocation and not returned by the cashier
const QString kExpenseFilter = QStringLiteral(
    "f.报批日期 IS NOT NULL AND ((f.审批通过 = 1 AND f.审批日期 IS NOT NULL) OR (f.审批通过 = 0 AND f.审批日期 IS "
    "NULL)) "
    "AND f.作废日期 IS NULL AND f.报销类型 <> ? AND f.报销类型 <> ? AND f.报销单类型 <> ? AND f.出纳退回 = 0");
// The values for the three markers in kExpenseFilter, in their order: two for 报销类型, then one for
// 报销单类型. In SQL a NULL type fails the <> test, so such a form is not counted.
QVariantList expenseValues() { return {QStringLiteral("其他"), QStringLiteral("非预算"), QStringLiteral("分摊")}; }

// A voucher still awaiting its decision counts like an approved one; one that was decided without
// 审批同意 = 1 does not. There are no markers here, so nothing is bound for it.
const QString kVoucherFilter =
    QStringLiteral("s.交审日期 IS NOT NULL AND s.作废日期 IS NULL AND (s.审批日期 IS NULL OR s.审批同意 = 1)");

std::optional<Money> money(const QVariant& v) { return Money::fromDb(v, 2); }

// The plan line up to `month` (JH) and its approved adjustments over the same months (TZ), the
// start of both budget reads; binds the plan, the subject, the subject and the month names.
QString planAndAdjustments(int month) {
  // Column names cannot be bound, so the months appear twice: as column names joined into the text
  // for the plan, and as bound values for 月份. The left join keeps a plan line without approved
  // adjustments, with 调整数 then NULL. For month 3 this part takes six values.
  return QStringLiteral("(SELECT 计划编号, 科目代码, 数据来源, ") + planTerm(month) +
         QStringLiteral(
             " AS 计划数 FROM 预算详细 WHERE 计划编号 = ? AND 科目代码 = ?) JH "
             "LEFT JOIN (SELECT a.预算计划编号, d.科目代码, ") +
         db::dialect().sumMoney(QStringLiteral("d.拟调整预算额 - d.原预算金额")) +
         QStringLiteral(
             " AS 调整数 FROM 预算调整审批单 a JOIN 预算调整详细 d ON d.预算调整ID = a.ID "
             "WHERE d.科目代码 = ? AND a.是否通过 = 1 AND d.月份 IN (") +
         placeholders(month) +
         QStringLiteral(") GROUP BY a.预算计划编号, d.科目代码) TZ ON TZ.预算计划编号 = JH.计划编号 ");
}

}  // namespace

// Payments for the same department, subject and year share one key, such as 预算余额.0101.5001.2024;
// another subject or year gives another key.
QString lockKey(const QString& deptCode, const QString& subject, int year) {
  return QStringLiteral("预算余额.%1.%2.%3").arg(deptCode, subject).arg(year);
}

QString balanceSql(int month) {
  // built once per engine and month: every budget payment reads it; saves run on several threads
  thread_local QHash<int, QString> built;
  const db::Dialect d = db::dialect();
  // Months stay below 16, so no two pairs of engine and month share a key: engine 1 with month 3
  // gives 19, engine 2 with month 3 gives 35.
  const int key = int(d.provider()) * 16 + month;
  if (const auto it = built.constFind(key); it != built.cend()) return *it;
  // Form lines and voucher lines are summed in subqueries of their own before they are joined.
  // Joined as raw rows they would multiply: two form lines against three voucher lines would count
  // each form line three times.
  return *built.insert(
      key,
      QStringLiteral("SELECT JH.计划数, TZ.调整数, BX.支出额, SR.收入数, JH.数据来源, SR.支出数 FROM ") +
          planAndAdjustments(month) + QStringLiteral("LEFT JOIN (SELECT m.科目代号, ") +
          d.sumMoney(QStringLiteral("m.金额")) +
          QStringLiteral(" AS 支出额 FROM 报销单明细 m JOIN 报销单表 f ON f.报销单ID = m.报销单ID "
                         "WHERE m.科目代号 = ? AND f.部门代号 = ? AND f.报批日期 >= ? AND f.报批日期 < ? AND ") +
          kExpenseFilter +
          QStringLiteral(" GROUP BY m.科目代号) BX ON BX.科目代号 = JH.科目代码 "
                         "LEFT JOIN (SELECT v.科目代号, ") +
          d.sumMoney(QStringLiteral("v.贷方金额")) + QStringLiteral(" AS 收入数, ") +
          d.sumMoney(QStringLiteral("v.借方金额")) +
          QStringLiteral(" AS 支出数 FROM 收入凭证 s JOIN 收入凭证明细 v ON v.凭证ID = s.ID "
                         "JOIN 财务科目 k ON k.科目代号 = v.科目代号 "
                         "WHERE v.科目代号 = ? AND s.收款部门编号 = ? AND s.凭证日期 >= ? AND s.凭证日期 < ? AND ") +
          kVoucherFilter + QStringLiteral(" GROUP BY v.科目代号, v.科目名称) SR ON SR.科目代号 = JH.科目代码"));
}

// The values follow the markers of balanceSql from left to right: plan and adjustments, spent
// forms, vouchers. For month 3 that is 3 + 3 + 4 + 3 + 4 = 17 values. The month must be the one
// the statement was built for, as it sets how many names are bound.
QVariantList balanceValues(const QString& planNo, const QString& subject, int year, int month,
                           const QString& deptCode) {
  const QVariant first = from(year), end = until(year, month);
  QVariantList v{planNo, subject, subject};
  for (const QString& m : PaymentRules::monthsThrough(month)) v << m;
  v << subject << deptCode << first << end;
  v += expenseValues();
  v << subject << deptCode << first << end;
  return v;
}

std::optional<QString> 预算余额计算(const QSqlDatabase& conn, const QString& planNo, const QString& subject, int year,
                                    int month, const QString& deptCode, db::DbError* error) {
  // A month out of range gives a zero balance without a query, not an error, so a positive payment
  // is refused rather than failed.
  if (month < 1 || month > 12) return QStringLiteral("0");
  db::Query q(balanceSql(month), conn);
  for (const QVariant& v : balanceValues(planNo, subject, year, month, deptCode)) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return QStringLiteral("0");
  // The arguments do not follow the column order: the data source in column 4 goes first and 支出数
  // in column 5 goes last.
  const Money balance = PaymentRules::budgetBalance(q.text(4), money(q.value(0)), money(q.value(1)), money(q.value(2)),
                                                    money(q.value(3)), money(q.value(5)));
  return balance.format(u"#0.00");
}

Gate gate(const QSqlDatabase& conn, const QString& type, const QString& deptText, const QString& subject,
          const Money& amount, const QDate& serverDay) {
  Gate g;
  // Other types leave with the default Pass, before the lock is taken and with balanceText unset.
  if (type != QStringLiteral("预算")) return g;
  const QString dept = codeOf(deptText);
  const int year = serverDay.year();
  auto failed = [&](const db::DbError& e) {
    g.outcome = Gate::Outcome::Failed;
    g.error = e;
    return g;
  };
  // The lock must come before the balance is read. With 500 left, two payments of 300 could
  // otherwise both read 500 and both pass.
  db::DbError e;
  // two clients never both pass against one remaining balance
  if (!db::numbering::lockScheme(conn, lockKey(dept, subject, year), &e)) return failed(e);
  const std::optional<PaymentDb::BudgetLineKind> line =
      PaymentDb::预算科目(dept, QString::number(year), subject, &e, conn);
  if (!line) return failed(e);
  // From here a return that sets just a message is a refusal; failed() and the last lines replace
  // the outcome.
  g.outcome = Gate::Outcome::Refused;
  if (!line->found) {
    g.message = deptText + QStringLiteral("部门没有预算计划，暂时无法处理支付");
    return g;
  }
  if (line->formula) {
    g.message = QStringLiteral("科目是有公式项，不可使用，请更改。暂时无法处理支付");
    return g;
  }
  if (line->extraction) {
    g.message = QStringLiteral("科目是提取项目，不可使用，请更改。暂时无法处理支付");
    return g;
  }
  // 预算余额检查
  const std::optional<QString> text = 预算余额计算(conn, line->planNo, subject, year, serverDay.month(), dept, &e);
  if (!text) {
    // An empty text, unlike nullopt, tells the window to clear the balance it shows.
    g.balanceText = QString();
    return failed(e);
  }
  g.balanceText = *text;
  // The comparison uses the formatted text, so the decision and the figure in the message agree.
  // With a balance of 500.00 a payment of 500.00 passes and 500.01 is refused.
  if (amount > PaymentRules::amountValue(*text)) {
    g.message = QStringLiteral("支付金额超过预算余额,当前余额为") + *text +
                QStringLiteral("，请提醒相关部门做预算调整。\n您暂时无法做支付处理");
    return g;
  }
  g.outcome = Gate::Outcome::Pass;
  return g;
}

std::optional<Money> 预算金额(const QString& planNo, const QString& adjustmentMonth, const QString& subject,
                              const QString& loginDept, int year, db::DbError* error) {
  int month = 0;
  for (int m = 1; m <= 12; ++m)
    if (PaymentRules::monthName(m) == adjustmentMonth) month = m;
  // A name that matches none of the twelve months gives zero without a query.
  if (month == 0) return Money();
  const db::Dialect d = db::dialect();
  // Unlike the balance, this reads credits alone and turns their sign for subjects with 支出项 = 1: a
  // credit of 100 there lowers the result by 100. A NULL 支出项 falls to ELSE and keeps the sign.
  const QString sql = QStringLiteral("SELECT JH.计划数, TZ.调整数, SR1.收入数 FROM ") + planAndAdjustments(month) +
                      QStringLiteral("LEFT JOIN (SELECT v.科目代号, ") +
                      d.sumMoney(QStringLiteral("CASE WHEN k.支出项 = 1 THEN -v.贷方金额 ELSE v.贷方金额 END")) +
                      QStringLiteral(
                          " AS 收入数 FROM 收入凭证 s JOIN 收入凭证明细 v ON v.凭证ID = s.ID "
                          "JOIN 财务科目 k ON k.科目代号 = v.科目代号 "
                          "WHERE v.科目代号 = ? AND s.收款部门编号 = ? AND s.凭证日期 >= ? AND s.凭证日期 < ? AND ") +
                      kVoucherFilter + QStringLiteral(" GROUP BY v.科目代号) SR1 ON SR1.科目代号 = JH.科目代码");
  db::Query q(sql);
  // The order is fixed by the markers: plan and adjustments with their month names first, then the
  // voucher conditions.
  q.bind(planNo).bind(subject).bind(subject);
  for (const QString& m : PaymentRules::monthsThrough(month)) q.bind(m);
  q.bind(subject).bind(loginDept).bind(from(year)).bind(until(year, month));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return Money();
  // Absent parts count as zero: a plan of 1000 with adjustments of 200 and no vouchers gives
  // 1200.00.
  return (money(q.value(0)).value_or(Money()) + money(q.value(1)).value_or(Money()) +
          money(q.value(2)).value_or(Money()))
      .round(2);
}

// No date range is applied, so the sum runs over all years, unlike the balance. A sum over no rows
// can come back as NULL, which becomes zero.
std::optional<Money> 已用预算金额(const QString& subject, const QString& loginDept, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT ") + db::dialect().sumMoney(QStringLiteral("m.金额")) +
              QStringLiteral(" FROM 报销单明细 m JOIN 报销单表 f ON f.报销单ID = m.报销单ID "
                             "WHERE m.科目代号 = ? AND f.部门代号 = ? AND ") +
              kExpenseFilter);
  q.bind(subject).bind(loginDept);
  for (const QVariant& v : expenseValues()) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next() ? money(q.value(0)).value_or(Money()).round(2) : Money();
}

}  // namespace BudgetCheck
