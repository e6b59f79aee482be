#pragma once
#include <QString>
#include <atomic>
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
  // The same for the next statement of any kind (its Sync, or a simple query).
  void dropNextStatementAnswer() { arm(Mode::DropStatementAnswer, 0); }
  // The client loses its connection as soon as it sends the next COMMIT; the server receives the
  // COMMIT only `ms` later (its session holds the transaction meanwhile), then its side closes.
  void holdNextCommit(int ms) { arm(Mode::HoldCommit, ms); }
  // How many answers were dropped or commits held so far.
  int fired() const { return fired_.load(); }
  // How many times a client has waited for the server so far: its simple queries and the Syncs
  // that end its extended-protocol messages.
  int roundTrips() const { return roundTrips_.load(); }

 private:
  enum class Mode { None, DropCommitAnswer, DropStatementAnswer, HoldCommit };
  void arm(Mode m, int ms);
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
  std::atomic<int> fired_{0};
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
  // The answer to the next commit on Conn goes missing; the commit itself is stored.
  void loseNextCommit();
  // How many answers were lost so far.
  int fired() const;

 private:
  std::unique_ptr<ProxiedConn> proxied_;
  bool ready_ = false;
  bool armed_ = false;
  int fired_ = 0;
};
