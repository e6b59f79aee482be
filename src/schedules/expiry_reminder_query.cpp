/*
 * Reads and saves one post's reminder setting, and lists or counts the contracts due by a cut-off
 * date. The detail and the count statements are both built on dueBody, so a list and its counts
 * are filtered alike; runStatement binds their values by position and runs them. The cut-off comes
 * from reminderCutoff and is passed in together with a department scope and a category. An absent
 * result from a query means that it failed, with the reason in the error argument if one was
 * given, whereas an empty list is a normal answer.
 */
#include "schedules/expiry_reminder_query.h"

#include <limits>
#include <memory>

#include "contracts/contract_list_query.h"
#include "contracts/contract_record.h"

// There are three outcomes: nullopt when the query failed, the struct's defaults with exists false
// when the post has no row, otherwise the first row by ID. saveReminderSetting looks for its row
// in the same order, so with several matches both work on the same one.
std::optional<ReminderSetting> readReminderSetting(const QString& deptCode, const QString& postCode,
                                                   db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT 提前天数, 启用提醒 FROM 合同提醒设置 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ? "
                     "ORDER BY ID"));
  q.bind(k普通合同).bind(deptCode).bind(postCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  ReminderSetting s;
  if (!q.next()) return s;
  s.exists = true;
  // A null in a stored row does not fall back to the defaults: null days become 0 and a null
  // switch means off, while a post without a row gets 60 and on.
  s.daysAhead = q.value(0).isNull() ? 0 : q.value(0).toInt();
  s.enabled = !q.value(1).isNull() && q.value(1).toInt() != 0;
  return s;
}

// Every return before the commit leaves the change uncommitted. foundAfterLoss is written on
// success alone, so the caller must give it a starting value.
bool saveReminderSetting(const QString& deptCode, const QString& postCode, int daysAhead, bool enabled,
                         db::DbError* error, bool* foundAfterLoss) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return false;
  }
  db::Query find(
      QStringLiteral("SELECT ID FROM 合同提醒设置 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ? ORDER BY ID"));
  find.bind(k普通合同).bind(deptCode).bind(postCode);
  if (!find.exec()) {
    if (error) *error = find.error();
    return false;
  }
  const QVariant id = find.next() ? find.value(0) : QVariant();
  // The ID is copied out first, then the lookup is finished so that it is no longer open when the
  // write runs.
  find.finish();
  bool ok;
  if (id.isValid()) {
    ok = db::exec(
        QStringLiteral("UPDATE 合同提醒设置 SET 提前天数 = ?, 启用提醒 = ?, 部门代号 = ?, 岗位代号 = ?, 类型 = ? "
                       "WHERE ID = ?"),
        {daysAhead, enabled ? 1 : 0, deptCode, postCode, k普通合同, id.toLongLong()}, error);
  } else {
    ok = db::exec(QStringLiteral(
                      "INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES (?, ?, ?, ?, ?)"),
                  {k普通合同, deptCode, postCode, daysAhead, enabled ? 1 : 0}, error);
  }
  if (!ok) return false;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return false;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return true;
}

