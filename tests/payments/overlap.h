#pragma once
// Two saves that overlap for real. Client A saves on a connection of its own in a thread and stops
// inside its saving transaction just before it writes the form, with every lock of its save taken.
// The test then runs client B's save, which has to wait for A. A goes on once B is seen waiting:
// on PostgreSQL a session of the database waits for a lock; on SQLite, where a BEGIN IMMEDIATE
// that waits cannot be seen, after a while.
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "db/numbering.h"
#include "payments/form_generation.h"
#include "support/test_db.h"

namespace Overlap {

class HeldSave {
 public:
  using Save = std::function<FormGeneration::Result(const QString& connection)>;

  // `base`: a connection to the test's database (TestDb::openSecondConnection), cloned per thread.
  HeldSave(QString base, Save save) : base_(std::move(base)), save_(std::move(save)) {}
  HeldSave(const HeldSave&) = delete;
  HeldSave& operator=(const HeldSave&) = delete;
  ~HeldSave() {
    release_.release();  // a test that failed half-way must not leave A waiting
    if (watcher_) watcher_->wait(kWait);
    if (client_) client_->wait(kWait);
    db::numbering::beforeWriteHook = {};
  }

  // Starts A and waits until it holds its locks; false when it did not get there.
  bool hold() {
    const QString name = QStringLiteral("overlap_a");
    db::numbering::beforeWriteHook = [this, name](QSqlDatabase conn, const db::numbering::Number&) {
      if (conn.connectionName() != name || paused_.exchange(true)) return;
      reached_.release();
      release_.acquire();
    };
    client_.reset(QThread::create([this, name] {
      {
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(base_, name);
        if (conn.open()) result_ = save_(name);
        conn.close();
      }
      QSqlDatabase::removeDatabase(name);
      reached_.release();  // a save that ended before the write point
    }));
    client_->start();
    return reached_.tryAcquire(1, kWait) && paused_;
  }

  // From a thread of its own, lets A go on once another session waits, so that the caller runs
  // B's save now, on the main thread.
  void releaseWhenOtherWaits() {
    watcher_.reset(QThread::create([this] {
      if (TestDb::isPostgres()) {
        const QString name = QStringLiteral("overlap_watch");
        {
          QSqlDatabase conn = QSqlDatabase::cloneDatabase(base_, name);
          if (conn.open()) {
            for (int i = 0; i < kWait / 10 && !otherWaited_; ++i) {
              otherWaited_ = TestDb::otherSessionWaitsForALock(conn);
              if (!otherWaited_) QThread::msleep(10);
            }
          }
          conn.close();
        }
        QSqlDatabase::removeDatabase(name);
      } else {
        QThread::msleep(500);
      }
      release_.release();
    }));
    watcher_->start();
  }

  // A's result once it has ended.
  FormGeneration::Result result() {
    if (watcher_) watcher_->wait(kWait);
    if (client_) client_->wait(kWait);
    return result_;
  }
  // Whether a session was seen waiting for a lock while A held its own (PostgreSQL only).
  bool otherWaited() const { return otherWaited_; }

 private:
  static constexpr int kWait = 60000;
  QString base_;
  Save save_;
  FormGeneration::Result result_;
  QSemaphore reached_, release_;
  std::atomic<bool> paused_{false}, otherWaited_{false};
  std::unique_ptr<QThread> client_, watcher_;
};

}  // namespace Overlap
