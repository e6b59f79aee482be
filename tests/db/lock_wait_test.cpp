#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "common/database_hooks.h"
#include "common/stored_after_loss.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "db/lock_wait.h"
#include "db/wait_hook.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

const QString kSaving = QStringLiteral("正在保存，请稍候…");
const QString kNumber = QStringLiteral("L-1");

// Counts the ticks of a timer that fall while a busy box holds the input (or any tick).
struct TickCounter {
  explicit TickCounter(bool inTheBox = true) {
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [this, inTheBox] {
      if (inTheBox && !QApplication::activeModalWidget()) return;
      ++ticks;
      if (ticks == 1 && atFirstTick) atFirstTick();
    });
    timer.start();
  }
  QTimer timer;
  int ticks = 0;
  std::function<void()> atFirstTick;
};

QString name() {
  return TestDb::scalar(QStringLiteral("SELECT 合同名称 FROM 合同信息 WHERE 合同编号 = ?"), {kNumber}).toString();
}

}  // namespace

// A save's statement that waits for another session's lock keeps the event loop alive behind the
// busy box until its answer comes, whichever way it goes to the server.
class LockWaitTest : public QObject {
  Q_OBJECT

  QSqlDatabase other_;

  // Another desk's open transaction holds the contract's row, or a key the save's COMMIT checks.
  void holdInOtherSession(bool key) {
    other_ = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery hold(other_);
    // let go after 15 s at the latest, whatever the test does
    QVERIFY(hold.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 15000")));
    QVERIFY(hold.exec(QStringLiteral("SET client_min_messages = error")));
    QVERIFY(other_.transaction());
    QVERIFY(key ? hold.exec(QStringLiteral("INSERT INTO lw_keys (k) VALUES (1)"))
                : hold.exec(QStringLiteral("UPDATE 合同信息 SET 合同名称 = 合同名称 WHERE 合同编号 = 'L-1'")));
  }

  // The save of each kind; false with its error.
  static bool save(const QString& kind, db::DbError* e) {
    const QString update = QStringLiteral("UPDATE 合同信息 SET 合同名称 = ? WHERE 合同编号 = ?");
    if (kind == "write of its own") return db::exec(update, {QStringLiteral("乙"), kNumber}, e);
    db::Transaction t;
    if (!t.ok()) {
      *e = t.error();
      return false;
    }
    bool written = false;
    if (kind == "update")
      written = db::exec(update, {QStringLiteral("乙"), kNumber}, e);
    else if (kind == "update without values")
      written = db::exec(QStringLiteral("UPDATE 合同信息 SET 合同名称 = '乙' WHERE 合同编号 = 'L-1'"), {}, e);
    else if (kind == "locking read without values")
      written = db::exec(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE 合同编号 = 'L-1' FOR UPDATE"), {}, e) &&
                db::exec(update, {QStringLiteral("乙"), kNumber}, e);
    else  // the COMMIT: a deferred unique key waits there for the other session's insert
      written = db::exec(QStringLiteral("INSERT INTO lw_keys (k) VALUES (?)"), {1}, e) &&
                db::exec(update, {QStringLiteral("乙"), kNumber}, e);
    if (!written) return false;
    if (t.commit()) return true;
    *e = t.error();
    return false;
  }

 private slots:
  void init() {
    if (!TestDb::isPostgres()) QSKIP("SQLite queues whole transactions instead");
    QVERIFY(TestDb::fresh());
    TestDb::run(QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES ('L-1', '甲')"));
    TestDb::run(
        QStringLiteral("CREATE TABLE lw_keys (k INTEGER, CONSTRAINT lw_keys_k UNIQUE (k) "
                       "DEFERRABLE INITIALLY DEFERRED)"));
  }
  void cleanup() {
    if (other_.isOpen()) other_.rollback();
    db::setLockWait(5000);
    DatabaseHooks::install();
  }

  // The timer ticks through most of the wait; the wait ends in words and nothing is stored, or the
  // other session lets go within it and the save is stored once.
  void waitKeepsTheEventLoopAlive_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("released");
    for (const char* kind :
         {"update", "update without values", "locking read without values", "write of its own", "commit"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, held past the wait").arg(kind))) << kind << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, released within it").arg(kind))) << kind << true;
    }
  }
  void waitKeepsTheEventLoopAlive() {
    QFETCH(QString, kind);
    QFETCH(bool, released);
    holdInOtherSession(kind == "commit");
    db::setLockWait(1500);
    ScriptedPrompt p;
    TickCounter counter;
    if (released) QTimer::singleShot(900, [this] { QVERIFY(other_.rollback()); });
    db::DbError e;
    const bool saved = save(kind, &e);
    counter.timer.stop();
    VERIFY_PROMPTS(p);
    // the box is up from 0.3 s: about 12 ticks until the release, 24 until the end of the wait
    QVERIFY2(counter.ticks >= (released ? 5 : 10), qPrintable(QString::number(counter.ticks)));
    QCOMPARE(p.busyBoxes(), QStringList{kSaving});
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    if (released) {
      QVERIFY2(saved, qPrintable(e.description));
      QCOMPARE(name(), QStringLiteral("乙"));
      QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM lw_keys")), kind == "commit" ? 1 : 0);
    } else {
      QVERIFY(!saved);
      QCOMPARE(e.description, db::lockWaitEndedMessage());
      QCOMPARE(e.kind, db::DbError::Kind::LockWaitEnded);
      // the sentence alone, without the engine's number
      p.expect(db::lockWaitEndedMessage());
      db::showError(e);
      VERIFY_PROMPTS(p);
      QCOMPARE(p.boxes().back().title, QStringLiteral("提示"));
      other_.rollback();
      QCOMPARE(name(), QStringLiteral("甲"));
      QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM lw_keys")), 0);
    }
  }

