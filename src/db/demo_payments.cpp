/*
 * Seeds the payment side of the demo data through one helper object that remembers whether
 * anything failed. Each statement goes through run, insert or first, and after a failure the
 * remaining ones become no-ops, so the steps need no checks between them and the caller reads a
 * single flag at the end. The supplement looks up an existing contract by name and copies its bank
 * data, so the contracts have to be written before this runs. Plan years and instalment dates hang
 * on the current day, so the rows differ with the day of seeding.
 */
#include <QDate>
#include <QDateTime>

#include "db/demo_parts.h"

// The demo company's payments: expense categories and the subjects' categories, bank cards of
// the project staff, the counterparties' bank data, banded reimbursement routes with the head of
// the department first, this year's approved budget plans, and a merged supplement to pay.
namespace db::demo {
namespace {

// ok_ starts true and never returns to true once it is false. Since nothing is executed after
// that, *error_ keeps the cause of the first failure. The error object belongs to the caller.
class Payments {
 public:
  explicit Payments(DbError* error) : error_(error) {}
  bool ok() const { return ok_; }

  void run(const QString& sql, const QVariantList& values = {}) {
    if (ok_ && !exec(sql, values, error_)) ok_ = false;
  }
  // Gives the new row's ID, or a negative number if this insert or an earlier step failed. Callers
  // may pass that number on as a key without checking it: ok_ is false by then, so the next insert
  // returns before it reaches the database.
  qint64 insert(const QString& table, const QStringList& cols, const QVariantList& values) {
    if (!ok_) return -1;
    const qint64 id = insertReturningId(table, cols, values, QStringLiteral("ID"), error_);
    if (id < 0) ok_ = false;
    return id;
  }
  // A null result can mean no row or a failed query; only ok() tells them apart. Later rows and
  // columns are ignored.
  QVariant first(const QString& sql, const QVariantList& values = {}) {
    if (!ok_) return {};
    Query q(sql);
    for (const QVariant& v : values) q.bind(v);
    if (!q.exec()) {
      if (error_) *error_ = q.error();
      ok_ = false;
      return {};
    }
    return q.next() ? q.value(0) : QVariant();
  }
  QVariant date(const QDate& d) const { return dialect().dateParam(d); }

  void all() {
    categories();
    cards();
    routes();
    budgets();
    supplement();
  }

 private:
  void categories() {
    const char* const subjects[][2] = {{"640101", "保洁费"}, {"640102", "绿化费"}, {"640103", "维修费"},
                                       {"640104", "保安费"}, {"640105", "维修费"}, {"6602", "办公费"},
                                       {"660201", "咨询费"}};
    QStringList added;
    // 维修费 belongs to both 640103 and 640105, so seven subjects give six category rows; the added
    // list stops the second insert. The UPDATE runs for each subject regardless.
    for (const auto& s : subjects) {
      const QString kind = QString::fromUtf8(s[1]);
      if (!added.contains(kind)) {
        added << kind;
        run(QStringLiteral("INSERT INTO 科目类别 (类别) VALUES (?)"), {kind});
      }
      run(QStringLiteral(
              "UPDATE 财务科目 SET 费用类别 = ?, 预算 = 1, 非预算 = 1, 其他 = 1, 支出项 = 1 WHERE 科目代号 = ?"),
          {QString::fromUtf8(s[1]), QString::fromUtf8(s[0])});
    }
  }

