// Times the contract list: 100,000 contracts over 60 departments with 300,000 plan instalments
// and the receipt records of two thirds of the receivable ones, from the press of "确定" to the
// filled, fitted, painted grid, beside the same SELECT in a warm client of the engine's C library
// in this process, reading as text every row and the values the press reads: all of them on
// SQLite; on PostgreSQL the 14 of 24 that the press does not leave for later (kReadAtThePress),
// and all 24 in the cases "+ late cells", where the press is followed by writing every cell it
// left. On PostgreSQL the client reads both the whole result and a row at a time as the rows
// arrive (libpq's single-row mode), the faster counting; the row-at-a-time client's best is
// printed alone too ("1-row ms").
//
//   contract_list [--contracts N] [--plans N] [--runs N] [--pg host:port:user:password]
//                 [--keep] [--reuse FILE|DATABASE]   (keep the database; time an existing one)
//                 [--case TEXT]   (only the cases whose name contains TEXT)
//
// Without --pg the database is a SQLite file in a temporary folder (the warm client: sqlite3 with
// the program's cache size); with --pg a scratch database on that server (libpq). Each figure is
// the best of --runs runs (5 by default); the ratio is ours / the warm client's. The command-line
// client (/usr/bin/sqlite3, psql), start-up and connection included, is printed for reference,
// and so is the press up to the filled grid, before its first paint ("filled"). Each press is
// timed to the settled window (benchdb::settle). Exit status 2 when a case misses the judging rule
// (benchdb::Judged: a company-wide list 1.2 times the warm client; a department's 1.5 times,
// one 60 Hz frame more where it takes under 20 ms).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "common/flex_grid.h"
#include "contracts/contract_list.h"
#include "contracts/contract_list_query.h"
#include "contracts/contract_record.h"
#include "db/connection.h"
#include "platform/time_zone.h"
#include "support/bench_db.h"
#include "shell/login_context.h"

