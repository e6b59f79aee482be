/*
 * Reads one reimbursement form from the database in three queries: the header record, the detail
 * lines, then the approvals that carry a date. The sheet is filled step by step and handed out
 * only at the end, so a query that fails to run yields nullopt and not a half-filled sheet. The
 * total is not read but summed from the lines when asked for.
 */
#include "payments/voucher_sheet.h"

#include <QLocale>

// A Null amount adds nothing: lines of 100, Null and 20.50 give 120.50.
Money VoucherSheet::total() const {
  Money sum;
  for (const Line& l : lines)
    if (l.amount) sum += *l.amount;
  return sum;
}

QString voucherNoRecordText() { return QStringLiteral("没有找到这张报销单或它所属的部门，不能显示凭证。"); }

namespace {
// The caller may pass no errorText; the description is then dropped.
void fail(db::Query& q, QString* errorText) {
  if (errorText) *errorText = q.error().description;
}
}  // namespace

std::optional<VoucherSheet> readVoucherSheet(qint64 formId, QString* errorText) {
  const db::Dialect d = db::dialect();
  VoucherSheet s;
  s.formId = formId;
  {
    // the department is an inner join: a form of an unknown department has no header record
    db::Query q(QStringLiteral(
        "SELECT f.报销日期, f.凭证编号, "
        "(SELECT SUM(a.附件数量) FROM 报销附件 a JOIN 报销单明细 m ON a.报销单明细ID = m.ID WHERE m.报销单ID = "
        "f.报销单ID), "
        "d.职能部门名称, f.付款方式, f.报销人, f.银行卡号, f.对方单位名称, f.对方帐号, f.对方银行, f.制单人 "
        "FROM 报销单表 f JOIN 职能部门new d ON f.部门代号 = d.职能部门编号 WHERE f.报销单ID = ?"));
    q.bind(formId);
    if (!q.exec()) {
      fail(q, errorText);
      return std::nullopt;
    }
    if (!q.next()) {
      if (errorText) *errorText = voucherNoRecordText();
      return std::nullopt;
    }
    const QDate date = db::toDate(q.value(0));
    s.date = date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    s.voucherNo = q.text(1);
    // SUM over no rows is Null, which keeps a form without attachments (empty) apart from one
    // whose counts add up to 0.
    s.attachments = q.value(2).isNull() ? QString() : QString::number(q.value(2).toLongLong());
    s.deptName = q.text(3);
    s.payMethod = q.text(4);
    s.claimant = q.text(5);
    s.cardNo = q.text(6);
    s.payeeName = q.text(7);
    s.payeeAccount = q.text(8);
    s.payeeBank = q.text(9);
    s.maker = q.text(10);
  }
  {
    // The left join keeps a line whose 科目代号 is unknown; an inner join would drop its amount from
    // the total.
    db::Query q(
        QStringLiteral("SELECT m.摘要, m.科目代号, k.科目名称, m.金额 FROM 报销单明细 m LEFT JOIN 财务科目 k ON "
                       "k.科目代号 = m.科目代号 "
                       "WHERE m.报销单ID = ? ORDER BY m.ID"));
    q.bind(formId);
    if (!q.exec()) {
      fail(q, errorText);
      return std::nullopt;
    }
    while (q.next()) s.lines.push_back({q.text(0), q.text(1), q.text(2), Money::fromDb(q.value(3))});
  }
  {
    // the holder of the post on the day of the approval: the first assignment by 入岗日期
    const QString holder =
        QStringLiteral("(SELECT ") + d.topPrefix(1) +
        QStringLiteral(
            "e.姓名 FROM 岗位员工new pe JOIN 员工档案 e ON e.工号 = pe.员工代号 WHERE pe.岗位代号 = a.岗位代号 "
            "AND pe.入岗日期 <= a.审批日期 AND (pe.离岗日期 IS NULL OR pe.离岗日期 >= a.审批日期) ORDER BY "
            "pe.入岗日期") +
        d.limitSuffix(1) + QStringLiteral(")");
    // Department and holder are scalar subqueries, so an approval with neither still gives its one
    // entry, just the blank between them.
    db::Query q(QStringLiteral(
                    "SELECT (SELECT MIN(dn.职能部门名称) FROM 职能部门new dn WHERE dn.职能部门编号 = a.部门代号), ") +
                holder +
                QStringLiteral(" FROM 报销单审批 a WHERE a.报销单ID = ? AND a.审批日期 IS NOT NULL "
                               "ORDER BY a.审批环节序号 DESC, a.ID DESC"));
    q.bind(formId);
    if (!q.exec()) {
      fail(q, errorText);
      return std::nullopt;
    }
    while (q.next()) s.approvals.push_back(q.text(0) + QLatin1Char(' ') + q.text(1));
  }
  return s;
}