  // A timer's statement on the session that waits is not sent: it fails at once in words, and the
  // waiting save goes on unharmed, as does the session after it.
  void statementWhileTheSessionWaitsFailsAtOnce() {
    holdInOtherSession(false);
    db::setLockWait(3000);
    TickCounter counter;
    db::DbError read, begun;
    counter.atFirstTick = [&] {
      db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"));
      q.bind(kNumber);
      if (!q.exec()) read = q.error();
      db::Transaction t;
      if (!t.ok()) begun = t.error();
      QVERIFY(other_.rollback());
    };
    db::DbError e;
    QVERIFY2(save("update", &e), qPrintable(e.description));
    QCOMPARE(read.description, db::sessionBusyMessage());
    QCOMPARE(begun.description, db::sessionBusyMessage());
    QCOMPARE(read.kind, db::DbError::Kind::SessionBusy);
    QCOMPARE(begun.kind, db::DbError::Kind::SessionBusy);
    QVERIFY(!read.connectionLost());
    {
      ScriptedPrompt p;
      p.expect(db::sessionBusyMessage());
      db::showError(read);
      VERIFY_PROMPTS(p);
    }
    QCOMPARE(name(), QStringLiteral("乙"));
    QVERIFY2(save("commit", &e), qPrintable(e.description));
    QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM lw_keys")), 1);
  }

