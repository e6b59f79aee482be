/*
 * Operates the window that changes a contract's stored route and compares the database with the
 * grid after each action. route() stores the steps of HT-1 and has to run before openWindow(),
 * which passes the contract number and the number of flowed steps and shows the window. A
 * sequential route is numbered from 1 and locks the steps already flowed; a parallel one has 0 on
 * each step and a task per post in 合同流转信息表. The statements behind the window are also called
 * directly, as they must refuse locked or outdated steps without relying on the grid. Expected
 * message boxes are queued in a ScriptedPrompt before the click that raises them.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "approval/route_edit_statements.h"
#include "approval/route_edit_window.h"
#include "approval_fixture.h"
#include "common/approval_openers.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace ApprovalFixture;

namespace {

// A stored route of HT-1: posts in order, parallel or sequential.
QList<qint64> route(const QStringList& posts, bool parallel) {
  // The ids come back in the order of posts, so ids[0] is the first step. Sequential steps get 1,
  // 2, 3; parallel ones all get 0 and a task row besides, as the window expects both tables to
  // match.
  QList<qint64> ids;
  int n = 0;
  for (const QString& post : posts) {
    // The department is looked up from the post, so each post named by a test has to exist
    // already.
    const QString dept = scalar("SELECT 职能部门代号 FROM 岗位信息new WHERE 岗位代号 = ?", {post}).toString();
    ids << db::insertReturningId("合同实际流转路径设置",
                                 {"合同编号", "部门编号", "岗位编号", "决策权", "环节序号", "单级流转"},
                                 {"HT-1", dept, post, 1, parallel ? 0 : ++n, parallel ? 1 : 0}, "ID");
    if (parallel)
      run("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权) VALUES ('HT-1', 0, ?, ?, 1)",
          {dept, post});
  }
  return ids;
}

// Contract and flowed number are in place before show(), and the tests read the grid right after
// it. The flowed number sits in a dynamic property of Text13, separate from its text, which holds
// the chosen department.
FrmRouteEdit* openWindow(int flowed) {
  FrmRouteEdit* w = Forms::get<FrmRouteEdit>();
  w->setTag("HT-1");
  w->Text13->setProperty("Tag", QString::number(flowed));
  w->show();
  return w;
}

// 序 | 岗位 | 环节序号 | shaded per grid row
QStringList gridRows(const FrmRouteEdit* w) {
  // Row 0 is the heading and is skipped. The shading is read from the first cell alone and stands
  // for the whole row.
  QStringList out;
  const FlexGrid* g = w->MSFlexGrid1;
  for (int r = 1; r < g->Rows(); ++r)
    out << QStringList{g->TextMatrix(r, 0), g->TextMatrix(r, 3), g->TextMatrix(r, 5),
                       g->CellBackColor(r, 0) == FrmRouteEdit::flowedColor() ? "shaded" : "-"}
               .join('|');
  return out;
}

// The ID settles the order where several steps share a number, as on a parallel route.
QStringList stored() {
  return rows("SELECT 岗位编号, 环节序号 FROM 合同实际流转路径设置 WHERE 合同编号 = 'HT-1' ORDER BY 环节序号, ID");
}

// Setting the row does not simulate a mouse click, so the click handler is called by hand
// afterwards.
void select(FrmRouteEdit* w, int r) {
  w->MSFlexGrid1->setRow(r);
  w->MSFlexGrid1_Click();
}

// The department comes first because changing Text13 refills the list of posts. Setting the post
// afterwards keeps the refill from displacing it.
void chooseDeptAndPost(FrmRouteEdit* w, const QString& dept, const QString& post) {
  w->Text13->setText(dept);
  w->Combo5->setCurrentText(post);
}

}  // namespace

class RouteEditTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    // D2 gets two posts beyond the fixture's own: addParallel adds P23 to a route, and postList
    // ends P24.
    run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号) VALUES ('P23', '出纳', 'D2'), ('P24', '审计', "
        "'D2')");
    loginD2();
  }
  void cleanup() {
    Forms::closeAll();
    // Deletions queued while closing normally wait for an event loop, which need not run between
    // tests. Sending them here keeps a window from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestLogin::clear();
  }

  // Steps up to the flowed number are shaded and stay where they are.
  void flowedStepsProtected() {
    route({"P21", "P31", "P11"}, false);
    ScriptedPrompt p;
    FrmRouteEdit* w = openWindow(1);
    QCOMPARE(w->windowTitle(), QString("合同流转路径修改"));
    QVERIFY(!w->Check1->isChecked());
    QVERIFY(w->Command32[0]->isEnabled() && w->Command32[1]->isEnabled());
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|1|shaded", "2|P31 工程经理|2|-", "3|P11 总经理|3|-"}));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 1), QString("HT-1"));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 2), QString("D2 财务部"));
    // Column 4 holds 有 or 无 for the decision right and column 6 the kind of route. Joined, they
    // show both values in one comparison.
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 4) + w->MSFlexGrid1->TextMatrix(1, 6), QString("有多级流转"));

    select(w, 1);
    p.expect("已经流转不能删除！").expect("已经流转不能改变环节序号！");
    w->Command8->click();
    w->Command32[1]->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    select(w, 2);
    // Step 2 is free, but its upper neighbour has flowed and would have to take number 2. Unlike
    // the two refusals above, this one shows no box, which the last VERIFY_PROMPTS confirms.
    w->Command32[0]->click();  // up onto a flowed step: nothing
    QCOMPARE(w->MSFlexGrid1->Row(), 2);
    QCOMPARE(stored(), QStringList({"P21|1", "P31|2", "P11|3"}));
    // Index 0 moves up and index 1 down. The move swaps the numbers 2 and 3, and the selection
    // follows the step to row 3, so the next click acts on the same step, now the last.
    w->Command32[1]->click();
    QCOMPARE(stored(), QStringList({"P21|1", "P11|2", "P31|3"}));
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|1|shaded", "2|P11 总经理|2|-", "3|P31 工程经理|3|-"}));
    QCOMPARE(w->MSFlexGrid1->Row(), 3);
    w->Command32[1]->click();  // the last step down: nothing
    QCOMPARE(stored(), QStringList({"P21|1", "P11|2", "P31|3"}));
    QCOMPARE(w->MSFlexGrid1->Row(), 3);
    VERIFY_PROMPTS(p);
  }

  void everythingFlowed() {
    route({"P21", "P31"}, false);
    ScriptedPrompt p;
    // The flowed number may exceed the length of the route: with 5 against two steps, both are
    // simply locked.
    FrmRouteEdit* w = openWindow(5);
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|1|shaded", "2|P31 工程经理|2|shaded"}));
    select(w, 2);
    // Here the selected step has itself flowed, so moving it up brings the box and not the silent
    // refusal met when only the neighbour is locked.
    p.expect("已经流转不能删除！").expect("已经流转不能改变环节序号！");
    w->Command8->click();
    w->Command32[0]->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(), QStringList({"P21|1", "P31|2"}));
  }

  void deleteRenumbers() {
    route({"P21", "P22", "P31", "P11"}, false);
    FrmRouteEdit* w = openWindow(0);
    select(w, 2);
    // Deleting step 2 closes the gap: the former steps 3 and 4 become 2 and 3, in the database as
    // well as in the grid.
    w->Command8->click();
    QCOMPARE(stored(), QStringList({"P21|1", "P31|2", "P11|3"}));
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|1|-", "2|P31 工程经理|2|-", "3|P11 总经理|3|-"}));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同流转信息表"), 0);
  }

  void deleteTheOnlyStep_data() {
    QTest::addColumn<bool>("parallel");
    QTest::newRow("sequential") << false;
    QTest::newRow("parallel") << true;
  }
  void deleteTheOnlyStep() {
    QFETCH(bool, parallel);
    route({"P21"}, parallel);
    // another contract's task of the same post stays
    run("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号) VALUES ('HT-2', 0, 'D2', 'P21')");
    FrmRouteEdit* w = openWindow(parallel ? 1 : 0);  // a parallel route is not protected
    QCOMPARE(w->Check1->isChecked(), parallel);
    // The buttons that change the order are disabled on a parallel route, where all steps carry 0
    // and there are no numbers to swap.
    QCOMPARE(w->Command32[0]->isEnabled(), !parallel);
    select(w, 1);
    ScriptedPrompt p;
    w->Command8->click();
    VERIFY_PROMPTS(p);
    // One row is the heading alone, so the grid copes with a route that has become empty.
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同实际流转路径设置"), 0);
    QCOMPARE(rows("SELECT 合同编号 FROM 合同流转信息表"), QStringList{"HT-2"});
  }

  void addSequential() {
    route({"P21", "P31", "P11"}, false);
    FrmRouteEdit* w = openWindow(0);
    // Row 1 is selected on purpose: the new step still goes to the end as number 4 and not behind
    // the selection.
    select(w, 1);
    chooseDeptAndPost(w, "D4 综合部", "P41 专员");
    w->Check2->setChecked(false);
    w->Command6->click();
    QCOMPARE(
        rows("SELECT 部门编号, 岗位编号, 决策权, 环节序号, 单级流转 FROM 合同实际流转路径设置 WHERE 岗位编号 = 'P41'"),
        QStringList{"D4|P41|0|4|0"});
    QCOMPARE(gridRows(w).last(), QString("4|P41 专员|4|-"));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(4, 4) + w->MSFlexGrid1->TextMatrix(4, 6), QString("无多级流转"));
    // Column 7 carries the database ID of the step. A newly added row needs it too, since deleting
    // and moving identify a step by its ID.
    QCOMPARE(w->MSFlexGrid1->TextMatrix(4, 7),
             rows("SELECT ID FROM 合同实际流转路径设置 WHERE 岗位编号 = 'P41'").value(0));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同流转信息表"), 0);
    // the boxes keep what they hold
    QCOMPARE(w->Text13->text(), QString("D4 综合部"));
    QCOMPARE(w->Combo5->currentText(), QString("P41 专员"));
  }

  void addParallel() {
    route({"P21"}, true);
    FrmRouteEdit* w = openWindow(0);
    QVERIFY(w->Check1->isChecked());
    chooseDeptAndPost(w, "D2 财务部", "P23 出纳");
    w->Check2->setChecked(true);
    w->Command6->click();
    QCOMPARE(rows("SELECT 岗位编号, 决策权, 环节序号, 单级流转 FROM 合同实际流转路径设置 ORDER BY ID"),
             QStringList({"P21|1|0|1", "P23|1|0|1"}));
    // On a parallel route the new post also receives its task, with order 0 and the same decision
    // right as the step. A sequential addition leaves this table alone.
    QCOMPARE(rows("SELECT 岗位编号, 环节序号, 决策权 FROM 合同流转信息表 ORDER BY ID"),
             QStringList({"P21|0|1", "P23|0|1"}));
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|0|-", "2|P23 出纳|0|-"}));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(2, 6), QString("单级流转"));
  }

  void addRefusals() {
    route({"P21"}, false);
    ScriptedPrompt p;
    FrmRouteEdit* w = openWindow(0);
    // The three clicks raise the boxes in this order. Department and post consisting only of
    // blanks count as not chosen, and the third attempt repeats a post the grid already shows.
    p.expect("请选择部门！").expect("请选择岗位！").expect("此岗位信息已存在！");
    chooseDeptAndPost(w, "  ", "P22 会计");
    w->Command6->click();
    chooseDeptAndPost(w, "D2 财务部", " ");
    w->Command6->click();
    chooseDeptAndPost(w, "D2 财务部", "P21 财务经理");
    w->Command6->click();
    VERIFY_PROMPTS(p);
    // the comparison is on the exact text
    chooseDeptAndPost(w, "D2 财务部", "P21 财务经理 ");
    // The trailing blank makes the text differ from the one in the grid, so the step is accepted.
    // What is stored is the code before the name, hence a second P21 with number 2.
    w->Command6->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(), QStringList({"P21|1", "P21|2"}));
  }

  // A parallel route's step goes with its post's tasks, shaded or not and without a word.
  void deleteParallelStep() {
    route({"P21", "P22", "P31"}, true);
    ScriptedPrompt p;
    // Shading alone does not lock a step: with 3 as the flowed number all rows are shaded, yet on
    // a parallel route row 2 can be deleted. The remaining steps keep 0 and are not renumbered.
    FrmRouteEdit* w = openWindow(3);
    select(w, 2);
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(rows("SELECT 岗位编号 FROM 合同实际流转路径设置 ORDER BY ID"), QStringList({"P21", "P31"}));
    QCOMPARE(rows("SELECT 岗位编号 FROM 合同流转信息表 ORDER BY ID"), QStringList({"P21", "P31"}));
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|0|shaded", "2|P31 工程经理|0|shaded"}));
  }

  // The statements refuse what the grid would have refused, and a move is both updates or none.
  void statementsProtectFlowedSteps() {
    const QList<qint64> ids = route({"P21", "P22", "P31"}, false);
    db::DbError e;
    // The arguments after the id are the number shown and the flowed number. A step is free only
    // if its number is above the flowed one, so 1 against 1 is refused, and the exchange below
    // fails because the neighbour is the locked step.
    QCOMPARE(RouteEdit::deleteSequential("HT-1", ids[0], 1, 1, &e), RouteEdit::Change::Refused);
    QCOMPARE(RouteEdit::exchange(ids[1], 2, ids[0], 1, 1, &e), RouteEdit::Change::Refused);
    // the neighbour no longer carries the number shown: neither step changes
    run("UPDATE 合同实际流转路径设置 SET 环节序号 = 9 WHERE ID = ?", {ids[2]});
    // The flowed number is 0 here, so the lock cannot be the reason for refusing: the caller still
    // names 3, while the row now has 9.
    QCOMPARE(RouteEdit::exchange(ids[1], 2, ids[2], 3, 0, &e), RouteEdit::Change::Refused);
    QCOMPARE(stored(), QStringList({"P21|1", "P22|2", "P31|9"}));
    // a step shown with a number it no longer has is not deleted
    QCOMPARE(RouteEdit::deleteSequential("HT-1", ids[1], 3, 0, &e), RouteEdit::Change::Refused);
    // Deleting number 2 lowers each later number by one, so 9 becomes 8. The steps are not counted
    // afresh from 1, and a gap that existed before remains.
    QCOMPARE(RouteEdit::deleteSequential("HT-1", ids[1], 2, 1, &e), RouteEdit::Change::Done);
    QCOMPARE(stored(), QStringList({"P21|1", "P31|8"}));
  }

  void unknownDepartmentOrPostNotListed() {
    route({"P21", "P31"}, false);
    // Each of the two rows is half valid: DX comes with a known post, PX with a known department.
    // One unknown half is enough to keep a step out of the grid.
    run("INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号, 单级流转) VALUES "
        "('HT-1', 'DX', 'P11', 1, 3, 0), ('HT-1', 'D1', 'PX', 1, 4, 0)");
    FrmRouteEdit* w = openWindow(0);
    QCOMPARE(gridRows(w), QStringList({"1|P21 财务经理|1|-", "2|P31 工程经理|2|-"}));
  }

  void departmentTree() {
    // bill-issuing departments under their current parents, which come along without the flag
    run("UPDATE 职能部门new SET 发票领用 = 1 WHERE 职能部门编号 IN ('D2', 'D3', 'D1')");
    // D5 is flagged but its parent D7 is not, nor is D4 above that. Both still have to appear, or
    // D5 would have no place in the tree.
    run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 发票领用) VALUES ('D5', '项目部', 1), ('D6', '旧部门', "
        "1), "
        "('D7', '片区', 0)");
    run("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D5', 'D7', ?), ('D7', 'D4', ?)",
        {date(QDate(2020, 1, 1)), date(QDate(2020, 1, 1))});
    // D6 is flagged as well, but its link to D1 ended in 2021. It is missing from the expected
    // nodes altogether and does not move to the top level.
    run("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('D6', 'D1', ?, ?)",
        {date(QDate(2020, 1, 1)), date(QDate(2021, 1, 1))});
    route({"P21"}, false);
    FrmRouteEdit* w = openWindow(0);
    QStringList nodes;
    for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it) {
      // Each node is written with all its ancestors, so a wrong parent shows up as a different
      // text. Sorting afterwards makes the comparison independent of the order of siblings.
      QString path = (*it)->text(0);
      for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) path = up->text(0) + " > " + path;
      nodes << path;
    }
    nodes.sort();
    QCOMPARE(nodes, QStringList({"D1 总部", "D1 总部 > D2 财务部", "D1 总部 > D3 工程部", "D1 总部 > D4 综合部",
                                 "D1 总部 > D4 综合部 > D7 片区", "D1 总部 > D4 综合部 > D7 片区 > D5 项目部"}));
    QVERIFY(!w->TreeView1->isVisible());
    w->Command3_Click();
    QVERIFY(w->TreeView1->isVisible());
    // D5 sits on the fourth level, and without MatchRecursive findItems would look at the top
    // level only.
    QTreeWidgetItem* d5 = w->TreeView1->findItems("D5 项目部", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(d5);
    w->TreeView1->setCurrentItem(d5);
    w->TreeView1_DblClick();
    QCOMPARE(w->Text13->text(), QString("D5 项目部"));
    QVERIFY(!w->TreeView1->isVisible());
  }

  void postList() {
    // An end date in the past takes the post off the list, which otherwise holds the department's
    // posts by code.
    run("UPDATE 岗位信息new SET 终止日期 = ? WHERE 岗位代号 = 'P24'", {date(QDate(2023, 1, 1))});
    route({"P21"}, false);
    FrmRouteEdit* w = openWindow(0);
    w->Text13->setText("D2 财务部");
    QStringList items;
    for (int i = 0; i < w->Combo5->count(); ++i) items << w->Combo5->itemText(i);
    QCOMPARE(items, QStringList({"P21 财务经理", "P22 会计", "P23 出纳"}));
    // Blanks count as no department, and the list is then emptied, so no post of D2 can remain to
    // be chosen.
    w->Text13->setText("  ");
    QCOMPARE(w->Combo5->count(), 0);
  }

  void opener() {
    registerRouteEditWindow();
    route({"P21", "P31"}, false);
    QString tag, flowed;
    QStringList shown;
    // The opener is expected to run an event loop until its window closes. The timer is queued
    // before the call and fires inside that loop, where it copies what the window shows and closes
    // it. If no window is found the copies stay empty and the comparisons below fail.
    QTimer::singleShot(0, [&] {
      FrmRouteEdit* w = Forms::find<FrmRouteEdit>();
      if (!w) return;
      tag = w->tag();
      flowed = w->Text13->property("Tag").toString();
      shown = gridRows(w);
      w->close();
    });
    Openers::RouteEditOpen(Openers::RouteEditRequest{"HT-1", 1});
    // The opener is shared by the whole program, so it is emptied again before the first check can
    // return.
    Openers::RouteEditOpen = {};
    QCOMPARE(tag, QString("HT-1"));
    QCOMPARE(flowed, QString("1"));
    QCOMPARE(shown, QStringList({"1|P21 财务经理|1|shaded", "2|P31 工程经理|2|-"}));
  }
};

PACTORA_TEST(RouteEditTest)
#include "route_edit_test.moc"
