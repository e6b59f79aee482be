#include "db/connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QPointer>
#include <QSqlField>
#include <QSqlResult>
#include <QStringEncoder>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include <sqlite3.h>

#include "db/lock_wait.h"
#include "db/lost_save.h"
#include "db/odbc_string.h"
#include "db/pg_exec.h"
#include "db/session_zone.h"
#include "db/wait_hook.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"

namespace db {

// A statement SQLite's Conn keeps prepared, run on the engine itself.
struct KeptStatement {
  // Reset: ready to run; FirstRow: the run stepped onto its first row, which next() hands out;
  // Row: next() stands on a row; Handed: a reader steps it on its own; End: no more rows, the
  // statement reset.
  enum class At { Reset, FirstRow, Row, Handed, End };
  sqlite3_stmt* st = nullptr;
  sqlite3* lite = nullptr;
  const void* holder = nullptr;
  At at = At::Reset;
  int changes = 0;  // rows written, as the run ended
  // the bound texts in the engine's UTF-8, read where they stand until the statement is reset
  std::vector<char> texts;
  std::optional<QSqlRecord> record;  // of the present run, made when asked
  KeptStatement() = default;
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;
  ~KeptStatement() { sqlite3_finalize(st); }
  bool busy() const { return at == At::FirstRow || at == At::Row || at == At::Handed; }
};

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
  QString backend;              // PostgreSQL: pg_backend_pid() of the present session
  QPointer<QSqlDriver> driver;  // Conn's, found without the connection list's lock
  bool saveKeys = true;
  int lostSessionWaitMs = 20000;
  int lockWaitMs = 5000;
};

constexpr std::chrono::milliseconds kRetryPause{2000};

// SQLite compiles a statement anew at every prepare, most of a small write's cost: a statement
// Conn runs again is prepared once and kept, on the engine's own statement (the driver's per-run
// work, its values as variants and its copies, would cost as much again). A Query borrows it for
// its life; another with the same text meanwhile prepares its own through the driver.
constexpr size_t kKeptStatements = 256;

// A statement's text hashed by its length and its two ends: texts that share them (IN lists of
// one length) are told apart by comparing them whole. Hashing every character of a long
// statement would cost as much as a small write's binding.
struct SqlHash {
  size_t operator()(const QString& sql) const noexcept {
    constexpr qsizetype kEnd = 16;
    if (sql.size() <= 2 * kEnd) return qHash(sql);
    const QStringView text(sql);
    return qHash(text.first(kEnd)) ^ (qHash(text.last(kEnd)) * 31) ^ size_t(sql.size());
  }
};

struct KeptStatements {
  std::unordered_map<QString, std::unique_ptr<KeptStatement>, SqlHash> bySql;
  sqlite3* lite = nullptr;  // the engine's connection they were prepared on
  // bumped by every clear: a Query still holding one of a session before knows it is gone
  int session = 1;
  void clear();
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
  st.driver = d.driver();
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

bool keepsStatements(const QString& connectionName) {
  return state().provider == Provider::SQLite && isProgramConn(connectionName);
}

sqlite3* engineOf(const QSqlDriver* driver) {
  if (!driver || !driver->isOpen()) return nullptr;
  const QVariant h = driver->handle();
  return h.isValid() && std::strcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData())
                                                                   : nullptr;
}

void KeptStatements::clear() {
  // the driver let go of the connection while they were prepared on it, which the engine keeps
  // open for them: it is closed after them
  const bool orphaned = lite && engineOf(state().driver) != lite;
  bySql.clear();
  if (orphaned) sqlite3_close(lite);
  lite = nullptr;
  ++session;
}

// A failure of the engine in the driver's words, so that a kept statement fails as the driver's would.
QSqlError engineError(sqlite3* lite, const char* what, QSqlError::ErrorType type, int code) {
  return QSqlError(QCoreApplication::translate("QSQLiteResult", what),
                   QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(lite))), type, QString::number(code));
}

