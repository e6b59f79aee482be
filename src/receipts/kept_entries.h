#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "receipts/outstanding.h"

// What a desk keeps in its private file about this database's instalments without being certain
// that it is this database's own: an entry of its identity found at another place or through
// another connection (this database moved or renamed, or a copy of the one it was sent for:
// a database cloned whole cannot tell itself apart), or of an identity it had before it was
// declared a copy. It is never moved here without the user: the desk asks once whether this is
// the same database, and an entry that stays is listed in the receipt window, holds its
// instalments on this desk, and is taken here or ended from there.
namespace KeptEntries {

// Asks, for each place and connection that entries of this database's identity were sent to,
// whether this is that database moved or renamed (the entries are taken, the new place
// recorded) or a copy (they stay for the original, and this database takes an identity of its
// own). Asked once: the answer settles it, and a question whose answer could not be stored is
// not asked again in this run.
void askOnce();

// The box of that question for the entries sent to one place.
QString question(const std::vector<Outstanding::Doc>& docs);
// An entry as a box names it: what it is, its contract, instalments and amount.
QString entryText(const Outstanding::Doc& doc);
// A connection as the settings gave it ("SQLite|/path/x.db|"), in words.
using DatabaseIdentity::whereText;

// The lines of the receipt window for the kept entries of a contract.
QStringList lines(const Outstanding::Listing& listing, const QString& contractNo);
// The refusal of a bill for instalments that a kept entry holds; empty when none does.
QString refusal(const Outstanding::Listing& listing, const std::vector<qint64>& planIds);

// The question of [处理本机记录] for one kept entry: taken here (the user confirms that this is
// the database it was sent for), or ended as handled outside the program, or left.
QString settleQuestion(const Outstanding::Doc& doc);
// What 结束原因 says of a kept entry ended from here.
QString endReason(const Outstanding::Doc& doc);
// [处理本机记录]: the kept entries of the contract, one box each, until one is left.
void settle(const QString& contractNo);

}  // namespace KeptEntries
