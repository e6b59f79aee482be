/*
 * Tests the payment list panel from stored rows to grid, totals, state words and printed page.
 * Before each test function and each data row, init() rebuilds the database with contracts C1 to
 * C4, each covering a different grouping or filtering case. The window tests attach the panels to
 * a Host, call showPaymentList and read the result back from widgets found by object name. The
 * state word is also tested directly through its function, and the printout is checked through the
 * text and word positions of a PDF.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/flex_grid.h"
#include "common/payments_openers.h"
#include "payment_list_fixture.h"
#include "payments/payment_list_panel.h"
#include "payments/payment_list_query.h"
#include "payments/register.h"
#include "platform/print_page.h"
#include "shell/login_context.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace PayFixture;

namespace {

// Makes a string variant, used to feed the state word flags such as "0" in text form.
QVariant text(const char* s) { return QString::fromUtf8(s); }

// The list's rows as "date|amount|number|state|confirmation|confirmation date".
QStringList listRows(FlexGrid* g) {
  QStringList out;
  // Data rows start at 1. Columns 0 and 7, the row number and the link, are left out here; list()
  // checks them separately.
  for (int r = 1; r < g->Rows(); ++r) {
    QStringList cells;
    for (int c = 1; c <= 6; ++c) cells << g->TextMatrix(r, c);
    out << cells.join(u'|');
  }
  return out;
}

}  // namespace

class PaymentListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerPaymentWindows(); }

  // The order matters: fresh database, then tables and shared rows, then the contracts. Running it
  // before every case lets failedFillKeepsList() drop a table without harming the tests after it.
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    LoginContext().CompanyTitle = QStringLiteral("星河物业管理有限公司");
    // No cashier return is set, so forms with these columns come out as 审批完成, or as 支付完成 once a
    // confirmation number is present.
    const QVariantHash approved{{"审批日期", QDate(2026, 2, 2)}, {"审批通过", 1}};
    // C1: one pending form paid three instalments on one day
    const qint64 p1 = instalment("C1"), p2 = instalment("C1"), p3 = instalment("C1");
    // Without the approved columns the form has no approval date, which makes its state 审批中.
    form("F1");
    record(p1, "F1", QDate(2026, 2, 1), "100.00");
    record(p2, "F1", QDate(2026, 2, 1), "200.00");
    record(p3, "F1", QDate(2026, 2, 1), "300.50");
    // C2: a form the cashier confirmed under two numbers, one more with a number nobody knows
    const qint64 q1 = instalment("C2");
    form("F2", approved);
    // Both records share instalment, form and date; only the confirmation number differs, and that
    // alone must keep them in two rows.
    record(q1, "F2", QDate(2026, 2, 5), "100.00", "ZF1");
    record(q1, "F2", QDate(2026, 2, 5), "50.00", "ZF2");
    form("F3", approved);
    // The number holds a line break and has no row in the confirmation table. The list must show
    // it as ZF3 with an empty date.
    record(q1, "F3", QDate(2026, 2, 6), "25.00", "ZF\r\n3");
    TestDb::run("INSERT INTO 报销支付确认单 (报销支付单编号, 支付日期) VALUES ('ZF1', ?), ('ZF2', ?)",
                {day(QDate(2026, 2, 7)), day(QDate(2026, 2, 8))});
    // C3: an approved form with a valid and a void record
    const qint64 v1 = instalment("C3");
    form("F4", approved);
    record(v1, "F4", QDate(2026, 2, 9), "100.00");
    // An empty confirmation number has to be passed to reach the void flag. This 40.00 shows only
    // with Check1 set, raising the total from 100.00 to 140.00.
    record(v1, "F4", QDate(2026, 2, 9), "40.00", QVariant(), 1);
    // C4: a record whose form does not exist; a merged supplement's instalment paid by a form
    const qint64 w1 = instalment("C4"), s1 = instalment("C4-S");
    record(w1, "NOFORM", QDate(2026, 2, 10), "70.00");
    form("F5", approved);
    // This instalment belongs to C4-S, so its 80.00 must not appear under C4.
    record(s1, "F5", QDate(2026, 2, 10), "80.00");
  }

  // The second total sums the rows that carry a confirmation number, whether or not a date is
  // known for it: for C2 that is 100 + 50 + 25 = 175.00, including ZF3. C1 has no number, so its
  // 600.50 leaves the confirmed sum at 0.00.
  void list_data() {
    QTest::addColumn<QString>("contract");
    QTest::addColumn<bool>("withVoid");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("totals");
    QTest::newRow("three instalments, one date: one summed row")
        << "C1" << false << QStringList{"2026/2/1|600.50|F1|审批中||"} << "合计支付： 600.50  确认支付： 0.00";
    QTest::newRow("two confirmation numbers: two rows; an unknown one without date, line break removed")
        << "C2" << false
        << QStringList{"2026/2/5|100.00|F2|支付完成|ZF1|2026/2/7", "2026/2/5|50.00|F2|支付完成|ZF2|2026/2/8",
                       "2026/2/6|25.00|F3|支付完成|ZF3|"}
        << "合计支付： 175.00  确认支付： 175.00";
    QTest::newRow("void records left out")
        << "C3" << false << QStringList{"2026/2/9|100.00|F4|审批完成||"} << "合计支付： 100.00  确认支付： 0.00";
    QTest::newRow("Check1: the void record a row of its own, in the totals")
        << "C3" << true << QStringList{"2026/2/9|100.00|F4|审批完成||", "2026/2/9|40.00|F4|审批完成||"}
        << "合计支付： 140.00  确认支付： 0.00";
    QTest::newRow("no form, a supplement's instalment: nothing listed")
        << "C4" << true << QStringList{} << "合计支付： 0.00  确认支付： 0.00";
    QTest::newRow("no payments") << "C9" << false << QStringList{} << "合计支付： 0.00  确认支付： 0.00";
  }

  void list() {
    QFETCH(QString, contract);
    QFETCH(bool, withVoid);
    QFETCH(QStringList, rows);
    QFETCH(QString, totals);
    ScriptedPrompt prompt;
    Host host;
    host.Text3_0->setText(contract);
    host.Text3_1->setText("保洁合同");
    const Openers::PaymentPanelsActions actions = Openers::PaymentPanelsAttach(
        {host.window, host.Picture1, host.Picture2, host.Picture7, host.Text3_0, host.Text3_1});
    QVERIFY(actions.showPaymentList);
    auto* grid = host.Picture1->findChild<FlexGrid*>("MSFlexGrid2");
    auto* check = host.Picture1->findChild<QCheckBox*>("Check1");
    QVERIFY(grid && check);
    // a row left from an earlier fill must go
    grid->setDataRows({{"x", "old"}});
    // Set before the list is opened, so that the rows compared below reflect this state.
    check->setChecked(withVoid);
    actions.showPaymentList();
    QCOMPARE(listRows(grid), rows);
    QCOMPARE(host.Picture1->findChild<QLabel*>("Label1_15")->text(), totals);
    QCOMPARE(host.Picture1->findChild<QLabel*>("Label1_26")->text(), contract + " 保洁合同");
    // Host starts with the panel hidden, so this proves that the call opened it.
    QVERIFY(host.Picture1->isVisible());
    // For C4 and C9 the loop has nothing to visit; the comparison with an empty row list covers
    // them.
    for (int r = 1; r < grid->Rows(); ++r) {
      QCOMPARE(grid->TextMatrix(r, 0), QString::number(r));
      QCOMPARE(grid->TextMatrix(r, 7), QString("点击查看"));
      QCOMPARE(grid->CellForeColor(r, 7), QColor(0, 0, 255));
    }
    VERIFY_PROMPTS(prompt);
  }

  // The rows pin the precedence. A missing approval date beats everything, then an approval that
  // is null or 0, then a return, and last the confirmation number decides between 支付完成 and 审批完成. A
  // return counts only with both the flag set and a date.
  void stateWord_data() {
    QTest::addColumn<QVariant>("approvalDate");
    QTest::addColumn<QVariant>("approved");
    QTest::addColumn<QVariant>("returned");
    QTest::addColumn<QVariant>("returnDate");
    QTest::addColumn<QVariant>("confirm");
    QTest::addColumn<QString>("word");
    // An invalid variant plays the part of a null column.
    const QVariant none, date = QDate(2026, 2, 2);
    QTest::newRow("no approval date") << none << QVariant(1) << QVariant(1) << date << text("Z") << "审批中";
    QTest::newRow("approved Null after a date") << date << none << none << none << none << "审批未通过";
    QTest::newRow("approved 0") << date << QVariant(0) << none << none << text("Z") << "审批未通过";
    QTest::newRow("returned with a date") << date << QVariant(1) << QVariant(1) << date << text("Z") << "出纳退回";
    QTest::newRow("returned without a date, unconfirmed")
        << date << QVariant(1) << QVariant(1) << none << none << "审批完成";
    QTest::newRow("returned without a date, confirmed")
        << date << QVariant(1) << QVariant(1) << none << text("Z") << "支付完成";
    QTest::newRow("return Null, a date") << date << QVariant(1) << none << date << none << "审批完成";
    // Flags may arrive as text: "1" must count as approved and "0" as not returned, although a
    // return date is present.
    QTest::newRow("return 0 as text, confirmed") << date << text("1") << text("0") << date << text("Z") << "支付完成";
  }

  void stateWord() {
    QFETCH(QVariant, approvalDate);
    QFETCH(QVariant, approved);
    QFETCH(QVariant, returned);
    QFETCH(QVariant, returnDate);
    QFETCH(QVariant, confirm);
    QFETCH(QString, word);
    QCOMPARE(PaymentList::stateWord({approvalDate, approved, returned, returnDate, confirm}), word);
  }

  // A failing fill shows the error box and keeps what the list showed.
  void failedFillKeepsList() {
    ScriptedPrompt prompt;
    Host host;
    host.Text3_0->setText("C1");
    const auto actions = Openers::PaymentPanelsAttach(
        {host.window, host.Picture1, host.Picture2, host.Picture7, host.Text3_0, host.Text3_1});
    actions.showPaymentList();
    auto* grid = host.Picture1->findChild<FlexGrid*>("MSFlexGrid2");
    // One header row plus the single summed row of C1.
    QCOMPARE(grid->Rows(), 2);
    // Hidden again so that the final visibility check can tell whether the failed call opened the
    // panel.
    host.Picture1->hide();
    // Dropped only after the first fill succeeded, so there is a list to keep and the second fill
    // fails.
    TestDb::run("DROP TABLE 报销支付确认单");
    // The box appears during the next call, so it has to be announced beforehand.
    prompt.expectContaining("错误描述：");
    actions.showPaymentList();
    QCOMPARE(listRows(grid), QStringList{"2026/2/1|600.50|F1|审批中||"});
    QCOMPARE(host.Picture1->findChild<QLabel*>("Label1_15")->text(), QString("合计支付： 600.50  确认支付： 0.00"));
    QVERIFY(!host.Picture1->isVisible());
    VERIFY_PROMPTS(prompt);
  }

  void printout() {
    ScriptedPrompt prompt;
    Host host;
    host.Text3_0->setText("C2");
    const auto actions = Openers::PaymentPanelsAttach(
        {host.window, host.Picture1, host.Picture2, host.Picture7, host.Text3_0, host.Text3_1});
    actions.showPaymentList();
    // The panel is found by object name as a plain QWidget, so the cast relies on that name
    // belonging to a PaymentListPanel.
    auto* panel = static_cast<PaymentListPanel*>(host.Picture1->findChild<QWidget*>("PaymentListPanel"));
    QVERIFY(panel);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    // Target and date must be replaced before the click. The fixed day is what makes the heading
    // read 截至日期2026/3/9.
    panel->printTarget = [pdf] { return PrintPage::toPdf(pdf); };
    panel->today = [] { return QDate(2026, 3, 9); };
    QTest::mouseClick(host.Picture1->findChild<QPushButton*>("Command7"), Qt::LeftButton);
    const QStringList pages = pdfPages(pdf);
    // pdfPages() returns an empty list on failure, so this check also guards the access to
    // pages[0].
    QCOMPARE(pages.size(), 1);
    const QString page = pages[0];
    for (const char* part :
         {"星河物业管理有限公司", "合同付款清单", "合同编号C2 截至日期2026/3/9", "付款日期", "报销单编号", "审批情况",
          "支付确认单编号", "查看", "ZF1", "点击查看", "审核", "制单", "第1页 共1页"})
      QVERIFY2(page.contains(QString::fromUtf8(part)), part);
    // each 点击查看 stays inside its column, whose header sits at its centre (20 twips a point)
    FlexGrid* grid = host.Picture1->findChild<FlexGrid*>("MSFlexGrid2");
    // Half the width in points is the width divided by 2 and by 20: 1200 twips would give 30
    // points either side of the centre.
    const double half = grid->ColWidth(7) / 40.0;
    // Stays negative if the header word is not found, which the check after the loop catches.
    double centre = -1;
    int links = 0;
    // The comparison is with the whole word, so the 点击查看 links do not match. The centre must be
    // known before the second pass can measure them.
    for (const Word& w : pdfWords(pdf))
      if (w.text == "查看") centre = (w.xMin + w.xMax) / 2;
    QVERIFY(centre > 0);
    for (const Word& w : pdfWords(pdf)) {
      if (w.text != "点击查看") continue;
      ++links;
      QVERIFY2(w.xMin >= centre - half && w.xMax <= centre + half,
               qPrintable(QString("%1..%2 in %3..%4").arg(w.xMin).arg(w.xMax).arg(centre - half).arg(centre + half)));
    }
    // One link for each data row, three for C2; without the count, a page with no links would pass
    // the loop.
    QCOMPARE(links, grid->Rows() - 1);
    VERIFY_PROMPTS(prompt);
  }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc file has to be included here, after the
// class definition.
PACTORA_TEST(PaymentListTest)
#include "payment_list_test.moc"
