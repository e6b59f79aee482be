/*
 * Starts the test binary again as a child and steers it over its standard streams. run() polls the
 * child's output until the marker line of reached() appears, does the parent's part, and writes
 * the newline that reached() blocks on. The parent prepares the database and settings beforehand
 * with seedLogin() and writeSettings(); the child then uses logIn() and endProgram() to go through
 * a session of the program.
 */
#include "support/second_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "common/forms.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "support/test_db.h"

namespace SecondProcess {
namespace {
constexpr char kReached[] = "second process: reached";
constexpr int kBoundMs = 120000;  // a start, a login and a save on a busy machine, many times over
constexpr qsizetype kTail = 2000;

// The end of a failed child's output, on this process's error output: a test's own message would
// be cut short.
QString failure(const QString& why, const QByteArray& out) {
  const QByteArray end = out.size() > kTail ? out.right(kTail) : out;
  std::fprintf(stderr, "--- the end of the second process's output ---\n%s\n--- end ---\n", end.constData());
  return why;
}
}  // namespace

QString run(const QString& childClass, const QString& function, const QStringList& env,
            const std::function<void()>& atReached) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const QString& pair : env) {
    // Split at the first "=" only: "A=b=c" sets A to "b=c".
    const qsizetype at = pair.indexOf(QLatin1Char('='));
    e.insert(pair.left(at), pair.mid(at + 1));
  }
  QProcess child;
  child.setProcessEnvironment(e);
  // One stream for both outputs: the marker is found in it, and a failure prints errors in their
  // place among the rest.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-child"), childClass, function});
  if (!child.waitForStarted(kBoundMs))
    return QStringLiteral("the second process did not start: ") + child.errorString();
  QByteArray out;
  bool answered = false;
  const QDeadlineTimer deadline(kBoundMs);
  bool finished = false;
  while (!finished && !deadline.hasExpired()) {
    // A short wait, so that the marker is noticed within about 100 ms while the child still runs.
    // The whole of `out` is searched, since the marker may arrive split over two reads.
    finished = child.waitForFinished(100);
    out += child.readAll();
    if (!answered && out.contains(kReached)) {
      // Answered once: a child that called reached() a second time would block until the deadline
      // ends it.
      answered = true;
      if (atReached) atReached();
      child.write("\n");
      child.waitForBytesWritten(kBoundMs);
    }
  }
  if (!finished) {
    child.kill();
    child.waitForFinished(kBoundMs);
    out += child.readAll();
    return failure(
        QStringLiteral("%1 %2 still running after %3 s, ended").arg(childClass, function).arg(kBoundMs / 1000), out);
  }
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    return failure(QStringLiteral("%1 %2 failed (exit %3)")
                       .arg(childClass, function)
                       .arg(child.exitStatus() == QProcess::NormalExit ? QString::number(child.exitCode())
                                                                       : QStringLiteral("crash")),
                   out);
  return QString();
}

bool reached() {
  // The newline in front gives the marker a line of its own after unfinished output. The flush is
  // needed because stdout to a pipe is buffered, and the parent would wait for text still held
  // here.
  std::printf("\n%s\n", kReached);
  std::fflush(stdout);
  char line[8];
  // False when the input ends without a line, as when the parent is gone.
  return std::fgets(line, sizeof line, stdin) != nullptr;
}

void seedLogin(const QString& user, const QString& dept, const QString& deptName, const QString& post,
               const QString& postName) {
  using TestDb::run;
  if (TestDb::count("SELECT COUNT(*) FROM 职能部门new WHERE 职能部门编号 = ?", {dept}) == 0)
    run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)", {dept, deptName});
  // The category must exist before the department points at it: a department without a code gets
  // the row 'LC' here and the code itself in the next statement; one with a code of its own gets a
  // row for that code if there is none.
  run("INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) SELECT DISTINCT COALESCE(d.职能部门类别代号, 'LC'), "
      "'职能类' FROM 职能部门new d WHERE d.职能部门编号 = ? AND NOT EXISTS (SELECT 1 FROM 职能部门类别 c "
      "WHERE c.部门类别代号 = COALESCE(d.职能部门类别代号, 'LC'))",
      {dept});
  run("UPDATE 职能部门new SET 职能部门类别代号 = 'LC' WHERE 职能部门编号 = ? AND 职能部门类别代号 IS NULL", {dept});
  run("INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('LP', '管理岗')");
  if (TestDb::count("SELECT COUNT(*) FROM 岗位信息new WHERE 岗位代号 = ?", {post}) == 0)
    run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号) VALUES (?, ?, ?)", {post, postName, dept});
  run("UPDATE 岗位信息new SET 岗位类别代号 = 'LP' WHERE 岗位代号 = ? AND 岗位类别代号 IS NULL", {post});
  if (TestDb::count("SELECT COUNT(*) FROM 员工档案 WHERE 工号 = ?", {user}) == 0)
    run("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, '测试员')", {user});
  // Apart from the insert, so that an employee already in the database gets the password too.
  run("UPDATE 员工档案 SET 帐号密码 = 'pw' WHERE 工号 = ?", {user});
  run("INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位) VALUES (?, ?, 1)", {user, post});
}

void writeSettings(const QString& server) {
  TestDb::writeSettings();
  // Must follow TestDb::writeSettings(), which writes the same key.
  if (!server.isEmpty()) SettingsStore::write(QStringLiteral("DBConfig"), QStringLiteral("Svr"), server);
}

MainWindow* logIn(const QString& user) {
  auto* login = new FrmLogin;
  login->setAttribute(Qt::WA_DeleteOnClose);
  if (!login->load(QString())) return mainWindow();
  login->show();
  login->TxtUser->setText(user);
  login->txtPassword->setText(QStringLiteral("pw"));
  QTest::mouseClick(login->cmdOK, Qt::LeftButton);
  MainWindow* main = mainWindow();
  // The main window counts as up only once it is active; a login that failed leaves none to wait
  // for.
  return main && QTest::qWaitForWindowActive(main) ? main : nullptr;
}

void endProgram() {
  // Takes away a handler set in place of the real ending.
  AppControl::setEndHandler({});
  AppControl::endProgram();
  // No event loop need run after this, so objects waiting for deleteLater() are destroyed here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace SecondProcess
