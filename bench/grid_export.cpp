// Exports a 100,000 × 20 grid through frmToExcel's writer and prints its time and peak resident
// size beside bare libxlsxwriter writing the same cells in constant-memory mode, then the same
// export again into a new sheet of the workbook the first one wrote, beside its 100,000-row sheet,
// which is kept; each runs in its own child process of this program, so each peak is its own. Exit
// status 2 when the export beside the kept sheet peaks above 1.2 times the export to a new file. Then prints 10,000
// rows to PDF through PrintGrid and prints the time and the page count.
#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "common/flex_grid.h"
#include "common/grid_export.h"
#include "common/grid_print.h"
#include "platform/print_page.h"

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

long peakKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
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

// One export in this process: "ours" or "bare". Prints "seconds peak-kB".
int child(const QString& mode, const QString& path) {
  auto g = makeGrid(kRows);
  const long base = peakKb();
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  const QStringList args = QApplication::arguments();
  if (args.size() == 4 && args[1] == u"--child") return child(args[2], args[3]);

  QTemporaryDir dir;
  auto run = [&](const QString& mode, double* secs, long* peak, long* base) {
    QProcess p;
    p.start(QApplication::applicationFilePath(), {QStringLiteral("--child"), mode, dir.filePath(mode + ".xlsx")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    *secs = f.value(0).toDouble();
    *peak = f.value(1).toLong();
    *base = f.value(2).toLong();
    return true;
  };
  double bareS = 0, oursS = 0;
  long bareKb = 0, oursKb = 0, bareBase = 0, oursBase = 0;
  if (!run(QStringLiteral("bare"), &bareS, &bareKb, &bareBase) ||
      !run(QStringLiteral("ours"), &oursS, &oursKb, &oursBase)) {
    std::fprintf(stderr, "export failed\n");
    return 1;
  }
  // the same export into a new sheet of the workbook just written
  double overS = 0;
  long overKb = 0, overBase = 0;
  if (!QFile::copy(dir.filePath(QStringLiteral("ours.xlsx")), dir.filePath(QStringLiteral("over.xlsx"))) ||
      !run(QStringLiteral("over"), &overS, &overKb, &overBase)) {
    std::fprintf(stderr, "export beside the kept sheet failed\n");
    return 1;
  }
  std::printf(
      "grid export %d x %d: frmToExcel writer %.2f s, bare libxlsxwriter (constant memory) %.2f s, ratio %.2f\n", kRows,
      kCols, oursS, bareS, bareS > 0 ? oursS / bareS : 0);
  std::printf("  peak resident: writer %ld MB, bare %ld MB (grid alone %ld MB / %ld MB)\n", oursKb / 1024,
              bareKb / 1024, oursBase / 1024, bareBase / 1024);
  std::printf("  file size: writer %lld kB, bare %lld kB\n", QFileInfo(dir.filePath("ours.xlsx")).size() / 1024,
              QFileInfo(dir.filePath("bare.xlsx")).size() / 1024);
  const double overRatio = oursKb > 0 ? double(overKb) / double(oursKb) : 0;
  const bool within = overRatio <= 1.2;
  std::printf(
      "grid export beside a kept %d-row sheet: %.2f s, peak resident %ld MB, %.2fx the export to a new file "
      "(%s 1.2x)\n",
      kRows, overS, overKb / 1024, overRatio, within ? "within" : "NOT within");

  auto g = makeGrid(10000);
  auto page = PrintPage::toPdf(dir.filePath(QStringLiteral("print.pdf")));
  QElapsedTimer t;
  t.start();
  PrintGrid(*page, QStringLiteral("星河物业管理有限公司"), g.get(), PrintPage::Twips, QStringLiteral("合同付款清单"),
            QString(), true, kCols - 6);
  std::printf("print 10000 rows to PDF: %.2f s, %d pages\n", t.nsecsElapsed() / 1e9, page->pagesStarted());
  return within ? 0 : 2;
}
