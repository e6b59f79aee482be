#pragma once
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A TCP proxy between a test and the throwaway PostgreSQL server that can lose the server's
// answer, as a network does: the statement reaches the server, and the client sees its
// connection closed instead of the answer. It reads the client's side of the protocol just far
// enough to find a COMMIT (a simple query) or the end of a statement (Sync).
class PgProxy {
 public:
  PgProxy(const QString& serverHost, int serverPort);
  ~PgProxy();
  PgProxy(const PgProxy&) = delete;
  PgProxy& operator=(const PgProxy&) = delete;

  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }
  // "127.0.0.1:<port>", for the connection string.
  QString address() const;

  // The next COMMIT goes to the server; the answer is dropped and both sides closed.
  void dropNextCommitAnswer() { arm(Mode::DropCommitAnswer, 0); }
  // The same for a later COMMIT: `skip` commits pass first.
  void dropCommitAnswerAfter(int skip) { arm(Mode::DropCommitAnswer, 0, skip); }
  // The same for the next statement of any kind (its Sync, or a simple query).
  void dropNextStatementAnswer() { arm(Mode::DropStatementAnswer, 0); }
  // The client loses its connection as soon as it sends the next COMMIT; the server receives the
  // COMMIT only `ms` later (its session holds the transaction meanwhile), then its side closes.
  void holdNextCommit(int ms) { arm(Mode::HoldCommit, ms); }
  // A held COMMIT goes to the server now, however long it was to be held.
  void releaseHeldCommit();
  // How many held COMMITs were taken, and how many of them the server has answered.
  int heldTaken() const { return heldTaken_.load(); }
  int heldLanded() const { return heldLanded_.load(); }
  // The link goes as the client sends the next COMMIT, which never reaches the server: its
  // session ends and its transaction is rolled back.
  void cutAtNextCommit() { arm(Mode::CutAtCommit, 0); }
  void dropNextCommit() { cutAtNextCommit(); }
  // New connections are closed as soon as they are made, as when the server cannot be reached,
  // for the next `ms`.
  void refuseConnectionsFor(int ms);
  // The same, starting when the armed loss fires rather than now: a window that opens a new
  // session before it writes still gets its session.
  void refuseConnectionsAfterTheLossFor(int ms) { refuseAfterFireMs_ = ms; }
  // Until when (steady clock, ms) new connections are refused.
  qint64 refusedUntilMs() const { return refuseUntilMs_.load(); }
  // How many connections were refused so far, and when (steady clock, ms) the last one was.
  int refused() const { return refused_.load(); }
  qint64 lastRefusedMs() const { return lastRefusedMs_.load(); }
  // How many answers were dropped or commits held so far.
  int fired() const { return fired_.load(); }
  // How many times a client has waited for the server so far: its simple queries and the Syncs
  // that end its extended-protocol messages.
  int roundTrips() const { return roundTrips_.load(); }

 private:
  enum class Mode { None, DropCommitAnswer, DropStatementAnswer, HoldCommit, CutAtCommit };
  void arm(Mode m, int ms, int skip = 0);
  void acceptLoop();
  void pump(int client);
  // Takes the armed mode when `type`/`text` matches it (once).
  Mode take(char type, const QByteArray& payload, int* holdMs);

  QString host_;
  int serverPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Mode mode_ = Mode::None;
  int holdMs_ = 0;
  bool released_ = false;
  std::condition_variable heldReleased_;
  std::atomic<int> heldTaken_{0};
  std::atomic<int> heldLanded_{0};
  int skip_ = 0;  // matching messages that pass before the armed mode takes one
  std::atomic<int> fired_{0};
  std::atomic<qint64> refuseUntilMs_{0};  // steady clock
  std::atomic<int> refuseAfterFireMs_{0};
  std::atomic<int> refused_{0};
  std::atomic<qint64> lastRefusedMs_{0};
  std::atomic<int> roundTrips_{0};
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
};

// Conn opened through a PgProxy for the life of the object (PostgreSQL), and back to the server
// directly at the end.
class ProxiedConn {
 public:
  ProxiedConn();
  ~ProxiedConn();
  ProxiedConn(const ProxiedConn&) = delete;
  ProxiedConn& operator=(const ProxiedConn&) = delete;
  // Conn is open through the proxy.
  bool ready() const { return ready_; }
  PgProxy& proxy() const { return *proxy_; }

 private:
  std::unique_ptr<PgProxy> proxy_;
  QString directSource_;
  bool ready_ = false;
};