// The statement kept for `sql` on `driver`'s connection, lent to `holder`, prepared at its first
// use. Null with `error` set when the engine refuses the text; null without when another holder
// has it or the driver has no connection of the engine's.
KeptStatement* borrowKept(const void* holder, const QSqlDriver* driver, const QString& sql, QSqlError* error) {
  KeptStatements& all = keptStatements();
  sqlite3* lite = engineOf(driver);
  if (!lite) return nullptr;
  // the driver closed (and perhaps opened again) the connection they were made on
  if (lite != all.lite) {
    all.clear();
    all.lite = lite;
  }
  auto it = all.bySql.find(sql);
  if (it == all.bySql.end()) {
    if (all.bySql.size() >= kKeptStatements)
      std::erase_if(all.bySql, [](const auto& e) { return e.second->holder == nullptr; });
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v2(lite, sql.utf16(), int(sql.size() * sizeof(QChar)), &st, &tail);
    if (rc != SQLITE_OK) {
      *error = engineError(lite, "Unable to execute statement", QSqlError::StatementError, rc);
      sqlite3_finalize(st);
      return nullptr;
    }
    if (!st) return nullptr;  // no statement in the text: the driver's way
    if (tail && !QStringView(static_cast<const QChar*>(tail), sql.constData() + sql.size()).trimmed().isEmpty()) {
      *error = engineError(lite, "Unable to execute multiple statements at a time", QSqlError::StatementError,
                           SQLITE_MISUSE);
      sqlite3_finalize(st);
      return nullptr;
    }
    auto kept = std::make_unique<KeptStatement>();
    kept->st = st;
    kept->lite = lite;
    it = all.bySql.emplace(sql, std::move(kept)).first;
    all.lite = lite;
  }
  KeptStatement& k = *it->second;
  if (k.holder && k.holder != holder) return nullptr;
  k.holder = holder;
  return &k;
}

// Given back: reset, so that it holds no read open, and its values cleared.
void giveBack(KeptStatement& k) {
  if (k.busy()) sqlite3_reset(k.st);
  sqlite3_clear_bindings(k.st);
  k.at = KeptStatement::At::Reset;
  k.holder = nullptr;
}

// Null as the driver knows it: a null variant, and the null of a text, bytes, a date or a time.
bool isNullValue(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QString:
      return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
      return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime:
      return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate:
      return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime:
      return !static_cast<const QTime*>(v.constData())->isValid();
    case QMetaType::QUuid:
      return static_cast<const QUuid*>(v.constData())->isNull();
    default:
      return false;
  }
}

