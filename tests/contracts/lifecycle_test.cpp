/*
 * Drives the record editor through the later life of a contract: signing, taking effect,
 * termination, voiding, renewal and supplement. A test stores a contract, opens the editor on it,
 * queues the boxes it expects, and only then clicks the button that raises them. Afterwards it
 * reads the row back and compares it with what the window shows, since the two are updated
 * separately. A second connection plays another client that changes the row behind the window's
 * back, and LostAnswer plays a commit whose reply does not arrive. The helpers for typing and for
 * reading button states come from EditorTest.
 */
#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/forms.h"
#include "core/money.h"
#include "common/openers.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/renewal.h"
#include "contracts/renewal_panel.h"
#include "contracts/state_actions.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "editor_helpers.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/record_editor_fixture.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// The modes the editor is opened in, to edit and to view. The window keeps its mode as its tag,
// which the renewal tests compare with this text.
const QString k修改 = QStringLiteral("修改");
const QString k查看 = QStringLiteral("查看");
// The message names the contract, so a test that expects it must store its contract as HT-1.
const QString kChanged = StateActions::changedMessage(QStringLiteral("HT-1"));

using TestDb::run;
using namespace EditorTest;

using TestDb::count;

// Uses the default locale, so an expected date follows the settings of the machine instead of one
// fixed pattern.
QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

// A stored contract, approved unless the columns say otherwise; QDate/QDateTime in the engine's form.
qint64 addContract(const QString& number, const QVariantHash& cols = {}) {
  // The defaults describe an approved contract that has been neither signed nor put into force,
  // which is where the life tested here begins.
  QVariantHash all{{"合同名称", "保洁服务"},
                   {"合同类型", "T01"},
                   {"对应部门", "D02"},
                   {"合同状态", "审批通过"},
                   {"合同金额", "1200.00"},
                   {"合同起始日期", QDate(2023, 1, 1)},
                   {"合同终止日期", QDate(2023, 12, 31)},
                   {"提交日期", QDateTime(QDate(2022, 12, 1), QTime(9, 0))},
                   {"流转结束日期", QDate(2022, 12, 5)},
                   {"流转通过", 1}};
  // Inserting an existing key replaces its value, so the caller's columns win over the defaults.
  // The number goes in last and wins over both.
  for (auto it = cols.begin(); it != cols.end(); ++it) all.insert(it.key(), it.value());
  all.insert(QStringLiteral("合同编号"), number);
  return TestDb::insertRow(QStringLiteral("合同信息"), all);
}

using TestDb::money;

using RecordEditorFixture::open;

// A date picked with the box's calendar button, as a user does.
void pickDate(FrmContractInfo* w, QPushButton* button, const QDate& d) {
  // An earlier pick may have left the calendar open. Hiding it first makes the visibility check
  // prove that this very button opened it.
  if (w->MonthView1->isVisible()) w->MonthView1->hide();
  button->click();
  // A failed check leaves this helper but not the test that called it, which then goes on without
  // a date.
  QVERIFY(w->MonthView1->isVisible());
  // Emitting the signal goes straight to the editor's handler and doesn't depend on where the day
  // is drawn in the calendar.
  emit w->MonthView1->clicked(d);
}

// Numbers of CommandN buttons. Among them 18 signs or puts into force, 19 terminates, 10 voids, 20
// renews and 31 supplements. enabledOf keeps this order, so the expected lists must be ascending
// as well.
const QList<int> kActions{2, 3, 9, 10, 18, 19, 20, 31};
// The calendar buttons of the termination date (12), the signing date (15) and the effective date
// (26).
const QList<int> kCalendars{12, 15, 26};

}  // namespace

class LifecycleTest : public QObject {
  Q_OBJECT

  RecordEditorFixture::Case case_;
  // Borrowed: the MDI area owns the subwindow. cleanup resets the pointer so that the next test
  // makes a window of its own instead of using one from a finished case.
  QMdiSubWindow* other_ = nullptr;

  QMdiArea* mdi() const { return mainWindow()->mdiArea(); }

  // Makes the editor load its contract again, which it does on becoming the active window.
  // Activating it while it is already active would change nothing, so another subwindow has to
  // take the focus in between.
  void switchAwayAndBack(FrmContractInfo* w) {
    if (!other_) {
      other_ = mdi()->addSubWindow(new QWidget);
      other_->show();
    }
    mdi()->setActiveSubWindow(other_);
    // The cast works because the editor is the direct child of its subwindow; with another widget
    // in between it would give null.
    mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
  }

  // Another client's statement, on its own connection.
  static void otherClient(const QString& sql, const QVariantList& values) {
    // Opens a connection for this one statement, so the change arrives from outside the connection
    // the editor works on.
    const QString name = TestDb::openSecondConnection();
    {
      // The inner block ends the query and the connection handle before removeDatabase. Qt warns
      // that a connection is still in use if either outlives it.
      db::Query q(sql, QSqlDatabase::database(name));
      for (const QVariant& v : values) q.bind(v);
      // Aborts the run: a failed check would leave just this helper, and the test would go on as
      // though the other client had made its change.
      if (!q.exec()) qFatal("other client: %s", qPrintable(q.error().description));
    }
    QSqlDatabase::removeDatabase(name);
  }

 private slots:
  void initTestCase() { RecordEditorFixture::registerEditor(); }
  void cleanupTestCase() { RecordEditorFixture::unregisterEditor(); }

