#include "db/connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "db/lock_wait.h"
#include "db/lost_save.h"
#include "db/odbc_string.h"
#include "db/pg_exec.h"
#include "db/session_zone.h"
#include "db/wait_hook.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"

namespace db {
namespace {

struct State {
  QString name;  // QSqlDatabase connection name of Conn
  ConnStringT connString;
  Provider provider = Provider::SqlServer;
  int serial = 0;
  // every (re)open starts a new session; a transaction belongs to the session it began in
  int session = 0;
  int openTransactions = 0;   // active, of the present session
  int staleTransactions = 0;  // still active, of a session that is gone
  // when a reopen after a loss last failed: the statements of the same action do not each wait
  // for the server again
  std::optional<std::chrono::steady_clock::time_point> reopenFailedAt;
  std::optional<Transport> transport;
  QString backend;  // PostgreSQL: pg_backend_pid() of the present session
  bool saveKeys = true;
  int lostSessionWaitMs = 20000;
  int lockWaitMs = 5000;
};

constexpr std::chrono::milliseconds kRetryPause{2000};

// SQLite compiles a statement anew at every prepare, most of a small write's cost: a statement
// Conn runs again is prepared once and kept. A Query borrows it for its life; another with the
// same text meanwhile prepares its own.
struct KeptStatement {
  QSqlQuery q;  // empty while borrowed
  const void* holder = nullptr;
};
constexpr size_t kKeptStatements = 256;

struct KeptStatements {
  std::unordered_map<QString, KeptStatement> bySql;
  // the one each holder borrowed, found again without hashing its text
  std::unordered_map<const void*, KeptStatement*> lent;
  void clear() {
    lent.clear();
    bySql.clear();
  }
};

KeptStatements& keptStatements() {
  static KeptStatements* kept = [] {
    // gone with the application, before the driver they belong to
    qAddPostRoutine([] { keptStatements().clear(); });
    return new KeptStatements;
  }();
  return *kept;
}

State& state() {
  static State s;
  return s;
}

// Conn's connection object for this driver: the one there is when it is kept, else a new one.
QSqlDatabase connectionObject(const QString& driver) {
  const QString& name = state().name;
  return QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(driver, name);
}

Transport currentTransport() { return state().transport ? *state().transport : transportFromSettings(); }

// How long a statement of this session waits for another session's lock: a few seconds, so that
// a save meeting another desk's row lock ends with words instead of freezing the window.
bool applyLockWait(const QSqlDatabase& d, Provider provider) {
  QSqlQuery q(d);
  switch (provider) {
    case Provider::PostgreSQL:
      return q.exec(QStringLiteral("SET lock_timeout = %1").arg(state().lockWaitMs));
    case Provider::SqlServer:
      return q.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(state().lockWaitMs > 0 ? state().lockWaitMs : -1));
    case Provider::SQLite:
      break;  // its busy time-out is the connection option
  }
  return true;
}

// Opens Conn from `cs`. A new login makes a new connection object; a reopen (`keepObject`) gives
// the one there is a new session, so that copies of Conn held by callers follow it.
bool openNew(const ConnStringT& cs, bool keepObject = false) {
  State& st = state();
  const Provider provider = providerFromName(cs.provider);
  keepObject = keepObject && !st.name.isEmpty() && provider == st.provider && QSqlDatabase::contains(st.name);
  // the transactions of the session that ends end with it
  st.staleTransactions += st.openTransactions;
  st.openTransactions = 0;
  ++st.session;
  keptStatements().clear();
  if (!st.name.isEmpty()) {
    {
      QSqlDatabase old = QSqlDatabase::database(st.name, false);
      old.close();
    }
    if (!keepObject) QSqlDatabase::removeDatabase(st.name);
  }
  st.connString = cs;
  st.provider = provider;
  if (!keepObject) st.name = QStringLiteral("pactora_%1").arg(++st.serial);

  QSqlDatabase d;
  switch (st.provider) {
    case Provider::SQLite: {
      d = connectionObject(QStringLiteral("QSQLITE"));
      d.setDatabaseName(cs.dataSource);
      d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
      // the embedded file must exist: opening never creates a database
      if (cs.dataSource.isEmpty() || !QFileInfo(cs.dataSource).isFile()) return false;
      break;
    }
    case Provider::PostgreSQL: {
      d = connectionObject(QStringLiteral("QPSQL"));
      QString host = cs.dataSource;
      int port = -1;
      const int colon = host.lastIndexOf(QLatin1Char(':'));
      if (colon > 0) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok) {
          port = p;
          host = host.left(colon);
        }
      }
      if (host.isEmpty() || cs.catalog.isEmpty()) return false;
      d.setHostName(host);
      if (port > 0) d.setPort(port);
      d.setDatabaseName(cs.catalog);
      d.setUserName(cs.userId);
      d.setPassword(cs.password);
      // the server's default statement time-out is none, which is what a reopened connection wants
      const Transport t = currentTransport();
      const std::optional<QString> options = pgConnectOptions(t.sslMode, t.sslRootCert);
      if (!options) return false;
      d.setConnectOptions(*options);
      break;
    }
    case Provider::SqlServer: {
      d = connectionObject(QStringLiteral("QODBC"));
      QString driver = SettingsStore::value(QStringLiteral("DBConfig"), QStringLiteral("OdbcDriver"));
      if (driver.isEmpty()) driver = QStringLiteral("ODBC Driver 18 for SQL Server");
      const Transport t = currentTransport();
      const std::optional<QString> encrypt = odbcEncrypt(t.encrypt);
      const std::optional<bool> trust = odbcTrustServerCertificate(t.trustServerCertificate);
      if (!encrypt || !trust) return false;
      // the whole string is ours, login included: nothing is spliced in unquoted
      d.setDatabaseName(
          odbcConnectionString({driver, cs.dataSource, cs.catalog, cs.userId, cs.password, *encrypt, *trust}));
      d.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=30"));
      break;
    }
  }
  d.setNumericalPrecisionPolicy(QSql::HighPrecision);
  st.backend.clear();
  if (!d.open()) return false;
  applyLockWait(d, st.provider);
  if (st.provider == Provider::PostgreSQL) {
    // after a lost answer, the lookup waits until this process has ended
    QSqlQuery q(d);
    if (q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next()) st.backend = q.value(0).toString();
    // a session whose moments would be shifted is not used
    if (!setDeskTimeZone(d)) return false;
  }
  if (st.provider == Provider::SQLite) {
    QSqlQuery q(d);
    q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // 64 MB of pages rather than 2: a company-wide list reads the whole contract table, and
    // with the default cache every refill reads it from the file again
    q.exec(QStringLiteral("PRAGMA cache_size = -65536"));
  }
  return true;
}

}  // namespace

