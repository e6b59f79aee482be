// Times the payment window's plan (刷新) on a contract of 200 instalments, and the budget balance of
// one department and subject, among 200,000 instalments, 1,000,000 payment records and 300,000
// reimbursement forms with their lines, beside the same statement in a warm client of the
// engine's C library in this process, reading every row and column as text.
//
//   payments [--instalments N] [--records N] [--forms N] [--runs N] [--pg host:port:user:password]
//
// Without --pg the database is a SQLite file in a temporary folder (the warm client: sqlite3 with
// the program's cache size); with --pg a scratch database on that server (libpq). Each figure is
// the best of --runs runs (5 by default); the command-line client (/usr/bin/sqlite3, psql), start-up
// and connection included, is printed for reference. The window is shown, and 刷新 is timed to the
// settled window (benchdb::settle); the client must read as many rows as ours read. Exit status 2
// when a case misses the judging rule (benchdb::Judged: 1.2 times the warm client, 1.5 times and
// one 60 Hz frame where it takes under 20 ms); with --count, or when a case takes more than 1.2
// times the client's instructions (benchdb::counted).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "common/flex_grid.h"
#include "db/connection.h"
#include "platform/time_zone.h"
#include "support/bench_db.h"
#include "payments/budget_check.h"
#include "core/payment_rules.h"
#include "payments/payment_statements.h"
#include "payments/payment_window.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

