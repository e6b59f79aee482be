/*
 * Files contracts as office documents against a fresh test database and checks what each filing
 * leaves behind: the numbered document, its route, deliveries and attachments, and the contract's
 * own submission, or nothing at all. init rebuilds the tables, seeds them and logs in before each
 * test, and request() then supplies the input that the tests vary. Numbers come from
 * db::numbering, whose write hook also serves to time two connections against each other. Commit
 * hooks end the database session to show how a lost answer is reported. The hooks and the
 * connection string live outside the test object, so a test that changes them has to put them
 * back.
 */
#include <QSqlQuery>
#include <QTest>
#include <utility>

#include "db/numbering.h"

#include "approval/office_filing.h"
#include "approval_fixture.h"
#include "db/connection.h"
#include "shell/oa_handback.h"
#include "db/lost_save.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/lock_race.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace ApprovalFixture;

namespace {

// A route of three steps, the head of D2 first.
QList<ContractRouteStep> threeSteps() { return {{1, "D2", "P21", 1}, {2, "D3", "P31", 0}, {3, "D1", "P11", 1}}; }

// The contract number and the id are separate arguments, so a test can ask for a number that does
// not belong to the id, as submittedOnce does. The sheet holds the 《会签单编号》 mark, which the filing
// replaces with the number it was given. User, department and post end up in the document row as
// CzyDH, 部门 and 岗位.
OfficeFiling::Request request(const QString& number, qint64 id, bool multiLevel = true) {
  OfficeFiling::Request r;
  r.contractNo = number;
  r.contractName = "合同" + number;
  r.contractId = id;
  r.sheet = "<P>会签单 《会签单编号》</P>";
  r.plan = "<TABLE></TABLE>";
  r.route = threeSteps();
  r.multiLevel = multiLevel;
  r.userCode = "E3";
  r.deptCode = "D2";
  r.postCode = "P22";
  return r;
}

// Puts a number in the ledger without a filing and under another contract. Number and serial are
// passed independently, so a row may carry one prefix in 文头 and another in its number.
void officeRow(const QString& prefix, const QString& number, int serial) {
  run("INSERT INTO XZ文件记录 (文头, 编号, 流水号, 对应合同编号) VALUES (?, ?, ?, 'OTHER')", {prefix, number, serial});
}

// Sums the four tables a filing writes, so 0 means no trace in any of them. It needs all four to
// exist; failureHalfWay drops one and therefore counts the other three itself.
int officeRows() {
  return count("SELECT COUNT(*) FROM XZ文件记录") + count("SELECT COUNT(*) FROM XZ文件附件") +
         count("SELECT COUNT(*) FROM XZ文件流转路径") + count("SELECT COUNT(*) FROM XZ文件流转情况");
}

}  // namespace

class OfficeFilingTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
    types();
    loginD2();
  }
  void cleanup() {
    // cleanup also runs after a test that stopped at a failed check. The hook of
    // numberWaitsForTheHolder refers to a local race object, so it must not survive into the next
    // test.
    db::numbering::beforeWriteHook = {};
    TestLogin::clear();
  }

  // The next number is the largest serial of the own prefix plus one: serials 5 and 2 give 6. In
  // the third case HTHQ- has no serial yet, so the first candidate is 1; that text is already
  // taken by a QT- row, so 2 is used, while the 99 of QT- has no influence.
  void numbering_data() {
    QTest::addColumn<QStringList>("existing");  // "prefix,number,serial"
    QTest::addColumn<QString>("expected");
    QTest::newRow("first ever") << QStringList{} << "HTHQ-00000001";
    QTest::newRow("after the largest serial")
        << QStringList{"HTHQ-,HTHQ-00000005,5", "HTHQ-,HTHQ-00000002,2"} << "HTHQ-00000006";
    // the serials of other prefixes do not count, their numbers do
    QTest::newRow("used under another prefix")
        << QStringList{"QT-,HTHQ-00000001,1", "QT-,QT-00000099,99"} << "HTHQ-00000002";
    // Eight digits is a minimum width, not a limit: 99999999 plus one grows to nine digits and is
    // neither cut nor wrapped.
    QTest::newRow("eight digits at least") << QStringList{"HTHQ-,HTHQ-99999999,99999999"} << "HTHQ-100000000";
  }
  void numbering() {
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    for (const QString& e : existing) {
      // The parts are split at commas because prefix and number themselves contain hyphens.
      const QStringList p = e.split(',');
      officeRow(p[0], p[1], p[2].toInt());
    }
    const qint64 id = contract("HT-1", "T1");
    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id));
    QVERIFY2(r.outcome == OfficeFiling::Result::Outcome::Filed, qPrintable(r.error.description));
    QCOMPARE(r.number, expected);
    QCOMPARE(scalar("SELECT 编号 FROM XZ文件记录 WHERE UniqueID = ?", {r.documentId}).toString(), expected);
    // Text and serial have to agree, since the next number is derived from the serial. mid(5)
    // drops the five characters of HTHQ-, so HTHQ-00000006 is compared as 6.
    QCOMPARE(scalar("SELECT 流水号 FROM XZ文件记录 WHERE UniqueID = ?", {r.documentId}).toLongLong(),
             expected.mid(5).toLongLong());
  }

  // Another client keeps its transaction open with the next document number written while this
  // one files: the filing waits, and never reads the numbers before the other has committed.
  void numberWaitsForTheHolder() {
    // The holder writes through the same numbering scheme as the filing, on a connection of its
    // own. holding() is called inside the write callback, so its row is inserted while writeNext
    // has not yet returned and the transaction is still open.
    LockRace race([](QSqlDatabase conn, LockRace& r) -> QString {
      const db::numbering::Result res = db::numbering::writeNext(
          conn, OfficeFiling::numberScheme(), [&r](QSqlDatabase c, const db::numbering::Number& n, db::DbError* e) {
            db::Query q("INSERT INTO XZ文件记录 (文头, 编号, 流水号, 对应合同编号) VALUES (?, ?, ?, 'OTHER')", c);
            q.bind(OfficeFiling::kPrefix).bind(n.text).bind(n.serial);
            if (!q.exec()) {
              *e = q.error();
              return false;
            }
            q.finish();
            r.holding(c);
            return true;
          });
      return res.outcome == db::numbering::Outcome::Written ? res.number.text : QString();
    });
    const QString mainConn = db::Conn().connectionName();
    // The hook is handed whichever connection is about to write. Comparing the name keeps the
    // holder's own write from being taken for the filing's.
    db::numbering::beforeWriteHook = [&race, mainConn](QSqlDatabase conn, const db::numbering::Number&) {
      if (conn.connectionName() == mainConn) race.takerTook();
    };
    const qint64 id = contract("HT-1", "T1");
    QVERIFY(race.start());
    race.takerBegins();
    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id));
    // The race is finished and the hook cleared before the first check, because a failed check
    // returns at once and the hook refers to the local race object.
    const bool finished = race.finish();
    db::numbering::beforeWriteHook = {};
    QVERIFY(finished);
    QVERIFY2(r.outcome == OfficeFiling::Result::Outcome::Filed, qPrintable(r.error.description));
    QCOMPARE(race.holderNumber, QString("HTHQ-00000001"));
    // The right number alone would not prove that the filing waited. This flag tells whether its
    // hook ran while the holder still had the transaction open.
    QVERIFY2(!race.tookWhileHeld, "the filing took a number while the other client held the scheme");
    QCOMPARE(r.number, QString("HTHQ-00000002"));
  }

  // An entry reads 部门, 岗位, 顺序, 是否主送. A multi-level route keeps the orders 1, 2, 3 and delivers to
  // the first step alone. A single-level route stores order 0 for all three steps and delivers to
  // all of them at once. The last figure is the decision right of threeSteps(): 1, 0, 1.
  void routeAndDeliveries_data() {
    QTest::addColumn<bool>("multiLevel");
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QStringList>("deliveries");
    QTest::addColumn<QString>("kind");
    // the head of the department first, with the decision right
    QTest::newRow("multi-level") << true << QStringList{"D2|P21|1|1", "D3|P31|2|0", "D1|P11|3|1"}
                                 << QStringList{"D2|P21|1|1"} << "多级";
    QTest::newRow("single-level") << false << QStringList{"D2|P21|0|1", "D3|P31|0|0", "D1|P11|0|1"}
                                  << QStringList{"D2|P21|0|1", "D3|P31|0|0", "D1|P11|0|1"} << "单级";
  }
  void routeAndDeliveries() {
    QFETCH(bool, multiLevel);
    QFETCH(QStringList, route);
    QFETCH(QStringList, deliveries);
    QFETCH(QString, kind);
    const qint64 id = contract("HT-1", "T1");
    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id, multiLevel));
    QVERIFY2(r.outcome == OfficeFiling::Result::Outcome::Filed, qPrintable(r.error.description));
    // Sorting by UniqueID gives the order of insertion. 顺序 could not be used for this, as it is 0
    // on each row of a single-level route.
    QCOMPARE(rows("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转路径 WHERE 文件ID = ? ORDER BY UniqueID",
                  {r.documentId}),
             route);
    QCOMPARE(rows("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转情况 WHERE 文件ID = ? ORDER BY UniqueID",
                  {r.documentId}),
             deliveries);
    // The conditions select deliveries that are unread, carry the filing user and are dated today.
    // The count must equal the expected deliveries, so a single row with another value fails the
    // test.
    QCOMPARE(count("SELECT COUNT(*) FROM XZ文件流转情况 WHERE 文件ID = ? AND 是否查阅 = 0 AND CzyDH = 'E3' "
                   "AND 送达时间 = ? AND updatedate = ?",
                   {r.documentId, date(QDate::currentDate()), date(QDate::currentDate())}),
             deliveries.size());
    QCOMPARE(scalar("SELECT 流转类型 FROM XZ文件记录 WHERE UniqueID = ?", {r.documentId}).toString(), kind);
  }

  void documentAndContract() {
    run("INSERT INTO XZ紧急程度 (紧急程度, 序) VALUES ('普通', 2), ('紧急', 1), ('特急', 1)");
    const qint64 id = contract("HT-1", "T1");
    OfficeFiling::Request req = request("HT-1", id);
    // The mark appears twice because each occurrence has to be replaced. The plan follows the
    // sheet directly in the stored text, with nothing between them.
    req.sheet = "<P>《会签单编号》</P><P>《会签单编号》</P>";
    req.plan = "<TABLE>计划</TABLE>";
    // One second of slack, so that a sending time stored with less precision than the client's
    // clock still passes the lower bound.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const OfficeFiling::Result r = OfficeFiling::file(req);
    QVERIFY2(r.outcome == OfficeFiling::Result::Outcome::Filed, qPrintable(r.error.description));
    QCOMPARE(r.number, QString("HTHQ-00000001"));

    const QString text = "<P>HTHQ-00000001</P><P>HTHQ-00000001</P><TABLE>计划</TABLE>";
    db::Query q(
        "SELECT 文头, 年, 月, 日, 文件类型, 审批文件, 是否通知, 是否公告, 关联文件ID, 文件标题, 模板类型, 文件内容, "
        "部门, 岗位, 是否回复, 是否发送, 发送日期, 是否作废, 是否结束, 拟稿人, 拟稿日期, 紧急程度, 到期日期, 流转类型, "
        "允许修改, 对应合同编号, CzyDH, updatedate FROM XZ文件记录 WHERE UniqueID = ?");
    q.bind(r.documentId);
    QVERIFY(q.exec() && q.next());
    // Year, month and day of the document are held against the database server's date, whereas the
    // drafting date further down is held against this machine's date.
    const QDate server = db::serverNow().date();
    QCOMPARE(q.text(0), QString("HTHQ-"));
    QCOMPARE(QDate(q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()), server);
    QCOMPARE(q.text(4), QString("合同会签"));
    QCOMPARE(QList<int>({q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt()}), QList<int>({1, 0, 0}));
    QVERIFY(q.value(8).isNull());
    QCOMPARE(q.text(9), QString("合同HT-1"));
    QCOMPARE(q.text(10), QString("HTML"));
    // The content is stored as raw UTF-16, two bytes per character. The exact size therefore also
    // rules out a byte-order mark or a terminating zero.
    const QByteArray content = q.value(11).toByteArray();
    QCOMPARE(content.size(), text.size() * 2);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(content.constData()), content.size() / 2), text);
    QCOMPARE(content.left(2), QByteArray("<\0", 2));  // little-endian, no byte-order mark
    QCOMPARE(q.text(12), QString("D2"));
    QCOMPARE(q.text(13), QString("P22"));
    QCOMPARE(q.value(14).toInt(), 0);
    QCOMPARE(q.value(15).toInt(), 1);
    const QDateTime sent = db::toDateTime(q.value(16));
    QVERIFY(sent >= before && sent <= QDateTime::currentDateTime());
    QCOMPARE(q.value(17).toInt() + q.value(18).toInt(), 0);
    QCOMPARE(q.text(19), QString("E3"));
    QCOMPARE(db::toDate(q.value(20)), QDate::currentDate());
    QCOMPARE(q.text(21), QString("紧急"));  // the first of the smallest 序
    QVERIFY(q.value(22).isNull());
    // Column 23, 流转类型, is passed over here because routeAndDeliveries checks it for both kinds of
    // route.
    QCOMPARE(q.value(24).toInt(), 0);
    QCOMPARE(q.text(25), QString("HT-1"));
    QCOMPARE(q.text(26), QString("E3"));
    QCOMPARE(db::toDateTime(q.value(27)), sent);

    // the contract is submitted in the same go
    QCOMPARE(rows("SELECT 行政审批编号, 合同状态 FROM 合同信息 WHERE id = ?", {id}),
             QStringList{"HTHQ-00000001|审批中"});
    // A single time is used for the document's 发送日期 and updatedate, the contract's 提交日期 and the
    // result's submitted, so these are compared for equality and not within a range.
    QCOMPARE(db::toDateTime(scalar("SELECT 提交日期 FROM 合同信息 WHERE id = ?", {id})), r.submitted);
    QCOMPARE(r.submitted, sent);
  }

  void urgency() {
    // An empty table is a valid answer and gives an empty string. value_or turns a missing answer
    // into "?", so a failed read cannot pass as "no level set". Once levels exist the smallest 序
    // wins, here 2 before 3.
    QCOMPARE(OfficeFiling::读取紧急程度设置().value_or("?"), QString(""));
    run("INSERT INTO XZ紧急程度 (紧急程度, 序) VALUES ('普通', 3), ('加急', 2)");
    QCOMPARE(OfficeFiling::读取紧急程度设置().value_or("?"), QString("加急"));
  }

  void attachments() {
    const qint64 id = contract("HT-1", "T1");
    // The name is cut at its last dot: 报价.v2.pdf becomes the title 报价.v2 and the extension pdf. 说明
    // has no dot, so it stays whole and its extension is empty.
    const char* const names[] = {"合同正文.docx", "报价.v2.pdf", "说明"};
    // Each content ends in a zero byte and 0xFF, so a copy that stops at the zero or passes
    // through text would be noticed.
    for (const char* n : names)
      run("INSERT INTO 合同信息附件 (合同ID, 名称, 附件, 类别) VALUES (?, ?, ?, '文件')",
          {id, QString::fromUtf8(n), QByteArray(n) + QByteArray("\0\xff", 2)});
    // An attachment of a second contract must not be picked up. Its 合同ID is written as id + 1,
    // which relies on consecutive ids and on nothing being inserted between the two contracts.
    contract("HT-2", "T1");
    run("INSERT INTO 合同信息附件 (合同ID, 名称, 附件) VALUES (?, '别的合同.txt', 'x')", {id + 1});

    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id));
    QVERIFY2(r.outcome == OfficeFiling::Result::Outcome::Filed, qPrintable(r.error.description));
    QCOMPARE(
        rows("SELECT 附件标题, 扩展名, 模板附件, 编辑人, CzyDH FROM XZ文件附件 WHERE 行政文件ID = ? ORDER BY UniqueID",
             {r.documentId}),
        QStringList({"合同正文|docx|0|E3|E3", "报价.v2|pdf|0|E3|E3", "说明||0|E3|E3"}));
    QCOMPARE(scalar("SELECT 附件内容 FROM XZ文件附件 WHERE 行政文件ID = ? AND 附件标题 = '报价.v2'", {r.documentId})
                 .toByteArray(),
             QByteArray("报价.v2.pdf") + QByteArray("\0\xff", 2));

    // the hand-back rebuilds every name
    const qint64 other = contract("HT-3", "T1");
    // The receiving contract has no attachments of its own, so the names found there must come
    // from title and extension. They are joined by a dot only where there is an extension, or 说明
    // would come back altered.
    db::DbError e;
    QVERIFY2(OaHandback::处理附件(r.documentId, other, &e), qPrintable(e.description));
    QStringList expected;
    for (const char* n : names) expected << QString::fromUtf8(n);
    expected.sort();
    QCOMPARE(rows("SELECT 名称 FROM 合同信息附件 WHERE 合同ID = ? ORDER BY 名称", {other}), expected);
  }

  // A statement that fails half-way leaves nothing of the filing, and the contract unsubmitted.
  void failureHalfWay() {
    const qint64 id = contract("HT-1", "T1");
    run("INSERT INTO 合同信息附件 (合同ID, 名称, 附件) VALUES (?, 'a.txt', 'x')", {id});
    // With the delivery table gone its insert has to fail, and whatever the filing wrote before
    // that must be rolled back with it.
    run("DROP TABLE XZ文件流转情况");
    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id));
    QCOMPARE(r.outcome, OfficeFiling::Result::Outcome::Failed);
    QVERIFY(!r.error.description.isEmpty());
    QCOMPARE(count("SELECT COUNT(*) FROM XZ文件记录") + count("SELECT COUNT(*) FROM XZ文件附件") +
                 count("SELECT COUNT(*) FROM XZ文件流转路径"),
             0);
    // The dashes are the number and the submission date, both still unset.
    QCOMPARE(rows("SELECT 行政审批编号, 提交日期, 合同状态 FROM 合同信息 WHERE id = ?", {id}),
             QStringList{"-|-|未提交"});
  }

  void submittedOnce_data() {
    QTest::addColumn<QString>("contractNo");
    QTest::newRow("submitted elsewhere") << "HT-1";
    QTest::newRow("no such contract") << "HT-9";
  }
  void submittedOnce() {
    QFETCH(QString, contractNo);
    const qint64 id =
        contract("HT-1", "T1", {{"提交日期", QDateTime(QDate(2024, 5, 1), QTime(9, 0))}, {"合同状态", "审批中"}});
    // Both cases expect the same outcome: the result does not tell an already submitted contract
    // from a number that matches none. Either way no document may remain and the contract keeps
    // its state.
    const OfficeFiling::Result r = OfficeFiling::file(request(contractNo, id));
    QCOMPARE(r.outcome, OfficeFiling::Result::Outcome::AlreadySubmitted);
    QCOMPARE(officeRows(), 0);
    QCOMPARE(rows("SELECT 行政审批编号, 合同状态 FROM 合同信息 WHERE id = ?", {id}), QStringList{"-|审批中"});
  }

  // The answer to the filing's commit is lost. The contract naming the document is what the
  // server kept; without it the filing is to be made again, and without a server it is unknown.
  void commitAnswerLost_data() {
    QTest::addColumn<QString>("server");
    // -1 stands for an empty r.lost. The word in server decides which hook acts and whether the
    // server can still be reached. Only away expects Unknown, because there the commit cannot look
    // for its key.
    QTest::addColumn<int>("lost");
    // stored and certainly not stored are the commit's own answers after it looked for its key
    QTest::newRow("stored") << "stored" << -1;
    QTest::newRow("not stored") << "gone" << -1;
    QTest::newRow("database away") << "away" << int(db::SaveOutcome::Unknown);
  }
  void commitAnswerLost() {
    if (!TestDb::isPostgres()) QSKIP("a lost session needs a server");
    QFETCH(QString, server);
    QFETCH(int, lost);
    const qint64 id = contract("HT-1", "T1");
    // This is a copy, since the away case overwrites the data source in place.
    const db::ConnStringT reachable = db::ConnString();
    // The hooks may run for more than one commit. The first one to act clears the flag, so later
    // commits go through undisturbed.
    bool armed = true;
    // stored: the commit reached the server, only its answer is lost
    db::afterCommitHook = [&] {
      if (server != "stored" || !std::exchange(armed, false)) return false;
      if (!TestDb::terminateConn()) qFatal("session not ended");
      return true;
    };
    db::beforeCommitHook = [&] {
      if (server == "stored" || !std::exchange(armed, false)) return;
      // The unreachable address is set before the session ends, so an attempt to reconnect after
      // the loss already goes there.
      if (server == "away") db::ConnString().dataSource = QStringLiteral("127.0.0.1:1");
      QVERIFY(TestDb::terminateConn());
    };
    // the filing opens no box: a filing found stored is handed back for the window to tell
    ScriptedPrompt p;
    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id));
    // Hooks and connection string are restored before the first check, because a failing check
    // returns at once and the hooks refer to local variables.
    db::beforeCommitHook = {};
    db::afterCommitHook = {};
    db::ConnString() = reachable;
    VERIFY_PROMPTS(p);
    QCOMPARE(r.foundAfterLoss, server == "stored");
    QCOMPARE(r.lost ? int(*r.lost) : -1, lost);
    // The number is reported in all three cases, even when the filing failed or its fate is
    // unknown.
    QCOMPARE(r.number, QStringLiteral("HTHQ-00000001"));
    if (server == "stored") {
      QCOMPARE(r.outcome, OfficeFiling::Result::Outcome::Filed);
      QCOMPARE(count("SELECT COUNT(*) FROM XZ文件记录 WHERE UniqueID = ?", {r.documentId}), 1);
    } else {
      QCOMPARE(r.outcome, OfficeFiling::Result::Outcome::Failed);
      QVERIFY(r.error.connectionLost());
      // Both failures count as a lost connection, but gone is known not to be stored, while away
      // leaves the question open.
      QCOMPARE(r.error.outcomeUnknown, server == "away");
    }
    // The count needs a working session, hence the reopening with the restored address. In the
    // away case the session ended before the commit, so no document is found there either.
    db::ReopenConnection();
    QCOMPARE(count("SELECT COUNT(*) FROM XZ文件记录"), server == "stored" ? 1 : 0);
  }

  void nullUrgencyStopsTheFiling() {
    // the suite's table allows no unnamed level; one that slipped in is refused, not filed blank
    const qint64 id = contract("HT-1", "T1");
    run("DROP TABLE XZ紧急程度");
    run("CREATE TABLE XZ紧急程度 (ID INTEGER, 紧急程度 VARCHAR(20), 序 INTEGER)");
    run("INSERT INTO XZ紧急程度 (ID, 紧急程度, 序) VALUES (1, NULL, 1)");
    const OfficeFiling::Result r = OfficeFiling::file(request("HT-1", id));
    QCOMPARE(r.outcome, OfficeFiling::Result::Outcome::Failed);
    QCOMPARE(officeRows(), 0);
  }
};

PACTORA_TEST(OfficeFilingTest)
#include "office_filing_test.moc"
