/*
 * Runs the read-only queries behind the contract browse window and turns their rows into plain
 * structs and "code name" texts. The readers share one path: build the query, bind what it needs,
 * execute, and on failure copy the database error out if the caller asked for it and return
 * nullopt, so a failed read stays distinct from an empty one. The schedule reader serves both
 * payments and receipts from one SQL text. The term calculation at the end uses no database.
 */
#include "contracts/contract_browse_query.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "contracts/receipt_balance.h"

namespace ContractBrowse {

std::optional<Plan> readPlan(const QString& contractNo, PlanSide side, db::DbError* error) {
  const bool pay = side == PlanSide::Payment;
  const QString plan = planTableOf(side);
  const QString records = pay ? QStringLiteral("合同付款记录") : QStringLiteral("合同收款记录");
  const QString link = pay ? QStringLiteral("合同付款计划ID") : QStringLiteral("合同收款计划ID");
  const QString date = planDateColumnOf(side), amount = planAmountColumnOf(side);
  // receipts leave a receipt instalment's 余额 alone: its open amount comes from the records
  const QString balance = pay ? QStringLiteral("p.余额") : ReceiptBalance::openExpr(QStringLiteral("p"));
  // The LEFT JOIN keeps an instalment that has no record yet. p.ID in the sort keeps the rows of
  // one instalment together even when two share a date, which the test for `first` below depends
  // on. Table and column names go in through arg, while the contract number is bound.
  db::Query q(QStringLiteral("SELECT p.ID, p.%1, p.%2, %6, r.科目代号 FROM %3 p LEFT JOIN %4 r ON r.%5 = p.ID "
                             "WHERE p.合同编号 = ? ORDER BY p.%1, p.ID, r.ID")
                  .arg(date, amount, plan, records, link, balance));
  q.bind(contractNo.trimmed());
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  Plan out;
  qint64 last = -1;
  while (q.next()) {
    PlanRow r;
    r.id = q.value(0).toLongLong();
    r.date = q.value(1);
    r.amount = Money::fromDb(q.value(2)).value_or(Money());
    r.balance = Money::fromDb(q.value(3)).value_or(Money());
    r.subject = q.text(4);
    r.first = r.id != last;
    last = r.id;
    // An instalment of 1000 with two records comes back as two rows; adding on the first only
    // gives 1000, not 2000.
    if (r.first) {
      out.amountTotal += r.amount;
      out.balanceTotal += r.balance;
    }
    out.rows.push_back(std::move(r));
  }
  return out;
}

// The query asks for no order, so callers must not rely on one.
std::optional<std::vector<Milestone>> readMilestones(const QString& contractNo, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT ID, 阶段, 要求, 时间节点, 完成情况, 检查人, 检查日期 FROM 合同履行计划表 "
                     "WHERE 合同编号 = ?"));
  q.bind(contractNo.trimmed());
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<Milestone> out;
  while (q.next()) {
    // the node is a date: shown as the short date, like the check date
    const QDate node = db::toDate(q.value(3));
    // A value that does not convert to a date is shown as its stored text instead of a blank.
    const QString nodeText = node.isValid() ? QLocale().toString(node, QLocale::ShortFormat) : q.text(3);
    out.push_back({q.value(0).toLongLong(), q.text(1), q.text(2), nodeText, q.text(4), q.text(5), q.value(6)});
  }
  return out;
}

std::optional<QStringList> readTypeEntries(db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 合同类型编号, 合同类型 FROM 合同类型"));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QStringList out;
  while (q.next()) out << codeNameText(q.text(0), q.text(1));
  return out;
}

std::optional<QStringList> readSupplierEntries(const QString& deptCode, db::DbError* error) {
  // EXISTS lists a supplier once even if it is assigned to the department several times, where a
  // join would repeat it.
  db::Query q(
      QStringLiteral("SELECT s.供应商编号, s.供应商名称 FROM 供方信息 s WHERE s.结束日期 IS NULL AND "
                     "EXISTS (SELECT 1 FROM 供方对应部门 d WHERE d.供应商编号 = s.供应商编号 "
                     "AND d.职能部门编号 = ?)"));
  q.bind(deptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QStringList out;
  while (q.next()) out << codeNameText(q.text(0), q.text(1));
  return out;
}

std::optional<QString> readCategory(const QString& typeCode, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 合同类别 FROM 合同类型 WHERE 合同类型编号 = ?"));
  q.bind(typeCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next() ? q.text(0) : QString();
}

// The end date is the start moved by the whole term: 2024-01-01 with "1" and 年 gives 2025-01-01. A
// month addition that lands on a missing day falls back to the month's last one.
std::optional<QDate> endDateFromTerm(const QDate& start, const QString& length, const QString& unit) {
  if (length.isEmpty()) return std::nullopt;
  static const QRegularExpression lead(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
  const auto m = lead.match(length);
  // Text after the number is ignored, so "12个月" reads as 12; "1.5" becomes 2, and "-1" moves the
  // date back. Text with no leading number counts as 0 and returns the start date itself.
  const double v = m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0;
  const int n = int(std::round(v));  // whole units: half away from zero
  if (unit == QStringLiteral("年")) return start.addYears(n);
  if (unit == QStringLiteral("月")) return start.addMonths(n);
  if (unit == QStringLiteral("日")) return start.addDays(n);
  return std::nullopt;
}

}  // namespace ContractBrowse
