#include "payments/form_generation.h"

#include <algorithm>
#include <optional>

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

// The server's day; nullopt with the error when it cannot be read.
std::optional<QDate> serverDay(const QSqlDatabase& conn, db::DbError* error) {
  db::Query today(db::dialect().serverNowSelect(), conn);
  if (!today.exec()) {
    *error = today.error();
    return std::nullopt;
  }
  const QDate day = today.next() ? db::toDateTime(today.value(0)).date() : QDate();
  today.finish();
  if (!day.isValid()) {
    *error = db::DbError{QStringLiteral("-1"), QStringLiteral("无法读取服务器日期")};
    return std::nullopt;
  }
  return day;
}

enum class Step { Done, Changed, Failed };

// An instalment's amount and what is paid on it.
QString openBalanceSql(db::Provider engine) {
  return QStringLiteral("SELECT p.付款金额, (SELECT ") + db::Dialect(engine).sumMoney(QStringLiteral("r.付款金额")) +
         QStringLiteral(" FROM 合同付款记录 r WHERE r.合同付款计划ID = p.ID AND ") + PaymentDb::validPayment() +
         QStringLiteral(") FROM 合同付款计划表 p WHERE p.ID = ?");
}

// Locks the instalments (in ID order) and reads their open balance as it is now: each must still
// hold what the window showed and what is paid now. `newOpen` gets each balance after its payment.
Step lockInstalments(const QSqlDatabase& conn, const std::vector<Payment>& payments, std::vector<Money>* newOpen,
                     db::DbError* error) {
  // built once per engine: every payment reads it for each instalment
  static const QString openSql[] = {openBalanceSql(db::Provider::SqlServer), openBalanceSql(db::Provider::SQLite),
                                    openBalanceSql(db::Provider::PostgreSQL)};
  const QString& openText = openSql[int(db::dialect().provider())];
  for (const Payment& p : payments) {
    db::Query lock(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = 余额 WHERE ID = ?"), conn);
    lock.bind(p.planId);
    if (!lock.exec()) return *error = lock.error(), Step::Failed;
    if (lock.rowsAffected() != 1) return Step::Changed;
    db::Query open(openText, conn);
    open.bind(p.planId);
    if (!open.exec()) return *error = open.error(), Step::Failed;
    if (!open.next()) return Step::Changed;
    const Money now = Money::fromDb(open.value(0)).value_or(Money()) - Money::fromDb(open.value(1)).value_or(Money());
    open.finish();
    if (now < p.shownOpen || p.amount > now) return Step::Changed;
    newOpen->push_back(now - p.amount);
  }
  return Step::Done;
}

// The form's number: one serial over the whole table, under the scheme's lock.
std::optional<db::numbering::Number> takeNumber(const QSqlDatabase& conn, const Input& in, db::DbError* error) {
  if (!db::numbering::lockScheme(conn, numberLockKey(), error)) return std::nullopt;
  db::numbering::Scheme scheme;
  scheme.lockKey = numberLockKey();
  scheme.largestSql = QStringLiteral("SELECT MAX(流水号) FROM 报销单表");
  scheme.takenSql = QStringLiteral("SELECT COUNT(*) FROM 报销单表 WHERE 报销单编号 = ?");
  const int year = in.paymentDate.year();
  const QString loginDept = in.loginDept;
  scheme.format = [year, loginDept](qint64 serial) { return PaymentRules::formNumber(year, loginDept, serial); };
  return db::numbering::nextFree(conn, scheme, error);
}

QStringList formColumns(bool cash) {
  QStringList cols{QStringLiteral("报销单编号"), QStringLiteral("部门类别编号"), QStringLiteral("部门代号"),
                   QStringLiteral("流水号"),     QStringLiteral("报销费用类别"), QStringLiteral("报销类型"),
                   QStringLiteral("报销日期"),   QStringLiteral("付款方式")};
  if (cash)
    cols << QStringLiteral("发卡银行") << QStringLiteral("银行卡种类") << QStringLiteral("银行卡号");
  else
    cols << QStringLiteral("对方单位名称") << QStringLiteral("对方帐号") << QStringLiteral("对方银行");
  cols << QStringLiteral("报销单类型") << QStringLiteral("制单人") << QStringLiteral("报销人") << QStringLiteral("备注")
       << QStringLiteral("一事一报") << QStringLiteral("CzyDH") << QStringLiteral("updatedate")
       << QStringLiteral("作废日期") << QStringLiteral("出纳退回");
  return cols;
}

// The form's row in 报销单表; its id, or -1.
qint64 insertForm(const QSqlDatabase& conn, const Input& in, const QString& dept, const QString& category,
                  const db::numbering::Number& number, const QString& stamp, db::DbError* error) {
  const db::Dialect d = db::dialect();
  // the columns of a form paid in cash and of one paid to the counterparty's account
  static const QStringList cashCols = formColumns(true), bankCols = formColumns(false);
  QVariantList vals{number.text,
                    db::textOrNull(category),
                    dept,
                    number.serial,
                    in.category,
                    in.type,
                    d.dateParam(in.paymentDate),
                    plainText(in.method)};
  if (in.cash)
    vals << in.cardBank << in.cardName << in.cardNumber;
  else
    vals << in.counterparty << in.account << in.bank;
  vals << QStringLiteral("合同付款") << in.handlerName << in.handlerName << plainText(QString()) << 0 << in.userCode
       << stamp << db::nullValue() << 0;
  return insert(conn, QStringLiteral("报销单表"), QStringLiteral("报销单ID"), in.cash ? cashCols : bankCols, vals,
                error);
}

// The form's one line and its attachment, the contract, with the listed files; false with the error.
bool insertLineAndAttachment(const QSqlDatabase& conn, const Input& in, qint64 formId, const QString& stamp,
                             db::DbError* error) {
  static const QStringList lineCols{QStringLiteral("报销单ID"), QStringLiteral("摘要"),  QStringLiteral("科目代号"),
                                    QStringLiteral("金额"),     QStringLiteral("CzyDH"), QStringLiteral("updatedate")};
  static const QStringList attachmentCols{QStringLiteral("报销单明细ID"), QStringLiteral("附件类型"),
                                          QStringLiteral("项目"),         QStringLiteral("金额"),
                                          QStringLiteral("附件数量"),     QStringLiteral("票据编号"),
                                          QStringLiteral("合同编号"),     QStringLiteral("出票单位"),
                                          QStringLiteral("CzyDH"),        QStringLiteral("updatedate")};
  const qint64 lineId = insert(conn, QStringLiteral("报销单明细"), QStringLiteral("ID"), lineCols,
                               {formId, QStringLiteral("支付") + in.contractName.trimmed() + QStringLiteral("的合同款"),
                                in.subject, in.amount.round(2).toDbText(), in.userCode, stamp},
                               error);
  if (lineId < 0) return false;
  const QString invoice = in.invoiceNo.trimmed();
  const qint64 attachmentId =
      insert(conn, QStringLiteral("报销附件"), QStringLiteral("ID"), attachmentCols,
             {lineId, QStringLiteral("合同"), in.contractNo + QLatin1Char(' ') + in.contractName,
              in.amount.round(2).toDbText(), 1, in.invoiceNo.isEmpty() ? db::nullValue() : QVariant(invoice),
              in.contractNo, in.counterparty, in.userCode, stamp},
             error);
  if (attachmentId < 0) return false;

  // 保存图片, one row per listed file
  for (const StoredFile& f : in.files) {
    db::Query q(f.picture ? QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片, J图标) VALUES (?, ?, ?, ?)")
                          : QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片) VALUES (?, ?, ?)"),
                conn);
    q.bind(attachmentId).bind(f.suffix).bind(blob(f.bytes));
    if (f.picture) q.bind(blob(f.thumb));
    if (!q.exec()) return *error = q.error(), false;
  }
  return true;
}

