// Times the statistics windows: 100,000 contracts over 60 departments with 1,000,000 rows of
// receipt and payment instalments and records (a quarter per table), from the press of the
// button to the filled, merged, fitted, painted and settled grid with its subtotals, beside the same
// statement in a warm client of the engine's C library in this process, reading every row and column
// as text; both must read the same rows.
//
//   statistics [--contracts N] [--rows N] [--runs N] [--case TEXT] [--pg host:port:user:password]
//              [--keep] [--reuse FILE|DATABASE]   (keep the database; time an existing one)
//
// Without --pg the database is a SQLite file in a temporary folder (the warm client: sqlite3 with
// the program's cache size); with --pg a scratch database on that server (libpq). Each figure is
// the best of --runs runs (5 by default); the command-line client (/usr/bin/sqlite3, psql), start-up
// and connection included, is printed for reference, and so is the press up to the filled grid,
// before the window paints it ("filled"). --case times only the cases whose name has TEXT (for a
// profile of one). Exit status 2 when a case misses the judging rule (benchdb::Judged: 1.2 times the
// warm client, 1.5 times and one 60 Hz frame where it takes under 20 ms); with --count, or when a
// case takes more than 1.2 times the client's instructions (benchdb::counted).
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "common/flex_grid.h"
#include "contracts/contract_record.h"
#include "core/money.h"
#include "db/connection.h"
#include "platform/time_zone.h"
#include "support/bench_db.h"
#include "shell/login_context.h"
#include "statistics/plan_statistics_query.h"
#include "statistics/plan_statistics_window.h"
#include "statistics/statistics_tree.h"
#include "statistics/summary_query.h"
#include "statistics/summary_window.h"

