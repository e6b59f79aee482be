#include "payments/form_generation.h"

#include <algorithm>

#include "core/code_name.h"
#include "db/numbering.h"
#include "payments/approval_route.h"
#include "payments/budget_check.h"
#include "payments/payment_statements.h"

namespace FormGeneration {
namespace {

// INSERT … RETURNING on `conn`; the new key or -1.
qint64 insert(const QSqlDatabase& conn, const QString& table, const QString& idColumn, const QStringList& columns,
              const QVariantList& values, db::DbError* error) {
  return db::insertReturningId(conn, table, columns, values, idColumn, error);
}

QVariant blob(const QByteArray& bytes) { return QVariant(bytes); }

// An empty text that is stored as an empty text, not as Null.
QVariant plainText(const QString& s) { return s.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(s); }

struct Attempt {
  Result r;
  bool lostRace = false;
};

Attempt once(const QSqlDatabase& conn, const Input& in, const Status& status) {
  Attempt a;
  Result& r = a.r;
  auto fail = [&](const db::DbError& e) {
    r.outcome = Result::Outcome::Failed;
    r.error = e;
    a.lostRace = db::numbering::isUniqueViolation(e);
    return a;
  };
  auto refuse = [&](Result::Outcome o, const QString& message) {
    r.outcome = o;
    r.message = message;
    return a;
  };
  db::Transaction t(conn);
  if (!t.ok()) return fail(t.error());
  const QString dept = codeOf(in.deptText);
  db::DbError e;

  // The server's day, read once: the budget counts spending by it, the route is judged on it and
  // 报批日期 is stamped with it, so a workstation clock in another month cannot hide spending.
  db::Query today(db::dialect().serverNowSelect(), conn);
  if (!today.exec()) return fail(today.error());
  if (!today.next()) return fail(db::DbError{QStringLiteral("-1"), QStringLiteral("无法读取服务器日期")});
  const QDate serverDate = db::toDateTime(today.value(0)).date();
  today.finish();
  if (!serverDate.isValid()) return fail(db::DbError{QStringLiteral("-1"), QStringLiteral("无法读取服务器日期")});

  // 1. the budget (locked per department, subject and year)
  const BudgetCheck::Gate gate = BudgetCheck::gate(conn, in.type, in.deptText, in.subject, in.amount, serverDate);
  r.balanceText = gate.balanceText;
  if (gate.outcome == BudgetCheck::Gate::Outcome::Failed) return fail(gate.error);
  if (gate.outcome == BudgetCheck::Gate::Outcome::Refused) return refuse(Result::Outcome::Refused, gate.message);

  // 2. the route
  const ApprovalRoute::Choice route =
      ApprovalRoute::获取审批路径(conn, in.category, in.amount, dept, in.deptText, serverDate);
  if (route.outcome == ApprovalRoute::Choice::Outcome::Failed) return fail(route.error);
  if (route.outcome == ApprovalRoute::Choice::Outcome::Refused) return refuse(Result::Outcome::Refused, route.message);

  // 3. the instalments, locked in ID order, their open balance as it is now
  std::vector<Payment> payments = in.payments;
  std::sort(payments.begin(), payments.end(), [](const Payment& x, const Payment& y) { return x.planId < y.planId; });
  std::vector<Money> newOpen;
  for (const Payment& p : payments) {
    db::Query lock(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = 余额 WHERE ID = ?"), conn);
    lock.bind(p.planId);
    if (!lock.exec()) return fail(lock.error());
    if (lock.rowsAffected() != 1) return refuse(Result::Outcome::Changed, kPlanChanged);
    db::Query open(QStringLiteral("SELECT p.付款金额, (SELECT ") +
                       db::dialect().sumMoney(QStringLiteral("r.付款金额")) +
                       QStringLiteral(" FROM 合同付款记录 r WHERE r.合同付款计划ID = p.ID AND ") +
                       PaymentDb::validPayment() + QStringLiteral(") FROM 合同付款计划表 p WHERE p.ID = ?"),
                   conn);
    open.bind(p.planId);
    if (!open.exec()) return fail(open.error());
    if (!open.next()) return refuse(Result::Outcome::Changed, kPlanChanged);
    const Money now = Money::fromDb(open.value(0)).value_or(Money()) - Money::fromDb(open.value(1)).value_or(Money());
    open.finish();
    if (now < p.shownOpen || p.amount > now) return refuse(Result::Outcome::Changed, kPlanChanged);
    newOpen.push_back(now - p.amount);
  }

  // 4. the number: one serial over the whole table
  if (!db::numbering::lockScheme(conn, numberLockKey(), &e)) return fail(e);
  db::numbering::Scheme scheme;
  scheme.lockKey = numberLockKey();
  scheme.largestSql = QStringLiteral("SELECT MAX(流水号) FROM 报销单表");
  scheme.takenSql = QStringLiteral("SELECT COUNT(*) FROM 报销单表 WHERE 报销单编号 = ?");
  const int year = in.paymentDate.year();
  const QString loginDept = in.loginDept;
  scheme.format = [year, loginDept](qint64 serial) { return PaymentRules::formNumber(year, loginDept, serial); };
  const std::optional<db::numbering::Number> number = db::numbering::nextFree(conn, scheme, &e);
  if (!number) return fail(e);
  if (db::numbering::beforeWriteHook) db::numbering::beforeWriteHook(conn, *number);

  if (status) status(QStringLiteral("正在处理报销凭证 … …"));
  const QString stamp = in.now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
  const db::Dialect d = db::dialect();
  QStringList cols{"报销单编号",   "部门类别编号", "部门代号", "流水号",
                   "报销费用类别", "报销类型",     "报销日期", "付款方式"};
  QVariantList vals{number->text,
                    db::textOrNull(route.category.value_or(QString())),
                    dept,
                    number->serial,
                    in.category,
                    in.type,
                    d.dateParam(in.paymentDate),
                    plainText(in.method)};
  if (in.cash) {
    cols << "发卡银行"
         << "银行卡种类"
         << "银行卡号";
    vals << in.cardBank << in.cardName << in.cardNumber;
  } else {
    cols << "对方单位名称"
         << "对方帐号"
         << "对方银行";
    vals << in.counterparty << in.account << in.bank;
  }
  cols << "报销单类型"
       << "制单人"
       << "报销人"
       << "备注"
       << "一事一报"
       << "CzyDH"
       << "updatedate"
       << "作废日期"
       << "出纳退回";
  vals << QStringLiteral("合同付款") << in.handlerName << in.handlerName << plainText(QString()) << 0 << in.userCode
       << stamp << db::nullValue() << 0;
  const qint64 formId = insert(conn, QStringLiteral("报销单表"), QStringLiteral("报销单ID"), cols, vals, &e);
  if (formId < 0) return fail(e);

  const qint64 lineId = insert(conn, QStringLiteral("报销单明细"), QStringLiteral("ID"),
                               {"报销单ID", "摘要", "科目代号", "金额", "CzyDH", "updatedate"},
                               {formId, QStringLiteral("支付") + in.contractName.trimmed() + QStringLiteral("的合同款"),
                                in.subject, in.amount.round(2).toDbText(), in.userCode, stamp},
                               &e);
  if (lineId < 0) return fail(e);
  const QString invoice = in.invoiceNo.trimmed();
  const qint64 attachmentId =
      insert(conn, QStringLiteral("报销附件"), QStringLiteral("ID"),
             {"报销单明细ID", "附件类型", "项目", "金额", "附件数量", "票据编号", "合同编号", "出票单位", "CzyDH",
              "updatedate"},
             {lineId, QStringLiteral("合同"), in.contractNo + QLatin1Char(' ') + in.contractName,
              in.amount.round(2).toDbText(), 1, in.invoiceNo.isEmpty() ? db::nullValue() : QVariant(invoice),
              in.contractNo, in.counterparty, in.userCode, stamp},
             &e);
  if (attachmentId < 0) return fail(e);

  // 保存图片, one row per listed file
  for (const StoredFile& f : in.files) {
    db::Query q(f.picture ? QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片, J图标) VALUES (?, ?, ?, ?)")
                          : QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片) VALUES (?, ?, ?)"),
                conn);
    q.bind(attachmentId).bind(f.suffix).bind(blob(f.bytes));
    if (f.picture) q.bind(blob(f.thumb));
    if (!q.exec()) return fail(q.error());
  }

