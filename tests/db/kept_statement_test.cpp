#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTest>
#include <optional>

#include "db/connection.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

const QString kRead = QStringLiteral("SELECT 名称 FROM ks_rows WHERE id >= ? ORDER BY id");

// The engine's statement behind a query (SQLite's sqlite3_stmt).
const void* statementOf(db::Query& q) {
  const QVariant h = q.raw().result() ? q.raw().result()->handle() : QVariant();
  return h.isValid() ? *static_cast<void* const*>(h.constData()) : nullptr;
}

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
    const void* first = nullptr;
    {
      db::Query q(kRead);
      q.bind(2);
      QVERIFY(q.exec());
      first = statementOf(q);
      QVERIFY(first);
      QCOMPARE(readAll(q), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    }
    db::Query again(kRead);
    again.bind(1);
    QVERIFY(again.exec());
    QCOMPARE(statementOf(again), first);
    QVERIFY(again.next());
    QCOMPARE(again.text(0), QStringLiteral("甲"));
    {
      db::Query meanwhile(kRead);
      meanwhile.bind(3);
      QVERIFY(meanwhile.exec());
      QVERIFY(statementOf(meanwhile) != first);
      QCOMPARE(readAll(meanwhile), QStringList{QStringLiteral("丙")});
    }
    QCOMPARE(readAll(again), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    // run again by the same Query: the same statement, from its first row
    QVERIFY(again.exec());
    QCOMPARE(statementOf(again), first);
    QCOMPARE(readAll(again).size(), 3);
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
