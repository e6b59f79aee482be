/*
 * Runs the record editor's SQL for one contract row and for the lists shown beside it. Both saving
 * functions take the same path: open a transaction, write through keyedUpdate, fetch the row again
 * through readBack, then commit, and an early return leaves before the commit. update also locks
 * the row and compares it with what the editor loaded before it writes; updateCounterparty does
 * not. The readers that take an error pointer fill it on a failed query and return nullopt, so an
 * empty list from them means no rows.
 */
#include "contracts/record_store.h"

#include "contracts/row_locks.h"

namespace RecordStore {
namespace {

// Two reads of one column of one engine hold the same value.
bool sameStored(const QVariant& a, const QVariant& b) {
  // Null equals only Null. The text comparison below turns both Null and "" into empty text, so
  // without this line a change from Null to "" would go unnoticed.
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  return a.toString() == b.toString();
}

// The placeholders are positional, so the values are bound in the order of the SQL: the
// assignments, the number, then the id. Columns A and B with an id give "SET A = ?, B = ? WHERE
// 合同编号 = ? AND id = ?" and four bound values. `columns` and `values` must have the same length.
// Column names and `condition` enter the SQL as they are, so `condition` must bring its own
// leading " AND" and hold no placeholder.
WriteOutcome keyedUpdate(const QStringList& columns, QVariantList values, const QString& number,
                         std::optional<qint64> id, db::DbError* error, const QString& condition = {},
                         const QSqlDatabase& conn = db::Conn()) {
  QStringList assignments;
  for (const QString& col : columns) assignments << col + QStringLiteral(" = ?");
  QString sql = QStringLiteral("UPDATE 合同信息 SET ") + assignments.join(QStringLiteral(", ")) +
                QStringLiteral(" WHERE 合同编号 = ?");
  values << number;
  if (id) {
    sql += QStringLiteral(" AND id = ?");
    values << *id;
  }
  sql += condition;
  db::Query q(sql, conn);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) {
    if (error) *error = q.error();
    return WriteOutcome::Failed;
  }
  // Missing covers both a row that is not there and one that `condition` excludes; the caller
  // cannot tell them apart.
  return q.rowsAffected() == 0 ? WriteOutcome::Missing : WriteOutcome::Done;
}

// The row of this number (and id) on `conn`: Missing when there is none.
WriteOutcome readBack(const QString& number, std::optional<qint64> id, const QSqlDatabase& conn, ContractRecord* row,
                      db::DbError* error) {
  // A local error lets a failed read be told from an absent row even when the caller passes no
  // error pointer.
  db::DbError e;
  std::optional<ContractRecord> now = readContractByNumber(conn, number, &e);
  if (e.isSet()) {
    if (error) *error = e;
    return WriteOutcome::Failed;
  }
  // The number finds the row and the id confirms it: another row that now carries the same number
  // counts as Missing.
  if (!now || (id && now->id() != *id)) return WriteOutcome::Missing;
  *row = std::move(*now);
  return WriteOutcome::Done;
}

}  // namespace

std::optional<ContractRecord> load(const QString& number, const QString& idTag, db::DbError* error) {
  db::DbError e;
  std::optional<ContractRecord> found = readContractByNumber(number, &e);
  bool idOk = false;
  const qint64 id = idTag.toLongLong(&idOk);
  // The id is tried only when the number found nothing, the read did not fail and the tag is a
  // whole number.
  if (!found && !e.isSet() && idOk) {
    found = readContractById(id, &e);
    // The row of this id counts only if its number is the same apart from outer blanks: " A1" is
    // accepted for "A1", "A2" is dropped.
    if (found && found->number().trimmed() != number.trimmed()) found.reset();
  }
  if (e.isSet()) {
    if (error) *error = e;
    return std::nullopt;
  }
  return found;
}

std::optional<QString> departmentText(const QString& code, db::DbError* error) {
  // a code entered twice in the suite: one name for it, as the list shows
  db::Query q(QStringLiteral("SELECT MIN(职能部门名称) FROM 职能部门new WHERE 职能部门编号 = ?"));
  q.bind(code);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // MIN without GROUP BY returns one row even for an unknown code, so it is the empty name, not a
  // missing row, that makes the code stand alone.
  const QString name = q.next() ? q.text(0) : QString();
  return name.isEmpty() ? code : codeNameText(code, name);
}