namespace {

using namespace benchdb;

struct Options {
  int contracts = 100000;
  int departments = 60;
  int plans = 300000;
  int runs = 5;
  QString pg;     // host:port:user:password
  QString reuse;  // an existing SQLite file (--keep) or PostgreSQL database made by an earlier run
  QString only;   // --case: a part of the names of the cases to time
  bool keep = false;
  bool child = false;  // the timing process that a generating run starts
};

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
    const char *code, *name, *category, *subject;
  };
  const Type types[] = {{"T1", "物业服务合同", "收款合同", "6001"},
                        {"T2", "采购合同", "付款合同", "5001"},
                        {"T3", "维修合同", "付款合同", "5002"},
                        {"T4", "租赁合同", "收款合同", "6002"},
                        {"T5", "广告位合同", "收款合同", "6003"}};
  BulkInsert typeRows(QStringLiteral("合同类型"), {"合同类型编号", "合同类型", "合同类别", "公用", "对应科目"});
  for (const Type& ty : types)
    typeRows.add({QString::fromUtf8(ty.code), QString::fromUtf8(ty.name), QString::fromUtf8(ty.category), 1,
                  QString::fromUtf8(ty.subject)});
  typeRows.finish();
  exec(QStringLiteral("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Pactora', 'D000', 'BOSS')"));

  const QStringList states = {"履行中",   "履行中", "履行中", "履行中",   "未提交", "审批中", "审批通过",
                              "签约完成", "已中止", "中止",   "履行完成", "已作废", "签约中"};
  BulkInsert contracts(
      QStringLiteral("合同信息"),
      {"合同编号",     "合同名称", "合同类型",     "对应部门",     "合同状态",     "合同金额",     "对方单位",
       "对方开户行",   "对方帐号", "合同签订日期", "合同生效日期", "合同期限",     "合同起始日期", "合同终止日期",
       "合同中止日期", "签约人",   "对方签约人",   "提交日期",     "流转结束日期", "流转通过",     "CzyDH"},
      100);
  std::vector<int> typeOf(size_t(o.contracts));
  for (int i = 0; i < o.contracts; ++i) {
    const int ty = int(rng->bounded(5));
    typeOf[size_t(i)] = ty;
    const QString state = states[int(rng->bounded(int(states.size())))];
    const QDate start = today.addDays(-int(rng->bounded(1500)));
    const QDate end = start.addDays(180 + int(rng->bounded(1000)));
    const bool submitted = state != QLatin1String("未提交");
    const QString amount =
        QStringLiteral("%1.%2").arg(rng->bounded(5000000)).arg(rng->bounded(100), 2, 10, QLatin1Char('0'));
    contracts.add({QStringLiteral("HT%1-%2").arg(2020 + i % 5).arg(i, 7, 10, QLatin1Char('0')),
                   QStringLiteral("%1第%2号").arg(QString::fromUtf8(types[ty].name)).arg(i),
                   QString::fromUtf8(types[ty].code),
                   deptCode(int(rng->bounded(o.departments))),
                   state,
                   amount,
                   QStringLiteral("对方单位%1有限公司").arg(rng->bounded(5000)),
                   QStringLiteral("中国工商银行第%1支行").arg(rng->bounded(300)),
                   QStringLiteral("62220%1").arg(rng->bounded(100000000)),
                   d.dateParam(start.addDays(-10)),
                   d.dateParam(start),
                   int(rng->bounded(36)) + 1,
                   d.dateParam(start),
                   d.dateParam(end),
                   state.contains(QStringLiteral("中止")) || state == QLatin1String("履行完成")
                       ? d.dateParam(end.addDays(-30))
                       : db::nullValue(),
                   QStringLiteral("经办人%1").arg(rng->bounded(200)),
                   QStringLiteral("签约人%1").arg(rng->bounded(900)),
                   submitted ? d.dateTimeParam(QDateTime(start.addDays(-20), QTime(9, 30, 0))) : db::nullValue(),
                   submitted ? d.dateParam(start.addDays(-15)) : db::nullValue(),
                   submitted ? 1 : 0,
                   QStringLiteral("E001")});
  }
  contracts.finish();

  BulkInsert receipts(QStringLiteral("合同收款计划表"), {"合同编号", "收款日期", "收款金额", "余额"});
  BulkInsert payments(QStringLiteral("合同付款计划表"), {"合同编号", "付款日期", "付款金额", "余额"});
  for (int k = 0; k < o.plans; ++k) {
    const int i = k % o.contracts;
    const int ty = typeOf[size_t(i)];
    const QString no = QStringLiteral("HT%1-%2").arg(2020 + i % 5).arg(i, 7, 10, QLatin1Char('0'));
    const QVariant due = d.dateParam(today.addDays(int(rng->bounded(900)) - 600));
    const QString balance = rng->bounded(3) == 0 ? QStringLiteral("0") : QStringLiteral("1000.00");
    const QVariantList row = {no, due, QStringLiteral("1000.00"), balance};
    if (QLatin1String(types[ty].category) == QLatin1String("付款合同"))
      payments.add(row);
    else
      receipts.add(row);
  }
  receipts.finish();
  payments.finish();
  // receipt records: a third of the receivable instalments partly received, a third received in
  // full by two records (their stored balance lowered, as older data has it), the rest open
  exec(
      QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 票据编号, 入库单编号) "
                     "SELECT ID, 收款日期, 400.00, '00000001', 'FP01' FROM 合同收款计划表 WHERE ID % 3 = 1"));
  for (int part = 0; part < 2; ++part)
    exec(
        QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 票据编号, 入库单编号) "
                       "SELECT ID, 收款日期, 500.00, '00000002', 'FP01' FROM 合同收款计划表 WHERE ID % 3 = 2"));
  exec(QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 0 WHERE ID % 3 = 2"));
  if (!tx.commit()) fail(tx.error().description);
  exec(QStringLiteral("ANALYZE"));
  std::printf("generated %d contracts over %d departments, %d plan instalments in %.1f s\n", o.contracts, o.departments,
              o.plans, double(t.elapsed()) / 1000.0);
}

// the whole company's lists are read as fast as the client reads them, but for the fill
constexpr double kCompanyWideRatio = 1.2;

