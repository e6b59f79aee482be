#pragma once
#include "db/connection.h"

namespace db {
// Fills an empty schema on Conn with the demo company (one transaction).
bool fillDemoData(DbError* error = nullptr);
}  // namespace db
