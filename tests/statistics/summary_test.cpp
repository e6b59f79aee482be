/*
 * Drives the contract summary window as a user would, with real clicks and key presses against a
 * fresh database, and compares grids, panels and message boxes with values worked out by hand.
 * Most tests take the same path: company() fills the tables, openWindow() logs in and opens the
 * window, usualConditions() sets the condition panel, runAs() runs the summary and drill() opens
 * the contracts behind one row. The order matters, because the window's lists and trees are
 * checked right after opening and must find the data in place, and a drill-down needs a finished
 * run. A successful run stores the filter that later drill-downs use, so several tests change or
 * break something after a run and check that grid and filter stay as they were.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "common/forms.h"
#include "common/grid_export.h"
#include "contracts/contract_list.h"
#include "shell/main_window.h"
#include "support/windows.h"
#include "common/twips.h"
#include "contracts/department_rules.h"
#include "fixture.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "statistics/statistics_tree.h"
#include "statistics/register.h"
#include "statistics/statistics_sql.h"
#include "statistics/summary_query.h"
#include "statistics/summary_window.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using namespace fx;

// Departments 2 and 10 (1001 under 10); receipt types T1, T5 (public Null), lease T3; payment
// types T2 and T4 (offered to 10 only). Contracts with an apostrophe, a percent sign, a Null and
// an empty counterparty, a Null amount, a lease, and two outside the states of the usual run.
void company() {
  dept("10", "总部");
  dept("1001", "物业一部");
  parentLink("1001", "10");
  dept("2", "二公司");
  type("T1", "物业服务合同", "收款合同");
  type("T2", "采购合同", "付款合同");
  type("T3", "租赁合同", "收款合同");
  // The last argument is the public flag: 0 makes T4 not public, so the department sees it only
  // through the offer on the next line, while the -1 on T5 stands for Null.
  type("T4", "维修合同", "付款合同", 0);
  offer("10", "T4");
  type("T5", "广告合同", "收款合同", -1);
  contract("C01", "T1", "10", "履行中", "100.10",
           {{"对方单位", "甲公司"},
            {"合同起始日期", day("2024-01-10")},
            {"合同签订日期", day("2024-01-05")},
            {"合同终止日期", day("2024-12-31")}});
  contract("C02", "T1", "10", "履行中", "200.20", {{"对方单位", "乙'公司"}, {"合同起始日期", day("2024-03-01")}});
  // C03 has no counterparty at all and C04 an empty one; by counterparty they must fall into one
  // group, 50.00 + 30.00 = 80.00 over two contracts.
  contract("C03", "T1", "1001", "履行中", "50.00", {{"合同起始日期", day("2024-03-31")}});
  contract("C04", "T1", "2", "签约完成", "30.00", {{"对方单位", ""}});
  contract("C05", "T2", "10", "履行中", "80.00", {{"对方单位", "甲公司"}});
  contract("C06", "T4", "10", "履行中", "", {{"对方单位", "100%物业"}});
  // The lease amount is large so that it would stand out in a total: the receipts are 100.10 +
  // 200.20 + 50.00 + 30.00 + 10.00 = 390.30 without it.
  contract("C07", "T3", "10", "履行中", "999.00", {{"对方单位", "租户公司"}});
  contract("C08", "T5", "2", "履行中", "10.00", {{"对方单位", "丙公司"}});
  // A_B and AxB differ only where an underscore would act as a wildcard, so a search for "_" that
  // finds both has not been escaped. Their state keeps them out of the usual totals.
  contract("C09", "T1", "2", "未提交", "1.00", {{"对方单位", "A_B"}});
  contract("C10", "T1", "2", "未提交", "1.00", {{"对方单位", "AxB"}});
}

// The login comes first because the window's trees depend on the department and post it sets; a
// test that wants the special right must also call grant() with the same pair before opening.
FrmContractSummary* openWindow(const QString& post = QStringLiteral("BOSS")) {
  TestLogin::as(QStringLiteral("E1"), QStringLiteral("10"), post, QStringLiteral("总部"));
  LoginContext().UserName = QStringLiteral("张三");
  registerStatisticsWindows();
  Openers::StatisticsOpen(QStringLiteral("合同汇总统计"));
  auto* w = Forms::find<FrmContractSummary>();
  // QVERIFY cannot be used here: it expands to a plain return, which does not compile in a
  // function that returns a pointer. The process is ended instead of handing a null window to the
  // tests.
  if (!w) qFatal("the summary window did not open");
  return w;
}

// The old selection is cleared first, so the result is exactly the given texts. A text that is not
// in the list is skipped silently and shows up only in the checks that follow.
void selectItems(QListWidget* list, const QStringList& texts) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (texts.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}

// The usual conditions: every department and type, the states 履行中 and 签约完成.
void usualConditions(FrmContractSummary* w) {
  // Every step is guarded by the current state, since a second click on a ticked box would untick
  // it. That lets a test call this after it has already opened the panel or ticked a box, as
  // counterparties() does.
  if (!w->Picture7->isVisible()) QTest::mouseClick(w->Command1, Qt::LeftButton);
  if (!w->Check1->isChecked()) tick(w->Check1);
  if (!w->Check2->isChecked()) tick(w->Check2);
  if (!w->Check3->isChecked()) tick(w->Check3);
  // The state button is disabled when the window opens, so Check3 has to be ticked before it is
  // clicked. The click is left out if the state panel is already showing.
  if (!w->Frame4->isVisible()) QTest::mouseClick(w->Command14, Qt::LeftButton);
  selectItems(w->List1, {QStringLiteral("履行中"), QStringLiteral("签约完成")});
  // Selecting states in the list is not enough: the run uses the confirmed selection, and this
  // button confirms it.
  QTest::mouseClick(w->Command11, Qt::LeftButton);
}

// A successful run hides the condition panel, so it is reopened here before a second run. The
// conditions set earlier survive that, which lets a test change one of them and run again.
void runAs(FrmContractSummary* w, QRadioButton* kind) {
  if (!w->Picture7->isVisible()) QTest::mouseClick(w->Command1, Qt::LeftButton);
  tick(kind);
  QTest::mouseClick(w->Command10, Qt::LeftButton);
}

// The drill-down of summary row r, through the "…" button over its last cell.
void drill(FrmContractSummary* w, int r) {
  // The button exists only over the last cell of the clicked row, so the cell must be clicked
  // first. A failed QVERIFY here returns from this helper alone; the test is marked as failed but
  // goes on with its next line.
  clickCell(w->MSFlexGrid1, r, SummaryCol::明细);
  QVERIFY(w->Command5->isVisible());
  QTest::mouseClick(w->Command5, Qt::LeftButton);
}

}  // namespace

// Qt Test calls the private slots in order of declaration. A slot ending in _data supplies the
// rows for the slot of the same name, and init() and cleanup() run around each such row, so no row
// sees the data of another.
class SummaryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }
  // Runs after a failed test as well, so windows left open by an early return are still closed.
  // The limit is reset because longListsGoThroughATable() lowers it to 1 for the whole process.
  void cleanup() {
    Forms::closeAll();
    db::BoundLists::setInlineLimit(500);
  }

  void load() {
    company();
    ScriptedPrompt prompt;
    FrmContractSummary* w = openWindow();
    VERIFY_PROMPTS(prompt);
    QVERIFY(w->专项审核权限() == false);  // no grant row yet
    QCOMPARE(w->windowTitle(), QStringLiteral("合同汇总统计"));
    QVERIFY(w->isMaximized());
    QVERIFY(!w->Picture7->isVisible() && !w->Frame2->isVisible() && !w->Picture2->isVisible());
    QVERIFY(w->Check4->isChecked() && !w->Check1->isChecked() && w->Option1->isChecked());
    QVERIFY(!w->Text3->isEnabled() && !w->Command14->isEnabled() && !w->DTPicker1->isEnabled());
    // One row means the header alone: opening the window runs no summary.
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(0, SummaryCol::明细), QStringLiteral("明细   "));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(0, DetailCol::合同签订日期), QStringLiteral("合同签订日期  "));
    QStringList states;
    for (int i = 0; i < w->List1->count(); ++i) states << w->List1->item(i)->text();
    QCOMPARE(states, (QStringList{"履行中", "未提交", "签约完成"}));  // by character code
    // The Null and the empty counterparty give a single empty entry, and 甲公司, used by C01 and C05,
    // appears once. The order is again by character code, so "_" (5F) puts A_B before AxB, where
    // "x" is 78.
    QStringList names;
    for (int i = 0; i < w->List2->count(); ++i) names << w->List2->item(i)->text();
    // the lease's counterparty is never offered
    QCOMPARE(names, (QStringList{"", "100%物业", "A_B", "AxB", "丙公司", "乙'公司", "甲公司"}));
    const QDate today = QDate::currentDate();
    QCOMPARE(w->DTPicker1->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(w->DTPicker4->date(), today);
    QCOMPARE(w->Panel[1]->text(), QStringLiteral(" 总部 张三"));
    // without the right: public types and those offered to the department, never the lease;
    // the department tree is the functional department's full tree, shortest codes first
    QCOMPARE(dump(w->TreeView2), QStringLiteral("T 收款合同[TT1],T 付款合同[TT2,TT4]"));
    // In the dumped text, brackets hold the children of a node. Code "2" precedes "10" because it
    // is shorter, whereas the summary grid sorts the same departments as text: 10, 1001, 2.
    QCOMPARE(dump(w->TreeView1), QStringLiteral("2,10[1001]"));
    QCOMPARE(node(w->TreeView2, "TT4")->text(0), QStringLiteral("T4 维修合同"));
  }

  void typeTreeWithTheRight() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    QVERIFY(w->专项审核权限());
    // The right adds T5, whose public flag is Null. The lease T3 is still missing, so the right
    // does not open that type.
    QCOMPARE(dump(w->TreeView2), QStringLiteral("T 收款合同[TT1,TT5],T 付款合同[TT2,TT4]"));
  }

  // Neither type reaches department 10: T1 is offered only to department 2, and the flag of T2 is
  // Null without the right. Ticking all types then ticks just the two category roots, which carry
  // no type code, so the run must stop with the message.
  void typeTreeOfOnlyRoots() {
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同", 0);
    type("T2", "采购合同", "付款合同", -1);
    offer("2", "T1");  // another department's
    contract("C1", "T1", "10", "履行中", "1.00");
    FrmContractSummary* w = openWindow(QStringLiteral("P"));
    QCOMPARE(dump(w->TreeView2), QStringLiteral("T 收款合同,T 付款合同"));
    usualConditions(w);
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("请选择合同类别"));
    QTest::mouseClick(w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    // The stored filter is a null pointer until a run succeeds, so code that reads it without a
    // finished run has to check it first.
    QVERIFY(!w->汇总查询条件());
  }

  // Each kind, with the blocks, their subtotals and the missing counterparties as one row.
  void kinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("rows");
    // Each string holds the cells of one grid row: number, category, name, count, amount and the
    // empty button cell. Numbering restarts in each category and subtotals have no number. The
    // Null amount of C06 counts as a contract but adds nothing, so department 10 shows 2 payments
    // and 80.00.
    QTest::newRow("by department") << 0 << "职能部门名称"
                                   << QStringList{"1|收款合同|10 总部|2|300.30|", "2|收款合同|1001 物业一部|1|50.00|",
                                                  "3|收款合同|2 二公司|2|40.00|", "|收款合同|合计 |5|390.30|",
                                                  "1|付款合同|10 总部|2|80.00|",  "|付款合同|合计 |2|80.00|"};
    // 100%物业 has only the contract with the Null amount, and its amount cell stays empty instead
    // of showing 0.00. The same holds for 维修合同 in the table by type.
    QTest::newRow("by counterparty") << 1 << "对方单位"
                                     << QStringList{"1|收款合同||2|80.00|",         "2|收款合同|丙公司|1|10.00|",
                                                    "3|收款合同|乙'公司|1|200.20|", "4|收款合同|甲公司|1|100.10|",
                                                    "|收款合同|合计 |5|390.30|",    "1|付款合同|100%物业|1||",
                                                    "2|付款合同|甲公司|1|80.00|",   "|付款合同|合计 |2|80.00|"};
    QTest::newRow("by type") << 2 << "合同类型"
                             << QStringList{"1|收款合同|广告合同|1|10.00|", "2|收款合同|物业服务合同|4|380.30|",
                                            "|收款合同|合计 |5|390.30|",    "1|付款合同|维修合同|1||",
                                            "2|付款合同|采购合同|1|80.00|", "|付款合同|合计 |2|80.00|"};
  }
  void kinds() {
    QFETCH(int, kind);
    QFETCH(QString, header);
    QFETCH(QStringList, rows);
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    usualConditions(w);
    ScriptedPrompt prompt;
    runAs(w, kind == 0 ? w->Option1 : kind == 1 ? w->Option2 : w->Option3);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(0, SummaryCol::名称), header);
    // The fx:: prefix is needed: QFETCH above declares a local variable named rows, which hides
    // the helper function of that name.
    QCOMPARE(fx::rows(w->MSFlexGrid1), rows);
    QCOMPARE(w->Panel[0]->text(), QStringLiteral("统计结束，请核对数据！"));
    QVERIFY(!w->Picture7->isVisible());
    // Every wait cursor set during the run must have been taken back; a depth above 0 would leave
    // the application showing it.
    QCOMPARE(WaitCursor::depth(), 0);
    // subtotal rows shaded from column 2 on; the category merged over its block
    for (int r = 1; r < w->MSFlexGrid1->Rows(); ++r) {
      // The trailing blank belongs to the subtotal text, so a comparison without it would find no
      // subtotal row. An invalid QColor() stands for a cell without a colour of its own.
      const bool total = w->MSFlexGrid1->TextMatrix(r, SummaryCol::名称) == QStringLiteral("合计 ");
      QCOMPARE(w->MSFlexGrid1->CellBackColor(r, SummaryCol::名称), total ? QColor(224, 224, 224) : QColor());
      QCOMPARE(w->MSFlexGrid1->CellBackColor(r, SummaryCol::合同类别), QColor());
    }
    // Looks up where the receipt block ends in the expected rows. By department the subtotal has
    // index 3, hence grid row 4 and a merged range of 1 to 4. The loop has no bound, so each data
    // row must contain a receipt subtotal.
    int receiptTotal = 0;
    while (!rows[receiptTotal].startsWith(QStringLiteral("|收款合同|合计 "))) ++receiptTotal;
    ++receiptTotal;  // grid rows count from 1
    QCOMPARE(w->MSFlexGrid1->MergedRange(1, SummaryCol::合同类别), std::make_pair(1, receiptTotal));
    // the condition: exactly what was ticked and confirmed, taken at the run
    const SummaryFilter& f = *w->汇总查询条件();
    // The codes come in tree order, with the parent before its child and the receipt types before
    // the payment types, and the category roots add no code of their own.
    QCOMPARE(f.deptCodes, (QStringList{"2", "10", "1001"}));
    QCOMPARE(f.typeCodes, (QStringList{"T1", "T5", "T2", "T4"}));
    QCOMPARE(f.states, (QStringList{"履行中", "签约完成"}));
    QCOMPARE(w->Text3->text(), QStringLiteral("履行中,签约完成"));
    QCOMPARE(int(f.kind), kind);
  }

  // The two categories differ at zero: receipts of 10.00 and -10.00 lose their subtotal row, while
  // a payment total of 0.00 is still shown. Both group rows appear either way.
  void subtotals() {
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同");
    type("T2", "采购合同", "付款合同");
    contract("C1", "T1", "10", "履行中", "10.00");
    contract("C2", "T1", "10", "履行中", "-10.00");
    contract("C3", "T2", "10", "履行中", "0.00");
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    usualConditions(w);
    runAs(w, w->Option1);
    // the receipt block adds up to 0: no subtotal row; the payment block has one
    QCOMPARE(fx::rows(w->MSFlexGrid1),
             (QStringList{"1|收款合同|10 总部|2|0.00|", "1|付款合同|10 总部|1|0.00|", "|付款合同|合计 |1|0.00|"}));

    // blocks without rows add none
    const std::vector<SummaryGridRow> none = summaryGridRows({});
    QVERIFY(none.empty());
    // a subtotal adds the rounded amounts shown
    std::vector<SummaryGroup> groups(2);
    // Each 0.005 is shown as 0.01, and the subtotal adds what is shown: 0.01 + 0.01 = 0.02. Adding
    // first and rounding afterwards would give 0.005 + 0.005 = 0.01 and no longer match the rows
    // above it.
    groups[0] = {QStringLiteral("收款合同"), QStringLiteral("a"), QStringLiteral("a"), 1, Money::parse(u"0.005", 6)};
    groups[1] = {QStringLiteral("收款合同"), QStringLiteral("b"), QStringLiteral("b"), 1, Money::parse(u"0.005", 6)};
    const std::vector<SummaryGridRow> rounded = summaryGridRows(groups);
    QCOMPARE(rounded.size(), size_t(3));
    QCOMPARE(rounded[0].cells[SummaryCol::合同金额], QStringLiteral("0.01"));
    QCOMPARE(rounded[2].cells[SummaryCol::合同金额], QStringLiteral("0.02"));
  }

  // A group's total of 10^13 or more keeps its cents, as the detail of the same contracts does.
  void largeTotalsKeepTheirCents() {
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同");
    // The three amounts add up to 10000004149999.99, which has 16 significant digits. Written with
    // 15 digits, as doubles often are, it would turn into 10000004150000.0, so a passing result
    // shows that the sum did not take that way.
    contract("C1", "T1", "10", "履行中", "9999999999999.99");
    contract("C2", "T1", "10", "履行中", "4149999.99");
    contract("C3", "T1", "10", "履行中", "0.01");
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    ScriptedPrompt prompt;
    runAs(w, w->Option1);
    QCOMPARE(fx::rows(w->MSFlexGrid1),
             (QStringList{"1|收款合同|10 总部|3|10000004149999.99|", "|收款合同|合计 |3|10000004149999.99|"}));
    drill(w, 1);
    VERIFY_PROMPTS(prompt);
    const int t = w->MSFlexGrid2->Rows() - 1;
    QCOMPARE(w->MSFlexGrid2->TextMatrix(t, DetailCol::合同金额), QStringLiteral("10000004149999.99"));
  }

  // Each amount of a drill-down as "0.##" writes it and the total exact, however the engine hands
  // the amount back: plain, with a trailing zero, negative, with more places than money keeps.
  void detailAmounts() {
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同");
    // Rounded to cents, these add up to 100.10 + 7 - 0.50 + 1234.57 + 0.05 + 1000 - 12.30 =
    // 2328.92. Single amounts drop trailing zeros, so 100.10 becomes 100.1 and 1000.00 becomes
    // 1000, while the total keeps two places.
    const QStringList stored = {"100.10", "7", "-0.50", "1234.567", "0.05", "1000.00", "-12.3"};
    for (int i = 0; i < stored.size(); ++i)
      contract(QStringLiteral("A%1").arg(i), "T1", "10", "履行中", stored[i]);
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    drill(w, 1);
    QCOMPARE(fx::column(w->MSFlexGrid2, DetailCol::合同金额),
             (QStringList{"100.1", "7", "-0.5", "1234.57", "0.05", "1000", "-12.3", "2328.92"}));
  }

  // The checks of a run, in their order; a stopped run keeps the grid and the conditions.
  void runChecks_data() {
    // The number picks the case in runChecks() that spoils one condition after a good run. The
    // last column says whether the message box is titled with the name of the executable or with
    // the application's usual title.
    QTest::addColumn<int>("breakage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("namesExecutable");
    QTest::newRow("no department") << 0 << "请选择合同部门" << false;
    QTest::newRow("only the type roots, without cascade") << 1 << "请选择合同类别" << false;
    QTest::newRow("states confirmed, 合同状态 unticked") << 2 << "请选择合同状态" << false;
    QTest::newRow("合同状态 ticked, none confirmed") << 3 << "请选择合同状态" << false;
    QTest::newRow("start range reversed") << 4 << "合同起始日期的日期范围开始日期不能大于结束日期!" << true;
    QTest::newRow("end range reversed") << 5 << "合同终止日期的日期范围开始日期不能大于结束日期!" << true;
    QTest::newRow("counterparty ticked, none confirmed") << 6 << "请选择对方单位！" << false;
  }
  void runChecks() {
    QFETCH(int, breakage);
    QFETCH(QString, message);
    QFETCH(bool, namesExecutable);
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    const QStringList before = fx::rows(w->MSFlexGrid1);
    // Taken as a copy, not a reference: a reference would follow the window's own filter, and the
    // comparison at the end could then not notice a change.
    const SummaryFilter last = *w->汇总查询条件();
    QTest::mouseClick(w->Command1, Qt::LeftButton);  // the panel again
    ScriptedPrompt prompt;
    switch (breakage) {
      case 0:
        tick(w->Check1);  // 全部 off
        break;
      case 1:
        // The first click unticks all types, and the second turns the cascade off so that ticking
        // a root leaves its children alone. Only roots are ticked then, and a root does not count
        // as a type.
        tick(w->Check2);
        tick(w->Check4);  // no cascade
        tickNode(w->TreeView2, QStringLiteral("T 收款合同"));
        tickNode(w->TreeView2, QStringLiteral("T 付款合同"));
        break;
      case 2:
        // The confirmed states are still remembered here, but with the box unticked they do not
        // count, so the run asks for states again.
        tick(w->Check3);
        break;
      case 3:
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        w->List1->clearSelection();
        // The message is expected twice in this case: once from confirming an empty selection,
        // which also drops the states confirmed earlier, and once more from the run below.
        prompt.expect(QStringLiteral("请选择合同状态"));
        QTest::mouseClick(w->Command11, Qt::LeftButton);
        QVERIFY(w->Frame4->isVisible());  // the panel stays open
        QVERIFY(w->合同状态条件().isEmpty());
        QCOMPARE(w->Text3->text(), QString());
        break;
      case 4:
        tick(w->Check6);
        // The start lies one day after the end, the smallest reversal there is;
        // datesIncludeBothEnds() covers the equal dates that must be accepted.
        w->DTPicker1->setDate(QDate(2024, 3, 2));
        w->DTPicker2->setDate(QDate(2024, 3, 1));
        break;
      case 5:
        tick(w->Check9);
        w->DTPicker3->setDate(QDate(2024, 3, 2));
        w->DTPicker4->setDate(QDate(2024, 3, 1));
        break;
      case 6:
        tick(w->Check7);
        break;
    }
    prompt.expect(message);
    QTest::mouseClick(w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const Prompt::Box& box = prompt.boxes().back();
    QCOMPARE(box.title, namesExecutable ? executableTitle() : Prompt::appTitle());
    if (breakage >= 4) QCOMPARE(box.icon, Prompt::Icon::Information);
    if (breakage == 6) QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->Text1));
    QCOMPARE(fx::rows(w->MSFlexGrid1), before);
    // A stopped run must leave the stored filter alone. The old grid is still on screen, and its
    // drill-down has to use the conditions that produced it.
    QCOMPARE(w->汇总查询条件()->deptCodes, last.deptCodes);
    QCOMPARE(w->汇总查询条件()->states, last.states);
    QVERIFY(w->Picture7->isVisible());
  }

  void datesIncludeBothEnds() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    usualConditions(w);
    tick(w->Check6);
    // C02 starts on the first day of the range and C03 on the last, so a strict comparison at
    // either end would lose one of them. Contracts without a start date drop out, which is why
    // there is no payment block.
    w->DTPicker1->setDate(QDate(2024, 3, 1));
    w->DTPicker2->setDate(QDate(2024, 3, 31));
    runAs(w, w->Option1);
    QCOMPARE(fx::rows(w->MSFlexGrid1), (QStringList{"1|收款合同|10 总部|1|200.20|", "2|收款合同|1001 物业一部|1|50.00|",
                                                    "|收款合同|合计 |2|250.20|"}));
    // one day: the range from it to it
    w->DTPicker1->setDate(QDate(2024, 3, 31));
    // Start and end are now both 31 March, so only C03 is left. The run hid the panel, but the
    // dates are set directly and runAs() opens it again.
    runAs(w, w->Option1);
    QCOMPARE(fx::rows(w->MSFlexGrid1), (QStringList{"1|收款合同|1001 物业一部|1|50.00|", "|收款合同|合计 |1|50.00|"}));
  }

  void cascade() {
    company();
    // A third level shows that the cascade reaches grandchildren: ticking 10 must also tick
    // 100101, which hangs below 1001.
    dept("100101", "一部一组");
    parentLink("100101", "1001");
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    tickNode(w->TreeView1, QStringLiteral("$10"));
    QCOMPARE(tickedCodes(w->TreeView1), (QStringList{"10", "1001", "100101"}));
    tickNode(w->TreeView1, QStringLiteral("$1001"));  // unticking goes down too, never up
    QCOMPARE(tickedCodes(w->TreeView1), QStringList{"10"});
    tickNode(w->TreeView2, QStringLiteral("T 付款合同"));
    // The two root keys are passed along so that they are left out of the result and only real
    // type codes are compared.
    QCOMPARE(tickedCodes(w->TreeView2, {"T 收款合同", "T 付款合同"}), (QStringList{"T2", "T4"}));
    tick(w->Check4);  // 下级联动 off: only the clicked node
    tickNode(w->TreeView1, QStringLiteral("$1001"));
    QCOMPARE(tickedCodes(w->TreeView1), (QStringList{"10", "1001"}));
    // a ticked parent alone counts only its own contracts
    tick(w->Check2);
    tick(w->Check3);
    selectItems(w->List1, {QStringLiteral("履行中")});
    QTest::mouseClick(w->Command11, Qt::LeftButton);
    // The second click unticks 1001 and leaves 10 as the only department, so C03 of department
    // 1001 must not be counted under its parent.
    tickNode(w->TreeView1, QStringLiteral("$1001"));
    runAs(w, w->Option1);
    QCOMPARE(fx::column(w->MSFlexGrid1, SummaryCol::名称), (QStringList{"10 总部", "合计 ", "10 总部", "合计 "}));
  }

  void counterparties() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    tick(w->Check7);
    QVERIFY(w->Frame2->isVisible() && w->Text1->isEnabled());
    // bottom() of a QRect is the last pixel row inside it, so 1 is added to get the edge. The list
    // panel must end 15 twips above the text box.
    QCOMPARE(w->Frame2->geometry().bottom() + 1 + twips::toPx(15), w->Text1->y());
    auto listed = [&] {
      QStringList names;
      for (int i = 0; i < w->List2->count(); ++i) names << w->List2->item(i)->text();
      return names;
    };
    // The search text is matched literally. As a wildcard, "%" would list every counterparty and
    // "_" would find AxB as well as A_B.
    typeText(w->Text2, QStringLiteral("%"));
    QCOMPARE(listed(), QStringList{"100%物业"});
    w->Text2->clear();
    typeText(w->Text2, QStringLiteral("_"));
    QCOMPARE(listed(), QStringList{"A_B"});
    w->Text2->clear();
    // An apostrophe typed by key never reaches the field, so the search stays empty and all seven
    // entries are listed again.
    typeText(w->Text2, QStringLiteral("'"));  // discarded
    QCOMPARE(w->Text2->text(), QString());
    QTest::keyClick(w->Text2, Qt::Key_Apostrophe);
    QCOMPARE(w->Text2->text(), QString());
    QCOMPARE(listed().size(), 7);
    // setText() goes past the key handling, as a paste does, so here the apostrophe does arrive
    // and the search itself has to cope with it.
    w->Text2->setText(QStringLiteral(" 乙'公 "));  // pasted: trimmed, the apostrophe a plain character
    QCOMPARE(listed(), QStringList{"乙'公司"});

    // nothing chosen: the message, the panel stays
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("请选择合同对方单位"));
    w->List2->clearSelection();
    QTest::mouseClick(w->Command6, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(w->Frame2->isVisible());
    selectItems(w->List2, {QStringLiteral("乙'公司")});
    QTest::mouseClick(w->Command6, Qt::LeftButton);
    QVERIFY(!w->Frame2->isVisible());
    QCOMPARE(w->Text1->text(), QStringLiteral("乙'公司"));
    usualConditions(w);
    runAs(w, w->Option2);
    QCOMPARE(fx::rows(w->MSFlexGrid1), (QStringList{"1|收款合同|乙'公司|1|200.20|", "|收款合同|合计 |1|200.20|"}));
    drill(w, 1);
    QCOMPARE(fx::column(w->MSFlexGrid2, DetailCol::合同编号), QStringList({"C02", ""}));

    // unticked, the confirmed counterparties restrict nothing
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    tick(w->Check7);
    // Unticking the box keeps the confirmed list but takes it out of the run. The grid is back to
    // the 8 rows of the by-counterparty table in kinds_data() plus the header, which makes 9.
    QCOMPARE(w->对方单位条件(), QStringList{"乙'公司"});
    runAs(w, w->Option2);
    QCOMPARE(w->MSFlexGrid1->Rows(), 9);
  }

  void longListsGoThroughATable() {
    company();
    grant("10", "BOSS");
    // With a limit of 1, the three departments, four types and two states are all too long to go
    // inline. The figures must equal those of the ordinary run by department, for the summary as
    // well as for the drill-down.
    db::BoundLists::setInlineLimit(1);
    FrmContractSummary* w = openWindow();
    usualConditions(w);
    runAs(w, w->Option1);
    QCOMPARE(fx::column(w->MSFlexGrid1, SummaryCol::合同金额),
             (QStringList{"300.30", "50.00", "40.00", "390.30", "80.00", "80.00"}));
    drill(w, 4);
    QCOMPARE(fx::column(w->MSFlexGrid2, DetailCol::合同编号), (QStringList{"C01", "C02", "C03", "C04", "C08", ""}));
  }

  // The drill-down of a row lists its contracts under the run's conditions.
  void drillDown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("total");
    // The row numbers are grid rows of the matching table in kinds_data(), counted from 1 and
    // including subtotals. By department, row 4 is the receipt subtotal and row 6 the payment
    // subtotal. An empty total means that no total row is expected.
    QTest::newRow("department row") << 0 << 1 << QStringList{"C01", "C02"} << "300.30";
    QTest::newRow("receipt total row: the whole category")
        << 0 << 4 << QStringList{"C01", "C02", "C03", "C04", "C08"} << "390.30";
    QTest::newRow("payment total row") << 0 << 6 << QStringList{"C05", "C06"} << "80.00";
    QTest::newRow("missing counterparties") << 1 << 1 << QStringList{"C03", "C04"} << "80.00";
    QTest::newRow("counterparty with an apostrophe") << 1 << 3 << QStringList{"C02"} << "200.20";
    QTest::newRow("type with a Null amount") << 2 << 4 << QStringList{"C06"} << "";
    QTest::newRow("type row") << 2 << 2 << QStringList{"C01", "C02", "C03", "C04"} << "380.30";
  }
  void drillDown() {
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(QStringList, numbers);
    QFETCH(QString, total);
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, kind == 0 ? w->Option1 : kind == 1 ? w->Option2 : w->Option3);
    ScriptedPrompt prompt;
    drill(w, row);
    VERIFY_PROMPTS(prompt);
    QVERIFY(w->Picture2->isVisible());
    QVERIFY(!w->Command5->isVisible());
    QCOMPARE(w->Panel[0]->text(), QStringLiteral("统计结束，请核对数据！"));
    FlexGrid* d = w->MSFlexGrid2;
    QStringList listed = fx::column(d, DetailCol::合同编号);
    if (!total.isEmpty()) {
      // The total row has no contract number, so its empty cell is removed before the numbers are
      // compared. Without a total row nothing is removed, and an unexpected one would fail the
      // comparison.
      QCOMPARE(listed.takeLast(), QString());
      const int t = d->Rows() - 1;
      QCOMPARE(d->TextMatrix(t, DetailCol::合同状态), QStringLiteral("合计 "));
      QCOMPARE(d->TextMatrix(t, DetailCol::合同金额), total);
      QCOMPARE(d->CellBackColor(t, 0), QColor(224, 224, 224));
      QCOMPARE(d->CellBackColor(t, DetailCol::明细), QColor(224, 224, 224));
      // The total row must also be the current row of the grid once the drill-down has been
      // filled.
      QCOMPARE(d->Row(), t);
    }
    QCOMPARE(listed, numbers);
    for (int r = 1; r <= numbers.size(); ++r) {
      QCOMPARE(d->TextMatrix(r, 0), QString::number(r));
      QVERIFY(d->RowData(r).toLongLong() > 0);
    }
  }

  void detailCells() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    drill(w, 1);
    // The signing and end dates follow the short format of the current locale, so the expected
    // text is built the same way instead of being fixed. The start date is written as 2024-01-10
    // whatever the locale.
    const QString end = QLocale().toString(QDate(2024, 12, 31), QLocale::ShortFormat);
    const QString signedOn = QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat);
    QCOMPARE(fx::rows(w->MSFlexGrid2).first(),
             QStringLiteral("1|收款合同|10 总部|C01|合同C01|物业服务合同|甲公司|2024-01-10|%1|%2|履行中|100.1|")
                 .arg(signedOn, end));
    // C01 and C02 both belong to department 10, so their department cells are merged over rows 1
    // and 2.
    QCOMPARE(w->MSFlexGrid2->MergedRange(1, DetailCol::职能部门名称), std::make_pair(1, 2));

    // the Null amount
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    QVERIFY(!w->Picture2->isVisible());
    drill(w, 5);
    // A Null amount is written as 0.00 in the detail, unlike a stored amount, which loses its
    // trailing zeros: 80.00 is shown as 80.
    QCOMPARE(fx::column(w->MSFlexGrid2, DetailCol::合同金额), (QStringList{"80", "0.00", "80.00"}));
  }

  void drillDownKeepsTheRunsConditions() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    // the options change, no new run
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // From here the panel asks for something quite different: another kind, no departments and the
    // state 未提交. Read from the panel, row 3 could not list C04 and C08, so the result shows that
    // the stored filter of the run is used.
    tick(w->Option2);
    tick(w->Check1);
    QTest::mouseClick(w->Command14, Qt::LeftButton);
    selectItems(w->List1, {QStringLiteral("未提交")});
    QTest::mouseClick(w->Command11, Qt::LeftButton);
    QTest::mouseClick(w->Command9, Qt::LeftButton);
    drill(w, 3);
    QCOMPARE(fx::column(w->MSFlexGrid2, DetailCol::合同编号), (QStringList{"C04", "C08", ""}));
  }

  void drillDownFindingNothing() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    // The contracts vanish between run and drill-down. The detail panel must still open, with the
    // header alone and no total row.
    run(QStringLiteral("DELETE FROM 合同信息"));
    drill(w, 1);
    QCOMPARE(w->MSFlexGrid2->Rows(), 1);
    QVERIFY(w->Picture2->isVisible());
    QCOMPARE(w->Panel[0]->text(), QStringLiteral("统计结束，请核对数据！"));
  }

  void openingAContract() {
    company();
    grant("10", "BOSS");
    const qint64 id = contract("C11", "T2", "10", "履行中", "5.00");
    // Collects the requests to open a contract, so the test can check what the window asks for.
    Recorded recorded;
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    drill(w, 6);  // payment total: C05, C06, C11, total
    FlexGrid* d = w->MSFlexGrid2;
    QCOMPARE(d->TextMatrix(3, DetailCol::合同编号), QStringLiteral("C11"));
    // the total row: no button, a double-click opens nothing
    clickCell(d, 4, DetailCol::明细);
    QVERIFY(!w->Command7->isVisible());
    doubleClickCell(d, 4, DetailCol::合同名称);
    // columns 0 and 1 open nothing either
    doubleClickCell(d, 3, DetailCol::合同类别);
    QVERIFY(recorded.records.empty());
    // a contract row: by double-click on any column from 2 on, or its "…" button
    doubleClickCell(d, 3, DetailCol::对方单位);
    // The double-click on the total row and the one on the category column left no record, so this
    // is the first. The button adds the second, and the loop below holds both ways to the same
    // request.
    QCOMPARE(recorded.records.size(), size_t(1));
    clickCell(d, 3, DetailCol::合同名称);
    QVERIFY(!w->Command7->isVisible());
    clickCell(d, 3, DetailCol::明细);
    QVERIFY(w->Command7->isVisible());
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QCOMPARE(recorded.records.size(), size_t(2));
    for (const Openers::ContractRecordRequest& r : recorded.records) {
      QCOMPARE(r.tag, QStringLiteral("查看"));
      QCOMPARE(r.deptCode, QStringLiteral("10"));
      QCOMPARE(r.deptText, QStringLiteral("10 总部"));
      QCOMPARE(r.contractNo, QStringLiteral("C11"));
      QCOMPARE(r.id, QString::number(id));
      QVERIFY(r.lockNumber);
    }
    // the summary's button shows over the last column only
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    clickCell(w->MSFlexGrid1, 1, SummaryCol::合同金额);
    QVERIFY(!w->Command5->isVisible());
  }

  void failingQueries() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    w->show();
    usualConditions(w);
    runAs(w, w->Option1);
    // This first drill-down fills the detail grid, so there is something to lose when the next one
    // fails. The panel is closed again to show that the failure does not open it.
    drill(w, 1);
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    const QStringList summary = fx::rows(w->MSFlexGrid1), detail = fx::rows(w->MSFlexGrid2);
    // Both the summary and the detail query need this table, so one dropped table makes both fail.
    run(QStringLiteral("DROP TABLE 合同类型"));

    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("错误号："));
    drill(w, 1);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().back().title, QStringLiteral("提示"));
    QVERIFY(!w->Picture2->isVisible());
    QCOMPARE(fx::rows(w->MSFlexGrid2), detail);
    // The wait cursor must be released on the failing path too, not only after a normal end.
    QCOMPARE(WaitCursor::depth(), 0);

    prompt.expectContaining(QStringLiteral("错误描述："));
    tick(w->Option2);
    runAs(w, w->Option2);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(fx::rows(w->MSFlexGrid1), summary);
    // The failed run asked for counterparties, yet the stored kind is still the department. The
    // old department grid is still shown, and its drill-down would pick the wrong contracts if the
    // filter had been replaced. The panel stays open, unlike after a good run.
    QCOMPARE(w->汇总查询条件()->kind, SummaryKind::按部门);
    QVERIFY(w->Picture7->isVisible());
    QCOMPARE(WaitCursor::depth(), 0);
  }

  void exports() {
    company();
    grant("10", "BOSS");
    Recorded recorded;
    FrmContractSummary* w = openWindow();
    w->show();
    QTest::mouseClick(w->Command3, Qt::LeftButton);  // before any run: the header row alone
    usualConditions(w);
    runAs(w, w->Option1);
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    drill(w, 1);
    clickCell(w->MSFlexGrid2, 1, DetailCol::明细);
    QVERIFY(w->Command7->isVisible());
    QTest::mouseClick(w->Command8, Qt::LeftButton);
    // The export hides the button floating over the detail grid.
    QVERIFY(!w->Command7->isVisible());
    QCOMPARE(recorded.exports.size(), size_t(3));
    const auto& before = recorded.exports[0];
    QCOMPARE(before.grid, w->MSFlexGrid1);
    QCOMPARE(before.title, QStringLiteral("合同汇总统计"));
    QCOMPARE(before.sheet, QStringLiteral("合同汇总统计"));
    QCOMPARE(before.subtitle, QString());
    QCOMPARE(before.rows, QStringList{"序|合同类别|职能部门名称|合同数量|合同金额|明细   "});
    // Seven rows are the header, the four receipt rows with their subtotal, and the payment row
    // with its subtotal.
    QCOMPARE(recorded.exports[1].rows.size(), 7);
    QCOMPARE(recorded.exports[1].rows.last(), QStringLiteral("|付款合同|合计 |2|80.00|"));
    const auto& detail = recorded.exports[2];
    QCOMPARE(detail.grid, w->MSFlexGrid2);
    QCOMPARE(detail.title, QStringLiteral("合同汇总统计明细"));
    QCOMPARE(detail.sheet, QStringLiteral("合同汇总统计明细"));
    QCOMPARE(detail.rows.size(), 4);  // header, C01, C02, total
  }

  // In the main window beside the contract list: after an export of the detail, closing the
  // detail panel leaves the summary the active window, so that the next press is on its grid.
  // The export's modal window takes the activation away; the main window gets it back only after
  // the press that closes the panel.
  void closingTheDetailKeepsTheWindow() {
    company();
    grant("10", "BOSS");
    QVERIFY(TestWindows::showMain(1100, 720));
    TestLogin::as(QStringLiteral("E1"), QStringLiteral("10"), QStringLiteral("BOSS"), QStringLiteral("总部"));
    registerContractListWindow();
    registerGridExportWindow();
    Openers::ContractListOpen();
    QVERIFY(Forms::find<frmPactora>());
    FrmContractSummary* w = openWindow();
    QMdiArea* mdi = mainWindow()->mdiArea();
    // Two windows are needed: with the contract list beside it, the summary could lose its place
    // as the active window when the detail panel closes.
    QCOMPARE(mdi->subWindowList().size(), 2);
    QCOMPARE(mdi->activeSubWindow()->widget(), w);
    usualConditions(w);
    runAs(w, w->Option1);
    drill(w, 1);
    QVERIFY(w->Picture2->isVisible());
    ScriptedPrompt prompt;
    const QTemporaryDir dir;
    bool exported = false;
    // Queued before the click on the export button, because that click does not return until the
    // modal window is closed. The timer fires inside the modal event loop, fills in the file name
    // and starts the export.
    QTimer::singleShot(0, [&] {
      frmToExcel* e = Forms::find<frmToExcel>();
      if (!e || !e->isVisible()) return;
      exported = true;
      e->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->setText(dir.filePath("明细.xlsx"));
      e->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(false);
      QTest::mouseClick(e->Command1, Qt::LeftButton);
    });
    QTest::mouseClick(w->Command8, Qt::LeftButton);
    // Guards against a test that passes without exporting: had the timer not found the window, the
    // flag would still be false.
    QVERIFY(exported);
    QVERIFY(QFileInfo::exists(dir.filePath("明细.xlsx")));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    QVERIFY(!w->Picture2->isVisible());
    mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    // Activation and focus changes arrive as events, so they are worked off before the active
    // window is read.
    QCoreApplication::processEvents();
    QCOMPARE(mdi->activeSubWindow()->widget(), w);
    // With no focus at all, isAncestorOf() gets a null pointer and returns false, so this also
    // demands that some widget inside the window has the focus.
    QVERIFY(w->isAncestorOf(QApplication::focusWidget()));
    VERIFY_PROMPTS(prompt);
    // cleanup() closes only the forms, so the main window shown by this test is closed here.
    TestWindows::closeAll();
  }

  void reopenKeepsEverything() {
    company();
    grant("10", "BOSS");
    FrmContractSummary* w = openWindow();
    usualConditions(w);
    runAs(w, w->Option2);
    const QStringList shown = fx::rows(w->MSFlexGrid1);
    Openers::StatisticsOpen(QStringLiteral("合同汇总统计"));
    // Opening the statistics again must return the same window, not a second one, and must not
    // reset the grid or the options.
    QCOMPARE(Forms::find<FrmContractSummary>(), w);
    QCOMPARE(fx::rows(w->MSFlexGrid1), shown);
    QCOMPARE(w->Text3->text(), QStringLiteral("履行中,签约完成"));
    QVERIFY(w->Option2->isChecked());
    QVERIFY(w->Check1->isChecked());
  }

  void adjustColWidth() {
    company();
    FrmContractSummary* w = openWindow();
    FlexGrid g;
    // The three columns cover the cases: one too narrow for its text, one hidden with width 0, and
    // one much too wide. The hidden one must stay at 0, and the wide one must shrink from 5000 to
    // fit its text.
    g.setHeader({{"甲", 1000}, {"乙", 0}, {"丙", 5000}});
    g.setDataRows({{"一段很长很长的文字", "隐藏", "短"}});
    w->AdjustColWidth(w, &g, true, 0);
    const QFontMetrics fm(w->font());
    // The width is that of the longest text in the window's font, converted to twips, plus 200 and
    // the last argument: 200 in the first call and 300 in the second, which passes 100.
    QCOMPARE(g.ColWidth(0), twips::fromPx(fm.horizontalAdvance(QStringLiteral("一段很长很长的文字"))) + 200);
    QCOMPARE(g.ColWidth(1), 0);
    QCOMPARE(g.ColWidth(2), twips::fromPx(std::max(fm.horizontalAdvance(QStringLiteral("短")),
                                                   fm.horizontalAdvance(QStringLiteral("丙")))) +
                                200);
    // With a shorter text the column must shrink again, and the header 甲 now counts as well, so
    // the wider of the two decides.
    g.setTextMatrix(1, 0, QStringLiteral("短"));
    w->AdjustColWidth(w, &g, false, 100);
    QCOMPARE(g.ColWidth(0), twips::fromPx(std::max(fm.horizontalAdvance(QStringLiteral("短")),
                                                   fm.horizontalAdvance(QStringLiteral("甲")))) +
                                300);
  }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc source has to be included
// below, after the class definition.
PACTORA_TEST(SummaryTest)
#include "summary_test.moc"
