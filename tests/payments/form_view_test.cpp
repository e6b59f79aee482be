/*
 * Opens payment forms from a contract's payment list and checks what the form panel, its lines and
 * totals and the approval list show. init stores form F-A with three lines and three approval
 * steps and form F-B with neither, and records both for contract C1, so they stand in rows 1 and
 * 2. A test builds a View, which attaches the panels to a host window and shows the list, and then
 * clicks a row. rowHeight checks the height calculation alone, with no window.
 */
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "common/flex_grid.h"
#include "common/payments_openers.h"
#include "payment_list_fixture.h"
#include "payments/form_view_query.h"
#include "payments/register.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

using namespace PayFixture;

namespace {

// Skips row 0, the header, so a grid without data gives an empty list. `to` is included, and an
// empty cell leaves two bars side by side, as in "2|科目已删|9999||50.00".
QStringList gridRows(FlexGrid* g, int from, int to) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r) {
    QStringList cells;
    for (int c = from; c <= to; ++c) cells << g->TextMatrix(r, c);
    out << cells.join(u'|');
  }
  return out;
}

using TestWindows::clickCell;

void clickLink(QWidget* root, const QString& name) {
  auto* l = root->findChild<QLabel*>(name);
  QVERIFY2(l, qPrintable(name));
  QTest::mouseClick(l, Qt::LeftButton);
}

struct View {
  Host host;
  Openers::PaymentPanelsActions actions;
  View(const QString& contract) {
    // Set before the panels are attached and the list is shown: this box is the only way the
    // contract number reaches them.
    host.Text3_0->setText(contract);
    actions = Openers::PaymentPanelsAttach(
        {host.window, host.Picture1, host.Picture2, host.Picture7, host.Text3_0, host.Text3_1});
    actions.showPaymentList();
  }
  FlexGrid* list() { return host.Picture1->findChild<FlexGrid*>("MSFlexGrid2"); }
  FlexGrid* lines() { return host.Picture2->findChild<FlexGrid*>("MSFlexGrid5"); }
  FlexGrid* approvals() { return host.Picture7->findChild<FlexGrid*>("MSFlexGrid3"); }
  QString box(int i) { return host.Picture2->findChild<QLineEdit*>(QString("Text11_%1").arg(i))->text(); }
  QString label(const QString& name) { return host.Picture2->findChild<QLabel*>(name)->text(); }
  QLabel* link(int i) { return host.Picture2->findChild<QLabel*>(QString("Label3_%1").arg(i)); }
};

}  // namespace

class FormViewTest : public QObject {
  Q_OBJECT

  qint64 formA_ = 0, formB_ = 0;

