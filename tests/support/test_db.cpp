#include "support/test_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include "core/money.h"
#include "db/demo_data.h"
#include "db/dialect.h"
#include "platform/settings_store.h"

namespace TestDb {
namespace {

struct State {
  std::unique_ptr<QTemporaryDir> dir;
  QString sqliteTemplate[2];  // plain, demo
  bool pgTemplate[2] = {false, false};
  QString current;
  int serial = 0;
  QStringList pgDatabases;
};

State& st() {
  static State s;
  return s;
}

QString tempDir() {
  if (!st().dir) st().dir = std::make_unique<QTemporaryDir>();
  return st().dir->path();
}

QString pgPrefix() { return QStringLiteral("pactora_t%1").arg(QCoreApplication::applicationPid()); }

bool adminExec(const QStringList& statements) {
  const PgServer s = pgServer();
  const QString name = QStringLiteral("pactora_test_admin");
  bool ok = true;
  {
    QSqlDatabase d = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    d.setHostName(s.host);
    d.setPort(s.port);
    d.setUserName(s.user);
    d.setPassword(s.password);
    d.setDatabaseName(QStringLiteral("postgres"));
    if (!d.isOpen() && !d.open()) {
      qWarning("test database: cannot reach the PostgreSQL test server: %s",
               qPrintable(d.lastError().text()));
      return false;
    }
    for (const QString& sql : statements) {
      QSqlQuery q(d);
      if (!q.exec(sql)) {
        qWarning("test database: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        ok = false;
        break;
      }
    }
  }
  return ok;
}

bool openCase(const QString& database) {
  st().current = database;
  if (isPostgres()) {
    const PgServer s = pgServer();
    return db::OpenConnection(QStringLiteral("PostgreSQL"), s.user, s.password, database,
                              QStringLiteral("%1:%2").arg(s.host).arg(s.port));
  }
  return db::OpenConnection(QStringLiteral("SQLite"), QString(), QString(), QString(), database);
}

bool build(bool demo) {
  db::DbError e;
  if (!db::createSchema(&e)) {
    qWarning("test database: schema: %s %s", qPrintable(e.number), qPrintable(e.description));
    return false;
  }
  if (demo && !db::fillDemoData(&e)) {
    qWarning("test database: demo data: %s %s", qPrintable(e.number), qPrintable(e.description));
    return false;
  }
  return true;
}

bool make(bool demo) {
  State& s = st();
  const int k = demo ? 1 : 0;
  const QString n = QString::number(++s.serial);
  if (isPostgres()) {
    const QString tpl = pgPrefix() + (demo ? QStringLiteral("_demo") : QStringLiteral("_tpl"));
    if (!s.pgTemplate[k]) {
      if (!adminExec({QStringLiteral("DROP DATABASE IF EXISTS ") + tpl,
                      QStringLiteral("CREATE DATABASE ") + tpl + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")}))
        return false;
      s.pgDatabases << tpl;
      const bool built = openCase(tpl) && build(demo);
      // the template must have no connection when it is copied
      db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
      if (!built) return false;
      s.pgTemplate[k] = true;
    }
    const QString name = pgPrefix() + QStringLiteral("_c") + n;
    if (!adminExec({QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE ") + tpl})) return false;
    s.pgDatabases << name;
    return openCase(name);
  }
  if (s.sqliteTemplate[k].isEmpty()) {
    const QString tpl = tempDir() + (demo ? QStringLiteral("/demo.sqlite") : QStringLiteral("/template.sqlite"));
    QFile(tpl).open(QIODevice::WriteOnly);
    if (!openCase(tpl) || !build(demo)) return false;
    db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
    s.sqliteTemplate[k] = tpl;
  }
  const QString file = tempDir() + QStringLiteral("/case") + n + QStringLiteral(".sqlite");
  if (!QFile::copy(s.sqliteTemplate[k], file)) return false;
  return openCase(file);
}

}  // namespace

bool isPostgres() { return qEnvironmentVariable("PACTORA_TEST_DB") == QLatin1String("pg"); }

db::Provider provider() { return isPostgres() ? db::Provider::PostgreSQL : db::Provider::SQLite; }

PgServer pgServer() {
  QString coordinates = qEnvironmentVariable("PACTORA_TEST_PG");
  if (coordinates.isEmpty()) {
    QFile f(qEnvironmentVariable("PACTORA_TEST_PG_FILE"));
    if (f.open(QIODevice::ReadOnly)) coordinates = QString::fromUtf8(f.readAll()).trimmed();
  }
  const QStringList p = coordinates.split(QLatin1Char(':'));
  PgServer s;
  if (p.size() >= 4) {
    s.host = p[0];
    s.port = p[1].toInt();
    s.user = p[2];
    s.password = p.mid(3).join(QLatin1Char(':'));
  }
  return s;
}

bool fresh() { return make(false); }
bool freshDemo() { return make(true); }

QString currentDatabase() { return st().current; }

void writeSettings() {
  const QString g = QStringLiteral("DBConfig");
  if (isPostgres()) {
    const PgServer s = pgServer();
    SettingsStore::write(g, QStringLiteral("Provider"), QStringLiteral("PostgreSQL"));
    SettingsStore::write(g, QStringLiteral("Svr"), QStringLiteral("%1:%2").arg(s.host).arg(s.port));
    SettingsStore::write(g, QStringLiteral("UID"), s.user);
    SettingsStore::write(g, QStringLiteral("PWD"), s.password);
    SettingsStore::write(g, QStringLiteral("DBname"), st().current);
  } else {
    SettingsStore::write(g, QStringLiteral("Provider"), QStringLiteral("SQLite"));
    SettingsStore::write(g, QStringLiteral("Svr"), st().current);
    SettingsStore::write(g, QStringLiteral("UID"), QString());
    SettingsStore::write(g, QStringLiteral("PWD"), QString());
    SettingsStore::write(g, QStringLiteral("DBname"), QString());
  }
}

void clearSettings() {
  QFile::remove(SettingsStore::filePath());
}

bool pgAdmin(const QString& sql) { return adminExec({sql}); }

bool terminateConn() {
  // asked past db::Query, so that no reconnect or hook of the program takes part
  QSqlQuery q(db::Conn());
  if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next()) return false;
  const QString pid = q.value(0).toString();
  q.finish();
  return adminExec({QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)});
}

void run(const QString& sql, const QVariantList& values) {
  db::DbError e;
  if (!db::exec(sql, values, &e)) qFatal("fixture: %s: %s", qPrintable(sql), qPrintable(e.description));
}

qint64 insertRow(const QString& table, const QVariantHash& columns, const QString& idColumn) {
  const db::Dialect d = db::dialect();
  QStringList names;
  QVariantList values;
  for (auto it = columns.begin(); it != columns.end(); ++it) {
    names << it.key();
    QVariant v = it.value();
    if (v.typeId() == QMetaType::QDate) v = d.dateParam(v.toDate());
    if (v.typeId() == QMetaType::QDateTime) v = d.dateTimeParam(v.toDateTime());
    values << v;
  }
  db::DbError e;
  const qint64 id = db::insertReturningId(table, names, values, idColumn, &e);
  if (id < 0) qFatal("fixture %s: %s", qPrintable(table), qPrintable(e.description));
  return id;
}

QString openSecondConnection() {
  static int n = 0;
  const QString name = QStringLiteral("pactora_second_%1").arg(++n);
  QSqlDatabase d;
  if (isPostgres()) {
    const PgServer s = pgServer();
    d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    d.setHostName(s.host);
    d.setPort(s.port);
    d.setUserName(s.user);
    d.setPassword(s.password);
    d.setDatabaseName(st().current);
  } else {
    d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    d.setDatabaseName(st().current);
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
  }
  d.setNumericalPrecisionPolicy(QSql::HighPrecision);
  d.open();
  return name;
}

void cleanupAll() {
  if (!isPostgres() || st().pgDatabases.isEmpty()) return;
  db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
  for (const QString& name : QSqlDatabase::connectionNames())
    if (name.startsWith(QLatin1String("pactora_second_"))) {
      QSqlDatabase::database(name, false).close();
    }
  QStringList drops;
  for (const QString& d : st().pgDatabases) drops << QStringLiteral("DROP DATABASE IF EXISTS ") + d;
  adminExec(drops);
}

QVariant scalar(const QString& sql, const QVariantList& values) {
  db::Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) qFatal("scalar: %s: %s", qPrintable(sql), qPrintable(q.error().description));
  return q.next() ? q.value(0) : QVariant();
}

int count(const QString& sql, const QVariantList& values) { return scalar(sql, values).toInt(); }

QString money(const QVariant& v) {
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"0.00") : QStringLiteral("null");
}

QVariant day(const QDate& d) { return db::dialect().dateParam(d); }

}  // namespace TestDb
