#include <sqlite3.h>

#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <filesystem>
#include <future>
#include <thread>
#include <optional>

#include "db/connection.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

const QString kRead = QStringLiteral("SELECT 名称 FROM ks_rows WHERE id >= ? ORDER BY id");

sqlite3* engineOf(const QSqlDatabase& c) {
  const QVariant h = c.driver()->handle();
  return h.isValid() ? *static_cast<sqlite3* const*>(h.constData()) : nullptr;
}

// The statements the engine holds prepared on Conn for `sql`, the driver's own among them (it
// names the positions :0, :1, …).
int preparedFor(const QString& sql) {
  static const QRegularExpression position(QStringLiteral(":\\d+"));
  int n = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(engineOf(db::Conn()), nullptr); st;
       st = sqlite3_next_stmt(engineOf(db::Conn()), st))
    n += QString::fromUtf8(sqlite3_sql(st)).replace(position, QStringLiteral("?")) == sql;
  return n;
}

// The files of this process open on the case's database.
int openOnDatabase() {
  const std::filesystem::path file = QFileInfo(TestDb::currentDatabase()).canonicalFilePath().toStdString();
  int n = 0;
  std::error_code gone;  // an entry may close while it is read
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
    n += std::filesystem::read_symlink(fd.path(), gone) == file;
  return n;
}

// The driver's own statement on a second connection, run once.
struct DriverRun {
  QSqlQuery q;
  bool ok;
  DriverRun(const QString& connection, const QString& sql, const QVariantList& values)
      : q(QSqlDatabase::database(connection)) {
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ok = q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    ok = ok && q.exec();
  }
};

QStringList readAll(db::Query& q) {
  QStringList out;
  while (q.next()) out << q.text(0);
  return out;
}

}  // namespace

