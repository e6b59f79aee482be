#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/schedules_openers.h"
#include "db/connection.h"
#include "schedules/plan_setup.h"
#include "schedules/plan_store.h"
#include "schedules/register.h"
#include "shell/app_control.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

// The plan editor's 余额 is the instalment's open balance: on a receipt plan, whose stored 余额
// receipts leave alone, the amount less what was received. A save keeps the stored 余额 of a row
// whose balance was not changed, and stores a changed one with what was received.
namespace {

using TestDb::run;

const QString kNo = QStringLiteral("HT001");

qint64 addInstalment(const PlanTable& t, const QDate& date, const QString& amount, const QString& balance) {
  db::DbError e;
  const qint64 id =
      db::insertReturningId(t.table, {QStringLiteral("合同编号"), t.date, t.amount, QStringLiteral("余额")},
                            {kNo, db::dialect().dateParam(date), amount, balance}, QStringLiteral("ID"), &e);
  if (id < 0) qFatal("fixture instalment: %s", qPrintable(e.description));
  return id;
}

void book(const PlanTable& t, qint64 id, const QString& amount) {
  if (t == receiptPlanTable())
    run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)", {id, amount});
  else
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, ?, 0)", {id, amount});
}

// "amount balance condition" of each stored instalment in date order.
QStringList stored(const PlanTable& t) {
  db::Query q(QStringLiteral("SELECT %1, 余额, %2 FROM %3 WHERE 合同编号 = ? ORDER BY %4")
                  .arg(t.amount, t.condition, t.table, t.date));
  q.bind(kNo);
  QStringList out;
  if (!q.exec()) return {QStringLiteral("error: ") + q.error().description};
  while (q.next())
    out << TestDb::money(q.value(0)) + " " + TestDb::money(q.value(1)) + " " +
               (q.value(2).isNull() ? QStringLiteral("null") : q.text(2));
  return out;
}

QStringList gridBalances(const FrmPlanSetup* w) {
  QStringList out;
  for (int r = 1; r < w->MSFlexGrid1->Rows(); ++r) out << w->MSFlexGrid1->TextMatrix(r, PlanCol::余额);
  return out;
}

void type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  typeText(box, text);
}

void clickRow(FlexGrid* g, int r) {
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), PlanCol::金额);
  g->scrollTo(idx);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(idx).center());
}

FrmPlanSetup* open(bool receipt) {
  return FrmPlanSetup::present({kNo, QStringLiteral("物业服务"), QStringLiteral("50000.00"), QStringLiteral("2024/1/1"),
                                QStringLiteral("2024/12/31"),
                                receipt ? QStringLiteral("收款合同") : QStringLiteral("付款合同")});
}

}  // namespace

class PlanSetupBalanceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;

  void save() {
    FrmPlanSetup* w = Forms::find<FrmPlanSetup>();
    ScriptedPrompt p;
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
  }

 private slots:
  void initTestCase() {
    AppControl::setEndHandler([] {});
    registerScheduleWindows();
  }
  void cleanupTestCase() {
    AppControl::setEndHandler({});
    Openers::PlanSetupOpen = {};
  }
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
  }

  // The second instalment has records booked on it. Shown as the open balance; a save of another
  // cell keeps the stored 余额; a new amount moves the box to the amount less what was received,
  // and 余额 is stored as the amount (a payment plan keeps its rule: the balance reset to it).
  void balanceIsWhatIsOpen_data() {
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<QStringList>("instalment");  // amount and 余额 as stored
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("balances");  // shown; a new amount typed; the balance box then
    QTest::newRow("receipt, partly received") << true << QStringList{"30000", "30000"} << QStringList{"6000", "4000"}
                                              << QStringList{"20000", "35000", "25000"};
    QTest::newRow("receipt, received in full")
        << true << QStringList{"30000", "30000"} << QStringList{"30000"} << QStringList{"0", "30000.5", "0.5"};
    QTest::newRow("receipt, 余额 stored apart from the amount")
        << true << QStringList{"30000", "25000"} << QStringList{"10000"} << QStringList{"20000", "35000", "25000"};
    QTest::newRow("receipt, nothing received")
        << true << QStringList{"30000", "30000"} << QStringList{} << QStringList{"30000", "35000", "35000"};
    QTest::newRow("payment, partly paid")
        << false << QStringList{"30000", "20000"} << QStringList{"10000"} << QStringList{"20000", "35000", "35000"};
  }
  void balanceIsWhatIsOpen() {
    QFETCH(bool, receipt);
    QFETCH(QStringList, instalment);
    QFETCH(QStringList, records);
    QFETCH(QStringList, balances);
    const QString &amount = instalment[0], &balance = instalment[1];
    const QString &shown = balances[0], &typed = balances[1], &box = balances[2];
    const PlanTable& t = receipt ? receiptPlanTable() : paymentPlanTable();
    addInstalment(t, QDate(2024, 1, 1), "5000", "5000");
    const qint64 id = addInstalment(t, QDate(2024, 2, 1), amount, balance);
    for (const QString& r : records) book(t, id, r);
    const QString kept = TestDb::money(amount) + " " + TestDb::money(balance);

    FrmPlanSetup* w = open(receipt);
    QCOMPARE(gridBalances(w), QStringList({"5000", shown}));
    QCOMPARE(w->Text2->text(), shown);

    // another cell of the instalment changed: the loaded 余额 is still the stored one
    clickRow(w->MSFlexGrid1, 2);
    QCOMPARE(w->Text2->text(), shown);
    type(w->Text3, "验收后");
    w->Command1->click();
    save();
    QCOMPARE(stored(t), QStringList({"5000.00 5000.00 null", kept + " 验收后"}));
    QCOMPARE(gridBalances(w), QStringList({"5000", shown}));

    // a new amount: the box follows it, less what was received
    clickRow(w->MSFlexGrid1, 2);
    type(w->Text1, typed);
    QCOMPARE(w->Text2->text(), box);
    w->Command1->click();
    QCOMPARE(gridBalances(w), QStringList({"5000", box}));
    save();
    QCOMPARE(stored(t),
             QStringList({"5000.00 5000.00 null", TestDb::money(typed) + " " + TestDb::money(typed) + " 验收后"}));
    // what this save wrote is what the next one expects
    save();
    w->计划加载();
    QCOMPARE(gridBalances(w), QStringList({"5000", box}));
  }

  // A receipt booked on the instalment by another desk while the plan is open leaves its stored
  // 余额 alone: the save goes through and stores the 余额 as it was.
  void receiptBookedWhileOpen() {
    const PlanTable& t = receiptPlanTable();
    const qint64 id = addInstalment(t, QDate(2024, 2, 1), "30000", "30000");
    book(t, id, "10000");
    FrmPlanSetup* w = open(true);
    QCOMPARE(gridBalances(w), QStringList({"20000"}));
    book(t, id, "5000");
    type(w->Text3, "验收后");
    w->Command1->click();
    save();
    QCOMPARE(stored(t), QStringList({"30000.00 30000.00 验收后"}));
    w->计划加载();
    QCOMPARE(gridBalances(w), QStringList({"15000"}));
  }
};

PACTORA_TEST(PlanSetupBalanceTest)
#include "plan_setup_balance_test.moc"
