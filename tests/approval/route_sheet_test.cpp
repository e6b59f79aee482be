/*
 * Checks the parts from which a contract's approval route and its countersign sheet are put
 * together. For the route, the type's flags, the head post of the department and the type's steps
 * are read and joined into one numbered list. For the sheet, templates are read, placeholders are
 * filled with escaped contract data, and the plan's marked table row is repeated for each
 * instalment. The document number is put in by a separate call, since filling the sheet leaves its
 * placeholder standing. Lookups that match nothing still return a value, such as an empty string
 * or list.
 */
#include <QTest>

#include "approval/countersign_sheet.h"
#include "approval/route_steps.h"
#include "approval_fixture.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace ApprovalFixture;

namespace {

// "order:dept:post:decision" per step, blank-separated.
QList<TemplateStep> templateSteps(const QString& text) {
  // 1:D3:P31:0 becomes department D3, post P31, decision 0 and order 1; the order stands first in
  // the text but last in the struct. Each step needs all four parts. An empty text gives an empty
  // list, because empty parts are skipped.
  QList<TemplateStep> out;
  for (const QString& s : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList p = s.split(QLatin1Char(':'));
    out << TemplateStep{p[1], p[2], qint16(p[3].toInt()), p[0].toInt()};
  }
  return out;
}

// Writes a route in the same notation that templateSteps() reads, so input and expected result can
// be compared by eye in the data table.
QString routeText(const QList<ContractRouteStep>& route) {
  QStringList out;
  for (const ContractRouteStep& s : route)
    out << QStringLiteral("%1:%2:%3:%4").arg(s.顺序).arg(s.部门, s.岗位).arg(s.决策权);
  return out.join(QLatin1Char(' '));
}

// The part from the row marked id=计划 up to the closing TBODY and TABLE is repeated for each
// instalment. Heading, column titles and tail stand outside it and appear once.
const QString kPlan = QStringLiteral(
    "<H3>《收付款计划》</H3><TABLE><TBODY><TR><TD>日期</TD><TD>金额</TD></TR>"
    "<TR id=计划><TD>《日期》</TD><TD>《金额》</TD><TD>《条件》</TD></TR></TBODY></TABLE><P>尾</P>");

}  // namespace

class RouteSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    types();
  }

  // --- route assembly ---------------------------------------------------------------------

  void assembly_data() {
    QTest::addColumn<bool>("head");
    QTest::addColumn<QString>("headPost");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");
    // A head takes number 1 and moves the type's steps on by one, so 1 and 2 become 2 and 3. The
    // flag decides this and not the post: with the flag set and no post found, the steps still
    // start at 2, and without the flag a given post is ignored.
    const QString two = "1:D3:P31:0 2:D1:P11:1";
    QTest::newRow("head found, steps") << true << "P21" << two << "1:D2:P21:1 2:D3:P31:0 3:D1:P11:1";
    QTest::newRow("head found, no steps") << true << "P21"
                                          << ""
                                          << "1:D2:P21:1";
    // the user went on without a head: the type's steps keep their place after it
    QTest::newRow("head missing, steps") << true << "" << two << "2:D3:P31:0 3:D1:P11:1";
    QTest::newRow("head missing, no steps") << true << ""
                                            << ""
                                            << "";
    QTest::newRow("no head, steps") << false << "" << two << two;
    QTest::newRow("no head, no steps") << false << ""
                                       << ""
                                       << "";
    QTest::newRow("no head flag ignores a head post") << false << "P21" << two << two;
  }
  void assembly() {
    QFETCH(bool, head);
    QFETCH(QString, headPost);
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    QCOMPARE(routeText(组装路径(head, "D2", headPost, templateSteps(steps))), expected);
  }

  void typeLookups() {
    // There are two levels to the answer. An unknown type such as X9 still gives a value whose
    // found is false, so it has to be checked before the flags mean anything.
    const std::optional<TypeRouteFlags> t1 = readTypeRouteFlags("T1");
    QVERIFY(t1 && t1->found);
    QVERIFY(!t1->单级流转);
    QVERIFY(t1->部门主管审批);
    const std::optional<TypeRouteFlags> t4 = readTypeRouteFlags("T4");  // Null 单级流转
    QVERIFY(t4 && t4->found && !t4->单级流转 && t4->部门主管审批);
    const std::optional<TypeRouteFlags> none = readTypeRouteFlags("X9");
    QVERIFY(none && !none->found);

    QCOMPARE(部门主管岗位("D2").value_or("?"), QString("P21"));
    QCOMPARE(部门主管岗位("D3").value_or("?"), QString("P31"));  // vacant, still the head post
    QCOMPARE(部门主管岗位("D4").value_or("?"), QString(""));
    // an ended head post does not count; of two the first by code
    run("UPDATE 岗位信息new SET 终止日期 = ? WHERE 岗位代号 = 'P21'", {date(QDate(2023, 1, 1))});
    QCOMPARE(部门主管岗位("D2").value_or("?"), QString(""));
    // P22 and P20 are now both current head posts of D2. P20 wins by its code although it was
    // entered last.
    run("UPDATE 岗位信息new SET 部门主管 = 1 WHERE 岗位代号 = 'P22'");
    run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 部门主管) VALUES ('P20', '副经理', 'D2', 1)");
    QCOMPARE(部门主管岗位("D2").value_or("?"), QString("P20"));

    // steps by 环节序号, whatever order they were entered in; an empty decision right is 0
    run("INSERT INTO 合同类型流转路径设置 (合同类型编号, 环节序号, 部门编号, 岗位编号, 决策权) VALUES "
        "('T2', 0, 'D4', 'P41', 1)");
    // The step with number 0 was inserted after the fixture's own step of T2 and still comes
    // first.
    const std::optional<QList<TemplateStep>> t2 = 类型流转路径("T2");
    QVERIFY(t2);
    QCOMPARE(t2->size(), 2);
    QCOMPARE((*t2)[0].岗位, QString("P41"));
    QCOMPARE((*t2)[1].岗位, QString("P22"));
    QCOMPARE((*t2)[1].决策权, qint16(0));
    QCOMPARE((*t2)[0].决策权, qint16(1));
  }

  // --- templates ---------------------------------------------------------------------------

  void templatesAnswer_data() {
    QTest::addColumn<QVariant>("sheet");  // invalid: no row
    QTest::addColumn<QVariant>("plan");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("planAfter");
    // Two kinds of absence are kept apart: an invalid value means that no row is inserted, a typed
    // null means a row whose Value is Null. For the sheet both lead to the answer false, as does
    // an empty text. A missing plan does not, and merely leaves the plan empty.
    const QVariant none, null = QVariant(QMetaType::fromType<QString>());
    QTest::newRow("no sheet row") << none << QVariant("计划") << false << "";
    QTest::newRow("empty sheet") << QVariant("") << QVariant("计划") << false << "";
    QTest::newRow("Null sheet") << null << QVariant("计划") << false << "";
    QTest::newRow("sheet, no plan row") << QVariant("<P>会签单</P>") << none << true << "";
    QTest::newRow("sheet, Null plan") << QVariant("<P>会签单</P>") << null << true << "";
    QTest::newRow("both") << QVariant("<P>会签单</P>") << QVariant("计划") << true << "计划";
  }
  void templatesAnswer() {
    QFETCH(QVariant, sheet);
    QFETCH(QVariant, plan);
    QFETCH(bool, answer);
    QFETCH(QString, planAfter);
    if (sheet.isValid()) run("INSERT INTO SystemSetup (Code, Value) VALUES ('合同会签单模板', ?)", {sheet});
    if (plan.isValid()) run("INSERT INTO SystemSetup (Code, Value) VALUES ('合同收付款计划模板', ?)", {plan});
    QString s, p;
    // The answer is compared as a filled optional, so a read that failed could not pass for false.
    // When the answer is false the plan comes back empty even if its row exists.
    QCOMPARE(CountersignSheet::在行政办公审批(s, p), std::optional<bool>(answer));
    if (answer) QCOMPARE(s, sheet.toString());
    QCOMPARE(p, planAfter);
  }

  void sheetPlaceholders_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("qualified");
    QTest::addColumn<QString>("expected");
    // Values are escaped on their way in, so &, <, > and both kinds of quotes in a name cannot
    // become markup, while a line break stays as it is. A qualified supplier turns 《供》 into 是. The
    // document number is not among the fields, so its placeholder is left for withNumber().
    QTest::newRow("every field")
        << "《合同名称》|《编号》|《合同部门》|《合同类型》|《起始日期》|《终止日期》|《合同金额》|《对方单位》|《供》|"
           "《合同主要条款或要点》|《会签单编号》"
        << true
        << "保洁 &amp; 绿化|HT-1|D2 财务部|T1 物业服务合同|2024/1/1|2024/12/31|1000.00|&lt;华光&gt; &quot;集团&quot; "
           "&#39;A&#39;|"
           "是|第一条\n第二条|《会签单编号》";
    // Each occurrence is replaced, and for a supplier that is not qualified 《供》 disappears and
    // leaves no text behind.
    QTest::newRow("repeated, not qualified")
        << "<b>《编号》</b>《供》<i>《编号》</i>" << false << "<b>HT-1</b><i>HT-1</i>";
    QTest::newRow("no placeholders") << "<P class=\"x\">合同会签单</P>" << true << "<P class=\"x\">合同会签单</P>";
    // exact comparison: other brackets are text
    QTest::newRow("near misses") << "<编号>《 编号》《编号 》" << true << "<编号>《 编号》《编号 》";
  }
  void sheetPlaceholders() {
    QFETCH(QString, sheet);
    QFETCH(bool, qualified);
    QFETCH(QString, expected);
    CountersignSheet::Fields f;
    f.合同名称 = "保洁 & 绿化";
    f.编号 = "HT-1";
    f.合同部门 = "D2 财务部";
    f.合同类型 = "T1 物业服务合同";
    f.起始日期 = "2024/1/1";
    f.终止日期 = "2024/12/31";
    f.合同金额 = "1000.00";
    f.对方单位 = "<华光> \"集团\" 'A'";
    f.主要条款 = "第一条\n第二条";
    f.合格供方 = qualified;
    QCOMPARE(CountersignSheet::fillSheet(sheet, f), expected);
  }

  void documentNumberInSheet() {
    // The number is escaped like any other value and put in at each occurrence.
    QCOMPARE(CountersignSheet::withNumber("<p>《会签单编号》</p>《会签单编号》", "HTHQ-<1>"),
             QString("<p>HTHQ-&lt;1&gt;</p>HTHQ-&lt;1&gt;"));
  }

  // --- plan ----------------------------------------------------------------------------------

  void receiptAndPaymentPlans() {
    // The later date is inserted first, so the order of the result must come from sorting by date.
    // The row of HT-2 has to stay out, and the Null condition has to become an empty cell.
    run("INSERT INTO 合同收款计划表 (合同编号, 收款日期, 收款金额, 余额, 收款条件) VALUES "
        "('HT-1', ?, '2500.50', '0', NULL), ('HT-1', ?, '30000.00', '0', '验收<合格>后'), ('HT-2', ?, '1', '1', 'x')",
        {date(QDate(2024, 6, 30)), date(QDate(2024, 3, 1)), date(QDate(2024, 1, 1))});
    run("INSERT INTO 合同付款计划表 (合同编号, 付款日期, 付款金额, 余额, 付款条件) VALUES "
        "('HT-1', ?, '100.00', '0', '首付'), ('HT-1', ?, '0.25', '0', '尾款')",
        {date(QDate(2024, 2, 1)), date(QDate(2025, 2, 1))});

    const auto receipts = CountersignSheet::readPlanRows("HT-1", true);
    QVERIFY(receipts);
    // fillPlan changes the text it is given, so each call starts from a new copy of the template.
    QString plan = kPlan;
    QVERIFY(CountersignSheet::fillPlan(plan, true, *receipts));
    // The flag true turns the heading into 收款计划 and false into 付款计划. Amounts lose their trailing
    // zeros: 30000.00 is shown as 30000 and 2500.50 as 2500.5.
    QCOMPARE(plan, QString("<H3>收款计划</H3><TABLE><TBODY><TR><TD>日期</TD><TD>金额</TD></TR>"
                           "<TR id=计划><TD>2024/3/1</TD><TD>30000</TD><TD>验收&lt;合格&gt;后</TD></TR>"
                           "<TR id=计划><TD>2024/6/30</TD><TD>2500.5</TD><TD></TD></TR>"
                           "</TBODY></TABLE><P>尾</P>"));

    const auto payments = CountersignSheet::readPlanRows("HT-1", false);
    QVERIFY(payments);
    plan = kPlan;
    QVERIFY(CountersignSheet::fillPlan(plan, false, *payments));
    QVERIFY(plan.startsWith("<H3>付款计划</H3>"));
    // The payments are in date order too, and an amount below one keeps its leading zero.
    QVERIFY2(plan.indexOf("2024/2/1") < plan.indexOf("2025/2/1") && plan.contains("<TD>0.25</TD><TD>尾款</TD>"),
             qPrintable(plan));

    // a contract without instalments: nothing of the plan, head and tail included
    const auto none = CountersignSheet::readPlanRows("HT-9", true);
    QVERIFY(none && none->isEmpty());
    plan = kPlan;
    QVERIFY(CountersignSheet::fillPlan(plan, true, *none));
    QCOMPARE(plan, QString());
  }

  void planFaults_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QVariant>("rowDate");
    QTest::addColumn<QVariant>("rowAmount");
    QTest::addColumn<bool>("ok");
    const QVariant d = QDate(2024, 1, 1), a = QString("10.00"), null;
    QTest::newRow("no row start") << "<TABLE><TR><TD>《日期》</TD></TR></TBODY></TABLE>" << d << a << false;
    // The end is searched for behind the start of the row, so a closing tag that stands earlier
    // does not count. The start itself must match exactly, including case, as the next entry
    // shows.
    QTest::newRow("no end after the row") << "</TBODY></TABLE><TR id=计划><TD>《日期》</TD></TR>" << d << a << false;
    QTest::newRow("start in other case") << "<tr id=计划>《日期》</TBODY></TABLE>" << d << a << false;
    // Date and amount are required in each instalment; a null in either is an error and does not
    // produce an empty cell.
    QTest::newRow("row without date") << kPlan << null << a << false;
    QTest::newRow("row without amount") << kPlan << d << null << false;
    // a long head is no fault
    QTest::newRow("long template") << QString(40000, QLatin1Char('x')) + kPlan << d << a << true;
  }
  void planFaults() {
    QFETCH(QString, plan);
    QFETCH(QVariant, rowDate);
    QFETCH(QVariant, rowAmount);
    QFETCH(bool, ok);
    db::DbError e;
    QString filled = plan;
    // The condition is empty in all cases, including the one that succeeds: it is the one field of
    // an instalment that may be missing.
    const QList<CountersignSheet::PlanRow> rows{{rowDate, rowAmount, QVariant()}};
    QCOMPARE(CountersignSheet::fillPlan(filled, true, rows, &e), ok);
    if (ok) {
      // Only the end is compared, because the head of this template is 40000 characters long.
      QVERIFY(filled.endsWith("<TR id=计划><TD>2024/1/1</TD><TD>10</TD><TD></TD></TR></TBODY></TABLE><P>尾</P>"));
    } else {
      QVERIFY(!e.number.isEmpty() && !e.description.isEmpty());
      // A failed call fills in the error and leaves the text exactly as it was, so the caller
      // never holds a half-filled plan.
      QCOMPARE(filled, plan);
    }
  }
};

PACTORA_TEST(RouteSheetTest)
#include "route_sheet_test.moc"
