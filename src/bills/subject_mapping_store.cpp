/*
 * Runs the SQL for the table 票据科目转换: listing, looking up, inserting, rewriting and deleting
 * mappings, with codes and texts bound as parameters rather than pasted in. The full-row reads
 * share one column list and one row reader, so a row arrives in the field order of Mapping.
 * Failures come back as a false or empty result.
 */
#include "bills/subject_mapping_store.h"

#include <QDateTime>

namespace SubjectMappingStore {

namespace {
Mapping read(const db::Query& q) { return {q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)}; }
// read() takes these columns by position and insert() binds its first five values in the same
// order, so the three must change together.
const QString kColumns = QStringLiteral("发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注");
}  // namespace

bool list(std::vector<Mapping>* rows, db::DbError* error) {
  const db::Dialect d = db::dialect();
  // Length sorts ahead of the code itself, so 2 comes before 10, which plain text order would
  // reverse.
  db::Query q(
      QStringLiteral("SELECT %1 FROM 票据科目转换 ORDER BY %2, %3")
          .arg(kColumns, d.length(QStringLiteral("发票科目代号")), d.binaryOrder(QStringLiteral("发票科目代号"))));
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  // Cleared only once the query has run, so a failed load leaves the caller's rows as they were.
  rows->clear();
  while (q.next()) rows->push_back(read(q));
  return true;
}

std::optional<Mapping> find(const QString& code, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT %1 FROM 票据科目转换 WHERE 发票科目代号 = ?").arg(kColumns));
  q.bind(code);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return std::nullopt;
  return read(q);
}

bool exists(const QString& code, bool* found, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT COUNT(*) FROM 票据科目转换 WHERE 发票科目代号 = ?"));
  q.bind(code);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  *found = q.next() && q.value(0).toInt() > 0;
  return true;
}

bool insert(const Mapping& m, const QString& userCode, db::DbError* error) {
  return db::exec(
      QStringLiteral("INSERT INTO 票据科目转换 (%1, CzyDH, updatedate) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(kColumns),
      {m.发票科目代号, m.发票科目名称, m.会计科目代号, m.会计科目名称, m.备注, userCode,
       db::dialect().dateTimeParam(QDateTime::currentDateTime())},
      error);
}

bool update(const QString& code, const Mapping& m, const QString& userCode, int* changed, db::DbError* error) {
  // The old code is bound last for the WHERE, apart from the new one in m, which lets an edit
  // change the code itself.
  return db::exec(QStringLiteral("UPDATE 票据科目转换 SET 发票科目代号 = ?, 发票科目名称 = ?, 会计科目代号 = ?, "
                                 "会计科目名称 = ?, 备注 = ?, CzyDH = ?, updatedate = ? WHERE 发票科目代号 = ?"),
                  {m.发票科目代号, m.发票科目名称, m.会计科目代号, m.会计科目名称, m.备注, userCode,
                   db::dialect().dateTimeParam(QDateTime::currentDateTime()), code},
                  error, changed);
}

bool remove(const QString& code, int* changed, db::DbError* error) {
  return db::exec(QStringLiteral("DELETE FROM 票据科目转换 WHERE 发票科目代号 = ?"), {code}, error, changed);
}

}  // namespace SubjectMappingStore
