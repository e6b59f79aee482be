/*
 * Tests the clause templates of the contract editor: the main clauses text box is saved to a text
 * file per department and contract type, then read back into the box. Two data-driven tests call
 * the line splitting and appending directly; the rest drive the real editor form by clicking its
 * buttons and compare the box, the files in the program folder and the scripted prompts. The last
 * three tests cover the two plan buttons, replacing the opener hooks with lambdas that record or
 * act on the request. Prompts are queued before the click that raises them, and cleanup removes
 * the hooks after a test.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/forms.h"
#include "common/openers.h"
#include "common/schedules_openers.h"
#include "contracts/clause_templates.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "db/connection.h"
#include "editor_helpers.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/record_editor_fixture.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

using TestDb::run;
using namespace EditorTest;

// Returns a marker instead of empty bytes when the file can't be opened, so a missing file shows
// up differently from an empty one in a failed comparison.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The encoder's result is a lazy proxy that refers to the encoder; the conversion to QByteArray on
// return does the work while e is still alive.
QByteArray gbk(const QString& s) {
  QStringEncoder e("GBK");
  return e.encode(s);
}

// Inserts a contract row directly, so no editor is involved. The name is padded with two spaces on
// both sides on purpose: planButton expects it trimmed, milestonePlanInEditMode expects it
// untouched. A negative id means the insert failed.
qint64 addContract(const QString& number, const QString& type, const QVariant& start, const QVariant& end) {
  db::DbError e;
  const qint64 id = db::insertReturningId(
      QStringLiteral("合同信息"),
      {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态", "合同金额", "合同起始日期", "合同终止日期"},
      {number, QStringLiteral("  物业服务  "), type, "D01", "未提交", "1234.50", start, end}, QStringLiteral("id"), &e);
  // Ends the run, since QVERIFY can't be used in a function that returns a value.
  if (id < 0) qFatal("contract: %s", qPrintable(e.description));
  return id;
}

}  // namespace

// Qt Test calls init before and cleanup after every test function or data row, so each one starts
// with freshly inserted contract types and a shown main window.
class ClauseTemplatesTest : public QObject {
  Q_OBJECT
  RecordEditorFixture::Case case_;

  // Opens the editor through the application's own opener and returns the form it finds
  // afterwards. An id of 0 stands for no stored contract and is passed as an empty string; the
  // last field is true for tags other than 新增.
  FrmContractInfo* open(const QString& tag, const QString& deptText = "D01 总部", const QString& number = QString(),
                        qint64 id = 0) {
    Openers::ContractRecordOpen(Openers::ContractRecordRequest{tag, "D01", deptText, number,
                                                               id ? QString::number(id) : QString(), tag != "新增"});
    return Forms::find<FrmContractInfo>();
  }

  // Searches subfolders and hidden files too, so a stray or misplaced file also breaks the
  // comparison. Sorted because the iterator gives no fixed order.
  QStringList programFolderFiles() const {
    QStringList out;
    QDirIterator it(case_.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(case_.home()).relativeFilePath(it.next());
    out.sort();
    return out;
  }

 private slots:
  void initTestCase() { RecordEditorFixture::registerEditor(); }
  void cleanupTestCase() { RecordEditorFixture::unregisterEditor(); }

  void init() {
    QVERIFY(case_.begin());
    // The payment or receipt category in these rows is what planButton expects back. T05 differs
    // by having 公用 set to 0.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES "
        "('T01', '采购合同', '付款合同', 1, 'CG'), ('T02', '服务合同', '收款合同', 1, 'FW'), "
        "('T05', '场地合同', '收款合同', 0, 'CD')");
    MainWindow* main = TestWindows::showMain();
    QVERIFY(main);
  }

  void cleanup() {
    // The hooks are global while the lambdas capture test locals by reference, so they must be
    // emptied before a later test could call them.
    Openers::PlanSetupOpen = {};
    Openers::PerformancePlanOpen = {};
    case_.end();
  }

  // A line end closes a line rather than opening a new one: "a\r\n\r\n" gives "a" and one empty
  // line, not two, and an empty file gives no lines.
  void lines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("CR alone") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("leading empty lines") << QByteArray("\r\n\r\nx\r\n") << QStringList{"", "", "x"};
    QTest::newRow("trailing empty line") << QByteArray("a\r\n\r\n") << QStringList{"a", ""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("GBK") << gbk("第一条\r\n第二条\r\n") << QStringList{"第一条", "第二条"};
  }
  void lines() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QCOMPARE(ClauseTemplates::lines(content), lines);
  }

  // With text in the box, each line is added behind a line feed, so one empty line turns 已有 into
  // 已有 plus a line feed. In an empty box the leading empty lines are dropped, but the one between
  // x and y stays.
  void append_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty box loses leading empty lines") << "" << QStringList{"", "", "x", "", "y"} << "x\n\ny";
    QTest::newRow("text in the box") << "已有" << QStringList{"x", "y"} << "已有\nx\ny";
    QTest::newRow("empty line after text") << "已有" << QStringList{""} << "已有\n";
  }
  void append() {
    QFETCH(QString, box);
    QFETCH(QStringList, lines);
    QFETCH(QString, result);
    QCOMPARE(ClauseTemplates::append(box, lines), result);
  }

  // The second text is shorter on purpose: 16 bytes in GBK, then 8, so a tail left from the first
  // save would show.
  void saveTwiceKeepsTheSecond() {
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增");
    chooseType(w, "T01");
    typeText(w->Text1_7, "第一条\n第二条");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    w->Command17->click();
    const QString file = case_.home("D01 总部T01 采购合同主要条款.TXT");
    QCOMPARE(readFile(file), gbk("第一条\r\n第二条\r\n"));

    w->Text1_7->setPlainText("新条款");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    w->Command17->click();
    QCOMPARE(readFile(file), gbk("新条款\r\n"));

    // No: nothing is written
    w->Text1_7->setPlainText("不保存");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::No);
    w->Command17->click();
    QCOMPARE(readFile(file), gbk("新条款\r\n"));
    VERIFY_PROMPTS(p);
    QCOMPARE(programFolderFiles(), QStringList({"D01 总部T01 采购合同主要条款.TXT"}));
  }

  // The saved lines are two empty ones, 一、服务内容, an empty one and 二、付款方式：按月. An empty box loses the
  // first two; after 已有条款 they stay, which gives three line feeds before 一.
  void useAppendsAndRoundTrips() {
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增");
    chooseType(w, "T02");
    const QString clauses = "\n\n一、服务内容\n\n二、付款方式：按月";
    w->Text1_7->setPlainText(clauses);
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    w->Command17->click();

    w->Text1_7->clear();
    w->Command29->click();
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("一、服务内容\n\n二、付款方式：按月"));

    w->Text1_7->setPlainText("已有条款");
    w->Command29->click();
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("已有条款\n\n\n一、服务内容\n\n二、付款方式：按月"));
    VERIFY_PROMPTS(p);
  }

  void templatesPerDepartmentAndType() {
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增");
    chooseType(w, "T01");
    w->Text1_7->setPlainText("总部采购");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    w->Command17->click();
    chooseType(w, "T02");
    w->Command29->click();  // no template for this type: nothing happens
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("总部采购"));
    w->Text1_7->setPlainText("总部服务");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    w->Command17->click();

    // another department with the same type has its own
    const QString drop = QStringLiteral("当前合同的修改尚未保存，是否放弃这些修改？");
    // Saving a template doesn't save the contract, so the editor still holds unsaved changes and
    // opening it again asks first.
    p.expect(drop, Prompt::Answer::Yes);
    w = open("新增", "D02 分部");
    chooseType(w, "T01");
    w->Command29->click();
    QCOMPARE(w->Text1_7->toPlainText(), QString());
    p.expect(drop, Prompt::Answer::Yes);
    w = open("新增");
    chooseType(w, "T01");
    w->Command29->click();
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("总部采购"));
    VERIFY_PROMPTS(p);
    QCOMPARE(programFolderFiles(),
             QStringList({"D01 总部T01 采购合同主要条款.TXT", "D01 总部T02 服务合同主要条款.TXT"}));
  }

  // Slashes and the colon become underscores while dots and spaces stay, which leaves one plain
  // file name. Loading must build the same name to find the file again.
  void hostileDepartmentTextStaysInTheFolder() {
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增", "../../D9 总部/分:部");
    chooseType(w, "T01");
    w->Text1_7->setPlainText("条款");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    w->Command17->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(programFolderFiles(), QStringList({".._.._D9 总部_分_部T01 采购合同主要条款.TXT"}));
    w->Text1_7->clear();
    w->Command29->click();
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("条款"));
  }

  // The program folder may be open to everyone: a link planted in the template's place is not
  // written through. The user is told, what it points to stays.
  void linkInTheTemplatesPlaceIsRefused() {
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("mine.txt");
    {
      // The block closes the file, so its bytes are written before the link is made and read back.
      QFile f(victim);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("the user's own");
    }
    QVERIFY(QFile::link(victim, case_.home("D01 总部T01 采购合同主要条款.TXT")));
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增");
    chooseType(w, "T01");
    w->Text1_7->setPlainText("条款");
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    p.expect("主要条款模板没有保存：文件是一个链接，没有写入");
    w->Command17->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(readFile(victim), QByteArray("the user's own"));
    // Also shows that no extra file was left beside the link's target.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
  }

  void unwritableFolderSaysSo() {
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增");
    chooseType(w, "T01");
    // Set only after the form is open, so just the save meets the folder that doesn't exist.
    qputenv("PACTORA_HOME", case_.home("missing/folder").toLocal8Bit());
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes);
    p.expectContaining("主要条款模板没有保存：");
    w->Command17->click();
    VERIFY_PROMPTS(p);
  }

  void noTypeNoTemplate() {
    ScriptedPrompt p;
    FrmContractInfo* w = open("新增");
    w->Text1_7->setPlainText("条款");
    // Saving asks for confirmation before it checks the type, so two prompts appear; loading goes
    // straight to the type message.
    p.expect("确认要把当前的主要条款内容保存为模块？", Prompt::Answer::Yes).expect("请选择合同类型");
    w->Command17->click();
    p.expect("请选择合同类型");
    w->Command29->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().icon, Prompt::Icon::None);
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("条款"));
    QCOMPARE(programFolderFiles(), QStringList());
  }

  void planButton_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("dates");
    QTest::addColumn<QString>("category");
    QTest::newRow("receipt type") << "T02" << true << "收款合同";
    QTest::newRow("payment type") << "T01" << true << "付款合同";
    QTest::newRow("stored type not offered") << "T05" << true << "收款合同";
    QTest::newRow("no dates") << "T02" << false << "收款合同";
  }
  // Number and name reach the plan request trimmed: " HT-9 " becomes "HT-9". Dates are compared
  // with the editor's own boxes, so no date format is fixed here, and null dates must arrive as
  // empty text.
  void planButton() {
    QFETCH(QString, type);
    QFETCH(bool, dates);
    QFETCH(QString, category);
    const db::Dialect d = db::dialect();
    const qint64 id = addContract(" HT-9 ", type, dates ? d.dateParam(QDate(2024, 1, 5)) : db::nullValue(),
                                  dates ? d.dateParam(QDate(2024, 12, 31)) : db::nullValue());
    std::vector<Openers::PlanSetupRequest> requests;
    Openers::PlanSetupOpen = [&](const Openers::PlanSetupRequest& r) { requests.push_back(r); };
    ScriptedPrompt p;
    FrmContractInfo* w = open("修改", "D01 总部", " HT-9 ", id);
    QVERIFY(w->Command7->isEnabled());
    w->Command7->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(requests[0].contractNo, QStringLiteral("HT-9"));
    QCOMPARE(requests[0].name, QStringLiteral("物业服务"));
    QCOMPARE(requests[0].amount, QStringLiteral("1234.50"));
    QCOMPARE(requests[0].startDate, w->Text1[5]->text());
    QCOMPARE(requests[0].endDate, w->Text1[6]->text());
    QCOMPARE(requests[0].startDate.isEmpty(), !dates);
    QCOMPARE(requests[0].endDate.isEmpty(), !dates);
    QCOMPARE(requests[0].category, category);
  }

  void planButtonWithoutAnyType() {
    const qint64 id = addContract("HT-8", "T99", db::nullValue(), db::nullValue());
    bool opened = false;
    Openers::PlanSetupOpen = [&](const Openers::PlanSetupRequest&) { opened = true; };
    ScriptedPrompt p;
    p.expect("请选择合同类型");
    FrmContractInfo* w = open("修改", "D01 总部", "HT-8", id);
    // click() does nothing on a disabled button, so it is enabled by force to reach the type check
    // in the handler. T99 is not among the types inserted by init.
    w->Command7->setEnabled(true);
    w->Command7->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!opened);
  }

  void milestonePlanInEditMode() {
    const qint64 id = addContract("HT-7", "T01", db::nullValue(), db::nullValue());
    std::vector<Openers::PerformancePlanRequest> requests;
    ScriptedPrompt p;
    FrmContractInfo* w = open("修改", "D01 总部", "HT-7", id);
    // the editor shows the contract as it is once the plan window has closed
    Openers::PerformancePlanOpen = [&](const Openers::PerformancePlanRequest& r) {
      requests.push_back(r);
      // Changes the row while the opener is running, so the new name can only appear if the editor
      // reads the contract again after the call returns.
      run("UPDATE 合同信息 SET 合同名称 = '改过的名称' WHERE id = ?", {id});
    };
    QVERIFY(w->Command16->isEnabled());
    w->Command16->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(requests[0].tag, QStringLiteral("编辑"));
    QCOMPARE(requests[0].contractNo, QStringLiteral("HT-7"));
    // Unlike the request in planButton, this one carries the name with its spaces.
    QCOMPARE(requests[0].name, QStringLiteral("  物业服务  "));
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("改过的名称"));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc include below has to stay.
PACTORA_TEST(ClauseTemplatesTest)
#include "clause_templates_test.moc"
