/*
 * Reads a contract's issued bills, a bill's lines, the payment methods and a department's staff
 * from the database, and records the receipt of a bill. The readers turn rows into display text
 * through the small formatting helpers and return nullopt with the query's error on failure, so an
 * empty list means that nothing was found. A bill is unconfirmed while its receipt date is empty;
 * both the list text and the update in 确认收款 depend on that rule.
 */
#include "receipts/bill_query_statements.h"

#include "core/money.h"

namespace BillQueryDb {

namespace {

QString nullAsEmpty(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// The bill's receipt date counts as empty when it is Null or holds empty text (a date column
// compared with '' would fail on a typed engine, so the text of the value is compared).
const QString kUnconfirmed = QStringLiteral("(收款日期 IS NULL OR CAST(收款日期 AS VARCHAR(30)) = '')");

}  // namespace

bool 未确认(const QString& receiptDate) { return receiptDate.trimmed().isEmpty(); }

QString 列表文本(const IssuedBill& bill) {
  return 未确认(bill.收款日期) ? bill.票据编号 + QStringLiteral(" [预开]") : bill.票据编号;
}

// Without a valid issue date there is nothing to compare with, so the pick passes; otherwise the
// issue day itself is the earliest accepted.
bool 收款日期可接受(const QDate& picked, const QDate& issueDate) {
  if (!issueDate.isValid()) return true;
  return picked.isValid() && picked >= issueDate;
}

// Midnight is taken to mean a date without a time: 2024-03-05 00:00:00 shows as 2024-03-05, while
// 2024-03-05 08:30:00 is shown in full. A value that is not a date keeps its own text, trimmed.
QString 日期文本(const QVariant& v) {
  if (v.isNull()) return QString();
  const QDateTime t = db::toDateTime(v);
  if (!t.isValid()) return v.toString().trimmed();
  if (t.time() == QTime(0, 0)) return t.date().toString(QStringLiteral("yyyy-MM-dd"));
  return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A value that yields no Money shows as 0.00, so a caller that wants Null left blank has to test
// for it first, as 已开票据 does.
QString 金额文本(const QVariant& v) {
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"#0.00") : QStringLiteral("0.00");
}

QString 数量文本(const QVariant& v) {
  const std::optional<Money> m = Money::fromDb(v, 6);
  return m ? m->format(u"0.######") : QStringLiteral("0");
}

std::optional<std::vector<IssuedBill>> 已开票据(const QString& contractNo, const QString& deptCode,
                                                db::DbError* error) {
  const db::Dialect d = db::dialect();
  // DISTINCT keeps a bill from appearing once per payment record: three records of the contract
  // with the same bill and book numbers still join to one row.
  db::Query q(
      QStringLiteral(
          "SELECT 票据.入库单编号, 票据.票据编号, 票据.开票日期, 票据.付款人, 票据.金额, 票据.税额, "
          "票据.税号, 票据.账号, 票据.地址, 票据.开票人, 票据.收款人, 票据.收款日期 FROM 票据 INNER JOIN "
          "(SELECT DISTINCT 合同收款记录.票据编号, 合同收款记录.入库单编号 FROM 合同收款记录 INNER JOIN "
          "合同收款计划表 ON 合同收款记录.合同收款计划ID = 合同收款计划表.ID WHERE 合同收款计划表.合同编号 = ?) HP "
          "ON 票据.入库单编号 = HP.入库单编号 AND 票据.票据编号 = HP.票据编号 "
          "WHERE 票据.开票部门编号 = ? AND 票据.开票日期 IS NOT NULL ORDER BY 票据.开票日期, ") +
      d.binaryOrder(QStringLiteral("票据.票据编号")));
  // Bound in the order of the question marks: the contract number belongs to the inner SELECT,
  // which comes before the department test.
  q.bind(contractNo).bind(deptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<IssuedBill> bills;
  while (q.next()) {
    IssuedBill b;
    b.入库单编号 = nullAsEmpty(q.value(0));
    b.票据编号 = nullAsEmpty(q.value(1));
    b.开票日期 = 日期文本(q.value(2));
    // Kept as a date beside the text, in the type that 收款日期可接受 compares.
    b.issueDate = db::toDate(q.value(2));
    b.付款人 = nullAsEmpty(q.value(3));
    b.金额 = q.value(4).isNull() ? QString() : 金额文本(q.value(4));
    b.税额 = q.value(5).isNull() ? QString() : 金额文本(q.value(5));
    b.税号 = nullAsEmpty(q.value(6));
    b.账号 = nullAsEmpty(q.value(7));
    b.地址 = nullAsEmpty(q.value(8));
    b.开票人 = nullAsEmpty(q.value(9));
    b.收款人 = nullAsEmpty(q.value(10));
    b.收款日期 = 日期文本(q.value(11));
    bills.push_back(std::move(b));
  }
  return bills;
}

std::optional<std::vector<BillLine>> 票据明细(const QString& book, const QString& number, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT ID, 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 科目代号 FROM 票据开票数据 "
                     "WHERE 票据编号 = ? AND 入库单编号 = ? ORDER BY ID"));
  // The number goes first, against the parameter order, because the statement tests 票据编号 first;
  // swapped, the two texts would still bind but look for the wrong bill.
  q.bind(number).bind(book);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<BillLine> lines;
  while (q.next()) {
    BillLine l;
    l.ID = nullAsEmpty(q.value(0));
    l.项目 = nullAsEmpty(q.value(1));
    l.摘要 = nullAsEmpty(q.value(2));
    l.单位 = nullAsEmpty(q.value(3));
    l.数量 = 数量文本(q.value(4));
    l.单价 = 金额文本(q.value(5));
    l.金额 = 金额文本(q.value(6));
    l.税率 = 金额文本(q.value(7));
    l.税额 = 金额文本(q.value(8));
    l.科目代号 = nullAsEmpty(q.value(9));
    lines.push_back(std::move(l));
  }
  return lines;
}

std::optional<std::vector<PaymentMethod>> 收款方式(db::DbError* error) {
  db::Query q(QStringLiteral("SELECT id, 收款方式 FROM 收款方式列表 ORDER BY id"));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<PaymentMethod> methods;
  while (q.next()) methods.push_back({nullAsEmpty(q.value(1)), q.value(0).toLongLong()});
  return methods;
}

std::optional<QStringList> 收款人员(const QString& deptCode, db::DbError* error) {
  // Without DISTINCT, someone with two posts in the department is listed twice, at the place of
  // each post code.
  db::Query q(
      QStringLiteral("SELECT 员工档案.姓名 FROM 岗位信息new INNER JOIN 员工档案 ON 岗位信息new.工号 = 员工档案.工号 "
                     "WHERE 岗位信息new.职能部门代号 = ? ORDER BY 岗位信息new.岗位代号"));
  q.bind(deptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QStringList names;
  while (q.next()) names << nullAsEmpty(q.value(0));
  return names;
}

ConfirmResult 确认收款(const QString& book, const QString& number, const QDate& date, const QString& receiver,
                       const QString& method, db::DbError* error, bool* foundAfterLoss) {
  const QVariant day = db::dialect().dateParam(date);
  // Covers both updates, so the payment records and the bill get the receipt date together or not
  // at all; each return before the commit gives up both.
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return ConfirmResult::Failed;
  }
  db::Query records(QStringLiteral("UPDATE 合同收款记录 SET 收款日期 = ? WHERE 入库单编号 = ? AND 票据编号 = ?"));
  records.bind(day).bind(book).bind(number);
  if (!records.exec()) {
    if (error) *error = records.error();
    return ConfirmResult::Failed;
  }
  // The test for an empty receipt date is part of the UPDATE itself, so a bill confirmed since the
  // caller last read it matches no row and keeps its first date, receiver and method.
  db::Query bill(QStringLiteral("UPDATE 票据 SET 收款日期 = ?, 收款人 = ?, 收款方式 = ? "
                                "WHERE 入库单编号 = ? AND 票据编号 = ? AND ") +
                 kUnconfirmed);
  bill.bind(day).bind(db::textOrNull(receiver)).bind(db::textOrNull(method)).bind(book).bind(number);
  if (!bill.exec()) {
    if (error) *error = bill.error();
    return ConfirmResult::Failed;
  }
  // No row matches when the bill already has a receipt date or does not exist. Leaving here also
  // undoes the date just written to 合同收款记录, and `error` stays untouched.
  if (bill.rowsAffected() == 0) return ConfirmResult::AlreadyConfirmed;  // rolled back
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return ConfirmResult::Failed;
  }
  // Written only on success, so the caller must give it a starting value.
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return ConfirmResult::Confirmed;
}

}  // namespace BillQueryDb
