#include <QObject>
#include <QSqlQuery>
#include <QTest>
#include <limits>

#include "db/connection.h"
#include "db/dialect.h"
#include "db/text_rows.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

struct Cells {
  QList<QByteArray> texts;
  QList<bool> nulls;
  bool operator==(const Cells&) const = default;
};

// Every row of the statement, read the engine's own way or the general way; `restarts` (given:
// the rows as they arrive) counts the times the rows handed over were to be dropped.
std::optional<QList<Cells>> readAll(const QString& sql, const QVariantList& values, bool native,
                                    db::DbError* error = nullptr, int* restarts = nullptr) {
  const bool was = db::nativeTextRows;
  db::nativeTextRows = native;
  db::Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  const int reads = db::nativeTextReads;
  QList<Cells> rows;
  const auto take = [&](const db::TextRow& r) {
    Cells c;
    for (int i = 0; i < r.size(); ++i) {
      c.texts << r.utf8(i).toByteArray();
      c.nulls << r.isNull(i);
    }
    rows << c;
  };
  const bool ok = restarts ? db::readTextRows(q, take,
                                              [&] {
                                                rows.clear();
                                                ++*restarts;
                                              })
                           : db::readTextRows(q, take);
  db::nativeTextRows = was;
  // both engines of the tests have a handle to read from; a statement that fails in exec does not get there
  if (ok && db::nativeTextReads != reads + (native ? 1 : 0)) {
    qWarning("read %s", native ? "without the engine's handle" : "from the engine's handle");
    return std::nullopt;
  }
  if (!ok) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return rows;
}

QByteArray describe(const QList<Cells>& rows) {
  QByteArray s;
  for (const Cells& c : rows) {
    for (int i = 0; i < c.texts.size(); ++i) s += (c.nulls[i] ? QByteArray("<null>") : "'" + c.texts[i] + "'") + " | ";
    s += '\n';
  }
  return s;
}

// The two readings, shown when they differ.
QByteArray differ(const QList<Cells>& a, const QList<Cells>& b) {
  return "native:\n" + describe(a) + "general:\n" + describe(b);
}

}  // namespace

class TextRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    TestDb::run(db::dialect().ddl(QStringLiteral(
        "CREATE TABLE 读行 (id INTEGER, 文本 {TEXT}, 短文 {STR(20)}, 日期 {DATE}, 时刻 {DATETIME}, 金额 {MONEY}, "
        "单价 {PRICE}, 标记 {FLAG})")));
  }

  // Both ways of reading give the same cells, and the cells are the engine's text of each value.
  void bothWaysAlike_data() {
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<QByteArray>>("expected");  // "<null>" for Null
    const QVariant nullText(QMetaType::fromType<QString>());
    const QByteArray null("<null>");
    QTest::newRow("nulls") << QVariantList{nullText,   nullText,   QVariant(), QVariant(),
                                           QVariant(), QVariant(), QVariant()}
                           << QList<QByteArray>{null, null, null, null, null, null, null};
    QTest::newRow("empty texts") << QVariantList{QString(""),
                                                 QString(""),
                                                 QDate(2024, 2, 29),
                                                 QDateTime(QDate(2024, 2, 29), QTime(0, 0)),
                                                 QStringLiteral("0.00"),
                                                 QStringLiteral("0.000000"),
                                                 0}
                                 << QList<QByteArray>{"", "", "2024-02-29", "2024-02-29 00:00:00", "0", "0", "0"};
    QTest::newRow("chinese, money, moment")
        << QVariantList{QStringLiteral("物业管理 合同 “甲” €"),
                        QStringLiteral("北京分公司"),
                        QDate(1999, 12, 31),
                        QDateTime(QDate(2026, 7, 1), QTime(13, 5, 9)),
                        QStringLiteral("1234567.89"),
                        QStringLiteral("1.234567"),
                        1}
        << QList<QByteArray>{"物业管理 合同 “甲” €", "北京分公司", "1999-12-31", "2026-07-01 13:05:09",
                             "1234567.89",           "1.234567",   "1"};
    QTest::newRow("negative cents, spaces kept")
        << QVariantList{QStringLiteral("  前后空格  "),
                        QStringLiteral(" "),
                        QDate(1, 1, 1),
                        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
                        QStringLiteral("-0.01"),
                        QStringLiteral("-96000.50"),
                        0}
        << QList<QByteArray>{"  前后空格  ", " ", "0001-01-01", "9999-12-31 23:59:59", "-0.01", "-96000.5", "0"};
  }
  void bothWaysAlike() {
    QFETCH(QVariantList, values);
    QFETCH(QList<QByteArray>, expected);
    const db::Dialect d = db::dialect();
    QVariantList bound{1,
                       values[0],
                       values[1],
                       values[2].isNull() ? QVariant() : d.dateParam(values[2].toDate()),
                       values[3].isNull() ? QVariant() : d.dateTimeParam(values[3].toDateTime()),
                       values[4],
                       values[5],
                       values[6]};
    TestDb::run(QStringLiteral(
                    "INSERT INTO 读行 (id, 文本, 短文, 日期, 时刻, 金额, 单价, 标记) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                bound);
    const QString sql = QStringLiteral("SELECT 文本, 短文, 日期, 时刻, 金额, 单价, 标记 FROM 读行 WHERE id = ?");
    const auto native = readAll(sql, {1}, true);
    const auto general = readAll(sql, {1}, false);
    int restarts = 0;
    const auto streamed = readAll(sql, {1}, true, nullptr, &restarts);
    QVERIFY(native && general && streamed);
    QVERIFY2(*native == *general, differ(*native, *general).constData());
    QVERIFY2(*streamed == *general, differ(*streamed, *general).constData());
    QCOMPARE(native->size(), 1);
    const Cells& c = native->front();
    for (int i = 0; i < expected.size(); ++i) {
      if (expected[i] == "<null>") {
        QVERIFY2(c.nulls[i], qPrintable(QString::number(i)));
        continue;
      }
      QVERIFY2(!c.nulls[i], qPrintable(QString::number(i)));
      // the engines keep money at its scale (PostgreSQL) or as a number (SQLite)
      if ((i == 4 || i == 5) && TestDb::isPostgres()) {
        QCOMPARE(QString::fromUtf8(c.texts[i]).toDouble(), QString::fromUtf8(expected[i]).toDouble());
        QVERIFY(c.texts[i].contains('.'));
        continue;
      }
      QCOMPARE(c.texts[i], expected[i]);
    }
  }

  // Texts with the characters a line of copied rows escapes, and values with quotes and
  // backslashes, which go into the statement as literals when the rows are copied: each value
  // selects its own row alone, and the cells read as they arrive are the general way's.
  void awkwardTextsAsTheyArrive() {
    const QStringList texts = {
        QStringLiteral("甲\t乙"),        QStringLiteral("两行\n文本\r\n"), QStringLiteral("\\N"),
        QStringLiteral("back\\slash\\"), QStringLiteral("\b\f\v\x01"),     QStringLiteral("it's"),
        QStringLiteral("E'\\x41' ?"),    QStringLiteral("' OR ''='"),      QString("")};
    for (int i = 0; i < texts.size(); ++i)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 标记) VALUES (?, ?, ?)"), {i + 1, texts[i], i % 2});
    for (int i = 0; i < texts.size(); ++i) {
      int restarts = 0;
      const int direct = db::copiedTextReads;
      const auto one = readAll(QStringLiteral("SELECT id, 文本, 标记 = 1 FROM 读行 WHERE 文本 = ? AND id > ?"),
                               {texts[i], 0}, true, nullptr, &restarts);
      QVERIFY(one);
      QCOMPARE(db::copiedTextReads - direct, TestDb::isPostgres() ? 1 : 0);  // as they arrive
      QCOMPARE(one->size(), 1);
      const QByteArray flag = TestDb::isPostgres() ? QByteArray(i % 2 ? "true" : "false") : QByteArray::number(i % 2);
      QCOMPARE(one->front().texts, (QList<QByteArray>{QByteArray::number(i + 1), texts[i].toUtf8(), flag}));
    }
    const QString sql = QStringLiteral("SELECT id, 文本, 短文, 标记 = 1 FROM 读行 WHERE 文本 <> ? ORDER BY id");
    int restarts = 0;
    const auto streamed = readAll(sql, {texts[7]}, true, nullptr, &restarts);
    const auto general = readAll(sql, {texts[7]}, false);
    // and read from the whole result, its boolean written as the driver prints it too
    const auto whole = readAll(sql, {texts[7]}, true);
    QVERIFY(streamed && general && whole);
    QCOMPARE(streamed->size(), texts.size() - 1);
    QVERIFY2(*streamed == *general, differ(*streamed, *general).constData());
    QVERIFY2(*whole == *general, differ(*whole, *general).constData());
  }

  // A statement whose columns changed after it was read: read right the way a result is, and
  // then as rows arrive again.
  void columnsChangedBetweenReads() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本) VALUES (1, '甲')"));
    const QString sql = QStringLiteral("SELECT * FROM 读行 WHERE id > ?");
    int restarts = 0, direct = db::copiedTextReads;
    const auto before = readAll(sql, {0}, true, nullptr, &restarts);
    QVERIFY(before);
    QCOMPARE(db::copiedTextReads - direct, 1);
    TestDb::run(QStringLiteral("ALTER TABLE 读行 ADD COLUMN 新列 INTEGER DEFAULT 5"));
    for (int read = 0; read < 2; ++read) {
      direct = db::copiedTextReads;
      const auto after = readAll(sql, {0}, true, nullptr, &restarts);
      QVERIFY(after);
      QCOMPARE(after->front().texts.size(), before->front().texts.size() + 1);
      QCOMPARE(after->front().texts.back(), QByteArray("5"));
      QCOMPARE(db::copiedTextReads - direct, read);
    }
    QCOMPARE(restarts, 0);
  }

  // Integers read as the engine writes them, at either end of their range; on SQLite a text or a
  // fraction kept in an integer column reads as what it is.
  void integersAsTheEngineWritesThem() {
    QVariantList ids = {0, -1, 7, 2147483647, qlonglong(-2147483647) - 1};
    QList<QByteArray> expected = {"0", "-1", "7", "2147483647", "-2147483648"};
    if (!TestDb::isPostgres()) {
      ids << std::numeric_limits<qlonglong>::min() << std::numeric_limits<qlonglong>::max() << QStringLiteral("12ab")
          << 2.5;
      expected << "-9223372036854775808"
               << "9223372036854775807"
               << "12ab"
               << "2.5";
    }
    for (int k = 0; k < ids.size(); ++k)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本) VALUES (?, ?)"),
                  {ids[k], QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'))});
    const QString sql = QStringLiteral("SELECT id, 文本 FROM 读行 WHERE 文本 >= ? ORDER BY 文本");
    const auto native = readAll(sql, {QStringLiteral("00")}, true);
    const auto general = readAll(sql, {QStringLiteral("00")}, false);
    QVERIFY(native && general);
    QVERIFY2(*native == *general, differ(*native, *general).constData());
    QList<QByteArray> got;
    for (const Cells& c : *native) got << c.texts[0];
    QCOMPARE(got, expected);
  }

  // Amounts kept as reals read as SQLite's own text of them, wherever the reader writes the text
  // itself (cents of every size it takes, at both ends of its range) and where it leaves it to
  // the engine (more places, larger values, negative zero, a sum's binary remainder).
  void realsAsSqliteWritesThem() {
    if (TestDb::isPostgres()) QSKIP("SQLite keeps an amount as a real");
    TestDb::run(
        QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 4000) "
                       "INSERT INTO 读行 (id, 金额) SELECT k, (CASE WHEN k % 3 = 0 THEN -1 ELSE 1 END) * "
                       "((k * k * 7919 + k) % (CASE k % 4 WHEN 0 THEN 100 WHEN 1 THEN 100000 WHEN 2 THEN 10000000000 "
                       "ELSE 1000000000000000 END)) / 100.0 FROM n"));
    const QVariantList awkward = {0.1,
                                  0.3,
                                  0.07,
                                  12.5,
                                  -7.05,
                                  0.0,
                                  -0.0,
                                  0.001,
                                  1e-7,
                                  99999999999.99,
                                  9999999999999.99,
                                  10000000000000.0,
                                  123456789012345.67,
                                  0.1 + 0.2,
                                  1e300,
                                  -2.675};
    for (int k = 0; k < awkward.size(); ++k)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 金额) VALUES (?, ?)"), {10000 + k, awkward[k]});
    const auto native =
        readAll(QStringLiteral("SELECT 金额, CAST(金额 AS TEXT) FROM 读行 WHERE id > ? ORDER BY id"), {0}, true);
    QVERIFY(native);
    QCOMPARE(native->size(), 4000 + awkward.size());
    for (const Cells& c : *native) QCOMPARE(c.texts[0], c.texts[1]);
  }

  // Values bound as the driver binds them, marks inside quotes left alone, inside a transaction
  // too: the engine's own reading, whole or as the rows arrive (the values typed as bound), finds
  // the rows the general one finds.
  void boundValuesAlike_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("plain") << QStringLiteral("甲?乙") << false;
    QTest::newRow("a NUL left out") << QStringLiteral("甲?乙").insert(1, QChar(0)) << false;
    QTest::newRow("in a transaction") << QStringLiteral("甲?乙") << true;
  }
  void boundValuesAlike() {
    QFETCH(QString, text);
    QFETCH(bool, inTransaction);
    const db::Dialect d = db::dialect();
    TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 短文, 日期, 标记) VALUES (?, ?, ?, ?, ?)"),
                {7, QStringLiteral("甲?乙"), QStringLiteral("it's"), d.dateParam(QDate(2024, 2, 29)), 1});
    TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 短文, 日期, 标记) VALUES (?, ?, ?, ?, ?)"),
                {8, QStringLiteral("甲乙"), QStringLiteral("?"), d.dateParam(QDate(2024, 3, 1)), 0});
    const QString sql = QStringLiteral(
        "SELECT id, 短文 FROM 读行 WHERE 文本 = ? AND 日期 = ? AND 标记 = ? AND 短文 <> '?' AND 短文 <> 'x''?' "
        "AND id < ? AND COALESCE(金额, 0) < ? AND (标记 = 1) = ?");
    const QVariantList values = {text, d.dateParam(QDate(2024, 2, 29)), 1, qlonglong(100), 1000.5, true};
    std::optional<db::Transaction> tx;
    if (inTransaction) tx.emplace();
    const auto native = readAll(sql, values, true);
    const auto general = readAll(sql, values, false);
    int restarts = 0;
    const int copied = db::copiedTextReads;
    const auto arriving = readAll(sql, values, true, nullptr, &restarts);
    QCOMPARE(db::copiedTextReads - copied, TestDb::isPostgres() && !inTransaction ? 1 : 0);
    QVERIFY(native && general && arriving);
    QVERIFY2(*native == *general, differ(*native, *general).constData());
    QVERIFY2(*arriving == *general, differ(*arriving, *general).constData());
    QCOMPARE(native->size(), 1);
    QCOMPARE(native->front().texts, QList<QByteArray>({"7", "it's"}));
  }

  // Each value ends where its text ends, whatever its length and its place in the engine's memory.
  void valuesOfEveryLength() {
    constexpr int kLongest = 70;
    for (int n = 0; n <= kLongest; ++n)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 短文) VALUES (?, ?, ?)"),
                  {n, QString(n, QChar(u'a' + n % 26)), n % 3 ? QVariant(QStringLiteral("甲")) : QVariant()});
    const auto native = readAll(QStringLiteral("SELECT 文本, 短文, id FROM 读行 ORDER BY id"), {}, true);
    QVERIFY(native);
    QCOMPARE(native->size(), kLongest + 1);
    for (int n = 0; n <= kLongest; ++n) {
      const Cells& c = native->at(n);
      QCOMPARE(c.texts,
               (QList<QByteArray>{QByteArray(n, char('a' + n % 26)), n % 3 ? "甲" : "", QByteArray::number(n)}));
      QCOMPARE(c.nulls, (QList<bool>{false, n % 3 == 0, false}));
    }
  }

  // A read that leaves values for later: on PostgreSQL the rows come without them, and the
  // result kept gives every value of the rows asked for after, as a whole read does; a column
  // left only where it holds days is read now unless it does. Elsewhere every value comes now
  // and nothing is kept.
  void laterValuesFromTheKeptResult() {
    for (int i = 1; i <= 50; ++i)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 日期, 标记) VALUES (?, ?, ?, ?)"),
                  {i, QStringLiteral("第%1行").arg(i), QDate(2024, 1, 1).addDays(i), i % 2 ? QVariant(1) : QVariant()});
    const QString sql = QStringLiteral("SELECT id, 文本, 日期, 标记, 文本 FROM 读行 WHERE id > ? ORDER BY id");
    const auto whole = readAll(sql, {10}, true);
    QVERIFY(whole);
    db::Query q(sql);
    q.bind(10);
    std::shared_ptr<const db::KeptTextRows> kept;
    QList<Cells> now, later;
    QList<QList<bool>> left;
    const auto into = [&left](QList<Cells>& rows) {
      return [&rows, &left](const db::TextRow& r) {
        Cells c;
        QList<bool> l;
        for (int i = 0; i < r.size(); ++i) {
          l << r.later(i);
          if (r.later(i)) continue;
          c.texts << r.utf8(i).toByteArray();
          c.nulls << r.isNull(i);
        }
        left << l;
        rows << c;
      };
    };
    // 文本 and 标记 left; 日期 (a day) and the second 文本 (no day) only where they hold days
    QVERIFY(db::readTextRows(q, into(now), db::LaterValues{0b01010, 0b10100}, &kept));
    QCOMPARE(bool(kept), TestDb::isPostgres());
    if (!kept) {
      QVERIFY2(now == *whole, differ(now, *whole).constData());
      QCOMPARE(left.front(), (QList<bool>(5, false)));
      return;
    }
    QCOMPARE(now.size(), whole->size());
    QCOMPARE(left.front(), (QList<bool>{false, true, true, true, false}));
    for (int k = 0; k < now.size(); ++k)
      QCOMPARE(now[k].texts, (QList<QByteArray>{whole->at(k).texts[0], whole->at(k).texts[4]}));
    QCOMPARE(kept->rows(), 40);
    left.clear();
    kept->read(0, 40, into(later));
    QVERIFY2(later == *whole, differ(later, *whole).constData());
    QCOMPARE(left.back(), (QList<bool>(5, false)));
    // a block of the rows, and a range past the end cut to the rows there are
    later.clear();
    kept->read(35, 99, into(later));
    QVERIFY2(later == whole->mid(35), differ(later, whole->mid(35)).constData());
  }

  // Many rows, no rows, and a statement that fails: both ways alike, the engine's code kept.
  void rowsAndFailures() {
    for (int i = 1; i <= 300; ++i)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 金额) VALUES (?, ?, ?)"),
                  {i, QStringLiteral("第%1行").arg(i), QStringLiteral("%1.25").arg(i)});
    const QString sql = QStringLiteral("SELECT id, 文本, 金额 FROM 读行 WHERE id > ? ORDER BY id");
    const auto native = readAll(sql, {100}, true);
    const auto general = readAll(sql, {100}, false);
    QVERIFY(native && general);
    QCOMPARE(native->size(), 200);
    QVERIFY2(*native == *general, differ(*native, *general).constData());
    QCOMPARE(native->back().texts[1], QStringLiteral("第300行").toUtf8());
    const auto none = readAll(sql, {300}, true);
    QVERIFY(none);
    QVERIFY(none->isEmpty());

    // values the engine writes no text for: Null, and on SQLite an empty blob, which is not Null
    if (!TestDb::isPostgres()) {
      const QString empties = QStringLiteral("SELECT NULL, '', X'', CAST('' AS BLOB) FROM 读行 WHERE id = ?");
      const auto n = readAll(empties, {1}, true), g = readAll(empties, {1}, false);
      QVERIFY(n && g);
      QCOMPARE(n->front().nulls, (QList<bool>{true, false, false, false}));
      QVERIFY2(*n == *g, differ(*n, *g).constData());
    }

    db::DbError e1, e2;
    QVERIFY(!readAll(QStringLiteral("SELECT 无此列 FROM 读行 WHERE id = ?"), {1}, true, &e1));
    QVERIFY(!readAll(QStringLiteral("SELECT 无此列 FROM 读行 WHERE id = ?"), {1}, false, &e2));
    QVERIFY(e1.isSet());
    QCOMPARE(e1.number, e2.number);
    QCOMPARE(e1.kind, db::DbError::Kind::Statement);

    // a value that fails only at its row, after rows were read (SQLite fails while stepping)
    const QString overflow = QStringLiteral(
        "SELECT CASE WHEN id = 3 THEN ABS(-9223372036854775807 - 1) ELSE id END FROM 读行 WHERE id <= ? ORDER BY id");
    QVERIFY(!readAll(overflow, {5}, true, &e1));
    QVERIFY(!readAll(overflow, {5}, false, &e2));
    QVERIFY(e1.isSet());
    QCOMPARE(e1.number, e2.number);
    QCOMPARE(e1.description, e2.description);
  }

  // Rows as they arrive: the same rows; a failure after some were handed over drops them, and the
  // statement's error is the driver's.
  void rowsAsTheyArrive() {
    for (int i = 1; i <= 300; ++i)
      TestDb::run(QStringLiteral("INSERT INTO 读行 (id, 文本, 标记) VALUES (?, ?, ?)"),
                  {i, QStringLiteral("第%1行").arg(i), i % 2});
    const QString sql = QStringLiteral("SELECT id, 文本, 标记 = 1 FROM 读行 WHERE id > ? ORDER BY id");
    int restarts = 0;
    const int direct = db::copiedTextReads;
    const auto streamed = readAll(sql, {100}, true, nullptr, &restarts);
    const auto general = readAll(sql, {100}, false);
    QVERIFY(streamed && general);
    QCOMPARE(db::copiedTextReads - direct, TestDb::isPostgres() ? 1 : 0);
    QCOMPARE(streamed->size(), 200);
    QVERIFY2(*streamed == *general, differ(*streamed, *general).constData());
    QCOMPARE(restarts, 0);

    const QString overflow = QStringLiteral(
        "SELECT CASE WHEN id = 250 THEN ABS(id - 250 - 9223372036854775807 - 1) ELSE id END FROM 读行 WHERE id <= ?");
    db::DbError e1, e2;
    const auto failed = readAll(overflow, {300}, true, &e1, &restarts);
    QVERIFY(!failed);
    QVERIFY(!readAll(overflow, {300}, false, &e2));
    QVERIFY(e1.isSet());
    QCOMPARE(e1.number, e2.number);
    QCOMPARE(e1.description, e2.description);
    QCOMPARE(e1.kind, db::DbError::Kind::Statement);
    // PostgreSQL had sent 249 rows before the failure (no sort: the rows go out as the table is
    // read); SQLite hands its rows over as it steps anyway
    QCOMPARE(restarts, TestDb::isPostgres() ? 1 : 0);
  }

  // The session ended by the server while the rows arrive: the rows handed over are dropped and
  // the read runs again on a new session, as any read that lost its session.
  void sessionLostWhileRowsArrive() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QSqlQuery pid(db::Conn());
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    const QString backend = pid.value(0).toString();
    pid.finish();
    // more than the socket's buffers hold, so that the server is still sending when it goes
    const int n = 200000;
    db::Query q(QStringLiteral("SELECT x, repeat('页', 60) FROM generate_series(1, ?) x"));
    q.bind(n);
    int rows = 0, restarts = 0, last = 0;
    bool ordered = true;
    const bool ok = db::readTextRows(
        q,
        [&](const db::TextRow& r) {
          if (++rows == 1 && restarts == 0)
            QVERIFY(TestDb::pgAdmin(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(backend)));
          const int x = r.utf8(0).toInt();
          ordered = ordered && x == last + 1;
          last = x;
        },
        [&] {
          rows = last = 0;
          ++restarts;
        });
    QVERIFY2(ok, qPrintable(q.error().description));
    QCOMPARE(restarts, 1);
    QCOMPARE(rows, n);
    QVERIFY(ordered);
  }
};

PACTORA_TEST(TextRowsTest)
#include "text_rows_test.moc"
