// The desk's file of unknown saves as a desk really uses it: read afresh on each press (a file
// mended or moved aside counts at once), its owner's alone, never written through a link, and a
// key old enough to have been purged never taken for "not stored".
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "common/unknown_saves.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "support/files.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using UnknownSaves::Road;

const QString kWhat = QStringLiteral("履行计划的阶段“承接查验”");
const QString kCheck = QStringLiteral("请核对履行计划。");
const QString kContract = QStringLiteral("HT-1");

// The milestone of HT-1 whose commit's answer was lost, kept by the desk as its window keeps it;
// its key is in the database when it was stored.
void keepSave(bool stored, const QString& contractName = QString(), const QString& amount = QString()) {
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (stored)
    TestDb::run("INSERT INTO 合同保存标记 (标记, 时间) VALUES (?, ?)",
                {key, db::dialect().dateTimeParam(QDateTime::currentDateTime())});
  db::DbError lost;
  lost.kind = db::DbError::Kind::Reconnected;
  lost.outcomeUnknown = true;
  lost.unknownSave = {key, QString()};
  UnknownSaves::Pending p(Road::Milestone);
  p.on(kContract);
  p.named(contractName, amount);
  p.keep(lost, kWhat, kCheck, QJsonObject{{"阶段", "承接查验"}});
}

QJsonObject file() { return QJsonDocument::fromJson(TestFiles::readFile(UnknownSaves::filePath())).object(); }

// Every kept save's moment set back by `hours`.
bool keptHoursAgo(int hours) {
  QJsonObject f = file();
  QJsonArray list;
  for (const QJsonValue& v : f.value("unknown").toArray()) {
    QJsonObject s = v.toObject();
    s.insert("at", QDateTime::currentDateTime().addSecs(-qint64(hours) * 3600).toString(Qt::ISODate));
    list.append(s);
  }
  f.insert("unknown", list);
  return !list.isEmpty() && TestFiles::writeFile(UnknownSaves::filePath(), QJsonDocument(f).toJson());
}

constexpr QFileDevice::Permissions kUserBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

}  // namespace

class UnknownSavesFileTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as("E007", "D01", "P01", "总部", "经理");
  }
  void cleanup() {
    TestLogin::clear();
    QFile::remove(UnknownSaves::filePath());
    QFile::remove(UnknownSaves::filePath() + ".aside");
  }

  // The key of a save not found: certainly not stored while the login cannot have purged it yet;
  // older than that it proves nothing, and the press asks as for any unknown save.
  void aKeyPastItsPurgeProvesNoAbsence_data() {
    QTest::addColumn<int>("hours");
    QTest::addColumn<bool>("asked");
    QTest::newRow("kept an hour ago") << 1 << false;
    QTest::newRow("kept 35 hours ago") << 35 << false;
    QTest::newRow("kept 37 hours ago") << 37 << true;
    QTest::newRow("kept three days ago") << 72 << true;
  }
  void aKeyPastItsPurgeProvesNoAbsence() {
    QFETCH(int, hours);
    QFETCH(bool, asked);
    keepSave(false);
    QVERIFY(keptHoursAgo(hours));
    ScriptedPrompt p;
    if (asked) p.expect(UnknownSaves::stillUnknownQuestion(kWhat, kCheck), Prompt::Answer::No);
    QCOMPARE(UnknownSaves::settle(Road::Milestone, kContract), !asked);
    VERIFY_PROMPTS(p);
    QCOMPARE(UnknownSaves::held(Road::Milestone, kContract), asked);
  }

  // The login names each save by its contract and amount as the desk kept them; an entry an
  // earlier release wrote has neither name nor amount, reads the same and is named by its contract.
  void theLoginNamesTheContractAndTheAmount_data() {
    QTest::addColumn<bool>("earlierRelease");
    QTest::addColumn<QString>("named");
    QTest::newRow("kept by this release") << false << QStringLiteral("（合同编号：HT-1，合同名称：物业服务合同，金额：300.00元）");
    QTest::newRow("kept by an earlier release") << true << QStringLiteral("（合同编号：HT-1）");
  }
  void theLoginNamesTheContractAndTheAmount() {
    QFETCH(bool, earlierRelease);
    QFETCH(QString, named);
    keepSave(false, QStringLiteral("物业服务合同"), QStringLiteral("300.00"));
    if (earlierRelease) {
      QJsonObject f = file();
      QJsonArray list;
      for (const QJsonValue& v : f.value("unknown").toArray()) {
        QJsonObject s = v.toObject();
        QVERIFY(s.contains("contractName"));
        for (const char* key : {"contractNo", "contractName", "amount"}) s.remove(QLatin1String(key));
        list.append(s);
      }
      f.insert("unknown", list);
      QVERIFY(TestFiles::writeFile(UnknownSaves::filePath(), QJsonDocument(f).toJson()));
    }
    ScriptedPrompt p;
    p.expect(QStringLiteral("上次连接中断时无法确认的保存，现已查明：\n") + kWhat + named +
             QStringLiteral("没有保存，请重新保存。"));
    UnknownSaves::reload();
    UnknownSaves::settleAtLogin(QStringLiteral("E007"));
    VERIFY_PROMPTS(p);
    QVERIFY(file().value("unknown").toArray().isEmpty());
  }

  // Written owner-only however the file was before, in a folder only its owner enters; a link
  // planted in its place is refused, and nothing is written through it.
  void theFileIsItsOwnersAlone() {
    keepSave(false);
    const QFileInfo f(UnknownSaves::filePath());
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(f.permissions() & ~kUserBits, owner);
    QCOMPARE(QFileInfo(f.absolutePath()).permissions() & ~kUserBits, owner | QFileDevice::ExeOwner);
    // widened by someone: the next write narrows it again
    QVERIFY(QFile::setPermissions(f.filePath(), owner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    keepSave(true);
    QCOMPARE(QFileInfo(f.filePath()).permissions() & ~kUserBits, owner);
    QCOMPARE(file().value("unknown").toArray().size(), 2);

    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath("real.json");
    QVERIFY(QFile::copy(f.filePath(), real));
    const QByteArray bytes = TestFiles::readFile(real);
    QVERIFY(QFile::remove(f.filePath()));
    QVERIFY(QFile::link(real, f.filePath()));
    ScriptedPrompt p;
    p.expectContaining("本机保存记录无法写入：文件是一个链接");
    keepSave(false);
    VERIFY_PROMPTS(p);
    QVERIFY(QFileInfo(f.filePath()).isSymLink());
    QCOMPARE(TestFiles::readFile(real), bytes);
  }

  // A file that cannot be trusted refuses the press with what to do; the user moves it aside, and
  // the next press of the same run goes on without a restart.
  void aDamagedFileIsReadAgainOnTheNextPress() {
    keepSave(false);
    QVERIFY(TestFiles::writeFile(UnknownSaves::filePath(), TestFiles::readFile(UnknownSaves::filePath()) + "x"));
    ScriptedPrompt p;
    p.expectContaining("本机保存记录无法读取，暂时不能保存：文件格式不正确");
    QVERIFY(!UnknownSaves::settle(Road::Milestone, kContract));
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().back().text.contains("请将该文件移到其他文件夹，再按一次即可保存"));
    QVERIFY(UnknownSaves::held(Road::Milestone, kContract));

    QVERIFY(QFile::rename(UnknownSaves::filePath(), UnknownSaves::filePath() + ".aside"));
    QVERIFY(UnknownSaves::settle(Road::Milestone, kContract));
    VERIFY_PROMPTS(p);
    QVERIFY(!UnknownSaves::held(Road::Milestone, kContract));
    // and what the desk keeps from now on is written again
    keepSave(false);
    QCOMPARE(file().value("unknown").toArray().size(), 1);
  }
};

PACTORA_TEST(UnknownSavesFileTest)
#include "unknown_saves_file_test.moc"
