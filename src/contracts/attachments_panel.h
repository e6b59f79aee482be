#pragma once
#include <QString>
#include <QVariant>
#include <optional>

#include "db/connection.h"

// The statements of the record editor's attachment frame, on 合同信息附件.
namespace ContractAttachments {

// Stores the file as a new attachment of the contract under `name`; the new row's ID, or
// nullopt with the reason (the file unreadable, the insert refused).
std::optional<qint64> add(qint64 contractId, const QString& name, const QString& path, db::DbError* error);

struct Stored {
  QString name;
  QVariant bytes;  // Null when the row holds no file
};
// The attachment of that ID: nullopt on failure (error set) or when there is no such row
// (error empty).
std::optional<Stored> read(qint64 id, db::DbError* error);

// Deletes the attachment of that ID (of that contract, when the contract's id is known).
bool remove(qint64 id, std::optional<qint64> contractId, db::DbError* error);

// Where opened attachments are copied: a folder of the user's cache folder that only the user
// can enter (see PrivateFiles).
QString copyRoot();
// The folder for the opened copy of attachment `id`: one per attachment inside copyRoot(), so
// that two files of one name never overwrite each other. Created when missing; empty and the
// reason when it cannot be made, or is not private.
QString copyFolder(qint64 id, QString* reason);
// Removes the copies opened more than a day ago (at start).
void removeOldCopies();

}  // namespace ContractAttachments