  void init() {
    QVERIFY(case_.begin());
    // T01 and T02 have different number prefixes and categories, so a test can tell which type a
    // number or a category came from. T03 has no prefix and gives numbers of digits alone.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES "
        "('T01', '保洁合同', '付款合同', 1, 'BJ'), ('T02', '服务合同', '收款合同', 1, 'FW'), "
        "('T03', '其他合同', '收款合同', 1, NULL)");
    run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('D01', '总部'), ('D02', '翠湖花园项目部')");
    // No contract list is open in these tests, so the refresh that saving may ask for is replaced
    // by one that does nothing.
    Openers::ContractListRefresh = [] {};
    MainWindow* main = TestWindows::showMain();
    QVERIFY(main);
  }

  void cleanup() {
    other_ = nullptr;
    case_.end();
    Openers::ContractListRefresh = {};
  }

  // --- rules --------------------------------------------------------------------------------

  void monthEnd_data() {
    // The result is the number of days as text, or empty when no valid month can be read.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("days");
    QTest::newRow("January") << "2024/1/5"
                             << "31";
    QTest::newRow("April") << "2024-04-30"
                           << "30";
    QTest::newRow("leap February") << "2024/2/1"
                                   << "29";
    QTest::newRow("February 2023") << "2023/2/1"
                                   << "28";
    // 2100 is divisible by 100 but not by 400, so it is no leap year; 2000 is divisible by 400 and
    // is one.
    QTest::newRow("February 2100") << "2100-02-10"
                                   << "28";
    QTest::newRow("February 2000") << "2000/2/10"
                                   << "29";
    // Only the year and month matter: February 30 doesn't exist, yet the text still names February
    // 2023.
    QTest::newRow("impossible day, month read") << "2023/2/30"
                                                << "28";
    QTest::newRow("month 13") << "2024/13/1"
                              << "";
    QTest::newRow("month 0") << "2024-00-01"
                             << "";
    QTest::newRow("no date") << "明天"
                             << "";
  }
  void monthEnd() {
    QFETCH(QString, text);
    QFETCH(QString, days);
    QCOMPARE(Renewal::月底日期(text), days);
  }

  // The new period starts the day after the old end. Its end fits a count of calendar months from
  // the old start to the new start, closed one day early: 2023-03-15 to 2024-03-15 is 12 months,
  // so the renewal runs to 2025-03-14.
  void renewalProposal_data() {
    QTest::addColumn<QDate>("oldStart");
    QTest::addColumn<QDate>("oldEnd");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::newRow("calendar year") << QDate(2023, 1, 1) << QDate(2023, 12, 31) << QDate(2024, 1, 1)
                                   << QDate(2024, 12, 31);
    QTest::newRow("mid-month year") << QDate(2023, 3, 15) << QDate(2024, 3, 14) << QDate(2024, 3, 15)
                                    << QDate(2025, 3, 14);
    QTest::newRow("ends on leap day") << QDate(2023, 3, 1) << QDate(2024, 2, 29) << QDate(2024, 3, 1)
                                      << QDate(2025, 2, 28);
    // The new start falls on the leap day, still in February. From March to February is 11 months,
    // which leads to 2025-01-29, and one day less is the expected end.
    QTest::newRow("into a leap February")
        << QDate(2023, 3, 1) << QDate(2024, 2, 28) << QDate(2024, 2, 29) << QDate(2025, 1, 28);
    QTest::newRow("one month, month end")
        << QDate(2024, 1, 1) << QDate(2024, 1, 31) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("one month, mid-month")
        << QDate(2024, 1, 15) << QDate(2024, 2, 14) << QDate(2024, 2, 15) << QDate(2024, 3, 14);
    // One month after January 30 there is no such day. The last day of February is then the end
    // itself, with no day taken off.
    QTest::newRow("day the month lacks") << QDate(2022, 12, 1) << QDate(2023, 1, 29) << QDate(2023, 1, 30)
                                         << QDate(2023, 2, 28);
    // Old and new start lie in the same month, so the count is zero and would put the end before
    // the start. The period shrinks to its first day instead, as it does in the next row.
    QTest::newRow("one day") << QDate(2024, 1, 15) << QDate(2024, 1, 15) << QDate(2024, 1, 16) << QDate(2024, 1, 16);
    QTest::newRow("end before start") << QDate(2024, 5, 10) << QDate(2024, 3, 1) << QDate(2024, 3, 2)
                                      << QDate(2024, 3, 2);
    // The start needs the old end alone; without an old start there is no length to carry over, so
    // the end stays empty.
    QTest::newRow("no start") << QDate() << QDate(2024, 6, 30) << QDate(2024, 7, 1) << QDate();
    QTest::newRow("no end") << QDate(2024, 1, 1) << QDate() << QDate() << QDate();
  }
  void renewalProposal() {
    QFETCH(QDate, oldStart);
    QFETCH(QDate, oldEnd);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const Renewal::Period p = Renewal::proposedPeriod(oldStart, oldEnd);
    QCOMPARE(p.start, start);
    QCOMPARE(p.end, end);
  }

  // --- the four state actions ---------------------------------------------------------------

  void stateAction_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("dates");   // s signed, e effective
    QTest::addColumn<QString>("action");  // sign, signAtOnce, effect, terminate, void
    QTest::addColumn<QString>("reached");
    // Two sets are expected because the window reacts twice: right after the action it switches a
    // few buttons, and the next load works out the whole set from the stored state. After "sign"
    // that is 3, 9, 10 and 18 at first, then 9 and 18.
    QTest::addColumn<QStringList>("enabledAtOnce");  // of kActions, right after the action
    QTest::addColumn<QStringList>("shownAtOnce");    // of kCalendars
    QTest::addColumn<QStringList>("enabledReloaded");
    const QString m = k修改;
    QTest::newRow("sign") << m << "审批通过"
                          << ""
                          << "sign"
                          << "签约完成" << split("3 9 10 18") << split("26") << split("9 18");
    QTest::newRow("sign, takes effect at once") << m << "审批通过"
                                                << ""
                                                << "signAtOnce"
                                                << "履行中" << split("3 9 10") << split("12") << split("9 19 20 31");
    // Signing also works from a window opened to view. Compared with the "sign" row, button 3 is
    // off at once.
    QTest::newRow("sign from a window opened to view")
        << k查看 << "审批通过"
        << ""
        << "sign"
        << "签约完成" << split("9 10 18") << split("26") << split("9 18");
    QTest::newRow("take effect") << m << "签约完成"
                                 << "s"
                                 << "effect"
                                 << "履行中" << split("9 20") << split("12") << split("9 19 20 31");
    QTest::newRow("terminate in force") << m << "履行中"
                                        << "se"
                                        << "terminate"
                                        << "已中止" << split("31") << split("12") << split("9 20");
    // The state still says signed, but the effective date is set. Termination must be on offer
    // here too, so it can't depend on the state 履行中 alone.
    QTest::newRow("terminate signed and effective") << m << "签约完成"
                                                    << "se"
                                                    << "terminate"
                                                    << "已中止" << QStringList() << split("12") << split("9 20");
    QTest::newRow("void approved unsigned") << m << "审批通过"
                                            << ""
                                            << "void"
                                            << "已作废" << QStringList() << split("15") << split("9");
  }

  void stateAction() {
    QFETCH(QString, mode);
    QFETCH(QString, state);
    QFETCH(QString, dates);
    QFETCH(QString, action);
    QFETCH(QString, reached);
    QFETCH(QStringList, enabledAtOnce);
    QFETCH(QStringList, shownAtOnce);
    QFETCH(QStringList, enabledReloaded);
    // Old signatories are stored in advance: signing has to overwrite both of them, and taking
    // effect has to leave both alone.
    QVariantHash cols{{"合同状态", state}, {"对方签约人", "旧对方"}, {"签约人", "旧本方"}};
    const QDate signedOn(2023, 1, 2), effectiveOn(2023, 1, 3);
    if (dates.contains('s')) cols.insert("合同签订日期", signedOn);
    if (dates.contains('e')) cols.insert("合同生效日期", effectiveOn);
    const qint64 id = addContract("HT-1", cols);
    ScriptedPrompt p;
    FrmContractInfo* w = open(mode, "HT-1", id);
    const QDate day(2023, 2, 10);

    if (action == "sign" || action == "signAtOnce") {
      // Command18 serves two actions, and its caption tells which one the click will carry out.
      QCOMPARE(w->Command18->text(), QStringLiteral("合同签订"));
      // With the tick, signing also stores the signing day as the effective date and goes straight
      // to 履行中; without it the contract stops at 签约完成.
      w->Check2->setChecked(action == "signAtOnce");
      pickDate(w, w->Command15, day);
      type(w->Text1[8], "王五");
      type(w->Text1[9], "");
      // Our own signatory was cleared, so the text has nothing after the second 为 but its space.
      // An empty name is shown in the question, not refused.
      p.expect("请核对：\n\n对方签字人（代表）为 王五\n本方签字人（代表）为 \n\n 是否继续？", Prompt::Answer::Yes);
      w->Command18->click();
    } else if (action == "effect") {
      QCOMPARE(w->Command18->text(), QStringLiteral("合同生效"));
      pickDate(w, w->Command26, day);
      w->Command18->click();
    } else if (action == "terminate") {
      pickDate(w, w->Command12, day);
      type(w->Text1[13], "业主解约");
      p.expect("确定要中止本合同履行吗？", Prompt::Answer::Yes);
      w->Command19->click();
    } else {
      p.expect("确认要作废本合同？", Prompt::Answer::Yes);
      w->Command10->click();
    }
    VERIFY_PROMPTS(p);

    const ContractRecord c = stored("HT-1");
    QCOMPARE(c.state(), reached);
    QCOMPARE(w->Label1[18]->text(), reached);
    // Read before any reload, since switching windows below would replace these sets.
    QCOMPARE(enabledOf(w, kActions), enabledAtOnce);
    QCOMPARE(shownOf(w, kCalendars), shownAtOnce);
    if (action.startsWith("sign")) {
      QCOMPARE(c.date(ContractCol::合同签订日期), day);
      QCOMPARE(c.text(ContractCol::对方签约人), QStringLiteral("王五"));
      // The old name must be gone, yet the column is not Null. text() alone might not tell the two
      // apart, hence the separate check.
      QVERIFY(!c.isNull(ContractCol::签约人));  // an empty box is an empty text
      QCOMPARE(c.text(ContractCol::签约人), QString());
      QCOMPARE(c.date(ContractCol::合同生效日期), action == "signAtOnce" ? day : QDate());
      if (action == "signAtOnce") QCOMPARE(w->Text1[11]->text(), shortDate(day));
    } else if (action == "effect") {
      QCOMPARE(c.date(ContractCol::合同生效日期), day);
      QCOMPARE(c.date(ContractCol::合同签订日期), signedOn);
      QCOMPARE(c.text(ContractCol::对方签约人), QStringLiteral("旧对方"));
      QCOMPARE(c.text(ContractCol::签约人), QStringLiteral("旧本方"));
    } else if (action == "terminate") {
      QCOMPARE(c.date(ContractCol::合同中止日期), day);
      QCOMPARE(c.text(ContractCol::中止原因), QStringLiteral("业主解约"));
      // Termination also has to switch off these other buttons, which kActions does not cover.
      for (int i : {1, 4, 5, 11, 16, 17, 29})
        QVERIFY2(!w->findChild<QPushButton*>(QStringLiteral("Command%1").arg(i))->isEnabled(),
                 qPrintable(QString::number(i)));
    } else {
      // Voiding asks for no date and stores the current day.
      QCOMPARE(c.date(ContractCol::作废日期), QDate::currentDate());
    }

    // the next load gives the whole enabling of the new state
    switchAwayAndBack(w);
    // The sample contract ended on 2023-12-31, so a reload adds the expired mark to a contract in
    // force. The mark is part of the label; the stored state stays without it.
    QCOMPARE(w->Label1[18]->text(), reached + (reached == "履行中" ? ContractState::已到期标记 : QString()));
    QStringList reloaded = enabledReloaded;
    if (mode == k查看) reloaded.removeAll("2"), reloaded.removeAll("3");
    QCOMPARE(enabledOf(w, kActions), reloaded);
  }

  // Walks one contract through signing, taking effect and termination, with the refusals of each
  // step. The parts build on each other: the date picked before the answer No is still in its box
  // for the signing that follows.
  void signingTwiceAndRefusals() {
    const qint64 id = addContract("HT-1");
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    w->Check2->setChecked(false);
    // no date, or No to the question: nothing written, nothing changed
    p.expect("请输入正确的签订日期");
    w->Command18->click();
    VERIFY_PROMPTS(p);
    // Set directly, past the calendar, to get a well-formed date that doesn't exist.
    w->Text1[10]->setText("2023/2/30");
    p.expect("请输入正确的签订日期");
    w->Command18->click();
    pickDate(w, w->Command15, QDate(2023, 2, 1));
    p.expectContaining("是否继续？", Prompt::Answer::No);
    w->Command18->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-1").state(), QStringLiteral("审批通过"));
    QVERIFY(stored("HT-1").isNull(ContractCol::合同签订日期));
    QCOMPARE(w->Label1[18]->text(), QStringLiteral("审批通过"));

    // signed, then signed again before any reload: the second date and signatories win
    p.expectContaining("是否继续？", Prompt::Answer::Yes);
    w->Command18->click();
    // The window has not been loaded again, so Command18 still signs. The stored state is now
    // 签约完成, and the editor must not mistake its own earlier change for that of another client.
    pickDate(w, w->Command15, QDate(2023, 2, 3));
    type(w->Text1[9], "赵六");
    p.expectContaining("本方签字人（代表）为 赵六", Prompt::Answer::Yes);
    w->Command18->click();
    VERIFY_PROMPTS(p);
    ContractRecord c = stored("HT-1");
    QCOMPARE(c.state(), QStringLiteral("签约完成"));
    QCOMPARE(c.date(ContractCol::合同签订日期), QDate(2023, 2, 3));
    QCOMPARE(c.text(ContractCol::签约人), QStringLiteral("赵六"));

    // taking effect refuses an empty or impossible date like signing does
    switchAwayAndBack(w);
    QCOMPARE(w->Command18->text(), QStringLiteral("合同生效"));
    p.expect("请输入正确的生效日期");
    w->Command18->click();
    w->Text1[11]->setText("2023/13/1");
    p.expect("请输入正确的生效日期");
    w->Command18->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-1").state(), QStringLiteral("签约完成"));

    // terminating: the question comes first, then the date; an empty reason is Null
    run("UPDATE 合同信息 SET 合同状态 = '履行中', 合同生效日期 = 合同签订日期 WHERE id = ?", {id});
    switchAwayAndBack(w);
    p.expect("确定要中止本合同履行吗？", Prompt::Answer::No);
    w->Command19->click();
    // Two boxes for one click: the date is checked only once the question has been answered with
    // Yes, so the refusal must be queued second.
    p.expect("确定要中止本合同履行吗？", Prompt::Answer::Yes).expect("您输入了非法的中止日期");
    w->Command19->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-1").state(), QStringLiteral("履行中"));
    pickDate(w, w->Command12, QDate(2023, 6, 30));
    p.expect("确定要中止本合同履行吗？", Prompt::Answer::Yes);
    w->Command19->click();
    VERIFY_PROMPTS(p);
    c = stored("HT-1");
    QCOMPARE(c.state(), QStringLiteral("已中止"));
    // Unlike an empty signatory, which is stored as an empty text.
    QVERIFY(c.isNull(ContractCol::中止原因));

    // voiding, answered No
    const qint64 other = addContract("HT-2");
    w = open(k修改, "HT-2", other);
    p.expect("确认要作废本合同？", Prompt::Answer::No);
    w->Command10->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-2").state(), QStringLiteral("审批通过"));
    QVERIFY(stored("HT-2").isNull(ContractCol::作废日期));
  }

  void voidJustSaved() {
    // the first save of a new contract offers voiding at once
    ScriptedPrompt p;
    // Opens the editor for a new contract of D01, with no stored row behind it yet.
    Openers::ContractRecordOpen(Openers::ContractRecordRequest{"新增", "D01", "D01 总部", {}, {}, false});
    FrmContractInfo* w = Forms::find<FrmContractInfo>();
    type(w->Text1[0], "新合同");
    type(w->Text1[1], "HT-NEW");
    w->Text1[3]->setText("T01 保洁合同");
    type(w->Text1[5], "2024/1/1");
    type(w->Text1[6], "2024/6/30");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    // No reload has taken place, so the save itself must have given the window the new row and its
    // state for voiding to be on offer.
    QVERIFY(w->Command10->isEnabled());
    p.expect("确认要作废本合同？", Prompt::Answer::Yes);
    w->Command10->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-NEW").state(), QStringLiteral("已作废"));
    QCOMPARE(w->Label1[18]->text(), QStringLiteral("已作废"));
  }

  void secondClientChangedTheState_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("dates");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("otherSets");  // the column the other client changes: state, flow or gone
    QTest::newRow("sign, signed meanwhile") << "审批通过"
                                            << ""
                                            << "sign"
                                            << "state";
    // The state column keeps saying 审批通过 and only 流转通过 drops to 0. Signing therefore has to
    // compare more than the state.
    QTest::newRow("sign, approval withdrawn") << "审批通过"
                                              << ""
                                              << "sign"
                                              << "flow";
    QTest::newRow("take effect, voided meanwhile") << "签约完成"
                                                   << "s"
                                                   << "effect"
                                                   << "state";
    QTest::newRow("terminate, terminated meanwhile") << "履行中"
                                                     << "se"
                                                     << "terminate"
                                                     << "state";
    QTest::newRow("void, deleted meanwhile") << "审批通过"
                                             << ""
                                             << "void"
                                             << "gone";
    QTest::newRow("void, signed meanwhile") << "审批通过"
                                            << ""
                                            << "void"
                                            << "state";
  }

  void secondClientChangedTheState() {
    QFETCH(QString, state);
    QFETCH(QString, dates);
    QFETCH(QString, action);
    QFETCH(QString, otherSets);
    QVariantHash cols{{"合同状态", state}};
    if (dates.contains('s')) cols.insert("合同签订日期", QDate(2023, 1, 2));
    if (dates.contains('e')) cols.insert("合同生效日期", QDate(2023, 1, 3));
    const qint64 id = addContract("HT-1", cols);
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    // No state the program would set itself, so the row can't end up with this text through the
    // action under test.
    const QString otherState = QStringLiteral("另一状态");
    // The change comes after the window has loaded, so its buttons and fields still describe the
    // old contract.
    if (otherSets == "state")
      otherClient("UPDATE 合同信息 SET 合同状态 = ? WHERE id = ?", {otherState, id});
    else if (otherSets == "flow")
      otherClient("UPDATE 合同信息 SET 流转通过 = 0 WHERE id = ?", {id});
    else
      otherClient("DELETE FROM 合同信息 WHERE id = ?", {id});

    if (action == "sign") {
      pickDate(w, w->Command15, QDate(2023, 2, 1));
      // The question still comes first: the change is noticed when the action is carried out, not
      // when the button is pressed. Taking effect asks nothing, so there the notice stands alone.
      p.expectContaining("是否继续？", Prompt::Answer::Yes).expect(kChanged);
      w->Command18->click();
    } else if (action == "effect") {
      pickDate(w, w->Command26, QDate(2023, 2, 1));
      p.expect(kChanged);
      w->Command18->click();
    } else if (action == "terminate") {
      pickDate(w, w->Command12, QDate(2023, 2, 1));
      p.expect("确定要中止本合同履行吗？", Prompt::Answer::Yes).expect(kChanged);
      w->Command19->click();
    } else {
      p.expect("确认要作废本合同？", Prompt::Answer::Yes).expect(kChanged);
      w->Command10->click();
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().icon, Prompt::Icon::Information);
    if (otherSets == "gone") {
      // A refused action must not bring the deleted contract back.
      QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 0);
      return;
    }
    const ContractRecord c = stored("HT-1");
    // Either the other client's state stands or, when the approval alone was withdrawn, the old
    // one does; the attempted action leaves no state of its own.
    QCOMPARE(c.state(), otherSets == "state" ? otherState : state);
    for (const QString& col : {ContractCol::合同中止日期, ContractCol::作废日期}) QVERIFY(c.isNull(col));
    // Each effective date expected here was stored before the window opened. A refused "take
    // effect" must not leave its picked date, 2023-02-01, behind.
    QCOMPARE(c.date(ContractCol::合同生效日期), dates.contains('e') ? QDate(2023, 1, 3) : QDate());
    // the window was loaded again: it shows what the contract is now, not the action as done
    QCOMPARE(w->Label1[18]->text(), c.state());
  }

  void failedStatementLeavesTheWindow() {
    const qint64 id = addContract("HT-1");
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    const QStringList before = enabledOf(w, kActions);
    // Renaming the table makes the editor's statement fail without losing the row. It has to be
    // renamed back before stored() can read it.
    run("ALTER TABLE 合同信息 RENAME TO 合同信息旧");
    p.expect("确认要作废本合同？", Prompt::Answer::Yes);
    p.expectContaining("合同信息");
    w->Command10->click();
    VERIFY_PROMPTS(p);
    run("ALTER TABLE 合同信息旧 RENAME TO 合同信息");
    QCOMPARE(w->Label1[18]->text(), QStringLiteral("审批通过"));
    // Buttons are switched only after a successful write, so a failure leaves the same set as
    // before the click.
    QCOMPARE(enabledOf(w, kActions), before);
    QCOMPARE(stored("HT-1").state(), QStringLiteral("审批通过"));

    // a renewal that cannot be stored: told, the panel open as it was, the old contract shown
    const qint64 other = addContract("HT-2", {{"合同状态", "履行中"}});
    w = open(k修改, "HT-2", other);
    // The panel is opened while the table is still there; the failure should hit the storing of
    // the renewal, not the set-up of the panel.
    w->Command20->click();
    run("ALTER TABLE 合同信息 RENAME TO 合同信息旧");
    p.expectContaining("合同信息");
    w->Picture6->Command27->click();
    VERIFY_PROMPTS(p);
    run("ALTER TABLE 合同信息旧 RENAME TO 合同信息");
    // HT-1 and HT-2 alone: no half-made renewal remains, and the old contract does not point to
    // one.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 2);
    QVERIFY(stored("HT-2").isNull(ContractCol::对应续约合同编号));
    QVERIFY(w->Picture6->isVisible());
    QVERIFY(w->Picture6->Command27->isEnabled());
    QCOMPARE(w->Picture6->Text5[0]->text(), QStringLiteral("保洁服务"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-2"));
    QCOMPARE(w->tag(), k修改);
  }

  // --- renewal and supplement ---------------------------------------------------------------

  void renewal() {
    // The columns a renewal takes over have values that can be recognised, so one left behind
    // shows up. Those it must not take over, such as CzyDH and the signing date, are filled as
    // well, to prove that they come out Null.
    const qint64 id = addContract("HT-1", {{"合同状态", "履行中"},
                                           {"合同签订日期", QDate(2023, 1, 2)},
                                           {"合同生效日期", QDate(2023, 1, 2)},
                                           {"对方单位", "华光建设集团"},
                                           {"对方开户行", "工行"},
                                           {"对方帐号", "6222"},
                                           {"对方税号", "9111"},
                                           {"是否是合格供方", 1},
                                           {"合格供方代码", "S01"},
                                           {"主要条款", "第一条"},
                                           {"对方签约人", "王五"},
                                           {"签约人", "李四"},
                                           {"CzyDH", "E009"}});
    // Holds serial number 7 for the prefix BJ, so the automatic number of the renewal must be
    // BJ-00000008.
    addContract("BJ-00000007", {{"流水号", 7}});
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    // opened from the company's department, it shows its own
    QCOMPARE(w->Text3->text(), QStringLiteral("D02 翠湖花园项目部"));
    w->Command20->click();
    VERIFY_PROMPTS(p);
    RenewalPanel* panel = w->Picture6;
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->title(), QStringLiteral("续签合同处理"));
    QCOMPARE(panel->Label5->text(), QStringLiteral("您正在处理 保洁服务 的续签信息"));
    // The merge tick and the type box belong to supplements; a renewal keeps the type of the old
    // contract.
    QVERIFY(!panel->Check4->isVisibleTo(panel));
    QVERIFY(!panel->Text5[5]->isVisibleTo(panel));
    QCOMPARE(panel->Text5[0]->text(), QStringLiteral("保洁服务"));
    QCOMPARE(panel->Text5[4]->text(), QStringLiteral("1200.00"));
    QCOMPARE(panel->Text5[2]->text(), shortDate(QDate(2024, 1, 1)));
    QCOMPARE(panel->Text5[3]->text(), shortDate(QDate(2024, 12, 31)));
    QVERIFY(panel->Check3->isChecked());
    // typeText adds to the proposed name here, as no selection was made first: 保洁服务 becomes
    // 保洁服务（续）.
    typeText(panel->Text5[0], "（续）");

    p.expect(Renewal::continueMessage());
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    const ContractRecord n = stored("BJ-00000008");
    QVERIFY(n.id() > 0);
    QCOMPARE(panel->Text5[1]->text(), QStringLiteral("BJ-00000008"));
    QCOMPARE(n.value(ContractCol::流水号).toInt(), 8);
    // The old contract is in force, but its renewal starts again before submission and has to go
    // through approval itself.
    QCOMPARE(n.state(), QStringLiteral("未提交"));
    QCOMPARE(n.text(ContractCol::对应部门), QStringLiteral("D02"));
    QCOMPARE(n.text(ContractCol::合同名称), QStringLiteral("保洁服务（续）"));
    QCOMPARE(n.text(ContractCol::合同类型), QStringLiteral("T01"));
    QCOMPARE(money(n.value(ContractCol::合同金额)), QStringLiteral("1200.00"));
    QCOMPARE(n.date(ContractCol::合同起始日期), QDate(2024, 1, 1));
    QCOMPARE(n.date(ContractCol::合同终止日期), QDate(2024, 12, 31));
    QCOMPARE(n.text(ContractCol::对方单位), QStringLiteral("华光建设集团"));
    QCOMPARE(n.text(ContractCol::对方开户行), QStringLiteral("工行"));
    QCOMPARE(n.text(ContractCol::对方帐号), QStringLiteral("6222"));
    QCOMPARE(n.text(ContractCol::对方税号), QStringLiteral("9111"));
    QCOMPARE(n.value(ContractCol::是否是合格供方).toInt(), 1);
    QCOMPARE(n.text(ContractCol::合格供方代码), QStringLiteral("S01"));
    QCOMPARE(n.text(ContractCol::主要条款), QStringLiteral("第一条"));
    QCOMPARE(n.text(ContractCol::对方签约人), QStringLiteral("王五"));
    QCOMPARE(n.text(ContractCol::签约人), QStringLiteral("李四"));
    // These describe the old contract's own course, or belong to supplements, and must not come
    // along.
    for (const QString& col : {ContractCol::补充, ContractCol::主合同编号, ContractCol::CzyDH, ContractCol::提交日期,
                               ContractCol::合同签订日期, ContractCol::对应续约合同编号})
      QVERIFY2(n.isNull(col), qPrintable(col));
    // The link is written on the old contract, and this is what later blocks a second renewal. Its
    // state is unaffected.
    QCOMPARE(stored("HT-1").text(ContractCol::对应续约合同编号), QStringLiteral("BJ-00000008"));
    QCOMPARE(stored("HT-1").state(), QStringLiteral("履行中"));

    // the editor is on the new contract, to be completed and saved
    QVERIFY(!panel->isVisible());
    QCOMPARE(w->tag(), k修改);
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("BJ-00000008"));
    // The tag of the number box holds the row's id. If it still held the old one, the save below
    // would be aimed at the old contract.
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(n.id()));
    QCOMPARE(w->Label1[18]->text(), QStringLiteral("未提交"));
    QCOMPARE(w->Command9->text(), QStringLiteral("提交"));
    QVERIFY(w->Command2->isEnabled());
    type(w->Text1[9], "钱七");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("BJ-00000008").text(ContractCol::签约人), QStringLiteral("钱七"));
    // HT-1, the row with serial number 7, and the renewal: saving updated the new contract rather
    // than adding another.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 3);

    // the old contract shows its renewal and is not renewed again
    w = open(k修改, "HT-1", id);
    QCOMPARE(w->Text1[14]->text(), QStringLiteral("BJ-00000008"));
    p.expect("已经有续签合同，不能生成多份续签合同");
    w->Command20->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Picture6->isVisible());
  }

  void renewalFromTwoWindows() {
    // another window renews the contract while this one has the panel open
    const qint64 id = addContract("HT-1", {{"合同状态", "已中止"}});
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    w->Command20->click();
    w->Picture6->Check3->setChecked(false);
    type(w->Picture6->Text5[1], "HT-1-续");
    // The panel was opened while the contract had no renewal, so the check made at that point has
    // passed. Storing has to check again.
    otherClient("UPDATE 合同信息 SET 对应续约合同编号 = 'HT-1-X' WHERE id = ?", {id});
    p.expect("已经有续签合同，不能生成多份续签合同");
    w->Picture6->Command27->click();
    VERIFY_PROMPTS(p);
    // The refusal must come without leaving the new contract behind under the typed number.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 1);
    QCOMPARE(stored("HT-1").text(ContractCol::对应续约合同编号), QStringLiteral("HT-1-X"));
    // The window has picked up the other renewal's number, although it was opened before that
    // number existed.
    QCOMPARE(w->Text1[14]->text(), QStringLiteral("HT-1-X"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-1"));
    QVERIFY(w->Picture6->Command27->isEnabled());
  }

  void supplement_data() {
    QTest::addColumn<bool>("merged");
    QTest::newRow("plans merged") << true;
    QTest::newRow("plans apart") << false;
  }

  void supplement() {
    QFETCH(bool, merged);
    const qint64 id = addContract(
        "HT-1", {{"合同状态", "履行中"}, {"对方单位", "个体户"}, {"对方开户行", "建行"}, {"是否是合格供方", 0}});
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    w->Command31->click();
    RenewalPanel* panel = w->Picture6;
    QCOMPARE(panel->title(), QStringLiteral("补充合同处理"));
    QCOMPARE(panel->Label5->text(), QStringLiteral("您正在处理 保洁服务 合同的补充合同"));
    QVERIFY(panel->Check4->isVisibleTo(panel));
    QVERIFY(!panel->Check4->isChecked());
    // A renewal proposes the old name; a supplement starts empty, since it needs a name of its
    // own.
    QCOMPARE(panel->Text5[0]->text(), QString());
    // a type of another category, chosen from the list with the keyboard
    panel->Command30->click();
    QVERIFY(panel->List2->isVisible());
    panel->List2->setCurrentRow(0);
    // Row 0 is T01, the old contract's type, so one step down reaches T02. Return then takes the
    // entry and closes the list.
    QTest::keyClick(panel->List2, Qt::Key_Down);
    QTest::keyClick(panel->List2, Qt::Key_Return);
    QCOMPARE(panel->Text5[5]->text(), QStringLiteral("T02 服务合同"));
    QCOMPARE(panel->Label6->text(), QStringLiteral("收款合同"));
    QVERIFY(!panel->List2->isVisible());
    type(panel->Text5[0], "增加绿化");
    // the period boxes take their dates from the panel's calendar
    panel->Text5[2]->setFocus();
    QVERIFY(panel->MonthView2->isVisible());
    QVERIFY(panel->Command32->isVisibleTo(panel));
    emit panel->MonthView2->clicked(QDate(2023, 7, 1));
    QCOMPARE(panel->Text5[2]->text(), shortDate(QDate(2023, 7, 1)));
    QVERIFY(!panel->MonthView2->isVisible());
    panel->Command33->click();
    emit panel->MonthView2->clicked(QDate(2023, 12, 31));
    QCOMPARE(panel->Text5[3]->text(), shortDate(QDate(2023, 12, 31)));
    // A supplement may reduce the contract, so a negative amount is accepted.
    type(panel->Text5[4], "-500");
    panel->Check4->setChecked(merged);

    p.expect(Renewal::continueMessage());
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    // the number takes the old contract's prefix, the type the chosen one
    const ContractRecord s = stored("BJ-00000001");
    QVERIFY(s.id() > 0);
    QCOMPARE(s.text(ContractCol::合同类型), QStringLiteral("T02"));
    QCOMPARE(s.value(ContractCol::补充).toInt(), 1);
    QCOMPARE(s.value(ContractCol::收付款计划合并).toInt(), merged ? 1 : 0);
    QCOMPARE(s.text(ContractCol::主合同编号), QStringLiteral("HT-1"));
    QCOMPARE(money(s.value(ContractCol::合同金额)), QStringLiteral("-500.00"));
    QCOMPARE(s.text(ContractCol::对应部门), QStringLiteral("D02"));
    QCOMPARE(s.text(ContractCol::对方开户行), QStringLiteral("建行"));
    // A 0 is copied as 0 and a missing supplier code stays Null, so "not qualified" can't turn
    // into "not stated".
    QCOMPARE(s.value(ContractCol::是否是合格供方).toInt(), 0);
    QVERIFY(s.isNull(ContractCol::合格供方代码));
    // a supplement leaves the old contract as it was
    QVERIFY(stored("HT-1").isNull(ContractCol::对应续约合同编号));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("BJ-00000001"));
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("T02 服务合同"));
    QVERIFY(!panel->isVisible());
    // the receipt and payment windows list a merged supplement's plan with the main contract's
    QCOMPARE(planOwnerOf(s), merged ? QStringLiteral("HT-1") : QStringLiteral("BJ-00000001"));
    const std::optional<QStringList> together = mergedPlanContracts(QStringLiteral("HT-1"));
    QVERIFY(together);
    QCOMPARE(together->contains(QStringLiteral("BJ-00000001")), merged);
  }

  // The answer to the commit of a renewal or a supplement is lost on the way back: the editor
  // says it is stored and goes on to the new contract; nothing is stored twice.
  void lostAnswerToTheNewContract_data() {
    QTest::addColumn<bool>("supplement");
    QTest::newRow("renewal") << false;
    QTest::newRow("supplement") << true;
  }
  void lostAnswerToTheNewContract() {
    QFETCH(bool, supplement);
    const qint64 id = addContract("HT-1", {{"合同状态", "履行中"}});
    // Set up before the editor opens, so that it is in place before the window runs its first
    // statement.
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    (supplement ? w->Command31 : w->Command20)->click();
    RenewalPanel* panel = w->Picture6;
    panel->Check3->setChecked(true);
    panel->Text5[0]->setText(supplement ? "补" : "续");
    panel->Text5[2]->setText("2024/1/1");
    panel->Text5[3]->setText("2024/12/31");
    panel->Text5[4]->setText("1");
    if (supplement) {
      panel->Command30->click();
      panel->List2->setCurrentRow(0);
      QTest::keyClick(panel->List2, Qt::Key_Return);
    }
    // named by the number it took
    p.expect(db::storedAfterLossMessage("合同 BJ-00000001 ")).expect(Renewal::continueMessage());
    // Armed just before the click: the commit that loses its reply is then the one that stores the
    // new contract, not an earlier one.
    lost.loseNextCommit();
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    // The old contract and one new one. Taking the lost reply for a failure and storing again
    // would give three.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 2);
    const ContractRecord n = stored("BJ-00000001");
    QVERIFY(n.id() > 0);
    QCOMPARE(n.value(ContractCol::补充).toInt(), supplement ? 1 : 0);
    // The link from the old contract belongs to the same save and must be there too, but only for
    // a renewal.
    QCOMPARE(stored("HT-1").text(ContractCol::对应续约合同编号),
             supplement ? QString() : QStringLiteral("BJ-00000001"));
    // the editor is on the new contract, as after any renewal or supplement
    QVERIFY(!panel->isVisible());
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("BJ-00000001"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(n.id()));
  }

  // Apart from the field its message is about, a row holds acceptable input, so the refusal can't
  // come from another check.
  void panelRefusals_data() {
    QTest::addColumn<bool>("supplement");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");  // "" with automatic numbering
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("withType");
    QTest::addColumn<QString>("message");
    const QString a = "2024/1/1", b = "2024/12/31";
    QTest::newRow("no name") << false << ""
                             << "" << a << b << "1" << false << "合同名称不能为空，请填写合同名称!";
    // The "-" stands for typed numbering with an empty box; an empty string here would switch
    // automatic numbering on.
    QTest::newRow("no number, typed") << false << "续"
                                      << "-" << a << b << "1" << false << "请输入合同编号";
    QTest::newRow("no start") << false << "续"
                              << ""
                              << "" << b << "1" << false << "请输入正确合同的起止日期";
    QTest::newRow("impossible end") << true << "补"
                                    << "" << a << "2024/2/30"
                                    << "1" << true << "请输入正确合同的起止日期";
    QTest::newRow("end before start") << false << "续"
                                      << "" << b << a << "1" << false << "合同起始日期不能晚于终止日期，请重新输入";
    QTest::newRow("supplement without type") << true << "补"
                                             << "" << a << b << "1" << false << "请确定补充合同的合同类型";
    QTest::newRow("amount not a number") << false << "续"
                                         << "" << a << b << "12元" << false << "合同金额必须是数字，请重新输入";
    // 10000000000000 is the first whole number above the limit of 9999999999999.99.
    QTest::newRow("amount too large") << true << "补"
                                      << "" << a << b << "10000000000000" << true
                                      << "合同金额的绝对值不能超过9999999999999.99，请重新输入";
    QTest::newRow("typed number exists") << false << "续"
                                         << "HT-1" << a << b << "1" << false
                                         << "HT-1编号的合同已经存在，请输入其他的合同编号";
    // An empty amount counts as 0, which is a question and not an error. Answering No must stop
    // the save like a refusal.
    QTest::newRow("supplement of 0 declined") << true << "补"
                                              << "" << a << b << "" << true << "确认补充合同的金额为0";
  }

  void panelRefusals() {
    QFETCH(bool, supplement);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, amount);
    QFETCH(bool, withType);
    QFETCH(QString, message);
    const qint64 id = addContract("HT-1", {{"合同状态", "履行中"}});
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    (supplement ? w->Command31 : w->Command20)->click();
    RenewalPanel* panel = w->Picture6;
    // Set before the fields are filled: the tick decides whether the number is drawn or taken from
    // its box.
    panel->Check3->setChecked(number.isEmpty());
    panel->Text5[1]->setText(number == "-" ? QString() : number);
    panel->Text5[0]->setText(name);
    panel->Text5[2]->setText(start);
    panel->Text5[3]->setText(end);
    panel->Text5[4]->setText(amount);
    if (supplement && withType) {
      panel->Command30->click();
      panel->List2->setCurrentRow(0);
      QTest::keyClick(panel->List2, Qt::Key_Return);
    }
    // The answer No matters for the zero amount, where Yes would go on to store the supplement.
    p.expect(message, Prompt::Answer::No);
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 1);
    QVERIFY(panel->isVisible());
    // After a refusal the input is still there and the button is on, so the user can correct the
    // one field and try again.
    QVERIFY(panel->Command27->isEnabled());
    QCOMPARE(panel->Text5[0]->text(), name);
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-1"));
  }

  void panelKeepsNumberAcrossSetUps() {
    // no type prefix: eight digits without "-"; the typed number and tick stay, the rest is new
    const qint64 id = addContract("HT-1", {{"合同状态", "履行中"}, {"合同类型", "T03"}});
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-1", id);
    RenewalPanel* panel = w->Picture6;
    w->Command20->click();
    panel->Check3->setChecked(false);
    type(panel->Text5[1], "HT-2");
    // Switches the open panel from renewal to supplement without closing it. The number and its
    // tick survive; the name, the dates and the amount proposed for the renewal are cleared.
    w->Command31->click();
    QCOMPARE(panel->Text5[1]->text(), QStringLiteral("HT-2"));
    QVERIFY(!panel->Check3->isChecked());
    for (int i : {0, 2, 3, 4}) QCOMPARE(panel->Text5[size_t(i)]->text(), QString());
    panel->Command28->click();
    QVERIFY(!panel->isVisible());
    // the close picture: a border while held down, none after, and the panel gone
    w->Command31->click();
    // Pressing only draws the border, and the panel stays. It closes on release, so the two halves
    // of the click are checked apart.
    QTest::mousePress(panel->Image1, Qt::LeftButton);
    QCOMPARE(panel->Image1->frameShape(), QFrame::Box);
    QVERIFY(panel->isVisible());
    QTest::mouseRelease(panel->Image1, Qt::LeftButton);
    QCOMPARE(panel->Image1->frameShape(), QFrame::NoFrame);
    QVERIFY(!panel->isVisible());

    w->Command20->click();
    // Ticked again, so the HT-2 typed earlier no longer counts and the number is drawn
    // automatically.
    panel->Check3->setChecked(true);
    p.expect(Renewal::continueMessage());
    panel->Command27->click();
    VERIFY_PROMPTS(p);
    // T03 has no prefix, so the number is 00000001 alone, without a leading "-".
    QCOMPARE(stored("00000001").text(ContractCol::合同类型), QStringLiteral("T03"));
    QCOMPARE(stored("HT-1").text(ContractCol::对应续约合同编号), QStringLiteral("00000001"));
  }
};

PACTORA_TEST(LifecycleTest)
#include "lifecycle_test.moc"
