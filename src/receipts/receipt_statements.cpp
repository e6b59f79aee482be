/*
 * Runs the SQL behind the receipt window: the reads that fill its lists and plan grid, and the
 * checks and writes of a booking. A read gives nullopt both when the statement fails and when its
 * rows break off on an error, so an empty result can be told from a failure. In a booking 核对收款计划
 * comes first, because it takes the row locks and rereads the plan the other writes rely on. The
 * writes share the caller's transaction, and none of them undoes what it has already written, so
 * the caller has to roll back when one fails.
 */
#include "receipts/receipt_statements.h"

#include <QSqlError>
#include <algorithm>

#include "common/setting_field.h"
#include "contracts/contract_record.h"
#include "contracts/receipt_balance.h"
#include "contracts/row_locks.h"
#include "contracts/state_actions.h"
#include "platform/program_folder.h"
#include "receipts/held_bills.h"

namespace ReceiptDb {
namespace {

using namespace ReceiptRules;

// T appears in no argument and cannot be deduced, so callers name their result type and get the
// empty optional of exactly that type.
template <class T>
std::optional<T> failed(const db::Query& q, db::DbError* error) {
  if (error) *error = q.error();
  return std::nullopt;
}

// The end of a result set that stopped on an error counts as an error too.
bool readFailed(db::Query& q, db::DbError* error) {
  if (!q.error().isSet()) return false;
  if (error) *error = q.error();
  return true;
}

QString moneyText(const QVariant& v) {
  // A value that fromDb cannot turn into money becomes 0.00, so the plan's amount texts are
  // numbers that 差额 can subtract.
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"0.00") : QStringLiteral("0.00");
}

// A cell's value bound at the column's scale; Null for an empty cell in the VAT form.
QVariant numberParam(const QString& cell, int scale, bool emptyAsNull, bool emptyAsZero) {
  // emptyAsNull wins if both flags are set. With neither, an empty cell goes through 文本数值 like any
  // other text.
  if (cell.isEmpty() && emptyAsNull) return QVariant(QMetaType::fromType<QString>());
  if (cell.isEmpty() && emptyAsZero) return QStringLiteral("0");
  // The rounding to the column's scale happens here, before the database sees the value: 2 places
  // for amounts, 6 for quantities and prices. A result that is not valid is bound as a typed Null.
  const Money v = 文本数值(cell).round(scale);
  return v.isValid() ? QVariant(v.toDbText()) : QVariant(QMetaType::fromType<QString>());
}

QVariant moneyParam(const Money& m) {
  // The same rule as numberParam for a Money: two places, and Null when it holds no valid number.
  const Money v = m.round(2);
  return v.isValid() ? QVariant(v.toDbText()) : QVariant(QMetaType::fromType<QString>());
}

}  // namespace

// The inner query finds the plan's key: for a supplement B merged into main contract A it is A,
// otherwise the contract's own number. The outer condition then takes the rows of that key and of
// the contracts merged into it, so opening A or B lists the same instalments of both.
std::optional<std::vector<PlanRow>> 收款计划(const QString& contractNo, db::DbError* error) {
  // the plan owner: the main contract of a supplement whose plan is merged, else the contract
  // itself (also when it is not in the register)
  const QString sql =
      QStringLiteral(
          "SELECT p.ID, p.收款日期, p.收款金额, %1 AS 已收金额 FROM 合同收款计划表 p, "
          "(SELECT COALESCE((SELECT CASE WHEN c.补充 <> 0 AND c.收付款计划合并 <> 0 AND c.主合同编号 IS NOT NULL "
          "AND c.主合同编号 <> '' THEN c.主合同编号 ELSE c.合同编号 END FROM 合同信息 c WHERE c.合同编号 = ?), ?) "
          "AS 计划键) k "
          "WHERE p.合同编号 = k.计划键 OR p.合同编号 IN (SELECT m.合同编号 FROM 合同信息 m "
          "WHERE m.主合同编号 = k.计划键 AND m.收付款计划合并 = 1) "
          "ORDER BY p.收款日期, p.ID")
          .arg(ReceiptBalance::receivedExpr(QStringLiteral("p")));
  db::Query q(sql);
  // The first value looks the contract up, the second is the fallback of COALESCE when the lookup
  // finds no row.
  q.bind(contractNo).bind(contractNo);
  if (!q.exec()) return failed<std::vector<PlanRow>>(q, error);
  std::vector<PlanRow> rows;
  while (q.next()) {
    PlanRow r;
    r.id = q.value(0).toLongLong();
    r.date = q.value(1);
    r.planned = moneyText(q.value(2));
    r.received = moneyText(q.value(3));
    // Taken from the two formatted texts, so the balance agrees with the figures beside it:
    // 1000.00 planned and 400.00 received leave 600.00.
    r.open = 差额(r.planned, r.received);
    rows.push_back(std::move(r));
  }
  if (readFailed(q, error)) return std::nullopt;
  return rows;
}