// A payment record per instalment, under the form's number, and the instalment's new balance.
Step bookPayments(const QSqlDatabase& conn, const Input& in, const std::vector<Payment>& payments,
                  const std::vector<Money>& newOpen, const QString& number, db::DbError* error) {
  const db::Dialect d = db::dialect();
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
        .bind(number);
    if (!rec.exec()) return *error = rec.error(), Step::Failed;
    db::Query open(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = ? WHERE ID = ?"), conn);
    open.bind(newOpen[i].round(2).toDbText()).bind(p.planId);
    if (!open.exec()) return *error = open.error(), Step::Failed;
    if (open.rowsAffected() != 1) return Step::Changed;
  }
  return Step::Done;
}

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
  // a step that found an instalment changed, or failed
  auto stopAt = [&](Step step) -> std::optional<Attempt> {
    if (step == Step::Failed) return fail(e);
    if (step == Step::Changed) return refuse(Result::Outcome::Changed, kPlanChanged);
    return std::nullopt;
  };

  // The server's day, read once: the budget counts spending by it, the route is judged on it and
  // 报批日期 is stamped with it, so a workstation clock in another month cannot hide spending.
  const std::optional<QDate> day = serverDay(conn, &e);
  if (!day) return fail(e);
  const QDate serverDate = *day;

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
  if (const std::optional<Attempt> stop = stopAt(lockInstalments(conn, payments, &newOpen, &e))) return *stop;

  // 4. the number: one serial over the whole table
  const std::optional<db::numbering::Number> number = takeNumber(conn, in, &e);
  if (!number) return fail(e);
  if (db::numbering::beforeWriteHook) db::numbering::beforeWriteHook(conn, *number);

  if (status) status(QStringLiteral("正在处理报销凭证 … …"));
  const QString stamp = PaymentRules::stampText(in.now);
  const qint64 formId = insertForm(conn, in, dept, route.category.value_or(QString()), *number, stamp, &e);
  if (formId < 0) return fail(e);

  if (!insertLineAndAttachment(conn, in, formId, stamp, &e)) return fail(e);

  if (status) status(QStringLiteral("正在处理付款记录........."));
  if (const std::optional<Attempt> stop = stopAt(bookPayments(conn, in, payments, newOpen, number->text, &e)))
    return *stop;

  if (!ApprovalRoute::保存审批信息(conn, formId, route.steps, serverDate, in.now, &e)) return fail(e);
  const db::CommitOutcome committed = t.commit();
  if (!committed) return fail(t.error());
  r.outcome = Result::Outcome::Done;
  r.foundAfterLoss = committed.afterLoss;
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
