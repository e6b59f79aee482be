/*
 * Drives the log-out and other-modules entries of the main window in the two ways a session can
 * begin: from a launch line given to the login window, or by typing a user and password into it. A
 * launched session must close its work windows, write the command file and call the launcher; a
 * session begun alone must bring the login back over the same main window. Handlers set before
 * each test record calls in fixture members, which the tests compare afterwards. The modal login
 * is answered by a timer that has to be armed before the entry is triggered.
 */
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "common/forms.h"
#include "common/openers.h"
#include "db/connection.h"
#include "platform/launcher_windows.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/launcher_logout.h"
#include "shell/login_context.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/mdi_child.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// The ten fields agree with the rows of seed() for user 7002; the switch test expects the same ten
// values in this order from LoginContext().ten() after a typed login.
const QString kLaunch = QStringLiteral("7002,李强,01,财务部,0102,出纳,C1,职能类,P1,管理岗");

using TestDb::run;

// One employee with one post whose rights open the statistics menu and the reminder only.
void seed() {
  // Rights reach the user through a chain: 7002 holds post 0102, the post is granted group G1, and
  // G1 has Popedom 1 for two FormName values. Break one link and kRestricted no longer matches.
  for (const char* sql : {
           "INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('C1', '职能类')",
           "INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('P1', '管理岗')",
           "INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES ('01', '财务部', 'C1')",
           "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('0102', '出纳', '01', "
           "'P1')",
           "INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('7002', '李强', 'pw2')",
           "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES ('7002', '0102', 1)",
           "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G1', '统计', 1)",
           "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G1', '合同到期提醒', 1)",
           "INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G1', '0102', 1)",
       })
    run(QString::fromUtf8(sql));
}

// Looks at the entry's own flag, not at the menu that holds it. That is why 注销 counts as enabled
// although 退出系统 is missing from kRestricted.
QStringList enabledEntries(MainWindow* w) {
  QStringList names;
  for (QAction* a : w->entries())
    if (a->isEnabled()) names << a->objectName();
  names.sort();
  return names;
}

QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

// The first four are open without a granted right; the last two come from the G1 rows of seed().
const QStringList kRestricted = sorted({"其它模块", "退出", "注销", "关于", "统计", "合同到期提醒"});

// A missing file and an empty one both give an empty array, so tests for absence use QFile::exists
// instead.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A work window that notes what it saw when it closed, or keeps itself open.
class WorkWindow : public QWidget {
 public:
  // The log is borrowed and must outlive the window. The window deletes itself on an accepted
  // close, so a test reads the log afterwards and not the window.
  WorkWindow(QStringList* log, QString name, QString watchedFile, bool refuse = false)
      : log_(log), name_(std::move(name)), watched_(std::move(watchedFile)), refuse_(refuse) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(200, 120);
  }

 protected:
  // The suffix fixes the order of events: "a:nofile" means that window a closed before the command
  // file was written.
  void closeEvent(QCloseEvent* e) override {
    // An ignored close event keeps the window open and leaves no entry in the log.
    if (refuse_) {
      e->ignore();
      return;
    }
    *log_ << name_ + (QFile::exists(watched_) ? QStringLiteral(":file") : QStringLiteral(":nofile"));
    e->accept();
  }

 private:
  QStringList* log_;
  QString name_, watched_;
  bool refuse_;
};

}  // namespace