std::optional<QStringList> 管理处(const QString& deptCode, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT g.GYD_DH, g.Gyd_name FROM 职能部门new d INNER JOIN 设置管理处 g "
                     "ON d.职能部门编号 = g.对应部门代号 WHERE d.职能部门编号 = ?"));
  q.bind(deptCode);
  if (!q.exec()) return failed<QStringList>(q, error);
  // A space parts the code from the name; the window hands the whole text to codeOf to get the
  // code back.
  QStringList out;
  while (q.next()) out << q.text(0) + QLatin1Char(' ') + q.text(1);
  if (readFailed(q, error)) return std::nullopt;
  return out;
}

std::optional<std::vector<ChargeItemRate>> 收费项目(const QString& officeCode, db::DbError* error) {
  // The office is tested inside the joined subquery. In the outer WHERE it would drop the charge
  // items that have no tax-disk setting for this office, which the left join is there to keep.
  db::Query q(QStringLiteral(
      "SELECT s.DH, s.XM, s.对应科目, s.收费类别, k.税率, k.应税科目, k.SKDH, k.SKXM FROM SETUPSFXM s "
      "LEFT JOIN (SELECT DH, SKDH, SKXM, 税率, 应税科目 FROM 税控盘收费项目设置 WHERE 管理处 = ?) k ON k.DH = s.DH "
      "WHERE s.终止日期 IS NULL ORDER BY s.收费类别, s.DH"));
  q.bind(officeCode);
  if (!q.exec()) return failed<std::vector<ChargeItemRate>>(q, error);
  std::vector<ChargeItemRate> out;
  while (q.next()) {
    ChargeItemRate r;
    r.DH = q.text(0);
    r.XM = q.text(1);
    r.对应科目 = q.text(2);
    r.收费类别 = q.text(3);
    // An item without a setting has Null here; where fromDb gives no number the rate is 0 at four
    // places.
    r.税率 = Money::fromDb(q.value(4), 4).value_or(Money::zero(4));
    r.应税科目 = q.text(5);
    r.SKDH = q.text(6);
    r.SKXM = q.text(7);
    out.push_back(std::move(r));
  }
  if (readFailed(q, error)) return std::nullopt;
  return out;
}

std::optional<std::vector<PaymentMethod>> 收款方式(db::DbError* error) {
  db::Query q(QStringLiteral("SELECT id, 收款方式 FROM 收款方式列表 ORDER BY id"));
  if (!q.exec()) return failed<std::vector<PaymentMethod>>(q, error);
  std::vector<PaymentMethod> out;
  while (q.next()) out.push_back({q.value(0).toLongLong(), q.text(1)});
  if (readFailed(q, error)) return std::nullopt;
  return out;
}

