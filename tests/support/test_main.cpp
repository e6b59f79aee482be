#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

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
}  // namespace

// Runs every registered test class on the offscreen platform, with private settings and data folders.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_default = qInstallMessageHandler(quietHandler);
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", (config.path() + QStringLiteral("/data")).toLocal8Bit());
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});

  // "-only Class" picks test classes; the other arguments go to QtTest
  QStringList only;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (QByteArray(argv[i]) == "-only" && i + 1 < argc) {
      only << QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  int failed = 0, run = 0;
  for (auto& [name, make] : TestRegistry::all()) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(name))) continue;
    QObject* t = make();
    failed += QTest::qExec(t, int(args.size()), args.data()) ? 1 : 0;
    ++run;
    delete t;
  }
  TestDb::cleanupAll();
  std::printf("%d passed, %d failed\n", run - failed, failed);
  return failed == 0 ? 0 : 1;
}
