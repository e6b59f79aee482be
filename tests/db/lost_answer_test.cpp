#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "common/stored_after_loss.h"
#include "common/unknown_saves.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "platform/wait_cursor.h"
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

// How a save writes its row: in a transaction, or as a write of its own in three forms.
enum class WriteKind { InTransaction, OfItsOwn, Returning, AfterWith };
Q_DECLARE_METATYPE(WriteKind)

namespace {

void writeKinds() {
  QTest::addColumn<WriteKind>("write");
  QTest::newRow("transaction") << WriteKind::InTransaction;
  QTest::newRow("write of its own") << WriteKind::OfItsOwn;
  QTest::newRow("insert of its own returning its id") << WriteKind::Returning;
  QTest::newRow("insert of its own after WITH") << WriteKind::AfterWith;
}

// Saves contract `number`; false with the error when it says not saved. A RETURNING insert hands
// its id to `id`; a transaction says in `afterLoss` whether its commit was found after a lost answer.
bool save(WriteKind write, const QString& number, db::DbError* e, qint64* id = nullptr, bool* afterLoss = nullptr) {
  const QVariantList values{number, QStringLiteral("甲")};
  switch (write) {
    case WriteKind::InTransaction: {
      db::Transaction t;
      if (!t.ok()) {
        *e = t.error();
        return false;
      }
      if (!db::exec(kInsert, values, e)) return false;
      if (const db::CommitOutcome committed = t.commit()) {
        if (afterLoss) *afterLoss = committed.afterLoss;
        return true;
      }
      *e = t.error();
      return false;
    }
    case WriteKind::OfItsOwn:
      return db::exec(kInsert, values, e);
    case WriteKind::Returning: {
      const qint64 got =
          db::insertReturningId(QStringLiteral("合同信息"), {QStringLiteral("合同编号"), QStringLiteral("合同名称")},
                                values, QStringLiteral("id"), e);
      if (id) *id = got;
      return got > 0;
    }
    case WriteKind::AfterWith:
      return db::exec(QStringLiteral("WITH one AS (SELECT 1 AS n) INSERT INTO 合同信息 (合同编号, 合同名称) "
                                     "SELECT ?, ? FROM one"),
                      values, e);
  }
  return false;
}

// A window that counts its paints.
class Painted : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), Qt::white);
  }
};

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
    db::lostCommitHook = {};
    db::beforeStatementHook = {};
    db::setLostSessionWait(20000);
    if (proxy_) {
      db::ConnString() = direct_;
      db::ReopenConnection();
      proxy_.reset();
    }
  }

  // Stored: the save goes on as saved (a RETURNING insert with its id), and a transaction's commit
  // hands back that it was found after the loss, for its window to tell; the commit opens no box.
  // Nothing is stored twice.
  void storedSaveIsSaidStored_data() { writeKinds(); }
  void storedSaveIsSaidStored() {
    QFETCH(WriteKind, write);
    loseNextCommitAnswer();
    ScriptedPrompt p;
    db::DbError e;
    qint64 id = -1;
    bool afterLoss = false;
    QVERIFY2(save(write, QStringLiteral("S-1"), &e, &id, &afterLoss), qPrintable(e.description));
    VERIFY_PROMPTS(p);
    if (write == WriteKind::InTransaction) QVERIFY(afterLoss);
    if (proxy_) QCOMPARE(proxy_->fired(), 1);
    QCOMPARE(rowsNamed(QStringLiteral("S-1")), 1);
    if (write == WriteKind::Returning)
      QCOMPARE(id, TestDb::scalar(QStringLiteral("SELECT id FROM 合同信息 WHERE 合同编号 = 'S-1'")).toLongLong());
  }

  // The COMMIT is sent and lost on its way, its answer with it: once the old session has ended
  // and the key is not there, the save is certainly not stored, and saving again stores it once.
  void droppedCommitIsNotStored_data() { writeKinds(); }
  void droppedCommitIsNotStored() {
    QFETCH(WriteKind, write);
    bool drop = true;
    if (proxy_)
      proxy_->dropNextCommit();
    else
      db::lostCommitHook = [&drop] { return std::exchange(drop, false); };
    ScriptedPrompt p;
    db::DbError e;
    QVERIFY(!save(write, QStringLiteral("D-1"), &e));
    db::lostCommitHook = {};
    VERIFY_PROMPTS(p);
    if (proxy_) QCOMPARE(proxy_->fired(), 1);
    QCOMPARE(e.kind, db::DbError::Kind::Reconnected);
    QVERIFY(!e.outcomeUnknown);
    QCOMPARE(e.description, db::reconnectedMessage());
    QCOMPARE(rowsNamed(QStringLiteral("D-1")), 0);
    QVERIFY2(save(write, QStringLiteral("D-1"), &e), qPrintable(e.description));
    QCOMPARE(rowsNamed(QStringLiteral("D-1")), 1);
  }

  // The answer to a statement before the commit is lost: the transaction went with its session,
  // which is certain, so the save is to be made again. A RETURNING insert outside a transaction
  // has a transaction of its own too: it is not left stored behind a "save again".
  void writeLostBeforeTheCommitIsNotStored_data() {
    QTest::addColumn<WriteKind>("write");
    QTest::newRow("transaction") << WriteKind::InTransaction;
    QTest::newRow("insert of its own returning its id") << WriteKind::Returning;
  }
  void writeLostBeforeTheCommitIsNotStored() {
    QFETCH(WriteKind, write);
    if (!proxy_) QSKIP("a lost statement needs a server");
    db::beforeStatementHook = [this](const QString& sql) {
      if (sql.startsWith(QStringLiteral("INSERT INTO 合同信息"))) proxy_->dropNextStatementAnswer();
    };
    db::DbError e;
    const bool saved = save(write, QStringLiteral("N-1"), &e);
    db::beforeStatementHook = {};
    QCOMPARE(proxy_->fired(), 1);
    QVERIFY(!saved);
    QCOMPARE(e.kind, db::DbError::Kind::Reconnected);
    QVERIFY(!e.outcomeUnknown);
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
    QElapsedTimer clock;
    clock.start();
    const db::CommitOutcome committed = t.commit();
    QVERIFY2(committed, qPrintable(t.error().description));
    QVERIFY(committed.afterLoss);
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
    const QString what = QStringLiteral("合同 U-1 "), check = QStringLiteral("请在合同列表中查找。");
    db::CommitOutcome outcome;
    {
      db::SaveLabel label(what, check);
      outcome = t.commit();
    }
    QCOMPARE(outcome.outcome, db::SaveOutcome::Unknown);
    QVERIFY(outcome.afterLoss);
    QVERIFY(!outcome.save.key.isEmpty());
    QVERIFY(t.error().outcomeUnknown);
    QCOMPARE(t.error().unknownSave.key, outcome.save.key);
    QCOMPARE(t.error().description, db::unknownAfterLossMessage(what, check));
    // another save commits before the window keeps this one: the key stays with its save
    db::DbError e;
    QVERIFY(save(WriteKind::InTransaction, QStringLiteral("U-2"), &e));
    UnknownSaves::Pending kept(UnknownSaves::Road::Milestone);
    kept.on(QStringLiteral("U-1"));
    QVERIFY(kept.keep(t.error(), what, check));
    // the held commit arrives later: it was stored after all, and the next press finds it
    QTRY_COMPARE_WITH_TIMEOUT(rowsNamed(QStringLiteral("U-1")), 1, 15000);
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage(what));
    QVERIFY(kept.mayWrite({}));
    VERIFY_PROMPTS(p);
    QVERIFY(!kept.pending());
  }

  // While the lookup waits for the old session, the window lives: a timer ticks, the window
  // paints, the hourglass is up, and the busy box takes the input: Esc does not close it, and a
  // second click on the button does nothing. Once it has closed, a click reaches the button.
  void waitKeepsTheWindowAlive() {
    if (!proxy_) QSKIP("a session that outlives its client needs a server");
    Painted window;
    auto* button = new QPushButton(QStringLiteral("保存"), &window);
    button->setGeometry(10, 10, 100, 30);
    window.resize(240, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto click = [&] {
      QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    };
    int presses = 0;
    bool saved = false;
    QObject::connect(button, &QPushButton::clicked, button, [&] {
      if (++presses > 1) return;
      db::Transaction t;
      if (!t.ok() || !db::exec(kInsert, {QStringLiteral("B-1"), QStringLiteral("甲")})) return;
      proxy_->holdNextCommit(1500);
      // as a window does: the outcome told once the commit has returned
      const db::CommitOutcome committed = t.commit();
      saved = bool(committed);
      StoredAfterLoss::tell(saved && committed.afterLoss);
    });
    int ticks = 0, waitCursorTicks = 0, paintsAtFirstTick = -1;
    bool clicked = false;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      ++ticks;
      const QCursor* cursor = QGuiApplication::overrideCursor();
      if (cursor && cursor->shape() == Qt::WaitCursor) ++waitCursorTicks;
      window.update();
      if (paintsAtFirstTick < 0) paintsAtFirstTick = window.paints;
      if (ticks == 2) {
        QTest::keyClick(modal, Qt::Key_Escape);
        click();
        clicked = true;
      }
    });
    timer.start();
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage(QStringLiteral("刚才的操作")));
    click();
    timer.stop();
    VERIFY_PROMPTS(p);
    QVERIFY(saved);
    QCOMPARE(p.busyBoxes(), QStringList{QStringLiteral("正在确认刚才的保存…")});
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QCOMPARE(waitCursorTicks, ticks);
    QVERIFY(window.paints > paintsAtFirstTick);
    QVERIFY(clicked);
    QCOMPARE(presses, 1);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(WaitCursor::depth(), 0);
    click();
    QCOMPARE(presses, 2);
    QCOMPARE(rowsNamed(QStringLiteral("B-1")), 1);
  }
};

PACTORA_TEST(LostAnswerTest)
#include "lost_answer_test.moc"
