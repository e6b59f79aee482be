/*
 * Drives the submit button of the contract editor down each road a contract can take: approval at
 * once, a custom route, the office document, and the internal countersign dialog. Each slot
 * inserts a contract, opens the editor on it, scripts the prompts it expects, clicks, and then
 * compares the database, the buttons and the grids with the expected outcome. The fixture's
 * organisation, types and login decide which road is taken, together with the office templates in
 * SystemSetup. The same button later opens the flow panel, which the last slots check. Modal
 * dialogs block the click, so their steps are queued beforehand.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "approval/countersign_dialog.h"
#include "approval/register.h"
#include "approval_fixture.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/twips.h"
#include "contracts/contract_list.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor.h"
#include "db/connection.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

using namespace ApprovalFixture;

namespace {

const QString kNoRoute = "相应的合同流转路径未设置，是否为审批通过？";
const QString kCustom = "是否采用自定义审批路径？";

// Opens the editor through the Openers hook, as the program's own windows do, and then looks the
// window up, because the hook is not used for a result. The id travels as text beside the number.
FrmContractInfo* openEditor(const QString& number, qint64 id) {
  Openers::ContractRecordOpen(
      Openers::ContractRecordRequest{"修改", "D2", "D2 财务部", number, QString::number(id), true});
  return Forms::find<FrmContractInfo>();
}

frmPactora* openList() {
  registerContractListWindow();
  Openers::ContractListOpen();
  frmPactora* list = Forms::find<frmPactora>();
  // every contract, not only those in force
  list->Option1[int(ListChoice::全部)]->click();
  // The choice above takes effect with this query; the rows are looked up by id afterwards.
  list->Command1_Click();
  return list;
}

// Runs `drive` on the countersign dialog once it is shown modally, then closes it (unless
// `drive` filed the route). Whether the dialog was there.
void whenDialogShows(bool* seen, std::function<void(FrmCountersignSubmit*)> drive) {
  // Must be called before the click that opens the dialog. That click does not return while the
  // modal dialog is up, and the queued call runs inside the dialog's own event loop. `seen` and
  // whatever `drive` captures by reference must therefore outlive the click.
  QTimer::singleShot(0, [seen, drive] {
    FrmCountersignSubmit* d = Forms::find<FrmCountersignSubmit>();
    // Without a visible dialog `seen` stays false, so the caller's check on it reports the missing
    // dialog.
    if (!d || !d->isVisible()) return;
    *seen = true;
    drive(d);
    // Filing may have destroyed the dialog, so it is looked up again before `d` is touched. A
    // dialog left open would keep the caller's click from ever returning.
    if (Forms::find<FrmCountersignSubmit>() && d->isVisible()) d->close();
  });
}

// Skips the header row. With fromCol 1 the running number in column 0 is left out too.
QStringList gridRows(const FlexGrid* g, int fromCol = 0) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r) {
    QStringList cells;
    for (int c = fromCol; c < g->Cols(); ++c) cells << g->TextMatrix(r, c);
    out << cells.join('|');
  }
  return out;
}

// The countersign sheet is always configured and the payment plan on request. A contract type with
// steps takes the office road once the sheet exists, and the internal dialog otherwise.
void templates(bool plan) {
  run("INSERT INTO SystemSetup (Code, Value) VALUES ('合同会签单模板', ?)",
      {"<P>《会签单编号》 《合同名称》 《合同类型》 《合同金额》 《供》</P>"});
  if (plan)
    run("INSERT INTO SystemSetup (Code, Value) VALUES ('合同收付款计划模板', ?)",
        {"<H3>《收付款计划》</H3><TABLE><TBODY><TR id=计划><TD>《日期》</TD><TD>《金额》</TD></TR></TBODY></TABLE>"});
}

QString documentText(const QString& number) {
  const QByteArray b = scalar("SELECT 文件内容 FROM XZ文件记录 WHERE 编号 = ?", {number}).toByteArray();
  // The document is stored as UTF-16 without a terminator, two bytes to a unit, so the length has
  // to be passed as half the byte count.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
}

}  // namespace

class SubmissionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    AppControl::setEndHandler([] {});
    registerRecordEditorWindow();
    registerApprovalWindows();
  }
  void cleanupTestCase() {
    // The handler and the hooks are global and would otherwise stay set for the test classes that
    // run after this one.
    AppControl::setEndHandler({});
    Openers::ContractRecordOpen = {};
    Openers::ContractListOpen = {};
    Openers::ContractListRefresh = {};
  }

  // Runs before each slot and each data row, so contract numbers, ids and document numbers start
  // anew every time. The login is 财务部 (D2) unless a slot logs in again.
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    types();
    loginD2();
    MainWindow* main = TestWindows::showMain(1400, 1000);
    QVERIFY(main);
  }
  void cleanup() {
    TestWindows::closeAll();
    TestLogin::clear();
  }

  // --- no route --------------------------------------------------------------------------

  // A type without steps goes this road even with the office templates configured.
  void noRouteApprovedAtOnce_data() {
    QTest::addColumn<bool>("withTemplates");
    QTest::newRow("internal") << false;
    QTest::newRow("templates configured") << true;
  }
  void noRouteApprovedAtOnce() {
    QFETCH(bool, withTemplates);
    if (withTemplates) templates(true);
    // T3 is the type without steps, which is what raises the question about the missing route.
    const qint64 id = contract("HT-1", "T3");
    FrmContractInfo* w = openEditor("HT-1", id);
    QCOMPARE(w->Command9->text(), QString("提交"));
    ScriptedPrompt p;
    p.expect(kNoRoute, Prompt::Answer::Yes);
    w->Command9->click();
    VERIFY_PROMPTS(p);
    const QDate today = QDate::currentDate();
    // rows() writes Null as "-": the contract is approved and passed, yet has no office document
    // number.
    QCOMPARE(rows("SELECT 合同状态, 流转通过, 行政审批编号 FROM 合同信息 WHERE id = ?", {id}),
             QStringList{"审批通过|1|-"});
    // This road stores the day alone, at midnight, whereas the internal road stores the time of
    // filing.
    QCOMPARE(db::toDateTime(scalar("SELECT 提交日期 FROM 合同信息 WHERE id = ?", {id})), QDateTime(today, QTime(0, 0)));
    QCOMPARE(db::toDate(scalar("SELECT 流转结束日期 FROM 合同信息 WHERE id = ?", {id})), today);
    // Approval at once leaves no trace in either flow, neither a document nor a route.
    QCOMPARE(count("SELECT COUNT(*) FROM XZ文件记录") + count("SELECT COUNT(*) FROM 合同实际流转路径设置"), 0);
    // reloaded: the flow button with no document, and signing offered
    QCOMPARE(w->Command9->text(), QString("流转情况"));
    QCOMPARE(FrmContractInfo::tagOf(w->Command9), QString());
    QCOMPARE(w->Command18->text(), QString("合同签订"));
    QVERIFY(w->Command18->isEnabled());
  }

  void noRouteNoThenNo() {
    const qint64 id = contract("HT-1", "T3");
    FrmContractInfo* w = openEditor("HT-1", id);
    ScriptedPrompt p;
    // The custom route is offered only after the first No. A second No ends the submission with
    // nothing written.
    p.expect(kNoRoute, Prompt::Answer::No).expect(kCustom, Prompt::Answer::No);
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(rows("SELECT 合同状态, 提交日期 FROM 合同信息 WHERE id = ?", {id}), QStringList{"未提交|-"});
    QCOMPARE(w->Command9->text(), QString("提交"));
  }

  // A custom route: the dialog gets the type's name; left without filing the contract stays as
  // it was, filed it is in approval and the editor shows it so.
  void noRouteCustomRoute_data() {
    QTest::addColumn<bool>("file");
    QTest::newRow("left") << false;
    QTest::newRow("filed") << true;
  }
  void noRouteCustomRoute() {
    QFETCH(bool, file);
    const qint64 id = contract("HT-1", "T3");
    FrmContractInfo* w = openEditor("HT-1", id);
    ScriptedPrompt p;
    p.expect(kNoRoute, Prompt::Answer::No).expect(kCustom, Prompt::Answer::Yes);
    // With no steps to propose, the dialog announces that at least one has to be added by hand.
    p.expect("没有设置租赁合同的会签环节路径，您可以手动添加会签环节（至少一个）");
    bool seen = false;
    QStringList fields;
    bool parallel = true, submitEnabled = true;
    // The fields are copied while the dialog is alive and compared after the click, when it may be
    // gone.
    whenDialogShows(&seen, [&](FrmCountersignSubmit* d) {
      fields = QStringList{d->tag(), d->Text1[0]->text(), d->Text1[1]->text(), d->Text1[2]->text()};
      parallel = d->Check2->isChecked();
      submitEnabled = d->Command3->isEnabled();
      // Leaving here lets whenDialogShows close the dialog, which is the case of a route not
      // filed.
      if (!file) return;
      QTreeWidgetItem* node = findDeptNode(d->TreeView1, deptKey("D4"));
      // Inside the lambda a failed check returns from the lambda alone; the dialog is then still
      // closed and the click comes back.
      QVERIFY(node);
      d->TreeView1->setCurrentItem(node);
      // Selecting the node in code is not a click on it, so the handler that offers the
      // department's posts is called directly.
      d->TreeView1_NodeClick(node);
      d->Combo1->setCurrentIndex(0);
      d->Command1->click();
      d->Command3->click();
    });
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QVERIFY(seen);
    QCOMPARE(fields, QStringList({"合同信息", "HT-1", "合同HT-1", "租赁合同"}));
    QVERIFY(!parallel);  // the type's 单级流转 is 0
    // Submitting is disabled as long as the route has no step.
    QVERIFY(!submitEnabled);
    QCOMPARE(scalar("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {id}).toString(),
             file ? QString("审批中") : QString("未提交"));
    QCOMPARE(w->Command9->text(), file ? QString("流转情况") : QString("提交"));
    QVERIFY(w->Command9->isEnabled());
    // The one step added by hand becomes step 1 of the route.
    if (file) QCOMPARE(rows("SELECT 部门编号, 岗位编号, 环节序号 FROM 合同实际流转路径设置"), QStringList{"D4|P41|1"});
  }

  // --- the head of the department ----------------------------------------------------------

  void headMissing_data() {
    QTest::addColumn<bool>("goOn");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
  }
  void headMissing() {
    QFETCH(bool, goOn);
    // Replaces the login of init(): 综合部 has no head, while the type asks for the head's approval
    // first.
    loginD4();
    templates(false);
    const qint64 id = contract("HT-1", "T1");
    FrmContractInfo* w = openEditor("HT-1", id);
    ScriptedPrompt p;
    p.expect("该合同类别设置了部门主管审批，但是[综合部]部门主管不存在，是否继续提交？",
             goOn ? Prompt::Answer::Yes : Prompt::Answer::No);
    if (goOn) p.expect("提交完成");
    w->Command9->click();
    VERIFY_PROMPTS(p);
    // The question comes as an information box with Yes and No, and the closing 提交完成 is a second
    // box after it.
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    QCOMPARE(p.boxes()[0].buttons, Prompt::Buttons::YesNo);
    if (!goOn) {
      QCOMPARE(count("SELECT COUNT(*) FROM XZ文件记录"), 0);
      QCOMPARE(scalar("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {id}).toString(), QString("未提交"));
      return;
    }
    // the type's steps keep their numbers after the missing head
    QCOMPARE(rows("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转路径 ORDER BY UniqueID"),
             QStringList({"D3|P31|2|0", "D1|P11|3|1"}));
    // Delivery begins with the lowest step there is, here 2, since the head's step 1 was left out.
    QCOMPARE(rows("SELECT 顺序 FROM XZ文件流转情况"), QStringList{"2"});
  }

  // --- the office road -----------------------------------------------------------------------

  void officeRoad_data() {
    QTest::addColumn<bool>("plan");
    QTest::newRow("sheet alone") << false;
    QTest::newRow("sheet and plan") << true;
  }
  void officeRoad() {
    QFETCH(bool, plan);
    templates(plan);
    // The angle brackets in the name check that values are escaped before they enter the HTML
    // sheet.
    const qint64 id = contract("HT-1", "T1", {{"合同名称", "保洁<外包>"}});
    run("INSERT INTO 合同收款计划表 (合同编号, 收款日期, 收款金额, 余额) VALUES ('HT-1', ?, '500.00', '500.00')",
        {date(QDate(2024, 3, 1))});
    FrmContractInfo* w = openEditor("HT-1", id);
    ScriptedPrompt p;
    p.expect("提交完成");
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::None);
    QCOMPARE(rows("SELECT 行政审批编号, 合同状态 FROM 合同信息 WHERE id = ?", {id}),
             QStringList{"HTHQ-00000001|审批中"});
    QVERIFY(!scalar("SELECT 提交日期 FROM 合同信息 WHERE id = ?", {id}).isNull());
    // 《供》 is empty for this contract, hence the blank before the closing tag. The payment row
    // exists in both cases but reaches the document only if the plan template is configured, and
    // there the stored 500.00 is printed as 500.
    QString expected = "<P>HTHQ-00000001 保洁&lt;外包&gt; T1 物业服务合同 1000.00 </P>";
    if (plan)
      expected += "<H3>收款计划</H3><TABLE><TBODY><TR id=计划><TD>2024/3/1</TD><TD>500</TD></TR></TBODY></TABLE>";
    QCOMPARE(documentText("HTHQ-00000001"), expected);
    // T1 is sequential and begins with the head of the login department
    QCOMPARE(rows("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转路径 ORDER BY UniqueID"),
             QStringList({"D2|P21|1|1", "D3|P31|2|0", "D1|P11|3|1"}));
    // In a sequential flow the first step alone is delivered; the others wait for its answer.
    QCOMPARE(rows("SELECT 部门, 岗位 FROM XZ文件流转情况"), QStringList{"D2|P21"});
    QCOMPARE(w->Command9->text(), QString("流转情况"));
    QCOMPARE(FrmContractInfo::tagOf(w->Command9), QString("HTHQ-00000001"));
    QVERIFY(!w->Command2->isEnabled());
    // the flow right after: the first step is delivered and not answered, which is no refusal
    w->Command9->click();
    // The second click must raise no prompt, as it opens the flow panel instead of submitting
    // again.
    VERIFY_PROMPTS(p);
    QVERIFY(w->Picture10->isVisible());
    QCOMPARE(gridRows(w->MSFlexGrid1, 1).size(), 1);
    QVERIFY2(gridRows(w->MSFlexGrid1, 1)[0].startsWith("财务部 财务经理|"), qPrintable(gridRows(w->MSFlexGrid1)[0]));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 5), QString());
  }

  void officeRoadSubmittedElsewhere() {
    templates(false);
    const qint64 id = contract("HT-1", "T2");
    // Opened before the update below, so the editor still offers 提交 and the refusal has to come
    // from the state read at the click.
    FrmContractInfo* w = openEditor("HT-1", id);
    // another workstation submits the contract while this editor shows it
    run("UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = '审批中' WHERE id = ?",
        {db::dialect().dateTimeParam(QDateTime(QDate(2024, 5, 1), QTime(8, 0))), id});
    ScriptedPrompt p;
    p.expect("合同HT-1已经提交，不能再次提交！");
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM XZ文件记录"), 0);
    // The refusal also reloads the editor, which then shows the other workstation's submission.
    QCOMPARE(w->Command9->text(), QString("流转情况"));
  }

  void qualifiedSupplierMark() {
    run("INSERT INTO SystemSetup (Code, Value) VALUES ('合同会签单模板', '[《供》]')");
    const qint64 id = contract("HT-1", "T2", {{"对方单位", "华光"}, {"是否是合格供方", 1}, {"合格供方代码", "S1"}});
    contract("HT-2", "T2", {{"对方单位", "华光"}, {"是否是合格供方", 0}});
    ScriptedPrompt p;
    p.expect("提交完成").expect("提交完成");
    openEditor("HT-1", id)->Command9->click();
    // The second contract is inserted right after the first into a fresh table, so its id is one
    // higher.
    openEditor("HT-2", id + 1)->Command9->click();
    VERIFY_PROMPTS(p);
    // The mark depends on the flag of the contract, not on the supplier's name, which is the same
    // in both.
    QCOMPARE(documentText("HTHQ-00000001"), QString("[是]"));
    QCOMPARE(documentText("HTHQ-00000002"), QString("[]"));
  }

  // --- the internal road -------------------------------------------------------------------

  // The dialog proposes the type's route; filing writes the route and the first task, and the
  // hand-back reaches the editor and the list row of this contract, not the current row.
  void internalRoadFiledAndHandedBack() {
    const qint64 other = contract("HT-0", "T2");  // not a lease: the list leaves those out
    const qint64 id = contract("HT-1", "T1");
    frmPactora* list = openList();
    QVERIFY(list);
    // Row 0 is the header, so an index above 0 means that the contract was found in the list.
    const int row = list->rowOfContractId(id), otherRow = list->rowOfContractId(other);
    QVERIFY(row > 0 && otherRow > 0);
    // The current row is put on the other contract, so a hand-back written to the current row
    // would show up there.
    list->MSFlexGrid1->setRow(otherRow);
    FrmContractInfo* w = openEditor("HT-1", id);
    ScriptedPrompt p;
    bool seen = false;
    QStringList proposed;
    whenDialogShows(&seen, [&](FrmCountersignSubmit* d) {
      proposed = gridRows(d->MSFlexGrid1);
      QVERIFY(d->TreeView1->topLevelItemCount() > 0);
      // Files the route just as proposed, without touching a step.
      d->Command3->click();
    });
    // One second of slack, so that a stored time without fractions of a second does not count as
    // earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QVERIFY(seen);
    // The last column is the right to decide: 有 is stored below as 决策权 1 and blank as 0. The
    // vacant post of 工程部 stays in the route with no name.
    QCOMPARE(proposed, QStringList({"1|D2 财务部|P21 财务经理|李娜[主管]|有", "2|D3 工程部|P31 工程经理||",
                                    "3|D1 总部|P11 总经理|王总|有"}));
    QCOMPARE(
        rows("SELECT 部门编号, 岗位编号, 决策权, 环节序号, 单级流转 FROM 合同实际流转路径设置 WHERE 合同编号 = 'HT-1' "
             "ORDER BY ID"),
        QStringList({"D2|P21|1|1|0", "D3|P31|0|2|0", "D1|P11|1|3|0"}));
    // The route is written whole, but one task exists at first: step 1, with neither opinion nor
    // verdict.
    QCOMPARE(rows("SELECT 部门编号, 岗位编号, 决策权, 环节序号, 意见, 同意 FROM 合同流转信息表"),
             QStringList{"D2|P21|1|1|-|-"});
    QCOMPARE(scalar("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {id}).toString(), QString("审批中"));
    const QDateTime submitted = db::toDateTime(scalar("SELECT 提交日期 FROM 合同信息 WHERE id = ?", {id}));
    QVERIFY(submitted >= before);
    QCOMPARE(w->Command9->text(), QString("流转情况"));
    // After the hand-back all four buttons are off, the flow button included, until the contract
    // is read again.
    for (QPushButton* b : {w->Command9, w->Command2, w->Command3, w->Command10}) QVERIFY(!b->isEnabled());
    // The hand-back carries the submission time alone, so the date changes in this row while the
    // status still shows its old text.
    QCOMPARE(list->MSFlexGrid1->TextMatrix(row, ContractListCol::提交日期), submitted.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(list->MSFlexGrid1->TextMatrix(otherRow, ContractListCol::提交日期), QString());
    QCOMPARE(list->MSFlexGrid1->TextMatrix(row, ContractListCol::合同状态), QString("未提交"));  // not re-queried
    // the next load enables the flow button again
    w->读取合同信息();
    QVERIFY(w->Command9->isEnabled());
  }

  // Filed meanwhile from another desk: the dialog refuses, and the editor shows that submission
  // rather than offering 提交 again.
  void internalRoadSubmittedElsewhere() {
    const qint64 id = contract("HT-1", "T1");
    FrmContractInfo* w = openEditor("HT-1", id);
    QCOMPARE(w->Command9->text(), QString("提交"));
    ScriptedPrompt p;
    p.expect("合同HT-1已经提交，不能再次提交！");
    bool seen = false;
    whenDialogShows(&seen, [id](FrmCountersignSubmit* d) {
      // The other submission lands while the dialog is already open. The dialog opened on an
      // unsubmitted contract, so it is the check at filing that must catch it.
      run("UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = '审批中' WHERE id = ?",
          {db::dialect().dateTimeParam(QDateTime(QDate(2024, 5, 1), QTime(8, 0))), id});
      d->Command3->click();
    });
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QVERIFY(seen);
    // The refused filing leaves no part of the route behind.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同实际流转路径设置"), 0);
    QCOMPARE(w->Command9->text(), QString("流转情况"));
  }

  // A type text from which no code can be taken stops the submission before any road is chosen,
  // and the contract stays 未提交.
  void typeTextWithoutCode() {
    const qint64 id = contract("HT-1", "X9");
    FrmContractInfo* w = openEditor("HT-1", id);
    QCOMPARE(w->Text1[3]->text(), QString("X9"));
    ScriptedPrompt p;
    p.expect("5|合同类型“X9”中没有类型编号");
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {id}).toString(), QString("未提交"));
  }

  // --- flow mode -------------------------------------------------------------------------------

  void flowPanel_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("expected");
    // a step not answered yet shows no verdict; only 0 is a refusal
    QTest::newRow("office document") << "HTHQ-00000007"
                                     << QStringList{"1|财务部 财务经理|李娜||意见甲|",
                                                    "2|工程部 工程经理|空||意见丙|不同意"};
    QTest::newRow("internal route") << "" << QStringList{"1|工程部 工程经理|||意见乙|"};
  }
  void flowPanel() {
    QFETCH(QString, document);
    QFETCH(QStringList, expected);
    // Both flows are inserted for every case; 行政审批编号 alone decides which of them is shown. Null
    // leads to the internal route although the office document exists.
    const qint64 id = contract(
        "HT-1", "T1",
        {{"合同状态", "审批中"},
         {"提交日期", QDateTime(QDate(2024, 5, 1), QTime(8, 0))},
         {"行政审批编号", document.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(document)}});
    const qint64 doc =
        db::insertReturningId("XZ文件记录", {"编号", "对应合同编号"}, {"HTHQ-00000007", "HT-1"}, "UniqueID");
    // 是否同意 stays Null here, so the row must show an opinion without a verdict.
    run("INSERT INTO XZ文件流转情况 (文件ID, 部门, 岗位, 顺序, 回复内容) VALUES (?, 'D2', 'P21', 1, '意见甲')", {doc});
    run("INSERT INTO XZ文件流转情况 (文件ID, 部门, 岗位, 顺序, 回复内容, 是否同意) VALUES (?, 'D3', 'P31', 2, "
        "'意见丙', "
        "0)",
        {doc});
    run("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 意见) VALUES ('HT-1', 1, 'D3', 'P31', "
        "'意见乙')");
    FrmContractInfo* w = openEditor("HT-1", id);
    QCOMPARE(w->Command9->text(), QString("流转情况"));
    QCOMPARE(FrmContractInfo::tagOf(w->Command9), document);
    ScriptedPrompt p;
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QVERIFY(w->Picture10->isVisible());
    QCOMPARE(gridRows(w->MSFlexGrid1), expected);
    const QRect lower = w->Picture3->geometry();
    // The panel sits in the lower left corner of Picture3, 30 twips in from the left and 45 up
    // from the bottom. Both bottom() values are Qt's last pixel row, so the comparison needs no
    // correction by one.
    QCOMPARE(w->Picture10->x(), lower.x() + twips::toPx(30));
    QCOMPARE(w->Picture10->geometry().bottom(), lower.bottom() - twips::toPx(45));
    w->Command25->click();
    QVERIFY(!w->Picture10->isVisible());
  }
};

PACTORA_TEST(SubmissionTest)
#include "submission_test.moc"
