// A VAT import document that is out, or an issued VAT invoice not booked, holds its instalments
// across windows and desks until it is registered, with the tax-disk stand-in of vat_print_test.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

#include "bills/register.h"
#include "bills/vat_files.h"
#include "bills/vat_print_window.h"
#include "contracts/contract_delete.h"
#include "core/vat_rules.h"
#include "receipts/outstanding.h"
#include "support/files.h"
#include "support/lock_race.h"
#include "support/scripted.h"
#include "support/test_registry.h"
#include "vat_receipt_fixture.h"

using namespace VatReceiptFixture;
using TestDb::money;

namespace {

using TestFiles::gbk;

const QString kDjh = QStringLiteral("10100000041");
const QString kTimeOut = QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\n\n是否要继续打印？");

QStringList files(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

int openDocs() { return count("SELECT COUNT(*) FROM 在途开票单据 WHERE 结束时间 IS NULL"); }

// The receipt of `plan` as the receipt window drafts it, for a VAT window opened on its own.
Openers::BillPrintRequest vatRequest(qint64 plan, const QString& amount) {
  auto d = std::make_shared<ReceiptDraft>();
  d->contractNo = "C1";
  d->officeText = "01 翠湖花园管理处";
  d->deptCode = "0201";
  d->billDate = d->receiptDate = QDate::currentDate();
  d->bookings = {{plan, Money::parse(amount).value()}};
  d->buyer = {QStringLiteral("翠湖置业"), QString(), QString(), QString(), QString()};
  Openers::BillPrintRequest r;
  r.tag = Openers::k前台收款;
  r.vatTypeCaption = QStringLiteral("发票类型：01 增值税普通发票");
  r.vatItems.push_back({QStringLiteral("物业管理服务"), QString(), QStringLiteral("月"), QStringLiteral("1"),
                        QStringLiteral("47.169811"), QStringLiteral("47.17"), QStringLiteral("0.06"),
                        QStringLiteral("2.83"), QStringLiteral("304050202")});
  r.receipt = d;
  return r;
}

// Document 10100000040 of the office for `plan`, recorded as out (ended as `end` says, if at
// all); issued as `invoice` when one is given.
Outstanding::Doc documentOut(qint64 plan, std::optional<Outstanding::End> end = std::nullopt,
                             const QString& invoice = QString()) {
  Outstanding::Doc d;
  d.kind = invoice.isEmpty() ? Outstanding::Kind::VatDocument : Outstanding::Kind::VatIssued;
  d.invoiceNumber = invoice;
  d.office = "01";
  d.documentNumber = "10100000040";
  d.prefix = 101;
  d.sequence = 40;
  d.vatType = "01";
  d.receipt = *vatRequest(plan, "100.00").receipt;
  db::DbError e;
  if (!Outstanding::insertRow(&d, &e)) qFatal("documentOut: %s", qPrintable(e.description));
  if (end && Outstanding::end(d.id, *end, &e) != Outstanding::Ended::Ended)
    qFatal("documentOut: %s", qPrintable(e.description));
  return d;
}

// The tax-disk program's result for `number`, written a while ago (settled): issued as `invoice`,
// or nothing issued when it is empty.
QString putResult(const QString& dir, const QString& number, const QString& invoice) {
  const QString result = QDir(dir).filePath(number + "_开票结果.txt");
  TestFiles::putFile(result, gbk(invoice.isEmpty() ? number + "：失败：0，0，：\r\n"
                                          : number + "：成功：1，0，" + invoice + "：\r\n"));
  QFile f(result);
  if (!f.open(QIODevice::ReadWrite) ||
      !f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime))
    qFatal("putResult: %s", qPrintable(result));
  return result;
}

// The numbers of the book that every road offers as blank.
QStringList freeNumbers(const QString& book) {
  const std::optional<std::vector<BlankBill>> bills = ReceiptDb::未用票据(book);
  QStringList out;
  for (const BlankBill& f : bills.value_or(std::vector<BlankBill>{})) out << f.number;
  return out;
}

int issuedBills() { return count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"); }

}  // namespace

class VatOutstandingTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;
  QString out_, back_, manual_;
  QProcess* fake_ = nullptr;

  void startTaxDisk(int delayMs, const QString& invoice) {
    fake_ = new QProcess(this);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PACTORA_FAKE_TAXDISK", "1");
    e.insert("FAKE_EXPORT", out_);
    e.insert("FAKE_BACK", back_);
    e.insert("FAKE_LINE", "{Djh}：成功：1，0，" + invoice + "：");
    e.insert("FAKE_DELAY_MS", QString::number(delayMs));
    fake_->setProcessEnvironment(e);
    fake_->start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(fake_->waitForStarted());
  }

  // 票据打印 with the VAT bill type: the VAT window runs `drive` while it is open.
  void printVat(FrmReceiptEntry* w, const std::function<void(FrmVatInvoicePrint*)>& drive) {
    bool drove = false;
    QTimer::singleShot(0, [&] {
      FrmVatInvoicePrint* v = FrmVatInvoicePrint::current();
      QVERIFY(v);
      drive(v);
      drove = true;
    });
    control<QPushButton>(w, "Command16")->click();
    QVERIFY(drove);
    QVERIFY(!FrmVatInvoicePrint::current());
  }

