#pragma once
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

#include "support/test_db.h"

// Two clients take a number of one scheme at once. The holder, on a second connection in a
// thread of its own, takes its number and keeps its transaction open; meanwhile the taker (on
// Conn, in the test's thread) tries. The holder lets go once the taker waits for a lock (seen on
// the server on PostgreSQL; on SQLite a moment after the taker began), or at once when the taker
// has taken a number, which the scheme's lock must prevent: `tookWhileHeld` then tells.
class LockRace {
 public:
  // `hold` runs on the holder's connection: opens its transaction, takes and writes its number,
  // calls holding(conn) and commits. It reports its number.
  using Holder = std::function<QString(QSqlDatabase conn, LockRace& race)>;

  explicit LockRace(Holder hold) : hold_(std::move(hold)) {}
  ~LockRace() {
    if (thread_) thread_->wait(120000);
  }

  // Starts the holder and returns once it holds its transaction (false: it never got there). The
  // holder's connection is a clone of `base` (a connection's name), by default of the test's database.
  bool start(QString base = QString()) {
    const QString second = base.isEmpty() ? TestDb::openSecondConnection() : base;
    thread_.reset(QThread::create([this, second] {
      const QString name = second + QStringLiteral("_holder");
      {
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, name);
        if (conn.open()) holderNumber = hold_(conn, *this);
        held_ = true;  // also when it failed: the taker must not wait for it
      }
      QSqlDatabase::removeDatabase(name);
    }));
    thread_->start();
    for (QDeadlineTimer d(60000); !holding_ && !held_ && !d.hasExpired();) QThread::msleep(5);
    return holding_;
  }

  // Call right before the taker tries.
  void takerBegins() { takerBegan_ = true; }
  // Call where the taker has its number (its hook before the write).
  void takerTook() {
    if (!released_) tookWhileHeld = true;
    took_ = true;
  }

  // In the holder, after its number is written and before its commit.
  void holding(QSqlDatabase conn) {
    holding_ = true;
    for (QDeadlineTimer d(60000); !takerBegan_ && !d.hasExpired();) QThread::msleep(5);
    QDeadlineTimer grace(500);
    for (QDeadlineTimer d(60000); !took_ && !d.hasExpired(); QThread::msleep(10)) {
      if (TestDb::isPostgres()) {
        if (TestDb::otherSessionWaitsForALock(conn)) break;
      } else if (grace.hasExpired()) {
        break;
      }
    }
    released_ = true;
  }

  // Waits for the holder to end; false when it did not.
  bool finish() { return !thread_ || thread_->wait(120000); }

  QString holderNumber;
  std::atomic<bool> tookWhileHeld{false};

 private:
  Holder hold_;
  std::unique_ptr<QThread> thread_;
  std::atomic<bool> holding_{false}, held_{false}, takerBegan_{false}, took_{false}, released_{false};
};
