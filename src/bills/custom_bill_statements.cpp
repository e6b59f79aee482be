/*
 * Holds the SQL of the custom bill window: reading a layout and the blank bills a department may
 * use, then filling, inserting lines for, or voiding a bill. Failures are reported through the
 * return value, with the details in the optional error argument. Statements that fill or void a
 * chosen bill repeat the "still free" condition in their WHERE clause, so a list read earlier need
 * not be current. Placeholders are positional, so the order of the bind calls has to follow the
 * order of the SQL text.
 */
#include "bills/custom_bill_statements.h"

#include "receipts/held_bills.h"

namespace CustomBillDb {
namespace {

// Callers may pass no error object.
void fail(db::DbError* error, const db::Query& q) {
  if (error) *error = q.error();
}

QVariant dateOrNull(const QDate& d) { return d.isValid() ? db::dialect().dateParam(d) : db::nullValue(); }

QVariant money(const Money& m) { return m.toDbText(); }

// A null column reads as 0.
double num(const db::Query& q, int i) { return q.value(i).isNull() ? 0.0 : q.value(i).toDouble(); }

// A blank bill, or the one this window filled (bound after it) while not voided.
QString blankOrFilled() {
  // The outer brackets keep the OR from swallowing the conditions joined with AND around it. The
  // one placeholder takes the id of the bill filled before, or -1 when there is none.
  return QStringLiteral("(%1 OR (ID = ? AND 作废日期 IS NULL))").arg(HeldBills::unused());
}

// Finds the books handed to a department that are neither written off nor returned. The two
// placeholders are the department and the bill type, in that order.
const QString kBooksOf = QStringLiteral(
    "SELECT 票据领用清单.入库单编号, 票据领用记录.领用部门代号, 票据入库单.票据类型编号 "
    "FROM (票据领用记录 INNER JOIN 票据领用清单 ON 票据领用记录.票据领用记录编号 = 票据领用清单.领用记录编号) "
    "INNER JOIN 票据入库单 ON 票据领用清单.入库单编号 = 票据入库单.入库单编号 "
    "WHERE 票据领用清单.核销日期 IS NULL AND 票据领用清单.归还日期 IS NULL AND 票据领用记录.领用部门代号 = ? "
    "AND 票据入库单.票据类型编号 = ? ORDER BY 票据领用清单.入库单编号");

// Appends to out without clearing it, so calls for several departments build up one list.
bool booksOf(const QString& dept, const QString& type, QStringList* out, db::DbError* error) {
  db::Query q(kBooksOf);
  q.bind(dept).bind(type);
  if (!q.exec()) {
    fail(error, q);
    return false;
  }
  while (q.next()) *out << q.text(0);
  return true;
}

}  // namespace

// The outer optional is empty when a query failed; the inner one is empty when no layout has this
// name. Callers need to test both.
std::optional<std::optional<CustomBillLayout>> loadLayout(const QString& name, const QString& deptCode,
                                                          bool anyDepartment, const QString& preferCode,
                                                          db::DbError* error) {
  QString sql =
      QStringLiteral("SELECT ID, 部门编号, 格式名称, 高, 宽, 编号字, 票据管理 FROM 票据自定义格式 WHERE 格式名称 = ?");
  // This adds a placeholder between the name and the preferred code, so the bind below depends on
  // the same condition.
  if (!anyDepartment) sql += QStringLiteral(" AND 部门编号 = ?");
  // Only the first row is used: a layout whose 编号字 equals preferCode wins, otherwise the lowest
  // ID.
  sql += QStringLiteral(" ORDER BY CASE WHEN 编号字 = ? THEN 0 ELSE 1 END, ID");
  db::Query h(sql);
  h.bind(name);
  if (!anyDepartment) h.bind(deptCode);
  h.bind(preferCode);
  if (!h.exec()) {
    fail(error, h);
    return std::nullopt;
  }
  if (!h.next()) return std::optional<CustomBillLayout>();
  CustomBillLayout l;
  l.ID = h.value(0).toInt();
  l.高 = num(h, 3);
  l.宽 = num(h, 4);
  l.编号字 = h.text(5);
  l.票据管理 = h.value(6).toInt() != 0;
  // Releases the header query before the three element queries run.
  h.finish();

  // Ordering by ID gives elements a fixed sequence, which is also the order in which printing
  // draws them within a kind or group.
  db::Query lines(QStringLiteral("SELECT X1, Y1, X2, Y2, W FROM 票据自定义格式线 WHERE 格式ID = ? ORDER BY ID"));
  lines.bind(l.ID);
  if (!lines.exec()) {
    fail(error, lines);
    return std::nullopt;
  }
  while (lines.next())
    l.lines.push_back({num(lines, 0), num(lines, 1), num(lines, 2), num(lines, 3), lines.value(4).toInt()});

  db::Query texts(
      QStringLiteral("SELECT 内容, L, T, 字体, 字号, 粗体 FROM 票据自定义格式文字 WHERE 格式ID = ? ORDER BY ID"));
  texts.bind(l.ID);
  if (!texts.exec()) {
    fail(error, texts);
    return std::nullopt;
  }
  while (texts.next())
    l.texts.push_back(
        {texts.text(0), num(texts, 1), num(texts, 2), texts.text(3), num(texts, 4), texts.value(5).toInt() != 0});

  db::Query fields(QStringLiteral(
      "SELECT 内容, L, T, W, 行, 字体, 字号, 粗体 FROM 票据自定义格式内容 WHERE 格式ID = ? ORDER BY ID"));
  fields.bind(l.ID);
  if (!fields.exec()) {
    fail(error, fields);
    return std::nullopt;
  }
  while (fields.next()) {
    BillLayoutField f;
    f.内容 = fields.text(0);
    f.L = num(fields, 1);
    f.T = num(fields, 2);
    f.W = num(fields, 3);
    f.行 = fields.text(4);
    f.字体 = fields.text(5);
    f.字号 = num(fields, 6);
    f.粗体 = fields.value(7).toInt() != 0;
    // Only the group is derived here; element, height, rightAligned and text keep their defaults
    // and must be set by the caller.
    f.group = CustomBill::groupOf(f.内容);
    l.fields.push_back(f);
  }
  return std::optional<CustomBillLayout>(l);
}

// Returns the department's own books first, then those of the departments that share with it, in
// order of their codes. One failed query discards the whole list.
std::optional<QStringList> usableBooks(const QString& deptCode, const QString& typeCode, db::DbError* error) {
  QStringList books;
  if (!booksOf(deptCode, typeCode, &books, error)) return std::nullopt;
  // The lenders are read completely and their query closed before booksOf runs its own queries.
  QStringList lenders;
  {
    db::Query q(QStringLiteral("SELECT 领用部门编号 FROM 票据共用设置 WHERE 共用部门编号 = ? ORDER BY 领用部门编号"));
    q.bind(deptCode);
    if (!q.exec()) {
      fail(error, q);
      return std::nullopt;
    }
    while (q.next()) lenders << q.text(0).trimmed();
  }
  for (const QString& lender : lenders)
    if (!booksOf(lender, typeCode, &books, error)) return std::nullopt;
  return books;
}

// Lists the bills of a book that can still be chosen: blank ones, plus those this window filled
// itself and that are not voided. Bills held elsewhere are left out by the notHeld condition.
std::optional<std::vector<BlankBill>> freeBills(const QString& book, const std::vector<qint64>& filledHere,
                                                db::DbError* error) {
  QString blank = HeldBills::unused();
  if (!filledHere.empty()) {
    QStringList marks;
    // One placeholder per id: three filled bills give "?,?,?". An empty list skips this, since "IN
    // ()" is not valid SQL everywhere.
    for (size_t i = 0; i < filledHere.size(); ++i) marks << QStringLiteral("?");
    blank = QStringLiteral("(%1 OR (ID IN (%2) AND 作废日期 IS NULL))").arg(blank, marks.join(QLatin1Char(',')));
  }
  const HeldBills::Condition free = HeldBills::notHeld();
  db::Query q(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE ") + blank +
              QStringLiteral(" AND 入库单编号 = ? AND ") + free.sql + QStringLiteral(" ORDER BY 票据编号"));
  // The filled ids come first because their placeholders stand before the book's in the text, and
  // the values of the held condition come last.
  for (qint64 id : filledHere) q.bind(id);
  q.bind(book);
  for (const QVariant& v : free.values) q.bind(v);
  if (!q.exec()) {
    fail(error, q);
    return std::nullopt;
  }
  std::vector<BlankBill> out;
  while (q.next()) out.push_back({book, q.text(0), q.value(1).toLongLong()});
  return out;
}

std::optional<bool> isVoided(qint64 id, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = ?"));
  q.bind(id);
  if (!q.exec()) {
    fail(error, q);
    return std::nullopt;
  }
  // An id with no row gives false, the same as a bill that is not voided; no value means the query
  // failed.
  return q.next() && !q.value(0).isNull();
}

// Writes the bill's header onto an existing row, provided it is blank or was filled by this window
// before, and is not held. It leaves commit and rollback to the caller, and the item lines are
// written separately by 保存票据数据.
FillOutcome 更新票据信息(qint64 id, const BillRecord& b, qint64 filledId, db::DbError* error) {
  QStringList sets;
  QVariantList values;
  auto set = [&](const QString& column, const QVariant& v) {
    sets << column + QStringLiteral(" = ?");
    values << v;
  };
  set(QStringLiteral("开票部门编号"), db::textOrNull(b.deptCode));
  set(QStringLiteral("开票日期"), dateOrNull(b.开票日期));
  // With 预开 set, the row gets no 收款日期. Otherwise the 预开 column is not touched at all.
  if (b.预开 != 0) {
    set(QStringLiteral("收款日期"), db::nullValue());
    set(QStringLiteral("预开"), 1);
  } else {
    set(QStringLiteral("收款日期"), dateOrNull(b.收款日期));
  }
  // a payer field left empty clears the book's payer to empty text; the book's 税额 stays
  if (b.付款人Field)
    set(QStringLiteral("付款人"), b.付款人Field->isEmpty() ? QVariant(QStringLiteral("")) : QVariant(*b.付款人Field));
  // An optional without a value means the column is left as it is; one holding empty text clears
  // the column.
  if (b.地址Field) set(QStringLiteral("地址"), db::textOrNull(*b.地址Field));
  if (b.备注Field) set(QStringLiteral("备注"), db::textOrNull(*b.备注Field));
  set(QStringLiteral("金额"), money(b.金额));
  set(QStringLiteral("开票人"), db::textOrNull(b.userName));
  set(QStringLiteral("收款人"), db::textOrNull(b.userName));
  set(QStringLiteral("收款方式"), db::textOrNull(b.收款方式));
  set(QStringLiteral("合同编号"), db::textOrNull(b.合同编号));
  // The list already holds the SET values, so appending id, filledId and the held condition's
  // values matches the WHERE clause from left to right.
  values << id << filledId;
  const HeldBills::Condition free = HeldBills::notHeld();
  values << free.values;
  db::Query q(QStringLiteral("UPDATE 票据 SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ID = ? AND ") + blankOrFilled() + QStringLiteral(" AND ") + free.sql);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) {
    fail(error, q);
    return FillOutcome::Failed;
  }
  // The check and the write are one statement, so no other client can slip in between. No row
  // changed means the bill was no longer free, which is Taken and not an error.
  return q.rowsAffected() == 1 ? FillOutcome::Filled : FillOutcome::Taken;
}

