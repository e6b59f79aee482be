/*
 * Checks how a window is picked by title and brought to the front. The table exercises the bare
 * choice on title lists, where the result is an index or -1. The X server test then runs the same
 * rule on windows it creates and reads the stacking order, whose last entry is the window on top.
 * The last test takes the display away.
 */
#include <QTest>

#include "platform/launcher_windows.h"
#include "support/test_registry.h"
#include "x11_fixture.h"

class LauncherWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void choose_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("chosen");
    // Index 0 also begins with the title wanted in the first row, so a plain first-prefix search
    // would give 0 where 1 is expected.
    const QStringList titles = {"Tessaly系统2011版 (旧)", "Tessaly系统2011版 ", "Tessaly2011 zhuxiao"};
    QTest::newRow("exact match wins over an earlier prefix") << titles << "Tessaly系统2011版 " << 1;
    QTest::newRow("first prefix") << titles << "Tessaly系统" << 0;
    QTest::newRow("exact") << titles << "Tessaly2011 zhuxiao" << 2;
    QTest::newRow("none") << titles << "Tessaly2012" << -1;
    QTest::newRow("the title must begin with it") << titles << "zhuxiao" << -1;
    QTest::newRow("no windows") << QStringList() << "Tessaly2011 zhuxiao" << -1;
  }
  void choose() {
    QFETCH(QStringList, titles);
    QFETCH(QString, wanted);
    QFETCH(int, chosen);
    QCOMPARE(LauncherWindows::choose(titles, wanted), chosen);
  }

  void raisesTheWindowOnARealXServer() {
    X11Fixture x;
    if (!x.ok()) QSKIP(qPrintable(x.why()));
    const unsigned long longer = x.createWindow(QStringLiteral("Tessaly2011 zhuxiao (2)"), false);
    const unsigned long logout = x.createWindow(QStringLiteral("Tessaly2011 zhuxiao"), false);
    const unsigned long launcher = x.createWindow(QStringLiteral("Tessaly系统2011版 "), true);
    const unsigned long other = x.createWindow(QStringLiteral("其它程序"), true);
    QCOMPARE(x.stacking().last(), other);

    QVERIFY(LauncherWindows::activate(QStringLiteral("Tessaly2011 zhuxiao")));
    QCOMPARE(x.stacking().last(), logout);
    QVERIFY(LauncherWindows::activate(QStringLiteral("Tessaly系统2011版")));  // by its beginning
    QCOMPARE(x.stacking().last(), launcher);
    QVERIFY(!LauncherWindows::activate(QStringLiteral("Tessaly2012")));
    QCOMPARE(x.stacking().last(), launcher);

    // with a window manager's client list only the windows it lists count
    x.setClientList({longer, other});
    // The exactly titled window still exists but is not in the list, so the prefix match on the
    // longer title wins.
    QVERIFY(LauncherWindows::activate(QStringLiteral("Tessaly2011 zhuxiao")));
    QCOMPARE(x.stacking().last(), longer);
    QVERIFY(!LauncherWindows::activate(QStringLiteral("Tessaly系统2011版 ")));
  }

  void withoutADisplayNothingIsFound() {
    const QByteArray old = qgetenv("DISPLAY");
    // qgetenv gives an empty array both for an unset and for an empty variable; the flag tells
    // them apart when the value is put back.
    const bool had = qEnvironmentVariableIsSet("DISPLAY");
    qunsetenv("DISPLAY");
    QVERIFY(!LauncherWindows::activate(QStringLiteral("Tessaly2011 zhuxiao")));
    if (had) qputenv("DISPLAY", old);
  }
};

PACTORA_TEST(LauncherWindowsTest)
#include "launcher_windows_test.moc"
