/*
 * Drives the login dialog against a small seeded organisation, with scripted prompts standing in
 * for the message boxes. A login enters either through the two text boxes and the OK button or
 * through a launch line passed to load(); both end in the ten values of LoginContext and, outside
 * switch mode, in a visible main window. The tests therefore check the same outcomes after each
 * attempt: which box appeared, what the context holds, whether a main window exists and whether
 * the program was asked to end. Settings, context and database are shared state, so init() resets
 * them before each test and each data row.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QTest>

#include "common/forms.h"
#include "db/connection.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/login_context.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using TestDb::run;

// A small organisation: two departments, three posts, four employees.
void seedOrganisation() {
  // The rows refer to one another by code, and a login's ten values are read along that chain.
  // Post 0101 belongs to department 01, which has category C1, while the post itself has category
  // P1. A change to a name here also changes the expected lists and launch lines in the tests
  // below.
  const QStringList sql = {
      "INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('C1', '职能类')",
      "INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('P1', '管理岗')",
      "INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES ('01', '财务部', 'C1')",
      "INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES ('02', '工程部', 'C1')",
      "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('0101', '会计', '01', 'P1')",
      "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('0102', '出纳', '01', 'P1')",
      "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('0201', '工程师', '02', 'P1')",
      // 7001: two current posts (one main, one with the flag Null) and one that ended
      "INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('7001', '王芳', 'pw1')",
      "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES ('7001', '0101', 1)",
      "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES ('7001', '0201', NULL)",
      "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('7001', '0102', 0, '2020-01-01')",
      // 7002: one post
      "INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('7002', '李强', 'pw2')",
      "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES ('7002', '0102', 1)",
      // 7003: has left
      "INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期) VALUES ('7003', '赵敏', 'pw3', '2024-06-30')",
      "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES ('7003', '0201', 1)",
      // 7004: no post at all
      "INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('7004', '孙丽', 'pw4')",
  };
  // A failed insert aborts the whole run. A QVERIFY in this free function would only return from
  // it, and the test would go on with half an organisation.
  for (const QString& s : sql) {
    db::DbError e;
    if (!db::exec(s, {}, &e)) qFatal("seed: %s: %s", qPrintable(s), qPrintable(e.description));
  }
}

}  // namespace

// ended_ counts the calls of the end handler. The handler replaces the real end of the program, so
// a test can expect 1 and still go on to look at the dialog.
class LoginTest : public QObject {
  Q_OBJECT
  int ended_ = 0;

  // Opens the dialog as a start without a launch line does, which is what the empty string means
  // to load(). Qt deletes the window once it is closed, so callers neither delete it nor use the
  // pointer after a login that closes it.
  FrmLogin* dialog() {
    auto* w = new FrmLogin;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->load(QString());
    w->show();
    return w;
  }
  // Clicks the real button, so the whole login has run by the time this returns, and the expected
  // prompts must be scripted before the call. Both boxes are overwritten, so it can be called
  // again on a dialog that stayed open after a refusal.
  void confirm(FrmLogin* w, const QString& user, const QString& password) {
    w->TxtUser->setText(user);
    w->txtPassword->setText(password);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
  }

 private slots:
  // The settings are cleared before the usual ones are written, because the super-user tests count
  // on a name or hash stored by an earlier test being gone. The context is emptied as well, since
  // it outlives the dialog that filled it.
  void init() {
    QVERIFY(TestDb::fresh());
    seedOrganisation();
    TestDb::clearSettings();
    TestDb::writeSettings();
    LoginContext().clearTen();
    ended_ = 0;
    AppControl::setEndHandler([this] { ++ended_; });
  }
  // Closes the main window and the dialogs that a test left open, so that the next test can expect
  // mainWindow() to be null. The handler captures this object and is replaced before the object
  // can go away.
  void cleanup() {
    Forms::closeAll();
    AppControl::setEndHandler({});
  }

  void emptyNameOrPasswordAsksFirst() {
    ScriptedPrompt p;
    p.expect("用户名不能为空!").expect("密码不能为空!");
    FrmLogin* w = dialog();
    // The name is checked first: with the password filled in, only the message about the name
    // appears. The second call leaves the password empty and gets the other message.
    confirm(w, "", "x");
    confirm(w, " ", "");  // a name of blanks is not empty: the password is asked for
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    w->close();
  }

  void twoPostsAreListedAndDoubleClickTakesOne() {
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    confirm(w, "7001", "pw1");
    VERIFY_PROMPTS(p);
    QVERIFY(w->List1->isVisibleTo(w));
    QVERIFY(w->Label2->isVisibleTo(w));
    QStringList items;
    for (int i = 0; i < w->List1->count(); ++i) items << w->List1->item(i)->text();
    // The test does not fix the order of the list, so the texts are sorted before the comparison,
    // and the row to pick is searched for by its text further down.
    items.sort();
    // the ended post is not offered; a Null main-post flag reads as part-time
    QCOMPARE(items, QStringList({"工程部 工程师(兼职)", "财务部 会计(主要)"}));
    // The password has been accepted here, but with two current posts the login is complete only
    // when one of them is taken.
    QVERIFY(mainWindow() == nullptr);

    int row = w->List1->item(0)->text().startsWith("财务部") ? 0 : 1;
    w->List1->setCurrentRow(row);
    w->List1_DblClick();
    // The values come in pairs of code and name: employee, department, post, department category,
    // post category. The launch lines in commandLine_data use the same order.
    QCOMPARE(LoginContext().ten(),
             QStringList({"7001", "王芳", "01", "财务部", "0101", "会计", "C1", "职能类", "P1", "管理岗"}));
    QVERIFY(mainWindow() && mainWindow()->isVisible());
    QCOMPARE(mainWindow()->windowTitle(), QString("Pactora"));
  }

  void onePostIsTakenAtOnce() {
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    // The dialog may delete itself during the login. The guarded pointer turns null in that case,
    // so the last check accepts a deleted dialog as well as a hidden one.
    QPointer<FrmLogin> guard(w);
    confirm(w, "7002", "pw2");
    VERIFY_PROMPTS(p);
    QCOMPARE(LoginContext().UserCode, QString("7002"));
    QCOMPARE(LoginContext().PostCode, QString("0102"));
    QVERIFY(mainWindow() && mainWindow()->isVisible());
    QVERIFY(guard.isNull() || !guard->isVisible());
  }

  void refusals_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "7002"
                                    << "nope"
                                    << "用户名或密码不正确,请重新输入!";
    QTest::newRow("unknown user") << "9999"
                                  << "pw2"
                                  << "用户名或密码不正确,请重新输入!";
    QTest::newRow("password case") << "7002"
                                   << "PW2"
                                   << "用户名或密码不正确,请重新输入!";
    // The password is right and the post 0201 has no end date, so the leaving date on the
    // employee's row is what refuses this login.
    QTest::newRow("has left") << "7003"
                              << "pw3"
                              << "对不起，您没有岗位，请选择系统管理员";
    QTest::newRow("no post") << "7004"
                             << "pw4"
                             << "对不起，您没有岗位，请选择系统管理员";
    // Spliced into a statement, this name would turn the condition into one that holds for other
    // rows. The refusal shows that it is compared as plain text.
    QTest::newRow("quote in name") << "7002' OR '1'='1"
                                   << "pw2"
                                   << "用户名或密码不正确,请重新输入!";
  }
  void refusals() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Fills the context with ten dummy values, so that the empty list expected afterwards proves
    // that the attempt cleared them and not merely that nothing was set.
    LoginContext().setTen({"x", "y", "z", "a", "b", "c", "d", "e", "f", "g"});
    ScriptedPrompt p;
    p.expect(message);
    FrmLogin* w = dialog();
    confirm(w, user, password);
    VERIFY_PROMPTS(p);
    // a failed attempt leaves no login behind, and the dialog stays
    QCOMPARE(LoginContext().ten(), QStringList(10, QString()));
    QVERIFY(w->isVisible());
    QVERIFY(mainWindow() == nullptr);
    w->close();
  }

  void passwordBlanksAreTrimmedForEmployees() {
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    confirm(w, "7002", "  pw2 ");
    VERIFY_PROMPTS(p);
    QCOMPARE(LoginContext().UserCode, QString("7002"));
  }

  // In contrast to an employee's password, the super-user's is not trimmed: the hash is made from
  // "Secret 1", and "Secret 1 " with a trailing blank is refused, as is the lower-case form.
  void superUserPasswordMustMatchExactly() {
    SettingsStore::write("SuperUser", "Name", "admin");
    SettingsStore::write("SuperUser", "PasswordHash", PasswordHash::make("Secret 1"));
    {
      // The block ends the first script before the next one starts, so the successful attempt
      // below runs against a script that expects no box.
      ScriptedPrompt p;
      p.expect("用户名或密码不正确,请重新输入!").expect("用户名或密码不正确,请重新输入!");
      FrmLogin* w = dialog();
      confirm(w, "admin", "Secret 1 ");
      confirm(w, "admin", "secret 1");
      VERIFY_PROMPTS(p);
      QVERIFY(LoginContext().UserCode.isEmpty());
      w->close();
    }
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    confirm(w, "admin", "Secret 1");
    VERIFY_PROMPTS(p);
    QVERIFY(LoginContext().isSuperUser());
    // A super-user has no employee, department or post. Only the first value, the code, is filled,
    // and the nine after it stay empty.
    QCOMPARE(LoginContext().ten().mid(1), QStringList(9, QString()));
    QVERIFY(mainWindow() && mainWindow()->isVisible());
  }

  // Without both halves of the super-user setting nobody logs in as the super-user, and the
  // same attempt does log in once the setting is complete.
  void noSuperUserWithoutSetting_data() {
    QTest::addColumn<QString>("name");    // SuperUser/Name, empty: not set
    QTest::addColumn<QString>("hashOf");  // the password whose hash is SuperUser/PasswordHash, empty: not set
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("no setting, the demo's login") << ""
                                                  << ""
                                                  << "admin"
                                                  << "Admin2011";
    QTest::newRow("no setting, the internal code as name") << ""
                                                           << ""
                                                           << "超级用户"
                                                           << "x";
    QTest::newRow("name without hash") << "admin"
                                       << ""
                                       << "admin"
                                       << "x";
    // The password typed here matches the stored hash and the name is the internal code, yet the
    // login is refused: a hash alone does not make that code a valid name.
    QTest::newRow("hash without name") << ""
                                       << "Secret 1"
                                       << "超级用户"
                                       << "Secret 1";
  }
  void noSuperUserWithoutSetting() {
    QFETCH(QString, name);
    QFETCH(QString, hashOf);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // An empty column means that the key is not written at all, which differs from storing an
    // empty value.
    if (!name.isEmpty()) SettingsStore::write("SuperUser", "Name", name);
    if (!hashOf.isEmpty()) SettingsStore::write("SuperUser", "PasswordHash", PasswordHash::make(hashOf));
    {
      ScriptedPrompt p;
      p.expect("用户名或密码不正确,请重新输入!");
      FrmLogin* w = dialog();
      confirm(w, user, password);
      VERIFY_PROMPTS(p);
      QVERIFY(!LoginContext().isSuperUser());
      QVERIFY(mainWindow() == nullptr);
      w->close();
    }
    SettingsStore::write("SuperUser", "Name", user);
    SettingsStore::write("SuperUser", "PasswordHash", PasswordHash::make(password));
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    confirm(w, user, password);
    VERIFY_PROMPTS(p);
    QVERIFY(LoginContext().isSuperUser());
  }

  // An employee row whose code is the super-user's own (entered in the suite by mistake or on
  // purpose) gives no login through the dialog, as it gives none through the launcher: the
  // program would take it for the super-user.
  void employeeWithTheSuperUserCodeIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("as stored") << "超级用户";
    // The blanks check that trimming the typed name does not lead around the refusal.
    QTest::newRow("blanks around") << " 超级用户  ";
  }
  void employeeWithTheSuperUserCodeIsRefused() {
    QFETCH(QString, typed);
    // The intruder is a complete employee with a password and a current post, so nothing but the
    // code itself can be the reason for the refusal.
    run("INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('超级用户', '冒名', 'pw9')");
    run("INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES ('超级用户', '0201', 1)");
    ScriptedPrompt p;
    p.expect("用户名或密码不正确,请重新输入!");
    FrmLogin* w = dialog();
    confirm(w, typed, "pw9");
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    QVERIFY(LoginContext().UserCode.isEmpty());
    QVERIFY(!LoginContext().isSuperUser());
    QVERIFY(mainWindow() == nullptr);
    QVERIFY(w->isVisible());
  }

  void switchModeClosesWithoutMainWindow() {
    ScriptedPrompt p;
    // Built by hand and not with dialog(): the tag is set before load(), and the window must
    // outlive its closing because result() is read afterwards. That is why it has no
    // delete-on-close attribute and the test deletes it.
    auto* w = new FrmLogin;
    w->setTag("切换");
    w->load(QString());
    w->show();
    confirm(w, "7002", "pw2");
    VERIFY_PROMPTS(p);
    QCOMPARE(LoginContext().UserCode, QString("7002"));
    QVERIFY(mainWindow() == nullptr);
    QCOMPARE(w->result(), int(QDialog::Accepted));
    delete w;
  }

  void connectionFailureAtConfirmEndsTheProgram() {
    // Removes the settings that init() wrote, so the connection has nothing to go by. Name and
    // password are those of a valid login, which leaves the connection as the only cause of
    // failure.
    TestDb::clearSettings();
    ScriptedPrompt p;
    p.expect("数据库连接失败!");
    FrmLogin* w = dialog();
    confirm(w, "7002", "pw2");
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QString("连接提示"));
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    QCOMPARE(ended_, 1);
    // with no settings the string still has its six items, empty where the values are
    QCOMPARE(db::ConnString().text(), QString("Provider=SQLOLEDB.1;Password=;Persist Security Info=False;User ID=;"
                                              "Initial Catalog='';Data Source=''"));
    w->close();
  }

  void cancelEndsTheProgram() {
    FrmLogin* w = dialog();
    QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    QCOMPARE(ended_, 1);
    w->close();
  }

  // Enter on a focused button presses that button, not the default 确定.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<bool>("onCancel");
    QTest::newRow("取消") << true;
    QTest::newRow("确定") << false;
  }
  void enterPressesTheFocusedButton() {
    QFETCH(bool, onCancel);
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    // Qt reports a focus widget only within the active window. Without this call setFocus() would
    // not show in QApplication::focusWidget(), and the check before the key press would fail.
    QApplication::setActiveWindow(w);
    w->TxtUser->setText("7002");
    w->txtPassword->setText("pw2");
    QPushButton* b = onCancel ? w->cmdCancel : w->cmdOK;
    b->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b));
    QTest::keyClick(b, Qt::Key_Return);
    VERIFY_PROMPTS(p);
    QCOMPARE(ended_, onCancel ? 1 : 0);
    QCOMPARE(mainWindow() != nullptr, !onCancel);
    // After 确定 the login has closed the dialog and the pointer may be stale, so only the cancelled
    // dialog is closed here.
    if (onCancel) w->close();
  }

  void enterMovesToTheNextField() {
    FrmLogin* w = dialog();
    QApplication::setActiveWindow(w);
    w->TxtUser->setFocus();
    QTest::keyClick(w->TxtUser, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->txtPassword));
    // Enter moves the focus without putting anything into the box.
    QVERIFY(w->TxtUser->text().isEmpty());
    w->close();
  }

  void versionText() {
    FrmLogin* w = dialog();
    QCOMPARE(w->Label1->text(), QString("V1.0版"));
    w->close();
  }

  // Each refused row departs from a valid line in one respect, so a row that starts to pass points
  // to the check that was lost. The names count as much as the codes: a line with correct codes
  // and one changed name is refused.
  void commandLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("launched");
    const QString good = "7001,王芳,01,财务部,0101,会计,C1,职能类,P1,管理岗";
    QTest::newRow("ten values of a current post") << good << true;
    QTest::newRow("the other current post") << "7001,王芳,02,工程部,0201,工程师,C1,职能类,P1,管理岗" << true;
    QTest::newRow("eleven values") << good + ",extra" << false;
    // Splitting at commas keeps empty parts, so a trailing comma makes eleven values out of ten.
    QTest::newRow("ten and an empty eleventh") << good + "," << false;
    QTest::newRow("nine values") << "7001,王芳,01,财务部,0101,会计,C1,职能类,P1" << false;
    QTest::newRow("forged employee name") << "7001,王某,01,财务部,0101,会计,C1,职能类,P1,管理岗" << false;
    QTest::newRow("forged department name") << "7001,王芳,01,总经办,0101,会计,C1,职能类,P1,管理岗" << false;
    QTest::newRow("forged post name") << "7001,王芳,01,财务部,0101,总经理,C1,职能类,P1,管理岗" << false;
    QTest::newRow("forged category names") << "7001,王芳,01,财务部,0101,会计,C1,职能,P1,管理" << false;
    QTest::newRow("value with a blank") << "7001,王芳 ,01,财务部,0101,会计,C1,职能类,P1,管理岗" << false;
    // 7001 did hold post 0102, but that row ended on 2020-01-01; a post that has ended counts as
    // not held.
    QTest::newRow("post not held") << "7001,王芳,01,财务部,0102,出纳,C1,职能类,P1,管理岗" << false;
    // Department 02 and post 0101 both exist and 7001 works in both departments, but 0101 belongs
    // to 01. The pair has to fit together, not just each code by itself.
    QTest::newRow("post in another department") << "7001,王芳,02,工程部,0101,会计,C1,职能类,P1,管理岗" << false;
    // The line agrees with the seeded rows throughout; only the leaving date of 7003 speaks
    // against it.
    QTest::newRow("employee has left") << "7003,赵敏,02,工程部,0201,工程师,C1,职能类,P1,管理岗" << false;
    QTest::newRow("unknown employee") << "9999,某人,01,财务部,0101,会计,C1,职能类,P1,管理岗" << false;
    QTest::newRow("super-user") << "超级用户,,,,,,,,," << false;
  }
  void commandLine() {
    QFETCH(QString, line);
    QFETCH(bool, launched);
    ScriptedPrompt p;
    auto* w = new FrmLogin;
    w->setAttribute(Qt::WA_DeleteOnClose);
    // load() returns true when the dialog is to be shown and false when the launch line has
    // already completed the login, hence the negation in the comparison below.
    const bool dialogShown = w->load(line);
    VERIFY_PROMPTS(p);
    QCOMPARE(!dialogShown, launched);
    QCOMPARE(mainWindow() != nullptr, launched);
    // only a launch that checks out counts as one: logout and 其它模块 go by it
    QCOMPARE(LaunchCommandLine(), launched ? line : QString());
    if (launched) {
      QCOMPARE(LoginContext().ten(), line.split(','));
    } else {
      QCOMPARE(LoginContext().ten(), QStringList(10, QString()));
      w->close();
    }
  }

  void failingLaunchCheckShowsTheErrorAndTheDialog() {
    // The line given below is a valid one, but with this table gone the check itself cannot run.
    // That must count as not verified: the error is shown, and the user is left with the ordinary
    // dialog.
    run("DROP TABLE 岗位类别");
    ScriptedPrompt p;
    p.expectContaining("错误号：");
    auto* w = new FrmLogin;
    QVERIFY(w->load("7001,王芳,01,财务部,0101,会计,C1,职能类,P1,管理岗"));
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QString("提示"));
    QVERIFY(LaunchCommandLine().isEmpty());
    QVERIFY(mainWindow() == nullptr);
    QCOMPARE(w->Label1->text(), QString("V1.0版"));
    delete w;
  }

  void commandLineWithFailedConnectionShowsTheDialog() {
    TestDb::clearSettings();
    ScriptedPrompt p;
    p.expect("数据库连接失败!");
    auto* w = new FrmLogin;
    // The same line launches in commandLine(), so the missing settings alone hold it back here.
    // The result true means that the user still gets the dialog.
    QVERIFY(w->load("7001,王芳,01,财务部,0101,会计,C1,职能类,P1,管理岗"));
    VERIFY_PROMPTS(p);
    QVERIFY(LaunchCommandLine().isEmpty());  // not verified: no launcher to go back to
    QVERIFY(mainWindow() == nullptr);
    delete w;
  }

  void launchArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    const QString good = "7001,王芳,01,财务部,0101,会计,C1,职能类,P1,管理岗";
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("the launcher's one") << QStringList{good} << good;
    // A second argument voids the first, even though that one is a complete line by itself.
    QTest::newRow("extra arguments") << QStringList{good, "x"} << "";
    // The pieces are not joined again; a line that arrives split counts as no launch line.
    QTest::newRow("split at blanks") << QStringList{"7001,王芳,01,财务", "部,0101,会计,C1,职能类,P1,管理岗"} << "";
  }
  void launchArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QCOMPARE(FrmLogin::launchArgument(arguments), line);
  }

  void keyboardOnlyLogin() {
    ScriptedPrompt p;
    FrmLogin* w = dialog();
    QApplication::setActiveWindow(w);
    w->TxtUser->setFocus();
    // The keys are sent to a named widget whatever has the focus. The focus check between the two
    // boxes is what shows that a user typing on would reach the password.
    QTest::keyClicks(w->TxtUser, "7002");
    QTest::keyClick(w->TxtUser, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->txtPassword));
    QVERIFY(mainWindow() == nullptr);  // Enter in the user box only moves on
    QTest::keyClicks(w->txtPassword, "pw2");
    QTest::keyClick(w->txtPassword, Qt::Key_Return);  // logs in at once
    VERIFY_PROMPTS(p);
    QCOMPARE(LoginContext().UserCode, QString("7002"));
    QVERIFY(mainWindow() && mainWindow()->isVisible());
  }

  void companyTitleFollowsTheSettings() {
    SettingsStore::write("CompanyName", "Name", "甲公司");
    QVERIFY(ConnectDatabase());
    QCOMPARE(LoginContext().CompanyTitle, QString("甲公司"));
    // The second connection in the same process must read the settings again: the new name
    // replaces the one already held in the context, and the English name is added.
    SettingsStore::write("CompanyName", "Name", "乙公司");
    SettingsStore::write("CompanyName", "Name_ENG", "B Ltd");
    QVERIFY(ConnectDatabase());
    QCOMPARE(LoginContext().CompanyTitle, QString("乙公司"));
    QCOMPARE(LoginContext().CompanyTitleEn, QString("B Ltd"));
  }
};

PACTORA_TEST(LoginTest)
#include "login_test.moc"
