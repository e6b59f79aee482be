#include "db/demo_parts.h"

namespace db::demo {

bool billsVat(DbError*) { return true; }

}  // namespace db::demo
