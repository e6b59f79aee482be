// Times three writes through their modules: a receipt booking (ReceiptBooking::recordWithoutPrint,
// what the receipt window's 确定 books), a payment save (FormGeneration::generate) and a new
// contract with an automatic number (ContractNumbering::insertContract, the record editor's save
// of a new contract). Each is judged against a warm client of the engine's C library in this
// process running the same statements with the same bound values in one transaction.
//
//   writes [--runs N] [--contracts N] [--pg host:port:user:password]
//
// The statements are taken from the engine's library under the program's driver (sqlite3's
// statement trace, libpq's protocol trace) in a run of the module whose work is undone just
// before its COMMIT; the warm client then runs them, COMMIT included, on the same rows and must
// read and write as many rows per statement as the module did. The module's timed run books an
// equal set of fresh rows. On PostgreSQL the trace also counts the round trips per statement.
// Each figure is the median of --runs runs (30 by default), the best printed beside it. Exit status
// 2 when a write's median takes more than 1.3 times the warm client's; with --count, or more than
// 1.3 times its instructions in the counted run (benchdb::counted: on PostgreSQL the client's and
// its backend's on a server counted by callgrind; against a server not counted, judged as missed).
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "db/connection.h"
#include "payments/form_generation.h"
#include "platform/prompt.h"
#include "platform/time_zone.h"
#include "receipts/receipt_booking.h"
#include "shell/login_context.h"
#include "support/bench_db.h"
#include "support/write_trace.h"

namespace {

using namespace benchdb;

constexpr double kGoal = 1.3;

struct Options {
  int runs = 30;
  int contracts = 10000;
  QString pg;
};

// --- the data -------------------------------------------------------------------------------

const QString kDept = QStringLiteral("0201");
const QString kDeptText = QStringLiteral("0201 绿化养护部");
const QString kBook = QStringLiteral("FP01");

QString receiptContract(int i) { return QStringLiteral("SK%1").arg(i, 6, 10, QLatin1Char('0')); }
QString paymentContract(int i) { return QStringLiteral("FK%1").arg(i, 6, 10, QLatin1Char('0')); }
QString billNumber(int i) { return QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')); }

// The organisation, the types, the route and the budget a payment form is checked against.
void organisation() {
  const db::Dialect d = db::dialect();
  const QVariant since = d.dateParam(QDate(2020, 1, 1));
  exec(
      QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, app部门类别) VALUES "
                     "('0201', '绿化养护部', 'C2', '职能部门'), ('09', '财务部', 'C9', '职能部门')"));
  exec(QStringLiteral(
      "INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李娜'), ('1011', '马晓东'), ('9001', '王会计')"));
  db::DbError e;
  if (!db::exec(
          QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号, 部门主管, 起始日期) "
                         "VALUES ('0201A', '部门经理', '0201', '1011', 1, ?), "
                         "('0201B', '合同管理员', '0201', '1002', 0, ?), ('0901', '财务审核', '09', '9001', 0, ?)"),
          {since, since, since}, &e))
    fail(e.description);
  exec(
      QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 费用类别, 预算, 非预算, 其他, 支出项) VALUES "
                     "('6601', '绿化养护费', '绿化费', 1, 1, 1, 1)"));
  exec(QStringLiteral("INSERT INTO 科目类别 (类别) VALUES ('绿化费')"));
  exec(QStringLiteral(
      "INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 对应科目, 字) VALUES "
      "('P1', '养护合同', '付款合同', 1, '6601', 'YH'), ('S1', '物业服务合同', '收款合同', 1, NULL, 'WY')"));
  const qint64 route = db::insertReturningId(
      QStringLiteral("报销审批路径设置"),
      {"审批路径代号", "审批路径名称", "报销部门类别代号", "报销类别", "金额下限", "金额上限", "本部门主管审批"},
      {"R1", "绿化费审批", "C2", "绿化费", "0", "10000", 1}, QStringLiteral("id"), &e);
  if (route < 0) fail(e.description);
  if (!db::exec(
          QStringLiteral(
              "INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号, 岗位代号) VALUES (?, 1, '09', '0901')"),
          {route}, &e))
    fail(e.description);
  // the year's budget, all of it in January: enough for every form of the run
  if (!db::exec(
          QStringLiteral("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('JHS', "
                         "'0201', ?, 1, ?)"),
          {QString::number(db::serverNow().date().year()), d.dateTimeParam(QDateTime(QDate(2024, 1, 5), QTime(10, 0)))},
          &e))
    fail(e.description);
  exec(QStringLiteral(
      "INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, "
      "十月, 十一月, 十二月, 数据来源) VALUES ('JHS', '6601', 100000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
      "'支出预算')"));
}

