/*
 * Runs the SQL behind the VAT invoice window and the invoicing setup, turning rows into plain
 * structs and writes into outcome values. Reads are single queries that return nullopt when they
 * fail. Writes open a db::Transaction, check every step and commit last, so an early return leaves
 * nothing stored. The office's running number 起始编号 is the shared state: 取单据号, 打印完成 and 保存编号规则 take
 * the lock named by 编号锁 before they touch it. Which bills count as free is decided by the SQL
 * conditions of HeldBills, whose values are bound after the statement's own.
 */
#include "bills/vat_statements.h"

#include <algorithm>

#include "core/vat_rules.h"
#include "core/money.h"
#include "db/numbering.h"
#include "receipts/held_bills.h"

namespace VatDb {

namespace {

// Lets a read give up in one statement. T has to be named at the call, as no argument carries it.
template <class T>
std::optional<T> failed(const db::Query& q, db::DbError* error) {
  if (error) *error = q.error();
  return std::nullopt;
}

void fail(db::DbError* error, const db::DbError& e) {
  if (error) *error = e;
}

// A rate as the grid shows it: its digits without trailing zeros ("13", "13.5").
QString rateText(const QVariant& v) {
  if (v.isNull()) return QString();
  const std::optional<Money> m = Money::fromDb(v, 4);
  // A stored value that does not parse is shown as it is, so the user still sees it.
  if (!m) return v.toString();
  // The loop below stops once the point is gone, so zeros of the whole part survive: 13.5000
  // becomes 13.5, and 10.0000 becomes 10, not 1.
  QString s = m->format(u"0.0000");
  while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.')))) s.chop(1);
  return s;
}

// `code` and `name` are column positions. The code is Null when the LEFT JOIN matched no subject,
// which gives an empty text instead of a lone space.
QString subjectText(const db::Query& q, int code, int name) {
  if (q.value(code).isNull()) return QString();
  return q.text(code) + QLatin1Char(' ') + q.text(name);
}

// Text that does not parse is bound unchanged, which leaves it to the database to take or refuse
// it.
QVariant rateParam(const QString& text) {
  const std::optional<Money> m = Money::parse(text, 4);
  return m ? QVariant(m->toDbText()) : QVariant(text);
}

// Raises 起始编号 to `next` where it is lower (Null counts as 1).
bool raiseNext(QSqlDatabase conn, const QString& officeCode, qint64 next, db::DbError* error) {
  // The comparison sits in the UPDATE, so the number can only go up: with 8 stored, a `next` of 6
  // changes nothing. Changing no row still counts as success, and so does an office without a row.
  db::Query q(
      QStringLiteral("UPDATE 设置管理处 SET 起始编号 = ? WHERE GYD_DH = ? AND (起始编号 IS NULL OR 起始编号 < ?)"),
      conn);
  q.bind(next).bind(officeCode).bind(next);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

}  // namespace

std::optional<std::vector<BillType>> 票据类型(db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT ID, 票据类型代号, 票据类型, 无票据编号 FROM 票据类型 WHERE 定额 = 0 "
                     "ORDER BY 票据类型代号"));
  if (!q.exec()) return failed<std::vector<BillType>>(q, error);
  std::vector<BillType> out;
  while (q.next()) out.push_back({q.text(1), q.text(2)});
  return out;
}

namespace {
// Takes the connection so that 取单据号 can read inside its own transaction. A missing office gives
// found = false and a Null column an empty optional, so callers can tell both from a database
// error, which gives nullopt.
std::optional<Numbering> numberingOn(QSqlDatabase conn, const QString& officeCode, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = ?"), conn);
  q.bind(officeCode);
  if (!q.exec()) return failed<Numbering>(q, error);
  Numbering n;
  if (!q.next()) return n;
  n.found = true;
  if (!q.value(0).isNull()) n.prefix = q.value(0).toInt();
  if (!q.value(1).isNull()) n.next = q.value(1).toLongLong();
  return n;
}
}  // namespace

std::optional<Numbering> 编号规则(const QString& officeCode, db::DbError* error) {
  return numberingOn(db::Conn(), officeCode, error);
}

// The office code is part of the key, so offices do not wait for each other. Every writer of 起始编号
// must build its key here, or the lock no longer keeps them apart.
QString 编号锁(const QString& officeCode) { return QStringLiteral("设置管理处.起始编号:") + officeCode; }

