/*
 * Reads a contract's payments with one grouped statement and derives a state for each resulting
 * row. stateWord turns five column values into a word, and that word then decides in read whether
 * the confirmation number and date are filled and whether the amount also counts as confirmed.
 * totalsCaption formats the two sums.
 */
#include "payments/payment_list_query.h"

#include "payments/payment_statements.h"

namespace PaymentList {

namespace {
bool isNull(const QVariant& v) { return v.isNull() || !v.isValid(); }
using db::flagSet;
}  // namespace

QString stateWord(const StateInput& in) {
  if (isNull(in.approvalDate)) return QStringLiteral("审批中");
  if (!flagSet(in.approved)) return QStringLiteral("审批未通过");
  // Both the flag and the date are needed; with just one of them the form is judged by its
  // confirmation number.
  if (flagSet(in.cashierReturned) && !isNull(in.returnDate)) return QStringLiteral("出纳退回");
  if (isNull(in.confirmationNo)) return QStringLiteral("审批完成");
  return kPaid;
}

std::optional<Result> read(const QString& contractNo, bool includeVoid, db::DbError* error) {
  const db::Dialect d = db::dialect();
  // the validity is part of the group, so a void record never adds to a valid row
  const QString voidKey = QStringLiteral("CASE WHEN r.作废 = 0 THEN 0 ELSE 1 END");
  // Used both as the select list and as the GROUP BY, so the two cannot drift apart. The reads
  // below go by position: a key inserted here shifts them, including the sum at 13.
  const QString keys =
      QStringLiteral(
          "r.付款日期, r.凭证编号, r.支付确认单编号, r.科目代号, c.支付日期, f.部门代号, f.报批日期, f.审批日期, "
          "f.审批通过, f.作废日期, f.出纳退回, f.出纳退回日期, ") +
      voidKey;
  // The inner joins drop records without a plan row or a form, while the left join keeps payments
  // that have no confirmation yet.
  QString sql = QStringLiteral("SELECT ") + keys + QStringLiteral(", ") + d.sumMoney(QStringLiteral("r.付款金额")) +
                QStringLiteral(
                    " FROM 合同付款记录 r JOIN 合同付款计划表 p ON r.合同付款计划ID = p.ID"
                    " JOIN 报销单表 f ON r.凭证编号 = f.报销单编号"
                    " LEFT JOIN 报销支付确认单 c ON r.支付确认单编号 = c.报销支付单编号"
                    " WHERE p.合同编号 = ?");
  if (!includeVoid) sql += QStringLiteral(" AND ") + PaymentDb::validPayment();
  sql += QStringLiteral(" GROUP BY ") + keys + QStringLiteral(" ORDER BY r.付款日期, r.凭证编号, r.支付确认单编号");
  db::Query q(sql);
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  Result out;
  while (q.next()) {
    Row row;
    row.payDate = db::toDate(q.value(0));
    row.formNo = q.text(1);
    row.state = stateWord({q.value(7), q.value(8), q.value(10), q.value(11), q.value(2)});
    row.amount = Money::fromDb(q.value(13)).value_or(Money());
    out.paid += row.amount;
    // A row of 500 without a confirmation number and one of 300 in the paid state give paid 800
    // and confirmed 300.
    if (row.state == kPaid) {
      row.confirmNo = q.text(2).remove(QStringLiteral("\r\n"));
      row.confirmDate = db::toDate(q.value(4));
      out.confirmed += row.amount;
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

QString totalsCaption(const Money& paid, const Money& confirmed) {
  return QStringLiteral("合计支付： ") + paid.format(u"0.00") + QStringLiteral("  确认支付： ") +
         confirmed.format(u"0.00");
}

}  // namespace PaymentList
