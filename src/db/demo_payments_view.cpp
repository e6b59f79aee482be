#include "db/demo_parts.h"

namespace db::demo {

bool paymentsView(DbError*) { return true; }

}  // namespace db::demo
