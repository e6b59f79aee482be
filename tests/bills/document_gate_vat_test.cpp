// The tax-disk program's result where the user books it, on a database not yet upgraded as on
// one that is, and the bill books an issued number may be in, held and asked about exactly.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "bills/register.h"
#include "bills/vat_files.h"
#include "bills/vat_print_window.h"
#include "core/vat_rules.h"
#include "db/own_schema.h"
#include "receipts/outstanding.h"
#include "support/files.h"
#include "support/scripted.h"
#include "support/test_registry.h"
#include "vat_receipt_fixture.h"

using namespace VatReceiptFixture;
using TestDb::money;

namespace {

const QString kNumber = QStringLiteral("10100000040");

QStringList checkAtLogin() {
  const QStringList missing = db::missingOwnObjects().value_or(QStringList{QStringLiteral("?")});
  db::rememberMissingOwnObjects(missing);
  return missing;
}

ReceiptDraft receiptOf(qint64 plan, const QString& amount) {
  ReceiptDraft d;
  d.contractNo = "C1";
  d.officeText = "01 翠湖花园管理处";
  d.deptCode = "0201";
  d.billDate = d.receiptDate = QDate::currentDate();
  d.bookings = {{plan, Money::parse(amount).value()}};
  d.buyer = {QStringLiteral("翠湖置业"), QString(), QString(), QString(), QString()};
  return d;
}

Openers::BillPrintRequest vatRequest(qint64 plan, const QString& amount) {
  Openers::BillPrintRequest r;
  r.tag = Openers::k前台收款;
  r.vatTypeCaption = QStringLiteral("发票类型：01 增值税普通发票");
  r.vatItems.push_back({QStringLiteral("物业管理服务"), QString(), QStringLiteral("月"), QStringLiteral("1"),
                        QStringLiteral("94.339623"), QStringLiteral("94.34"), QStringLiteral("0.06"),
                        QStringLiteral("5.66"), QStringLiteral("304050202")});
  r.receipt = std::make_shared<ReceiptDraft>(receiptOf(plan, amount));
  return r;
}

// Document 10100000040 of the office for 100.00 of `plan`, as `kind`, ended as `end` if at all.
Outstanding::Doc documentOut(qint64 plan, Outstanding::Kind kind, std::optional<Outstanding::End> end = {},
                             const QString& code = {}, const QString& invoice = {}, std::optional<qint64> bill = {}) {
  Outstanding::Doc d;
  d.kind = kind;
  d.office = "01";
  d.documentNumber = kNumber;
  d.prefix = 101;
  d.sequence = 40;
  d.vatType = "01";
  d.invoiceCode = code;
  d.invoiceNumber = invoice;
  d.billId = bill;
  d.receipt = receiptOf(plan, "100.00");
  db::DbError e;
  if (!Outstanding::insertRow(&d, &e)) qFatal("documentOut: %s", qPrintable(e.description));
  if (end && Outstanding::end(d.id, *end, &e) != Outstanding::Ended::Ended)
    qFatal("documentOut: %s", qPrintable(e.description));
  return d;
}

QString putResult(const QString& dir, const QString& invoice) {
  const QString result = QDir(dir).filePath(kNumber + "_开票结果.txt");
  TestFiles::putFile(result, TestFiles::gbk(kNumber + "：成功：1，0，" + invoice + "：\r\n"));
  QFile f(result);
  if (!f.open(QIODevice::ReadWrite) ||
      !f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime))
    qFatal("putResult: %s", qPrintable(result));
  return result;
}

QStringList freeNumbers(const QString& book) {
  QStringList out;
  for (const BlankBill& f : ReceiptDb::未用票据(book).value_or(std::vector<BlankBill>{}))
    out << f.number;
  return out;
}

int openDocs() { return count("SELECT COUNT(*) FROM 在途开票单据 WHERE 结束时间 IS NULL"); }

