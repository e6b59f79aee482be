/*
 * Queries account subjects and arranges their rows into a forest. One query picks subjects by
 * budget scheme or by flag, the other reads the chart; both go through one row reader, which gives
 * no value on a database error. The tree step runs no query: it puts each listed subject's missing
 * ancestors in front of it and hands the rows to SubjectTree::build.
 */
#include "payments/budget_subject_tree.h"

#include <QHash>
#include <QSet>

namespace BudgetSubjects {

namespace {
std::optional<std::vector<SubjectTree::Row>> rowsOf(db::Query& q, db::DbError* error) {
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // Columns are read by position, so every SELECT passed in must give code, name and parent code
  // in that order.
  std::vector<SubjectTree::Row> out;
  while (q.next()) out.push_back({q.text(0), q.text(1), q.text(2)});
  return out;
}
}  // namespace

std::optional<std::vector<SubjectTree::Row>> listed(const Filter& f, db::DbError* error) {
  const db::Dialect d = db::dialect();
  const QString select = QStringLiteral("SELECT s.科目代号, s.科目名称, s.上级科目代号 FROM 财务科目 s ");
  const QString order = QStringLiteral(" ORDER BY ") + d.binaryOrder(QStringLiteral("s.科目代号"));
  if (f.type == QStringLiteral("预算")) {
    db::Query q(
        select +
        QStringLiteral("JOIN 预算体系明细表 m ON s.科目代号 = m.明细科目代号 "
                       "JOIN 科目类别对应科目 k ON k.科目代号 = s.科目代号 "
                       "JOIN 预算体系索引 i ON m.体系ID = i.ID "
                       "JOIN 职能部门new d ON d.职能部门类别代号 = i.部门类别代号 "
                       "WHERE d.职能部门编号 = ? AND i.起始日期 <= ? AND (i.终止日期 IS NULL OR i.终止日期 > ?) "
                       "AND s.预算 = 1 AND k.类别 = ?") +
        order);
    // One moment is bound to both ends of the scheme's period: the start is inclusive, the end
    // exclusive, and a null end never expires.
    const QVariant now = d.dateTimeParam(f.now);
    q.bind(f.deptCode).bind(now).bind(now).bind(f.category);
    return rowsOf(q, error);
  }
  // The flag becomes a column name, which cannot be a bound parameter, so it is taken from these
  // literals and not from the filter's text.
  QString flag;
  if (f.type == QStringLiteral("非预算"))
    flag = QStringLiteral("非预算");
  else if (f.type == QStringLiteral("其他"))
    flag = QStringLiteral("其他");
  else
    return std::vector<SubjectTree::Row>{};
  db::Query q(select + QStringLiteral("JOIN 科目类别对应科目 k ON k.科目代号 = s.科目代号 WHERE s.") + flag +
              QStringLiteral(" = 1 AND k.类别 = ?") + order);
  q.bind(f.category);
  return rowsOf(q, error);
}

std::optional<std::vector<SubjectTree::Row>> chart(db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目"));
  return rowsOf(q, error);
}

SubjectTree::Forest 预算科目树加载(const std::vector<SubjectTree::Row>& listed,
                                   const std::vector<SubjectTree::Row>& chart) {
  // Holds pointers into `chart`, valid only while that vector is unchanged; for a repeated code
  // the first row wins.
  QHash<QString, const SubjectTree::Row*> byCode;
  for (const SubjectTree::Row& r : chart)
    if (!byCode.contains(r.code)) byCode.insert(r.code, &r);
  std::vector<SubjectTree::Row> rows;
  QSet<QString> present;
  for (const SubjectTree::Row& r : listed) {
    // The joins can return a subject twice, and a listed subject may already be here as another's
    // ancestor.
    if (present.contains(r.code)) continue;
    // AddShangJi: the missing ancestors, top first, then the subject
    std::vector<const SubjectTree::Row*> chain;
    QSet<QString> seen{r.code};
    QString up = r.parent;
    while (!up.isEmpty() && !present.contains(up) && !seen.contains(up)) {
      const auto it = byCode.constFind(up);
      if (it == byCode.constEnd()) break;
      seen.insert(up);
      chain.push_back(*it);
      up = (*it)->parent;
    }
    // The walk went upwards, so it is replayed backwards: if only A11 is listed, under A1 under A,
    // the chain is A1, A and the rows become A, A1, A11.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      rows.push_back(**it);
      present.insert((*it)->code);
    }
    rows.push_back(r);
    present.insert(r.code);
  }
  return SubjectTree::build(rows);
}

}  // namespace BudgetSubjects
