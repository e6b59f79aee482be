// The one gate a document passes on its way out: the database, not the window, says whether its
// instalments are free, and a desk ahead of its database sends nothing, keeping every answer
// that comes meanwhile until the database is upgraded.
#include "db/own_schema.h"
#include "einvoice_fixture.h"
#include "receipts/outstanding_parts.h"
#include "support/pg_proxy.h"
#include "support/test_registry.h"

using namespace EInvoiceFixture;

namespace {

QStringList checkAtLogin() {
  const QStringList missing = db::missingOwnObjects().value_or(QStringList{QStringLiteral("?")});
  db::rememberMissingOwnObjects(missing);
  return missing;
}

// The record's table as a release before this one made it: without the declaration's columns,
// and in the release before last without the reason's as well.
void dropColumns(const QStringList& columns) {
  for (const QString& c : columns) run("ALTER TABLE 在途开票单据 DROP COLUMN " + c);
}

bool upgrade() {
  db::UpgradeReport report;
  db::DbError e;
  if (!db::upgradeSchema(&report, &e)) return false;
  return checkAtLogin().isEmpty();
}

Outstanding::Doc request(qint64 plan, const QString& amount) {
  Outstanding::Doc d;
  d.kind = Outstanding::Kind::EInvoiceRequest;
  d.office = "01";
  d.receipt.contractNo = "HT-2024-01";
  d.receipt.officeText = "01 翠湖花园管理处";
  d.receipt.deptCode = "0201";
  d.receipt.bookings = {{plan, Money::parse(amount).value()}};
  return d;
}

void receiptOn(qint64 plan, const QString& amount, const QString& bill) {
  TestDb::insertRow("合同收款记录", {{"合同收款计划ID", plan},
                                     {"收款日期", QDateTime::currentDateTime()},
                                     {"收款金额", amount},
                                     {"票据编号", bill},
                                     {"入库单编号", "A1"}});
}

}  // namespace

class DocumentGateTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;

 private slots:
  void init() { gateway = startCase(); }
  void cleanup() {
    db::rememberMissingOwnObjects({});
    QVERIFY(endCase(gateway));
  }

  // Under the record's lock the database says whether a request may go out for the instalment:
  // its balance summed from the receipt records, the records out on it, what the desk keeps
  // about it, and whether the database has every table and column of the program's own.
  void theGateAsksTheDatabase_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("refused");  // part of the refusal; empty: it goes out
    QTest::newRow("balance takes it") << "free"
                                      << "";
    QTest::newRow("booked on another bill meanwhile")
        << "booked"
        << "收款日期为 2024/1/1 的收款计划的余额为0.00元，不足本次开票的106.00元";
    QTest::newRow("partly booked") << "partly"
                                   << "余额为56.00元，不足本次开票的106.00元";
    QTest::newRow("instalment deleted") << "deleted"
                                        << "的收款计划已被删除";
    QTest::newRow("another record open on it") << "open"
                                               << "所选收款计划已有";
    QTest::newRow("the desk keeps an entry not moved here") << "kept"
                                                            << "所选收款计划已有";
    QTest::newRow("a column of the program's own missing") << "column"
                                                           << "pactora-admin upgrade";
  }
  void theGateAsksTheDatabase() {
    QFETCH(QString, state);
    QFETCH(QString, refused);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    if (state == "booked") receiptOn(plan, "106.00", "B9");
    if (state == "partly") receiptOn(plan, "50.00", "B9");
    if (state == "deleted") run("DELETE FROM 合同收款计划表 WHERE ID = ?", {plan});
    if (state == "open") {
      Outstanding::Doc other = request(plan, "106.00");
      db::DbError e;
      QVERIFY(Outstanding::insertRow(&other, &e));
    }
    if (state == "kept") {
      // an entry of this database's identity sent through another connection: kept, not moved
      Outstanding::Doc other = request(plan, "106.00");
      const Outstanding::Identity here = Outstanding::identity();
      other.database = here.identity;
      other.place = here.place;
      other.connection = here.connection + "-elsewhere";
      other.at = QDateTime::currentDateTime().addSecs(-60);
      QString why;
      QVERIFY2(Outstanding::File::add(other, &why), qPrintable(why));
      QCOMPARE(Outstanding::open().kept.size(), size_t(1));
    }
    if (state == "column") db::rememberMissingOwnObjects({"在途开票单据.结束原因"});
    Outstanding::Doc d = request(plan, "106.00");
    QString why;
    std::optional<Outstanding::Doc> held;
    const bool added = Outstanding::add(&d, &why, nullptr, &held);
    QCOMPARE(added, refused.isEmpty());
    QVERIFY2(why.contains(refused), qPrintable(why));
    QCOMPARE(held.has_value(), state == "open" || state == "kept");
    QCOMPARE(count("在途开票单据"), (added ? 1 : 0) + (state == "open" ? 1 : 0));
    // nothing of a refused document is left on the desk either
    if (!added) QCOMPARE(Outstanding::open().docs.size(), size_t(state == "open" ? 1 : 0));
  }

  // The request's answer arrives after 确认未开具 on a database not yet upgraded (the desks
  // updated first). The answer is kept on the desk, the box says so and names the command, and
  // it holds the instalment on every road; nothing more leaves. After the upgrade the kept
  // invoice is taken and booked once: one request, one invoice.
  void aLateIssueOnADatabaseNotUpgradedIsKept_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("the declaration's columns missing") << QStringList{"未开具确认人", "未开具确认时间"};
    QTest::newRow("the release before last") << QStringList{"未开具确认人", "未开具确认时间", "结束原因"};
  }
  void aLateIssueOnADatabaseNotUpgradedIsKept() {
    QFETCH(QStringList, dropped);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    gateway->issueEach("A1", "B", 101);
    gateway->answer.held = true;
    ScriptedPrompt p;
    p.expectContaining("1秒内没有回复");
    p.expect(EInvoice::unknownMessage());
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    p.expectContaining("是否确认没有开出发票", Prompt::Answer::Yes);
    control<QPushButton>(w, "CommandNotIssued")->click();
    VERIFY_PROMPTS(p);
    dropColumns(dropped);
    QVERIFY(!checkAtLogin().isEmpty());

    const EInvoice::Invoice b101{"A1", "B101", "", ""};
    p.expectContaining(EInvoice::declaredKeptMessage(b101));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database not upgraded; kept on the desk"));
    gateway->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(p.problems().isEmpty(), 20000);
    const QString told = p.boxes().back().text;
    QVERIFY2(told.contains("pactora-admin upgrade") && told.contains("该发票已保留在本机") &&
                 !told.contains("其他用户") && !told.contains("未能保留") && !told.contains("保存失败"),
             qPrintable(told));
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains(issuedLabel("A1", "B101")));
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());

    // every road on the instalment: the e-invoice, a no-print receipt, a printed one
    const QString heldBy = EInvoice::pendingRefusal(b101);
    for (const QString road : {"einvoice", "no print", "print"}) {
      prepareReceipt(w);
      if (road != QLatin1String("einvoice")) {
        control<QRadioButton>(w, "Option2_1")->click();
        control<QCheckBox>(w, "Check6")->setChecked(road == QLatin1String("no print"));
      }
      p.expectContaining(heldBy);
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
      clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 1, PlanCol::选择);
      control<QRadioButton>(w, "Option2_0")->click();
    }
    // and the invoice's own booking waits for the upgrade
    p.expectContaining("已保留在本机。数据库尚未升级");
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().back().text.contains("pactora-admin upgrade"));
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));

    QVERIFY(upgrade());
    p.expect(EInvoice::pendingFiledMessage(b101));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(column("SELECT 票据编号 || '/' || 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}).size(), 1);
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("106.00"));
    QCOMPARE(column("SELECT 结束方式 FROM 在途开票单据"), QStringList{"已登记"});
    QVERIFY(Outstanding::open().docs.empty());
  }

  // The answer to the filing's commit is lost and the link refused: the invoice is kept on the
  // desk. Once the link is back the kept invoice is found filed and ended, while the window still
  // shows the instalment open and ticked: 收款确定 sends no second request, though the gateway
  // stand-in would issue a new number for it. The gate refuses it, and the window reads its plan.
  void aKeptInvoiceFoundFiledSendsNoSecondRequest() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    instalment("HT-2024-01", "106.00");
    gateway->issueEach("A1", "B", 101);
    UnknownCommit unknown{UnknownCommit::Way::Refused};
    QVERIFY(unknown.ready());
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    // the request's record is in; the filing's commit is the one whose answer is lost
    gateway->onRequest = [&] { unknown.armNextCommit(); };
    p.expectContaining(EInvoice::keptMessage());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("A1/B101 issued .* not filed"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    gateway->onRequest = {};
    QCOMPARE(unknown.fired(), 1);
    QCOMPARE(gateway->requests.size(), size_t(1));
    unknown.waitUntilKnowable();
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));

    // the instalment as the window still shows it, ticked: the database says its balance is gone,
    // and the window reads its plan again
    QVERIFY(w->isTicked(1));
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("106.00"));
    p.expect(EInvoice::notRecordedMessage(
        "收款日期为 2024/1/1 的收款计划的余额为0.00元，不足本次开票的106.00元，票据没有开出，请查看重新读取的计划。"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nothing sent"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("106.00"));
  }
  // The answer to the filing's commit does not come while the old session still holds it past
  // the wait: the filing is not made again at once, and the user is told the truth, that it is not
  // known yet and the invoice kept; once that session has committed, 登记已开发票 finds it filed.
  // Filed and booked once, one request, never a word of another user or of an invoice not kept.
  void aFilingHeldPastTheWaitIsKeptThenFoundFiled() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    const qint64 plan = instalment("HT-2024-01", "106.00");
    gateway->issueEach("A1", "B", 101);
    UnknownCommit unknown{UnknownCommit::Way::Held};
    QVERIFY(unknown.ready());
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    // the request's record is in; the filing's commit is the one held
    gateway->onRequest = [&] { unknown.armNextCommit(); };
    p.expectContaining("无法确认电子发票（发票代码：A1，发票号码：B101）是否已经保存");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    gateway->onRequest = {};
    QCOMPARE(unknown.fired(), 1);
    QVERIFY2(p.boxes().back().text.contains(EInvoice::keptMessage()), qPrintable(p.boxes().back().text));
    unknown.waitUntilKnowable();
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());

    p.expect(EInvoice::duplicateMessage({"A1", "B101", "", ""}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("A1/B101 is filed already"));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    for (const auto& box : p.boxes())
      QVERIFY2(!box.text.contains("其他用户") && !box.text.contains("未能保留") && !box.text.contains("保存失败"),
               qPrintable(box.text));
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(column("SELECT 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ?", {plan}).size(), 1);
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("106.00"));
    QCOMPARE(column("SELECT 结束方式 FROM 在途开票单据"), QStringList{"已登记"});
    QVERIFY(Outstanding::open().docs.empty());
  }
};

PACTORA_TEST(DocumentGateTest)
#include "document_gate_test.moc"
