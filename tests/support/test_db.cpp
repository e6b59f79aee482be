/*
 * Gives each test case a database of its own without building the schema each time. The first
 * fresh() or freshDemo() builds a template of its kind; each call then opens Conn on a new copy, a
 * file copy on SQLite or a database from PgPool's thread on PostgreSQL. The state shared by the
 * functions belongs to the test's thread, while the pool guards its own with a mutex. On
 * PostgreSQL cleanupAll() must come last, as it drops the databases and ends that thread. The
 * remaining functions set up rows and read them back on the current case.
 */
#include "support/test_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/unknown_saves.h"
#include "core/money.h"
#include "db/demo_data.h"
#include "db/dialect.h"
#include "db/session_zone.h"
#include "platform/settings_store.h"

namespace TestDb {
namespace {

// The arrays are indexed 0 for plain and 1 for demo. A template is entered here only once it is
// completely built, so a failed build is tried again by the next case.
struct State {
  std::unique_ptr<QTemporaryDir> dir;
  QString sqliteTemplate[2];  // plain, demo
  bool pgTemplate[2] = {false, false};
  // A database name on PostgreSQL, a file path on SQLite.
  QString current;
  int serial = 0;
  QString pgCase;  // the copy the current case uses
};

State& st() {
  static State s;
  return s;
}

// Made on first use and removed with its files when the static State is destroyed at exit.
QString tempDir() {
  if (!st().dir) st().dir = std::make_unique<QTemporaryDir>();
  return st().dir->path();
}

// The process id keeps test binaries that run side by side apart: process 4711 has
// pactora_t4711_tpl, pactora_t4711_c1 and so on.
QString pgPrefix() { return QStringLiteral("pactora_t%1").arg(QCoreApplication::applicationPid()); }

// Runs the statements in order up to the first that fails. The connection stays open under `name`
// for the next call. Qt allows a connection only in the thread that made it, so each thread must
// pass a name of its own.
bool adminExecOn(const QString& name, const QStringList& statements) {
  const PgServer s = pgServer();
  bool ok = true;
  {
    QSqlDatabase d = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    d.setHostName(s.host);
    d.setPort(s.port);
    d.setUserName(s.user);
    d.setPassword(s.password);
    // Not the database being worked on: PostgreSQL can neither drop the database a session is
    // connected to nor copy one that has other sessions.
    d.setDatabaseName(QStringLiteral("postgres"));
    if (!d.isOpen() && !d.open()) {
      qWarning("test database: cannot reach the PostgreSQL test server: %s", qPrintable(d.lastError().text()));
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

bool adminExec(const QStringList& statements) { return adminExecOn(QStringLiteral("pactora_test_admin"), statements); }

// On PostgreSQL the copies of a template are made ahead, and the used ones dropped, on a thread
// with an administrator connection of its own: a case waits for neither CREATE nor DROP.
class PgPool {
 public:
  // Per kind, so up to two plain and two demo copies lie ready.
  static constexpr int kAhead = 2;

  // The template of `kind` is built and has no connection left: copies of it may be made.
  void start(int kind, const QString& tpl) {
    {
      std::lock_guard<std::mutex> l(m_);
      tpl_[kind] = tpl;
      // One thread serves both kinds; the second template only adds work for it.
      if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    cv_.notify_all();
  }

  // A fresh copy of the template of `kind`; empty (with a warning) when none can be made.
  QString take(int kind) {
    // start() must have been called for `kind`, or the wait has nothing to end it. A copy already
    // made is still handed out after a failure; only an empty queue gives the empty name.
    std::unique_lock<std::mutex> l(m_);
    ++waiting_[kind];
    cv_.notify_all();
    cv_.wait(l, [&] { return !ready_[kind].empty() || failed_; });
    --waiting_[kind];
    if (ready_[kind].empty()) return QString();
    const QString name = ready_[kind].front();
    ready_[kind].pop_front();
    // The stock is now below kAhead, so the thread can make the next copy while the case runs.
    cv_.notify_all();
    return name;
  }

  // A database no one uses any more.
  void retire(const QString& name) {
    {
      std::lock_guard<std::mutex> l(m_);
      retired_.push_back(name);
    }
    cv_.notify_all();
  }

  // Drops what is left (unused copies, retired ones, the templates) and ends the thread.
  void finish(const QStringList& alsoDrop) {
    {
      std::lock_guard<std::mutex> l(m_);
      if (!thread_.joinable()) return;
      stopping_ = true;
      // The thread skips single drops once it is stopping and leaves these to dropAll(); the join
      // below therefore returns after the last database has been dealt with.
      for (const QString& d : alsoDrop) retired_.push_back(d);
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  // Call with m_ held. One failed copy sets failed_, which ends copying for both kinds.
  bool wantsCopy(int k) const { return !tpl_[k].isEmpty() && !failed_ && !stopping_ && int(ready_[k].size()) < kAhead; }

  void loop() {
    const QString connection = QStringLiteral("pactora_test_pool");
    // The lock is held throughout except around the server's work, so take() and retire() are not
    // kept waiting by a CREATE or DROP of another database.
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      cv_.wait(l, [&] { return stopping_ || wantsCopy(0) || wantsCopy(1) || !retired_.empty(); });
      // a waiting case first, then the copies ahead, then the drops
      int k = -1;
      // With a case waiting for a plain copy and both kinds short, k is 0; with nobody waiting the
      // loop below ends on 1, the demo kind.
      for (int i : {0, 1})
        if (wantsCopy(i) && waiting_[i] > 0) k = i;
      if (k < 0)
        for (int i : {0, 1})
          if (wantsCopy(i)) k = i;
      if (k >= 0) {
        const QString name = QStringLiteral("%1_c%2").arg(pgPrefix()).arg(++serial_);
        // Copied while the lock is held, as the statement is put together after it is released.
        const QString tpl = tpl_[k];
        l.unlock();
        const bool ok =
            adminExecOn(connection, {QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE ") + tpl});
        l.lock();
        if (ok)
          ready_[k].push_back(name);
        else
          failed_ = true;
        // Wakes take() on failure as well, which otherwise would wait for a copy that never comes.
        cv_.notify_all();
        continue;
      }
      // One drop a round, then back to the top: a case that began to wait meanwhile gets its copy
      // before the next drop.
      if (!retired_.empty() && !stopping_) {
        const QString name = retired_.front();
        retired_.pop_front();
        l.unlock();
        // a second connection of a finished case may still be open on it
        adminExecOn(connection, {QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)")});
        l.lock();
        continue;
      }
      if (stopping_) break;
    }
    QStringList left;
    for (auto& r : ready_) left << QStringList(r.begin(), r.end());
    for (const QString& t : tpl_)
      if (!t.isEmpty()) left << t;
    for (const QString& d : retired_) left << d;
    retired_.clear();
    l.unlock();
    // Removed here because this is the thread that made it.
    QSqlDatabase::removeDatabase(connection);
    dropAll(left);
  }

  // Each drop waits for a checkpoint of the server: the last ones side by side.
  static void dropAll(const QStringList& names) {
    std::mutex m;
    int next = 0;
    std::vector<std::thread> droppers;
    // 3 names get 3 threads; 20 names get 8, each taking the next name from the shared index until
    // none is left.
    for (int i = 0; i < std::min(int(names.size()), 8); ++i)
      droppers.emplace_back([&, i] {
        const QString connection = QStringLiteral("pactora_test_drop%1").arg(i);
        for (;;) {
          QString name;
          {
            std::lock_guard<std::mutex> g(m);
            if (next == names.size()) break;
            name = names[next++];
          }
          adminExecOn(connection,
                      {QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)")});
        }
        QSqlDatabase::removeDatabase(connection);
      });
    // The threads use m, next and names by reference, so they must end before this returns.
    for (std::thread& t : droppers) t.join();
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  QString tpl_[2];
  std::deque<QString> ready_[2];
  int waiting_[2] = {0, 0};
  std::deque<QString> retired_;
  int serial_ = 0;
  bool failed_ = false, stopping_ = false;
};

// finish() must have run before exit if a template was started: destroying a std::thread that was
// not joined terminates the program.
PgPool& pool() {
  static PgPool p;
  return p;
}

// `database` is a name on PostgreSQL and a path on SQLite, where it goes in the server argument;
// writeSettings() stores it the same way round. It becomes the current one even if opening fails.
bool openCase(const QString& database) {
  st().current = database;
  if (isPostgres()) {
    const PgServer s = pgServer();
    return db::OpenConnection(QStringLiteral("PostgreSQL"), s.user, s.password, database,
                              QStringLiteral("%1:%2").arg(s.host).arg(s.port));
  }
  return db::OpenConnection(QStringLiteral("SQLite"), QString(), QString(), QString(), database);
}

// Works on Conn, so openCase() must have opened the template first.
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
  // each case starts on a desk that kept nothing
  QFile::remove(UnknownSaves::filePath());
  UnknownSaves::reload();
  State& s = st();
  const int k = demo ? 1 : 0;
  const QString n = QString::number(++s.serial);
  if (isPostgres()) {
    const QString tpl = pgPrefix() + (demo ? QStringLiteral("_demo") : QStringLiteral("_tpl"));
    if (!s.pgTemplate[k]) {
      // The drop clears what an earlier failed build left under this name. template0 is the
      // template PostgreSQL lets be copied with an encoding of one's choice.
      if (!adminExec(
              {QStringLiteral("DROP DATABASE IF EXISTS ") + tpl,
               QStringLiteral("CREATE DATABASE ") + tpl + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")}))
        return false;
      const bool built = openCase(tpl) && build(demo);
      // the template must have no connection when it is copied
      db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
      if (!built) return false;
      s.pgTemplate[k] = true;
      pool().start(k, tpl);
    }
    const QString name = pool().take(k);
    if (name.isEmpty()) return false;
    const bool opened = openCase(name);
    // the case before is done with its copy once Conn has left it
    if (!s.pgCase.isEmpty()) pool().retire(s.pgCase);
    s.pgCase = name;
    return opened;
  }
  if (s.sqliteTemplate[k].isEmpty()) {
    const QString tpl = tempDir() + (demo ? QStringLiteral("/demo.sqlite") : QStringLiteral("/template.sqlite"));
    // An empty file is a valid new SQLite database.
    QFile(tpl).open(QIODevice::WriteOnly);
    if (!openCase(tpl) || !build(demo)) return false;
    // Conn leaves the template, so that the copies are made from a file it no longer has open.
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

// Read from the variable, or else from the file, as host:port:user:password. The password is the
// rest of the text and may hold colons: "h:5432:u:a:b" gives "a:b". With fewer than four parts the
// result stays as PgServer starts out.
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
  // Both branches write the same five keys, so nothing from the other engine's settings remains.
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

void clearSettings() { QFile::remove(SettingsStore::filePath()); }

bool pgAdmin(const QString& sql) { return adminExec({sql}); }

bool terminateConn() {
  // asked past db::Query, so that no reconnect or hook of the program takes part
  QSqlQuery q(db::Conn());
  if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next()) return false;
  const QString pid = q.value(0).toString();
  // The id has been read; the query is closed before its session goes.
  q.finish();
  // The second argument makes the server wait up to 10,000 ms for the session to end, so the
  // caller normally goes on with it already gone.
  return adminExec({QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)});
}

bool otherSessionWaitsForALock(QSqlDatabase conn) {
  QSqlQuery q(conn);
  // Limited to the current database, so that tests running beside this one on the same server do
  // not count. A query that fails also gives false.
  return q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                               "AND datname = current_database() AND pid <> pg_backend_pid()")) &&
         q.next() && q.value(0).toInt() > 0;
}

void run(const QString& sql, const QVariantList& values) {
  db::DbError e;
  // qFatal ends the whole test binary: a case on half-made rows would fail for misleading reasons.
  if (!db::exec(sql, values, &e)) qFatal("fixture: %s: %s", qPrintable(sql), qPrintable(e.description));
}

qint64 insertRow(const QString& table, const QVariantHash& columns, const QString& idColumn) {
  const db::Dialect d = db::dialect();
  QStringList names;
  QVariantList values;
  // A hash has no fixed order; names and values are filled in the same pass, so each value still
  // stands under its column.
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
    // Waits up to 30 s for the other connection's lock instead of failing at once as busy.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
  }
  // Numbers arrive as text instead of doubles, so decimal amounts lose no digits.
  d.setNumericalPrecisionPolicy(QSql::HighPrecision);
  // another desk of the same office: its moments in the same zone as Conn's
  if (d.open() && isPostgres()) db::setDeskTimeZone(d);
  return name;
}

void cleanupAll() {
  // On SQLite the case files go with the temporary directory.
  if (!isPostgres()) return;
  db::OpenConnection(QStringLiteral("SQLite"), {}, {}, {}, QString());
  for (const QString& name : QSqlDatabase::connectionNames())
    if (name.startsWith(QLatin1String("pactora_second_"))) {
      // `false` keeps Qt from opening a closed connection just to close it.
      QSqlDatabase::database(name, false).close();
    }
  // The last case has no successor to retire its copy, so it is handed over here.
  pool().finish(st().pgCase.isEmpty() ? QStringList() : QStringList{st().pgCase});
  st().pgCase.clear();
}

QVariant scalar(const QString& sql, const QVariantList& values) {
  db::Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) qFatal("scalar: %s: %s", qPrintable(sql), qPrintable(q.error().description));
  // An invalid QVariant when there is no row, which count() turns into 0.
  return q.next() ? q.value(0) : QVariant();
}

int count(const QString& sql, const QVariantList& values) { return scalar(sql, values).toInt(); }

QStringList column(const QString& sql, const QVariantList& values) {
  db::Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) qFatal("column: %s: %s", qPrintable(sql), qPrintable(q.error().description));
  // NULL is listed as the word "null", so that a test can tell it from an empty text.
  QStringList out;
  while (q.next()) out << (q.value(0).isNull() ? QStringLiteral("null") : q.text(0));
  return out;
}

QString money(const QVariant& v) {
  const std::optional<Money> m = Money::fromDb(v, 2);
  return m ? m->format(u"0.00") : QStringLiteral("null");
}

QVariant day(const QDate& d) { return db::dialect().dateParam(d); }

// An empty text stands for a database NULL, so a row without a date can be written with the same
// call.
QVariant day(const QString& iso) { return iso.isEmpty() ? db::nullValue() : day(QDate::fromString(iso, Qt::ISODate)); }

// Drops the table with its rows and creates it again on the current case's database; the {…} marks
// let one text serve both engines. The names returned are the new table's columns in their order,
// so the two lists must be changed together.
QStringList previousReleaseOutstandingTable() {
  run(QStringLiteral("DROP TABLE 在途开票单据"));
  run(db::dialect().ddl(QStringLiteral(
      "CREATE TABLE 在途开票单据 (ID {ID}, 类型 {STR(20)} NOT NULL, 管理处 {STR(20)}, 单据号 {STR(40)}, "
      "发票代码 {STR(50)}, 发票号码 {STR(50)}, 票据ID INTEGER, 合同编号 {STR(50)}, 收款计划 {TEXT} NOT NULL, "
      "内容 {TEXT}, 操作员 {STR(50)}, 开出时间 {DATETIME}, 结束方式 {STR(20)}, 结束人 {STR(50)}, "
      "结束时间 {DATETIME})")));
  return {QStringLiteral("ID"),       QStringLiteral("类型"),     QStringLiteral("管理处"),  QStringLiteral("单据号"),
          QStringLiteral("发票代码"), QStringLiteral("发票号码"), QStringLiteral("票据ID"),  QStringLiteral("合同编号"),
          QStringLiteral("收款计划"), QStringLiteral("内容"),     QStringLiteral("操作员"),  QStringLiteral("开出时间"),
          QStringLiteral("结束方式"), QStringLiteral("结束人"),   QStringLiteral("结束时间")};
}

}  // namespace TestDb
