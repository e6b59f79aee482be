/*
 * Stands between the program and the PostgreSQL server and breaks the link at a chosen message, so
 * that a test can see what the program does when a commit's outcome is unknown. One thread accepts
 * connections and gives each one it does not refuse a pump thread that forwards both ways. arm()
 * stores what shall happen, and take(), asked by the pumps about typed client messages, uses it up
 * under the mutex, so arming has to come before the commit it is meant for. ProxiedConn leads Conn
 * through the proxy; LostAnswer and UnknownCommit build on it.
 */
#include "support/pg_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QTest>
#include <chrono>
#include <utility>

#include "db/connection.h"
#include "db/connection_parts.h"
#include "support/test_db.h"

namespace {

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that has gone
// into a false result instead of a SIGPIPE that would end the test binary.
bool sendAll(int fd, const char* data, qsizetype n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
    if (w <= 0) return false;
    data += w;
    n -= w;
  }
  return true;
}

// Big-endian, as the protocol sends its integers: bytes 0, 3, 0, 0 give 196608. The cast to quint8
// keeps a byte of 0x80 or more from being sign-extended.
quint32 be32(const char* p) {
  return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
         quint32(quint8(p[3]));
}

int connectTo(const QString& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(quint16(port));
  ::inet_pton(AF_INET, host == QLatin1String("localhost") ? "127.0.0.1" : host.toLatin1().constData(), &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

PgProxy::PgProxy(const QString& serverHost, int serverPort) : host_(serverHost), serverPort_(serverPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return;
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one at bind; getsockname() then reads it back for
  // address().
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The order matters: stop_ ends the loops, the release wakes a pump that is holding a commit, and
// the acceptor is joined before pumps_ is walked because it is the thread that adds to it.
PgProxy::~PgProxy() {
  stop_ = true;
  releaseHeldCommit();
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : pumps_) t.join();
  if (listener_ >= 0) ::close(listener_);
}

QString PgProxy::address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

void PgProxy::arm(Mode m, int ms, int skip) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = m;
  holdMs_ = ms;
  // A release left over from an earlier hold would otherwise let the next held commit through at
  // once.
  released_ = false;
  skip_ = skip;
}

namespace {
qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void PgProxy::releaseHeldCommit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  heldReleased_.notify_all();
}

void PgProxy::refuseConnectionsFor(int ms) { refuseUntilMs_ = steadyMs() + ms; }

void PgProxy::acceptLoop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stop_ even when nobody connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    if (steadyMs() < refuseUntilMs_) {
      ::close(client);
      lastRefusedMs_ = steadyMs();
      ++refused_;
      continue;
    }
    pumps_.emplace_back([this, client] { pump(client); });
  }
}

// Fires once per arming: mode_ goes back to None with the match. With skip 1 the first matching
// message passes and lowers skip_ to 0, and the second one fires.
PgProxy::Mode PgProxy::take(char type, const QByteArray& payload, int* holdMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ == Mode::None) return Mode::None;
  const bool query = type == 'Q';
  // The payload ends in a zero byte, where the copy from constData() stops. Case and outer blanks
  // do not matter, but "COMMIT;" would not match.
  const bool commit = query && QByteArray(payload.constData()).trimmed().toUpper() == "COMMIT";
  // A statement is either a simple query (Q) or an extended one, which is counted at its Sync (S),
  // the message that asks for the server's answer.
  const bool matches = mode_ == Mode::DropStatementAnswer ? (query || type == 'S') : commit;
  if (!matches) return Mode::None;
  if (skip_ > 0) {
    --skip_;
    return Mode::None;
  }
  const Mode m = mode_;
  *holdMs = holdMs_;
  if (m == Mode::HoldCommit) ++heldTaken_;
  mode_ = Mode::None;
  // The refusal starts only now, when the loss happens, and exchange(0) keeps it from starting
  // again at a later one.
  if (const int ms = refuseAfterFireMs_.exchange(0)) refuseConnectionsFor(ms);
  ++fired_;
  return m;
}

