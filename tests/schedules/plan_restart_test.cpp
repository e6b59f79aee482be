#include <QPushButton>
#include <QTest>

#include "common/flex_grid.h"
#include "db/lost_save.h"
#include "plan_window_fixture.h"
#include "schedules/performance_plan_window.h"
#include "schedules/register.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/second_process.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace PlanWindowFixture;

namespace {

bool storedByTheFirstRun() { return qEnvironmentVariableIntValue("PACTORA_RESTART_STORED") != 0; }
const QStringList kOnce{QStringLiteral("承接查验|资料移交|2024-03-05")};

}  // namespace

// One run of the program, in a process of its own: logs in and adds the node 承接查验 to the
// performance plan of HT-001 (合同履行计划 新增).
class PlanNextProcess : public QObject {
  Q_OBJECT

  static frm合同履行计划* filled(int rows) {
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    if (w->MSFlexGrid1->Rows() != rows) return nullptr;
    if (!w->addMode()) w->Command3->click();  // 新增
    fill(w, "承接查验", "资料移交", "2024/3/5");
    return w;
  }

 private slots:
  void initTestCase() {
    registerScheduleWindows();
    UnknownCommit::shortenTheWait();
  }

  // The run whose node's answer is lost; the parent arms the loss just before the press. The
  // program then ends with the node still unknown.
  void pressUntilUnknown() {
    ScriptedPrompt p;
    QVERIFY(SecondProcess::logIn(QStringLiteral("E001")));
    VERIFY_PROMPTS(p);
    frm合同履行计划* w = filled(1);
    QVERIFY(w);
    p.expect(db::unknownAfterLossMessage(milestoneWhat(), milestoneCheck()));
    QVERIFY(SecondProcess::reached());
    w->Command1->click();
    VERIFY_PROMPTS(p);
    p.expect(db::unknownOnCloseMessage(milestoneWhat(), milestoneCheck()));
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }

  // The next run: the login says what it found, and the same node added again is stored nothing
  // more (the stored node listed) or stored once.
  void pressAgain() {
    const bool stored = storedByTheFirstRun();
    ScriptedPrompt p;
    p.expect(UnknownCommit::foundAtLogin(UnknownCommit::named(milestoneWhat(), kNo, QStringLiteral("物业服务合同")),
                                         stored));
    QVERIFY(SecondProcess::logIn(QStringLiteral("E001")));
    VERIFY_PROMPTS(p);
    frm合同履行计划* w = filled(stored ? 2 : 1);
    QVERIFY(w);
    if (stored)
      p.expect(db::storedEarlierMessage(UnknownCommit::named(milestoneWhat(), kNo, QStringLiteral("物业服务合同"))));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->MSFlexGrid1->Rows(), 2);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, MilestoneCol::阶段), QStringLiteral("承接查验"));
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }
};

// A node whose answer was lost, then the program ended and started again as a new process on the
// same desk and database: the next run's 确定 of the same node stores nothing more when the first
// run stored it, and stores it once when it did not.
class PlanRestartTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;

 private slots:
  void init() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QVERIFY(TestDb::fresh());
    // the program folder both runs share
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    SecondProcess::seedLogin(QStringLiteral("E001"), QStringLiteral("D01"), QStringLiteral("总部"),
                             QStringLiteral("P01"), QStringLiteral("经理"));
  }
  void cleanup() {
    qunsetenv("PACTORA_HOME");
    home_.reset();
    TestDb::clearSettings();
  }

  void nextProcess_data() { UnknownCommit::addWays(); }
  void nextProcess() {
    QFETCH(int, way);
    QFETCH(bool, stored);
    // the proxy lives here: the held session commits after the first run has ended
    UnknownCommit unknown{UnknownCommit::Way(way), 2500, UnknownCommit::Of::AnotherProcess};
    QVERIFY(unknown.ready());
    SecondProcess::writeSettings(unknown.address());
    const QStringList env = {QStringLiteral("PACTORA_RESTART_STORED=%1").arg(int(stored))};
    const QString child = QStringLiteral("PlanNextProcess");
    QString failed =
        SecondProcess::run(child, QStringLiteral("pressUntilUnknown"), env, [&unknown] { unknown.armNextCommit(); });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(unknown.fired(), 1);
    unknown.waitUntilKnowable();
    QCOMPARE(storedNodes(), stored ? kOnce : QStringList());

    failed = SecondProcess::run(child, QStringLiteral("pressAgain"), env);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(storedNodes(), kOnce);
  }
};

PACTORA_TEST(PlanRestartTest)
PACTORA_TEST_CHILD(PlanNextProcess)
#include "plan_restart_test.moc"
