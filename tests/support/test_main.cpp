#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

#include "common/database_hooks.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {
QtMessageHandler g_default = nullptr;
// The offscreen platform warns about every raise() and size hint: noise in every window test.
void quietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (type == QtWarningMsg && (msg.startsWith(QLatin1String("This plugin does not support")) ||
                               msg.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))))
    return;
  g_default(type, ctx, msg);
}

// A fatal signal (a crash, an abort, the function time-out's qFatal) ends the binary at once
// with one line. QtTest's own handler is off: installed again by every qExec of a binary with
// several classes, it can call itself for ever, printing a line each time.
extern "C" void fatalSignal(int sig) {
  char line[] = "test binary: fatal signal   , ended\n";
  line[26] = sig >= 10 ? char('0' + sig / 10 % 10) : ' ';
  line[27] = char('0' + sig % 10);
#ifdef Q_OS_UNIX
  (void)!::write(2, line, sizeof line - 1);
#else
  std::fputs(line, stderr);
#endif
  std::_Exit(128 + sig);
}

void installFatalSignalHandler() {
#ifdef Q_OS_UNIX
  // a stack of its own, so that a stack overflow is reported too
  static char stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = sizeof stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = fatalSignal;
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL, SIGBUS}) sigaction(sig, &sa, nullptr);
#else
  for (int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL}) std::signal(sig, fatalSignal);
#endif
}
}  // namespace

// Runs every registered test class on the offscreen platform, with private settings and data folders.
// "-child Class" runs one class of the second processes instead, in the folders of the process that
// started it.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_default = qInstallMessageHandler(quietHandler);
  installFatalSignalHandler();
  QString child;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "-child") child = QString::fromLocal8Bit(argv[i + 1]);
  QTemporaryDir config, cache;
  if (child.isEmpty()) {
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (config.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
  }
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  // the database layer's waits and outcomes as the program shows them
  DatabaseHooks::install();

  // "-only Class" picks test classes, "-except Class" leaves one out (it runs in a CTest entry of
  // its own); the other arguments go to QtTest
  QStringList only, except;
  static char noCrashHandler[] = "-nocrashhandler";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if ((QByteArray(argv[i]) == "-only" || QByteArray(argv[i]) == "-child") && i + 1 < argc) {
      only << QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    if (QByteArray(argv[i]) == "-except" && i + 1 < argc) {
      except << QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
    if (i == 0) args.push_back(noCrashHandler);
  }
  int failed = 0, run = 0;
  for (auto& [name, make] : child.isEmpty() ? TestRegistry::all() : TestRegistry::children()) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(name))) continue;
    if (except.contains(QString::fromLatin1(name))) continue;
    QObject* t = make();
    failed += QTest::qExec(t, int(args.size()), args.data()) ? 1 : 0;
    ++run;
    delete t;
  }
  TestDb::cleanupAll();
  std::printf("%d passed, %d failed\n", run - failed, failed);
  // a second process that found no class of that name did nothing its parent asked for
  if (!child.isEmpty() && run == 0) {
    std::printf("no second-process class %s\n", qPrintable(child));
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