WriteOutcome update(const QString& number, std::optional<qint64> id, const ContractNumbering::NewRow& row,
                    const ContractRecord& loaded, ContractRecord* stored, db::DbError* error, const QSqlDatabase& conn,
                    bool* foundAfterLoss) {
  db::Transaction t(conn);
  if (!t.ok()) {
    if (error) *error = t.error();
    return WriteOutcome::Failed;
  }
  // locked, then read again: of two editors that loaded the same row, the second to save finds
  // the first one's change and writes nothing
  const std::optional<bool> there = RowLocks::contract(number, conn, error);
  // No value means the lock itself failed, while false means there is no such contract.
  if (!there) return WriteOutcome::Failed;
  if (!*there) return WriteOutcome::Missing;
  ContractRecord now;
  if (const WriteOutcome r = readBack(number, id, conn, &now, error); r != WriteOutcome::Done) return r;
  // Only the columns about to be written are compared, so another client's change to a different
  // column does not stop this save.
  for (const QString& col : row.columns)
    if (!sameStored(now.value(col), loaded.value(col))) return WriteOutcome::Missing;
  RowLocks::held(conn);
  // the editor saves only a contract it saw unsubmitted: one submitted meanwhile keeps its data
  const WriteOutcome written =
      keyedUpdate(row.columns, row.values, number, id, error, QStringLiteral(" AND 提交日期 IS NULL"), conn);
  if (written != WriteOutcome::Done) return written;
  // Read before the commit, so that `stored` can show exactly this save and a failed read leaves
  // the update uncommitted.
  ContractRecord after;
  if (const WriteOutcome r = readBack(number, id, conn, &after, error); r != WriteOutcome::Done) return r;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return WriteOutcome::Failed;
  }
  // The caller's outputs are set only after the commit, so its record stays as it was on Missing
  // or Failed.
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  if (stored) *stored = std::move(after);
  return WriteOutcome::Done;
}

// updateCounterparty lists its values by position in this order: bank, name, account, tax number.
// A change of order here must be made there too.
const QStringList& counterpartyColumns() {
  static const QStringList columns{ContractCol::对方开户行, ContractCol::对方单位, ContractCol::对方帐号,
                                   ContractCol::对方税号};
  return columns;
}

WriteOutcome updateCounterparty(const QString& number, std::optional<qint64> id, const QString& name,
                                const QString& bank, const QString& account, const QString& taxNumber,
                                db::DbError* error, ContractRecord* stored, bool* foundAfterLoss) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return WriteOutcome::Failed;
  }
  const WriteOutcome written =
      keyedUpdate(counterpartyColumns(),
                  {db::textOrNull(bank), db::textOrNull(name), db::textOrNull(account), db::textOrNull(taxNumber)},
                  number, id, error);
  if (written != WriteOutcome::Done) return written;
  ContractRecord after;
  // keyedUpdate ran on its default db::Conn(), so the read names the same connection in order to
  // see the uncommitted row.
  if (const WriteOutcome r = readBack(number, id, db::Conn(), &after, error); r != WriteOutcome::Done) return r;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return WriteOutcome::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  // Only these four columns are copied, so the other fields of the caller's record keep their
  // values.
  if (stored)
    for (const QString& col : counterpartyColumns()) stored->setValue(col, after.value(col));
  return WriteOutcome::Done;
}

QString typePrefix(const QString& typeName) {
  // The order by code makes the choice stable when several types share a name.
  db::Query q(QStringLiteral("SELECT 字 FROM 合同类型 WHERE 合同类型 = ? ORDER BY 合同类型编号"));
  q.bind(typeName);
  if (!q.exec() || !q.next()) return QString();
  return q.text(0);
}

std::optional<TypeNames> typeNames(const QString& code) {
  db::Query q(QStringLiteral("SELECT 合同类型, 合同类别 FROM 合同类型 WHERE 合同类型编号 = ?"));
  q.bind(code);
  // A failed query and an unknown code give the same nullopt.
  if (!q.exec() || !q.next()) return std::nullopt;
  return TypeNames{q.text(0), q.text(1)};
}

std::optional<QList<Supplier>> suppliers(int order, db::DbError* error) {
  // `order` only chooses between two fixed column names, so no caller text enters the SQL;
  // anything other than 0 sorts by name.
  db::Query q(QStringLiteral("SELECT 供应商编号, 供应商名称, 合格供方 FROM 供方信息 WHERE 结束日期 IS NULL ORDER BY ") +
              (order == 0 ? QStringLiteral("供应商编号") : QStringLiteral("供应商名称")));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // A Null 合格供方 counts as not qualified.
  QList<Supplier> out;
  while (q.next()) out.append(Supplier{q.text(0), q.text(1), !q.value(2).isNull() && q.value(2).toInt() != 0});
  return out;
}

std::optional<QList<Supplier>> oldSuppliers(int order, db::DbError* error) {
  // Unlike suppliers, this has no filter on 结束日期, and it reports every row as not qualified
  // because it does not read that column.
  db::Query q(QStringLiteral("SELECT 客户编号, 客户名称 FROM 供方信息 ORDER BY ") +
              (order == 0 ? QStringLiteral("客户编号") : QStringLiteral("客户名称")));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QList<Supplier> out;
  while (q.next()) out.append(Supplier{q.text(0), q.text(1), false});
  return out;
}

std::optional<BankData> supplierBankData(const QString& code, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 开户行, 帐号, 税号 FROM 供方单位基本信息 WHERE 供应商编号 = ?"));
  q.bind(code);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // With no row the default value is returned, so the caller can tell "no bank data" from a failed
  // query, which gives nullopt.
  BankData b;
  if (q.next()) b = BankData{q.text(0), q.text(1), q.text(2)};
  return b;
}

std::optional<QList<Attachment>> attachments(qint64 contractId, db::DbError* error) {
  // There is no ORDER BY, so callers cannot rely on the order of the files.
  db::Query q(QStringLiteral("SELECT ID, 名称 FROM 合同信息附件 WHERE 合同ID = ?"));
  q.bind(contractId);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QList<Attachment> out;
  while (q.next()) out.append(Attachment{q.value(0), q.text(1)});
  return out;
}

}  // namespace RecordStore
