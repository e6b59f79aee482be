#pragma once
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "db/connection.h"

// The row locks that keep money off rows another client is deleting or changing. A save that
// books against instalments, and every delete of instalments or contracts, locks the rows it
// reads before it reads them again, inside its own transaction: one waits for the other, then
// sees what the other committed. A row is locked by an UPDATE that changes nothing, held to the
// end of the transaction (on SQLite the IMMEDIATE transaction holds the whole database already).
//
// Every writer takes them in one order, instalments by ID first, then the contract, so that two
// writers never wait for each other.
namespace RowLocks {

// The instalments of a plan table (合同收款计划表, 合同付款计划表), in ID order; the IDs that
// still exist. nullopt on a database error.
std::optional<std::vector<qint64>> instalments(const QString& table, std::vector<qint64> ids, const QSqlDatabase& conn,
                                               db::DbError* error);
// Every instalment of the contract in that plan table, in ID order, and their IDs.
std::optional<std::vector<qint64>> planOf(const QString& table, const QString& contractNo, const QSqlDatabase& conn,
                                          db::DbError* error);
// The contract row of this number: whether it is there.
std::optional<bool> contract(const QString& number, const QSqlDatabase& conn, db::DbError* error);

// Runs once a save or a delete holds its row locks, before it writes (tests hold a client there).
// Empty in the program.
inline std::function<void(QSqlDatabase conn)> heldHook;
inline void held(const QSqlDatabase& conn) {
  if (heldHook) heldHook(conn);
}

}  // namespace RowLocks
