/*
 * Drives the subject browser and the window that maps invoice subjects to accounting subjects
 * through their real widgets, and checks the outcome in boxes, lists and tables. A test inserts
 * its rows first, opens a window through Openers and then presses its buttons. The browser's tag
 * decides where a choice goes: 合同付款 sends it to a callback held in Openers, 会计科目转换 writes it into
 * the open mapping window. That callback is shared between tests, so it is reset after each one.
 * Expected messages are queued in a ScriptedPrompt before the click that raises them.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "bills/register.h"
#include "bills/subject_browse.h"
#include "bills/subject_mapping.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/payments_openers.h"
#include "db/connection.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

// A null parent is stored as SQL NULL, while a literal "" is not a null QString and is stored as
// an empty string. The tests pass "" for top-level subjects, so the tree has to take an empty
// parent as a root.
void subject(const QString& code, const QString& name, const QString& parent) {
  TestDb::run(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES (?, ?, ?)"),
              {code, name, parent.isNull() ? db::nullValue() : QVariant(parent)});
}

// The first pair is the invoice side and the second the accounting side. A test that leaves out
// the second pair gets 1001 and 现金, which the window shows joined as "1001 现金".
void mapping(const QString& code, const QString& name, const QString& acode = QStringLiteral("1001"),
             const QString& aname = QStringLiteral("现金")) {
  TestDb::run(QStringLiteral("INSERT INTO 票据科目转换 (发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注) "
                             "VALUES (?, ?, ?, ?, '')"),
              {code, name, acode, aname});
}

// The opener's result is not used here, so the window is looked up among the open forms. The tag
// settles what 选择 does later; the callback only has to be in place by the time of the press, not
// before opening.
FrmSubjectBrowse* openBrowser(const QString& tag) {
  Openers::SubjectBrowseOpen(tag);
  return Forms::find<FrmSubjectBrowse>();
}

FrmSubjectMapping* openMapping() {
  Openers::SubjectMappingOpen();
  return Forms::find<FrmSubjectMapping>();
}

// Reads from the top row down, so comparing the result checks the order of the list as well as its
// content.
QStringList listTexts(QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

// The node of a code with its path from the root, "10/101".
QString path(FrmSubjectBrowse* w, const QString& code) {
  // "absent" keeps a code that the tree has lost apart from one placed at the root, whose path is
  // just its own code.
  QTreeWidgetItem* item = w->node(code);
  if (!item) return QStringLiteral("absent");
  QStringList parts;
  // Climbs from the node to the root and puts each code in front, so the root comes first. The
  // code is the text before the first blank: "101 现金" gives 101, then its parent puts 10 before
  // it, which makes "10/101".
  for (QTreeWidgetItem* i = item; i; i = i->parent()) parts.prepend(i->text(0).section(QLatin1Char(' '), 0, 0));
  return parts.join(QLatin1Char('/'));
}

using TestDb::scalar;

}  // namespace

// The slots ending in _data supply rows to the test of the same name. Qt Test calls init and
// cleanup around each such row, so subjects and mappings inserted by one row are not there for the
// next.
class SubjectWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerSubjectWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    // These values come back in later checks: 0007 is stored as CzyDH with a saved mapping, and
    // 财务部 and 会计 appear in the status bar.
    TestLogin::as(QStringLiteral("0007"), QStringLiteral("D01"), QStringLiteral("P01"), QStringLiteral("财务部"),
                  QStringLiteral("会计"));
  }
  void cleanup() {
    // Windows go first, then the callback. The lambdas put there capture locals of the test by
    // reference, so one left behind would point at variables that no longer exist.
    Forms::closeAll();
    Openers::SubjectBrowseHandback合同付款 = nullptr;
  }

  // 102 is inserted before both its parent and its sibling 101. The expected tree still has 101
  // first, so neither the nesting nor the order may depend on the order of the rows.
  void treeLoadsCollapsedWithFirstSelected() {
    subject("102", "应收 票据", "10");
    subject("10", "流动资产", "");
    subject("101", "现金", "10");
    FrmSubjectBrowse* w = openBrowser(QStringLiteral("会计科目转换"));
    QVERIFY(w);
    QCOMPARE(w->TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem* top = w->TreeView1->topLevelItem(0);
    QCOMPARE(top->text(0), QStringLiteral("10 流动资产"));
    QCOMPARE(top->childCount(), 2);
    QCOMPARE(top->child(0)->text(0), QStringLiteral("101 现金"));
    QCOMPARE(top->child(1)->text(0), QStringLiteral("102 应收 票据"));
    QVERIFY(!top->isExpanded());
    QCOMPARE(w->TreeView1->currentItem(), top);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("10"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("流动资产"));
    // expanding shows the expanded node, whatever is selected
    w->TreeView1->expandItem(top);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("10"));
    top->child(1)->setExpanded(false);
    w->TreeView1->collapseItem(top);
    // The signal is sent by hand for the leaf 102 while nothing here has moved the current item
    // from 10. The boxes must therefore follow the item in the signal. The name 应收 票据 also shows
    // that only the first blank separates code and name.
    emit w->TreeView1->itemExpanded(top->child(1));
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("102"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("应收 票据"));
  }

  void treeShapes_data() {
    QTest::addColumn<QStringList>("rows");  // code:parent
    QTest::addColumn<QStringList>("paths");
    // Sorted by code, each child here comes before its parent, and the codes are no prefixes of
    // each other. The nesting can only come from the parent column: 1 hangs under 22 and 22 under
    // 333, hence "333/22/1".
    QTest::newRow("three levels, child code shorter")
        << QStringList{"1:22", "22:333", "333:"} << QStringList{"333/22/1", "333/22", "333"};
    QTest::newRow("three levels, in code order")
        << QStringList{"1:", "12:1", "123:12"} << QStringList{"1", "1/12", "1/12/123"};
    // No row has the code 9, so 51 cannot be hung anywhere and must still appear, as a root with
    // the path "51".
    QTest::newRow("missing parent at the root") << QStringList{"5:", "51:9"} << QStringList{"5", "51"};
    // 7 and 8 name each other as parent, so neither has a root above it. The expected result cuts
    // the ring at 7: 7 becomes the root, 8 hangs under it, and 70, outside the ring, keeps its
    // place below 7.
    QTest::newRow("cycle at the root") << QStringList{"7:8", "8:7", "70:7"} << QStringList{"7", "7/8", "7/70"};
  }
  void treeShapes() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, paths);
    // Each entry splits at the colon: "22:333" is code 22 with parent 333, and "333:" has an empty
    // parent.
    for (const QString& r : rows)
      subject(r.section(':', 0, 0), QStringLiteral("科目") + r.section(':', 0, 0), r.section(':', 1));
    FrmSubjectBrowse* w = openBrowser(QString());
    QStringList got;
    // Paths are gathered in the order of the rows, not of the tree, so each one lines up with its
    // entry in the paths column.
    for (const QString& r : rows) got << path(w, r.section(':', 0, 0));
    QCOMPARE(got, paths);
  }

  void emptyChartEmptyTree() {
    FrmSubjectBrowse* w = openBrowser(QStringLiteral("合同付款"));
    QCOMPARE(w->TreeView1->topLevelItemCount(), 0);
    bool called = false;
    // The tag is the one that does hand a choice back, and the callback is set so that a call
    // would be noticed. Silence can then only come from having nothing selected.
    Openers::SubjectBrowseHandback合同付款 = [&](const QString&, const QString&) { called = true; };
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(!called);
    QVERIFY(Forms::find<FrmSubjectBrowse>());  // nothing selected: stays open
  }

  void contractPaymentHandsBackWholeName_data() {
    QTest::addColumn<bool>("byEnter");  // Enter in the tree instead of a click on "选择"
    QTest::newRow("选择") << false;
    QTest::newRow("Enter in the tree") << true;
  }
  void contractPaymentHandsBackWholeName() {
    QFETCH(bool, byEnter);
    // The name holds two blanks. The node reads "6602 管理 费用 其他" and must be cut at the first blank
    // only, or the payment would receive a shortened name. No click on the node is needed, since
    // the first one is current after loading.
    subject("6602", "管理 费用 其他", "");
    QString code, name;
    int calls = 0;
    Openers::SubjectBrowseHandback合同付款 = [&](const QString& c, const QString& n) {
      code = c;
      name = n;
      ++calls;
    };
    FrmSubjectBrowse* w = openBrowser(QStringLiteral("合同付款"));
    if (byEnter)
      QTest::keyClick(w->TreeView1, Qt::Key_Return);
    else
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(calls, 1);
    QCOMPARE(code, QStringLiteral("6602"));
    QCOMPARE(name, QStringLiteral("管理 费用 其他"));
    // Polls with the event loop running, because a closed window may leave the list of forms only
    // after a deferred delete.
    QTRY_VERIFY(!Forms::find<FrmSubjectBrowse>());
  }

  void otherTagHandsNothingBack() {
    subject("6602", "管理费用", "");
    int calls = 0;
    Openers::SubjectBrowseHandback合同付款 = [&](const QString&, const QString&) { ++calls; };
    // The callback is set here too, so it is the tag that keeps it from being called. The window
    // closes on 选择 all the same.
    FrmSubjectBrowse* w = openBrowser(QStringLiteral("其他"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(calls, 0);
    QTRY_VERIFY(!Forms::find<FrmSubjectBrowse>());
  }

  // Enter presses the focused button. Where no button has the focus it presses the default:
  // the browser's 选择; the mapping window has none, so Enter in a box presses nothing.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<bool>("browser");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("after");  // browser: open or closed and the handbacks; mapping: Command1
    // "closed 0" tells the focused button from the default one: had Enter reached 选择 instead, the
    // window would also have closed, but with one handback.
    QTest::newRow("browser 取消") << true << "Command2"
                                  << "closed 0";
    QTest::newRow("browser 选择") << true << "Command1"
                                  << "closed 1";
    QTest::newRow("browser tree") << true << "TreeView1"
                                  << "closed 1";
    // The caption of Command1 shows what happened. Pressing 新增 enters new mode and turns it into
    // 取消, so "open 新增" in the name box row below means that no button was pressed.
    QTest::newRow("mapping 新增") << false << "Command1"
                                  << "open 取消";
    QTest::newRow("mapping 退出") << false << "Command4"
                                  << "closed";
    QTest::newRow("mapping name box") << false << "Text2"
                                      << "open 新增";
  }
  void enterPressesTheFocusedButton() {
    QFETCH(bool, browser);
    QFETCH(QString, focus);
    QFETCH(QString, after);
    subject("6602", "管理费用", "");
    int calls = 0;
    Openers::SubjectBrowseHandback合同付款 = [&](const QString&, const QString&) { ++calls; };
    // A QPointer turns null when its window is deleted, so it can still be tested after Enter has
    // closed the window.
    QPointer<QWidget> w;
    if (browser)
      w = openBrowser(QStringLiteral("合同付款"));
    else
      w = openMapping();
    QVERIFY(w);
    // Focus takes effect only in an active window. Without this step focusWidget() could be null,
    // and the checks below make sure the key goes to the intended widget before it is sent.
    QApplication::setActiveWindow(w);
    w->findChild<QWidget*>(focus)->setFocus();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), focus);
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::qWait(0);
    QString seen = w && w->isVisible() ? QStringLiteral("open") : QStringLiteral("closed");
    if (browser)
      seen += QStringLiteral(" %1").arg(calls);
    else if (w && w->isVisible())
      seen += QLatin1Char(' ') + w->findChild<QPushButton*>(QStringLiteral("Command1"))->text();
    QCOMPARE(seen, after);
  }

  // --- the mapping window ---

  void listOrderAndStatusBar() {
    mapping("2", "二");
    mapping("10", "十");
    mapping("1", "一");
    FrmSubjectMapping* w = openMapping();
    // Inserted as 2, 10, 1 and expected as 1, 2, 10. Plain text order would put 10 before 2, so
    // numeric codes have to sort by value.
    QCOMPARE(listTexts(w->List1), (QStringList{"1 一", "2 二", "10 十"}));
    QCOMPARE(w->List1->currentRow(), 0);
    QCOMPARE(w->Text1->text(), QStringLiteral("1"));
    QCOMPARE(w->Text3->text(), QStringLiteral("1001 现金"));
    QVERIFY(w->Text1->isReadOnly());
    // The trailing blank is part of the expected panel text.
    QCOMPARE(w->panels[1]->text(), QStringLiteral("财务部 "));
    QCOMPARE(w->panels[3]->text(), QStringLiteral("会计 "));
  }

  void newMappingSavedThroughBrowser() {
    subject("1001", "库存 现金", "");
    FrmSubjectMapping* w = openMapping();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(w->Command1->text(), QStringLiteral("取消"));
    // The code can be typed only in new mode. For an existing mapping it is read-only, since a
    // save uses it to find the row to rewrite.
    QVERIFY(!w->Text1->isReadOnly());
    // The outer blanks are to be trimmed on saving, so A01 is stored. A blank inside the code is
    // refused instead, as the "B 1" row of saveRefusals shows.
    typeText(w->Text1, QStringLiteral(" A01 "));
    typeText(w->Text2, QStringLiteral("物业费"));
    w->Text4->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    FrmSubjectBrowse* b = Forms::find<FrmSubjectBrowse>();
    QVERIFY(b && b->isVisible());
    QCOMPARE(b->tag(), QStringLiteral("会计科目转换"));
    // The only subject is already current in the browser, so 选择 hands over 1001 at once and fills
    // Text3 of the waiting mapping window.
    QTest::mouseClick(b->Command1, Qt::LeftButton);
    QCOMPARE(w->Text3->text(), QStringLiteral("1001 库存 现金"));
    ScriptedPrompt prompt;
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    db::Query q(
        QStringLiteral("SELECT 发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注, CzyDH, updatedate "
                       "FROM 票据科目转换"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0), QStringLiteral("A01"));
    QCOMPARE(q.text(1), QStringLiteral("物业费"));
    QCOMPARE(q.text(2), QStringLiteral("1001"));
    QCOMPARE(q.text(3), QStringLiteral("库存 现金"));
    // The remark was three blanks and must be stored as an empty string. text() is empty for NULL
    // as well, so NULL has to be ruled out separately.
    QVERIFY(!q.value(4).isNull());
    QCOMPARE(q.text(4), QString());
    QCOMPARE(q.text(5), QStringLiteral("0007"));
    QVERIFY(!q.value(6).isNull());
    QVERIFY(!q.next());
    // stays in new mode, boxes empty; the list shows the new mapping
    QCOMPARE(w->Command1->text(), QStringLiteral("取消"));
    QCOMPARE(w->Text1->text(), QString());
    QCOMPARE(listTexts(w->List1), QStringList{"A01 物业费"});
    // reloaded in a fresh window
    w->close();
    // The old window must be gone first, otherwise the lookup in openMapping could find it instead
    // of a freshly loaded one.
    QTRY_VERIFY(!Forms::find<FrmSubjectMapping>());
    w = openMapping();
    QCOMPARE(w->Text3->text(), QStringLiteral("1001 库存 现金"));
    QCOMPARE(w->Text2->text(), QStringLiteral("物业费"));
  }

  void saveRefusals_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subjectText");
    QTest::addColumn<QString>("message");
    QTest::newRow("no code") << ""
                             << "名"
                             << "1 现金"
                             << "发票科目代号不能为空!";
    // Two blanks are trimmed to nothing, so this gets the message for a missing code and not the
    // one about blanks within it.
    QTest::newRow("blank code") << "  "
                                << "名"
                                << "1 现金"
                                << "发票科目代号不能为空!";
    QTest::newRow("no name") << "B1"
                             << ""
                             << "1 现金"
                             << "发票科目名称不能为空!";
    QTest::newRow("no subject") << "B1"
                                << "名"
                                << ""
                                << "会计科目不能为空!";
    // List entries are written as code, blank, name, so "B 1 名" would read as code B.
    QTest::newRow("code with a blank") << "B 1"
                                       << "名"
                                       << "1 现金"
                                       << "发票科目代号不能包含空格!";
    QTest::newRow("existing code") << "A1"
                                   << "名"
                                   << "1 现金"
                                   << "发票科目代号已经存在!";
  }
  void saveRefusals() {
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, subjectText);
    QFETCH(QString, message);
    mapping("A1", "已有");
    FrmSubjectMapping* w = openMapping();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The boxes are filled directly, which also allows an empty or made-up subject without the
    // browser. Each data row spoils one box only, so the message shows which check refused it.
    w->Text1->setText(code);
    w->Text2->setText(name);
    w->Text3->setText(subjectText);
    ScriptedPrompt prompt;
    prompt.expect(message);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据科目转换")).toInt(), 1);
    // The count alone would miss an existing row that was overwritten, so its name is checked as
    // well.
    QCOMPARE(scalar(QStringLiteral("SELECT 发票科目名称 FROM 票据科目转换")).toString(), QStringLiteral("已有"));
  }

  void editRewritesTheSelectedMapping() {
    mapping("1", "一");
    mapping("22", "二十二");
    FrmSubjectMapping* w = openMapping();
    w->List1->setCurrentRow(1);
    // setCurrentRow does not emit itemClicked, so the click is imitated by hand.
    emit w->List1->itemClicked(w->List1->item(1));
    QCOMPARE(w->Text1->text(), QStringLiteral("22"));
    w->Text2->setText(QStringLiteral("新名"));
    // The subject is set without going through the browser. Its name contains a blank and must
    // reach the table whole, as 主营 收入.
    w->setAccountingSubject(QStringLiteral("6001"), QStringLiteral("主营 收入"));
    ScriptedPrompt prompt;
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(scalar(QStringLiteral("SELECT 发票科目名称 FROM 票据科目转换 WHERE 发票科目代号 = '22'")).toString(),
             QStringLiteral("新名"));
    QCOMPARE(scalar(QStringLiteral("SELECT 会计科目名称 FROM 票据科目转换 WHERE 发票科目代号 = '22'")).toString(),
             QStringLiteral("主营 收入"));
    QCOMPARE(scalar(QStringLiteral("SELECT 发票科目名称 FROM 票据科目转换 WHERE 发票科目代号 = '1'")).toString(),
             QStringLiteral("一"));
    QCOMPARE(w->List1->currentRow(), 0);  // the first mapping is selected again
    QCOMPARE(w->Text1->text(), QStringLiteral("1"));
  }

  // A selection moved with the keys shows its mapping as a click does, so a save rewrites the
  // selected code with its own boxes, never with the previous mapping's.
  void keyboardSelectionShowsItsMapping() {
    mapping("1", "一");
    // This mapping gets an accounting subject of its own, so that boxes left over from the first
    // one would show up as 1001 in the saved row.
    mapping("22", "二十二", "6001", "收入");
    FrmSubjectMapping* w = openMapping();
    QCOMPARE(w->Text1->text(), QStringLiteral("1"));
    w->List1->setFocus();
    QTest::keyClick(w->List1, Qt::Key_Down);
    QCOMPARE(w->List1->currentRow(), 1);
    QCOMPARE(w->Text1->text(), QStringLiteral("22"));
    QCOMPARE(w->Text2->text(), QStringLiteral("二十二"));
    QCOMPARE(w->Text3->text(), QStringLiteral("6001 收入"));
    w->Text2->setText(QStringLiteral("新名"));
    ScriptedPrompt prompt;
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据科目转换")).toInt(), 2);
    QCOMPARE(
        scalar(QStringLiteral("SELECT 发票科目名称 || '|' || 会计科目代号 FROM 票据科目转换 WHERE 发票科目代号 = '22'"))
            .toString(),
        QStringLiteral("新名|6001"));
    QCOMPARE(
        scalar(QStringLiteral("SELECT 发票科目名称 || '|' || 会计科目代号 FROM 票据科目转换 WHERE 发票科目代号 = '1'"))
            .toString(),
        QStringLiteral("一|1001"));
  }

  void editOfAVanishedRowSaysSo() {
    mapping("1", "一");
    FrmSubjectMapping* w = openMapping();
    // The row disappears behind the open window, which still lists it. The save then finds nothing
    // to rewrite, says so, and reloads the list, which ends up empty.
    TestDb::run(QStringLiteral("DELETE FROM 票据科目转换"));
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("没有可以修改的科目!"));
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->List1->count(), 0);
  }

  void deleteAsksAndRemoves() {
    mapping("1", "一");
    mapping("2", "二");
    FrmSubjectMapping* w = openMapping();
    {
      // The inner block ends this prompt's life before the one for the second attempt is created.
      // Answering No must leave both rows.
      ScriptedPrompt prompt;
      prompt.expect(QStringLiteral("是否要删除  发票科目为= 1 一的信息？"), Prompt::Answer::No);
      QTest::mouseClick(w->Command3, Qt::LeftButton);
      VERIFY_PROMPTS(prompt);
      QCOMPARE(prompt.boxes().at(0).buttons, Prompt::Buttons::YesNo);
      QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据科目转换")).toInt(), 2);
    }
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("是否要删除  发票科目为= 1 一的信息？"), Prompt::Answer::Yes);
    prompt.expect(QStringLiteral("删除成功!"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据科目转换")).toInt(), 1);
    QCOMPARE(listTexts(w->List1), QStringList{"2 二"});
    // A save selects the first mapping again, but a delete leaves nothing selected although 2 is
    // still listed. The next press is therefore refused without a question.
    QCOMPARE(w->Text1->text(), QString());
    // nothing selected now
    prompt.expect(QStringLiteral("没有可以删除的信息!"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
  }

  void deleteOfAVanishedRowSaysSo() {
    mapping("1", "一");
    FrmSubjectMapping* w = openMapping();
    TestDb::run(QStringLiteral("DELETE FROM 票据科目转换"));
    ScriptedPrompt prompt;
    // The question is still asked, because the window has the entry in its list. Only the delete
    // itself finds no row, and it gives the same message as a press with nothing selected.
    prompt.expect(QStringLiteral("是否要删除  发票科目为= 1 一的信息？"), Prompt::Answer::Yes);
    prompt.expect(QStringLiteral("没有可以删除的信息!"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
  }
};

PACTORA_TEST(SubjectWindowsTest)
#include "subject_windows_test.moc"
