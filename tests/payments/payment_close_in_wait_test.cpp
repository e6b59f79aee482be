/*
 * Locks an instalment's row from a second connection, presses the save button and has the window
 * closed in several ways during the wait. Once the lock is released, the save completes, and the
 * test checks the window's last texts and the stored rows.
 */
#include <QSqlQuery>
#include <QtTest>

#include "db/lock_wait.h"
#include "payment_entry_fixture.h"
#include "payments/register.h"
#include "support/close_in_wait.h"
#include "support/test_registry.h"
#include "support/windows.h"

using namespace PayFixture;

// The payment window closed by code while its 确定 waits for another desk's lock on the
// instalment: the form is stored once and the window shows it before it goes.
class PaymentCloseInWaitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerPaymentWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    db::setLockWait(5000);
    TestWindows::closeAll();
  }

  void closedWhileItsFormWaits_data() {
    QTest::addColumn<QString>("by");
    for (const QString& by : CloseInWait::names()) QTest::newRow(qPrintable(by)) << by;
  }
  void closedWhileItsFormWaits() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, by);
    QVERIFY(TestWindows::showMain());
    contract("G", "300.00");
    const qint64 a = instalment("G", QDate(2024, 4, 1), "100.00");
    instalment("G", QDate(2024, 8, 1), "200.00");
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    fillDetails(w);
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    // PostgreSQL ends a session that idles this many milliseconds in an open transaction, so the
    // lock goes even if the test never reaches its rollback.
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(other.transaction());
    // Setting 余额 to itself changes no data but locks the row until the transaction ends.
    QVERIFY(hold.exec(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = 余额 WHERE ID = %1").arg(a)));
    db::setLockWait(8000);
    ScriptedPrompt p;
    // Declared outside the block because the window may no longer exist once finish() has run.
    QString status, left;
    {
      CloseInWait close(CloseInWait::byName(by), w, [&other] { other.rollback(); });
      w->Command1->click();
      // what the press wrote on its window once the wait was over
      status = w->Label2->text();
      left = w->txtMoney->text();
      QVERIFY(close.askedInWait);
      QVERIFY2(close.finish(), "the window went inside the wait, or stayed after it");
      QCOMPARE(close.ends, by == "queued close" ? 0 : 1);
    }
    other.rollback();
    VERIFY_PROMPTS(p);
    QCOMPARE(status, QStringLiteral("报销单保存完成！"));
    QCOMPARE(left, QStringLiteral("500.00"));
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单表"), 1);
    // The 100.00 instalment is paid exactly once: 100.00 − 100.00 = 0.00.
    QCOMPARE(money(scalar("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?", {a})), QStringLiteral("0.00"));
  }
};

PACTORA_TEST(PaymentCloseInWaitTest)
#include "payment_close_in_wait_test.moc"