namespace {

using namespace benchdb;

struct Options {
  int contracts = 100000;
  int departments = 60;
  int rows = 1000000;
  int runs = 5;
  QString pg;
  QString only;
  QString reuse;  // a SQLite file or PostgreSQL database kept by an earlier run
  bool keep = false;
};

constexpr double kGoal = 1.2;

QString contractNo(int i) { return QStringLiteral("HT%1-%2").arg(2020 + i % 5).arg(i, 7, 10, QLatin1Char('0')); }

void generate(const Options& o) {
  QElapsedTimer t;
  t.start();
  const db::Dialect d = db::dialect();
  db::Transaction tx;
  if (!tx.ok()) fail(tx.error().description);
  auto* rng = QRandomGenerator::global();
  const QDate today = QDate::currentDate();

  addDepartments(o.departments);

  struct Type {
    const char *code, *name, *category;
  };
  const Type types[] = {{"T1", "物业服务合同", "收款合同"},
                        {"T2", "采购合同", "付款合同"},
                        {"T3", "维修合同", "付款合同"},
                        {"T4", "租赁合同", "收款合同"},
                        {"T5", "广告位合同", "收款合同"}};
  BulkInsert typeRows(QStringLiteral("合同类型"), {"合同类型编号", "合同类型", "合同类别", "公用"});
  for (const Type& ty : types)
    typeRows.add({QString::fromUtf8(ty.code), QString::fromUtf8(ty.name), QString::fromUtf8(ty.category), 1});
  typeRows.finish();
  exec(QStringLiteral("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Pactora', 'D000', 'BOSS')"));

  const QStringList states = {"履行中", "履行中", "履行中", "未提交", "审批中", "签约完成", "已中止", "履行完成"};
  BulkInsert contracts(QStringLiteral("合同信息"),
                       {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态", "合同金额", "对方单位",
                        "合同签订日期", "合同生效日期", "合同起始日期", "合同终止日期"},
                       150);
  std::vector<int> typeOf(size_t(o.contracts));
  for (int i = 0; i < o.contracts; ++i) {
    const int ty = int(rng->bounded(5));
    typeOf[size_t(i)] = ty;
    const QDate start = today.addDays(-int(rng->bounded(1500)));
    const QString amount =
        QStringLiteral("%1.%2").arg(rng->bounded(5000000)).arg(rng->bounded(100), 2, 10, QLatin1Char('0'));
    contracts.add({contractNo(i), QStringLiteral("%1第%2号").arg(QString::fromUtf8(types[ty].name)).arg(i),
                   QString::fromUtf8(types[ty].code), deptCode(int(rng->bounded(o.departments))),
                   states[int(rng->bounded(int(states.size())))], amount,
                   rng->bounded(50) == 0 ? QVariant(db::nullValue())
                                         : QVariant(QStringLiteral("对方单位%1有限公司").arg(rng->bounded(3000))),
                   d.dateParam(start.addDays(-10)), d.dateParam(start), d.dateParam(start),
                   d.dateParam(start.addDays(180 + int(rng->bounded(1000))))});
  }
  contracts.finish();

  // a quarter of the rows per table: instalments first, the records against them after
  const int perTable = o.rows / 4;
  BulkInsert receipts(QStringLiteral("合同收款计划表"), {"合同编号", "收款日期", "收款金额", "余额"});
  BulkInsert payments(QStringLiteral("合同付款计划表"), {"合同编号", "付款日期", "付款金额", "余额"});
  int receiptPlans = 0, paymentPlans = 0;
  for (int k = 0; receiptPlans < perTable || paymentPlans < perTable; ++k) {
    const int i = k % o.contracts;
    const bool payment = QLatin1String(types[typeOf[size_t(i)]].category) == QLatin1String("付款合同");
    if (payment ? paymentPlans >= perTable : receiptPlans >= perTable) continue;
    const QVariantList row = {contractNo(i), d.dateParam(today.addDays(int(rng->bounded(1460)) - 730)),
                              QStringLiteral("1000.00"), QStringLiteral("1000.00")};
    if (payment) {
      payments.add(row);
      ++paymentPlans;
    } else {
      receipts.add(row);
      ++receiptPlans;
    }
  }
  receipts.finish();
  payments.finish();
  BulkInsert receiptRecords(QStringLiteral("合同收款记录"), {"合同收款计划ID", "收款金额"});
  BulkInsert paymentRecords(QStringLiteral("合同付款记录"), {"合同付款计划ID", "付款金额", "作废"});
  for (int k = 0; k < perTable; ++k) {
    receiptRecords.add({1 + int(rng->bounded(perTable)), QStringLiteral("%1.25").arg(rng->bounded(500))});
    paymentRecords.add({1 + int(rng->bounded(perTable)), QStringLiteral("%1.75").arg(rng->bounded(500)),
                        rng->bounded(20) == 0 ? 1 : 0});
  }
  receiptRecords.finish();
  paymentRecords.finish();
  if (!tx.commit()) fail(tx.error().description);
  exec(QStringLiteral("ANALYZE"));
  std::printf("generated %d contracts over %d departments and %d instalment and record rows in %.1f s\n", o.contracts,
              o.departments, perTable * 4, double(t.elapsed()) / 1000.0);
}

// How the grid shows a column of the client's: as stored, or as the program shows a driver's value
// (an amount as a plain number, an amount with two places, a date in the short form).
enum class Shown { Stored, Plain, TwoPlaces, Date };

QString shownAs(Shown how, const QString& client) {
  const QVariant value = client.isEmpty() ? QVariant() : QVariant(client);
  switch (how) {
    case Shown::Plain:
      return stats::plainNumber(value);
    case Shown::TwoPlaces: {
      const std::optional<Money> m = Money::fromDb(value, 2);
      return m ? m->format(u"#0.00") : QString();
    }
    case Shown::Date:
      return displayDate(value);
    case Shown::Stored:
      break;
  }
  return client;
}

struct Case {
  QString name;
  std::function<void()> press;          // the user's press, to the shown grid
  std::function<db::Statement()> bare;  // the same statement for the client
  std::function<int()> rows;            // the statement's rows in the grid (without its totals)
  // the grid's text for the client's row `row` (its cells `read`) and the client's column `col`;
  // a text that names what is missing where the grid has no such row
  std::function<QString(const QStringList& read, int row, int col)> shown;
  QList<std::pair<int, Shown>> checked;  // the client's columns the grid shows, and how
};

// The grid's row whose key is `key` in category `category` (column `categoryCol`); -1 when none.
int rowOfKey(FlexGrid* g, const QString& category, int categoryCol, const QString& key) {
  for (int r = 1; r < g->Rows(); ++r)
    if (g->RowData(r).isValid() && g->RowData(r).toString() == key && g->TextMatrix(r, categoryCol) == category)
      return r;
  return -1;
}

// The grid's `i`-th row that carries a key (from 0); -1 when none.
int keyedRow(FlexGrid* g, int i) {
  for (int r = 1; r < g->Rows(); ++r)
    if (g->RowData(r).isValid() && i-- == 0) return r;
  return -1;
}

const QString kNoSuchRow = QStringLiteral("<no such row>");

// The grid's rows that carry a key: the statement's own, not the totals added to them.
int keyedRows(FlexGrid* g) {
  int n = 0;
  for (int r = 1; r < g->Rows(); ++r) n += g->RowData(r).isValid();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  BenchApp app(argc, argv, "statistics");
  if (const int both = counted::runBoth(); both >= 0) return both;

  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--contracts"))
      o.contracts = next.toInt(), ++i;
    else if (a == QLatin1String("--rows"))
      o.rows = next.toInt(), ++i;
    else if (a == QLatin1String("--runs"))
      o.runs = std::max(1, next.toInt()), ++i;
    else if (a == QLatin1String("--pg"))
      o.pg = next, ++i;
    else if (a == QLatin1String("--case"))
      o.only = next, ++i;
    else if (a == QLatin1String("--reuse"))
      o.reuse = next, ++i;
    else if (a == QLatin1String("--keep"))
      o.keep = true;
    else
      fail(QStringLiteral("unknown argument ") + a);
  }
  if (o.contracts < 1 || o.rows < 4) fail(QStringLiteral("--contracts and --rows must be positive"));

