#include "db/demo_parts.h"

namespace db::demo {

bool receipts(DbError*) { return true; }

}  // namespace db::demo
