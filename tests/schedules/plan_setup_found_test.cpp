// A plan save whose answer was lost, found stored after the program started again: the window
// loads the stored plan, and the same edit entered once more is not stored a second time.
#include <QDateEdit>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

#include "common/flex_grid.h"
#include "common/unknown_saves.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "schedules/plan_setup.h"
#include "schedules/plan_store.h"
#include "schedules/register.h"
#include "shell/app_control.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

const QString kWhat = QStringLiteral("合同 HT001 的收款计划（2期）");

void addInstalment(const PlanTable& t, const QDate& date, const QString& amount) {
  db::DbError e;
  if (db::insertReturningId(t.table, {QStringLiteral("合同编号"), t.date, t.amount, QStringLiteral("余额")},
                            {QStringLiteral("HT001"), db::dialect().dateParam(date), amount, amount},
                            QStringLiteral("ID"), &e) < 0)
    qFatal("fixture instalment: %s", qPrintable(e.description));
}

// The instalments of HT001: "date amount" in date order.
QStringList stored(const PlanTable& t) {
  db::Query q(
      QStringLiteral("SELECT %1, %2 FROM %3 WHERE 合同编号 = ? ORDER BY %1, ID").arg(t.date, t.amount, t.table));
  q.bind(QStringLiteral("HT001"));
  QStringList out;
  if (!q.exec()) return {QStringLiteral("error: ") + q.error().description};
  while (q.next()) out << db::toDate(q.value(0)).toString(Qt::ISODate) + QLatin1Char(' ') + TestDb::money(q.value(1));
  return out;
}

void type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
}

// The new instalment 2024-04-01 50.00 entered in the grid, as the user enters it.
void enterTheInstalment(FrmPlanSetup* w) {
  w->Command2->click();
  w->DTPicker1->setDate(QDate(2024, 4, 1));
  type(w->Text1, QStringLiteral("50"));
  w->Command1->click();
}

}  // namespace

class PlanSetupFoundTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;

 private slots:
  void initTestCase() {
    AppControl::setEndHandler([] {});
    registerScheduleWindows();
  }
  void cleanupTestCase() { AppControl::setEndHandler({}); }
  void init() {
    QVERIFY(TestDb::fresh());
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    TestLogin::as("E001", "D01", "P01", "总部", "经理");
  }
  void cleanup() {
    TestWindows::closeAll();
    qunsetenv("PACTORA_HOME");
    home_.reset();
    TestLogin::clear();
    QFile::remove(UnknownSaves::filePath());
  }

  // The lost save added 2024-04-01 50.00 to a plan of one instalment and was stored; the program
  // ended before that was known. At the next run the window shows the stored plan; the user, not
  // seeing the instalment there yet, enters it again: the press shows the stored plan and ends, and
  // the next press stores nothing more.
  void theSameEditAfterARestartIsNotStoredTwice() {
    const PlanTable& t = receiptPlanTable();
    addInstalment(t, QDate(2024, 1, 1), QStringLiteral("100"));
    addInstalment(t, QDate(2024, 4, 1), QStringLiteral("50"));
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TestDb::run("INSERT INTO 合同保存标记 (标记, 时间) VALUES (?, ?)",
                {key, db::dialect().dateTimeParam(QDateTime::currentDateTime())});
    db::DbError lost;
    lost.kind = db::DbError::Kind::Reconnected;
    lost.outcomeUnknown = true;
    lost.unknownSave = {key, QString()};
    UnknownSaves::Pending saves(UnknownSaves::Road::PlanSave);
    saves.on(QStringLiteral("HT001"));
    const QJsonArray rows{QJsonArray{"2024/1/1", "100.00", "100.00", ""}, QJsonArray{"2024/4/1", "50.00", "50.00", ""}};
    QVERIFY(
        saves.keep(lost, kWhat, QStringLiteral("请核对收款计划。"), QJsonObject{{"table", t.table}, {"rows", rows}}));

    ScriptedPrompt p;
    p.expect(UnknownCommit::foundAtLogin(UnknownCommit::named(kWhat, QStringLiteral("HT001")), true));
    UnknownSaves::reload();
    UnknownSaves::settleAtLogin(QStringLiteral("E001"));
    VERIFY_PROMPTS(p);

    FrmPlanSetup* w =
        FrmPlanSetup::present({QStringLiteral("HT001"), QStringLiteral("物业服务"), QStringLiteral("10000.00"),
                               QStringLiteral("2009/1/1"), QStringLiteral("2009/12/31"), QStringLiteral("收款合同")});
    QVERIFY(w);
    QCOMPARE(w->planRows(), 2);
    enterTheInstalment(w);
    QCOMPARE(w->planRows(), 3);
    p.expect(db::storedEarlierMessage(UnknownCommit::named(kWhat, QStringLiteral("HT001"))));
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t), (QStringList{"2024-01-01 100.00", "2024-04-01 50.00"}));
    QCOMPARE(w->planRows(), 2);
    QVERIFY(!UnknownSaves::held(UnknownSaves::Road::PlanSave, QStringLiteral("HT001")));

    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t), (QStringList{"2024-01-01 100.00", "2024-04-01 50.00"}));
  }
};

PACTORA_TEST(PlanSetupFoundTest)
#include "plan_setup_found_test.moc"