// `n` receipt and `n` payment contracts of three instalments each (the first ones booked by the
// runs, the rest as the register's bulk), and a blank bill of book FP01 for each receipt contract.
void generate(int n) {
  QElapsedTimer t;
  t.start();
  const db::Dialect d = db::dialect();
  db::Transaction tx;
  if (!tx.ok()) fail(tx.error().description);
  organisation();
  BulkInsert info(QStringLiteral("合同信息"),
                  {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态", "合同金额", "对方单位", "对方开户行",
                   "对方帐号", "流水号"},
                  100);
  BulkInsert receipts(QStringLiteral("合同收款计划表"), {"合同编号", "收款日期", "收款金额", "余额"});
  BulkInsert payments(QStringLiteral("合同付款计划表"), {"合同编号", "付款日期", "付款金额", "余额"});
  BulkInsert bills(QStringLiteral("票据"), {"入库单编号", "票据编号", "流水号"});
  for (int i = 0; i < n; ++i) {
    info.add({receiptContract(i), QStringLiteral("物业服务合同%1").arg(i), QStringLiteral("S1"), kDept,
              QStringLiteral("履行中"), QStringLiteral("300.00"), QStringLiteral("翠湖置业"), QStringLiteral("工行"),
              QStringLiteral("1001"), 2 * i + 1});
    info.add({paymentContract(i), QStringLiteral("养护合同%1").arg(i), QStringLiteral("P1"), kDept,
              QStringLiteral("履行中"), QStringLiteral("300.00"), QStringLiteral("绿城园林"), QStringLiteral("建行"),
              QStringLiteral("6217"), 2 * i + 2});
    for (int m = 0; m < 3; ++m) {
      receipts.add(
          {receiptContract(i), d.dateParam(QDate(2024, 1 + m, 1)), QStringLiteral("100.00"), QStringLiteral("100.00")});
      payments.add(
          {paymentContract(i), d.dateParam(QDate(2024, 1 + m, 1)), QStringLiteral("100.00"), QStringLiteral("100.00")});
    }
    bills.add({kBook, billNumber(i), i + 1});
  }
  info.finish();
  receipts.finish();
  payments.finish();
  bills.finish();
  if (!tx.commit()) fail(tx.error().description);
  exec(QStringLiteral("ANALYZE"));
  std::printf("generated %d receipt and %d payment contracts of 3 instalments, %d blank bills in %.1f s\n", n, n, n,
              double(t.elapsed()) / 1000.0);
}

// The instalment ids of a contract's plan, in order.
std::vector<qint64> planIds(const QString& table, const QString& contractNo) {
  db::Query q(QStringLiteral("SELECT ID FROM ") + table + QStringLiteral(" WHERE 合同编号 = ? ORDER BY ID"));
  q.bind(contractNo);
  if (!q.exec()) fail(q.error().description);
  std::vector<qint64> ids;
  while (q.next()) ids.push_back(q.value(0).toLongLong());
  if (ids.size() != 3) fail(QStringLiteral("contract %1 has %2 instalments").arg(contractNo).arg(ids.size()));
  return ids;
}

