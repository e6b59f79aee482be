/*
 * Runs the hand-back pass against a fresh database and checks what it leaves behind. Helpers
 * insert contracts, office documents and their files with plain SQL. A test then runs the pass
 * under a scripted prompt and reads back the contract's verdict, its attachments and the lock row.
 * The lock is also taken and released directly from two connections, and one test reaches the pass
 * only by opening the main window.
 */
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <memory>

#include "common/forms.h"
#include "common/openers.h"
#include "db/connection.h"
#include "platform/wait_cursor.h"
#include "shell/main_window.h"
#include "shell/oa_handback.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using TestDb::run;

using TestDb::scalar;

// A Null that still carries the type int, so it can stand in the same QVariant column as the 0 and
// 1 of the other verdict rows.
QVariant nullInt() { return QVariant(QMetaType::fromType<int>()); }

// A contract waiting for its office document (or, without a document number, on another route).
qint64 contract(const QString& number, const QVariant& documentNo = QStringLiteral("OA-1")) {
  db::DbError e;
  const qint64 id = db::insertReturningId(
      QStringLiteral("合同信息"), {"合同编号", "合同名称", "合同状态", "提交日期", "行政审批编号"},
      {number, QStringLiteral("测试合同"), QStringLiteral("审批中"),
       db::dialect().dateTimeParam(QDateTime(QDate(2024, 3, 1), QTime(9, 0))), documentNo},
      QStringLiteral("id"), &e);
  // QVERIFY expands to a bare return, which a function returning a value cannot use, so the
  // helpers stop the run with qFatal instead.
  if (id < 0) qFatal("contract: %s", qPrintable(e.description));
  return id;
}

// An office document of the contract; an invalid end date: its flow still runs.
void document(qint64 uniqueId, const QString& contractNo, const QDate& end, const QVariant& verdict) {
  run("INSERT INTO XZ文件记录 (UniqueID, 对应合同编号, 结束日期, 是否同意) VALUES (?, ?, ?, ?)",
      {uniqueId, contractNo, db::dialect().dateParam(end), verdict});
}

// The first id is the file's own, the second the UniqueID of the document it hangs on. Title and
// extension are stored apart; the tests expect the pass to join them, "批复" and "pdf" giving
// "批复.pdf".
void documentFile(qint64 uniqueId, qint64 documentId, const QVariant& title, const QVariant& extension,
                  const QByteArray& bytes) {
  run("INSERT INTO XZ文件附件 (UniqueID, 行政文件ID, 附件标题, 扩展名, 附件内容) VALUES (?, ?, ?, ?, ?)",
      {uniqueId, documentId, title, extension, bytes});
}

// The verdict stays a QVariant so that a contract the pass never touched (Null) can be told from a
// refused one (0).
struct Verdict {
  QDate end;
  QVariant passed;
  QString state;
};
Verdict verdictOf(qint64 id) {
  db::Query q(QStringLiteral("SELECT 流转结束日期, 流转通过, 合同状态 FROM 合同信息 WHERE id = ?"));
  q.bind(id);
  if (!q.exec() || !q.next()) qFatal("no contract %lld", id);
  return {db::toDate(q.value(0)), q.value(1), q.text(2)};
}

QString lockValue() {
  return scalar("SELECT Value FROM 合同同步锁 WHERE Code = ?", {OaHandback::kLockCode}).toString();
}

// Name and bytes of a contract's attachments, by name.
QMap<QString, QByteArray> attachmentsOf(qint64 contractId) {
  QMap<QString, QByteArray> out;
  db::Query q(QStringLiteral("SELECT 名称, 附件, 类别 FROM 合同信息附件 WHERE 合同ID = ?"));
  q.bind(contractId);
  if (!q.exec()) qFatal("attachments: %s", qPrintable(q.error().description));
  while (q.next()) {
    if (q.text(2) != QStringLiteral("文件")) qFatal("category %s", qPrintable(q.text(2)));
    // Inserting under an existing key replaces the entry, so two rows of the same name show up as
    // one here; attachmentCount() is what reveals the duplicate.
    out.insert(q.text(0), q.value(1).toByteArray());
  }
  return out;
}

