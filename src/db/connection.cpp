#include "db/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include "db/odbc_string.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"

namespace db {
namespace {

struct State {
  QString name;  // QSqlDatabase connection name of Conn
  ConnStringT connString;
  Provider provider = Provider::SqlServer;
  int serial = 0;
};

State& state() {
  static State s;
  return s;
}

// Makes a new connection object the program's Conn and tries to open it.
bool openNew(const ConnStringT& cs) {
  State& st = state();
  if (!st.name.isEmpty()) {
    {
      QSqlDatabase old = QSqlDatabase::database(st.name, false);
      old.close();
    }
    QSqlDatabase::removeDatabase(st.name);
  }
  st.connString = cs;
  st.provider = providerFromName(cs.provider);
  st.name = QStringLiteral("pactora_%1").arg(++st.serial);

  QSqlDatabase d;
  switch (st.provider) {
    case Provider::SQLite: {
      d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), st.name);
      d.setDatabaseName(cs.dataSource);
      d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
      // the embedded file must exist: opening never creates a database
      if (cs.dataSource.isEmpty() || !QFileInfo(cs.dataSource).isFile()) return false;
      break;
    }
    case Provider::PostgreSQL: {
      d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), st.name);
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
      d.setConnectOptions(QStringLiteral("connect_timeout=30"));
      break;
    }
    case Provider::SqlServer: {
      d = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), st.name);
      QString driver = SettingsStore::value(QStringLiteral("DBConfig"), QStringLiteral("OdbcDriver"));
      if (driver.isEmpty()) driver = QStringLiteral("ODBC Driver 18 for SQL Server");
      // the whole string is ours, login included: nothing is spliced in unquoted
      d.setDatabaseName(odbcConnectionString({driver, cs.dataSource, cs.catalog, cs.userId, cs.password}));
      d.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=30"));
      break;
    }
  }
  d.setNumericalPrecisionPolicy(QSql::HighPrecision);
  if (!d.open()) return false;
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
         QStringLiteral(";Persist Security Info=False;User ID=") + userId +
         QStringLiteral(";Initial Catalog='") + catalog + QStringLiteral("';Data Source='") +
         dataSource + QStringLiteral("'");
}

QSqlDatabase Conn() {
  if (state().name.isEmpty()) return QSqlDatabase();
  return QSqlDatabase::database(state().name, false);
}

ConnStringT& ConnString() { return state().connString; }

Dialect dialect() { return Dialect(state().provider); }

bool OpenConnection(const QString& userId, const QString& password, const QString& database,
                    const QString& server) {
  QString provider = SettingsStore::value(QStringLiteral("DBConfig"), QStringLiteral("Provider"));
  if (provider.isEmpty()) provider = QStringLiteral("SQLOLEDB.1");
  return OpenConnection(provider, userId, password, database, server);
}

bool OpenConnection(const QString& provider, const QString& userId, const QString& password,
                    const QString& database, const QString& server) {
  return openNew(ConnStringT{provider, password, userId, database, server});
}

void ReopenConnection() {
  const ConnStringT cs = state().connString;
  if (!openNew(cs)) {
    const QString why = stripSecrets(Conn().lastError().text());
    Prompt::show(why.isEmpty() ? QStringLiteral("数据库连接失败!") : why);
  }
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
  return err;
}

void showError(const DbError& e, const QString& title) {
  Prompt::errorBox(e.number, e.description, title);
}

Query::Query(const QString& sql, const QSqlDatabase& connection) : q_(connection), sql_(sql) {
  q_.setForwardOnly(true);
  q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

Query& Query::bind(const QVariant& value) {
  positional_ << value;
  return *this;
}

Query& Query::bind(const QString& placeholder, const QVariant& value) {
  named_.emplace_back(placeholder, value);
  return *this;
}

bool Query::exec() {
  bool ok;
  if (positional_.isEmpty() && named_.empty()) {
    // nothing to bind: run it as it stands (PostgreSQL cannot prepare DDL)
    ok = q_.exec(sql_);
  } else {
    ok = q_.prepare(sql_);
    if (ok) {
      for (const QVariant& v : positional_) q_.addBindValue(v);
      for (const auto& [name, v] : named_) q_.bindValue(name, v);
      ok = q_.exec();
    }
  }
  if (!ok) {
    error_ = errorOf(q_.lastError());
    if (!error_.isSet()) error_ = DbError{QStringLiteral("-1"), QStringLiteral("statement failed")};
    return false;
  }
  error_ = {};
  return true;
}

QString Query::text(int i) const {
  const QVariant v = q_.value(i);
  return v.isNull() ? QString() : v.toString();
}

QString Query::text(const QString& name) const {
  const QVariant v = q_.value(name);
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

QVariant textOrNull(const QString& s) {
  return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

QVariant nullValue() { return QVariant(QMetaType::fromType<QString>()); }

Transaction::Transaction(const QSqlDatabase& connection)
    : conn_(connection), sqlite_(connection.driverName() == QLatin1String("QSQLITE")) {
  if (sqlite_) {
    QSqlQuery q(conn_);
    active_ = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!active_) error_ = errorOf(q.lastError());
  } else {
    active_ = conn_.transaction();
    if (!active_) error_ = errorOf(conn_.lastError());
  }
}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() {
  if (!active_) return;
  if (sqlite_) {
    QSqlQuery q(conn_);
    q.exec(QStringLiteral("ROLLBACK"));
  } else {
    conn_.rollback();
  }
  active_ = false;
}

bool Transaction::commit() {
  if (!active_) return false;
  bool ok;
  if (sqlite_) {
    QSqlQuery q(conn_);
    ok = q.exec(QStringLiteral("COMMIT"));
    if (!ok) error_ = errorOf(q.lastError());
  } else {
    ok = conn_.commit();
    if (!ok) error_ = errorOf(conn_.lastError());
  }
  if (ok) active_ = false;
  return ok;
}

qint64 insertReturningId(const QString& table, const QStringList& columns, const QVariantList& values,
                         const QString& idColumn, DbError* error) {
  const Dialect d = dialect();
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                      columns.join(QLatin1Char(',')) + QLatin1Char(')') + d.outputInserted(idColumn) +
                      QStringLiteral("VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')') +
                      d.returningSuffix(idColumn);
  Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error().isSet() ? q.error() : DbError{QStringLiteral("-1"), QStringLiteral("no id returned")};
    return -1;
  }
  return q.value(0).toLongLong();
}

}  // namespace db
