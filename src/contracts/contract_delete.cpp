#include "contracts/contract_delete.h"

#include <QVariant>
#include <utility>

DeleteOutcome deleteUnsubmittedContract(qint64 id, db::DbError* error, const QString& expectedNumber) {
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
