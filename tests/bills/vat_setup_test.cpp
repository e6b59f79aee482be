/*
 * Drives the invoice setup window through its own widgets and checks what reaches the database,
 * the disk and the screen. Before a test, `init` seeds a fresh database, points the program folder
 * at a temporary directory and logs in; the test then opens the window, picks an office, edits the
 * grid or a panel and clicks. Message boxes are queued in a `ScriptedPrompt` before the click that
 * raises them, and `VERIFY_PROMPTS` settles the account afterwards. Seed rows must exist before
 * the window is opened, and an office is chosen before its settings are edited.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "bills/invoice_setup_window.h"
#include "core/vat_rules.h"
#include "common/flex_grid.h"
#include "db/lost_save.h"
#include "support/files.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"
#include "vat_fixture.h"

using namespace VatFixture;
using TestDb::run;

namespace {

using TestFiles::gbk;

// Picks an office by its full label, code and name together, because `findText` matches exactly by
// default. An unknown label aborts the run, since index -1 would only clear the selection and let
// the test go on without an office.
void choose(FrmInvoiceItemSetup* w, const QString& office) {
  const int i = w->Combo1->findText(office);
  if (i < 0) qFatal("no office %s", qPrintable(office));
  w->Combo1->setCurrentIndex(i);
  // `setCurrentIndex` does not emit `activated`, which Qt keeps for a user's choice, so the signal
  // is sent by hand.
  emit w->Combo1->activated(i);
}

// Returns item, display name, tax subject, device code, device name and rate, in that order.
// Column 7 is left out: it is filled for a row that is stored in the table and the tests only ask
// whether it is empty.
QStringList row(const FlexGrid* g, int r) {
  QStringList out;
  for (int c = 1; c <= 6; ++c) out << g->TextMatrix(r, c);
  return out;
}

using TestWindows::clickCell;

}  // namespace

class VatSetupTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;

  // The window is shown because `isVisible()` on a panel or editor is false as long as its
  // top-level window is hidden. The caller owns it, and it closes when the pointer goes out of
  // scope.
  std::unique_ptr<FrmInvoiceItemSetup> window() {
    auto w = std::make_unique<FrmInvoiceItemSetup>();
    w->show();
    return w;
  }

 private slots:
  // Qt runs this before each test function and again for each data row, so no row sees what an
  // earlier one saved.
  void init() {
    QVERIFY(TestDb::fresh());
    home_ = new QTemporaryDir;
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('0201', '东区项目部'), ('0202', '西区项目部')");
    run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('211', '经理', '0201', '1002'), "
        "('212', '收费员', '0202', '1002')");
    // User 1002 has posts in departments 0201 and 0202, which makes offices 01 and 02 selectable.
    // Office 03 belongs to 0999, where the user has no post, so it must stay out of the list while
    // its row still counts for the numbering check.
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('01', '0201', '东区 一期'), ('02', '0202', "
        "'西区'), "
        "('03', '0999', '北区')");
    // Subject 9999 names a parent, 8888, that is not in the table; the tree test needs such a row.
    run("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES ('2221', '应交税费', NULL), "
        "('222101', '销项税额', '2221'), ('222102', '简易计税', '2221'), ('9999', '孤儿科目', '8888')");
    // Item 0101 has a subject of its own, 0301 has none and carries a blank inside its name, and
    // 0401 ended in 2020. The tests rely on these differences, and on 0101 and 0301 being grid
    // rows 1 and 2.
    run("INSERT INTO SETUPSFXM (DH, XM, 显示名称, 应税科目, 终止日期) VALUES ('0101', '物业管理费', '物业费', "
        "'222101', NULL), "
        "('0301', '维修 材料费', NULL, NULL, NULL), ('0401', '停用项目', NULL, NULL, ?)",
        {day(QDate(2020, 1, 1))});
    // The stored subject 222102 differs from the item's own 222101, so a test can tell which of
    // the two the grid shows.
    run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
        "('01', '0101', '304', '物业服务', 6, '222102')");
    TestLogin::as("1002", "0201", "211");
  }
  void cleanup() {
    qunsetenv("PACTORA_HOME");
    delete home_;
    home_ = nullptr;
    // Qt calls `cleanup` after a failed test too. A hook left behind would refer to local
    // variables of a test function that has already returned.
    db::beforeStatementHook = {};
  }

  // The office table has three rows, yet this login is offered none of them, and without an office
  // both saving and the directory panel are disabled.
  void noPostsNoOffices() {
    TestLogin::asSuperUser();
    auto w = window();
    QCOMPARE(w->Combo1->count(), 0);
    QVERIFY(!w->Command1->isEnabled());
    QVERIFY(!w->Label2[1]->isEnabled());
  }

  void loadAndOfficeChoice() {
    auto w = window();
    QCOMPARE(entries(w->Combo1), (QStringList{"01 东区 一期", "02 西区"}));
    // Three rows are the heading and the items 0101 and 0301.
    QCOMPARE(w->MSFlexGrid1->Rows(), 3);  // the retired item is not listed
    QCOMPARE(row(w->MSFlexGrid1, 1), (QStringList{"0101 物业管理费", "物业费", "222101 销项税额", "", "", ""}));
    choose(w.get(), "01 东区 一期");
    // The office's stored row wins over the item: subject 222102 replaces 222101, and code, name
    // and rate are filled in.
    QCOMPARE(row(w->MSFlexGrid1, 1),
             (QStringList{"0101 物业管理费", "物业费", "222102 简易计税", "304", "物业服务", "6"}));
    QVERIFY(!w->MSFlexGrid1->TextMatrix(1, 7).isEmpty());
    // The list of copy targets leaves out the office being edited, so of two selectable offices
    // one remains.
    QCOMPARE(w->List1->count(), 1);
    // office 02 has no rows: the item's own subject again, never office 01's
    choose(w.get(), "02 西区");
    QCOMPARE(row(w->MSFlexGrid1, 1), (QStringList{"0101 物业管理费", "物业费", "222101 销项税额", "", "", ""}));
    w->MSFlexGrid1->setTextMatrix(1, 4, "305");
    // The apostrophe would break a statement put together by quoting the text naively; it must
    // come back unchanged.
    w->MSFlexGrid1->setTextMatrix(1, 5, "O'Brien 服务");
    w->MSFlexGrid1->setTextMatrix(1, 6, "13.5");
    w->MSFlexGrid1->setTextMatrix(2, 3, "2221 应交税费");  // a subject alone is neither refused nor saved
    w->Command1->click();
    // The query returns a single entry, which also proves that row 2, with nothing but a subject,
    // was not written.
    QCOMPARE(column("SELECT 应税科目 || '/' || SKDH || '/' || SKXM FROM 税控盘收费项目设置 WHERE 管理处 = '02'"),
             QStringList{"222101/305/O'Brien 服务"});
    QCOMPARE(scalar("SELECT 税率 FROM 税控盘收费项目设置 WHERE 管理处 = '02'").toDouble(), 13.5);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 6), QString("13.5"));  // reloaded
    QVERIFY(!w->MSFlexGrid1->TextMatrix(1, 7).isEmpty());
  }

  // The rows cover an incomplete entry, a code with a letter, a rate that is not a number and a
  // rate too large to store. The messages start with the grid row at fault, here row 1.
  void saveRefusals_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("message");
    QTest::newRow("name only") << ""
                               << "服务"
                               << ""
                               << "第1行，数据不完整，请核对";
    QTest::newRow("pasted letters in the code") << "30a"
                                                << "服务"
                                                << "6"
                                                << "第1行，税控盘对应项目编号不正确，请核对";
    QTest::newRow("pasted rate with two points") << "30"
                                                 << "服务"
                                                 << "1.2.3"
                                                 << "第1行，税率不正确，请核对";
    QTest::newRow("rate beyond the column") << "30"
                                            << "服务"
                                            << "123456"
                                            << "第1行，税率不正确，请核对";
  }
  void saveRefusals() {
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, rate);
    QFETCH(QString, message);
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "02 西区");
    // Setting the cells directly goes past the key filter of the editor, as pasted text would, so
    // the check made on saving has to catch the bad values.
    w->MSFlexGrid1->setTextMatrix(1, 4, code);
    w->MSFlexGrid1->setTextMatrix(1, 5, name);
    w->MSFlexGrid1->setTextMatrix(1, 6, rate);
    p.expect(message);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 税控盘收费项目设置 WHERE 管理处 = '02'"), 0);
  }

  // Row 1 was loaded as a stored row, so saving it is an update, while the newly filled row 2 is
  // an insert. The update finds no row to change, and the empty table at the end shows that both
  // belong to one transaction.
  void updateOfARowDeletedMeanwhileIsReported() {
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "01 东区 一期");
    run("DELETE FROM 税控盘收费项目设置");
    w->MSFlexGrid1->setTextMatrix(2, 4, "107");
    w->MSFlexGrid1->setTextMatrix(2, 5, "材料");
    w->MSFlexGrid1->setTextMatrix(2, 6, "13");
    p.expectContaining(QStringLiteral("已被其他用户删除"));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 税控盘收费项目设置"), 0);  // the insert went with it
  }

  void editorKeysAndTheSubjectChooser() {
    auto w = window();
    choose(w.get(), "02 西区");
    clickCell(w->MSFlexGrid1, 2, 4);
    QVERIFY(w->Text1->isVisible());
    // The letter is dropped as it is typed, so "1a07" becomes 107. Return then moves the editor
    // one column to the right.
    QTest::keyClicks(w->Text1, "1a07");
    QCOMPARE(w->Text1->text(), QString("107"));
    QTest::keyClick(w->Text1, Qt::Key_Return);
    QCOMPARE(w->Text1->text(), QString("维修"));  // the item's name, first word
    // Once a cell has been changed, the copy command is disabled.
    QVERIFY(!w->Label2[0]->isEnabled());
    QTest::keyClick(w->Text1, Qt::Key_Return);
    // The second point and the x are refused, which leaves 13.5. Return in the rate column, the
    // last one, closes the editor.
    QTest::keyClicks(w->Text1, "13.5.x");
    QCOMPARE(w->Text1->text(), QString("13.5"));
    QTest::keyClick(w->Text1, Qt::Key_Return);
    QVERIFY(!w->Text1->isVisible());
    QCOMPARE(row(w->MSFlexGrid1, 2), (QStringList{"0301 维修 材料费", "", "", "107", "维修", "13.5"}));

    clickCell(w->MSFlexGrid1, 2, 3);
    // A subject cannot be typed: the editor is read-only and the button beside it opens the tree.
    QVERIFY(w->Command3->isVisible() && w->Text1->isReadOnly());
    w->Command3->click();
    QVERIFY(w->Picture5->isVisible());
    // a subject whose parent does not exist stays at the root
    QStringList roots;
    for (int i = 0; i < w->TreeView1->topLevelItemCount(); ++i) roots << w->TreeView1->topLevelItem(i)->text(0);
    QCOMPARE(roots, (QStringList{"2221 应交税费", "9999 孤儿科目"}));
    // Children follow the order of their codes, so index 1 under 2221 is 222102. Confirming the
    // choice writes it to the cell and moves the cursor on to column 4.
    QTreeWidgetItem* node = w->TreeView1->topLevelItem(0)->child(1);
    w->TreeView1_NodeClick(node);
    w->Command11->click();
    QVERIFY(!w->Picture5->isVisible());
    QCOMPARE(w->MSFlexGrid1->TextMatrix(2, 3), QString("222102 简易计税"));
    QCOMPARE(w->MSFlexGrid1->Col(), 4);
  }

  void copyToOtherOffices_data() {
    QTest::addColumn<bool>("failHalfWay");
    QTest::newRow("copied") << false;
    QTest::newRow("a failure half-way leaves the target whole") << true;
  }
  void copyToOtherOffices() {
    QFETCH(bool, failHalfWay);
    // Office 01 now has two rows to copy, 0101 and 0301. Office 02 has one row, 0401, that is not
    // among them, so the result shows whether the target was replaced or merely added to.
    run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率) VALUES ('01', '0301', '107', '材料', 13), "
        "('02', '0401', '999', '旧', 3)");
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "01 东区 一期");
    p.expect(QStringLiteral("您没有选择要应用的项目，请选择项目后再应用"));
    w->Label2[0]->click();
    QVERIFY(w->Picture1->isVisible() && !w->MSFlexGrid1->isEnabled());
    // Nothing is selected yet, so this first click only brings the reminder; the second click,
    // after the selection, asks for confirmation and copies.
    w->Command4->click();
    w->List1->item(0)->setSelected(true);
    p.expect(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\n是否要继续应用？"), Prompt::Answer::Yes);
    int inserts = 0;
    if (failHalfWay) {
      // The hook sees the text of a statement before it runs. Counting the inserts lets the first
      // copied row succeed, so there is a half-finished copy to undo. PostgreSQL can roll back a
      // DROP TABLE, which is why the table is there again for the final query.
      db::beforeStatementHook = [&](const QString& sql) {
        // the table goes inside the copy's transaction: the second insert fails, the rollback restores all
        if (sql.startsWith("INSERT INTO 税控盘收费项目设置") && ++inserts == 2)
          TestDb::run("DROP TABLE 税控盘收费项目设置");
      };
      p.expectContaining(QStringLiteral("错误"));
    } else {
      p.expect(QStringLiteral("应用到其他项目完成！"));
    }
    w->Command4->click();
    // The lambda holds `inserts` and `failHalfWay`'s scope by reference, so it is taken off before
    // the checks that follow.
    db::beforeStatementHook = {};
    VERIFY_PROMPTS(p);
    // After a failure the target's old row 0401/999 must be back; after a success it is gone and
    // both rows of office 01 stand in its place.
    QCOMPARE(column("SELECT DH || '/' || SKDH FROM 税控盘收费项目设置 WHERE 管理处 = '02' ORDER BY DH"),
             failHalfWay ? QStringList{"0401/999"} : (QStringList{"0101/304", "0301/107"}));
  }

  // The answer to a commit of the setup is lost on the way back: the window says it is stored
  // and goes on as after the commit; nothing is stored twice.
  void lostAnswerToASetupCommit_data() {
    // `office02` lists the rows office 02 must hold afterwards. Numbering writes to the office
    // table instead, so there it is empty.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("done");  // the box after the commit, if any
    QTest::addColumn<QStringList>("office02");
    QTest::newRow("items") << "items"
                           << "" << QStringList{"0301/107"};
    QTest::newRow("copy to other offices") << "copy"
                                           << "应用到其他项目完成！" << QStringList{"0101/304"};
    QTest::newRow("numbering") << "numbering"
                               << "" << QStringList{};
  }
  void lostAnswerToASetupCommit() {
    QFETCH(QString, road);
    QFETCH(QString, done);
    QFETCH(QStringList, office02);
    // The proxy has to be ready before the window is opened and does its work.
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), road == "items" ? "02 西区" : "01 东区 一期");
    const QString storedBox = db::storedAfterLossMessage("刚才的操作");
    if (road == "items") {
      w->MSFlexGrid1->setTextMatrix(2, 4, "107");
      w->MSFlexGrid1->setTextMatrix(2, 5, "材料");
      w->MSFlexGrid1->setTextMatrix(2, 6, "13");
      p.expect(storedBox);
      // The loss is armed directly before the click, so that it hits the commit of the save and
      // not one made while the window was loading.
      lost.loseNextCommit();
      w->Command1->click();
    } else if (road == "copy") {
      w->Label2[0]->click();
      w->List1->item(0)->setSelected(true);
      // The boxes are expected in this order: the confirmation, the notice that the data is
      // stored, then the usual closing message of the copy.
      p.expect(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\n是否要继续应用？"), Prompt::Answer::Yes)
          .expect(storedBox)
          .expect(done);
      lost.loseNextCommit();
      w->Command4->click();
    } else {
      w->Label2[2]->click();
      w->Text5[0]->setText("889");
      w->Text5[1]->setText("10");
      p.expect(storedBox);
      lost.loseNextCommit();
      w->Command10->click();
      QVERIFY(!w->Picture4->isVisible());
    }
    VERIFY_PROMPTS(p);
    // Exactly one commit answer was lost; without this check the test could not show that the case
    // under test took place.
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(column("SELECT DH || '/' || SKDH FROM 税控盘收费项目设置 WHERE 管理处 = '02' ORDER BY DH"), office02);
    // Office 01 keeps its one seeded row whichever way was taken.
    QCOMPARE(count("SELECT COUNT(*) FROM 税控盘收费项目设置 WHERE 管理处 = '01'"), 1);
    if (road == "items") {
      // read again: the new row is the stored one, and saving again adds nothing
      QVERIFY(!w->MSFlexGrid1->TextMatrix(2, 7).isEmpty());
      w->Command1->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(column("SELECT DH || '/' || SKDH FROM 税控盘收费项目设置 WHERE 管理处 = '02' ORDER BY DH"), office02);
    }
    if (road == "numbering")
      QCOMPARE(scalar("SELECT 编号字 FROM 设置管理处 WHERE gyd_dh = '01'").toString() + "/" +
                   scalar("SELECT 起始编号 FROM 设置管理处 WHERE gyd_dh = '01'").toString(),
               QString("889/10"));
  }

  void directoryFile() {
    const QDir h(home_->path());
    // The file is named after the office name up to its first blank, so "东区 一期" gives 东区.Cfg. It
    // is GBK text with CRLF line ends. Six lines are put in although the panel has four fields, to
    // see what becomes of the rest.
    TestFiles::putFile(h.filePath("东区.Cfg"), gbk(QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n")));
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('04', '0201', '../../逃逸')");
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "01 东区 一期");
    w->Label2[1]->click();
    QVERIFY(w->Picture2->isVisible());
    QCOMPARE(w->Text2[3]->text(), QString("d"));
    // This directory does not exist yet; saving has to create it.
    w->Text2[0]->setText(h.filePath("出"));
    w->Command5->click();
    QVERIFY(!w->Picture2->isVisible());
    QVERIFY(QFileInfo(h.filePath("出")).isDir());
    // The four fields are written back, one to a line, and the old lines e and f are gone.
    QCOMPARE(TestFiles::readFile(h.filePath("东区.Cfg")), gbk(h.filePath("出") + QStringLiteral("\r\nb\r\nc\r\nd\r\n")));

    // a hostile office name stays a file in the program folder; a relative directory is made
    // there too, as typed in the file, never in the working folder
    choose(w.get(), "04 ../../逃逸");
    w->Label2[1]->click();
    for (QLineEdit* t : w->Text2) QVERIFY(t->text().isEmpty());
    // The process number makes the name unique, so a directory left in the working folder by
    // another run cannot upset the check below.
    const QString relative = QStringLiteral("相对回写%1").arg(QCoreApplication::applicationPid());
    w->Text2[1]->setText(relative);
    w->Command5->click();
    // Empty fields keep their lines: one empty line, the relative directory, then two more empty
    // lines. The leading "../../" has vanished from the file name.
    QCOMPARE(TestFiles::readFile(h.filePath("逃逸.Cfg")), gbk(QStringLiteral("\r\n") + relative + QStringLiteral("\r\n\r\n\r\n")));
    QVERIFY(QFileInfo(h.filePath(relative)).isDir());
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(relative)));
    VERIFY_PROMPTS(p);
  }

  // A link planted in the directory file's place is not written through.
  void linkInTheDirectoryFilesPlaceIsRefused() {
    const QDir h(home_->path());
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("mine.txt");
    TestFiles::putFile(victim, "the user's own");
    // The link bears the very name the window will write to for this office.
    QVERIFY(QFile::link(victim, h.filePath("东区.Cfg")));
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "01 东区 一期");
    w->Label2[1]->click();
    w->Text2[0]->setText(h.filePath("出"));
    p.expect(QStringLiteral("无法保存文件：") + h.filePath("东区.Cfg") + QStringLiteral(" 文件是一个链接，没有写入"));
    w->Command5->click();
    VERIFY_PROMPTS(p);
    // The panel stays open after the refusal, so what was typed is not lost.
    QVERIFY(w->Picture2->isVisible());
    QCOMPARE(TestFiles::readFile(victim), QByteArray("the user's own"));
    // The folder behind the link holds its one file and nothing else, so no temporary file was
    // left beside it either.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
  }

  void folderBrowser() {
    const QDir h(home_->path());
    // The default name for a new folder is already taken, so the next ones must be numbered, 1 and
    // then 2.
    QVERIFY(h.mkpath("根/新建文件夹"));
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "01 东区 一期");
    w->Label2[1]->click();
    w->Text2[0]->setText(h.filePath("根"));
    w->Text2[1]->setText(h.filePath("根"));  // typed by hand: accepted
    w->Command6[2]->click();
    QVERIFY(w->Picture3->isVisible());
    QCOMPARE(w->Label1[7]->text(), QString("备份文件目录"));
    // The slot is called directly, in place of walking through the directory tree. The folder
    // equals those in fields 0 and 1, so confirming it for field 2 is refused and the browser
    // stays open.
    w->Dir1_Change(h.filePath("根"));
    p.expect(QStringLiteral("不能与其他两个目录中任何目录相同，请重新选择"));
    w->Command7->click();
    QVERIFY(w->Picture3->isVisible());
    w->Command9->click();
    w->Command9->click();
    QVERIFY(QFileInfo(h.filePath("根/新建文件夹1")).isDir());
    QVERIFY(QFileInfo(h.filePath("根/新建文件夹2")).isDir());
    QVERIFY(w->Text4->isVisible());
    QCOMPARE(w->Text4->text(), QString("新建文件夹2"));
    // A name with a path in it would lead out of the current folder. It is refused, and the editor
    // remains usable for the next attempt.
    w->Text4->setText("../外");
    p.expectContaining(QStringLiteral("文件夹名称不正确"));
    QTest::keyClick(w->Text4, Qt::Key_Return);
    w->Text4->setText("回写");
    QTest::keyClick(w->Text4, Qt::Key_Return);
    QVERIFY(QFileInfo(h.filePath("根/回写")).isDir());
    QVERIFY(!w->Text4->isVisible());
    w->Dir1_Change(h.filePath("根/回写"));
    w->Command7->click();
    // The field may show the separators of the platform, so they are converted before comparing.
    QCOMPARE(QDir::fromNativeSeparators(w->Text2[2]->text()), h.filePath("根/回写"));
    // the manual folder may equal any other
    w->Command6[3]->click();
    w->Dir1_Change(h.filePath("根"));
    w->Command7->click();
    QCOMPARE(QDir::fromNativeSeparators(w->Text2[3]->text()), h.filePath("根"));
    VERIFY_PROMPTS(p);
  }

  // The office starts with prefix 888 and next number 15, and prefix 887 belongs to office 03. A
  // number below 15 is refused only while the prefix stays 888; under the new prefix 889 the count
  // may start at 10.
  void numbering_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("message");  // "" = saved
    QTest::newRow("888 with 10 is lower") << "888"
                                          << "10"
                                          << "起始编号必须大于等于15";
    QTest::newRow("888 with 15") << "888"
                                 << "15"
                                 << "";
    QTest::newRow("889 with 10, free") << "889"
                                       << "10"
                                       << "";
    QTest::newRow("887 used elsewhere") << "887"
                                        << "20"
                                        << "[887]已经被其他项目使用，请设置另外的编号字";
    QTest::newRow("the column's largest: the next export could not raise it") << "888"
                                                                              << "2147483647"
                                                                              << "起始编号不能超过2147483646";
    QTest::newRow("one below the column's largest") << "888"
                                                    << "2147483646"
                                                    << "";
    // This value does not fit a 32-bit integer; it must get the range message and not wrap round
    // to a smaller number.
    QTest::newRow("eleven digits") << "888"
                                   << "21474836460"
                                   << "起始编号不能超过2147483646";
    QTest::newRow("pasted leading zero") << "088"
                                         << "20"
                                         << "编号字必须是数字，最多3位，第一位不能为0";
    QTest::newRow("empty") << "888"
                           << ""
                           << "编号字和起始编号不能为空";
  }
  void numbering() {
    QFETCH(QString, prefix);
    QFETCH(QString, next);
    QFETCH(QString, message);
    run("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 15 WHERE gyd_dh = '01'");
    // Office 03 is not selectable for this user, yet its prefix counts as taken.
    run("UPDATE 设置管理处 SET 编号字 = 887 WHERE gyd_dh = '03'");
    ScriptedPrompt p;
    auto w = window();
    choose(w.get(), "01 东区 一期");
    w->Label2[2]->click();
    QCOMPARE(w->Text5[0]->text(), QString("888"));
    QCOMPARE(w->Text5[1]->text(), QString("15"));
    w->Text5[0]->setText(prefix);
    w->Text5[1]->setText(next);
    if (!message.isEmpty()) p.expect(message);
    w->Command10->click();
    VERIFY_PROMPTS(p);
    // The panel closes on success and stays open on a refusal.
    QCOMPARE(w->Picture4->isVisible(), !message.isEmpty());
    const QString stored = scalar("SELECT 编号字 FROM 设置管理处 WHERE gyd_dh = '01'").toString() + "/" +
                           scalar("SELECT 起始编号 FROM 设置管理处 WHERE gyd_dh = '01'").toString();
    // A refusal must leave both stored values as they were, 888/15.
    QCOMPARE(stored, message.isEmpty() ? prefix + "/" + next : QString("888/15"));
  }

  // Office 02 has no numbering stored, so the panel proposes 888. The number is padded to at least
  // eight digits: 1 gives 88800000001, while the nine digits of 123456789 follow the prefix
  // unpadded.
  void numberingPanelDefaultsAndKeys() {
    auto w = window();
    choose(w.get(), "02 西区");
    w->Label2[2]->click();
    QCOMPARE(w->Text5[0]->text(), QString("888"));
    QCOMPARE(w->Label1[11]->text(), QStringLiteral("【说明】导出文件的编号将从88800000001开始"));
    w->Text5[1]->setText("123456789");
    QCOMPARE(w->Label1[11]->text(), QStringLiteral("【说明】导出文件的编号将从888123456789开始"));
    w->Text5[0]->clear();
    QTest::keyClicks(w->Text5[0], "0a1050");
    QCOMPARE(w->Text5[0]->text(), QString("105"));  // no leading 0, no letter, three digits at most
    w->Text5[1]->clear();
    // The leading 0 is refused while the field is empty; the 0 after the 1 is accepted, which
    // gives 10.
    QTest::keyClicks(w->Text5[1], "010");
    QCOMPARE(w->Text5[1]->text(), QString("10"));
  }
};

// The class is defined in a .cpp file, so its moc output is included at the end, where the class
// is complete.
PACTORA_TEST(VatSetupTest)
#include "vat_setup_test.moc"