  QTemporaryDir dir;
  dir.setAutoRemove(!o.keep);
  const QString file =
      o.reuse.isEmpty() || !o.pg.isEmpty() ? dir.filePath(QStringLiteral("statistics.sqlite")) : o.reuse;
  const Scratch scratch =
      o.reuse.isEmpty() ? openScratch(o.pg, file, QStringLiteral("pactora_bench_stat_")) : openExisting(o.pg, o.reuse);
  if (o.reuse.isEmpty()) {
    db::DbError e;
    if (!db::createSchema(&e)) fail(e.description);
    generate(o);
  }
  // the program opens a database that is already there: its cache holds what it reads, not the filling
  db::ReopenConnection();

  LoginContextT& login = LoginContext();
  login.UserCode = QStringLiteral("E001");
  login.UserName = QStringLiteral("测试");
  login.DeptCode = QStringLiteral("D000");
  login.DeptName = QStringLiteral("第0物业管理处");
  login.PostCode = QStringLiteral("BOSS");

  auto* plans = new FrmPlanStatistics;
  plans->resize(1200, 800);
  plans->show();
  plans->activated();
  setAllTicks(plans->TreeView1, true);
  const QDate today = QDate::currentDate();
  plans->DTPicker1->setDate(today.addYears(-1).addDays(1));
  plans->DTPicker2->setDate(today);

  auto* summary = new FrmContractSummary;
  summary->resize(1200, 800);
  summary->show();
  setAllTicks(summary->TreeView1, true);
  setAllTicks(summary->TreeView2, true);
  summary->Check3->setChecked(true);
  summary->List1->selectAll();
  summary->Command11_Click();
  settle();

