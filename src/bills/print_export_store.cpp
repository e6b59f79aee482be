#include "bills/print_export_store.h"

#include <QDateTime>
#include <map>

namespace PrintExportStore {

namespace {

bool booksOf(const QString& dept, const QString& billType, std::vector<Book>* out, db::DbError* error) {
  const db::Dialect d = db::dialect();
  db::Query q(
      QStringLiteral("SELECT L.入库单编号, R.领用部门代号, S.票据类型编号, B.SL FROM 票据领用记录 R "
                     "JOIN 票据领用清单 L ON R.票据领用记录编号 = L.领用记录编号 "
                     "JOIN 票据入库单 S ON S.入库单编号 = L.入库单编号 "
                     "JOIN (SELECT 入库单编号, COUNT(*) AS SL FROM 票据 WHERE 开票日期 IS NULL AND 作废日期 IS NULL "
                     "GROUP BY 入库单编号 HAVING COUNT(*) > 0) B ON B.入库单编号 = L.入库单编号 "
                     "WHERE L.核销日期 IS NULL AND L.归还日期 IS NULL AND R.领用部门代号 = ? AND S.票据类型编号 = ? "
                     "ORDER BY %1")
          .arg(d.binaryOrder(QStringLiteral("L.入库单编号"))));
  q.bind(dept).bind(billType);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  while (q.next()) out->push_back({q.text(0), q.value(3).toInt()});
  return true;
}

}  // namespace

bool books(const QString& deptCode, const QString& billType, std::vector<Book>* out, db::DbError* error) {
  out->clear();
  if (!booksOf(deptCode, billType, out, error)) return false;
  QStringList sharing;
  {
    db::Query q(QStringLiteral("SELECT 领用部门编号 FROM 票据共用设置 WHERE 共用部门编号 = ? ORDER BY 领用部门编号"));
    q.bind(deptCode);
    if (!q.exec()) {
      if (error) *error = q.error();
      return false;
    }
    while (q.next()) sharing << q.text(0).trimmed();
  }
  for (const QString& dept : sharing)
    if (!booksOf(dept, billType, out, error)) return false;
  return true;
}

bool unissued(const QString& book, std::vector<Bill>* out, db::DbError* error) {
  out->clear();
  db::Query q(
      QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 开票日期 IS NULL AND 作废日期 IS NULL AND 入库单编号 = ? "
                     "ORDER BY %1")
          .arg(db::dialect().binaryOrder(QStringLiteral("票据编号"))));
  q.bind(book);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  while (q.next()) out->push_back({q.text(0), q.value(1).toLongLong()});
  return true;
}

namespace {
const QString kBlank = QStringLiteral(" AND 开票日期 IS NULL AND 作废日期 IS NULL");
}

Write voidBill(qint64 id, const QString& user, db::DbError* error) {
  int changed = 0;
  if (!db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? WHERE ID = ?") + kBlank,
                {db::dialect().dateTimeParam(QDateTime::currentDateTime()), QStringLiteral("打印错误"), user, id},
                error, &changed))
    return Write::Failed;
  return changed == 1 ? Write::Done : Write::Taken;
}

namespace {
// The update of a completed bill, still blank; false on a failed statement.
bool complete(qint64 id, const QString& actual, const Issue* issue, const QString& payer, int* changed,
              db::DbError* error) {
  QString sql = QStringLiteral("UPDATE 票据 SET 实际票据编号 = ?");
  QVariantList values{db::textOrNull(actual)};
  if (issue) {
    sql += QStringLiteral(", 开票日期 = ?, 开票部门编号 = ?, 开票人 = ?, 付款人 = ?");
    values << db::dialect().dateParam(issue->date) << issue->deptCode << db::textOrNull(issue->issuer)
           << db::textOrNull(payer);
  }
  values << id;
  return db::exec(sql + QStringLiteral(" WHERE ID = ?") + kBlank, values, error, changed);
}
}  // namespace

Write completeSingle(qint64 id, const QString& actual, const Issue* issue, const QString& payer, QString* number,
                     db::DbError* error) {
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  int changed = 0;
  if (!complete(id, actual, issue, payer, &changed, error)) return Write::Failed;
  if (changed != 1) return Write::Taken;
  db::Query q(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE ID = ?"));
  q.bind(id);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return Write::Failed;
  }
  *number = q.text(0);
  q.finish();
  if (!t.commit()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  return Write::Done;
}

Write completeBatch(const std::vector<Openers::BillExportRow>& rows, const Issue& issue, int* failedAt, int* otherAt,
                    db::DbError* error) {
  // one bill, one invoice: two invoices printed on one bill cannot both be recorded
  std::map<qint64, int> holder;
  for (size_t n = 0; n < rows.size(); ++n) {
    const auto [it, fresh] = holder.emplace(rows[n].票据ID.toLongLong(), int(n + 1));
    if (fresh) continue;
    *failedAt = int(n + 1);
    *otherAt = it->second;
    return Write::Duplicate;
  }
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  for (size_t n = 0; n < rows.size(); ++n) {
    int changed = 0;
    if (!complete(rows[n].票据ID.toLongLong(), rows[n].实际票据编号, &issue, rows[n].付款方名称, &changed, error))
      return Write::Failed;
    if (changed != 1) {
      *failedAt = int(n + 1);
      return Write::Taken;
    }
  }
  if (!t.commit()) {
    if (error) *error = t.error();
    return Write::Failed;
  }
  return Write::Done;
}

}  // namespace PrintExportStore
