/*
 * Runs a booking into a row lock held by a second connection, closes the window during that wait,
 * and counts what was booked. The fixture writes the master data and logs in; the test then fills
 * the window through its own controls, as a user would. The second connection updates the
 * instalment without committing, so the click on Command1 has to wait until the CloseInWait
 * callback rolls that update back. The test repeats for each way of closing that CloseInWait
 * names.
 */
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include "common/flex_grid.h"
#include "db/connection.h"
#include "db/lock_wait.h"
#include "receipts/receipt_window.h"
#include "receipts/register.h"
#include "shell/login_context.h"
#include "support/close_in_wait.h"
#include "support/controls.h"
#include "support/login_helper.h"
#include "support/receipt_windows.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

using TestDb::count;
using TestDb::day;
using TestDb::run;

namespace {

// 翠湖花园项目部 with one charge item, cash, a VAT bill type and its book FP01, and contract C1
// with one instalment of 100.00; its id.
qint64 fixture() {
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES ('0201', '翠湖花园项目部', "
      "'管理项目')");
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('01', '0201', '翠湖花园管理处')");
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T1', '物业服务合同', '收款合同', 1)");
  run("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别) VALUES ('0101', '物业管理费', '6001', '物业服务')");
  run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
      "('01', '0101', '304050202', '物业管理服务', 6, '222101')");
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金')");
  run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('01', '增值税普通发票', NULL, 0)");
  run("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('FP01', '01')");
  // The issue record LY-FP01 ties book FP01 to department 0201, the one the login below works in.
  run("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('LY-FP01', '0201')");
  run("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('LY-FP01', 'FP01')");
  // With two numbers in the book, a second booking could take the other one, and the count of
  // dated 票据 at the end would then be 2.
  run("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('FP01', '00000001'), ('FP01', '00000002')");
  run("INSERT INTO 合同信息 (合同编号, 合同名称, 合同状态, 合同类型, 对应部门, 对方单位) VALUES "
      "('C1', '合同C1', '履行中', 'T1', '0201', '翠湖置业')");
  db::DbError e;
  const qint64 id = db::insertReturningId("合同收款计划表", {"合同编号", "收款日期", "收款金额", "余额"},
                                          {"C1", day(QDate(2024, 1, 1)), "100.00", "100.00"}, "ID", &e);
  // A negative id means the insert failed; without the instalment there is no row to lock, so the
  // run stops here.
  if (id < 0) qFatal("instalment: %s", qPrintable(e.description));
  TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
  LoginContext().UserName = " 李娜 ";
  return id;
}

// QComboBox sends activated only for a user's choice, not for setCurrentIndex, so it is emitted by
// hand for handlers connected to it.
void choose(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  if (i < 0) qFatal("no entry %s in %s", qPrintable(text), qPrintable(combo->objectName()));
  combo->setCurrentIndex(i);
  emit combo->activated(i);
}

}  // namespace

// The receipt window closed by code while its 收款确定 waits for another desk's lock on the
// instalment: the receipt is booked once, told once, and the window goes only after it.
class ReceiptCloseInWaitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerReceiptWindows(); }
  void init() { QVERIFY(TestDb::fresh()); }
  void cleanup() {
    // Runs after a failed case too, so the longer wait set in the test does not carry over into
    // the next one.
    db::setLockWait(5000);
    TestWindows::closeAll();
    TestLogin::clear();
  }

  void closedWhileItsReceiptWaits_data() {
    QTest::addColumn<QString>("by");
    for (const QString& by : CloseInWait::names()) QTest::newRow(qPrintable(by)) << by;
  }
  void closedWhileItsReceiptWaits() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, by);
    const qint64 a = fixture();
    QVERIFY(TestWindows::showMain());
    FrmReceiptEntry* w = TestWindows::openReceipt("C1", "合同C1");
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    TestWindows::clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 1, PlanCol::选择);
    QVERIFY(w->isTicked(1));
    control<QPushButton>(w, "Command5")->click();
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
    auto* tree = control<QTreeWidget>(w, "TreeView3");
    if (!tree->isVisible()) control<QPushButton>(w, "Command8")->click();
    // An item inside a collapsed branch has no visible rectangle, so the tree is expanded before
    // the click is aimed at the item's centre.
    tree->expandAll();
    const QList<QTreeWidgetItem*> item = tree->findItems("物业管理费", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(item.size(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item[0]).center());
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    // The server ends this session if its transaction sits idle for 15000 ms, so a stuck test
    // cannot keep the lock for good.
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(hold.exec(QStringLiteral("SET client_min_messages = error")));
    QVERIFY(other.transaction());
    // The update changes no value, but it holds the row's lock until this transaction ends.
    QVERIFY(hold.exec(QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 余额 WHERE ID = %1").arg(a)));
    db::setLockWait(8000);
    ScriptedPrompt p;
    p.expect("收款记录处理完成！");
    {
      // The helper must exist before the click: click() returns only when the button's handler
      // has, and by then the wait is over.
      CloseInWait close(CloseInWait::byName(by), w, [&other] { other.rollback(); });
      control<QPushButton>(w, "Command1")->click();
      QVERIFY(close.askedInWait);
      QVERIFY2(close.finish(), "the window went inside the wait, or stayed after it");
      QCOMPARE(close.ends, by == "queued close" ? 0 : 1);
    }
    other.rollback();
    VERIFY_PROMPTS(p);
    // Each of the three counts must be 1: 0 would mean that the close dropped the booking, 2 that
    // it ran twice.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", {a}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
  }
};

PACTORA_TEST(ReceiptCloseInWaitTest)
#include "receipt_close_in_wait_test.moc"