  // DISTINCT compares unit, bank and account together: a counterparty with three contracts on one
  // account gets one row, with two accounts it gets two. Contracts without a unit or a bank are
  // passed over.
  void cards() {
    const char* const cards[][4] = {{"1002", "中国工商银行", "工资卡", "6222020200112233445"},
                                    {"1011", "中国建设银行", "工资卡", "6217000010020030040"},
                                    {"1001", "中国银行", "公务卡", "6259070012345678"}};
    for (const auto& c : cards)
      run(QStringLiteral("INSERT INTO 银行卡设置 (员工编号, 银行, 卡名, 卡号) VALUES (?, ?, ?, ?)"),
          {QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), QString::fromUtf8(c[2]), QString::fromUtf8(c[3])});
    // the counterparties of the payment contracts, as the cashier keeps them
    run(
        QStringLiteral("INSERT INTO 银行帐号 (对方单位, 开户银行, 银行帐号) "
                       "SELECT DISTINCT c.对方单位, c.对方开户行, c.对方帐号 FROM 合同信息 c "
                       "JOIN 合同类型 t ON t.合同类型编号 = c.合同类型 "
                       "WHERE t.合同类别 = '付款合同' AND c.对方单位 IS NOT NULL AND c.对方开户行 IS NOT NULL"));
  }

  void routes() {
    // posts are valid from their start; the demo's posts have been held for years
    run(QStringLiteral("UPDATE 岗位信息new SET 起始日期 = ? WHERE 起始日期 IS NULL"), {date(QDate(2015, 1, 1))});
    const QStringList cols{QStringLiteral("审批路径代号"),     QStringLiteral("审批路径名称"),
                           QStringLiteral("报销部门类别代号"), QStringLiteral("报销类别"),
                           QStringLiteral("金额下限"),         QStringLiteral("金额上限"),
                           QStringLiteral("本部门主管审批")};
    const QStringList kinds{QStringLiteral("保洁费"), QStringLiteral("绿化费"), QStringLiteral("维修费"),
                            QStringLiteral("保安费"), QStringLiteral("办公费"), QStringLiteral("咨询费")};
    // Runs on across departments and categories, two codes a pass: 01 with 保洁费 takes BX001 and
    // BX002, and 3 departments by 6 categories by 2 bands end at BX036.
    int n = 0;
    for (const QString& dept : {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}) {
      for (const QString& kind : kinds) {
        // up to 50,000 the finance manager approves after the head; above, the general manager too
        const qint64 small =
            insert(QStringLiteral("报销审批路径设置"), cols,
                   {QStringLiteral("BX%1").arg(++n, 3, 10, QLatin1Char('0')), kind + QStringLiteral("（五万元以下）"),
                    dept, kind, QStringLiteral("0"), QStringLiteral("50000"), 1});
        // Starts one cent above the small band's upper limit, so with inclusive limits 50000.00
        // belongs to the first band, 50000.01 to this one, and no amount in cents falls between
        // them.
        const qint64 large =
            insert(QStringLiteral("报销审批路径设置"), cols,
                   {QStringLiteral("BX%1").arg(++n, 3, 10, QLatin1Char('0')), kind + QStringLiteral("（五万元以上）"),
                    dept, kind, QStringLiteral("50000.01"), QStringLiteral("99999999"), 1});
        // The head of the department comes from the flag 本部门主管审批, not from a row here, so step 1
        // is the first approver after the head.
        step(small, 1, "0102", "102");
        step(large, 1, "0102", "102");
        step(large, 2, "0101", "101");
      }
    }
  }
  void step(qint64 setting, int number, const char* dept, const char* post) {
    insert(QStringLiteral("报销审批路径"),
           {QStringLiteral("报销审批ID"), QStringLiteral("审批环节序号"), QStringLiteral("部门代号"),
            QStringLiteral("岗位代号")},
           {setting, number, QString::fromUtf8(dept), QString::fromUtf8(post)});
  }

