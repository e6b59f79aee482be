/*
 * Builds the statement for one side's plan instalments and reads its result into rows of grid
 * text. The side picks the table and column names; the rest of the SQL is nearly the same for
 * both. Two common table expressions do the work: q filters the instalments, b sums the records of
 * the contracts found in q, and a join puts that sum beside each instalment. planStatisticsRows
 * holds the bound lists until reading is over and numbers the rows as they arrive.
 */
#include "statistics/plan_statistics_query.h"

#include "contracts/receipt_balance.h"
#include "db/text_rows.h"
#include "payments/payment_statements.h"
#include "statistics/column_texts.h"

std::optional<db::Statement> planStatisticsStatement(PlanSide side, const QStringList& deptCodes, const QDate& from,
                                                     const QDate& to, db::BoundLists& lists, db::DbError* error) {
  const db::Dialect d = db::dialect();
  const bool receipt = side == PlanSide::Receipt;
  const QString plan = planTableOf(side);
  const QString date = planDateColumnOf(side);
  const QString amount = planAmountColumnOf(side);
  const QString records = receipt ? QStringLiteral("合同收款记录") : QStringLiteral("合同付款记录");
  const QString recordKey = receipt ? QStringLiteral("合同收款计划ID") : QStringLiteral("合同付款计划ID");
  const QString recordAmount = receipt ? QStringLiteral("收款金额") : QStringLiteral("付款金额");
  // Both forms refer to alias p, so the text is valid only inside q, where the plan table has that
  // alias.
  const QString balance = receipt ? ReceiptBalance::openExpr(QStringLiteral("p")) : QStringLiteral("p.余额");

  db::Statement st;
  // q: the qualifying instalments; b: the sums of their contracts only
  st << QStringLiteral(
            "WITH q AS (SELECT c.合同编号, c.合同名称, t.合同类型, c.合同状态, c.合同生效日期, "
            "c.合同终止日期, c.合同金额, p.")
     << date << QStringLiteral(" AS 计划日期, p.") << amount << QStringLiteral(" AS 计划金额, ") << balance
     << QStringLiteral(
            " AS 计划余额, p.ID AS 计划ID FROM 合同信息 c INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
            "INNER JOIN ")
     << plan << QStringLiteral(" p ON c.合同编号 = p.合同编号 WHERE t.合同类别 = ? AND ");
  // Values go to the placeholders by position, so each bind must follow the text that holds its
  // question mark: category, departments, then dates.
  st.bind(receipt ? ContractCategory::收款合同 : ContractCategory::付款合同);
  if (!lists.in(st, QStringLiteral("c.对应部门"), deptCodes)) {
    if (error) *error = lists.error();
    return std::nullopt;
  }
  st << QStringLiteral(" AND ");
  stats::dateRange(st, QStringLiteral("p.") + date, from, to);
  // b goes back to the plan table without the period, so the sum covers the whole contract. With
  // three instalments of 100 settled and only one due in the period, q has one row and b gives
  // 300.
  st << QStringLiteral("), b AS (SELECT p2.合同编号, ") << d.sumMoney(QStringLiteral("r.") + recordAmount)
     << QStringLiteral(" AS 合同已收付 FROM ") << plan << QStringLiteral(" p2 INNER JOIN ") << records
     << QStringLiteral(" r ON r.") << recordKey
     << QStringLiteral(" = p2.ID WHERE p2.合同编号 IN (SELECT 合同编号 FROM q)");
  // the payments the payment window counts as paid
  if (!receipt) st << QStringLiteral(" AND ") << PaymentDb::validPayment();
  // The left join keeps instalments of contracts that have no record yet; their sum is Null. The
  // plan ID fixes the order of instalments due on the same day.
  st << QStringLiteral(
            " GROUP BY p2.合同编号) "
            "SELECT q.合同编号, q.合同名称, q.合同类型, q.合同状态, q.合同生效日期, q.合同终止日期, q.合同金额, "
            "b.合同已收付, q.计划日期, q.计划金额, q.计划余额 FROM q LEFT JOIN b ON b.合同编号 = q.合同编号 "
            "ORDER BY ")
     << d.binaryOrder(QStringLiteral("q.合同编号")) << QStringLiteral(", q.计划日期, q.计划ID");
  return st;
}

std::optional<std::vector<QStringList>> planStatisticsRows(PlanSide side, const QStringList& deptCodes,
                                                           const QDate& from, const QDate& to, db::DbError* error) {
  db::BoundLists lists;
  const std::optional<db::Statement> st = planStatisticsStatement(side, deptCodes, from, to, lists, error);
  if (!st) return std::nullopt;
  db::Query q(st->sql);
  for (const QVariant& v : st->values) q.bind(v);
  std::vector<QStringList> rows;
  int n = 0;
  using stats::ColumnTexts;
  // a contract's own columns repeat over its instalments; types, states, dates and amounts recur
  ColumnTexts number(ColumnTexts::Keep::Last), name(ColumnTexts::Keep::Last), type, state, start, end,
      amount(ColumnTexts::Keep::Last), done(ColumnTexts::Keep::Last), due, planned, open;
  const auto date = [](QByteArrayView v) { return displayDate(QString::fromUtf8(v)); };
  const auto figure = [](QByteArrayView v) { return stats::plainNumber(QString::fromUtf8(v)); };
  // the rows built as they arrive, while the server still sends the rest
  const bool ok = db::readTextRows(
      q,
      [&](const db::TextRow& c) {
        // appended one by one, the texts move into the row instead of being copied from a list
        QStringList cells;
        cells.reserve(PlanStatCol::Count);
        // The running number takes grid column 0, so query column i lands in grid column i + 1:
        // the contract's sum, query column 7, becomes column 8.
        cells << QString::number(++n) << number.cell(c, 0) << name.cell(c, 1) << type.cell(c, 2) << state.cell(c, 3)
              << start.cell(c, 4, date) << end.cell(c, 5, date) << amount.cell(c, 6, figure) << done.cell(c, 7, figure)
              << due.cell(c, 8, date) << planned.cell(c, 9, figure) << open.cell(c, 10, figure);
        rows.push_back(std::move(cells));
      },
      [&] {
        // Rows delivered after this start again from number 1, with nothing left of the earlier
        // ones.
        rows.clear();
        n = 0;
      });
  if (!ok) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return rows;
}
