// Two runs of the program on one desk at once, each keeping what it cannot settle (a save whose
// answer was lost, a request the table refused): neither drops what the other kept, and a third
// run finds both and stores nothing twice.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/unknown_saves.h"
#include "db/lost_save.h"
#include "einvoice_fixture.h"
#include "receipts/outstanding.h"
#include "support/files.h"
#include "support/pg_proxy.h"
#include "support/second_process.h"
#include "support/test_registry.h"

using namespace EInvoiceFixture;

namespace {

const QString kContract = QStringLiteral("HT-2024-01");
const QString kUser = QStringLiteral("E001");

QString env(const char* name) { return qEnvironmentVariable(name); }

QString paymentWhat(const QString& amount) {
  return QStringLiteral("合同HT-2024-01的报销单（金额") + amount + QStringLiteral("元）");
}

QJsonArray kept(const QString& path, const char* list) {
  return QJsonDocument::fromJson(TestFiles::readFile(path)).object().value(QLatin1String(list)).toArray();
}

}  // namespace

// One run of the program: logs in (which reads what the desk keeps), waits for the parent, then
// loses the answer of a payment's save and keeps a request that the table refuses.
class DeskStoreProcess : public QObject {
  Q_OBJECT

 private slots:
  void keepAfterTheOther() {
    ScriptedPrompt p;
    QVERIFY(SecondProcess::logIn(kUser));
    VERIFY_PROMPTS(p);
    QVERIFY(!UnknownSaves::held(UnknownSaves::Road::Payment, kContract));
    QVERIFY(Outstanding::open().problem.isEmpty());
    QVERIFY(SecondProcess::reached());

    db::DbError lost;
    lost.kind = db::DbError::Kind::Reconnected;
    lost.outcomeUnknown = true;
    lost.unknownSave = {env("PACTORA_DESK_KEY"), QString()};
    UnknownSaves::Pending saves(UnknownSaves::Road::Payment);
    saves.on(kContract);
    const QString amount = env("PACTORA_DESK_AMOUNT");
    QVERIFY(saves.keep(lost, paymentWhat(amount), QStringLiteral("请核对报销单。"), QJsonObject{{"金额", amount}}));

    Outstanding::Doc d;
    d.kind = Outstanding::Kind::EInvoiceRequest;
    d.office = "01";
    d.receipt.contractNo = kContract;
    d.receipt.bookings = {{env("PACTORA_DESK_PLAN").toLongLong(), Money::parse(amount).value()}};
    QString why;
    QVERIFY2(Outstanding::add(&d, &why), qPrintable(why));
    QCOMPARE(d.id, qint64(-1));
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }

  // The next run: the login finds both saves stored, the same press stores nothing, and the
  // receipt window's listing takes both requests into the table.
  void findBoth() {
    ScriptedPrompt p;
    p.expectContaining(QStringLiteral("上次连接中断时无法确认的保存，现已查明：\n"));
    QVERIFY(SecondProcess::logIn(kUser));
    VERIFY_PROMPTS(p);
    const QString login = p.boxes().back().text;
    for (const QString& amount : {QStringLiteral("106.00"), QStringLiteral("50.00")})
      QVERIFY2(login.contains(UnknownCommit::named(paymentWhat(amount), kContract) +
                              QStringLiteral("已经保存，不必重新保存。")),
               qPrintable(login));
    // the press of the first form again: shown, nothing written; the other stands as stored
    UnknownSaves::Press press;
    press.same = [](const UnknownSaves::Save& s) { return s.wrote.value("金额").toString() == "106.00"; };
    p.expect(db::storedEarlierMessage(UnknownCommit::named(paymentWhat("106.00"), kContract)));
    QVERIFY(!UnknownSaves::settle(UnknownSaves::Road::Payment, kContract, press));
    VERIFY_PROMPTS(p);
    QVERIFY(!UnknownSaves::held(UnknownSaves::Road::Payment, kContract));
    const Outstanding::Listing listing = Outstanding::open();
    QVERIFY2(listing.problem.isEmpty(), qPrintable(listing.problem));
    QCOMPARE(listing.docs.size(), size_t(2));
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }
};

