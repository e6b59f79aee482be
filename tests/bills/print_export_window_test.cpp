#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "bills/print_export_store.h"
#include "bills/print_export_window.h"
#include "bills/print_export_workbook.h"
#include "bills/register.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/receipts_openers.h"
#include "db/lost_save.h"
#include "support/held_fixture.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "vat_fixture.h"

using Openers::BillPrintHandback;

namespace {

// Records the jobs; the copy is left as it was (a template copy), or the run fails as told.
class FakeEngine : public PrintExport::SpreadsheetEngine {
 public:
  // Path and job are recorded before the outcome is given, so a run that fails counts too, and an
  // empty `jobs` proves that the window refused before it reached the engine. The text goes along
  // with every outcome, but is expected in the user's message for Failed alone.
  Result run(const QString& path, const PrintExport::WorkbookJob& job) override {
    paths.push_back(path);
    jobs.push_back(job);
    return {outcome, QStringLiteral("引擎失败")};
  }
  Outcome outcome = Outcome::Saved;
  std::vector<QString> paths;
  std::vector<PrintExport::WorkbookJob> jobs;
};

using TestDb::scalar;

// A book of bill type `type` issued to `dept`, with blank bills of these numbers.
void book(const QString& code, const QString& dept, const QStringList& numbers,
          const QString& type = QStringLiteral("T1")) {
  // A book reaches its department over three tables: the book itself, an issue record "R" + code
  // that carries the department, and a list row that joins the two. With no numbers the book
  // exists but has no bill to give, as E1 in booksOwnThenShared.
  TestDb::run(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES (?, ?)"), {code, type});
  TestDb::run(QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES (?, ?)"),
              {"R" + code, dept});
  TestDb::run(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES (?, ?)"), {"R" + code, code});
  for (const QString& n : numbers)
    TestDb::run(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"), {code, n});
}

// The number alone does not name a bill: in booksOwnThenShared the books B1 and B2 both have a
// "1". So the lookup takes the book as well.
qint64 billId(const QString& book, const QString& number) {
  return scalar(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"), {book, number})
      .toLongLong();
}

Openers::BillExportRow record(const QString& payer, const QString& detail) {
  Openers::BillExportRow r;
  r.开票项目 = QStringLiteral("0706 租赁业");
  r.付款方类型 = QStringLiteral("0 个人");
  r.付款方名称 = payer;
  r.付款方证件类型 = QStringLiteral("6 身份证");
  r.合计金额 = QStringLiteral("10.00");
  r.开票明细 = detail;
  return r;
}

QStringList entries(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

}  // namespace

class PrintExportWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;
  // Shared with engineOverride(), so a test sets `outcome` and reads `jobs` on the very object
  // that the window runs.
  std::shared_ptr<FakeEngine> engine_;
  QString templatePath_, folder_;
  // Filled by the callback that open() puts into the request. It belongs to the test and not to
  // the window, so the answers can still be read after the completion has closed the window.
  std::vector<BillPrintHandback> answers_;

  QString settingsFile() const { return home_->filePath(QStringLiteral("票据模板文件.ini")); }

  // One setting per line, known by its place: template, folder, then the other values of the
  // window. Text is GBK with CRLF ends, as the window itself writes it. The window fills its boxes
  // from the file while it opens, so a test calls this before open(). A failed check in here
  // leaves this helper only; the calling test goes on.
  void writeSettings(const QStringList& lines) {
    QFile f(settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GBK");
    for (const QString& l : lines) f.write(gbk.encode(l) + "\r\n");
  }

  // Opens the window by the same call as the rest of the program and then looks it up among the
  // open forms. The rows are moved into the request, so a test that changes an invoice later does
  // so in the window's own BillExportRows.
  FrmPrintExport* open(const QString& tag = QStringLiteral("前台收款"), bool batch = false,
                       std::vector<Openers::BillExportRow> rows = {}) {
    Openers::PrintExportRequest r;
    r.tag = tag;
    r.票据类型编号 = QStringLiteral("T1");
    r.票据类型名称 = QStringLiteral("通用发票");
    r.batch = batch;
    r.rows = std::move(rows);
    r.handBack = [this](const BillPrintHandback& a) { answers_.push_back(a); };
    Openers::PrintExportOpen(r);
    return Forms::find<FrmPrintExport>();
  }

  void fillSingle(FrmPrintExport* w, const QString& payer = QStringLiteral("张三")) {
    w->Text6->setText(payer);
    w->Text7->setText(QStringLiteral("6 身份证"));
    w->Text12[0]->setText(QStringLiteral("租金"));
    w->Text12[5]->setText(QStringLiteral("100.00"));
  }

  // Exports and opens the completion panel.
  void exportAndFinish(FrmPrintExport* w) {
    // The prompt is checked before Command1 is pressed, since that button works only after an
    // export was saved. Serves both modes: the boxes of a single invoice have to be filled before
    // the call, a batch brings its rows along.
    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("打印文件已保存为："));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(w->Picture6->isVisible());
  }

  // Setting the index from code does not make a combo box emit activated(), which is meant for a
  // choice by the user. The signal is therefore sent by hand; without it the window would show the
  // book but not load its bills.
  void chooseBook(FrmPrintExport* w, int index) {
    w->Combo1->setCurrentIndex(index);
    emit w->Combo1->activated(index);
  }

  // Books A (201, 202) and B (301, 302), three invoices numbered from A: A runs out at the third.
  FrmPrintExport* threeInvoicesRunOutOfA(ScriptedPrompt& prompt) {
    // The caller owns the prompt because the message comes up inside the click below, and the
    // caller checks it and goes on to use the same prompt. After the click invoice 1 holds 201 and
    // invoice 2 holds 202, while invoice 3 has no bill. No settings file is needed, since nothing
    // is exported.
    book("A", "D01", {"201", "202"});
    book("B", "D01", {"301", "302"});
    FrmPrintExport* w =
        open(QStringLiteral("前台收款"), true, {record("甲", "a,1,|"), record("乙", "b,2,|"), record("丙", "c,3,|")});
    w->票据簿列表();
    chooseBook(w, 0);
    prompt.expect(QStringLiteral("A 通用发票 的票据已经用完，请选择另外的票据簿"));
    w->Command10->click();
    return w;
  }

 private slots:
  void initTestCase() { registerSubjectWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as(QStringLiteral("0007"), QStringLiteral("D01"), QStringLiteral("P01"));
    home_ = new QTemporaryDir;
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    engine_ = std::make_shared<FakeEngine>();
    PrintExport::engineOverride() = engine_;
    templatePath_ = home_->filePath(QStringLiteral("模板.xls"));
    QFile t(templatePath_);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("template bytes");
    t.close();
    folder_ = home_->filePath(QStringLiteral("导出")) + QLatin1Char('/');
    answers_.clear();
  }
  // The windows close first, while the engine and the home folder they work with are still there.
  // Deleting the temporary folder then removes the settings and exports of the test from disk, so
  // the next one begins as on a first start.
  void cleanup() {
    Forms::closeAll();
    PrintExport::engineOverride().reset();
    qunsetenv("PACTORA_HOME");
    delete home_;
    home_ = nullptr;
  }

  void firstStartOpensSettingsAndSavesEightLines() {
    FrmPrintExport* w = open();
    QVERIFY(w->Picture2->isVisible());
    QVERIFY(!w->Command4->isEnabled());
    w->Text1[0]->setText(templatePath_);
    // With the template alone the export stays off after saving; it takes the folder too. The
    // second press below gives both and turns Command4 on, while the settings panel stays open.
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QVERIFY(!w->Command4->isEnabled());
    w->Text1[1]->setText(folder_);
    w->Text11->setText(QStringLiteral("佛山市地税局"));
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QVERIFY(w->Command4->isEnabled());
    QVERIFY(w->Picture2->isVisible());
    QFile f(settingsFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringEncoder gbk("GBK");
    const QByteArray expected = gbk.encode(templatePath_) + "\r\n" + gbk.encode(folder_) + "\r\n\r\n\r\n\r\n\r\n" +
                                gbk.encode(QStringLiteral("佛山市地税局")) + "\r\n\r\n";
    QCOMPARE(f.readAll(), expected);
  }

  void settingsFileFillsItsLines_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("two lines") << 2;
    QTest::newRow("eight lines") << 8;
  }
  void settingsFileFillsItsLines() {
    QFETCH(int, lines);
    const QStringList all{templatePath_, folder_,  "0706 租赁业", "10000004 种类",
                          "收款方",      "证件号", "税务机关",    "6 身份证"};
    // The first two lines are enough to turn the export on and keep the settings panel closed.
    // Whatever a shorter file does not reach stays empty, so the two-line file opens without a
    // complaint.
    writeSettings(all.mid(0, lines));
    FrmPrintExport* w = open();
    QVERIFY(w->Command4->isEnabled());
    QVERIFY(!w->Picture2->isVisible());
    QCOMPARE(w->Text1[0]->text(), templatePath_);
    QCOMPARE(w->Text1[1]->text(), folder_);
    QCOMPARE(w->Text3->text(), lines == 8 ? all[2] : QString());
    QCOMPARE(w->Text7->text(), lines == 8 ? all[7] : QString());
    QCOMPARE(w->Text11->text(), lines == 8 ? all[6] : QString());
  }

  void folderBrowseKeepsTheLastFolder() {
    FrmPrintExport* w = open();
    ScriptedFiles files;
    // The dialog gives a file, of which the window keeps the folder part: "/a/b/x.xls" stands for
    // "/a/b/" and "/c/y.xls" for "/c/". The second choice replaces the first, and the empty answer
    // is a cancelled dialog.
    files.answer(QStringLiteral("/a/b/x.xls"));
    files.answer(QStringLiteral("/c/y.xls"));
    files.answer(QString());
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QCOMPARE(w->Text1[1]->text(), QDir::toNativeSeparators(QStringLiteral("/c/")));
    QTest::mouseClick(w->Command3, Qt::LeftButton);  // cancelled: unchanged
    QCOMPARE(w->Text1[1]->text(), QDir::toNativeSeparators(QStringLiteral("/c/")));
  }

  void pickListsFillTheirBoxes() {
    FrmPrintExport* w = open();
    QCOMPARE(w->List2->count(), 47);
    // First, one inside and last (47 entries, so row 46) pin the order of the list. The picks
    // below go by row, 28 being 0706 租赁业, so an entry added or removed above a row changes what
    // the test picks.
    QCOMPARE(w->List2->item(0)->text(), QStringLiteral("0104 管道运输"));
    QCOMPARE(w->List2->item(21)->text(), QStringLiteral("0654 卡拉OK、夜总会"));
    QCOMPARE(w->List2->item(46)->text(), QStringLiteral("0899 其他转让无形资产"));
    QCOMPARE(w->List3->count(), 9);
    QTest::mouseClick(w->Picture4, Qt::LeftButton);
    QVERIFY(w->List2->isVisible());
    // The signal stands for a click on the entry. It must carry the text into the box and close
    // the list again, which the next two checks look at.
    emit w->List2->itemClicked(w->List2->item(28));
    QCOMPARE(w->Text3->text(), QStringLiteral("0706 租赁业"));
    QVERIFY(!w->List2->isVisible());
    QTest::mouseClick(w->Picture5, Qt::LeftButton);
    emit w->List3->itemClicked(w->List3->item(5));
    QCOMPARE(w->Text7->text(), QStringLiteral("6 身份证"));
    QTest::mouseClick(w->Picture3, Qt::LeftButton);
    emit w->List1->itemClicked(w->List1->item(1));
    QCOMPARE(w->Text4->text(), QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）"));
  }

  void singleExportMakesTheFile() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    FrmPrintExport* w = open();
    // The file name is the payer without blanks and line breaks: "张 三\n公司" has to end as 张三公司.xls,
    // both in the message and on disk.
    fillSingle(w, QStringLiteral("张 三\n公司"));
    ScriptedPrompt prompt;
    const QString target = QDir::toNativeSeparators(folder_ + QStringLiteral("张三公司.xls"));
    prompt.expect(QStringLiteral("打印文件已保存为：") + target +
                  QStringLiteral("\n\n您可以在票据打印软件中用该文件打印票据了"));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->导出文件路径, target);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Equal bytes show that the export starts from a copy of the template and that the engine is
    // given that copy to work on.
    QCOMPARE(f.readAll(), QByteArray("template bytes"));
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
    QVERIFY(w->Command5->isEnabled() && w->Command1->isEnabled());
    QVERIFY(!w->Text2->isHidden());
    QCOMPARE(int(engine_->jobs.size()), 1);
    // The first cell of the job is the running number of the invoice, 1 for a single one.
    QCOMPARE(engine_->jobs[0].cells.front().value, QStringLiteral("1"));
    RecordedShell shell;
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QCOMPARE(int(shell.calls().size()), 1);
    QCOMPARE(shell.calls()[0].target, target);
    // no program for the file: the user is told
    shell.opens = false;
    prompt.expect(QStringLiteral("没有可以打开文件“张三公司.xls”的程序，请安装能打开这类文件的程序。"));
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
  }

  void exportFailuresLeaveNoFile_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    // The outcomes travel as int, a type the data table knows without a declaration. WrongTemplate
    // has a fixed message that leaves the engine's text out; for Failed the window puts its own
    // words before that text, giving "生成导出文件失败：引擎失败".
    QTest::newRow("wrong template") << int(PrintExport::SpreadsheetEngine::Outcome::WrongTemplate)
                                    << "模板文件不是票据打印模板文件，请核对";
    QTest::newRow("engine failed") << int(PrintExport::SpreadsheetEngine::Outcome::Failed)
                                   << "生成导出文件失败：引擎失败";
  }
  void exportFailuresLeaveNoFile() {
    QFETCH(int, outcome);
    QFETCH(QString, message);
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    FrmPrintExport* w = open();
    fillSingle(w);
    engine_->outcome = PrintExport::SpreadsheetEngine::Outcome(outcome);
    ScriptedPrompt prompt;
    prompt.expect(message);
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    // A failed export may leave the folder it made, but no file in it. Hidden names are listed
    // too, so a temporary file that begins with a dot would be found. Command1 stays off, as there
    // is nothing to complete.
    QVERIFY(QDir(folder_).exists());
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!w->Command1->isEnabled());
  }

  // A link planted in the settings file's place (the program folder may be open to everyone) is
  // not written through: the user is told, what it points to stays.
  void settingsLinkIsRefused() {
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("mine.txt"));
    {
      QFile f(victim);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("the user's own");
    }
    QVERIFY(QFile::link(victim, settingsFile()));
    FrmPrintExport* w = open();
    w->Text1[0]->setText(templatePath_);
    w->Text1[1]->setText(folder_);
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("无法保存 ") + QDir::toNativeSeparators(settingsFile()) +
                  QStringLiteral("：文件是一个链接，没有写入"));
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the user's own"));
    // Two wrong ways are told apart: writing through the link would change the text checked above,
    // and putting a new file in the link's place would leave something that is no link. The next
    // check sees a temporary file made beside the link's target.
    QVERIFY(QFileInfo(settingsFile()).isSymLink());
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
  }

  void exportRefusals_data() {
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("payer");
    QTest::addColumn<QString>("message");
    QTest::newRow("template missing") << "无.xls"
                                      << "张三"
                                      << "未找到 %1 模板文件，请核对";
    QTest::newRow("name of dots") << ""
                                  << "../.."
                                  << "付款方名称不能用作文件名，请修改付款方名称";
    QTest::newRow("check fails first") << ""
                                       << ""
                                       << "没有输入付款方名称";
  }
  void exportRefusals() {
    QFETCH(QString, templateFile);
    QFETCH(QString, payer);
    QFETCH(QString, message);
    // An empty name in the table means the template that init() made. Only the first row names
    // another, which does not exist, and its message carries the full path in place of %1.
    const QString t = templateFile.isEmpty() ? templatePath_ : home_->filePath(templateFile);
    writeSettings({t, folder_, "0706 租赁业", "10000004 种类"});
    FrmPrintExport* w = open();
    fillSingle(w, payer);
    ScriptedPrompt prompt;
    prompt.expect(message.contains("%1") ? message.arg(t) : message);
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(engine_->jobs.empty());
    // A folder that does not exist lists as empty as well, so this holds whether or not it was
    // made before the refusal. The home folder around it is looked at next, because a payer of
    // "../.." joined to the export folder would lead out of it.
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(home_->path()).entryList(QDir::Files),
             (QStringList{"模板.xls", QFileInfo(settingsFile()).fileName()}));
  }

  void booksOwnThenShared() {
    book("B2", "D01", {"1", "2"});
    book("B1", "D01", {"1"});
    book("S9", "D02", {"1", "2", "3"});
    book("S1", "D03", {"1"});
    book("X1", "D01", {"1"}, QStringLiteral("T2"));  // other bill type
    book("E1", "D01", {});                           // nothing left
    // The blanks around D02 belong to the case: the lending department has to be found in spite of
    // them, or S9 would be absent from the list.
    TestDb::run(QStringLiteral("INSERT INTO 票据共用设置 (共用部门编号, 领用部门编号) VALUES ('D01', ' D02 ')"));
    TestDb::run(QStringLiteral("INSERT INTO 票据共用设置 (共用部门编号, 领用部门编号) VALUES ('D01', 'D03')"));
    // A bill with an issue date no longer counts, which leaves B2 one of its two.
    TestDb::run(QStringLiteral("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'B2' AND 票据编号 = '1'"),
                {db::dialect().dateParam(QDate(2026, 1, 2))});
    FrmPrintExport* w = open();
    w->票据簿列表();
    QStringList got;
    for (int i = 0; i < w->Combo1->count(); ++i)
      got << w->Combo1->itemText(i) + QLatin1Char('=') + w->Combo1->itemData(i).toString();
    // Own books come first, ordered by code although B2 was made before B1. The lent ones follow
    // by lending department, so S9 of D02 stands before S1 of D03. The number after "=" is the
    // count of bills left, kept as the entry's data; X1 and E1 do not appear.
    QCOMPARE(got, (QStringList{"B1 通用发票=1", "B2 通用发票=1", "S9 通用发票=3", "S1 通用发票=1"}));
    // Nothing is chosen for the user. Until a book is picked, a completion is refused with
    // "请选择票据簿", as singleCompletion shows.
    QCOMPARE(w->Combo1->currentIndex(), -1);
  }

  void voidLowersTheCount() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("B1", "D01", {"00000103", "00000101", "00000102"});
    FrmPrintExport* w = open();
    fillSingle(w);
    exportAndFinish(w);
    chooseBook(w, 0);
    QCOMPARE(w->Label1[7]->text(), QStringLiteral("票据剩余张数：3"));
    // The bills were inserted as 103, 101, 102 and are listed by number. The lowest is put into
    // Text16 as the one to use next, which is also the one that Command12 offers to void.
    QCOMPARE(entries(w->List4), (QStringList{"00000101", "00000102", "00000103"}));
    QCOMPARE(w->Text16->text(), QStringLiteral("00000101"));
    QVERIFY(w->Command12->isEnabled());
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("确定要作废 00000101 这张票据？"), Prompt::Answer::Yes);
    QTest::mouseClick(w->Command12, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    db::Query q(QStringLiteral("SELECT 作废原因, 作废人 FROM 票据 WHERE 作废日期 IS NOT NULL"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0), QStringLiteral("打印错误"));
    QCOMPARE(q.text(1), QStringLiteral("0007"));
    // One row and no second: the void touches the chosen bill and not the rest of its book.
    QVERIFY(!q.next());
    QCOMPARE(w->Combo1->itemData(0).toInt(), 2);
    QCOMPARE(w->Label1[7]->text(), QStringLiteral("票据剩余张数：2"));
    QCOMPARE(entries(w->List4), (QStringList{"00000102", "00000103"}));
    // The list is loaded again but no bill is chosen from it, and the void button goes off. A
    // second press can therefore not void 00000102 by accident; the user has to choose first.
    QCOMPARE(w->Text16->text(), QString());
    QVERIFY(!w->Command12->isEnabled());
    // Text16 empty although List4 has its first entry: refused
    prompt.expect(QStringLiteral("请选择票据"));
    QTest::mouseClick(w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
  }

  void voidOfATakenBillIsRefused() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("B1", "D01", {"1", "2"});
    FrmPrintExport* w = open();
    fillSingle(w);
    exportAndFinish(w);
    chooseBook(w, 0);
    // Another desk issues bill 1 after this window listed it. The window still offers it, so the
    // void itself has to test the bill again when it writes. It then changes nothing, tells the
    // user and reloads the list, which leaves bill 2.
    TestDb::run(QStringLiteral("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '1'"),
                {db::dialect().dateParam(QDate(2026, 1, 2))});
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("确定要作废 1 这张票据？"), Prompt::Answer::Yes);
    prompt.expect(QStringLiteral("所选票据已被其他用户使用或作废，请重新选择"));
    QTest::mouseClick(w->Command12, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL")).toInt(), 0);
    QCOMPARE(entries(w->List4), QStringList{"2"});
  }

  void singleCompletion_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<bool>("handedBack");  // else nobody records the bill: it is marked issued here
    // For the first two tags the caller gets the bill and records the issue itself, so the
    // completion stores the actual number at most and leaves the date empty. For the third nobody
    // takes the bill back, and the window writes date, department and payer itself.
    QTest::newRow("receipt, no actual number") << "前台收款"
                                               << "" << true;
    QTest::newRow("decoration, actual number") << "装修登记"
                                               << "A0001" << true;
    QTest::newRow("other tag") << "别的"
                               << "A0002" << false;
  }
  void singleCompletion() {
    QFETCH(QString, tag);
    QFETCH(QString, actual);
    QFETCH(bool, handedBack);
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("B1", "D01", {"00000101", "00000102"});
    FrmPrintExport* w = open(tag);
    fillSingle(w);
    exportAndFinish(w);
    // Read now, since the completion closes the window and the path goes with it.
    const QString exported = w->导出文件路径;
    QVERIFY(QFile::exists(exported));
    ScriptedPrompt prompt;
    // A press without a chosen book is refused and leaves the window as it was, so the same window
    // completes below.
    prompt.expect(QStringLiteral("请选择票据簿"));
    QTest::mouseClick(w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    chooseBook(w, 0);
    w->Text2->setText(actual);
    prompt.expect(QStringLiteral("打印处理完成！"));
    QTest::mouseClick(w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const qint64 id = billId("B1", "00000101");
    // An actual number that was not typed is stored as NULL and not as empty text.
    const QVariant stored = scalar(QStringLiteral("SELECT 实际票据编号 FROM 票据 WHERE ID = ?"), {id});
    if (actual.isEmpty())
      QVERIFY(stored.isNull());
    else
      QCOMPARE(stored.toString(), actual);
    QCOMPARE(scalar(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE ID = ?"), {id}).toDate(),
             handedBack ? QDate() : QDate::currentDate());
    if (!handedBack) {
      QCOMPARE(scalar(QStringLiteral("SELECT 开票部门编号 FROM 票据 WHERE ID = ?"), {id}).toString(),
               QStringLiteral("D01"));
      QCOMPARE(scalar(QStringLiteral("SELECT 付款人 FROM 票据 WHERE ID = ?"), {id}).toString(), QStringLiteral("张三"));
    }
    QVERIFY(scalar(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE 票据编号 = '00000102'")).isNull());
    QVERIFY(!QFile::exists(exported));
    QCOMPARE(int(answers_.size()), handedBack ? 1 : 0);
    if (handedBack) {
      // The answer is book, number and ID joined by commas, with the ID given once more in a field
      // of its own. For the first bill of B1 it begins "B1,00000101,".
      QCOMPARE(answers_[0].text, QStringLiteral("B1,00000101,%1").arg(id));
      QCOMPARE(int(answers_[0].kind), int(BillPrintHandback::Kind::Bill));
      QCOMPARE(*answers_[0].id, id);
    }
    // The window goes away through the event loop, so the test waits for it and does not look just
    // once. Other completions below do the same.
    QTRY_VERIFY(!Forms::find<FrmPrintExport>());
  }

  void billIssuedMeanwhileKeepsTheFile() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("B1", "D01", {"00000101"});
    FrmPrintExport* w = open();
    fillSingle(w);
    exportAndFinish(w);
    chooseBook(w, 0);
    // The book's only bill is issued elsewhere after the window listed it. The completion must
    // notice this when it writes: X1 is not stored, the caller hears nothing, and file and window
    // stay so that the user can take another bill without exporting again.
    TestDb::run(QStringLiteral("UPDATE 票据 SET 开票日期 = ?"), {db::dialect().dateParam(QDate(2026, 1, 2))});
    w->Text2->setText(QStringLiteral("X1"));
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("所选票据已被其他用户使用或作废，请重新选择"));
    QTest::mouseClick(w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(scalar(QStringLiteral("SELECT 实际票据编号 FROM 票据")).isNull());
    QVERIFY(QFile::exists(w->导出文件路径));
    QVERIFY(answers_.empty());
    QVERIFY(Forms::find<FrmPrintExport>());
  }

  // --- batch mode ---

  void batchGridBlocks() {
    FrmPrintExport* w = open(QStringLiteral("前台收款"), true,
                             {record("甲", "房租,100,一月|水费,20,|电费,5,|"), record("乙", "房租,50,|")});
    QVERIFY(w->batchMode());
    QVERIFY(w->Picture7->isVisible());
    FlexGrid* g = w->MSFlexGrid1;
    // Row 0 is the heading and every invoice takes a block of five rows, however few lines it has:
    // 1 + 2 × 5 = 11. Invoice 1 has rows 1 to 5 and invoice 2 rows 6 to 10. The third line of
    // invoice 1 is in row 3, and rows 4 and 5 of its block stay empty.
    QCOMPARE(g->Rows(), 11);
    QCOMPARE(g->TextMatrix(0, 1), QStringLiteral("开票信息"));
    QCOMPARE(g->TextMatrix(3, 2), QStringLiteral("电费"));
    QCOMPARE(g->TextMatrix(4, 2), QString());
    QCOMPARE(g->TextMatrix(1, 4), QStringLiteral("一月"));
    QCOMPARE(g->TextMatrix(6, 3), QStringLiteral("50"));
    QCOMPARE(g->TextMatrix(10, 0), QStringLiteral("2"));
    QCOMPARE(g->TextMatrix(5, 1), QStringLiteral(" "));
    QCOMPARE(g->TextMatrix(6, 5), QStringLiteral("      "));
    // Columns 1 and 5 are merged over the whole block of an invoice, so row 3 reports 1 to 5 and
    // row 6 reports 6 to 10. The columns of the lines are not merged, as each row there is a line
    // of its own.
    QCOMPARE(g->MergedRange(3, 1), std::make_pair(1, 5));
    QCOMPARE(g->MergedRange(6, 5), std::make_pair(6, 10));
    QCOMPARE(g->MergedRange(2, 2), std::make_pair(2, 2));
    QVERIFY(!w->cellPicture(1, 1).isNull());
    QVERIFY(!w->cellPicture(6, 1).isNull());
    QVERIFY(w->cellPicture(1, 5).isNull());
    // the payer editor over column 1 saves into the record and redraws
    const QImage before = w->cellPicture(6, 1).toImage();
    // A click anywhere in a block means its invoice: row 8 lies in 6 to 10, so (8 - 1) / 5 = 1 is
    // the index into BillExportRows. Picture9[2] opens the list of payer types, and Picture9[0]
    // saves the editor and closes it.
    w->gridClick(8, 1);
    QVERIFY(w->Picture8->isVisible());
    QCOMPARE(w->Text15[2]->text(), QStringLiteral("乙"));
    w->Text15[2]->setText(QStringLiteral("乙公司"));
    QTest::mouseClick(w->Picture9[2], Qt::LeftButton);
    emit w->List5->itemClicked(w->List5->item(1));
    QCOMPARE(w->Text15[0]->text(), QStringLiteral("1 单位"));
    QTest::mouseClick(w->Picture9[0], Qt::LeftButton);
    QVERIFY(!w->Picture8->isVisible());
    QCOMPARE(w->BillExportRows[1].付款方名称, QStringLiteral("乙公司"));
    QCOMPARE(w->BillExportRows[1].付款方类型, QStringLiteral("1 单位"));
    QVERIFY(w->cellPicture(6, 1).toImage() != before);
    // column 5 before any assignment opens nothing
    w->gridClick(1, 5);
    QVERIFY(!w->Picture11->isVisible());
  }

  void batchExportUsesTheGrid() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    FrmPrintExport* w =
        open(QStringLiteral("前台收款"), true, {record("甲", "房租,100,|水费,20,|"), record("乙", "电费,5,|")});
    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("批处理票据打印文件"));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(QFileInfo(w->导出文件路径).fileName().startsWith(QStringLiteral("批处理票据打印文件")));
    QVERIFY(QFile::exists(w->导出文件路径));
    QStringList a;
    // Column A is written on the first row of an invoice only. 甲 has two lines and takes rows 2
    // and 3, so 乙 starts on row 4: number 1 in row 2, number 2 in row 4.
    for (const PrintExport::Cell& c : engine_->jobs.at(0).cells)
      if (c.column == "A") a << QString::number(c.row) + ":" + c.value;
    QCOMPARE(a, (QStringList{"2:1", "4:2"}));
  }

  void batchWithoutDetailIsRefused() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    FrmPrintExport* w = open(QStringLiteral("前台收款"), true, {record("甲", "房租,100,|"), record("乙", "")});
    ScriptedPrompt prompt;
    // Invoices are counted from 1 for the user. One without lines stops the whole batch, and the
    // engine is not called for the good one either.
    prompt.expect(QStringLiteral("第2份发票没有发票明细"));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(engine_->jobs.empty());
  }

  void assignmentAcrossBooks() {
    ScriptedPrompt prompt;
    FrmPrintExport* w = threeInvoicesRunOutOfA(prompt);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->picture7Tag(), QStringLiteral("pclok"));
    QCOMPARE(w->BillExportRows[0].票据编号, QStringLiteral("201"));
    QCOMPARE(w->BillExportRows[1].票据编号, QStringLiteral("202"));
    QCOMPARE(w->BillExportRows[1].票据ID, QString::number(billId("A", "202")));
    QCOMPARE(w->BillExportRows[2].票据ID, QString());
    // The first row of the invoice still without a bill: 1 + 2 × 5 = 11. The next press of
    // Command10 goes on from there, so the bills already given to invoices 1 and 2 stay as they
    // are.
    QCOMPARE(w->分配起始行, 11);
    // The window has moved on to book B by itself and loaded its two bills. The user can press
    // Command10 again at once, which gives 301 to the third invoice.
    QCOMPARE(w->Combo1->currentIndex(), 1);
    QCOMPARE(w->Label1[7]->text(), QStringLiteral("票据剩余张数：2"));
    QVERIFY(w->Picture6->isVisible());
    w->Command10->click();
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->BillExportRows[2].票据编号, QStringLiteral("301"));
    QCOMPARE(w->BillExportRows[2].入库单编号, QStringLiteral("B"));
    QCOMPARE(w->BillExportRows[0].入库单编号, QStringLiteral("A"));
    QVERIFY(!w->cellPicture(11, 5).isNull());
    // after the assignment column 1 opens nothing, column 5 the bill editor
    w->gridClick(1, 1);
    QVERIFY(!w->Picture8->isVisible());
    // Row 12 lies in the block 11 to 15, so the editor shows the bill of the third invoice.
    w->gridClick(12, 5);
    QVERIFY(w->Picture11->isVisible());
    QCOMPARE(w->Text17[0]->text(), QStringLiteral("301"));
    // the last book running out: the message, the entry stays
    prompt.expect(QStringLiteral("B 通用发票 的票据已经用完，请选择另外的票据簿"));
    TestDb::run(QStringLiteral("UPDATE 票据 SET 作废日期 = ? WHERE 入库单编号 = 'B'"),
                {db::dialect().dateTimeParam(QDateTime::currentDateTime())});
    // Set back to the third invoice to make the window assign it again, now that every bill of B
    // is void. There is no book after B to move on to, so the choice stays at index 1 and the
    // panel stays open.
    w->分配起始行 = 11;
    w->Command10->click();
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->Combo1->currentIndex(), 1);
    QVERIFY(w->Picture6->isVisible());
  }

  // After "…的票据已经用完" the user may choose the exhausted book again: its bills that other
  // invoices of the batch hold are passed over.
  void exhaustedBookChosenAgain_data() {
    QTest::addColumn<int>("book");       // chosen after the message: 0 = A again, 1 = B
    QTest::addColumn<bool>("added");     // a bill added to A since
    QTest::addColumn<QString>("third");  // the bill invoice 3 gets ("" = none, A runs out again)
    QTest::newRow("the exhausted book again") << 0 << false << "";
    QTest::newRow("the exhausted book again, a bill added since") << 0 << true << "A/203";
    QTest::newRow("the next book") << 1 << false << "B/301";
  }
  void exhaustedBookChosenAgain() {
    QFETCH(int, book);
    QFETCH(bool, added);
    QFETCH(QString, third);
    ScriptedPrompt prompt;
    FrmPrintExport* w = threeInvoicesRunOutOfA(prompt);
    VERIFY_PROMPTS(prompt);
    // One bill is inserted directly: the helper book() would insert the book a second time, and
    // its name is hidden here by the test's own `book`.
    if (added) TestDb::run(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('A', '203')"));
    chooseBook(w, book);
    if (third.isEmpty()) prompt.expect(QStringLiteral("A 通用发票 的票据已经用完，请选择另外的票据簿"));
    w->Command10->click();
    VERIFY_PROMPTS(prompt);
    // A new assignment for invoice 3 must not disturb the first two. The database does not help
    // here, since 201 and 202 carry no issue date before the completion; the window has to pass
    // over the bills its own rows hold.
    QCOMPARE(w->BillExportRows[0].票据ID, QString::number(billId("A", "201")));
    QCOMPARE(w->BillExportRows[1].票据ID, QString::number(billId("A", "202")));
    const Openers::BillExportRow& r = w->BillExportRows[2];
    QCOMPARE(r.票据ID.isEmpty() ? QString() : r.入库单编号 + "/" + r.票据编号, third);
    if (!third.isEmpty()) QCOMPARE(r.票据ID, QString::number(billId(r.入库单编号, r.票据编号)));
  }

  // Two invoices on one bill (an edit gave invoice 2 the bill of invoice 1): nothing is recorded.
  void batchCompletionRefusesOneBillForTwoInvoices() {
    book("A", "D01", {"101", "102"});
    FrmPrintExport* w = open(QStringLiteral("前台收款"), true, {record("甲", "a,1,|"), record("乙", "b,2,|")});
    w->票据簿列表();
    chooseBook(w, 0);
    w->Command10->click();
    // Written into the rows directly, because the bill editor refuses a number that another
    // invoice of the batch holds. The actual number Z1 on invoice 1 would show up in the count
    // below if the completion stored anything before it compared the bills.
    w->BillExportRows[1].票据编号 = w->BillExportRows[0].票据编号;
    w->BillExportRows[1].票据ID = w->BillExportRows[0].票据ID;
    w->BillExportRows[0].实际票据编号 = QStringLiteral("Z1");
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("第2份票据与第1份票据的票据编号相同，请重新分配"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 实际票据编号 IS NOT NULL OR 开票日期 IS NOT NULL"))
                 .toInt(),
             0);
    QVERIFY(answers_.empty());
    QVERIFY(Forms::find<FrmPrintExport>());
  }

  void batchCompletion_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("handedBack");
    QTest::newRow("receipt") << "前台收款" << true;
    // Other than for a single invoice, a batch of 装修登记 hands nothing back. The bills are marked
    // issued under both tags.
    QTest::newRow("decoration") << "装修登记" << false;
  }
  void batchCompletion() {
    QFETCH(QString, tag);
    QFETCH(bool, handedBack);
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("A", "D01", {"101", "102", "103", "104", "105"});
    FrmPrintExport* w = open(tag, true, {record("甲", "a,1,|"), record("乙", "b,2,|"), record("丙", "c,3,|")});
    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("打印文件已保存为："));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const QString exported = w->导出文件路径;
    // a missing ID blocks the completion before any update
    prompt.expect(QStringLiteral("第1份票据没有确认票据编号"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    chooseBook(w, 0);
    // Gives 101, 102 and 103 to the three invoices in their order. This lives in the window alone,
    // so the editor's list below still shows all five bills as blank.
    w->Command10->click();
    QCOMPARE(w->BillExportRows[2].票据编号, QStringLiteral("103"));
    // the bill editor: a number another invoice holds is refused, a free one taken
    w->gridClick(6, 5);
    QTest::mouseClick(w->Picture9[4], Qt::LeftButton);
    QVERIFY(w->List6->isVisible());
    QCOMPARE(entries(w->List6), (QStringList{"101", "102", "103", "104", "105"}));
    // The row is set as well as the signal sent, as a real click would do both. Refusing 101 must
    // put the old number 102 back into the box.
    w->List6->setCurrentRow(0);
    prompt.expect(QStringLiteral("101号票据已经被选择，请选择其他编号票据"));
    emit w->List6->itemClicked(w->List6->item(0));
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->Text17[0]->text(), QStringLiteral("102"));
    w->List6->setCurrentRow(4);
    emit w->List6->itemClicked(w->List6->item(4));
    QCOMPARE(w->Text17[0]->text(), QStringLiteral("105"));
    w->Text17[1]->setText(QStringLiteral("X105"));
    QTest::mouseClick(w->Picture9[5], Qt::LeftButton);
    // Number and ID have to change together: the user sees the number, while the completion finds
    // the bill by its ID.
    QCOMPARE(w->BillExportRows[1].票据ID, QString::number(billId("A", "105")));
    QCOMPARE(w->BillExportRows[1].实际票据编号, QStringLiteral("X105"));

    prompt.expect(QStringLiteral("打印处理完成！"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(scalar(QStringLiteral("SELECT 实际票据编号 FROM 票据 WHERE 票据编号 = '101'")).isNull());
    QCOMPARE(scalar(QStringLiteral("SELECT 实际票据编号 FROM 票据 WHERE 票据编号 = '105'")).toString(),
             QStringLiteral("X105"));
    QVERIFY(scalar(QStringLiteral("SELECT 实际票据编号 FROM 票据 WHERE 票据编号 = '102'")).isNull());
    // the hand-back names no bill, so the completion marks the three printed ones issued
    db::Query q(QStringLiteral(
        "SELECT 票据编号, 开票日期, 开票部门编号, 付款人 FROM 票据 WHERE 开票日期 IS NOT NULL ORDER BY 票据编号"));
    QVERIFY(q.exec());
    QStringList issued;
    while (q.next())
      issued << q.text(0) + "/" + QString::number(q.value(1).toDate() == QDate::currentDate()) + "/" + q.text(2) + "/" +
                    q.text(3);
    // Ordered by bill number and not by invoice, so 105, taken in the editor for the second
    // invoice 乙, comes last. 102, which 乙 held at first, was never written and is blank again in
    // the next query.
    QCOMPARE(issued, (QStringList{"101/1/D01/甲", "103/1/D01/丙", "105/1/D01/乙"}));
    std::vector<BlankBill> free;
    db::DbError error;
    QVERIFY(PrintExportStore::unissued(QStringLiteral("A"), &free, &error));
    QStringList listed;
    for (const BlankBill& b : free) listed << b.number;
    QCOMPARE(listed, (QStringList{"102", "104"}));
    QVERIFY(!QFile::exists(exported));
    QCOMPARE(int(answers_.size()), handedBack ? 1 : 0);
    if (handedBack) {
      // The answer only says that the batch is done and names no book, so the caller cannot record
      // the bills from it.
      QCOMPARE(int(answers_[0].kind), int(BillPrintHandback::Kind::BatchDone));
      QVERIFY(answers_[0].book.isEmpty());
    }
    QTRY_VERIFY(!Forms::find<FrmPrintExport>());
  }

  // The answer to a completion's commit is lost on the way back: the window says it is stored and
  // finishes as after any completion; no bill is recorded twice.
  void lostAnswerToTheCompletion_data() {
    QTest::addColumn<bool>("batch");
    QTest::newRow("single") << false;
    QTest::newRow("batch") << true;
  }
  void lostAnswerToTheCompletion() {
    QFETCH(bool, batch);
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("A", "D01", {"101", "102", "103", "104", "105"});
    LostAnswer lost;
    QVERIFY(lost.ready());
    // The single case takes the tag 别的, under which the window marks the bill issued itself; with
    // 前台收款 the date would stay empty and the query at the end would find nothing. This is also why
    // no answer is expected for it.
    FrmPrintExport* w = batch ? open(QStringLiteral("前台收款"), true,
                                     {record("甲", "a,1,|"), record("乙", "b,2,|"), record("丙", "c,3,|")})
                              : open(QStringLiteral("别的"));
    if (!batch) fillSingle(w);
    exportAndFinish(w);
    const QString exported = w->导出文件路径;
    chooseBook(w, 0);
    if (batch) w->Command10->click();
    ScriptedPrompt prompt;
    prompt.expect(db::storedAfterLossMessage(QStringLiteral("刚才的操作"))).expect(QStringLiteral("打印处理完成！"));
    // Set just before the press, so that the commit whose answer gets lost is the one of the
    // completion. The two prompts must come in this order: first that the work is stored, then
    // that it is done.
    lost.loseNextCommit();
    QTest::mouseClick(batch ? w->Command13 : w->Command10, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(lost.fired(), 1);
    QVERIFY(!QFile::exists(exported));
    QCOMPARE(int(answers_.size()), batch ? 1 : 0);
    QTRY_VERIFY(!Forms::find<FrmPrintExport>());
    db::Query q(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL ORDER BY 票据编号"));
    QVERIFY(q.exec());
    QStringList issued;
    while (q.next()) issued << q.text(0);
    QCOMPARE(issued, batch ? (QStringList{"101", "102", "103"}) : QStringList{"101"});
  }

  // The export file held open at the completion: the bills are marked, the file stays. Pressed
  // again once it can go, the completion finds the bills it marked itself and finishes: one set
  // of bills for the batch, never a call for a new assignment.
  void batchCompletionAgainAfterTheFileCouldNotGo() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    // Six bills for three invoices: the spare ones, 104 to 106, would appear among the issued if
    // the second press handed out new bills and did not find its own marks.
    book("A", "D01", {"101", "102", "103", "104", "105", "106"});
    FrmPrintExport* w =
        open(QStringLiteral("前台收款"), true, {record("甲", "a,1,|"), record("乙", "b,2,|"), record("丙", "c,3,|")});
    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("打印文件已保存为："));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const QString exported = w->导出文件路径;
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    chooseBook(w, 0);
    w->Command10->click();
    // a path that cannot be removed as a file stands for the workbook left open
    QVERIFY(QFile::remove(exported));
    QVERIFY(QDir().mkpath(exported + "/open"));
    prompt.expect(QStringLiteral("导出的打印文件打开之中，无法删除，请先关闭") + exported);
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const QString issued = QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL ORDER BY 票据编号");
    // The marks are committed before the file is removed, so they stand although the file could
    // not go. The caller is not told yet: the answer goes out once, when the second press
    // finishes.
    QCOMPARE(VatFixture::column(issued), (QStringList{"101", "102", "103"}));
    QVERIFY(answers_.empty());
    QVERIFY(Forms::find<FrmPrintExport>());
    // closed now
    QVERIFY(QDir(exported).removeRecursively());
    QFile workbook(exported);
    QVERIFY(workbook.open(QIODevice::WriteOnly));
    workbook.close();
    prompt.expect(QStringLiteral("打印处理完成！"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(VatFixture::column(issued), (QStringList{"101", "102", "103"}));
    QVERIFY(!QFile::exists(exported));
    QCOMPARE(int(answers_.size()), 1);
    QTRY_VERIFY(!Forms::find<FrmPrintExport>());
  }

  // Between the press that marked the bills (the file still open) and the next, the user assigns
  // the bills again or types an actual number: the completion writes over its own marks, releases
  // the bills the batch no longer uses, and ends with one bill per invoice.
  void batchCompletionAfterAChangeBetweenThePresses_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("issued");  // book/number/payer of the bills issued at the end
    QTest::addColumn<QString>("actual");      // 实际票据编号 of invoice 1's bill at the end
    // Each entry is book, number and payer, ordered by book and number. In the editor case invoice
    // 2 moves from 102 to 104, so 丙 on 103 comes before 乙. The first entry is the bill of invoice
    // 1 in every row, which the check of the actual number relies on.
    const QStringList first{"A/101/甲", "A/102/乙", "A/103/丙"};
    QTest::newRow("actual number typed") << "typed" << first << "X101";
    QTest::newRow("assigned again from the same book") << "same" << first << "";
    QTest::newRow("assigned again from another book")
        << "other" << QStringList{"B/301/甲", "B/302/乙", "B/303/丙"} << "";
    QTest::newRow("one bill chosen again in the editor")
        << "editor" << QStringList{"A/101/甲", "A/103/丙", "A/104/乙"} << "";
  }
  void batchCompletionAfterAChangeBetweenThePresses() {
    QFETCH(QString, change);
    QFETCH(QStringList, issued);
    QFETCH(QString, actual);
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("A", "D01", {"101", "102", "103", "104", "105", "106"});
    book("B", "D01", {"301", "302", "303"});
    FrmPrintExport* w =
        open(QStringLiteral("前台收款"), true, {record("甲", "a,1,|"), record("乙", "b,2,|"), record("丙", "c,3,|")});
    exportAndFinish(w);
    const QString exported = w->导出文件路径;
    chooseBook(w, 0);
    w->Command10->click();
    ScriptedPrompt prompt;
    QVERIFY(QFile::remove(exported));
    QVERIFY(QDir().mkpath(exported + "/open"));
    prompt.expect(QStringLiteral("导出的打印文件打开之中，无法删除，请先关闭") + exported);
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const QString issuedSql = QStringLiteral(
        "SELECT 入库单编号 || '/' || 票据编号 || '/' || 付款人 FROM 票据 WHERE 开票日期 IS NOT NULL ORDER BY "
        "入库单编号, "
        "票据编号");
    // The starting point of all four cases: the first press has marked these three bills and
    // failed only at the file. What follows changes an assignment that the database already holds.
    QCOMPARE(VatFixture::column(issuedSql), (QStringList{"A/101/甲", "A/102/乙", "A/103/丙"}));

    if (change == "typed") {
      w->gridClick(1, 5);
      QVERIFY(w->Picture11->isVisible());
      w->Text17[1]->setText(QStringLiteral("X101"));
      QTest::mouseClick(w->Picture9[5], Qt::LeftButton);
    } else if (change == "editor") {
      // the window's own bills are listed for it, with the free ones
      w->gridClick(6, 5);
      QTest::mouseClick(w->Picture9[4], Qt::LeftButton);
      QCOMPARE(entries(w->List6), (QStringList{"101", "102", "103", "104", "105", "106"}));
      w->List6->setCurrentRow(3);
      emit w->List6->itemClicked(w->List6->item(3));
      QTest::mouseClick(w->Picture9[5], Qt::LeftButton);
      QCOMPARE(w->BillExportRows[1].票据ID, QString::number(billId("A", "104")));
    } else {
      // Assigning again begins at the panel, as at the first time. For "same" the three marked
      // bills have to count as free for this window, or the invoices would get 104 to 106.
      QTest::mouseClick(w->Command1, Qt::LeftButton);
      chooseBook(w, change == "same" ? 0 : 1);
      w->Command10->click();
    }
    QVERIFY(QDir(exported).removeRecursively());
    prompt.expect(QStringLiteral("打印处理完成！"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QTRY_VERIFY(!Forms::find<FrmPrintExport>());
    // one bill per invoice, each on its invoice's payer; the others blank as they were
    QCOMPARE(VatFixture::column(issuedSql), issued);
    // Nine bills in two books less three issued leaves six, and each must have all five columns
    // empty. A released bill that lost its date but kept a payer or an actual number would make
    // the count fall short.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NULL AND 开票部门编号 IS NULL AND "
                                   "开票人 IS NULL AND 付款人 IS NULL AND 实际票据编号 IS NULL"))
                 .toInt(),
             9 - 3);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据")).toInt(), 9);
    // Splits for example "A/101/甲" into book, number and payer; the first two find the bill of
    // invoice 1.
    const QStringList first = issued[0].split('/');
    QCOMPARE(scalar(QStringLiteral("SELECT COALESCE(实际票据编号, '') FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                    {first[0], first[1]})
                 .toString(),
             actual);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 在途开票单据")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")).toInt(), 0);
    QCOMPARE(int(answers_.size()), 1);
    QCOMPARE(int(answers_[0].kind), int(BillPrintHandback::Kind::BatchDone));
  }

  // A bill that an invoice out stands on is neither counted, listed, assigned nor completed.
  void aHeldBillIsLeftOutOfTheBatch() {
    writeSettings({templatePath_, folder_, "0706 租赁业", "10000004 种类"});
    book("A", "D01", {"101", "102", "103", "104"});
    // Bill 101 has no issue date, as the last count shows, so a search by date alone would take it
    // for blank. The invoice that is out holds it, and the book counts 4 - 1 = 3 bills.
    HeldFixture::issuedOut("A", "101", billId("A", "101"));
    FrmPrintExport* w = open(QStringLiteral("前台收款"), true, {record("甲", "a,1,|"), record("乙", "b,2,|")});
    exportAndFinish(w);
    QCOMPARE(w->Combo1->itemData(0).toInt(), 3);
    chooseBook(w, 0);
    QCOMPARE(entries(w->List4), (QStringList{"102", "103", "104"}));
    w->Command10->click();
    QCOMPARE(w->BillExportRows[0].票据编号, QStringLiteral("102"));
    QCOMPARE(w->BillExportRows[1].票据编号, QStringLiteral("103"));
    // put on it by hand anyway: the completion refuses it
    w->BillExportRows[1].票据编号 = QStringLiteral("101");
    w->BillExportRows[1].票据ID = QString::number(billId("A", "101"));
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("第2份票据已被使用或作废，请重新分配"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    // Invoice 1 stood on the free bill 102, yet that one is not issued either: a batch is
    // completed as a whole or not at all.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL")).toInt(), 0);
  }

  void batchCompletionRollsBackATakenBill() {
    book("A", "D01", {"101", "102"});
    FrmPrintExport* w = open(QStringLiteral("前台收款"), true, {record("甲", "a,1,|"), record("乙", "b,2,|")});
    w->票据簿列表();
    chooseBook(w, 0);
    w->Command10->click();
    // Invoice 1 is in order and comes first, so its number Z1 may be written before the taken bill
    // 102 of invoice 2 is met. That it is absent afterwards shows that the refusal took back the
    // earlier step as well.
    w->BillExportRows[0].实际票据编号 = QStringLiteral("Z1");
    TestDb::run(QStringLiteral("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '102'"),
                {db::dialect().dateParam(QDate(2026, 1, 2))});
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("第2份票据已被使用或作废，请重新分配"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(scalar(QStringLiteral("SELECT 实际票据编号 FROM 票据 WHERE 票据编号 = '101'")).isNull());
    QVERIFY(answers_.empty());
    QVERIFY(Forms::find<FrmPrintExport>());
  }

  void batchCompletionInSingleMode() {
    FrmPrintExport* w = open();
    ScriptedPrompt prompt;
    // A window opened for a single invoice has no rows to complete; Command13 says so before it
    // asks for an export or a book.
    prompt.expect(QStringLiteral("没有批处理的票据"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
  }
};

PACTORA_TEST(PrintExportWindowTest)
#include "print_export_window_test.moc"
