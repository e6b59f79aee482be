// A database of the previous release, opened by this program before `pactora-admin upgrade`: the
// record of documents out lacks its later columns, or is not there at all. Its open rows hold
// every road; no document leaves until it is upgraded (the refusal names the command), and then
// this desk's documents go into it, where the other desks see them.
#include "db/own_schema.h"
#include "einvoice_fixture.h"
#include "support/test_registry.h"

using namespace EInvoiceFixture;

namespace {

// The login's check of the database, remembered for the session as at login.
QStringList checkAtLogin() {
  const QStringList missing = db::missingOwnObjects().value_or(QStringList{QStringLiteral("?")});
  db::rememberMissingOwnObjects(missing);
  return missing;
}

void choosePaper(FrmReceiptEntry* w) {
  control<QRadioButton>(w, "Option2_1")->click();
  control<QCheckBox>(w, "Check6")->setChecked(true);
}

}  // namespace

class PreviousReleaseTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;

 private slots:
  void init() { gateway = startCase(); }
  void cleanup() {
    db::rememberMissingOwnObjects({});
    QVERIFY(endCase(gateway));
  }

  void itsOpenRowsHoldAndNothingLeavesBeforeTheUpgrade() {
    const qint64 first = instalment("HT-2024-01", "106.00");
    instalment("HT-2024-01", "106.00");
    TestDb::previousReleaseOutstandingTable();
    const QStringList missing = checkAtLogin();
    // the login box calls the columns columns
    const QString told = db::missingOwnObjectsMessage(missing);
    QVERIFY2(told.startsWith("数据库缺少本程序的 3 个字段") && told.contains("在途开票单据.未开具确认人") &&
                 !told.contains("张表") && told.contains("pactora-admin upgrade"),
             qPrintable(told));
    // a desk of the previous release sent a request for the first instalment, its answer unknown
    Outstanding::Doc out;
    out.kind = Outstanding::Kind::EInvoiceRequest;
    out.office = "01";
    out.receipt.contractNo = "HT-2024-01";
    out.receipt.bookings = {{first, Money::parse(u"106.00").value()}};
    db::DbError e;
    QVERIFY(Outstanding::insertRow(&out, &e));

    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    QCOMPARE(control<QLabel>(w, "LabelPending")->text(), out.describe());
    // the paper road on that instalment is refused
    prepareReceipt(w);
    choosePaper(w);
    p.expectContaining("所选收款计划已有" + out.describe());
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));

    // this desk's e-invoice for the second instalment: not sent while the desk is ahead of its
    // database, whose record the other desks could not read whole
    FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
    clickCell(g, 1, PlanCol::选择);
    clickCell(g, 2, PlanCol::选择);
    QVERIFY(!w->isTicked(1) && w->isTicked(2));
    control<QRadioButton>(w, "Option2_0")->click();
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    p.expectContaining("电子发票请求无法记录，没有发送：数据库尚未升级");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nothing sent"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().back().text.contains("pactora-admin upgrade"));
    QCOMPARE(gateway->requests.size(), size_t(0));
    QCOMPARE(count("在途开票单据"), 1);
    // what needs the later columns is refused, naming the command
    for (Outstanding::Needs n : {Outstanding::Needs::ReopenColumns, Outstanding::Needs::ReasonColumn})
      QVERIFY(Outstanding::upgradeRefusal(n).contains("pactora-admin upgrade"));
    QVERIFY(Outstanding::upgradeRefusal(Outstanding::Needs::Table).isEmpty());

    // upgraded, the request goes out and into the table
    db::UpgradeReport report;
    db::DbError e2;
    QVERIFY(db::upgradeSchema(&report, &e2));
    QVERIFY(checkAtLogin().isEmpty());
    if (!w->isTicked(2)) clickCell(g, 2, PlanCol::选择);
    QVERIFY(!w->isTicked(1) && w->isTicked(2));
    p.expect("收款处理完成,电子发票已开具!");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(column("SELECT 类型 || '/' || COALESCE(结束方式, 'open') FROM 在途开票单据 ORDER BY ID"),
             (QStringList{"电子发票请求/open", "电子发票请求/已登记"}));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QVERIFY(!QFile::exists(Outstanding::privateFilePath()));
    const Outstanding::Listing listing = Outstanding::open();
    QVERIFY(listing.problem.isEmpty());
    QCOMPARE(listing.docs.size(), size_t(1));
    QCOMPARE(listing.docs[0].id, out.id);
  }

  // Without the table no other desk could see a document sent out: the request is not sent.
  void withoutTheRecordsTableNothingIsSentOut() {
    instalment("HT-2024-01", "106.00");
    TestDb::run("DROP TABLE 在途开票单据");
    QVERIFY(checkAtLogin().contains("在途开票单据"));
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    p.expectContaining("电子发票请求无法记录，没有发送：数据库缺少在途开票记录表");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nothing sent"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().front().text.contains("pactora-admin upgrade"));
    QCOMPARE(gateway->requests.size(), size_t(0));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(!QFile::exists(Outstanding::privateFilePath()));
  }
};

PACTORA_TEST(PreviousReleaseTest)
#include "previous_release_test.moc"