// Qt Test runs the slots on one object, so init() has to reset the members for each test.
class LogoutTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> home_;
  QStringList activated_;
  // The handler from init() only counts, so the test process lives on after the program was told
  // to end.
  int ended_ = 0;
  int reminders_ = 0;

  // Valid only between init() and cleanup(), while home_ holds a folder.
  QString logoutFile() const { return home_->filePath("Command.Dll"); }

  // Answers the switch dialog when it comes up: `what` runs on the modal login window.
  void whenLoginAppears(std::function<void(FrmLogin*)> what) {
    // Fires as soon as an event loop runs, which is expected to be the dialog's own loop inside
    // trigger(). The callback is copied, but what it captures by reference must still live at that
    // moment. A failed check leaves just this lambda, not the test.
    QTimer::singleShot(0, this, [what] {
      auto* login = qobject_cast<FrmLogin*>(QApplication::activeModalWidget());
      QVERIFY2(login, "no modal login window");
      what(login);
    });
  }

  // Goes through the real fields and button. The login may delete itself on closing, so it must
  // not be used after the click.
  static void logIn(FrmLogin* login, const QString& user, const QString& password) {
    login->TxtUser->setText(user);
    login->txtPassword->setText(password);
    login->cmdOK->click();
  }

  // A null launch line makes the login wait for typed input. The result can be null when the login
  // fails, so callers check it.
  MainWindow* startAlone() {
    auto* login = new FrmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->load(QString());
    login->show();
    logIn(login, "7002", "pw2");
    return mainWindow();
  }

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    seed();
    TestDb::clearSettings();
    TestDb::writeSettings();
    // The super user comes from the settings, not from the employee rows of seed().
    SettingsStore::write("SuperUser", "Name", "admin");
    SettingsStore::write("SuperUser", "PasswordHash", PasswordHash::make("Admin2011"));
    // A new folder for each test, so no command file exists at the start.
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    activated_.clear();
    // Answers true for each title, as if the call had succeeded.
    LauncherWindows::setHandler([this](const QString& title) {
      activated_ << title;
      return true;
    });
    ended_ = 0;
    AppControl::setEndHandler([this] { ++ended_; });
    reminders_ = 0;
    Openers::ExpiryReminderOpen = [this] { ++reminders_; };
    LoginContext().clearTen();
  }

  void cleanup() {
    // Windows go first, while the handlers and the folder they may use still stand; the handlers
    // capture this fixture.
    TestWindows::closeAll();
    LauncherWindows::setHandler({});
    AppControl::setEndHandler({});
    Openers::ExpiryReminderOpen = {};
    LaunchCommandLine().clear();
    LoginContext().clearTen();
    qunsetenv("PACTORA_HOME");
    home_.reset();
  }

  void launchedLogoutClosesEverythingThenWritesTheFile() {
    ScriptedPrompt p;
    auto* login = new FrmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    // With a launch line load() returns false, and the main window is there without any typing.
    QVERIFY(!login->load(kLaunch));
    MainWindow* w = mainWindow();
    QVERIFY(w);
    QStringList closed;
    // The window c is added last and is therefore the active one at log-out.
    for (const char* name : {"a", "b", "c"}) showChildInMdi(new WorkWindow(&closed, name, logoutFile()), false);
    QCOMPARE(w->mdiArea()->subWindowList().size(), 3);

    w->entry("注销")->trigger();
    // Sorted, because beyond the active window the closing order is not fixed here.
    QCOMPARE(sorted(closed), QStringList({"a:nofile", "b:nofile", "c:nofile"}));
    QCOMPARE(closed.first(), QStringLiteral("c:nofile"));  // the active one goes first
    QVERIFY(w->mdiArea()->subWindowList().isEmpty());
    // Compared as raw bytes, so a change of encoding or of the CR LF line end fails.
    QCOMPARE(readFile(logoutFile()), QByteArray("\xD7\xA2\xCF\xFA\r\n"));
    QCOMPARE(activated_, QStringList({"Tessaly2011 zhuxiao"}));
    // the program goes on as it was
    QVERIFY(w->isVisible());
    QCOMPARE(LoginContext().UserCode, QStringLiteral("7002"));
    QCOMPARE(ended_, 0);

    // a second logout replaces the file: still one line
    QFile stale(logoutFile());
    // The file now holds two lines; a log-out that appended would leave more than the single line
    // expected below.
    QVERIFY(stale.open(QIODevice::Append));
    stale.write("left over from before\r\n");
    stale.close();
    w->entry("注销")->trigger();
    QCOMPARE(readFile(logoutFile()), QByteArray("\xD7\xA2\xCF\xFA\r\n"));
    QCOMPARE(activated_.size(), 2);
    VERIFY_PROMPTS(p);
  }

  // The program folder may be open to everyone: a link planted in the command file's place is
  // not written through. The user is told, the launcher is not called, what it points to stays.
  void linkInTheCommandFilesPlaceIsRefused() {
    // The link's target lies outside the program folder, so both folders can be listed separately
    // at the end.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("mine.txt");
    {
      QFile f(victim);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("the user's own");
    }
    QVERIFY(QFile::link(victim, logoutFile()));
    ScriptedPrompt p;
    auto* login = new FrmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(!login->load(kLaunch));
    p.expect(QStringLiteral("无法写入") + logoutFile() + QStringLiteral("：文件是一个链接，没有写入"));
    mainWindow()->entry("注销")->trigger();
    VERIFY_PROMPTS(p);
    QCOMPARE(readFile(victim), QByteArray("the user's own"));
    QVERIFY(activated_.isEmpty());
    // Hidden and System entries are included, so a temporary file left behind in either folder
    // would show up.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
    QCOMPARE(QDir(home_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Command.Dll"});
  }

  void aWindowThatStaysOpenStopsTheLogout() {
    ScriptedPrompt p;
    auto* login = new FrmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(!login->load(kLaunch));
    QStringList closed;
    // The last argument makes the window refuse to close, which must stop the log-out before the
    // file and the launcher call.
    showChildInMdi(new WorkWindow(&closed, "keeps", logoutFile(), true), false);
    mainWindow()->entry("注销")->trigger();
    QVERIFY(!QFile::exists(logoutFile()));
    QVERIFY(activated_.isEmpty());
    QCOMPARE(mainWindow()->mdiArea()->subWindowList().size(), 1);
    VERIFY_PROMPTS(p);
  }

  void otherModules_data() {
    QTest::addColumn<bool>("launched");
    QTest::newRow("launched") << true;
    QTest::newRow("alone") << false;
  }
  void otherModules() {
    QFETCH(bool, launched);
    ScriptedPrompt p;
    MainWindow* w = nullptr;
    if (launched) {
      auto* login = new FrmLogin;
      login->setAttribute(Qt::WA_DeleteOnClose);
      QVERIFY(!login->load(kLaunch));
      w = mainWindow();
    } else {
      w = startAlone();
      p.expect("对不起，您不属于多模块系统。");
    }
    QVERIFY(w);
    // Taken before the trigger to show that the entry changes no rights.
    const QStringList before = enabledEntries(w);
    w->entry("其它模块")->trigger();
    VERIFY_PROMPTS(p);
    if (launched) {
      // The blank at the end belongs to the expected title.
      QCOMPARE(activated_, QStringList({"Tessaly系统2011版 "}));
    } else {
      QCOMPARE(p.boxes().back().icon, Prompt::Icon::None);
      QVERIFY(activated_.isEmpty());
    }
    QVERIFY(!QFile::exists(logoutFile()));
    QCOMPARE(enabledEntries(w), before);
    QCOMPARE(LoginContext().UserCode, QStringLiteral("7002"));
  }

  void switchBetweenARestrictedUserAndTheSuperUser() {
    ScriptedPrompt p;
    MainWindow* w = startAlone();
    QVERIFY(w);
    QCOMPARE(enabledEntries(w), kRestricted);
    QCOMPARE(reminders_, 1);
    // a document that finishes now would be handed back at the next start, not at a switch
    run("INSERT INTO 合同信息 (合同编号, 合同状态, 行政审批编号) VALUES ('HT-S', '审批中', 'OA-9')");
    // The date goes through the dialect, so it has the form the database in use expects.
    run("INSERT INTO XZ文件记录 (UniqueID, 对应合同编号, 结束日期, 是否同意) VALUES (9, 'HT-S', ?, 1)",
        {db::dialect().dateParam(QDate(2024, 5, 6))});
    QStringList closed;
    showChildInMdi(new WorkWindow(&closed, "w", logoutFile()), false);

    // Stays -1 if the login never appears, so the comparison with 0 fails then too.
    int windowsAtLogin = -1;
    bool passwordEmpty = false, listHidden = false;
    QString mode;
    // Values are only stored here and checked after trigger(): a failing check inside would leave
    // the lambda with the login still unanswered.
    whenLoginAppears([&](FrmLogin* login) {
      windowsAtLogin = int(w->mdiArea()->subWindowList().size());
      passwordEmpty = login->txtPassword->text().isEmpty();
      listHidden = !login->List1->isVisible() && !login->Label2->isVisible();
      mode = login->tag();
      logIn(login, "admin", "Admin2011");
    });
    w->entry("注销")->trigger();
    QCOMPARE(windowsAtLogin, 0);
    QVERIFY(passwordEmpty);
    QVERIFY(listHidden);
    QCOMPARE(mode, QStringLiteral("切换"));
    QVERIFY(LoginContext().isSuperUser());
    QCOMPARE(enabledEntries(w).size(), w->entries().size());
    QCOMPARE(mainWindow(), w);  // no second main window
    QVERIFY(!QFile::exists(logoutFile()));
    QVERIFY(activated_.isEmpty());

    // Going back must disable again what the super user had open.
    whenLoginAppears([](FrmLogin* login) { logIn(login, "7002", "pw2"); });
    w->entry("注销")->trigger();
    QCOMPARE(LoginContext().ten(),
             QStringList({"7002", "李强", "01", "财务部", "0102", "出纳", "C1", "职能类", "P1", "管理岗"}));
    QCOMPARE(enabledEntries(w), kRestricted);
    // Still the one call from the start; neither switch opens the reminder.
    QCOMPARE(reminders_, 1);
    db::Query state(QStringLiteral("SELECT 合同状态 FROM 合同信息 WHERE 合同编号 = 'HT-S'"));
    QVERIFY(state.exec() && state.next());
    QCOMPARE(state.text(0), QStringLiteral("审批中"));
    QCOMPARE(ended_, 0);
    VERIFY_PROMPTS(p);
  }

  void cancellingTheSwitchEndsTheProgram_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("Esc") << true;
  }
  void cancellingTheSwitchEndsTheProgram() {
    QFETCH(bool, escape);
    ScriptedPrompt p;
    MainWindow* w = startAlone();
    QVERIFY(w);
    // ending the program closes the dialog; here the test does it
    AppControl::setEndHandler([this] {
      ++ended_;
      // Without this the dialog's loop would go on and trigger() would not return.
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    whenLoginAppears([escape](FrmLogin* login) {
      if (escape)
        QTest::keyClick(login, Qt::Key_Escape);
      else
        login->cmdCancel->click();
    });
    w->entry("注销")->trigger();
    // Exactly one call: closing the dialog from the handler must not end the program a second
    // time.
    QCOMPARE(ended_, 1);
    VERIFY_PROMPTS(p);
  }
};

PACTORA_TEST(LogoutTest)
#include "logout_test.moc"
