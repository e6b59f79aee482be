#include "db/demo_parts.h"

namespace db::demo {

bool schedules(DbError*) { return true; }

}  // namespace db::demo
