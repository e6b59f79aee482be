/*
 * Runs the change and the delete of a plan node into a row lock held by a second connection, with
 * the window closed during the wait. The data rows pair both actions with the ways of closing that
 * CloseInWait names. Its callback rolls the holder back, which frees the row and lets the press go
 * on, and the table then shows what was written.
 */
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include "common/flex_grid.h"
#include "db/connection.h"
#include "db/lock_wait.h"
#include "schedules/performance_plan_window.h"
#include "schedules/register.h"
#include "support/close_in_wait.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"
#include "fixtures.h"
#include "plan_window_fixture.h"

using namespace fx;
using namespace PlanWindowFixture;

// The milestone window closed by code while the change or the delete of a node waits for another
// desk's lock on it: the node is written once, and the window goes only after the press.
class MilestoneCloseInWaitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerScheduleWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as("E001", "D01", "P01", "总部", "经理");
  }
  void cleanup() {
    // Puts the wait back, since the test raises it to 8000.
    db::setLockWait(5000);
    TestWindows::closeAll();
    TestLogin::clear();
  }

  void closedWhileTheNodeWaits_data() {
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("by");
    for (const char* road : {"node change", "node delete"})
      for (const QString& by : CloseInWait::names())
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(road, by))) << road << by;
  }
  void closedWhileTheNodeWaits() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, road);
    QFETCH(QString, by);
    for (const char* stage : {"一", "二"})
      run(QStringLiteral("INSERT INTO 合同履行计划表 (合同编号, 阶段, 时间节点) VALUES (?, ?, ?)"),
          {kNo, QString::fromUtf8(stage), date({2024, 1, 1})});
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    // If the test stops halfway, the server ends the idle holder after 15 seconds and its lock
    // goes too.
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(hold.exec(QStringLiteral("SET client_min_messages = error")));
    QVERIFY(other.transaction());
    // The update sets the stage to itself: no data changes, but node 二 stays locked until the
    // transaction ends.
    QVERIFY(hold.exec(QStringLiteral("UPDATE 合同履行计划表 SET 阶段 = 阶段 WHERE 阶段 = '二'")));
    QVERIFY(TestWindows::showMain());
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    clickCell(w->MSFlexGrid1, 2);
    QCOMPARE(w->Text1->text(), QStringLiteral("二"));
    QPushButton* press = w->Command1;
    if (road == "node delete") {
      p.expect("是否确认删除二信息？", Prompt::Answer::Yes);
      press = w->Command4;
    } else {
      type(w->Text1, "二（复验）");
    }
    // The press may wait 8 seconds, well inside the holder's 15.
    db::setLockWait(8000);
    {
      CloseInWait close(CloseInWait::byName(by), w, [&other] { other.rollback(); });
      press->click();
      QVERIFY(close.askedInWait);
      QVERIFY2(close.finish(), "the window went inside the wait, or stayed after it");
      QCOMPARE(close.ends, by == "queued close" ? 0 : 1);
    }
    other.rollback();
    VERIFY_PROMPTS(p);
    // Node 一 was never locked and must be unchanged on both roads.
    QCOMPARE(storedNodes(), road == "node delete" ? QStringList{"一|null|2024-01-01"}
                                                  : QStringList({"一|null|2024-01-01", "二（复验）|null|2024-01-01"}));
  }
};

PACTORA_TEST(MilestoneCloseInWaitTest)
#include "milestone_close_in_wait_test.moc"
