/*
 * Writes the rows of 票据科目转换 one by one and returns false at the first insert that fails, with
 * error handed to each.
 */
#include <QDateTime>

#include "db/demo_parts.h"

namespace db::demo {

// Two invoice subjects mapped to the demo chart's income subjects.
bool billsSubjects(DbError* error) {
  // 600101 and 600102 must be codes that subjectsAndTypes() has inserted into 财务科目.
  const char* const rows[][5] = {
      {"WYF", "物业服务费", "600101", "物业服务收入", ""},
      {"TCF", "停车费", "600102", "停车服务收入", "按月收取"},
  };
  for (const auto& r : rows)
    if (!exec(QStringLiteral(
                  "INSERT INTO 票据科目转换 (发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注, CzyDH, "
                  "updatedate) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), QString::fromUtf8(r[3]),
               QString::fromUtf8(r[4]), QStringLiteral("0001"), dialect().dateTimeParam(QDateTime::currentDateTime())},
              error))
      return false;
  return true;
}

}  // namespace db::demo