  const PgServer* server = scratch.server();
  const QString& pgDb = scratch.pgDb;
  std::vector<Case> cases;
  for (int tab = 0; tab < 2; ++tab) {
    const PlanSide side = tab == 0 ? PlanSide::Receipt : PlanSide::Payment;
    FlexGrid* grid = tab == 0 ? plans->MSFlexGrid1 : plans->MSFlexGrid2;
    cases.push_back(
        {tab == 0 ? QStringLiteral("收付款统计, receipts, one year") : QStringLiteral("收付款统计, payments, one year"),
         [plans, tab, grid] {
           plans->SSTab1->setCurrentIndex(tab);
           plans->Command1_Click();
           grid->MergedRange(1, 1);
         },
         [plans, side] {
           db::BoundLists lists;
           return *planStatisticsStatement(side, tickedCodes(plans->TreeView1), plans->DTPicker1->date(),
                                           plans->DTPicker2->date(), lists);
         },
         [grid] { return grid->Rows() - 1; },
         [grid](const QStringList&, int row, int col) { return grid->TextMatrix(row + 1, col + 1); },
         {{0, Shown::Stored},
          {1, Shown::Stored},
          {2, Shown::Stored},
          {3, Shown::Stored},
          {4, Shown::Date},
          {5, Shown::Date},
          {6, Shown::Plain},
          {7, Shown::Plain},
          {8, Shown::Date},
          {9, Shown::Plain},
          {10, Shown::Plain}}});
  }
  QRadioButton* kinds[3] = {summary->Option1, summary->Option2, summary->Option3};
  const char* kindNames[3] = {"by department", "by counterparty", "by type"};
  for (int k = 0; k < 3; ++k) {
    cases.push_back({QStringLiteral("汇总统计, %1").arg(QLatin1String(kindNames[k])),
                     [summary, kinds, k] {
                       kinds[k]->setChecked(true);
                       summary->Command10_Click();
                       summary->MSFlexGrid1->MergedRange(1, 1);
                     },
                     [summary] {
                       db::BoundLists lists;
                       return *summaryStatement(*summary->汇总查询条件(), lists);
                     },
                     [summary] { return keyedRows(summary->MSFlexGrid1); },
                     // the grid groups the rows by category: the row is found by its category and key;
                     // the client's columns: category, key (and name by department), count, amount
                     [summary, k](const QStringList& read, int, int col) {
                       FlexGrid* g = summary->MSFlexGrid1;
                       const int r = rowOfKey(g, read.value(0), SummaryCol::合同类别, read.value(1));
                       if (r < 0) return kNoSuchRow;
                       const int figures = k == 0 ? 3 : 2;
                       if (col == 0) return g->TextMatrix(r, SummaryCol::合同类别);
                       if (col == 1) return g->RowData(r).toString();
                       return g->TextMatrix(r, col == figures ? SummaryCol::合同数量 : SummaryCol::合同金额);
                     },
                     {{0, Shown::Stored},
                      {1, Shown::Stored},
                      {k == 0 ? 3 : 2, Shown::Stored},
                      {k == 0 ? 4 : 3, Shown::TwoPlaces}}});
  }
  // the drill-downs, after a summary by department: its first row, and the receipt total row
  for (int which = 0; which < 2; ++which) {
    cases.push_back(
        {which == 0 ? QStringLiteral("明细, a department row") : QStringLiteral("明细, a total row"),
         [summary, which] {
           FlexGrid* g = summary->MSFlexGrid1;
           int r = 1;
           if (which == 1)
             while (r + 1 < g->Rows() && g->RowData(r).isValid()) ++r;
           g->setRow(r);
           summary->Command5_Click();
           summary->MSFlexGrid2->MergedRange(1, 1);
         },
         [summary, which] {
           FlexGrid* g = summary->MSFlexGrid1;
           const int r = g->Row();
           DetailRestriction restriction{g->TextMatrix(r, SummaryCol::合同类别), which == 0, g->RowData(r).toString()};
           db::BoundLists lists;
           return *detailStatement(*summary->汇总查询条件(), restriction, lists);
         },
         [summary] { return keyedRows(summary->MSFlexGrid2); },
         // the client's columns: id, category, number, name, counterparty, end, type, department name,
         // signed, start, state, amount
         [summary](const QStringList& read, int row, int col) {
           FlexGrid* g = summary->MSFlexGrid2;
           const int r = keyedRow(g, row);
           if (r < 0 || g->RowData(r).toString() != read.value(0)) return kNoSuchRow;
           static const int kGridCol[] = {-1,
                                          DetailCol::合同类别,
                                          DetailCol::合同编号,
                                          DetailCol::合同名称,
                                          DetailCol::对方单位,
                                          DetailCol::合同终止日期,
                                          DetailCol::合同类型,
                                          -1,
                                          DetailCol::合同签订日期,
                                          DetailCol::合同起始日期,
                                          DetailCol::合同状态,
                                          DetailCol::合同金额};
           return col == 0 ? g->RowData(r).toString() : g->TextMatrix(r, kGridCol[col]);
         },
         // the start date is shown in ISO form, as stored
         {{0, Shown::Stored},
          {1, Shown::Stored},
          {2, Shown::Stored},
          {3, Shown::Stored},
          {4, Shown::Stored},
          {5, Shown::Date},
          {6, Shown::Stored},
          {8, Shown::Date},
          {9, Shown::Stored},
          {10, Shown::Stored},
          {11, Shown::Plain}}});
  }

