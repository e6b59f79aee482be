// Times the print-file export of a small template through the office engine: the first export
// of a run (the engine starts) and later ones (the engine is kept), each beside a bare headless
// conversion of the same file by the office program in the same run.
//
//   print_export [--runs N] [--timeout SECONDS]
//
// The profiles live in a temporary folder; both sides use one that is already initialised, as a
// user's is after the first run. Later exports and their conversions are the best of --runs runs
// (3 by default). The goal: a later export within 0.2 times the bare conversion, as it pays no
// start-up of the office program. The file written is read back (xlrd, python3-xlrd): every cell
// the export wrote holds what it was given, and the template's header row reads as in the bare
// conversion's file. Exit status 1 when an export fails or the file cannot be read back, 2 when
// the goal is missed or a cell differs. The machine's load is printed beside the figures.
// --timeout is the engine's time limit per export (the PrintExport Timeout setting, 1 to 3600):
// 600 s by default, the bare conversion's own bound, since a busy machine needs far more than the
// program's default of 60 s.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

#include "bills/print_export_workbook.h"
#include "platform/settings_store.h"
#include "support/bench_db.h"

namespace {

const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="GDDSFP">
<table:table-row><table:table-cell office:value-type="string"><text:p>序号</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>发票种类</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="20"><table:table-cell office:value-type="string"><text:p>旧</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)";

[[noreturn]] void fail(const QString& what) {
  std::fprintf(stderr, "print_export: %s\n", qPrintable(what));
  std::exit(1);
}

// soffice --convert-to xls of `file` into the folder `out` (made anew), on the profile `profile`;
// seconds.
double bareConversion(const QString& profile, const QString& file, const QString& out) {
  QDir(out).removeRecursively();
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer t;
  t.start();
  // the office's own command, as a user runs it
  p.start(
      QStandardPaths::findExecutable(QStringLiteral("soffice")),
      {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(), QStringLiteral("--headless"),
       QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), out, file});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) fail(QStringLiteral("the bare conversion failed"));
  const double secs = double(t.nsecsElapsed()) / 1e9;
  if (!QFile::exists(out + QStringLiteral("/") + QFileInfo(file).completeBaseName() + QStringLiteral(".xls")))
    fail(QStringLiteral("the bare conversion wrote nothing"));
  return secs;
}

BillExport::SingleInvoice invoice() {
  BillExport::SingleInvoice in;
  in.开票项目 = QStringLiteral("0706 租赁业");
  in.发票种类 = QStringLiteral("10000004 种类");
  in.付款方名称 = QStringLiteral("张三");
  in.证件类型 = QStringLiteral("6 身份证");
  in.合计金额 = QStringLiteral("120.50");
  in.lines[0] = {QStringLiteral("租金"), QStringLiteral("100.50"), QStringLiteral("一月")};
  in.lines[1] = {QStringLiteral("水费"), QStringLiteral("20"), QString()};
  return in;
}

// The cells of a workbook's sheet GDDSFP, a row a line, each cell as "t:text" or "n:number".
const char* const kReader = R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_name("GDDSFP")
for r in range(s.nrows):
    print("\t".join(("t:" + c.value) if c.ctype == 1 else ("n:%r" % c.value) if c.ctype == 2 else ""
                    for c in s.row(r)))
)";

QList<QStringList> readBack(const QString& path) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    fail(QStringLiteral("cannot read back %1 (the xlrd reader: python3-xlrd)").arg(path));
  QList<QStringList> rows;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
    rows << line.split(u'\t');
  return rows;
}

QString at(const QList<QStringList>& rows, int row, int col) {
  return row - 1 < rows.size() ? rows[row - 1].value(col) : QString();
}

// Empty when the export's file holds every cell of the job as given and the template's header
// row as the bare conversion has it; else the first difference.
QString cellProblem(const QString& exported, const QString& bare, const PrintExport::WorkbookJob& job) {
  const QList<QStringList> ours = readBack(exported), theirs = readBack(bare);
  for (const PrintExport::Cell& c : job.cells) {
    const int col = c.column.at(0).unicode() - u'A';
    const QString got = at(ours, c.row, col);
    // an empty text leaves the cell empty
    const bool same = c.kind == PrintExport::Cell::Kind::Text
                          ? got == QStringLiteral("t:") + c.value || (c.value.isEmpty() && got.isEmpty())
                          : got.startsWith(QLatin1String("n:")) && got.mid(2).toDouble() == c.value.toDouble();
    if (!same) return QStringLiteral("%1%2 holds \"%3\" for \"%4\"").arg(c.column).arg(c.row).arg(got, c.value);
  }
  const QStringList header = theirs.value(0), ourHeader = ours.value(0);
  if (header.isEmpty() || header.join(u'|').remove(u'|').isEmpty())
    return QStringLiteral("the bare file has no header");
  if (ourHeader.mid(0, header.size()) != header)
    return QStringLiteral("header %1 for %2").arg(ourHeader.join(u'|'), header.join(u'|'));
  return QString();
}

