/*
 * Checks contract numbering against a real database, both under parallel load and at its edges.
 * One test starts threads that insert through ContractNumbering on their own connections, gathers
 * results in lists guarded by a mutex, then compares those lists with the stored rows. The others
 * run on one thread: they feed db::numbering::writeNext a writer that fails on demand, insert
 * clashing rows directly, and number from a serial near its limit. The row counts and expected
 * serials rely on init() supplying a fresh database first.
 */
#include <algorithm>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <memory>

#include "contracts/contract_numbering.h"
#include "db/numbering.h"
#include "support/test_db.h"
#include "support/test_registry.h"

// Many clients numbering contracts of two types at once. PACTORA_CONTENTION=CxS sets clients and
// saves per client (default 4x10; 16x50 is the full run).
class NumberingContentionTest : public QObject {
  Q_OBJECT

  static QMutex& warningsLock() {
    static QMutex m;
    return m;
  }
  static QStringList& warnings() {
    static QStringList w;
    return w;
  }
  // Qt calls the handler on whichever thread logs, so the shared list needs its lock. Debug and
  // info messages are dropped; anything more severe is kept and later fails the test.
  static void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    QMutexLocker l(&warningsLock());
    warnings() << text;
  }

 private slots:
  // Qt Test runs this before each test function and again before each data row, so rows left by
  // one case can't shift the next case's serials.
  void init() { QVERIFY(TestDb::fresh()); }

  void manyClientsTwoTypes() {
    int clients = 4, saves = 10;
    // An unset variable splits into a single piece, so the defaults stay. "16x50" gives two
    // pieces: 16 clients with 50 saves each, 800 contracts in total.
    const QStringList size = qEnvironmentVariable("PACTORA_CONTENTION").split(QLatin1Char('x'));
    if (size.size() == 2) clients = size[0].toInt(), saves = size[1].toInt();
    const QString second = TestDb::openSecondConnection();

    QMutex lock;
    QStringList numbers, failures;
    QList<qint64> serials;
    auto client = [&](int k) {
      const QString name = QStringLiteral("contention_%1").arg(k);
      {
        // A Qt SQL connection may only be used in the thread that created it, so each client
        // clones its own by name. The enclosing block destroys conn before removeDatabase() runs;
        // otherwise Qt would warn that the connection is still in use, and that warning would fail
        // the test.
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, name);
        if (!conn.open()) {
          QMutexLocker l(&lock);
          failures << conn.lastError().text();
          return;
        }
        // Even clients use CG and odd ones FW, so the default four clients put two on each type.
        const QString prefix = k % 2 ? QStringLiteral("FW") : QStringLiteral("CG");
        ContractNumbering::NewRow row{{"合同名称", "合同状态"}, {QStringLiteral("客户%1").arg(k), "未提交"}};
        for (int i = 0; i < saves; ++i) {
          const auto r = ContractNumbering::insertContract(conn, row, ContractNumbering::Automatic{prefix});
          // Taken only after the insert has returned: it guards the result lists and leaves the
          // inserts free to compete.
          QMutexLocker l(&lock);
          if (r.outcome != ContractNumbering::Outcome::Inserted) {
            failures << r.error.description;
            continue;
          }
          numbers << r.number;
          serials << r.serial;
        }
        conn.close();
      }
      QSqlDatabase::removeDatabase(name);
    };

    warnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int k = 0; k < clients; ++k) threads.emplace_back(QThread::create(client, k));
    for (auto& t : threads) t->start();
    bool finished = true;
    // wait() stands before && so that every thread is waited for, even after an earlier one timed
    // out.
    for (auto& t : threads) finished = t->wait(600000) && finished;
    // Restored before the first check, because a failing QVERIFY returns from the function at once
    // and would leave collect() installed.
    qInstallMessageHandler(previous);
    QVERIFY(finished);

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join(QLatin1Char('\n'))));
    const int total = clients * saves;
    QCOMPARE(numbers.size(), total);
    QStringList distinctNumbers = numbers;
    distinctNumbers.removeDuplicates();
    QCOMPARE(distinctNumbers.size(), total);
    // Serials are checked apart from numbers because both types share one series: CG and FW
    // numbers with the same serial would still be distinct texts. Sorting comes first since
    // std::unique drops only adjacent duplicates.
    QList<qint64> distinctSerials = serials;
    std::sort(distinctSerials.begin(), distinctSerials.end());
    distinctSerials.erase(std::unique(distinctSerials.begin(), distinctSerials.end()), distinctSerials.end());
    QCOMPARE(distinctSerials.size(), total);

    // every row is there, serials 1…total without a gap
    QSqlQuery q(QSqlDatabase::database(second));
    QVERIFY(q.exec("SELECT COUNT(*), COUNT(DISTINCT 流水号), MIN(流水号), MAX(流水号) FROM 合同信息"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), total);
    QCOMPARE(q.value(1).toInt(), total);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toInt(), total);
  }

  // A save that loses its number tries the next one, kMaxAttempts times in all; any other failure
  // ends it at once.
  void lostRaceRetries_data() {
    QTest::addColumn<int>("losses");
    QTest::addColumn<bool>("otherFailure");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("written");
    QTest::newRow("first try") << 0 << false << 1 << true;
    QTest::newRow("lost twice") << 2 << false << 3 << true;
    // With 1000 losses the writer keeps failing, so the attempt limit has to end the loop.
    QTest::newRow("lost every time") << 1000 << false << int(db::numbering::kMaxAttempts) << false;
    QTest::newRow("not a race") << 0 << true << 1 << false;
  }
  void lostRaceRetries() {
    QFETCH(int, losses);
    QFETCH(bool, otherFailure);
    QFETCH(int, attempts);
    QFETCH(bool, written);
    db::numbering::Scheme scheme;
    scheme.lockKey = QStringLiteral("test.retry");
    scheme.largestSql = QStringLiteral("SELECT MAX(流水号) FROM 合同信息");
    scheme.takenSql = QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?");
    scheme.format = [](qint64 serial) { return QStringLiteral("T-%1").arg(serial); };
    int calls = 0;
    const db::numbering::Result r = db::numbering::writeNext(
        db::Conn(), scheme, [&](QSqlDatabase c, const db::numbering::Number& n, db::DbError* e) {
          // The old count is compared, so with losses = 2 calls 0 and 1 fail and the third goes
          // on. 23505 is the SQLSTATE for a unique violation, which marks the failure as a lost
          // number.
          if (calls++ < losses) {
            *e = db::DbError{QStringLiteral("23505"), QStringLiteral("duplicate key")};
            return false;
          }
          if (otherFailure) {
            *e = db::DbError{QStringLiteral("-1"), QStringLiteral("disk full")};
            return false;
          }
          // Uses the connection writeNext hands over, not one of its own choosing.
          db::Query q(QStringLiteral("INSERT INTO 合同信息 (合同编号, 流水号, 合同名称) VALUES (?, ?, 'r')"), c);
          q.bind(n.text).bind(n.serial);
          if (!q.exec()) *e = q.error();
          return !e->isSet();
        });
    QCOMPARE(calls, attempts);
    QCOMPARE(r.attempts, attempts);
    QCOMPARE(r.outcome == db::numbering::Outcome::Written, written);
    // The simulated losses store no row, so the table stays empty and the last number tried is
    // still T-1.
    if (!written && !otherFailure) QCOMPARE(r.error.description, QString("编号 T-1 已被其他用户占用，请重新保存"));
    if (otherFailure) QCOMPARE(r.error.description, QString("disk full"));
    QSqlQuery q(db::Conn());
    QVERIFY(q.exec("SELECT COUNT(*) FROM 合同信息") && q.next());
    QCOMPARE(q.value(0).toInt(), written ? 1 : 0);
  }

  // The index keeps serials unique even for a writer that ignores the lock.
  void duplicateSerialRefused() {
    QSqlQuery q(db::Conn());
    QVERIFY(q.exec("INSERT INTO 合同信息 (合同编号, 流水号, 合同名称) VALUES ('CG-00000001', 1, 'a')"));
    // The contract number differs from the first row's, so the repeated serial 1 is what clashes.
    QVERIFY(!q.exec("INSERT INTO 合同信息 (合同编号, 流水号, 合同名称) VALUES ('FW-00000001', 1, 'b')"));
    QVERIFY(db::numbering::isUniqueViolation(db::errorOf(q.lastError())));
    // typed numbers have no serial; an expiry renewal's serial counts within its year
    QVERIFY(q.exec("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES ('HT-1', 'c')"));
    QVERIFY(q.exec("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES ('HT-2', 'd')"));
    QVERIFY(q.exec("INSERT INTO 合同信息 (合同编号, 流水号, 年份, 合同名称) VALUES ('2026-0000001', 1, 2026, 'e')"));
    QVERIFY(!q.exec("INSERT INTO 合同信息 (合同编号, 流水号, 年份, 合同名称) VALUES ('2026-x', 1, 2026, 'f')"));
  }

  // A serial at the top of the column's range (a row typed in by hand, a bulk import) leaves
  // no next number: the save is refused with a message and nothing is stored, on every engine
  // alike, instead of a number that overflows or the engine's own complaint.
  void serialAtTheEndOfItsRange_data() {
    QTest::addColumn<qint64>("largest");
    QTest::addColumn<bool>("numbered");
    // 2147483646 + 1 is 2147483647, the largest signed 32-bit value, so one more number still
    // fits. Starting from 2147483647 none does.
    QTest::newRow("one below the end") << qint64(2147483646) << true;
    QTest::newRow("the end") << qint64(2147483647) << false;
  }
  void serialAtTheEndOfItsRange() {
    QFETCH(qint64, largest);
    QFETCH(bool, numbered);
    db::DbError e;
    QVERIFY(db::exec("INSERT INTO 合同信息 (合同编号, 流水号, 合同名称) VALUES (?, ?, 'a')",
                     {"CG-" + QString::number(largest), largest}, &e));
    const ContractNumbering::InsertResult r =
        ContractNumbering::insertContract(db::Conn(), {{"合同名称"}, {"b"}}, ContractNumbering::Automatic{"CG"});
    QCOMPARE(r.outcome == ContractNumbering::Outcome::Inserted, numbered);
    db::Query count("SELECT COUNT(*) FROM 合同信息");
    QVERIFY(count.exec() && count.next());
    // The seeded row always counts: 2 with the new contract, 1 when it was refused.
    QCOMPARE(count.value(0).toInt(), numbered ? 2 : 1);
    if (numbered) {
      QCOMPARE(r.serial, largest + 1);
      QCOMPARE(r.number, "CG-" + QString::number(largest + 1));
    } else {
      QCOMPARE(r.error.description, QStringLiteral("合同编号的流水号已到最大值 2147483647，无法自动编号"));
    }
  }
};

PACTORA_TEST(NumberingContentionTest)
#include "numbering_contention_test.moc"
