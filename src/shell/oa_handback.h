#pragma once
#include <QSqlDatabase>
#include <QString>

#include "db/connection.h"

// The verdicts and attachments of contracts filed as office documents, copied back once the
// document's flow has ended. Clients take turns through the lock row "合同同步" of 合同同步锁, a
// table of Pactora's own: the suite's SystemSetup keeps its columns.
namespace OaHandback {

inline const QString kLockCode = QStringLiteral("合同同步");
// A lock older than this was left behind by a client that stopped during its pass.
constexpr int kLockMinutes = 10;

enum class Lock { Taken, Held, Failed };
// One conditional statement takes the lock (the row is inserted when missing): free ("0",
// Null), or held for longer than kLockMinutes.
Lock takeLock(const QSqlDatabase& connection, db::DbError* error);
bool releaseLock(const QSqlDatabase& connection, db::DbError* error);

// Copies the attachments of office document `documentId` to contract `contractId`, each under
// its safe name, skipping names the contract already has. Part of the caller's transaction.
bool 处理附件(qint64 documentId, qint64 contractId, db::DbError* error);

// The whole hand-back: lock, every finished document of a waiting contract, unlock. Each
// contract's attachments and verdict are written together or not at all; a failure ends the
// pass with the error box and frees the lock.
void 行政合同审批同步();

}  // namespace OaHandback