std::optional<QStringList> 员工(const QString& deptCode, db::DbError* error) {
  // A person who holds two posts in the department comes back twice, as the join gives a row per
  // post.
  db::Query q(
      QStringLiteral("SELECT e.姓名 FROM 岗位信息new p INNER JOIN 员工档案 e ON e.工号 = p.工号 "
                     "WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"));
  q.bind(deptCode);
  if (!q.exec()) return failed<QStringList>(q, error);
  QStringList out;
  while (q.next()) out << q.text(0);
  if (readFailed(q, error)) return std::nullopt;
  return out;
}

std::optional<std::vector<BillTypeEntry>> 票据类型列表(const QString& loginDeptCode, db::DbError* error) {
  std::vector<BillTypeEntry> out;
  // The kind is worked out from the source of the entry: a row of 票据类型 is 4 when 无票据编号 is set and
  // not zero, otherwise 1; a layout is 3 when 票据管理 is 1, otherwise 2. The window stores it beside
  // the text in its list.
  db::Query types(QStringLiteral(
      "SELECT 票据类型代号, 票据类型, 无票据编号 FROM 票据类型 WHERE 定额 = 0 ORDER BY 票据类型代号, ID"));
  if (!types.exec()) return failed<std::vector<BillTypeEntry>>(types, error);
  while (types.next())
    out.push_back({types.text(0) + QLatin1Char(' ') + types.text(1),
                   !types.value(2).isNull() && types.value(2).toInt() != 0 ? 4 : 1});
  if (readFailed(types, error)) return std::nullopt;

  // managed layouts for everybody, then the login department's own
  db::Query layouts(QStringLiteral(
      "SELECT 编号字, 格式名称, 票据管理 FROM 票据自定义格式 WHERE 票据管理 = 1 OR (票据管理 = 0 AND 部门编号 = ?) "
      "ORDER BY CASE WHEN 票据管理 = 1 THEN 0 ELSE 1 END, ID"));
  layouts.bind(loginDeptCode);
  if (!layouts.exec()) return failed<std::vector<BillTypeEntry>>(layouts, error);
  while (layouts.next())
    out.push_back({layouts.text(0) + QLatin1Char(' ') + layouts.text(1), layouts.value(2).toInt() == 1 ? 3 : 2});
  if (readFailed(layouts, error)) return std::nullopt;
  return out;
}

std::optional<QStringList> 票据本(const QString& deptCode, const QString& billTypeCode, db::DbError* error) {
  // The text ends at an open comparison so that both halves of the union can finish it: the first
  // with a parameter, the second with the granting department of the 票据共用设置 row. mid(5) below cuts
  // off the leading FROM and its space, as the second half has already opened its own FROM list. A
  // change to the start of this text has to keep that length.
  static const QString books = QStringLiteral(
      "FROM 票据领用记录 r INNER JOIN 票据领用清单 l ON r.票据领用记录编号 = l.领用记录编号 "
      "INNER JOIN 票据入库单 k ON k.入库单编号 = l.入库单编号 "
      "WHERE l.核销日期 IS NULL AND l.归还日期 IS NULL AND k.票据类型编号 = ? AND r.领用部门代号 = ");
  // the department's own books first, then per sharing grant the books of the granting department
  db::Query q(
      QStringLiteral("SELECT x.入库单编号 FROM (SELECT l.入库单编号, 0 AS 组, r.领用部门代号 AS 授权 ") + books +
      QStringLiteral("? UNION ALL SELECT l.入库单编号, 1 AS 组, r.领用部门代号 AS 授权 FROM 票据共用设置 g, ") +
      books.mid(5) +
      QStringLiteral("LTRIM(RTRIM(g.领用部门编号)) AND g.共用部门编号 = ?) x ORDER BY x.组, x.授权, x.入库单编号"));
  // The values follow the text: bill type and department for the department's own books, then the
  // same pair for the shared ones.
  q.bind(billTypeCode).bind(deptCode).bind(billTypeCode).bind(deptCode);
  if (!q.exec()) return failed<QStringList>(q, error);
  QStringList out;
  while (q.next()) out << q.text(0);
  if (readFailed(q, error)) return std::nullopt;
  return out;
}

