/*
 * Adds finer cleaning subjects and a budget scheme, then one finished payment from form to
 * confirmation. The subjects go first because the form's line is booked on 64010101, which is
 * inserted with them. After a failed statement the writer does nothing more, while a missing
 * reimbursement table, contract or instalment only skips the form and leaves the result true. The
 * ids returned by the inserts tie the line and approvals to the form and the attachment to the
 * line.
 */
#include <QDate>
#include <QDateTime>
#include <QSqlRecord>

#include "db/demo_parts.h"

// The payment view's part of the demo company: a third level under 保洁费 with the usage flags and
// expense categories, a budget scheme of the projects valid since 2020, and one paid
// reimbursement form of the 翠湖花园 cleaning contract with its approvals and the cashier's
// confirmation. The form needs the reimbursement tables; without them it is left out.
namespace db::demo {
namespace {

class Writer {
 public:
  explicit Writer(DbError* error) : error_(error), d_(dialect()) {}
  bool ok() const { return ok_; }
  // Inside the class the plain name exec finds this member, so the free function has to be called
  // as db::exec.
  void exec(const QString& sql, const QVariantList& values = {}) {
    if (ok_ && !db::exec(sql, values, error_)) ok_ = false;
  }
  // The key column is a parameter because 报销单表 returns 报销单ID where the other tables used here
  // return ID. A negative result may be passed on as a key, since ok_ is false by then and the
  // next write is skipped.
  qint64 insertId(const QString& table, const QStringList& cols, const QVariantList& values, const QString& id) {
    if (!ok_) return -1;
    const qint64 v = insertReturningId(table, cols, values, id, error_);
    if (v < 0) ok_ = false;
    return v;
  }
  // Empty text stands for an earlier failure, a failed query or no row alike. paidForm returns in
  // each case, and ok_ carries the difference to the caller.
  QString first(const QString& sql, const QVariantList& values) {
    if (!ok_) return {};
    Query q(sql);
    for (const QVariant& v : values) q.bind(v);
    if (!q.exec()) {
      if (error_) *error_ = q.error();
      ok_ = false;
      return {};
    }
    return q.next() ? q.text(0) : QString();
  }
  QVariant day(const QDate& d) const { return d_.dateParam(d); }

  void subjects();
  void paidForm();

 private:
  DbError* error_;
  Dialect d_;
  bool ok_ = true;
};

// The two new subjects are inserted before the loop: an UPDATE on a code not yet present would
// match no row, raise no error and leave the subject without its flags.
void Writer::subjects() {
  exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES (?, ?, ?)"),
       {QStringLiteral("64010101"), QStringLiteral("日常保洁费"), QStringLiteral("640101")});
  exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES (?, ?, ?)"),
       {QStringLiteral("64010102"), QStringLiteral("专项保洁费"), QStringLiteral("640101")});
  // code, expense category, 预算, 非预算, 其他
  struct Use {
    const char* code;
    const char* category;
    int budget, nonBudget, other;
  };
  // 640102 to 640105 and 660201 are also set by payments(), in the same columns and partly with
  // other values, so whichever runs last decides. 640103, for instance, is 维修费 there and 维保费 here.
  const Use uses[] = {
      {"64010101", "保洁费", 1, 0, 0}, {"64010102", "保洁费", 1, 1, 0},   {"640102", "绿化费", 1, 0, 0},
      {"640103", "维保费", 1, 0, 0},   {"640104", "秩序维护费", 1, 0, 0}, {"640105", "维修费", 1, 1, 1},
      {"660201", "咨询费", 0, 1, 1},
  };
  // The category is stored twice, on the subject and in 科目类别对应科目; taking both from one entry keeps
  // them equal.
  for (const Use& u : uses) {
    exec(QStringLiteral(
             "UPDATE 财务科目 SET 费用类别 = ?, 预算 = ?, 非预算 = ?, 其他 = ?, 支出项 = 1 WHERE 科目代号 = ?"),
         {QString::fromUtf8(u.category), u.budget, u.nonBudget, u.other, QString::fromUtf8(u.code)});
    exec(QStringLiteral("INSERT INTO 科目类别对应科目 (科目代号, 类别) VALUES (?, ?)"),
         {QString::fromUtf8(u.code), QString::fromUtf8(u.category)});
  }
  // the projects' scheme (department category 03); the one before it ended with 2019
  const qint64 old = insertId(QStringLiteral("预算体系索引"),
                              {QStringLiteral("部门类别代号"), QStringLiteral("起始日期"), QStringLiteral("终止日期")},
                              {QStringLiteral("03"), d_.dateTimeParam(QDateTime(QDate(2017, 1, 1), QTime(0, 0))),
                               d_.dateTimeParam(QDateTime(QDate(2020, 1, 1), QTime(0, 0)))},
                              QStringLiteral("ID"));
  // The null end leaves this scheme open. Its start is the very instant the old one ends,
  // 2020-01-01 00:00, so a lookup has to treat the end as exclusive or it finds both schemes
  // there.
  const qint64 now =
      insertId(QStringLiteral("预算体系索引"),
               {QStringLiteral("部门类别代号"), QStringLiteral("起始日期"), QStringLiteral("终止日期")},
               {QStringLiteral("03"), d_.dateTimeParam(QDateTime(QDate(2020, 1, 1), QTime(0, 0))), nullValue()},
               QStringLiteral("ID"));
  // The current scheme lists the two third-level cleaning subjects, while the old one below has
  // only their parent 640101. 660201, whose 预算 flag is 0, is in neither.
  for (const char* code : {"64010101", "64010102", "640102", "640103", "640104", "640105"})
    exec(QStringLiteral("INSERT INTO 预算体系明细表 (体系ID, 明细科目代号) VALUES (?, ?)"),
         {now, QString::fromUtf8(code)});
  exec(QStringLiteral("INSERT INTO 预算体系明细表 (体系ID, 明细科目代号) VALUES (?, ?)"),
       {old, QStringLiteral("640101")});
}