// A run of the program that keeps many saves and documents one after another, as fast as it can,
// while another run on the desk does the same.
class DeskStoreCrowd : public QObject {
  Q_OBJECT

  // Every run is at the gate before any logs in: the logins at the same instant.
  static bool allAtTheGate() {
    const QDir gate(env("PACTORA_DESK_GATE"));
    if (!TestFiles::writeFile(gate.filePath(env("PACTORA_DESK_PREFIX")), "here")) return false;
    const int runs = env("PACTORA_DESK_RUNS").toInt();
    return QTest::qWaitFor([&] { return int(gate.entryList(QDir::Files).size()) >= runs; }, 120000);
  }

 private slots:
  void keepMany() {
    ScriptedPrompt p;
    QVERIFY(allAtTheGate());
    QVERIFY(SecondProcess::logIn(kUser));
    VERIFY_PROMPTS(p);
    // no login from here on: a login settles what the desk keeps
    QVERIFY(SecondProcess::reached());
    const QString prefix = env("PACTORA_DESK_PREFIX");
    const int saves = env("PACTORA_DESK_SAVES").toInt();
    db::DbError lost;
    lost.kind = db::DbError::Kind::Reconnected;
    lost.outcomeUnknown = true;
    UnknownSaves::Pending pending(UnknownSaves::Road::Payment);
    pending.on(kContract);
    for (int i = 0; i < saves; ++i) {
      lost.unknownSave = {prefix + QString::number(i), QString()};
      QVERIFY(pending.keep(lost, paymentWhat(QString::number(i) + ".00"), QStringLiteral("请核对报销单。")));
      Outstanding::Doc d;
      d.kind = Outstanding::Kind::EInvoiceRequest;
      d.office = "01";
      d.documentNumber = prefix + QString::number(i);
      d.receipt.contractNo = kContract;
      QString why;
      QVERIFY2(Outstanding::keepOnDesk(d, &why), qPrintable(why));
    }
    SecondProcess::endProgram();
    VERIFY_PROMPTS(p);
  }
};

class DeskStoreTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;

 private slots:
  void init() {
    gateway = startCase();
    QFile::remove(UnknownSaves::filePath());
    SecondProcess::seedLogin(kUser, "0201", "翠湖花园项目部", "212", "合同管理员");
    SecondProcess::writeSettings(QString());
  }
  void cleanup() {
    QVERIFY(endCase(gateway));
    QFile::remove(UnknownSaves::filePath());
    TestDb::clearSettings();
  }

  // The second run logs in while the first waits, keeps its own and ends; then the first keeps
  // its own. Both saves and both requests stay on the desk, and the third run settles each once.
  void twoRunsKeepBoth() {
    QStringList envOf[2];
    const QString amounts[2] = {"106.00", "50.00"};
    QStringList plans;
    for (int i = 0; i < 2; ++i) {
      const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // both commits landed: their keys are there
      run("INSERT INTO 合同保存标记 (标记, 时间) VALUES (?, ?)",
          {key, db::dialect().dateTimeParam(QDateTime::currentDateTime())});
      const qint64 plan = instalment(kContract, amounts[i]);
      plans << QString("%1=%2").arg(plan).arg(amounts[i]);
      envOf[i] = QStringList{"PACTORA_DESK_KEY=" + key, QString("PACTORA_DESK_PLAN=%1").arg(plan),
                             "PACTORA_DESK_AMOUNT=" + amounts[i]};
    }
    failInserts("在途开票单据", "INSERT OR UPDATE");
    const QString child = "DeskStoreProcess";
    QString second;
    const QString first = SecondProcess::run(child, "keepAfterTheOther", envOf[0], [&] {
      second = SecondProcess::run(child, "keepAfterTheOther", envOf[1]);
    });
    QVERIFY2(second.isEmpty(), qPrintable(second));
    QVERIFY2(first.isEmpty(), qPrintable(first));
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    QCOMPARE(kept(UnknownSaves::filePath(), "unknown").size(), 2);
    QCOMPARE(kept(Outstanding::privateFilePath(), "pending").size(), 2);
    QCOMPARE(count("在途开票单据"), 0);

    const QString third = SecondProcess::run(child, "findBoth", {});
    QVERIFY2(third.isEmpty(), qPrintable(third));
    QStringList open = column("SELECT 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL");
    open.sort();
    plans.sort();
    QCOMPARE(open, plans);
    QCOMPARE(kept(Outstanding::privateFilePath(), "pending").size(), 0);
    QCOMPARE(kept(UnknownSaves::filePath(), "unknown").size(), 0);
    QCOMPARE(gateway->requests.size(), size_t(0));
  }

  // Two runs log in at the same instant, then, let go at once, each keeps many saves and many
  // documents at the same moment: every one of both is on the desk, none lost to the other's write.
  void twoRunsKeepAtOnce() {
    constexpr int kRuns = 2;
    constexpr int kSaves = 60;
    std::mutex m;
    std::condition_variable allThere;
    int there = 0;
    // the children start and log in at the same instant, and each waits at its point until every
    // one is there, so that they keep together
    const auto together = [&] {
      std::unique_lock<std::mutex> l(m);
      ++there;
      allThere.notify_all();
      allThere.wait_for(l, std::chrono::minutes(2), [&] { return there == kRuns; });
    };
    QTemporaryDir gate;
    QVERIFY(gate.isValid());
    QString failed[kRuns];
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r)
      runs.emplace_back([&, r] {
        failed[r] = SecondProcess::run(
            "DeskStoreCrowd", "keepMany",
            {QString("PACTORA_DESK_PREFIX=run%1-").arg(r), QString("PACTORA_DESK_SAVES=%1").arg(kSaves),
             "PACTORA_DESK_GATE=" + gate.path(), QString("PACTORA_DESK_RUNS=%1").arg(kRuns)},
            together);
      });
    for (std::thread& t : runs) t.join();
    for (const QString& f : failed) QVERIFY2(f.isEmpty(), qPrintable(f));
    const auto lost = [&](const QString& path, const char* list, const char* field) {
      QSet<QString> keys;
      for (const QJsonValue& v : kept(path, list)) {
        const QJsonObject o = v.toObject();
        keys << (o.contains("doc") ? o.value("doc").toObject() : o).value(QLatin1String(field)).toString();
      }
      QStringList missing;
      for (int r = 0; r < kRuns; ++r)
        for (int i = 0; i < kSaves; ++i)
          if (!keys.contains(QString("run%1-%2").arg(r).arg(i))) missing << QString("run%1-%2").arg(r).arg(i);
      return keys.size() == kRuns * kSaves && missing.isEmpty() ? QString()
                                                                : QString("%1: %2 kept, %3 of %4 lost, first: %5")
                                                                      .arg(list)
                                                                      .arg(keys.size())
                                                                      .arg(missing.size())
                                                                      .arg(kRuns * kSaves)
                                                                      .arg(missing.mid(0, 5).join(", "));
    };
    const QString saves = lost(UnknownSaves::filePath(), "unknown", "key");
    const QString docs = lost(Outstanding::privateFilePath(), "pending", "documentNumber");
    QVERIFY2(saves.isEmpty() && docs.isEmpty(), qPrintable(saves + QLatin1Char(' ') + docs));
  }
};

PACTORA_TEST(DeskStoreTest)
PACTORA_TEST_CHILD(DeskStoreProcess)
PACTORA_TEST_CHILD(DeskStoreCrowd)
#include "desk_store_test.moc"
