// Exports a grid of 20 columns through frmToExcel's writer beside bare libxlsxwriter writing the
// same cells in constant-memory mode, at 10,000, 100,000 and 1,000,000 rows, and the fixed cost
// of a press apart (a grid of its header row alone). At each size it prints the cost per row with
// the fixed cost taken off, ours against the bare writer's, judged within 1.0 times; then the
// same export into a new sheet of a workbook beside its kept sheet of as many rows and of twice
// as many (at 1,000,000 rows one of 100,000: a kept million unpacks to more than the reader
// takes), judged against the export to a new file of that size: within 1.2
// times its time and its own memory (peak resident size less the grid's; or less than a megabyte
// above it, where the peak is pages first touched). The fixed cost is
// judged by the small-press rule: 1.5 times the bare writer's and one 60 Hz frame. Time is the
// export's CPU time, with the wall clock beside it. Each export runs in its own child process
// of this program, so each peak is its own; the modes of a size take turns within each run, each
// run starting with the next, so that a load that moves favours none; each figure is the best of
// --runs runs (3 by default; five times as many for the fixed cost and at 10,000 rows). --rows N
// runs that size alone. A sample of cells of every workbook
// written up to 100,000 rows (texts, amounts and dates) is read back and compared with the grid.
// With --count the bench runs once more under callgrind and judges the same ratios by the
// instructions of each export (up to 100,000 rows: callgrind would take hours over a million).
// Exit status 2 when a goal is missed. Then prints 10,000 rows to PDF through PrintGrid and
// prints the time and the page count. The machine's load is printed beside the figures.
//
//   grid_export [--runs N] [--rows N] [--count]
#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/flex_grid.h"
#include "common/grid_export.h"
#include "common/grid_print.h"
#include "common/workbook.h"
#include "platform/print_page.h"
#include "support/bench_db.h"

namespace {

constexpr int kCols = 20;
// own memory this close to the new file's is within the rule whatever the ratio
constexpr long kPageNoiseKb = 1024;

// Alternating kinds: codes (text columns), amounts (right-aligned), names and dates.
std::unique_ptr<FlexGrid> makeGrid(int rows) {
  auto g = std::make_unique<FlexGrid>();
  std::vector<std::pair<QString, int>> header;
  for (int c = 0; c < kCols; ++c) header.push_back({QStringLiteral("列%1").arg(c), 1200});
  g->setHeader(header);
  for (int c = 0; c < kCols; ++c) g->setColAlignment(c, c % 4 == 1 ? FlexAlign::RightCenter : FlexAlign::LeftCenter);
  static const QStringList names{"北京华润物业管理有限公司", "上海万科清洁服务有限公司", "广州园林绿化有限公司",
                                 "深圳保安服务有限公司"};
  std::vector<QStringList> data;
  data.reserve(size_t(rows));
  for (int r = 0; r < rows; ++r) {
    QStringList cells;
    cells.reserve(kCols);
    for (int c = 0; c < kCols; ++c) {
      switch (c % 4) {
        case 0:
          cells << QStringLiteral("HT-%1-%2").arg(2015 + r % 10).arg(r, 7, 10, QLatin1Char('0'));
          break;
        case 1:
          cells << QStringLiteral("%1.%2").arg((r * 37 + c) % 1000000).arg(r % 100, 2, 10, QLatin1Char('0'));
          break;
        case 2:
          cells << names[(r + c) % names.size()];
          break;
        default:
          cells << QStringLiteral("2024/%1/%2").arg(r % 12 + 1).arg(c % 28 + 1);
          break;
      }
    }
    data.push_back(std::move(cells));
  }
  g->setDataRows(std::move(data));
  return g;
}

long statusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
  return -1;
}
long peakKb() { return statusKb("VmHWM:"); }
// The peak starts again from what is resident now: the export's own peak is then apart from
// the grid's building.
long restartPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
  return statusKb("VmRSS:");
}

