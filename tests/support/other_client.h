#pragma once
// Another desk working on the same rows at the same moment as this one. Its work runs on a
// connection of its own, in a thread, and overlaps this desk's save (on Conn, in the test's
// thread) in one of two orders:
//  - it comes first: holdAtLocks() runs it until it holds its row locks (RowLocks::held) and keeps
//    it there; this desk's save then has to wait for it. releaseWhenOtherWaits() lets it go on
//    once a session is seen waiting for a lock (PostgreSQL), or after a moment (SQLite), or when
//    this desk's save returned without waiting.
//  - it comes second: startAtCommit() starts it when this desk's save is about to commit, with
//    every lock of that save taken; the commit waits until the other work waits for a lock (or a
//    moment on SQLite, or until the other work ended without waiting).
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "contracts/row_locks.h"
#include "db/connection.h"
#include "support/test_db.h"

class OtherClient {
 public:
  using Work = std::function<void(QSqlDatabase conn)>;

  explicit OtherClient(Work work) : work_(std::move(work)) { base_ = TestDb::openSecondConnection(); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  ~OtherClient() {
    ownDone_ = true;
    release_.release();  // a test that failed half-way must not leave the other desk waiting
    if (watcher_) watcher_->wait(kWait);
    if (client_) client_->wait(kWait);
    RowLocks::heldHook = {};
    db::beforeCommitHook = {};
  }

  // The other desk first: false when its work ended before it held its locks.
  bool holdAtLocks() {
    RowLocks::heldHook = [this](QSqlDatabase conn) {
      if (conn.connectionName() != kName || paused_.exchange(true)) return;
      reached_.release();
      release_.acquire();
    };
    start();
    return reached_.tryAcquire(1, kWait) && paused_;
  }
  void releaseWhenOtherWaits() {
    watcher_.reset(QThread::create([this] {
      const QString name = QStringLiteral("other_client_watch");
      {
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(base_, name);
        if (conn.open()) waitForAWaiter(conn, [this] { return ownDone_.load(); });
        conn.close();
      }
      QSqlDatabase::removeDatabase(name);
      release_.release();
    }));
    watcher_->start();
  }
  // Call when this desk's save has returned.
  void ownSaveDone() { ownDone_ = true; }

  // The other desk second: started at this desk's next commit on Conn.
  void startAtCommit() {
    db::beforeCommitHook = [this] {
      if (started_.exchange(true)) return;
      start();
      waitForAWaiter(QSqlDatabase::database(base_), [this] { return ended_.load(); });
    };
  }

  // Waits for the other desk's work to end; false when it did not.
  bool finish() {
    ownDone_ = true;
    if (watcher_ && !watcher_->wait(kWait)) return false;
    return !client_ || client_->wait(kWait);
  }
  // Whether a session was seen waiting for a lock while the first one held its own (PostgreSQL).
  bool otherWaited() const { return otherWaited_; }

 private:
  static constexpr int kWait = 60000;
  inline static const QString kName = QStringLiteral("other_client");

  void start() {
    client_.reset(QThread::create([this] {
      {
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(base_, kName);
        if (conn.open()) work_(conn);
        conn.close();
      }
      QSqlDatabase::removeDatabase(kName);
      ended_ = true;
      reached_.release();  // work that ended before its locks
    }));
    client_->start();
  }

  void waitForAWaiter(QSqlDatabase conn, const std::function<bool()>& stop) {
    QDeadlineTimer grace(500);
    for (QDeadlineTimer d(kWait); !d.hasExpired() && !stop(); QThread::msleep(10)) {
      if (TestDb::isPostgres()) {
        if (TestDb::otherSessionWaitsForALock(conn)) {
          otherWaited_ = true;
          return;
        }
      } else if (grace.hasExpired()) {
        return;
      }
    }
  }

  Work work_;
  QString base_;
  QSemaphore reached_, release_;
  std::atomic<bool> paused_{false}, started_{false}, ended_{false}, ownDone_{false}, otherWaited_{false};
  std::unique_ptr<QThread> client_, watcher_;
};