  WarmClient warm(file, server, pgDb);
  double startup = 1e300;
  for (int r = 0; r < o.runs; ++r)
    startup = std::min(startup, bareEngine(db::Statement{QStringLiteral("SELECT 1"), {}}, file, server, pgDb));
  std::printf("command-line client start-up and connection alone: %.1f ms\n", startup);
  std::printf("machine: %s\n", qPrintable(machineLoad()));
  const bool counting = counted::active();
  if (counting)
    counted::heading();
  else
    std::printf("%-34s %8s %10s %10s %7s %10s %10s %9s %10s %9s\n", "case", "rows", "ours ms", "warm ms", "ratio",
                "limit ms", "cli ms", "cli ratio", "filled ms", "filled r");
  bool within = true;
  for (Case& c : cases) {
    if (!c.name.contains(o.only)) continue;
    if (c.name.startsWith(QStringLiteral("明细"))) {
      summary->Option1->setChecked(true);
      summary->Command10_Click();
      settle();
    }
    Judged j;
    j.bulk = kGoal;
    if (counting) {
      const auto press = [&] {
        c.press();
        settle();
        summary->Picture2->hide();
        settle();
      };
      press();
      const db::Statement st = c.bare();
      warm.run(st);
      within = counted::judge(c.name, kGoal, press, warm, st.sql, st.values) && within;
      continue;
    }
    bool warmed = false;
    for (int r = 0; r < o.runs; ++r) {
      QElapsedTimer t;
      t.start();
      c.press();
      j.filled = std::min(j.filled, double(t.nsecsElapsed()) / 1e6);
      settle();  // the window laid out and painted, and nothing left to do
      j.ours = std::min(j.ours, double(t.nsecsElapsed()) / 1e6);
      // the user closes the detail panel, and the window shows what it covered, before the next press
      summary->Picture2->hide();
      settle();
      const db::Statement st = c.bare();
      if (!warmed) warm.run(st), warmed = true;
      int warmRows = -1;
      j.warm = std::min(j.warm, warm.run(st, &warmRows));
      if (warmRows != c.rows())
        fail(QStringLiteral("%1: the client read %2 rows, the window %3").arg(c.name).arg(warmRows).arg(c.rows()));
      j.cli = std::min(j.cli, bareEngine(st, file, server, pgDb));
      if (r > 0) continue;
      // a sample of the rows, cell by cell: texts as stored, amounts and dates as the program shows them
      const QList<int> sample = sampleRows(warmRows);
      const QList<QStringList> read = warm.sample(st, sample);
      for (int i = 0; i < sample.size(); ++i)
        for (const auto& [col, how] : c.checked) {
          const QString shown = c.shown(read[i], sample[i], col);
          const QString client = read[i].value(col);
          if (shown != shownAs(how, client))
            fail(QStringLiteral("%1: the client's row %2, column %3: the window shows \"%4\", the client read \"%5\" "
                                "(\"%6\")")
                     .arg(c.name)
                     .arg(sample[i])
                     .arg(col)
                     .arg(shown, client, shownAs(how, client)));
        }
    }
    within = within && j.meets();
    std::printf("%-34s %8d %10.1f %10.1f %6.2fx %10.1f%s %10.1f %8.2fx %10.1f %8.2fx\n", qPrintable(c.name), c.rows(),
                j.ours, j.warm, j.ratio(), j.limitMs(), j.meets() ? " " : "!", j.cli, j.ours / j.cli, j.filled,
                j.filled / j.warm);
  }
  delete plans;
  delete summary;
  if (o.keep)
    std::printf("kept: %s\n", qPrintable(o.pg.isEmpty() ? file : scratch.pgDb));
  else if (o.reuse.isEmpty())
    dropScratch(scratch);
  std::printf("%s; a statistics case ours <= %.1f x warm\n%s\n", judgingRule(), kGoal,
              within ? "every case within its rule" : "NOT every case within its rule");
  return within ? 0 : 2;
}
