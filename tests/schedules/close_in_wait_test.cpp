/*
 * Runs five button presses on PostgreSQL while a second connection holds a lock that each one
 * needs, and has a helper close the window during that wait. Each data row pairs a press with a
 * way of closing. The test seeds one contract, takes the lock, opens the window and scripts its
 * prompts, and only then clicks. Afterwards it checks the window, the prompts and the stored rows,
 * whose counts show whether the press stored exactly once.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include "common/forms.h"
#include "common/openers.h"
#include "contracts/renewal.h"
#include "db/connection.h"
#include "db/lock_wait.h"
#include "schedules/plan_setup.h"
#include "schedules/register.h"
#include "schedules/termination_window.h"
#include "support/close_in_wait.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"
#include "fixtures.h"

using namespace fx;

namespace {

// The renewal prompt below spells out this number and name in full, so a change here must be made
// there too.
const QString kNo = QStringLiteral("HT-100");
const QString kName = QStringLiteral("电梯维保合同");

}  // namespace

// The termination, the renewal, the plan save and the plan's deletes, each closed by code while its press waits for
// another desk: the press finishes on its window, tells its outcome once and stores once; the
// window goes only after it.
class CloseInWaitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerScheduleWindows(); }

  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as("E007", "D01", "P01", "总部", "经理");
  }

  // QVERIFY leaves a test function early, so the raised lock wait is put back here.
  void cleanup() {
    db::setLockWait(5000);
    TestWindows::closeAll();
    TestLogin::clear();
  }

  void closedWhileThePressWaits_data() {
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("by");
    for (const char* road : {"termination", "renewal", "plan save", "plan row delete", "plan delete"})
      for (const QString& by : CloseInWait::names())
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(road, by))) << road << by;
  }
  void closedWhileThePressWaits() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, road);
    QFETCH(QString, by);
    // The prefix picks both the table to lock and the window to open, so a new road's name
    // matters.
    const bool plan = road.startsWith("plan");
    contract(kNo, {{"合同名称", kName},
                   {"合同类型", "T05"},
                   {"对应部门", "D01"},
                   {"合同状态", "履行中"},
                   {"合同金额", "800.00"},
                   {"合同期限", 6},
                   {"字", "月"},
                   {"合同生效日期", QDate(2023, 4, 1)},
                   {"合同终止日期", QDate(2024, 3, 31)}});
    // Two rows let the final count tell the plan roads apart: saving gives 3, deleting one row 1,
    // deleting the plan 0.
    if (plan)
      for (const char* amount : {"100", "200"})
        run(QStringLiteral("INSERT INTO 合同收款计划表 (合同编号, 收款日期, 收款金额, 余额) VALUES (?, ?, ?, ?)"),
            {kNo, date({2024, 1, 1}), QString::fromUtf8(amount), QString::fromUtf8(amount)});
    const int contracts = scalar("SELECT COUNT(*) FROM 合同信息").toInt();
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    // Set before the transaction starts, because a rollback would undo it. PostgreSQL then ends
    // the session after 15 seconds idle, so a failed run cannot hold its lock for long.
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(hold.exec(QStringLiteral("SET client_min_messages = error")));
    QVERIFY(other.transaction());
    db::DbError locked;
    // The updates set a column to itself: no value changes, but the rows stay locked until the
    // transaction ends.
    if (road == "renewal")
      QVERIFY2(Renewal::lockRenewalsOf(other, kNo, &locked), qPrintable(locked.description));
    else
      QVERIFY(
          hold.exec(plan ? QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 余额 WHERE 合同编号 = '%1'").arg(kNo)
                         : QStringLiteral("UPDATE 合同信息 SET 合同名称 = 合同名称 WHERE 合同编号 = '%1'").arg(kNo)));
    QVERIFY(TestWindows::showMain());
    ScriptedPrompt p;
    QPushButton* press = nullptr;
    QWidget* window = nullptr;
    if (plan) {
      FrmPlanSetup* w =
          FrmPlanSetup::present({kNo, QStringLiteral(" 物业服务 "), QStringLiteral("800.00"),
                                 QStringLiteral("2023/4/1"), QStringLiteral("2024/3/31"), QStringLiteral("收款合同")});
      window = w;
      if (road == "plan save") {
        w->Command2->click();
        w->DTPicker1->setDate({2024, 3, 1});
        w->Text1->setText(QStringLiteral("300"));
        w->Command1->click();
        press = w->Command8;
        p.expect(QStringLiteral("计划保存完成"));
      } else if (road == "plan row delete") {
        w->MSFlexGrid1->setRow(1);
        // Both seeded rows share one date, so the prompt reads the same whichever is listed first.
        p.expect(QStringLiteral("确定要删除") + w->MSFlexGrid1->TextMatrix(1, PlanCol::日期) +
                     QStringLiteral("的收/付款计划吗？"),
                 Prompt::Answer::Yes);
        press = w->Command3;
      } else {
        p.expect(QStringLiteral("确定要删除吗？"), Prompt::Answer::Yes);
        press = w->Command9;
      }
    } else {
      auto* w = Forms::get<frm合同到期处理>();
      w->prepare(Openers::TerminationRequest{kNo, kName});
      w->show();
      w->DTPicker1->setDate({2024, 8, 31});
      if (road == "renewal") {
        w->Check2->click();
        // The doubled 合同 is expected: the name already ends in it and the prompt adds its own.
        p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes);
        p.expect("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来");
        press = w->Command3;
      } else {
        w->Combo1->setCurrentIndex(0);
        p.expect(QStringLiteral("是否确认要中止合同"), Prompt::Answer::Yes);
        press = w->Command1;
      }
      window = w;
    }
    db::setLockWait(8000);
    // click() returns only when the press is done, so the lock has to be released from inside the
    // wait, through this callback.
    CloseInWait close(CloseInWait::byName(by), window, [&other] { other.rollback(); });
    press->click();
    // Without this check a row could pass although the close never met the wait.
    QVERIFY(close.askedInWait);
    QVERIFY2(close.finish(), "the window went inside the wait, or stayed after it");
    QCOMPARE(close.ends, by == "queued close" ? 0 : 1);
    other.rollback();
    VERIFY_PROMPTS(p);
    // Only a renewal adds a contract; storing it twice would give two more.
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息").toInt(), contracts + (road == "renewal" ? 1 : 0));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = ?", {kNo}).toInt(),
             road == "plan save"         ? 3
             : road == "plan row delete" ? 1
                                         : 0);
    QCOMPARE(scalar("SELECT 合同状态 FROM 合同信息 WHERE 合同编号 = ?", {kNo}).toString(),
             road == "termination" ? QStringLiteral("履行完成") : QStringLiteral("履行中"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息 WHERE 对应续约合同编号 = ?", {kNo}).toInt(),
             road == "renewal" ? 1 : 0);
  }
};

// The moc include is needed because the Q_OBJECT class is defined in a .cpp file.
PACTORA_TEST(CloseInWaitTest)
#include "close_in_wait_test.moc"
