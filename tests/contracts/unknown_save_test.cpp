#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/forms.h"
#include "common/openers.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/renewal.h"
#include "contracts/renewal_panel.h"
#include "db/connection.h"
#include "common/unknown_saves.h"
#include "db/lost_save.h"
#include "editor_helpers.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/record_editor_fixture.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"
#include "unknown_save_fixture.h"

namespace {

const QString k新增 = QStringLiteral("新增");
const QString k修改 = QStringLiteral("修改");

using TestDb::run;
using namespace EditorTest;

int contracts() { return TestDb::count(QStringLiteral("SELECT COUNT(*) FROM 合同信息")); }

using UnknownSaveFixture::check;
using UnknownSaveFixture::kLeaveUnknown;
using UnknownSaveFixture::panelOf;
using UnknownSaveFixture::what;

}  // namespace

// A new contract whose commit's outcome stays unknown: the editor says so, keeps it, and settles
// it before it stores a new contract again, so that a second press never stores a second one.
class UnknownSaveTest : public QObject {
  Q_OBJECT

  RecordEditorFixture::Case case_;

  FrmContractInfo* open(const QString& tag) { return RecordEditorFixture::open(tag); }
  FrmContractInfo* newContract(const QString& number) { return UnknownSaveFixture::newContract(number); }

  FrmContractInfo* newFromPanel(bool supplement) { return panelOf(supplement, UnknownSaveFixture::contractInForce()); }

 private slots:
  void initTestCase() { RecordEditorFixture::registerEditor(); }
  void cleanupTestCase() { RecordEditorFixture::unregisterEditor(); }