  // What a timer or a queued call brings while a save waits and would take the saving code's window
  // or session from under it comes once the save has returned: a window's close, a deferred delete
  // (also one sent at once, as a logout sends them) and work left for after the wait.
  void nothingLeavesUnderTheWaitingSave_data() {
    QTest::addColumn<QString>("what");
    for (const char* what : {"close", "deferred delete", "deferred delete sent at once", "work after the wait"})
      QTest::newRow(what) << what;
  }
  void nothingLeavesUnderTheWaitingSave() {
    QFETCH(QString, what);
    holdInOtherSession(false);
    db::setLockWait(5000);
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const QPointer<QWidget> alive(window);
    bool closedInWait = false, workDone = false, workInWait = false;
    TickCounter counter;
    counter.atFirstTick = [&] {
      if (what == "close") {
        closedInWait = window->close();
      } else if (what == "work after the wait") {
        db::afterWaits([&] {
          workDone = true;
          workInWait = db::waiting();
        });
      } else {
        window->deleteLater();
        if (what == "deferred delete sent at once") QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      QVERIFY(other_.rollback());
    };
    db::DbError e;
    QVERIFY2(save("update", &e), qPrintable(e.description));
    QVERIFY(counter.ticks > 0);
    // the saving code finds its window as it left it
    QVERIFY(alive);
    QCOMPARE(alive->isVisible(), true);
    QVERIFY(!closedInWait);
    QVERIFY(!workDone);
    // the close after the wait posts its own delete
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (what == "work after the wait") {
      QVERIFY(workDone);
      QVERIFY(!workInWait);
      delete window;
    } else {
      QVERIFY(alive.isNull());
    }
    QCOMPARE(name(), QStringLiteral("乙"));
  }

  // A save found stored after a lost answer is told once the wait it is told from has ended: a box
  // opened inside the wait would run the window's events under the saving code.
  void storedAfterLossIsToldAfterTheWait() {
    holdInOtherSession(false);
    db::setLockWait(5000);
    const QString what = QStringLiteral("合同 L-1 ");
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage(what));
    size_t boxesInWait = 99;
    TickCounter counter;
    counter.atFirstTick = [&] {
      StoredAfterLoss::tell(true, what);
      boxesInWait = p.boxes().size();
      QVERIFY(other_.rollback());
    };
    db::DbError e;
    QVERIFY2(save("update", &e), qPrintable(e.description));
    QCOMPARE(boxesInWait, size_t(0));
    QCOMPARE(p.boxes().size(), size_t(0));
    // told from the event loop the saving code returns to
    for (int i = 0; i < 3 && p.boxes().empty(); ++i)
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().size(), size_t(1));
  }

  // The wait for a lost answer's old session looks on the session itself; a timer's statement
  // meanwhile is refused, and the look goes on until the old session has ended.
  void waitForTheOldSessionTakesNoOtherStatement() {
    QSqlDatabase old = QSqlDatabase::database(TestDb::openSecondConnection());
    QSqlQuery pid(old);
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    db::setLostSessionWait(10000);
    TickCounter counter;
    db::DbError read;
    counter.atFirstTick = [&] {
      db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息"));
      if (!q.exec()) read = q.error();
      old.close();
    };
    QVERIFY(db::sessionEnded(pid.value(0).toString()));
    db::setLostSessionWait(20000);
    QCOMPARE(read.kind, db::DbError::Kind::SessionBusy);
    QVERIFY(counter.ticks > 0);
    db::Query after(QStringLiteral("SELECT COUNT(*) FROM 合同信息"));
    QVERIFY(after.exec() && after.next());
  }

  // The busy box is wide enough for its title beside the frame's buttons, its words clear of its edges,
  // whatever their length.
  void busyBoxFitsItsTitleAndWords_data() {
    QTest::addColumn<QString>("words");
    QTest::newRow("saving") << kSaving;
    QTest::newRow("the old session") << QStringLiteral("正在确认刚才的保存…");
    QTest::newRow("short") << QStringLiteral("请稍候…");
  }
  void busyBoxFitsItsTitleAndWords() {
    QFETCH(QString, words);
    const auto box = std::make_unique<Prompt::Busy>(words);
    const QWidget* shown = QApplication::activeModalWidget();
    QVERIFY(shown);
    const QLabel* label = shown->findChild<QLabel*>();
    QVERIFY(label);
    const int line = shown->fontMetrics().height();
    // the frame's icon and its three buttons take about two lines' width each
    QVERIFY2(shown->width() >= shown->fontMetrics().horizontalAdvance(shown->windowTitle()) + 8 * line,
             qPrintable(QString::number(shown->width())));
    const QRect at = label->geometry();
    QVERIFY(at.left() >= line && shown->width() - at.right() >= line);
    QVERIFY2(at.top() >= line / 2 && shown->height() - at.bottom() >= line / 2,
             qPrintable(QStringLiteral("%1 in %2").arg(at.bottom()).arg(shown->height())));
  }

  // Without the window layer's wait (pactora-admin, tools) the statement blocks until its answer.
  void withoutTheWindowLayerItBlocks() {
    holdInOtherSession(false);
    db::setWaitHook({});
    db::setLockWait(800);
    TickCounter counter(false);
    db::DbError e;
    QVERIFY(!save("update", &e));
    QCOMPARE(e.description, db::lockWaitEndedMessage());
    QCOMPARE(counter.ticks, 0);
  }
};

PACTORA_TEST(LockWaitTest)
#include "lock_wait_test.moc"
