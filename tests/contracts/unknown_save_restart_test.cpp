#include <QTest>

#include "common/openers.h"
#include "common/unknown_saves.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/renewal.h"
#include "db/lost_save.h"
#include "support/pg_proxy.h"
#include "support/record_editor_fixture.h"
#include "support/scripted.h"
#include "support/second_process.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "unknown_save_fixture.h"

namespace {

using namespace UnknownSaveFixture;

const QString kNumber = QStringLiteral("CG-00000001");

int contracts() { return TestDb::count(QStringLiteral("SELECT COUNT(*) FROM 合同信息")); }

// What the parent tells the program's runs.
bool supplementRoad() { return qEnvironmentVariableIntValue("PACTORA_RESTART_SUPPLEMENT") != 0; }
qint64 contractInForceId() { return qEnvironmentVariable("PACTORA_RESTART_MAIN").toLongLong(); }
bool storedByTheFirstRun() { return qEnvironmentVariableIntValue("PACTORA_RESTART_STORED") != 0; }

}  // namespace

// One run of the program, in a process of its own: logs in, fills the new contract (automatic
// number) or the supplement of HT-1, and presses 确定.
class UnknownSaveNextProcess : public QObject {
  Q_OBJECT

  FrmContractInfo* filled() const {
    return supplementRoad() ? panelOf(true, contractInForceId()) : newContract(QString());
  }
  static void press(FrmContractInfo* w) { (supplementRoad() ? w->Picture6->Command27 : w->Command2)->click(); }
  static bool held() {
    return UnknownSaves::held(supplementRoad() ? UnknownSaves::Road::Supplement : UnknownSaves::Road::NewContract,
                              supplementRoad() ? QString::number(contractInForceId()) : QString());
  }

 private slots:
  void initTestCase() {
    registerRecordEditorWindow();
    Openers::ContractListRefresh = [] {};
    UnknownCommit::shortenTheWait();
  }

  // The run whose save's answer is lost; the parent arms the loss just before the press. The
  // program then ends with the save still unknown.
  void pressUntilUnknown() {
    ScriptedPrompt p;
    QVERIFY(SecondProcess::logIn(QStringLiteral("E001")));
    VERIFY_PROMPTS(p);
    FrmContractInfo* w = filled();
    p.expect(db::unknownAfterLossMessage(what(kNumber), check(kNumber)));
    QVERIFY(SecondProcess::reached());
    press(w);
    VERIFY_PROMPTS(p);
    QVERIFY(held());
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }

  // The next run: the login says what it found, and the same entries pressed again store nothing
  // more (the stored contract shown) or store once.
  void pressAgain() {
    const bool stored = storedByTheFirstRun();
    ScriptedPrompt p;
    p.expect(UnknownCommit::foundAtLogin(named(kNumber, supplementRoad()), stored));
    QVERIFY(SecondProcess::logIn(QStringLiteral("E001")));
    VERIFY_PROMPTS(p);
    FrmContractInfo* w = filled();
    if (stored) p.expect(db::storedEarlierMessage(named(kNumber, supplementRoad())));
    if (supplementRoad()) p.expect(Renewal::continueMessage());
    press(w);
    VERIFY_PROMPTS(p);
    const ContractRecord c = EditorTest::stored(kNumber);
    QCOMPARE(w->Text1[1]->text(), kNumber);
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(c.id()));
    if (!supplementRoad()) QCOMPARE(w->tag(), QStringLiteral("修改"));
    QVERIFY(!held());
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }
};

// A save whose answer was lost, then the program ended and started again as a new process on the
// same desk and database: the next run's press of the same entries stores nothing more when the
// first run stored, and stores once when it did not.
class UnknownSaveRestartTest : public QObject {
  Q_OBJECT

  RecordEditorFixture::Case case_;

 private slots:
  void init() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QVERIFY(case_.begin());
    seed();
    SecondProcess::seedLogin(QStringLiteral("E001"), QStringLiteral("D01"), QStringLiteral("总部"),
                             QStringLiteral("P01"), QStringLiteral("经理"));
  }
  void cleanup() {
    case_.end();
    TestDb::clearSettings();
  }

  void nextProcess_data() {
    QTest::addColumn<bool>("supplement");
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("stored");
    for (const bool supplement : {false, true})
      for (const auto& w : UnknownCommit::kWays)
        QTest::addRow("%s, %s", supplement ? "supplement" : "new contract", w.name)
            << supplement << int(w.way) << w.stored;
  }
  void nextProcess() {
    QFETCH(bool, supplement);
    QFETCH(int, way);
    QFETCH(bool, stored);
    const qint64 main = supplement ? contractInForce() : 0;
    const int before = contracts();
    // the proxy lives here: the held session commits after the first run has ended
    UnknownCommit unknown{UnknownCommit::Way(way), 2500, UnknownCommit::Of::AnotherProcess};
    QVERIFY(unknown.ready());
    SecondProcess::writeSettings(unknown.address());
    const QStringList env = {QStringLiteral("PACTORA_RESTART_SUPPLEMENT=%1").arg(int(supplement)),
                             QStringLiteral("PACTORA_RESTART_MAIN=%1").arg(main),
                             QStringLiteral("PACTORA_RESTART_STORED=%1").arg(int(stored))};
    const QString child = QStringLiteral("UnknownSaveNextProcess");
    QString failed =
        SecondProcess::run(child, QStringLiteral("pressUntilUnknown"), env, [&unknown] { unknown.armNextCommit(); });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(unknown.fired(), 1);
    unknown.waitUntilKnowable();
    QCOMPARE(contracts(), before + (stored ? 1 : 0));

    failed = SecondProcess::run(child, QStringLiteral("pressAgain"), env);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(contracts(), before + 1);
    QCOMPARE(TestDb::count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ? AND COALESCE(补充, 0) = ?",
                           {kNumber, supplement ? 1 : 0}),
             1);
  }
};

PACTORA_TEST(UnknownSaveRestartTest)
PACTORA_TEST_CHILD(UnknownSaveNextProcess)
#include "unknown_save_restart_test.moc"