struct Case {
  const char* name;
  bool companyWide;
  ListChoice choice;
  // the press, then every cell it left for later written (as a sort or an export right after it
  // writes them), against the client reading every value (PostgreSQL, where cells are left)
  bool lateCells = false;
};

// The statement's values the press reads on PostgreSQL, where the others wait in the kept result
// for their cells to be read (contracts/contract_list_query.cpp): 合同编号 to 对方帐号, 合同期限,
// and 合同状态 to 对应续约合同编号 (对方开户行 and those four looked at for a number). The days and
// the hidden cells from 提交日期 on wait. The client of a press case reads these 14 of the 24.
const std::vector<int> kReadAtThePress = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 14, 15, 16, 17};

}  // namespace

int main(int argc, char** argv) {
  BenchApp app(argc, argv, "contract_list");
  if (const int both = counted::runBoth(); both >= 0) return both;

  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--contracts"))
      o.contracts = next.toInt(), ++i;
    else if (a == QLatin1String("--plans"))
      o.plans = next.toInt(), ++i;
    else if (a == QLatin1String("--runs"))
      o.runs = std::max(1, next.toInt()), ++i;
    else if (a == QLatin1String("--pg"))
      o.pg = next, ++i;
    else if (a == QLatin1String("--reuse"))
      o.reuse = next, ++i;
    else if (a == QLatin1String("--case"))
      o.only = next, ++i;
    else if (a == QLatin1String("--keep"))
      o.keep = true;
    else if (a == QLatin1String("--child"))
      o.child = true;
    else
      fail(QStringLiteral("unknown argument ") + a);
  }
  if (o.contracts < 1) fail(QStringLiteral("--contracts must be positive"));

  QTemporaryDir dir;
  dir.setAutoRemove(!o.keep);
  const QString file = o.reuse.isEmpty() ? dir.filePath(QStringLiteral("contracts.sqlite")) : o.reuse;
  PgServer pg;
  QString pgDb;
  if (o.pg.isEmpty()) {
    QFile f(file);
    if (o.reuse.isEmpty() && !f.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot create ") + file);
    f.close();
    if (!db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, file)) fail(QStringLiteral("cannot open ") + file);
    if (!o.child) std::printf("engine: SQLite (%s), warm client: sqlite3 library\n", qPrintable(file));
  } else {
    pg = parsePgServer(o.pg);
    pgDb = o.reuse.isEmpty() ? QStringLiteral("pactora_bench_%1").arg(QCoreApplication::applicationPid()) : o.reuse;
    if (o.reuse.isEmpty()) {
      QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
      admin.setHostName(pg.host);
      admin.setPort(pg.port);
      admin.setUserName(pg.user);
      admin.setPassword(pg.password);
      admin.setDatabaseName(QStringLiteral("postgres"));
      if (!admin.open()) fail(db::stripSecrets(admin.lastError().text()));
      QSqlQuery q(admin);
      if (!q.exec(QStringLiteral("CREATE DATABASE ") + pgDb + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
        fail(q.lastError().text());
    }
    if (!db::OpenConnection(QStringLiteral("PostgreSQL"), pg.user, pg.password, pgDb,
                            QStringLiteral("%1:%2").arg(pg.host).arg(pg.port)))
      fail(QStringLiteral("cannot open the scratch database"));
    if (!o.child)
      std::printf("engine: PostgreSQL (%s:%d/%s), warm client: libpq\n", qPrintable(pg.host), pg.port,
                  qPrintable(pgDb));
  }
  if (o.reuse.isEmpty()) {
    db::DbError e;
    if (!db::createSchema(&e)) fail(e.description);
    generate(o);
    // the timings run in a process of their own, with a heap that never held the generator's rows
    std::fflush(stdout);
    db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
    QStringList childArgs = {QStringLiteral("--child"), QStringLiteral("--runs"), QString::number(o.runs),
                             QStringLiteral("--reuse"), o.pg.isEmpty() ? file : pgDb};
    if (!o.only.isEmpty()) childArgs << QStringLiteral("--case") << o.only;
    if (!o.pg.isEmpty()) childArgs << QStringLiteral("--pg") << o.pg;
    QProcess timing;
    timing.setProcessChannelMode(QProcess::ForwardedChannels);
    timing.start(QCoreApplication::applicationFilePath(), childArgs);
    timing.waitForFinished(-1);
    const int code = timing.exitStatus() == QProcess::NormalExit ? timing.exitCode() : 1;
    if (!o.pg.isEmpty() && !o.keep) {
      QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin")));
      q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + pgDb);
    }
    if (o.keep) std::printf("kept: %s\n", qPrintable(o.pg.isEmpty() ? file : pgDb));
    return code;
  }

  LoginContextT& login = LoginContext();
  login.UserCode = QStringLiteral("E001");
  login.UserName = QStringLiteral("测试");
  login.DeptCode = QStringLiteral("D000");
  login.DeptName = QStringLiteral("第0物业管理处");
  login.PostCode = QStringLiteral("BOSS");
  login.PostName = QStringLiteral("经理");

  auto* w = new frmPactora;
  w->resize(1200, 800);
  w->show();
  w->activated();
  settle();
  // one department-scoped case: a department picked in the tree
  const QString scoped = QStringLiteral("D007");

  const Case cases[] = {
      {"company-wide, 全部", true, ListChoice::全部},
      {"company-wide, 全部履行中合同", true, ListChoice::全部履行中合同},
      {"company-wide, 应付到期合同", true, ListChoice::应付到期合同},
      {"company-wide, 应收到期合同", true, ListChoice::应收到期合同},
      {"department D007, 全部履行中合同", false, ListChoice::全部履行中合同},
      {"department D007, 全部", false, ListChoice::全部},
      {"company-wide, 全部, + late cells", true, ListChoice::全部, true},
      {"company-wide, 全部履行中合同, + late cells", true, ListChoice::全部履行中合同, true},
  };
  WarmClient warm(file, o.pg.isEmpty() ? nullptr : &pg, pgDb);
  // what the command-line client spends on starting and connecting, shown beside its figures
  double startup = 1e300;
  for (int r = 0; r < o.runs; ++r)
    startup = std::min(startup, bareEngine(BuiltStatement{QStringLiteral("SELECT 1"), {}}, file,
                                           o.pg.isEmpty() ? nullptr : &pg, pgDb));
  std::printf("command-line client start-up and connection alone: %.1f ms\n", startup);
  std::printf("machine: %s\n", qPrintable(machineLoad()));
  bool within = true;
  const bool counting = counted::active();
  if (counting)
    counted::heading();
  else
    std::printf("%-36s %8s %10s %10s %7s %10s %10s %9s %10s %9s%s\n", "query", "rows", "ours ms", "warm ms", "ratio",
                "limit ms", "cli ms", "cli ratio", "filled ms", "filled r", o.pg.isEmpty() ? "" : "   1-row ms  ratio");
  for (const Case& c : cases) {
    if (!o.only.isEmpty() && !QString::fromUtf8(c.name).contains(o.only)) continue;
    if (c.lateCells && o.pg.isEmpty()) continue;  // SQLite's rows are read whole at the press
    // the press reads what it shows at once; a case that writes the late cells too reads all
    warm.readColumns(o.pg.isEmpty() || c.lateCells ? std::vector<int>() : kReadAtThePress);
    const auto press = [&] {
      w->Command1_Click();
      settle();
      if (c.lateCells) w->MSFlexGrid1->forEachText(kFirstLateCell, [](int, QStringView) {});
    };
    w->Check1->setChecked(c.companyWide);
    w->Option1[size_t(c.choice)]->setChecked(true);
    w->Text1->setText(w->显示部门(scoped));
    w->Text1->setProperty("Tag", scoped);
    const BuiltStatement st = 合同列表语句(w->currentFilter(), db::dialect());
    Judged j;
    if (c.companyWide) j.bulk = kCompanyWideRatio;
    int warmRows = -1;
    warm.run(st, &warmRows);  // its pages read once, as ours are by the first press
    if (counting) {
      press();
      within = counted::judge(QString::fromUtf8(c.name), c.companyWide ? kCompanyWideRatio : Judged::kRatio, press,
                              warm, st.sql, st.values) &&
               within;
    }
    double rowAtATime = 1e300;  // the client that reads the rows as they arrive, alone
    for (int r = 0; r < (counting ? 0 : o.runs); ++r) {
      QElapsedTimer t;
      t.start();
      w->Command1_Click();
      j.filled = std::min(j.filled, double(t.nsecsElapsed()) / 1e6);
      settle();  // the grid laid out and painted, and nothing left to do
      if (c.lateCells) w->MSFlexGrid1->forEachText(kFirstLateCell, [](int, QStringView) {});
      j.ours = std::min(j.ours, double(t.nsecsElapsed()) / 1e6);
      j.warm = std::min(j.warm, warm.run(st, &warmRows));
      rowAtATime = std::min(rowAtATime, warm.lastRowAtATimeMs());
      j.cli = std::min(j.cli, bareEngine(st, file, o.pg.isEmpty() ? nullptr : &pg, pgDb));
    }
    if (warmRows != w->MSFlexGrid1->Rows() - 1)
      fail(QStringLiteral("%1: the client selected %2 rows, the list %3")
               .arg(QLatin1String(c.name))
               .arg(warmRows)
               .arg(w->MSFlexGrid1->Rows() - 1));
    // a sample of the rows, cell by cell where the list shows the stored text as it is
    const QList<int> sample = sampleRows(warmRows);
    const QList<QStringList> read = warm.sample(st, sample);
    for (int i = 0; i < sample.size(); ++i)
      for (const int col : {ContractListCol::合同编号, ContractListCol::合同名称, ContractListCol::所属部门,
                            ContractListCol::合同类别, ContractListCol::合同状态, ContractListCol::id}) {
        const QString listed = w->MSFlexGrid1->TextMatrix(sample[i] + 1, col);
        const QString client = read[i].value(col - 1).trimmed();
        if (listed != client)
          fail(QStringLiteral("%1: row %2, column %3: the list shows \"%4\", the client read \"%5\"")
                   .arg(QLatin1String(c.name))
                   .arg(sample[i] + 1)
                   .arg(ContractListCol::caption(col), listed, client));
      }
    // amounts and dates, as the program shows a driver's value
    for (int i = 0; i < sample.size(); ++i)
      for (const int col : {ContractListCol::合同金额, ContractListCol::合同签订日期, ContractListCol::合同终止日期}) {
        const QString client = read[i].value(col - 1);
        const QVariant value = client.isEmpty() ? QVariant() : QVariant(client);
        const QString shown = col == ContractListCol::合同金额 ? displayMoney(value) : displayDate(value);
        const QString listed = w->MSFlexGrid1->TextMatrix(sample[i] + 1, col);
        if (listed != shown)
          fail(QStringLiteral("%1: row %2, column %3: the list shows \"%4\", the client read \"%5\" (\"%6\")")
                   .arg(QLatin1String(c.name))
                   .arg(sample[i] + 1)
                   .arg(ContractListCol::caption(col), listed, client, shown));
      }
    if (counting) continue;
    within = within && j.meets();
    std::printf("%-36s %8d %10.1f %10.1f %6.2fx %10.1f%s %10.1f %8.2fx %10.1f %8.2fx", c.name,
                w->MSFlexGrid1->Rows() - 1, j.ours, j.warm, j.ratio(), j.limitMs(), j.meets() ? " " : "!", j.cli,
                j.ours / j.cli, j.filled, j.filled / j.warm);
    if (!o.pg.isEmpty()) std::printf(" %10.1f %5.2fx", rowAtATime, j.ours / rowAtATime);
    std::printf("\n");
  }
  delete w;

  std::printf("%s; a company-wide list ours <= %.1f x warm\n%s\n", judgingRule(), kCompanyWideRatio,
              within ? "every case within its rule" : "NOT every case within its rule");
  return within ? 0 : 2;
}