// Runs in a thread of its own for one client connection, with one server connection to match; when
// either side ends, both are closed.
void PgProxy::pump(int client) {
  const int server = connectTo(host_, serverPort_);
  if (server < 0) {
    ::close(client);
    return;
  }
  QByteArray fromClient;
  bool started = false;  // past the startup message: typed messages follow
  bool doomed = false;   // the next answer is dropped
  bool open = true;
  char buf[65536];
  while (open && !stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0) continue;
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(server, buf, sizeof buf, 0);
      if (n <= 0 || doomed) break;  // the answer to a doomed statement never arrives
      if (!sendAll(client, buf, n)) break;
    }
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) break;
    // TCP keeps no message borders: one read may bring half a message or several, so an incomplete
    // rest waits here for the next read.
    fromClient.append(buf, n);
    // forward whole messages, looking at each
    while (open) {
      qsizetype size;
      char type = 0;
      if (!started) {
        if (fromClient.size() < 8) break;
        size = be32(fromClient.constData());
        const quint32 code = be32(fromClient.constData() + 4);
        if (code == 196608) started = true;  // protocol 3.0 startup; SSL and GSS requests come before
      } else {
        if (fromClient.size() < 5) break;
        type = fromClient[0];
        // The length counts itself but not the type byte: a COMMIT query has length 4 + 7 = 11
        // with its closing zero, and so 12 bytes in all.
        size = 1 + be32(fromClient.constData() + 1);
      }
      if (fromClient.size() < size) break;
      const QByteArray message = fromClient.left(size);
      fromClient.remove(0, size);
      if (type == 'Q' || type == 'S') ++roundTrips_;
      int holdMs = 0;
      const Mode m = type ? take(type, message.mid(5), &holdMs) : Mode::None;
      // The COMMIT is not forwarded. The server sees its client go and rolls the transaction back,
      // so nothing is stored.
      if (m == Mode::CutAtCommit) {
        open = false;
        break;
      }
      if (m == Mode::HoldCommit) {
        // the client's side goes at once; the server's session lives on with its transaction
        ::shutdown(client, SHUT_RDWR);
        {
          std::unique_lock<std::mutex> lock(mutex_);
          // Ends at the release, at the proxy's end or after holdMs, whichever comes first; the
          // wait gives up the mutex meanwhile, so other pumps can go on.
          heldReleased_.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return released_ || stop_; });
        }
        sendAll(server, message.constData(), message.size());
        // Closing waits for the server's answer, at most 10 s, so that heldLanded_ normally rises
        // only once the commit is done.
        pollfd w{server, POLLIN, 0};
        ::poll(&w, 1, 10000);
        ++heldLanded_;
        open = false;
        break;
      }
      if (!sendAll(server, message.constData(), message.size())) {
        open = false;
        break;
      }
      // Set after the message went out: the server carries it out, and only its answer is lost.
      if (m != Mode::None) doomed = true;
    }
  }
  ::close(client);
  ::close(server);
}

ProxiedConn::ProxiedConn() {
  const TestDb::PgServer pg = TestDb::pgServer();
  proxy_ = std::make_unique<PgProxy>(pg.host, pg.port);
  if (!proxy_->listening()) return;
  // Kept only once the proxy listens; an empty value tells the destructor that Conn was not
  // redirected.
  directSource_ = db::ConnString().dataSource;
  db::ConnString().dataSource = proxy_->address();
  db::ReopenConnection();
  ready_ = db::Conn().isOpen();
}

ProxiedConn::~ProxiedConn() {
  if (!directSource_.isEmpty()) {
    db::ConnString().dataSource = directSource_;
    // Conn goes back to the direct address before the proxy is destroyed, so it does not hang on a
    // link that is about to vanish.
    db::ReopenConnection();
  }
  proxy_.reset();
}

LostAnswer::LostAnswer() {
  if (!TestDb::isPostgres()) {
    // Without PostgreSQL there is no link to break, so the hook plays the loss: it returns true
    // for one armed commit, after letting skip_ commits by.
    db::afterCommitHook = [this] {
      if (!armed_) return false;
      if (skip_ > 0) {
        --skip_;
        return false;
      }
      armed_ = false;
      ++fired_;
      return true;
    };
    ready_ = true;
    return;
  }
  proxied_ = std::make_unique<ProxiedConn>();
  ready_ = proxied_->ready();
}

LostAnswer::~LostAnswer() {
  db::afterCommitHook = {};
  proxied_.reset();
}

void LostAnswer::loseNextCommit(int skip) {
  if (proxied_) {
    proxied_->proxy().dropCommitAnswerAfter(skip);
  } else {
    armed_ = true;
    skip_ = skip;
  }
}

int LostAnswer::fired() const { return proxied_ ? proxied_->proxy().fired() : fired_; }

namespace {
constexpr int kHeldMs = 2500;        // beyond the shortened wait
constexpr int kReleasedAtLatestMs = 120000;
constexpr int kWaitMs = 300;         // the shortened wait for the old session
constexpr int kRetryPauseMs = 2100;  // a failed reopen is believed for 2 s
}  // namespace

