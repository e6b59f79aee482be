/*
 * Puts contract and instalment rows into a fresh test database, works the termination window
 * through its widgets, and reads the rows back to see what a press stored. A press on Command1
 * terminates, one on Command3 renews; the boxes they raise are answered by a ScriptedPrompt, so a
 * test queues the expected boxes before it clicks and verifies them afterwards. The contract
 * number kNo ties the helpers together: they insert, open and re-read that contract unless told
 * otherwise. Later tests bring in a commit whose answer is lost, a second connection that holds
 * locks, or a second thread that renews at the same time. A few leave the window out and call the
 * renewal functions or the schema directly.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "core/money.h"
#include "common/openers.h"
#include "contracts/contract_list.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "contracts/renewal.h"
#include "db/connection.h"
#include "db/lock_wait.h"
#include "db/lost_save.h"
#include "common/unknown_saves.h"
#include "schedules/plan_setup.h"
#include "schedules/register.h"
#include "schedules/termination_store.h"
#include "schedules/termination_window.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "fixtures.h"

using namespace fx;

namespace {

const QString kNo = QStringLiteral("HT-100");
const QString kName = QStringLiteral("电梯维保合同");
// Asked before the entries are checked: refusals() scripts this question first and the refusal
// after it, even for an entry that cannot be stored.
const QString kAsk = QStringLiteral("是否确认要中止合同");

// Inserts a running contract and returns what contract() gives back, used by the tests as the
// row's ID. The defaults matter to the results: the amount 800.00 is what the paid sum is worked
// out from, and 履行中 is the state a refused or failed press must leave behind.
qint64 addContract(const QString& no = kNo, QVariantHash cols = {}) {
  QVariantHash all{{"合同名称", kName},
                   {"合同类型", "T05"},
                   {"对应部门", "D01"},
                   {"合同状态", "履行中"},
                   {"合同金额", "800.00"},
                   {"合同生效日期", QDate(2023, 4, 1)},
                   {"合同终止日期", QDate(2024, 3, 31)}};
  // insert() replaces the value of a key that is already there, so a caller's column wins over the
  // default; passing db::nullValue() empties a column that has a default, such as 合同终止日期.
  for (auto it = cols.begin(); it != cols.end(); ++it) all.insert(it.key(), it.value());
  return contract(no, all);
}

// Adds one instalment to the payment or the receipt plan and returns its ID. A null pointer as
// balance stores NULL, which is not the same as the text "0".
qint64 instalment(const char* table, const QString& no, const char* amount, const char* balance) {
  // The two plans name their date and amount columns differently. Any table name other than the
  // payment plan's gets the receipt columns, so a misspelt name fails in the insert.
  const bool pay = QByteArray(table) == "合同付款计划表";
  db::DbError e;
  const qint64 id = db::insertReturningId(
      QString::fromUtf8(table), {"合同编号", pay ? "付款日期" : "收款日期", pay ? "付款金额" : "收款金额", "余额"},
      {no, date({2024, 1, 1}), QString::fromUtf8(amount),
       balance ? QVariant(QString::fromUtf8(balance)) : db::nullValue()},
      QStringLiteral("ID"), &e);
  // Stops the whole run: with an instalment missing, the later counts and balances would mean
  // nothing.
  if (id < 0) qFatal("instalment: %s", qPrintable(e.description));
  return id;
}

// The request goes in before show(). Tests that need stored values or stored instalments in the
// window insert them before this call; stateCheckedInTheUpdate changes the row after it to get a
// window that is out of date.
frm合同到期处理* openWindow(const QString& no = kNo, const QString& name = kName) {
  auto* w = Forms::get<frm合同到期处理>();
  w->prepare(Openers::TerminationRequest{no, name});
  w->show();
  return w;
}

// Reads the row anew on every call, so it shows what the database holds and not what the window
// shows. A number that is not found gives a default record instead of a failure, which is why
// renewalNumbers checks id() before it compares columns.
ContractRecord stored(const QString& no = kNo) {
  const std::optional<ContractRecord> c = readContractByNumber(no);
  return c ? *c : ContractRecord();
}

using TestDb::money;

}  // namespace

class TerminationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerScheduleWindows(); }

  // Runs before every test and every data row. The empty database is what lets tests count rows
  // absolutely and expect 2024-0000001 as the first number taken.
  void init() {
    QVERIFY(TestDb::fresh());
    // The user logged in here is the one expected in CzyDH of a renewal made through the window.
    TestLogin::as("E007", "D01", "P01", "总部", "经理");
  }

  void cleanup() {
    // The hook captures locals of its test by reference. A test that ends early on a failed check
    // would otherwise leave it set, pointing at variables that are gone.
    ContractNumbering::beforeInsertHook = {};
    Forms::closeAll();
    // Deferred deletes wait for an event loop, and none runs between tests. Sending them by hand
    // removes the closed windows before the next test asks Forms for one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestLogin::clear();
  }

  // Expected sums per plan: "open" is what the instalments still have to bring, "paid" is the
  // contract amount less that. An amount that is an invalid QVariant stands for a contract without
  // one.
  void balanceShown_data() {
    QTest::addColumn<QString>("plan");      // "pay" or "receive"
    QTest::addColumn<QStringList>("rows");  // "amount:balance[:received]"
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<bool>("writeOffOffered");
    // Open is 300 + 200 = 500.00, paid is 800 - 500 = 300.00. The instalments add up to only 700,
    // so the paid sum comes from the contract amount and not from the plan: 700 - 500 would give
    // 200.
    QTest::newRow("payment plan") << "pay" << QStringList{"300:300", "400:200"} << QVariant("800.00") << "500.00"
                                  << "300.00" << true;
    QTest::newRow("receipt plan") << "receive" << QStringList{"300:300", "400:400"} << QVariant("800.00") << "700.00"
                                  << "100.00" << true;
    // receipts do not lower the balance: the receipt records say what came in
    QTest::newRow("receipt records") << "receive" << QStringList{"300:300:100", "400:400:400"} << QVariant("800.00")
                                     << "200.00"
                                     << "600.00" << true;
    // With nothing left open the paid box is expected at "0", not at 800 - 0 = 800, and there is
    // nothing to write off.
    QTest::newRow("settled") << "pay" << QStringList{"300:0", "500:0"} << QVariant("800.00") << "0.00"
                             << "0" << false;
    // An empty plan gives a plain "0" where a plan with settled instalments gives "0.00"; the
    // texts are compared exactly, so the two must be kept apart.
    QTest::newRow("no instalments") << "pay" << QStringList{} << QVariant("800.00") << "0"
                                    << "0" << false;
    // Without a contract amount there is nothing to subtract from, so the paid box stays empty,
    // while the open sum and the write-off still work.
    QTest::newRow("no amount") << "pay" << QStringList{"300:300"} << QVariant() << "300.00"
                               << "" << true;
  }
  void balanceShown() {
    QFETCH(QString, plan);
    QFETCH(QStringList, rows);
    QFETCH(QVariant, amount);
    QFETCH(QString, open);
    QFETCH(QString, paid);
    QFETCH(bool, writeOffOffered);
    // An invalid QVariant is turned into the database layer's null here, so the "no amount" row
    // overwrites the default 800.00 with NULL.
    addContract(kNo, {{"合同金额", amount.isValid() ? amount : db::nullValue()}});
    const char* table = plan == "pay" ? "合同付款计划表" : "合同收款计划表";
    for (const QString& r : rows) {
      const QStringList p = r.split(':');
      const qint64 id = instalment(table, kNo, p[0].toUtf8().constData(), p[1].toUtf8().constData());
      // Only a third part adds a receipt record: "300:300:100" leaves 300 - 100 = 200 open
      // although the stored balance still says 300.
      if (p.size() > 2) run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)", {id, p[2]});
    }
    instalment(table, "HT-OTHER", "999", "999");  // another contract's plan counts nothing
    frm合同到期处理* w = openWindow();
    QCOMPARE(w->Text1[4]->text(), open);
    QCOMPARE(w->Text1[5]->text(), paid);
    QCOMPARE(w->Check1->isEnabled(), writeOffOffered);
    // Terminating is possible in all of these cases; only the write-off depends on the open sum.
    QVERIFY(w->Command1->isEnabled());
  }

  // Each stored termination column has to come back in its own widget. Two values are reshaped on
  // the way: a missing end date reads 长期, and 1500.5 is shown with two decimals.
  void loadsStoredTermination() {
    addContract(kNo, {{"合同终止日期", db::nullValue()},
                      {"中止类别", "存在争议"},
                      {"中止原因", "服务质量争议"},
                      {"合同中止日期", QDate(2024, 2, 1)},
                      {"违约金处理方式", "收取违约金"},
                      {"违约金", "1500.5"},
                      {"违约金收付日期", QDate(2024, 2, 20)},
                      {"余款勾销", 1},
                      {"合同续签", 0}});
    frm合同到期处理* w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("合同到期/中止处理"));
    QCOMPARE(w->Text1[2]->text(), displayDate(QVariant(QDate(2023, 4, 1))));
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("长期"));
    QCOMPARE(w->Combo1->currentText(), QStringLiteral("存在争议"));
    QCOMPARE(w->DTPicker1->date(), QDate(2024, 2, 1));
    QCOMPARE(w->Text2->toPlainText(), QStringLiteral("服务质量争议"));
    QCOMPARE(w->Combo2->currentText(), QStringLiteral("收取违约金"));
    QCOMPARE(w->Text3->text(), QStringLiteral("1500.50"));
    QCOMPARE(w->DTPicker2->date(), QDate(2024, 2, 20));
    QVERIFY(w->Check1->isChecked());
    QVERIFY(!w->Check2->isChecked());
    // 合同续签 is stored as 0, so its box is unticked and the renew button stays off.
    QVERIFY(!w->Command3->isEnabled());
  }

  // An index of -1 means that the combo box has no selection. Texts are matched against the list
  // entries, so a stored text that is not found selects nothing.
  void storedChoicesShownAgain_data() {
    QTest::addColumn<QVariant>("reason");
    QTest::addColumn<QVariant>("handling");
    QTest::addColumn<int>("reasonIndex");
    QTest::addColumn<int>("handlingIndex");
    // NULL and a stored text differ for the handling: NULL leaves the box on entry 0, whereas a
    // stored 无 or an empty text clears the selection to -1.
    QTest::newRow("nothing stored") << QVariant() << QVariant() << -1 << 0;
    QTest::newRow("stored 无 is not shown") << QVariant("合同到期") << QVariant("无") << 0 << -1;
    QTest::newRow("empty handling") << QVariant("其他原因") << QVariant("") << 7 << -1;
    QTest::newRow("unknown texts") << QVariant("提前解除") << QVariant("其他") << -1 << -1;
    QTest::newRow("paying") << QVariant("本方违约") << QVariant("支付违约金") << 5 << 2;
  }
  void storedChoicesShownAgain() {
    QFETCH(QVariant, reason);
    QFETCH(QVariant, handling);
    QFETCH(int, reasonIndex);
    QFETCH(int, handlingIndex);
    addContract(kNo, {{"中止类别", reason.isValid() ? reason : db::nullValue()},
                      {"违约金处理方式", handling.isValid() ? handling : db::nullValue()}});
    frm合同到期处理* w = openWindow();
    QCOMPARE(w->Combo1->currentIndex(), reasonIndex);
    QCOMPARE(w->Combo2->currentIndex(), handlingIndex);
    // nothing stored: both pickers on their earliest date
    QCOMPARE(w->DTPicker1->date(), frm合同到期处理::earliestDate());
    QCOMPARE(w->DTPicker2->date(), frm合同到期处理::earliestDate());
  }

  // Each row breaks one rule and keeps the others, so its message can come only from that rule.
  // The order in which the checks run is not settled by these rows.
  void refusals_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("penalty");
    QTest::addColumn<QString>("message");
    QTest::newRow("no reason") << -1 << QDate(2024, 3, 31) << ""
                               << "请确定合同中止类型";
    // An invalid QDate tells the test to leave the picker alone, so it still stands on its
    // earliest date and counts as not entered.
    QTest::newRow("date untouched") << 0 << QDate() << ""
                                    << "请输入合法的中止日期";
    QTest::newRow("date before 1978") << 0 << QDate(1977, 12, 31) << ""
                                      << "请输入合法的中止日期";
    QTest::newRow("penalty not a number") << 0 << QDate(2024, 3, 31) << "1-2"
                                          << "违约金必须是数字，请重新输入";
    // 10^13 lies just above the largest amount accepted, 9999999999999.99, so this row tests the
    // edge of the range.
    QTest::newRow("penalty 10^13") << 0 << QDate(2024, 3, 31) << "10000000000000"
                                   << "违约金的绝对值不能超过9999999999999.99，请重新输入";
    // Negative and far too long for a 64-bit integer: the limit applies to the absolute value, and
    // the text must be refused for its size, not as something that is no number.
    QTest::newRow("penalty past any number") << 0 << QDate(2024, 3, 31) << "-123456789012345678901234"
                                             << "违约金的绝对值不能超过9999999999999.99，请重新输入";
    // A third decimal is refused rather than rounded: 10.005 must become neither 10.00 nor 10.01.
    QTest::newRow("penalty with a third decimal") << 0 << QDate(2024, 3, 31) << "10.005"
                                                  << "违约金最多只能有两位小数，请核对";
  }
  void refusals() {
    QFETCH(int, reason);
    QFETCH(QDate, date);
    QFETCH(QString, penalty);
    QFETCH(QString, message);
    addContract();
    // An open instalment makes the write-off available, so the last count can show that a refused
    // termination removed nothing from the plan.
    instalment("合同付款计划表", kNo, "100", "100");
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->Combo1->setCurrentIndex(reason);
    if (date.isValid()) w->DTPicker1->setDate(date);
    w->Text3->setText(penalty);
    w->Check1->setChecked(true);
    // Two boxes for one click: the question is answered Yes, and only then is the entry checked
    // and refused.
    p.expect(kAsk, Prompt::Answer::Yes).expect(message);
    w->Command1->click();
    // answered No: nothing either
    p.expect(kAsk, Prompt::Answer::No);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored().state(), QStringLiteral("履行中"));
    // State and reason are both looked at, so a refusal that had already written part of the
    // termination would be noticed.
    QVERIFY(stored().isNull(ContractCol::中止类别));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同付款计划表").toInt(), 1);
  }

  // Index 0, the contract running out, completes it; the other two reasons tried here break it
  // off. The index is the position in terminationReasons().
  void reasonSetsState_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("state");
    QTest::newRow("合同到期") << 0 << "履行完成";
    QTest::newRow("对方违约") << 4 << "中止";
    QTest::newRow("其他原因") << 7 << "中止";
  }
  void reasonSetsState() {
    QFETCH(int, reason);
    QFETCH(QString, state);
    const qint64 id = addContract();
    addContract("HT-101");
    // the contract list shows both; the hand-back writes the row of this contract
    auto* list = Forms::get<frmPactora>();
    list->MSFlexGrid1->setRows(3);
    list->MSFlexGrid1->setTextMatrix(1, ContractListCol::id, QString::number(readContractByNumber("HT-101")->id()));
    list->MSFlexGrid1->setTextMatrix(2, ContractListCol::id, QString::number(id));
    // Makes the row of the other contract the current one. A hand-back that wrote to the current
    // row instead of finding the contract by its ID would fill row 1 and fail below.
    list->MSFlexGrid1->setRow(1);

    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->Combo1->setCurrentIndex(reason);
    w->DTPicker1->setDate({2024, 3, 31});
    w->Text2->setPlainText("到期不再续约");
    w->Combo2->setCurrentIndex(1);
    w->Text3->setText("200.5");
    w->DTPicker2->setDate({2024, 4, 10});
    // Only this box is ticked, so 合同续签 must come back as 1 and 余款勾销 as 0; swapped columns would
    // show.
    w->Check2->setChecked(true);
    p.expect(kAsk, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // The box list keeps the order in which they appeared, so front() is the confirmation.
    QCOMPARE(p.boxes().front().icon, Prompt::Icon::None);
    QCOMPARE(p.boxes().front().buttons, Prompt::Buttons::YesNo);

    const ContractRecord c = stored();
    QCOMPARE(c.state(), state);
    QCOMPARE(c.text(ContractCol::中止类别), terminationReasons().at(reason));
    QCOMPARE(c.text(ContractCol::中止原因), QStringLiteral("到期不再续约"));
    QCOMPARE(c.date(ContractCol::合同中止日期), QDate(2024, 3, 31));
    QCOMPARE(c.text(ContractCol::违约金处理方式), QStringLiteral("收取违约金"));
    QCOMPARE(money(c.value(ContractCol::违约金)), QStringLiteral("200.50"));
    QCOMPARE(c.date(ContractCol::违约金收付日期), QDate(2024, 4, 10));
    QCOMPARE(c.value(ContractCol::余款勾销).toInt(), 0);
    QCOMPARE(c.value(ContractCol::合同续签).toInt(), 1);
    // HT-101 has the same name and dates, so only the contract number keeps the update away from
    // it.
    QCOMPARE(stored("HT-101").state(), QStringLiteral("履行中"));
    // written into the row of this contract, not into the current one
    QCOMPARE(list->MSFlexGrid1->TextMatrix(2, ContractListCol::合同中止日期),
             displayDate(QVariant(QDate(2024, 3, 31))));
    QCOMPARE(list->MSFlexGrid1->TextMatrix(2, ContractListCol::合同状态), state);
    QVERIFY(list->MSFlexGrid1->TextMatrix(1, ContractListCol::合同状态).isEmpty());
    QVERIFY(w->isVisible());  // the window stays open
  }

  // Starts from a contract that has a penalty, a penalty date and a reason text, so the NULLs
  // checked at the end prove that old values are cleared and not merely left unset.
  void emptyEntriesStoredAsNull() {
    addContract(kNo, {{"违约金", "10"}, {"违约金收付日期", QDate(2024, 1, 1)}, {"中止原因", "旧"}});
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->Combo1->setCurrentIndex(1);
    w->DTPicker1->setDate({2024, 3, 1});
    w->Text2->clear();
    w->Text3->clear();
    w->DTPicker2->setDate(frm合同到期处理::earliestDate());
    // No selection is stored as an empty text, not as NULL, unlike the other empty entries; the
    // last two checks hold on to that difference.
    w->Combo2->setCurrentIndex(-1);
    p.expect(kAsk, Prompt::Answer::Yes);
    w->Command1->click();
    // a penalty date on 1978-01-01 counts as none as well; terminating again overwrites
    w->DTPicker2->setDate({1978, 1, 1});
    // The first press used reason 1, this one uses reason 0. The final state 履行完成 shows that a
    // contract already terminated accepts a second termination.
    w->Combo1->setCurrentIndex(0);
    p.expect(kAsk, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored();
    QCOMPARE(c.state(), QStringLiteral("履行完成"));
    QVERIFY(c.isNull(ContractCol::违约金));
    QVERIFY(c.isNull(ContractCol::违约金收付日期));
    QVERIFY(c.isNull(ContractCol::中止原因));
    QVERIFY(!c.isNull(ContractCol::违约金处理方式));
    QCOMPARE(c.text(ContractCol::违约金处理方式), QString());
  }

  // Only instalments on which nothing was paid or received go; a receipt leaves the balance of
  // its instalment as it was, so the receipt records decide.
  void writeOffKeepsPaidInstalments() {
    // Which instalments go: the untouched 300, the 200 whose only payment is voided, and the open
    // 500 receipt. Which stay: the 300 with 100 left to pay, the 500 with 50 received, and the one
    // of the other contract.
    addContract();
    const qint64 unpaid = instalment("合同付款计划表", kNo, "300", "300");
    const qint64 partPaid = instalment("合同付款计划表", kNo, "300", "100");
    const qint64 voidedOnly = instalment("合同付款计划表", kNo, "200", "200");
    // A voided payment counts as no payment, so this instalment is removed although a payment
    // record points to it.
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, ?, 1)", {voidedOnly, "200"});
    const qint64 open = instalment("合同收款计划表", kNo, "500", "500");
    const qint64 partReceived = instalment("合同收款计划表", kNo, "500", "500");
    // The balance stays at 500 of 500, the same as on the instalment above that goes; only this
    // record tells the two apart.
    run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)", {partReceived, "50"});
    const qint64 otherContract = instalment("合同付款计划表", "HT-OTHER", "300", "300");

    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    QVERIFY(w->Check1->isEnabled());
    w->Combo1->setCurrentIndex(0);
    w->DTPicker1->setDate({2024, 3, 31});
    w->Check1->setChecked(true);
    p.expect(kAsk, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // Lists what is left in ID order, which is the order of insertion. A query that fails gives an
    // empty list and so fails the comparison.
    auto ids = [](const char* table) {
      QStringList out;
      db::Query q(QStringLiteral("SELECT ID FROM ") + QString::fromUtf8(table) + QStringLiteral(" ORDER BY ID"));
      if (q.exec())
        while (q.next()) out << q.text(0);
      return out;
    };
    QCOMPARE(ids("合同付款计划表"), QStringList({QString::number(partPaid), QString::number(otherContract)}));
    QCOMPARE(ids("合同收款计划表"), QStringList({QString::number(partReceived)}));
    Q_UNUSED(unpaid);
    Q_UNUSED(open);
    QCOMPARE(stored().value(ContractCol::余款勾销).toInt(), 1);
  }

  // Another workstation changed the contract after the window read it: nothing is written and
  // the write-off is undone with the rest.
  void stateCheckedInTheUpdate() {
    addContract();
    instalment("合同付款计划表", kNo, "300", "300");
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    // Changes the row behind the window's back. The window still believes in 履行中, so its own copy
    // of the state would let the press through; the update itself has to notice.
    run("UPDATE 合同信息 SET 合同状态 = '已作废' WHERE 合同编号 = ?", {kNo});
    w->Combo1->setCurrentIndex(0);
    w->DTPicker1->setDate({2024, 3, 31});
    w->Check1->setChecked(true);
    p.expect(kAsk, Prompt::Answer::Yes).expectContaining("其他用户");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored().state(), QStringLiteral("已作废"));
    QVERIFY(stored().isNull(ContractCol::中止类别));
    // The instalment was unpaid and the write-off ticked, so it would be gone if the removal were
    // kept when the contract's update finds nothing to change.
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同付款计划表").toInt(), 1);
  }

  // A number that is not found opens the window without any box. The name comes from the request,
  // the sums stay empty and terminating is off.
  void unknownContractDisablesTermination() {
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow("无此合同", "名称");
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("名称"));
    QVERIFY(w->Text1[4]->text().isEmpty());
    VERIFY_PROMPTS(p);
  }

  // The year comes from the termination date, 2024-03-31 in these rows; the serial is one more
  // than the highest of that year. An empty part in "number:year:serial" is stored as NULL.
  void renewalNumbers_data() {
    QTest::addColumn<QStringList>("existing");  // "number:year:serial"
    QTest::addColumn<QString>("expected");
    QTest::newRow("first of the year") << QStringList{"2023-0000005:2023:5"} << "2024-0000001";
    // The serial 40 belongs to 2023 and does not count, so 3 + 1 = 4.
    QTest::newRow("next serial of the year") << QStringList{"2024-0000003:2024:3", "X-1:2023:40"} << "2024-0000004";
    // The highest serial of 2024 is 1, so 2 is tried first. The numbers ending in 2 and 3 are both
    // taken, the second by a row without year and serial, so the search moves on to 4.
    QTest::newRow("typed number in the way") << QStringList{"2024-0000002:2024:1", "2024-0000003::"} << "2024-0000004";
  }
  void renewalNumbers() {
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    for (const QString& e : existing) {
      const QStringList p = e.split(':');
      // A null that still carries the type int, so the column gets NULL and not 0, which would be
      // a year or a serial of its own.
      addContract(p[0], {{"年份", p[1].isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(p[1].toInt())},
                         {"流水号", p[2].isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(p[2].toInt())}});
    }
    addContract(kNo, {{"合同期限", 2},
                      {"字", "年"},
                      {"合同金额", "800.00"},
                      {"对方单位", "上海电梯公司"},
                      {"是否是合格供方", 1},
                      {"合格供方代码", "G003"},
                      {"主要条款", "第一条"},
                      {"签约人", "李四"},
                      {"对方签约人", "王五"},
                      {"对方开户行", "工行"},
                      {"对方帐号", "6222"}});
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->DTPicker1->setDate({2024, 3, 31});
    // Clicks near the left edge, where the box is drawn. The middle of a wide check box can lie
    // outside the part that reacts to the mouse.
    QTest::mouseClick(w->Check2, Qt::LeftButton, {}, QPoint(6, w->Check2->height() / 2));
    QVERIFY(w->Command3->isEnabled());
    p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes)
        .expect("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来");
    w->Command3->click();
    VERIFY_PROMPTS(p);

    // Looks the renewal up by the number it should have taken; a wrong number gives an empty
    // record, and the check on the ID reports the expected one.
    const ContractRecord n = stored(expected);
    QVERIFY2(n.id() > 0, qPrintable(expected));
    QCOMPARE(n.text(ContractCol::合同名称), kName + QStringLiteral("(续)"));
    QCOMPARE(n.state(), QStringLiteral("签约中"));
    QCOMPARE(n.value(ContractCol::年份).toInt(), 2024);
    // The last seven digits of the number and the stored serial must agree, since the next number
    // is worked out from the serial.
    QCOMPARE(n.value(ContractCol::流水号).toInt(), expected.right(7).toInt());
    QCOMPARE(n.text(ContractCol::对应续约合同编号), kNo);
    QCOMPARE(n.date(ContractCol::合同签订日期), QDate(2024, 3, 31));
    QCOMPARE(n.date(ContractCol::合同生效日期), QDate(2024, 3, 31));
    // The term of 2 years counts from the termination date: 2024-03-31 plus 2 years, with no day
    // taken off.
    QCOMPARE(n.date(ContractCol::合同终止日期), QDate(2026, 3, 31));
    QCOMPARE(n.text(ContractCol::CzyDH), QStringLiteral("E007"));
    QVERIFY(n.date(ContractCol::updatedate).isValid());
    QCOMPARE(money(n.value(ContractCol::合同金额)), QStringLiteral("800.00"));
    // These columns are compared with the old contract as it is stored now, so they must have been
    // copied unchanged.
    for (const QString& col :
         {ContractCol::对方单位, ContractCol::对方开户行, ContractCol::对方帐号, ContractCol::合格供方代码,
          ContractCol::合同类型, ContractCol::字, ContractCol::主要条款, ContractCol::对应部门, ContractCol::签约人,
          ContractCol::对方签约人, ContractCol::合同期限, ContractCol::是否是合格供方})
      QCOMPARE(n.text(col), stored().text(col));
    QCOMPARE(stored().state(), QStringLiteral("履行中"));  // the old row is not changed
  }

  // A second click, even with the button forced back on, creates no second renewal.
  void renewingTwiceCreatesOne() {
    // Six months from 2024-08-31 would end on 31 February, so the renewal's end is pulled back to
    // 2025-02-28, as checked below.
    addContract(kNo, {{"合同期限", 6}, {"字", "月"}});
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->DTPicker1->setDate({2024, 8, 31});
    w->Check2->click();
    p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes)
        .expect("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来");
    w->Command3->click();
    QVERIFY(!w->Command3->isEnabled());
    // Goes around the disabled button, so that the refusal has to come from the stored renewal and
    // not from the state of the window.
    w->Command3->setEnabled(true);
    p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes)
        .expect("本合同已经续签，续签合同编号：2024-0000001");
    w->Command3->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息 WHERE 对应续约合同编号 = ?", {kNo}).toInt(), 1);
    QCOMPARE(stored("2024-0000001").date(ContractCol::合同终止日期), QDate(2025, 2, 28));

    // the renew button: only while 合同续签 is ticked and no renewal exists
    w->Check2->click();
    // Unticking and ticking again would turn the button on if only the tick counted; the renewal
    // that exists keeps it off.
    QVERIFY(!w->Command3->isEnabled());
    w->Check2->click();
    QVERIFY(!w->Command3->isEnabled());
  }

  // The answer to the termination's or the renewal's commit is lost on the way back: the window
  // says it is stored and goes on as after the commit; pressing again stores nothing more.
  void lostAnswerToTheCommit_data() {
    QTest::addColumn<bool>("renew");
    QTest::newRow("termination") << false;
    QTest::newRow("renewal") << true;
  }
  void lostAnswerToTheCommit() {
    QFETCH(bool, renew);
    addContract(kNo, {{"合同期限", 6}, {"字", "月"}});
    // Counted before the press, so the later check can tell one added row from two or none.
    const int contracts = scalar("SELECT COUNT(*) FROM 合同信息").toInt();
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->DTPicker1->setDate({2024, 8, 31});
    // named by the contract, or by the number the renewal took
    const QString storedBox = db::storedAfterLossMessage(renew ? "合同 2024-0000001 " : "合同 HT-100 的中止");
    if (renew) {
      w->Check2->click();
      p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes)
          .expect(storedBox)
          .expect("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来");
      // Armed directly before the click, so that the commit lost is the one of this press and not
      // one made while the test prepares its data.
      lost.loseNextCommit();
      w->Command3->click();
      VERIFY_PROMPTS(p);
      QVERIFY(!w->Command3->isEnabled());
      // Forces a second press after the loss: it has to find the renewal that was stored and name
      // its number instead of creating another.
      w->Command3->setEnabled(true);
      p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes)
          .expect("本合同已经续签，续签合同编号：2024-0000001");
      w->Command3->click();
    } else {
      w->Combo1->setCurrentIndex(0);
      p.expect(kAsk, Prompt::Answer::Yes).expect(storedBox);
      lost.loseNextCommit();
      w->Command1->click();
    }
    VERIFY_PROMPTS(p);
    // Proves that a commit's answer really was lost; without this the test could pass on an
    // ordinary save.
    QCOMPARE(lost.fired(), 1);
    QVERIFY(w->isVisible());
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息").toInt(), contracts + (renew ? 1 : 0));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息 WHERE 对应续约合同编号 = ?", {kNo}).toInt(), renew ? 1 : 0);
    if (!renew) {
      QCOMPARE(stored().state(), QStringLiteral("履行完成"));
      QCOMPARE(stored().date(ContractCol::合同中止日期), QDate(2024, 8, 31));
    }
  }

  // A termination whose commit's outcome stays unknown: the next 中止 looks for it first. Stored
  // with the same date and 违约金, nothing is written again; stored with others, the press writes
  // over the desk's own termination (never "changed by another user"); certainly absent, once.
  void terminationWhoseOutcomeIsUnknown_data() {
    // "way" is how the commit is lost, "reached" whether it gets stored in the end, "same" whether
    // the second press carries the same entries. Two ways with both kinds of entries and one row
    // that is not stored make five rows.
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<bool>("same");
    for (const bool same : {true, false}) {
      const char* entries = same ? "the same termination" : "another 违约金";
      QTest::addRow("%s, old session commits after the wait", entries) << int(UnknownCommit::Way::Held) << true << same;
      QTest::addRow("%s, stored, link refused after the loss", entries)
          << int(UnknownCommit::Way::Refused) << true << same;
    }
    QTest::newRow("not stored, link refused after the loss") << int(UnknownCommit::Way::Cut) << false << true;
  }
  void terminationWhoseOutcomeIsUnknown() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(int, way);
    QFETCH(bool, reached);
    QFETCH(bool, same);
    const QString what = QStringLiteral("合同 HT-100 的中止");
    const QString check =
        QStringLiteral("请在连接恢复后重新打开合同到期处理，核对合同状态：已经中止的就不要重新中止，没有再重新中止。");
    addContract(kNo, {{"合同期限", 6}, {"字", "月"}});
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->DTPicker1->setDate({2024, 8, 31});
    w->Combo1->setCurrentIndex(0);
    w->Text3->setText("50");
    // The first press can only say that the outcome is unknown and where to look; it must claim
    // neither success nor failure.
    p.expect(kAsk, Prompt::Answer::Yes).expect(db::unknownAfterLossMessage(what, check));
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);

    // In the Held rows the old session commits only after the wait of the press, so reading the
    // state any earlier could still find 履行中.
    unknown.waitUntilKnowable();
    QCOMPARE(stored().state(), reached ? QStringLiteral("履行完成") : QStringLiteral("履行中"));
    // Only the penalty changes, from 50 to 80. That is enough for the next press to write instead
    // of being taken for the one already stored.
    if (!same) w->Text3->setText("80");
    p.expect(kAsk, Prompt::Answer::Yes);
    // Found stored, the earlier termination is reported whether or not the entries differ; with 80
    // typed, the new amount is then written without another box. In the Cut row nothing is found
    // and the press simply saves.
    if (reached) p.expect(db::storedAfterLossMessage(what));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored();
    QCOMPARE(c.state(), QStringLiteral("履行完成"));
    QCOMPARE(c.date(ContractCol::合同中止日期), QDate(2024, 8, 31));
    QCOMPARE(money(c.value(ContractCol::违约金)), same ? QStringLiteral("50.00") : QStringLiteral("80.00"));
    // The last step is for a termination found stored with the same entries. In the other rows the
    // second press wrote the row itself.
    if (!reached || !same) return;
    // pressed once more on what the window shows: found stored, it is not written again
    const QString handling = c.text(ContractCol::违约金处理方式);
    p.expect(kAsk, Prompt::Answer::Yes).expect(what + QStringLiteral("已经保存，不必重新保存。"));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored().text(ContractCol::违约金处理方式), handling);
  }

  // A termination whose answer was lost, still kept when the window goes: the close says that it
  // is kept and will be looked up, and goes on.
  void closingWithAKeptTerminationSaysSo() {
    addContract();
    // Builds by hand the error a lost commit would give, so that this test needs neither a server
    // nor a broken connection.
    db::DbError lost;
    lost.kind = db::DbError::Kind::Reconnected;
    lost.outcomeUnknown = true;
    lost.unknownSave = {QStringLiteral("k-closing"), QString()};
    // Kept under the termination road and the contract number; the window must find the entry by
    // the same pair, as must the held() check at the end.
    UnknownSaves::Pending saves(UnknownSaves::Road::Termination);
    saves.on(kNo);
    QVERIFY(saves.keep(lost, QStringLiteral("合同 HT-100 的中止"), QStringLiteral("请核对合同状态。")));
    frm合同到期处理* w = openWindow();
    ScriptedPrompt p;
    p.expect(db::unknownOnCloseMessage(QStringLiteral("合同 HT-100 的中止"), QStringLiteral("请核对合同状态。")));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!w->isVisible());
    // Closing tells the user but does not drop the entry, so the termination can still be looked
    // up later.
    QVERIFY(UnknownSaves::held(UnknownSaves::Road::Termination, kNo));
  }

  // Another desk holds the locks a press takes (the contract's row, its renewal lock, an instalment
  // of its plan): the press waits inside the busy box with the timers ticking, then says so in
  // words and stores nothing; or the other desk lets go within the wait and the press stores once.
  void anotherDeskHoldsTheRows_data() {
    // Three kinds of press, each once with the locks held past the wait and once with them let go
    // in time: six rows.
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("released");
    for (const char* road : {"termination", "renewal", "plan save"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, held past the wait").arg(road))) << road << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, released within it").arg(road))) << road << true;
    }
  }
  void anotherDeskHoldsTheRows() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, road);
    QFETCH(bool, released);
    const bool plan = road == "plan save";
    addContract(kNo, {{"合同期限", 6}, {"字", "月"}});
    // Two stored instalments of 100 and 200. The press adds a third of 300, so the count ends at 3
    // when it is saved and at 2 when it is not.
    if (plan)
      for (const char* amount : {"100", "200"}) instalment("合同收款计划表", kNo, amount, amount);
    const int contracts = scalar("SELECT COUNT(*) FROM 合同信息").toInt();
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    // the other desk lets go after 15 s at the latest, so that a window that waits for it ends
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(hold.exec(QStringLiteral("SET client_min_messages = error")));
    // The locks last as long as this transaction, so it has to be open before they are taken. The
    // updates below set a column to its own value: the rows are locked but nothing changes.
    QVERIFY(other.transaction());
    // a renewal is kept to one at a time by the contract's renewal lock, which the other desk takes
    // as its renewal would
    db::DbError locked;
    if (road == "renewal")
      QVERIFY2(Renewal::lockRenewalsOf(other, kNo, &locked), qPrintable(locked.description));
    else
      QVERIFY(
          hold.exec(plan ? QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 余额 WHERE 合同编号 = '%1'").arg(kNo)
                         : QStringLiteral("UPDATE 合同信息 SET 合同名称 = 合同名称 WHERE 合同编号 = '%1'").arg(kNo)));
    // Shortened to 1.5 s so the rows held past the wait end soon. The busy box takes up the later
    // part of it, which is when the timer below counts.
    db::setLockWait(1500);
    ScriptedPrompt p;
    QPushButton* press = nullptr;
    if (plan) {
      FrmPlanSetup* w =
          FrmPlanSetup::present({kNo, QStringLiteral(" 物业服务 "), QStringLiteral("800.00"),
                                 QStringLiteral("2023/4/1"), QStringLiteral("2024/3/31"), QStringLiteral("收款合同")});
      w->Command2->click();
      w->DTPicker1->setDate({2024, 3, 1});
      w->Text1->setText(QStringLiteral("300"));
      w->Command1->click();
      press = w->Command8;
      if (released) p.expect(QStringLiteral("计划保存完成"));
    } else {
      frm合同到期处理* w = openWindow();
      w->DTPicker1->setDate({2024, 8, 31});
      if (road == "renewal") {
        w->Check2->click();
        p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes);
        if (released) p.expect("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来");
        press = w->Command3;
      } else {
        w->Combo1->setCurrentIndex(0);
        p.expect(kAsk, Prompt::Answer::Yes);
        press = w->Command1;
      }
    }
    // Nothing further is scripted here, so a success box after the failed wait would break the
    // script.
    if (!released) p.expectContaining(db::lockWaitEndedMessage());
    // ticks while the busy box of the wait holds the input; the other desk lets go a few ticks after
    // the box came up, however late that was
    int ticks = 0;
    // Started before the click, because click() returns only when the press is over; the ticks
    // have to come from events handled while it waits.
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const QWidget* modal = QApplication::activeModalWidget();
      const QLabel* words = modal ? modal->findChild<QLabel*>() : nullptr;
      if (!words || words->text() != QStringLiteral("正在保存，请稍候…")) return;
      // Six ticks of 50 ms let go of the locks about 0.3 s after the box appeared. Counting from
      // the box rather than from the click keeps a slow machine from releasing before the wait is
      // visible.
      if (++ticks == 6 && released) other.rollback();
    });
    timer.start();
    press->click();
    timer.stop();
    // Put back, and the other transaction ended, before the first check that can leave the test,
    // so a failure passes neither a short wait nor held locks on to the next one.
    db::setLockWait(5000);
    other.rollback();
    VERIFY_PROMPTS(p);
    // the box is up from 0.3 s: 6 ticks until the release, about 24 until the end of the wait
    QVERIFY2(ticks >= (released ? 6 : 10), qPrintable(QString::number(ticks)));
    // Only a renewal that got its lock adds a contract; the other five rows leave the count as it
    // was.
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息").toInt(), contracts + (road == "renewal" && released ? 1 : 0));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = ?", {kNo}).toInt(),
             plan ? (released ? 3 : 2) : 0);
    QCOMPARE(stored().state(),
             road == "termination" && released ? QStringLiteral("履行完成") : QStringLiteral("履行中"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息 WHERE 对应续约合同编号 = ?", {kNo}).toInt(),
             road == "renewal" && released ? 1 : 0);
  }

  // Two workstations renew the same contract under different years, so their number locks
  // differ. A holds its renewal's transaction open; B's renewal waits for the contract's lock
  // and then finds A's renewal, before it takes a number or inserts anything.
  void renewalsOfOneContractUnderTwoYearsWaitForEachOther() {
    addContract(kNo, {{"合同期限", 1}, {"字", "年"}});
    const QString second = TestDb::openSecondConnection();
    QString bPid;
    if (TestDb::isPostgres()) {
      QSqlQuery q(db::Conn());
      QVERIFY(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
      // The server process of the connection B uses. A looks for this number in pg_locks to see
      // that B is really waiting and not just slow to start.
      bPid = q.value(0).toString();
    }
    const QString aName = QStringLiteral("renewal_a");
    QSemaphore aHolds;
    // Written and read from two threads: the hook runs in whichever thread is about to insert.
    std::atomic<bool> bInserted{false}, bSeenWaiting{false};
    ContractNumbering::beforeInsertHook = [&](QSqlDatabase conn, const ContractNumbering::Candidate&) {
      // The connection name tells the two apart. If B gets as far as the insert before A is done,
      // the contract's lock did not stop it.
      if (conn.connectionName() != aName) {
        bInserted = true;
        return;
      }
      // Lets B start only now that A is inside its transaction and about to insert, so A is sure
      // to hold the contract's lock first.
      aHolds.release();
      // A keeps its transaction open until B is seen waiting (at most a minute)
      for (int i = 0; i < 600 && !bInserted; ++i) {
        if (TestDb::isPostgres()) {
          QSqlQuery w(conn);
          if (w.exec(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND pid = %1").arg(bPid)) &&
              w.next() && w.value(0).toInt() > 0) {
            bSeenWaiting = true;
            break;
          }
        } else if (i == 5) {
          // SQLite has no lock table to ask, so A just holds on for five rounds of 100 ms and then
          // goes ahead.
          break;  // SQLite: B's write transaction cannot begin while A's is open
        }
        QThread::msleep(100);
      }
    };
    RenewalResult a;
    std::unique_ptr<QThread> clientA(QThread::create([&] {
      {
        // A Qt database connection may be used only in the thread that opened it, so A clones its
        // own here. The inner braces end the QSqlDatabase object before removeDatabase, which must
        // not find the connection still in use.
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, aName);
        if (conn.open()) a = renewContract(kNo, QDate(2024, 4, 1), QStringLiteral("E001"), QDate(2024, 3, 20), conn);
        conn.close();
      }
      QSqlDatabase::removeDatabase(aName);
    }));
    clientA->start();
    const bool aStarted = aHolds.tryAcquire(1, 60000);
    // B runs in this thread on the default connection and blocks until A commits. If A never got
    // to its insert, B is skipped and the check on aStarted below fails the test.
    const RenewalResult b =
        aStarted ? renewContract(kNo, QDate(2025, 4, 1), QStringLiteral("E002"), QDate(2024, 3, 20)) : RenewalResult{};
    // Joins A before its result is read, and before the hook is emptied, which A's thread could
    // still be calling.
    QVERIFY(clientA->wait(120000));
    ContractNumbering::beforeInsertHook = {};
    QVERIFY(aStarted);
    if (TestDb::isPostgres()) QVERIFY2(bSeenWaiting, "B did not wait for A's lock");
    QVERIFY2(!bInserted, "B took a number and inserted while A's renewal was open");
    QCOMPARE(int(a.outcome), int(RenewalOutcome::Created));
    QCOMPARE(a.number, QStringLiteral("2024-0000001"));
    QCOMPARE(int(b.outcome), int(RenewalOutcome::AlreadyRenewed));
    // B is given the number A took, which shows that it looked for a renewal after it had the
    // lock: its own start in 2025 would have led to a 2025 number.
    QCOMPARE(b.number, a.number);
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息 WHERE 对应续约合同编号 = ?", {kNo}).toInt(), 1);
  }

  // The index behind the lock: no second row names the same contract as the one it renews.
  void oneRenewalPerContractInTheSchema() {
    addContract(kNo);
    run("INSERT INTO 合同信息 (合同编号, 对应续约合同编号) VALUES ('R-1', ?)", {kNo});
    db::DbError e;
    // Goes straight to the table with no renewal code in between, so only the schema can refuse
    // the second row.
    QVERIFY(!db::exec("INSERT INTO 合同信息 (合同编号, 对应续约合同编号) VALUES ('R-2', ?)", {kNo}, &e));
    QVERIFY(e.isSet());
    // rows without one, or with an empty one, are many
    for (const char* no : {"R-3", "R-4"}) run("INSERT INTO 合同信息 (合同编号, 对应续约合同编号) VALUES (?, '')", {no});
    // Two rows with NULL must both go in, as must the two with an empty text above: the rule
    // covers only rows that name a contract.
    run("INSERT INTO 合同信息 (合同编号) VALUES ('R-5')");
    run("INSERT INTO 合同信息 (合同编号) VALUES ('R-6')");
  }

  // Answering No ends the press without a further box. Answering Yes is not enough either while
  // the old contract has no termination date, since the renewal starts on that date.
  void renewalRefusals() {
    addContract();
    ScriptedPrompt p;
    frm合同到期处理* w = openWindow();
    w->Check2->click();
    p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::No);
    w->Command3->click();
    // the termination date still on its earliest date
    p.expect(QStringLiteral("请确认：\n续签HT-100 电梯维保合同合同"), Prompt::Answer::Yes)
        .expect("请输入原合同的中止日期");
    w->Command3->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同信息").toInt(), 1);
  }

  // Years and months keep the day of the month and fall back to the last day where it is missing:
  // 2024-01-31 plus one month gives 2024-02-29. An invalid QDate is expected when the term is
  // missing or the unit is not 年, 月 or 日.
  void renewalEnds_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QVariant>("term");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QDate>("end");
    QTest::newRow("years") << QDate(2024, 3, 31) << QVariant(2) << "年" << QDate(2026, 3, 31);
    QTest::newRow("leap day + 1 year") << QDate(2024, 2, 29) << QVariant(1) << "年" << QDate(2025, 2, 28);
    QTest::newRow("month end") << QDate(2024, 1, 31) << QVariant(1) << "月" << QDate(2024, 2, 29);
    // Days are counted across the turn of the year: 11 days to 31 December and 4 more make
    // 2025-01-04.
    QTest::newRow("days") << QDate(2024, 12, 20) << QVariant(15) << "日" << QDate(2025, 1, 4);
    QTest::newRow("no unit") << QDate(2024, 3, 31) << QVariant(2) << "" << QDate();
    QTest::newRow("other unit") << QDate(2024, 3, 31) << QVariant(2) << "周" << QDate();
    QTest::newRow("no term") << QDate(2024, 3, 31) << QVariant() << "年" << QDate();
  }
  void renewalEnds() {
    QFETCH(QDate, start);
    QFETCH(QVariant, term);
    QFETCH(QString, unit);
    QFETCH(QDate, end);
    QCOMPARE(renewalEnd(start, term, unit), end);
  }

  // The opener returns only after the window has closed, so the checks are queued beforehand and
  // run inside its event loop.
  void openerShowsModally() {
    addContract();
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* w = Forms::find<frm合同到期处理>();
      // Without a window there is nothing to close; "seen" stays false and the test fails below.
      if (!w) return;
      seen = w->isModal() && w->Text1[0]->text() == kNo && w->Text1[1]->text() == kName && w->Command1->isEnabled();
      // Closes the window from within, as otherwise the opener would never return and the test
      // would hang.
      w->Command2->click();
    });
    Openers::TerminationOpen(Openers::TerminationRequest{kNo, kName});
    QVERIFY(seen);
    // The window is deleted later, not on closing, so the pending delete is carried out by hand
    // before Forms is asked whether it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<frm合同到期处理>());
  }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file:
// its meta-object code has to be compiled together with it.
PACTORA_TEST(TerminationTest)
#include "termination_test.moc"