void closeReceipt(FrmReceiptEntry* w) {
  control<QPushButton>(w, "Command4")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class VatDocumentGateTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;
  QString out_, back_, manual_;

 private slots:
  void initTestCase() { registerBillWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    home_ = new QTemporaryDir;
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    const QDir h(home_->path());
    out_ = h.filePath("out");
    back_ = h.filePath("back");
    manual_ = h.filePath("manual");
    for (const QString& d : {out_, back_, manual_}) QVERIFY(QDir().mkpath(d));
    QString error;
    QVERIFY(VatRules::写接口配置(h.filePath("翠湖花园管理处.Cfg"), {out_, back_, {}, manual_}, &error));
    QVERIFY(VatRules::写单行文件(h.filePath("ZPDYPJLX.INI"), "01 增值税普通发票", &error));
    fixture();
    QFile::remove(Outstanding::privateFilePath());
  }
  void cleanup() {
    db::rememberMissingOwnObjects({});
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(Outstanding::privateFilePath());
    qunsetenv("PACTORA_HOME");
    delete home_;
    home_ = nullptr;
  }

  // A result after 确认未开具, found by the receipt window on a database whose record lacks the
  // declaration's columns: it is kept, said once with the command to run, and holds the
  // instalment on every road, the VAT export in the same window included. After the upgrade the
  // receipt window takes it and books it once.
  void aLateResultOnADatabaseNotUpgradedHoldsEveryRoad_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("the declaration's columns missing") << QStringList{"未开具确认人", "未开具确认时间"};
    QTest::newRow("the release before last") << QStringList{"未开具确认人", "未开具确认时间", "结束原因"};
  }
  void aLateResultOnADatabaseNotUpgradedHoldsEveryRoad() {
    QFETCH(QStringList, dropped);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    documentOut(plan, Outstanding::Kind::VatDocument, Outstanding::End::NotIssued);
    for (const QString& c : dropped) run("ALTER TABLE 在途开票单据 DROP COLUMN " + c);
    QVERIFY(!checkAtLogin().isEmpty());
    const QString result = putResult(back_, "00000001");

    ScriptedPrompt p;
    p.expectContaining("税控盘软件的开票结果已收到：增值税导入单据" + kNumber + "已开具发票00000001");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not taken"));
    FrmReceiptEntry* w = openReceipt();
    VERIFY_PROMPTS(p);
    const QString told = p.boxes().back().text;
    QVERIFY2(told.contains("pactora-admin upgrade") && told.contains("该开票结果已保留在本机"), qPrintable(told));
    QVERIFY(QFile::exists(result));
    const QString issued = "已开具未登记的增值税发票FP01,00000001（导入单据" + kNumber + "）";
    QVERIFY2(control<QLabel>(w, "LabelPending")->text().contains(issued),
             qPrintable(control<QLabel>(w, "LabelPending")->text()));
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());

    // the paper roads
    choose(control<QComboBox>(w, "Combo1"), "现金");
    prepareReceipt(w);
    choose(control<QComboBox>(w, "Combo2"), kType);
    for (const bool print : {false, true}) {
      control<QCheckBox>(w, "Check6")->setChecked(!print);
      p.expectContaining("所选收款计划已有" + issued);
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
    }
    // the export of the same instalment, in a VAT window opened on its own
    {
      FrmVatInvoicePrint v;
      v.prepare(vatRequest(plan, "100.00"));
      p.expectContaining("pactora-admin upgrade");
      v.Command5->click();
      VERIFY_PROMPTS(p);
    }
    QCOMPARE(QDir(manual_).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(out_).entryList(QDir::Files), QStringList());
    p.expectContaining("已保留在本机。数据库尚未升级");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);

    db::UpgradeReport report;
    db::DbError e;
    QVERIFY(db::upgradeSchema(&report, &e));
    QVERIFY(checkAtLogin().isEmpty());
    closeReceipt(w);
    // the result file is taken now, the record open again as issued
    p.expectContaining("其收款计划重新锁定");
    w = openReceipt();
    VERIFY_PROMPTS(p);
    QVERIFY(!QFile::exists(result));
    p.expect("已开具的增值税发票（票据簿FP01，票据编号00000001）登记完成！");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 || '/' || 合同收款计划ID FROM 合同收款记录"),
             QStringList{QString("FP01/00000001/%1").arg(plan)});
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("100.00"));
    QCOMPARE(openDocs(), 0);
    QVERIFY(Outstanding::open().docs.empty());
  }

  // A result that has arrived for a document out is taken when the receipt window opens, and
  // its red line offers 登记已开发票 instead of 确认未开具.
  void theReceiptWindowTakesAResultThatHasArrived() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    documentOut(plan, Outstanding::Kind::VatDocument);
    const QString result = putResult(back_, "00000002");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    VERIFY_PROMPTS(p);
    QVERIFY(!QFile::exists(result));
    QCOMPARE(control<QLabel>(w, "LabelPending")->text(),
             "已开具未登记的增值税发票FP01,00000002（导入单据" + kNumber + "）");
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
    QVERIFY(!control<QPushButton>(w, "CommandNotIssued")->isVisible());
    p.expect("已开具的增值税发票（票据簿FP01，票据编号00000002）登记完成！");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录"), QStringList{"FP01/00000002"});
    QCOMPARE(openDocs(), 0);
  }

  // An issued number that two books may hold: whatever the books' codes hold, both books' bills
  // of the number are held and no other book's, and the booking asks which book it was, also
  // when only one of them still holds it blank.
  void candidateBooksAreExactCodes_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("other");   // a book that a pattern or a split list would take for one
    QTest::addColumn<bool>("firstUsed");  // the first book's bill issued meanwhile
    QTest::newRow("plain") << "FP01"
                           << "FP02"
                           << "fp01" << false;
    QTest::newRow("a comma") << "FP,01"
                             << "FP02"
                             << "01" << false;
    QTest::newRow("a backslash") << "FP\\01"
                                 << "FP02"
                                 << "FP\\\\01" << false;
    QTest::newRow("wildcards") << "F_%1"
                               << "FP02"
                               << "F_%" << false;
    QTest::newRow("the list's own escape") << "FP~c01"
                                           << "FP~01"
                                           << "FP,01" << false;
    QTest::newRow("only one left blank") << "FP01"
                                         << "FP02"
                                         << "FP03" << true;
    QTest::newRow("only one left blank, a comma") << "FP,01"
                                                  << "FP\\02"
                                                  << "FP" << true;
  }
  void candidateBooksAreExactCodes() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, other);
    QFETCH(bool, firstUsed);
    for (const QString& b : {first, second, other})
      if (b != QLatin1String("FP01")) book(b, "01", "0201", {"00000001", "00000002", "00000003"});
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    documentOut(plan, Outstanding::Kind::VatIssued, {}, Outstanding::candidatesText({first, second}), "00000002");
    QCOMPARE(Outstanding::open().docs.front().candidateBooks(), (QStringList{first, second}));
    for (const QString& b : {first, second}) QCOMPARE(freeNumbers(b), (QStringList{"00000001", "00000003"}));
    QCOMPARE(freeNumbers(other), (QStringList{"00000001", "00000002", "00000003"}));
    if (firstUsed)
      run("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = ? AND 票据编号 = '00000002'",
          {TestDb::day(QDate::currentDate()), first});

    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    if (firstUsed) {
      p.expect(QString("00000002号票据可能是票据簿%1、%2之一，其中只有票据簿%2的还未使用，请核对票据入库单编号：\n"
                       "该发票是否为票据簿%2的00000002号票据？")
                   .arg(first, second),
               Prompt::Answer::Yes);
    } else {
      // asked book by book, in the books' order on this engine
      const QStringList books = column(
          "SELECT 入库单编号 FROM 票据 WHERE 票据编号 = '00000002' AND 入库单编号 IN (?, ?) ORDER BY 入库单编号, ID",
          {first, second});
      QCOMPARE(books.size(), 2);
      const QString asked =
          "00000002号票据在票据簿%1中都未使用，请核对票据入库单编号：\n该发票是否为票据簿%2的00000002号票据？";
      for (const QString& b : books) {
        // both at once: a code's own '%' is not read as a place
        p.expect(asked.arg(books.join("、"), b), b == second ? Prompt::Answer::Yes : Prompt::Answer::No);
        if (b == second) break;
      }
    }
    p.expect(QString("已开具的增值税发票（票据簿%1，票据编号00000002）登记完成！").arg(second));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录"), QStringList{second + "/00000002"});
    QCOMPARE(freeNumbers(other), (QStringList{"00000001", "00000002", "00000003"}));
    if (!firstUsed) QCOMPARE(freeNumbers(first), (QStringList{"00000001", "00000002", "00000003"}));
    QCOMPARE(openDocs(), 0);
  }

  // Enter and Esc at the book questions take no bill: No where one book is left, Cancel where
  // several are; the invoice stays out, its bills blank.
  void theBookQuestionsTakeNoBillOnEnterOrEsc_data() {
    QTest::addColumn<bool>("firstUsed");
    QTest::addColumn<int>("key");
    for (const bool used : {true, false})
      for (const auto key : {ScriptedPrompt::Key::Enter, ScriptedPrompt::Key::Esc})
        QTest::addRow("%s, %s", used ? "one book left" : "two books left",
                      key == ScriptedPrompt::Key::Enter ? "Enter" : "Esc")
            << used << int(key);
  }
  void theBookQuestionsTakeNoBillOnEnterOrEsc() {
    QFETCH(bool, firstUsed);
    QFETCH(int, key);
    book("FP02", "01", "0201", {"00000001", "00000002", "00000003"});
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    documentOut(plan, Outstanding::Kind::VatIssued, {}, Outstanding::candidatesText({"FP01", "FP02"}), "00000002");
    if (firstUsed)
      run("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000002'",
          {TestDb::day(QDate::currentDate())});
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    p.expectKey(QStringLiteral("该发票是否为票据簿"), ScriptedPrompt::Key(key));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().defaultAnswer, firstUsed ? Prompt::Answer::No : Prompt::Answer::Cancel);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
    QCOMPARE(openDocs(), 1);
    QCOMPARE(freeNumbers("FP02"), (QStringList{"00000001", "00000003"}));
  }

  // On the record's table of the previous release an issued invoice still holds its bill.
  void aPreviousReleaseTableHoldsItsBill() {
    TestDb::previousReleaseOutstandingTable();
    QVERIFY(!checkAtLogin().isEmpty());
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 bill = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    documentOut(plan, Outstanding::Kind::VatIssued, {}, "FP01", "00000002", bill);
    QCOMPARE(freeNumbers("FP01"), (QStringList{"00000001", "00000003"}));
  }

  // A late result reopens a document declared not issued whose instalment took a second invoice
  // meanwhile and still has the balance for this one: it is not booked a second time; the
  // booking says two documents stand for one receipt and ends it outside the program.
  void aSecondInvoiceThatStillFitsIsEndedNotBooked() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "200.00");
    documentOut(plan, Outstanding::Kind::VatDocument, Outstanding::End::NotIssued);
    run("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '00000003'", {TestDb::day(QDate::currentDate())});
    TestDb::insertRow("合同收款记录", {{"合同收款计划ID", plan},
                                       {"收款日期", QDateTime::currentDateTime().addSecs(5)},
                                       {"收款金额", "100.00"},
                                       {"票据编号", "00000003"},
                                       {"入库单编号", "FP01"}});
    putResult(back_, "00000001");
    const QString two = "该收款计划在此期间已有票据簿FP01的00000003号票据，现在有两张票据对应同一笔收款";
    ScriptedPrompt p;
    p.expectContaining(two);
    FrmReceiptEntry* w = openReceipt();
    VERIFY_PROMPTS(p);
    const QString invoice = "已开具未登记的增值税发票FP01,00000001（导入单据" + kNumber + "），1002曾于";
    p.expectContaining(invoice, Prompt::Answer::Yes);
    p.expectContaining("该在途开票记录已结束，" + invoice);
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    const QString asked = p.boxes()[1].text;
    QVERIFY2(asked.contains("确认未开具不能登记：" + two) && asked.contains("是否结束该在途开票记录"),
             qPrintable(asked));
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("100.00"));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
    QCOMPARE(openDocs(), 0);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("程序外处理"));
  }
};

PACTORA_TEST(VatDocumentGateTest)
#include "document_gate_vat_test.moc"