qint64 billId(int i) {
  db::Query q(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"));
  q.bind(kBook).bind(billNumber(i));
  if (!q.exec() || !q.next()) fail(QStringLiteral("no bill ") + billNumber(i));
  return q.value(0).toLongLong();
}

// 确定 without printing, on contract `i`'s three instalments and bill `i`: its input read now,
// the booking returned.
std::function<void()> bookReceipt(int i) {
  ReceiptBooking::WithoutPrint in;
  ReceiptDraft& d = in.receipt;
  d.contractNo = receiptContract(i);
  in.chosen = ReceiptBooking::Bill{billId(i), kBook, billNumber(i)};
  ReceiptRules::ItemRow line;
  line[ReceiptRules::ItemCol::项目] = QStringLiteral("物业管理费");
  line[ReceiptRules::ItemCol::摘要] = QStringLiteral("2024年一季度");
  line[ReceiptRules::ItemCol::单位] = QStringLiteral("月");
  line[ReceiptRules::ItemCol::数量] = QStringLiteral("3");
  line[ReceiptRules::ItemCol::单价] = QStringLiteral("100");
  line[ReceiptRules::ItemCol::金额] = QStringLiteral("300.00");
  line[ReceiptRules::ItemCol::税率] = QStringLiteral("0.06");
  line[ReceiptRules::ItemCol::税额] = QStringLiteral("16.98");
  line[ReceiptRules::ItemCol::收费项目代号] = QStringLiteral("0101");
  d.items = {line};
  d.itemMarks = {1};
  const QDate today = QDate::currentDate();
  d.deptCode = kDept;
  d.billDate = today;
  d.total = QStringLiteral("300.00");
  d.totalTax = QStringLiteral("16.98");
  d.buyer = {QStringLiteral("翠湖置业"), QStringLiteral("91310000"), QString(), QString(), QString()};
  d.issuer = QStringLiteral("李娜");
  d.receiptDate = today;
  d.receiver = QStringLiteral("李娜");
  d.method = QStringLiteral("现金");
  d.officeText = QStringLiteral("01 翠湖花园管理处");
  for (const qint64 id : planIds(QStringLiteral("合同收款计划表"), d.contractNo))
    d.bookings.push_back({id, Money::parse(QStringLiteral("100.00")).value(), QStringLiteral("2024/1/1"),
                          QStringLiteral("100.00"), QStringLiteral("100.00")});
  return [in] {
    const ReceiptBooking::Result r = ReceiptBooking::recordWithoutPrint(in);
    if (r.outcome != db::SaveResult::Outcome::Done)
      fail(QStringLiteral("the receipt booking ended with %1: %2%3")
               .arg(int(r.outcome))
               .arg(r.message, r.error.description));
  };
}

// A form for contract `i`'s three instalments, 300.00 on the year's budget: its input read now,
// the save returned.
std::function<void()> savePayment(int i) {
  FormGeneration::Input in;
  in.deptText = kDeptText;
  in.loginDept = kDept;
  in.type = QStringLiteral("预算");
  in.category = QStringLiteral("绿化费");
  in.subject = QStringLiteral("6601");
  in.amount = Money::parse(QStringLiteral("300.00")).value();
  in.amountText = QStringLiteral("300.00");
  in.now = QDateTime::currentDateTime();
  in.paymentDate = in.now.date();
  in.method = QStringLiteral("银行-网上银行");
  in.counterparty = QStringLiteral("绿城园林");
  in.bank = QStringLiteral("建行");
  in.account = QStringLiteral("6217");
  in.handlerName = QStringLiteral("马晓东");
  in.userCode = QStringLiteral("1011");
  in.contractNo = paymentContract(i);
  in.contractName = QStringLiteral("养护合同%1").arg(i);
  in.invoiceNo = QStringLiteral("FP-%1").arg(i);
  const Money hundred = Money::parse(QStringLiteral("100.00")).value();
  for (const qint64 id : planIds(QStringLiteral("合同付款计划表"), in.contractNo))
    in.payments.push_back({id, hundred, hundred});
  return [in] {
    const FormGeneration::Result r = FormGeneration::generate(db::Conn(), in);
    if (r.outcome != db::SaveResult::Outcome::Done)
      fail(QStringLiteral("the payment save ended with %1: %2%3")
               .arg(int(r.outcome))
               .arg(r.message, r.error.description));
  };
}

// A new contract numbered automatically, with the columns the record editor writes: the save.
std::function<void()> saveContract(int i) {
  const db::Dialect d = db::dialect();
  ContractNumbering::NewRow row;
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  set(ContractCol::合同名称, QStringLiteral("新养护合同%1").arg(i));
  set(ContractCol::对方单位, QStringLiteral("绿城园林"));
  set(ContractCol::对方开户行, QStringLiteral("建行"));
  set(ContractCol::对方帐号, QStringLiteral("6217"));
  set(ContractCol::对方税号, db::nullValue());
  set(ContractCol::是否是合格供方, 0);
  set(ContractCol::合同类型, QStringLiteral("P1"));
  set(ContractCol::合同金额, QStringLiteral("120000.00"));
  set(ContractCol::合同起始日期, d.dateParam(QDate(2025, 1, 1)));
  set(ContractCol::合同终止日期, d.dateParam(QDate(2025, 12, 31)));
  set(ContractCol::主要条款, QStringLiteral("按月养护，季度考核"));
  set(ContractCol::对方签约人, QStringLiteral("周明"));
  set(ContractCol::签约人, QStringLiteral("马晓东"));
  set(ContractCol::CzyDH, QStringLiteral("1011"));
  set(ContractCol::updatedate, d.dateParam(QDate::currentDate()));
  set(ContractCol::合同状态, ContractState::未提交);
  set(ContractCol::对应部门, kDept);
  return [row] {
    const ContractNumbering::InsertResult r =
        ContractNumbering::insertContract(db::Conn(), row, ContractNumbering::Automatic{QStringLiteral("YH"), true});
    if (r.outcome != ContractNumbering::Outcome::Inserted)
      fail(QStringLiteral("the contract save ended with %1: %2").arg(int(r.outcome)).arg(r.error.description));
  };
}

struct Case {
  const char* name;
  // the write on the i-th set of rows, its input read before
  std::function<std::function<void()>(int)> write;
};

}  // namespace