  if (status) status(QStringLiteral("正在处理付款记录........."));
  for (size_t i = 0; i < payments.size(); ++i) {
    const Payment& p = payments[i];
    db::Query rec(
        QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款日期, 付款金额, 科目代号, 凭证编号, 作废) "
                       "VALUES (?, ?, ?, ?, ?, 0)"),
        conn);
    rec.bind(p.planId)
        .bind(d.dateParam(in.paymentDate))
        .bind(p.amount.round(2).toDbText())
        .bind(in.subject)
        .bind(number->text);
    if (!rec.exec()) return fail(rec.error());
    db::Query open(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = ? WHERE ID = ?"), conn);
    open.bind(newOpen[i].round(2).toDbText()).bind(p.planId);
    if (!open.exec()) return fail(open.error());
    if (open.rowsAffected() != 1) return refuse(Result::Outcome::Changed, kPlanChanged);
  }

  if (!ApprovalRoute::保存审批信息(conn, formId, route.steps, serverDate, in.now, &e)) return fail(e);
  if (!t.commit()) return fail(t.error());
  r.outcome = Result::Outcome::Done;
  r.formId = formId;
  r.number = number->text;
  return a;
}

}  // namespace

QString numberLockKey() { return QStringLiteral("报销单表.流水号"); }

Result generate(const QSqlDatabase& conn, const Input& in, const Status& status) {
  // another writer took the number without the lock: take the next one
  Attempt a;
  db::numbering::retryLostRace([&](int) {
    a = once(conn, in, status);
    return a.lostRace;
  });
  return a.r;
}

}  // namespace FormGeneration
