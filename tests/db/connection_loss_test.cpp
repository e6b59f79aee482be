#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <utility>

#include "db/bound_lists.h"
#include "db/connection.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using TestDb::count;

int rowsNamed(const QString& number) {
  return count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"), {number});
}

QString backendPid() {
  QSqlQuery q(db::Conn());
  if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next()) return QString();
  return q.value(0).toString();
}

const QString kInsert = QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES (?, ?)");

}  // namespace

// Statements on Conn when its session is lost, the bound texts and the wording of failures.
class ConnectionLossTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }
  void cleanup() { db::beforeStatementHook = {}; }

  void nulCharactersAreDroppedFromBoundTexts() {
    const QString withNul = QStringLiteral("甲") + QChar(0) + QStringLiteral("乙");
    QVERIFY(db::exec(kInsert, {QStringLiteral("N-1"), withNul}));
    db::Query named(QStringLiteral("UPDATE 合同信息 SET 主要条款 = :t WHERE 合同编号 = :n"));
    named.bind(QStringLiteral(":t"), QString(QChar(0)) + QStringLiteral("条款"))
        .bind(QStringLiteral(":n"), QStringLiteral("N-1"));
    QVERIFY2(named.exec(), qPrintable(named.error().description));
    db::Query q(QStringLiteral("SELECT 合同名称, 主要条款 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(QStringLiteral("N-1"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0), QStringLiteral("甲乙"));
    QCOMPARE(q.text(1), QStringLiteral("条款"));
  }

  void failuresAlwaysHaveADescription() {
    // a driver that gives neither text nor code
    const db::DbError bare = db::errorOf(QSqlError());
    QCOMPARE(bare.description, QStringLiteral("数据库语句执行失败"));
    ScriptedPrompt p;
    p.expect(QStringLiteral("错误号：0\n错误描述：数据库语句执行失败"));
    db::showError(db::DbError{QStringLiteral("0"), QString()});
    VERIFY_PROMPTS(p);
    // an engine's own words stay
    db::Query bad(QStringLiteral("SELECT no_such_column FROM 合同信息"));
    QVERIFY(!bad.exec());
    QVERIFY(bad.error().description.contains(QStringLiteral("no_such_column")));
    QCOMPARE(bad.error().kind, db::DbError::Kind::Statement);
  }

  void readOnlyStatements_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("read");
    QTest::newRow("select") << "SELECT 1" << true;
    QTest::newRow("lower case, blanks") << "\n  select x from t" << true;
    QTest::newRow("bracketed") << "(SELECT 1) UNION (SELECT 2)" << true;
    QTest::newRow("insert returning") << "INSERT INTO t (a) VALUES (1) RETURNING id" << false;
    QTest::newRow("update") << "UPDATE t SET a = 1" << false;
    QTest::newRow("delete") << "DELETE FROM t" << false;
    QTest::newRow("a word that starts alike") << "SELECTX" << false;
    QTest::newRow("common table expression") << "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << false;
  }
  void readOnlyStatements() {
    QFETCH(QString, sql);
    QFETCH(bool, read);
    QCOMPARE(db::isReadOnlyStatement(sql), read);
  }

  void connectionFailureCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("onServer");  // PostgreSQL; SQLite has no connection to lose
    QTest::newRow("admin shutdown") << "57P01"
                                    << "terminating connection due to administrator command" << true;
    QTest::newRow("crash shutdown") << "57P02"
                                    << "" << true;
    QTest::newRow("cannot connect now") << "57P03"
                                        << "" << true;
    QTest::newRow("connection failure") << "08006"
                                        << "" << true;
    QTest::newRow("link failure of ODBC") << "08S01"
                                          << "" << true;
    // the words alone tell nothing: libpq's session is known broken or not (and translated on a Chinese desk)
    QTest::newRow("no code, libpq's words, the session fine") << ""
                                                              << "server closed the connection unexpectedly" << false;
    QTest::newRow("unique violation") << "23505"
                                      << "duplicate key value violates unique constraint" << false;
    QTest::newRow("query canceled") << "57014"
                                    << "canceling statement due to user request" << false;
    QTest::newRow("syntax") << "42601"
                            << "syntax error at or near \"x\"" << false;
  }
  void connectionFailureCodes() {
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(bool, onServer);
    const QSqlError e(QString(), text, QSqlError::StatementError, code);
    QCOMPARE(db::isConnectionFailure(e, db::Conn()), onServer && TestDb::isPostgres());
    // a connection that is not open has failed, whatever the error says
    db::Conn().close();
    QVERIFY(db::isConnectionFailure(e, db::Conn()));
  }

  // Run on a Chinese desk (LC_ALL=zh_CN.UTF-8), libpq's messages are Chinese: the losses below are
  // known all the same, from the session's state and codes.
  void libpqSpeaksChineseOnAChineseDesk() {
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (!TestDb::isPostgres() || !messages || !QByteArray(messages).startsWith("zh_CN"))
      QSKIP("not a Chinese desk, or zh_CN.UTF-8 not generated here");
    {
      QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("zh_probe"));
      d.setHostName(QStringLiteral("127.0.0.1"));
      d.setPort(1);  // nobody listens: refused at once
      d.setDatabaseName(QStringLiteral("none"));
      QVERIFY(!d.open());
      const QString text = d.lastError().databaseText();
      QVERIFY2(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4e00; }), qPrintable(text));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zh_probe"));
  }

  // -- a real lost session (PostgreSQL) --------------------------------------------------------

  void lostSessionReadRunsAgain() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QVERIFY(db::exec(kInsert, {QStringLiteral("R-1"), QStringLiteral("甲")}));
    const QString before = backendPid();
    const QSqlDatabase heldCopy = db::Conn();  // as a caller holds it
    QVERIFY(TestDb::terminateConn());
    ScriptedPrompt p;
    QCOMPARE(rowsNamed(QStringLiteral("R-1")), 1);
    VERIFY_PROMPTS(p);
    QVERIFY(backendPid() != before);
    // a statement on the copy taken before the loss runs on the new session
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息"), heldCopy);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
  }

  // A long IN list lives in a temporary table of the session: the read that runs again on the
  // new session finds it made again.
  void longListSurvivesALostSession() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QVERIFY(db::exec(kInsert, {QStringLiteral("L-1"), QStringLiteral("甲")}));
    QVERIFY(db::exec(kInsert, {QStringLiteral("L-2"), QStringLiteral("乙")}));
    const int limit = db::BoundLists::inlineLimit();
    db::BoundLists::setInlineLimit(1);
    {
      db::BoundLists lists;
      db::Statement st;
      st << QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE ");
      QVERIFY(lists.in(st, QStringLiteral("合同编号"),
                       {QStringLiteral("L-1"), QStringLiteral("L-2"), QStringLiteral("L-9")}));
      QVERIFY(TestDb::terminateConn());
      ScriptedPrompt p;
      db::Query q(st.sql);
      for (const QVariant& v : st.values) q.bind(v);
      QVERIFY2(q.exec() && q.next(), qPrintable(q.error().description));
      QCOMPARE(q.value(0).toInt(), 2);
      VERIFY_PROMPTS(p);
    }
    db::BoundLists::setInlineLimit(limit);
  }

  // A write of its own runs in a transaction of its own: a session found lost at its begin sent
  // nothing yet, so the write goes to the new session, once.
  void lostSessionBeforeAWriteOfItsOwn() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QVERIFY(TestDb::terminateConn());
    db::DbError e;
    ScriptedPrompt p;
    QVERIFY2(db::exec(kInsert, {QStringLiteral("W-1"), QStringLiteral("甲")}, &e), qPrintable(e.description));
    VERIFY_PROMPTS(p);
    QCOMPARE(rowsNamed(QStringLiteral("W-1")), 1);
  }

  // A write lost once it was sent is never sent again: the session went with its transaction.
  void lostSessionWriteIsNeverReplayed() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    db::DbError e;
    bool armed = true;
    db::beforeStatementHook = [&](const QString& sql) {
      if (sql == kInsert && std::exchange(armed, false)) QVERIFY(TestDb::terminateConn());
    };
    QVERIFY(!db::exec(kInsert, {QStringLiteral("W-2"), QStringLiteral("甲")}, &e));
    db::beforeStatementHook = {};
    QCOMPARE(e.kind, db::DbError::Kind::Reconnected);
    QCOMPARE(e.description, db::reconnectedMessage());
    QVERIFY(!e.outcomeUnknown);
    QCOMPARE(rowsNamed(QStringLiteral("W-2")), 0);
    // the connection is back: the save made again is stored once
    QVERIFY(db::exec(kInsert, {QStringLiteral("W-2"), QStringLiteral("甲")}, &e));
    QCOMPARE(rowsNamed(QStringLiteral("W-2")), 1);
  }

  void lostSessionEndsItsTransaction() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    {
      db::Transaction t;
      QVERIFY(t.ok());
      QVERIFY(db::exec(kInsert, {QStringLiteral("T-1"), QStringLiteral("甲")}));
      QVERIFY(TestDb::terminateConn());
      db::DbError e;
      // even a read: the transaction it belongs to is gone
      db::Query read(QStringLiteral("SELECT COUNT(*) FROM 合同信息"));
      QVERIFY(!read.exec());
      QCOMPARE(read.error().kind, db::DbError::Kind::Reconnected);
      // the rest of the save does not run outside a transaction on the new session
      QVERIFY(!db::exec(kInsert, {QStringLiteral("T-2"), QStringLiteral("乙")}, &e));
      QCOMPARE(e.kind, db::DbError::Kind::Reconnected);
      QVERIFY(!t.commit());
      QCOMPARE(t.error().kind, db::DbError::Kind::Reconnected);
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息")), 0);
    {
      db::Transaction t;
      QVERIFY(t.ok());
      QVERIFY(db::exec(kInsert, {QStringLiteral("T-3"), QStringLiteral("丙")}));
      QVERIFY(t.commit());
    }
    QCOMPARE(rowsNamed(QStringLiteral("T-3")), 1);
  }

  void transactionBeginsOnANewSession() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QVERIFY(TestDb::terminateConn());
    {
      db::Transaction t;  // nothing was done yet: it may begin again
      QVERIFY2(t.ok(), qPrintable(t.error().description));
      QVERIFY(db::exec(kInsert, {QStringLiteral("B-1"), QStringLiteral("甲")}));
      QVERIFY(t.commit());
    }
    QCOMPARE(rowsNamed(QStringLiteral("B-1")), 1);
  }

  void serverStillAway() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    const db::ConnStringT reachable = db::ConnString();
    db::ConnString().dataSource = QStringLiteral("127.0.0.1:1");  // nothing listens there
    QVERIFY(TestDb::terminateConn());
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息"));
    QVERIFY(!q.exec());
    QCOMPARE(q.error().kind, db::DbError::Kind::Unreachable);
    QCOMPARE(q.error().description, db::unreachableMessage());
    // the next statement of the same action does not wait for the server once more
    db::DbError e;
    QVERIFY(!db::exec(kInsert, {QStringLiteral("A-1"), QStringLiteral("甲")}, &e));
    QCOMPARE(e.kind, db::DbError::Kind::Unreachable);
    {
      db::Transaction t;
      QVERIFY(!t.ok());
      QCOMPARE(t.error().kind, db::DbError::Kind::Unreachable);
    }
    // one box, in words, whatever the window's own error form is
    ScriptedPrompt p;
    p.expect(db::unreachableMessage());
    db::showError(e);
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("提示"));

    // the server is back
    db::ConnString() = reachable;
    db::ReopenConnection();
    VERIFY_PROMPTS(p);
    QVERIFY(db::exec(kInsert, {QStringLiteral("A-1"), QStringLiteral("甲")}));
    QCOMPARE(rowsNamed(QStringLiteral("A-1")), 1);
  }

  // A statement on another connection than Conn is never reopened behind its owner's back.
  void otherConnectionsAreLeftAlone() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    const QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection(), false);
    QSqlQuery pid(other);
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    QVERIFY(TestDb::pgAdmin(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid.value(0).toString())));
    pid.finish();
    db::Query q(QStringLiteral("SELECT 1"), other);
    QVERIFY(!q.exec());
    QCOMPARE(q.error().kind, db::DbError::Kind::Statement);
    QVERIFY(db::exec(QStringLiteral("SELECT 1")));  // Conn is untouched
  }
};

PACTORA_TEST(ConnectionLossTest)
#include "connection_loss_test.moc"
