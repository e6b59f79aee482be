#include "db/demo_parts.h"

namespace db::demo {

bool billsSubjects(DbError*) { return true; }

}  // namespace db::demo
