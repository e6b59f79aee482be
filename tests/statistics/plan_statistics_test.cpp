/*
 * Drives the receipt and payment statistics window over a small set of contracts and checks its
 * grids, prompts, panel and exports. Each window test fills the fresh database with plans() and
 * then calls openWindow(), which logs in and opens the window. conditions() sets departments and
 * dates, runTab() starts the run on one tab, and the grid is then compared as text. The tests of
 * amounts and column texts come first and call the statistics helpers directly, without a window.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "common/forms.h"
#include "fixture.h"
#include "platform/wait_cursor.h"
#include "statistics/column_texts.h"
#include "statistics/plan_statistics_query.h"
#include "statistics/plan_statistics_window.h"
#include "statistics/register.h"
#include "statistics/statistics_sql.h"
#include "statistics/statistics_tree.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using namespace fx;

// Uses the default locale, so the expected texts follow the date format of the machine that runs
// the test.
QString shortDate(int y, int m, int d) { return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat); }

// Departments 10 (1001 under it) and 2. R1 has three instalments in March 2024, one fully, one
// partly and one not received, and a fourth in May with a receipt; R2 (in 1001) has no receipt
// at all; R3 is a lease; R0's only instalment falls the day before March. P1 pays: its March
// instalment has a valid and a void payment, its April one a valid payment.
void plans() {
  dept("10", "总部");
  dept("1001", "物业一部");
  parentLink("1001", "10");
  dept("2", "二公司");
  type("T1", "物业服务合同", "收款合同");
  type("T2", "采购合同", "付款合同");
  type("T3", "租赁合同", "收款合同");
  grant("10", "BOSS");
  // Of these contracts R1 alone gets a start and an end date, so the other rows show those two
  // columns empty.
  contract("R1", "T1", "10", "履行中", "300.00",
           {{"合同生效日期", day("2024-01-01")}, {"合同终止日期", day("2024-12-31")}});
  // R1 receives 100.00 + 40.00 here and 25.30 + 0.20 on the May instalment, 165.5 in all.
  receiptRecord(instalment(true, "R1", "2024-03-01", "100.00"), "100.00");
  receiptRecord(instalment(true, "R1", "2024-03-15", "100.00"), "40.00");
  instalment(true, "R1", "2024-03-31", "100.00", "100.00");
  const qint64 may = instalment(true, "R1", "2024-05-01", "100.00");
  receiptRecord(may, "25.30");
  receiptRecord(may, "0.20");
  contract("R2", "T1", "1001", "履行中", "50.00");
  instalment(true, "R2", "2024-03-10", "50.00", "50.00");
  contract("R3", "T3", "10", "履行中", "10.00");
  // Neither a receipt nor a stored balance: the receipt grid is still expected to show the full 10
  // as outstanding.
  instalment(true, "R3", "2024-03-20", "10.00");
  contract("R0", "T1", "10", "履行中", "10.00");
  // 2024 is a leap year, so this is the last day before the period; a start date compared one day
  // too wide would list R0.
  instalment(true, "R0", "2024-02-29", "10.00");
  contract("P1", "T2", "10", "履行中", "500.00");
  const qint64 march = instalment(false, "P1", "2024-03-05", "200.00", "150.00");
  // The valid payments of P1 are 50.00 here and 20.00 in April, 70 together; counting the void
  // 30.00 or the unflagged 7.00 would show in that sum.
  paymentRecord(march, "50.00");
  paymentRecord(march, "30.00", 1);
  paymentRecord(march, "7.00", db::nullValue());  // no valid payment: the payment window leaves it out too
  paymentRecord(instalment(false, "P1", "2024-04-01", "300.00", "300.00"), "20.00");
}

// Call plans() first: the login uses department 10 and the post BOSS, which plans() grants, and
// the window loads its department tree on opening. Registration must come before StatisticsOpen is
// called.
FrmPlanStatistics* openWindow() {
  TestLogin::as(QStringLiteral("E1"), QStringLiteral("10"), QStringLiteral("BOSS"), QStringLiteral("总部"));
  registerStatisticsWindows();
  Openers::StatisticsOpen(QStringLiteral("合同收付款统计"));
  auto* w = Forms::find<FrmPlanStatistics>();
  if (!w) qFatal("the statistics window did not open");
  return w;
}

void conditions(FrmPlanStatistics* w, const QStringList& depts, const QDate& from, const QDate& to) {
  // Command5 toggles the panel, so it is pressed only while the panel is hidden; the tree has to
  // be visible to be clicked.
  if (!w->Picture2->isVisible()) QTest::mouseClick(w->Command5, Qt::LeftButton);
  // Clearing first makes depts the complete selection, whatever an earlier call left ticked. An
  // empty list leaves no department chosen.
  setAllTicks(w->TreeView1, false);
  // Node keys are the department code behind a "$", so "10" is found as "$10".
  for (const QString& d : depts) tickNode(w->TreeView1, QStringLiteral("$") + d);
  w->DTPicker1->setDate(from);
  w->DTPicker2->setDate(to);
}

void runTab(FrmPlanStatistics* w, int tab) {
  w->SSTab1->setCurrentIndex(tab);
  // A receipt run closes the panel and a payment run leaves it open, so the state is checked
  // before each run. Ticks and dates stay as the last conditions() set them.
  if (!w->Picture2->isVisible()) QTest::mouseClick(w->Command5, Qt::LeftButton);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
}

// Both ends belong to the period: R1 has instalments on exactly these two days.
const QDate kFrom(2024, 3, 1), kTo(2024, 3, 31);

}  // namespace

class PlanStatisticsTest : public QObject {
  Q_OBJECT

 private slots:
  // amounts as the engines hand them over, written as the exact type writes "0.##"
  void amountsWrittenPlain_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two decimals") << QVariant(QStringLiteral("1200.50")) << "1200.5";
    QTest::newRow("whole") << QVariant(QStringLiteral("1000.00")) << "1000";
    QTest::newRow("no point") << QVariant(QStringLiteral("7")) << "7";
    QTest::newRow("one decimal, SQLite") << QVariant(QStringLiteral("1000.0")) << "1000";
    QTest::newRow("negative") << QVariant(QStringLiteral("-3.50")) << "-3.5";
    QTest::newRow("cents") << QVariant(QStringLiteral("0.05")) << "0.05";
    // The sign goes when nothing but zero is left, so no "-0" reaches a grid.
    QTest::newRow("negative zero") << QVariant(QStringLiteral("-0.00")) << "0";
    QTest::newRow("leading zeros") << QVariant(QStringLiteral("007.50")) << "7.5";
    // A half is rounded away from zero on the decimal text. As a double 1.005 lies slightly below
    // the half and would round to 1.
    QTest::newRow("rounded") << QVariant(QStringLiteral("1.005")) << "1.01";
    QTest::newRow("rounded negative") << QVariant(QStringLiteral("-2.675")) << "-2.68";
    QTest::newRow("a double") << QVariant(2.5) << "2.5";
  }
  void amountsWrittenPlain() {
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QCOMPARE(stats::plainNumber(stored), shown);
  }

  // a column's shown texts: each stored value's own, made once per distinct value (All) or per
  // run of equal values (Last)
  void sharedColumnTexts_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("made");
    // The distinct values are 甲, 乙, the empty text and 丙, so All makes 4. The runs are 甲甲, 乙, 甲,
    // empty, 乙乙 and 丙, so Last makes 6.
    const QStringList values{"甲", "甲", "乙", "甲", "", "乙", "乙", "丙"};
    QTest::newRow("all") << true << values << 4;
    QTest::newRow("last") << false << values << 6;
    // enough values for the table to grow between their first and second sight
    QStringList many;
    // 7919 leaves 119 modulo 300, which shares no factor with 300, so each round meets all 300
    // names once in mixed order. No two neighbours are equal, so Last makes all 600 anew.
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 300; ++i) many << QStringLiteral("对方单位%1").arg(i * 7919 % 300);
    QTest::newRow("many, all") << true << many << 300;
    QTest::newRow("many, last") << false << many << 600;
  }
  void sharedColumnTexts() {
    QFETCH(bool, all);
    QFETCH(QStringList, stored);
    QFETCH(int, made);
    stats::ColumnTexts texts(all ? stats::ColumnTexts::Keep::All : stats::ColumnTexts::Keep::Last);
    int n = 0;
    const auto make = [&](QByteArrayView v) {
      // Counts the texts really made; a value answered from the store does not come through here.
      ++n;
      return QStringLiteral("<%1>").arg(QString::fromUtf8(v));
    };
    QStringList shown;
    for (const QString& s : stored) {
      // This buffer lasts for one pass, so a value recognised later cannot depend on the bytes
      // viewed here.
      const QByteArray utf8 = s.toUtf8();
      shown << texts.get(utf8, make);
    }
    QStringList expected;
    for (const QString& s : stored) expected << QStringLiteral("<%1>").arg(s);
    // Both checks are needed: a wrong hit in the store shows in the texts, a needless second
    // making shows only in the count.
    QCOMPARE(shown, expected);
    QCOMPARE(n, made);
  }

  // Qt Test calls this before each test function and again for each data row, so no row sees what
  // another has written.
  void init() { QVERIFY(TestDb::fresh()); }
  void cleanup() { Forms::closeAll(); }

  void designedState() {
    plans();
    FrmPlanStatistics* w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("合同汇总统计"));
    QCOMPARE(w->SSTab1->tabText(0), QStringLiteral("  合同收款统计  "));
    QCOMPARE(w->SSTab1->tabText(1), QStringLiteral("  合同付款统计  "));
    QCOMPARE(w->Label5->text(), QStringLiteral(" 统计条件"));
    QVERIFY(!w->Picture2->isVisible());
    QVERIFY(w->treeBuilt());
    QVERIFY(w->isMaximized());
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    QCOMPARE(w->DTPicker2->date(), QDate::currentDate());
    // Before a run the grid holds one blank row; twelve empty cells give eleven bars.
    QCOMPARE(fx::rows(w->MSFlexGrid1), QStringList{"|||||||||||"});
    QCOMPARE(w->MSFlexGrid1->TextMatrix(0, PlanStatCol::余额), QStringLiteral("应收余额"));
    // Both grids share the column numbers of PlanStatCol, but the headings differ by side:
    // received on one tab, paid on the other.
    QCOMPARE(w->MSFlexGrid2->TextMatrix(0, PlanStatCol::已收付金额), QStringLiteral("已付金额"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(0, PlanStatCol::计划日期), QStringLiteral("计划付款日期"));
  }

  void receipts() {
    plans();
    FrmPlanStatistics* w = openWindow();
    w->show();
    conditions(w, {"10", "1001"}, kFrom, kTo);
    // Nothing is scripted, as a good run is expected to show no message box.
    ScriptedPrompt prompt;
    runTab(w, 0);
    VERIFY_PROMPTS(prompt);
    // The start and end dates of R1, used in its three rows. Its received sum of 165.5 includes
    // the May receipts, though May lies outside the period, while each balance is that
    // instalment's own: 100 less 40 leaves 60.
    const QString y1 = shortDate(2024, 1, 1), y2 = shortDate(2024, 12, 31);
    QCOMPARE(
        fx::rows(w->MSFlexGrid1),
        (QStringList{
            QString("1|R1|合同R1|物业服务合同|履行中|%1|%2|300|165.5|%3|100|0").arg(y1, y2, shortDate(2024, 3, 1)),
            QString("2|R1|合同R1|物业服务合同|履行中|%1|%2|300|165.5|%3|100|60").arg(y1, y2, shortDate(2024, 3, 15)),
            QString("3|R1|合同R1|物业服务合同|履行中|%1|%2|300|165.5|%3|100|100").arg(y1, y2, shortDate(2024, 3, 31)),
            QString("4|R2|合同R2|物业服务合同|履行中|||50||%1|50|50").arg(shortDate(2024, 3, 10)),
            QString("5|R3|合同R3|租赁合同|履行中|||10||%1|10|10").arg(shortDate(2024, 3, 20))}));
    // a contract's rows show merged in columns 1 to 8, never in 0 or 9 to 11
    for (int c = PlanStatCol::合同编号; c <= PlanStatCol::已收付金额; ++c)
      QCOMPARE(w->MSFlexGrid1->MergedRange(2, c), std::make_pair(1, 3));
    // The pair is the first and last row of the merged block, so (2, 2) is a cell on its own. The
    // amounts in rows 1 to 3 are all 100, so equal text alone must not merge them here.
    QCOMPARE(w->MSFlexGrid1->MergedRange(2, PlanStatCol::计划金额), std::make_pair(2, 2));
    QCOMPARE(w->MSFlexGrid1->MergedRange(4, PlanStatCol::合同类型),
             std::make_pair(4, 4));      // beside R1, whose number differs
    QVERIFY(!w->Picture2->isVisible());  // a receipt run closes the panel
    QCOMPARE(WaitCursor::depth(), 0);
    // Two rows are the header and the blank row from before any run.
    QCOMPARE(w->MSFlexGrid2->Rows(), 2);  // the other tab untouched
  }

  void periodsAndTicks_data() {
    QTest::addColumn<QStringList>("depts");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("listed");  // 合同编号 and plan date of each row
    const QString m1 = shortDate(2024, 3, 1), m31 = shortDate(2024, 3, 31);
    // Ticking 10 does not bring in 1001 below it: R2 is missing from this list.
    QTest::newRow("the parent alone") << QStringList{"10"} << kFrom << kTo
                                      << QStringList{"R1 " + m1, "R1 " + shortDate(2024, 3, 15), "R1 " + m31,
                                                     "R3 " + shortDate(2024, 3, 20)};
    QTest::newRow("the child alone") << QStringList{"1001"} << kFrom << kTo
                                     << QStringList{"R2 " + shortDate(2024, 3, 10)};
    // Start and end on the same day make a valid period of one day.
    QTest::newRow("first day") << QStringList{"10"} << kFrom << kFrom << QStringList{"R1 " + m1};
    QTest::newRow("last day") << QStringList{"10"} << kTo << kTo << QStringList{"R1 " + m31};
    // A run that finds nothing leaves no row below the header, not even the blank one shown at the
    // start.
    QTest::newRow("a department without contracts") << QStringList{"2"} << kFrom << kTo << QStringList{};
  }
  void periodsAndTicks() {
    QFETCH(QStringList, depts);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, listed);
    plans();
    FrmPlanStatistics* w = openWindow();
    w->show();
    conditions(w, depts, from, to);
    runTab(w, 0);
    QStringList got;
    for (int r = 1; r < w->MSFlexGrid1->Rows(); ++r)
      got << w->MSFlexGrid1->TextMatrix(r, PlanStatCol::合同编号) + " " +
                 w->MSFlexGrid1->TextMatrix(r, PlanStatCol::计划日期);
    // The lists are compared in order, so this also fixes the sorting: by contract number, then by
    // plan date.
    QCOMPARE(got, listed);
  }

  void payments() {
    plans();
    FrmPlanStatistics* w = openWindow();
    w->show();
    conditions(w, {"10", "1001"}, kFrom, kTo);
    // The 70 paid is 50.00 from March and 20.00 from April, although the April instalment itself
    // is outside the period and gets no row.
    runTab(w, 1);
    // paid: the valid payments of every instalment, the void one and the one without a flag left
    // out; the stored balance
    QCOMPARE(fx::rows(w->MSFlexGrid2),
             QStringList{QString("1|P1|合同P1|采购合同|履行中|||500|70|%1|200|150").arg(shortDate(2024, 3, 5))});
    QVERIFY(w->Picture2->isVisible());  // a payment run leaves the panel open
    QCOMPARE(fx::rows(w->MSFlexGrid1), QStringList{"|||||||||||"});
  }

  void refusedAndFailingRuns() {
    plans();
    FrmPlanStatistics* w = openWindow();
    w->show();
    conditions(w, {"10"}, kFrom, kTo);
    runTab(w, 0);
    // The good result is kept as text, to prove after each refusal or failure that the grid was
    // not cleared or half filled.
    const QStringList shown = fx::rows(w->MSFlexGrid1);
    conditions(w, {}, kFrom, kTo);
    ScriptedPrompt prompt;
    // The expected box is scripted before the click, because the run shows it and waits for the
    // answer inside that click.
    prompt.expect(QStringLiteral("请选择部门!"));
    runTab(w, 0);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().back().title, Prompt::appTitle());
    QVERIFY(w->Picture2->isVisible());
    QCOMPARE(fx::rows(w->MSFlexGrid1), shown);
    // a period out of order is refused on either tab, the last result kept
    for (int tab : {0, 1}) {
      // The two dates are swapped, so the period starts on 31 March and ends on 1 March.
      conditions(w, {"10"}, kTo, kFrom);
      prompt.expect(QStringLiteral("统计日期的日期范围开始日期不能大于结束日期!"));
      runTab(w, tab);
      VERIFY_PROMPTS(prompt);
      QVERIFY(w->Picture2->isVisible());
      QCOMPARE(fx::rows(w->MSFlexGrid1), shown);
    }

    // Takes away a table the receipt query reads, so the run passes the checks of its input and
    // then fails in the database. init() builds a new database for the next test.
    run(QStringLiteral("DROP TABLE 合同收款记录"));
    conditions(w, {"10"}, kFrom, kTo);
    prompt.expectContaining(QStringLiteral("错误描述："));
    runTab(w, 0);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(fx::rows(w->MSFlexGrid1), shown);
    QVERIFY(w->Picture2->isVisible());
    // The wait cursor must be undone on the failing path as well as after a good run.
    QCOMPARE(WaitCursor::depth(), 0);
  }

  void exports() {
    plans();
    // Has to live through all three presses of Command2, as it receives what they hand over.
    Recorded recorded;
    FrmPlanStatistics* w = openWindow();
    w->show();
    w->DTPicker1->setDate(QDate(2024, 2, 1));
    w->DTPicker2->setDate(QDate(2024, 2, 29));
    QTest::mouseClick(w->Command2, Qt::LeftButton);  // before any run
    conditions(w, {"10"}, kFrom, kTo);
    runTab(w, 0);
    // The receipt grid is not run again, so it keeps its March rows while the subtitle already
    // ends on 30 April.
    w->DTPicker2->setDate(QDate(2024, 4, 30));  // the dates at the press count
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    runTab(w, 1);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    QCOMPARE(recorded.exports.size(), size_t(3));
    const auto& empty = recorded.exports[0];
    QCOMPARE(empty.grid, w->MSFlexGrid1);
    QCOMPARE(empty.rows.size(), 2);
    QCOMPARE(empty.rows[1], QStringLiteral("|||||||||||"));
    QCOMPARE(empty.subtitle, QStringLiteral("统计日期范围：2024-02-01至2024-02-29"));
    const auto& receipt = recorded.exports[1];
    QCOMPARE(receipt.title, QStringLiteral("合同收款情况统计"));
    QCOMPARE(receipt.sheet, QStringLiteral("合同收款情况统计"));
    QCOMPARE(receipt.subtitle, QStringLiteral("统计日期范围：2024-03-01至2024-04-30"));
    // The header, three instalments of R1 and one of R3; R2 belongs to 1001, which is not ticked.
    QCOMPARE(receipt.rows.size(), 5);
    const auto& payment = recorded.exports[2];
    QCOMPARE(payment.grid, w->MSFlexGrid2);
    QCOMPARE(payment.title, QStringLiteral("合同付款情况统计"));
    QCOMPARE(payment.sheet, QStringLiteral("合同付款情况统计"));
    QCOMPARE(payment.rows.size(), 3);  // March and April, the dates the pickers show now
  }

  void panelAndExit() {
    plans();
    FrmPlanStatistics* w = openWindow();
    w->show();
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QVERIFY(w->Picture2->isVisible());
    // The panel is centred across the window; the whole-number division drops half a pixel when
    // the difference is odd.
    QCOMPARE(w->Picture2->x(), (w->width() - w->Picture2->width()) / 2);
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QVERIFY(!w->Picture2->isVisible());
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    // Command3 closes the panel without starting a run.
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QVERIFY(!w->Picture2->isVisible());
    // opening again shows the same window; 退出 unloads it
    Openers::StatisticsOpen(QStringLiteral("合同收付款统计"));
    // The same pointer means that the open window was reused and no second one made.
    QCOMPARE(Forms::find<FrmPlanStatistics>(), w);
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    // The window may go only once the event loop has run, so the check is repeated until it does.
    // From here on w must not be used.
    QTRY_VERIFY(!Forms::find<FrmPlanStatistics>());
  }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below.
PACTORA_TEST(PlanStatisticsTest)
#include "plan_statistics_test.moc"
