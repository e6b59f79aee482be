/*
 * Runs the VAT print window through whole exports: it writes an XML document, waits for a result
 * file, locates the bill and hands it back or records it. The test binary also plays the external
 * program: startFake() launches it again with environment variables, and kFake turns that process
 * into fakeTaxDisk() before main. init() lays out a home folder, the office's numbering and one
 * book of three bills, so a first export is numbered 10100000041. Boxes are queued before the
 * action that raises them, because clicks block until their boxes are answered. cleanup() must
 * wait for the child before it deletes the folder.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bills/vat_print_window.h"
#include "bills/vat_files.h"
#include "core/vat_rules.h"
#include "common/flex_grid.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"
#include "shell/login_context.h"
#include "support/files.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "vat_fixture.h"

using namespace VatFixture;
using TestDb::run;

namespace {

using TestFiles::gbk;

// --- the stand-in for the tax-disk program: this binary started with PACTORA_FAKE_TAXDISK ------
//
// It waits for an import document in the export directory, reads its Djh from the GBK XML and,
// after a decoy ".TXT", writes "<Djh>_开票结果.txt" late (FAKE_DELAY_MS) and in two writes, or never.
QByteArray env(const char* name) { return qgetenv(name); }

// Runs in the child without an application object. Returns 0 when it has answered, but also when
// no document came or it is told never to answer, and 1 when the result file cannot be opened.
int fakeTaxDisk() {
  const QString exportDir = QString::fromUtf8(env("FAKE_EXPORT"));
  const QString backDir = QString::fromUtf8(env("FAKE_BACK"));
  const QString line = QString::fromUtf8(env("FAKE_LINE"));
  const bool never = env("FAKE_MODE") == "never";
  QString djh;
  // Up to 300 rounds with 50 ms between them, about 15 seconds. A document read before its Djh
  // element has arrived leaves djh empty, so the next round reads it again.
  for (int i = 0; i < 300 && djh.isEmpty(); ++i) {
    for (const QFileInfo& f : QDir(exportDir).entryInfoList({QStringLiteral("*.XML")}, QDir::Files)) {
      QFile file(f.absoluteFilePath());
      if (!file.open(QIODevice::ReadOnly)) continue;
      QStringDecoder gbk("GBK");
      QXmlStreamReader xml(gbk.decode(file.readAll()));
      while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("Djh")) djh = xml.readElementText();
      }
    }
    if (djh.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // In "never" mode the document has been read by now, but no file appears, so the window runs
  // into its time-out.
  if (djh.isEmpty() || never) return 0;
  // Comes before the real result, so a window that took the first text file it found would fail.
  // The decoy must still be there afterwards.
  QFile decoy(QDir(backDir).filePath(QStringLiteral("readme.TXT")));
  if (decoy.open(QIODevice::WriteOnly)) decoy.write("not the result\r\n");
  decoy.close();
  // FAKE_DELAY_MS: a slow program answers after the window stopped waiting
  const int delay = env("FAKE_DELAY_MS").isEmpty() ? 400 : env("FAKE_DELAY_MS").toInt();
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  QStringEncoder gbk("GBK");
  const QByteArray bytes = gbk.encode(QString(line).replace(QStringLiteral("{Djh}"), djh) + QStringLiteral("\r\n"));
  QFile result(QDir(backDir).filePath(VatRules::回写文件名(djh)));
  if (!result.open(QIODevice::WriteOnly)) return 1;
  // The first half is flushed and stands alone for 60 ms, so the window can meet an incomplete
  // file and must not judge it as the final answer. Both parts use the same rounded-down index, so
  // no byte is lost or doubled.
  result.write(bytes.left(bytes.size() / 2));
  result.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  result.write(bytes.mid(bytes.size() / 2));
  result.close();
  return 0;
}

// Initialised before main, so the child never reaches the test runner. _Exit skips static
// destructors and exit handlers, since the process is only partly set up. Constants declared
// further down, such as kType, are not initialised yet, so fakeTaxDisk() must not use them.
const bool kFake = [] {
  if (qEnvironmentVariableIsSet("PACTORA_FAKE_TAXDISK")) std::_Exit(fakeTaxDisk());
  return false;
}();

// --- the tests -------------------------------------------------------------------------------

const QString kType = QStringLiteral("01 增值税普通发票");

// Folders are listed too, so a comparison also notices an unexpected one. A missing folder gives
// an empty list, so an empty result does not show that the folder exists.
QStringList files(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// One receipt with a single line whose figures agree: the price 94.339623 rounds to 94.34, and 6 %
// of that is 5.6604, rounded to 5.66, together 100.00. The ampersand in the buyer's name has to be
// escaped in the XML. handBack is left for window() to set.
Openers::BillPrintRequest request(const QString& tag = Openers::k前台收款) {
  auto d = std::make_shared<ReceiptDraft>();
  d->officeText = QStringLiteral("01 东区管理处");
  d->buyer = {QStringLiteral("翠湖&置业"), QStringLiteral("9144"), QString(), QString(), QString()};
  Openers::BillPrintRequest r;
  r.tag = tag;
  r.receipt = d;
  r.vatTypeCaption = QStringLiteral("发票类型：") + kType;
  r.vatItems.push_back({QStringLiteral("物业管理服务"), QStringLiteral("3月"), QStringLiteral("月"),
                        QStringLiteral("1"), QStringLiteral("94.339623"), QStringLiteral("94.34"),
                        QStringLiteral("0.06"), QStringLiteral("5.66"), QStringLiteral("304050202")});
  return r;
}

}  // namespace

class VatPrintTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;
  // Paths below home_, set by init(). Only the first two folders are created there, so a test that
  // puts files into the manual one must make it first, while an export creates it when needed.
  QString exportDir_, backDir_, backupDir_, manualDir_;
  // Null unless startFake() ran in this test.
  QProcess* fake_ = nullptr;
  // The last text handed back. answers_ counts the calls, which tells a second answer from a
  // single one.
  QString answer_;
  int answers_ = 0;

  // Works on a copy of the request and adds a handBack that records the answer. The window must be
  // shown, because isVisible() is false for the children of a hidden window. The callback keeps
  // this, so no window may outlive the test object.
  std::unique_ptr<FrmVatInvoicePrint> window(const Openers::BillPrintRequest& base = request()) {
    Openers::BillPrintRequest r = base;
    r.handBack = [this](const QString& a) {
      answer_ = a;
      ++answers_;
    };
    auto w = std::make_unique<FrmVatInvoicePrint>();
    w->prepare(r);
    w->show();
    return w;
  }

  // A manual export said successful, and the number typed and located.
  static void issuedByHand(FrmVatInvoicePrint* w, ScriptedPrompt& p, const QString& number) {
    w->Command5->click();
    // Success is reported before a number was typed, so the window asks for one. Only the Enter
    // key below locates the bill.
    p.expect(QStringLiteral("请输入票据编号"));
    w->Command6->click();
    w->Text1->setText(number);
    p.expect(QStringLiteral("请核对票据入库单编号"));
    QTest::keyClick(w->Text1, Qt::Key_Return);
  }

  // Call it before the export is clicked: the click blocks while the window waits, and the child
  // has to find the document and answer in that time. {Djh} in line is replaced by the number the
  // child reads.
  void startFake(const QString& line, const QByteArray& mode = "ok") {
    fake_ = new QProcess(this);
    // The child inherits this process's environment, so a FAKE_DELAY_MS set outside reaches it
    // too.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PACTORA_FAKE_TAXDISK", "1");
    e.insert("FAKE_EXPORT", exportDir_);
    e.insert("FAKE_BACK", backDir_);
    e.insert("FAKE_LINE", line);
    e.insert("FAKE_MODE", QString::fromLatin1(mode));
    fake_->setProcessEnvironment(e);
    fake_->start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(fake_->waitForStarted());
  }

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    home_ = new QTemporaryDir;
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    const QDir h(home_->path());
    exportDir_ = h.filePath("导出");
    backDir_ = h.filePath("回写");
    backupDir_ = h.filePath("备份");
    manualDir_ = h.filePath("手动");
    for (const QString& d : {exportDir_, backDir_}) QVERIFY(QDir().mkpath(d));
    QString error;
    // The file is named after the office text of the receipt without its code 01. A different name
    // would end each export in the missing directory file message.
    QVERIFY(VatRules::写接口配置(h.filePath("东区管理处.Cfg"), {exportDir_, backDir_, backupDir_, manualDir_}, &error));
    // With a kept type Combo1 is already set when the window opens, and no save question comes up.
    QVERIFY(VatRules::写单行文件(h.filePath("ZPDYPJLX.INI"), kType, &error));
    run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('01', '增值税普通发票', 0, 0)");
    // 编号字 101 followed by 起始编号 41, padded to eight digits, gives the document number 10100000041.
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name, 编号字, 起始编号) VALUES ('01', '0201', '东区管理处', "
        "101, 41)");
    // Locating 00012345 leaves exactly one lower bill, 00012344, and one above it.
    book("FP01", "01", "0201", {"00012344", "00012345", "00012346"});
    TestLogin::as("1002", "0201", "212");
    LoginContext().UserName = QStringLiteral("李娜");
    // A static that several tests shorten, so it has to be set back before each test.
    FrmVatInvoicePrint::waitMilliseconds = 15000;
    answer_.clear();
    answers_ = 0;
  }
  void cleanup() {
    // The hook may still refer to a local of the test that just ended, so it goes before anything
    // else.
    db::beforeStatementHook = {};
    if (fake_) {
      // The child may still be reading or writing below home_. It has to end before the folder is
      // deleted.
      fake_->waitForFinished(60000);
      delete fake_;
      fake_ = nullptr;
    }
    qunsetenv("PACTORA_HOME");
    // Deleting the QTemporaryDir also removes the folder and what is in it.
    delete home_;
    home_ = nullptr;
  }

  void automaticExportAgainstTheTaxDiskProgram_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("issued") << "{Djh}：成功：1，0，00012345："
                            << "issued";
    // A well-formed answer with nothing issued, unlike the next row, which cannot be read at all
    // and so leaves open whether an invoice exists.
    QTest::newRow("count 0") << "{Djh}：失败：0，0，："
                             << "none";
    QTest::newRow("garbled") << "{Djh} 乱码"
                             << "garbled";
  }
  // The three answers lead to three end states. "issued" locates the bill and can be finished,
  // "none" opens the two exports again, and "garbled" asks for the number by hand and keeps the
  // result file.
  void automaticExportAgainstTheTaxDiskProgram() {
    QFETCH(QString, line);
    QFETCH(QString, outcome);
    // Three things that are not part of this export lie in the folder: a plain text, a result of
    // another number and a subfolder. All must survive, and only the result is reported.
    TestFiles::putFile(QDir(backDir_).filePath("foreign.txt"), "keep");
    TestFiles::putFile(QDir(backDir_).filePath("999_开票结果.TXT"), "old");
    QVERIFY(QDir(backDir_).mkdir("子目录"));
    ScriptedPrompt p;
    auto w = window();
    QCOMPARE(w->Combo1->currentText(), kType);  // the kept type, nothing asked
    startFake(line);
    const QString djh = QStringLiteral("10100000041");
    const QString result = QDir(backDir_).filePath(djh + QStringLiteral("_开票结果.txt"));
    // a result of another number is never deleted: it may be an invoice nobody recorded
    p.expect(
        QStringLiteral("回写文件目录中有不属于本次开票的开票结果，其中的发票可能没有登记，请核对后再移走这些文件：\n") +
        QDir::toNativeSeparators(QDir(backDir_).filePath("999_开票结果.TXT")));
    if (outcome == "issued") p.expect(QStringLiteral("请核对票据入库单编号"));
    if (outcome == "none") p.expect(QStringLiteral("批量导出失败"));
    if (outcome == "garbled") p.expect(QStringLiteral("回写文件格式不正确：") + QDir::toNativeSeparators(result));
    QElapsedTimer t;
    t.start();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // The limit is 15 seconds, so less than 10 shows that the answer ended the wait and not the
    // time-out.
    QVERIFY(t.elapsed() < 10000);
    // the document as written, byte for byte; the number was taken at the export
    VatRules::Invoice inv;
    // The expected bytes come from the same builder the rules offer, so this checks that the
    // window passes the right values, not the format itself. Version 10.0 is what the window shows
    // when none was saved.
    inv.buyer = request().receipt->buyer;
    inv.userName = QStringLiteral("李娜");
    inv.goodsCodeVersion = QStringLiteral("10.0");
    const Openers::BillPrintRequest sent = request();
    const Openers::VatItemRow& v = sent.vatItems[0];
    inv.lines.push_back(
        {v.goodsName, v.model, v.unit, v.quantity, v.priceExclVat, v.amountExclVat, v.rate, v.tax, v.goodsCode});
    QCOMPARE(TestFiles::readFile(QDir(exportDir_).filePath(djh + ".XML")), VatRules::建立接口文件(inv, djh).bytes);
    QCOMPARE(w->Label1[3]->text(), QStringLiteral("自动导入，导入文件：") +
                                       QDir::toNativeSeparators(QDir(exportDir_).filePath(djh + ".XML")));
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
    // nothing is emptied; a result saying nothing was issued is ours to remove
    QStringList kept{"999_开票结果.TXT", "foreign.txt", "readme.TXT", "子目录"};
    // Put in front because the list is sorted by name, and 101... comes before 999.
    if (outcome != "none") kept.prepend(djh + "_开票结果.txt");
    QCOMPARE(files(backDir_), kept);
    if (outcome == "issued") {
      QVERIFY(!w->Command1->isEnabled() && !w->Command5->isEnabled() && !w->Command3->isEnabled());
      QCOMPARE(w->Text1->text(), QString("00012345"));
      QVERIFY(w->Picture1->isVisible());
      QCOMPARE(w->Combo2->itemText(0), QString("FP01"));  // its books listed
      // The one lower bill, 00012344.
      QCOMPARE(w->List1->count(), 1);
      w->Command2->click();
      const qint64 id = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00012345'").toLongLong();
      QCOMPARE(answer_, QString("FP01,00012345,%1").arg(id));
      QVERIFY(!w->isVisible());
      // The export already raised the numbering from 41 to 42, so finishing must not raise it
      // again.
      QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
      QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);  // the receipt window records it
      kept.removeFirst();                                                          // recorded: the result goes
      QCOMPARE(files(backDir_), kept);
    } else if (outcome == "none") {
      QVERIFY(w->Command1->isEnabled() && w->Command5->isEnabled() && !w->Command3->isEnabled());
      QVERIFY(!w->Picture1->isVisible());
    } else {
      // unreadable: an answer all the same, so every road is open and leaving asks
      QVERIFY(w->Picture1->isVisible());
      QCOMPARE(w->Label1[5]->text(), QStringLiteral("请手动定位票据编号"));
      QCOMPARE(w->Text1->text(), QString());
      QVERIFY(w->Command1->isEnabled() && w->Command5->isEnabled() && w->Command3->isEnabled());
      p.expect(QStringLiteral("发票已开具，尚未完成打印处理，是否仍要退出？"), Prompt::Answer::No);
      w->Command3->click();
      QVERIFY(w->isVisible());
    }
    VERIFY_PROMPTS(p);
    // Only a finished issue hands anything back, and it does so once.
    QCOMPARE(answers_, outcome == "issued" ? 1 : 0);
  }

  // Nothing kept: the receipt's type, shown in the caption, is the one exported at the first press,
  // and it is not kept for later.
  void receiptsTypeStandsWhenNoneIsKept() {
    const QString ini = QDir(home_->path()).filePath("ZPDYPJLX.INI");
    // init() kept a type, so the file has to go for the receipt's own type to count.
    QVERIFY(QFile::remove(ini));
    Openers::BillPrintRequest r = request();
    // A separate draft gets the type and replaces the one in the request, so the shared receipt is
    // not changed in place.
    auto d = std::make_shared<ReceiptDraft>(*r.receipt);
    d->billTypeText = kType;
    r.receipt = d;
    ScriptedPrompt p;
    auto w = window(r);
    QCOMPARE(w->Combo1->currentText(), kType);
    QCOMPARE(w->Combo2->itemText(0), QString("FP01"));  // its books listed
    w->Command5->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(files(manualDir_), QStringList{"10100000041.XML"});
    // The export used the type but must not have written it to the file.
    QVERIFY(!QFile::exists(ini));
  }

  void timeOutThenManualByHand() {
    FrmVatInvoicePrint::waitMilliseconds = 1200;
    QVERIFY(QDir().mkpath(manualDir_));
    // notes.XML is not named by digits like an export and must stay, while 123.xml is and is gone
    // after the manual export.
    TestFiles::putFile(QDir(manualDir_).filePath("notes.XML"), "keep");
    TestFiles::putFile(QDir(manualDir_).filePath("123.xml"), "old");
    ScriptedPrompt p;
    auto w = window();
    startFake("", "never");
    p.expect(QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\n\n是否要继续打印？"), Prompt::Answer::Yes);
    p.expect(QStringLiteral("是否要转成手动导出模式？"), Prompt::Answer::Yes);
    // while it waits, the window says for what and how long
    QString during;
    // Fires after 400 ms, while click() below has not returned. This works only because the window
    // keeps handling events as it waits.
    QTimer::singleShot(FrmVatInvoicePrint::waitMilliseconds / 3, w.get(), [&] {
      if (!w->LabelWait->isHidden()) during = w->LabelWait->text();
    });
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // 1200 ms is shown as 2 seconds, so the time is rounded up.
    QCOMPARE(during, QStringLiteral("正在等待税控盘开票软件回写开具结果，请稍候（最长约2秒）……"));
    QVERIFY(w->LabelWait->isHidden());
    // manual: the same number, its document moved to the manual folder, only our own old one gone
    QCOMPARE(files(manualDir_), (QStringList{"10100000041.XML", "notes.XML"}));
    // The document exists in one folder at a time, so the program cannot also import the one now
    // meant for manual use.
    QCOMPARE(files(exportDir_), QStringList());
    QCOMPARE(w->Label1[5]->text(), QStringLiteral("请定位票据"));
    QVERIFY(w->Command6->isVisible() && w->Command7->isVisible());
    QVERIFY(!w->Command2->isEnabled() && !w->Command1->isEnabled());
    p.expect(QStringLiteral("请输入票据编号"));
    w->Command6->click();
    QVERIFY(!w->Command2->isEnabled());  // not before the number is located
    w->Text1->setText("00012346");
    p.expect(QStringLiteral("请核对票据入库单编号"));
    QTest::keyClick(w->Text1, Qt::Key_Return);
    QVERIFY(w->Command2->isEnabled());
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QVERIFY(answer_.startsWith("FP01,00012346,"));
    // Changing to manual mode took no second number, or this would be 43.
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
  }

  // The export folder may be shared with other users: a link planted in the document's place is
  // not written through. The user is told, what it points to stays.
  void linkInTheDocumentsPlaceIsRefused() {
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("mine.txt");
    TestFiles::putFile(victim, "the user's own");
    const QString document = QDir(exportDir_).filePath("10100000041.XML");
    // The link sits exactly where the first export writes, so the number 41 from init() matters
    // here.
    QVERIFY(QFile::link(victim, document));
    ScriptedPrompt p;
    auto w = window();
    p.expect(QStringLiteral("无法写入导入文件：") + QDir::toNativeSeparators(document) +
             QStringLiteral(" 文件是一个链接，没有写入"));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(TestFiles::readFile(victim), QByteArray("the user's own"));
    QVERIFY(QFileInfo(document).isSymLink());
    // Hidden entries are included, so a temporary file left beside the link's target would show up
    // as well.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
  }

  // One document number for the window, however often it exports: after a time-out the same
  // document is written again, and a result for it is taken whenever it comes.
  void oneDocumentNumberAcrossRetries_data() {
    QTest::addColumn<bool>("manual");   // after the time-out: manual mode, else go on waiting
    QTest::addColumn<QString>("then");  // "retry": automatic again; "late": the result comes while idle;
                                        // "foreign": a result of another number comes
    QTest::newRow("a retry after a time-out") << false << "retry";
    QTest::newRow("a late result after a time-out") << false << "late";
    QTest::newRow("a late result in manual mode") << true << "late";
    QTest::newRow("manual failed, then automatic again") << true << "retry";
    QTest::newRow("a result of an earlier number is reported") << false << "foreign";
  }
  // No child process runs here: the test writes the result file itself, at the moment each case
  // needs. Every case starts with a time-out and then a choice between manual mode and going on.
  void oneDocumentNumberAcrossRetries() {
    QFETCH(bool, manual);
    QFETCH(QString, then);
    QVERIFY(QDir().mkpath(manualDir_));
    const QString djh = QStringLiteral("10100000041");
    const QString result = QDir(backDir_).filePath(djh + QStringLiteral("_开票结果.txt"));
    const QByteArray issued = gbk(djh + QStringLiteral("：成功：1，0，00012345：\r\n"));
    // Nobody answers the first export, so a short limit keeps the time-out quick.
    FrmVatInvoicePrint::waitMilliseconds = 600;
    ScriptedPrompt p;
    auto w = window();
    p.expectContaining(QStringLiteral("税控盘软件无反应"), Prompt::Answer::Yes);
    p.expect(QStringLiteral("是否要转成手动导出模式？"), manual ? Prompt::Answer::Yes : Prompt::Answer::No);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->documentNumber(), djh);
    // The document lies in the folder of the current mode and has left the other one.
    QCOMPARE(files(manual ? manualDir_ : exportDir_), QStringList{djh + ".XML"});
    QCOMPARE(files(manual ? exportDir_ : manualDir_), QStringList());

    if (then == "foreign") {
      const QString earlier = QDir(backDir_).filePath("10100000040_开票结果.txt");
      TestFiles::putFile(earlier, gbk(QStringLiteral("10100000040：成功：1，0，00012344：\r\n")));
      p.expectContaining(QStringLiteral("回写文件目录中有不属于本次开票的开票结果"));
      // Runs the event loop, so the window's own polling finds the file without a button being
      // pressed. problems() is empty once the expected box has come.
      QTRY_VERIFY_WITH_TIMEOUT(p.problems().isEmpty(), 20000);
      QVERIFY(p.boxes().back().text.endsWith(QDir::toNativeSeparators(earlier)));
      // Three more polls find the same file again. A repeated box would be unexpected and fail the
      // next check.
      QTest::qWait(3 * FrmVatInvoicePrint::pollMilliseconds);  // reported once
      VERIFY_PROMPTS(p);
      QVERIFY(QFile::exists(earlier));
      // The earlier result names bill 00012344, but it must be neither entered nor located for
      // this export.
      QVERIFY(w->Text1->text().isEmpty() && !w->locatedId());
      QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
      return;
    }
    if (then == "late") {
      p.expect(QStringLiteral("请核对票据入库单编号"));
      // The window is idle: no export is waiting, so only the polling can pick this up.
      TestFiles::putFile(result, issued);
      QTRY_VERIFY_WITH_TIMEOUT(w->Command2->isEnabled(), 20000);
      // The result settles a manual export too, so its success and failure buttons must go.
      QVERIFY(!w->Command6->isVisible() && !w->Command7->isVisible());
    } else {
      if (manual) {
        p.expect(QStringLiteral("是否继续尝试打印？"), Prompt::Answer::Yes);
        // Manual mode has to be given up as failed first, which opens the automatic export again.
        w->Command7->click();
      }
      p.expect(QStringLiteral("请核对票据入库单编号"));
      // the result comes while the second export waits
      FrmVatInvoicePrint::waitMilliseconds = 60000;
      // click() below blocks, so the file has to come from a timer that fires during the wait. The
      // limit of 60 seconds set above keeps a second time-out out of the way.
      QTimer::singleShot(300, [&] { TestFiles::putFile(result, issued); });
      w->Command1->click();
      // The second export uses the same file name, and coming from manual mode the document leaves
      // the manual folder again.
      QCOMPARE(files(exportDir_), QStringList{djh + ".XML"});
      QCOMPARE(files(manualDir_), QStringList());
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(w->documentNumber(), djh);
    QCOMPARE(w->Text1->text(), QString("00012345"));
    QVERIFY(!w->Command1->isEnabled() && !w->Command5->isEnabled());
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer_,
             QString("FP01,00012345,%1").arg(scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00012345'").toLongLong()));
    // Two exports and a finish, yet the numbering moved only from 41 to 42.
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
    // The result is deleted once the bill has been handed back, so a later window does not report
    // it as unrecorded.
    QVERIFY(!QFile::exists(result));
  }

  void timeOutAnswers_data() {
    QTest::addColumn<bool>("goOn");
    QTest::newRow("stop: the window closes") << false;
    QTest::newRow("go on without manual mode") << true;
  }
  // Answering No to the first box closes the window without handing anything back. Yes, then No to
  // manual mode, leaves it open with both exports and the exit usable.
  void timeOutAnswers() {
    QFETCH(bool, goOn);
    FrmVatInvoicePrint::waitMilliseconds = 600;
    ScriptedPrompt p;
    auto w = window();
    p.expectContaining(QStringLiteral("税控盘软件无反应"), goOn ? Prompt::Answer::Yes : Prompt::Answer::No);
    if (goOn) p.expect(QStringLiteral("是否要转成手动导出模式？"), Prompt::Answer::No);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->isVisible(), goOn);
    if (goOn) QVERIFY(w->Command1->isEnabled() && w->Command3->isEnabled() && w->Command5->isEnabled());
    QCOMPARE(answers_, 0);
  }

  void refusalsBeforeAnyFileIsTouched_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no bill type") << "type"
                                  << "请选择票据类型";
    QTest::newRow("no directory file") << "cfg"
                                       << "未找到“";
    QTest::newRow("directory file too short") << "short"
                                              << "接口配置文件“";
    QTest::newRow("no numbering rule") << "rule"
                                       << "未设置导出文件编号规则，请先设置规则。暂时无法导出文件";
    QTest::newRow("no office row") << "office"
                                   << "未找到管理处“01”的设置，暂时无法导出文件";
    QTest::newRow("no goods code") << "code"
                                   << "未设置物业管理服务项目的商品编号，暂时无法打印\n";
    QTest::newRow("a character GBK lacks") << "gbk"
                                           << "名称含有无法导出的字符：";
    QTest::newRow("numbering at the column's end") << "end"
                                                   << "起始编号已达到上限";
  }
  // Each case breaks one precondition and expects one box. Nothing may have been written or
  // counted up by then, so the user can correct the setting and press the button again.
  void refusalsBeforeAnyFileIsTouched() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    // A result of another number would normally be reported. Here only the fault's box is
    // expected, so the refusal has to come before that report.
    TestFiles::putFile(QDir(backDir_).filePath("1_开票结果.txt"), "old");
    Openers::BillPrintRequest r = request();
    const QString cfg = QDir(home_->path()).filePath("东区管理处.Cfg");
    if (fault == "cfg") QFile::remove(cfg);
    // One line, where the directory file holds four paths.
    if (fault == "short") TestFiles::putFile(cfg, "a\r\n");
    if (fault == "rule") run("UPDATE 设置管理处 SET 编号字 = NULL");
    if (fault == "office") run("DELETE FROM 设置管理处");
    if (fault == "code") r.vatItems[0].goodsCode.clear();
    if (fault == "gbk") {
      auto d = std::make_shared<ReceiptDraft>(*r.receipt);
      d->buyer[0] = QStringLiteral("翠湖😀");
      r.receipt = d;
    }
    // The largest signed 32-bit value: taking this number would need 2147483648 as the next one,
    // so the export is refused and the value stays.
    if (fault == "end") run("UPDATE 设置管理处 SET 起始编号 = 2147483647");
    ScriptedPrompt p;
    auto w = window(r);
    // Must follow window(r), which sets the kept type.
    if (fault == "type") w->Combo1->setCurrentIndex(-1);
    p.expectContaining(message);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(files(exportDir_), QStringList());
    QCOMPARE(files(backDir_), QStringList{"1_开票结果.txt"});
    // The "office" case deleted the row, so there is no numbering left to compare.
    if (fault != "office")
      QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toLongLong(), fault == "end" ? 2147483647 : 41);
    QVERIFY(w->Command1->isEnabled() && w->Command3->isEnabled());
  }

  // Directories typed relative lie in the program folder, whatever the working folder is.
  void relativeDirectoriesLieInTheProgramFolder() {
    QString error;
    // The process id keeps the names apart from those of another run, so the last check cannot
    // meet a folder left in the working folder.
    const QString relative = QStringLiteral("相对%1").arg(QCoreApplication::applicationPid());
    QVERIFY(VatRules::写接口配置(QDir(home_->path()).filePath("东区管理处.Cfg"),
                                 {relative + "导出", relative + "回写", QString(), relative + "手动"}, &error));
    ScriptedPrompt p;
    auto w = window();
    w->Command5->click();
    VERIFY_PROMPTS(p);
    // The path is joined to the home folder, and the manual folder is created on the way.
    QCOMPARE(w->documentPath(), QDir(home_->path()).filePath(relative + "手动/10100000041.XML"));
    QVERIFY(QFile::exists(w->documentPath()));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(relative + "手动")));
  }

  void exportFailedAskedAgain_data() {
    QTest::addColumn<bool>("again");
    QTest::newRow("try again") << true;
    QTest::newRow("give up") << false;
  }
  // Command7 reports the manual export as failed. Yes hides the result panel and opens the
  // automatic export again, No closes the window.
  void exportFailedAskedAgain() {
    QFETCH(bool, again);
    ScriptedPrompt p;
    auto w = window();
    w->Command5->click();
    QVERIFY(w->Picture1->isVisible());
    p.expect(QStringLiteral("是否继续尝试打印？"), again ? Prompt::Answer::Yes : Prompt::Answer::No);
    w->Command7->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->isVisible(), again);
    if (again) QVERIFY(!w->Picture1->isVisible() && w->Command1->isEnabled());
  }

  // Neither window is finished: the number is used up by the export itself, so the second gets 42
  // while the first is still open with 41.
  void twoClientsOfOneOfficeGetDifferentNumbers() {
    ScriptedPrompt p;
    auto a = window();
    auto b = window();
    a->Command5->click();
    b->Command5->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(a->documentNumber(), QString("10100000041"));
    QCOMPARE(b->documentNumber(), QString("10100000042"));
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 43);
  }

  void closingAfterAnIssueAsks() {
    ScriptedPrompt p;
    auto w = window();
    w->Command5->click();
    p.expect(QStringLiteral("请输入票据编号"));
    // Reporting success counts as an issued invoice even though no number is known yet, so from
    // here on closing asks first.
    w->Command6->click();
    p.expect(QStringLiteral("发票已开具，尚未完成打印处理，是否仍要退出？"), Prompt::Answer::No);
    w->close();
    QVERIFY(w->isVisible());
    // Esc closes the window and Enter answers the box: the window stays
    p.expectKey(QStringLiteral("发票已开具，尚未完成打印处理，是否仍要退出？"), ScriptedPrompt::Key::Enter);
    // The window stays after Enter, so the box's default answer must not be the one that leaves.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    p.expect(QStringLiteral("发票已开具，尚未完成打印处理，是否仍要退出？"), Prompt::Answer::Yes);
    w->close();
    VERIFY_PROMPTS(p);
    QVERIFY(!w->isVisible());
    QCOMPARE(answers_, 0);
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);  // a number used once stays used
  }

  void outsideModes_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("handedBack");
    QTest::addColumn<bool>("issueDate");
    // These three tags hand the bill back and also write today's issue date. With the receipt tag
    // that request() uses by default the window leaves the date alone, and with an unknown tag it
    // does neither.
    QTest::newRow("内换票处理") << "内换票处理" << true << true;
    QTest::newRow("票据调换") << "票据调换" << true << true;
    QTest::newRow("大业主收款") << "大业主收款" << true << true;
    QTest::newRow("other") << "其他" << false << false;
  }
  void outsideModes() {
    QFETCH(QString, tag);
    QFETCH(bool, handedBack);
    QFETCH(bool, issueDate);
    ScriptedPrompt p;
    auto w = window(request(tag));
    issuedByHand(w.get(), p, "00012345");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answers_, handedBack ? 1 : 0);
    // An empty column reads as an invalid date, which equals QDate().
    QCOMPARE(scalar("SELECT 开票日期 FROM 票据 WHERE 票据编号 = '00012345'").toDate(),
             issueDate ? QDate::currentDate() : QDate());
  }

  void keptBillTypeAndGoodsCodeVersion() {
    const QString ini = QDir(home_->path()).filePath("ZPDYPJLX.INI");
    const QString bbh = QDir(home_->path()).filePath("商品编码版本号.BBH");
    // Gives Combo1 a second entry, at index 1. The type has no books.
    run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('02', '增值税专用发票', 0, 0)");
    ScriptedPrompt p;
    auto w = window();
    QCOMPARE(w->Text2->text(), QString("10.0"));
    // another type: No keeps the file but still lists that type's books
    w->Combo1->setCurrentIndex(1);
    p.expectContaining(QStringLiteral("您选择了02 增值税专用发票这个票据类型"), Prompt::Answer::No);
    w->Combo1_Click();
    QCOMPARE(TestFiles::readFile(ini), gbk(QStringLiteral("01 增值税普通发票\r\n")));
    // Type 02 has no books, so an empty list shows that the choice took effect although the file
    // still names 01.
    QCOMPARE(w->Combo2->count(), 0);
    p.expectContaining(QStringLiteral("您选择了02 增值税专用发票这个票据类型"), Prompt::Answer::Yes);
    w->Combo1_Click();
    QCOMPARE(TestFiles::readFile(ini), gbk(QStringLiteral("02 增值税专用发票\r\n")));
    w->Combo1_Click();  // the kept one again: nothing asked
    // Blanks alone count as no version, so nothing is written.
    w->Text2->setText("  ");
    p.expect(QStringLiteral("请输入商品编码版本号"));
    w->Command8->click();
    QVERIFY(!QFile::exists(bbh));
    w->Text2->setText(" 33.0");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    // Written as typed, with the leading blank. It is dropped only when the file is read.
    QCOMPARE(TestFiles::readFile(bbh), QByteArray(" 33.0\r\n"));
    auto again = window();
    QCOMPARE(again->Text2->text(), QString("33.0"));  // read as a field: leading blanks skipped
    QCOMPARE(again->Combo1->currentText(), QString("02 增值税专用发票"));
    // the receipt window reads the kept type by the same rule
    TestFiles::putFile(ini, gbk(QStringLiteral("  02 增值税专用发票,旧的选择\r\n")));
    auto third = window();
    // Leading blanks are skipped and the field ends at the comma, so the text after it is not part
    // of the type.
    QCOMPARE(third->Combo1->currentText(), QString("02 增值税专用发票"));
    // The fallback text makes a missing value show up as a plain mismatch.
    QCOMPARE(ReceiptDb::上次增值税票据类型().value_or("<none>"), QString("02 增值税专用发票"));
    VERIFY_PROMPTS(p);
  }

  // The program folder may be open to everyone: links planted in the kept files' places are not
  // written through. The user is told, what they point to stays.
  void linksInTheKeptFilesPlacesAreRefused() {
    const QString ini = QDir(home_->path()).filePath("ZPDYPJLX.INI");
    const QString bbh = QDir(home_->path()).filePath("商品编码版本号.BBH");
    run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('02', '增值税专用发票', 0, 0)");
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("mine.txt");
    TestFiles::putFile(victim, "the user's own");
    // The file from init() has to go before a link can take its name. With no kept type, the
    // choice of 02 below also raises the save question.
    QVERIFY(QFile::remove(ini));
    QVERIFY(QFile::link(victim, ini));
    QVERIFY(QFile::link(victim, bbh));
    ScriptedPrompt p;
    auto w = window();
    w->Combo1->setCurrentIndex(w->Combo1->findText("02 增值税专用发票"));
    p.expectContaining(QStringLiteral("您选择了02 增值税专用发票这个票据类型"), Prompt::Answer::Yes);
    // Yes leads to a write, which fails at the link, so this box follows the question within the
    // same call.
    p.expect(QStringLiteral("无法保存文件：") + ini + QStringLiteral(" 文件是一个链接，没有写入"));
    w->Combo1_Click();
    w->Text2->setText("33.0");
    p.expect(QStringLiteral("无法保存文件：") + bbh + QStringLiteral(" 文件是一个链接，没有写入"));
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(TestFiles::readFile(victim), QByteArray("the user's own"));
    QVERIFY(QFileInfo(ini).isSymLink() && QFileInfo(bbh).isSymLink());
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
  }

  // After the tax-disk program issued the invoice, a failed finish says which bill is at stake.
  void failureAfterTheIssueNamesTheBill_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("bill voided meanwhile") << Openers::k前台收款 << "voided"
                                           << "所选票据已被其他用户使用或作废，请重新选择";
    // This tag writes the issue date itself, so its finish can collide with another client at that
    // very statement.
    QTest::newRow("bill issued by another window at the finish") << "票据调换"
                                                                 << "issued"
                                                                 << "所选票据已被其他用户使用或作废，请重新选择";
    QTest::newRow("the statement fails") << Openers::k前台收款 << "statement"
                                         << "错误号：";
  }
  // The invoice exists by the time the finish fails, so the box must name book and number as well
  // as the reason. The window stays open and hands nothing back.
  void failureAfterTheIssueNamesTheBill() {
    QFETCH(QString, tag);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    ScriptedPrompt p;
    auto w = window(request(tag));
    issuedByHand(w.get(), p, "00012345");
    VERIFY_PROMPTS(p);
    if (fault == "voided")
      run("UPDATE 票据 SET 作废日期 = ? WHERE 票据编号 = '00012345'",
          {db::dialect().dateTimeParam(QDateTime::currentDateTime())});
    // the other client acts inside the finish, once
    bool fired = false;
    // The other client's issue lands just before the window's own UPDATE, after any earlier test
    // of the bill, so the conflict must be noticed when writing.
    if (fault == "issued")
      db::beforeStatementHook = [&fired](const QString& sql) {
        if (fired || !sql.startsWith("UPDATE 票据 SET 开票日期")) return;
        // Set before the inner statement, which begins with the same words and could set off the
        // hook again without end.
        fired = true;
        TestDb::run("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '00012345'", {day(QDate::currentDate())});
      };
    if (fault == "statement")
      db::beforeStatementHook = [&fired](const QString& sql) {
        if (fired || !sql.startsWith("UPDATE 设置管理处")) return;
        fired = true;
        // The window's statement on this table follows at once and fails in the database, which
        // gives the box its error number.
        TestDb::run("DROP TABLE 设置管理处");
      };
    p.expectContaining(QStringLiteral("发票已开具，票据登记失败：FP01,00012345\n"));
    w->Command2->click();
    // Cleared before the checks, so their own work cannot trigger it and no reference to fired
    // remains.
    db::beforeStatementHook = {};
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().back().text.contains(error));
    QVERIFY(w->isVisible());
    QCOMPARE(answers_, 0);
  }
};

PACTORA_TEST(VatPrintTest)
#include "vat_print_test.moc"