std::optional<std::vector<BlankBill>> 未用票据(const QString& book, db::DbError* error) {
  // The test for a blank bill comes from HeldBills and is the one 开具票据 repeats in its update. A
  // bill listed here can be taken before the user confirms, so this list is an offer and not a
  // claim.
  const HeldBills::Condition blank = HeldBills::blank();
  db::Query q(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 入库单编号 = ? AND ") + blank.sql +
              QStringLiteral(" ORDER BY 票据编号"));
  q.bind(book);
  // The condition's placeholders stand after the book's in the text, so its values are bound after
  // the book.
  for (const QVariant& v : blank.values) q.bind(v);
  if (!q.exec()) return failed<std::vector<BlankBill>>(q, error);
  std::vector<BlankBill> out;
  while (q.next()) out.push_back({book, q.text(0), q.value(1).toLongLong()});
  if (readFailed(q, error)) return std::nullopt;
  return out;
}

std::optional<std::optional<std::pair<QString, QString>>> 定位票据(const QString& number, db::DbError* error) {
  // Several books may hold the same number; the row with the lowest ID is the one returned.
  db::Query q(QStringLiteral("SELECT 入库单编号, 票据编号 FROM 票据 WHERE 票据编号 = ? ORDER BY ID"));
  q.bind(number);
  if (!q.exec()) return failed<std::optional<std::pair<QString, QString>>>(q, error);
  // next() is false for no row and for a fault alike, so the error is looked at before the number
  // counts as unknown.
  if (!q.next()) {
    if (readFailed(q, error)) return std::nullopt;
    // An outer optional that holds an empty inner one. A plain nullopt would reach the caller as a
    // database error.
    return std::optional<std::pair<QString, QString>>();
  }
  return std::optional<std::pair<QString, QString>>(std::make_pair(q.text(0), q.text(1)));
}

std::optional<Payer> 付款方(const QString& contractNo, db::DbError* error) {
  // Because of the inner join, a contract whose type is not in 合同类型 counts as not found too. That
  // is still a successful read, with found left false.
  db::Query q(
      QStringLiteral("SELECT c.对方单位, c.对方开户行, c.对方帐号 FROM 合同信息 c INNER JOIN 合同类型 t "
                     "ON c.合同类型 = t.合同类型编号 WHERE c.合同编号 = ?"));
  q.bind(contractNo);
  if (!q.exec()) return failed<Payer>(q, error);
  Payer p;
  if (q.next()) {
    p.found = true;
    p.对方单位 = q.text(0);
    p.对方开户行 = q.text(1);
    p.对方帐号 = q.text(2);
  } else if (readFailed(q, error)) {
    return std::nullopt;
  }
  return p;
}

std::optional<std::optional<QString>> 系统设置(const QString& name, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT 名称, 值 FROM 系统设置表 WHERE 名称 = ?"));
  q.bind(name);
  if (!q.exec()) return failed<std::optional<QString>>(q, error);
  if (!q.next()) {
    if (readFailed(q, error)) return std::nullopt;
    // The same two levels as in 定位票据: a value that is itself empty says the setting has no row.
    return std::optional<QString>();
  }
  return std::optional<QString>(q.text(1));
}

std::optional<QString> 上次增值税票据类型() {
  return SettingField::read(ProgramFolder::file(QStringLiteral("ZPDYPJLX.INI")));
}

