/*
 * Carries the verdict and attachments of finished office documents over to the contracts waiting
 * for them. A pass first takes the lock row through the database, so clients do not run it side by
 * side, then reads the finished documents grouped by contract. Each contract gets a transaction of
 * its own: the attachments of its documents are copied, then the contract row is closed with the
 * last document's verdict. The first failure stops the pass, but contracts committed before it
 * keep their result. Once taken, the lock is given back whether the pass succeeded or not.
 */
#include "shell/oa_handback.h"

#include <map>
#include <vector>

#include "common/file_names.h"
#include "platform/wait_cursor.h"

namespace OaHandback {
namespace {

struct Document {
  qint64 id = 0;
  QVariant endDate;
  bool approved = false;
};

// Every finished document of every waiting contract, by contract; a contract's documents in the
// order of their ids, so that the latest decides.
std::optional<std::map<qint64, std::vector<Document>>> finishedDocuments(db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT x.UniqueID, x.结束日期, x.是否同意, c.id FROM XZ文件记录 x "
                     "INNER JOIN 合同信息 c ON x.对应合同编号 = c.合同编号 "
                     "WHERE c.流转结束日期 IS NULL AND c.行政审批编号 IS NOT NULL AND x.结束日期 IS NOT NULL "
                     "ORDER BY c.id, x.UniqueID"));
  if (!q.exec()) {
    *error = q.error();
    return std::nullopt;
  }
  // The inner join yields a contract only together with a document, so no list in this map is
  // empty; handBack relies on that when it takes the last element.
  std::map<qint64, std::vector<Document>> byContract;
  while (q.next()) {
    // A Null verdict on a finished document counts as not approved, the same as 0.
    const QVariant verdict = q.value(2);
    byContract[q.value(3).toLongLong()].push_back(
        {q.value(0).toLongLong(), q.value(1), !verdict.isNull() && verdict.toInt() != 0});
  }
  return byContract;
}

// Returning before the commit leaves the contract waiting, so a later pass picks it up again.
// Attachments of all its documents are copied, though only the last one decides the verdict.
bool handBack(qint64 contractId, const std::vector<Document>& documents, db::DbError* error) {
  db::Transaction t;
  if (!t.ok()) {
    *error = t.error();
    return false;
  }
  for (const Document& d : documents)
    if (!处理附件(d.id, contractId, error)) return false;
  const Document& decisive = documents.back();
  int touched = 0;
  // Repeats the Null test of the reading query, because the contract may have been closed between
  // that read and this write; `touched` tells the two cases apart.
  if (!db::exec(QStringLiteral("UPDATE 合同信息 SET 流转结束日期 = ?, 流转通过 = ?, 合同状态 = ? "
                               "WHERE id = ? AND 流转结束日期 IS NULL"),
                {db::dialect().dateParam(db::toDate(decisive.endDate)), decisive.approved ? 1 : 0,
                 decisive.approved ? QStringLiteral("审批通过") : QStringLiteral("审批未通过"), contractId},
                error, &touched))
    return false;
  // another client handed it back in the meantime: its copy of the attachments stands
  if (touched == 0) return true;
  if (!t.commit()) {
    *error = t.error();
    return false;
  }
  return true;
}

}  // namespace