QString ConnStringT::text() const {
  return QStringLiteral("Provider=") + provider + QStringLiteral(";Password=") + password +
         QStringLiteral(";Persist Security Info=False;User ID=") + userId + QStringLiteral(";Initial Catalog='") +
         catalog + QStringLiteral("';Data Source='") + dataSource + QStringLiteral("'");
}

Transport transportFromSettings() {
  const QString g = QStringLiteral("DBConfig");
  return Transport{SettingsStore::value(g, QStringLiteral("Encrypt")),
                   SettingsStore::value(g, QStringLiteral("TrustServerCertificate")),
                   SettingsStore::value(g, QStringLiteral("SslMode")),
                   SettingsStore::value(g, QStringLiteral("SslRootCert"))};
}

void useTransport(const std::optional<Transport>& transport) { state().transport = transport; }

QSqlDatabase Conn() {
  if (state().name.isEmpty()) return QSqlDatabase();
  return QSqlDatabase::database(state().name, false);
}

ConnStringT& ConnString() { return state().connString; }

Dialect dialect() { return Dialect(state().provider); }

bool OpenConnection(const QString& userId, const QString& password, const QString& database, const QString& server) {
  QString provider = SettingsStore::value(QStringLiteral("DBConfig"), QStringLiteral("Provider"));
  if (provider.isEmpty()) provider = QStringLiteral("SQLOLEDB.1");
  return OpenConnection(provider, userId, password, database, server);
}

bool OpenConnection(const QString& provider, const QString& userId, const QString& password, const QString& database,
                    const QString& server) {
  state().reopenFailedAt.reset();
  return openNew(ConnStringT{provider, password, userId, database, server});
}

