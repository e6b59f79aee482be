/*
 * Tests the program's start options at two levels. The parser and the help text are called
 * directly, with rows of arguments and expected results, while the built program runs as a child
 * process whose exit code and output are compared. That child gets an environment stripped of
 * display settings, so an answer shows that no display was needed. The last test changes
 * application-wide state by installing a translator, and takes it out again before its final
 * comparisons.
 */
#include <QDialogButtonBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "shell/start_options.h"
#include "support/test_registry.h"

namespace {

// With PACTORA_BUILD_DIR unset this becomes "/src/app/pactora", and the failed start reports that
// path.
QString programPath() { return qEnvironmentVariable("PACTORA_BUILD_DIR") + "/src/app/pactora"; }

// The environment of a machine without any display.
QProcessEnvironment noDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: an inherited value such as offscreen would let Qt start without a
  // display and hide the dependence this looks for.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  return env;
}

}  // namespace

class StartOptionsTest : public QObject {
  Q_OBJECT
 private slots:
  void parsesTheCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<QString>("launchLine");
    QTest::addColumn<bool>("error");
    const QString ten = "7001,王芳,01,财务部,0101,会计,C1,职能类,P1,管理岗";
    QTest::newRow("nothing") << QStringList{"pactora"} << false << false << "" << false;
    QTest::newRow("--help") << QStringList{"pactora", "--help"} << true << false << "" << false;
    QTest::newRow("-h") << QStringList{"pactora", "-h"} << true << false << "" << false;
    QTest::newRow("--version") << QStringList{"pactora", "--version"} << false << true << "" << false;
    QTest::newRow("the launcher's ten values") << QStringList{"pactora", ten} << false << false << ten << false;
    // The blank inside the first argument is kept and one blank joins it to the next, so "7001,王
    // 芳,01" and "x" give "7001,王 芳,01 x".
    QTest::newRow("values split at blanks")
        << QStringList{"pactora", "7001,王 芳,01", "x"} << false << false << "7001,王 芳,01 x" << false;
    QTest::newRow("an option after the values is a value")
        << QStringList{"pactora", ten, "--help"} << false << false << ten + " --help" << false;
    QTest::newRow("unknown option") << QStringList{"pactora", "--frobnicate"} << false << false << "" << true;
  }
  void parsesTheCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(QString, launchLine);
    QFETCH(bool, error);
    const StartArguments a = parseStartArguments(args);
    QCOMPARE(a.help, help);
    QCOMPARE(a.version, version);
    QCOMPARE(a.launchLine, launchLine);
    // Only the presence of a message is compared here; its wording is checked through the
    // program's error output below.
    QCOMPARE(!a.error.isEmpty(), error);
  }

  // The program itself, on a machine without a display: --help and --version answer and end.
  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: pactora [options] [login]"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "pactora 1.0\n"
                               << "";
    // Qt's GUI application takes "-platform offscreen" for itself, so it can start without a
    // display and only --frobnicate is left to complain about.
    QTest::newRow("unknown option") << QStringList{"-platform", "offscreen", "--frobnicate"} << 2 << ""
                                    << "pactora: Unknown option 'frobnicate'.\nUsage: pactora [options] [login]";
  }
  void helpAndVersionNeedNoDisplay() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir runtime;  // Qt's private runtime folder, as a login session has one
    QProcessEnvironment env = noDisplay();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programPath(), args);
    // False after 20 seconds, and also when the program could not be started.
    QVERIFY2(p.waitForFinished(20000), qPrintable(programPath()));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    // An empty expectation demands an empty stream; it needs its own branch because startsWith("")
    // is true for any output. Other expectations are only beginnings, so the help may go on after
    // its usage line.
    if (out.isEmpty())
      QCOMPARE(stdOut, QString());
    else
      QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    if (err.isEmpty())
      QCOMPARE(stdErr, QString());
    else
      QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
  }

  void helpNamesTheLoginArgument() {
    const QString help = startHelpText();
    QVERIFY(help.contains("--version"));
    QVERIFY(help.contains("comma"));
    // QCommandLineParser writes this placeholder for the program's name when no application object
    // exists.
    QVERIFY(!help.contains("<executable_name>"));
  }

  // Qt's standard buttons read in Chinese once the catalogue is installed.
  void standardButtonsReadInChinese() {
    QDialogButtonBox before(QDialogButtonBox::Ok);
    QCOMPARE(before.button(QDialogButtonBox::Ok)->text(), QString("OK"));
    QTranslator* t = installQtChinese(nullptr);
    QVERIFY2(t, "qtbase_zh_CN.qm is not installed");
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    // The texts are copied out first because a failing QCOMPARE returns at once, which would skip
    // the delete and leave the translator installed.
    const QString ok = box.button(QDialogButtonBox::Ok)->text();
    const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
    const QString yes = box.button(QDialogButtonBox::Yes)->text();
    const QString no = box.button(QDialogButtonBox::No)->text();
    delete t;  // the other tests see Qt's own texts again
    QCOMPARE(ok, QString("确定"));
    QCOMPARE(cancel, QString("取消"));
    QCOMPARE(yes, QString("是(&Y)"));
    QCOMPARE(no, QString("否(&N)"));
  }
};

PACTORA_TEST(StartOptionsTest)
#include "start_options_test.moc"