Lock takeLock(const QSqlDatabase& connection, db::DbError* error) {
  const db::Dialect d = db::dialect();
  // With a limit of 10 minutes, a row at "1" stamped 4 minutes ago matches nothing and one stamped
  // 11 minutes ago is taken over. Test and change are one statement, so two clients cannot both
  // find the lock free. The times come from the database's clock expressions, not from the client.
  db::Query take(QStringLiteral("UPDATE 合同同步锁 SET Value = ?, updatedate = ") + d.nowExpr() +
                     QStringLiteral(" WHERE Code = ? AND (Value IS NULL OR Value <> ? OR updatedate IS NULL "
                                    "OR updatedate < ") +
                     d.nowMinusMinutes(kLockMinutes) + QStringLiteral(")"),
                 connection);
  take.bind(QStringLiteral("1")).bind(kLockCode).bind(QStringLiteral("1"));
  if (!take.exec()) {
    *error = take.error();
    return Lock::Failed;
  }
  if (take.rowsAffected() > 0) return Lock::Taken;

  // No row changed means either a missing row or a lock in force. The insert settles the first
  // case; if it fails, the count below separates Held from a real error, which is reported with
  // the insert's own message.
  db::Query insert(QStringLiteral("INSERT INTO 合同同步锁 (Code, Value, updatedate) VALUES (?, ?, ") + d.nowExpr() +
                       QStringLiteral(")"),
                   connection);
  insert.bind(kLockCode).bind(QStringLiteral("1"));
  if (insert.exec()) return Lock::Taken;
  // the row exists (or another client has just inserted it): the lock is held
  db::Query exists(QStringLiteral("SELECT COUNT(*) FROM 合同同步锁 WHERE Code = ?"), connection);
  exists.bind(kLockCode);
  if (exists.exec() && exists.next() && exists.value(0).toInt() > 0) return Lock::Held;
  *error = insert.error();
  return Lock::Failed;
}

bool releaseLock(const QSqlDatabase& connection, db::DbError* error) {
  db::Query q(QStringLiteral("UPDATE 合同同步锁 SET Value = ?, updatedate = ") + db::dialect().nowExpr() +
                  QStringLiteral(" WHERE Code = ?"),
              connection);
  q.bind(QStringLiteral("0")).bind(kLockCode);
  if (q.exec()) return true;
  *error = q.error();
  return false;
}

bool 处理附件(qint64 documentId, qint64 contractId, db::DbError* error) {
  db::Query files(
      QStringLiteral("SELECT UniqueID, 附件标题, 扩展名 FROM XZ文件附件 WHERE 行政文件ID = ? ORDER BY UniqueID"));
  files.bind(documentId);
  if (!files.exec()) {
    *error = files.error();
    return false;
  }
  // Names are made safe here, before any insert, so that the duplicate test in the SQL compares
  // the name as it will be stored.
  std::vector<std::pair<qint64, QString>> names;
  while (files.next())
    names.emplace_back(files.value(0).toLongLong(),
                       FileNames::safeBaseName(FileNames::joinOfficeName(files.text(1), files.text(2))));
  files.finish();

  // the bytes go from table to table on the server; a name the contract has is not added again
  const QString text = db::dialect().ddl(QStringLiteral("{STR(255)}"));
  const QString copy = QStringLiteral(
                           "INSERT INTO 合同信息附件 (合同ID, 名称, 附件, 类别) "
                           "SELECT CAST(? AS INTEGER), CAST(? AS %1), a.附件内容, CAST(? AS %1) "
                           "FROM XZ文件附件 a WHERE a.UniqueID = ? AND NOT EXISTS "
                           "(SELECT 1 FROM 合同信息附件 b WHERE b.合同ID = ? AND b.名称 = ?)")
                           .arg(text);
  // Two files of one document that end up with the same name, say ids 7 and 9, give one
  // attachment: 7 is copied first and 9 then finds the name present.
  for (const auto& [fileId, name] : names) {
    if (!db::exec(copy, {contractId, name, QStringLiteral("文件"), fileId, contractId, name}, error)) return false;
  }
  return true;
}

void 行政合同审批同步() {
  db::DbError e;
  switch (takeLock(db::Conn(), &e)) {
    // Another client is doing the pass, so this one leaves silently and must not release a lock it
    // does not own.
    case Lock::Held:
      return;
    case Lock::Failed:
      db::showError(e);
      return;
    case Lock::Taken:
      break;
  }
  bool ok = true;
  {
    const auto documents = finishedDocuments(&e);
    WaitCursor wait;
    ok = documents.has_value();
    if (ok) {
      for (const auto& [contractId, docs] : *documents) {
        if (!handBack(contractId, docs, &e)) {
          ok = false;
          break;
        }
      }
    }
  }
  // The block above has ended, and the wait cursor with it, before a box can open.
  if (!ok) db::showError(e);
  db::DbError releaseError;
  // The release runs after a failed pass too; its own error is shown only when the pass succeeded,
  // so the user sees one box at most.
  if (!releaseLock(db::Conn(), &releaseError) && ok) db::showError(releaseError);
}

}  // namespace OaHandback
