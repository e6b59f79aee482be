#pragma once
#include <QSqlDatabase>
#include <QString>

#include "db/connection.h"

// Deleting a contract, the one rule of the contract list and the record editor: only a contract
// never submitted, with no flow ended and not passed, goes (the condition is part of the DELETE,
// so another client's submission meanwhile keeps it), and it goes with every row that belongs to
// it: both plan tables, the milestones, the attachments and the unit rows, in one transaction.
// A later contract given the freed number owns nothing of it. A contract with money booked
// against it (receipt or payment records of its instalments, bills issued for it) stays: those
// rows would point at nothing. Its instalments and its row are locked before the booked money is
// counted (contracts/row_locks.h): a booking that holds them first is seen once it has committed,
// one that comes later finds them gone.

// Refused: submitted or in its flow. Booked: money is booked against it.
enum class DeleteOutcome { Deleted, Refused, Booked, Missing, Failed };

// What is booked against a contract.
struct BookedMoney {
  int receipts = 0, payments = 0, bills = 0;
  bool any() const { return receipts > 0 || payments > 0 || bills > 0; }
};
// "合同编号为 X 的合同已有收款记录 2 笔、票据 1 张，不能删除！" (only what is there is named).
QString bookedMessage(const QString& number, const BookedMoney& booked);

// The contract with this id; with `number` set, only while the row still holds that number.
// On Booked, `booked` says what is there. `foundAfterLoss`: Deleted, and the commit's answer was lost
// and its key then found, which the window tells.
DeleteOutcome deleteUnsubmittedContract(qint64 id, db::DbError* error = nullptr, const QString& number = QString(),
                                        BookedMoney* booked = nullptr, const QSqlDatabase& conn = db::Conn(),
                                        bool* foundAfterLoss = nullptr);
