#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include "db/lock_wait.h"
#include "receipts/einvoice.h"
#include "receipts/receipt_window.h"
#include "support/close_in_wait.h"
#include "support/controls.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

using namespace ReceiptRules;

#include "einvoice_fixture.h"

using namespace EInvoiceFixture;

// The receipt window closed by code while the filing of its electronic invoice waits for another
// desk's lock on the instalment: the invoice is filed once, told once, and asked for once.
class EInvoiceCloseInWaitTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;

 private slots:
  void init() { gateway = startCase(); }
  void cleanup() {
    db::setLockWait(5000);
    TestWindows::closeAll();
    QVERIFY(endCase(gateway));
  }

  void closedWhileTheFilingWaits_data() {
    QTest::addColumn<QString>("by");
    for (const QString& by : CloseInWait::names()) QTest::newRow(qPrintable(by)) << by;
  }
  void closedWhileTheFilingWaits() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, by);
    const qint64 a = instalment("HT-2024-01", "106.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    QVERIFY(TestWindows::showMain());
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(hold.exec(QStringLiteral("SET client_min_messages = error")));
    QVERIFY(other.transaction());
    QVERIFY(hold.exec(QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 余额 WHERE ID = %1").arg(a)));
    db::setLockWait(8000);
    ScriptedPrompt p;
    p.expect("收款处理完成,电子发票已开具!");
    QString left;
    size_t sentInWait = 0;
    {
      CloseInWait close(CloseInWait::byName(by), w, [&] {
        sentInWait = gateway->requests.size();
        other.rollback();
      });
      control<QPushButton>(w, "Command1")->click();
      // what the press left on its window once the wait was over
      left = control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额);
      QVERIFY(close.askedInWait);
      QVERIFY2(close.finish(), "the window went inside the wait, or stayed after it");
      QCOMPARE(close.ends, by == "queued close" ? 0 : 1);
    }
    other.rollback();
    VERIFY_PROMPTS(p);
    // the gateway had issued the invoice before its filing waited
    QCOMPARE(sentInWait, size_t(1));
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QVERIFY(!EInvoice::hasUnfiledInvoice("HT-2024-01"));
    QCOMPARE(left, QString("0.00"));
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录 WHERE 合同收款计划ID = ?", {a})), QString("106.00"));
  }
};

PACTORA_TEST(EInvoiceCloseInWaitTest)
#include "einvoice_close_in_wait_test.moc"
