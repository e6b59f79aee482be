/*
 * Drives the contract receipt window through its own controls against a test database and checks
 * both what it shows and what it books. The init slot rebuilds the database and a small fixture;
 * helpers then add instalments, open the window, tick plan rows, open the invoice panel, pick a
 * charge item and confirm or print. Message boxes are scripted: a text is queued before the action
 * that raises it and checked off afterwards. Printing, numbering and electronic invoicing are
 * replaced through the global Openers hooks, which have to be emptied again. Concurrency tests
 * bring in a second connection or a broken commit between preparing and confirming.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/twips.h"
#include "common/openers.h"
#include "common/receipts_openers.h"
#include "contracts/contract_delete.h"
#include "contracts/contract_record.h"
#include "contracts/record_store.h"
#include "contracts/state_actions.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "platform/wait_cursor.h"
#include "receipts/held_bills.h"
#include "receipts/receipt_window.h"
#include "receipts/register.h"
#include "shell/login_context.h"
#include "plan_clearing.h"
#include "support/controls.h"
#include "support/held_fixture.h"
#include "support/login_helper.h"
#include "support/other_client.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/amount_texts.h"
#include "support/desk_zone.h"
#include "support/test_registry.h"
#include "support/windows.h"
#include "support/receipt_windows.h"

using namespace ReceiptRules;

namespace {

using TestDb::count;
using TestDb::day;
using TestDb::money;
using TestDb::run;
using TestDb::scalar;

// Inserts one row and returns its new ID. A negative ID is the sign of failure, and qFatal then
// ends the whole run, so no test goes on with half of its data in place.
qint64 insertId(const QString& table, const QStringList& cols, const QVariantList& values) {
  db::DbError e;
  const qint64 id = db::insertReturningId(table, cols, values, "ID", &e);
  if (id < 0) qFatal("insert %s: %s", qPrintable(table), qPrintable(e.description));
  return id;
}

// Creates a contract in progress of type T1, the receipt type that fixture() sets up, under
// department 0201. With these defaults the receipt window accepts it; a test names only the
// columns that should differ.
void contract(const QString& no, const QVariantMap& more = {}) {
  QVariantMap all = {{"合同编号", no},     {"合同名称", "合同" + no}, {"合同状态", "履行中"}, {"合同类型", "T1"},
                     {"对应部门", "0201"}, {"对方单位", "翠湖置业"},  {"对方开户行", "工行"}, {"对方帐号", "6222"}};
  // QVariantMap::insert replaces the value of a key that is already there, so `more` can override
  // a default as well as add a column. A null passed for 对方开户行, for example, wins over the bank
  // name above.
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  db::DbError e;
  if (db::insertReturningId("合同信息", all.keys(), all.values(), "id", &e) < 0)
    qFatal("contract: %s", qPrintable(e.description));
}

// Adds one instalment to the receipt plan and, for each text in `received`, one receipt record
// against it. The amounts are passed as text, so "12.34" reaches the database without a detour
// through a binary double.
qint64 instalment(const QString& no, const QDate& due, const QString& amount, const QStringList& received = {}) {
  const qint64 id =
      insertId("合同收款计划表", {"合同编号", "收款日期", "收款金额", "余额"}, {no, day(due), amount, amount});
  // The records are inserted without touching 余额, which keeps the full amount. Tests with earlier
  // receipts therefore expect a shown balance that takes the records into account: 100.00 with
  // 30.00 and 20.00 received must read 50.00, although the row was stored with 100.00. They carry
  // no bill number either, which tells them apart from receipts booked by the window.
  for (const QString& r : received) run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)", {id, r});
  return id;
}

// Adds a blank bill. Only book and number are set, so 开票日期 and 作废日期 stay null, and that is what
// makes the number free to be offered.
qint64 bill(const QString& book, const QString& number) {
  return insertId("票据", {"入库单编号", "票据编号"}, {book, number});
}

// A book of a bill type issued to a department, with its blank numbers.
void book(const QString& no, const QString& type, const QString& dept, const QStringList& numbers,
          const QString& closed = QString()) {
  run("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES (?, ?)", {no, type});
  const QString issue = "LY-" + no;
  run("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES (?, ?)", {issue, dept});
  // `closed` puts a date in at most one of the two columns: "核销" fills 核销日期, "归还" fills 归还日期, and
  // the empty default leaves both null. A book with either date filled is expected to be missing
  // from the window's list.
  run(QString("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 核销日期, 归还日期) VALUES (?, ?, ?, ?)"),
      {issue, no, closed == "核销" ? day(QDate(2024, 1, 1)) : db::nullValue(),
       closed == "归还" ? day(QDate(2024, 1, 1)) : db::nullValue()});
  for (const QString& n : numbers) bill(no, n);
}

// 翠湖花园项目部 (0201) with its office 01, two posts, a receipt contract type, two charge items
// (6 % and 13 %), two payment methods, a numbered and an unnumbered bill type and one book.
void fixture() {
  // The inserts build on each other by code: the office, the posts and the contract all refer to
  // department 0201, and the office's tax settings refer to the charge items by DH. A code changed
  // in one statement has to be changed in the others too.
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES ('0201', '翠湖花园项目部', "
      "'管理项目')");
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('01', '0201', '翠湖花园管理处')");
  run("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1011', '马晓东'), ('1002', '李娜')");
  run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('211', '项目经理', '0201', '1011'), "
      "('212', '合同管理员', '0201', '1002')");
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T1', '物业服务合同', '收款合同', 1)");
  // The third item has no 收费类别 on purpose. The item tree groups by category, and a test checks
  // that an item without one is not offered.
  run("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别) VALUES ('0101', '物业管理费', '6001', '物业服务'), "
      "('0301', '维修材料费', '6051', '有偿服务'), ('0999', '无类别项目', '6999', NULL)");
  // 税率 is held as a percentage: the 6 stored here appears in the item grid as 0.06, and 100.00
  // then splits into 94.34 net and 5.66 tax.
  run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
      "('01', '0101', '304050202', '物业管理服务', 6, '222101'), ('01', '0301', '107010101', '维修材料', 13, "
      "'222102')");
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金'), ('微信')");
  // Type 01 leaves 无票据编号 null and type 03 sets it to 1. The null has to count as a numbered type,
  // which setUpLists checks through the kind stored with each entry (1 for type 01, 4 for type
  // 03).
  run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('01', '增值税普通发票', NULL, 0), "
      "('03', '收款收据', 1, 0)");
  // These three blanks are the numbers most tests use up. They expect 00000001 to be preselected
  // once the book is chosen, and 00000002 and 00000003 to be left after one receipt.
  book("FP01", "01", "0201", {"00000001", "00000002", "00000003"});
  contract("C1");
  TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
  // The blanks around the name are intended: the staff lists hold it without them, so the biller
  // and receiver are preselected only if the window trims the login name before it looks it up.
  LoginContext().UserName = " 李娜 ";
}

// Opens the window on a contract and insists on exactly one activation. Later checks count from
// there: a count of 2 means the window was activated again and reloaded its plan, so a stray extra
// activation at the start would spoil them.
FrmReceiptEntry* openWindow(const QString& no = "C1") {
  FrmReceiptEntry* w = TestWindows::openReceipt(no, "合同" + no);
  if (w->activationCount() != 1) qFatal("the window did not activate once");
  return w;
}

using TestWindows::clickCell;

// Replaces the content of an edit box the way a user would: select all, delete, type, press
// Return. The Return matters, because the grid editors take over the value on that key and then
// close or move on.
void enter(QLineEdit* box, const QString& text) {
  box->selectAll();
  box->del();
  typeText(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

// Selects an entry by its exact text as a user would. Setting the index from code does not make Qt
// emit activated(), which it keeps for user choices, so the helper emits it by hand to run
// handlers connected to that signal. A missing entry ends the run instead of leaving the old
// choice in place.
void choose(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  if (i < 0) qFatal("no entry %s in %s", qPrintable(text), qPrintable(combo->objectName()));
  combo->setCurrentIndex(i);
  emit combo->activated(i);
}

// The window open on C1 for a cash receipt without printing: on the department's self-numbered
// layout CH, or on a blank bill of the book FP01.
FrmReceiptEntry* openForReceiptWithoutPrint(bool selfNumbered) {
  FrmReceiptEntry* w = openWindow();
  choose(control<QComboBox>(w, "Combo1"), "现金");
  if (selfNumbered) {
    choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
    // Check6 stands for recording without printing. It is set here for the department layout,
    // because choosing that layout leaves it unticked; on the other branch the state the window
    // starts with is kept.
    control<QCheckBox>(w, "Check6")->setChecked(true);
  } else {
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
  }
  return w;
}

QStringList entries(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Reads one column of a grid from row 1 on, because row 0 holds the headers. An empty plan, with
// only its header row, gives an empty list.
QStringList column(const FlexGrid* g, int c) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r) out << g->TextMatrix(r, c);
  return out;
}

// Clicks a node of the charge-item tree after showing it with "…".
void pick(FrmReceiptEntry* w, const QString& itemName) {
  // The tree is opened only when it is hidden, so a test may have opened it already and can still
  // call this helper.
  auto* tree = control<QTreeWidget>(w, "TreeView3");
  if (!tree->isVisible()) control<QPushButton>(w, "Command8")->click();
  QVERIFY(tree->isVisible());
  // An item under a collapsed branch has no visible rectangle, so the click below would miss it.
  // Expanding everything first gives each item a place on the viewport.
  tree->expandAll();
  const QList<QTreeWidgetItem*> found = tree->findItems(itemName, Qt::MatchExactly | Qt::MatchRecursive);
  // Exactly one match is required, so the click cannot land on a second node of the same name. A
  // failed check marks the test as failed but returns only from this helper; the calling test
  // carries on with its next line.
  QCOMPARE(found.size(), 1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
}

// Ticks plan rows by clicking their tick cell; the editor opens with the outstanding amount.
void tick(FrmReceiptEntry* w, int r) {
  clickCell(control<FlexGrid>(w, "MSFlexGrid1"), r, PlanCol::选择);
  QVERIFY(w->isTicked(r));
}

// Ticks the rows, opens the invoice panel and picks the item: a receipt ready to confirm.
void prepareReceipt(FrmReceiptEntry* w, const QList<int>& rows, const QString& itemName = "物业管理费") {
  // The order follows the window: the rows are ticked first because Command5 takes the receipt
  // total from them and opens the panel only for an amount, and the tree can be used only once the
  // panel is open.
  for (int r : rows) tick(w, r);
  control<QPushButton>(w, "Command5")->click();
  QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
  pick(w, itemName);
}

// The stand-in for the custom numbering of a department layout: the next number of its book.
Openers::CustomNumber fakeCustomNumber(const ReceiptDraft& d) {
  const QString book = codeOf(d.billTypeText);
  // The next number is the count of rows in the book plus one, padded to eight digits: an empty
  // book CH gives 00000001, and with that row present the next call gives 00000002. This holds as
  // long as no row of the book is deleted.
  const int next = count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?", {book}) + 1;
  const QString number = QString("%1").arg(next, 8, 10, QLatin1Char('0'));
  Openers::CustomNumber n;
  // The row is written on the default connection, the one the window books on. When the booking
  // fails, the new number is expected to disappear with it, which failingStatementLeavesNothing
  // checks by comparing the count of bills.
  n.id = db::insertReturningId("票据", {"入库单编号", "票据编号", "开票部门编号"},
                               {book, number, LoginContext().DeptCode}, "ID", &n.error);
  if (n.id < 0) return n;
  n.book = book;
  n.number = number;
  return n;
}

// What another desk does to C1 on a connection of its own: the list's delete of the contract,
// 清空计划 of its receipt plan, or a statement (with an instalment's date bound).
void otherDesk(const QString& change) {
  // The changes run on a second connection, so they are committed on their own and do not become
  // part of anything the window does on the default connection.
  QSqlDatabase conn = QSqlDatabase::database(TestDb::openSecondConnection());
  db::DbError e;
  if (change == "delete contract") {
    const qint64 id = scalar("SELECT id FROM 合同信息 WHERE 合同编号 = 'C1'").toLongLong();
    // The outcome is checked here because a delete that was refused would leave the contract in
    // place, and the test would then exercise an unchanged plan without noticing.
    QCOMPARE(int(deleteUnsubmittedContract(id, &e, QString(), nullptr, conn)), int(DeleteOutcome::Deleted));
  } else if (change == "clear plan") {
    QStringList kept;
    QVERIFY(clearReceiptPlan("C1", &kept, conn));
    QVERIFY(kept.isEmpty());
  } else {
    db::Query q(change, conn);
    // Only statements with a placeholder get a date, and the first word picks it: an INSERT is
    // aimed at the instalment of 1 January, any other statement at the one of 1 February. A new
    // change with a "?" has to fit this rule or extend it.
    if (change.contains('?')) q.bind(day(change.startsWith("INSERT") ? QDate(2024, 1, 1) : QDate(2024, 2, 1)));
    QVERIFY2(q.exec(), qPrintable(q.error().description));
  }
}

// Nothing of the receipt is written: no record, no bill issued, no bill line.
void nothingBooked() {
  // Only records with a bill number count. Another desk's receipt, inserted without one by the
  // "row 1 received elsewhere" case, is therefore not mistaken for something this window booked.
  QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 IS NOT NULL"), 0);
  QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
  QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
}

struct CallPoints {
  std::vector<Openers::BillPrintRequest> prints;
  QString answer;  // what the print window hands back
  std::function<void(const Openers::BillPrintRequest&)> duringPrint;
  QStringList queries;
  int setups = 0;
  CallPoints() {
    Openers::BillPrintOpen = [this](const Openers::BillPrintRequest& r) {
      prints.push_back(r);
      // `duringPrint` runs before the answer is handed back. A test can look at the window, or arm
      // a failure, at the moment when the bill is being printed and nothing of it is booked yet.
      if (duringPrint) duringPrint(r);
      r.handBack(answer);
    };
    Openers::BillQueryOpen = [this](const QString& no) { queries << no; };
    Openers::InvoiceItemSetupOpen = [this] { ++setups; };
    Openers::获取自定义编号 = fakeCustomNumber;
  }
  // The hooks are global and hold `this` or locals of a test by reference, so they must not
  // survive the test. The last two are not set by the constructor; they are emptied here for the
  // tests that install them. A test that sets any other hook has to empty it itself.
  ~CallPoints() {
    Openers::BillPrintOpen = {};
    Openers::BillQueryOpen = {};
    Openers::InvoiceItemSetupOpen = {};
    Openers::获取自定义编号 = {};
    Openers::票据最终处理 = {};
    Openers::电子发票处理 = {};
  }
};

}  // namespace

// Qt Test calls each private slot as a test, feeds it from the slot of the same name ending in
// _data, and runs init and cleanup around every single data row. Rows therefore share no database
// content and no open window.
class ReceiptWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  // Closing only schedules the windows for deletion, and outside an event loop such deletions are
  // not carried out by themselves. Sending the DeferredDelete events destroys them now, before the
  // next row rebuilds the database. The wait cursor depth shows whether some road left without
  // taking its cursor back.
  void cleanup() {
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WaitCursor::depth(), 0);
    qunsetenv("PACTORA_HOME");
  }

  // --- the receivable plan ------------------------------------------------------------------

  void mergedSupplementSharesTheMainPlan() {
    // S1 shares the plan of its main contract through 收付款计划合并 = 1, while S2 belongs to the same
    // main contract with 0 and stays apart. The instalments are created out of date order (March,
    // February, January) so that the expected order c, b, a shows the list is sorted by date
    // across both contracts.
    contract("S1", {{"补充", 1}, {"主合同编号", "C1"}, {"收付款计划合并", 1}});
    contract("S2", {{"补充", 1}, {"主合同编号", "C1"}, {"收付款计划合并", 0}});
    const qint64 a = instalment("C1", QDate(2024, 3, 1), "100.00", {"30.00", "20.00"});
    const qint64 b = instalment("S1", QDate(2024, 2, 1), "40.00");
    const qint64 c = instalment("C1", QDate(2024, 1, 1), "60.00", {"60.00"});
    instalment("S2", QDate(2024, 1, 15), "999.00");  // not merged: never listed with C1
    const QStringList expected{"2024/1/1|60.00|60.00|0.00", "2024/2/1|40.00|0.00|40.00", "2024/3/1|100.00|50.00|50.00"};
    // The plan has to be the same whether the window is opened on the main contract or on the
    // merged supplement, so the whole check runs once from each side.
    for (const QString& no : {QString("C1"), QString("S1")}) {
      ScriptedPrompt p;
      FrmReceiptEntry* w = openWindow(no);
      FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
      QStringList got;
      for (int r = 1; r < g->Rows(); ++r)
        got << QStringList{g->TextMatrix(r, 2), g->TextMatrix(r, 3), g->TextMatrix(r, 4), g->TextMatrix(r, 5)}.join(
            '|');
      QCOMPARE(got, expected);
      QCOMPARE(column(g, PlanCol::序), (QStringList{"1", "2", "3"}));
      // RowData carries the ID of the instalment behind each row. A booking needs it to find the
      // right instalment, since the visible number in the first column is only the position in the
      // list.
      QCOMPARE((QList<qlonglong>{g->RowData(1).toLongLong(), g->RowData(2).toLongLong(), g->RowData(3).toLongLong()}),
               (QList<qlonglong>{c, b, a}));
      QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->ColWidth(PlanCol::空), 0);
      VERIFY_PROMPTS(p);
      // The first window has to be gone before the next pass, so that the second contract gets a
      // window of its own and the activation count starts from zero again.
      Forms::closeAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // Follows the receipt total through ticking, typing, scrolling and unticking. Row 1 is fully
  // received, row 2 has 100.00 - 25.00 = 75.00 open and row 3 has 80.00 open, so each step leaves
  // a total that only one combination of rows explains.
  void tickingAndTheReceiptTotal() {
    instalment("C1", QDate(2024, 1, 1), "100.00", {"100.00"});
    instalment("C1", QDate(2024, 2, 1), "100.00", {"25.00"});
    instalment("C1", QDate(2024, 3, 1), "80.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    // an unticked row's amount cannot be edited; a received row cannot be ticked
    clickCell(g, 2, PlanCol::本次收款);
    QVERIFY(!control<QLineEdit>(w, "Text2")->isVisible());
    clickCell(g, 1, PlanCol::选择);
    QVERIFY(!w->isTicked(1));
    QCOMPARE(g->TextMatrix(1, PlanCol::本次收款), QString());
    // ticking puts the outstanding amount in and opens the editor on it
    tick(w, 2);
    QCOMPARE(g->TextMatrix(2, PlanCol::本次收款), QString("75.00"));
    QVERIFY(control<QLineEdit>(w, "Text2")->isVisible());
    QCOMPARE(control<QLineEdit>(w, "Text2")->text(), QString("75.00"));
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString("75.00"));
    QCOMPARE(control<QLineEdit>(w, "Text1_1")->text(), QString("75.00"));
    // an amount beyond what is open is taken as typed
    enter(control<QLineEdit>(w, "Text2"), "90");
    QVERIFY(!control<QLineEdit>(w, "Text2")->isVisible());
    QCOMPARE(g->TextMatrix(2, PlanCol::本次收款), QString("90"));
    tick(w, 3);
    enter(control<QLineEdit>(w, "Text2"), "12.34");
    // 90 from row 2 plus 12.34 from row 3. Both the total under the plan and the total of the
    // invoice panel follow each committed amount, not the text still being typed.
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString("102.34"));
    QCOMPARE(control<QLineEdit>(w, "Text1_1")->text(), QString("102.34"));
    // scrolling hides the editor without writing
    clickCell(g, 3, PlanCol::本次收款);
    QVERIFY(control<QLineEdit>(w, "Text2")->isVisible());
    typeText(control<QLineEdit>(w, "Text2"), "1");
    // The scroll handler is called directly, since the few rows here give the grid nothing to
    // scroll. The "1" typed just before has to be dropped: the cell keeps 12.34.
    w->MSFlexGrid1_Scroll();
    QVERIFY(!control<QLineEdit>(w, "Text2")->isVisible());
    QCOMPARE(g->TextMatrix(3, PlanCol::本次收款), QString("12.34"));
    // unticking empties the amount, the total follows
    clickCell(g, 2, PlanCol::选择);
    QVERIFY(!w->isTicked(2));
    QCOMPARE(g->TextMatrix(2, PlanCol::本次收款), QString());
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString("12.34"));
    VERIFY_PROMPTS(p);
  }

  // A typed amount is read whole or refused where it is typed: the editor keeps a refused one, and
  // the plan, the totals and the invoice panel never see it cut or rounded ("12,345.00" never
  // books 12).
  void amountsInTheEditor_data() {
    AmountTexts::addColumns();
    AmountTexts::addRows();
  }
  // Each row brings a typed text, the total it should give and a code for the check it fails.
  // AmountTexts::refusal turns that code into the expected message, or into nothing when the
  // amount is accepted, and this decides which half of the test runs.
  void amountsInTheEditor() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(int, check);
    instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "50.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    auto* editor = control<QLineEdit>(w, "Text2");
    auto* total = control<QLineEdit>(w, "Text3_2");
    tick(w, 1);
    const std::optional<QString> message = AmountTexts::refusal(check, "本次收款");
    if (message) p.expect(*message);
    enter(editor, text);
    VERIFY_PROMPTS(p);
    if (!message) {
      QVERIFY(!editor->isVisible());
      // The cell keeps the text exactly as typed while the total shows its value as an amount, so
      // the two are compared with different columns of the data row.
      QCOMPARE(g->TextMatrix(1, PlanCol::本次收款), text);
      QCOMPARE(total->text(), value);
      return;
    }
    QCOMPARE(p.boxes().back().title, QString("系统提示"));
    // still open on what was typed; the plan and the total keep the amount before it
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), text);
    QCOMPARE(g->TextMatrix(1, PlanCol::本次收款), QString("100.00"));
    QCOMPARE(total->text(), QString("100.00"));
    // corrected, it goes in
    enter(editor, "12.34");
    VERIFY_PROMPTS(p);
    QVERIFY(!editor->isVisible());
    QCOMPARE(total->text(), QString("12.34"));
  }

  // The same for a total typed and spread (分摊) or taken to the receipt (收款处理).
  void amountsRefusedInTheTypedTotal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("a third decimal") << "12.345"
                                     << "合计收款最多只能有两位小数，请核对";
    QTest::newRow("17 digits") << "12345678901234567"
                               << "合计收款的绝对值不能超过9999999999999.99，请重新输入";
    QTest::newRow("thousands separator") << "12,345.00"
                                         << "合计收款必须是数字，请重新输入";
  }
  // The total is typed into Text3_2 after one instalment was ticked, then used by both buttons.
  // Each of them has to refuse it with the same message, leave the tick's 100.00 alone, keep the
  // text for correction and leave the panel closed.
  void amountsRefusedInTheTypedTotal() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "50.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    auto* total = control<QLineEdit>(w, "Text3_2");
    tick(w, 1);
    enter(control<QLineEdit>(w, "Text2"), "100.00");
    total->setText(text);
    p.expect(message);
    control<QPushButton>(w, "Command2")->click();  // 分摊
    p.expect(message);
    control<QPushButton>(w, "Command5")->click();  // 收款处理
    VERIFY_PROMPTS(p);
    QCOMPARE(column(g, PlanCol::本次收款), (QStringList{"100.00", ""}));
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(total->text(), text);
  }

  // Spreading starts again from the first open instalment: of 150, row 2 takes its full 100.00 and
  // row 3 the remaining 50.00. Row 1 is skipped because nothing is open on it, and row 4 loses the
  // 100 entered by hand because the money has run out before it.
  void allocationClearsHandTicksAndSkipsReceivedRows() {
    instalment("C1", QDate(2024, 1, 1), "100.00", {"100.00"});
    instalment("C1", QDate(2024, 2, 1), "100.00");
    instalment("C1", QDate(2024, 3, 1), "100.00");
    instalment("C1", QDate(2024, 4, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    tick(w, 4);
    enter(control<QLineEdit>(w, "Text2"), "100");
    // The invoice total is noted before the spreading because it is expected to stay as the hand
    // tick left it. Only the plan rows and the typed total describe the new spread.
    const QString totalBefore = control<QLineEdit>(w, "Text1_1")->text();
    control<QLineEdit>(w, "Text3_2")->setText("150");
    control<QPushButton>(w, "Command2")->click();
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    QCOMPARE(column(g, PlanCol::本次收款), (QStringList{"", "100.00", "50.00", ""}));
    QCOMPARE((QList<bool>{w->isTicked(1), w->isTicked(2), w->isTicked(3), w->isTicked(4)}),
             (QList<bool>{false, true, true, false}));
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString("150"));
    QCOMPARE(control<QLineEdit>(w, "Text1_1")->text(), totalBefore);
    VERIFY_PROMPTS(p);
  }

  // A contract without instalments leaves just the header row. Clicking the grid and spreading an
  // amount over it have to do nothing, where an unchecked row index would reach outside the grid.
  void emptyPlan() {
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->Rows(), 1);
    w->MSFlexGrid1_Click();
    control<QLineEdit>(w, "Text3_2")->setText("100");
    control<QPushButton>(w, "Command2")->click();
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->Rows(), 1);
    // a typed amount without instalments still opens the panel
    control<QPushButton>(w, "Command5")->click();
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->TextMatrix(1, ItemCol::金额), QString("100"));
    control<QPushButton>(w, "Image4")->click();
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    // A total of 0 is refused just like a missing one. The same button opened the panel a moment
    // ago with 100, so the amount alone makes the difference.
    control<QLineEdit>(w, "Text3_2")->setText("0");
    p.expect("请选择收款金额!");
    control<QPushButton>(w, "Command5")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, QString("系统提示"));
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
  }

  // --- charge items and VAT in the window ---------------------------------------------------

  void vatInTheItemGrid() {
    // Walks one item row through the tax calculation. At 6 % the 100.00 includes tax: 100 / 1.06 =
    // 94.339623 is the net unit price, 94.34 the net amount and 100.00 - 94.34 = 5.66 the tax.
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    tick(w, 1);
    control<QPushButton>(w, "Command5")->click();
    FlexGrid* items = control<FlexGrid>(w, "MSFlexGrid2");
    // One header and one item row: opening the panel starts a single line with quantity 1 and the
    // whole receipt total as both price and amount.
    QCOMPARE(items->Rows(), 2);
    QCOMPARE((QStringList{items->TextMatrix(1, 3), items->TextMatrix(1, 4), items->TextMatrix(1, 5)}),
             (QStringList{"1", "100.00", "100.00"}));
    // every shown header fits before any item is picked
    for (int c = 0; c < ItemCol::Count; ++c) {
      const QString header = items->TextMatrix(0, c);
      if (header.isEmpty() || items->ColWidth(c) == 0) continue;
      QVERIFY2(items->ColWidth(c) >= twips::fromPx(items->fontMetrics().horizontalAdvance(header)), qPrintable(header));
    }
    // the tree: categories with their items; an item without a category is not offered
    control<QPushButton>(w, "Command8")->click();
    auto* tree = control<QTreeWidget>(w, "TreeView3");
    QCOMPARE(tree->topLevelItemCount(), 2);
    QVERIFY(tree->findItems("无类别项目", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // a category changes nothing
    QTreeWidgetItem* category = tree->findItems("物业服务", Qt::MatchExactly)[0];
    // A category node is clicked first, to show that only a leaf of the tree fills the row. The
    // tree stays open afterwards, so pick() can go on with it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(category).center());
    QVERIFY(items->TextMatrix(1, ItemCol::项目).isEmpty());
    pick(w, "物业管理费");
    QCOMPARE(items->TextMatrix(1, ItemCol::项目), QString("物业管理费"));
    QCOMPARE(items->TextMatrix(1, ItemCol::收费项目代号), QString("0101"));
    QCOMPARE(items->TextMatrix(1, ItemCol::税率), QString("0.06"));
    QCOMPARE(items->TextMatrix(1, ItemCol::不含税单价), QString("94.339623"));
    QCOMPARE(items->TextMatrix(1, ItemCol::不含税金额), QString("94.34"));
    QCOMPARE(items->TextMatrix(1, ItemCol::税额), QString("5.66"));
    QCOMPARE((QStringList{items->TextMatrix(1, 9), items->TextMatrix(1, 11), items->TextMatrix(1, 12),
                          items->TextMatrix(1, 13)}),
             (QStringList{"6001", "222101", "304050202", "物业管理服务"}));
    // RowData 1 and the red mark cell flag the row as carrying a charge item. The same number
    // travels to the print request, where itemMarks is expected to hold a single 1.
    QCOMPARE(items->RowData(1).toInt(), 1);
    QCOMPARE(items->CellBackColor(1, ItemCol::标记), QColor(Qt::red));
    QVERIFY(!tree->isVisible());
    // opened again it starts collapsed, not with the last pick's branch open; a press anywhere
    // else in the window closes it
    control<QPushButton>(w, "Command8")->click();
    QVERIFY(tree->isVisible());
    for (int i = 0; i < tree->topLevelItemCount(); ++i) QVERIFY(!tree->topLevelItem(i)->isExpanded());
    QCOMPARE(tree->currentItem(), nullptr);
    QTest::mouseClick(control<QLineEdit>(w, "Text5_4"), Qt::LeftButton);
    QVERIFY(!tree->isVisible());
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), QString("5.66"));
    QCOMPARE(control<QLineEdit>(w, "Text1_2")->text(), QString("94.34"));
    QCOMPARE(control<QLineEdit>(w, "Text1_1")->text(), QString("100.00"));
    // Enter in the amount cell of the last row: the same figures, then the editor goes away
    clickCell(items, 1, ItemCol::金额);
    QVERIFY(control<QLineEdit>(w, "Text4")->isVisible());
    QCOMPARE(control<QLineEdit>(w, "Text4")->text(), QString("100.00"));
    // Return without a change still recalculates the row. The unit price comes back with six
    // decimals, 100.000000, while the amounts keep two, so the figures in the totals stay as they
    // were.
    QTest::keyClick(control<QLineEdit>(w, "Text4"), Qt::Key_Return);
    QVERIFY(!control<QLineEdit>(w, "Text4")->isVisible());
    QCOMPARE(items->TextMatrix(1, ItemCol::单价), QString("100.000000"));
    QCOMPARE((QStringList{control<QLineEdit>(w, "Text1_1")->text(), control<QLineEdit>(w, "Text1_3")->text(),
                          control<QLineEdit>(w, "Text1_2")->text()}),
             (QStringList{"100.00", "5.66", "94.34"}));

    // 81.49 for 999 at 13 %: the editor's tax, then 增值税计算 after the invoicing setup
    pick(w, "维修材料费");
    clickCell(items, 1, ItemCol::数量);
    enter(control<QLineEdit>(w, "Text4"), "999");
    QCOMPARE(items->Col(), int(ItemCol::单价));  // the editor moved on
    QVERIFY(control<QLineEdit>(w, "Text4")->isVisible());
    QTest::keyClick(control<QLineEdit>(w, "Text4"), Qt::Key_Return);
    // The amount drives the prices: 81.49 / 999 gives 0.081572, that over 1.13 gives 0.072188, and
    // 999 times it rounds to 72.12. Net 72.12 and tax 9.38 add up to 81.50, one cent above the
    // amount, so the net total in Text1_2 is taken as 81.49 - 9.38 = 72.11 and differs from the
    // row's own 72.12.
    enter(control<QLineEdit>(w, "Text4"), "81.49");
    QCOMPARE(items->TextMatrix(1, ItemCol::单价), QString("0.081572"));
    QCOMPARE(items->TextMatrix(1, ItemCol::不含税单价), QString("0.072188"));
    QCOMPARE(items->TextMatrix(1, ItemCol::不含税金额), QString("72.12"));
    QCOMPARE(items->TextMatrix(1, ItemCol::税额), QString("9.38"));
    QCOMPARE((QStringList{control<QLineEdit>(w, "Text1_1")->text(), control<QLineEdit>(w, "Text1_3")->text(),
                          control<QLineEdit>(w, "Text1_2")->text()}),
             (QStringList{"81.49", "9.38", "72.11"}));
    // Picking the item again calculates the row by the other path, where the net total is 72.12.
    // This puts the window in a known state before the setup button is pressed.
    pick(w, "维修材料费");
    QCOMPARE(control<QLineEdit>(w, "Text1_2")->text(), QString("72.12"));
    control<QPushButton>(w, "Command22")->click();
    QCOMPARE(calls.setups, 1);
    // the setup window closed: the activation reloads the plan and hides the panel, after the
    // handler recomputed the rows
    QCOMPARE(w->activationCount(), 2);
    // The recalculation takes the tax as the remainder, 81.49 - 72.12 = 9.37, where typing the
    // amount had given 9.38. Net and tax now add up to the amount exactly.
    QCOMPARE(items->TextMatrix(1, ItemCol::税额), QString("9.37"));
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), QString("9.37"));
    QCOMPARE(control<QLineEdit>(w, "Text1_2")->text(), QString("72.12"));
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    VERIFY_PROMPTS(p);
  }

  // The rows are recomputed for the office the user chose, with the rates the setup left; only
  // then does the activation go back to the first office and hide the panel.
  void invoicingSetupRecomputesForTheChosenOffice() {
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('02', '0201', '翠湖二期管理处')");
    run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
        "('02', '0101', '304050202', '物业管理服务', 13, '222103')");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    auto* offices = control<QComboBox>(w, "Combo3");
    QCOMPARE(offices->count(), 2);
    // The order of the two offices in the list is not assumed. Whichever stands second is chosen,
    // and the expected tax follows its code: 11.50 at 13 % (100 / 1.13 = 88.50) for office 02,
    // 5.66 at 6 % for office 01.
    const QString first = offices->itemText(0), chosen = offices->itemText(1);
    choose(offices, chosen);
    prepareReceipt(w, {1});
    FlexGrid* items = control<FlexGrid>(w, "MSFlexGrid2");
    QCOMPARE(items->TextMatrix(1, ItemCol::税额), QString(codeOf(chosen) == "02" ? "11.50" : "5.66"));
    // the setup window sets the chosen office's rate of the item to 9 %
    Openers::InvoiceItemSetupOpen = [&] {
      ++calls.setups;
      run("UPDATE 税控盘收费项目设置 SET 税率 = 9, 应税科目 = '222109' WHERE 管理处 = ? AND DH = '0101'",
          {codeOf(chosen)});
    };
    control<QPushButton>(w, "Command22")->click();
    QCOMPARE(calls.setups, 1);
    QCOMPARE(items->TextMatrix(1, ItemCol::税率), QString("0.09"));
    QCOMPARE(items->TextMatrix(1, ItemCol::应税科目), QString("222109"));
    QCOMPARE(items->TextMatrix(1, ItemCol::税额), QString("8.26"));
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), QString("8.26"));
    QCOMPARE(control<QLineEdit>(w, "Text1_2")->text(), QString("91.74"));
    QCOMPARE(w->activationCount(), 2);
    // The office is back at the first entry although the figures above were calculated for the
    // chosen one. If the activation came before the recalculation, the row would show the first
    // office's tax.
    QCOMPARE(offices->currentText(), first);
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    VERIFY_PROMPTS(p);
  }

  void editorMovesAndRefusesColumns() {
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    tick(w, 1);
    control<QPushButton>(w, "Command5")->click();
    FlexGrid* items = control<FlexGrid>(w, "MSFlexGrid2");
    // no item picked: no editor anywhere
    clickCell(items, 1, ItemCol::数量);
    QVERIFY(!control<QLineEdit>(w, "Text4")->isVisible());
    pick(w, "物业管理费");
    // These three columns are filled from the item or from the calculation, so the editor must not
    // open there, although the row now has its item.
    for (int c : {int(ItemCol::项目), int(ItemCol::税率), int(ItemCol::税额)}) {
      clickCell(items, 1, c);
      QVERIFY2(!control<QLineEdit>(w, "Text4")->isVisible(), qPrintable(QString::number(c)));
    }
    clickCell(items, 1, ItemCol::摘要);
    enter(control<QLineEdit>(w, "Text4"), "2024年1月");
    QCOMPARE(items->Col(), int(ItemCol::单位));
    enter(control<QLineEdit>(w, "Text4"), "月");
    QCOMPARE(items->Col(), int(ItemCol::数量));
    // a quantity while the unit price is 0 is stored alone
    items->setTextMatrix(1, ItemCol::单价, "0");
    const QString tax = items->TextMatrix(1, ItemCol::税额);
    enter(control<QLineEdit>(w, "Text4"), "3");
    QCOMPARE(items->TextMatrix(1, ItemCol::数量), QString("3"));
    QCOMPARE(items->TextMatrix(1, ItemCol::金额), QString("100.00"));
    QCOMPARE(items->TextMatrix(1, ItemCol::税额), tax);
    QCOMPARE(items->Col(), int(ItemCol::单价));
    VERIFY_PROMPTS(p);
  }

  // --- set-up lists ---------------------------------------------------------------------------

  void setUpLists() {
    // The extra rows test what is left out as much as what is listed: type 00 is missing because
    // its 定额 is 1, and TA because it is another department's own layout. SJ belongs to department
    // 0999 too but has 票据管理 = 1, and such a layout is offered here as well.
    run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('00', '定额发票', 0, 1), "
        "('02', '增值税专用发票', 0, 0)");
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0201', '本部收费单', 'CH', 0), "
        "('0999', '他部收费单', 'TA', 0), ('0999', '通用收据', 'SJ', 1)");
    contract("C2", {{"对方开户行", db::nullValue()}, {"对方帐号", db::nullValue()}});
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow("C2");
    QCOMPARE(entries(control<QComboBox>(w, "Combo2")),
             (QStringList{"01 增值税普通发票", "02 增值税专用发票", "03 收款收据", "SJ 通用收据", "CH 本部收费单"}));
    QList<int> kinds;
    for (int i = 0; i < control<QComboBox>(w, "Combo2")->count(); ++i)
      kinds << control<QComboBox>(w, "Combo2")->itemData(i).toInt();
    // The number stored with each entry chooses the road later on: 1 for a numbered bill type, 4
    // for one without numbers, 3 for a layout with 票据管理 = 1 and 2 for the department's own layout.
    QCOMPARE(kinds, (QList<int>{1, 1, 4, 3, 2}));
    QCOMPARE(control<QComboBox>(w, "Combo2")->currentIndex(), 0);  // no ZPDYPJLX.INI: the first
    QCOMPARE(entries(control<QComboBox>(w, "Combo1")), (QStringList{"现金", "微信"}));
    QCOMPARE(control<QComboBox>(w, "Combo1")->currentIndex(), -1);
    QCOMPARE(entries(control<QComboBox>(w, "Combo6")), (QStringList{"马晓东", "李娜"}));
    QCOMPARE(control<QComboBox>(w, "Combo6")->currentText(), QString("李娜"));  // " 李娜 " trimmed
    QCOMPARE(control<QComboBox>(w, "Combo7")->currentText(), QString("李娜"));
    QCOMPARE(entries(control<QComboBox>(w, "Combo3")), (QStringList{"01 翠湖花园管理处"}));
    QCOMPARE(control<QLabel>(w, "Panel2")->text(), QString(" 翠湖花园项目部"));
    QCOMPARE(control<QLabel>(w, "Panel4")->text(), QString(" 合同管理员"));
    QCOMPARE(control<QLineEdit>(w, "Text5_0")->text(), QString("翠湖置业"));
    // Bank and account of C2 are both null, and the field holds the single blank between them. A
    // comparison with an empty text would fail here.
    QCOMPARE(control<QLineEdit>(w, "Text5_3")->text(), QString(" "));
    QCOMPARE(control<QDateEdit>(w, "DTPicker1")->date(), QDate::currentDate());
    // the bill kinds and their hints
    choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
    QCOMPARE(control<QLabel>(w, "Panel5")->text(), QString("部门自定义票据格式，将采用打印票据模式处理。"));
    QVERIFY(!control<QCheckBox>(w, "Check6")->isChecked());
    QVERIFY(control<QPushButton>(w, "Command16")->isEnabled());
    QVERIFY(!control<QComboBox>(w, "Combo5")->isEnabled() && !control<QDateEdit>(w, "DTPicker1")->isEnabled());
    // A real click is used so that the handlers of a user's click run. It lands six pixels in at
    // half height, on the box itself; the centre of a wide check box may lie beyond its caption,
    // where Qt does not count the click.
    QTest::mouseClick(control<QCheckBox>(w, "Check6"), Qt::LeftButton, {},
                      QPoint(6, control<QCheckBox>(w, "Check6")->height() / 2));
    QVERIFY(control<QCheckBox>(w, "Check6")->isChecked());
    QVERIFY(!control<QPushButton>(w, "Command16")->isEnabled());
    QCOMPARE(control<QComboBox>(w, "Combo5")->count(), 0);  // numbered at confirmation
    choose(control<QComboBox>(w, "Combo2"), "01 增值税普通发票");
    QCOMPARE(control<QLabel>(w, "Panel5")->text(), QString());
    QCOMPARE(entries(control<QComboBox>(w, "Combo5")), (QStringList{"FP01 增值税普通发票"}));
    // a type printed by its own window: the greyed book box keeps nothing of the former type
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    QVERIFY(!control<QComboBox>(w, "Combo5")->isEnabled());
    QCOMPARE(control<QComboBox>(w, "Combo5")->currentText(), QString());
    QCOMPARE(control<QComboBox>(w, "Combo8")->currentText(), QString());
    VERIFY_PROMPTS(p);

    // somebody else: no biller or receiver
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A user name missing from the staff list must leave both staff boxes without a choice.
    // Falling back to the first entry would put somebody else's name on the bill.
    LoginContext().UserName = "王五";
    w = openWindow("C2");
    QCOMPARE(control<QComboBox>(w, "Combo6")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(w, "Combo7")->currentIndex(), -1);
  }

  void lastVatBillType_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("selected");
    // The rows cover three outcomes: no file selects the first entry, a line that matches no entry
    // selects nothing, and a line is compared after trimming and only up to its comma. Type 02 is
    // used for the mismatch because the basic fixture does not contain it.
    QTest::newRow("absent: the first") << false << ""
                                       << "01 增值税普通发票";
    QTest::newRow("no entry equal: none") << true << "02 增值税专用发票\r\n"
                                          << "";
    QTest::newRow("equal up to the comma") << true << "  03 收款收据,其他\r\n"
                                           << "03 收款收据";
  }
  void lastVatBillType() {
    QFETCH(bool, present);
    QFETCH(QString, line);
    QFETCH(QString, selected);
    QTemporaryDir home;
    // The variable has to be set before the window opens, since the stored bill type is looked up
    // then. cleanup() removes it again, also when a check below fails, so the next test does not
    // read this directory.
    qputenv("PACTORA_HOME", home.path().toLocal8Bit());
    if (present) {
      QFile f(QDir(home.path()).filePath("ZPDYPJLX.INI"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The file is written in GBK. Written as UTF-8, the Chinese type name would not compare
      // equal to the entry of the list.
      QStringEncoder gbk("GBK");
      f.write(gbk.encode(line));
    }
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), selected);
    QCOMPARE(control<QLabel>(w, "Panel5")->text(),
             selected.startsWith("03") ? QString("【注】采用打印文件导出方式打印票据。") : QString());
    VERIFY_PROMPTS(p);
  }

  // Builds one book for each reason to be listed or left out. FP02 and FP03 are closed, ZP01 is of
  // another type, and FP04 and FP05 belong to department 0301, which shares its books with 0201.
  // FP05 has no number at all and is still offered, with an empty number list.
  void booksAndFreeNumbers() {
    book("FP02", "01", "0201", {"00000009"}, "核销");
    book("FP03", "01", "0201", {"00000010"}, "归还");
    book("FP04", "01", "0301", {"00000005", "00000004"});
    book("FP05", "01", "0301", {});
    book("ZP01", "02", "0201", {"00000001"});  // another type
    // The shared department's code is stored with blanks around it, so the books of 0301 appear
    // only if the code is trimmed before it is compared.
    run("INSERT INTO 票据共用设置 (共用部门编号, 领用部门编号) VALUES ('0201', ' 0301 ')");
    run("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000001'", {day(QDate(2024, 5, 1))});
    run("UPDATE 票据 SET 作废日期 = ? WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000002'",
        {db::dialect().dateTimeParam(QDateTime(QDate(2024, 5, 2), QTime(9, 0)))});
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    QCOMPARE(entries(control<QComboBox>(w, "Combo5")),
             (QStringList{"FP01 增值税普通发票", "FP04 增值税普通发票", "FP05 增值税普通发票"}));
    QCOMPARE(control<QComboBox>(w, "Combo5")->currentIndex(), -1);
    choose(control<QComboBox>(w, "Combo5"), "FP04 增值税普通发票");
    // The two numbers were inserted as 5 and then 4, so this order shows that they are sorted and
    // that the lowest free one is preselected, not the one entered first.
    QCOMPARE(entries(control<QComboBox>(w, "Combo8")), (QStringList{"00000004", "00000005"}));
    QCOMPARE(control<QComboBox>(w, "Combo8")->currentText(), QString("00000004"));
    choose(control<QComboBox>(w, "Combo5"), "FP05 增值税普通发票");
    QCOMPARE(control<QComboBox>(w, "Combo8")->count(), 0);
    // locating: a free number is found in its book; an issued or voided one is not offered
    enter(control<QLineEdit>(w, "Text10"), " 00000005 ");
    QCOMPARE(control<QComboBox>(w, "Combo5")->currentText(), QString("FP04 增值税普通发票"));
    QCOMPARE(control<QComboBox>(w, "Combo8")->currentText(), QString("00000005"));
    // 00000002 exists but was voided above, and 77777777 exists nowhere. Both get the same answer,
    // since the search covers only the numbers still free.
    p.expect("未找到匹配的票据本和票据，请核对！");
    enter(control<QLineEdit>(w, "Text10"), "00000002");
    p.expect("未找到匹配的票据本和票据，请核对！");
    enter(control<QLineEdit>(w, "Text10"), "77777777");
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, QString("提醒"));
    // a free number that an invoice out stands on is named with its record
    const qint64 held = scalar("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP04' AND 票据编号 = '00000004'").toLongLong();
    const Outstanding::Doc out = HeldFixture::issuedOut("FP04", "00000004", held);
    p.expect(HeldBills::refusal("00000004", out.describe()));
    enter(control<QLineEdit>(w, "Text10"), "00000004");
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, QString("提醒"));
  }

  // --- the roads ------------------------------------------------------------------------------

  // A desk in China on a server left at another zone: the receipt is stored at the desk's clock,
  // and the moments a month and a year turn at stay on their day.
  void receiptMomentsAreTheDesks_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("server at UTC") << QStringLiteral("UTC");
    QTest::newRow("server at New York") << QStringLiteral("America/New_York");
  }
  void receiptMomentsAreTheDesks() {
    QFETCH(QString, server);
    const DeskZone desk("Asia/Shanghai");
    QVERIFY(serverZone(server));
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1});
    // A second of slack on either side allows for a stored time that is cut or rounded to whole
    // seconds. Without it a receipt booked within the same second could appear to lie before the
    // click.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    const QDateTime at = db::toDateTime(scalar("SELECT 收款日期 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {a}));
    QVERIFY2(at >= before && at <= QDateTime::currentDateTime().addSecs(1), qPrintable(at.toString(Qt::ISODate)));
    QCOMPARE(db::toDate(scalar("SELECT 开票日期 FROM 票据 WHERE 票据编号 = '00000001'")), QDate::currentDate());

    QStringList turns;
    for (const QDate& d : {QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 12, 31)})
      for (const QTime& t : {QTime(0, 30), QTime(23, 59)}) {
        const QDateTime m(d, t);
        // The booking is called directly, because through the window the moment is always the
        // present one. Three dates with two times each give six records, close enough to midnight
        // that a shift by a server zone would move them into another day, month or year.
        QVERIFY(ReceiptDb::处理收款计划({{a, Money::fromInt(1)}}, "FP01", "T", m));
        turns << m.toString("yyyy-MM-dd HH:mm:ss");
      }
    // The stored moment is turned into text by the database itself. Read as a date and time, a
    // conversion on writing could be undone by the opposite one on reading, and the shift would
    // stay hidden.
    QCOMPARE(TestDb::column("SELECT CAST(收款日期 AS VARCHAR(30)) FROM 合同收款记录 WHERE 票据编号 = 'T' ORDER BY "
                            "收款日期"),
             turns);
  }

  // Confirms three instalments on one bill and follows the result into every table. Row 2 has
  // 100.00 - 40.00 = 60.00 open, so the bill carries 100 + 60 + 100 = 260.00, and at 6 % (net
  // 245.28) a tax of 14.72.
  void recordWithoutPrinting() {
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 b = instalment("C1", QDate(2024, 2, 1), "100.00", {"40.00"});
    const qint64 c = instalment("C1", QDate(2024, 3, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    control<QLineEdit>(w, "Text5_1")->setText("91310000");
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1, 2, 3});
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    const qint64 billId =
        scalar("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000001'").toLongLong();
    db::Query q(
        "SELECT 开票部门编号, 开票日期, 金额, 税额, 付款人, 开票人, 收款人, 收款方式, 预开, 管理处, 合同编号, 税号, "
        "地址, 无需打印票据, 收款日期 FROM 票据 WHERE ID = ?");
    q.bind(billId);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0), QString("0201"));
    QCOMPARE(db::toDate(q.value(1)), QDate::currentDate());
    QCOMPARE(money(q.value(2)), QString("260.00"));
    QCOMPARE(money(q.value(3)), QString("14.72"));
    QCOMPARE((QStringList{q.text(4), q.text(5), q.text(6), q.text(7)}),
             (QStringList{"翠湖置业", "李娜", "李娜", "现金"}));
    QCOMPARE(q.value(8).toInt(), 0);
    QCOMPARE((QStringList{q.text(9), q.text(10), q.text(11)}), (QStringList{"01", "C1", "91310000"}));
    QVERIFY(q.value(12).isNull());  // an empty address is Null
    QCOMPARE(q.value(13).toInt(), 1);
    QCOMPARE(db::toDate(q.value(14)), QDate::currentDate());
    // one line, and one receipt record per ticked instalment with this bill
    QCOMPARE(
        count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ? AND 入库单编号 = 'FP01' AND 票据编号 = '00000001' "
              "AND 项目 = '物业管理费' AND 收费项目代号 = '0101' AND 非日常 = 1",
              {billId}),
        1);
    db::Query r(
        "SELECT 合同收款计划ID, 收款金额, 收款日期 FROM 合同收款记录 WHERE 票据编号 = '00000001' "
        "AND 入库单编号 = 'FP01' ORDER BY 合同收款计划ID");
    QVERIFY(r.exec());
    QStringList booked;
    while (r.next()) {
      booked << QString("%1=%2").arg(r.value(0).toLongLong()).arg(money(r.value(1)));
      const QDateTime at = db::toDateTime(r.value(2));
      QVERIFY(at >= before && at <= QDateTime::currentDateTime().addSecs(1));
    }
    // Each instalment gets a record with its own open amount. Storing the bill's 260.00 on one of
    // them would keep the bill right but leave the other balances open.
    QCOMPARE(booked,
             (QStringList{QString("%1=100.00").arg(a), QString("%1=60.00").arg(b), QString("%1=100.00").arg(c)}));
    // the used number is gone from the list; the panel closed; the plan shows the new sums
    QCOMPARE(entries(control<QComboBox>(w, "Combo8")), (QStringList{"00000002", "00000003"}));
    // The next free number is selected straight away, so another receipt can follow without
    // choosing the book again.
    QCOMPARE(control<QComboBox>(w, "Combo8")->currentText(), QString("00000002"));
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->Rows(), 1);
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), QString("0"));
    QCOMPARE(column(control<FlexGrid>(w, "MSFlexGrid1"), PlanCol::余额), (QStringList{"0.00", "0.00", "0.00"}));
    QCOMPARE(column(control<FlexGrid>(w, "MSFlexGrid1"), PlanCol::选择), (QStringList{"", "", ""}));
    // what was received is booked: nothing of it is left to confirm again
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString());
  }

  void preIssuedBill() {
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1});
    // Check2 marks a bill issued ahead of payment. The bill then has an issue date but keeps
    // receiver, method and receipt date null, while the instalment's record is still written with
    // today's date.
    control<QCheckBox>(w, "Check2")->setChecked(true);
    p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();  // no payment method needed
    VERIFY_PROMPTS(p);
    db::Query q(
        "SELECT 预开, 收款日期, 收款人, 收款方式, 开票日期 FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = "
        "'00000001'");
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.value(1).isNull() && q.value(2).isNull() && q.value(3).isNull());
    QVERIFY(!q.value(4).isNull());
    QCOMPARE(db::toDate(scalar("SELECT 收款日期 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {a})),
             QDate::currentDate());
  }

  void departmentLayoutNumbersAtConfirmation() {
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0201', '本部收费单', 'CH', 0)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
    control<QCheckBox>(w, "Check6")->setChecked(true);
    // Two receipts in the same window show that the number is taken at confirmation and not when
    // the layout is chosen: the first gets 00000001, the second 00000002. Row 2 is still row 2
    // after the reload, because a paid instalment stays in the list.
    for (int round = 1; round <= 2; ++round) {
      prepareReceipt(w, {round});
      // the layout's hint stands while its panel is open, and goes with it
      QCOMPARE(control<QLabel>(w, "Panel5")->text(), QString("部门自定义票据格式，将采用打印票据模式处理。"));
      p.expect("收款记录处理完成！");
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(control<QComboBox>(w, "Combo8")->count(), 0);  // the number disappears once used
      QCOMPARE(control<QLabel>(w, "Panel5")->text(), QString());
    }
    db::Query q(
        "SELECT 票据编号, 开票部门编号, 无需打印票据 FROM 票据 WHERE 入库单编号 = 'CH' AND 开票日期 IS NOT NULL "
        "ORDER BY 票据编号");
    QVERIFY(q.exec());
    QStringList got;
    while (q.next()) got << q.text(0) + "/" + q.text(1) + "/" + q.text(2);
    QCOMPARE(got, (QStringList{"00000001/0201/1", "00000002/0201/1"}));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'CH'"), 2);
  }

  void refusalsWriteNothing_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("no charge item") << "no item"
                                    << "请确定收费项目!";
    QTest::newRow("no payment method") << "no method"
                                       << "请选择收款方式!";
    QTest::newRow("no bill number") << "no number"
                                    << "请确定票据编号";
    QTest::newRow("amount too large") << "too large"
                                      << "金额超出系统允许的范围，请核对！";
    QTest::newRow("a third decimal received") << "decimals"
                                              << "本次收款最多只能有两位小数，请核对";
  }
  void refusalsWriteNothing() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    // Every case leaves out or spoils exactly one thing and supplies the rest, so the message can
    // only come from the check under test. The case without a number chooses no book, which leaves
    // the number list without a selection.
    if (what != "no method") choose(control<QComboBox>(w, "Combo1"), "现金");
    if (what != "no number") choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    tick(w, 1);
    // the editor refuses it as typed: here it got into the plan past the editor
    if (what == "decimals") control<FlexGrid>(w, "MSFlexGrid1")->setTextMatrix(1, PlanCol::本次收款, "99.995");
    control<QPushButton>(w, "Command5")->click();
    if (what != "no item") pick(w, "物业管理费");
    if (what == "too large") {
      clickCell(control<FlexGrid>(w, "MSFlexGrid2"), 1, ItemCol::数量);
      enter(control<QLineEdit>(w, "Text4"), "100000000000");  // × 100.00: an amount of 10^13
    }
    // The message is expected at the confirmation, also for the large quantity: the editor takes
    // it, and only the booking compares the amount with the permitted range.
    p.expect(message);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    // the ticks and the panel stay as they were
    QVERIFY(w->isTicked(1));
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::本次收款),
             QString(what == "decimals" ? "99.995" : "100.00"));
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
  }

  // No road issues a document, on paper or electronic, for a receipt that books on no instalment.
  void noDocumentWithoutAnInstalment_data() {
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("typedTotal");  // else a ticked instalment with 0 on it
    QTest::newRow("recorded without printing, typed total") << "record" << true;
    QTest::newRow("recorded without printing, nothing on the tick") << "record" << false;
    QTest::newRow("electronic invoice, typed total") << "electronic" << true;
    QTest::newRow("electronic invoice, nothing on the tick") << "electronic" << false;
    QTest::newRow("printing, typed total") << "print" << true;
  }
  void noDocumentWithoutAnInstalment() {
    QFETCH(QString, road);
    QFETCH(bool, typedTotal);
    // The interface address makes the electronic choice available; without it the radio button is
    // disabled and the click below would do nothing.
    run("INSERT INTO 系统设置表 (名称, 值) VALUES ('电子发票接口URL', 'http://127.0.0.1:9/fp')");
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0999', '通用收据', 'SJ', 1)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    int issued = 0;
    // Counts each call and reports success, so a call that slips through would appear both in the
    // counter and in the message shown at the end.
    Openers::电子发票处理 = [&](const Openers::EInvoiceRequest&) { return Openers::EInvoiceAnswer{++issued > 0, {}}; };
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    if (road == "electronic") control<QRadioButton>(w, "Option2_0")->click();
    if (road == "record") choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    if (road == "print") choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    if (typedTotal) {
      control<QLineEdit>(w, "Text3_2")->setText("100.00");
    } else {
      tick(w, 1);
      enter(control<QLineEdit>(w, "Text2"), "0");
      // The total is typed over the 0 from the tick, since a total of 0 would not open the panel
      // at all. What remains is an invoice of 100.00 with no money on any instalment.
      control<QLineEdit>(w, "Text3_2")->setText("100.00");
    }
    control<QPushButton>(w, "Command5")->click();
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
    pick(w, "物业管理费");
    // worded for the road: recording without printing issues no document
    const QString refusal =
        QString("本次收款没有对应的收款计划，%1请在收款计划中勾选本次收款的期次，并填写本次收款金额！")
            .arg(road == "record" ? "不能登记收款。" : "不能开具票据或电子发票。");
    p.expect(refusal);
    control<QPushButton>(w, road == "print" ? "Command16" : "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, QString("系统提示"));
    QCOMPARE(issued, 0);
    QVERIFY(calls.prints.empty());
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
  }

  // The receipt records are the road's last statement: made to fail, nothing of the road stays.
  void failingStatementLeavesNothing_data() {
    QTest::addColumn<bool>("department");
    QTest::newRow("bill from a book") << false;
    QTest::newRow("department layout: no numbered row") << true;
  }
  void failingStatementLeavesNothing() {
    QFETCH(bool, department);
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0201', '本部收费单', 'CH', 0)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openForReceiptWithoutPrint(department);
    prepareReceipt(w, {1});
    // The bills are counted before the confirmation because the department layout adds a row when
    // it takes its number. An equal count afterwards shows that the row was rolled back with the
    // rest; the book's case adds none either way.
    const int bills = count("SELECT COUNT(*) FROM 票据");
    run("ALTER TABLE 合同收款记录 RENAME TO 合同收款记录_x");
    p.expectContaining("错误号：");
    control<QPushButton>(w, "Command1")->click();
    // The table gets its name back right after the click and before any check, because the counts
    // below read it and a failed check would otherwise leave it renamed.
    run("ALTER TABLE 合同收款记录_x RENAME TO 合同收款记录");
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据"), bills);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QVERIFY(w->isTicked(1));  // the receipt can be confirmed again
  }

  void stillBlankGuardBetweenTwoClients() {
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1});
    QCOMPARE(control<QComboBox>(w, "Combo8")->currentText(), QString("00000001"));
    // another client issues the same free bill first
    {
      // The window has already loaded 00000001 as free, so its list is out of date from here on.
      // Only a check made while booking can notice that the bill is taken, and the other client's
      // 付款人 shows later that it was not overwritten.
      QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
      db::Query q(
          "UPDATE 票据 SET 开票日期 = ?, 付款人 = '另一客户' WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000001'",
          other);
      q.bind(day(QDate::currentDate()));
      QVERIFY(q.exec());
    }
    p.expect("00000001号票据已经被选择，请选择其他编号票据");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 付款人 FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000001'").toString(),
             QString("另一客户"));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QCOMPARE(entries(control<QComboBox>(w, "Combo8")), (QStringList{"00000002", "00000003"}));
    // the next free number goes through
    p.expect("收款记录处理完成！");
    // The refusal reloaded the list and selected 00000002, so the same button works again without
    // a new choice. The ticks and the charge item survived as well.
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = '00000002'"), 1);
  }

  // --- another desk meanwhile -------------------------------------------------------------------

  // The window is open on a prepared receipt of both instalments when another desk deletes or
  // changes what it shows. "收款确定" writes nothing, names what changed, and the grid shows the
  // plan as it is now.
  void otherDeskChangedThePlan_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("plan");  // 收款日期|计划金额|余额 after the reload
    // The message names the instalment by its date, and the wording tells a missing row from a
    // changed one. A row moved to another contract counts as missing, since it no longer belongs
    // to this plan.
    const QString gone = "收款日期为 2024/1/1 的收款计划已被其他用户删除，收款没有处理，请查看重新读取的计划";
    const QString changed = "的收款计划已被其他用户修改（计划金额或余额有变化），收款没有处理，请查看重新读取的计划";
    const QStringList asShown{"2024/1/1|100.00|100.00", "2024/2/1|200.00|200.00"};
    QTest::newRow("contract deleted") << "delete contract" << StateActions::changedMessage("C1") << QStringList();
    QTest::newRow("plan cleared") << "clear plan" << gone << QStringList();
    QTest::newRow("amount of row 2 changed")
        << "UPDATE 合同收款计划表 SET 收款金额 = 260 WHERE 收款日期 = ?"
        << "收款日期为 2024/2/1 " + changed << QStringList{"2024/1/1|100.00|100.00", "2024/2/1|260.00|260.00"};
    // Another desk received 30 on the first instalment, so its balance drops from 100.00 to 70.00
    // while the planned amount stays. The window has to compare both figures with what it showed,
    // not the amount alone.
    QTest::newRow("row 1 received elsewhere")
        << "INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) SELECT ID, 30 FROM 合同收款计划表 WHERE 收款日期 = ?"
        << "收款日期为 2024/1/1 " + changed << QStringList{"2024/1/1|100.00|70.00", "2024/2/1|200.00|200.00"};
    QTest::newRow("row 2 moved to another contract")
        << "UPDATE 合同收款计划表 SET 合同编号 = 'C9' WHERE 收款日期 = ?"
        << "收款日期为 2024/2/1 的收款计划已被其他用户删除，收款没有处理，请查看重新读取的计划"
        << QStringList{"2024/1/1|100.00|100.00"};
    QTest::newRow("contract now of a payment type")
        << "UPDATE 合同信息 SET 合同类型 = 'T2' WHERE 合同编号 = 'C1'" << StateActions::changedMessage("C1") << asShown;
  }
  void otherDeskChangedThePlan() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(QStringList, plan);
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T2', '采购合同', '付款合同', 1)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "200.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1, 2});
    // The change comes after the receipt is prepared and before the confirmation, without telling
    // the window. The button below therefore works on rows that were correct when they were read.
    otherDesk(change);
    p.expect(message);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, QString("系统提示"));
    nothingBooked();
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    QStringList shown;
    for (int r = 1; r < g->Rows(); ++r)
      shown << QStringList{g->TextMatrix(r, PlanCol::收款日期), g->TextMatrix(r, PlanCol::计划金额),
                           g->TextMatrix(r, PlanCol::余额)}
                   .join('|');
    QCOMPARE(shown, plan);
    // The reload drops the ticks along with the old amounts, so the user has to choose again on
    // the figures as they are now.
    QCOMPARE(column(g, PlanCol::选择).join(""), QString());
  }

  // Every road of the receipt reads the plan again inside its booking: the instalment cleared by
  // another desk after the window read it books nothing. A bill printed already stays printed,
  // and the box says so.
  void everyRoadRefusesAClearedPlan_data() {
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("department layout without printing") << "layout" << QString();
    QTest::newRow("custom bill printed") << "custom"
                                         << "票据簿SJ01的00000007号票据已打印，收款记录未能保存：";
    QTest::newRow("VAT invoice printed") << "vat"
                                         << "票据簿FP01的00000002号票据已打印，收款记录未能保存：";
  }
  void everyRoadRefusesAClearedPlan() {
    QFETCH(QString, road);
    QFETCH(QString, prefix);
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0201', '本部收费单', 'CH', 0), "
        "('0999', '通用收据', 'SJ', 1)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 vatBill = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    ScriptedPrompt p;
    CallPoints calls;
    int finishings = 0;
    // Counts the finishing calls. It has to stay at 0, because the plan is checked before the
    // invoice lines are written, not after.
    Openers::票据最终处理 = [&](const ReceiptDraft&, const Openers::BillPrintHandback&, db::DbError*) {
      ++finishings;
      return true;
    };
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    if (road == "layout") {
      choose(control<QComboBox>(w, "Combo2"), "CH 本部收费单");
      control<QCheckBox>(w, "Check6")->setChecked(true);
    } else if (road == "custom") {
      choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
      calls.answer = "SJ01,00000007";
    } else {
      control<QCheckBox>(w, "Check6")->setChecked(false);
      // The answer of a print window is one text, parts separated by commas: book, number and, for
      // a VAT invoice, the ID of the bill. A custom bill hands back only the first two.
      calls.answer = QString("FP01,00000002,%1").arg(vatBill);
    }
    prepareReceipt(w, {1});
    otherDesk("clear plan");
    p.expect(prefix + "收款日期为 2024/1/1 的收款计划已被其他用户删除，收款没有处理，请查看重新读取的计划");
    if (road == "layout") {
      control<QPushButton>(w, "Command1")->click();
    } else {
      // The log line is required, not just tolerated: Qt Test fails the test when an announced
      // message does not appear. It is the trace left of a bill that is on paper without a
      // receipt.
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression("printed but its receipt was refused"));
      control<QPushButton>(w, "Command16")->click();
    }
    VERIFY_PROMPTS(p);
    nothingBooked();
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH'"), 0);  // no number taken
    QCOMPARE(finishings, 0);
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->Rows(), 1);
  }

  // A receipt and a delete of what it books, at once, in both orders, each on its own desk. A
  // delete that comes second waits for the receipt, sees it and is refused by its own message; a
  // receipt that comes second waits for the delete and finds its rows gone. Nothing is left that
  // points at a deleted instalment or contract.
  void receiptAndDeleteAtOnce_data() {
    QTest::addColumn<QString>("remover");
    QTest::addColumn<bool>("receiptFirst");
    QTest::newRow("receipt, then the list's delete of the contract") << "delete contract" << true;
    QTest::newRow("the list's delete of the contract, then the receipt") << "delete contract" << false;
    QTest::newRow("receipt, then 清空计划") << "clear plan" << true;
    QTest::newRow("清空计划, then the receipt") << "clear plan" << false;
  }
  void receiptAndDeleteAtOnce() {
    QFETCH(QString, remover);
    QFETCH(bool, receiptFirst);
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "200.00");
    const qint64 id = scalar("SELECT id FROM 合同信息 WHERE 合同编号 = 'C1'").toLongLong();
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1});
    // These results are written by the other client's thread of work through references, so they
    // are meaningful only after finish() has returned. The initial Failed makes a client that
    // never ran show up as an error.
    DeleteOutcome deleted = DeleteOutcome::Failed;
    BookedMoney booked;
    std::optional<QStringList> cleared;
    OtherClient other([&](QSqlDatabase conn) {
      db::DbError e;
      QStringList kept;
      if (remover == "delete contract")
        deleted = deleteUnsubmittedContract(id, &e, QString(), &booked, conn);
      else if (clearReceiptPlan("C1", &kept, conn))
        cleared = kept;
    });
    if (receiptFirst) {
      // The receipt goes first here: the delete is started only when the window reaches its
      // commit, while the receipt still holds its locks.
      other.startAtCommit();
      p.expect("收款记录处理完成！");
    } else {
      // The other order: the delete takes its locks and stops, and is let go once the window waits
      // for them. The locks have to be held before the button is pressed, or the receipt could win
      // and the test would cover the wrong order.
      QVERIFY(other.holdAtLocks());
      other.releaseWhenOtherWaits();
      p.expect(remover == "delete contract"
                   ? StateActions::changedMessage("C1")
                   : "收款日期为 2024/1/1 的收款计划已被其他用户删除，收款没有处理，请查看重新读取的计划");
    }
    control<QPushButton>(w, "Command1")->click();
    other.ownSaveDone();
    QVERIFY(other.finish());
    VERIFY_PROMPTS(p);
    // Waiting is checked only on PostgreSQL. There it proves that the two transactions really met;
    // a run in which one had finished before the other began would pass the remaining checks
    // without testing anything.
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 r WHERE NOT EXISTS (SELECT 1 FROM 合同收款计划表 p "
                   "WHERE p.ID = r.合同收款计划ID)"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 b WHERE b.合同编号 IS NOT NULL AND NOT EXISTS (SELECT 1 FROM 合同信息 c "
                   "WHERE c.合同编号 = b.合同编号)"),
             0);
    // Whoever comes second changes nothing: the first instalment has its record when the receipt
    // came first and none when the delete did.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", {a}), receiptFirst ? 1 : 0);
    if (remover == "delete contract") {
      QCOMPARE(int(deleted), int(receiptFirst ? DeleteOutcome::Booked : DeleteOutcome::Deleted));
      if (receiptFirst)
        QCOMPARE(bookedMessage("C1", booked), QString("合同编号为 C1 的合同已有收款记录 1 笔、票据 1 张，不能删除！"));
      QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = 'C1'"), receiptFirst ? 1 : 0);
      QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表"), receiptFirst ? 2 : 0);
    } else {
      QVERIFY(cleared);
      // 清空计划 keeps an instalment that has a receipt and reports its date, but removes the others.
      // After the receipt on 1 January one of the two instalments is left; before it, none.
      QCOMPARE(*cleared, receiptFirst ? QStringList{"2024/1/1"} : QStringList());
      QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表"), receiptFirst ? 1 : 0);
    }
  }

  // Another desk saves C1 as a payment contract while this receipt is being booked: the receipt
  // waits for that save, then finds the contract changed and books nothing on it.
  void receiptWaitsForAChangeOfItsContract() {
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T2', '采购合同', '付款合同', 1)");
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    choose(control<QComboBox>(w, "Combo5"), "FP01 增值税普通发票");
    prepareReceipt(w, {1});
    // The record is read before the other desk starts, because update() is given the state the
    // change is based on along with the new values.
    const std::optional<ContractRecord> loaded = readContractByNumber("C1");
    QVERIFY(loaded);
    RecordStore::WriteOutcome saved = RecordStore::WriteOutcome::Failed;
    OtherClient other([&](QSqlDatabase conn) {
      db::DbError e;
      saved = RecordStore::update("C1", std::nullopt, {{ContractCol::合同类型}, {"T2"}}, *loaded, nullptr, &e, conn);
    });
    QVERIFY(other.holdAtLocks());
    other.releaseWhenOtherWaits();
    p.expect(StateActions::changedMessage("C1"));
    // The contract's type is read by the receipt only after the other save has let go of its
    // locks. A value read earlier would still say T1, and the money would be booked on what is now
    // a payment contract.
    control<QPushButton>(w, "Command1")->click();
    other.ownSaveDone();
    QVERIFY(other.finish());
    VERIFY_PROMPTS(p);
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    QCOMPARE(int(saved), int(RecordStore::WriteOutcome::Done));
    nothingBooked();
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", {a}), 0);
  }

  // The answer to the booking's commit is lost on the way back: the window says the receipt is
  // stored and goes on as after any booking; pressing again books nothing more.
  void lostAnswerToTheBooking_data() {
    QTest::addColumn<bool>("selfNumbered");
    QTest::addColumn<QString>("what");
    // The self-numbered bill is described without book and number, the bill from a book with both.
    // The expected text has to follow the road taken.
    QTest::newRow("self-numbered bill") << true << "收款记录";
    QTest::newRow("bill from a book") << false << "票据簿FP01的00000001号票据的收款记录";
  }
  void lostAnswerToTheBooking() {
    QFETCH(bool, selfNumbered);
    QFETCH(QString, what);
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0201', '本部收费单', 'CH', 0)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "100.00");
    // The failing link is set up before the window opens but armed only after the receipt is
    // prepared. Armed earlier, it could hit a commit other than the booking.
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openForReceiptWithoutPrint(selfNumbered);
    prepareReceipt(w, {1});
    const QString book = selfNumbered ? "CH" : "FP01";
    lost.loseNextCommit();
    // Two boxes come in this order: first that the save was stored despite the lost answer, then
    // the usual completion text, since the road carries on as after an ordinary commit.
    p.expect(db::storedAfterLossMessage(what));
    p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    // as after any booking: the number used, the panel closed, the plan read again
    QCOMPARE(entries(control<QComboBox>(w, "Combo8")),
             selfNumbered ? QStringList() : (QStringList{"00000002", "00000003"}));
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(column(control<FlexGrid>(w, "MSFlexGrid1"), PlanCol::余额), (QStringList{"0.00", "100.00"}));
    QVERIFY(!w->isTicked(1));
    // pressing again books nothing more
    p.expect("本次收款没有对应的收款计划，不能登记收款。请在收款计划中勾选本次收款的期次，并填写本次收款金额！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("100.00"));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = ? AND 票据编号 = '00000001'", {book}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
  }

  // The booking's outcome stays unknown: the window says so and keeps it. The next press looks
  // for it first: stored, it says so in the words of the user's own save (not another user's
  // change), and books nothing when it is the same receipt, or books the other receipt once;
  // certainly absent, it books once.
  void bookingWhoseOutcomeIsUnknown_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("sameBill");
    QTest::addColumn<bool>("sameInstalment");
    const struct {
      bool bill, instalment;
      const char* name;
    } entries[] = {{true, true, "the same receipt"},
                   {true, false, "another instalment on the same bill"},
                   {false, false, "another instalment on another bill"}};
    // Three kinds of second receipt meet two ways of losing the answer, and one row more has a
    // commit that never arrived: seven rows. The expected boxes and counts all follow from the
    // four flags.
    for (const auto& e : entries) {
      QTest::addRow("%s, old session commits after the wait", e.name)
          << int(UnknownCommit::Way::Held) << true << e.bill << e.instalment;
      QTest::addRow("%s, stored, link refused after the loss", e.name)
          << int(UnknownCommit::Way::Refused) << true << e.bill << e.instalment;
    }
    QTest::newRow("not stored, link refused after the loss") << int(UnknownCommit::Way::Cut) << false << true << true;
  }
  void bookingWhoseOutcomeIsUnknown() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(int, way);
    QFETCH(bool, stored);
    QFETCH(bool, sameBill);
    QFETCH(bool, sameInstalment);
    // a bill carries one receipt: on the same bill it is the same save
    const bool same = sameBill || sameInstalment;
    const QString what = "票据簿FP01的00000001号票据的收款记录";
    const QString check =
        "请在连接恢复后重新打开本合同的收款处理，核对该票据的收款记录：已有就不要重新保存，没有再重新保存。";
    const qint64 first = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 second = instalment("C1", QDate(2024, 2, 1), "100.00");
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openForReceiptWithoutPrint(false);
    prepareReceipt(w, {1});
    p.expect(db::unknownAfterLossMessage(what, check));
    unknown.armNextCommit();
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);

    // The test has to wait here, because in the held case the old session commits after the window
    // has given up. Counting earlier could find no record and take the outcome for a failure.
    unknown.waitUntilKnowable();
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), stored ? 1 : 0);
    if (!sameInstalment) {
      // The ticks survived the unknown outcome, so this click takes row 1 out before row 2 goes
      // in. Without it the second receipt would cover both instalments.
      clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 1, PlanCol::选择);
      tick(w, 2);
    }
    if (!sameBill) choose(control<QComboBox>(w, "Combo8"), "00000002");
    if (stored) p.expect(db::storedAfterLossMessage(what));
    // The usual completion box appears only when this press books something: when the first
    // attempt was not stored, or when it was stored and a different receipt follows. In that last
    // case both boxes come, the stored message first.
    if (!stored || !same) p.expect("收款记录处理完成！");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    const auto booked = [](qint64 plan, const char* number) {
      return count(
          "SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 入库单编号 = 'FP01' AND 票据编号 = ?",
          {plan, QString(number)});
    };
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), same ? 1 : 2);
    QCOMPARE(booked(first, "00000001"), 1);
    QCOMPARE(booked(second, "00000002"), same ? 0 : 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), same ? 1 : 2);
    // as after any booking: the plan read again, nothing left ticked
    QCOMPARE(column(control<FlexGrid>(w, "MSFlexGrid1"), PlanCol::余额),
             (QStringList{"0.00", same ? "100.00" : "0.00"}));
    QVERIFY(!w->isTicked(1) && !w->isTicked(2));
  }

  // The answer to the booking of a printed bill is lost: the bill is printed and its receipt is
  // stored, which the window says; it reloads as after any booking and books nothing twice.
  void lostAnswerToAPrintedBillsBooking_data() {
    QTest::addColumn<bool>("vat");
    QTest::newRow("VAT finishing and booking") << true;
    QTest::newRow("custom bill's booking") << false;
  }
  void lostAnswerToAPrintedBillsBooking() {
    QFETCH(bool, vat);
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0999', '通用收据', 'SJ', 1)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000002'").toLongLong();
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    if (!vat) choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    prepareReceipt(w, {1});
    // Without this the window would only record the receipt; unticking Check6 makes the print
    // button available.
    control<QCheckBox>(w, "Check6")->setChecked(false);
    // Stands for the finishing of a VAT invoice and writes its lines inside the booking. It is
    // installed for the custom bill too, where the line count of 0 at the end shows that it is not
    // called.
    Openers::票据最终处理 = [](const ReceiptDraft& r, const Openers::BillPrintHandback& answer, db::DbError* e) {
      return ReceiptDb::写票据明细(r.items, answer.book, answer.number, *answer.id, ReceiptDb::LineForm::EmptyAsNull,
                                   e);
    };
    calls.answer = vat ? QString("FP01,00000002,%1").arg(id) : QString("SJ01,00000007");
    // The loss is armed while the bill is printing, so it strikes the commit that books the
    // answer.
    calls.duringPrint = [&](const Openers::BillPrintRequest&) { lost.loseNextCommit(); };
    const QString book = vat ? "FP01" : "SJ01", number = vat ? "00000002" : "00000007";
    p.expect(db::storedAfterLossMessage(QString("票据簿%1的%2号票据的收款记录").arg(book, number)));
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(calls.prints.size(), size_t(1));
    QCOMPARE(w->activationCount(), 2);
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::已收金额), QString("100.00"));
    QVERIFY(!w->isTicked(1));
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    // pressing again prints and books nothing more
    p.expect(
        "本次收款没有对应的收款计划，不能开具票据或电子发票。请在收款计划中勾选本次收款的期次，并填写本次收款金额！");
    // The confirm button is pressed this time, not the print button, and since recording without
    // printing is switched off it refuses with the wording for issuing a document.
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(calls.prints.size(), size_t(1));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = ? AND 票据编号 = ?", {book, number}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), vat ? 1 : 0);
  }

  void printingKinds() {
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0999', '通用收据', 'SJ', 1)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    tick(w, 1);
    control<QPushButton>(w, "Command5")->click();
    // "票据打印" pressed directly checks the bill kind only (no charge item chosen here)
    {
      // The signals are blocked so that the bill type disappears without the handlers noticing,
      // which leaves the rest of the window in the state of the former choice.
      const QSignalBlocker quiet(control<QComboBox>(w, "Combo2"));
      control<QComboBox>(w, "Combo2")->setCurrentIndex(-1);
    }
    p.expect("请选择票据类型");
    w->Command16_Click();
    VERIFY_PROMPTS(p);
    choose(control<QComboBox>(w, "Combo2"), "03 收款收据");
    QVERIFY(control<QPushButton>(w, "Command16")->isEnabled());
    control<QPushButton>(w, "Command16")->click();  // kind 4: nothing at all
    VERIFY_PROMPTS(p);
    QVERIFY(calls.prints.empty());
    QCOMPARE(w->activationCount(), 1);
    choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    // The print window opens and returns an empty answer. The window is still activated again, so
    // the count goes to 2, but without book and number there is nothing to book.
    control<QPushButton>(w, "Command16")->click();  // nothing handed back: nothing booked
    QCOMPARE(calls.prints.size(), size_t(1));
    QCOMPARE(calls.prints[0].receipt->billKind, 3);
    QVERIFY(calls.prints[0].chooseBillInWindow);
    QCOMPARE(calls.prints[0].layoutName, QString("通用收据"));
    QCOMPARE(w->activationCount(), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    VERIFY_PROMPTS(p);
  }

  // The answer is booked on the ticks as they were when printing started; the reload follows.
  void printAnswerBooksBeforeTheReload() {
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0999', '通用收据', 'SJ', 1)");
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    instalment("C1", QDate(2024, 2, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "微信");
    choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    prepareReceipt(w, {1});
    int activationsDuringPrint = -1;
    // Looks into the request while printing is going on: the draft has to be complete at this
    // point, because the reload that follows the print window empties ticks and totals.
    calls.duringPrint = [&](const Openers::BillPrintRequest& r) {
      activationsDuringPrint = w->activationCount();
      QCOMPARE(r.tag, QString("前台收款"));
      const ReceiptDraft& d = *r.receipt;
      QCOMPARE(d.contractNo, QString("C1"));
      QCOMPARE(d.method, QString("微信"));
      QCOMPARE(d.items.size(), size_t(1));
      QCOMPARE(d.items[0][ItemCol::税额], QString("5.66"));
      QCOMPARE(d.itemMarks, std::vector<int>{1});
      QCOMPARE(d.totalTax, QString("5.66"));
      QCOMPARE(d.buyer[0], QString("翠湖置业"));
      QCOMPARE(Controls::tag(control<QPushButton>(w, "Command16")), QString());
    };
    calls.answer = "SJ01,00000007";
    control<QPushButton>(w, "Command16")->click();
    // One activation during printing and two afterwards place the booking between them. Had the
    // reload come first, the tick would be gone and the record below would have no instalment.
    QCOMPARE(activationsDuringPrint, 1);
    QCOMPARE(w->HandbackParts, (QStringList{"SJ01", "00000007"}));
    QCOMPARE(scalar("SELECT 合同收款计划ID FROM 合同收款记录 WHERE 入库单编号 = 'SJ01' AND 票据编号 = '00000007'")
                 .toLongLong(),
             a);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
    QCOMPARE(w->activationCount(), 2);
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::已收金额), QString("100.00"));
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString());  // the activation emptied it
    VERIFY_PROMPTS(p);
  }

  void vatAnswerFinishesInOneTransaction_data() {
    QTest::addColumn<bool>("finishFails");
    QTest::newRow("finished") << false;
    QTest::newRow("finishing fails: nothing booked") << true;
  }
  void vatAnswerFinishesInOneTransaction() {
    QFETCH(bool, finishFails);
    instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000002'").toLongLong();
    ScriptedPrompt p;
    CallPoints calls;
    // Cuts a model text to two characters, so "一二三四" must arrive in the print request as "一二".
    // CallPoints does not know this hook, which is why the test empties it by hand further down.
    Openers::规格型号处理 = [](const QString& s) { return s.left(2); };
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    prepareReceipt(w, {1});
    control<FlexGrid>(w, "MSFlexGrid2")->setTextMatrix(1, ItemCol::摘要, "一二三四");
    control<QCheckBox>(w, "Check6")->setChecked(false);
    QVERIFY(control<QPushButton>(w, "Command16")->isEnabled());
    qint64 answeredId = 0;
    // Writes the invoice lines first and reports a failure only afterwards. The failing row thus
    // starts with lines already written, and the count of 0 below shows that they were rolled back
    // together with the receipt record.
    Openers::票据最终处理 = [&](const ReceiptDraft& r, const Openers::BillPrintHandback& answer,
                                db::DbError* e) -> bool {
      answeredId = answer.id.value_or(0);
      if (!ReceiptDb::写票据明细(r.items, answer.book, answer.number, *answer.id, ReceiptDb::LineForm::EmptyAsNull, e))
        return false;
      if (finishFails) {
        *e = db::DbError{"42", "磁盘已满"};
        return false;
      }
      return true;
    };
    calls.answer = QString("FP01,00000002,%1").arg(id);
    if (finishFails) {
      p.expectContaining("FP01的00000002号票据已打印");
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bill FP01,00000002 printed"));
    }
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    Openers::规格型号处理 = {};
    QCOMPARE(answeredId, id);
    QCOMPARE(calls.prints.size(), size_t(1));
    const Openers::BillPrintRequest& r = calls.prints[0];
    QCOMPARE(r.vatTypeCaption, QString("发票类型：01 增值税普通发票"));
    QCOMPARE(r.vatTotalsCaption, QString("价税合计：100.00元     税额：5.66元"));
    QCOMPARE(r.receipt->officeText, QString("01 翠湖花园管理处"));
    QCOMPARE(r.vatItems[0].model, QString("一二"));
    QCOMPARE(r.vatItems[0].goodsCode, QString("304050202"));
    QCOMPARE(r.vatItems[0].priceExclVat, QString("94.339623"));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", {id}), finishFails ? 0 : 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000002'"),
             finishFails ? 0 : 1);
    // The window reloads in both rows, since the print window was open either way. A failed
    // finishing does not keep the old plan on screen.
    QCOMPARE(w->activationCount(), 2);
  }

  void itemCellsMustBeNumbersForPrinting() {
    run("INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('0999', '通用收据', 'SJ', 1)");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo2"), "SJ 通用收据");
    prepareReceipt(w, {1});
    clickCell(control<FlexGrid>(w, "MSFlexGrid2"), 1, ItemCol::数量);
    // The quantity editor takes the text without a message; the check happens at printing and
    // names the row by its number. No bill may be printed with such a line, so the list of print
    // requests has to stay empty.
    enter(control<QLineEdit>(w, "Text4"), "2个");
    p.expect("第1行收费项目的数量、单价或金额不是数字，请修改！");
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(calls.prints.empty());
  }

  // --- electronic invoice and scan-code payment -----------------------------------------------

  void billChoiceAndWalletMatrix_data() {
    QTest::addColumn<bool>("eInvoice");
    QTest::addColumn<bool>("scanCode");
    QTest::newRow("no settings") << false << false;
    QTest::newRow("e-invoice only") << true << false;
    QTest::newRow("scan code only") << false << true;
    QTest::newRow("both") << true << true;
  }
  // Each interface is switched on by the presence of its setting. With neither, paper stays
  // selected and both radio buttons are disabled, so there is nothing to switch to.
  void billChoiceAndWalletMatrix() {
    QFETCH(bool, eInvoice);
    QFETCH(bool, scanCode);
    if (eInvoice) run("INSERT INTO 系统设置表 (名称, 值) VALUES ('电子发票接口URL', 'http://127.0.0.1:9/fp')");
    if (scanCode) run("INSERT INTO 系统设置表 (名称, 值) VALUES ('扫码支付接口URL', 'http://127.0.0.1:9/pay')");
    instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    QVERIFY(control<QRadioButton>(w, "Option2_1")->isChecked());
    QCOMPARE(control<QRadioButton>(w, "Option2_0")->isEnabled(), eInvoice);
    QCOMPARE(control<QRadioButton>(w, "Option2_1")->isEnabled(), eInvoice);
    QCOMPARE(w->EInvoiceUrl, eInvoice ? QString("http://127.0.0.1:9/fp") : QString());
    QVERIFY(!control<QPushButton>(w, "Command26")->isEnabled());
    choose(control<QComboBox>(w, "Combo1"), "微信");
    QCOMPARE(control<QPushButton>(w, "Command26")->isEnabled(), scanCode);
    // With scan-code payment available, 微信 moves the confirmation from Command1 to Command26;
    // exactly one of the two is enabled. Without the setting, 微信 is confirmed like cash.
    QCOMPARE(control<QPushButton>(w, "Command1")->isEnabled(), !scanCode);
    if (scanCode) {
      control<QLineEdit>(w, "Text1_1")->setText("88.00");
      control<QPushButton>(w, "Command26")->click();
      QVERIFY(control<QFrame>(w, "Picture7")->isVisible());
      QCOMPARE(control<QLineEdit>(w, "Text12_1")->text(), QString("88.00"));
      QVERIFY(control<QLineEdit>(w, "Text12_0")->text().isEmpty());
    }
    choose(control<QComboBox>(w, "Combo1"), "现金");
    QVERIFY(!control<QPushButton>(w, "Command26")->isEnabled());
    QVERIFY(control<QPushButton>(w, "Command1")->isEnabled());
    // Changing the method also closes the payment panel that was opened for 微信, so no scan can be
    // entered for a cash receipt.
    QVERIFY(!control<QFrame>(w, "Picture7")->isVisible());
    if (eInvoice) {
      control<QCheckBox>(w, "Check2")->setChecked(true);
      QVERIFY(control<QCheckBox>(w, "Check6")->isChecked());
      control<QRadioButton>(w, "Option2_0")->click();
      QVERIFY(!control<QCheckBox>(w, "Check6")->isChecked() && !control<QCheckBox>(w, "Check6")->isEnabled());
      QVERIFY(!control<QCheckBox>(w, "Check2")->isChecked() && !control<QCheckBox>(w, "Check2")->isEnabled());
      // Returning to paper enables both check boxes again but does not restore the ticks they had
      // before the electronic choice. The user has to set them anew.
      control<QRadioButton>(w, "Option2_1")->click();
      QVERIFY(!control<QCheckBox>(w, "Check6")->isChecked() && control<QCheckBox>(w, "Check6")->isEnabled());
      QVERIFY(!control<QCheckBox>(w, "Check2")->isChecked() && control<QCheckBox>(w, "Check2")->isEnabled());
    }
    VERIFY_PROMPTS(p);
  }

  void electronicInvoiceRoad() {
    run("INSERT INTO 系统设置表 (名称, 值) VALUES ('电子发票接口URL', 'http://127.0.0.1:9/fp')");
    const qint64 a = instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    CallPoints calls;
    FrmReceiptEntry* w = openWindow();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    control<QRadioButton>(w, "Option2_0")->click();
    prepareReceipt(w, {1});
    QString url;
    // Plays the part of the service that files the invoice. It writes the line and books the plan
    // through the window's own methods in one transaction; the && chain reaches the commit only
    // when both succeeded, and otherwise the transaction ends uncommitted.
    Openers::电子发票处理 = [&](const Openers::EInvoiceRequest& r) {
      url = r.url;
      db::Transaction t;
      db::DbError e;
      const bool filed = ReceiptDb::写票据明细(w->itemRows(), "0310", "998877", 1, ReceiptDb::LineForm::Values, &e) &&
                         w->处理收款计划("0310", "998877", &e) && t.commit();
      return Openers::EInvoiceAnswer{filed, {}};
    };
    p.expect("收款处理完成,电子发票已开具!");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(url, QString("http://127.0.0.1:9/fp"));
    QCOMPARE(scalar("SELECT 合同收款计划ID FROM 合同收款记录 WHERE 入库单编号 = '0310'").toLongLong(), a);
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
    // the total went with the invoice: the next 收款处理 asks for an amount again
    QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString());
    p.expect("请选择收款金额!");
    control<QPushButton>(w, "Command5")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
  }

  // The demo company can take a receipt: offices, items, staff, books and free bills are there.
  void demoCompanyTakesAReceipt() {
    // Replaces the database that init() has just filled, so the login has to be set again for the
    // demo data. The contract is found by its name because its number is not fixed here.
    QVERIFY(TestDb::freshDemo());
    TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
    LoginContext().UserName = "李娜";
    const QString no = scalar("SELECT 合同编号 FROM 合同信息 WHERE 合同名称 = '翠湖花园物业服务合同'").toString();
    ScriptedPrompt p;
    auto* w = Forms::get<FrmReceiptEntry>();
    w->prepare({no, "翠湖花园物业服务合同", "0201 翠湖花园项目部"});
    w->show();
    QCoreApplication::processEvents();
    QCOMPARE(control<QComboBox>(w, "Combo3")->currentText(), QString("01 翠湖花园管理处"));
    QCOMPARE(control<QComboBox>(w, "Combo6")->currentText(), QString("李娜"));
    QVERIFY(control<QComboBox>(w, "Combo1")->findText("微信") >= 0);
    QVERIFY(control<QTreeWidget>(w, "TreeView3")->topLevelItemCount() >= 3);
    QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), QString("01 增值税普通发票"));
    QVERIFY(control<QComboBox>(w, "Combo5")->findText("FP2401 增值税普通发票") >= 0);
    choose(control<QComboBox>(w, "Combo5"), "FP2401 增值税普通发票");
    QCOMPARE(control<QComboBox>(w, "Combo8")->currentText(), QString("00001004"));  // 1001 and 1002 issued, 1003 voided
    QVERIFY(control<FlexGrid>(w, "MSFlexGrid1")->Rows() > 2);
    // the merged supplement's instalments are in the main contract's list
    const int own = count("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = ?", {no});
    // Without merging, the grid would have exactly as many rows as the contract has instalments of
    // its own, after taking off the header. More rows than that can only come from the supplement.
    QVERIFY(control<FlexGrid>(w, "MSFlexGrid1")->Rows() - 1 > own);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'FP2401'"), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 预开 = 1 AND 收款日期 IS NULL"), 1);
    QVERIFY(count("SELECT COUNT(*) FROM 税控盘收费项目设置 WHERE 税率 = 13") > 0);
    QVERIFY(count("SELECT COUNT(*) FROM 税控盘收费项目设置 WHERE 税率 = 6") > 0);
    QVERIFY(count("SELECT COUNT(*) FROM 票据自定义格式 WHERE 票据管理 = 0") > 0);
    QVERIFY(count("SELECT COUNT(*) FROM 票据类型 WHERE 无票据编号 = 1") > 0);
    VERIFY_PROMPTS(p);
  }

  // --- opening and activation -------------------------------------------------------------------

  void openedModallyFromTheList() {
    instalment("C1", QDate(2024, 1, 1), "100.00");
    registerReceiptWindows();
    ScriptedPrompt p;
    CallPoints calls;
    int activations = -1, afterBox = -1, afterQuery = -1;
    // once the modal window's loop has run what its show posted
    QTimer::singleShot(50, [&] {
      FrmReceiptEntry* w = Forms::find<FrmReceiptEntry>();
      QVERIFY(w);
      // whatever fails below, the modal window closes
      const std::unique_ptr<void, std::function<void(void*)>> closing(w, [w](void*) { w->close(); });
      QVERIFY(w->isModal() && w->isVisible());
      activations = w->activationCount();
      tick(w, 1);
      // a message box is no activation
      control<QLineEdit>(w, "Text3_2")->setText("0");
      p.expect("请选择收款金额!");
      control<QPushButton>(w, "Command5")->click();
      // The box took the focus and gave it back, yet the count must stay at 1 and the tick must
      // survive: a reload after each message would throw away the user's choices.
      afterBox = w->activationCount();
      QVERIFY(w->isTicked(1));
      control<QPushButton>(w, "Command3")->click();
      // Opening the bill query does count as leaving the window, so the count goes to 2 when it
      // returns, unlike after the message box above.
      afterQuery = w->activationCount();
    });
    Openers::ReceiptEntryOpen(Openers::ReceiptEntryRequest{"C1", "合同C1", "0201 翠湖花园项目部"});
    // This hook was set by registerReceiptWindows() and is not among those CallPoints empties, so
    // it is cleared here for the tests that follow.
    Openers::ReceiptEntryOpen = {};
    VERIFY_PROMPTS(p);
    QCOMPARE(activations, 1);
    QCOMPARE(afterBox, 1);
    QCOMPARE(afterQuery, 2);
    QCOMPARE(calls.queries, QStringList{"C1"});
  }
};

PACTORA_TEST(ReceiptWindowTest)
#include "receipt_window_test.moc"
