#include <QObject>
#include <QTest>

#include "db/connection.h"
#include "db/text_rows.h"
#include "support/desk_zone.h"
#include "support/test_db.h"
#include "support/test_registry.h"

// A desk in China on a server left at another zone: every moment is the desk's wall clock, bound,
// read back, read by a grid and stamped by the server alike.
class DeskZoneTest : public QObject {
  Q_OBJECT

  static QList<QDateTime> moments() {
    QList<QDateTime> m;
    for (const QDate& d : {QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 12, 31),
                           QDate(2025, 1, 1), QDate(2025, 6, 30)})
      m << QDateTime(d, QTime(0, 30)) << QDateTime(d, QTime(23, 59));
    // before the zone's standard offset (local mean time) and far ahead
    m << QDateTime(QDate(1900, 1, 1), QTime(8, 0)) << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59));
    return m;
  }

 private slots:
  void serverZones_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("server at UTC") << QStringLiteral("UTC");
    QTest::newRow("server at New York") << QStringLiteral("America/New_York");
  }

  // The desk's zone by its name, and by the path of its file: by its name too, never by the
  // offset of the day (a summer moment would be an hour off). A leap-second zone counts 27 s
  // more since 1970 than the server's zone of the same name: its moments too are its wall clock.
  void momentsAreTheDesksWallClock_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("desk");
    QTest::addColumn<QString>("note");  // what the login says of the zone, on PostgreSQL
    for (const char* server : {"UTC", "America/New_York"}) {
      const QString s = QString::fromLatin1(server);
      QTest::addRow("server at %s", server) << s << QByteArray("Asia/Shanghai") << QString();
      QTest::addRow("server at %s, desk by its zone file", server)
          << s << QByteArray("/usr/share/zoneinfo/America/New_York") << QString();
      QTest::addRow("server at %s, desk in a leap-second zone", server)
          << s << QByteArray("right/Asia/Shanghai")
          << QStringLiteral("服务器不接受本机的时区“right/Asia/Shanghai”，本次连接按“Asia/Shanghai”计时。");
    }
  }
  void momentsAreTheDesksWallClock() {
    QFETCH(QString, server);
    QFETCH(QByteArray, desk);
    QFETCH(QString, note);
    const DeskZone zone(desk);
    QVERIFY(TestDb::fresh());
    QVERIFY(serverZone(server));
    QCOMPARE(db::sessionZoneNote(), TestDb::isPostgres() ? note : QString());
    TestDb::run(QStringLiteral("CREATE TABLE dz_moments (id INTEGER, s %1)")
                    .arg(TestDb::isPostgres() ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME")));
    const QList<QDateTime> all = moments();
    // every other one bound by name, which the driver binds itself
    for (int i = 0; i < all.size(); ++i) {
      if (i % 2 == 0) {
        QVERIFY(db::exec(QStringLiteral("INSERT INTO dz_moments (id, s) VALUES (?, ?)"),
                         {i, db::dialect().dateTimeParam(all[i])}));
        continue;
      }
      db::Query named(QStringLiteral("INSERT INTO dz_moments (id, s) VALUES (:id, :s)"));
      named.bind(QStringLiteral(":id"), i).bind(QStringLiteral(":s"), db::dialect().dateTimeParam(all[i]));
      QVERIFY2(named.exec(), qPrintable(named.error().description));
    }

    db::Query q(QStringLiteral("SELECT id, s, CAST(s AS VARCHAR(30)) FROM dz_moments ORDER BY id"));
    QVERIFY(q.exec());
    for (const QDateTime& m : all) {
      QVERIFY(q.next());
      const QString wall = m.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      // stored as the wall clock, not as another zone's
      QCOMPARE(q.text(2), wall);
      QCOMPARE(db::toDateTime(q.value(1)), m);
    }
    // a bound moment compares with the stored ones in the same clock: a month's rows by its bounds
    QCOMPARE(TestDb::count(QStringLiteral("SELECT COUNT(*) FROM dz_moments WHERE s >= ? AND s < ?"),
                           {db::dialect().dateTimeParam(QDateTime(QDate(2024, 1, 1), QTime(0, 0))),
                            db::dialect().dateTimeParam(QDateTime(QDate(2024, 2, 1), QTime(0, 0)))}),
             4);

    QStringList grid;
    db::Query g(QStringLiteral("SELECT s FROM dz_moments ORDER BY id"));
    QVERIFY(db::readTextRows(g, [&](const db::TextRow& r) { grid << r.text(0); }));
    QCOMPARE(grid.size(), all.size());
    for (int i = 0; i < all.size(); ++i) QCOMPARE(db::toDateTime(grid[i]), all[i]);
  }

  // The server's clock and day, as the program reads them, are the desk's: on the first session
  // and on a session opened again after the old one was lost.
  void serverClockIsTheDesks_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("desk");
    QTest::addColumn<QString>("note");  // what the login says of the zone, on PostgreSQL
    // a desk whose day differs from UTC's now: a server day in another zone would show
    QTest::newRow("server at UTC") << QStringLiteral("UTC") << DeskZone::otherDayThanUtc() << QString();
    QTest::newRow("server at New York") << QStringLiteral("America/New_York") << DeskZone::otherDayThanUtc()
                                        << QString();
    QTest::newRow("desk zone by its rule only")
        << QStringLiteral("UTC") << DeskZone::otherDayThanUtc(false) << QString();
    // as the program leaves TZ at start: the machine's own zone, named by its file
    QTest::newRow("desk zone read once at start")
        << QStringLiteral("America/New_York") << QByteArrayLiteral(":/etc/localtime") << QString();
    // the C library reads it as UTC; the server knows no such name and gets the offset
    QTest::newRow("desk zone the zone database lacks")
        << QStringLiteral("America/New_York") << QByteArrayLiteral("Pactora/Nowhere") << QString();
    // a leap-second variant the server refuses: by the zone database's name, and the login says so
    QTest::newRow("desk zone by a name the server refuses")
        << QStringLiteral("UTC") << QByteArrayLiteral("right/Asia/Shanghai")
        << QStringLiteral("服务器不接受本机的时区“right/Asia/Shanghai”，本次连接按“Asia/Shanghai”计时。");
  }
  void serverClockIsTheDesks() {
    QFETCH(QString, server);
    QFETCH(QByteArray, desk);
    QFETCH(QString, note);
    const DeskZone zone(desk);
    QVERIFY(TestDb::fresh());
    QVERIFY(serverZone(server));
    QCOMPARE(db::sessionZoneNote(), TestDb::isPostgres() ? note : QString());
    for (int session = 0; session < 2; ++session) {
      const QDate today = QDate::currentDate();
      QCOMPARE(db::GetServerDate(), today);
      const qint64 apart = db::serverNow().secsTo(QDateTime::currentDateTime());
      QVERIFY2(qAbs(apart) < 300, qPrintable(QString::number(apart)));
      if (!TestDb::isPostgres()) break;  // SQLite's own CURRENT_DATE is UTC's: the dialect reads the clock
      QCOMPARE(db::toDate(TestDb::scalar(QStringLiteral("SELECT CURRENT_DATE"))), today);
      QVERIFY(TestDb::terminateConn());
      db::ReopenConnection();
    }
  }
};

PACTORA_TEST(DeskZoneTest)
#include "desk_zone_test.moc"