  // The VAT window (manual export) finishes on bill `number` of FP01; the receipt's booking then
  // fails, so the invoice stays out as issued.
  void issueButFailTheBooking(FrmReceiptEntry* w, const QString& number, ScriptedPrompt& p) {
    db::beforeStatementHook = [](const QString& sql) {
      if (!sql.startsWith("INSERT INTO 合同收款记录")) return;
      db::beforeStatementHook = {};
      TestDb::run("DROP TABLE 合同收款记录");
    };
    p.expect(QStringLiteral("请输入票据编号"));
    p.expect(QStringLiteral("请核对票据入库单编号"));
    p.expectContaining("FP01的" + number + "号票据已打印，收款记录未能保存");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("printed but its receipt was not recorded"));
    printManually(w, {}, number);
    VERIFY_PROMPTS(p);
  }

  // 票据打印 through the manual export, bill `number` located by hand; `meanwhile` runs while the
  // invoice is out, before 打印完成.
  void printManually(FrmReceiptEntry* w, const std::function<void()>& meanwhile = {},
                     const QString& number = QStringLiteral("00000002")) {
    printVat(w, [&](FrmVatInvoicePrint* v) {
      v->Command5->click();
      v->Command6->click();
      v->Text1->setText(number);
      QTest::keyClick(v->Text1, Qt::Key_Return);
      if (meanwhile) meanwhile();
      v->Command2->click();
    });
  }

  FrmReceiptEntry* receiptReady() {
    FrmReceiptEntry* w = openReceipt();
    choose(control<QComboBox>(w, "Combo1"), "现金");
    prepareReceipt(w);
    control<QCheckBox>(w, "Check6")->setChecked(false);
    choose(control<QComboBox>(w, "Combo2"), "01 增值税普通发票");
    return w;
  }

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
    for (const QString& d : {out_, back_}) QVERIFY(QDir().mkpath(d));
    QString error;
    QVERIFY(VatRules::写接口配置(h.filePath("翠湖花园管理处.Cfg"), {out_, back_, {}, manual_}, &error));
    QVERIFY(VatRules::写单行文件(h.filePath("ZPDYPJLX.INI"), "01 增值税普通发票", &error));
    fixture();
    FrmVatInvoicePrint::waitMilliseconds = 600;
    QFile::remove(Outstanding::privateFilePath());
  }
  void cleanup() {
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db::beforeStatementHook = {};
    if (fake_) {
      fake_->waitForFinished(20000);
      delete fake_;
      fake_ = nullptr;
    }
    qunsetenv("PACTORA_HOME");
    delete home_;
    home_ = nullptr;
  }

  // The tax-disk program answers after the window stopped waiting and the user closed it. The
  // document stays out: the paper road refuses it, and printing the same receipt again writes
  // the same document, whose late result is then taken; or the receipt window opened again, or
  // another desk's VAT window of the office, takes the result and the receipt window books it by
  // its own button. One document,
  // one invoice, registered once.
  void aLateResultIsRegisteredOnce_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("printed again") << "again";
    QTest::newRow("receipt window closed and reopened") << "reopen";
    QTest::newRow("another desk's window takes the result") << "desk";
  }
  void aLateResultIsRegisteredOnce() {
    QFETCH(QString, then);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 other = instalment("C1", QDate(2024, 2, 1), "50.00");
    const qint64 bill = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    ScriptedPrompt p;
    FrmReceiptEntry* w = receiptReady();
    startTaxDisk(2500, "00000002");
    p.expect(kTimeOut, Prompt::Answer::No);
    printVat(w, [](FrmVatInvoicePrint* v) { v->Command1->click(); });
    VERIFY_PROMPTS(p);
    // the print gave up: the window's activation kept the entry on the reloaded plan
    QVERIFY(w->isTicked(1));
    QCOMPARE(files(out_), QStringList{kDjh + ".XML"});
    QCOMPARE(column("SELECT 类型 || '/' || 管理处 || '/' || 单据号 || '/' || 收款计划 FROM 在途开票单据"),
             QStringList{QString("增值税导入单据/01/%1/%2=100.00").arg(kDjh).arg(plan)});
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("增值税导入单据" + kDjh));
    // another document for the instalment is refused
    control<QCheckBox>(w, "Check6")->setChecked(true);
    p.expectContaining("所选收款计划已有增值税导入单据" + kDjh + "（结果未回写）");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    control<QCheckBox>(w, "Check6")->setChecked(false);
    QVERIFY(fake_->waitForFinished(20000));
    QCOMPARE(files(back_), (QStringList{kDjh + "_开票结果.txt", "readme.TXT"}));

    if (then == "reopen") {
      control<QPushButton>(w, "Command4")->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // settled, so the reopened window takes the result as it opens, however busy the machine
      QTest::qWait(4 * FrmVatInvoicePrint::pollMilliseconds);
      w = receiptReady();
      QCOMPARE(control<QLabel>(w, "LabelPending")->text(),
               "已开具未登记的增值税发票FP01,00000002（导入单据" + kDjh + "）");
      p.expect("已开具的增值税发票（票据簿FP01，票据编号00000002）登记完成！");
      control<QPushButton>(w, "CommandPending")->click();
    } else if (then == "desk") {
      QTest::qWait(4 * FrmVatInvoicePrint::pollMilliseconds);  // the result has settled
      TestLogin::as("1011", "0201", "212", "翠湖花园项目部", "合同管理员");
      // another receipt's VAT window of the office: the result is the document's, not foreign
      {
        FrmVatInvoicePrint v;
        v.prepare(vatRequest(other, "50.00"));
        QCOMPARE(v.documentNumber(), QString());
      }
      VERIFY_PROMPTS(p);
      QCOMPARE(files(back_), QStringList{"readme.TXT"});
      QCOMPARE(column("SELECT 类型 || '/' || 发票代码 || '/' || 发票号码 FROM 在途开票单据"),
               QStringList{"已开增值税发票/FP01/00000002"});
      QCOMPARE(scalar("SELECT 票据ID FROM 在途开票单据").toLongLong(), bill);
      // the first desk, seen from a second connection, and its receipt window opened again
      const QString second = TestDb::openSecondConnection();
      {
        QSqlQuery q(QSqlDatabase::database(second));
        QVERIFY(q.exec("SELECT COUNT(*) FROM 在途开票单据 WHERE 结束时间 IS NULL") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
      }
      QSqlDatabase::removeDatabase(second);
      control<QPushButton>(w, "Command4")->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      w = receiptReady();
      QCOMPARE(control<QLabel>(w, "LabelPending")->text(),
               "已开具未登记的增值税发票FP01,00000002（导入单据" + kDjh + "）");
      QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
      p.expect("已开具的增值税发票（票据簿FP01，票据编号00000002）登记完成！");
      control<QPushButton>(w, "CommandPending")->click();
    } else {
      p.expect(QStringLiteral("请核对票据入库单编号"));
      printVat(w, [&](FrmVatInvoicePrint* v) {
        QCOMPARE(v->documentNumber(), kDjh);
        v->Command1->click();
        QCOMPARE(v->Text1->text(), QString("00000002"));
        v->Command2->click();
      });
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(files(out_), QStringList{kDjh + ".XML"});
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 42);
    QCOMPARE(column("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL"), QStringList{"00000002"});
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}),
             QStringList{"FP01/00000002"});
    QCOMPARE(money(scalar("SELECT 收款金额 FROM 合同收款记录")), QString("100.00"));
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
    QCOMPARE(openDocs(), 0);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("已登记"));
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    QCOMPARE(files(back_), QStringList{"readme.TXT"});
  }

  // The receipt's booking fails after the VAT window finished: the invoice is out as issued,
  // shown on opening, never offered for voiding, and booked by its own button exactly onto its
  // instalment and amount.
  void anIssuedInvoiceNotBookedIsBookedByItsButton_data() {
    QTest::addColumn<bool>("reopen");
    QTest::newRow("at once") << false;
    QTest::newRow("after the window was opened again") << true;
  }
  void anIssuedInvoiceNotBookedIsBookedByItsButton() {
    QFETCH(bool, reopen);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 other = instalment("C1", QDate(2024, 2, 1), "50.00");
    const qint64 bill = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    ScriptedPrompt p;
    FrmReceiptEntry* w = receiptReady();
    issueButFailTheBooking(w, "00000002", p);
    // the drop went with the booking's own transaction
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
    QCOMPARE(column("SELECT 类型 || '/' || 发票代码 || '/' || 发票号码 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{"已开增值税发票/FP01/00000002"});
    if (reopen) {
      control<QPushButton>(w, "Command4")->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      w = openReceipt();
    }
    QCOMPARE(control<QLabel>(w, "LabelPending")->text(),
             "已开具未登记的增值税发票FP01,00000002（导入单据" + kDjh + "）");
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
    QVERIFY(!control<QPushButton>(w, "CommandNotIssued")->isVisible());

    // the next VAT print does not list the bill as passed over
    {
      FrmVatInvoicePrint v;
      v.prepare(vatRequest(other, "50.00"));
      v.Text1->setText("00000003");
      p.expect(QStringLiteral("请核对票据入库单编号"));
      v.票据定位();
      VERIFY_PROMPTS(p);
      QStringList listed;
      for (int i = 0; i < v.List1->count(); ++i) listed << v.List1->item(i)->text();
      QCOMPARE(listed, QStringList{"00000001"});
    }
    p.expect("已开具的增值税发票（票据簿FP01，票据编号00000002）登记完成！");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT ID FROM 票据 WHERE 开票日期 IS NOT NULL").toLongLong(), bill);
    QCOMPARE(column("SELECT 项目 FROM 票据开票数据 WHERE 票据ID = ?", {bill}), QStringList{"物业管理费"});
    QCOMPARE(column("SELECT 合同收款计划ID || '/' || 入库单编号 || '/' || 票据编号 FROM 合同收款记录"),
             QStringList{QString("%1/FP01/00000002").arg(plan)});
    QCOMPARE(money(scalar("SELECT 收款金额 FROM 合同收款记录")), QString("100.00"));
    QCOMPARE(openDocs(), 0);
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
  }

  // An issued VAT invoice not booked holds its bill: the next receipt's no-print list leaves it
  // out and chooses the next one, and a list read before another desk issued the invoice on it
  // is refused at the booking, naming the invoice. Each invoice ends on its own bill.
  void aHeldBillIsNotGivenToTheNextReceipt_data() {
    QTest::addColumn<bool>("listedBefore");
    QTest::newRow("issued, then listed") << false;
    QTest::newRow("listed, then issued at another desk") << true;
  }
  void aHeldBillIsNotGivenToTheNextReceipt() {
    QFETCH(bool, listedBefore);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 other = instalment("C1", QDate(2024, 2, 1), "50.00");
    const qint64 bill = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000001'").toLongLong();
    const QString held = "已开具未登记的增值税发票FP01,00000001（导入单据" + kDjh + "）";
    ScriptedPrompt p;
    FrmReceiptEntry* w = nullptr;
    auto listOn = [&](FrmReceiptEntry* r) {
      control<QCheckBox>(r, "Check6")->setChecked(true);
      choose(control<QComboBox>(r, "Combo5"), "FP01 增值税普通发票");
    };
    auto listed = [&] {
      QStringList out;
      auto* c = control<QComboBox>(w, "Combo8");
      for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
      return out.join(',') + "/" + c->currentText();
    };
    if (!listedBefore) {
      // the VAT window finished on 00000001, the booking failed
      w = receiptReady();
      issueButFailTheBooking(w, "00000001", p);
      QCOMPARE(scalar("SELECT 票据ID FROM 在途开票单据 WHERE 结束时间 IS NULL").toLongLong(), bill);
      prepareReceipt(w, 2);
      listOn(w);
      QCOMPARE(listed(), QString("00000002,00000003/00000002"));
    } else {
      // the other desk's receipt of instalment 1, as drafted there
      w = openReceipt();
      choose(control<QComboBox>(w, "Combo1"), "现金");
      prepareReceipt(w, 1);
      Outstanding::Doc d;
      d.kind = Outstanding::Kind::VatIssued;
      d.office = "01";
      d.documentNumber = kDjh;
      d.invoiceCode = "FP01";
      d.invoiceNumber = "00000001";
      d.billId = bill;
      d.vatType = "01";
      d.receipt = w->draft();
      control<QPushButton>(w, "Command4")->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      w = openReceipt();
      choose(control<QComboBox>(w, "Combo1"), "现金");
      prepareReceipt(w, 2);
      listOn(w);
      QCOMPARE(listed(), QString("00000001,00000002,00000003/00000001"));
      db::DbError e;
      QVERIFY(Outstanding::insertRow(&d, &e));
      p.expect("00000001号票据已由" + held + "占用，请选择其他编号票据");
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
      QCOMPARE(listed(), QString("00000002,00000003/00000002"));
      w->在途开票刷新();
    }
    p.expect(QStringLiteral("收款记录处理完成！"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(control<QLabel>(w, "LabelPending")->text(), held);
    p.expect("已开具的增值税发票（票据簿FP01，票据编号00000001）登记完成！");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    // two receipts, two bills issued, one record, ended by its booking
    QCOMPARE(column("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL ORDER BY 票据编号"),
             (QStringList{"00000001", "00000002"}));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据"), 3);
    QCOMPARE(column("SELECT 合同收款计划ID || '/' || 入库单编号 || '/' || 票据编号 FROM 合同收款记录 ORDER BY "
                    "合同收款计划ID"),
             (QStringList{QString("%1/FP01/00000001").arg(plan), QString("%1/FP01/00000002").arg(other)}));
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("150.00"));
    QCOMPARE(column("SELECT 类型 || '/' || 结束方式 FROM 在途开票单据"), QStringList{"已开增值税发票/已登记"});
    QCOMPARE(openDocs(), 0);
  }

  // The plan changes while the VAT window is out (another desk, the plan editor, a deletion), so
  // the booking after 打印完成 is refused and the invoice stays out as issued. 登记已开发票 reads
  // the plan again: it books at once on the instalment as it stands when that still takes the
  // invoice; when it does not, it shows the invoice's amount and books it on the instalments the
  // user ticks, with the checks of a receipt, or ends the record outside the program when the
  // user says so; when nothing of the contract can take it, the user ends the record with the
  // reason. One document, one invoice, one end.
  void anIssuedInvoiceOnAChangedPlanHasAWayIntoTheBooks_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("wrong");       // ticks refused first: "row=amount,…"
    QTest::addColumn<QString>("refusal");     // … with this box
    QTest::addColumn<QString>("ticks");       // then booked on these; "end": the user ends it instead
    QTest::addColumn<QStringList>("booked");  // 合同收款记录: instalment/amount
    QTest::addColumn<QString>("reason");      // 结束原因 when it is ended outside the program
    QTest::newRow("amount raised: booked as it stands") << "raised"
                                                        << ""
                                                        << ""
                                                        << "" << QStringList{"plan/100.00"} << "";
    QTest::newRow("balance too small: booked on ticked instalments")
        << "lowered"
        << "1=100.00"
        << "收款日期为 2024/1/1 的收款计划的余额为80.00元，不足本次收款100.00元，请核对！"
        << "1=80.00,2=20.00" << QStringList{"plan/80.00", "other/20.00"} << "";
    QTest::newRow("balance too small, a negative tick refused: booked on ticked instalments")
        << "lowered"
        << "1=-10.00"
        << "收款日期为 2024/1/1 的收款计划的本次收款-10.00元不能为负数，请核对！"
        << "1=80.00,2=20.00" << QStringList{"plan/80.00", "other/20.00"} << "";
    QTest::newRow("balance too small: ended by the user instead")
        << "lowered"
        << ""
        << ""
        << "end" << QStringList{}
        << "收款日期为 2024/1/1 的收款计划的余额80.00元，不足该发票登记的100.00元，该发票转程序外处理";
    QTest::newRow("instalment deleted: booked on a ticked instalment")
        << "deleted"
        << "1=150.00"
        << "所勾选的本次收款合计150.00元，与该发票的金额100.00元不符，请核对！"
        << "1=100.00" << QStringList{"other/100.00"} << "";
    QTest::newRow("contract deleted: ended with the reason")
        << "contract"
        << ""
        << ""
        << "" << QStringList{} << "合同编号为 C1 的合同已被删除或已不是收款合同，该发票转程序外处理";
    QTest::newRow("too little open balance in all: ended with the reason")
        << "little"
        << ""
        << ""
        << "" << QStringList{}
        << "收款日期为 2024/1/1 的收款计划的余额10.00元，不足该发票登记的100.00元，合同的收款计划余额合计30.00元，"
           "不足该发票的金额100.00元，该发票转程序外处理";
  }
  void anIssuedInvoiceOnAChangedPlanHasAWayIntoTheBooks() {
    QFETCH(QString, change);
    QFETCH(QString, wrong);
    QFETCH(QString, refusal);
    QFETCH(QString, ticks);
    QFETCH(QStringList, booked);
    QFETCH(QString, reason);
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 second = instalment("C1", QDate(2024, 2, 1), "150.00");
    const qint64 contract = scalar("SELECT id FROM 合同信息 WHERE 合同编号 = 'C1'").toLongLong();
    ScriptedPrompt p;
    FrmReceiptEntry* w = receiptReady();
    p.expect(QStringLiteral("请输入票据编号"));
    p.expect(QStringLiteral("请核对票据入库单编号"));
    p.expectContaining(QStringLiteral("FP01的00000002号票据已打印，收款记录未能保存"));
    printManually(w, [&] {
      if (change == "raised") run("UPDATE 合同收款计划表 SET 收款金额 = 120, 余额 = 120 WHERE ID = ?", {plan});
      if (change == "lowered") run("UPDATE 合同收款计划表 SET 收款金额 = 80, 余额 = 80 WHERE ID = ?", {plan});
      if (change == "little") {
        run("UPDATE 合同收款计划表 SET 收款金额 = 10, 余额 = 10 WHERE ID = ?", {plan});
        run("UPDATE 合同收款计划表 SET 收款金额 = 20, 余额 = 20 WHERE ID = ?", {second});
      }
      if (change == "deleted") run("DELETE FROM 合同收款计划表 WHERE ID = ?", {plan});
      if (change == "contract") QCOMPARE(deleteUnsubmittedContract(contract, nullptr, "C1"), DeleteOutcome::Deleted);
    });
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 类型 || '/' || 发票代码 || '/' || 发票号码 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{"已开增值税发票/FP01/00000002"});
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
    const QString invoice = "已开具未登记的增值税发票FP01,00000002（导入单据" + kDjh + "）";
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    auto tickAll = [&](const QString& list) {
      for (const QString& t : list.split(',')) {
        const int row = t.section('=', 0, 0).toInt();
        clickCell(g, row, PlanCol::选择);
        auto* editor = control<QLineEdit>(w, "Text2");
        editor->selectAll();
        editor->del();
        typeText(editor, t.section('=', 1));
        QTest::keyClick(editor, Qt::Key_Return);
      }
    };
    if (ticks == "end") {
      // the box that offers the ticking offers the end as well
      p.expectContaining(invoice + "不能按原收款计划登记：", Prompt::Answer::No);
      p.expect("该在途开票记录已结束，" + invoice + "请在程序外处理。");
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
    } else if (!ticks.isEmpty()) {
      p.expectContaining(invoice + "不能按原收款计划登记：", Prompt::Answer::Yes);
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
      QVERIFY(p.boxes().back().text.contains("按[否]结束该在途开票记录"));
      QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("该发票金额为100.00元"));
      QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString("100.00"));
      // nothing ticked, then the wrong ticks: nothing is booked
      p.expect("请在收款计划中勾选登记该发票的期次，并填写本次收款金额！");
      control<QPushButton>(w, "CommandPending")->click();
      tickAll(wrong);
      p.expect(refusal);
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
      QCOMPARE(openDocs(), 1);
      for (const QString& t : wrong.split(',')) clickCell(g, t.section('=', 0, 0).toInt(), PlanCol::选择);
      QCOMPARE(w->勾选收款().size(), size_t(0));
      tickAll(ticks);
    }
    if (ticks != "end") {
      if (!reason.isEmpty()) {
        p.expectContaining(invoice + "无法登记：", Prompt::Answer::Yes);
        p.expect("该在途开票记录已结束，" + invoice + "请在程序外处理。");
      } else {
        p.expect("已开具的增值税发票（票据簿FP01，票据编号00000002）登记完成！");
      }
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
    }

    // one import document, one record ended once, one bill issued, the receipt booked as shown
    QCOMPARE(files(manual_).size(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 在途开票单据"), 1);
    QCOMPARE(openDocs(), 0);
    QCOMPARE(column("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL"), QStringList{"00000002"});
    QStringList records;
    for (const QString& r : column("SELECT 合同收款计划ID || '/' || 入库单编号 || '/' || 票据编号 || '/' || "
                                   "收款金额 FROM 合同收款记录 ORDER BY 合同收款计划ID")) {
      const QStringList parts = r.split('/');
      records << (parts[0].toLongLong() == plan ? "plan" : "other") + QString("/") + money(parts[3]);
      QCOMPARE(parts[1] + '/' + parts[2], QString("FP01/00000002"));
    }
    QCOMPARE(records, booked);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString(reason.isEmpty() ? "已登记" : "程序外处理"));
    QCOMPARE(scalar("SELECT 结束人 FROM 在途开票单据").toString(), QString("1002"));
    QVERIFY(!scalar("SELECT 结束时间 FROM 在途开票单据").isNull());
    QCOMPARE(scalar("SELECT COALESCE(结束原因, '') FROM 在途开票单据").toString(), reason);
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
  }

  // Two desks book the same issued invoice: the row ends once, the second booking is undone.
  void anIssuedInvoiceIsBookedByOneDeskOnly() {
    if (!TestDb::isPostgres()) QSKIP("SQLite serialises the two writers: the second books nothing it did not see open");
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    FrmReceiptEntry* w = receiptReady();
    Outstanding::Doc d;
    d.kind = Outstanding::Kind::VatIssued;
    d.office = "01";
    d.documentNumber = kDjh;
    d.invoiceCode = "FP01";
    d.invoiceNumber = "00000002";
    d.billId = scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000002'").toLongLong();
    d.vatType = "01";
    d.receipt = w->draft();
    db::DbError e;
    QVERIFY(Outstanding::insertRow(&d, &e));
    w->在途开票刷新();
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
    const QString other = TestDb::openSecondConnection();
    bool raced = false;
    db::beforeStatementHook = [&](const QString& sql) {
      if (raced || !sql.startsWith("UPDATE 在途开票单据 SET 结束方式")) return;
      raced = true;
      QSqlQuery q(QSqlDatabase::database(other));
      if (!q.exec("UPDATE 在途开票单据 SET 结束方式 = '已登记', 结束人 = '1011', 结束时间 = CURRENT_TIMESTAMP"))
        qFatal("second desk: %s", qPrintable(q.lastError().text()));
    };
    ScriptedPrompt p;
    p.expectContaining("票据簿FP01的00000002号票据已开具，收款记录未能保存：该在途开票记录已由其他用户处理");
    control<QPushButton>(w, "CommandPending")->click();
    db::beforeStatementHook = {};
    QSqlDatabase::removeDatabase(other);
    VERIFY_PROMPTS(p);
    QVERIFY(raced);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
    QCOMPARE(scalar("SELECT 结束人 FROM 在途开票单据").toString(), QString("1011"));
  }

  // A result read inside the VAT window opens again the record of a document declared not
  // issued: the export that follows in the same window is refused, naming it. One invoice, no
  // second document. (The receipt window, which reads the result first when it opens, then
  // refuses 票据打印 itself.)
  void aDocumentOpenedAgainInTheWindowIsNotExportedAgain() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    documentOut(plan, Outstanding::End::NotIssued);
    putResult(back_, "10100000040", "00000001");
    ScriptedPrompt p;
    p.expectContaining("该发票已保留为已开具未登记的发票，其收款计划重新锁定");
    p.expectContaining("所选收款计划已有已开具未登记的增值税发票FP01,00000001（导入单据10100000040）");
    {
      FrmVatInvoicePrint v;
      v.prepare(vatRequest(plan, "100.00"));
      v.Command1->click();
    }
    VERIFY_PROMPTS(p);
    p.expectContaining("所选收款计划已有已开具未登记的增值税发票FP01,00000001（导入单据10100000040）");
    FrmReceiptEntry* w = receiptReady();
    choose(control<QComboBox>(w, "Combo2"), kType);
    control<QPushButton>(w, "Command16")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!FrmVatInvoicePrint::current());
    QCOMPARE(files(out_), QStringList());
    QCOMPARE(count("SELECT COUNT(*) FROM 在途开票单据"), 1);
    QCOMPARE(column("SELECT 类型 || '/' || 发票号码 FROM 在途开票单据 WHERE 结束时间 IS NULL"),
             QStringList{"已开增值税发票/00000001"});
    QCOMPARE(issuedBills(), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款记录"), 0);
  }

  // Another desk declares the document not issued while this VAT window waits for the user: the
  // window's finish proves the issue, opens the record again and the receipt ends it by its
  // booking. One document, one invoice, one receipt, and the declaration kept with the record.
  void aDeclarationWhileTheWindowWaitsIsUndoneByTheFinish() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = receiptReady();
    p.expect(QStringLiteral("请输入票据编号"));
    p.expect(QStringLiteral("请核对票据入库单编号"));
    printManually(w, [] {
      const QString other = TestDb::openSecondConnection();
      {
        QSqlQuery q(QSqlDatabase::database(other));
        q.prepare("UPDATE 在途开票单据 SET 结束方式 = '未开具', 结束人 = '1011', 结束时间 = ? WHERE 结束时间 IS NULL");
        q.addBindValue(db::dialect().dateTimeParam(QDateTime::currentDateTime()));
        if (!q.exec() || q.numRowsAffected() != 1) qFatal("second desk: %s", qPrintable(q.lastError().text()));
      }
      QSqlDatabase::removeDatabase(other);
    });
    VERIFY_PROMPTS(p);
    QCOMPARE(files(manual_).size(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 在途开票单据"), 1);
    QCOMPARE(scalar("SELECT 结束方式 || '/' || 未开具确认人 FROM 在途开票单据").toString(), QString("已登记/1011"));
    QCOMPARE(column("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL"), QStringList{"00000002"});
    QCOMPARE(column("SELECT 合同收款计划ID || '/' || 入库单编号 || '/' || 票据编号 FROM 合同收款记录"),
             QStringList{QString("%1/FP01/00000002").arg(plan)});
  }

  // A late result after 确认未开具, while a second invoice was booked for the same receipt: the
  // contract has other open balance, but 登记已开发票 never books the money a second time. It
  // says that two documents stand for one receipt and offers the end outside the program.
  void aSecondInvoiceForOneReceiptIsEndedNotBookedAgain() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 other = instalment("C1", QDate(2024, 2, 1), "150.00");
    documentOut(plan, Outstanding::End::NotIssued);
    run("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '00000003'", {TestDb::day(QDate::currentDate())});
    TestDb::insertRow("合同收款记录", {{"合同收款计划ID", plan},
                                       {"收款日期", QDateTime::currentDateTime().addSecs(5)},
                                       {"收款金额", "100.00"},
                                       {"票据编号", "00000003"},
                                       {"入库单编号", "FP01"}});
    putResult(back_, "10100000040", "00000001");
    const QString two = "该收款计划在此期间已有票据簿FP01的00000003号票据，现在有两张票据对应同一笔收款";
    ScriptedPrompt p;
    p.expectContaining(two);
    {
      FrmVatInvoicePrint v;
      v.prepare(vatRequest(other, "50.00"));
    }
    VERIFY_PROMPTS(p);
    FrmReceiptEntry* w = openReceipt();
    const QString invoice = "已开具未登记的增值税发票FP01,00000001（导入单据10100000040），1002曾于";
    // answered no: nothing changes, the button stays
    p.expectContaining(invoice, Prompt::Answer::No);
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
    p.expectContaining(invoice, Prompt::Answer::Yes);
    p.expectContaining("该在途开票记录已结束，" + invoice);
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    const QString box = p.boxes()[1].text;
    QVERIFY2(box.contains(two) && box.contains("是否结束该在途开票记录") && !box.contains("勾选"), qPrintable(box));
    QCOMPARE(p.boxes()[2].buttons, Prompt::Buttons::YesNo);
    // the money received once is booked once; the invoice's bill is marked issued
    QCOMPARE(column("SELECT 票据编号 || '/' || 收款金额 FROM 合同收款记录").size(), 1);
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("100.00"));
    QCOMPARE(column("SELECT 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL ORDER BY 票据编号"),
             (QStringList{"00000001", "00000003"}));
    QCOMPARE(openDocs(), 0);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("程序外处理"));
    QVERIFY(scalar("SELECT 结束原因 FROM 在途开票单据").toString().contains("该收款已有票据簿FP01的00000003号票据"));
  }

  // A late result names a number that two books of the office hold blank, as each roll of VAT
  // invoices counts from 00000001. The record holds both bills while it is out; the booking and
  // the end outside ask which book the tax disk used, and the other bill stays blank.
  void aNumberBlankInTwoBooksIsNeverGuessed_data() {
    QTest::addColumn<bool>("endOutside");
    QTest::newRow("booked on the book named") << false;
    QTest::newRow("ended outside, the bill named marked issued") << true;
  }
  void aNumberBlankInTwoBooksIsNeverGuessed() {
    QFETCH(bool, endOutside);
    book("FP02", "01", "0201", {"00000001", "00000002", "00000003"});
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 other = instalment("C1", QDate(2024, 2, 1), "50.00");
    documentOut(plan);
    putResult(back_, "10100000040", "00000002");
    ScriptedPrompt p;
    {
      FrmVatInvoicePrint v;
      v.prepare(vatRequest(other, "50.00"));
      // held in both books: typed in the next VAT window, the record is named
      v.Text1->setText("00000002");
      p.expectContaining("00000002号票据已由已开具未登记的增值税发票00000002（票据簿FP01或FP02之一");
      v.票据定位();
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 类型 || '/' || 发票代码 || '/' || COALESCE(CAST(票据ID AS TEXT), '-') FROM 在途开票单据"),
             QStringList{"已开增值税发票/FP01,FP02/-"});
    for (const QString b : {"FP01", "FP02"}) QCOMPARE(freeNumbers(b), (QStringList{"00000001", "00000003"}));
    FrmReceiptEntry* w = openReceipt();
    if (endOutside) QCOMPARE(deleteUnsubmittedContract(scalar("SELECT id FROM 合同信息").toLongLong(), nullptr, "C1"),
                             DeleteOutcome::Deleted);
    const QString invoice = "已开具未登记的增值税发票00000002（票据簿FP01或FP02之一，导入单据10100000040）";
    if (endOutside) p.expectContaining(invoice + "无法登记：", Prompt::Answer::Yes);
    p.expect("00000002号票据在票据簿FP01、FP02中都未使用，请核对票据入库单编号：\n该发票是否为票据簿FP01的00000002号票据？",
             Prompt::Answer::No);
    p.expect("00000002号票据在票据簿FP01、FP02中都未使用，请核对票据入库单编号：\n该发票是否为票据簿FP02的00000002号票据？",
             Prompt::Answer::Yes);
    if (endOutside)
      p.expectContaining("该在途开票记录已结束，");
    else
      p.expect("已开具的增值税发票（票据簿FP02，票据编号00000002）登记完成！");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL"),
             QStringList{"FP02/00000002"});
    QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 FROM 合同收款记录"),
             endOutside ? QStringList() : QStringList{"FP02/00000002"});
    QCOMPARE(openDocs(), 0);
    QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString(endOutside ? "程序外处理" : "已登记"));
    // the other roll's bill is blank and free again
    QCOMPARE(freeNumbers("FP01"), (QStringList{"00000001", "00000002", "00000003"}));
  }

  // Two desks record a document for the same instalment at once: the second waits for the
  // first's record and is refused, naming it. One record, no second document.
  void twoDesksRecordOneInstalmentOnce() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    FrmReceiptEntry* w = receiptReady();
    LockRace race([plan](QSqlDatabase conn, LockRace& r) -> QString {
      db::Transaction t(conn);
      Outstanding::Doc d;
      d.kind = Outstanding::Kind::VatDocument;
      d.office = "01";
      d.documentNumber = "10100000050";
      d.receipt = *vatRequest(plan, "100.00").receipt;
      std::optional<Outstanding::Doc> held;
      db::DbError e;
      if (!t.ok() || !Outstanding::insertUnlessHeld(&d, &held, &e, conn)) return QStringLiteral("refused");
      r.holding(conn);
      return t.commit() ? d.documentNumber : QStringLiteral("not committed");
    });
    QVERIFY(race.start());
    QThread* main = QThread::currentThread();
    db::beforeStatementHook = [&race, main](const QString& sql) {
      if (QThread::currentThread() == main && sql.startsWith("INSERT INTO 在途开票单据")) race.takerTook();
    };
    race.takerBegins();
    ScriptedPrompt p;
    p.expectContaining("所选收款计划已有增值税导入单据10100000050（结果未回写）");
    printVat(w, [](FrmVatInvoicePrint* v) {
      v->Command5->click();
      // closed as its close box does: after a wrongful export 退出 is off
      v->close();
    });
    db::beforeStatementHook = {};
    QVERIFY(race.finish());
    VERIFY_PROMPTS(p);
    QVERIFY(!race.tookWhileHeld);
    QCOMPARE(race.holderNumber, QString("10100000050"));
    QCOMPARE(column("SELECT 单据号 FROM 在途开票单据"), QStringList{"10100000050"});
    QCOMPARE(files(manual_), QStringList());
  }

  // A result in the write-back folder, as a VAT window of the office sees it on opening: one of
  // a document out is taken, a copy the tax-disk program wrote again after it was registered
  // goes quietly, and what was never ours stays for the user.
  void resultsOfTheOfficesDocuments_data() {
    QTest::addColumn<QString>("state");    // the document's record
    QTest::addColumn<QString>("invoice");  // the number the result names
    QTest::addColumn<bool>("stays");
    QTest::addColumn<QString>("after");  // the record afterwards
    QTest::addColumn<QString>("told");   // part of the box the window shows, if any
    QTest::newRow("out: taken") << "out"
                                << "00000001" << false << "已开增值税发票/00000001/open"
                                << "";
    QTest::newRow("out, nothing issued: ended") << "out0"
                                                << "" << false << "增值税导入单据//未开具"
                                                << "";
    QTest::newRow("registered, written again") << "registered"
                                               << "00000001" << false << "已开增值税发票/00000001/已登记"
                                               << "";
    QTest::newRow("registered, another number") << "registered"
                                                << "00000003" << true << "已开增值税发票/00000001/已登记"
                                                << "";
    QTest::newRow("declared not issued: open again as issued") << "notIssued"
                                                               << "00000001" << false << "已开增值税发票/00000001/open"
                                                               << "但该单据已于";
    QTest::newRow("declared not issued, booked meanwhile: open again, two bills told")
        << "notIssuedBooked"
        << "00000001" << false << "已开增值税发票/00000001/open"
        << "该收款计划在此期间已有票据簿FP01的00000003号票据，现在有两张票据对应同一笔收款";
    QTest::newRow("declared not issued, nothing issued") << "notIssued0"
                                                         << "" << true << "增值税导入单据//未开具"
                                                         << "";
    QTest::newRow("no record") << "none"
                               << "00000001" << true << ""
                               << "";
  }
  void resultsOfTheOfficesDocuments() {
    QFETCH(QString, state);
    QFETCH(QString, invoice);
    QFETCH(bool, stays);
    QFETCH(QString, after);
    QFETCH(QString, told);
    const bool declared = state.startsWith("notIssued");
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    const qint64 other = instalment("C1", QDate(2024, 2, 1), "50.00");
    const QString number = QStringLiteral("10100000040");
    if (state == "registered")
      documentOut(plan, Outstanding::End::Registered, "00000001");
    else if (state != "none")
      documentOut(plan, declared ? std::optional(Outstanding::End::NotIssued) : std::nullopt);
    if (state == "notIssuedBooked")
      TestDb::insertRow("合同收款记录", {{"合同收款计划ID", plan},
                                         {"收款日期", QDateTime::currentDateTime().addSecs(5)},
                                         {"收款金额", "100.00"},
                                         {"票据编号", "00000003"},
                                         {"入库单编号", "FP01"}});
    const QString result = putResult(back_, number, invoice);
    ScriptedPrompt p;
    if (!told.isEmpty()) p.expectContaining(told);
    {
      FrmVatInvoicePrint v;
      v.prepare(vatRequest(other, "50.00"));
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(QFile::exists(result), stays);
    QCOMPARE(
        column("SELECT 类型 || '/' || COALESCE(发票号码, '') || '/' || COALESCE(结束方式, 'open') FROM 在途开票单据"),
        after.isEmpty() ? QStringList() : QStringList{after});
    if (declared && !invoice.isEmpty()) {
      // who declared it stays with the record, which holds the instalment again
      QCOMPARE(scalar("SELECT 未开具确认人 FROM 在途开票单据").toString(), LoginContext().UserCode);
      QVERIFY(!scalar("SELECT 未开具确认时间 FROM 在途开票单据").isNull());
      QVERIFY(Outstanding::holding(Outstanding::open(), {plan}));
    }
    if (state == "out" || (declared && !invoice.isEmpty())) {
      QCOMPARE(scalar("SELECT 票据ID FROM 在途开票单据").toLongLong(),
               scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000001'").toLongLong());
      QCOMPARE(scalar("SELECT 发票代码 FROM 在途开票单据").toString(), QString("FP01"));
    }
  }
};

PACTORA_TEST(VatOutstandingTest)
#include "outstanding_vat_test.moc"
