/*
 * Checks what the main window does while it loads and afterwards: which entries the rights rows
 * enable, when the reminder opens, how pictures, boxes and child windows behave, and what ends the
 * program. Tests write rows or settings first and then call showMainWindow(), because rights and
 * reminder are read during that load. Openers and the end handler are replaced by lambdas that
 * count or note calls, and a scripted prompt takes the message boxes. Each test starts from a new
 * database, cleared settings, an empty program folder and the login E01, D01, P01, which some
 * tests replace by the super user.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/forms.h"
#include "common/openers.h"
#include "db/connection.h"
#include "platform/settings_store.h"
#include "platform/wait_cursor.h"
#include "shell/app_control.h"
#include "shell/login_context.h"
#include "shell/about_window.h"
#include "shell/main_window.h"
#include "shell/mdi_child.h"
#include "shell/program_identity.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// In the order that entries() returns them. The super-user test compares unsorted, so an entry
// added or moved in the menu has to be added or moved here too.
const QStringList kAllEntries = {"PactoraC",     "合同信息", "统计",     "合同收付款统计", "合同到期提醒",
                                 "合同汇总统计", "其它模块", "退出系统", "退出",           "注销",
                                 "关于",         "关于软件", "联系我们"};

using TestDb::run;

// The word null becomes a null value of type int, so the column receives NULL and not 0. Other
// text goes through toInt(), which gives 0 for what is not a number.
QVariant flag(const QString& v) {
  return v == QLatin1String("null") ? QVariant(QMetaType::fromType<int>()) : QVariant(v.toInt());
}

// "group:FormName:1|0|null"
void addGroupRights(const QStringList& rows) {
  // Each row needs its three fields, since f[2] is read unchecked. Rows are inserted in the order
  // of the list, which the test of granting and denying groups relies on.
  for (const QString& r : rows) {
    const QStringList f = r.split(QLatin1Char(':'));
    run("INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES (?, ?, ?)", {f[0], f[1], flag(f[2])});
  }
}

// "group:post:授权"
void addPostGrants(const QStringList& rows) {
  // split() keeps empty fields, so "G1::1" stands for group G1 with an empty post.
  for (const QString& r : rows) {
    const QStringList f = r.split(QLatin1Char(':'));
    run("INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES (?, ?, ?)", {f[0], f[1], flag(f[2])});
  }
}

// Keeps the order of entries() and looks at the entry's own flag only; a disabled menu above it
// makes no difference.
QStringList enabledEntries(MainWindow* w) {
  QStringList names;
  for (QAction* a : w->entries())
    if (a->isEnabled()) names << a->objectName();
  return names;
}

// An entry the user can click: it is enabled and so is the menu-bar entry that holds it.
QStringList reachableEntries(MainWindow* w) {
  // A disabled menu-bar entry hides its whole menu. For example, 退出 is enabled by default, but
  // while 退出系统 is not, it is left out here. One menu level is searched.
  QStringList names;
  for (QAction* top : w->menuBar()->actions()) {
    if (!top->isEnabled()) continue;
    names << top->objectName();
    if (top->menu())
      for (QAction* a : top->menu()->actions())
        if (a->isEnabled()) names << a->objectName();
  }
  return names;
}

// Works on a copy, so constants and temporaries can be passed.
QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

}  // namespace

// One object serves all the slots, so counters are set back in init(). The end handler stays for
// the whole run, while the openers are set and emptied around each test.
class MainWindowTest : public QObject {
  Q_OBJECT
  int ended_ = 0;
  int reminderCalls_ = 0;
  std::unique_ptr<QTemporaryDir> home_;

  // The folder must stay alive as long as PACTORA_HOME names it, hence the member and not a local.
  void useProgramFolder() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
  }

 private slots:
  void initTestCase() {
    AppControl::setEndHandler([this] { ++ended_; });
  }
  void cleanupTestCase() { AppControl::setEndHandler({}); }

  void init() {
    QVERIFY(TestDb::fresh());
    TestDb::clearSettings();
    ended_ = 0;
    reminderCalls_ = 0;
    // Set before a main window exists, because the load itself may call it.
    Openers::ExpiryReminderOpen = [this] { ++reminderCalls_; };
    useProgramFolder();  // an empty program folder: no background picture
    // P01 is the post that the grant rows name, and D01 with P01 the pair that the reminder
    // settings name.
    TestLogin::as("E01", "D01", "P01");
  }

  void cleanup() {
    // Windows are closed before the openers, the folder and the login they may still use are taken
    // away.
    TestWindows::closeAll();
    Openers::ExpiryReminderOpen = {};
    // A test may have set openers that capture its locals by reference; emptied here, they cannot
    // be called by a later test.
    Openers::ContractListOpen = {};
    Openers::StatisticsOpen = {};
    qunsetenv("PACTORA_HOME");
    home_.reset();
    TestLogin::clear();
  }

  // Each row gives the rights of groups, the grants of groups to posts, and two results: entries
  // enabled by their own flag, and entries a user can get at through an enabled menu.
  void rights_data() {
    QTest::addColumn<QStringList>("groupRights");
    QTest::addColumn<QStringList>("postGrants");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("reachable");
    // These four are enabled without any right.
    const QStringList base = {"其它模块", "退出", "注销", "关于"};
    // 退出 and 注销 are missing because their menu 退出系统 needs a right of its own.
    const QStringList top = {"其它模块", "关于"};
    QTest::newRow("no rows") << QStringList() << QStringList() << base << top;
    // The right to 合同信息 enables the item, but its menu PactoraC stays disabled, so nothing more
    // can be reached.
    QTest::newRow("item without its menu")
        << QStringList{"G1:合同信息:1"} << QStringList{"G1:P01:1"} << base + QStringList{"合同信息"} << top;
    QTest::newRow("item with its menu") << QStringList{"G1:PactoraC:1", "G1:合同信息:1"} << QStringList{"G1:P01:1"}
                                        << base + QStringList{"PactoraC", "合同信息"}
                                        << top + QStringList{"PactoraC", "合同信息"};
    // the denying rows come before and after the enabling ones: the enabling ones must still win
    QTest::newRow("one group grants, another denies")
        << QStringList{"G2:合同收付款统计:0", "G1:统计:1", "G1:合同汇总统计:1", "G1:合同收付款统计:1",
                       "G2:合同汇总统计:0"}
        << QStringList{"G1:P01:1", "G2:P01:1"} << base + QStringList{"统计", "合同汇总统计", "合同收付款统计"}
        << top + QStringList{"统计", "合同汇总统计", "合同收付款统计"};
    // The unknown name comes first, so the test also shows that the rows after it are still
    // applied.
    QTest::newRow("unknown FormName ignored")
        << QStringList{"G1:不存在的菜单:1", "G1:统计:1", "G1:合同到期提醒:1"} << QStringList{"G1:P01:1"}
        << base + QStringList{"统计", "合同到期提醒"} << top + QStringList{"统计", "合同到期提醒"};
    QTest::newRow("grant not in force") << QStringList{"G1:统计:1"} << QStringList{"G1:P01:0"} << base << top;
    // The login has P01, so a grant to P02 must not count.
    QTest::newRow("another post's grant") << QStringList{"G1:统计:1"} << QStringList{"G1:P02:1"} << base << top;
    // NULL leaves 统计 disabled, and with it the way to 合同到期提醒, although that item is enabled
    // itself.
    QTest::newRow("Null right denies") << QStringList{"G1:统计:null", "G1:合同到期提醒:1"} << QStringList{"G1:P01:1"}
                                       << base + QStringList{"合同到期提醒"} << top;
    // One right adds one enabled entry but three reachable ones, as 退出 and 注销 were only waiting
    // for their menu.
    QTest::newRow("quit menu granted") << QStringList{"G1:退出系统:1"} << QStringList{"G1:P01:1"}
                                       << base + QStringList{"退出系统"}
                                       << top + QStringList{"退出系统", "退出", "注销"};
    // A right of 0 can also take away an entry that is open by default, so the rows do more than
    // add.
    QTest::newRow("an always-open entry denied") << QStringList{"G1:关于:0"} << QStringList{"G1:P01:1"}
                                                 << QStringList{"其它模块", "退出", "注销"} << QStringList{"其它模块"};
  }

  void rights() {
    QFETCH(QStringList, groupRights);
    QFETCH(QStringList, postGrants);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, reachable);
    addGroupRights(groupRights);
    addPostGrants(postGrants);
    // Made before the window, so that a box shown during the load meets the script; none is
    // expected here.
    ScriptedPrompt p;
    MainWindow* w = showMainWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(sorted(enabledEntries(w)), sorted(enabled));
    QCOMPARE(sorted(reachableEntries(w)), sorted(reachable));
  }

  void superUserKeepsEveryEntry() {
    TestLogin::asSuperUser();
    // rights of the super-user's empty post would disable these, were they applied
    addGroupRights({"G1:关于:0", "G1:合同信息:0"});
    // The empty middle field is the post, which ties group G1 to a login without a post.
    addPostGrants({"G1::1"});
    ScriptedPrompt p;
    MainWindow* w = showMainWindow();
    VERIFY_PROMPTS(p);
    QStringList names;
    for (QAction* a : w->entries()) names << a->objectName();
    // Compared in order, so this also guards the arrangement of the menu.
    QCOMPARE(names, kAllEntries);
    QCOMPARE(enabledEntries(w), kAllEntries);
    QCOMPARE(w->entry("PactoraC")->text(), QString("Pactora"));
    // and, having no reminder setting, gets the reminder
    QCOMPARE(reminderCalls_, 1);
  }

  void rightsFailureShowsErrorBoxAndGoesOn() {
    // Makes the query for rights fail during the load.
    run("DROP TABLE GroupPrivilege");
    ScriptedPrompt p;
    // Only the fixed beginning is compared, because number and description depend on the database.
    p.expectContaining("错误号：");
    MainWindow* w = showMainWindow();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes()[0].text.contains("\n错误描述："));
    QCOMPARE(p.boxes()[0].title, QString("提示"));
    // After a failure just the entries that need no right are left open.
    QCOMPARE(sorted(enabledEntries(w)), sorted({"其它模块", "退出", "注销", "关于"}));
    QVERIFY(w->isVisible());
    QCOMPARE(reminderCalls_, 1);  // the load went on
  }

  void reminderAtLoad_data() {
    QTest::addColumn<QStringList>("settings");  // 类型:部门代号:岗位代号:启用提醒
    QTest::addColumn<int>("calls");
    // A missing row and a NULL differ: without a row the reminder opens, with NULL it does not.
    QTest::newRow("no row") << QStringList() << 1;
    QTest::newRow("true") << QStringList{"普通合同:D01:P01:1"} << 1;
    QTest::newRow("false") << QStringList{"普通合同:D01:P01:0"} << 0;
    QTest::newRow("Null") << QStringList{"普通合同:D01:P01:null"} << 0;
    // Each of the two rows differs from the login in one field, so both department and post have
    // to match before a 0 counts.
    QTest::newRow("another post's false") << QStringList{"普通合同:D01:P02:0", "普通合同:D02:P01:0"} << 1;
    // The row fits department and post but has another 类型, so it must not switch the reminder off.
    QTest::newRow("another kind's false") << QStringList{"其它合同:D01:P01:0"} << 1;
  }

  void reminderAtLoad() {
    QFETCH(QStringList, settings);
    QFETCH(int, calls);
    for (const QString& s : settings) {
      const QStringList f = s.split(QLatin1Char(':'));
      run("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 启用提醒) VALUES (?, ?, ?, ?)",
          {f[0], f[1], f[2], flag(f[3])});
    }
    // The menu entry needs these rights, since trigger() does nothing on a disabled action.
    addGroupRights({"G1:统计:1", "G1:合同到期提醒:1"});
    addPostGrants({"G1:P01:1"});
    ScriptedPrompt p;
    MainWindow* w = showMainWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(reminderCalls_, calls);
    // the menu entry opens it whatever the setting says
    w->entry("合同到期提醒")->trigger();
    // One more than at the load: with the setting 0 the count goes from 0 to 1, without a row from
    // 1 to 2.
    QCOMPARE(reminderCalls_, calls + 1);
  }

  void reminderFailureShowsErrorBox() {
    run("DROP TABLE 合同提醒设置");
    ScriptedPrompt p;
    p.expectContaining("错误号：");
    MainWindow* w = showMainWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QString("提示"));
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    // Unlike a missing row, a failed query does not open the reminder.
    QCOMPARE(reminderCalls_, 0);
    QVERIFY(w->isVisible());
  }

  void menuEntriesCallTheirOpenersUnderTheHourglass() {
    TestLogin::asSuperUser();
    QStringList calls;
    // Notes the opener and the depth of the wait cursor during the call, so "list@1" means that it
    // ran under one hourglass.
    auto record = [&calls](const QString& what) {
      calls << QStringLiteral("%1@%2").arg(what).arg(WaitCursor::depth());
    };
    Openers::ContractListOpen = [&] { record("list"); };
    // Two menu entries share this opener, and the argument tells which of them was chosen.
    Openers::StatisticsOpen = [&](const QString& which) { record(which); };
    Openers::ExpiryReminderOpen = [&] { record("reminder"); };
    ScriptedPrompt p;
    MainWindow* w = showMainWindow();
    calls.clear();  // the reminder at load
    for (const char* name : {"合同信息", "合同收付款统计", "合同到期提醒", "合同汇总统计"})
      w->entry(QString::fromUtf8(name))->trigger();
    QCOMPARE(calls, QStringList({"list@1", "合同收付款统计@1", "reminder@1", "合同汇总统计@1"}));
    // Each call must give back the hourglass it took.
    QCOMPARE(WaitCursor::depth(), 0);

    // nobody registered: nothing happens, the hourglass goes off again
    Openers::ContractListOpen = {};
    w->entry("合同信息")->trigger();
    QCOMPARE(WaitCursor::depth(), 0);
    VERIFY_PROMPTS(p);
  }

  void background_data() {
    QTest::addColumn<QString>("file");  // what MDI.BMP is
    QTest::newRow("missing") << "";
    QTest::newRow("unreadable") << "garbage";
    QTest::newRow("picture") << "bmp";
  }

  void background() {
    QFETCH(QString, file);
    const QString path = home_->filePath("MDI.BMP");
    // Begins like a bitmap but has no valid content, so the file exists and yet cannot be loaded.
    if (file == "garbage") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("BM not a bitmap at all");
    } else if (file == "bmp") {
      QImage img(40, 30, QImage::Format_RGB32);
      // One colour throughout, so stretching cannot change the pixel that is compared later.
      img.fill(QColor(10, 120, 200));
      QVERIFY(img.save(path, "BMP"));
    }
    TestLogin::asSuperUser();
    ScriptedPrompt p;
    MainWindow* w = showMainWindow();
    QWidget* client = w->mdiArea()->viewport();
    if (file != "bmp") {
      // Gives delayed work a chance to run before the texture is checked to be missing.
      QCoreApplication::processEvents();
      QVERIFY(w->mdiArea()->background().texture().isNull());
    } else {
      // Waits, because the texture may be made only once the event loop has handled the resizing.
      QTRY_COMPARE(w->mdiArea()->background().texture().size(), client->size());
      QCOMPARE(w->mdiArea()->background().texture().toImage().pixelColor(5, 5), QColor(10, 120, 200));
      w->resize(w->width() - 200, w->height() - 100);  // stretched anew to the new client area
      QTRY_COMPARE(w->mdiArea()->background().texture().size(), client->size());
    }
    VERIFY_PROMPTS(p);
  }

  // The right end starts at width - 4000, and the part before the tiles reaches 8850 + 300 = 9150,
  // so tiles begin above 9150 + 4000 = 13150. Each further 300 begun adds one: 16500 leaves 3350
  // to fill, which takes 12 tiles. At 4000000 it would be 13290, so the limit of 10000 applies.
  void bannerCopies_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("tiles");
    // Here width - 4000 is -1000, and the one copy left is still expected with that negative
    // position.
    QTest::newRow("narrower than the right end") << 3000 << 0;
    QTest::newRow("13150") << 13150 << 0;
    QTest::newRow("13151") << 13151 << 1;
    QTest::newRow("13450") << 13450 << 1;
    QTest::newRow("13451") << 13451 << 2;
    QTest::newRow("1100 px") << 16500 << 12;
    QTest::newRow("at most 10000") << 4000000 << 10000;
  }

  void bannerCopies() {
    QFETCH(int, width);
    QFETCH(int, tiles);
    // The leading :: picks the free function; the slot of the same name would hide it.
    const std::vector<BannerCopy> ops = ::bannerCopies(width, 15420);
    QCOMPARE(int(ops.size()), tiles + 1);
    // Tiles differ in their third value only: 9150 for i = 1, 9450 for i = 2.
    for (int i = 1; i <= tiles; ++i) QCOMPARE(ops[size_t(i - 1)], (BannerCopy{8850, 300, 8850 + i * 300, 300}));
    // The right end comes last. With 16500 the twelfth tile reaches 12750 while the right end
    // starts at 12500, so list order decides which one covers the overlap.
    QCOMPARE(ops.back(), (BannerCopy{8850, 15420 - 8850, width - 4000, 4000}));
  }

  // Only http and https addresses with a host are opened. Missing and blank settings share one
  // message; other values are refused with the setting repeated in the box.
  void contactUs_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");   // empty: nothing is opened
    QTest::addColumn<QString>("message");  // empty: no box
    const QString unset = "没有设置联系网址（设置项 About/ContactUrl），请与系统管理员联系。";
    const QString wrong = "联系网址设置不正确（设置项 About/ContactUrl）：";
    QTest::newRow("https") << "https://www.example.com/contact"
                           << "https://www.example.com/contact"
                           << "";
    QTest::newRow("http") << "http://example.com/lianxi?x=1"
                          << "http://example.com/lianxi?x=1"
                          << "";
    QTest::newRow("missing") << ""
                             << "" << unset;
    QTest::newRow("blank") << "   "
                           << "" << unset;
    QTest::newRow("file") << "file:///etc/passwd"
                          << "" << wrong + "file:///etc/passwd";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "" << wrong + "javascript:alert(1)";
    QTest::newRow("ftp") << "ftp://example.com/"
                         << "" << wrong + "ftp://example.com/";
    QTest::newRow("no scheme") << "www.example.com"
                               << "" << wrong + "www.example.com";
    QTest::newRow("no host") << "http://"
                             << "" << wrong + "http://";
  }

  void contactUs() {
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    // An empty value is not written at all, so that row tests a missing setting, while the blank
    // row stores its spaces.
    if (!setting.isEmpty()) QVERIFY(SettingsStore::write("About", "ContactUrl", setting));
    TestLogin::asSuperUser();
    ScriptedPrompt p;
    // Records the request, so the test can compare kind and target.
    RecordedShell shell;
    MainWindow* w = showMainWindow();
    // Expected only after the load, as the box belongs to the menu entry.
    if (!message.isEmpty()) p.expect(message);
    w->entry("联系我们")->trigger();
    if (opened.isEmpty()) {
      QCOMPARE(int(shell.calls().size()), 0);
    } else {
      QCOMPARE(int(shell.calls().size()), 1);
      QCOMPARE(shell.calls()[0].kind, Shell::Kind::OpenUrl);
      QCOMPARE(shell.calls()[0].target, opened);
    }
    VERIFY_PROMPTS(p);
  }

  // A dialog of its own size over the main window, centred on the client area, even while the
  // child windows are maximised; shown again, the same one where the user left it.
  void aboutWindowIsADialogOverTheMainWindow() {
    TestLogin::asSuperUser();
    ScriptedPrompt p;
    MainWindow* w = showMainWindow();
    QMdiArea* mdi = w->mdiArea();
    auto* work = new QWidget;
    work->setAttribute(Qt::WA_DeleteOnClose);
    // A maximised child makes the difference visible: a window put into the MDI area would raise
    // the count of sub-windows or disturb this state.
    mdi->addSubWindow(work)->showMaximized();
    w->entry("关于软件")->trigger();
    auto* about = Forms::find<FrmAbout>();
    QVERIFY(about && about->isVisible());
    QVERIFY(about->isWindow());
    QCOMPARE(about->parentWidget(), w);
    QCOMPARE(about->objectName(), QString("frmAbout"));
    QCOMPARE(about->windowTitle(), QString("关于Tessaly系统2011版"));
    QCOMPARE(about->size(), QSize(440, 200));
    QVERIFY(!(about->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(about->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(mdi->subWindowList().size(), 1);
    QVERIFY(mdi->subWindowList()[0]->isMaximized());
    const QWidget* client = mdi->viewport();
    // Centred by its frame, title bar included, and in screen coordinates, since the dialog is a
    // window of its own.
    QCOMPARE(about->frameGeometry().topLeft(),
             client->mapToGlobal(QPoint((client->width() - about->frameGeometry().width()) / 2,
                                        (client->height() - about->frameGeometry().height()) / 2)));

    // shown again: the same window, left where the user moved it
    const QPoint moved = about->pos() + QPoint(30, 40);
    // Moved off the centre, so that centring it again on the second trigger would be noticed.
    about->move(moved);
    w->entry("关于软件")->trigger();
    QCOMPARE(Forms::find<FrmAbout>(), about);
    QCOMPARE(about->pos(), moved);

    // closed by its button, it goes away
    QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    // Deleting may wait for the event loop, so the check is repeated until the window is gone.
    QTRY_VERIFY(!Forms::find<FrmAbout>());
    VERIFY_PROMPTS(p);
  }

  void childWindowsAreAddedOnceAndBroughtToFront() {
    TestLogin::asSuperUser();
    MainWindow* w = showMainWindow();
    QMdiArea* mdi = w->mdiArea();
    auto* a = new QWidget;
    a->setAttribute(Qt::WA_DeleteOnClose);
    a->resize(200, 100);
    auto* b = new QWidget;
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->resize(150, 80);
    QMdiSubWindow* subA = showChildInMdi(a, false);
    // With true the frame is centred in the client area; subA, added with false, stays at 0,0.
    QMdiSubWindow* subB = showChildInMdi(b, true);
    QCOMPARE(mdi->activeSubWindow(), subB);
    QCOMPARE(a->size(), QSize(200, 100));  // a window keeps the size it gave itself
    QCOMPARE(subB->pos(),
             QPoint((mdi->viewport()->width() - subB->width()) / 2, (mdi->viewport()->height() - subB->height()) / 2));
    QCOMPARE(subA->pos(), QPoint(0, 0));
    // A widget that already has a frame gets the same frame back and becomes active, with no
    // second one added.
    QCOMPARE(showChildInMdi(a, false), subA);
    QCOMPARE(mdi->subWindowList().size(), 2);
    QCOMPARE(mdi->activeSubWindow(), subA);
    QVERIFY(subA->isVisible() && a->isVisible());

    // closing the window takes its frame along
    b->close();
    // The frame may follow its widget only after events have run, so this waits.
    QTRY_COMPARE(mdi->subWindowList().size(), 1);
  }

  // The reminder opens first, the list next, the editor from the list: closing the editor, and
  // then the list, brings back each time the window the user came from.
  void closingBringsBackTheWindowTheUserCameFrom() {
    TestLogin::asSuperUser();
    MainWindow* w = showMainWindow();
    QMdiArea* mdi = w->mdiArea();
    // Children delete themselves on closing, so their pointers are not used after close().
    auto child = [](const QString& name) {
      auto* c = new QWidget;
      c->setObjectName(name);
      c->setAttribute(Qt::WA_DeleteOnClose);
      c->resize(200, 100);
      return c;
    };
    QWidget* reminder = child("reminder");
    QWidget* list = child("list");
    QWidget* other = child("other");
    QMdiSubWindow* subReminder = showChildInMdi(reminder, false);
    QMdiSubWindow* subList = showChildInMdi(list, false);
    QMdiSubWindow* subOther = showChildInMdi(other, false);
    // Brings the list to the front again, so the order of use differs from the order of creation.
    // By use it is reminder, other, list, editor, and closing walks back along it; by creation,
    // closing the editor would bring up other instead.
    showChildInMdi(list, false);
    QWidget* editor = child("editor");
    showChildInMdi(editor, false);
    editor->close();
    QTRY_COMPARE(mdi->subWindowList().size(), 3);
    QCOMPARE(mdi->activeSubWindow(), subList);
    list->close();
    QTRY_COMPARE(mdi->subWindowList().size(), 2);
    QCOMPARE(mdi->activeSubWindow(), subOther);
    other->close();
    QTRY_COMPARE(mdi->subWindowList().size(), 1);
    QCOMPARE(mdi->activeSubWindow(), subReminder);
  }

  void programNameAndIconForEveryWindow() {
    applyProgramIdentity();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Pactora"));
    QCOMPARE(Prompt::appTitle(), QStringLiteral("Pactora"));
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
    MainWindow* w = showMainWindow();
    // Equal cache keys show that the window carries the program's icon itself and not another one
    // of the same look.
    QCOMPARE(w->windowIcon().cacheKey(), icon.cacheKey());
    // a box that names no title, or only blanks, carries the program's name
    ScriptedPrompt p;
    p.expect("a").expect("b").expect("c");
    Prompt::show(QStringLiteral("a"));
    // A title of blanks counts as no title.
    Prompt::show(QStringLiteral("b"), Prompt::Icon::Information, QStringLiteral("  "));
    Prompt::show(QStringLiteral("c"), Prompt::Icon::Information, QStringLiteral("提示"));
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("Pactora"));
    QCOMPARE(p.boxes()[1].title, QStringLiteral("Pactora"));
    QCOMPARE(p.boxes()[2].title, QStringLiteral("提示"));  // a title of its own stays
  }

  // The window that opened the main window (the login) is told to go out of sight before any
  // box of the load.
  void loadPutsItsOpenerOutOfSightFirst() {
    // The missing table makes sure that the load shows a box, without which the order could not be
    // tested.
    run("DROP TABLE 合同提醒设置");
    ScriptedPrompt p;
    p.expectContaining("错误号：");
    // Stays -1 if the callback is never run, so 0 proves both that it ran and that no box came
    // before it.
    int boxesBefore = -1;
    showMainWindow([&] { boxesBefore = int(p.boxes().size()); });
    VERIFY_PROMPTS(p);
    QCOMPARE(boxesBefore, 0);
  }

  void quitAndCloseEndTheProgram() {
    TestLogin::asSuperUser();
    MainWindow* w = showMainWindow();
    w->entry("退出")->trigger();
    QCOMPARE(ended_, 1);
    // The end handler only counts, so the window still exists after 退出 and its closing is a second
    // call.
    w->close();
    QCOMPARE(ended_, 2);
  }
};

PACTORA_TEST(MainWindowTest)
#include "main_window_test.moc"
