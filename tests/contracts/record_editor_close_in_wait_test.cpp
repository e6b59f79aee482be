/*
 * Checks what happens when a window is closed in the middle of its own blocked save. A second
 * connection locks the contract's row, the click on Command2 then waits for it, and CloseInWait
 * closes the window meanwhile and is given a callback that frees the row. The data rows come from
 * CloseInWait::names(), one for each way of closing.
 */
#include <QSqlQuery>
#include <QTest>

#include "contracts/contract_record.h"
#include "db/lock_wait.h"
#include "editor_helpers.h"
#include "support/close_in_wait.h"
#include "support/record_editor_fixture.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace EditorTest;

// The record editor closed by code while its 保存 waits for another desk holding the contract's
// row: the save stores once, and the editor goes only after it.
class RecordEditorCloseInWaitTest : public QObject {
  Q_OBJECT

  RecordEditorFixture::Case case_;

 private slots:
  void initTestCase() { RecordEditorFixture::registerEditor(); }
  void cleanupTestCase() { RecordEditorFixture::unregisterEditor(); }
  void init() {
    QVERIFY(case_.begin());
    TestDb::run(
        "INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES "
        "('T01', '采购合同', '付款合同', 1, 'CG')");
    Openers::ContractListRefresh = [] {};
    QVERIFY(TestWindows::showMain());
  }
  void cleanup() {
    // The test raises the lock wait to 8000 and may leave early on a failed check, so the value is
    // put back here and not at its end.
    db::setLockWait(5000);
    Openers::ContractListRefresh = {};
    case_.end();
  }

  void closedWhileItsSaveWaits_data() {
    QTest::addColumn<QString>("by");
    for (const QString& by : CloseInWait::names()) QTest::newRow(qPrintable(by)) << by;
  }
  void closedWhileItsSaveWaits() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QFETCH(QString, by);
    const qint64 id = TestDb::insertRow(QStringLiteral("合同信息"), {{"合同编号", "HT-A"},
                                                                     {"合同名称", "已存合同"},
                                                                     {"合同类型", "T01"},
                                                                     {"对应部门", "D01"},
                                                                     {"合同状态", "未提交"},
                                                                     {"合同金额", "100.00"},
                                                                     {"主要条款", "原条款"},
                                                                     {"合同起始日期", QDate(2024, 1, 1)},
                                                                     {"合同终止日期", QDate(2024, 12, 31)}});
    FrmContractInfo* w = RecordEditorFixture::open(QStringLiteral("修改"), "HT-A", id);
    QVERIFY(w);
    w->Text1_7->selectAll();
    typeText(w->Text1_7, "新条款");
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other);
    // Has the server end this session after 15 seconds idle in its transaction, so a test that
    // stops early does not hold the row for good.
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(other.transaction());
    // Setting the name to itself takes the row lock without changing a value, so the waiting save
    // finds the row as it was loaded.
    QVERIFY(hold.exec(QStringLiteral("UPDATE 合同信息 SET 合同名称 = 合同名称 WHERE 合同编号 = 'HT-A'")));
    db::setLockWait(8000);
    ScriptedPrompt p;
    {
      CloseInWait close(CloseInWait::byName(by), w, [&other] { other.rollback(); });
      w->Command2->click();
      QVERIFY(close.askedInWait);
      QVERIFY2(close.finish(), "the window went inside the wait, or stayed after it");
      // The queued close is expected to end the window no times by this count, the other ways
      // once.
      QCOMPARE(close.ends, by == "queued close" ? 0 : 1);
    }
    // The result is ignored, so it does not matter whether the callback has already ended the
    // transaction.
    other.rollback();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-A").text(ContractCol::主要条款), QStringLiteral("新条款"));
    QCOMPARE(TestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM 合同信息")).toInt(), 1);
  }
};

PACTORA_TEST(RecordEditorCloseInWaitTest)
#include "record_editor_close_in_wait_test.moc"
