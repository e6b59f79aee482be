#include <QtTest>

#include "db/lost_save.h"
#include "payment_entry_fixture.h"
#include "payments/register.h"
#include "support/pg_proxy.h"
#include "support/second_process.h"
#include "support/test_registry.h"

using namespace PayFixture;

namespace {

int forms() { return count("SELECT COUNT(*) FROM 报销单表"); }
bool storedByTheFirstRun() { return qEnvironmentVariableIntValue("PACTORA_RESTART_STORED") != 0; }

}  // namespace

// One run of the program, in a process of its own: logs in and pays 300.00 of contract G's
// 1000.00 in the payment window.
class PaymentNextProcess : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    registerPaymentWindows();
    PaymentRules::clock = [] { return testNow(); };
    UnknownCommit::shortenTheWait();
  }

  // The run whose form's answer is lost; the parent arms the loss just before the press. The
  // program then ends with the form still unknown, and its window says so as it closes.
  void pressUntilUnknown() {
    ScriptedPrompt p;
    QVERIFY(SecondProcess::logIn(QStringLiteral("1002")));
    VERIFY_PROMPTS(p);
    FrmPaymentEntry* w = openFor300("G");
    p.expect(db::unknownAfterLossMessage("报销单", unknownFormCheck()));
    QVERIFY(SecondProcess::reached());
    w->Command1->click();
    VERIFY_PROMPTS(p);
    p.expect(db::unknownOnCloseMessage("报销单", unknownFormCheck()));
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }

  // The next run: the login says what it found, and the same payment pressed again pays nothing
  // more (the stored form shown) or pays once.
  void pressAgain() {
    const bool stored = storedByTheFirstRun();
    ScriptedPrompt p;
    p.expect(UnknownCommit::foundAtLogin(UnknownCommit::named("报销单", "G", "合同G", "300.00"), stored));
    QVERIFY(SecondProcess::logIn(QStringLiteral("1002")));
    VERIFY_PROMPTS(p);
    FrmPaymentEntry* w = openFor300("G");
    if (stored) p.expect(db::storedEarlierMessage(UnknownCommit::named("报销单", "G", "合同G", "300.00")));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::余额), QStringLiteral("700.00"));
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }
};

// A payment whose answer was lost, then the program ended and started again as a new process on
// the same desk and database: the next run's press pays nothing more when the first run's form
// was stored, and pays once when it was not.
class PaymentRestartTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;

 private slots:
  void init() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QVERIFY(TestDb::fresh());
    fixture();
    // the program folder both runs share
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    SecondProcess::seedLogin(QStringLiteral("1002"), QStringLiteral("0201"), QStringLiteral("绿化养护部"),
                             QStringLiteral("0201B"), QStringLiteral("合同管理员"));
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
    contract("G", "1000.00");
    const qint64 a = instalment("G", QDate(2024, 4, 1), "1000.00");
    // the proxy lives here: the held session commits after the first run has ended
    UnknownCommit unknown{UnknownCommit::Way(way), 2500, UnknownCommit::Of::AnotherProcess};
    QVERIFY(unknown.ready());
    SecondProcess::writeSettings(unknown.address());
    const QStringList env = {QStringLiteral("PACTORA_RESTART_STORED=%1").arg(int(stored))};
    const QString child = QStringLiteral("PaymentNextProcess");
    QString failed =
        SecondProcess::run(child, QStringLiteral("pressUntilUnknown"), env, [&unknown] { unknown.armNextCommit(); });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(unknown.fired(), 1);
    unknown.waitUntilKnowable();
    QCOMPARE(forms(), stored ? 1 : 0);

    failed = SecondProcess::run(child, QStringLiteral("pressAgain"), env);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(forms(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 1);
    QCOMPARE(money(scalar("SELECT SUM(付款金额) FROM 合同付款记录")), QStringLiteral("300.00"));
    QCOMPARE(money(scalar("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?", {a})), QStringLiteral("700.00"));
  }
};

PACTORA_TEST(PaymentRestartTest)
PACTORA_TEST_CHILD(PaymentNextProcess)
#include "payment_restart_test.moc"