TakenNumber 取单据号(const QString& officeCode, QSqlDatabase conn) {
  TakenNumber t;
  db::Transaction tx(conn);
  if (!tx.ok()) {
    t.error = tx.error();
    return t;
  }
  // The lock comes before the read; otherwise two clients could read the same number and both use
  // it. From here on a plain return reports Failed, the outcome's initial value.
  if (!db::numbering::lockScheme(conn, 编号锁(officeCode), &t.error)) return t;
  const std::optional<Numbering> n = numberingOn(conn, officeCode, &t.error);
  if (!n) return t;
  if (!n->found) {
    t.outcome = TakenNumber::Outcome::NoOffice;
    return t;
  }
  if (!n->prefix) {
    t.outcome = TakenNumber::Outcome::NoRule;
    return t;
  }
  t.prefix = *n->prefix;
  t.sequence = n->next.value_or(1);
  // 2147483646 can still be taken, since the 2147483647 stored after it fits the column. At
  // 2147483647 there is no room for the successor.
  if (t.sequence >= kMaxSequence) {
    t.outcome = TakenNumber::Outcome::Exhausted;
    return t;
  }
  if (取单据号Hook) 取单据号Hook();
  // With 5 stored, the caller gets 5 and the row moves on to 6.
  if (!raiseNext(conn, officeCode, t.sequence + 1, &t.error)) return t;
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    t.error = tx.error();
    return t;
  }
  // Set only after the commit, so a number is never reported as taken while its raise could still
  // be undone.
  t.outcome = TakenNumber::Outcome::Taken;
  t.foundAfterLoss = committed.afterLoss;
  return t;
}

std::optional<std::vector<Located>> 定位(const QString& number, const QStringList& books, db::DbError* error) {
  // a bill an invoice out stands on is located for nobody else
  const std::optional<std::vector<BlankBill>> found =
      HeldBills::blankNumbered(number, books, HeldBills::notHeld(), error);
  if (!found) return std::nullopt;
  std::vector<Located> out;
  for (const BlankBill& b : *found) out.push_back({b.book, b.id});
  return out;
}

std::optional<std::vector<BlankBill>> 跳号票据(const QString& book, const QString& number, db::DbError* error) {
  // an issued invoice out (not booked yet) is on its bill: never a misprint
  const HeldBills::Condition blank = HeldBills::blank();
  // The values of `blank` belong to placeholders at the end of the text, so they are bound after
  // the book.
  db::Query q(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 入库单编号 = ? AND ") + blank.sql);
  q.bind(book);
  for (const QVariant& v : blank.values) q.bind(v);
  if (!q.exec()) return failed<std::vector<BlankBill>>(q, error);
  std::vector<BlankBill> out;
  while (q.next()) {
    const QString n = q.text(0);
    // Filtered here because the order of bill numbers lives in VatRules, not in the SQL. The
    // negated test keeps `number` itself: for 100, the bills 99 and 100 stay and 101 goes.
    if (!VatRules::编号小于(number, n)) out.push_back({book, n, q.value(1).toLongLong()});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const BlankBill& a, const BlankBill& b) { return VatRules::编号小于(a.number, b.number); });
  return out;
}

VoidOutcome 作废(const std::vector<qint64>& ids, const QString& userCode, const QDateTime& at, db::DbError* error,
                 bool* foundAfterLoss) {
  db::Transaction tx;
  if (!tx.ok()) {
    fail(error, tx.error());
    return VoidOutcome::Failed;
  }
  const QVariant when = db::dialect().dateTimeParam(at);
  const HeldBills::Condition blank = HeldBills::blank();
  // The condition is part of each UPDATE, so checking a bill and voiding it cannot be split by
  // another client. If the second of three bills is no longer free, the void of the first is
  // undone too. An empty list commits nothing and reports Voided.
  for (const qint64 id : ids) {
    int affected = 0;
    db::DbError e;
    if (!db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? WHERE ID = ? AND ") + blank.sql,
                  QVariantList{when, QStringLiteral("打印错误"), userCode, id} + blank.values, &e, &affected)) {
      fail(error, e);
      return VoidOutcome::Failed;
    }
    if (affected != 1) return VoidOutcome::Taken;  // rolled back by tx
  }
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    fail(error, tx.error());
    return VoidOutcome::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return VoidOutcome::Voided;
}

std::optional<bool> 仍可用(qint64 id, const QString& book, const QString& number, db::DbError* error) {
  const HeldBills::Condition blank = HeldBills::blank();
  // Only a look at the moment of asking: the bill may change right afterwards, so the writes carry
  // their own conditions. A bill that no longer matches gives false, while nullopt means the query
  // failed.
  db::Query q(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? "
                             "AND 核销日期 IS NULL AND ") +
              blank.sql);
  q.bind(id).bind(book).bind(number);
  for (const QVariant& v : blank.values) q.bind(v);
  if (!q.exec()) return failed<bool>(q, error);
  return q.next() && q.value(0).toInt() == 1;
}