  void init() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QVERIFY(case_.begin());
    UnknownSaveFixture::seed();
    Openers::ContractListRefresh = [] {};
    QVERIFY(TestWindows::showMain());
  }

  void cleanup() {
    case_.end();
    Openers::ContractListRefresh = {};
  }

  // 确定 on a new contract, with a typed and with an automatic number.
  void newContract_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("awayMs");
    for (const QString& typed : {QStringLiteral("HT-9"), QString()}) {
      const QString number = typed.isEmpty() ? QStringLiteral("automatic") : QStringLiteral("typed");
      QTest::addRow("%s, old session commits after the wait", qPrintable(number))
          << typed << int(UnknownCommit::Way::Held) << true << 0;
      QTest::addRow("%s, stored, link refused", qPrintable(number))
          << typed << int(UnknownCommit::Way::Refused) << true << 2500;
      QTest::addRow("%s, not stored, link refused", qPrintable(number))
          << typed << int(UnknownCommit::Way::Cut) << false << 2500;
    }
    // a long outage, pressed again while the link is still away
    QTest::addRow("automatic, stored, link refused for 30 s")
        << QString() << int(UnknownCommit::Way::Refused) << true << 30000;
    QTest::addRow("automatic, not stored, link refused for 30 s")
        << QString() << int(UnknownCommit::Way::Cut) << false << 30000;
  }
  void newContract() {
    QFETCH(QString, typed);
    QFETCH(int, way);
    QFETCH(bool, stored);
    QFETCH(int, awayMs);
    const QString number = typed.isEmpty() ? QStringLiteral("CG-00000001") : typed;
    UnknownCommit unknown{UnknownCommit::Way(way), awayMs};
    QVERIFY(unknown.ready());
    FrmContractInfo* w = newContract(typed);
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage(what(number), check(number)));
    unknown.armNextCommit();
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);
    QCOMPARE(w->tag(), k新增);
    if (awayMs > 10000) {
      // still away: the press tries the link again, says so again and writes nothing unless the
      // user ends it
      unknown.waitUntilReopenIsTriedAgain();
      const int refused = unknown.refusedReopens();
      p.expect(UnknownSaves::stillUnknownQuestion(what(number), check(number)), Prompt::Answer::No);
      w->Command2->click();
      VERIFY_PROMPTS(p);
      QVERIFY(unknown.refusedReopens() > refused);
      QCOMPARE(w->tag(), k新增);
    }

    unknown.waitUntilKnowable();
    QCOMPARE(contracts(), stored ? 1 : 0);
    // the next press looks for the save first: found, nothing is written; certainly absent, once
    if (stored) p.expect(db::storedAfterLossMessage(what(number)));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(contracts(), 1);
    const ContractRecord c = EditorTest::stored(number);
    QCOMPARE(c.text(ContractCol::合同名称), QStringLiteral("办公用品采购"));
    // the editor holds the stored contract: the next save updates it
    QCOMPARE(w->tag(), k修改);
    QCOMPARE(w->Text1[1]->text(), number);
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(c.id()));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(contracts(), 1);
  }

  // 确定 on the renewal or the supplement panel.
  void renewalOrSupplement_data() {
    QTest::addColumn<bool>("supplement");
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("stored");
    for (const bool supplement : {false, true}) {
      const char* road = supplement ? "supplement" : "renewal";
      QTest::addRow("%s, old session commits after the wait", road)
          << supplement << int(UnknownCommit::Way::Held) << true;
      QTest::addRow("%s, stored, link refused", road) << supplement << int(UnknownCommit::Way::Refused) << true;
      QTest::addRow("%s, not stored, link refused", road) << supplement << int(UnknownCommit::Way::Cut) << false;
    }
  }
  void renewalOrSupplement() {
    QFETCH(bool, supplement);
    QFETCH(int, way);
    QFETCH(bool, stored);
    const QString number = QStringLiteral("CG-00000001");
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    FrmContractInfo* w = newFromPanel(supplement);
    RenewalPanel* panel = w->Picture6;
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage(what(number), check(number)));
    unknown.armNextCommit();
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);
    QVERIFY(panel->isVisible());
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-1"));

    unknown.waitUntilKnowable();
    QCOMPARE(contracts(), stored ? 2 : 1);
    if (stored) p.expect(db::storedAfterLossMessage(what(number)));
    p.expect(Renewal::continueMessage());
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(contracts(), 2);
    const ContractRecord n = EditorTest::stored(number);
    QCOMPARE(n.value(ContractCol::补充).toInt(), supplement ? 1 : 0);
    QCOMPARE(EditorTest::stored(QStringLiteral("HT-1")).text(ContractCol::对应续约合同编号),
             supplement ? QString() : number);
    // the editor is on the new contract, as after any renewal or supplement
    QVERIFY(!panel->isVisible());
    QCOMPARE(w->Text1[1]->text(), number);
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(n.id()));
  }

  // The program ended and started again: nothing of the run before but the desk's file and the
  // database, and the login's lookup of what the file keeps.
  void restart(ScriptedPrompt& p, bool stored, const QString& number, bool supplement) {
    p.expect(UnknownCommit::foundAtLogin(UnknownSaveFixture::named(number, supplement), stored));
    QVERIFY(TestWindows::restartProgram());
    VERIFY_PROMPTS(p);
  }

  // The save still unknown when its window goes: closed, re-prepared by the list's 新增, or the
  // program ended. The desk keeps it, and the next window's press of the same contract stores
  // nothing more when it was stored and stores it once when it was not.
  void nextWindowAfterUnknown_data() {
    QTest::addColumn<bool>("supplement");
    QTest::addColumn<int>("leave");  // 0 closed, 1 re-prepared by 新增, 2 program started again
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("stored");
    for (const bool supplement : {false, true})
      for (const int leave : {0, 1, 2}) {
        if (supplement && leave == 1) continue;  // 新增 leaves the contract the panel is on: closed
        const char* leaves[] = {"closed", "re-prepared", "restarted"};
        for (const auto& w : UnknownCommit::kWays)
          QTest::addRow("%s, %s, %s", supplement ? "supplement" : "new contract", leaves[leave], w.name)
              << supplement << leave << int(w.way) << w.stored;
      }
  }
  void nextWindowAfterUnknown() {
    QFETCH(bool, supplement);
    QFETCH(int, leave);
    QFETCH(int, way);
    QFETCH(bool, stored);
    const QString number = QStringLiteral("CG-00000001");
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    FrmContractInfo* w = supplement ? newFromPanel(true) : newContract(QString());
    const qint64 main = supplement ? EditorTest::stored(QStringLiteral("HT-1")).id() : 0;
    const int before = contracts();
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage(what(number), check(number)));
    unknown.armNextCommit();
    (supplement ? w->Picture6->Command27 : w->Command2)->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);

    if (leave == 0) {
      p.expect(db::unknownOnCloseMessage(what(number), check(number)));
      w->Command6->click();
      VERIFY_PROMPTS(p);
      unknown.waitUntilKnowable();
    } else if (leave == 1) {
      p.expect(kLeaveUnknown, Prompt::Answer::Yes);
      p.expect(db::unknownOnCloseMessage(what(number), check(number)));
      open(k新增);
      VERIFY_PROMPTS(p);
      unknown.waitUntilKnowable();
    } else {
      unknown.waitUntilKnowable();
      restart(p, stored, number, supplement);
    }
    QCOMPARE(contracts(), before + (stored ? 1 : 0));

    // the next window, the same entries
    w = supplement ? panelOf(true, main) : newContract(QString());
    if (stored)
      p.expect(leave == 2 ? db::storedEarlierMessage(UnknownSaveFixture::named(number, supplement))
                          : db::storedAfterLossMessage(what(number)));
    if (supplement) p.expect(Renewal::continueMessage());
    (supplement ? w->Picture6->Command27 : w->Command2)->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(contracts(), before + 1);
    const ContractRecord c = EditorTest::stored(number);
    // the window is on the stored contract, as after the save itself
    QCOMPARE(w->Text1[1]->text(), number);
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(c.id()));
    if (!supplement) QCOMPARE(w->tag(), k修改);
    // and the desk keeps nothing more for that road
    QVERIFY(!UnknownSaves::held(supplement ? UnknownSaves::Road::Supplement : UnknownSaves::Road::NewContract,
                                supplement ? QString::number(main) : QString()));
  }

  // Pressed again while the old session still holds its COMMIT: the box asks, and nothing is
  // written unless the user, told what is at stake, ends the unknown save.
  void stillUnknownOnThePress_data() {
    QTest::addColumn<bool>("end");
    QTest::addColumn<int>("key");  // -1: the button named by the answer; else ScriptedPrompt::Key
    QTest::newRow("kept") << false << -1;
    QTest::newRow("ended by the user") << true << -1;
    // saving again risks a second contract: Enter and Esc keep it
    QTest::newRow("kept on Enter") << false << int(ScriptedPrompt::Key::Enter);
    QTest::newRow("kept on Esc") << false << int(ScriptedPrompt::Key::Esc);
  }
  void stillUnknownOnThePress() {
    QFETCH(bool, end);
    QFETCH(int, key);
    const QString number = QStringLiteral("CG-00000001");
    UnknownCommit unknown{UnknownCommit::Way::Held};
    QVERIFY(unknown.ready());
    unknown.holdUntilReleased();
    FrmContractInfo* w = newContract(QString());
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage(what(number), check(number)));
    unknown.armNextCommit();
    w->Command2->click();
    VERIFY_PROMPTS(p);
    const QString question = UnknownSaves::stillUnknownQuestion(what(number), check(number));
    if (key >= 0)
      p.expectKey(question, ScriptedPrompt::Key(key));
    else
      p.expect(question, end ? Prompt::Answer::Yes : Prompt::Answer::No);
    // the old session commits once the question is answered (a save again waits for its locks)
    p.then([&] { unknown.release(); });
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->tag(), end ? k修改 : k新增);
    unknown.waitUntilKnowable();
    // ended: a second contract, as the user was told; kept: the old session's one alone
    QCOMPARE(contracts(), end ? 2 : 1);
    QCOMPARE(UnknownSaves::held(UnknownSaves::Road::NewContract, QString()), !end);
  }

  // The editor closed, or turned to another contract, while the save is still unknown: the
  // user is told before the save is dropped.
  void leftWhileUnknown_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("closed") << true;
    QTest::newRow("another new contract") << false;
  }
  void leftWhileUnknown() {
    QFETCH(bool, close);
    UnknownCommit unknown{UnknownCommit::Way::Held};
    QVERIFY(unknown.ready());
    FrmContractInfo* w = newContract(QStringLiteral("HT-9"));
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage(what("HT-9"), check("HT-9")));
    unknown.armNextCommit();
    w->Command2->click();
    VERIFY_PROMPTS(p);
    if (!close) p.expect(kLeaveUnknown, Prompt::Answer::Yes);
    p.expect(db::unknownOnCloseMessage(what("HT-9"), check("HT-9")));
    if (close)
      w->Command6->click();
    else
      open(k新增);
    VERIFY_PROMPTS(p);
    unknown.waitUntilKnowable();
  }
};

PACTORA_TEST(UnknownSaveTest)
#include "unknown_save_test.moc"
