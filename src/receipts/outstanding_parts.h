#pragma once
// Shared by the files of the record of documents that are out; not for other code.
#include <QJsonObject>

#include "core/code_name.h"
#include "core/receipt_rules.h"
#include "receipts/outstanding.h"

namespace Outstanding {

QJsonObject docJson(const Doc& doc);
std::optional<Doc> docOf(const QJsonObject& o);
std::optional<Doc> legacyDocOf(const QJsonObject& o);
QString docText(const Doc& doc);
std::optional<Doc> docOfText(const QString& text);

using DatabaseIdentity::certainlyHere;
using DatabaseIdentity::connectionKey;

// The private file.
namespace File {
// The entries of this database; nullopt (and why) when the file cannot be trusted. `kept` gets
// those about this database that are not certainly its own: of its identity at another place
// or through another connection, or of an identity it had before it was declared a copy.
// Each document carries what its entry is bound to (database, place, connection).
std::optional<std::vector<Doc>> list(QString* why, std::vector<Doc>* kept = nullptr);
bool add(const Doc& doc, QString* why);
// Replaces the entry of the same document (by kind and number, or invoice) with `doc`: among
// the entries bound as `doc` is, or this database's when it is bound to none.
bool replace(const Doc& doc, QString* why);
bool remove(const Doc& doc, QString* why);
// A kept entry ended from this database: it stays on the desk for the database it was sent for,
// and is neither listed nor held here.
bool endHere(const Doc& doc, QString* why);
// Binds the entry of `doc` to this database as the desk reaches it now, so that the next
// listing moves it into the table.
bool rebind(const Doc& doc, QString* why);
}  // namespace File

// The same document: the same VAT number of the office, the same invoice, or (a request, which
// has no number) the same moment and instalments.
bool sameDoc(const Doc& a, const Doc& b);

// The open row of the table that holds any instalment of `doc` (its own row aside) into `heldBy`,
// read on `conn`; false with `error` on a failure.
bool openRowHolding(const Doc& doc, std::optional<Doc>* heldBy, db::DbError* error, QSqlDatabase conn);

}  // namespace Outstanding
