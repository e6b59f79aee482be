/*
 * Decides whether a document may go out, asking the cheapest question first: whether the database
 * has all of Pactora's own tables and columns, whether an entry kept on this desk holds one of its
 * instalments, whether an open record in the database does, and whether the open balances still
 * take its amounts. The first objection ends admit. The last two questions are asked under the
 * record lock, so their answers still hold when the caller records the document in the same
 * transaction. A refusal is told in Refusal, a database failure in error.
 */
#include "receipts/document_gate.h"

#include "contracts/contract_record.h"
#include "contracts/receipt_balance.h"
#include "db/numbering.h"
#include "db/own_schema.h"
#include "receipts/outstanding_parts.h"

namespace DocumentGate {
namespace {

// taken while a document is recorded, so that the checks of its instalments and its record are one
const QString kRecordLock = QStringLiteral("在途开票单据");

QString yuan(const Money& m) { return m.format(u"0.00") + QStringLiteral("元"); }

// One shared planId is enough, whatever the amounts, so two part bookings of the same instalment
// collide. A document without bookings overlaps nothing.
bool overlaps(const Outstanding::Doc& a, const Outstanding::Doc& b) {
  for (const ReceiptDb::PlanBooking& x : a.receipt.bookings)
    for (const ReceiptDb::PlanBooking& y : b.receipt.bookings)
      if (x.planId == y.planId) return true;
  return false;
}

// The instalments as the records say now: each still there, its open balance taking its amount.
bool balancesTake(const Outstanding::Doc& doc, QString* why, db::DbError* error, QSqlDatabase conn) {
  // Nothing to check, and an empty IN () would not be valid SQL.
  if (doc.receipt.bookings.empty()) return true;
  // One mark per booking, so three bookings give "?, ?, ?"; the ids are bound below in the same
  // order.
  QStringList marks;
  for (size_t i = 0; i < doc.receipt.bookings.size(); ++i) marks << QStringLiteral("?");
  db::Query q(QStringLiteral("SELECT p.ID, p.收款日期, p.收款金额, %1 FROM 合同收款计划表 p WHERE p.ID IN (%2)")
                  .arg(ReceiptBalance::receivedExpr(QStringLiteral("p")), marks.join(QStringLiteral(", "))),
              conn);
  for (const ReceiptDb::PlanBooking& b : doc.receipt.bookings) q.bind(b.planId);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  struct Row {
    QVariant date;
    Money open;
  };
  std::map<qint64, Row> rows;
  // Open balance is the planned amount less what was received, a Null counting as zero. With
  // 1000.00 planned and 400.00 received, 600.00 is open: a booking of 600.00 passes and one of
  // 600.01 is refused.
  while (q.next())
    rows[q.value(0).toLongLong()] = {
        q.value(1), Money::fromDb(q.value(2), 2).value_or(Money()) - Money::fromDb(q.value(3), 2).value_or(Money())};
  for (const ReceiptDb::PlanBooking& b : doc.receipt.bookings) {
    const auto row = rows.find(b.planId);
    // An id the query did not return is an instalment that no longer exists; its date can then
    // come from the booking alone.
    if (row == rows.end()) {
      *why = QStringLiteral("收款日期为 %1 的收款计划已被删除，票据没有开出，请查看重新读取的计划。").arg(b.date);
      return false;
    }
    if (row->second.open < b.amount) {
      *why =
          QStringLiteral("收款日期为 %1 的收款计划的余额为%2，不足本次开票的%3，票据没有开出，请查看重新读取的计划。")
              .arg(displayDate(row->second.date), yuan(row->second.open), yuan(b.amount));
      return false;
    }
  }
  return true;
}

}  // namespace

QString deskAhead(const QString& blocked) {
  QStringList missing;
  for (const db::OwnObject& o : db::ownObjects(db::dialect())) {
    // A missing table is named once; its columns are not listed as well, as the next test skips
    // them.
    if (o.kind == db::OwnObject::Kind::Table && db::ownTableMissing(o.name)) missing << o.name;
    if (o.kind == db::OwnObject::Kind::Column && !db::ownTableMissing(o.table) &&
        db::ownColumnMissing(o.table, o.columns))
      missing << o.name;
  }
  if (missing.isEmpty()) return QString();
  if (!blocked.isEmpty())
    return QStringLiteral(
               "数据库尚未升级（缺少%1），开出的单据无法让其他用户完整知道，%2。"
               "请系统管理员运行 pactora-admin upgrade 添加后再试。")
        .arg(missing.join(QStringLiteral("、")), blocked);
  if (const QString table = Outstanding::upgradeRefusal(Outstanding::Needs::Table); !table.isEmpty()) return table;
  return QStringLiteral(
             "数据库尚未升级（缺少%1），开出的单据无法让其他用户完整知道，暂时不能导出增值税导入单据，"
             "也不能发送电子发票请求。请系统管理员运行 pactora-admin upgrade 添加后再试。")
      .arg(missing.join(QStringLiteral("、")));
}

// nullopt means either that nothing is held or that the entries could not be read. The two differ
// only in `why`, so a caller that must know has to pass it.
std::optional<Outstanding::Doc> keptHolder(const Outstanding::Doc& doc, QString* why) {
  QString reason;
  std::vector<Outstanding::Doc> notMoved;
  const std::optional<std::vector<Outstanding::Doc>> entries = Outstanding::File::list(&reason, &notMoved);
  if (!entries) {
    if (why) *why = reason;
    return std::nullopt;
  }
  const std::vector<Outstanding::Doc>& kept = notMoved;
  // Both lists count: an entry not moved into the table holds its instalments just as the others
  // do.
  for (const std::vector<Outstanding::Doc>* list : {&*entries, &kept})
    for (const Outstanding::Doc& d : *list) {
      // its own entry, or a change of its own row
      if (Outstanding::sameDoc(d, doc) || (doc.id >= 0 && d.tableRow == doc.id)) continue;
      if (overlaps(d, doc)) return d;
    }
  return std::nullopt;
}

bool admit(const Outstanding::Doc& doc, Refusal* refusal, db::DbError* error, QSqlDatabase conn) {
  if (const QString ahead = deskAhead(); !ahead.isEmpty()) {
    refusal->why = ahead;
    return false;
  }
  QString unread;
  if (std::optional<Outstanding::Doc> kept = keptHolder(doc, &unread)) {
    // The text is built before the entry is moved into heldBy, as it reads from that entry.
    refusal->why = Outstanding::refusal(*kept);
    refusal->heldBy = std::move(kept);
    return false;
  }
  // Entries that cannot be read might hold these instalments, so this counts as a refusal and not
  // as nothing held.
  if (!unread.isEmpty()) {
    refusal->why = QStringLiteral("本机保存的在途开票记录无法读取（") + unread +
                   QStringLiteral("），在核实之前不能开票或收款。请联系系统管理员检查该文件，不要删除。");
    return false;
  }
  // every desk's record of a document going out waits here for the one before it
  if (!db::numbering::lockScheme(conn, kRecordLock, error)) return false;
  std::optional<Outstanding::Doc> held;
  // False here is a failure of the query, with refusal left untouched; a record that was found
  // comes back through held.
  if (!Outstanding::openRowHolding(doc, &held, error, conn)) return false;
  if (held) {
    refusal->why = Outstanding::refusal(*held);
    refusal->heldBy = std::move(held);
    return false;
  }
  QString why;
  // After a failed query `why` is still empty and error is set, which is how the caller tells a
  // failure from a refusal.
  if (!balancesTake(doc, &why, error, conn)) {
    refusal->why = why;
    return false;
  }
  return true;
}

}  // namespace DocumentGate
