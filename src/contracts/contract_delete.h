#pragma once
#include <QString>

#include "db/connection.h"

// Deleting a contract, the one rule of the contract list and the record editor: only a contract
// never submitted, with no flow ended and not passed, goes (the condition is part of the DELETE,
// so another client's submission meanwhile keeps it), and it goes with every row that belongs to
// it: both plan tables, the milestones, the attachments and the unit rows, in one transaction.
// A later contract given the freed number owns nothing of it.

enum class DeleteOutcome { Deleted, Refused, Missing, Failed };

// The contract with this id; with `number` set, only while the row still holds that number.
DeleteOutcome deleteUnsubmittedContract(qint64 id, db::DbError* error = nullptr, const QString& number = QString());
