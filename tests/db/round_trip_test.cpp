#include <QObject>
#include <QSqlQuery>
#include <QTest>
#include <memory>
#include <optional>

#include "db/connection.h"
#include "support/pg_proxy.h"
#include "support/test_db.h"
#include "support/test_registry.h"

// On PostgreSQL a bound statement costs one round trip to the server, counted by a proxy on the
// way; and what comes back reads as the driver's own reading of the same row.
enum class ReadEnd { Finished, Gone, ReadToTheEnd };

class RoundTripTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ProxiedConn> proxied_;

 private slots:
  void init() {
    if (!TestDb::isPostgres()) QSKIP("round trips to a server: PostgreSQL only");
    QVERIFY(TestDb::fresh());
    TestDb::run(
        QStringLiteral("CREATE TABLE rt_values (id INTEGER, m NUMERIC(18,2), d DATE, t VARCHAR(40), "
                       "b BYTEA, f SMALLINT, s TIMESTAMP)"));
    TestDb::run(QStringLiteral("INSERT INTO rt_values (id, m) VALUES (1, 1.00)"));
    proxied_ = std::make_unique<ProxiedConn>();
    QVERIFY(proxied_->ready());
  }
  void cleanup() { proxied_.reset(); }

  void oneRoundTripEach_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("inTransaction");
    // a write alone runs in a transaction of its own: begin, the write, its save key, commit
    QTest::addColumn<int>("expected");
    const QString insert = QStringLiteral("INSERT INTO rt_values (id, m, t) VALUES (?, ?, ?)");
    const QString update = QStringLiteral("UPDATE rt_values SET m = ?, t = ? WHERE id = ?");
    const QString select = QStringLiteral("SELECT m, t FROM rt_values WHERE id = ? AND m >= ? AND ? <> ''");
    const QString returning = QStringLiteral("INSERT INTO rt_values (id, m, t) VALUES (?, ?, ?) RETURNING id");
    const QString remove = QStringLiteral("DELETE FROM rt_values WHERE id = ? AND m < ? AND t IS DISTINCT FROM ?");
    QTest::newRow("insert in a transaction") << insert << true << 1;
    QTest::newRow("update in a transaction") << update << true << 1;
    QTest::newRow("read in a transaction") << select << true << 1;
    QTest::newRow("insert returning in a transaction") << returning << true << 1;
    QTest::newRow("delete in a transaction") << remove << true << 1;
    QTest::newRow("read alone") << select << false << 1;
    QTest::newRow("update alone") << update << false << 4;
    QTest::newRow("update alone without values")
        << QStringLiteral("UPDATE rt_values SET m = 5.00 WHERE id = 1") << false << 4;
  }
  void oneRoundTripEach() {
    QFETCH(QString, sql);
    QFETCH(bool, inTransaction);
    QFETCH(int, expected);
    std::optional<db::Transaction> t;
    if (inTransaction) {
      t.emplace();
      QVERIFY(t->ok());
    }
    const int before = proxied_->proxy().roundTrips();
    {
      db::Query q(sql);
      // the values in their order fit each statement: an id, an amount, a text
      const bool update = sql.startsWith(QLatin1String("UPDATE"));
      if (!sql.contains(QLatin1Char('?'))) {
        // nothing to bind
      } else if (update) {
        q.bind(QStringLiteral("12.50")).bind(QStringLiteral("文本")).bind(1);
      } else {
        q.bind(sql.startsWith(QLatin1String("SELECT")) ? 1 : 2)
            .bind(QStringLiteral("12.50"))
            .bind(QStringLiteral("文本"));
      }
      QVERIFY2(q.exec(), qPrintable(q.error().description));
      while (q.next()) {
      }
    }
    QCOMPARE(proxied_->proxy().roundTrips() - before, expected);
    if (t) QVERIFY(t->commit());
  }

  // A read without values goes to the driver, which receives it row by row and keeps the session
  // busy until its last row: once the read is finished, or its statement gone, a bound statement
  // after it in the transaction still costs one round trip.
  void oneRoundTripAfterAReadOfTheDriver_data() {
    QTest::addColumn<ReadEnd>("end");
    QTest::newRow("read finished, its statement still there") << ReadEnd::Finished;
    QTest::newRow("read's statement gone") << ReadEnd::Gone;
    QTest::newRow("every row read, its statement still there") << ReadEnd::ReadToTheEnd;
  }
  void oneRoundTripAfterAReadOfTheDriver() {
    QFETCH(ReadEnd, end);
    TestDb::run(QStringLiteral("INSERT INTO rt_values (id, m) VALUES (2, 2.00), (3, 3.00)"));
    db::Transaction t;
    QVERIFY(t.ok());
    std::optional<db::Query> read(std::in_place, QStringLiteral("SELECT id FROM rt_values ORDER BY id"));
    QVERIFY(read->exec());
    QVERIFY(read->next());  // the first row only, as a read of one value does
    QCOMPARE(read->value(0).toInt(), 1);
    if (end == ReadEnd::Finished) read->finish();
    if (end == ReadEnd::Gone) read.reset();
    if (end == ReadEnd::ReadToTheEnd) {
      int rows = 1;
      while (read->next()) ++rows;
      QCOMPARE(rows, 3);
    }
    const int before = proxied_->proxy().roundTrips();
    db::Query q(QStringLiteral("UPDATE rt_values SET m = ? WHERE id = ?"));
    q.bind(QStringLiteral("4.00")).bind(3);
    QVERIFY2(q.exec(), qPrintable(q.error().description));
    QCOMPARE(q.rowsAffected(), 1);
    QCOMPARE(proxied_->proxy().roundTrips() - before, 1);
    QVERIFY(t.commit());
    QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM rt_values WHERE m = ?"), {QStringLiteral("4.00")}), 1);
  }

  // A row written with bound values of every kind the program binds, read back bound (this
  // layer's reading) and unbound (the driver's): the same values and types, and the exact ones.
  void valuesReadAsTheDriverReads() {
    const QByteArray blob("\0\x01\xff'\\x", 6);
    const QDate day(2024, 2, 29);
    const QDateTime moment(QDate(2024, 3, 1), QTime(8, 30, 15, 250));
    QVERIFY(db::exec(QStringLiteral("INSERT INTO rt_values (id, m, d, t, b, f, s) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {2, QStringLiteral("12345678901.23"), day, QStringLiteral("含'引号\\"), blob, 1, moment}));
    QVERIFY(db::exec(QStringLiteral("INSERT INTO rt_values (id, m, d, t, b, f, s) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {3, db::nullValue(), QVariant(QMetaType::fromType<QDate>()), db::textOrNull(QString()),
                      QVariant(QMetaType::fromType<QByteArray>()), 0, QVariant(QMetaType::fromType<QDateTime>())}));
    const QString columns = QStringLiteral("SELECT id, m, d, t, b, f, s, m * 2 AS twice, f = 1 AS flag FROM rt_values");
    for (int id : {2, 3}) {
      db::Query bound(columns + QStringLiteral(" WHERE id = ?"));
      bound.bind(id);
      QVERIFY(bound.exec());
      QVERIFY(bound.next());
      QSqlQuery driver(db::Conn());
      QVERIFY(driver.exec(columns + QStringLiteral(" WHERE id = ") + QString::number(id)));
      QVERIFY(driver.next());
      for (int i = 0; i < 9; ++i) {
        const QVariant ours = bound.value(i), theirs = driver.value(i);
        QCOMPARE(ours.metaType().id(), theirs.metaType().id());
        QCOMPARE(ours.isNull(), theirs.isNull());
        QCOMPARE(ours, theirs);
      }
      QCOMPARE(bound.value(QStringLiteral("twice")), driver.value(QStringLiteral("twice")));
      QVERIFY(!bound.next());
    }
    db::Query q(QStringLiteral("SELECT m, d, t, b, f, s FROM rt_values WHERE id = ?"));
    q.bind(2);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("12345678901.23"));
    QCOMPARE(q.value(1).toDate(), day);
    QCOMPARE(q.text(2), QStringLiteral("含'引号\\"));
    QCOMPARE(q.value(3).toByteArray(), blob);
    QCOMPARE(q.value(4).toInt(), 1);
    QCOMPARE(q.value(5).toDateTime(), moment);
  }

  // A refused statement carries the engine's code as its number, and the transaction it aborted
  // still ends cleanly.
  void refusedStatement() {
    db::Transaction t;
    QVERIFY(t.ok());
    db::Query q(QStringLiteral("INSERT INTO rt_values (id, m) VALUES (?, ?)"));
    q.bind(4).bind(QStringLiteral("not a number"));
    QVERIFY(!q.exec());
    QCOMPARE(q.error().number, QStringLiteral("22P02"));
    QVERIFY(!q.error().connectionLost());
    t.rollback();
    QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM rt_values WHERE id = ?"), {4}), 0);
  }
};

PACTORA_TEST(RoundTripTest)
#include "round_trip_test.moc"