// Prepares column names and values for an insert instead of an update, adding them in pairs so the
// two lists stay aligned. The number columns are missing because insertNext puts them in front.
void selfNumberedColumns(const BillRecord& b, QStringList* columns, QVariantList* values) {
  auto set = [&](const QString& column, const QVariant& v) {
    *columns << column;
    *values << v;
  };
  set(QStringLiteral("开票部门编号"), db::textOrNull(b.deptCode));
  set(QStringLiteral("开票日期"), dateOrNull(b.开票日期));
  // Unless 预开 is 1, the 收款日期 stored here is taken from 开票日期.
  if (b.预开 == 1) {
    set(QStringLiteral("收款日期"), db::nullValue());
    set(QStringLiteral("预开"), 1);
  } else {
    set(QStringLiteral("收款日期"), dateOrNull(b.开票日期));
  }
  if (b.付款人Field) set(QStringLiteral("付款人"), db::textOrNull(*b.付款人Field));
  set(QStringLiteral("金额"), money(b.金额));
  set(QStringLiteral("开票人"), db::textOrNull(b.userName));
  set(QStringLiteral("收款人"), db::textOrNull(b.userName));
  set(QStringLiteral("收款方式"), db::textOrNull(b.收款方式));
  set(QStringLiteral("税额"), money(b.税额));
  set(QStringLiteral("地址"), db::textOrNull(b.地址));
  set(QStringLiteral("合同编号"), db::textOrNull(b.合同编号));
}