FinishOutcome 打印完成(const QString& officeCode, qint64 sequence, bool setIssueDate, qint64 billId,
                       const QString& book, const QString& number, const QDate& today, db::DbError* error,
                       bool* foundAfterLoss) {
  db::Transaction tx;
  if (!tx.ok()) {
    fail(error, tx.error());
    return FinishOutcome::Failed;
  }
  if (!db::numbering::lockScheme(db::Conn(), 编号锁(officeCode), error)) return FinishOutcome::Failed;
  // Changes nothing when 取单据号 has already stored sequence + 1. Otherwise a `sequence` of 41 lifts
  // a stored 40 to 42.
  if (!raiseNext(db::Conn(), officeCode, sequence + 1, error)) return FinishOutcome::Failed;
  // Without an issue date to set, the bill's id, book and number are not used and Taken cannot
  // occur.
  if (setIssueDate) {
    int affected = 0;
    // the bill located for this finish: not issued and not voided
    if (!db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = ? WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND ") +
                      HeldBills::unused(),
                  {db::dialect().dateParam(today), billId, book, number}, error, &affected))
      return FinishOutcome::Failed;
    // Leaving here also undoes the raised number, as both belong to the same transaction.
    if (affected != 1) return FinishOutcome::Taken;
  }
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    fail(error, tx.error());
    return FinishOutcome::Failed;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return FinishOutcome::Done;
}

// --- invoicing setup ------------------------------------------------------------------------

std::optional<QStringList> 用户管理处(const QString& userCode, db::DbError* error) {
  // The IN keeps an office to one line even when the user holds several posts in its department; a
  // plain join would repeat it.
  db::Query q(QStringLiteral(
      "SELECT g.GYD_DH, g.Gyd_name FROM 设置管理处 g WHERE g.对应部门代号 IN (SELECT d.职能部门编号 FROM 职能部门new d "
      "INNER JOIN 岗位信息new p ON p.职能部门代号 = d.职能部门编号 WHERE p.工号 = ?) ORDER BY g.GYD_DH"));
  q.bind(userCode);
  if (!q.exec()) return failed<QStringList>(q, error);
  QStringList out;
  while (q.next()) out << q.text(0) + QLatin1Char(' ') + q.text(1);
  return out;
}

std::optional<std::vector<Item>> 收费项目(db::DbError* error) {
  // The LEFT JOIN keeps items whose subject is not found, and items with a 终止日期 are left out.
  db::Query q(
      QStringLiteral("SELECT s.DH, s.XM, s.显示名称, k.科目代号, k.科目名称 FROM SETUPSFXM s LEFT JOIN 财务科目 k "
                     "ON s.应税科目 = k.科目代号 WHERE s.终止日期 IS NULL ORDER BY s.DH"));
  if (!q.exec()) return failed<std::vector<Item>>(q, error);
  std::vector<Item> out;
  while (q.next()) out.push_back({q.text(0), q.text(1), q.text(2), subjectText(q, 3, 4)});
  return out;
}

std::optional<std::vector<Setting>> 管理处设置(const QString& officeCode, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT s.ID, s.管理处, s.DH, s.SKDH, s.SKXM, s.税率, s.应税科目, k.科目代号, k.科目名称 "
                     "FROM 税控盘收费项目设置 s LEFT JOIN 财务科目 k ON s.应税科目 = k.科目代号 "
                     "WHERE s.管理处 = ? ORDER BY s.ID"));
  q.bind(officeCode);
  if (!q.exec()) return failed<std::vector<Setting>>(q, error);
  std::vector<Setting> out;
  // Columns are read by position: 5 is the rate, 7 and 8 the joined subject. A change to the
  // SELECT list has to be followed here.
  while (q.next())
    out.push_back(
        {q.value(0).toLongLong(), q.text(2), q.text(3), q.text(4), rateText(q.value(5)), subjectText(q, 7, 8)});
  return out;
}

std::optional<std::vector<SubjectRow>> 财务科目(db::DbError* error) {
  // Sorting by length first puts 99 before 101, where text order alone would reverse them. The
  // length function comes from the dialect because its name differs between databases.
  const db::Dialect d = db::dialect();
  db::Query q(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目 ORDER BY ") +
              d.length(QStringLiteral("科目代号")) + QStringLiteral(", 科目代号"));
  if (!q.exec()) return failed<std::vector<SubjectRow>>(q, error);
  std::vector<SubjectRow> out;
  while (q.next()) out.push_back({q.text(0), q.text(1), q.text(2)});
  return out;
}

