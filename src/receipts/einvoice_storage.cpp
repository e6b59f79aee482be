// Filing an issued electronic invoice: its code is a bill book, its number a bill of that book.
#include <QSqlError>

#include "contracts/contract_record.h"
#include "db/numbering.h"
#include "receipts/einvoice.h"

namespace EInvoice {
namespace {

using namespace ReceiptRules;

// Rounds to two decimals before storing; an invalid amount is bound as a Null of text type.
QVariant moneyParam(const Money& m) {
  const Money v = m.round(2);
  return v.isValid() ? QVariant(v.toDbText()) : QVariant(QMetaType::fromType<QString>());
}

// Texts of the bill row are stored as given, an empty one as empty text (never as Null).
QVariant text(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// A Null that still carries the type int, for the id columns a filed e-invoice leaves unset.
QVariant nullInt() { return QVariant(QMetaType::fromType<int>()); }

// The code "-1" is set here and comes from no database; the description is the text for the user.
db::DbError limitError() {
  return db::DbError{QStringLiteral("-1"), QStringLiteral("金额超出系统允许的范围，请核对！")};
}

// Checks the total, the tax, every plan booking and the item lines. A line with an empty 项目 is
// skipped, so whatever its other cells hold does not count. Amount columns use the default limit
// of 在限额内, while quantity, prices and rate pass 12 instead. Both filing functions call this before
// they touch the database.
bool withinLimits(const ReceiptDraft& s) {
  bool ok = 在限额内(文本数值(s.total)) && 在限额内(文本数值(s.totalTax));
  for (const ReceiptDb::PlanBooking& b : s.bookings) ok = ok && 在限额内(b.amount);
  for (const ItemRow& r : s.items) {
    if (r[ItemCol::项目].isEmpty()) continue;
    for (int c : {int(ItemCol::金额), int(ItemCol::税额), int(ItemCol::不含税金额)})
      ok = ok && 在限额内(文本数值(r[size_t(c)]));
    for (int c : {int(ItemCol::数量), int(ItemCol::单价), int(ItemCol::税率), int(ItemCol::不含税单价)})
      ok = ok && 在限额内(文本数值(r[size_t(c)]), 12);
  }
  return ok;
}

// The book of a new invoice code. Another client may add the same code at this moment: its row
// then stands and ours is not needed.
bool addBook(const QString& code, const QString& type, const QVariant& at, db::DbError* error) {
  const db::Provider p = db::dialect().provider();
  QString sql;
  QVariantList values{code, type, at};
  if (p == db::Provider::PostgreSQL) {
    sql = QStringLiteral(
        "INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 入库时间) VALUES (?, ?, ?) ON CONFLICT (入库单编号) DO "
        "NOTHING");
  } else {
    // SQLite serialises write transactions; SQL Server holds the key range to the end
    const QString hint = p == db::Provider::SqlServer ? QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)") : QString();
    sql = QStringLiteral(
              "INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 入库时间) SELECT ?, ?, ? WHERE NOT EXISTS "
              "(SELECT 1 FROM 票据入库单") +
          hint + QStringLiteral(" WHERE 入库单编号 = ?)");
    // The INSERT ... SELECT form has a fourth placeholder, the code again inside NOT EXISTS; the
    // PostgreSQL form has three.
    values << code;
  }
  // True also when the book was there already: neither form treats an existing code as an error.
  return db::exec(sql, values, error);
}

// The 25 columns and 25 values are matched by position, so an entry added to or moved in one list
// needs the same change in the other. `at` fills both 开票日期 and 收款日期. Returns the new row's id,
// negative on failure.
qint64 insertBill(const ReceiptDraft& s, const Invoice& inv, const QVariant& at, db::DbError* error) {
  const QStringList columns{QStringLiteral("入库单编号"), QStringLiteral("票据编号"), QStringLiteral("开票部门编号"),
                            QStringLiteral("开票日期"),   QStringLiteral("付款人"),   QStringLiteral("金额"),
                            QStringLiteral("预开"),       QStringLiteral("收款日期"), QStringLiteral("开票人"),
                            QStringLiteral("收款人"),     QStringLiteral("收款方式"), QStringLiteral("管理处"),
                            QStringLiteral("地址"),       QStringLiteral("DJ_ID"),    QStringLiteral("ZH_ID"),
                            QStringLiteral("合同编号"),   QStringLiteral("CW_ID"),    QStringLiteral("无需打印票据"),
                            QStringLiteral("税额"),       QStringLiteral("税号"),     QStringLiteral("账号"),
                            QStringLiteral("PDFURL"),     QStringLiteral("SPURL"),    QStringLiteral("手机号码"),
                            QStringLiteral("邮箱地址")};
  const QVariantList values{text(inv.code),
                            text(inv.number),
                            text(s.deptCode),
                            at,
                            text(s.buyer[0]),
                            moneyParam(文本数值(s.total)),
                            0,
                            at,
                            text(s.issuer),
                            text(s.receiver),
                            text(s.method),
                            text(codeOf(s.officeText)),
                            text(s.buyer[2]),
                            nullInt(),
                            nullInt(),
                            text(s.contractNo),
                            nullInt(),
                            0,
                            moneyParam(文本数值(s.totalTax)),
                            text(s.buyer[1]),
                            text(s.buyer[3]),
                            text(inv.pdfUrl),
                            text(inv.spUrl),
                            db::textOrNull(s.mobile),
                            db::textOrNull(s.email)};
  return db::insertReturningId(QStringLiteral("票据"), columns, values, QStringLiteral("ID"), error);
}

// Drops the fraction of a second: 14:05:09.730 becomes 14:05:09.
QDateTime toSecond(const QDateTime& now) {
  return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// The book when new, the bill and its lines, in the caller's transaction; the bill's id, or -1.
qint64 fileBill(const ReceiptDraft& s, const Invoice& inv, const QVariant& at, StoreResult* r) {
  // The book goes in before the bill that names its code, and the lines come last because they
  // need the bill's id.
  if (!addBook(inv.code, 电子发票票据类型(s.billTypes), at, &r->error)) return -1;
  const qint64 id = insertBill(s, inv, at, &r->error);
  if (id < 0) {
    // the unique index: another client filed it after our look
    if (db::numbering::isUniqueViolation(r->error)) r->outcome = Stored::Duplicate;
    return -1;
  }
  if (!ReceiptDb::写票据明细(s.items, inv.code, inv.number, id, ReceiptDb::LineForm::Values, &r->error)) return -1;
  return id;
}

}  // namespace

// Files the invoice without touching the receipt plan. It opens no transaction of its own: 结束已开发票
// reaches it inside the one that ends the record, so the bill and the end of the record are
// committed together.
StoreResult 电子发票入库(const ReceiptDraft& s, const Invoice& inv, const QDateTime& now) {
  StoreResult r;
  if (!withinLimits(s)) {
    r.error = limitError();
    return r;
  }
  const QVariant at = db::dialect().dateTimeParam(toSecond(now));
  // Above 0 means already filed and sets Duplicate; below 0 the read failed, and r.error says why.
  const int filed = filedAlready(inv, &r.error);
  if (filed != 0) {
    if (filed > 0) r.outcome = Stored::Duplicate;
    return r;
  }
  const qint64 id = fileBill(s, inv, at, &r);
  if (id < 0) return r;
  r.outcome = Stored::Filed;
  r.billId = id;
  return r;
}

// The first type whose text contains 电子发票 decides, and its code is returned; the text is empty
// when none does.
QString 电子发票票据类型(const QStringList& billTypes) {
  for (const QString& t : billTypes)
    if (t.contains(QStringLiteral("电子发票"))) return codeOf(t);
  return QString();
}

// Files the invoice and books its receipt in one transaction: look for the bill, check the plan,
// file, book the instalments, run the caller's own step, commit. A return on the way leaves before
// the commit, and the outcome becomes Filed only after it.
StoreResult 保存电子发票信息(const ReceiptDraft& s, const Invoice& inv, const QDateTime& now,
                             const std::function<bool(db::DbError* error)>& alsoInside) {
  StoreResult r;
  if (!withinLimits(s)) {
    r.error = limitError();
    return r;
  }
  // the moment of filing, to the second
  const QDateTime moment = toSecond(now);
  // The bill and the plan booking below both take their time from `moment`, so they carry the same
  // second.
  const QVariant at = db::dialect().dateTimeParam(moment);
  db::Transaction t;
  if (!t.ok()) {
    r.error = t.error();
    return r;
  }
  // This look catches a repeated filing early. It cannot see a bill another client adds
  // afterwards; that one meets the unique index in fileBill and gives Duplicate as well.
  const int filed = filedAlready(inv, &r.error);
  if (filed != 0) {
    if (filed > 0) r.outcome = Stored::Duplicate;
    return r;
  }
  // Three results: no value means the read failed, an empty text means the plan still matches the
  // bookings, and any other text says what changed and is passed on as the message.
  const std::optional<QString> changed = ReceiptDb::核对收款计划(s.contractNo, s.bookings, &r.error);
  if (!changed) return r;
  if (!changed->isEmpty()) {
    r.outcome = Stored::Changed;
    r.message = *changed;
    return r;
  }
  const qint64 id = fileBill(s, inv, at, &r);
  if (id < 0) return r;
  if (!ReceiptDb::处理收款计划(s.bookings, inv.code, inv.number, moment, &r.error)) return r;
  // The caller's step runs last before the commit, so its writes stand or fall with the bill. An
  // empty function is skipped; one that returns false ends the filing without a commit.
  if (alsoInside && !alsoInside(&r.error)) return r;
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    r.error = t.error();
    return r;
  }
  r.outcome = Stored::Filed;
  r.foundAfterLoss = committed.afterLoss;
  r.billId = id;
  return r;
}

// 1 when the register has this code and number, 0 when not, -1 when the read failed. Test for 0
// explicitly: as a plain condition, -1 would count as filed.
int filedAlready(const Invoice& inv, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"));
  q.bind(inv.code).bind(inv.number);
  if (!q.exec() || !q.next()) {
    // Prefers the error the query has set and falls back to one made from the raw driver error.
    if (error) *error = q.error().isSet() ? q.error() : db::errorOf(q.rawError());
    return -1;
  }
  return q.value(0).toInt() > 0 ? 1 : 0;
}

}  // namespace EInvoice
