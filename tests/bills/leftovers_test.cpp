// What a program killed in the middle of an export leaves: its new files in the user's folder go
// at the next start, and the print file's bridge script ends with it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "bills/print_export_workbook.h"
#include "common/workbook.h"
#include "platform/safe_write.h"
#include "platform/settings_store.h"
#include "support/files.h"
#include "support/test_registry.h"

#include <signal.h>
#include <unistd.h>

// The bridge script is a resource of the bills library, whose own registration may not have run
// yet when the child starts (outside any namespace, as the macro asks).
static void initBillsResources() { Q_INIT_RESOURCE(bills); }

namespace {

// Stands in for the office: leaves its lock file beside the copy, as the office does, and the
// program is killed while it works.
class KilledWhileWorking : public PrintExport::SpreadsheetEngine {
 public:
  Result run(const QString& path, const PrintExport::WorkbookJob&) override {
    QFile lock(QFileInfo(path).dir().filePath(QStringLiteral(".~lock.") + QFileInfo(path).fileName() + '#'));
    if (lock.open(QIODevice::WriteOnly)) lock.write("office");
    lock.close();
    ::raise(SIGKILL);
    return {};
  }
};

// The child: this binary run again with PACTORA_KILLED_EXPORT set, in the folder
// PACTORA_KILLED_FOLDER, killed before its export is done.
int killedExport() {
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  initBillsResources();
  // the parent's names, for the same cache folder
  QCoreApplication::setApplicationName(qEnvironmentVariable("PACTORA_KILLED_APP"));
  QCoreApplication::setOrganizationName(qEnvironmentVariable("PACTORA_KILLED_ORG"));
  const QDir folder(qEnvironmentVariable("PACTORA_KILLED_FOLDER"));
  const QByteArray what = qgetenv("PACTORA_KILLED_EXPORT");
  if (what == "workbook") {
    xlsx::Export e;
    if (!e.open(folder.filePath(QStringLiteral("报表.xlsx"))) || !e.useSheet(QStringLiteral("合同列表"))) return 1;
    e.text(0, 0, QStringLiteral("合同编号"), xlsx::Style());
    ::raise(SIGKILL);
  }
  const QString templatePath = folder.filePath(QStringLiteral("模板/模板.xls"));
  if (what == "print file") PrintExport::engineOverride() = std::make_shared<KilledWhileWorking>();
  // "bridge": the real engine, with the programs the parent set; the parent kills us
  const QString message = PrintExport::makeExportFile(templatePath, folder.filePath(QStringLiteral("张三.xls")),
                                                      PrintExport::WorkbookJob());
  std::fprintf(stderr, "child: the export ended: %s\n", qPrintable(message));
  return 1;
}

const bool kChild = [] {
  if (qEnvironmentVariableIsSet("PACTORA_KILLED_EXPORT")) std::_Exit(killedExport());
  return false;
}();

QProcess* startChild(const QString& what, const QString& folder) {
  auto* p = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PACTORA_KILLED_EXPORT"), what);
  env.insert(QStringLiteral("PACTORA_KILLED_FOLDER"), folder);
  env.insert(QStringLiteral("PACTORA_KILLED_APP"), QCoreApplication::applicationName());
  env.insert(QStringLiteral("PACTORA_KILLED_ORG"), QCoreApplication::organizationName());
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start(QCoreApplication::applicationFilePath(), {});
  return p;
}

QStringList entries(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.sort();
  return names;
}

// A process that has ended, or is left as a zombie nobody reaped.
bool gone(qint64 pid) {
  if (::kill(pid_t(pid), 0) != 0) return true;
  const QByteArray stat = TestFiles::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
  const qsizetype close = stat.lastIndexOf(')');
  return close > 0 && stat.mid(close + 2, 1) == "Z";
}

}  // namespace

class LeftoversTest : public QObject {
  Q_OBJECT

