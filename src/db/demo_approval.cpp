#include "db/demo_parts.h"

namespace db::demo {

bool approval(DbError*) { return true; }

}  // namespace db::demo
