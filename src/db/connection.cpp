#include "db/connection.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "db/connection_parts.h"
#include "db/lock_wait.h"
#include "db/odbc_string.h"
#include "db/pg_exec.h"
#include "db/session_zone.h"
#include "db/wait_hook.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"

namespace db {

namespace {

constexpr std::chrono::milliseconds kRetryPause{2000};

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
  st.driver = d.driver();
  st.openRefusal.clear();
  st.zoneNote.clear();
  if (!d.open()) return false;
  applyLockWait(d, st.provider);
  if (st.provider == Provider::PostgreSQL) {
    // after a lost answer, the lookup waits until this process has ended
    QSqlQuery q(d);
    if (q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next()) st.backend = q.value(0).toString();
    const SessionZone zone = setDeskTimeZone(d);
    if (!zone.ok()) {
      // a session whose moments would be shifted is not used
      QStringList names;
      for (const QString& name : zone.refused) names << zoneText(name);
      st.openRefusal = QStringLiteral("服务器不接受本机的时区（") + names.join(QStringLiteral("、")) +
                       QStringLiteral("）：") + stripSecrets(zone.why);
      d.close();
      return false;
    }
    if (!zone.refused.isEmpty())
      st.zoneNote = QStringLiteral("服务器不接受本机的时区“") + zone.refused.front() +
                    QStringLiteral("”，本次连接按“") + zoneText(zone.used) + QStringLiteral("”计时。");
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

QString openRefusal() { return state().openRefusal; }

QString sessionZoneNote() { return state().zoneNote; }

bool isProgramConn(const QString& connectionName) {
  return !connectionName.isEmpty() && connectionName == state().name;
}

DbError lostError(const QString& number, DbError::Kind kind) {
  return DbError{number.isEmpty() ? QStringLiteral("-1") : number,
                 kind == DbError::Kind::Reconnected ? reconnectedMessage() : unreachableMessage(), kind};
}

DbError reopenAfterLoss(const QString& number) {
  const State& st = state();
  if (st.reopenFailedAt && std::chrono::steady_clock::now() - *st.reopenFailedAt < kRetryPause)
    return lostError(number, DbError::Kind::Unreachable);
  return lostError(number, reopenQuietly() ? DbError::Kind::Reconnected : DbError::Kind::Unreachable);
}

bool midStatement(const QString& connectionName) {
  if (sessionTaken() && isProgramConn(connectionName)) return true;
  return pg::anyAwaitingAnswer() && pg::awaitingAnswer(QSqlDatabase::database(connectionName, false).driver());
}

DbError sessionBusyError() { return DbError{QStringLiteral("-1"), sessionBusyMessage(), DbError::Kind::SessionBusy}; }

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
  // could find them. libpq writes the line's prefix in the desk's language: "第1行" on a Chinese one.
  static const QRegularExpression excerpt(QStringLiteral("(\\n?LINE \\d+: |(^|\\n)第\\d+行)[^\\n]*(\\n *\\^ *)?"));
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
  if (isLockWaitEnded(err.number)) {
    err.description = lockWaitEndedMessage();
    err.kind = DbError::Kind::LockWaitEnded;
  } else if (err.number == QLatin1String("5") && state().provider == Provider::SQLite) {
    // SQLite's busy: another program's write held the file past the connection's busy time-out
    err.description = fileBusyMessage();
    err.kind = DbError::Kind::LockWaitEnded;
  }
  // a failure that the driver left without words still says what failed
  if (err.description.isEmpty()) err.description = QStringLiteral("数据库语句执行失败");
  return err;
}

void showError(const DbError& e, const QString& title) {
  if (showConnectionLoss(e)) return;
  Prompt::errorBox(e.number, e.description.isEmpty() ? QStringLiteral("数据库语句执行失败") : e.description, title);
}

bool showConnectionLoss(const DbError& e) {
  if (!e.inWords()) return false;
  Prompt::show(e.description, Prompt::Icon::Information, QStringLiteral("提示"));
  return true;
}

void errorBox(const DbError& e, const QString& description) {
  if (e.inWords())
    Prompt::show(description, Prompt::Icon::Information, QStringLiteral("提示"));
  else
    Prompt::errorBox(e.number, description);
}

void setLockWait(int milliseconds) {
  state().lockWaitMs = milliseconds;
  if (Conn().isOpen()) applyLockWait(Conn(), state().provider);
}

bool isLockWaitEnded(const QString& nativeCode) {
  // PostgreSQL's lock_not_available; SQL Server's lock request time-out
  return nativeCode == QLatin1String("55P03") || nativeCode == QLatin1String("1222");
}

QString fileBusyMessage() {
  return QStringLiteral("另一个程序正在写入同一个数据库，等待超时，本次操作没有完成。请稍后再试。");
}

QString lockWaitEndedMessage() {
  return QStringLiteral("另一个保存正在修改同一份合同，等待超时，本次没有保存。请稍后再试。");
}

}  // namespace db