// Qt returns an empty record for a table that does not exist, so a missing table and a missing
// column both give false. Neither touches ok_ or the error, which is what lets the form be
// optional.
bool hasColumns(const QString& table, const QStringList& columns) {
  const QSqlRecord r = Conn().record(table);
  if (r.isEmpty()) return false;
  for (const QString& c : columns)
    if (!r.contains(c)) return false;
  return true;
}

void Writer::paidForm() {
  // the reimbursement records belong to the payment window's tables; without them there is no form
  if (!hasColumns(QStringLiteral("合同付款记录"),
                  {QStringLiteral("付款日期"), QStringLiteral("凭证编号"), QStringLiteral("支付确认单编号")}) ||
      !hasColumns(QStringLiteral("报销单表"), {QStringLiteral("报销单编号"), QStringLiteral("凭证打印日期")}) ||
      !hasColumns(QStringLiteral("报销单明细"), {QStringLiteral("报销单ID")}) ||
      !hasColumns(QStringLiteral("报销附件"), {QStringLiteral("报销单明细ID")}) ||
      !hasColumns(QStringLiteral("报销单审批"), {QStringLiteral("报销单ID")}))
    return;
  const QString contract = first(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE 合同名称 = ?"),
                                 {QStringLiteral("翠湖花园保洁外包合同")});
  if (contract.isEmpty()) return;
  // The lowest ID stands for the first instalment, the 第1期 named in the form's line. MIN returns a
  // row even when the contract has no instalments, with NULL in it, so the test below looks at the
  // value.
  const QString plan = first(QStringLiteral("SELECT MIN(ID) FROM 合同付款计划表 WHERE 合同编号 = ?"), {contract});
  if (plan.isEmpty()) return;
  // The other dates of the form count from this day. If today is 10 March 2024, paid is 10 August
  // 2023, the approvals follow on the 11th and 13th and the confirmation on the 15th. The form
  // number takes its year from paid too, giving 2023-0201-000001.
  const QDate paid = QDate::currentDate().addMonths(-7);
  const QString number = QString::number(paid.year()) + QStringLiteral("-0201-000001");
  // Columns and values pair up by position, twenty of each, so a new column needs its value at the
  // same place. The 1 for 流水号 repeats the tail of the form number.
  const qint64 form =
      insertId(QStringLiteral("报销单表"),
               {QStringLiteral("报销单编号"),       QStringLiteral("部门类别编号"), QStringLiteral("部门代号"),
                QStringLiteral("流水号"),           QStringLiteral("报销费用类别"), QStringLiteral("报销类型"),
                QStringLiteral("报销日期"),         QStringLiteral("报批日期"),     QStringLiteral("付款方式"),
                QStringLiteral("对方单位名称"),     QStringLiteral("对方帐号"),     QStringLiteral("对方银行"),
                QStringLiteral("报销单类型"),       QStringLiteral("制单人"),       QStringLiteral("报销人"),
                QStringLiteral("审批通过"),         QStringLiteral("审批日期"),     QStringLiteral("出纳"),
                QStringLiteral("财务支付确认日期"), QStringLiteral("凭证编号")},
               {number,
                QStringLiteral("03"),
                QStringLiteral("0201"),
                1,
                QStringLiteral("保洁费"),
                QStringLiteral("预算"),
                day(paid),
                day(paid),
                QStringLiteral("银行-网上银行"),
                QStringLiteral("洁美保洁服务有限公司"),
                QStringLiteral("6222020200112233"),
                QStringLiteral("工商银行翠湖支行"),
                QStringLiteral("合同付款"),
                QStringLiteral("林小红"),
                QStringLiteral("林小红"),
                1,
                day(paid.addDays(3)),
                QStringLiteral("刘洋"),
                day(paid.addDays(5)),
                QStringLiteral("付-0815")},
               QStringLiteral("报销单ID"));
  // This single line carries the whole amount. The attachment repeats 38000.00, so the two have to
  // change together.
  const qint64 line = insertId(
      QStringLiteral("报销单明细"),
      {QStringLiteral("报销单ID"), QStringLiteral("摘要"), QStringLiteral("科目代号"), QStringLiteral("金额")},
      {form, QStringLiteral("翠湖花园保洁外包合同第1期保洁费"), QStringLiteral("64010101"), QStringLiteral("38000.00")},
      QStringLiteral("ID"));
  exec(QStringLiteral(
           "INSERT INTO 报销附件 (报销单明细ID, 附件类型, 项目, 金额, 附件数量, 合同编号) VALUES (?, ?, ?, ?, ?, ?)"),
       {line, QStringLiteral("合同"), QStringLiteral("保洁费"), QStringLiteral("38000.00"), 2, contract});
  // the head of the project approved, then the finance manager
  exec(QStringLiteral(
           "INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 同意, 审批意见, 审批日期, 审批人) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
       {form, QStringLiteral("0201"), QStringLiteral("211"), 1, 1, QStringLiteral("同意支付"), day(paid.addDays(1)),
        QStringLiteral("马晓东")});
  // This is the last approval, so its date has to match the form's 审批日期, three days after paid.
  exec(QStringLiteral(
           "INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 同意, 审批意见, 审批日期, 审批人) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
       {form, QStringLiteral("0102"), QStringLiteral("102"), 2, 1, QStringLiteral("同意"), day(paid.addDays(3)),
        QStringLiteral("刘洋")});
  // The payment record below names this confirmation by the same ZF-000815, so both literals must
  // stay equal.
  exec(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 支付日期) VALUES (?, ?)"),
       {QStringLiteral("ZF-000815"), day(paid.addDays(5))});
  // the instalment's payment record is the one this form made
  exec(QStringLiteral("UPDATE 合同付款记录 SET 付款日期 = ?, 凭证编号 = ?, 支付确认单编号 = ? WHERE 合同付款计划ID = ? "
                      "AND 作废 = 0"),
       {day(paid), number, QStringLiteral("ZF-000815"), plan.toLongLong()});
}

}  // namespace

bool paymentsView(DbError* error) {
  Writer w(error);
  // the posts' holders from the day the company started, for the names on the vouchers
  w.exec(QStringLiteral("UPDATE 岗位员工new SET 入岗日期 = ? WHERE 入岗日期 IS NULL"), {w.day(QDate(2015, 1, 1))});
  w.subjects();
  // After a failure the writes would be skipped anyway; the check also spares the column lookups
  // that paidForm begins with.
  if (w.ok()) w.paidForm();
  return w.ok();
}

}  // namespace db::demo