namespace {

std::vector<std::pair<int, std::function<void()>>>& sessionRestorers() {
  static std::vector<std::pair<int, std::function<void()>>> restorers;
  return restorers;
}

bool reopenQuietly() {
  State& st = state();
  const ConnStringT cs = st.connString;
  const bool ok = openNew(cs, true);
  if (ok) {
    st.reopenFailedAt.reset();
    // a copy: a restorer may run statements, which must not change the list under it
    const auto restorers = sessionRestorers();
    for (const auto& [handle, restore] : restorers) restore();
  } else
    st.reopenFailedAt = std::chrono::steady_clock::now();
  return ok;
}

bool isProgramConn(const QString& connectionName) {
  return !connectionName.isEmpty() && connectionName == state().name;
}

DbError lostError(const QString& number, DbError::Kind kind) {
  return DbError{number.isEmpty() ? QStringLiteral("-1") : number,
                 kind == DbError::Kind::Reconnected ? reconnectedMessage() : unreachableMessage(), kind};
}

// After a lost connection: reopened, or not reachable. Right after a failed attempt the server is
// taken as still away.
DbError reopenAfterLoss(const QString& number) {
  const State& st = state();
  if (st.reopenFailedAt && std::chrono::steady_clock::now() - *st.reopenFailedAt < kRetryPause)
    return lostError(number, DbError::Kind::Unreachable);
  return lostError(number, reopenQuietly() ? DbError::Kind::Reconnected : DbError::Kind::Unreachable);
}

// The values bound to a driver's statement, which QSqlResult keeps to itself.
struct ResultValues : QSqlResult {
  static QVariantList& of(const QSqlResult* r) { return (r->*&ResultValues::boundValues)(); }
};

bool keepsStatements(const QString& connectionName) {
  return state().provider == Provider::SQLite && isProgramConn(connectionName);
}

// Runs `sql` with `values` in the statement kept for it, prepared at its first run and lent to
// `holder` in `q`; nullopt when it is not kept here (not SQLite's Conn, or lent to another Query).
std::optional<bool> runKept(const void* holder, const QString& connectionName, const QString& sql,
                            const QVariantList& values, bool forwardOnly, QSqlQuery& q) {
  if (!keepsStatements(connectionName)) return std::nullopt;
  KeptStatements& all = keptStatements();
  auto& kept = all.bySql;
  auto it = kept.find(sql);
  if (it == kept.end()) {
    if (kept.size() >= kKeptStatements) std::erase_if(kept, [](const auto& e) { return e.second.holder == nullptr; });
    QSqlQuery prepared(QSqlDatabase::database(connectionName, false));
    prepared.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!prepared.prepare(sql)) {
      q = std::move(prepared);
      return false;
    }
    it = kept.emplace(sql, KeptStatement{std::move(prepared), nullptr}).first;
  }
  KeptStatement& k = it->second;
  if (k.holder && k.holder != holder) return std::nullopt;
  if (!k.holder) {
    k.holder = holder;
    q = std::move(k.q);
    all.lent.emplace(holder, &k);
  }
  q.setForwardOnly(forwardOnly);
  // Qt's bindValue names every position anew (a formatted text and a hash look-up per value): once
  // the positions are known, the values go straight into the statement's list
  QVariantList& bound = ResultValues::of(q.result());
  if (bound.size() == values.size()) {
    std::copy(values.cbegin(), values.cend(), bound.begin());
  } else {
    for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(int(i), values[i]);
  }
  return q.exec();
}

// The statement given back by its Query, reset so that it holds no read open; false when `q` was
// not lent.
bool releaseKept(const void* holder, QSqlQuery& q) {
  auto& lent = keptStatements().lent;
  const auto it = lent.find(holder);
  if (it == lent.end()) return false;
  KeptStatement& k = *it->second;
  lent.erase(it);
  q.finish();
  k.q = std::move(q);
  k.holder = nullptr;
  return true;
}

// A statement that hands no rows back, run on `connection` in the statement kept for it where
// there is one; false and the driver's error on failure.
bool execKept(const QSqlDatabase& connection, const QString& sql, const QVariantList& values, QSqlError* error) {
  QSqlQuery q;
  const int holder = 0;
  std::optional<bool> ran = runKept(&holder, connection.connectionName(), sql, values, true, q);
  if (!ran) {
    q = QSqlQuery(connection);
    ran = values.isEmpty() ? q.exec(sql) : pg::exec(q, sql, values);
  }
  if (!*ran) *error = q.lastError();
  releaseKept(&holder, q);
  return *ran;
}

// What is bound: texts without NUL characters.
QVariant bindable(const QVariant& v) {
  if (v.typeId() != QMetaType::QString || v.isNull()) return v;
  const QString s = v.toString();
  if (!s.contains(QChar(0))) return v;
  return QString(s).remove(QChar(0));
}

QVariantList bindables(const QVariantList& values) {
  QVariantList out;
  out.reserve(values.size());
  for (const QVariant& v : values) out << bindable(v);
  return out;
}

