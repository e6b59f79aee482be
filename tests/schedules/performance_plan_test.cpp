/*
 * Drives the window for a contract's plan of nodes: adding, changing and deleting them in edit
 * mode, and recording checks in check mode. addNodes() puts rows straight into the table,
 * openPlan() shows the window on them, and storedNodes() reads the table back as
 * stage|requirement|date, so tests compare the grid and the database separately. Message boxes are
 * scripted before the click that raises them, and VERIFY_PROMPTS settles the script afterwards.
 * The last tests cut the connection around a commit and check that a node is still stored once,
 * even across a closed window or a restart.
 */
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor.h"
#include "contracts/register.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "schedules/performance_plan_store.h"
#include "schedules/performance_plan_window.h"
#include "schedules/register.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/windows.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "fixtures.h"
#include "plan_window_fixture.h"

using namespace fx;
using namespace PlanWindowFixture;

namespace {

// One row of the plan table, in the order in which addNodes() binds it. Empty texts other than the
// stage, and invalid dates, are stored as Null, so {} stands for a node not yet checked.
struct Node {
  QString stage, requirement;
  QDate due;
  QString result, checker;
  QDate checked;
};

// Gives back the new ids in the order of `nodes`, as text, so they can be compared directly with
// the hidden key column of the grid. A failed insert ends the whole run, because the tests after
// it would have nothing to work on.
QStringList addNodes(const QString& contractNo, const std::vector<Node>& nodes) {
  QStringList ids;
  for (const Node& n : nodes) {
    db::DbError e;
    const qint64 id = db::insertReturningId(QStringLiteral("合同履行计划表"),
                                            {"合同编号", "阶段", "要求", "时间节点", "完成情况", "检查人", "检查日期"},
                                            {contractNo, n.stage, db::textOrNull(n.requirement), date(n.due),
                                             db::textOrNull(n.result), db::textOrNull(n.checker), date(n.checked)},
                                            QStringLiteral("ID"), &e);
    if (id < 0) qFatal("node: %s", qPrintable(e.description));
    ids << QString::number(id);
  }
  return ids;
}

// Formats an expected date with the program's own display function, so the checks do not depend on
// one fixed date pattern.
QString shortDate(const QDate& d) { return displayDate(QVariant(d)); }

}  // namespace

class PerformancePlanTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    AppControl::setEndHandler([] {});
    registerScheduleWindows();
  }
  void cleanupTestCase() { AppControl::setEndHandler({}); }

  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as("E001", "D01", "P01", "总部", "经理");
  }

  // Closed windows are deleted through the event queue. Running those deletions here keeps a
  // window of one test from being found by the next.
  void cleanup() {
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestLogin::clear();
  }

  // A contract without nodes opens ready for adding: delete is disabled, and the cursor stands in
  // the stage field. The entries then go through the real button, one node after another.
  void emptyPlanAddsNodesInAddMode() {
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    QCOMPARE(w->windowTitle(), QStringLiteral("合同履行控制节点计划"));
    QVERIFY(!w->Picture1->isVisible());
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QVERIFY(w->addMode());
    QCOMPARE(w->Command3->text(), QStringLiteral("取消新增"));
    QVERIFY(!w->Command4->isEnabled());
    QCOMPARE(w->focusWidget(), w->Text1);

    // The three entries differ in form on purpose: blanks around the text, dates with slashes and
    // without leading zeros, and a date with dashes. They must all come out as the same kind of
    // stored date.
    fill(w, "  承接查验 ", "资料移交\n双方签字", " 2024/3/5 ");
    w->Command1->click();
    fill(w, "首季度考核", "", "2024-06-30");
    w->Command1->click();
    // A requirement of blanks alone is trimmed to nothing and so stored as Null, like the empty
    // one before it.
    fill(w, "年度考核", "  ", "2024/12/31");
    w->Command1->click();
    VERIFY_PROMPTS(p);

    // stored trimmed; an empty requirement as Null; the date from the trimmed entry
    QCOMPARE(storedNodes(), QStringList({"承接查验|资料移交\n双方签字|2024-03-05", "首季度考核|null|2024-06-30",
                                         "年度考核|null|2024-12-31"}));
    QCOMPARE(column(w->MSFlexGrid1, 0), QStringList({"1", "2", "3"}));
    QCOMPARE(column(w->MSFlexGrid1, 1), QStringList({"承接查验", "首季度考核", "年度考核"}));
    QCOMPARE(column(w->MSFlexGrid1, 2), QStringList({"资料移交\n双方签字", "", ""}));
    QCOMPARE(column(w->MSFlexGrid1, 3),
             QStringList({shortDate({2024, 3, 5}), shortDate({2024, 6, 30}), shortDate({2024, 12, 31})}));
    // The row just added becomes the current one, which matters because a later change applies to
    // the current row.
    QCOMPARE(w->MSFlexGrid1->Row(), 3);
    // the key column is hidden and holds the row's id
    QCOMPARE(w->MSFlexGrid1->ColWidth(4), 0);
    // Node 3 was stored last, so its id is the highest in the table, and the grid must carry that
    // id for later changes and deletes.
    QCOMPARE(w->MSFlexGrid1->TextMatrix(3, 4), scalar("SELECT MAX(ID) FROM 合同履行计划表").toString());
    // fields emptied, add mode kept
    QVERIFY(w->Text1->text().isEmpty() && w->Text2->toPlainText().isEmpty() && w->Text3->text().isEmpty());
    QVERIFY(w->addMode());
    // the two-line requirement raised its row, the cells widened their columns
    QVERIFY(w->MSFlexGrid1->RowHeight(1) > w->MSFlexGrid1->RowHeight(2));
    QVERIFY(w->MSFlexGrid1->ColWidth(2) > 0);
    // The grid does not show the contract, so the link to it is checked in the table.
    QCOMPARE(scalar("SELECT 合同编号 FROM 合同履行计划表 WHERE 阶段 = ?", {"年度考核"}).toString(), kNo);
  }

  // The first two rows have a good date and no stage, the others a stage and a date that does not
  // exist or cannot be read. The message therefore shows which of the two checks stopped the
  // entry.
  void entryChecks_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank stage") << "   "
                                 << "2024/1/1"
                                 << "请输入阶段！";
    QTest::newRow("empty stage") << ""
                                 << "2024/1/1"
                                 << "请输入阶段！";
    QTest::newRow("thirteenth month") << "验收"
                                      << "2024/13/1"
                                      << "请输入时间节点";
    QTest::newRow("day 30 of February") << "验收"
                                        << "2024-02-30"
                                        << "请输入时间节点";
    QTest::newRow("a word") << "验收"
                            << "下个月"
                            << "请输入时间节点";
    QTest::newRow("empty date") << "验收"
                                << ""
                                << "请输入时间节点";
  }
  void entryChecks() {
    QFETCH(QString, stage);
    QFETCH(QString, due);
    QFETCH(QString, message);
    ScriptedPrompt p;
    p.expect(message);
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    fill(w, stage, "要求", due);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(storedNodes(), QStringList());
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    const Prompt::Box& box = p.boxes().front();
    // The two refusals differ in more than their text: the icon and the title are not the same,
    // and the cursor goes to the field at fault. A refused date is also selected, so that typing
    // replaces it.
    if (message == QStringLiteral("请输入阶段！")) {
      QCOMPARE(box.icon, Prompt::Icon::Information);
      QCOMPARE(box.title, executableTitle());
      QCOMPARE(w->focusWidget(), w->Text1);
    } else {
      QCOMPARE(box.icon, Prompt::Icon::None);
      QCOMPARE(box.title, Prompt::appTitle());
      QCOMPARE(w->focusWidget(), w->Text3);
      QCOMPARE(w->Text3->selectedText(), w->Text3->text());
    }
  }

  // Outside add mode 确定 changes the current row, and after loading that is the last one even
  // though nobody clicked it. Here it is the second node that gets the new entries.
  void saveWithoutChoosingChangesTheLastNode() {
    const QStringList ids = addNodes(
        kNo, {{"承接查验", "移交", {2024, 3, 1}, {}, {}, {}}, {"首季度考核", "满意度", {2024, 6, 30}, {}, {}, {}}});
    // A node of another contract, which must not show up in this plan.
    addNodes("HT-002", {{"别的合同", "", {2024, 1, 1}, {}, {}, {}}});
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    QVERIFY(!w->addMode());
    QVERIFY(w->Command4->isEnabled());
    // The fields stay empty after loading although a row is current. They are filled by a click on
    // a row.
    QVERIFY(w->Text1->text().isEmpty() && w->Text3->text().isEmpty());
    QCOMPARE(column(w->MSFlexGrid1, 1), QStringList({"承接查验", "首季度考核"}));  // this contract's only
    QCOMPARE(column(w->MSFlexGrid1, 4), ids);

    fill(w, "半年考核", "", "2024/7/15");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(storedNodes(), QStringList({"承接查验|移交|2024-03-01", "半年考核|null|2024-07-15"}));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(2, 1), QStringLiteral("半年考核"));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(2, 3), shortDate({2024, 7, 15}));
    QCOMPARE(w->Text1->text(), QStringLiteral("半年考核"));  // the fields keep their text

    // a chosen row is the one changed
    clickCell(w->MSFlexGrid1, 1);
    QCOMPARE(w->Text1->text(), QStringLiteral("承接查验"));
    QCOMPARE(w->Text2->toPlainText(), QStringLiteral("移交"));
    QCOMPARE(w->Text3->text(), shortDate({2024, 3, 1}));
    type(w->Text1, "承接查验（复验）");
    // With row 1 clicked, the same button now changes the first node. The requirement and the date
    // come from the fields the click filled, so they are written back unchanged.
    w->Command1->click();
    QCOMPARE(storedNodes().first(), QStringLiteral("承接查验（复验）|移交|2024-03-01"));
  }

  // The running numbers close up after a delete, while the ids stay with their nodes: after 二
  // goes, the numbers are 1 to 3 and the ids are the first, third and fourth.
  void deleteRenumbers() {
    const QStringList ids = addNodes(kNo, {{"一", "", {2024, 1, 1}, {}, {}, {}},
                                           {"二", "", {2024, 2, 1}, {}, {}, {}},
                                           {"三", "", {2024, 3, 1}, {}, {}, {}},
                                           {"四", "", {2024, 4, 1}, {}, {}, {}}});
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    clickCell(w->MSFlexGrid1, 2);
    p.expect("是否确认删除二信息？", Prompt::Answer::No);
    w->Command4->click();
    QCOMPARE(storedNodes().size(), 4);
    // Four nodes and the header: after the answer No, neither the table nor the list has changed.
    QCOMPARE(w->MSFlexGrid1->Rows(), 5);

    p.expect("是否确认删除二信息？", Prompt::Answer::Yes);
    w->Command4->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().icon, Prompt::Icon::None);
    QCOMPARE(p.boxes().back().buttons, Prompt::Buttons::YesNo);
    QCOMPARE(column(w->MSFlexGrid1, 0), QStringList({"1", "2", "3"}));
    QCOMPARE(column(w->MSFlexGrid1, 1), QStringList({"一", "三", "四"}));
    QCOMPARE(column(w->MSFlexGrid1, 4), QStringList({ids[0], ids[2], ids[3]}));
    QCOMPARE(storedNodes(), QStringList({"一|null|2024-01-01", "三|null|2024-03-01", "四|null|2024-04-01"}));
    // With nodes left in the list, a delete does not switch to add mode. The test for the only
    // node shows the other case.
    QVERIFY(!w->addMode());
  }

  // The answer to a delete's commit is lost: the box names the node it deleted.
  void lostAnswerToADelete() {
    addNodes(kNo, {{"一", "", {2024, 1, 1}, {}, {}, {}}, {"二", "", {2024, 2, 1}, {}, {}, {}}});
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    clickCell(w->MSFlexGrid1, 2);
    p.expect("是否确认删除二信息？", Prompt::Answer::Yes)
        .expect(db::storedAfterLossMessage("履行计划的阶段“二”的删除"));
    // Armed after the window has loaded and the row is chosen, so that the commit that loses its
    // answer is the one made by the delete.
    lost.loseNextCommit();
    w->Command4->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    // The delete did take place on the server, so the node must be gone from the table and from
    // the list alike.
    QCOMPARE(storedNodes(), QStringList({"一|null|2024-01-01"}));
    QCOMPARE(column(w->MSFlexGrid1, 1), QStringList({"一"}));
  }

  void deletingTheOnlyNodeReturnsToAddMode() {
    addNodes(kNo, {{"唯一", "", {2024, 1, 1}, {}, {}, {}}});
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    clickCell(w->MSFlexGrid1, 1);
    p.expect("是否确认删除唯一信息？", Prompt::Answer::Yes);
    w->Command4->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QVERIFY(w->addMode());
    QVERIFY(!w->Command4->isEnabled());
    QCOMPARE(storedNodes(), QStringList());
    // an empty list: delete does nothing
    w->Command4->setEnabled(true);
    // The window had disabled the button for the empty list, so the test enabled it by hand to
    // reach the code behind it. No box is scripted, which means that a question about a delete
    // would fail the check below.
    w->Command4->click();
    VERIFY_PROMPTS(p);
  }

  void addModeSwitching() {
    addNodes(kNo, {{"一", "甲", {2024, 1, 1}, {}, {}, {}}, {"二", "乙", {2024, 2, 1}, {}, {}, {}}});
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    QVERIFY(!w->addMode());
    type(w->Text1, "草稿");
    // Entering add mode throws away the draft, so the new node starts from empty fields.
    w->Command3->click();  // on
    QVERIFY(w->addMode());
    QVERIFY(!w->Command4->isEnabled());
    QVERIFY(w->Text1->text().isEmpty());
    QCOMPARE(w->focusWidget(), w->Text1);

    w->Command3->click();  // off: the current row (the last) comes into the fields
    QVERIFY(!w->addMode());
    QCOMPARE(w->Command3->text(), QStringLiteral("新增"));
    // Leaving add mode with the button does not enable delete again. That takes a click on a row
    // while add mode is on, as the last step of this test shows.
    QVERIFY(!w->Command4->isEnabled());
    QCOMPARE(w->Text1->text(), QStringLiteral("二"));
    QCOMPARE(w->Text2->toPlainText(), QStringLiteral("乙"));

    clickCell(w->MSFlexGrid1, 1);  // add mode already off: delete stays disabled
    QCOMPARE(w->Text1->text(), QStringLiteral("一"));
    QVERIFY(!w->Command4->isEnabled());

    w->Command3->click();  // on again, then a row click ends it and enables delete
    QVERIFY(w->addMode());
    clickCell(w->MSFlexGrid1, 2);
    QVERIFY(!w->addMode());
    QVERIFY(w->Command4->isEnabled());
    QCOMPARE(w->Text1->text(), QStringLiteral("二"));
    VERIFY_PROMPTS(p);
  }

  // One node already checked and one not, so that the fields can be seen to follow the chosen row.
  // The tag 浏览 turns the window into its check view, with a list and fields of its own.
  void checkModeRecordsChecks() {
    const QDate checked(2024, 5, 20);
    addNodes(kNo, {{"承接查验", "移交", {2024, 3, 1}, "已完成", "张三", checked},
                   {"年度考核", "", {2024, 12, 31}, {}, {}, {}}});
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("浏览"), kNo, QStringLiteral("合同履行情况及检查记录"));
    QCOMPARE(w->windowTitle(), QStringLiteral("合同履行情况及检查记录"));
    QVERIFY(w->Picture1->isVisible());
    QVERIFY(!w->Frame3->isVisible());
    QVERIFY(!w->Command1->isVisible());
    QCOMPARE(w->MSFlexGrid2->TextMatrix(0, 4), QStringLiteral("完成情况"));
    QCOMPARE(column(w->MSFlexGrid2, 4), QStringList({"已完成", ""}));
    QCOMPARE(column(w->MSFlexGrid2, 5), QStringList({"张三", ""}));
    QCOMPARE(column(w->MSFlexGrid2, 6), QStringList({shortDate(checked), ""}));
    QCOMPARE(w->MSFlexGrid2->ColWidth(7), 0);
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    // Until a row is chosen there is no node the check could be saved to, so the button stays
    // disabled.
    QVERIFY(!w->Command5->isEnabled());

    clickCell(w->MSFlexGrid2, 2);  // no check date: the picker keeps today
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    QVERIFY(w->Command5->isEnabled());
    clickCell(w->MSFlexGrid2, 1);
    QCOMPARE(w->Text5->toPlainText(), QStringLiteral("已完成"));
    QCOMPARE(w->Text6->text(), QStringLiteral("张三"));
    QCOMPARE(w->DTPicker1->date(), checked);
    clickCell(w->MSFlexGrid2, 2);  // …and now keeps the date taken from row 1
    QCOMPARE(w->DTPicker1->date(), checked);
    QVERIFY(w->Text5->toPlainText().isEmpty());

    // The check's result is tested before the checker's name. Both are empty at first, and the box
    // asks for the result alone.
    p.expect("请输入检查检查情况");
    w->Command5->click();
    w->Text5->setPlainText(" ");  // blanks count as filled
    p.expect("请输入检查人");
    w->Command5->click();
    VERIFY_PROMPTS(p);
    // The count of 1 is the node that was stored with a result at the start, so the two refused
    // saves wrote nothing.
    QVERIFY(scalar("SELECT COUNT(*) FROM 合同履行计划表 WHERE 完成情况 IS NOT NULL").toInt() == 1);

    w->Text5->setPlainText("考核通过 ");
    type(w->Text6, "李四");
    w->DTPicker1->setDate({2025, 1, 10});
    w->Command5->click();
    w->Text5->setPlainText("复核通过");
    w->DTPicker1->setDate({2025, 1, 12});
    w->Command5->click();  // the same row again overwrites
    VERIFY_PROMPTS(p);
    db::Query q(QStringLiteral("SELECT 完成情况, 检查人, 检查日期 FROM 合同履行计划表 WHERE 阶段 = ?"));
    q.bind(QStringLiteral("年度考核"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0), QStringLiteral("复核通过"));
    QCOMPARE(q.text(1), QStringLiteral("李四"));
    // All three values must come from the second save, which replaced the first one's result and
    // date.
    QCOMPARE(db::toDate(q.value(2)), QDate(2025, 1, 12));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(2, 4), QStringLiteral("复核通过"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(2, 6), shortDate({2025, 1, 12}));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 4), QStringLiteral("已完成"));  // the other row untouched
  }

  void unknownContractListsNothing_data() {
    QTest::addColumn<QString>("tag");
    QTest::newRow("edit") << "编辑";
    QTest::newRow("check") << "浏览";
  }
  // Another contract has a node in the table, so a list loaded without regard to the contract
  // would not be empty here.
  void unknownContractListsNothing() {
    QFETCH(QString, tag);
    addNodes(kNo, {{"一", "", {2024, 1, 1}, {}, {}, {}}});
    frm合同履行计划* w = openPlan(tag, QStringLiteral("无此合同"));
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QCOMPARE(w->MSFlexGrid2->Rows(), 1);
  }

  // The record editor's button opens the plan in edit mode, modally, for the editor's contract;
  // every opening starts from the window as created.
  void recordEditorOpensEditMode() {
    // The plan is opened from the record editor here, so the contract windows are registered as
    // well as the schedule ones.
    registerContractWindows();
    registerScheduleWindows();
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES ('T01', '服务合同', '收款合同', 1, "
        "'FW')");
    // Unlike the other tests, this one needs a stored contract with its type, since the editor
    // loads it and hands its number and name on to the plan.
    const qint64 id = contract(kNo, {{"合同名称", "物业服务合同"},
                                     {"合同类型", "T01"},
                                     {"对应部门", "D01"},
                                     {"合同状态", "未提交"},
                                     {"合同起始日期", QDate(2024, 1, 1)},
                                     {"合同终止日期", QDate(2024, 12, 31)}});
    addNodes(kNo, {{"一", "", {2024, 1, 1}, {}, {}, {}}});
    MainWindow* main = Forms::get<MainWindow>();
    main->show();
    Openers::ContractRecordOpen(
        Openers::ContractRecordRequest{"修改", "D01", "D01 总部", kNo, QString::number(id), true});
    auto* editor = Forms::find<FrmContractInfo>();
    QVERIFY(editor);
    QVERIFY(editor->Command16->isEnabled());

    QStringList seen;
    for (int opening = 0; opening < 2; ++opening) {
      // The plan is modal, so the click below does not return until the window closes. The timer's
      // function runs inside that wait, reads the window and closes it. If no window is found,
      // `seen` stays short and the comparison fails.
      QTimer::singleShot(0, [&] {
        auto* w = Forms::find<frm合同履行计划>();
        if (!w) return;
        seen << w->tag() << w->Text4[0]->text() << w->Text4[1]->text() << w->Command3->text()
             << QString::number(w->MSFlexGrid1->Rows()) << QString::number(w->isModal());
        w->Command3->click();  // changes the design state; the next opening must not see it
        w->Command2->click();
      });
      editor->Command16->click();
      // Deletes the closed plan before the next round, so that the second opening really makes a
      // new window.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!Forms::find<frm合同履行计划>());
    }
    // The last two entries are the row count, one node and the header, and 1 for modal. 新增 shows
    // that add mode was off, although the first round had switched it on before closing.
    const QStringList once{"编辑", kNo, "物业服务合同", "新增", "2", "1"};
    QCOMPARE(seen, once + once);
    delete main;
    // cleanup() does not touch this opener, so it is emptied here.
    Openers::ContractRecordOpen = {};
  }

  // A node added while its commit's outcome stays unknown: the window says so, and the next 确定
  // looks for it first, so that it is stored once; closing the window meanwhile says it is open.
  void nodeWhoseOutcomeIsUnknown_data() { UnknownCommit::addWays(); }
  void nodeWhoseOutcomeIsUnknown() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(int, way);
    // `stored` says whether the commit reached the database before the connection was lost. The
    // window cannot know this at first, so the first message is the same either way.
    QFETCH(bool, stored);
    const QString what = milestoneWhat();
    const QString check = milestoneCheck();
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    fill(w, "承接查验", "资料移交", "2024/3/5");
    p.expect(db::unknownAfterLossMessage(what, check));
    // Armed right before the click, so that it strikes the commit of this node and not a read made
    // while the window was opening.
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);
    // A node with an unknown outcome is not listed, since it may not exist.
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);

    unknown.waitUntilKnowable();
    const QStringList once{QStringLiteral("承接查验|资料移交|2024-03-05")};
    QCOMPARE(storedNodes(), stored ? once : QStringList());
    // The second press looks for the node first. If it is there, a box says so and nothing more is
    // written. If it is not, it is stored now without a box. Both ways end with one node in the
    // table and in the list.
    if (stored) p.expect(db::storedAfterLossMessage(what));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(storedNodes(), once);
    QCOMPARE(w->MSFlexGrid1->Rows(), 2);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, MilestoneCol::阶段), QStringLiteral("承接查验"));

    // another node whose outcome stays unknown, and the window closed on it
    fill(w, "首季度考核", "", "2024/6/30");
    // The message names the stage as typed, so the user knows which of the nodes is in doubt.
    const QString second = QStringLiteral("履行计划的阶段“首季度考核”");
    p.expect(db::unknownAfterLossMessage(second, check));
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // Closing now has a text of its own, because the window leaves while the question is still
    // open.
    p.expect(db::unknownOnCloseMessage(second, check));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    // Lets the second commit come to its end before cleanup() and the next test's fresh database.
    unknown.waitUntilKnowable();
  }

  // The window closed, or the program ended, on a node whose outcome is unknown: the desk keeps
  // it, and the next window's 确定 of the same node stores nothing more, or stores it once.
  void nodeAfterTheWindowWent_data() { UnknownCommit::addWaysAfterTheWindow(); }
  void nodeAfterTheWindowWent() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(bool, restart);
    QFETCH(int, way);
    QFETCH(bool, stored);
    const QString what = milestoneWhat();
    const QString check = milestoneCheck();
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    ScriptedPrompt p;
    frm合同履行计划* w = openPlan(QStringLiteral("编辑"));
    fill(w, "承接查验", "资料移交", "2024/3/5");
    p.expect(db::unknownAfterLossMessage(what, check));
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    p.expect(db::unknownOnCloseMessage(what, check));
    // The two ways differ in when the outcome must be known. A restart looks for the node at
    // login, so the wait comes before it. After a plain close nothing looks until the next 确定, so
    // the wait can follow.
    if (restart) {
      unknown.waitUntilKnowable();
      // At login no plan window is open, so this message adds the contract's number and name to
      // the stage.
      p.expect(UnknownCommit::foundAtLogin(UnknownCommit::named(what, kNo, QStringLiteral("物业服务合同")), stored));
      QVERIFY(TestWindows::restartProgram());
    } else {
      w->Command2->click();
      unknown.waitUntilKnowable();
    }
    VERIFY_PROMPTS(p);
    const QStringList once{QStringLiteral("承接查验|资料移交|2024-03-05")};
    QCOMPARE(storedNodes(), stored ? once : QStringList());

    w = openPlan(QStringLiteral("编辑"));
    // The new window reads the table, so a node that was stored is listed before anything is
    // pressed.
    QCOMPARE(w->MSFlexGrid1->Rows(), stored ? 2 : 1);
    // With a node in the list the window opens outside add mode, and 确定 would change that node
    // instead of adding one.
    if (!w->addMode()) w->Command3->click();  // 新增
    fill(w, "承接查验", "资料移交", "2024/3/5");
    if (stored)
      p.expect(restart ? db::storedEarlierMessage(UnknownCommit::named(what, kNo, QStringLiteral("物业服务合同")))
                       : db::storedAfterLossMessage(what));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(storedNodes(), once);
    // Whether the node was found or written just now, the list ends up with one node and its
    // header.
    QCOMPARE(w->MSFlexGrid1->Rows(), 2);
    // a node of other entries is written as typed
    if (!w->addMode()) w->Command3->click();
    fill(w, "首季度考核", "", "2024/6/30");
    // No box is scripted for this press: the node kept from before must not be taken for one with
    // another stage and date.
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(storedNodes().size(), 2);
    w->Command2->click();
    // the main window the start made goes with this case
    TestWindows::closeAll();
    VERIFY_PROMPTS(p);
  }
};

PACTORA_TEST(PerformancePlanTest)
#include "performance_plan_test.moc"