bool bare(const FlexGrid& g, const QString& path) {
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &opt);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "合同列表");
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  format_set_border(text, LXW_BORDER_THIN);
  lxw_format* number = workbook_add_format(wb);
  format_set_num_format(number, "0.00_ ");
  format_set_border(number, LXW_BORDER_THIN);
  for (int r = 0; r < g.Rows(); ++r)
    for (int c = 0; c < g.Cols(); ++c) {
      const QString& s = g.cellText(r, c);
      if (r > 0 && c % 4 == 1)
        worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), s.toDouble(), number);
      else
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), s.toUtf8().constData(), text);
    }
  return workbook_close(wb) == LXW_NO_ERROR;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The grid written by frmToExcel's writer into the sheet 合同列表, or beside it into 合同列表2.
bool ours(const FlexGrid& g, const QString& path, bool beside) {
  GridExportRequest q;
  q.path = path;
  q.sheetName = beside ? QStringLiteral("合同列表2") : QStringLiteral("合同列表");
  q.title = QStringLiteral("合同信息");
  q.printDate = QDate::currentDate();
  q.grid = &g;
  for (int c = 0; c < kCols; ++c) q.columns.push_back(c);
  QString error;
  if (writeGridExport(q, &error)) return true;
  std::fprintf(stderr, "%s\n", qPrintable(error));
  return false;
}

// One export in this process: "bare", "ours" (a new file), "over" (a new sheet beside the kept
// one) or "seed" (a new file of `rows` rows, for a kept sheet). Prints "wall-seconds
// cpu-seconds peak-kB base-kB instructions" (instructions 0 unless counted). The same export of
// a small grid runs first, as in a program that has exported before: the figures are then the
// export's own, not those of paging in the code it runs the first time.
int child(const QString& mode, const QString& path, int rows) {
  const bool bareMode = mode == u"bare", beside = mode == u"over";
  {
    const auto small = makeGrid(2);
    const QString scratch = path + QStringLiteral(".warm.xlsx");
    const bool warm =
        bareMode ? bare(*small, scratch) : ours(*small, scratch, false) && (!beside || ours(*small, scratch, true));
    QFile::remove(scratch);
    if (!warm) return 1;
  }
  auto g = makeGrid(rows);
  const long base = restartPeak();
  QElapsedTimer t;
  t.start();
  const double cpu0 = cpuSeconds();
  bool ok = false;
  const quint64 instructions =
      benchdb::counted::instructions([&] { ok = bareMode ? bare(*g, path) : ours(*g, path, beside); });
  const double cpu = cpuSeconds() - cpu0;
  const double secs = t.nsecsElapsed() / 1e9;
  std::printf("%.4f %.4f %ld %ld %llu\n", secs, cpu, peakKb(), base, static_cast<unsigned long long>(instructions));
  return ok ? 0 : 1;
}

// The cells of a sample of the grid's rows, as the sheet holds them, against the grid's texts
// (amount columns are numbers there); empty when all agree, else the first that does not.
QString sampleProblem(const xlsx::Sheet& sheet, const FlexGrid& g, int firstRow) {
  for (int r = 1; r < g.Rows(); r += 997) {
    const auto row = sheet.rows.find(firstRow + r);
    if (row == sheet.rows.end()) return QStringLiteral("row %1 missing").arg(firstRow + r);
    for (int c = 0; c < g.Cols(); ++c) {
      const auto cell = row->second.find(c);
      const QString& want = g.cellText(r, c);
      if (cell == row->second.end()) return QStringLiteral("cell %1,%2 missing").arg(firstRow + r).arg(c);
      const xlsx::Cell& got = cell->second;
      // an amount is the very number its text says
      const bool same = got.kind == xlsx::Cell::Number ? got.number == want.toDouble() : got.text == want;
      if (!same) return QStringLiteral("cell %1,%2: %3 for %4").arg(firstRow + r).arg(c).arg(got.text, want);
    }
  }
  return QString();
}

struct Figure {
  double secs = 1e300, cpu = 1e300;
  long peakKb = 0, baseKb = 0;
  quint64 instr = 0;
  long ownKb() const { return peakKb - baseKb; }
  // the time judged: instructions when counted, else CPU time
  double cost(bool counted) const { return counted ? double(instr) : cpu; }
};