namespace {
// Ignores r.id and leaves ID out of the INSERT, so the database has to supply it. That lets 复制设置
// pass rows that still carry the id of their source.
bool insertSetting(const QString& office, const SaveRow& r, db::DbError* error) {
  return db::exec(
      QStringLiteral(
          "INSERT INTO 税控盘收费项目设置 (管理处, DH, 应税科目, SKDH, SKXM, 税率) VALUES (?, ?, ?, ?, ?, ?)"),
      {office, r.DH, db::textOrNull(r.subjectCode), r.SKDH, r.SKXM, rateParam(r.税率)}, error);
}
}  // namespace

bool 保存设置(const QString& officeCode, const std::vector<SaveRow>& rows, db::DbError* error, qint64* missing,
              bool* foundAfterLoss) {
  db::Transaction tx;
  if (!tx.ok()) {
    fail(error, tx.error());
    return false;
  }
  for (const SaveRow& r : rows) {
    // An update leaves 管理处 and DH as stored; only an insert writes them.
    if (r.id) {
      int affected = 0;
      if (!db::exec(
              QStringLiteral("UPDATE 税控盘收费项目设置 SET 应税科目 = ?, SKDH = ?, SKXM = ?, 税率 = ? WHERE ID = ?"),
              {db::textOrNull(r.subjectCode), r.SKDH, r.SKXM, rateParam(r.税率), *r.id}, error, &affected))
        return false;
      // No statement failed here, so `error` is not filled and `missing` is what tells the caller
      // why. Rows handled earlier in the loop are rolled back.
      if (affected != 1) {
        if (missing) *missing = *r.id;
        return false;
      }
    } else if (!insertSetting(officeCode, r, error)) {
      return false;
    }
  }
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    fail(error, tx.error());
    return false;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return true;
}

bool 复制设置(const QString& targetCode, const std::vector<SaveRow>& rows, db::DbError* error, bool* foundAfterLoss) {
  db::Transaction tx;
  if (!tx.ok()) {
    fail(error, tx.error());
    return false;
  }
  // Deleting within the transaction means a failed insert brings the old rows back. An empty
  // `rows` leaves the target without settings.
  if (!db::exec(QStringLiteral("DELETE FROM 税控盘收费项目设置 WHERE 管理处 = ?"), {targetCode}, error)) return false;
  for (const SaveRow& r : rows)
    if (!insertSetting(targetCode, r, error)) return false;
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    fail(error, tx.error());
    return false;
  }
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return true;
}

RuleSave 保存编号规则(const QString& officeCode, int prefix, qint64 next) {
  RuleSave s;
  db::Transaction tx;
  if (!tx.ok()) {
    s.error = tx.error();
    return s;
  }
  if (!db::numbering::lockScheme(db::Conn(), 编号锁(officeCode), &s.error)) return s;
  {
    // A 编号字 belongs to one office, so one in use elsewhere is refused before anything is written.
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 设置管理处 WHERE GYD_DH <> ? AND 编号字 = ?"));
    q.bind(officeCode).bind(prefix);
    if (!q.exec()) {
      s.error = q.error();
      return s;
    }
    if (q.next() && q.value(0).toInt() > 0) {
      s.outcome = RuleSave::Outcome::PrefixTaken;
      return s;
    }
  }
  // With prefix 7 and 50 stored, saving 7 and 40 matches no row, while 8 and 40 is saved because a
  // new prefix may start lower.
  int affected = 0;
  // never lower under the same prefix: the VAT window may have raised it since the panel opened
  if (!db::exec(QStringLiteral("UPDATE 设置管理处 SET 编号字 = ?, 起始编号 = ? WHERE GYD_DH = ? AND NOT ("
                               "编号字 IS NOT NULL AND 编号字 = ? AND COALESCE(起始编号, 1) > ?)"),
                {prefix, next, officeCode, prefix, next}, &s.error, &affected))
    return s;
  // No row changed either because the office is missing or because its number is higher, so the
  // row is read again to tell which.
  if (affected == 0) {
    const std::optional<Numbering> n = 编号规则(officeCode, &s.error);
    if (!n) return s;
    if (!n->found) {
      // A missing office has no outcome of its own: it stays Failed, with this text as the error.
      s.error = db::DbError{QStringLiteral("-1"), QStringLiteral("未找到管理处") + officeCode};
      return s;
    }
    s.outcome = RuleSave::Outcome::Lower;
    s.stored = n->next.value_or(1);
    return s;
  }
  const db::CommitOutcome committed = tx.commit();
  if (!committed) {
    s.error = tx.error();
    return s;
  }
  s.outcome = RuleSave::Outcome::Saved;
  s.foundAfterLoss = committed.afterLoss;
  return s;
}

}  // namespace VatDb
