#include "db/demo_parts.h"

namespace db::demo {

bool payments(DbError*) { return true; }

}  // namespace db::demo