int bindText16(sqlite3_stmt* st, int at, const QString& text) {
  return sqlite3_bind_text16(st, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

// The values bound as the driver binds them (its kinds for each type), texts in the engine's own
// UTF-8 so that it converts none of them again, without NUL characters; the engine's code.
int bindValues(KeptStatement& k, const QVariantList& values) {
  qsizetype room = 0;
  for (const QVariant& v : values)
    if (v.typeId() == QMetaType::QString) room += 3 * static_cast<const QString*>(v.constData())->size();
  // made once before any text is bound: the texts stay where they are written
  if (k.texts.size() < size_t(room)) k.texts.resize(size_t(room));
  char* out = k.texts.data();
  QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  for (int i = 0; i < int(values.size()); ++i) {
    const QVariant& v = values[i];
    const int at = i + 1;
    int rc = SQLITE_OK;
    if (isNullValue(v)) {
      rc = sqlite3_bind_null(k.st, at);
    } else {
      switch (v.typeId()) {
        case QMetaType::QString: {
          const QString& s = *static_cast<const QString*>(v.constData());
          if (s.isEmpty()) {
            rc = sqlite3_bind_text(k.st, at, "", 0, SQLITE_STATIC);
            break;
          }
          char* end = std::remove(out, utf8.appendToBuffer(out, s), '\0');
          rc = sqlite3_bind_text(k.st, at, out, int(end - out), SQLITE_STATIC);
          out = end;
          break;
        }
        case QMetaType::QByteArray: {
          const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
          rc = sqlite3_bind_blob(k.st, at, b.constData(), int(b.size()), SQLITE_STATIC);
          break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
          rc = sqlite3_bind_int(k.st, at, v.toInt());
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(k.st, at, v.toDouble());
          break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
          rc = sqlite3_bind_int64(k.st, at, v.toLongLong());
          break;
        case QMetaType::QDateTime:
          rc = bindText16(k.st, at, v.toDateTime().toString(Qt::ISODateWithMs));
          break;
        case QMetaType::QTime:
          rc = bindText16(k.st, at, v.toTime().toString(u"hh:mm:ss.zzz"));
          break;
        default:
          rc = bindText16(k.st, at, v.toString());
          break;
      }
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// One step as the driver takes it: true on a row, or at the end (the statement then reset at
// once); false and the driver's error on failure, the statement reset.
bool stepKept(KeptStatement& k, QSqlError* error) {
  int rc;
  // the driver tries a statement that found the database busy again until it gets through
  while ((rc = sqlite3_step(k.st)) == SQLITE_BUSY) QThread::sleep(1);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    k.changes = sqlite3_changes(k.lite);
    sqlite3_reset(k.st);
    k.at = KeptStatement::At::End;
    return true;
  }
  if (rc == SQLITE_ERROR) {
    // the generic code: the reset tells the particular one
    rc = sqlite3_reset(k.st);
    *error = engineError(k.lite, "Unable to fetch row", QSqlError::ConnectionError, rc);
  } else {
    *error = engineError(k.lite, "Unable to fetch row", QSqlError::ConnectionError, rc);
    sqlite3_reset(k.st);
  }
  k.at = KeptStatement::At::End;
  return false;
}

// Runs the kept statement with `values` up to its first row or its end; false and the driver's
// error on failure.
bool runKept(KeptStatement& k, const QVariantList& values, QSqlError* error) {
  if (k.busy()) sqlite3_reset(k.st);
  k.at = KeptStatement::At::Reset;
  k.record.reset();
  if (sqlite3_bind_parameter_count(k.st) != int(values.size())) {
    *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                       QSqlError::StatementError);
    return false;
  }
  if (const int rc = bindValues(k, values); rc != SQLITE_OK) {
    *error = engineError(k.lite, "Unable to bind parameters", QSqlError::StatementError, rc);
    sqlite3_clear_bindings(k.st);
    return false;
  }
  if (!stepKept(k, error)) return false;
  if (k.at != KeptStatement::At::End) k.at = KeptStatement::At::FirstRow;
  return true;
}

// A column's value as the driver reads it: by the value's own storage class, Null as a null text.
QString engineText(sqlite3_stmt* st, int i) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

QVariant engineValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_BLOB:
      return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case SQLITE_INTEGER:
      return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    case SQLITE_NULL:
      return QVariant(QMetaType::fromType<QString>());
    default:
      return engineText(st, i);
  }
}

// The type the driver gives a column it declares: its few names, text for any other.
QMetaType declaredType(const char* declared) {
  const QByteArray t = QByteArray(declared).toLower();
  if (t == "integer" || t == "int") return QMetaType::fromType<int>();
  if (t == "double" || t == "float" || t == "real" || t.startsWith("numeric")) return QMetaType::fromType<double>();
  if (t == "blob") return QMetaType::fromType<QByteArray>();
  if (t == "boolean" || t == "bool") return QMetaType::fromType<bool>();
  return QMetaType::fromType<QString>();
}

QMetaType storedType(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return QMetaType::fromType<qlonglong>();
    case SQLITE_FLOAT:
      return QMetaType::fromType<double>();
    case SQLITE_BLOB:
      return QMetaType::fromType<QByteArray>();
    default:
      return QMetaType::fromType<QString>();
  }
}

// The columns as the driver describes them: names without quotes, their table, their type.
QSqlRecord engineRecord(sqlite3_stmt* st, bool onRow) {
  QSqlRecord r;
  for (int i = 0; i < sqlite3_column_count(st); ++i) {
    const char* declared = sqlite3_column_decltype(st, i);
    const int stored = onRow ? sqlite3_column_type(st, i) : -1;
    QSqlField f(QString::fromUtf8(sqlite3_column_name(st, i)).remove(u'"'),
                declared && *declared ? declaredType(declared) : storedType(stored),
                QString::fromUtf8(sqlite3_column_table_name(st, i)).remove(u'"'));
    f.setSqlType(stored);
    r.append(f);
  }
  return r;
}

// A statement that hands no rows back, run on `connection` in the statement kept for it where
// there is one; false and the driver's error on failure.
bool execKept(const QSqlDatabase& connection, const QString& sql, const QVariantList& values, QSqlError* error) {
  const int holder = 0;
  if (keepsStatements(connection.connectionName())) {
    if (KeptStatement* k = borrowKept(&holder, connection.driver(), sql, error)) {
      const bool ran = runKept(*k, values, error);
      giveBack(*k);
      return ran;
    }
    if (error->isValid()) return false;
  }
  QSqlQuery q(connection);
  const bool ran = values.isEmpty() ? q.exec(sql) : pg::exec(q, sql, values);
  if (!ran) *error = q.lastError();
  return ran;
}

// What is bound: texts without NUL characters.
QVariant bindable(const QVariant& v) {
  if (v.typeId() != QMetaType::QString || v.isNull()) return v;
  const QString s = v.toString();
  if (!s.contains(QChar(0))) return v;
  return QString(s).remove(QChar(0));
}

QVariantList bindables(const QVariantList& values) {
  const auto hasNul = [](const QVariant& v) {
    return v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->contains(QChar(0));
  };
  if (std::none_of(values.cbegin(), values.cend(), hasNul)) return values;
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
  if (kept_) {
    if (KeptStatement* k = kept()) giveBack(*k);
    return;
  }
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

KeptStatement* Query::kept() const { return kept_ && keptSession_ == keptStatements().session ? kept_ : nullptr; }

QSqlError Query::rawError() const { return onEngine_ ? keptError_ : q_.lastError(); }

sqlite3_stmt* Query::keptRows() {
  KeptStatement* k = onEngine_ ? kept() : nullptr;
  if (!k) return nullptr;
  // the reader steps it from here: next() has nothing more to hand out
  if (k->at == KeptStatement::At::FirstRow) k->at = KeptStatement::At::Handed;
  return k->st;
}

int Query::rowsAffected() const {
  if (implicitRows_ >= 0) return implicitRows_;
  if (!onEngine_) return q_.numRowsAffected();
  const KeptStatement* k = kept();
  if (!k) return -1;
  return k->at == KeptStatement::At::End ? k->changes : sqlite3_changes(k->lite);
}

QSqlRecord Query::record() const {
  if (heldRows_) return heldRecord_;
  if (!onEngine_) return q_.record();
  KeptStatement* k = kept();
  if (!k) return {};
  if (!k->record) k->record = engineRecord(k->st, k->at == KeptStatement::At::Row);
  return *k->record;
}

void Query::finish() {
  if (onEngine_) {
    if (KeptStatement* k = kept(); k && k->busy()) {
      sqlite3_reset(k->st);
      k->at = KeptStatement::At::End;
    }
    return;
  }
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
  if (positional_.isEmpty()) positional_.reserve(16);  // a save's insert binds a row's columns
  positional_ << value;
  return *this;
}

Query& Query::bind(const QString& placeholder, const QVariant& value) {
  named_.emplace_back(placeholder, value);
  return *this;
}

bool Query::run() {
  onEngine_ = false;
  // not yet a statement of its own: the one kept for the text, where it is free
  if (q_.driver()->dbmsType() == QSqlDriver::UnknownDbms && keepsStatements(connectionName_)) {
    const QSqlDriver* driver = state().driver;
    KeptStatement* k = named_.empty() && driver && driver->isOpen() ? kept() : nullptr;
    if (!k && named_.empty()) {
      if (keptError_.isValid()) keptError_ = QSqlError();
      k = borrowKept(this, driver, sql_, &keptError_);
      if (k) {
        kept_ = k;
        keptSession_ = keptStatements().session;
      } else if (keptError_.isValid()) {
        onEngine_ = true;
        return false;
      }
    }
    if (k) {
      onEngine_ = true;
      if (keptError_.isValid()) keptError_ = QSqlError();
      return runKept(*k, positional_, &keptError_);
    }
    renew();  // lent to another Query meanwhile, bound by name, or the connection closed
  }
  // a closed connection is not asked (Qt would only warn on stderr)
  if (!q_.driver() || !q_.driver()->isOpen()) return false;
  // run again: the driver's own statement, should it be the driver's turn
  if (pg::sentHere(q_)) renew();
  if (positional_.isEmpty() && named_.empty()) {
    // one that may wait for a row lock is sent here, so that its wait keeps the window alive
    if (mayWaitForRowLocks(sql_))
      if (std::optional<QSqlQuery> sent = pg::execBound(q_.driver(), sql_, {}, forwardOnly_)) {
        q_ = std::move(*sent);
        return q_.isActive();
      }
    // nothing to bind: run it as it stands (PostgreSQL cannot prepare DDL)
    return q_.exec(sql_);
  }
  if (named_.empty()) return pg::exec(q_, sql_, bindables(positional_));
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
    std::vector<QVariantList> handed;
    const KeptStatement* k = onEngine_ ? kept() : nullptr;
    if (k ? sqlite3_column_count(k->st) > 0 : q_.isSelect()) {
      // SQLite cannot commit past a statement that still holds rows: they are read first
      const QSqlRecord record = this->record();
      while (next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i) row << value(i);
        handed.push_back(std::move(row));
      }
      const QSqlError read = rawError();
      if (read.isValid()) {
        q_ = QSqlQuery();  // the dead statement goes before its session
        fail(isConnectionFailure(read, Conn()) ? reopenAfterLoss(read.nativeErrorCode()) : errorOf(read));
        return false;
      }
      heldRecord_ = record;
      heldRows_ = std::move(handed);
    }
    // a write that hands rows back has counted them once they are all read
    const int rows = rowsAffected();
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
  if (!heldRows_ && onEngine_) {
    KeptStatement* k = kept();
    if (!k) return false;
    if (k->at == KeptStatement::At::FirstRow) {
      k->at = KeptStatement::At::Row;
      return true;
    }
    if (k->at != KeptStatement::At::Row) return false;
    if (stepKept(*k, &keptError_)) return k->at == KeptStatement::At::Row;
    fail(errorOf(keptError_));
    return false;
  }
  if (!heldRows_) {
    if (q_.next()) return true;
    if (q_.lastError().isValid()) {
      fail(errorOf(q_.lastError()));
      return false;
    }
    // the driver's read received whole: the session is let go for the next statement
    if (!preparedByDriver() && !pg::sentHere(q_) && q_.driver() && q_.driver()->dbmsType() == QSqlDriver::PostgreSQL)
      renew();
    return false;
  }
  if (heldAt_ >= heldRows_->size()) return false;
  ++heldAt_;
  return true;
}

QVariant Query::value(int i) const {
  if (!heldRows_ && onEngine_) {
    const KeptStatement* k = kept();
    if (!k || k->at != KeptStatement::At::Row || i < 0 || i >= sqlite3_column_count(k->st)) return {};
    return engineValue(k->st, i);
  }
  if (!heldRows_) return q_.value(i);
  if (heldAt_ == 0 || heldAt_ > heldRows_->size()) return {};
  return (*heldRows_)[heldAt_ - 1].value(i);
}

QVariant Query::value(const QString& name) const {
  return heldRows_ || onEngine_ ? value(record().indexOf(name)) : q_.value(name);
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
  const QSqlError first = rawError();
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
  const QSqlError again = rawError();
  fail(isConnectionFailure(again, Conn()) ? lostError(again.nativeErrorCode(), DbError::Kind::Unreachable)
                                          : errorOf(again));
  return false;
}

QString Query::text(int i) const {
  if (!heldRows_ && onEngine_) {
    // texts and integers without a variant between
    const KeptStatement* k = kept();
    if (!k || k->at != KeptStatement::At::Row || i < 0 || i >= sqlite3_column_count(k->st)) return {};
    switch (sqlite3_column_type(k->st, i)) {
      case SQLITE_NULL:
        return {};
      case SQLITE_TEXT:
        return engineText(k->st, i);
      case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(k->st, i));
      default:
        break;
    }
  }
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
  const QString output = d.outputInserted(idColumn), returning = d.returningSuffix(idColumn);
  // written in one piece: a save's inserts name many columns
  qsizetype size = 12 + table.size() + 2 + 1 + output.size() + 8 + 2 * columns.size() + returning.size();
  for (const QString& c : columns) size += c.size() + 1;
  QString sql;
  sql.reserve(size);
  sql += QLatin1String("INSERT INTO ");
  sql += table;
  sql += QLatin1String(" (");
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += QLatin1Char(',');
    sql += columns[i];
  }
  sql += QLatin1Char(')');
  sql += output;
  sql += QLatin1String("VALUES (");
  for (qsizetype i = 0; i < columns.size(); ++i) sql += i > 0 ? QLatin1String(",?") : QLatin1String("?");
  sql += QLatin1Char(')');
  sql += returning;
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