int attachmentCount(qint64 contractId) {
  return scalar("SELECT COUNT(*) FROM 合同信息附件 WHERE 合同ID = ?", {contractId}).toInt();
}

// Repeatable filler: each byte is 13 more than the one before, wrapping at 256, so seed 1 gives 1,
// 14, 27. As 13 is odd, every run of 256 bytes holds each value once; with seed 7 the first NUL
// comes at index 157.
QByteArray bytes(int n, char seed) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char(seed + i * 13);
  return b;
}

}  // namespace

class OaHandbackTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and every data row, which is why tests can reuse
  // small fixed ids and expect exactly one lock row.
  void init() { QVERIFY(TestDb::fresh()); }

  void verdicts_data() {
    QTest::addColumn<QVariant>("agreed");
    QTest::addColumn<int>("passed");
    QTest::addColumn<QString>("state");
    QTest::newRow("approved") << QVariant(1) << 1 << "审批通过";
    QTest::newRow("refused") << QVariant(0) << 0 << "审批未通过";
    // A flow that has ended without a recorded answer counts as refused, not as still open.
    QTest::newRow("Null") << nullInt() << 0 << "审批未通过";
  }
  void verdicts() {
    QFETCH(QVariant, agreed);
    QFETCH(int, passed);
    QFETCH(QString, state);
    const qint64 id = contract("HT-1");
    document(7, "HT-1", QDate(2024, 5, 6), agreed);
    ScriptedPrompt p;
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    const Verdict v = verdictOf(id);
    QCOMPARE(v.end, QDate(2024, 5, 6));
    QCOMPARE(v.passed.toInt(), passed);
    QCOMPARE(v.state, state);
    QCOMPARE(lockValue(), QStringLiteral("0"));
    QCOMPARE(WaitCursor::depth(), 0);
  }

  void untouchedContracts() {
    // Each contract misses just one condition: this one's document agrees but has no end date, the
    // next one's has ended and agrees but the contract carries no document number.
    const qint64 running = contract("HT-RUN");
    document(1, "HT-RUN", QDate(), 1);
    const qint64 internal = contract("HT-INT", db::nullValue());
    document(2, "HT-INT", QDate(2024, 5, 6), 1);
    documentFile(1, 2, "附件", "pdf", bytes(100, 1));
    ScriptedPrompt p;
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    for (qint64 id : {running, internal}) {
      const Verdict v = verdictOf(id);
      QVERIFY(!v.end.isValid());
      QVERIFY(v.passed.isNull());
      QCOMPARE(v.state, QStringLiteral("审批中"));
      QCOMPARE(attachmentCount(id), 0);
    }
  }

  void theGreatestDocumentDecides() {
    const qint64 id = contract("HT-2");
    // inserted first and ended earlier, yet the greater id: it decides
    document(50, "HT-2", QDate(2024, 4, 1), 1);
    // Ends two months later and refuses, so choosing by end date instead of by id would turn the
    // result round.
    document(20, "HT-2", QDate(2024, 6, 1), 0);
    documentFile(1, 50, "批复", "pdf", bytes(64, 3));
    documentFile(2, 20, "意见", "doc", bytes(64, 5));
    ScriptedPrompt p;
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    const Verdict v = verdictOf(id);
    QCOMPARE(v.state, QStringLiteral("审批通过"));
    QCOMPARE(v.passed.toInt(), 1);
    QCOMPARE(v.end, QDate(2024, 4, 1));
    // Both documents' files come back, though only number 50 gives the verdict. The expected names
    // stand in QMap key order, not in the order of insertion.
    QCOMPARE(attachmentsOf(id).keys(), QStringList({"意见.doc", "批复.pdf"}));
  }

  void attachmentsComeBackOnceUnderSafeNames() {
    const qint64 id = contract("HT-3");
    run("INSERT INTO 合同信息附件 (合同ID, 名称, 附件, 类别) VALUES (?, ?, ?, ?)",
        {id, "report.v2.pdf", QByteArray("already here"), "文件"});
    document(9, "HT-3", QDate(2024, 5, 6), 1);
    const QByteArray big = bytes(5000, 7);  // more than one chunk, NULs included
    documentFile(1, 9, "合同扫描件", "pdf", big);
    // The dot inside the title is not taken for an extension: the joined name is "report.v2.pdf",
    // which the contract already has, so the stored bytes must survive.
    documentFile(2, 9, "report.v2", "pdf", QByteArray("a second copy"));
    documentFile(3, 9, "../../evil", "sh", QByteArray("#!/bin/sh"));
    documentFile(4, 9, "说明", db::nullValue(), QByteArray("no extension"));
    documentFile(5, 9, "合同扫描件", "pdf", QByteArray("same name again"));
    ScriptedPrompt p;
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    const QMap<QString, QByteArray> files = attachmentsOf(id);
    QCOMPARE(files.keys(), QStringList({"evil.sh", "report.v2.pdf", "合同扫描件.pdf", "说明"}));
    QCOMPARE(files["合同扫描件.pdf"], big);
    QCOMPARE(files["report.v2.pdf"], QByteArray("already here"));
    QCOMPARE(files["说明"], QByteArray("no extension"));
    // One row was there and five files were offered. The second "report.v2.pdf" and the second
    // "合同扫描件.pdf" are dropped, leaving four.
    QCOMPARE(attachmentCount(id), 4);
  }

  void lock_data() {
    QTest::addColumn<QString>("row");  // "" no row; "value@minutes ago" ("null" value, "-" no time)
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("after");
    QTest::newRow("no row") << "" << true << "0";
    QTest::newRow("free") << "0@-" << true << "0";
    QTest::newRow("Null value") << "null@-" << true << "0";
    // A pass that finds the lock held must leave it at "1", since releasing it would free another
    // client's lock.
    QTest::newRow("held now") << "1@0" << false << "1";
    QTest::newRow("held 9 minutes") << "1@9" << false << "1";
    // With the row above, this brackets the age at which a held lock is taken over: 9 minutes is
    // respected, 11 is not.
    QTest::newRow("left behind 11 minutes ago") << "1@11" << true << "0";
    QTest::newRow("held, no time kept") << "1@-" << true << "0";
  }
  void lock() {
    QFETCH(QString, row);
    QFETCH(bool, runs);
    QFETCH(QString, after);
    if (!row.isEmpty()) {
      const QString value = row.section('@', 0, 0), ago = row.section('@', 1);
      // An SQL expression rather than a value, so it is spliced into the statement and not bound:
      // "1@11" gives value "1" and a time 11 minutes back, "0@-" a literal NULL.
      const QString time = ago == "-" ? QStringLiteral("NULL") : db::dialect().nowMinusMinutes(ago.toInt());
      run("INSERT INTO 合同同步锁 (Code, Value, updatedate) VALUES (?, ?, " + time + ")",
          {OaHandback::kLockCode, value == "null" ? db::nullValue() : QVariant(value)});
    }
    const qint64 id = contract("HT-4");
    document(3, "HT-4", QDate(2024, 5, 6), 1);
    ScriptedPrompt p;
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    QCOMPARE(verdictOf(id).state, runs ? QStringLiteral("审批通过") : QStringLiteral("审批中"));
    QCOMPARE(lockValue(), after);
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同同步锁").toInt(), 1);
  }

  // The suite's SystemSetup as the suite has it, Code and Value alone, holding its templates:
  // the hand-back runs without a word and leaves the table as it was.
  void suiteSettingsTableKeepsItsColumns() {
    QStringList columns;
    QSqlQuery all(db::Conn());
    // The condition matches no row, yet the result still describes its columns. Names are lowered
    // because PostgreSQL folds unquoted names while SQLite keeps them as declared.
    QVERIFY(all.exec(QStringLiteral("SELECT * FROM SystemSetup WHERE 1 = 0")));
    const QSqlRecord r = all.record();
    for (int i = 0; i < r.count(); ++i) columns << r.fieldName(i).toLower();
    QCOMPARE(columns, (QStringList{"code", "value"}));
    run("INSERT INTO SystemSetup (Code, Value) VALUES (?, ?)",
        {QStringLiteral("合同会签单模板"), QStringLiteral("<p/>")});
    const qint64 id = contract("HT-6");
    document(5, "HT-6", QDate(2024, 5, 6), 1);
    ScriptedPrompt p;
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    QCOMPARE(verdictOf(id).state, QStringLiteral("审批通过"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM SystemSetup").toInt(), 1);
    QCOMPARE(scalar("SELECT Value FROM SystemSetup WHERE Code = ?", {QStringLiteral("合同会签单模板")}).toString(),
             QStringLiteral("<p/>"));
    QCOMPARE(lockValue(), QStringLiteral("0"));
  }

  void twoClientsTakeTurns() {
    // A second connection to the same database plays the other client; the lock has to work
    // through the table, not through anything kept in the process.
    const QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    QVERIFY(other.isOpen());
    db::DbError e;
    QCOMPARE(OaHandback::takeLock(db::Conn(), &e), OaHandback::Lock::Taken);
    QCOMPARE(OaHandback::takeLock(other, &e), OaHandback::Lock::Held);
    QVERIFY(OaHandback::releaseLock(db::Conn(), &e));
    QCOMPARE(OaHandback::takeLock(other, &e), OaHandback::Lock::Taken);
    QCOMPARE(OaHandback::takeLock(db::Conn(), &e), OaHandback::Lock::Held);
  }

  void failingStatementEndsThePassAndFreesTheLock() {
    const qint64 first = contract("HT-A");
    const qint64 second = contract("HT-B");
    document(1, "HT-A", QDate(2024, 5, 6), 1);
    document(2, "HT-B", QDate(2024, 5, 7), 1);
    documentFile(1, 1, "甲", "pdf", QByteArray("file of A"));
    documentFile(2, 2, "乙", "pdf", QByteArray("file of B"));
    if (TestDb::isPostgres()) {
      run("CREATE FUNCTION refuse_b() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "IF NEW.合同编号 = 'HT-B' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
      run("CREATE TRIGGER refuse_b BEFORE UPDATE ON 合同信息 FOR EACH ROW EXECUTE FUNCTION refuse_b()");
    } else {
      // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open, so
      // attachments written beside the refused update vanish only if the pass rolls back itself.
      run("CREATE TRIGGER refuse_b BEFORE UPDATE ON 合同信息 WHEN NEW.合同编号 = 'HT-B' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    ScriptedPrompt p;
    // The trigger's own message has to reach the user inside the box.
    p.expectContaining("refused");
    OaHandback::行政合同审批同步();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes()[0].text.startsWith("错误号："));
    QVERIFY(p.boxes()[0].text.contains("\n错误描述："));
    QCOMPARE(p.boxes()[0].title, QStringLiteral("提示"));
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    QCOMPARE(lockValue(), QStringLiteral("0"));
    QCOMPARE(WaitCursor::depth(), 0);
    // the contract done before the failure stays done; the failing one keeps nothing half-written
    QCOMPARE(verdictOf(first).state, QStringLiteral("审批通过"));
    QCOMPARE(attachmentCount(first), 1);
    QCOMPARE(verdictOf(second).state, QStringLiteral("审批中"));
    QCOMPARE(attachmentCount(second), 0);
  }

  void runsOnceWhenTheMainWindowLoads() {
    const qint64 id = contract("HT-5");
    document(4, "HT-5", QDate(2024, 5, 6), 0);
    TestLogin::asSuperUser();
    // An empty opener keeps the reminder from opening its own window during the load.
    Openers::ExpiryReminderOpen = [] {};
    ScriptedPrompt p;
    // The pass is not called here; the changed state below shows that loading the window ran it.
    showMainWindow();
    VERIFY_PROMPTS(p);
    QCOMPARE(verdictOf(id).state, QStringLiteral("审批未通过"));
    QCOMPARE(lockValue(), QStringLiteral("0"));
    // Window, forms, opener and login are shared by the whole process, so they are put back for
    // whichever test runs next.
    delete mainWindow();
    Forms::closeAll();
    Openers::ExpiryReminderOpen = {};
    TestLogin::clear();
  }
};

PACTORA_TEST(OaHandbackTest)
#include "oa_handback_test.moc"
