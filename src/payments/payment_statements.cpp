/*
 * Runs the lookups behind the payment window and copies their rows into plain structs, so that no
 * open query reaches the caller. An empty optional means the database failed; a struct whose
 * `found` is false means the query ran and matched nothing. Lookups that can match several rows
 * but return one rely on their ORDER BY to pick the same row each time. The plan grid's read is
 * the exception in form: it takes the row texts directly, because it parses two amounts per
 * instalment.
 */
#include "payments/payment_statements.h"

#include <iterator>
#include <optional>

#include "db/text_rows.h"

namespace PaymentDb {
namespace {

// Copies the query's error if the caller wants it and returns an empty optional. T appears only in
// the return type, so each call has to name it.
template <class T>
std::optional<T> failed(db::Query& q, db::DbError* error) {
  if (error) *error = q.error();
  return std::nullopt;
}

// A value that yields no amount, Null included, counts as zero.
Money money(const QVariant& v) { return Money::fromDb(v, 2).value_or(Money()); }

// A plan's amounts read from the row's text as from the driver's values, without a string or a
// variant per value: the engines write them in plain digits.
Money amountOf(const db::TextRow& r, int i) {
  const QByteArrayView v = r.utf8(i);
  char16_t text[48];
  // Anything longer than the buffer is left to the general reading at the end, as is Null.
  if (!r.isNull(i) && v.size() <= qsizetype(std::size(text))) {
    bool ascii = true;
    for (qsizetype k = 0; k < v.size() && ascii; ++k) {
      // The cast matters where char is signed: a byte above 0x7F would otherwise be negative and
      // pass as ASCII.
      ascii = static_cast<unsigned char>(v[k]) < 0x80;
      text[k] = char16_t(v[k]);
    }
    if (ascii)
      if (const std::optional<Money> m = Money::parse(QStringView(text, v.size()), 2)) return *m;
  }
  return money(r.value(i));  // Null, and the forms only the general reading knows
}

}  // namespace

std::optional<QStringList> 科目类别(db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 类别 FROM 科目类别 ORDER BY 类别"));
  if (!q.exec()) return failed<QStringList>(q, error);
  QStringList out;
  while (q.next()) out << q.text(0);
  return out;
}

std::optional<Subject> 财务科目(const QString& code, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 科目名称, 费用类别 FROM 财务科目 WHERE 科目代号 = ?"));
  q.bind(code);
  if (!q.exec()) return failed<Subject>(q, error);
  Subject s;
  if (q.next()) {
    s.found = true;
    s.name = q.text(0);
    s.category = q.value(1).isNull() ? QString() : q.text(1);
  }
  return s;
}

std::optional<BudgetLineKind> 预算科目(const QString& deptCode, const QString& year, const QString& subject,
                                       db::DbError* error, const QSqlDatabase& conn) {
  db::Query q(
      QStringLiteral("SELECT d.公式, d.数据代号, p.计划编号 FROM 预算详细 d "
                     "JOIN 预算计划 p ON p.计划编号 = d.计划编号 "
                     "WHERE p.部门代号 = ? AND p.年度 = ? AND d.科目代码 = ? "
                     "AND p.审核通过 = 1 AND p.审核完成日期 IS NOT NULL ORDER BY p.计划编号, d.公式, d.数据代号"),
      conn);
  q.bind(deptCode).bind(year).bind(subject);
  if (!q.exec()) return failed<BudgetLineKind>(q, error);
  BudgetLineKind k;
  // The lowest plan number wins when several approved plans match. A formula or data code counts
  // as set as soon as it is not Null, whatever its text.
  if (q.next()) {
    k.found = true;
    k.formula = !q.value(0).isNull();
    k.extraction = !q.value(1).isNull();
    k.planNo = q.text(2);
  }
  return k;
}

std::optional<Bank> 银行帐号(const QString& counterparty, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 开户银行, 银行帐号 FROM 银行帐号 WHERE 对方单位 = ? ORDER BY 银行帐号, 开户银行"));
  q.bind(counterparty);
  if (!q.exec()) return failed<Bank>(q, error);
  Bank b;
  // A counterparty with several accounts gives the first by account number.
  if (q.next()) b = Bank{true, q.text(0), q.text(1)};
  return b;
}

std::optional<std::vector<Handler>> 经办人(const QString& deptCode, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT e.工号, e.姓名 FROM 岗位信息new p JOIN 员工档案 e ON e.工号 = p.工号 "
                     "WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"));
  q.bind(deptCode);
  if (!q.exec()) return failed<std::vector<Handler>>(q, error);
  std::vector<Handler> out;
  while (q.next()) out.push_back({q.text(0), q.text(1)});
  return out;
}

