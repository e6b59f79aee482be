/*
 * Follows a receipt that is printed as a VAT invoice and checks that it is booked once or not at
 * all. Command16 of the receipt window opens the VAT window, whose completion is committed by
 * itself; afterwards the receipt window records invoice lines, bill and receipts in one
 * transaction. The tests break this road at different points: a cancelled print, a bill taken by
 * someone else, a lost commit answer. Two further tests call the finishing steps directly.
 * Settings files are read from a temporary home directory named by an environment variable, and a
 * global statement hook is cleared after each test.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "bills/register.h"
#include "bills/vat_finish.h"
#include "bills/vat_files.h"
#include "bills/vat_print_window.h"
#include "core/vat_rules.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "db/lost_save.h"
#include "receipts/receipt_window.h"
#include "shell/login_context.h"
#include "support/controls.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "vat_fixture.h"

using namespace VatFixture;
using TestDb::run;

#include "vat_receipt_fixture.h"

using namespace VatReceiptFixture;

// Each data row starts with a new database and home directory, because a completed print moves the
// office's 起始编号 on and uses up a bill.
class VatFinishTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;

 private slots:
  void initTestCase() { registerBillWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    home_ = new QTemporaryDir;
    // Set before the settings files are written and before a window opens, so that the program
    // looks for them in this test's own directory.
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    const QDir h(home_->path());
    QString error;
    // The file carries the name of the office. A test that works with another office has to write
    // a second file for it.
    QVERIFY(VatRules::写接口配置(h.filePath("翠湖花园管理处.Cfg"),
                                 {h.filePath("out"), h.filePath("back"), {}, h.filePath("manual")}, &error));
    // The same kType is chosen in Combo2 later, and the VAT window is expected to open with it
    // selected.
    QVERIFY(VatRules::写单行文件(h.filePath("ZPDYPJLX.INI"), kType, &error));
    fixture();
  }
  void cleanup() {
    Forms::closeAll();
    // Windows closed with a deferred delete are destroyed here, while the home directory and the
    // variable naming it still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A test that stops before its statement is reached leaves the hook armed, and it would then
    // strike in the next test.
    db::beforeStatementHook = {};
    qunsetenv("PACTORA_HOME");
    delete home_;
    home_ = nullptr;
  }

  // "票据打印" → the VAT window (manual export, number typed and located) → "打印完成" →
  // 票据最终处理 and the receipt records in the receipt window's transaction.
  void printedVatInvoiceIsRecorded_data() {
    QTest::addColumn<bool>("preIssued");
    QTest::addColumn<bool>("takenMeanwhile");
    QTest::newRow("received") << false << false;
    QTest::newRow("pre-issued") << true << false;
    QTest::newRow("bill taken meanwhile: nothing stays") << false << true;
  }
  void printedVatInvoiceIsRecorded() {
    QFETCH(bool, preIssued);
    QFETCH(bool, takenMeanwhile);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    // The old values are planted so that both outcomes can be told apart: a received bill has them
    // overwritten, a pre-issued one must keep 旧 in both columns.
    run("UPDATE 票据 SET 收款人 = '旧', 收款方式 = '旧' WHERE ID = ?", {id});
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    prepareReceipt(w);
    control<QCheckBox>(w, "Check2")->setChecked(preIssued);
    control<QCheckBox>(w, "Check6")->setChecked(false);
    control<QLineEdit>(w, "Text5_1")->clear();
    control<QLineEdit>(w, "Text5_4")->setText("3月");
    // The two dates differ by a day to show which one is stored: 开票日期 must become the 5th, from
    // DTPicker2, and not the 6th.
    control<QDateEdit>(w, "DTPicker2")->setDate(QDate(2024, 3, 5));
    control<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 3, 6));
    choose(control<QComboBox>(w, "Combo2"), kType);
    // Both messages come up during the steps driven by the timer below, while the click on
    // Command16 has not returned, so they have to be queued beforehand.
    p.expect(QStringLiteral("请输入票据编号"));
    p.expect(QStringLiteral("请核对票据入库单编号"));
    if (takenMeanwhile) {
      db::beforeStatementHook = [id](const QString& sql) {
        // This update is the moment the bill is claimed. Voiding the bill just before it imitates
        // another user who was faster, after the invoice has been printed.
        if (sql.startsWith("UPDATE 票据 SET 开票部门编号")) {
          db::beforeStatementHook = {};
          TestDb::run("UPDATE 票据 SET 作废日期 = ? WHERE ID = ?",
                      {db::dialect().dateTimeParam(QDateTime::currentDateTime()), id});
        }
      };
      p.expectContaining(QStringLiteral("FP01的00000002号票据已打印"));
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression("printed but its receipt was not recorded"));
    }
    bool drove = false;
    // The click on Command16 returns only when the VAT window has closed. A timer queued before it
    // runs inside that window's event loop and can operate it there.
    QTimer::singleShot(0, [&] {
      FrmVatInvoicePrint* v = FrmVatInvoicePrint::current();
      QVERIFY(v);
      QCOMPARE(v->Combo1->currentText(), kType);
      QCOMPARE(v->MSFlexGrid1->TextMatrix(1, 8), QString("304050202"));
      v->Command5->click();
      v->Command6->click();
      v->Text1->setText("00000002");
      QTest::keyClick(v->Text1, Qt::Key_Return);
      v->Command2->click();
      drove = true;
    });
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    // A failed QVERIFY inside the lambda leaves only the lambda. The flag is set as its last step
    // and proves that it was reached.
    QVERIFY(drove);
    QVERIFY(!FrmVatInvoicePrint::current());
    // The parts are the book number, the bill number and the row ID, the same three that
    // BillPrintHandback::parse takes in the finishing test as one string with commas.
    QCOMPARE(w->HandbackParts, (QStringList{"FP01", "00000002", QString::number(id)}));
    // This holds for the taken bill too. The VAT window's completion was committed before the
    // booking began, so rolling the booking back does not return the number.
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
    if (takenMeanwhile) {
      QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
      QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
      // Even the voiding date set by the hook is gone: that update ran inside the receipt window's
      // transaction and was rolled back with it.
      QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL"), 0);
      return;
    }
    // Joining the columns compares the whole line at once, and the list with one entry also shows
    // that the bill got exactly one line.
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 || '/' || 项目 || '/' || 收费项目代号 || '/' || 应税科目 "
                    "FROM 票据开票数据 "
                    "WHERE 票据ID = ?",
                    {id}),
             QStringList{"FP01/00000002/物业管理费/0101/222101"});
    QCOMPARE(scalar("SELECT 开票日期 FROM 票据 WHERE ID = ?", {id}).toDate(), QDate(2024, 3, 5));
    QCOMPARE(column("SELECT 管理处 FROM 票据 WHERE ID = ?", {id}), QStringList{"01"});
    QCOMPARE(column("SELECT 税号 FROM 票据 WHERE ID = ?", {id}), QStringList{"null"});
    QCOMPARE(column("SELECT 备注 FROM 票据 WHERE ID = ?", {id}), QStringList{"3月"});
    QCOMPARE(scalar("SELECT 预开 FROM 票据 WHERE ID = ?", {id}).toInt(), preIssued ? 1 : 0);
    // With the pre-issued tick on, payee and payment method stay as they were. Otherwise they
    // become 李娜 and the method chosen in Combo1.
    QCOMPARE(column("SELECT 收款人 FROM 票据 WHERE ID = ?", {id}), QStringList{preIssued ? "旧" : "李娜"});
    QCOMPARE(column("SELECT 收款方式 FROM 票据 WHERE ID = ?", {id}), QStringList{preIssued ? "旧" : "现金"});
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}),
             QStringList{"FP01/00000002"});
    // One row is the header alone.
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->Rows(), 1);  // the panel cleared after the commit
  }

  // 票据打印 given up in the VAT window (取消打印): nothing is stored, and the receipt window
  // shows the entry as the clerk left it (office, payer, tick, typed amount, invoice panel), so
  // that a second 票据打印 books it. An instalment changed meanwhile drops the entry, in words.
  void aCancelledPrintKeepsTheEntry_data() {
    QTest::addColumn<bool>("electronic");
    QTest::addColumn<bool>("changedMeanwhile");
    QTest::newRow("paper") << false << false;
    QTest::newRow("电子发票 ticked") << true << false;
    QTest::newRow("the instalment booked meanwhile") << false << true;
  }
  void aCancelledPrintKeepsTheEntry() {
    QFETCH(bool, electronic);
    QFETCH(bool, changedMeanwhile);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    // a second office of the department, chosen by the clerk: the activation selects the first
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name, 编号字, 起始编号) VALUES ('02', '0201', "
        "'翠湖二期管理处', 102, 7)");
    // The second office needs its own tax setting and its own interface file, since the print is
    // made for the chosen office 02 and not for the first one.
    run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
        "('02', '0101', '304050202', '物业管理服务', 6, '222101')");
    const QDir h(home_->path());
    QString error;
    QVERIFY(VatRules::写接口配置(h.filePath("翠湖二期管理处.Cfg"),
                                 {h.filePath("out"), h.filePath("back"), {}, h.filePath("manual")}, &error));
    if (electronic) run("INSERT INTO 系统设置表 (名称, 值) VALUES ('电子发票接口URL', 'http://127.0.0.1:9/fp')");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo3"), "02 翠湖二期管理处");
    choose(control<QComboBox>(w, "Combo1"), "现金");
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    clickCell(g, 1, PlanCol::选择);
    auto* editor = control<QLineEdit>(w, "Text2");
    // The cell editor may open with an amount in it, so it is emptied before typing. 60 of 100 is
    // used so that the typed amount can be told from the full balance.
    editor->selectAll();
    editor->del();
    typeText(editor, "60");
    QTest::keyClick(editor, Qt::Key_Return);
    control<QPushButton>(w, "Command5")->click();
    auto* tree = control<QTreeWidget>(w, "TreeView3");
    if (!tree->isVisible()) control<QPushButton>(w, "Command8")->click();
    // The item is clicked by its position on screen, and an item under a collapsed parent has no
    // rectangle. The tree must be visible and expanded first.
    tree->expandAll();
    const QList<QTreeWidgetItem*> item = tree->findItems("物业管理费", Qt::MatchExactly | Qt::MatchRecursive);
    // Exactly one match is required before item[0] is used; a second fee of that name would make
    // the click ambiguous.
    QCOMPARE(item.size(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item[0]).center());
    control<QLineEdit>(w, "Text5_0")->setText("翠湖置业有限公司");
    if (electronic) {
      control<QRadioButton>(w, "Option2_0")->click();
      QVERIFY(control<QRadioButton>(w, "Option2_0")->isChecked());
    } else {
      control<QCheckBox>(w, "Check6")->setChecked(false);
    }
    choose(control<QComboBox>(w, "Combo2"), kType);
    auto* panel = w->findChild<QWidget*>("Picture4");
    QVERIFY(panel && panel->isVisible());
    // Taken before the print, to show that giving it up activates the receipt window exactly once.
    // That activation rereads the plan and must not undo the clerk's entry.
    const int activations = w->activationCount();
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
      FrmVatInvoicePrint* v = FrmVatInvoicePrint::current();
      QVERIFY(v);
      // Someone else books 30 on the same instalment while the VAT window is open. 70 of 100 then
      // remain, so the typed 60 would still fit, yet the entry has to be dropped because its basis
      // has changed.
      if (changedMeanwhile)
        run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 票据编号, 入库单编号) "
            "VALUES (?, ?, 30, '9', 'X')",
            {plan, db::dialect().dateTimeParam(QDateTime::currentDateTime())});
      v->Command3->click();
      cancelled = true;
    });
    if (changedMeanwhile) p.expect(QStringLiteral("所选收款计划已有变化，请查看重新读取的计划，重新选择本次收款。"));
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(cancelled);
    QVERIFY(!FrmVatInvoicePrint::current());
    QCOMPARE(w->activationCount(), activations + 1);
    // The one record in the changed case is the 30 inserted by the timer; the cancelled print
    // itself adds none.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), changedMeanwhile ? 1 : 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL"), 0);
    // Office, payer, invoice line and the electronic choice survive in every case. A changed
    // instalment costs only the tick and the amount, and hides the invoice panel.
    QCOMPARE(control<QComboBox>(w, "Combo3")->currentText(), QString("02 翠湖二期管理处"));
    QCOMPARE(control<QLineEdit>(w, "Text5_0")->text(), QString("翠湖置业有限公司"));
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->TextMatrix(1, 0), QString("物业管理费"));
    QCOMPARE(control<QRadioButton>(w, "Option2_0")->isChecked(), electronic);
    if (changedMeanwhile) {
      QVERIFY(!w->isTicked(1));
      QCOMPARE(g->TextMatrix(1, PlanCol::余额), QString("70.00"));
      QVERIFY(!panel->isVisible());
      QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString());
      return;
    }
    QVERIFY(w->isTicked(1));
    // The grid keeps the amount as typed, "60", while the total box shows it with two decimals.
    QCOMPARE(g->TextMatrix(1, PlanCol::本次收款), QString("60"));
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString("60.00"));
    QVERIFY(panel->isVisible());

    // the second attempt books the entry as it was made
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000001'").toLongLong();
    // These are queued only now, because the cancelled attempt never got as far as raising them.
    p.expect(QStringLiteral("请输入票据编号"));
    p.expect(QStringLiteral("请核对票据入库单编号"));
    bool drove = false;
    QTimer::singleShot(0, [&] {
      FrmVatInvoicePrint* v = FrmVatInvoicePrint::current();
      QVERIFY(v);
      v->Command5->click();
      v->Command6->click();
      v->Text1->setText("00000001");
      QTest::keyClick(v->Text1, Qt::Key_Return);
      v->Command2->click();
      drove = true;
    });
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(drove);
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}),
             QStringList{"FP01/00000001"});
    // One receipt of 60.00 and not 120.00: the first attempt left nothing that could be added to
    // it.
    QCOMPARE(TestDb::money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("60.00"));
    QCOMPARE(column("SELECT 付款人 || '/' || 管理处 FROM 票据 WHERE ID = ?", {id}),
             QStringList{"翠湖置业有限公司/02"});
    // The office started at 7 and moves on by one, although the VAT window was opened twice. A
    // cancelled print uses no number.
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处 WHERE gyd_dh = '02'").toInt(), 8);
  }

  // The answer to a commit of the printed invoice's road is lost on the way back: the VAT window's
  // completion, or the finishing with the receipt records. Either is said stored and the road goes
  // on as after a normal commit; nothing is recorded twice.
  void lostAnswerOnThePrintedInvoicesRoad_data() {
    // Chooses which of the two commits on this road loses its answer: the VAT window's own, or the
    // later one of the receipt window.
    QTest::addColumn<bool>("booking");
    QTest::addColumn<QString>("what");
    QTest::newRow("the VAT window's completion") << false << "刚才的操作";
    QTest::newRow("the finishing and the receipt records") << true << "票据簿FP01的00000002号票据的收款记录";
  }
  void lostAnswerOnThePrintedInvoicesRoad() {
    QFETCH(bool, booking);
    QFETCH(QString, what);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    prepareReceipt(w);
    control<QCheckBox>(w, "Check6")->setChecked(false);
    choose(control<QComboBox>(w, "Combo2"), kType);
    p.expect(QStringLiteral("请输入票据编号"));
    p.expect(QStringLiteral("请核对票据入库单编号"));
    // Comes third because the loss happens after the number has been entered and located. The text
    // says that the work was stored, so the clerk has no reason to repeat it.
    p.expect(db::storedAfterLossMessage(what));
    bool drove = false;
    QTimer::singleShot(0, [&] {
      FrmVatInvoicePrint* v = FrmVatInvoicePrint::current();
      QVERIFY(v);
      v->Command5->click();
      v->Command6->click();
      v->Text1->setText("00000002");
      QTest::keyClick(v->Text1, Qt::Key_Return);
      // The loss strikes the next commit, so the moment of arming selects it. Armed before
      // Command2 it hits the completion; armed after Command2 has returned, that commit is past
      // and the booking is next.
      if (!booking) lost.loseNextCommit();
      v->Command2->click();
      // the booking runs once the window has closed
      if (booking) lost.loseNextCommit();
      drove = true;
    });
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(drove);
    // Shows that an answer really was lost. Without this check an ordinary run would satisfy most
    // of the comparisons below.
    QCOMPARE(lost.fired(), 1);
    QVERIFY(!FrmVatInvoicePrint::current());
    QCOMPARE(w->HandbackParts, (QStringList{"FP01", "00000002", QString::number(id)}));
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->Rows(), 1);
    // The instalment of 100.00 is fully paid and no longer ticked. That is why the next press is
    // refused for want of an instalment instead of booking again.
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
    // pressing again records nothing more
    p.expect(QStringLiteral(
        "本次收款没有对应的收款计划，不能开具票据或电子发票。请在收款计划中勾选本次收款的期次，并填写本次收款金额！"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", {id}), 1);
    // Counting without the bill's ID as well catches lines written a second time under a different
    // bill.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}),
             QStringList{"FP01/00000002"});
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 1);
  }

  void finishingWritesEmptyCellsAsTheBillExpects() {
    instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000001'").toLongLong();
    // An office is planted on the bill to show later that finishing without a chosen office leaves
    // it alone.
    run("UPDATE 票据 SET 管理处 = '09' WHERE ID = ?", {id});
    FrmReceiptEntry* w = openReceipt();
    prepareReceipt(w);
    control<FlexGrid>(w, "MSFlexGrid2")->setTextMatrix(1, 3, QString());  // quantity
    control<FlexGrid>(w, "MSFlexGrid2")->setTextMatrix(1, 7, QString());  // tax
    control<QComboBox>(w, "Combo3")->setCurrentIndex(-1);
    db::DbError e;
    {
      // The finishing works inside a transaction opened by its caller and does not commit by
      // itself, so its result lasts only through the commit below.
      db::Transaction t;
      QVERIFY(VatFinish::票据最终处理(w->draft(),
                                      Openers::BillPrintHandback::parse(QString("FP01,00000001,%1").arg(id)), &e));
      QVERIFY(t.commit());
    }
    QCOMPARE(column("SELECT 数量 FROM 票据开票数据"), QStringList{"null"});
    QCOMPARE(scalar("SELECT 税额 FROM 票据开票数据").toDouble(), 0.0);
    QVERIFY(!scalar("SELECT 税额 FROM 票据开票数据").isNull());
    QCOMPARE(column("SELECT 管理处 FROM 票据 WHERE ID = ?", {id}), QStringList{"09"});  // no office chosen: kept
    // a bill no longer free is refused, and the caller's rollback takes the lines with it
    {
      // The first block has issued this bill, so the second attempt must fail. Its transaction
      // ends without a commit, and the single line counted afterwards is the one from the first
      // block.
      db::Transaction t;
      QVERIFY(!VatFinish::票据最终处理(w->draft(),
                                       Openers::BillPrintHandback::parse(QString("FP01,00000001,%1").arg(id)), &e));
      QVERIFY(e.description.contains("FP01,00000001"));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
  }

  void customFinishingTakesTheTickedInstalmentsOut_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QList<int>>("left");  // original row numbers
    // Neighbouring ticks are the delicate case: once row 2 is removed, the old row 3 becomes row
    // 2, and a forward loop that simply went on would pass over it.
    QTest::newRow("2 and 3 of 5") << 5 << QList<int>{2, 3} << QList<int>{1, 4, 5};
    // Removing the only instalment leaves just the header row, so both expected lists are empty.
    QTest::newRow("the only one") << 1 << QList<int>{1} << QList<int>{};
    QTest::newRow("the last two of 3") << 3 << QList<int>{2, 3} << QList<int>{1};
  }
  void customFinishingTakesTheTickedInstalmentsOut() {
    QFETCH(int, rows);
    QFETCH(QList<int>, ticked);
    QFETCH(QList<int>, left);
    for (int i = 0; i < rows; ++i) instalment("C1", QDate(2024, i + 1, 1), "100.00");
    FrmReceiptEntry* w = openReceipt();
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    QCOMPARE(g->Rows(), rows + 1);
    QList<qint64> ids;
    // The plan IDs are noted before anything is removed. Row numbers shift afterwards, so only the
    // ID tells which instalment is left.
    for (int r = 1; r < g->Rows(); ++r) ids << g->RowData(r).toLongLong();
    for (int r : ticked) g->setTextMatrix(r, PlanCol::选择, FrmReceiptEntry::kTicked);
    w->自定义票据最终处理();
    QList<qint64> kept, expectedIds;
    QStringList numbers, expectedNumbers;
    for (int r = 1; r < g->Rows(); ++r) {
      kept << g->RowData(r).toLongLong();
      numbers << g->TextMatrix(r, PlanCol::序);
    }
    for (int i = 0; i < left.size(); ++i) {
      // left holds original row numbers counted from 1, while ids counts from 0. For 1, 4 and 5
      // this takes ids[0], ids[3] and ids[4], and the 序 column must then read 1, 2, 3 without
      // gaps.
      expectedIds << ids[left[i] - 1];
      expectedNumbers << QString::number(i + 1);
    }
    QCOMPARE(kept, expectedIds);
    QCOMPARE(numbers, expectedNumbers);
    // The instalments leave the grid only; their rows in the plan table all remain.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表"), rows);  // nothing written
  }
};
PACTORA_TEST(VatFinishTest)
#include "vat_finish_test.moc"
