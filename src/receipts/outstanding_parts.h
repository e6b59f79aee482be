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

// The private file.
namespace File {
// The entries of this database; nullopt (and why) when the file cannot be trusted. `foreign`
// gets those kept for the database this one was copied from, or for its identity elsewhere.
std::optional<std::vector<Doc>> list(QString* why, std::vector<Doc>* foreign = nullptr);
bool add(const Doc& doc, QString* why);
// Replaces the entry of the same document (by kind and number, or invoice) with `doc`.
bool replace(const Doc& doc, QString* why);
bool remove(const Doc& doc, QString* why);
}  // namespace File

// The same document: the same VAT number of the office, the same invoice, or (a request, which
// has no number) the same moment and instalments.
bool sameDoc(const Doc& a, const Doc& b);

}  // namespace Outstanding
