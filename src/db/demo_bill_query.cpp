/*
 * Adds no demo data and reports success, leaving the error untouched.
 */
#include "db/demo_parts.h"

namespace db::demo {

bool billQuery(DbError*) { return true; }

}  // namespace db::demo
