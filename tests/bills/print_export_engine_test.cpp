// The print file through the real office engine, read back with the xlrd reader; the engine
// kept between exports, started again after its end, and the window while it works.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "bills/print_export_window.h"
#include "bills/print_export_workbook.h"
#include "platform/private_files.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/wait_cursor.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The templates, made once by the engine from the .fods texts beside them (soffice --headless
// --convert-to xls): a fixed file, as a user's template is. full.xls: GDDSFP with a header in
// A1:B1, a wide column B, leftovers in rows 2–10 of A–M and "留" in N, and a second sheet "说明";
// header.xls: GDDSFP with its header row alone; wrong.xls: the header row on a sheet "Sheet1".
QString templateFile(const QString& name) {
  return qEnvironmentVariable("PACTORA_SOURCE_DIR") + QStringLiteral("/tests/bills/print_export_templates/") + name;
}

// Every sheet of a workbook as JSON: names, and for GDDSFP its cells [type, value], the
// column widths and the number format of E2 and H2.
const char* const kReader = R"(
import json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_name("GDDSFP")
cells = [[[s.cell(r, c).ctype, s.cell(r, c).value] for c in range(s.ncols)] for r in range(s.nrows)]
def fmt(r, c):
    if r >= s.nrows or c >= s.ncols: return ""
    return b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str
widths = {str(c): s.colinfo_map[c].width for c in range(14) if c in s.colinfo_map}
others = [[b.sheet_by_name(n).cell(0, 0).value] for n in b.sheet_names() if n != "GDDSFP"]
print(json.dumps({"sheets": b.sheet_names(), "cells": cells, "widths": widths,
                  "E2": fmt(1, 4), "H2": fmt(1, 7), "others": others}))
)";

bool haveReader() {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
  return p.waitForFinished(60000) && p.exitCode() == 0;
}