UnknownCommit::UnknownCommit(Way way, int awayMs, Of of) : way_(way), awayMs_(awayMs) {
  if (!TestDb::isPostgres()) return;
  // For another process only a bare proxy is made: this process's Conn and its wait for a lost
  // session stay as they are.
  if (of == Of::AnotherProcess) {
    const TestDb::PgServer pg = TestDb::pgServer();
    bare_ = std::make_unique<PgProxy>(pg.host, pg.port);
    ready_ = bare_->listening();
    return;
  }
  shortenTheWait();
  proxied_ = std::make_unique<ProxiedConn>();
  ready_ = proxied_->ready();
}

UnknownCommit::~UnknownCommit() {
  // Sets a fixed 20000, not the value found before, so a wait set by a test beforehand does not
  // survive this object.
  db::setLostSessionWait(20000);
  proxied_.reset();
  bare_.reset();
}

void UnknownCommit::shortenTheWait() { db::setLostSessionWait(kWaitMs); }

void UnknownCommit::addWays() {
  QTest::addColumn<int>("way");
  QTest::addColumn<bool>("stored");
  // "stored" follows from what reaches the server: Held and Refused pass the COMMIT on, Cut does
  // not.
  QTest::newRow("old session commits after the wait") << int(Way::Held) << true;
  QTest::newRow("stored, link refused after the loss") << int(Way::Refused) << true;
  QTest::newRow("not stored, link refused after the loss") << int(Way::Cut) << false;
}

void UnknownCommit::addWaysAfterTheWindow() {
  QTest::addColumn<bool>("restart");
  QTest::addColumn<int>("way");
  QTest::addColumn<bool>("stored");
  for (const bool restart : {false, true}) {
    const char* leave = restart ? "program started again" : "window closed";
    for (const WayRow& w : kWays) QTest::addRow("%s, %s", leave, w.name) << restart << int(w.way) << w.stored;
  }
}

void UnknownCommit::armNextCommit() {
  if (!proxy()) return;
  PgProxy& proxy = *this->proxy();
  switch (way_) {
    case Way::Held:
      // A hold that ends by itself outlasts the shortened wait, 2500 against 300; one that a test
      // releases gets a far later limit as a backstop.
      proxy.holdNextCommit(untilReleased_ ? kReleasedAtLatestMs : kHeldMs);
      return;
    case Way::Refused:
      proxy.dropNextCommitAnswer();
      break;
    case Way::Cut:
      proxy.cutAtNextCommit();
      break;
  }
  proxy.refuseConnectionsAfterTheLossFor(awayMs_);
}

namespace {
// The program's pause after its last refused reopen is over, so that its next statement tries
// the link again: on a busy machine it may learn of a refusal well after the proxy made it.
bool reopenPauseOver() {
  const auto& failed = db::state().reopenFailedAt;
  return !failed || std::chrono::steady_clock::now() - *failed >= std::chrono::milliseconds(kRetryPauseMs);
}
}  // namespace

void UnknownCommit::waitUntilReopenIsTriedAgain() {
  if (!proxy()) return;
  const PgProxy& proxy = *this->proxy();
  // The refusal has to be seen first: before any failed reopen, reopenPauseOver() is true at once
  // and would wait for nothing.
  QTRY_VERIFY_WITH_TIMEOUT(proxy.refused() > 0, 60000);
  QTRY_VERIFY_WITH_TIMEOUT(reopenPauseOver(), 60000);
}

void UnknownCommit::release() {
  if (proxy()) proxy()->releaseHeldCommit();
}

void UnknownCommit::waitUntilKnowable() {
  if (way_ == Way::Held) {
    // the held commit in, as the server answered it: on a busy machine that can be long after
    // its hold
    release();
    // Both counters are compared, so with no commit taken, 0 against 0, this passes at once.
    if (proxy()) QTRY_VERIFY_WITH_TIMEOUT(proxy()->heldLanded() >= proxy()->heldTaken(), 60000);
    // and the loop run once, as any wait runs it, however soon the commit landed: a window closed
    // before is gone then
    QTest::qWait(1);
    return;
  }
  // Time left of the refusal: until 5000 with the clock at 4200 leaves 800 ms. Without a proxy the
  // result is negative and the wait is skipped.
  const qint64 left = (proxy() ? proxy()->refusedUntilMs() : 0) - steadyMs();
  if (left > 0) QTest::qWait(int(left));
  // and the program's pause after its last refused reopen over
  QTRY_VERIFY_WITH_TIMEOUT(reopenPauseOver(), 60000);
  QTest::qWait(1);
}