// Stops at the first insert that fails, with the lines before it already written; the caller's
// rollback removes them.
bool 写票据明细(const std::vector<ItemRow>& rows, const QString& book, const QString& number, qint64 billId,
                LineForm form, db::DbError* error) {
  const bool vat = form == LineForm::EmptyAsNull;
  for (const ItemRow& r : rows) {
    if (r[ItemCol::项目].isEmpty()) continue;
    db::Query q(
        QStringLiteral("INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, "
                       "税率, 税额, 科目代号, "
                       "收费项目代号, 应税科目, 不含税单价, 不含税金额, 非日常) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, 1)"));
    // Values are bound by position, so the bind calls down to the last one have to keep the column
    // order of the INSERT. 非日常 is the constant 1 in the text and takes no value.
    q.bind(number).bind(book).bind(billId);
    q.bind(db::textOrNull(r[ItemCol::项目]))
        .bind(db::textOrNull(r[ItemCol::摘要]))
        .bind(db::textOrNull(r[ItemCol::单位]));
    // The two flags divide the VAT form: an empty quantity, price or amount becomes Null, while an
    // empty rate or tax becomes 0. In the other form both are off.
    q.bind(numberParam(r[ItemCol::数量], 6, vat, false))
        .bind(numberParam(r[ItemCol::单价], 6, vat, false))
        .bind(numberParam(r[ItemCol::金额], 2, vat, false))
        .bind(numberParam(r[ItemCol::税率], 6, false, vat))
        .bind(numberParam(r[ItemCol::税额], 2, false, vat));
    q.bind(db::textOrNull(r[ItemCol::对应科目]))
        .bind(db::textOrNull(r[ItemCol::收费项目代号]))
        .bind(db::textOrNull(r[ItemCol::应税科目]));
    q.bind(numberParam(r[ItemCol::不含税单价], 6, false, false))
        .bind(numberParam(r[ItemCol::不含税金额], 2, false, false));
    if (!q.exec()) {
      if (error) *error = q.error();
      return false;
    }
  }
  return true;
}

// Tests and claims the bill in one UPDATE, so no other client can slip in between a check and a
// write. The lists of columns and values grow side by side and the values of the WHERE come last;
// a column added to one list needs its value at the same place in the other.
IssueOutcome 开具票据(const BillIssue& b, db::DbError* error) {
  const db::Dialect d = db::dialect();
  QStringList sets{QStringLiteral("开票部门编号 = ?"), QStringLiteral("开票日期 = ?"), QStringLiteral("金额 = ?"),
                   QStringLiteral("付款人 = ?"), QStringLiteral("开票人 = ?")};
  QVariantList values{b.deptCode, d.dateParam(b.billDate), moneyParam(b.total), b.payer, b.issuer};
  // A bill issued ahead of the money gets no receipt date, receiver or method: those columns are
  // left out of the update and keep what the row holds.
  if (b.preIssued) {
    sets << QStringLiteral("预开 = 1");
  } else {
    sets << QStringLiteral("收款日期 = ?") << QStringLiteral("预开 = 0") << QStringLiteral("收款人 = ?")
         << QStringLiteral("收款方式 = ?");
    values << d.dateParam(b.receiptDate) << b.receiver << b.method;
  }
  if (!b.officeCode.isEmpty()) {
    sets << QStringLiteral("管理处 = ?");
    values << b.officeCode;
  }
  sets << QStringLiteral("合同编号 = ?") << QStringLiteral("税号 = ?") << QStringLiteral("地址 = ?")
       << QStringLiteral("账号 = ?") << QStringLiteral("备注 = ?") << QStringLiteral("无需打印票据 = ?")
       << QStringLiteral("税额 = ?");
  values << b.contractNo << db::textOrNull(b.taxNo) << db::textOrNull(b.address) << db::textOrNull(b.account)
         << db::textOrNull(b.remark) << (b.noPrint ? 1 : 0) << moneyParam(b.tax);
  // ID, book and number must all agree, so an ID paired with a number from another book changes no
  // row.
  values << b.id << b.book << b.number;
  // still blank and held by no invoice out: of two clients on one free bill, the second finds it
  // taken
  const HeldBills::Condition blank = HeldBills::blank();
  values << blank.values;
  int affected = 0;
  db::DbError e;
  if (!db::exec(QStringLiteral("UPDATE 票据 SET ") + sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND ") + blank.sql,
                values, &e, &affected)) {
    if (error) *error = e;
    return IssueOutcome::Failed;
  }
  // NotBlank covers a bill held by an invoice out too: HeldBills::holder names it
  return affected == 1 ? IssueOutcome::Issued : IssueOutcome::NotBlank;
}

