// A save kept on the desk for this database's identity, found at another place or through another
// connection at login: a moved database and a copy look alike, so the user is asked. Settled only
// where the user says it is the same database; a copy takes an identity of its own and the save
// stays kept for the original.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

#include "common/database_identity.h"
#include "common/unknown_saves.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "support/files.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using TestDb::run;
using TestDb::scalar;

const QString kWhat = QStringLiteral("履行计划的阶段“承接查验”");
const QString kContract = QStringLiteral("HT-1");

QString setting(const QString& name) { return scalar("SELECT 值 FROM 本程序设置 WHERE 名称 = ?", {name}).toString(); }

// Conn on the database a desk's settings name: a file, or a database of the test server reached
// by `host`.
bool openAt(const QString& name, const QString& host = QString()) {
  if (!TestDb::isPostgres()) return db::OpenConnection("SQLite", {}, {}, {}, name);
  const TestDb::PgServer s = TestDb::pgServer();
  return db::OpenConnection("PostgreSQL", s.user, s.password, name,
                            QString("%1:%2").arg(host.isEmpty() ? s.host : host).arg(s.port));
}

// The milestone of HT-1 whose commit's answer was lost, kept by the desk as its window keeps it;
// its key is in the database when it was stored.
bool keepSave(bool stored) {
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (stored)
    run("INSERT INTO 合同保存标记 (标记, 时间) VALUES (?, ?)",
        {key, db::dialect().dateTimeParam(QDateTime::currentDateTime())});
  db::DbError lost;
  lost.kind = db::DbError::Kind::Reconnected;
  lost.outcomeUnknown = true;
  lost.unknownSave = {key, QString()};
  UnknownSaves::Pending p(UnknownSaves::Road::Milestone);
  p.on(kContract);
  return p.keep(lost, kWhat, QStringLiteral("请核对履行计划。"), QJsonObject{{"阶段", "承接查验"}});
}

// The saves the desk's file keeps, of every database.
QJsonArray keptOnDesk() {
  return QJsonDocument::fromJson(TestFiles::readFile(UnknownSaves::filePath())).object().value("unknown").toArray();
}

// The login of a program started anew.
void login() {
  UnknownSaves::reload();
  UnknownSaves::settleAtLogin(QStringLiteral("E007"));
}

QString found(bool stored) { return UnknownCommit::foundAtLogin(UnknownCommit::named(kWhat, kContract), stored); }

}  // namespace

class UnknownSavesPlaceTest : public QObject {
  Q_OBJECT

  QStringList files_;

  QString beside(const QString& suffix) {
    const QString path = TestDb::currentDatabase() + suffix;
    QFile::remove(path);
    files_ << path;
    return path;
  }

  // The same database reached at another place: the file moved, or the server by another name.
  bool openElsewhere(const QString& original) {
    if (TestDb::isPostgres()) return openAt(original, "localhost");
    const QString moved = beside("_moved");
    db::OpenConnection("SQLite", {}, {}, {}, QString());
    return QFile::rename(original, moved) && openAt(moved);
  }

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as("E007", "D01", "P01", "总部", "经理");
  }
  void cleanup() {
    TestLogin::clear();
    for (const QString& f : std::exchange(files_, {})) QFile::remove(f);
  }

  // The database file moved or renamed, or the server reached by another name: the user is told
  // what was kept and where, and answers that this is the same database. The save is then looked
  // for here, and the answer is recorded with who gave it.
  void sameDatabaseElsewhereIsSettledHere_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored") << true;
    QTest::newRow("not stored") << false;
  }
  void sameDatabaseElsewhereIsSettledHere() {
    QFETCH(bool, stored);
    const QString original = TestDb::currentDatabase();
    const QString was = DatabaseIdentity::whereText(DatabaseIdentity::connectionKey());
    QVERIFY(keepSave(stored));
    const QString identity = setting("数据库标识");
    QVERIFY(openElsewhere(original));
    const QString now = DatabaseIdentity::whereText(DatabaseIdentity::connectionKey());
    QVERIFY(now != was);

    ScriptedPrompt p;
    p.expectContaining(QStringLiteral("上次连接中断时无法确认的保存不能确定属于当前数据库：\n") + kWhat + "（",
                       Prompt::Answer::Yes);
    p.expect(found(stored));
    login();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().front().text.contains(QStringLiteral("保存时的数据库：") + was + "\n当前连接的数据库：" + now));
    QCOMPARE(setting("数据库标识"), identity);
    QCOMPARE(setting("位置确认人"), QStringLiteral("E007"));
    QCOMPARE(setting("位置确认"), QStringLiteral("同一数据库（已移动或改名），保存时为") + was);
    // bound here now: the next login asks nothing more, and a stored save stays for the press of
    // the same milestone, which then writes nothing
    const QJsonArray kept = keptOnDesk();
    QCOMPARE(kept.size(), stored ? 1 : 0);
    if (stored) QCOMPARE(kept.first().toObject().value("connection").toString(), DatabaseIdentity::connectionKey());
    QCOMPARE(UnknownSaves::held(UnknownSaves::Road::Milestone, kContract), stored);
    login();
    VERIFY_PROMPTS(p);
  }

  // Enter at the question is the safe answer: a copy, which settles nothing of the original's
  // save here and leaves it kept for the original.
  void enterAtTheQuestionSaysACopy() {
    const QString original = TestDb::currentDatabase();
    QVERIFY(keepSave(true));
    const QString identity = setting("数据库标识");
    QVERIFY(openElsewhere(original));
    ScriptedPrompt p;
    p.expectKey(QStringLiteral("上次连接中断时无法确认的保存不能确定属于当前数据库：\n") + kWhat + "（",
                ScriptedPrompt::Key::Enter);
    login();
    VERIFY_PROMPTS(p);
    QVERIFY(setting("数据库标识") != identity);
    QVERIFY(setting("位置确认").startsWith("复制的数据库"));
    QCOMPARE(keptOnDesk().size(), 1);
    QVERIFY(!UnknownSaves::held(UnknownSaves::Road::Milestone, kContract));
  }

  // A copy of the database file opened while the original still stands where the save was kept
  // for: certainly a copy, nothing to ask. It takes an identity of its own and the save stays
  // kept for the original, holding nothing in the copy; the original settles it at its next
  // login without a question.
  void aCopyLeavesTheSaveToTheOriginal() {
    if (TestDb::isPostgres()) QSKIP("a copied file");
    const QString original = TestDb::currentDatabase();
    QVERIFY(keepSave(true));
    const QString identity = setting("数据库标识");
    const QString copy = beside("_copy");
    QVERIFY(QFile::copy(original, copy));
    QVERIFY(openAt(copy));

    ScriptedPrompt p;
    login();
    VERIFY_PROMPTS(p);
    QVERIFY(setting("数据库标识") != identity);
    QVERIFY(setting("位置确认").startsWith("复制的数据库"));
    QCOMPARE(setting("复制前标识"), identity);
    QCOMPARE(keptOnDesk().size(), 1);
    QVERIFY(!UnknownSaves::held(UnknownSaves::Road::Milestone, kContract));
    // asked once: the copy's next login says nothing
    login();
    VERIFY_PROMPTS(p);
    QCOMPARE(keptOnDesk().size(), 1);

    QVERIFY(openAt(original));
    p.expect(found(true));
    login();
    VERIFY_PROMPTS(p);
    QCOMPARE(setting("数据库标识"), identity);
    QVERIFY(UnknownSaves::held(UnknownSaves::Road::Milestone, kContract));
  }
};

PACTORA_TEST(UnknownSavesPlaceTest)
#include "unknown_saves_place_test.moc"
