/*
 * Drives the countersign dialog through its own widgets and compares the step grid, and after
 * filing the database rows, with literal texts. Each test starts on a new database with the
 * fixture's organisation and types and a login on P22 of D2. openDialog() shows the dialog without
 * blocking, so the test itself clicks on and reads the grid through the helpers below. Boxes are
 * queued on a ScriptedPrompt before the action that raises them, and VERIFY_PROMPTS then settles
 * the account. Tests that file a route also need contract HT-1 in the database; those that only
 * edit steps do not.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "approval/countersign_dialog.h"
#include "approval_fixture.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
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

using namespace ApprovalFixture;

namespace {

const QString kHeadEdit = "主管流程不能修改，如需更改，请在合同类型设置中取消部门主管审核设置！";
const QString kHeadDelete = "主管流程不能删除，如需删除，请在合同类型设置中取消部门主管审核设置！";

// The dialog as CountersignOpen prepares it, shown without its modal loop.
FrmCountersignSubmit* openDialog(const QString& typeName, const QString& contractNo = "HT-1") {
  // A local tree serves only as the source: its nodes are copied into the dialog's TreeView1, and
  // it is gone when this function returns. The contract number, name and type are filled in before
  // show(), and the tests read the proposed steps right afterwards.
  QTreeWidget tree;
  部门树加载(&tree);
  FrmCountersignSubmit* d = Forms::get<FrmCountersignSubmit>();
  d->setTag("合同信息");
  copyDeptTree(&tree, d->TreeView1);
  d->Text1[0]->setText(contractNo);
  d->Text1[1]->setText("合同" + contractNo);
  d->Text1[2]->setText(typeName);
  d->show();
  return d;
}

// Row 0 is the header and is skipped, so index 0 of the result is grid row 1. The cells are order,
// department, post, holder and decision right.
QStringList gridRows(const FlexGrid* g) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r) {
    QStringList cells;
    for (int c = 0; c < g->Cols(); ++c) cells << g->TextMatrix(r, c);
    out << cells.join('|');
  }
  return out;
}

// Selects the row and calls the click handler directly, since setting the row from code stands in
// for no mouse click.
void clickRow(FrmCountersignSubmit* d, int r) {
  d->MSFlexGrid1->setRow(r);
  d->MSFlexGrid1_Click();
}

void clickNode(FrmCountersignSubmit* d, const QString& code) {
  QTreeWidgetItem* node = findDeptNode(d->TreeView1, deptKey(code));
  QVERIFY(node);
  d->TreeView1->setCurrentItem(node);
  d->TreeView1_NodeClick(node);
}

// True only when both order buttons are on; tests for the off state check each button by itself,
// because a false here could mean just one is off.
bool orderButtons(FrmCountersignSubmit* d) { return d->Command5[0]->isEnabled() && d->Command5[1]->isEnabled(); }

}  // namespace

class CountersignDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // The order matters: the tables must be new before the fixture's fixed codes go in.
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    types();
    loginD2();
  }
  // Windows closed with deleteLater go only when their DeferredDelete event is handled. No event
  // loop is sure to run between two tests, so the events are sent here, and a later Forms::get
  // does not meet a dialog of the previous test.
  void cleanup() {
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestLogin::clear();
  }

  // T1 has two route steps of its own. A login department with a head post puts that post in
  // front, marked [主管] and with the decision right, and the route moves down to 2 and 3.
  void proposal_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("login");  // dept:post
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("parallel");
    QTest::newRow("head of the login department first")
        << "物业服务合同"
        << "D2:P22"
        << QStringList{"1|D2 财务部|P21 财务经理|李娜[主管]|有", "2|D3 工程部|P31 工程经理||",
                       "3|D1 总部|P11 总经理|王总|有"}
        << false;
    // nothing said: the type's steps start at row 1
    QTest::newRow("no head post") << "物业服务合同"
                                  << "D4:P41"
                                  << QStringList{"1|D3 工程部|P31 工程经理||", "2|D1 总部|P11 总经理|王总|有"} << false;
    // P31 is both the head post of D3 and the first route step, and it appears twice: the two are
    // not merged. With no holder the head step shows the bare mark [主管].
    QTest::newRow("vacant head post") << "物业服务合同"
                                      << "D3:P31"
                                      << QStringList{"1|D3 工程部|P31 工程经理|[主管]|有", "2|D3 工程部|P31 工程经理||",
                                                     "3|D1 总部|P11 总经理|王总|有"}
                                      << false;
    // steps whose department or post the suite does not know are left out
    QTest::newRow("parallel type") << "采购合同"
                                   << "D2:P22" << QStringList{"0|D2 财务部|P22 会计|刘洋|"} << true;
  }
  void proposal() {
    QFETCH(QString, type);
    QFETCH(QString, login);
    QFETCH(QStringList, expected);
    QFETCH(bool, parallel);
    const QStringList l = login.split(':');
    // E9 is no employee of the fixture, so the proposal rests on the login's department and post
    // and not on the person.
    TestLogin::as("E9", l[0], l[1],
                  scalar("SELECT 职能部门名称 FROM 职能部门new WHERE 职能部门编号 = ?", {l[0]}).toString(), QString());
    // These two steps of T2 name an unknown department (DX) and an unknown post (PX). The parallel
    // case still expects its single row for P22.
    run("INSERT INTO 合同类型流转路径设置 (合同类型编号, 环节序号, 部门编号, 岗位编号, 决策权) VALUES "
        "('T2', 2, 'DX', 'P11', 1), ('T2', 3, 'D1', 'PX', 1)");
    ScriptedPrompt p;
    FrmCountersignSubmit* d = openDialog(type);
    VERIFY_PROMPTS(p);
    QCOMPARE(gridRows(d->MSFlexGrid1), expected);
    QCOMPARE(d->Check2->isChecked(), parallel);
    // The order buttons are off after opening in both modes, as no step has been clicked yet.
    QVERIFY(!d->Command5[0]->isEnabled() && !d->Command5[1]->isEnabled());
    QVERIFY(d->Command3->isEnabled());
    QCOMPARE(d->Command1->text(), QString("添加"));
    QCOMPARE(d->windowTitle(), QString(" "));
  }

  void unknownType() {
    ScriptedPrompt p;
    // Queued before the dialog opens, because the box comes up during the opening itself.
    p.expect("没有设置不存在的类型的会签环节路径，您可以手动添加会签环节（至少一个）");
    FrmCountersignSubmit* d = openDialog("不存在的类型");
    VERIFY_PROMPTS(p);
    // One row means the header alone: no step was proposed, and without a step the route cannot be
    // filed.
    QCOMPARE(d->MSFlexGrid1->Rows(), 1);
    QVERIFY(d->Check2->isChecked());
    QVERIFY(!d->Command3->isEnabled());
    // adding a step makes the route fileable, in parallel numbering
    clickNode(d, "D4");
    d->Combo1->setCurrentIndex(0);
    d->Command1->click();
    // The order is 0 because Check2 is on. The post cell takes the whole Combo1 entry, holder in
    // brackets included, while the holder cell stays empty for a step added by hand.
    QCOMPARE(gridRows(d->MSFlexGrid1), QStringList{"0|D4 综合部|P41 专员 [赵敏]||"});
    QVERIFY(d->Command3->isEnabled());
  }

  void parallelToggle() {
    FrmCountersignSubmit* d = openDialog("物业服务合同");
    auto order = [d] {
      QStringList o;
      for (int r = 1; r < d->MSFlexGrid1->Rows(); ++r) o << d->MSFlexGrid1->TextMatrix(r, 0);
      return o.join(' ');
    };
    // Going parallel sets every order number to 0; going back numbers the steps again from 1 by
    // their row, giving "1 2 3", and turns the order buttons on even though no row was clicked.
    d->Check2->click();
    QCOMPARE(order(), QString("0 0 0"));
    QVERIFY(!d->Command5[0]->isEnabled() && !d->Command5[1]->isEnabled());
    d->Check2->click();
    QCOMPARE(order(), QString("1 2 3"));
    QVERIFY(orderButtons(d));
    d->Check2->click();
    QCOMPARE(order(), QString("0 0 0"));
    // a step row clicked while parallel keeps the order buttons off
    clickRow(d, 2);
    QVERIFY(!d->Command5[0]->isEnabled());
  }

  void addAndEdit() {
    ScriptedPrompt p;
    FrmCountersignSubmit* d = openDialog("物业服务合同");
    // the post check comes first, with or without a department
    p.expect("请选择岗位");
    d->Command1->click();
    clickNode(d, "D4");
    QCOMPARE(d->Combo1->count(), 1);
    QCOMPARE(d->Combo1->itemText(0), QString("P41 专员 [赵敏]"));
    // Choosing a department fills the post list but selects nothing, which is why the next click
    // on Command1 asks for the post again.
    QCOMPARE(d->Combo1->currentIndex(), -1);
    p.expect("请选择岗位");
    d->Command1->click();
    d->Combo1->setCurrentIndex(0);
    d->Check1->setChecked(true);
    d->Command1->click();
    // the same post may come twice
    d->Command1->click();
    // The header, three proposed steps and two added ones make 6 rows.
    QCOMPARE(d->MSFlexGrid1->Rows(), 6);
    QCOMPARE(d->MSFlexGrid1->TextMatrix(4, 0) + "|" + d->MSFlexGrid1->TextMatrix(4, 2) + "|" +
                 d->MSFlexGrid1->TextMatrix(4, 3) + "|" + d->MSFlexGrid1->TextMatrix(4, 4),
             QString("4|P41 专员 [赵敏]||有"));
    // The post is still chosen, so the post check passes and the department check is the one that
    // answers.
    d->TreeView1->clearSelection();
    p.expect("请选择部门");
    d->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(d->MSFlexGrid1->Rows(), 6);

    // editing a hand-made step: the holder comes from the entry, the department stays
    clickRow(d, 4);
    // Clicking a step loads it into the tree, the post list and Check1, and switches Command1 from
    // adding to changing that step.
    QCOMPARE(d->Command1->text(), QString("修改确定"));
    QVERIFY(d->Check1->isChecked());
    QCOMPARE(d->Combo1->currentText(), QString("P41 专员 [赵敏]"));
    QCOMPARE(nodeCode(d->TreeView1->currentItem()), QString("D4"));
    QVERIFY(orderButtons(d));
    d->Check1->setChecked(false);
    d->Command1->click();
    QCOMPARE(gridRows(d->MSFlexGrid1)[3], QString("4|D4 综合部|P41 专员 [赵敏]|赵敏|"));
    // Saving a change does not leave edit mode; choosing a department in the tree does, as the end
    // of this test shows.
    QCOMPARE(d->Command1->text(), QString("修改确定"));

    // a step of the type takes another post of its department
    clickRow(d, 2);
    // A vacant post is listed with empty brackets. The proposed step had plain "P31 工程经理" in its
    // cell, and after the change it carries the list's form with "[]".
    QCOMPARE(d->Combo1->currentText(), QString("P31 工程经理 []"));
    QVERIFY(!d->Check1->isChecked());
    d->Check1->setChecked(true);
    d->Command1->click();
    QCOMPARE(gridRows(d->MSFlexGrid1)[1], QString("2|D3 工程部|P31 工程经理 []||有"));

    // the head step is neither edited nor deleted
    clickRow(d, 1);
    // Another post is picked first, so an accepted edit would show in row 1; the row must come out
    // unchanged after both refusals.
    d->Combo1->setCurrentIndex(1);  // P22 会计
    p.expect(kHeadEdit).expect(kHeadDelete);
    d->Command1->click();
    d->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gridRows(d->MSFlexGrid1)[0], QString("1|D2 财务部|P21 财务经理|李娜[主管]|有"));

    // a department chosen in the tree returns to add mode
    clickNode(d, "D1");
    QCOMPARE(d->Command1->text(), QString("添加"));
  }

  void moveAndDelete() {
    ScriptedPrompt p;
    FrmCountersignSubmit* d = openDialog("物业服务合同");
    clickRow(d, 1);
    d->Command5[0]->click();  // ↑ on row 1: nothing moves
    QCOMPARE(d->MSFlexGrid1->Row(), 1);
    QCOMPARE(d->MSFlexGrid1->TextMatrix(1, 3), QString("李娜[主管]"));
    // The selection follows the moved step to row 2, so a further click moves the same step again.
    // The order numbers stay with the rows: 1, 2, 3 from top to bottom.
    d->Command5[1]->click();  // the head step may move down
    QCOMPARE(d->MSFlexGrid1->Row(), 2);
    QCOMPARE(gridRows(d->MSFlexGrid1),
             QStringList({"1|D3 工程部|P31 工程经理||", "2|D2 财务部|P21 财务经理|李娜[主管]|有",
                          "3|D1 总部|P11 总经理|王总|有"}));
    d->Command5[1]->click();
    d->Command5[1]->click();  // ↓ on the last row: nothing moves
    QCOMPARE(d->MSFlexGrid1->Row(), 3);
    QCOMPARE(d->MSFlexGrid1->TextMatrix(3, 3), QString("李娜[主管]"));

    // The head step has reached the bottom, so the steps are now D3, D1, D2 and row 1 is D3.
    // Answering No keeps all 4 rows, header included; Yes removes D3 and renumbers the rest to 1
    // and 2.
    clickRow(d, 1);
    p.expect("确认要删除D3 工程部会签环节?", Prompt::Answer::No);
    d->Command2->click();
    QCOMPARE(d->MSFlexGrid1->Rows(), 4);
    p.expect("确认要删除D3 工程部会签环节?", Prompt::Answer::Yes);
    d->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gridRows(d->MSFlexGrid1),
             QStringList({"1|D1 总部|P11 总经理|王总|有", "2|D2 财务部|P21 财务经理|李娜[主管]|有"}));
  }

  void deleteTheOnlyStep() {
    ScriptedPrompt p;
    FrmCountersignSubmit* d = openDialog("采购合同");
    clickRow(d, 1);
    // One click raises two boxes in this order: the confirmation, then the notice that a route
    // needs at least one step.
    p.expect("确认要删除D2 财务部会签环节?", Prompt::Answer::Yes).expect("如果要提交会签，必须设置一个以上会签环节");
    d->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(d->MSFlexGrid1->Rows(), 1);
    QVERIFY(!d->Command3->isEnabled());
    d->Command2->click();  // nothing left to delete: no box
    VERIFY_PROMPTS(p);
  }

  // Filing stores codes only, in the displayed order; parallel routes ask every post at once.
  void filing_data() {
    // A route text is department, post, decision right, order and parallel flag; a task has the
    // first four. A sequential route starts with one task, for its first step, while a parallel
    // one starts with a task for each of the four steps, all with order 0.
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QStringList>("tasks");
    QTest::newRow("sequential") << false << QStringList{"D3|P31|0|1|0", "D2|P21|1|2|0", "D1|P11|1|3|0", "D4|P41|1|4|0"}
                                << QStringList{"D3|P31|0|1"};
    QTest::newRow("parallel") << true << QStringList{"D3|P31|0|0|1", "D2|P21|1|0|1", "D1|P11|1|0|1", "D4|P41|1|0|1"}
                              << QStringList{"D3|P31|0|0", "D2|P21|1|0", "D1|P11|1|0", "D4|P41|1|0"};
  }
  void filing() {
    QFETCH(bool, parallel);
    QFETCH(QStringList, route);
    QFETCH(QStringList, tasks);
    const qint64 id = contract("HT-1", "T1");
    // The proposal D2, D3, D1 becomes D3, D2, D1 when the head step moves down, and D4 is added
    // last with the decision right. An empty decision right, as on D3, is filed as 0.
    FrmCountersignSubmit* d = openDialog("物业服务合同");
    clickRow(d, 1);
    d->Command5[1]->click();
    clickNode(d, "D4");
    d->Combo1->setCurrentIndex(0);
    d->Check1->setChecked(true);
    d->Command1->click();
    if (parallel) d->Check2->click();
    // The second of leeway covers a submission time stored without its fraction: a click at
    // 10:00:05.700 may be read back as 10:00:05.000.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    d->Command3->click();
    QVERIFY(d->filed());
    QCOMPARE(rows("SELECT 部门编号, 岗位编号, 决策权, 环节序号, 单级流转 FROM 合同实际流转路径设置 ORDER BY ID"),
             route);
    QCOMPARE(rows("SELECT 部门编号, 岗位编号, 决策权, 环节序号 FROM 合同流转信息表 ORDER BY ID"), tasks);
    QCOMPARE(rows("SELECT 合同状态 FROM 合同信息 WHERE id = ?", {id}), QStringList{"审批中"});
    const QDateTime submitted = db::toDateTime(scalar("SELECT 提交日期 FROM 合同信息 WHERE id = ?", {id}));
    QVERIFY(submitted >= before && submitted <= QDateTime::currentDateTime());
  }

  // The route, the tasks and the submission are one filing: a failure keeps none of them and
  // the dialog stays open for another try.
  void filingFailsHalfWay() {
    const qint64 id = contract("HT-1", "T1");
    FrmCountersignSubmit* d = openDialog("物业服务合同");
    // Dropped after the dialog has opened, so the proposal is whole and only the filing fails,
    // when it needs the task table.
    run("DROP TABLE 合同流转信息表");
    ScriptedPrompt p;
    p.expectContaining("错误描述：");
    d->Command3->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!d->filed());
    QVERIFY(d->isVisible());
    QCOMPARE(count("SELECT COUNT(*) FROM 合同实际流转路径设置"), 0);
    // The "-" shows that the submission date is still Null, with the state left at 未提交.
    QCOMPARE(rows("SELECT 合同状态, 提交日期 FROM 合同信息 WHERE id = ?", {id}), QStringList{"未提交|-"});
  }

  void submittedElsewhere() {
    const qint64 id =
        contract("HT-1", "T1", {{"提交日期", QDateTime(QDate(2024, 5, 1), QTime(8, 0))}, {"合同状态", "审批中"}});
    // The dialog opens as usual for a contract already under approval; the refusal comes only at
    // the click on Command3.
    FrmCountersignSubmit* d = openDialog("物业服务合同");
    ScriptedPrompt p;
    p.expect("合同HT-1已经提交，不能再次提交！");
    d->Command3->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!d->filed());
    // Counts cannot be negative, so a sum of 0 means that neither table received a row.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同实际流转路径设置") + count("SELECT COUNT(*) FROM 合同流转信息表"), 0);
    QCOMPARE(db::toDateTime(scalar("SELECT 提交日期 FROM 合同信息 WHERE id = ?", {id})),
             QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
  }

  // Opened by another window than the record editor: the editor's buttons stay as they are, the
  // contract list still learns of the submission.
  void handBackWithoutEditorTag() {
    // With an empty end handler, closing or deleting the main window here can call it without
    // effect on the test run.
    AppControl::setEndHandler([] {});
    MainWindow* main = Forms::get<MainWindow>();
    main->show();
    registerRecordEditorWindow();
    registerContractListWindow();
    const qint64 id = contract("HT-1", "T2");
    Openers::ContractListOpen();
    frmPactora* list = Forms::find<frmPactora>();
    // The list must show the contract before the filing, so it is set to 全部 and queried now; the
    // check at the end looks up its row by id.
    list->Option1[int(ListChoice::全部)]->click();
    list->Command1_Click();
    Openers::ContractRecordOpen(
        Openers::ContractRecordRequest{"修改", "D2", "D2 财务部", "HT-1", QString::number(id), true});
    FrmContractInfo* editor = Forms::find<FrmContractInfo>();
    QVERIFY(editor && editor->Command2->isEnabled());
    FrmCountersignSubmit* d = openDialog("采购合同");
    // Replaces the tag that openDialog() set. With this other tag, filing must leave the editor's
    // Command2 and Command9 enabled and the caption at 提交.
    d->setTag("其他");
    d->Command3->click();
    QVERIFY(d->filed());
    QVERIFY(editor->Command2->isEnabled() && editor->Command9->isEnabled());
    QCOMPARE(editor->Command9->text(), QString("提交"));
    // The test does not query the list again after filing, so a date in this cell shows that the
    // filing itself brought the list up to date.
    QVERIFY(!list->MSFlexGrid1->TextMatrix(list->rowOfContractId(id), ContractListCol::提交日期).isEmpty());
    // The openers and the end handler are shared by the whole test program, so they are emptied
    // again and no later test reaches the windows registered here.
    delete main;
    Openers::ContractListOpen = {};
    Openers::ContractRecordOpen = {};
    Openers::ContractListRefresh = {};
    AppControl::setEndHandler({});
  }
};

PACTORA_TEST(CountersignDialogTest)
#include "countersign_dialog_test.moc"