struct Mode {
  QString mode, file, kept;  // kept: the workbook copied to `file` before each run
  int rows = 0;
  Figure best;
};

// The sample of cells of each workbook a size's modes wrote, against the grid: the title and
// header rows come first in the writer's sheets, the grid's header row in the bare one. Beside a
// kept sheet both the kept one and the new one are checked.
bool checkCells(const QTemporaryDir& dir, const std::vector<Mode>& modes, int rows) {
  const auto g = makeGrid(rows);
  bool agree = true;
  const auto check = [&](const QString& file, const QString& sheetName, int firstRow) {
    QString error;
    const auto book = xlsx::read(dir.filePath(file), &error);
    const xlsx::Sheet* sheet = nullptr;
    if (book)
      for (const xlsx::Sheet& s : book->sheets)
        if (s.name == sheetName) sheet = &s;
    const QString problem = !book    ? error
                            : !sheet ? QStringLiteral("no sheet %1").arg(sheetName)
                                     : sampleProblem(*sheet, *g, firstRow);
    std::printf("  sample of cells in %s / %s: %s\n", qPrintable(file), qPrintable(sheetName),
                problem.isEmpty() ? "as in the grid" : qPrintable(problem));
    agree = agree && problem.isEmpty();
  };
  // the writer's title rows above the grid's header: found from the first data row's first cell,
  // in the export's sheet (a new file has the empty "Sheet1" before it)
  int firstRow = -1;
  {
    QString error;
    if (const auto book = xlsx::read(dir.filePath(modes[1].file), &error))
      for (const xlsx::Sheet& s : book->sheets)
        if (s.name == u"合同列表")
          for (const auto& [r, cells] : s.rows)
            if (cells.count(0) && cells.at(0).text == g->cellText(1, 0)) {
              firstRow = r - 1;
              break;
            }
  }
  if (firstRow < 0) {
    std::printf("  the grid's first row is not in %s / 合同列表\n", qPrintable(modes[1].file));
    return false;
  }
  check(modes[0].file, QStringLiteral("合同列表"), 0);
  check(modes[1].file, QStringLiteral("合同列表"), firstRow);
  for (size_t k = 2; k < modes.size(); ++k) {
    check(modes[k].file, QStringLiteral("合同列表"), firstRow);
    check(modes[k].file, QStringLiteral("合同列表2"), firstRow);
  }
  return agree;
}