 private slots:
  void initTestCase() { registerPaymentWindows(); }

  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    const qint64 plan = instalment("C1");
    formA_ = form("F-A", {{"报销费用类别", "保洁费"},
                          {"报销类型", "预算"},
                          {"付款方式", "现金"},
                          {"报销日期", QDate(2026, 3, 5)},
                          {"制单人", "林小红"},
                          {"审批日期", QDate(2026, 3, 8)},
                          {"审批通过", 1},
                          {"出纳退回", 1},
                          {"出纳退回日期", QDate(2026, 3, 9)},
                          {"出纳退回原因", "账号有误"}});
    line(formA_, "一月保洁费", "640101", "100.10");
    // No subject name is found for this code; formFromList expects an empty name cell, with the
    // line still listed and counted in the total.
    line(formA_, "科目已删", "9999", "50.00");
    // A null amount shows as 0.00 and adds nothing: 100.10 + 50.00 gives the total of 150.10.
    line(formA_, "金额未填", "640101", QVariant());
    // pending first step: the holder's name; a rejected step; a step of an unknown department
    // with an empty post; an opinion of three lines
    approval(formA_, 1, "0201", "211");
    // A date without 同意 makes a step rejected, marked ×. Step 1 has no date and so counts as
    // pending; step 3 has both and gets √.
    approval(formA_, 2, "0102", "102", {{"审批日期", QDate(2026, 3, 7)}, {"审批人", "刘洋代"}, {"审批意见", "不同意"}});
    approval(formA_, 3, "0999", "", {{"同意", 1}, {"审批日期", QDate(2026, 3, 8)}, {"审批意见", "一\r\n二\r\n三"}});
    formB_ = form("F-B", {{"报销费用类别", "绿化费"},
                          {"报销类型", "非预算"},
                          {"付款方式", "银行-网上银行"},
                          {"报销日期", QDate(2026, 4, 1)},
                          {"制单人", "周新"}});
    record(plan, "F-A", QDate(2026, 3, 5), "150.10");
    record(plan, "F-B", QDate(2026, 4, 1), "0.00");
  }

  void formFromList() {
    ScriptedPrompt prompt;
    View v("C1");
    QCOMPARE(v.list()->Rows(), 3);
    QVERIFY(!v.host.Picture2->isVisible());
    clickCell(v.list(), 1, 7);
    QVERIFY(v.host.Picture2->isVisible());
    QCOMPARE(v.host.Picture2->property("Tag").toString(), QString::number(formA_));
    QCOMPARE((QStringList{v.box(0), v.box(1), v.box(2), v.box(3), v.box(4), v.box(5)}),
             (QStringList{"F-A", "保洁费", "预算", "现金", "2026/3/5", "林小红"}));
    QCOMPARE(gridRows(v.lines(), 0, 4), (QStringList{"1|一月保洁费|640101|保洁费|100.10", "2|科目已删|9999||50.00",
                                                     "3|金额未填|640101|保洁费|0.00"}));
    QCOMPARE(v.label("Label1_54"), QString("￥150.10"));
    QCOMPARE(v.label("Label1_53"), QString("总计：人民币（壹佰伍拾圆壹角）"));
    QVERIFY(v.link(2)->isVisible());
    // the cashier's return reason is filled by its rule, its link enabled and never shown
    QCOMPARE(v.host.Picture2->findChild<QLineEdit*>("Text14")->text(), QString("账号有误"));
    QVERIFY(v.link(1)->isEnabled());
    QVERIFY(!v.link(1)->isVisible());
    QVERIFY(!v.host.Picture2->findChild<QWidget*>("Picture5")->isVisible());

    // approvals behind 审批情况
    clickLink(v.host.Picture2, "Label3_0");
    QVERIFY(v.host.Picture7->isVisible());
    QCOMPARE(gridRows(v.approvals(), 0, 5),
             (QStringList{"1|翠湖花园项目部 项目经理|马晓东||在审批中|", "2|财务部 财务经理|刘洋代|不同意|2026/3/7|×",
                          "3|0999 ||一\r\n二\r\n三|2026/3/8|√"}));
    QCOMPARE(v.approvals()->RowHeight(1), 690);
    const QFontMetricsF fm(v.approvals()->parentWidget()->font());
    // Three lines of text in the font of the grid's parent, but not less than 690. It is computed
    // here because the font's height can differ between machines.
    QCOMPARE(v.approvals()->RowHeight(3), std::max(690, int(std::lround(3 * fm.height() * 15))));
    clickLink(v.host.Picture7, "Label3_5");
    QVERIFY(!v.host.Picture7->isVisible());
    VERIFY_PROMPTS(prompt);
  }

  // A second form after 关闭 replaces every box, both lists and both totals.
  void secondForm() {
    ScriptedPrompt prompt;
    View v("C1");
    clickCell(v.list(), 1, 7);
    clickLink(v.host.Picture2, "Label3_3");
    QVERIFY(!v.host.Picture2->isVisible());
    clickCell(v.list(), 2, 2, true);
    QVERIFY(v.host.Picture2->isVisible());
    QCOMPARE(v.host.Picture2->property("Tag").toString(), QString::number(formB_));
    QCOMPARE((QStringList{v.box(0), v.box(1), v.box(2), v.box(3), v.box(4), v.box(5)}),
             (QStringList{"F-B", "绿化费", "非预算", "银行-网上银行", "2026/4/1", "周新"}));
    // 1 is the header row alone: F-B has no lines and no approvals, so F-A's rows must be gone. A
    // total of zero leaves the brackets of the amount in words empty.
    QCOMPARE(v.lines()->Rows(), 1);
    QCOMPARE(v.approvals()->Rows(), 1);
    QCOMPARE(v.label("Label1_54"), QString("￥0.00"));
    QCOMPARE(v.label("Label1_53"), QString("总计：人民币（）"));
    QVERIFY(!v.link(1)->isEnabled());
    VERIFY_PROMPTS(prompt);
  }

  // An unknown number clears the tag and hides 凭证打印; nothing is shown.
  void unknownNumber() {
    ScriptedPrompt prompt;
    View v("C1");
    clickCell(v.list(), 1, 7);
    clickLink(v.host.Picture2, "Label3_3");
    // Renamed after the list was read, so the click on row 2 looks for a number that no longer
    // exists.
    TestDb::run("UPDATE 报销单表 SET 报销单编号 = 'gone' WHERE 报销单ID = ?", {formB_});
    clickCell(v.list(), 2, 7);
    QVERIFY(!v.host.Picture2->isVisible());
    QCOMPARE(v.host.Picture2->property("Tag").toString(), QString());
    // isHidden() reads the link's own state. isVisible() would be false in either case, since the
    // panel around it is hidden.
    QVERIFY(v.link(2)->isHidden());
    QCOMPARE(v.box(0), QString("F-A"));
    VERIFY_PROMPTS(prompt);
  }

  // 凭证打印 opens the voucher window for the form shown.
  void voucherLink() {
    ScriptedPrompt prompt;
    const auto saved = Openers::VoucherPrintOpen;
    std::vector<Openers::VoucherPrintRequest> calls;
    Openers::VoucherPrintOpen = [&](const Openers::VoucherPrintRequest& r) { calls.push_back(r); };
    View v("C1");
    clickCell(v.list(), 2, 7);
    clickLink(v.host.Picture2, "Label3_2");
    // Restored before the checks, because a failing QCOMPARE returns at once and the replaced
    // opener refers to the local `calls`.
    Openers::VoucherPrintOpen = saved;
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].mode, QString("报销单"));
    QCOMPARE(calls[0].paymentKind, QString());
    QCOMPARE(calls[0].formIds, QStringList{QString::number(formB_)});
    QCOMPARE(calls[0].parent, v.host.window);
    VERIFY_PROMPTS(prompt);
  }

  // A failing approval read shows the error box; the list stays hidden.
  void approvalsError() {
    ScriptedPrompt prompt;
    View v("C1");
    // Dropped after the list is shown, so the list loads normally and the click is what meets the
    // error.
    TestDb::run("DROP TABLE 报销单审批");
    prompt.expectContaining("错误描述：");
    clickCell(v.list(), 1, 7);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().at(0).title, QString("提示"));
    QVERIFY(v.approvals()->isHidden());
  }

  void rowHeight_data() {
    QTest::addColumn<QString>("opinion");
    QTest::addColumn<double>("lineHeight");
    QTest::addColumn<int>("height");
    // measure: 100 twips a character; column 1000 twips
    QTest::newRow("empty") << "" << 300.0 << 690;
    QTest::newRow("three lines that fit") << "一\r\n二\r\n三" << 300.0 << 900;
    QTest::newRow("three lines below the row") << "一\r\n二\r\n三" << 200.0 << 690;
    // 20 characters of 100 twips are 2000. The usable width is 1000 - 90 = 910, so 2000 / 910 =
    // 2.2 counts as 3 lines, and 3 * 300 = 900.
    QTest::newRow("a double-width line counts three") << QString(20, u'字') << 300.0 << 900;
    // 1000 twips fit the full column but not 910, so two lines: 2 * 700 = 1400.
    QTest::newRow("a line that fits only without the 90") << QString(10, u'字') << 700.0 << 1400;
    // 3 * 230.4 = 691.2, which becomes 691 and is just above the least height of 690.
    QTest::newRow("rounded to the twip") << "一\r\n二\r\n三" << 230.4 << 691;
  }
  void rowHeight() {
    QFETCH(QString, opinion);
    QFETCH(double, lineHeight);
    QFETCH(int, height);
    // The measure is passed in, so the result does not depend on a font.
    QCOMPARE(
        FormView::approvalRowHeight(opinion, 1000, 690, lineHeight, [](const QString& s) { return s.size() * 100.0; }),
        height);
  }
};

PACTORA_TEST(FormViewTest)
#include "form_view_test.moc"
