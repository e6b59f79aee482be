/*
 * Begins, commits and rolls back transactions, and finds out whether a save was stored when the
 * answer to its commit is lost. With save keys on, commit writes a random key inside the
 * transaction itself, so after a reconnect the key's presence shows that the work was stored too.
 * Each transaction remembers the session it began in and compares it with the current one to
 * notice that its session was replaced. Finished transactions pass through end(), which keeps the
 * per-thread table and the counters in state() in step.
 */
#include "db/connection.h"

#include <QHash>
#include <QUuid>

#include "db/connection_parts.h"
#include "db/lost_save.h"
#include "db/pg_exec.h"
#include "db/wait_hook.h"

namespace db {

namespace {
// The open transactions of this thread by connection name (connections belong to one thread).
QHash<QString, Transaction*>& transactionsByConnection() {
  thread_local QHash<QString, Transaction*> open;
  return open;
}
}  // namespace

Transaction* Transaction::openOn(const QString& connectionName) {
  return transactionsByConnection().value(connectionName, nullptr);
}

// Failure to begin is not thrown: the object stays inactive with error_ set, and a later commit()
// returns at once without storing anything.
Transaction::Transaction(const QSqlDatabase& connection)
    : conn_(connection), sqlite_(connection.driverName() == QLatin1String("QSQLITE")) {
  onConn_ = isProgramConn(connection.connectionName());
  // While a transaction of a replaced session is still unwinding, a new one is refused; otherwise
  // later steps of the same work could be stored without the earlier ones that were lost.
  if (onConn_ && state().staleTransactions > 0) {
    error_ = lostError(QString(), DbError::Kind::Reconnected);
    return;
  }
  if (midStatement(conn_.connectionName())) {
    error_ = sessionBusyError();
    return;
  }
  QSqlError raw;
  if (begin(&raw)) return;
  if (onConn_ && isConnectionFailure(raw, conn_)) {
    // nothing was done yet: a new session may begin it
    const DbError lost = reopenAfterLoss(raw.nativeErrorCode());
    if (lost.kind == DbError::Kind::Unreachable) {
      error_ = lost;
      return;
    }
    if (begin(&raw)) return;
    error_ =
        isConnectionFailure(raw, conn_) ? lostError(raw.nativeErrorCode(), DbError::Kind::Unreachable) : errorOf(raw);
    return;
  }
  error_ = errorOf(raw);
}

bool Transaction::begin(QSqlError* raw) {
  if (!conn_.isOpen()) {
    active_ = false;  // Qt would only warn on stderr
  } else if (sqlite_) {
    if (keepsStatements(conn_.connectionName())) letGoOfReads(engineOf(conn_.driver()));
    // IMMEDIATE takes SQLite's write lock now, so a competing writer shows up here and not at the
    // first write halfway through the work.
    active_ = execKept(conn_, QStringLiteral("BEGIN IMMEDIATE"), {}, raw);
  } else {
    active_ = conn_.transaction();
    if (!active_) *raw = conn_.lastError();
  }
  if (active_) transactionsByConnection().insert(conn_.connectionName(), this);
  if (active_ && onConn_) {
    // session_ is what stale() and end() compare later; backend_ names the server process whose
    // end sessionEnded() waits for.
    ++state().openTransactions;
    session_ = state().session;
    backend_ = state().backend;
  }
  return active_;
}

bool Transaction::stale() const { return onConn_ && session_ != state().session; }

// Does nothing the second time, so the counters drop once per transaction. It must run before a
// reopen on the commit path: the session numbers still agree then, and the count comes off
// openTransactions.
void Transaction::end() {
  if (!active_) return;
  active_ = false;
  auto& open = transactionsByConnection();
  const auto it = open.find(conn_.connectionName());
  // Only its own entry is removed, as a later transaction on the same connection name would have
  // replaced it in the table.
  if (it != open.end() && it.value() == this) open.erase(it);
  // freed now that the transaction is over
  kept_.clear();
  if (!onConn_) return;
  State& st = state();
  if (session_ == st.session)
    --st.openTransactions;
  else
    --st.staleTransactions;
}

// Leaving scope without a successful commit undoes the work; after one, active_ is already false
// and this does nothing.
Transaction::~Transaction() { rollback(); }

void Transaction::rollback() {
  if (!active_) return;
  // a lost session took its transaction along: nothing is left to roll back
  if (!stale() && conn_.isOpen() && !midStatement(conn_.connectionName())) {
    if (sqlite_) {
      QSqlError ignored;
      execKept(conn_, QStringLiteral("ROLLBACK"), {}, &ignored);
    } else {
      conn_.rollback();
    }
  }
  end();
}

// The key is stored exactly when the rest of the transaction is. key_ is set only after the insert
// worked, so an empty key_ tells afterLostAnswer() there is nothing to look up. Other connections,
// or keys switched off, count as success without a key.
bool Transaction::writeKey(QSqlError* raw) {
  if (!onConn_ || !state().saveKeys) return true;
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString insert =
      QStringLiteral("INSERT INTO 合同保存标记 (标记, 时间) VALUES (?, ") + dialect().nowExpr() + QLatin1Char(')');
  if (!execKept(conn_, insert, {key}, raw)) return false;
  key_ = key;
  return true;
}

// Polls the server's process list until the old process is gone or the configured wait has run
// out. A failed look stops the waiting but leaves ended false, so it is not mistaken for proof
// that the process ended.
bool sessionEnded(const QString& backend) {
  if (backend.isEmpty()) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(state().lostSessionWaitMs);
  bool ended = false;
  // the wait's own look, the one statement the session takes while it waits
  const auto looked = [&] {
    Query q(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"));
    q.bind(backend.toInt());
    if (!q.exec() || !q.next()) return true;
    ended = q.value(0).toInt() == 0;
    return ended || std::chrono::steady_clock::now() >= until;
  };
  // a session found ended at once shows nothing
  waitUntil(Wait{QStringLiteral("正在确认刚才的保存…"), -1, 100, looked});
  return ended;
}

namespace {

// CannotTell keeps a failed query apart from a key that is missing, which could lead to the same
// work being saved twice.
enum class Found { Yes, No, CannotTell };

Found keyStored(const QString& key) {
  QSqlQuery q(Conn());
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM 合同保存标记 WHERE 标记 = ?"));
  q.addBindValue(key);
  if (!q.exec() || !q.next()) return Found::CannotTell;
  return q.value(0).toInt() > 0 ? Found::Yes : Found::No;
}

thread_local const SaveLabel* innermostLabel = nullptr;

}  // namespace

// Labels nest like the scopes that hold them: each remembers the one outside it and restores it
// when destroyed, so they must be destroyed in reverse order on the same thread.
SaveLabel::SaveLabel(const QString& what, const QString& check) : outer_(innermostLabel), what_(what), check_(check) {
  innermostLabel = this;
}
SaveLabel::~SaveLabel() { innermostLabel = outer_; }
QString SaveLabel::what() { return innermostLabel ? innermostLabel->what_ : QStringLiteral("刚才的操作"); }
QString SaveLabel::check() {
  return innermostLabel
             ? innermostLabel->check_
             : QStringLiteral("请在连接恢复后刷新窗口，核对刚才保存的内容：已经有了就不要重新保存，没有再重新保存。");
}

void useSaveKeys(bool on) { state().saveKeys = on; }
void setLostSessionWait(int milliseconds) { state().lostSessionWaitMs = milliseconds; }

// 2 * 24 * 60 is 2880 minutes, two days. Once deleted, a key looks the same as one never stored,
// so lookups have to come before that age.
bool purgeSaveKeys(DbError* error) {
  return exec(QStringLiteral("DELETE FROM 合同保存标记 WHERE 时间 < ") + dialect().nowMinusMinutes(2 * 24 * 60), {},
              error);
}

// Called after end(), when the commit's fate is open. Stored needs the key found; NotStored needs
// it missing after the old session is known to have ended; anything else is reported as unknown,
// with the key and process id kept for lookUpSave().
CommitOutcome Transaction::afterLostAnswer(const QString& nativeCode) {
  error_ = reopenAfterLoss(nativeCode);
  const SaveKey save{key_, backend_};
  const auto unknown = [&] {
    error_.outcomeUnknown = true;
    error_.description = unknownAfterLossMessage(SaveLabel::what(), SaveLabel::check());
    error_.unknownSave = save;
    return CommitOutcome{SaveOutcome::Unknown, true, save};
  };
  if (key_.isEmpty() || error_.kind == DbError::Kind::Unreachable) return unknown();
  const Provider p = dialect().provider();
  // a process still running may yet commit: only its end makes a missing key certain
  const bool ended = p == Provider::PostgreSQL ? sessionEnded(backend_) : p == Provider::SQLite;
  // Looked up only after the wait above, so that a commit finishing meanwhile is still seen.
  switch (keyStored(key_)) {
    case Found::Yes:
      error_ = {};
      // the window that made the save tells it, once the save has returned
      return CommitOutcome{SaveOutcome::Stored, true, save};
    case Found::No:
      if (!ended) return unknown();
      return CommitOutcome{SaveOutcome::NotStored, true, save};  // Kind::Reconnected: save again
    case Found::CannotTell:
      break;
  }
  return unknown();
}

// Asks again about a save reported as unknown, from the key and process id kept then. A key found
// at the first look answers without waiting for the old session.
SaveOutcome lookUpSave(const QString& key, const QString& backend) {
  if (key.isEmpty()) return SaveOutcome::Unknown;
  // a read reopens a lost connection by itself
  const auto look = [&key] {
    Query q(QStringLiteral("SELECT COUNT(*) FROM 合同保存标记 WHERE 标记 = ?"));
    q.bind(key);
    if (!q.exec() || !q.next()) return Found::CannotTell;
    return q.value(0).toInt() > 0 ? Found::Yes : Found::No;
  };
  Found found = look();
  if (found != Found::No) return found == Found::Yes ? SaveOutcome::Stored : SaveOutcome::Unknown;
  const Provider p = dialect().provider();
  const bool ended = p == Provider::PostgreSQL ? sessionEnded(backend) : p == Provider::SQLite;
  // The first look may have come just before the old process committed; only a key still missing
  // after that process ended proves the save was not stored.
  found = look();
  if (found == Found::Yes) return SaveOutcome::Stored;
  return found == Found::No && ended ? SaveOutcome::NotStored : SaveOutcome::Unknown;
}

// The key is written as the last statement before COMMIT. An error that leaves the session alive
// keeps the transaction active, so the caller may still roll back, or the destructor does.
CommitOutcome Transaction::commit() {
  const CommitOutcome notStored;
  if (!active_) return notStored;
  if (midStatement(conn_.connectionName())) {
    error_ = sessionBusyError();
    return notStored;
  }
  if (stale()) {
    end();
    error_ = lostError(QString(), DbError::Kind::Reconnected);
    return notStored;
  }
  QSqlError raw;
  if (!writeKey(&raw)) {
    if (onConn_ && isConnectionFailure(raw, conn_)) {
      // the commit was never sent: the work went with the session
      end();
      error_ = reopenAfterLoss(raw.nativeErrorCode());
      return notStored;
    }
    error_ = errorOf(raw);
    return notStored;
  }
  if (onConn_ && beforeCommitHook) beforeCommitHook();
  if (onConn_ && lostCommitHook && lostCommitHook()) {
    // played: the commit never arrived, and the reopen below ends the session that held it
    end();
    return afterLostAnswer(QString());
  }
  bool ok;
  if (sqlite_) {
    ok = execKept(conn_, QStringLiteral("COMMIT"), {}, &raw);
  } else if (const std::optional<bool> sent = pg::commit(conn_.driver(), &raw)) {
    ok = *sent;
  } else {
    // Reached when pg::commit returned no value, which leaves the commit to the driver.
    ok = conn_.commit();
    if (!ok) raw = conn_.lastError();
  }
  // Here the commit did go through and only its answer is treated as lost, so a key that was
  // written can be found again.
  if (ok && onConn_ && afterCommitHook && afterCommitHook()) {
    end();
    return afterLostAnswer(QString());
  }
  if (ok) {
    end();
    return CommitOutcome{SaveOutcome::Stored, false, {key_, backend_}};
  }
  if (onConn_ && isConnectionFailure(raw, conn_)) {
    // the session is gone with the commit's answer: the commit may or may not have been stored
    end();
    return afterLostAnswer(raw.nativeErrorCode());
  }
  error_ = errorOf(raw);
  return notStored;
}

}  // namespace db