// On SQLite a statement Conn runs again is prepared once and kept; a Query borrows it.
class KeptStatementTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (TestDb::isPostgres()) QSKIP("SQLite's statements");
    QVERIFY(TestDb::fresh());
    TestDb::run(QStringLiteral("CREATE TABLE ks_rows (id INTEGER, 名称 VARCHAR(20))"));
    TestDb::run(QStringLiteral("INSERT INTO ks_rows (id, 名称) VALUES (1, '甲'), (2, '乙'), (3, '丙')"));
  }

  // in turn: one statement, each run with its own values; at once: each its own, reading its rows
  void preparedOnceAndLentToOneAtATime() {
    QCOMPARE(preparedFor(kRead), 0);
    {
      db::Query q(kRead);
      q.bind(2);
      QVERIFY(q.exec());
      QCOMPARE(readAll(q), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    }
    QCOMPARE(preparedFor(kRead), 1);
    db::Query again(kRead);
    again.bind(1);
    QVERIFY(again.exec());
    QCOMPARE(preparedFor(kRead), 1);
    QVERIFY(again.next());
    QCOMPARE(again.text(0), QStringLiteral("甲"));
    {
      db::Query meanwhile(kRead);
      meanwhile.bind(3);
      QVERIFY(meanwhile.exec());
      QCOMPARE(preparedFor(kRead), 2);
      QCOMPARE(readAll(meanwhile), QStringList{QStringLiteral("丙")});
    }
    QCOMPARE(preparedFor(kRead), 1);
    QCOMPARE(readAll(again), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    // run again by the same Query: the same statement, from its first row
    QVERIFY(again.exec());
    QCOMPARE(readAll(again).size(), 3);
    QCOMPARE(preparedFor(kRead), 1);
  }

  // Run again before its rows were all read: from its first row again, not on from where it was.
  void runAgainMidResultStartsOver() {
    db::Query q(QStringLiteral("SELECT 名称 FROM ks_rows ORDER BY id"));
    for (int run = 0; run < 2; ++run) {
      QVERIFY(q.exec());
      QVERIFY(q.next());
      QCOMPARE(q.text(0), QStringLiteral("甲"));
    }
    QCOMPARE(readAll(q), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
  }

  // A read held open while more statements run than are kept: the others make room, the held
  // one reads on where it was.
  void heldWhileManyOthersRun() {
    db::Query held(kRead);
    held.bind(1);
    QVERIFY(held.exec());
    QVERIFY(held.next());
    QCOMPARE(held.text(0), QStringLiteral("甲"));
    for (int i = 0; i < 300; ++i) {
      db::Query other(QStringLiteral("SELECT id + %1 FROM ks_rows WHERE id = ?").arg(i));
      other.bind(2);
      QVERIFY(other.exec() && other.next());
      QCOMPARE(other.value(0).toInt(), i + 2);
    }
    QCOMPARE(readAll(held), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    QCOMPARE(preparedFor(kRead), 1);
  }

  // A value bound and read through a kept statement is stored and handed back as the driver's own
  // statement stores and hands it: the same storage class and the same value, in a column without
  // affinity and in a money column.
  void valuesAsTheDriverHasThem_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("text null inside") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("chinese") << QVariant(QStringLiteral("翠湖置业 绿城园林"));
    QTest::newRow("amount text") << QVariant(QStringLiteral("300.10"));
    QTest::newRow("int") << QVariant(7);
    QTest::newRow("long") << QVariant(qlonglong(1) << 40);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("date") << QVariant(QDate(2024, 1, 5));
    QTest::newRow("moment") << QVariant(QDateTime(QDate(2024, 1, 5), QTime(10, 0, 1, 123)));
    QTest::newRow("time") << QVariant(QTime(9, 30));
  }
  void valuesAsTheDriverHasThem() {
    QFETCH(QVariant, value);
    TestDb::run(QStringLiteral("CREATE TABLE ks_vals (k INTEGER, v, m NUMERIC(18,2))"));
    const QString insert = QStringLiteral("INSERT INTO ks_vals (k, v, m) VALUES (?, ?, ?)");
    QVERIFY(db::exec(insert, {1, value, value}));
    const QString other = TestDb::openSecondConnection();
    QVERIFY(DriverRun(other, insert, {2, value, value}).ok);
    const QString stored = QStringLiteral(
        "SELECT typeof(v) || ' ' || quote(v) || ' ' || typeof(m) || ' ' || quote(m) "
        "FROM ks_vals WHERE k = ?");
    QCOMPARE(TestDb::scalar(stored, {1}).toString(), TestDb::scalar(stored, {2}).toString());

    const QString read = QStringLiteral("SELECT v, m FROM ks_vals WHERE k = ?");
    db::Query ours(read);
    ours.bind(1);
    QVERIFY(ours.exec());
    QVERIFY(ours.next());
    DriverRun driver(other, read, {1});
    QVERIFY(driver.ok && driver.q.next());
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(ours.value(c).metaType(), driver.q.value(c).metaType());
      QCOMPARE(ours.value(c), driver.q.value(c));
      QCOMPARE(ours.text(c), driver.q.value(c).isNull() ? QString() : driver.q.value(c).toString());
    }
    QCOMPARE(ours.value(QStringLiteral("M")), driver.q.value(QStringLiteral("M")));
    QCOMPARE(ours.record().fieldName(1), driver.q.record().fieldName(1));
    QVERIFY(!ours.next());
  }

  // A kept statement fails with the driver's words: at its first run, while its rows are read,
  // and when the text cannot be prepared.
  void failsAsTheDriverFails_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("whileReading");
    QTest::newRow("unique") << QStringLiteral("INSERT INTO ks_rows (id, 名称) VALUES (?, ?)")
                            << QVariantList{1, QStringLiteral("重")} << false;
    QTest::newRow("not null") << QStringLiteral("INSERT INTO ks_strict (id) VALUES (?)") << QVariantList{QVariant()}
                              << false;
    QTest::newRow("values short") << QStringLiteral("INSERT INTO ks_rows (id, 名称) VALUES (?, ?)") << QVariantList{9}
                                  << false;
    QTest::newRow("no table") << QStringLiteral("SELECT * FROM ks_none WHERE id = ?") << QVariantList{1} << false;
    QTest::newRow("two statements") << QStringLiteral("SELECT 1; SELECT 2") << QVariantList{} << false;
    QTest::newRow("row overflows") << QStringLiteral("SELECT abs(id) FROM ks_rows WHERE id < ? ORDER BY id DESC")
                                   << QVariantList{3} << true;
  }
  void failsAsTheDriverFails() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(bool, whileReading);
    TestDb::run(QStringLiteral("CREATE UNIQUE INDEX ks_rows_id ON ks_rows (id)"));
    TestDb::run(QStringLiteral("CREATE TABLE ks_strict (id INTEGER NOT NULL)"));
    TestDb::run(QStringLiteral("INSERT INTO ks_rows (id, 名称) VALUES (-9223372036854775807 - 1, '小')"));
    const QString other = TestDb::openSecondConnection();
    DriverRun driver(other, sql, values);
    if (whileReading) {
      QVERIFY(driver.ok);
      while (driver.q.next()) {
      }
    }
    QVERIFY(driver.q.lastError().isValid());
    const db::DbError expected = db::errorOf(driver.q.lastError());

    for (int run = 0; run < 2; ++run) {  // the second time on the statement kept after the failure
      db::Query ours(sql);
      for (const QVariant& v : values) ours.bind(v);
      QCOMPARE(ours.exec(), whileReading);
      if (whileReading) {
        int rows = 0;
        while (ours.next()) ++rows;
        QCOMPARE(rows, 2);  // 2 and 1, then the smallest integer has no absolute value
      }
      QCOMPARE(ours.error().number, expected.number);
      QCOMPARE(ours.error().description, expected.description);
      QCOMPARE(ours.rawError().driverText(), driver.q.lastError().driverText());
    }
  }

  // The driver closed Conn while statements were kept on it: a read finds it closed and opens it
  // again, as after any loss, instead of running on what the engine kept open for them; that goes
  // with them, and the new session keeps its own.
  void connectionClosedUnderThem() {
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd"))) QSKIP("no list of open files here");
    const int before = openOnDatabase();
    QVERIFY(before > 0);
    QVERIFY(db::exec(QStringLiteral("UPDATE ks_rows SET 名称 = ? WHERE id = ?"), {QStringLiteral("甲"), 1}));
    {
      db::Query held(kRead);  // runs again after the close, on the statement it holds
      held.bind(3);
      QVERIFY(held.exec());
      QCOMPARE(readAll(held), QStringList{QStringLiteral("丙")});
      db::Conn().close();
      QVERIFY(held.exec());
      QVERIFY(db::Conn().isOpen());
      QCOMPARE(readAll(held), QStringList{QStringLiteral("丙")});
    }
    QCOMPARE(openOnDatabase(), before);
    QCOMPARE(TestDb::column(kRead, {3}), QStringList{QStringLiteral("丙")});
    QCOMPARE(preparedFor(kRead), 1);
  }

  // A read given back after its first row holds no read open: another client writes at once.
  void givenBackReset() {
    {
      db::Query q(kRead);
      q.bind(1);
      QVERIFY(q.exec());
      QVERIFY(q.next());
    }
    {
      QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ks_other"));
      other.setDatabaseName(TestDb::currentDatabase());
      QVERIFY(other.open());
      QSqlQuery w(other);
      QVERIFY2(w.exec(QStringLiteral("INSERT INTO ks_rows (id, 名称) VALUES (4, '丁')")),
               qPrintable(w.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ks_other"));
    QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM ks_rows")), 4);
  }

  // A read still standing on its rows when a write transaction begins, while another client has
  // written and is about to commit: the read hands its rows over and lets go of the file, so the
  // other commits and the transaction begins after it. Held, each would wait for the other.
  void aReadLeftOpenLetsAnotherCommitFirst() {
    const QByteArray file = TestDb::currentDatabase().toUtf8();
    db::Query q(kRead);
    q.bind(1);
    QVERIFY(q.exec());
    QVERIFY(q.next());
    std::promise<void> written;
    int committed = -1;
    std::thread other([&] {
      sqlite3* lite = nullptr;
      sqlite3_open_v2(file.constData(), &lite, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_busy_timeout(lite, 10000);  // the bound of the case, should the read stay open
      const int began = sqlite3_exec(lite, "BEGIN IMMEDIATE; INSERT INTO ks_rows VALUES (4, '丁')", 0, 0, 0);
      written.set_value();
      if (began == SQLITE_OK) committed = sqlite3_exec(lite, "COMMIT", 0, 0, 0);
      if (committed != SQLITE_OK) sqlite3_exec(lite, "ROLLBACK", 0, 0, 0);
      sqlite3_close(lite);
    });
    written.get_future().wait();
    std::optional<db::Transaction> t;
    t.emplace(db::Conn());
    const bool began = t->ok();
    const QString why = t->error().description;
    t.reset();
    other.join();
    QVERIFY2(began, qPrintable(why));
    QCOMPARE(committed, SQLITE_OK);
    // the read goes on where it stood, with what it read before the other's write
    QCOMPARE(q.text(0), QStringLiteral("甲"));
    QCOMPARE(readAll(q), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM ks_rows")), 4);
  }

  // Another client holds the write lock past the busy time-out: the transaction is refused in
  // words, never tried again without end.
  void aLockHeldPastTheBusyTimeOutIsTold() {
    const QByteArray file = TestDb::currentDatabase().toUtf8();
    std::promise<void> holding, done;
    std::thread other([&] {
      sqlite3* lite = nullptr;
      sqlite3_open_v2(file.constData(), &lite, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_exec(lite, "BEGIN IMMEDIATE", 0, 0, 0);
      holding.set_value();
      // let go once the case has its answer, or after its bound
      done.get_future().wait_for(std::chrono::seconds(20));
      sqlite3_exec(lite, "ROLLBACK", 0, 0, 0);
      sqlite3_close(lite);
    });
    holding.get_future().wait();
    sqlite3_busy_timeout(engineOf(db::Conn()), 200);
    std::optional<db::Transaction> t;
    t.emplace(db::Conn());
    const bool began = t->ok();
    const db::DbError e = t->error();
    t.reset();
    sqlite3_busy_timeout(engineOf(db::Conn()), 30000);  // the connection's own again
    done.set_value();
    other.join();
    QVERIFY(!began);
    QCOMPARE(e.kind, db::DbError::Kind::LockWaitEnded);
    QCOMPARE(e.description, QStringLiteral("另一个程序正在写入同一个数据库，等待超时，本次操作没有完成。请稍后再试。"));
  }

  // A failed run leaves the statement usable; a new session prepares its statements anew.
  void failureAndNewSession() {
    TestDb::run(QStringLiteral("CREATE UNIQUE INDEX ks_rows_id ON ks_rows (id)"));
    const QString insert = QStringLiteral("INSERT INTO ks_rows (id, 名称) VALUES (?, ?)");
    QVERIFY(!db::exec(insert, {1, QStringLiteral("重")}));
    QVERIFY(db::exec(insert, {5, QStringLiteral("戊")}));
    db::ReopenConnection();
    QVERIFY(db::exec(insert, {6, QStringLiteral("己")}));
    QCOMPARE(TestDb::column(QStringLiteral("SELECT 名称 FROM ks_rows WHERE id > 4 ORDER BY id")),
             (QStringList{QStringLiteral("戊"), QStringLiteral("己")}));
  }
};

PACTORA_TEST(KeptStatementTest)
#include "kept_statement_test.moc"
