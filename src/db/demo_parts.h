#pragma once
#include "db/connection.h"

// The demo company's rows of the later subsystems, each in its own file (demo_<subsystem>.cpp).
// They run after the organisation and the contracts are written, inside the same transaction,
// and find the rows they build on by their keys (contract numbers, department codes).
namespace db::demo {
bool approval(DbError* error);
bool schedules(DbError* error);
bool receipts(DbError* error);
bool bills(DbError* error);
bool billsVat(DbError* error);
bool billsSubjects(DbError* error);
bool billQuery(DbError* error);
bool payments(DbError* error);
bool paymentsView(DbError* error);
bool statistics(DbError* error);
}  // namespace db::demo