namespace {

constexpr double kGoal = 1.2;

using namespace benchdb;

struct Options {
  int instalments = 200000;
  int records = 1000000;
  int forms = 300000;
  int runs = 5;
  QString pg;
};

struct Statement {
  QString sql;
  QVariantList values;
};

QString contractNo(int i) { return QStringLiteral("FK%1").arg(i, 7, 10, QLatin1Char('0')); }
const int kDepartments = 50;
const int kSubjects = 40;
QString subject(int i) { return QStringLiteral("64%1").arg(i, 4, 10, QLatin1Char('0')); }

// Contract FK0000000 has the 200 instalments that are timed; the others have 10 each.
void generate(const Options& o) {
  QElapsedTimer t;
  t.start();
  const db::Dialect d = db::dialect();
  db::Transaction tx;
  if (!tx.ok()) fail(tx.error().description);
  auto* rng = QRandomGenerator::global();
  const QDate today = QDate::currentDate();
  const int contracts = 1 + std::max(0, o.instalments - 200) / 10;

  BulkInsert subjects(QStringLiteral("财务科目"), {"科目代号", "科目名称", "费用类别"});
  for (int i = 0; i < kSubjects; ++i)
    subjects.add({subject(i), QStringLiteral("费用%1").arg(i), QStringLiteral("类别%1").arg(i % 8)});
  subjects.finish();
  BulkInsert info(
      QStringLiteral("合同信息"),
      {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态", "合同金额", "补充", "主合同编号", "收付款计划合并"},
      150);
  for (int i = 0; i < contracts; ++i) {
    // every twentieth contract is a merged supplement of the one before it
    const bool supplement = i > 0 && i % 20 == 0;
    info.add({contractNo(i), QStringLiteral("付款合同%1").arg(i), QStringLiteral("T2"), deptCode(i % kDepartments),
              QStringLiteral("履行中"), QStringLiteral("500000.00"), supplement ? 1 : 0,
              supplement ? QVariant(contractNo(i - 1)) : db::nullValue(), supplement ? 1 : 0});
  }
  info.finish();
  BulkInsert plans(QStringLiteral("合同付款计划表"), {"合同编号", "付款日期", "付款金额", "余额"});
  for (int k = 0; k < o.instalments; ++k) {
    const int c = k < 200 ? 0 : 1 + (k - 200) / 10;
    plans.add({contractNo(std::min(c, contracts - 1)), d.dateParam(today.addDays(int(rng->bounded(1460)) - 730)),
               QStringLiteral("2500.00"), QStringLiteral("2500.00")});
  }
  plans.finish();
  BulkInsert records(QStringLiteral("合同付款记录"),
                     {"合同付款计划ID", "付款日期", "付款金额", "科目代号", "凭证编号", "作废"});
  for (int k = 0; k < o.records; ++k)
    records.add({1 + int(rng->bounded(o.instalments)), d.dateParam(today.addDays(-int(rng->bounded(700)))),
                 QStringLiteral("%1.50").arg(rng->bounded(300)), subject(int(rng->bounded(kSubjects))),
                 QStringLiteral("F%1").arg(k % std::max(1, o.forms)), rng->bounded(20) == 0 ? 1 : 0});
  records.finish();
  BulkInsert forms(QStringLiteral("报销单表"),
                   {"报销单编号", "流水号", "部门代号", "报销类型", "报销单类型", "报批日期", "审批通过", "出纳退回"},
                   100);
  const QStringList kinds{QStringLiteral("预算"), QStringLiteral("预算"), QStringLiteral("预算"),
                          QStringLiteral("非预算"), QStringLiteral("其他")};
  for (int k = 0; k < o.forms; ++k)
    forms.add({QStringLiteral("%1-%2-%3")
                   .arg(today.year())
                   .arg(deptCode(k % kDepartments))
                   .arg(k + 1, 6, 10, QLatin1Char('0')),
               k + 1, deptCode(k % kDepartments), kinds[k % kinds.size()], QStringLiteral("合同付款"),
               d.dateParam(today.addDays(-int(rng->bounded(700)))), int(rng->bounded(2)), 0});
  forms.finish();
  BulkInsert lines(QStringLiteral("报销单明细"), {"报销单ID", "摘要", "科目代号", "金额"});
  for (int k = 0; k < o.forms; ++k)
    lines.add({k + 1, QStringLiteral("支付合同款"), subject(int(rng->bounded(kSubjects))),
               QStringLiteral("%1.00").arg(rng->bounded(5000))});
  lines.finish();
  BulkInsert plan(QStringLiteral("预算计划"), {"计划编号", "部门代号", "年度", "审核通过", "审核完成日期"});
  BulkInsert detail(QStringLiteral("预算详细"),
                    {"计划编号", "科目代码", "一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月",
                     "十月", "十一月", "十二月", "数据来源"},
                    50);
  for (int i = 0; i < kDepartments; ++i) {
    const QString no = QStringLiteral("YS-%1").arg(deptCode(i));
    plan.add({no, deptCode(i), QString::number(today.year()), 1,
              d.dateTimeParam(QDateTime(QDate(today.year(), 1, 5), QTime(9, 0)))});
    for (int s = 0; s < kSubjects; ++s) {
      QVariantList row{no, subject(s)};
      for (int m = 0; m < 12; ++m) row << QStringLiteral("100000.00");
      row << QStringLiteral("支出预算");
      detail.add(row);
    }
  }
  plan.finish();
  detail.finish();
  if (!tx.commit()) fail(tx.error().description);
  exec(QStringLiteral("ANALYZE"));
  std::printf("generated %d contracts, %d instalments, %d payment records, %d forms with lines in %.1f s\n", contracts,
              o.instalments, o.records, o.forms, double(t.elapsed()) / 1000.0);
}

struct Case {
  QString name;
  std::function<void()> ours;
  Statement bare;
  std::function<int()> rows;  // the rows ours read, which the client must read as well
};

}  // namespace

int main(int argc, char** argv) {
  BenchApp app(argc, argv, "payments");
  if (const int both = counted::runBoth(); both >= 0) return both;

  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--instalments"))
      o.instalments = next.toInt(), ++i;
    else if (a == QLatin1String("--records"))
      o.records = next.toInt(), ++i;
    else if (a == QLatin1String("--forms"))
      o.forms = next.toInt(), ++i;
    else if (a == QLatin1String("--runs"))
      o.runs = std::max(1, next.toInt()), ++i;
    else if (a == QLatin1String("--pg"))
      o.pg = next, ++i;
    else
      fail(QStringLiteral("unknown argument ") + a);
  }
  if (o.instalments < 200 || o.records < 1 || o.forms < 1)
    fail(QStringLiteral("--instalments must be 200 or more, the others positive"));

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("payments.sqlite"));
  const Scratch scratch = openScratch(o.pg, file, QStringLiteral("pactora_bench_pay_"));
  db::DbError e;
  if (!db::createSchema(&e)) fail(e.description);
  generate(o);
  // the program opens a database that is already there: its cache holds what it reads, not the filling
  db::ReopenConnection();

  // a box would wait for a hand that is not there
  Prompt::setHandler([](const Prompt::Box& b) {
    std::fprintf(stderr, "payments: box: %s\n", qPrintable(b.text));
    return Prompt::Answer::Ok;
  });
  LoginContext().UserCode = QStringLiteral("E001");
  LoginContext().DeptCode = deptCode(0);
  auto* w = new FrmPaymentEntry;
  Openers::PaymentEntryRequest r;
  r.contractNo = contractNo(0);
  r.amount = QStringLiteral("500000.00");
  r.deptText = deptCode(0) + QStringLiteral(" 部门");
  r.subject = subject(0);
  r.loginDeptCode = deptCode(0);
  w->prepare(r);
  w->resize(1200, 800);
  w->show();
  settle();

  const QDate today = QDate::currentDate();
  const QString planNo = QStringLiteral("YS-%1").arg(deptCode(0));
  std::vector<Case> cases;
  cases.push_back({QStringLiteral("刷新, 200 instalments"),
                   [w] {
                     w->刷新();
                     settle();  // the plan painted, and nothing left to do
                     if (w->MSFlexGrid1->Rows() != 201)
                       fail(QStringLiteral("the plan has %1 rows").arg(w->MSFlexGrid1->Rows() - 1));
                   },
                   {PaymentDb::planSql(), {contractNo(0), contractNo(0)}},
                   [w] { return w->MSFlexGrid1->Rows() - 1; }});
  cases.push_back(
      {QStringLiteral("预算余额计算, one dept and subject"),
       [&] {
         if (!BudgetCheck::预算余额计算(db::Conn(), planNo, subject(0), today.year(), today.month(), deptCode(0)))
           fail(QStringLiteral("the balance failed"));
       },
       {BudgetCheck::balanceSql(today.month()),
        BudgetCheck::balanceValues(planNo, subject(0), today.year(), today.month(), deptCode(0))},
       [] { return 1; }});  // the one row of the balance

  const PgServer* server = scratch.server();
  const QString& pgDb = scratch.pgDb;
  WarmClient warm(file, server, pgDb);
  double startup = 1e300;
  for (int k = 0; k < o.runs; ++k)
    startup = std::min(startup, bareEngine(Statement{QStringLiteral("SELECT 1"), {}}, file, server, pgDb));
  std::printf("command-line client start-up and connection alone: %.1f ms\n", startup);
  const bool counting = counted::active();
  if (counting)
    counted::heading();
  else
    std::printf("%-36s %10s %10s %7s %10s %10s %9s\n", "case", "ours ms", "warm ms", "ratio", "limit ms", "cli ms",
                "cli ratio");
  bool within = true;
  for (Case& c : cases) {
    Judged j;
    j.bulk = kGoal;
    warm.run(c.bare);
    if (counting) {
      c.ours();
      within = counted::judge(c.name, kGoal, c.ours, warm, c.bare.sql, c.bare.values) && within;
      continue;
    }
    for (int k = 0; k < o.runs; ++k) {
      QElapsedTimer t;
      t.start();
      c.ours();
      j.ours = std::min(j.ours, double(t.nsecsElapsed()) / 1e6);
      int rows = -1;
      j.warm = std::min(j.warm, warm.run(c.bare, &rows));
      if (rows != c.rows())
        fail(QStringLiteral("%1: the client read %2 rows, ours %3").arg(c.name).arg(rows).arg(c.rows()));
      j.cli = std::min(j.cli, bareEngine(c.bare, file, server, pgDb));
    }
    within = within && j.meets();
    std::printf("%-36s %10.2f %10.2f %6.2fx %10.2f%s %10.1f %8.2fx\n", qPrintable(c.name), j.ours, j.warm, j.ratio(),
                j.limitMs(), j.meets() ? " " : "!", j.cli, j.ours / j.cli);
  }
  delete w;
  dropScratch(scratch);
  std::printf("%s; a bulk press ours <= %.1f x warm\n%s\n", judgingRule(), kGoal,
              within ? "every case within its rule" : "NOT every case within its rule");
  return within ? 0 : 2;
}
