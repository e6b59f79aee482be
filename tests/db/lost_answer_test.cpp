#include <QElapsedTimer>
#include <QTest>
#include <memory>

#include "db/connection.h"
#include "db/lost_save.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

const QString kInsert = QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES (?, ?)");

int rowsNamed(const QString& number) {
  return TestDb::count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"), {number});
}

}  // namespace

// A save whose answer is lost on the way back: the commit looks for the key it wrote, and says
// stored, not stored, or unknown. On PostgreSQL a proxy loses the answer as a network does; on
// SQLite a hook after the commit plays it.
class LostAnswerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PgProxy> proxy_;
  db::ConnStringT direct_;
  bool sqliteLoses_ = false;

  // Conn through the proxy (PostgreSQL).
  void viaProxy() {
    const TestDb::PgServer pg = TestDb::pgServer();
    proxy_ = std::make_unique<PgProxy>(pg.host, pg.port);
    QVERIFY(proxy_->listening());
    direct_ = db::ConnString();
    db::ConnString().dataSource = proxy_->address();
    ScriptedPrompt p;
    db::ReopenConnection();
    VERIFY_PROMPTS(p);
    QVERIFY(db::Conn().isOpen());
  }

  // The next commit's answer goes missing, on either engine.
  void loseNextCommitAnswer() {
    if (TestDb::isPostgres()) {
      proxy_->dropNextCommitAnswer();
      return;
    }
    sqliteLoses_ = true;
    db::afterCommitHook = [this] { return std::exchange(sqliteLoses_, false); };
  }

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    if (TestDb::isPostgres()) viaProxy();
  }
  void cleanup() {
    db::afterCommitHook = {};
    db::setLostSessionWait(20000);
    if (proxy_) {
      db::ConnString() = direct_;
      db::ReopenConnection();
      proxy_.reset();
    }
  }

  // Stored: said once, and the save goes on as saved; nothing is stored twice.
  void storedSaveIsSaidStored_data() {
    QTest::addColumn<bool>("ofItsOwn");  // a write outside any transaction
    QTest::newRow("transaction") << false;
    QTest::newRow("write of its own") << true;
  }
  void storedSaveIsSaidStored() {
    QFETCH(bool, ofItsOwn);
    loseNextCommitAnswer();
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage(QStringLiteral("刚才的操作")));
    if (ofItsOwn) {
      db::DbError e;
      QVERIFY2(db::exec(kInsert, {QStringLiteral("S-1"), QStringLiteral("甲")}, &e), qPrintable(e.description));
    } else {
      db::Transaction t;
      QVERIFY(t.ok());
      QVERIFY(db::exec(kInsert, {QStringLiteral("S-1"), QStringLiteral("甲")}));
      QVERIFY2(t.commit(), qPrintable(t.error().description));
      QVERIFY(t.storedAfterLoss());
    }
    VERIFY_PROMPTS(p);
    if (proxy_) QCOMPARE(proxy_->fired(), 1);
    QCOMPARE(rowsNamed(QStringLiteral("S-1")), 1);
  }

  // The answer to a statement before the commit is lost: the transaction went with its session,
  // which is certain, so the save is to be made again.
  void writeLostBeforeTheCommitIsNotStored() {
    if (!proxy_) QSKIP("a lost statement needs a server");
    db::Transaction t;
    QVERIFY(t.ok());
    proxy_->dropNextStatementAnswer();
    QVERIFY(!db::exec(kInsert, {QStringLiteral("N-1"), QStringLiteral("甲")}));
    QVERIFY(!t.commit());
    QCOMPARE(t.error().kind, db::DbError::Kind::Reconnected);
    QVERIFY(!t.error().outcomeUnknown);
    QCOMPARE(rowsNamed(QStringLiteral("N-1")), 0);
  }

  // The old session still holds its transaction when the client has lost it: the lookup waits for
  // it to end. Looking at once would find no key and call a stored save not stored.
  void lookupWaitsForTheOldSession() {
    if (!proxy_) QSKIP("a session that outlives its client needs a server");
    db::Transaction t;
    QVERIFY(t.ok());
    QVERIFY(db::exec(kInsert, {QStringLiteral("W-1"), QStringLiteral("甲")}));
    proxy_->holdNextCommit(1500);
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage(QStringLiteral("刚才的操作")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(t.commit(), qPrintable(t.error().description));
    VERIFY_PROMPTS(p);
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(rowsNamed(QStringLiteral("W-1")), 1);
  }

  // An old session that outlives the wait leaves the outcome unknown, and the user is told what
  // to check; nothing is called not stored that may yet be stored.
  void oldSessionBeyondTheWaitIsUnknown() {
    if (!proxy_) QSKIP("a session that outlives its client needs a server");
    db::setLostSessionWait(300);
    db::Transaction t;
    QVERIFY(t.ok());
    QVERIFY(db::exec(kInsert, {QStringLiteral("U-1"), QStringLiteral("甲")}));
    proxy_->holdNextCommit(2500);
    {
      db::SaveLabel label(QStringLiteral("合同 U-1 "), QStringLiteral("请在合同列表中查找。"));
      QVERIFY(!t.commit());
    }
    QVERIFY(t.error().outcomeUnknown);
    QCOMPARE(t.error().description,
             db::unknownAfterLossMessage(QStringLiteral("合同 U-1 "), QStringLiteral("请在合同列表中查找。")));
    // the held commit arrives later: it was stored after all
    QTRY_COMPARE_WITH_TIMEOUT(rowsNamed(QStringLiteral("U-1")), 1, 15000);
  }
};

PACTORA_TEST(LostAnswerTest)
#include "lost_answer_test.moc"