double exportOnce(const QString& templatePath, const QString& target) {
  QElapsedTimer t;
  t.start();
  const QString message = PrintExport::makeExportFile(templatePath, target, PrintExport::singleJob(invoice()));
  if (!message.isEmpty()) fail(message);
  return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  // the engine's profiles and the settings in the temporary folder, not the user's
  qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
  QApplication app(argc, argv);
  int runs = 3, timeout = 600;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == u"--runs" && i + 1 < args.size()) {
      runs = std::max(1, args[++i].toInt());
    } else if (args[i] == u"--timeout" && i + 1 < args.size() && args[i + 1].toInt() >= 1 &&
               args[i + 1].toInt() <= 3600) {
      timeout = args[++i].toInt();
    } else {
      std::fprintf(stderr, "usage: print_export [--runs N] [--timeout SECONDS (1 to 3600)]\n");
      return 1;
    }
  }
  if (!SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QString::number(timeout)))
    fail(QStringLiteral("cannot write the time limit into the settings"));
  if (!PrintExport::OfficeEngine::available()) fail(QStringLiteral("no office program (scripts/setup installs it)"));

  // the template, made by the office program (which also initialises the bare side's profile)
  const QString profile = dir.filePath(QStringLiteral("bare-profile"));
  {
    QFile f(dir.filePath(QStringLiteral("template.fods")));
    if (!f.open(QIODevice::WriteOnly) || f.write(kTemplate) < 0) fail(f.fileName());
  }
  bareConversion(profile, dir.filePath(QStringLiteral("template.fods")), dir.filePath(QStringLiteral("template")));
  const QString templatePath = dir.filePath(QStringLiteral("template/template.xls"));
  QDir().mkpath(dir.filePath(QStringLiteral("out")));
  const QString target = dir.filePath(QStringLiteral("out/张三.xls"));
  const QString bareOut = dir.filePath(QStringLiteral("bare"));

  // the engine's profile initialised by an engine of its own, ended before the timed one starts
  {
    PrintExport::OfficeEngine warm;
    PrintExport::engineOverride() = std::shared_ptr<PrintExport::SpreadsheetEngine>(&warm, [](auto*) {});
    exportOnce(templatePath, target);
    PrintExport::engineOverride().reset();
  }

  auto engine = std::make_shared<PrintExport::OfficeEngine>();
  PrintExport::engineOverride() = engine;
  const double bareFirst = bareConversion(profile, templatePath, bareOut);
  const double first = exportOnce(templatePath, target);
  const qint64 pid = engine->processId();
  double later = 1e300, bareLater = 1e300;
  for (int k = 0; k < runs; ++k) {
    bareLater = std::min(bareLater, bareConversion(profile, templatePath, bareOut));
    later = std::min(later, exportOnce(templatePath, target));
  }
  if (engine->processId() != pid) fail(QStringLiteral("the engine was not kept between exports"));
  PrintExport::engineOverride().reset();
  engine.reset();

  const QString problem =
      cellProblem(target, bareOut + QStringLiteral("/template.xls"), PrintExport::singleJob(invoice()));
  std::printf("print-file export, best of %d, limit %d s (%s):\n", runs, timeout, qPrintable(benchdb::machineLoad()));
  std::printf("%-34s %10s %10s %7s\n", "", "ours s", "bare s", "ratio");
  std::printf("%-34s %10.2f %10.2f %6.2fx\n", "first export (the engine starts)", first, bareFirst, first / bareFirst);
  std::printf("%-34s %10.2f %10.2f %6.2fx\n", "later export (the engine is kept)", later, bareLater, later / bareLater);
  const bool within = later <= 0.2 * bareLater;
  std::printf("goal, a later export within 0.2x of the bare conversion: %s\n", within ? "met" : "MISSED");
  std::printf("cells of the file written, against the job and the bare conversion's header: %s\n",
              problem.isEmpty() ? "as given" : qPrintable(problem));
  return within && problem.isEmpty() ? 0 : 2;
}
