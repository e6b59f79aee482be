#include "db/demo_parts.h"

namespace db::demo {

bool bills(DbError*) { return true; }

}  // namespace db::demo