std::optional<int> daysAheadOfText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  qint64 v = 0;
  for (const QChar ch : text) {
    // Compared with the ASCII digits, so a sign, a space or a full-width digit rejects the whole
    // text.
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
    v = v * 10 + (ch.unicode() - u'0');
    // Checked after each digit, so v cannot grow far enough to overflow the qint64: "2147483647"
    // passes, "2147483648" gives nullopt at its last digit.
    if (v > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return int(v);
}

// Uses the contract list's own filter, so that both reckon the cut-off by one rule.
QDate reminderCutoff(const QDate& today, const QString& daysText) {
  ContractListFilter f;
  f.today = today;
  f.days = daysFromText(daysText);
  return f.cutoff();
}

namespace {

// The body the four queries share, its conditions in their order, and their values.
struct DueBody {
  QString from;
  QString where;
  QVariantList values;
};

// A long department list goes into a temporary table of `lists`, which must outlive the run.
std::optional<DueBody> dueBody(const DeptScope& scope, const QString& category, const QDate& cutoff,
                               db::BoundLists& lists, db::DbError* error) {
  DueBody b;
  // The spaces at both ends matter: the callers join the SELECT list, this text and the WHERE
  // clause without adding any. The inner joins drop a contract whose type or department has no
  // matching row.
  b.from = QStringLiteral(
      " FROM 合同信息 h INNER JOIN 合同类型 t ON h.合同类型 = t.合同类型编号 "
      "INNER JOIN 职能部门new d ON d.职能部门编号 = h.对应部门 ");
  // Placeholders are matched by position, so a condition and its value must be added in the same
  // order: state, department list if the scope is restricted, lease name, category, cut-off.
  QStringList conditions{QStringLiteral("h.合同状态 = ?")};
  b.values << ContractState::履行中;
  if (!scope.unrestricted) {
    db::Statement in;
    if (!lists.in(in, QStringLiteral("d.职能部门编号"), scope.codes)) {
      if (error) *error = lists.error();
      return std::nullopt;
    }
    conditions << in.sql;
    b.values << in.values;
  }
  // a type without a name is no lease
  conditions << QStringLiteral("COALESCE(t.合同类型, '') <> ?") << QStringLiteral("t.合同类别 = ?")
             << QStringLiteral("h.合同终止日期 <= ?");
  // In SQL a null name compared with <> is neither true nor false and would drop the row, hence
  // the COALESCE above.
  b.values << k租赁合同 << category << db::dialect().dateParam(cutoff);
  b.where = QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
  return b;
}

}  // namespace

std::optional<db::Statement> dueContractsStatement(const DeptScope& scope, const QString& category, const QDate& cutoff,
                                                   db::BoundLists& lists, db::DbError* error) {
  const std::optional<DueBody> b = dueBody(scope, category, cutoff, lists, error);
  if (!b) return std::nullopt;
  // Nulls first on every engine
  const QString typeOrder = QStringLiteral("CASE WHEN t.合同类型 IS NULL THEN 0 ELSE 1 END, t.合同类型, h.id");
  // Receipts come grouped by department, which the window needs to merge equal neighbouring cells.
  // The id at the end keeps rows with equal names in a fixed order.
  const QString order =
      category == ContractCategory::收款合同
          ? QStringLiteral(" ORDER BY CASE WHEN d.职能部门名称 IS NULL THEN 0 ELSE 1 END, d.职能部门名称, ") + typeOrder
          : QStringLiteral(" ORDER BY ") + typeOrder;
  return db::Statement{QStringLiteral("SELECT h.id, h.合同编号, h.合同名称, h.对方单位, h.合同终止日期, t.合同类型, "
                                      "d.职能部门编号, d.职能部门名称, h.合同起始日期") +
                           b->from + b->where + order,
                       b->values};
}

// COUNT over the type name skips nulls, so the group of unnamed types counts 0 and HAVING drops
// it. Its contracts still appear in the detail list: two of type A and one without a type name
// give three detail rows but a single count line, A with 2.
std::optional<db::Statement> dueCountsStatement(const DeptScope& scope, const QString& category, const QDate& cutoff,
                                                db::BoundLists& lists, db::DbError* error) {
  const std::optional<DueBody> b = dueBody(scope, category, cutoff, lists, error);
  if (!b) return std::nullopt;
  return db::Statement{QStringLiteral("SELECT t.合同类型, COUNT(t.合同类型) AS 数量") + b->from + b->where +
                           QStringLiteral(" GROUP BY t.合同类型 HAVING COUNT(t.合同类型) > 0 ORDER BY t.合同类型"),
                       b->values};
}

namespace {
std::unique_ptr<db::Query> runStatement(const std::optional<db::Statement>& st, db::DbError* error) {
  // No statement means that its builder failed and has already reported the error.
  if (!st) return nullptr;
  auto q = std::make_unique<db::Query>(st->sql);
  for (const QVariant& v : st->values) q->bind(v);
  if (!q->exec()) {
    if (error) *error = q->error();
    return nullptr;
  }
  return q;
}
}  // namespace

std::optional<std::vector<DueContract>> dueContracts(const DeptScope& scope, const QString& category,
                                                     const QDate& cutoff, db::DbError* error) {
  // Declared before the query, so it is destroyed after it and outlives the reading of the rows.
  db::BoundLists lists;
  const std::unique_ptr<db::Query> q =
      runStatement(dueContractsStatement(scope, category, cutoff, lists, error), error);
  if (!q) return std::nullopt;
  std::vector<DueContract> rows;
  while (q->next()) {
    DueContract c;
    // The positions follow the SELECT list of dueContractsStatement, where the start date stands
    // last.
    c.id = q->value(0).isNull() ? 0 : q->value(0).toLongLong();
    c.number = q->text(1);
    c.name = q->text(2);
    c.counterparty = q->text(3);
    c.end = db::toDate(q->value(4));
    c.typeName = q->text(5);
    c.deptCode = q->text(6);
    c.deptName = q->text(7);
    c.start = db::toDate(q->value(8));
    rows.push_back(std::move(c));
  }
  return rows;
}

std::optional<std::vector<DueCount>> dueCounts(const DeptScope& scope, const QString& category, const QDate& cutoff,
                                               db::DbError* error) {
  db::BoundLists lists;
  const std::unique_ptr<db::Query> q = runStatement(dueCountsStatement(scope, category, cutoff, lists, error), error);
  if (!q) return std::nullopt;
  std::vector<DueCount> rows;
  while (q->next()) rows.push_back(DueCount{q->text(0), q->value(1).toLongLong()});
  return rows;
}