// Whether the session of `connectionName` is still waiting for another statement's answer, which
// a timer's work may meet while a save waits with the event loop running: nothing is sent then.
bool midStatement(const QString& connectionName) {
  return pg::anyAwaitingAnswer() && pg::awaitingAnswer(QSqlDatabase::database(connectionName, false).driver());
}

DbError sessionBusyError() { return DbError{QStringLiteral("-1"), sessionBusyMessage()}; }

// A write that the program may have to look for after a lost answer: INSERT, UPDATE, DELETE or
// MERGE, also after a WITH and also when it hands rows back.
bool isRowWrite(const QString& sql) {
  static const QRegularExpression write(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|MERGE)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression withWrite(
      QStringLiteral("^\\s*WITH\\b.*\\b(INSERT|UPDATE|DELETE|MERGE)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return write.match(sql).hasMatch() || withWrite.match(sql).hasMatch();
}

// A statement that may wait for another session's row lock: a write or a locking read.
bool mayWaitForRowLocks(const QString& sql) {
  static const QRegularExpression locking(QStringLiteral("\\bFOR\\s+(NO\\s+KEY\\s+)?(UPDATE|SHARE|KEY\\s+SHARE)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  return isRowWrite(sql) || locking.match(sql).hasMatch();
}

}  // namespace

int addSessionRestorer(std::function<void()> restore) {
  static int serial = 0;
  sessionRestorers().emplace_back(++serial, std::move(restore));
  return serial;
}

void removeSessionRestorer(int handle) {
  auto& r = sessionRestorers();
  r.erase(std::remove_if(r.begin(), r.end(), [handle](const auto& e) { return e.first == handle; }), r.end());
}

void ReopenConnection() {
  if (!reopenQuietly()) Prompt::show(unreachableMessage());
}

QString reconnectedMessage() {
  return QStringLiteral("与数据库的连接曾经中断，现已重新连接。刚才的操作没有完成，请重新保存。");
}

QString unreachableMessage() { return QStringLiteral("无法连接数据库，请检查网络或稍后再试。"); }

bool isConnectionFailure(const QSqlError& e, const QSqlDatabase& connection) {
  // driver state: no open connection at all (on PostgreSQL, libpq holds the session broken)
  if (!connection.isValid() || !connection.isOpen()) return true;
  const QString driver = connection.driverName();
  // an embedded file has no session to lose; its driver files step failures as connection errors
  if (driver == QLatin1String("QSQLITE")) return false;
  if (e.type() == QSqlError::ConnectionError) return true;
  for (QString code : e.nativeErrorCode().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    code = code.trimmed().toUpper();
    // SQLSTATE class 08 (connection exception) on PostgreSQL and ODBC alike
    if (code.size() == 5 && code.startsWith(QLatin1String("08"))) return true;
    if (code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03")) return true;
    // the SQL Server client's native numbers for a broken link
    if (driver == QLatin1String("QODBC")) {
      static const QStringList link = {QStringLiteral("10053"), QStringLiteral("10054"), QStringLiteral("10060"),
                                       QStringLiteral("10061"), QStringLiteral("233"),   QStringLiteral("64"),
                                       QStringLiteral("121"),   QStringLiteral("53"),    QStringLiteral("11001")};
      if (link.contains(code)) return true;
    }
  }
  // PostgreSQL: the driver's state above is libpq's connection status; its words, translated on
  // a Chinese desk, tell nothing more
  if (driver != QLatin1String("QODBC")) return false;
  // an ODBC driver may leave a broken link without a code: its texts, the last resort
  static const char* const texts[] = {"communication link failure", "tcp provider", "[08s01]", "08s01",
                                      "connection is dead"};
  const QString all = (e.databaseText() + QLatin1Char(' ') + e.driverText()).toLower();
  for (const char* t : texts)
    if (all.contains(QLatin1String(t))) return true;
  return false;
}

bool isReadOnlyStatement(const QString& sql) {
  qsizetype i = 0;
  while (i < sql.size() && (sql[i].isSpace() || sql[i] == u'(')) ++i;
  return sql.mid(i, 6).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0 &&
         (i + 6 >= sql.size() || !sql[i + 6].isLetterOrNumber());
}

QDate zeroDate() { return QDate(1899, 12, 30); }

QDateTime serverNow() {
  Query q(dialect().serverNowSelect());
  if (!q.exec() || !q.next()) return {};
  return toDateTime(q.value(0));
}

QDate GetServerDate() {
  Query q(dialect().serverNowSelect());
  if (!q.exec()) {
    showError(q.error());
    return zeroDate();
  }
  if (!q.next()) return zeroDate();
  const QDateTime t = toDateTime(q.value(QStringLiteral("系统时间")));
  if (!t.isValid()) return zeroDate();
  // "YYYY/MM/DD" and back: the time of day is dropped
  return QDate::fromString(t.date().toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("yyyy/MM/dd"));
}

QString stripSecrets(QString text) {
  // PostgreSQL quotes the statement around the fault ("LINE 1: EXECUTE … ('value…" and a caret
  // line): the bound values as literals, possibly cut off in the middle, where no masking below
  // could find them
  static const QRegularExpression excerpt(QStringLiteral("\\n?LINE \\d+: [^\\n]*(\\n *\\^ *)?"));
  text.remove(excerpt);
  const ConnStringT& cs = state().connString;
  if (cs.password.isEmpty()) return text;
  const QSqlDatabase c = Conn();
  // the strings that carry the password, then the password in each quoting a driver may echo:
  // ODBC braces, libpq's backslashes, SQL's doubled quotes, and as it is
  QString backslashed = cs.password;
  backslashed.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
  const QString forms[] = {cs.text(),
                           c.driverName() == QLatin1String("QODBC") ? c.databaseName() : QString(),
                           odbcQuoted(cs.password),
                           QString(cs.password).replace(QLatin1Char('}'), QLatin1String("}}")),
                           backslashed,
                           QString(cs.password).replace(QLatin1Char('\''), QLatin1String("''")),
                           cs.password};
  for (const QString& f : forms)
    if (!f.isEmpty()) text.replace(f, QStringLiteral("***"));
  return text;
}

DbError errorOf(const QSqlError& e) {
  DbError err;
  err.number = e.nativeErrorCode();
  if (err.number.isEmpty()) err.number = QString::number(int(e.type()));
  QString d = e.databaseText();
  if (!e.driverText().isEmpty() && !d.contains(e.driverText()))
    d = d.isEmpty() ? e.driverText() : e.driverText() + QStringLiteral(": ") + d;
  err.description = stripSecrets(d.trimmed());
  // the wait for another session's lock ended: said in words, the number kept
  if (isLockWaitEnded(err.number)) err.description = lockWaitEndedMessage();
  // a failure that the driver left without words still says what failed
  if (err.description.isEmpty()) err.description = QStringLiteral("数据库语句执行失败");
  return err;
}

void showError(const DbError& e, const QString& title) {
  if (showConnectionLoss(e)) return;
  Prompt::errorBox(e.number, e.description.isEmpty() ? QStringLiteral("数据库语句执行失败") : e.description, title);
}

bool showConnectionLoss(const DbError& e) {
  if (!e.connectionLost()) return false;
  Prompt::show(e.description, Prompt::Icon::Information, QStringLiteral("提示"));
  return true;
}

Query::Query(const QString& sql, const QSqlDatabase& connection)
    : q_(static_cast<QSqlResult*>(nullptr)), connectionName_(connection.connectionName()), sql_(sql) {
  // SQLite's Conn lends its kept statement at the run: none is made here for it
  if (keepsStatements(connectionName_)) return;
  q_ = QSqlQuery(connection);
  q_.setForwardOnly(true);
  q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

Query::~Query() {
  if (releaseKept(this, q_)) return;
  // only a statement the driver prepared must wait for the transaction's end; any other goes now,
  // and with it a read the driver is still receiving, which would keep the session busy
  if (!preparedByDriver()) return;
  if (Transaction* t = Transaction::openOn(connectionName_)) {
    q_.finish();  // SQLite will not commit past a statement that still holds rows
    t->keep(q_);
  }
}

bool Query::preparedByDriver() const { return !(positional_.isEmpty() && named_.empty()) && !pg::sentHere(q_); }

void Query::renew() {
  q_ = QSqlQuery(QSqlDatabase::database(connectionName_, false));
  q_.setForwardOnly(forwardOnly_);
  q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

void Query::finish() {
  q_.finish();
  // PostgreSQL: a forward-only read by the driver keeps the session busy until its last row is
  // received, and a statement sent meanwhile would take the driver's three round trips. Nothing
  // was prepared for it, so it is let go at once.
  if (!preparedByDriver() && q_.driver() && q_.driver()->dbmsType() == QSqlDriver::PostgreSQL) renew();
}

void Query::fetchWholeResult() {
  forwardOnly_ = false;
  q_.setForwardOnly(false);
}

Query& Query::bind(const QVariant& value) {
  positional_ << value;
  return *this;
}

Query& Query::bind(const QString& placeholder, const QVariant& value) {
  named_.emplace_back(placeholder, value);
  return *this;
}

bool Query::run() {
  // not yet a statement of its own: the one kept for the text, where it is free
  if (q_.driver()->dbmsType() == QSqlDriver::UnknownDbms && keepsStatements(connectionName_)) {
    if (named_.empty() && QSqlDatabase::database(connectionName_, false).isOpen())
      if (const std::optional<bool> ran =
              runKept(this, connectionName_, sql_, bindables(positional_), forwardOnly_, q_))
        return *ran;
    renew();  // lent to another Query meanwhile, bound by name, or the connection closed
  }
  // a closed connection is not asked (Qt would only warn on stderr)
  if (!q_.driver() || !q_.driver()->isOpen()) return false;
  // run again: the driver's own statement, should it be the driver's turn
  if (pg::sentHere(q_)) renew();
  if (positional_.isEmpty() && named_.empty()) {
    // nothing to bind: run it as it stands (PostgreSQL cannot prepare DDL)
    if (const std::optional<bool> ran = runKept(this, connectionName_, sql_, {}, forwardOnly_, q_)) return *ran;
    // one that may wait for a row lock is sent here, so that its wait keeps the window alive
    if (mayWaitForRowLocks(sql_))
      if (std::optional<QSqlQuery> sent = pg::execBound(q_.driver(), sql_, {}, forwardOnly_)) {
        q_ = std::move(*sent);
        return q_.isActive();
      }
    return q_.exec(sql_);
  }
  if (named_.empty()) {
    const QVariantList values = bindables(positional_);
    if (const std::optional<bool> ran = runKept(this, connectionName_, sql_, values, forwardOnly_, q_)) return *ran;
    return pg::exec(q_, sql_, values);
  }
  if (!q_.prepare(sql_)) return false;
  for (const QVariant& v : positional_) q_.addBindValue(bindable(v));
  for (const auto& [name, v] : named_) q_.bindValue(name, bindable(v));
  return q_.exec();
}

void Query::fail(const DbError& e) {
  error_ = e;
  if (error_.description.isEmpty()) error_.description = QStringLiteral("数据库语句执行失败");
  if (error_.number.isEmpty()) error_.number = QStringLiteral("-1");
}

bool Query::exec() {
  State& st = state();
  const bool onConn = isProgramConn(connectionName_);
  heldRows_.reset();
  heldAt_ = 0;
  implicitRows_ = -1;
  if (onConn && st.openTransactions == 0 && st.staleTransactions == 0 && isRowWrite(sql_)) {
    // a write of its own runs in a transaction of its own, so that a lost answer can be looked for
    Transaction t(QSqlDatabase::database(connectionName_, false));
    if (!t.ok()) {
      fail(t.error());
      return false;
    }
    if (!execute()) return false;
    const int rows = q_.numRowsAffected();
    std::vector<QVariantList> handed;
    if (q_.isSelect()) {
      // SQLite cannot commit past a statement that still holds rows: they are read first
      const QSqlRecord record = q_.record();
      while (q_.next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i) row << q_.value(i);
        handed.push_back(std::move(row));
      }
      const QSqlError read = q_.lastError();
      if (read.isValid()) {
        q_ = QSqlQuery();  // the dead statement goes before its session
        fail(isConnectionFailure(read, Conn()) ? reopenAfterLoss(read.nativeErrorCode()) : errorOf(read));
        return false;
      }
      heldRecord_ = record;
      heldRows_ = std::move(handed);
    }
    finish();  // the session free for the save key: one round trip, not the driver's three
    if (!t.commit()) {
      heldRows_.reset();
      fail(t.error());
      return false;
    }
    implicitRows_ = rows;
    return true;
  }
  return execute();
}

bool Query::next() {
  if (!heldRows_) {
    if (q_.next()) return true;
    // the driver's read received whole: the session is let go for the next statement
    if (!q_.lastError().isValid() && !preparedByDriver() && !pg::sentHere(q_) && q_.driver() &&
        q_.driver()->dbmsType() == QSqlDriver::PostgreSQL)
      renew();
    return false;
  }
  if (heldAt_ >= heldRows_->size()) return false;
  ++heldAt_;
  return true;
}

QVariant Query::value(int i) const {
  if (!heldRows_) return q_.value(i);
  if (heldAt_ == 0 || heldAt_ > heldRows_->size()) return {};
  return (*heldRows_)[heldAt_ - 1].value(i);
}

QVariant Query::value(const QString& name) const {
  return heldRows_ ? value(heldRecord_.indexOf(name)) : q_.value(name);
}

bool Query::execute() {
  State& st = state();
  const bool onConn = isProgramConn(connectionName_);
  if (onConn && st.staleTransactions > 0) {
    // the transaction this statement belongs to went with the lost session
    fail(lostError(QString(), DbError::Kind::Reconnected));
    return false;
  }
  if (midStatement(connectionName_)) {
    fail(sessionBusyError());
    return false;
  }
  if (onConn && beforeStatementHook) beforeStatementHook(sql_);
  if (run()) {
    error_ = {};
    return true;
  }
  const QSqlError first = q_.lastError();
  if (!onConn || !isConnectionFailure(first, Conn())) {
    fail(errorOf(first));
    return false;
  }
  // the connection is gone: reopen it once. Only a read outside a transaction runs again; a
  // write may have reached the server before the answer was lost.
  const bool inTransaction = st.openTransactions > 0;
  const bool replay = !inTransaction && isReadOnlyStatement(sql_);
  q_ = QSqlQuery();  // the dead statement goes before its session
  const DbError lost = reopenAfterLoss(first.nativeErrorCode());
  renew();
  if (lost.kind == DbError::Kind::Unreachable || !replay) {
    fail(lost);
    // a write of its own (no transaction) may have been applied before the answer was lost
    error_.outcomeUnknown = !inTransaction && !isReadOnlyStatement(sql_);
    if (error_.outcomeUnknown) lastUnknownSave() = {};  // it wrote no key
    return false;
  }
  if (run()) {
    error_ = {};
    return true;
  }
  const QSqlError again = q_.lastError();
  fail(isConnectionFailure(again, Conn()) ? lostError(again.nativeErrorCode(), DbError::Kind::Unreachable)
                                          : errorOf(again));
  return false;
}

QString Query::text(int i) const {
  const QVariant v = value(i);
  return v.isNull() ? QString() : v.toString();
}

QString Query::text(const QString& name) const {
  const QVariant v = value(name);
  return v.isNull() ? QString() : v.toString();
}

bool exec(const QString& sql, const QVariantList& values, DbError* error, int* rowsAffected) {
  Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  const bool ok = q.exec();
  if (!ok && error) *error = q.error();
  if (ok && rowsAffected) *rowsAffected = q.rowsAffected();
  return ok;
}

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); }

QVariant nullValue() { return QVariant(QMetaType::fromType<QString>()); }

bool flagSet(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return false;
  bool ok = false;
  const double d = v.toString().trimmed().toDouble(&ok);
  return ok ? d != 0 : v.toBool();
}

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

Transaction::Transaction(const QSqlDatabase& connection)
    : conn_(connection), sqlite_(connection.driverName() == QLatin1String("QSQLITE")) {
  onConn_ = isProgramConn(connection.connectionName());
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
    active_ = execKept(conn_, QStringLiteral("BEGIN IMMEDIATE"), {}, raw);
  } else {
    active_ = conn_.transaction();
    if (!active_) *raw = conn_.lastError();
  }
  if (active_) transactionsByConnection().insert(conn_.connectionName(), this);
  if (active_ && onConn_) {
    ++state().openTransactions;
    session_ = state().session;
    backend_ = state().backend;
  }
  return active_;
}

bool Transaction::stale() const { return onConn_ && session_ != state().session; }

void Transaction::end() {
  if (!active_) return;
  active_ = false;
  auto& open = transactionsByConnection();
  const auto it = open.find(conn_.connectionName());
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

bool Transaction::writeKey(QSqlError* raw) {
  if (!onConn_ || !state().saveKeys) return true;
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString insert =
      QStringLiteral("INSERT INTO 合同保存标记 (标记, 时间) VALUES (?, ") + dialect().nowExpr() + QLatin1Char(')');
  if (!execKept(conn_, insert, {key}, raw)) return false;
  key_ = key;
  return true;
}

bool sessionEnded(const QString& backend) {
  if (backend.isEmpty()) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(state().lostSessionWaitMs);
  bool ended = false;
  const auto looked = [&] {
    QSqlQuery q(Conn());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"));
    q.addBindValue(backend.toInt());
    if (!q.exec() || !q.next()) return true;
    ended = q.value(0).toInt() == 0;
    return ended || std::chrono::steady_clock::now() >= until;
  };
  // a session found ended at once shows nothing
  waitUntil(Wait{QStringLiteral("正在确认刚才的保存…"), -1, 100, looked});
  return ended;
}

namespace {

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

void setLockWait(int milliseconds) {
  state().lockWaitMs = milliseconds;
  if (Conn().isOpen()) applyLockWait(Conn(), state().provider);
}

bool isLockWaitEnded(const QString& nativeCode) {
  // PostgreSQL's lock_not_available; SQL Server's lock request time-out
  return nativeCode == QLatin1String("55P03") || nativeCode == QLatin1String("1222");
}

QString lockWaitEndedMessage() {
  return QStringLiteral("另一个保存正在修改同一份合同，等待超时，本次没有保存。请稍后再试。");
}

bool purgeSaveKeys(DbError* error) {
  return exec(QStringLiteral("DELETE FROM 合同保存标记 WHERE 时间 < ") + dialect().nowMinusMinutes(2 * 24 * 60), {},
              error);
}

bool Transaction::afterLostAnswer(const QString& nativeCode) {
  error_ = reopenAfterLoss(nativeCode);
  const auto unknown = [this] {
    error_.outcomeUnknown = true;
    error_.description = unknownAfterLossMessage(SaveLabel::what(), SaveLabel::check());
    lastUnknownSave() = UnknownSave{key_, backend_};
    return false;
  };
  if (key_.isEmpty() || error_.kind == DbError::Kind::Unreachable) return unknown();
  const Provider p = dialect().provider();
  // a process still running may yet commit: only its end makes a missing key certain
  const bool ended = p == Provider::PostgreSQL ? sessionEnded(backend_) : p == Provider::SQLite;
  switch (keyStored(key_)) {
    case Found::Yes:
      storedAfterLoss_ = true;
      error_ = {};
      tellOutcome(SaveOutcome::Stored, SaveLabel::what(), SaveLabel::check());
      return true;
    case Found::No:
      if (!ended) return unknown();
      return false;  // Kind::Reconnected: not stored, save again
    case Found::CannotTell:
      break;
  }
  return unknown();
}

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
  found = look();
  if (found == Found::Yes) return SaveOutcome::Stored;
  return found == Found::No && ended ? SaveOutcome::NotStored : SaveOutcome::Unknown;
}

UnknownSave& lastUnknownSave() {
  thread_local UnknownSave last;
  return last;
}

bool Transaction::commit() {
  if (!active_) return false;
  if (midStatement(conn_.connectionName())) {
    error_ = sessionBusyError();
    return false;
  }
  lastUnknownSave() = {};
  if (stale()) {
    end();
    error_ = lostError(QString(), DbError::Kind::Reconnected);
    return false;
  }
  QSqlError raw;
  if (!writeKey(&raw)) {
    if (onConn_ && isConnectionFailure(raw, conn_)) {
      // the commit was never sent: the work went with the session
      end();
      error_ = reopenAfterLoss(raw.nativeErrorCode());
      return false;
    }
    error_ = errorOf(raw);
    return false;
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
    ok = conn_.commit();
    if (!ok) raw = conn_.lastError();
  }
  if (ok && onConn_ && afterCommitHook && afterCommitHook()) {
    end();
    return afterLostAnswer(QString());
  }
  if (ok) {
    end();
    return true;
  }
  if (onConn_ && isConnectionFailure(raw, conn_)) {
    // the session is gone with the commit's answer: the commit may or may not have been stored
    end();
    return afterLostAnswer(raw.nativeErrorCode());
  }
  error_ = errorOf(raw);
  return false;
}

qint64 insertReturningId(const QString& table, const QStringList& columns, const QVariantList& values,
                         const QString& idColumn, DbError* error) {
  return insertReturningId(Conn(), table, columns, values, idColumn, error);
}

qint64 insertReturningId(const QSqlDatabase& connection, const QString& table, const QStringList& columns,
                         const QVariantList& values, const QString& idColumn, DbError* error) {
  const Dialect d = dialect();
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                      QLatin1Char(')') + d.outputInserted(idColumn) + QStringLiteral("VALUES (") +
                      marks.join(QLatin1Char(',')) + QLatin1Char(')') + d.returningSuffix(idColumn);
  Query q(sql, connection);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error().isSet() ? q.error() : DbError{QStringLiteral("-1"), QStringLiteral("no id returned")};
    return -1;
  }
  const qint64 id = q.value(0).toLongLong();
  q.finish();  // SQLite will not commit while the RETURNING statement is open
  return id;
}

}  // namespace db
