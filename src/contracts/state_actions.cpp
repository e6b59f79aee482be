/*
 * Moves a contract to a new state with one conditional UPDATE, so that checking the old state and
 * writing the new one cannot be separated. The public actions assemble columns and values; update
 * adds the key, runs the statement and turns the affected-row count into the outcome. Columns and
 * values are matched by position, so both lists must grow in the same order.
 */
#include "contracts/state_actions.h"

#include <QStringList>
#include <QVariantList>

#include "contracts/contract_record.h"

namespace StateActions {
namespace {

// Qt distinguishes a null QString from an empty one, and its SQL drivers bind the null one as
// NULL.
QString nonNullText(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// One keyed UPDATE: the assignments, then the key, the shown state and any further condition.
Result update(const Target& t, const QStringList& columns, QVariantList values, const QString& condition = {}) {
  QStringList assignments;
  for (const QString& c : columns) assignments << c + QStringLiteral(" = ?");
  QString sql = QStringLiteral("UPDATE 合同信息 SET ") + assignments.join(QStringLiteral(", ")) +
                QStringLiteral(" WHERE 合同编号 = ?");
  // From here the values follow the order in which the WHERE text grows.
  values << t.number;
  if (t.id) {
    sql += QStringLiteral(" AND id = ?");
    values << *t.id;
  }
  if (t.state) {
    sql += QStringLiteral(" AND 合同状态 = ?");
    values << *t.state;
  } else {
    // In SQL an = comparison with NULL is never true, so a Null state needs its own test and binds
    // no value.
    sql += QStringLiteral(" AND 合同状态 IS NULL");
  }
  // The condition is appended without values, so it must not hold a placeholder.
  sql += condition;
  Result r;
  int touched = 0;
  // On failure the outcome keeps its initial value, Failed.
  if (!db::exec(sql, values, &r.error, &touched)) return r;
  // The cause is not told apart: for sign, a flow that has not passed also ends as Changed.
  r.outcome = touched == 0 ? Outcome::Changed : Outcome::Done;
  return r;
}

}  // namespace

QString stateAfterSign(bool takesEffect) { return takesEffect ? ContractState::履行中 : ContractState::签约完成; }

Result sign(const Target& t, const QDate& date, const QString& counterSignatory, const QString& ownSignatory,
            bool takesEffect) {
  const db::Dialect d = db::dialect();
  QStringList columns{ContractCol::合同签订日期};
  QVariantList values{d.dateParam(date)};
  if (takesEffect) {
    columns << ContractCol::合同生效日期;
    values << d.dateParam(date);
  }
  columns << ContractCol::合同状态 << ContractCol::对方签约人 << ContractCol::签约人;
  values << stateAfterSign(takesEffect) << nonNullText(counterSignatory) << nonNullText(ownSignatory);
  return update(t, columns, values, QStringLiteral(" AND 流转通过 = 1"));
}

Result takeEffect(const Target& t, const QDate& date) {
  return update(t, {ContractCol::合同生效日期, ContractCol::合同状态},
                {db::dialect().dateParam(date), ContractState::履行中});
}

Result terminate(const Target& t, const QDate& date, const QString& reason) {
  return update(t, {ContractCol::合同中止日期, ContractCol::合同状态, ContractCol::中止原因},
                {db::dialect().dateParam(date), ContractState::已中止, db::textOrNull(reason)});
}

Result voidContract(const Target& t, const QDate& today) {
  return update(t, {ContractCol::作废日期, ContractCol::合同状态},
                {db::dialect().dateParam(today), ContractState::已作废});
}

QString signQuestion(const QString& counterSignatory, const QString& ownSignatory) {
  return QStringLiteral("请核对：\n\n对方签字人（代表）为 ") + counterSignatory +
         QStringLiteral("\n本方签字人（代表）为 ") + ownSignatory + QStringLiteral("\n\n 是否继续？");
}

QString changedMessage(const QString& number) {
  return QStringLiteral("合同编号为 ") + number +
         QStringLiteral(" 的合同已被其他用户修改或已不存在，本次操作没有完成，请查看合同的当前状态");
}

}  // namespace StateActions