int main(int argc, char** argv) {
  BenchApp app(argc, argv, "writes");
  if (const int both = counted::runBoth(); both >= 0) return both;

  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--runs"))
      o.runs = std::max(1, next.toInt()), ++i;
    else if (a == QLatin1String("--contracts"))
      o.contracts = next.toInt(), ++i;
    else if (a == QLatin1String("--pg"))
      o.pg = next, ++i;
    else
      fail(QStringLiteral("unknown argument ") + a);
  }
  const bool counting = counted::active();
  if (counting) o.runs = 1;  // one counted run of each
  // each run books two sets of rows: one for the warm client, one for the module
  o.contracts = std::max(o.contracts, 2 * o.runs + 2);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("writes.sqlite"));
  const Scratch scratch = openScratch(o.pg, file, QStringLiteral("pactora_bench_writes_"));
  db::DbError e;
  if (!db::createSchema(&e)) fail(e.description);
  generate(o.contracts);
  // the program opens a database that is already there
  db::ReopenConnection();

  // a box would wait for a hand that is not there
  Prompt::setHandler([](const Prompt::Box& b) -> Prompt::Answer { fail(QStringLiteral("box: ") + b.text); });
  LoginContext().UserCode = QStringLiteral("1002");
  LoginContext().DeptCode = kDept;

  WarmClient warm(file, scratch.server(), scratch.pgDb);
  const bool pg = !scratch.pgDb.isEmpty();
  const std::vector<Case> cases{{"receipt booking, 3 instalments", bookReceipt},
                                {"payment form, 3 instalments", savePayment},
                                {"new contract, automatic number", saveContract}};
  std::printf("%s; %d runs\n", qPrintable(machineLoad()), o.runs);
  if (!counting)
    std::printf("%-32s %9s %9s %7s %17s %6s %11s  %s\n", "case", "best ours", "best warm", "ratio", "median ours/warm",
                "stmts", pg ? "trips/stmt" : "", "load");
  bool within = true;
  if (counting) counted::heading();
  for (const Case& c : cases) {
    std::vector<double> ours, bare;
    counted::Sides oursCount, bareCount;
    Trace last;
    c.write(0)();  // warm: the first statement of each kind
    for (int k = 0; k < o.runs; ++k) {
      const int set = 2 * k + 1;
      // each side meets its rows after two undone runs, the last one its own: its cache holds
      // them, and on PostgreSQL their dead row versions are there
      last = capture(c.write(set));
      replayUndone(warm, last);
      bareCount = counted::onClient(warm, [&] { bare.push_back(replay(warm, last)); });
      const std::function<void()> write = c.write(set + 1);
      capture(write);
      capture(write);
      QElapsedTimer t;
      t.start();
      oursCount = counted::oursOnConn(warm, write);
      ours.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (counting) {
      // every write judged, however few its instructions: on PostgreSQL by client plus server
      within = counted::report(QString::fromUtf8(c.name), kGoal, oursCount, bareCount, /*small=*/0) && within;
      continue;
    }
    // judged on the medians; the best of each is printed beside them
    std::sort(ours.begin(), ours.end());
    std::sort(bare.begin(), bare.end());
    const double ratio = ours.front() / bare.front();
    const double median = ours[ours.size() / 2] / bare[bare.size() / 2];
    within = within && median <= kGoal;
    const int stmts = int(last.statements.size());
    std::printf("%-32s %9.2f %9.2f %6.2fx %16.2fx%s %6d %11s  %s\n", c.name, ours.front(), bare.front(), ratio, median,
                median <= kGoal ? " " : "!", stmts,
                pg ? qPrintable(QString::number(double(last.roundTrips) / stmts, 'f', 2)) : "",
                qPrintable(machineLoad()));
  }
  dropScratch(scratch);
  std::printf("goal: ours <= %.1f x warm %s (the same statements and values in one transaction, rows checked)\n%s\n",
              kGoal, counting ? "by instructions" : "by the medians",
              within ? "every write within its goal" : "NOT every write within its goal");
  return within ? 0 : 2;
}