 private slots:
  // The new file a killed export leaves in the user's folder (and the office's lock file beside
  // it) goes at the next start; the user's own files stay, a file of that form that no run of
  // ours made stays, and a leftover replaced by a link is not followed.
  void killedExportsLeaveNothingAtTheNextStart_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("form");  // of the leftover's name
    QTest::addColumn<bool>("link");     // the leftover replaced by a link before the start
    QTest::newRow("workbook") << "workbook"
                              << "^\\.报表\\.xlsx\\.[A-Za-z0-9]{6}$" << false;
    QTest::newRow("print file") << "print file"
                                << "^\\.pactora-[A-Za-z0-9]{6}\\.xls$" << false;
    QTest::newRow("workbook, its leftover now a link") << "workbook"
                                                       << "^\\.报表\\.xlsx\\.[A-Za-z0-9]{6}$" << true;
  }
  void killedExportsLeaveNothingAtTheNextStart() {
    QFETCH(QString, what);
    QFETCH(QString, form);
    QFETCH(bool, link);
    QTemporaryDir folder, elsewhere;
    TestFiles::putFile(folder.filePath(QStringLiteral("模板/模板.xls")), "template bytes");
    TestFiles::putFile(folder.filePath(QStringLiteral("我的.xlsx")), "the user's own export");
    TestFiles::putFile(folder.filePath(QStringLiteral(".报表.xlsx.ABCDEF")), "not made by a run of ours");
    const QString victim = elsewhere.filePath(QStringLiteral("mine.txt"));
    TestFiles::putFile(victim, "the user's own");
    const std::unique_ptr<QProcess> child(startChild(what, folder.path()));
    QVERIFY(child->waitForFinished(60000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    const QRegularExpression ours(form);
    QStringList left;
    for (const QString& name : entries(folder.path()))
      if (ours.match(name).hasMatch() && name != QStringLiteral(".报表.xlsx.ABCDEF")) left << name;
    QCOMPARE(left.size(), 1);  // what the kill left
    const QString leftover = folder.filePath(left[0]);
    const QString officeLock = folder.filePath(QStringLiteral(".~lock.") + left[0] + '#');
    QCOMPARE(QFileInfo::exists(officeLock), what == "print file");
    if (link) QVERIFY(QFile::remove(leftover) && QFile::link(victim, leftover));

    SafeWrite::removeLeftovers();
    QStringList expected{QStringLiteral(".报表.xlsx.ABCDEF"), QStringLiteral("我的.xlsx")};
    if (link) expected << left[0];
    expected.sort();
    QCOMPARE(entries(folder.path()), expected);
    QCOMPARE(TestFiles::readFile(folder.filePath(QStringLiteral("我的.xlsx"))), QByteArray("the user's own export"));
    QCOMPARE(TestFiles::readFile(victim), QByteArray("the user's own"));
    // the next start finds nothing more to do
    SafeWrite::removeLeftovers();
    QCOMPARE(entries(folder.path()), expected);
  }

  // The bridge script waits for the office as long as the export's limit allows; when the
  // program is killed meanwhile, the script ends with it.
  void bridgeEndsWithTheProgram() {
    QTemporaryDir folder;
    TestFiles::putFile(folder.filePath(QStringLiteral("模板/模板.xls")), "template bytes");
    const QString pidFile = folder.filePath(QStringLiteral("bridge.pid"));
    const QString office = folder.filePath(QStringLiteral("office.sh")),
                  bridge = folder.filePath(QStringLiteral("bridge.sh"));
    TestFiles::putFile(office, "#!/bin/sh\nexec sleep 300\n");
    TestFiles::putFile(bridge, "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 300\n");
    for (const QString& script : {office, bridge})
      QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Office"), office));
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Python"), bridge));
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("300")));
    const std::unique_ptr<QProcess> child(startChild(QStringLiteral("bridge"), folder.path()));
    qint64 pid = 0;
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 60000; QThread::msleep(50)) {
      if (!t.isValid()) t.start();
      pid = TestFiles::readFile(pidFile).trimmed().toLongLong();
      if (pid > 0 || child->state() == QProcess::NotRunning) break;
    }
    SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Office"), QString());
    SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Python"), QString());
    SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QString());
    QVERIFY2(pid > 0, "the bridge never started");
    child->kill();
    QVERIFY(child->waitForFinished(60000));
    bool ended = false;
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 20000; QThread::msleep(50)) {
      if (!t.isValid()) t.start();
      if ((ended = gone(pid))) break;
    }
    if (!ended) ::kill(pid_t(pid), SIGKILL);  // ours: it must not outlive the test either
    QVERIFY2(ended, "the bridge outlived the program");
  }
};

PACTORA_TEST(LeftoversTest)
#include "leftovers_test.moc"
