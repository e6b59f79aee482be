// Exports a 100,000 × 20 grid through frmToExcel's writer and prints its time and its own memory
// (peak resident size less the grid's) beside bare libxlsxwriter writing the same cells in
// constant-memory mode, judged within 1.0 times its time; then the same export into a new sheet
// of a workbook beside its kept sheet of 100,000 and of 200,000 rows, each judged against the
// export to a new file: within 1.2 times its time and 1.2 times its own memory. Each export runs
// in its own child process of this program, so each peak is its own; the modes take turns within
// each run, each run starting with the next, so that a load that moves favours none; each figure
// is the best of --runs runs (3 by default). A sample of cells of every workbook written (texts,
// amounts and dates) is read back and compared with the grid. Exit status 2 when a goal is
// missed. Then prints 10,000 rows to PDF through PrintGrid and prints the time and the page
// count. The machine's load is printed beside the figures.
//
//   grid_export [--runs N]
#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "common/flex_grid.h"
#include "common/grid_export.h"
#include "common/grid_print.h"
#include "common/workbook.h"
#include "platform/print_page.h"
#include "support/bench_db.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;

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

// One export in this process: "bare", "ours" (a new file), "over" (a new sheet beside the kept
// one) or "seed" (a new file of `rows` rows, for a kept sheet). Prints "seconds peak-kB base-kB".
int child(const QString& mode, const QString& path, int rows) {
  auto g = makeGrid(rows);
  const long base = restartPeak();
  QElapsedTimer t;
  t.start();
  bool ok;
  if (mode == u"bare") {
    ok = bare(*g, path);
  } else {
    GridExportRequest q;
    q.path = path;
    // beside the sheet of the same export, kept
    q.sheetName = mode == u"over" ? QStringLiteral("合同列表2") : QStringLiteral("合同列表");
    q.title = QStringLiteral("合同信息");
    q.printDate = QDate::currentDate();
    q.grid = g.get();
    for (int c = 0; c < kCols; ++c) q.columns.push_back(c);
    QString error;
    ok = writeGridExport(q, &error);
    if (!ok) std::fprintf(stderr, "%s\n", qPrintable(error));
  }
  const double secs = t.nsecsElapsed() / 1e9;
  std::printf("%.3f %ld %ld\n", secs, peakKb(), base);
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
      const bool same =
          got.kind == xlsx::Cell::Number ? std::abs(got.number - want.toDouble()) < 1e-9 : got.text == want;
      if (!same) return QStringLiteral("cell %1,%2: %3 for %4").arg(firstRow + r).arg(c).arg(got.text, want);
    }
  }
  return QString();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  const QStringList args = QApplication::arguments();
  if (args.size() == 5 && args[1] == u"--child") return child(args[2], args[3], args[4].toInt());
  int runs = 3;
  if (args.size() == 3 && args[1] == u"--runs") runs = std::max(1, args[2].toInt());

  QTemporaryDir dir;
  struct Figure {
    double secs = 1e300;
    long peakKb = 0, baseKb = 0;
    long ownKb() const { return peakKb - baseKb; }
  };
  const auto once = [&](const QString& mode, const QString& file, int rows, Figure* best) {
    QProcess p;
    p.start(QApplication::applicationFilePath(),
            {QStringLiteral("--child"), mode, dir.filePath(file), QString::number(rows)});
    if (!p.waitForFinished(1200000) || p.exitCode() != 0) return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    Figure one{f.value(0).toDouble(), f.value(1).toLong(), f.value(2).toLong()};
    // the best: the least time, and the least memory of its own
    if (one.secs < best->secs) best->secs = one.secs;
    if (best->peakKb == 0 || one.ownKb() < best->ownKb()) best->peakKb = one.peakKb, best->baseKb = one.baseKb;
    return true;
  };
  // the kept sheets: a workbook of the export's own, of 100,000 and of 200,000 rows
  Figure seed;
  if (!once(QStringLiteral("seed"), QStringLiteral("kept100k.xlsx"), kRows, &seed) ||
      !once(QStringLiteral("seed"), QStringLiteral("kept200k.xlsx"), 2 * kRows, &seed)) {
    std::fprintf(stderr, "the kept workbooks failed\n");
    return 1;
  }
  struct Mode {
    QString mode, file, kept;
    Figure best;
  };
  std::vector<Mode> modes{
      {QStringLiteral("bare"), QStringLiteral("bare.xlsx"), QString(), {}},
      {QStringLiteral("ours"), QStringLiteral("ours.xlsx"), QString(), {}},
      {QStringLiteral("over"), QStringLiteral("over.xlsx"), QStringLiteral("kept100k.xlsx"), {}},
      {QStringLiteral("over"), QStringLiteral("over200k.xlsx"), QStringLiteral("kept200k.xlsx"), {}}};
  for (int i = 0; i < runs; ++i)
    for (size_t k = 0; k < modes.size(); ++k) {
      Mode& m = modes[(size_t(i) + k) % modes.size()];
      if (!m.kept.isEmpty()) {
        QFile::remove(dir.filePath(m.file));
        if (!QFile::copy(dir.filePath(m.kept), dir.filePath(m.file))) return 1;
      }
      if (!once(m.mode, m.file, kRows, &m.best)) {
        std::fprintf(stderr, "export %s failed\n", qPrintable(m.file));
        return 1;
      }
    }
  const Figure &bareF = modes[0].best, &oursF = modes[1].best;
  const QString load = benchdb::machineLoad();
  const double bareRatio = bareF.secs > 0 ? oursF.secs / bareF.secs : 0;
  bool within = bareRatio <= 1.0;
  std::printf("grid export %d x %d, best of %d, modes taking turns (%s):\n", kRows, kCols, runs, qPrintable(load));
  std::printf("  frmToExcel writer %.2f s, bare libxlsxwriter (constant memory) %.2f s, ratio %.2f (%s 1.0x)\n",
              oursF.secs, bareF.secs, bareRatio, bareRatio <= 1.0 ? "within" : "NOT within");
  std::printf("  own memory (peak resident above the built grid): writer %ld kB, bare %ld kB (grid alone %ld MB)\n",
              oursF.ownKb(), bareF.ownKb(), oursF.baseKb / 1024);
  std::printf("  file size: writer %lld kB, bare %lld kB\n", QFileInfo(dir.filePath("ours.xlsx")).size() / 1024,
              QFileInfo(dir.filePath("bare.xlsx")).size() / 1024);
  for (size_t k = 2; k < modes.size(); ++k) {
    const Figure& overF = modes[k].best;
    const double timeRatio = oursF.secs > 0 ? overF.secs / oursF.secs : 0;
    const double memRatio = oursF.ownKb() > 0 ? double(overF.ownKb()) / double(oursF.ownKb()) : 0;
    within = within && timeRatio <= 1.2 && memRatio <= 1.2;
    std::printf("grid export beside a kept %d-row sheet (%s):\n", k == 2 ? kRows : 2 * kRows, qPrintable(load));
    std::printf("  %.2f s, %.2fx the export to a new file (%s 1.2x)\n", overF.secs, timeRatio,
                timeRatio <= 1.2 ? "within" : "NOT within");
    std::printf("  own memory %ld kB, %.2fx the export to a new file's (%s 1.2x)\n", overF.ownKb(), memRatio,
                memRatio <= 1.2 ? "within" : "NOT within");
  }

  // what was written, against the grid: the title and header rows come first in the writer's
  // sheets, the grid's header row in the bare one
  auto g = makeGrid(kRows);
  bool cellsAgree = true;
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
    cellsAgree = cellsAgree && problem.isEmpty();
  };
  check(QStringLiteral("bare.xlsx"), QStringLiteral("合同列表"), 0);
  // the writer's title rows above the grid's header: found from the first data row's first cell,
  // in the export's sheet (a new file has the empty "Sheet1" before it)
  int firstRow = -1;
  {
    QString error;
    if (const auto book = xlsx::read(dir.filePath(QStringLiteral("ours.xlsx")), &error))
      for (const xlsx::Sheet& s : book->sheets)
        if (s.name == u"合同列表")
          for (const auto& [r, cells] : s.rows)
            if (cells.count(0) && cells.at(0).text == g->cellText(1, 0)) {
              firstRow = r - 1;
              break;
            }
  }
  if (firstRow < 0) {
    std::printf("  the grid's first row is not in ours.xlsx / 合同列表\n");
    cellsAgree = false;
    firstRow = 0;
  }
  check(QStringLiteral("ours.xlsx"), QStringLiteral("合同列表"), firstRow);
  check(QStringLiteral("over.xlsx"), QStringLiteral("合同列表"), firstRow);
  check(QStringLiteral("over.xlsx"), QStringLiteral("合同列表2"), firstRow);
  check(QStringLiteral("over200k.xlsx"), QStringLiteral("合同列表2"), firstRow);

  g = makeGrid(10000);
  auto page = PrintPage::toPdf(dir.filePath(QStringLiteral("print.pdf")));
  QElapsedTimer t;
  t.start();
  PrintGrid(*page, QStringLiteral("星河物业管理有限公司"), g.get(), PrintPage::Twips, QStringLiteral("合同付款清单"),
            QString(), true, kCols - 6);
  std::printf("print 10000 rows to PDF: %.2f s, %d pages (%s)\n", t.nsecsElapsed() / 1e9, page->pagesStarted(),
              qPrintable(benchdb::machineLoad()));
  return within && cellsAgree ? 0 : 2;
}