// Replaces the item lines of a bill. It runs on the caller's connection and opens no transaction,
// so the delete and the inserts stand or fall together only inside the caller's.
bool 保存票据数据(QSqlDatabase conn, qint64 id, const QString& book, const QString& number,
                  const std::vector<BillLineItem>& items, db::DbError* error) {
  {
    // Removing the old lines first lets a bill that was filled before be written again without
    // doubling its lines.
    db::Query del(QStringLiteral("DELETE FROM 票据开票数据 WHERE 票据ID = ?"), conn);
    del.bind(id);
    if (!del.exec()) {
      fail(error, del);
      return false;
    }
  }
  // Index 0 is unused: three elements give two rows, and a list of one or none just clears the
  // bill's lines.
  for (size_t i = 1; i < items.size(); ++i) {
    const BillLineItem& it = items[i];
    db::Query q(QStringLiteral(
                    "INSERT INTO 票据开票数据 (票据编号, 入库单编号, 项目, 科目代号, 票据ID, 数量, 单位, 单价, 金额, "
                    "摘要, 税率, 税额, 应税科目, 收费项目代号, 非日常, 不含税单价, 不含税金额) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                conn);
    // The four chains of binds follow the column list exactly, seventeen values in all. A column
    // added to the SQL needs its bind at the same position.
    q.bind(number).bind(book).bind(db::textOrNull(it.项目)).bind(db::textOrNull(it.科目代号)).bind(id);
    q.bind(money(it.数量)).bind(db::textOrNull(it.单位)).bind(money(it.单价)).bind(money(it.金额));
    q.bind(db::textOrNull(it.摘要)).bind(money(it.税率)).bind(money(it.税额)).bind(db::textOrNull(it.应税科目));
    q.bind(db::textOrNull(it.收费项目代号)).bind(it.非日常).bind(money(it.不含税单价)).bind(money(it.不含税金额));
    if (!q.exec()) {
      fail(error, q);
      return false;
    }
  }
  return true;
}

// Voids a bill found by book and number, without asking who holds it. A bill already voided keeps
// its first date and reason; the call then still returns true, with rows at 0.
bool voidOnExit(const QString& book, const QString& number, const QDate& today, const QString& userName,
                db::DbError* error, int* rows) {
  db::Query q(
      QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? "
                     "WHERE 入库单编号 = ? AND 票据编号 = ? AND 作废日期 IS NULL"));
  // The void date is stored as midnight of the given day.
  q.bind(db::dialect().dateTimeParam(QDateTime(today, QTime(0, 0)))).bind(QStringLiteral("打印失败"));
  q.bind(db::textOrNull(userName)).bind(book).bind(number);
  if (!q.exec()) {
    fail(error, q);
    return false;
  }
  if (rows) *rows = q.rowsAffected();
  return true;
}

// Voids the chosen bill under the same conditions as filling it. True means the statement ran and
// was committed, not that a bill was voided: rows is 0 when another client had taken it, so
// callers have to look at rows.
bool voidChosen(qint64 id, qint64 filledId, const QDateTime& now, const QString& userCode, db::DbError* error,
                int* rows, bool* foundAfterLoss) {
  // a transaction of its own, whose commit says whether it was found stored after a lost answer
  db::Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return false;
  }
  const HeldBills::Condition free = HeldBills::notHeld();
  db::Query q(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? "
                             "WHERE ID = ? AND ") +
              blankOrFilled() + QStringLiteral(" AND ") + free.sql);
  // Drops the milliseconds, so 10:15:30.750 is stored as 10:15:30.
  const QDateTime seconds(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
  q.bind(db::dialect().dateTimeParam(seconds)).bind(QStringLiteral("打印错误")).bind(db::textOrNull(userCode));
  // id is the bill to void; filledId goes to the placeholder inside blankOrFilled.
  q.bind(id).bind(filledId);
  for (const QVariant& v : free.values) q.bind(v);
  if (!q.exec()) {
    fail(error, q);
    return false;
  }
  // The count is read before finish() releases the query, and the query is released before the
  // commit.
  const int changed = q.rowsAffected();
  q.finish();
  const db::CommitOutcome committed = t.commit();
  if (!committed) {
    if (error) *error = t.error();
    return false;
  }
  // The outputs are set only after a successful commit, so on failure the caller's variables keep
  // their old values.
  if (rows) *rows = changed;
  if (foundAfterLoss) *foundAfterLoss = committed.afterLoss;
  return true;
}

// Tests whether FWXZK can be queried. The result is not read, so finding no row with id 0 also
// counts as success.
bool probeFwxzk(db::DbError* error) {
  db::Query q(QStringLiteral("SELECT FWXZ_ID FROM FWXZK WHERE FWXZ_ID = 0"));
  if (!q.exec()) {
    fail(error, q);
    return false;
  }
  return true;
}

}  // namespace CustomBillDb