QString sizeName(int rows) {
  return rows >= 1000000 ? QStringLiteral("%1M").arg(rows / 1000000) : QStringLiteral("%1k").arg(rows / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  const QStringList args = QApplication::arguments();
  if (args.size() == 5 && args[1] == u"--child") return child(args[2], args[3], args[4].toInt());
  if (const int both = benchdb::counted::runBoth(); both >= 0) return both;
  const bool counting = benchdb::counted::active();
  int runs = 3;
  int onlyRows = 0;  // --rows N: that size alone (with the fixed cost)
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == u"--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == u"--rows") onlyRows = std::max(0, args[i + 1].toInt());
  }
  if (counting) runs = 1;

  QTemporaryDir dir;
  const auto once = [&](Mode& m) {
    // each run writes a new file, or beside a fresh copy of the kept one
    QFile::remove(dir.filePath(m.file));
    if (!m.kept.isEmpty() && !QFile::copy(dir.filePath(m.kept), dir.filePath(m.file))) return false;
    QProcess p;
    p.start(QApplication::applicationFilePath(),
            {QStringLiteral("--child"), m.mode, dir.filePath(m.file), QString::number(m.rows)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    const Figure one{f.value(0).toDouble(), f.value(1).toDouble(), f.value(2).toLong(), f.value(3).toLong(),
                     f.value(4).toULongLong()};
    Figure& best = m.best;
    // the best: the least time, and the least memory of its own
    best.secs = std::min(best.secs, one.secs);
    best.cpu = std::min(best.cpu, one.cpu);
    if (best.instr == 0 || one.instr < best.instr) best.instr = one.instr;
    if (best.peakKb == 0 || one.ownKb() < best.ownKb()) best.peakKb = one.peakKb, best.baseKb = one.baseKb;
    return true;
  };
  // The modes of a group take turns, each run starting with the next.
  const auto turns = [&](std::vector<Mode>& modes, int n) {
    for (int i = 0; i < n; ++i)
      for (size_t k = 0; k < modes.size(); ++k)
        if (Mode& m = modes[(size_t(i) + k) % modes.size()]; !once(m)) {
          std::fprintf(stderr, "export %s failed\n", qPrintable(m.file));
          return false;
        }
    return true;
  };
  const char* unit = counting ? "instructions" : "CPU time";
  const auto shown = [&](const Figure& f) {
    return counting ? benchdb::counted::millions(f.instr)
                    : QStringLiteral("%1 s (wall %2 s)").arg(f.cpu, 0, 'f', 3).arg(f.secs, 0, 'f', 3);
  };
  bool within = true;

  // the fixed cost of a press: the header row alone
  std::vector<Mode> fixed{{QStringLiteral("bare"), QStringLiteral("bare-fixed.xlsx"), QString(), 1, {}},
                          {QStringLiteral("ours"), QStringLiteral("ours-fixed.xlsx"), QString(), 1, {}}};
  // short exports run more often: a busy machine moves a fraction of a second more than seconds
  const auto runsFor = [&](int rows) { return counting ? 1 : rows <= 10000 ? 5 * runs : runs; };
  if (!turns(fixed, runsFor(1))) return 1;
  const Figure &bareFixed = fixed[0].best, &oursFixed = fixed[1].best;
  {
    // the small-press rule, by CPU time (a count is printed only)
    const double limit = benchdb::Judged::kRatio * bareFixed.cpu + benchdb::Judged::kFrameMs / 1000;
    const bool meets = counting || oursFixed.cpu <= limit;
    within = within && meets;
    std::printf("fixed cost of a press (the header row alone), best of %d (%s):\n", runsFor(1),
                qPrintable(benchdb::machineLoad()));
    if (counting)
      std::printf("  frmToExcel writer %s, bare libxlsxwriter %s (judged by CPU time in the timed run)\n",
                  qPrintable(shown(oursFixed)), qPrintable(shown(bareFixed)));
    else
      std::printf("  frmToExcel writer %s, bare libxlsxwriter %s: %s the small-press rule (%.1f ms)\n",
                  qPrintable(shown(oursFixed)), qPrintable(shown(bareFixed)), meets ? "within" : "NOT within",
                  limit * 1000);
  }

  std::vector<int> sizes{10000, 100000};
  if (counting)
    std::printf("1M rows: not counted (callgrind would take hours there); judged by CPU time in the timed run\n");
  else
    sizes.push_back(1000000);
  if (onlyRows > 0) sizes = {onlyRows};
  bool cellsAgree = true;
  for (const int rows : sizes) {
    const bool huge = rows >= 1000000;
    const QString n = sizeName(rows);
    // a kept sheet of a million rows unpacks to more than the reader takes (ZipReader's limit): a
    // million rows go beside a kept sheet of 100,000
    const std::vector<int> keptRows = huge ? std::vector<int>{100000} : std::vector<int>{rows, 2 * rows};
    QStringList kept;
    for (const int k : keptRows) kept << QStringLiteral("kept%1.xlsx").arg(sizeName(k));
    for (int k = 0; k < kept.size(); ++k) {
      Mode seed{QStringLiteral("seed"), kept[k], QString(), keptRows[size_t(k)], {}};
      if (!once(seed)) {
        std::fprintf(stderr, "the kept workbook %s failed\n", qPrintable(kept[k]));
        return 1;
      }
    }
    std::vector<Mode> modes{{QStringLiteral("bare"), QStringLiteral("bare%1.xlsx").arg(n), QString(), rows, {}},
                            {QStringLiteral("ours"), QStringLiteral("ours%1.xlsx").arg(n), QString(), rows, {}}};
    for (const QString& k : kept) modes.push_back({QStringLiteral("over"), QStringLiteral("over-") + k, k, rows, {}});
    const int n_runs = runsFor(rows);
    if (!turns(modes, n_runs)) return 1;
    const QString load = benchdb::machineLoad();
    const Figure &bareF = modes[0].best, &oursF = modes[1].best;
    // per row: the fixed cost of a press taken off both
    const double perRow = (oursF.cost(counting) - oursFixed.cost(counting)) /
                          std::max(1e-12, bareF.cost(counting) - bareFixed.cost(counting));
    const double whole = oursF.cost(counting) / std::max(1e-12, bareF.cost(counting));
    within = within && perRow <= 1.0;
    std::printf("grid export %s rows x %d, by %s, best of %d, modes taking turns (%s):\n", qPrintable(n), kCols, unit,
                n_runs, qPrintable(load));
    std::printf("  frmToExcel writer %s, bare libxlsxwriter (constant memory) %s\n", qPrintable(shown(oursF)),
                qPrintable(shown(bareF)));
    if (counting)
      std::printf("  per row %.3fx the bare writer (%s 1.0x), the whole press %.3fx\n", perRow,
                  perRow <= 1.0 ? "within" : "NOT within", whole);
    else
      std::printf("  per row %.3fx the bare writer (%s 1.0x), the whole press %.3fx; wall clock %.3fx\n", perRow,
                  perRow <= 1.0 ? "within" : "NOT within", whole, oursF.secs / std::max(1e-12, bareF.secs));
    if (!counting) {
      std::printf("  own memory (peak resident above the built grid): writer %ld kB, bare %ld kB (grid alone %ld MB)\n",
                  oursF.ownKb(), bareF.ownKb(), oursF.baseKb / 1024);
      std::printf("  file size: writer %lld kB, bare %lld kB\n", QFileInfo(dir.filePath(modes[1].file)).size() / 1024,
                  QFileInfo(dir.filePath(modes[0].file)).size() / 1024);
    }
    for (size_t k = 2; k < modes.size(); ++k) {
      const Figure& overF = modes[k].best;
      const double timeRatio = overF.cost(counting) / std::max(1e-12, oursF.cost(counting));
      const double memRatio = oursF.ownKb() > 0 ? double(overF.ownKb()) / double(oursF.ownKb()) : 0;
      // under a megabyte the peak is pages first touched, not what the export holds: it grows with
      // neither the kept sheet nor the rows, so there it meets the rule
      const bool memOk = counting || memRatio <= 1.2 || overF.ownKb() - oursF.ownKb() < kPageNoiseKb;
      within = within && timeRatio <= 1.2 && memOk;
      std::printf("  beside a kept %s-row sheet: %s, %.3fx the export to a new file (%s 1.2x)",
                  qPrintable(sizeName(keptRows[k - 2])), qPrintable(shown(overF)), timeRatio,
                  timeRatio <= 1.2 ? "within" : "NOT within");
      if (counting)
        std::printf("\n");
      else
        std::printf("; wall clock %.3fx; own memory %ld kB, %.2fx the new file's (%s 1.2x)\n",
                    overF.secs / std::max(1e-12, oursF.secs), overF.ownKb(), memRatio, memOk ? "within" : "NOT within");
    }

    if (!huge)
      cellsAgree = checkCells(dir, modes, rows) && cellsAgree;
    else
      std::printf("  samples of cells: not read back at 1M rows (a whole sheet read would take gigabytes)\n");
    for (const Mode& m : modes) QFile::remove(dir.filePath(m.file));
    for (const QString& k : kept) QFile::remove(dir.filePath(k));
    std::fflush(stdout);
  }

  const auto g = makeGrid(10000);
  auto page = PrintPage::toPdf(dir.filePath(QStringLiteral("print.pdf")));
  QElapsedTimer t;
  t.start();
  PrintGrid(*page, QStringLiteral("星河物业管理有限公司"), g.get(), PrintPage::Twips, QStringLiteral("合同付款清单"),
            QString(), true, kCols - 6);
  std::printf("print 10000 rows to PDF: %.2f s, %d pages (%s)\n", t.nsecsElapsed() / 1e9, page->pagesStarted(),
              qPrintable(benchdb::machineLoad()));
  return within && cellsAgree ? 0 : 2;
}