QJsonObject readBack(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    qWarning("reader: %s", p.readAllStandardError().right(2000).constData());
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The cell's value as text: numbers as integers or decimals, empty cells "".
QString cell(const QJsonObject& book, int row, int col) {
  const QJsonArray rows = book[QStringLiteral("cells")].toArray();
  if (row - 1 >= rows.size()) return QString();
  const QJsonArray cells = rows[row - 1].toArray();
  if (col >= cells.size()) return QString();
  const QJsonArray c = cells[col].toArray();
  const int type = c[0].toInt();
  if (type == 2) return QStringLiteral("#") + QString::number(c[1].toDouble());
  if (type == 1) return c[1].toString();
  return QString();
}

int column(char letter) { return letter - 'A'; }

BillExport::SingleInvoice invoice() {
  BillExport::SingleInvoice in;
  in.开票项目 = QStringLiteral("0706 租赁业");
  in.发票种类 = QStringLiteral("10000004 种类");
  in.单位 = true;
  in.手机号码 = QStringLiteral("013800138000");
  in.付款方名称 = QStringLiteral("张三");
  in.证件类型 = QStringLiteral("6 身份证");
  in.证件号码 = QStringLiteral("440106199001011234");
  in.合计金额 = QStringLiteral("150.50");
  in.附注 = QStringLiteral("=1+1");
  in.lines[0] = {QStringLiteral("租金"), QStringLiteral("100.50"), QStringLiteral("一月")};
  in.lines[1] = {QStringLiteral("水费"), QStringLiteral("20"), QString()};
  in.lines[3] = {QStringLiteral("电费"), QStringLiteral("30"), QStringLiteral("=SUM(A1)")};
  return in;
}

Openers::BillExportRow record(const QString& payer, const QString& mobile, const QString& detail) {
  Openers::BillExportRow r;
  r.开票项目 = QStringLiteral("0706 租赁业");
  r.付款方类型 = QStringLiteral("0 个人");
  r.付款方手机号码 = mobile;
  r.付款方名称 = payer;
  r.付款方证件类型 = QStringLiteral("6 身份证");
  r.付款方证件号码 = QStringLiteral("000106199001011234");
  r.合计金额 = QStringLiteral("10.00");
  r.开票明细 = detail;
  return r;
}

// A headless conversion took 40-48 s on a busy 2-core machine: the bound leaves room for that,
// and three exports at it still end within QtTest's bound of one function (600 s).
const QString kLimit = QStringLiteral("180");

PrintExport::OfficeEngine& office() { return static_cast<PrintExport::OfficeEngine&>(PrintExport::engine()); }

bool running(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

int mode(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs `check` while the engine's job is under way, from a timer on the GUI thread.
class DuringRun : public PrintExport::SpreadsheetEngine {
 public:
  PrintExport::OfficeEngine& office = ::office();  // the real one, taken before this one stands in
  std::function<void()> check;
  Result run(const QString& path, const PrintExport::WorkbookJob& job) override {
    ++runs;
    QTimer::singleShot(0, [this] { check(); });
    return office.run(path, job);
  }
  int runs = 0;
};

// What stands at a private folder's place before it is asked for.
enum class Before { Nothing, OwnWide, Link, Foreign, File };

}  // namespace

Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(PrivateFiles::Wide)

class PrintExportEngineTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString full_, header_, wrong_;
  QJsonObject template_;
  QString skip_;

#define NEEDS_ENGINE() \
  if (!skip_.isEmpty()) QSKIP(qPrintable(skip_))

  QString out(const QString& name) const { return dir_.filePath(QStringLiteral("out/") + name); }
  QStringList leftovers() const {
    return QDir(dir_.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
  }

 private slots:
  // A skip in initTestCase would leak into the test classes that run after this one in the
  // binary, so each case skips by itself.
  void initTestCase() {
    if (TestDb::isPostgres())
      skip_ = QStringLiteral("the print file needs no database: it runs with the SQLite variant only");
    else if (!PrintExport::OfficeEngine::available())
      skip_ = QStringLiteral("no office engine (libreoffice-calc-nogui, python3-uno): scripts/setup installs them");
    else if (!haveReader())
      skip_ = QStringLiteral("no xlrd reader (python3-xlrd): scripts/setup installs it");
    if (!skip_.isEmpty()) return;
    // an engine that overruns fails its case with its own message, before QtTest's watchdog
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), kLimit));
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("out")));
    full_ = dir_.filePath(QStringLiteral("full.xls"));
    header_ = dir_.filePath(QStringLiteral("header.xls"));
    wrong_ = dir_.filePath(QStringLiteral("wrong.xls"));
    for (const QString& copy : {full_, header_, wrong_}) {
      const QString from = templateFile(QFileInfo(copy).fileName());
      QVERIFY2(QFile::copy(from, copy), qPrintable(from));
      QVERIFY(QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    template_ = readBack(full_);
    QCOMPARE(cell(template_, 5, column('C')), QStringLiteral("#7"));
  }

  void singleInvoiceIntoTheTemplate() {
    NEEDS_ENGINE();
    const QString target = out(QStringLiteral("张三.xls"));
    QCOMPARE(PrintExport::makeExportFile(full_, target, PrintExport::singleJob(invoice())), QString());
    QCOMPARE(leftovers(), QStringList{QStringLiteral("张三.xls")});
    const QJsonObject b = readBack(target);
    QCOMPARE(b[QStringLiteral("sheets")], template_[QStringLiteral("sheets")]);
    QCOMPARE(b[QStringLiteral("others")], template_[QStringLiteral("others")]);
    // column widths as the template has them: B 2in, every other column 0.8in. The stored unit is
    // a character of the workbook's font, which the engine takes from the desk's locale, so the
    // widths are compared by B's (rounding by a few 1/256 characters); E and H get a column
    // record of their own for the text format
    QVERIFY(template_[QStringLiteral("widths")].toObject().contains(QStringLiteral("1")));
    const QJsonObject after = b[QStringLiteral("widths")].toObject();
    for (const char* c : {"1", "4", "7"}) QVERIFY2(after.contains(QLatin1String(c)), c);
    const double inch = after[QStringLiteral("1")].toInt() / 2.0;
    for (const QString& c : after.keys())
      QVERIFY2(std::abs(after[c].toInt() - (c == QStringLiteral("1") ? 2.0 : 0.8) * inch) <= 8, qPrintable(c));
    QCOMPARE(b[QStringLiteral("cells")].toArray()[0], template_[QStringLiteral("cells")].toArray()[0]);
    // lines 1, 2 and 4 on rows 2–4; invoice values on row 2
    QCOMPARE(cell(b, 2, column('A')), QStringLiteral("#1"));
    QCOMPARE(cell(b, 2, column('D')), QStringLiteral("1 单位"));
    QCOMPARE(cell(b, 2, column('E')), QStringLiteral("013800138000"));
    QCOMPARE(cell(b, 2, column('H')), QStringLiteral("440106199001011234"));
    QCOMPARE(b[QStringLiteral("E2")].toString(), QStringLiteral("@"));
    QCOMPARE(b[QStringLiteral("H2")].toString(), QStringLiteral("@"));
    QCOMPARE(cell(b, 2, column('I')), QStringLiteral("#150.5"));
    QCOMPARE(cell(b, 2, column('J')), QStringLiteral("=1+1"));
    QCOMPARE(cell(b, 2, column('K')), QStringLiteral("租金"));
    QCOMPARE(cell(b, 2, column('L')), QStringLiteral("#100.5"));
    QCOMPARE(cell(b, 3, column('K')), QStringLiteral("水费"));
    QCOMPARE(cell(b, 3, column('A')), QString());
    QCOMPARE(cell(b, 4, column('K')), QStringLiteral("电费"));
    QCOMPARE(cell(b, 4, column('M')), QStringLiteral("=SUM(A1)"));
    // leftovers cleared in A–M, N kept
    for (int r = 5; r <= 10; ++r)
      for (char c = 'A'; c <= 'M'; ++c) QCOMPARE(cell(b, r, column(c)), QString());
    for (int r = 2; r <= 10; ++r) QCOMPARE(cell(b, r, column('N')), QStringLiteral("留"));
  }

  void batchIntoTheTemplate() {
    NEEDS_ENGINE();
    const std::vector<Openers::BillExportRow> rows{record("甲", "13800138000", "房租,100,|水费,20,|"),
                                                   record("乙", "07578888", "电费,5.5,备注|")};
    const QString target = out(QStringLiteral("批处理.xls"));
    QCOMPARE(PrintExport::makeExportFile(
                 full_, target, PrintExport::batchJob(QStringLiteral("种类"), rows, BillExport::gridLines(rows))),
             QString());
    const QJsonObject b = readBack(target);
    QCOMPARE(cell(b, 2, column('A')), QStringLiteral("#1"));
    QCOMPARE(cell(b, 3, column('A')), QString());
    QCOMPARE(cell(b, 3, column('K')), QStringLiteral("水费"));
    QCOMPARE(cell(b, 4, column('A')), QStringLiteral("#2"));
    QCOMPARE(cell(b, 4, column('F')), QStringLiteral("乙"));
    QCOMPARE(cell(b, 4, column('E')), QStringLiteral("07578888"));
    QCOMPARE(cell(b, 4, column('H')), QStringLiteral("000106199001011234"));
    QCOMPARE(cell(b, 4, column('L')), QStringLiteral("#5.5"));
    QCOMPARE(cell(b, 2, column('B')), QStringLiteral("种类"));
    QCOMPARE(cell(b, 5, column('A')), QString());
    QCOMPARE(cell(b, 5, column('N')), QStringLiteral("留"));
  }

  void headerOnlyTemplateKeepsItsHeader() {
    NEEDS_ENGINE();
    const QString target = out(QStringLiteral("header.xls"));
    QCOMPARE(PrintExport::makeExportFile(header_, target, PrintExport::singleJob(invoice())), QString());
    const QJsonObject b = readBack(target);
    QCOMPARE(cell(b, 1, 0), QStringLiteral("序号"));
    QCOMPARE(cell(b, 2, column('K')), QStringLiteral("租金"));
    QVERIFY(QFile::remove(target));
  }

  void wrongTemplateLeavesNothing() {
    NEEDS_ENGINE();
    QCOMPARE(PrintExport::makeExportFile(wrong_, out(QStringLiteral("错.xls")), PrintExport::singleJob(invoice())),
             QStringLiteral("模板文件不是票据打印模板文件，请核对"));
    QVERIFY(!leftovers().contains(QStringLiteral("错.xls")));
    for (const QString& f : leftovers()) QVERIFY2(!f.startsWith(QLatin1Char('.')), qPrintable(f));
  }

  void engineIsKeptInAPrivateFolder() {
    NEEDS_ENGINE();
    QCOMPARE(PrintExport::makeExportFile(full_, out(QStringLiteral("一.xls")), PrintExport::singleJob(invoice())),
             QString());
    const qint64 pid = office().processId();
    QVERIFY(running(pid));
    QCOMPARE(PrintExport::makeExportFile(full_, out(QStringLiteral("二.xls")), PrintExport::singleJob(invoice())),
             QString());
    QCOMPARE(office().processId(), pid);
    QCOMPARE(cell(readBack(out(QStringLiteral("二.xls"))), 2, column('K')), QStringLiteral("租金"));
    const QString cache = PrintExport::OfficeEngine::cacheFolder();
    QVERIFY2(office().profileFolder().startsWith(cache + QLatin1Char('/')), qPrintable(office().profileFolder()));
    QCOMPARE(mode(cache), 0700);
    QVERIFY(QFile::remove(out(QStringLiteral("一.xls"))) && QFile::remove(out(QStringLiteral("二.xls"))));
  }

  // An office that died or hangs between exports is ended and started again by the next one.
  void endedEngineIsStartedAgain_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("died") << int(SIGKILL);
    QTest::newRow("hangs") << int(SIGSTOP);
  }
  void endedEngineIsStartedAgain() {
    NEEDS_ENGINE();
    QFETCH(int, sig);
    const QString target = out(QStringLiteral("再.xls"));
    QCOMPARE(PrintExport::makeExportFile(full_, target, PrintExport::singleJob(invoice())), QString());
    const qint64 pid = office().processId();
    QVERIFY(running(pid));
    QCOMPARE(::kill(pid_t(pid), sig), 0);
    if (sig == SIGSTOP) {
      QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("5")));
      const QString message = PrintExport::makeExportFile(full_, target, PrintExport::singleJob(invoice()));
      QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), kLimit));
      QCOMPARE(message, QStringLiteral("生成导出文件失败：电子表格程序在 5 秒内没有完成"));
      QVERIFY(!running(pid));
    }
    QVERIFY(QFile::remove(target));
    QCOMPARE(PrintExport::makeExportFile(full_, target, PrintExport::singleJob(invoice())), QString());
    QVERIFY(running(office().processId()));
    QVERIFY(office().processId() != pid);
    QCOMPARE(cell(readBack(target), 2, column('K')), QStringLiteral("租金"));
    QVERIFY(QFile::remove(target));
  }

  // Two engines (two processes of the user alike) each have an office and a profile of their own.
  void twoEnginesShareNothing() {
    NEEDS_ENGINE();
    PrintExport::OfficeEngine other;
    QCOMPARE(PrintExport::makeExportFile(full_, out(QStringLiteral("甲.xls")), PrintExport::singleJob(invoice())),
             QString());
    PrintExport::engineOverride() = std::shared_ptr<PrintExport::SpreadsheetEngine>(&other, [](auto*) {});
    const QString message =
        PrintExport::makeExportFile(full_, out(QStringLiteral("乙.xls")), PrintExport::singleJob(invoice()));
    PrintExport::engineOverride().reset();
    QCOMPARE(message, QString());
    QVERIFY(!other.profileFolder().isEmpty());
    QVERIFY(other.profileFolder() != office().profileFolder());
    QVERIFY(running(other.processId()) && running(office().processId()));
    QVERIFY(other.processId() != office().processId());
    QCOMPARE(cell(readBack(out(QStringLiteral("乙.xls"))), 2, column('K')), QStringLiteral("租金"));
    const qint64 pid = other.processId();
    other.stop();
    QVERIFY(!running(pid));
    QVERIFY(QFile::remove(out(QStringLiteral("甲.xls"))) && QFile::remove(out(QStringLiteral("乙.xls"))));
  }

  // The GUI thread goes on with its events while the engine works, and a second export asked
  // meanwhile waits its turn instead of sharing the office: its short limit must not end the
  // office under the first.
  void exportsWaitTheirTurnWhileEventsGoOn() {
    NEEDS_ENGINE();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QString second = QStringLiteral("not run");
    QTimer::singleShot(50, [&] {
      SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("1"));
      second = PrintExport::makeExportFile(full_, out(QStringLiteral("二号.xls")), PrintExport::singleJob(invoice()));
      SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), kLimit);
    });
    office().stop();  // the first export starts the office: long enough for the second to come
    const QString first =
        PrintExport::makeExportFile(full_, out(QStringLiteral("一号.xls")), PrintExport::singleJob(invoice()));
    QTRY_VERIFY_WITH_TIMEOUT(second != QStringLiteral("not run"), 60000);
    QCOMPARE(first, QString());
    QVERIFY(second.isEmpty() || second == QStringLiteral("生成导出文件失败：电子表格程序在 1 秒内没有完成"));
    QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
    QCOMPARE(cell(readBack(out(QStringLiteral("一号.xls"))), 2, column('K')), QStringLiteral("租金"));
    QFile::remove(out(QStringLiteral("一号.xls")));
    QFile::remove(out(QStringLiteral("二号.xls")));
  }

  // While the engine works the window shows the hourglass, takes no input and stays open.
  void windowWaitsForTheEngine() {
    NEEDS_ENGINE();
    QTemporaryDir home;
    qputenv("PACTORA_HOME", home.path().toLocal8Bit());
    const QString folder = home.filePath(QStringLiteral("导出")) + QLatin1Char('/');
    {
      QFile f(home.filePath(QStringLiteral("票据模板文件.ini")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      QStringEncoder gbk("GBK");
      for (const QString& l : {full_, folder, QStringLiteral("0706 租赁业"), QStringLiteral("10000004 种类")})
        f.write(gbk.encode(l) + "\r\n");
    }
    auto* w = new FrmPrintExport;
    w->setAttribute(Qt::WA_DeleteOnClose);
    Openers::PrintExportRequest r;
    r.tag = QStringLiteral("前台收款");
    r.票据类型编号 = QStringLiteral("T1");
    w->show();
    w->start(r);
    w->Text6->setText(QStringLiteral("张三"));
    w->Text7->setText(QStringLiteral("6 身份证"));
    w->Text12[0]->setText(QStringLiteral("租金"));
    w->Text12[5]->setText(QStringLiteral("100.00"));
    auto during = std::make_shared<DuringRun>();
    bool checked = false;
    during->check = [&] {
      QVERIFY(w->exporting());
      QCOMPARE(WaitCursor::depth(), 1);
      QVERIFY(!w->isEnabled());
      QTest::mouseClick(w->Command4, Qt::LeftButton);  // no second export
      QVERIFY(!w->close());
      checked = true;
    };
    PrintExport::engineOverride() = during;
    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("打印文件已保存为："));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    PrintExport::engineOverride().reset();
    VERIFY_PROMPTS(prompt);
    QVERIFY(checked);
    QCOMPARE(during->runs, 1);
    QCOMPARE(WaitCursor::depth(), 0);
    QVERIFY(w->isEnabled() && !w->exporting());
    QVERIFY(QFile::exists(folder + QStringLiteral("张三.xls")));
    QVERIFY(w->close());
    qunsetenv("PACTORA_HOME");
  }

  void privateFolderIsOurs_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<PrivateFiles::Wide>("wide");
    QTest::addColumn<QString>("error");  // empty: the folder is ours, mode 0700
    using W = PrivateFiles::Wide;
    const QString open = QStringLiteral("其他用户可以进入文件夹：");
    const QString notFolder = QStringLiteral("不是文件夹：");
    const QString foreign = QStringLiteral("文件夹属于其他用户：");
    QTest::newRow("missing: made") << Before::Nothing << W::Refuse << QString();
    QTest::newRow("missing: made, narrowing") << Before::Nothing << W::Narrow << QString();
    QTest::newRow("own wide folder refused") << Before::OwnWide << W::Refuse << open;
    QTest::newRow("own wide folder narrowed") << Before::OwnWide << W::Narrow << QString();
    QTest::newRow("link refused") << Before::Link << W::Refuse << notFolder;
    QTest::newRow("link refused, narrowing") << Before::Link << W::Narrow << notFolder;
    QTest::newRow("foreign folder refused") << Before::Foreign << W::Refuse << foreign;
    QTest::newRow("foreign folder refused, narrowing") << Before::Foreign << W::Narrow << foreign;
    QTest::newRow("file refused") << Before::File << W::Refuse << notFolder;
    QTest::newRow("file refused, narrowing") << Before::File << W::Narrow << notFolder;
  }

  void privateFolderIsOurs() {
    QFETCH(Before, before);
    QFETCH(PrivateFiles::Wide, wide);
    QFETCH(QString, error);
    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("a/b"));
    const QByteArray p = QFile::encodeName(path);
    // a wide folder of ours that a link points to must stay as it is
    const QString target = base.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target) && ::chmod(QFile::encodeName(target).constData(), 0777) == 0);
    QVERIFY(before == Before::Nothing || QDir().mkpath(base.filePath(QStringLiteral("a"))));
    switch (before) {
      case Before::Nothing:
        break;
      case Before::OwnWide:
        QVERIFY(QDir().mkdir(path) && ::chmod(p.constData(), 0777) == 0);
        break;
      case Before::Link:
        QVERIFY(QFile::link(target, path));
        break;
      case Before::Foreign:
        if (::geteuid() != 0) QSKIP("only the superuser can give a folder away");
        QVERIFY(QDir().mkdir(path) && ::chmod(p.constData(), 0777) == 0);
        QVERIFY(::chown(p.constData(), 65534, 65534) == 0);
        break;
      case Before::File: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        break;
      }
    }
    QString reason;
    QCOMPARE(PrivateFiles::ensureFolder(path, &reason, wide), error.isEmpty());
    if (error.isEmpty()) {
      QCOMPARE(mode(path), 0700);
    } else {
      QCOMPARE(reason, error + path);
      if (before == Before::OwnWide || before == Before::Foreign) QCOMPARE(mode(path), 0777);
    }
    QCOMPARE(mode(target), 0777);
  }

  // The script and the job are written into the profile folder anew for each engine and export:
  // a link planted in either's place is refused, and what it points at stays as it was.
  void linkInTheProfileFolderIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("script") << QStringLiteral("workbook.py");
    QTest::newRow("job") << QStringLiteral("job.json");
  }
  void linkInTheProfileFolderIsRefused() {
    NEEDS_ENGINE();
    QFETCH(QString, name);
    office().stop();  // frees the first profile folder for the engine below
    const QString folder = PrintExport::OfficeEngine::cacheFolder() + QStringLiteral("/office-1");
    QString why;
    QVERIFY2(PrivateFiles::ensureFolder(PrintExport::OfficeEngine::cacheFolder(), &why) &&
                 PrivateFiles::ensureFolder(folder, &why),
             qPrintable(why));
    const QString planted = folder + QLatin1Char('/') + name, victim = dir_.filePath(QStringLiteral("victim"));
    QFile::remove(planted);
    {
      QFile f(victim);
      QVERIFY(f.open(QIODevice::WriteOnly) && f.write("mine") == 4);
    }
    QVERIFY(QFile::link(victim, planted));
    PrintExport::OfficeEngine other;
    PrintExport::engineOverride() = std::shared_ptr<PrintExport::SpreadsheetEngine>(&other, [](auto*) {});
    const QString message =
        PrintExport::makeExportFile(full_, out(QStringLiteral("链.xls")), PrintExport::singleJob(invoice()));
    PrintExport::engineOverride().reset();
    other.stop();
    QVERIFY(QFile::remove(planted));
    QCOMPARE(message, QStringLiteral("生成导出文件失败：%1：文件是一个链接，没有写入").arg(planted));
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("mine"));
    QVERIFY(!leftovers().contains(QStringLiteral("链.xls")));
  }

  void killedEngineLeavesNothing() {
    NEEDS_ENGINE();
    office().stop();  // its start alone takes longer than the limit
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("1")));
    const QString message =
        PrintExport::makeExportFile(full_, out(QStringLiteral("超时.xls")), PrintExport::singleJob(invoice()));
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), kLimit));
    QCOMPARE(message, QStringLiteral("生成导出文件失败：电子表格程序在 1 秒内没有完成"));
    QVERIFY(!leftovers().contains(QStringLiteral("超时.xls")));
    for (const QString& f : leftovers()) QVERIFY2(!f.startsWith(QLatin1Char('.')), qPrintable(f));
  }
};

PACTORA_TEST(PrintExportEngineTest)
#include "print_export_engine_test.moc"
