/*
 * Writes no rows and reports success, leaving its argument unused.
 */
#include "db/demo_parts.h"

namespace db::demo {

bool statistics(DbError*) { return true; }

}  // namespace db::demo