// Loses the answer to a commit on Conn, on either engine, for the life of the object: on
// PostgreSQL Conn is opened through a PgProxy (and back to the server directly at the end); on
// SQLite db::afterCommitHook plays the loss after the real commit.
class LostAnswer {
 public:
  LostAnswer();
  ~LostAnswer();
  LostAnswer(const LostAnswer&) = delete;
  LostAnswer& operator=(const LostAnswer&) = delete;

  // Conn is ready to lose answers (on PostgreSQL: through the proxy).
  bool ready() const { return ready_; }
  // The answer to the next commit on Conn goes missing (after `skip` commits that pass); the
  // commit itself is stored.
  void loseNextCommit(int skip = 0);
  // How many answers were lost so far.
  int fired() const;

 private:
  std::unique_ptr<ProxiedConn> proxied_;
  bool ready_ = false;
  bool armed_ = false;
  int skip_ = 0;
  int fired_ = 0;
};

// A commit on Conn whose outcome the program cannot know at once (PostgreSQL: Conn through a
// PgProxy for the life of the object, the wait for the old session shortened):
// - Held: the old session still holds the COMMIT when the wait ends, and commits later;
// - Refused: the COMMIT is stored, its answer lost, and new connections refused for a while;
// - Cut: the COMMIT never reaches the server (its transaction rolls back), and new connections
//   refused for a while.
// waitUntilKnowable() returns once the held commit is in, or the link is back.
class UnknownCommit {
 public:
  enum class Way { Held, Refused, Cut };
  // Whose commit: Conn's in this process, or that of another process of the program, which
  // connects to address() (the proxy lives here, so that it outlives that process).
  enum class Of { ThisProcess, AnotherProcess };
  // `awayMs`: how long the link stays refused after the loss (Refused, Cut).
  explicit UnknownCommit(Way way, int awayMs = 2500, Of of = Of::ThisProcess);
  ~UnknownCommit();
  UnknownCommit(const UnknownCommit&) = delete;
  UnknownCommit& operator=(const UnknownCommit&) = delete;

  bool ready() const { return ready_; }
  // Where the other process connects ("127.0.0.1:<port>").
  QString address() const { return proxy() ? proxy()->address() : QString(); }
  // The other process's wait for the old session, shortened as this one's is.
  static void shortenTheWait();
  // The next commit on Conn goes as `way` says.
  void armNextCommit();
  // Held: the commit armed next is held until release() (or waitUntilKnowable()), not for a
  // fixed time, so that a step meant to find it still unknown does, however busy the machine.
  void holdUntilReleased() { untilReleased_ = true; }
  void release();
  void waitUntilKnowable();
  // While the link is refused: waits until the program's reopen after the loss has been refused
  // and its pause after a refused reopen is over, so that its next statement tries the link again.
  void waitUntilReopenIsTriedAgain();
  // How many reopens the refused link turned away so far.
  int refusedReopens() const { return proxy() ? proxy()->refused() : 0; }
  int fired() const { return proxy() ? proxy()->fired() : 0; }
  // Each way, whether the first commit reached the server, and the way's name in a row's name.
  struct WayRow {
    Way way;
    bool stored;
    const char* name;
  };
  static constexpr WayRow kWays[] = {{Way::Held, true, "held past the wait"},
                                     {Way::Refused, true, "stored, link refused"},
                                     {Way::Cut, false, "not stored, link refused"}};
  // The columns "way" (a Way as int) and "stored" (whether the first commit reached the server)
  // and a row for each way, for a test's _data().
  static void addWays();
  // The same with a column "restart" before them: each way once with the window closed and once
  // with the program started again.
  static void addWaysAfterTheWindow();
  // The login's box on what the desk could not confirm in the run before: `what` stored or not.
  // `what` as the login names it: with the contract's number and name and the amount the desk kept.
  static QString named(const QString& what, const QString& contractNo, const QString& contractName = QString(),
                       const QString& amount = QString()) {
    QStringList parts{QStringLiteral("合同编号：") + contractNo};
    if (!contractName.isEmpty()) parts << QStringLiteral("合同名称：") + contractName;
    if (!amount.isEmpty()) parts << QStringLiteral("金额：") + amount + QStringLiteral("元");
    return what + QStringLiteral("（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
  }
  static QString foundAtLogin(const QString& what, bool stored) {
    return QStringLiteral("上次连接中断时无法确认的保存，现已查明：\n") + what +
           (stored ? QStringLiteral("已经保存，不必重新保存。") : QStringLiteral("没有保存，请重新保存。"));
  }

 private:
  PgProxy* proxy() const { return proxied_ ? &proxied_->proxy() : bare_.get(); }

  Way way_;
  int awayMs_;
  std::unique_ptr<ProxiedConn> proxied_;
  std::unique_ptr<PgProxy> bare_;  // for another process; Conn stays as it is
  bool ready_ = false;
  bool untilReleased_ = false;
};
