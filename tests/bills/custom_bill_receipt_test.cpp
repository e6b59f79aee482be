/*
 * Drives the receipt window through its real controls and checks what reaches the database when a
 * custom layout is chosen as the bill. Two tests go through the modal print window, one booking a
 * numbered bill and one leaving without a bill; the other two confirm the receipt without printing
 * and check the number taken from the department's own series. Each test starts from a fresh
 * database filled by fixture(). Work inside the modal window has to be queued before the click
 * that opens it, because that click doesn't return until the window closes.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "bills/custom_bill_series.h"
#include "bills/custom_bill_window.h"
#include "bills/register.h"
#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "custom_bill_fixture.h"
#include "receipts/receipt_window.h"
#include "shell/login_context.h"
#include "support/controls.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/receipt_windows.h"

using namespace CustomBillFixture;
using TestDb::run;

namespace {

void contract(const QString& no) {
  // QVariantMap gives keys() and values() in the same sorted order, so each column meets its own
  // value however the entries are written here.
  const QVariantMap all = {{"合同编号", no},       {"合同名称", "合同" + no}, {"合同状态", "履行中"},
                           {"合同类型", "T1"},     {"对应部门", "0201"},      {"对方单位", "翠湖置业"},
                           {"对方开户行", "工行"}, {"对方帐号", "6222"}};
  db::DbError e;
  if (db::insertReturningId("合同信息", all.keys(), all.values(), "id", &e) < 0)
    qFatal("contract: %s", qPrintable(e.description));
}

// The balance starts equal to the amount, so the instalment is still wholly unpaid.
void instalment(const QString& no, const QDate& due, const QString& amount) {
  db::DbError e;
  if (db::insertReturningId("合同收款计划表", {"合同编号", "收款日期", "收款金额", "余额"},
                            {no, day(due), amount, amount}, "ID", &e) < 0)
    qFatal("instalment: %s", qPrintable(e.description));
}

// 翠湖花园项目部 (0201) with its office, a receipt contract with one instalment, a charge item at
// 6 %, payment methods, the managed layout SJ with its book SJ01 and the department's layout CH.
void fixture() {
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES ('0201', '翠湖花园项目部', "
      "'管理项目')");
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('01', '0201', '翠湖花园管理处')");
  run("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李娜')");
  run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('212', '合同管理员', '0201', '1002')");
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T1', '物业服务合同', '收款合同', 1)");
  run("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别) VALUES ('0101', '物业管理费', '6001', '物业服务')");
  run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES ('01', '0101', '304050202', "
      "'物业管理服务', 6, '222101')");
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金'), ('微信')");
  contract("C1");
  instalment("C1", QDate(2024, 1, 1), "100.00");
  fullLayout(layout("0999", "通用收据", "SJ", true), 5);
  fullLayout(layout("0201", "本部收费单", "CH", false), 5);
  // SJ gets a book with two blank bills, while CH gets none: its numbers come from a series that
  // the tests see grow from the rows already stored under CH.
  book("SJ01", "SJ", "0201", {"00000007", "00000008"});
  login();
}

FrmReceiptEntry* openReceipt() { return TestWindows::openReceipt("C1", "合同C1"); }

// Setting the index from code doesn't emit activated(), which Qt keeps for a user's choice, so it
// is emitted by hand to make the window react. A missing entry stops the run with its name.
void choose(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  if (i < 0) qFatal("no entry %s in %s", qPrintable(text), qPrintable(combo->objectName()));
  combo->setCurrentIndex(i);
  emit combo->activated(i);
}

// Ticks the instalment, opens the invoice panel and picks the charge item.
void prepareReceipt(FrmReceiptEntry* w) {
  FlexGrid* plan = control<FlexGrid>(w, "MSFlexGrid1");
  // The grid counts its fixed rows while the model index doesn't: with one fixed row, grid row 1
  // is model row 0. isTicked(1) below uses the grid's count.
  const QModelIndex idx = plan->model()->index(1 - plan->FixedRows(), PlanCol::选择);
  QTest::mouseClick(plan->viewport(), Qt::LeftButton, {}, plan->visualRect(idx).center());
  QVERIFY(w->isTicked(1));
  control<QPushButton>(w, "Command5")->click();
  control<QPushButton>(w, "Command8")->click();
  auto* tree = control<QTreeWidget>(w, "TreeView3");
  // An item under a collapsed parent has no visible rectangle, so the tree must be open before the
  // click position is worked out.
  tree->expandAll();
  const QList<QTreeWidgetItem*> found = tree->findItems("物业管理费", Qt::MatchExactly | Qt::MatchRecursive);
  QCOMPARE(found.size(), 1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
}

// Runs `inside` on the print window once the receipt window has shown it modally; whatever is
// left open afterwards is closed without a word.
void whilePrintWindowOpen(const std::function<void(FrmCustomBillPrint*)>& inside) {
  // A zero timer fires in the next event loop to run, which is meant to be the print window's
  // modal one. Call this right before the opening click: if events are processed earlier, no
  // window is found and nothing runs.
  QTimer::singleShot(0, [inside] {
    FrmCustomBillPrint* w = Forms::find<FrmCustomBillPrint>();
    if (!w) return;
    inside(w);
    // The callback may already have closed the window; this ends the modal loop if it didn't, so
    // the receipt window's click can return.
    if (w->isVisible()) w->done(0);
  });
}

}  // namespace

class CustomBillReceiptTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerBillWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    closeWindows();
    // The collision hook holds a pointer to a local counter of the test that set it, so it must
    // not survive into the next test.
    CustomBillSeries::beforeInsertHook = {};
  }

  void bookBillYesBooksTheReceipt() {
    ScriptedPrompt p;
    PdfPrinter printer;
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    prepareReceipt(w);
    // The helper returns quietly when it finds no window, so this flag proves that the checks
    // inside were reached.
    bool ran = false;
    whilePrintWindowOpen([&](FrmCustomBillPrint* cw) {
      ran = true;
      QCOMPARE(cw->tag(), QString("前台收款"));
      QCOMPARE(cw->Panel[6]->text(), QString("SJ 通用收据"));
      // The managed layout opens with Command1 disabled. click() does nothing on a disabled
      // button, so the prompt expected below also shows that the two clicks in between enabled it.
      QVERIFY(!cw->Command1->isEnabled());
      cw->Command4->click();
      cw->Command5->click();
      // The answer must be queued first, since the prompt comes up inside the click that follows.
      p.expect("是否正常打印票据了？", Prompt::Answer::Yes);
      cw->Command1->click();
    });
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(ran);
    // The tag holds book and number joined by a comma. Of the blanks 00000007 and 00000008 the
    // lower one is taken, and the three counts below find it in the receipt, the bill and the
    // bill's data.
    QCOMPARE(Controls::tag(control<QPushButton>(w, "Command16")), QString("SJ01,00000007"));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'SJ01' AND 票据编号 = '00000007'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00000007' AND 开票日期 IS NOT NULL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000007'"), 1);
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), QString("0"));  // the receipt panel was reset
  }

  void leavingHandsBackNothing() {
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
    prepareReceipt(w);
    whilePrintWindowOpen([](FrmCustomBillPrint* cw) {
      // Unlike the managed layout, the department's own can be confirmed at once, so leaving
      // through Command2 is a real choice. No CH bill row may remain afterwards.
      QVERIFY(cw->Command1->isEnabled());
      cw->Command2->click();
    });
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(Controls::tag(control<QPushButton>(w, "Command16")), QString());
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH'"), 0);
    // the receipt window shows the entry as it was, for the next attempt
    QVERIFY(w->isTicked(1));
    QVERIFY(w->findChild<QWidget*>("Picture4")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->TextMatrix(1, 0), QString("物业管理费"));
  }

  // 收款确定 without print loses its new number to another client: it takes the next one.
  void numberWithoutPrintCollisionRetries() {
    ScriptedPrompt p;
    int hooks = 0;
    // The hook has to be in place before the receipt is confirmed. The returned number differs by
    // database, so the queries below bind it instead of a fixed text.
    const QString number = collideOnce(&hooks);
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
    control<QCheckBox>(w, "Check6")->setChecked(true);
    prepareReceipt(w);
    p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    // One call for the refused number and one for the retry; a third would mean that the second
    // try failed too.
    QCOMPARE(hooks, 2);
    QCOMPARE(
        count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH' AND 开票日期 IS NOT NULL AND 票据编号 = ?", {number}),
        1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'CH' AND 票据编号 = ?", {number}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = 'CH' AND 票据编号 = ?", {number}), 1);
  }

  // 收款确定 with 无需打印票据 on the department's layout: the next number of the series.
  void numberWithoutPrint() {
    // The void bill still counts: with 00000003 stored, the next number is 00000004. It has no
    // issue date, so the query at the end of the test passes over it.
    run("INSERT INTO 票据 (入库单编号, 票据编号, 流水号, 作废日期) VALUES ('CH', '00000003', 3, ?)",
        {db::dialect().dateTimeParam(QDateTime::currentDateTime())});
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
    // the call point itself: the number it answers and the new row
    {
      db::Transaction t;
      QVERIFY(t.ok());
      const Openers::CustomNumber n = Openers::获取自定义编号(w->draft());
      QVERIFY2(n.id > 0, qPrintable(n.error.description));
      QCOMPARE(n.book, QString("CH"));
      QCOMPARE(n.number, QString("00000004"));
      QCOMPARE(scalar("SELECT 票据编号 FROM 票据 WHERE ID = ?", {n.id}).toString(), QString("00000004"));
      QVERIFY(scalar("SELECT 流水号 FROM 票据 WHERE ID = ?", {n.id}).isNull());
      // Undoing the probe frees 00000004 again, which is why the confirmation through the window
      // is expected to get the same number.
      t.rollback();
    }
    control<QCheckBox>(w, "Check6")->setChecked(true);
    prepareReceipt(w);
    p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    // the window lists the number's book; the number itself leaves the list once used
    QCOMPARE(control<QComboBox>(w, "Combo5")->currentText(), QString("CH 自定义票据"));
    QCOMPARE(control<QComboBox>(w, "Combo8")->findText("00000004"), -1);
    db::Query q(
        "SELECT 票据编号, 开票部门编号, 无需打印票据, 流水号 FROM 票据 WHERE 入库单编号 = 'CH' AND 开票日期 IS NOT "
        "NULL");
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0) + "/" + q.text(1) + "/" + q.text(2), QString("00000004/0201/1"));
    QVERIFY(q.value(3).isNull());
    // A second issued row would mean that the probe's bill survived or that the confirmation wrote
    // two.
    QVERIFY(!q.next());
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'CH' AND 票据编号 = '00000004'"), 1);
  }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
PACTORA_TEST(CustomBillReceiptTest)
#include "custom_bill_receipt_test.moc"
