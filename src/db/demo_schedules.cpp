#include "db/demo_parts.h"

namespace db::demo {

namespace {

// Days ahead of the demo posts' reminders: the general manager looks a quarter ahead, the
// others two months.
bool reminderDays(DbError* error) {
  const struct {
    const char* dept;
    const char* post;
    int days;
  } rows[] = {{"0101", "101", 90}, {"02", "201", 60}, {"0201", "211", 60}, {"0102", "102", 30}};
  for (const auto& r : rows)
    if (!exec(QStringLiteral("UPDATE 合同提醒设置 SET 提前天数 = ? WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"),
              {r.days, QStringLiteral("普通合同"), QString::fromUtf8(r.dept), QString::fromUtf8(r.post)}, error))
      return false;
  return true;
}

}  // namespace

bool schedules(DbError* error) { return reminderDays(error); }

}  // namespace db::demo