  // Six departments with seven lines each give 42 detail rows for this year. They refer to their
  // plan by its number, such as YS2024-0201, so the plan row is written first.
  void budgets() {
    const int year = QDate::currentDate().year();
    const QStringList depts{QStringLiteral("0201"), QStringLiteral("0202"), QStringLiteral("0203"),
                            QStringLiteral("0301"), QStringLiteral("0302"), QStringLiteral("0103")};
    const char* const lines[][2] = {{"640101", "40000"}, {"640102", "8000"}, {"640103", "12000"}, {"640104", "30000"},
                                    {"640105", "5000"},  {"6602", "3000"},   {"660201", "2000"}};
    for (const QString& dept : depts) {
      const QString plan = QStringLiteral("YS%1-%2").arg(year).arg(dept);
      run(QStringLiteral(
              "INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES (?, ?, ?, 1, ?)"),
          {plan, dept, QString::number(year), dialect().dateTimeParam(QDateTime(QDate(year, 1, 10), QTime(16, 0)))});
      for (const auto& l : lines) {
        // Plan, subject and twelve equal months make the fourteen values for the fourteen
        // placeholders below. 640101 at 40000 a month comes to 480000 a year.
        QVariantList values{plan, QString::fromUtf8(l[0])};
        for (int m = 0; m < 12; ++m) values << QString::fromUtf8(l[1]);
        run(QStringLiteral(
                "INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, "
                "十月, 十一月, 十二月, 数据来源) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '支出预算')"),
            values);
      }
    }
    // last year's plan of 翠湖花园, not for this year's payments
    run(QStringLiteral(
            "INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES (?, '0201', ?, 1, ?)"),
        {QStringLiteral("YS%1-0201").arg(year - 1), QString::number(year - 1),
         dialect().dateTimeParam(QDateTime(QDate(year - 1, 1, 10), QTime(16, 0)))});
  }

  void supplement() {
    // 翠湖花园's cleaning contract gains refuse collection, paid on the main contract's plan
    const QString main = first(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE 合同名称 = ?"),
                               {QStringLiteral("翠湖花园保洁外包合同")})
                             .toString();
    // A contract that is not there is no error: the supplement is left out and ok_ stays true.
    if (!ok_ || main.isEmpty()) return;
    Query q(QStringLiteral("SELECT 对方单位, 对方开户行, 对方帐号 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(main);
    // Two cases meet here. A failed query clears ok_; a query without a row leaves the error
    // unset, so ok_ stays true and only the supplement is skipped.
    if (!q.exec() || !q.next()) {
      if (error_) *error_ = q.error();
      ok_ = !q.error().isSet();
      return;
    }
    const QString no = main + QStringLiteral("-BC1");
    const QDate today = QDate::currentDate();
    run(QStringLiteral(
            "INSERT INTO 合同信息 (合同编号, 合同名称, 合同类型, 对应部门, 合同状态, 合同金额, 对方单位, 对方开户行, "
            "对方帐号, 补充, 主合同编号, 收付款计划合并, 合同起始日期, 合同终止日期) "
            "VALUES (?, ?, '04', '0201', '履行中', '24000.00', ?, ?, ?, 1, ?, 1, ?, ?)"),
        {no, QStringLiteral("翠湖花园保洁外包补充协议（增加垃圾清运）"), q.value(0), q.value(1), q.value(2), main,
         date(today.addMonths(-2)), date(today.addMonths(10))});
    // Four times 6000.00 makes the contract's 24000.00. Seeding on 31 January 2024 gives 15
    // November 2023, then 15 February, May and August 2024. Year and month come from the same
    // shifted date, which keeps the turn of the year right, and addMonths shortens a 31st to the
    // month's last day instead of spilling over.
    for (int k = 0; k < 4; ++k) {
      const QDate due(today.addMonths(-2 + 3 * k).year(), today.addMonths(-2 + 3 * k).month(), 15);
      insert(
          QStringLiteral("合同付款计划表"),
          {QStringLiteral("合同编号"), QStringLiteral("付款日期"), QStringLiteral("付款金额"), QStringLiteral("余额"),
           QStringLiteral("付款条件")},
          {no, date(due), QStringLiteral("6000.00"), QStringLiteral("6000.00"), QStringLiteral("按季支付垃圾清运费")});
    }
  }

  DbError* error_;
  bool ok_ = true;
};

}  // namespace

// Neither commits nor rolls back: after false, the rows written before the failure are left to the
// caller's transaction.
bool payments(DbError* error) {
  Payments p(error);
  p.all();
  return p.ok();
}

}  // namespace db::demo
