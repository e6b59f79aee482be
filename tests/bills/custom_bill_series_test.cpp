/*
 * Runs CustomBillSeries::insertNext against a real test database and checks which number and
 * serial a new bill of series CH gets. The table-driven test seeds existing bills and reads the
 * stored row back. The other tests let further connections compete for the same series: through a
 * hook that runs before the insert, through a holder that keeps its transaction open, and through
 * threads that number in parallel. They share the helper that takes one number per transaction and
 * repeats after a collision. The hook is static state, so it is cleared after each test.
 */
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <QtTest>
#include <memory>

#include "bills/custom_bill_series.h"
#include "custom_bill_fixture.h"
#include "db/numbering.h"
#include "support/lock_race.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace CustomBillFixture;

namespace {

// The next number of series CH, in a transaction of its own.
CustomBillSeries::Taken take(QSqlDatabase conn, bool recordSerial) {
  // Declared outside the lambda, so the caller sees the result of the last attempt, whether it
  // took a number or failed.
  CustomBillSeries::Taken n;
  // The lambda's return value says whether to try again. It is false after a commit or a failed
  // begin, and otherwise n.collided, so only a number lost to another client leads to another
  // attempt.
  db::numbering::retryLostRace([&](int) {
    db::Transaction t(conn);
    if (!t.ok()) {
      // Clears what an earlier attempt left in n before the error is filled in.
      n = CustomBillSeries::Taken();
      n.error = t.error();
      return false;
    }
    n = CustomBillSeries::insertNext(conn, "CH", {"开票部门编号"}, {"0201"}, recordSerial);
    if (n.id >= 0 && t.commit()) return false;
    if (n.id >= 0) n.error = t.error();
    // Ends the failed transaction first, so a further attempt opens its own and reads the series
    // anew.
    t.rollback();
    return n.collided;
  });
  return n;
}

}  // namespace

class CustomBillSeriesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }
  // The hook's lambdas capture locals of the test by reference, so one left in place would reach
  // into a finished test.
  void cleanup() { CustomBillSeries::beforeInsertHook = {}; }

  void numbering_data() {
    QTest::addColumn<QStringList>("existing");  // number:serial ("" = none)
    QTest::addColumn<bool>("recordSerial");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("serial");
    QTest::newRow("first of a series") << QStringList{} << true << "00000001"
                                       << "1";
    QTest::newRow("a number taken without serial is skipped") << QStringList{"00000001:"} << true << "00000002"
                                                              << "2";
    // The highest serial is 41, so the first candidate is 42. 42 and 43 exist without a serial and
    // are passed over, which leaves 44 as both number and serial.
    QTest::newRow("41 with 42 and 43 taken")
        << QStringList{"00000041:41", "00000042:", "00000043:"} << true << "00000044"
        << "44";
    // With no serial to start from, the search begins at 1. 1 and 2 are taken and 3 is free, so
    // the gap is used although 4 exists.
    QTest::newRow("all without serial: from 1, over every one")
        << QStringList{"00000001:", "00000002:", "00000004:"} << true << "00000003"
        << "3";
    // Eight digits are the least width, not a limit: 99999999 + 1 gives nine digits.
    QTest::newRow("nine digits") << QStringList{"99999999:99999999"} << true << "100000000"
                                 << "100000000";
    QTest::newRow("without print: no serial") << QStringList{"00000005:5"} << false << "00000006"
                                              << "";
    QTest::newRow("another series does not count") << QStringList{"X:00000001:1"} << true << "00000001"
                                                   << "1";
  }
  void numbering() {
    QFETCH(QStringList, existing);
    QFETCH(bool, recordSerial);
    for (const QString& e : existing) {
      // "00000001:" splits into two parts with an empty serial. A third part in front names
      // another series, so number and serial are counted from the end.
      const QStringList p = e.split(':');
      const QString book = p.size() == 3 ? p[0] : QString("CH");
      const QString no = p[p.size() - 2], serial = p.last();
      TestDb::run("INSERT INTO 票据 (入库单编号, 票据编号, 流水号) VALUES (?, ?, ?)",
                  {book, no, serial.isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(serial.toLongLong())});
    }
    const CustomBillSeries::Taken t = take(db::Conn(), recordSerial);
    QVERIFY2(t.id > 0, qPrintable(t.error.description));
    QTEST(t.number, "number");
    db::Query q("SELECT 票据编号, 流水号, 开票部门编号 FROM 票据 WHERE ID = ?");
    q.bind(t.id);
    QVERIFY(q.exec() && q.next());
    QTEST(q.text(0), "number");
    QTEST(q.value(1).isNull() ? QString() : QString::number(q.value(1).toLongLong()), "serial");
    QCOMPARE(q.text(2), QString("0201"));
  }

  // Another client stores the number between the read and the insert: the save takes the next.
  void lostRaceTakesTheNext() {
    if (!TestDb::isPostgres()) QSKIP("SQLite's write transaction keeps the second client out");
    const QString second = TestDb::openSecondConnection();
    int stolen = 0;
    CustomBillSeries::beforeInsertHook = [&](QSqlDatabase, const QString& book, const QString& number) {
      // The hook runs again on the retry. Only the first call steals the number, otherwise the
      // second attempt would collide too.
      if (stolen++ > 0) return;
      // Runs on the second connection outside a transaction, so the row is committed before the
      // test's own insert.
      db::Query q("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)", QSqlDatabase::database(second));
      q.bind(book).bind(number);
      QVERIFY(q.exec());
    };
    const CustomBillSeries::Taken t = take(db::Conn(), true);
    QVERIFY2(t.id > 0, qPrintable(t.error.description));
    QCOMPARE(t.number, QString("00000002"));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH'"), 2);
  }

  // One client keeps its transaction open with the next number written while another takes one:
  // the second waits for the first, and never reads the series before the first has committed.
  void secondTakerWaitsForTheHolder() {
    LockRace race([](QSqlDatabase conn, LockRace& r) -> QString {
      db::Transaction t(conn);
      if (!t.ok()) return {};
      const CustomBillSeries::Taken n = CustomBillSeries::insertNext(conn, "CH", {"开票部门编号"}, {"0201"}, true);
      if (n.id < 0) return {};
      r.holding(conn);
      return t.commit() ? n.number : QString();
    });
    // The hook is shared by both clients and also runs for the holder's insert. The connection
    // name keeps the holder from being counted as the taker.
    const QString mainConn = db::Conn().connectionName();
    CustomBillSeries::beforeInsertHook = [&race, mainConn](QSqlDatabase conn, const QString&, const QString&) {
      if (conn.connectionName() == mainConn) race.takerTook();
    };
    QVERIFY(race.start());
    race.takerBegins();
    const CustomBillSeries::Taken mine = take(db::Conn(), true);
    QVERIFY(race.finish());
    QVERIFY2(mine.id > 0, qPrintable(mine.error.description));
    QCOMPARE(race.holderNumber, QString("00000001"));
    QVERIFY2(!race.tookWhileHeld, "the second client took a number while the first held the series");
    QCOMPARE(mine.number, QString("00000002"));
  }

  // Clients numbering one series at once, with and without print: distinct numbers, none failed.
  void clientsAtOnce() {
    const int clients = 4, takes = 8;
    const QString second = TestDb::openSecondConnection();
    QMutex lock;
    QStringList numbers, failures;
    auto client = [&](int k) {
      // Qt ties a connection to the thread that opened it, so each thread clones one under its own
      // name. The inner block destroys the handle before removeDatabase, which must not find it in
      // use.
      const QString name = QStringLiteral("custom_series_%1").arg(k);
      {
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, name);
        if (!conn.open()) {
          QMutexLocker l(&lock);
          failures << conn.lastError().text();
          return;
        }
        for (int i = 0; i < takes; ++i) {
          // Alternates by client and round: client 0 starts with a serial, client 1 without. Both
          // kinds of numbering therefore meet in the same series.
          const CustomBillSeries::Taken t = take(conn, (k + i) % 2 == 0);
          // Locked only after the number is taken, so the mutex guards the lists without putting
          // the clients in a queue.
          QMutexLocker l(&lock);
          if (t.id < 0)
            failures << t.error.description;
          else
            numbers << t.number;
        }
      }
      QSqlDatabase::removeDatabase(name);
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int k = 0; k < clients; ++k) threads.emplace_back(QThread::create(client, k));
    for (auto& t : threads) t->start();
    for (auto& t : threads) QVERIFY(t->wait(120000));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QCOMPARE(numbers.size(), clients * takes);
    // The set drops duplicates, so its size is 4 × 8 = 32 only if the numbers are distinct.
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), clients * takes);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH'"), clients * takes);
  }
};

PACTORA_TEST(CustomBillSeriesTest)
#include "custom_bill_series_test.moc"