QString validPayment(const QString& r) { return r + QStringLiteral(".作废 = 0"); }

// The first branch lists the plan contract's own instalments, the second those of its merged
// supplements. `plan` stands in both and holds one placeholder each, so the contract number is
// bound twice. If B is a merged supplement of A, asking for either gives A as the plan contract
// and so the instalments of both. MIN keeps the subquery to a single value, which is Null for an
// unknown contract and then matches no row.
QString planSql() {
  const db::Dialect d = db::dialect();
  // the plan contract: a merged supplement pays on its main contract's plan
  const QString plan = QStringLiteral(
      "(SELECT MIN(CASE WHEN k.补充 = 1 AND k.收付款计划合并 = 1 THEN k.主合同编号 ELSE k.合同编号 END) "
      "FROM 合同信息 k WHERE k.合同编号 = ?)");
  // Tied to the alias p, which both branches use for the plan table, so the same text fits in
  // each.
  const QString paid = QStringLiteral("(SELECT ") + d.sumMoney(QStringLiteral("r.付款金额")) +
                       QStringLiteral(" FROM 合同付款记录 r WHERE r.合同付款计划ID = p.ID AND ") + validPayment() +
                       QStringLiteral(")");
  // 部分 serves only the sort: on the same date the plan contract's instalments come before the
  // supplements'. The outer SELECT leaves it out, so the columns are ID, date, amount and paid,
  // read by index 0 to 3.
  return QStringLiteral(
             "SELECT x.ID, x.付款日期, x.付款金额, x.已付 FROM ("
             "SELECT p.ID, p.付款日期, p.付款金额, ") +
         paid +
         QStringLiteral(
             " AS 已付, 0 AS 部分 "
             "FROM 合同付款计划表 p WHERE p.合同编号 = ") +
         plan + QStringLiteral(" UNION ALL SELECT p.ID, p.付款日期, p.付款金额, ") + paid +
         QStringLiteral(
             " AS 已付, 1 AS 部分 "
             "FROM 合同付款计划表 p JOIN 合同信息 c ON c.合同编号 = p.合同编号 "
             "WHERE c.主合同编号 = ") +
         plan +
         QStringLiteral(
             " AND c.收付款计划合并 = 1"
             ") x ORDER BY x.付款日期, x.部分, x.ID");
}

std::optional<std::vector<PlanRow>> 付款计划(const QString& contractNo, db::DbError* error) {
  db::Query q(planSql());
  q.bind(contractNo).bind(contractNo);
  std::vector<PlanRow> out;
  const bool ok = db::readTextRows(q, [&](const db::TextRow& r) {
    out.push_back(
        {r.utf8(0).toLongLong(), r.isNull(1) ? QDate() : db::toDate(r.utf8(1)), amountOf(r, 2), amountOf(r, 3)});
  });
  // Rows collected before a failure are dropped, so the caller never takes half a plan for a whole
  // one.
  if (!ok) return failed<std::vector<PlanRow>>(q, error);
  return out;
}

std::optional<Card> 银行卡(const QString& employee, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 银行, 卡名, 卡号 FROM 银行卡设置 WHERE 员工编号 = ? ORDER BY 卡号, 银行, 卡名"));
  q.bind(employee);
  if (!q.exec()) return failed<Card>(q, error);
  Card c;
  // Passed on as variants, so that a Null stays distinct from an empty text.
  if (q.next()) c = Card{true, q.value(0), q.value(1), q.value(2)};
  return c;
}

std::optional<Attachments> 附件合计(qint64 报销单明细ID, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT COUNT(*), ") + db::dialect().sumMoney(QStringLiteral("金额")) +
              QStringLiteral(" FROM 报销附件 WHERE 报销单明细ID = ?"));
  q.bind(报销单明细ID);
  // An aggregate without GROUP BY returns one row even when nothing matches, so a missing row is
  // treated as a failure like any other.
  if (!q.exec() || !q.next()) return failed<Attachments>(q, error);
  return Attachments{q.value(0).toLongLong(), Money::fromDb(q.value(1)).value_or(Money())};
}

}  // namespace PaymentDb
