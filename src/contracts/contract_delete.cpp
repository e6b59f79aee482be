#include "contracts/contract_delete.h"

#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

namespace {

// Receipt and payment records of the contract's instalments, and its bills; nullopt on error.
std::optional<BookedMoney> bookedOn(const QString& number, db::DbError* error) {
  db::Query q(QStringLiteral(
      "SELECT (SELECT COUNT(*) FROM 合同收款记录 r JOIN 合同收款计划表 p ON p.ID = r.合同收款计划ID WHERE p.合同编号 = "
      "?), "
      "(SELECT COUNT(*) FROM 合同付款记录 r JOIN 合同付款计划表 p ON p.ID = r.合同付款计划ID WHERE p.合同编号 = ?), "
      "(SELECT COUNT(*) FROM 票据 WHERE 合同编号 = ?)"));
  q.bind(number).bind(number).bind(number);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return BookedMoney{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
}

}  // namespace

QString bookedMessage(const QString& number, const BookedMoney& b) {
  QStringList what;
  if (b.receipts > 0) what << QStringLiteral("收款记录 %1 笔").arg(b.receipts);
  if (b.payments > 0) what << QStringLiteral("付款记录 %1 笔").arg(b.payments);
  if (b.bills > 0) what << QStringLiteral("票据 %1 张").arg(b.bills);
  return QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已有") + what.join(QStringLiteral("、")) +
         QStringLiteral("，不能删除！");
}

DeleteOutcome deleteUnsubmittedContract(qint64 id, db::DbError* error, const QString& expectedNumber,
                                        BookedMoney* booked) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return DeleteOutcome::Failed;
  }
  db::Query read(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE id = ?"));
  read.bind(id);
  if (!read.exec()) {
    if (error) *error = read.error();
    return DeleteOutcome::Failed;
  }
  if (!read.next()) return DeleteOutcome::Missing;
  const QString number = read.text(0);
  if (!expectedNumber.isNull() && number != expectedNumber) return DeleteOutcome::Missing;
  const std::optional<BookedMoney> money = bookedOn(number, error);
  if (!money) return DeleteOutcome::Failed;
  int deleted = 0;
  db::DbError e;
  // the check travels with the DELETE: another client may have submitted it meanwhile
  if (!db::exec(QStringLiteral("DELETE FROM 合同信息 WHERE id = ? AND 合同编号 = ? AND 提交日期 IS NULL "
                               "AND 流转结束日期 IS NULL AND (流转通过 IS NULL OR 流转通过 = 0)"),
                {id, number}, &e, &deleted)) {
    if (error) *error = e;
    return DeleteOutcome::Failed;
  }
  if (deleted == 0) return DeleteOutcome::Refused;
  if (money->any()) {
    // the rows it owns would stay pointing at nothing; the transaction rolls the DELETE back
    if (booked) *booked = *money;
    return DeleteOutcome::Booked;
  }
  // a later contract that takes the same number must not inherit these rows
  const std::pair<const char*, QVariant> dependents[] = {
      {"DELETE FROM 合同收款计划表 WHERE 合同编号 = ?", number},
      {"DELETE FROM 合同付款计划表 WHERE 合同编号 = ?", number},
      {"DELETE FROM 合同履行计划表 WHERE 合同编号 = ?", number},
      {"DELETE FROM 合同信息附件 WHERE 合同ID = ?", id},
      {"DELETE FROM 合同单元信息 WHERE 合同ID = ?", id},
  };
  for (const auto& [sql, key] : dependents) {
    if (!db::exec(QString::fromUtf8(sql), {key}, &e)) {
      if (error) *error = e;
      return DeleteOutcome::Failed;
    }
  }
  if (!t.commit()) {
    if (error) *error = t.error();
    return DeleteOutcome::Failed;
  }
  return DeleteOutcome::Deleted;
}