bool 处理收款计划(const std::vector<PlanBooking>& bookings, const QString& RKD, const QString& PJBH,
                  const QDateTime& at, db::DbError* error) {
  const QVariant when = db::dialect().dateTimeParam(at);
  for (const PlanBooking& b : bookings) {
    db::DbError e;
    // Adds a record and leaves earlier ones alone, so an instalment of 1000 paid as 400 and 600
    // has two records, which 收款计划 sums up as received.
    if (!db::exec(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 票据编号, 入库单编号) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {b.planId, when, moneyParam(b.amount), PJBH, RKD}, &e)) {
      if (error) *error = e;
      return false;
    }
  }
  return true;
}

std::optional<bool> 收款合同(const QString& contractNo, db::DbError* error) {
  // gone, or now of a type on the payment side
  db::Query side(
      QStringLiteral("SELECT t.合同类别 FROM 合同信息 c LEFT JOIN 合同类型 t ON t.合同类型编号 = c.合同类型 "
                     "WHERE c.合同编号 = ?"));
  side.bind(contractNo);
  if (!side.exec()) return failed<bool>(side, error);
  // A contract that is gone gives no row and so false. One whose type is unknown still gives a row
  // through the left join, and planSideOf decides on its empty category.
  const bool takesReceipts = side.next() && planSideOf(side.text(0)) == PlanSide::Receipt;
  // A fault also makes next() false, so this check has to come before the false is taken as an
  // answer.
  if (readFailed(side, error)) return std::nullopt;
  return takesReceipts;
}

std::optional<QString> 核对收款计划(const QString& contractNo, const std::vector<PlanBooking>& bookings,
                                    db::DbError* error) {
  std::vector<qint64> ids;
  for (const PlanBooking& b : bookings) ids.push_back(b.planId);
  // The locks are taken before anything is compared, so the figures read below are not older than
  // the locks. Bookings that take their locks in one common order do not end up waiting for each
  // other.
  if (!RowLocks::instalments(QStringLiteral("合同收款计划表"), ids, db::Conn(), error)) return std::nullopt;
  const std::optional<bool> there = RowLocks::contract(contractNo, db::Conn(), error);
  if (!there) return std::nullopt;
  RowLocks::held(db::Conn());
  // The type is asked for only when the contract row was found; a missing contract gets the same
  // refusal as one that no longer takes receipts.
  const std::optional<bool> takes = *there ? 收款合同(contractNo, error) : std::optional<bool>(false);
  if (!takes) return std::nullopt;
  if (!*takes) return StateActions::changedMessage(contractNo);
  // the plan as the grid would show it now: an instalment moved out of it counts as gone
  const std::optional<std::vector<PlanRow>> plan = 收款计划(contractNo, error);
  if (!plan) return std::nullopt;
  // Compares texts, so a booking has to carry its amounts as 收款计划 formats them: 1000 against
  // 1000.00 would count as changed. The first instalment that does not fit ends the check and is
  // named.
  for (const PlanBooking& b : bookings) {
    const auto row = std::find_if(plan->begin(), plan->end(), [&](const PlanRow& r) { return r.id == b.planId; });
    const QString named = QStringLiteral("收款日期为 ") + b.date + QStringLiteral(" 的收款计划");
    if (row == plan->end()) return named + QStringLiteral("已被其他用户删除，收款没有处理，请查看重新读取的计划");
    // The balance is compared as well as the plan: if another client has booked 400.00 of an open
    // 600.00, the planned amount is the same but the balance now reads 200.00, and the booking is
    // refused.
    if ((!b.planned.isEmpty() && row->planned != b.planned) || (!b.open.isEmpty() && row->open != b.open))
      return named + QStringLiteral("已被其他用户修改（计划金额或余额有变化），收款没有处理，请查看重新读取的计划");
  }
  // An optional holding an empty text is the go-ahead, unlike the nullopt of a failed read.
  return QString();
}

}  // namespace ReceiptDb
