/*
 * Drives the plan editor window FrmPlanSetup through its own buttons, boxes and grid, then
 * compares the message boxes, the grid and the stored instalments with what is expected.
 * Instalments are seeded straight into the plan tables, the window is opened on a contract, the
 * controls are worked as a user would, and both grid and table are read back as plain text lines.
 * Expected boxes are queued in a ScriptedPrompt before the press that raises them, because the
 * press returns only after they are answered. Other desks are played by direct SQL or by a second
 * connection. Each test starts from a new database, folder and login, and closes its windows
 * before these are taken away.
 */
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "core/money.h"
#include "common/openers.h"
#include "common/schedules_openers.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor.h"
#include "contracts/row_locks.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "common/unknown_saves.h"
#include "schedules/plan_setup.h"
#include "schedules/plan_store.h"
#include "schedules/register.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/other_client.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// The contract category decides the caption the window opens with, and the caption decides the
// table. This text leads to the receipt plan; 付款合同 and an empty category both lead to the payment
// plan.
const QString kReceipt = QStringLiteral("收款合同");
const QString kPayment = QStringLiteral("付款合同");

using TestDb::run;

// An invalid date such as QDate() is stored as null, which is how a test seeds an instalment
// without a date.
QVariant dateOrNull(const QDate& d) { return d.isValid() ? db::dialect().dateParam(d) : db::nullValue(); }

// Writes one instalment straight into the plan table, past the window's checks, and returns its
// ID. The date, amount and condition columns take their names from the PlanTable, since they
// differ between receipts and payments, while 合同编号 and 余额 are the same in both. An empty amount,
// balance or condition is stored as null.
qint64 addInstalment(const PlanTable& t, const QString& number, const QDate& date, const QString& amount,
                     const QString& balance, const QString& condition = QString()) {
  db::DbError e;
  const qint64 id = db::insertReturningId(
      t.table, {QStringLiteral("合同编号"), t.date, t.amount, QStringLiteral("余额"), t.condition},
      {number, dateOrNull(date), db::textOrNull(amount), db::textOrNull(balance), db::textOrNull(condition)},
      QStringLiteral("ID"), &e);
  // A fixture row that cannot be stored ends the whole run: comparisons made without it would fail
  // for reasons that have nothing to do with the window.
  if (id < 0) qFatal("fixture instalment: %s", qPrintable(e.description));
  return id;
}

using TestDb::scalar;

using TestDb::money;

// The stored instalments of a contract: "date amount balance condition" in date order.
QStringList stored(const PlanTable& t, const QString& number) {
  // The CASE puts instalments without a date first, whatever place the database gives nulls by
  // itself. ID settles equal dates, so two instalments of 2024-01-01 come back in the order they
  // were inserted; failedSaveStoresNothing relies on that.
  db::Query q(QStringLiteral("SELECT %1, %2, 余额, %3 FROM %4 WHERE 合同编号 = ? "
                             "ORDER BY CASE WHEN %1 IS NULL THEN 0 ELSE 1 END, %1, ID")
                  .arg(t.date, t.amount, t.condition, t.table));
  q.bind(number);
  QStringList out;
  // A failed query comes back as a single line holding the database's description, so that it
  // cannot pass for an empty plan.
  if (!q.exec()) return {QStringLiteral("error: ") + q.error().description};
  // A null date leaves its place empty and the other nulls read "null", so an instalment with
  // nothing in it gives " null null null" with a leading blank. A full one reads like "2024-01-01
  // 120.00 120.00 null".
  while (q.next())
    out << QStringList{db::toDate(q.value(0)).toString(Qt::ISODate), money(q.value(1)), money(q.value(2)),
                       q.value(3).isNull() ? QStringLiteral("null") : q.text(3)}
               .join(QLatin1Char(' '));
  return out;
}

// The grid's rows, cells joined by "|".
QStringList gridRows(const FrmPlanSetup* w) {
  // Row 0 is the header and is left out. The last cell is the hidden ID, empty for a row that is
  // not stored yet, so a new row without a condition ends in two bars:
  // "1|HT001|2009/1/31|500.00|500.00||".
  QStringList out;
  for (int r = 1; r < w->MSFlexGrid1->Rows(); ++r) {
    QStringList cells;
    for (int c = 0; c < PlanCol::Count; ++c) cells << w->MSFlexGrid1->TextMatrix(r, c);
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

// Entry 0 of the result is grid row 1, because the header is skipped.
QStringList gridColumn(const FrmPlanSetup* w, int c) {
  QStringList out;
  for (int r = 1; r < w->MSFlexGrid1->Rows(); ++r) out << w->MSFlexGrid1->TextMatrix(r, c);
  return out;
}

// Replaces the text of a box by keystrokes, so the window reacts as it does to a user, for
// instance by moving the balance along with the amount. The old text is selected first; for an
// empty text a Backspace removes it, since typing nothing would leave it there.
void type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  if (text.isEmpty())
    QTest::keyClick(box, Qt::Key_Backspace);
  else
    typeText(box, text);
}

// Clicks 6 pixels from the left edge at half height, where a radio button has its indicator. The
// middle of a wide button may lie beyond its label, and Qt ignores a click there.
void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Here r counts the header, as the grid's own Row() does, while the model leaves the fixed rows
// out. With one fixed row, r = 2 is model row 1, the second instalment.
void clickRow(FlexGrid* g, int r) {
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), PlanCol::金额);
  // A row scrolled out of view has its rectangle outside the viewport, and the click would miss
  // it, so it is brought into view first.
  g->scrollTo(idx);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(idx).center());
}

// The blanks around the contract name are there on purpose: the heading is expected without them.
// The total of 10000.00 and the year 2009 are what the generator tests calculate from unless they
// enter their own, so changing them changes the expected rows.
Openers::PlanSetupRequest request(const QString& category, const QString& number = QStringLiteral("HT001"),
                                  const QString& amount = QStringLiteral("10000.00")) {
  return {number,  QStringLiteral(" 物业服务 "), amount, QStringLiteral("2009/1/1"), QStringLiteral("2009/12/31"),
          category};
}

// Settings of the panel: "Name=text" fills a box or sets a date picker (ISO date), "Name" clicks
// an option, "List1:i" chooses a node.
void apply(FrmPlanSetup* w, const QStringList& actions) {
  // The actions run in the order listed, and the order matters: choosing a mode enables the
  // controls that later entries use. The kind of control is found by its object name.
  for (const QString& a : actions) {
    if (a.startsWith(QLatin1String("List1:"))) {
      // The number after "List1:" is the node's place in the list, from 0. Selecting one node
      // keeps those chosen before it, so "List1:0" and "List1:2" together choose two.
      w->List1->item(a.mid(6).toInt())->setSelected(true);
      continue;
    }
    // The first equals sign splits name and value. "Text4=" therefore has an empty value and
    // clears the box, and an entry without a sign is a name alone.
    const qsizetype eq = a.indexOf(u'=');
    const QString name = eq < 0 ? a : a.left(eq);
    if (auto* b = w->findChild<QLineEdit*>(name)) {
      type(b, a.mid(eq + 1));
    } else if (auto* p = w->findChild<QDateEdit*>(name)) {
      p->setDate(QDate::fromString(a.mid(eq + 1), Qt::ISODate));
    } else if (auto* o = w->findChild<QRadioButton*>(name)) {
      // A disabled option swallows the click, and the rest of the test would then run in the wrong
      // mode; the check names the option instead.
      QVERIFY2(o->isEnabled(), qPrintable(name));
      click(o);
    } else if (auto* c = w->findChild<QComboBox*>(name)) {
      // The value is the entry's index and not its text: "Combo1=2" picks the third unit.
      c->setCurrentIndex(a.mid(eq + 1).toInt());
    } else if (auto* k = w->findChild<QCheckBox*>(name)) {
      k->setChecked(a.mid(eq + 1) == QLatin1String("1"));
    } else {
      // A name that fits no control is an error in the test's own table, and the failure names it.
      QFAIL(qPrintable(QStringLiteral("no control ") + name));
    }
  }
}

// Names the enabled parts of the generator panel, always in the order of the list below, so
// expected strings must keep that order. isEnabled() is also false for a control inside a disabled
// parent, and it does not depend on the panel being visible.
QString enabledControls(FrmPlanSetup* w) {
  QStringList on;
  for (QWidget* c :
       std::initializer_list<QWidget*>{w->Label6[0], w->Text4, w->Text10, w->frame4, w->Frame2, w->Check1, w->Frame5})
    if (c->isEnabled()) on << c->objectName();
  return on.join(QLatin1Char(' '));
}

}  // namespace

// Each slot stands alone, and a slot ending in _data supplies the rows for the slot of the same
// name, with init and cleanup run around every row. home_ holds the program folder of the running
// test and is deleted when it is reset.
class PlanSetupTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;

  // The window is modal, yet present() returns while it is still open, so the test can go on
  // pressing its buttons.
  FrmPlanSetup* open(const Openers::PlanSetupRequest& r) {
    FrmPlanSetup* w = FrmPlanSetup::present(r);
    return w;
  }

  // Closes the plan window if there is one and then destroys it. Qt puts a deferred deletion off
  // until the event loop runs, which a test slot does not do by itself; without the flush the next
  // opening could still find the old window.
  void closePlan() {
    if (FrmPlanSetup* w = Forms::find<FrmPlanSetup>()) w->Command4->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private slots:
  // An empty end handler keeps a request to end the program from reaching the test process. The
  // record editor is registered as well because roundTripFromTheRecordEditor opens the plan from
  // there.
  void initTestCase() {
    AppControl::setEndHandler([] {});
    registerRecordEditorWindow();
    registerScheduleWindows();
  }
  // The end handler and the openers belong to the whole process, so they are put back to empty for
  // whatever runs after this class.
  void cleanupTestCase() {
    AppControl::setEndHandler({});
    Openers::ContractRecordOpen = {};
    Openers::PlanSetupOpen = {};
  }

  // Runs before each test and each data row. If the database cannot be made, Qt Test leaves out
  // the test body instead of running it on old data.
  void init() {
    QVERIFY(TestDb::fresh());
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    TestLogin::as("E001", "D01", "P01", "总部", "经理");
  }

  // The windows go first, while the database, folder and login they may use on closing still
  // exist. The variable is unset before the folder is deleted, so it does not name a folder that
  // is gone.
  void cleanup() {
    TestWindows::closeAll();
    qunsetenv("PACTORA_HOME");
    home_.reset();
    TestLogin::clear();
  }

  // ------------------------------------------------------------------------------------------

  void captionChoosesThePlan_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");  // set after opening; empty keeps the opener's
    QTest::addColumn<bool>("receipt");
    QTest::newRow("receipt contract") << kReceipt << QString() << true;
    QTest::newRow("payment contract") << kPayment << QString() << false;
    QTest::newRow("no category") << QString() << QString() << false;
    // The caption is compared exactly: one blank at the end is enough to make this a payment plan,
    // although the request's category is 收款合同.
    QTest::newRow("caption with a trailing blank") << kReceipt << QStringLiteral("合同收款计划设置 ") << false;
    QTest::newRow("design caption") << kReceipt << QStringLiteral("收付款计划") << false;
  }
  // Follows the choice of plan from the caption to the labels, the grid header and finally the
  // table a save writes to. Rows without a caption use the normal opener; the others put their own
  // caption on the window.
  void captionChoosesThePlan() {
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(bool, receipt);
    ScriptedPrompt p;
    FrmPlanSetup* w = nullptr;
    if (caption.isEmpty()) {
      w = open(request(category));
      QCOMPARE(w->windowTitle(),
               category == kReceipt ? QStringLiteral("合同收款计划设置") : QStringLiteral("合同付款计划设置"));
      QVERIFY(w->isModal());
    } else {
      // another opener's caption
      w = Forms::get<FrmPlanSetup>();
      // The caption is set after the request is applied, so it is the one in place when the window
      // is shown and activated. Set earlier, it could be replaced by the caption that belongs to
      // the category.
      w->applyRequest(request(category));
      w->setWindowTitle(caption);
      w->show();
      w->activated();
    }
    QCOMPARE(w->Label1->text(), QStringLiteral("HT001 物业服务"));
    QCOMPARE(w->contractNo(), QStringLiteral("HT001"));
    const QString kind = receipt ? QStringLiteral("收款") : QStringLiteral("付款");
    QCOMPARE(w->Frame1->title(), kind + QStringLiteral("信息"));
    QCOMPARE(QStringList({w->Label2->text(), w->Label3->text(), w->Label4->text(), w->Label5->text()}),
             QStringList({kind + "日期", kind + "金额", "余额", kind + "条件"}));
    QStringList header;
    for (int c = 0; c < w->MSFlexGrid1->Cols(); ++c) header << w->MSFlexGrid1->TextMatrix(0, c);
    QCOMPARE(header, QStringList({"序", "合同编号", kind + "日期", kind + "金额", "余额", kind + "条件", ""}));
    QCOMPARE(w->MSFlexGrid1->ColAlignment(0), int(FlexAlign::CenterCenter));
    QCOMPARE(w->MSFlexGrid1->ColAlignment(3), int(FlexAlign::RightCenter));
    QCOMPARE(w->MSFlexGrid1->ColAlignment(5), int(FlexAlign::LeftCenter));
    // The ID column has no width: it carries each row's stored ID out of the user's sight, and an
    // empty cell marks a row that is not stored yet.
    QCOMPARE(w->MSFlexGrid1->ColWidth(PlanCol::ID), 0);

    // an empty plan opens in add mode with today's date
    QVERIFY(w->addMode());
    QCOMPARE(w->Command2->text(), QStringLiteral("取消新增"));
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    QCOMPARE(w->Combo1->currentText(), QStringLiteral("元"));
    type(w->Text1, "500");
    // The balance box follows the amount as it is typed, so a new instalment starts out fully
    // open.
    QCOMPARE(w->Text2->text(), QStringLiteral("500"));
    type(w->Text3, "签约后十日内");
    w->Command1->click();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The grid keeps the amount as typed, 500, while the table below reads 500.00.
    QCOMPARE(gridRows(w),
             QStringList({"1|HT001|" + PlanGen::shortDate(QDate::currentDate()) + "|500|500|签约后十日内|"}));
    QVERIFY(w->addMode());  // stays on, the editor keeps its values
    QCOMPARE(w->Text1->text(), QStringLiteral("500"));

    // saving twice inserts once
    p.expect("计划保存完成");
    w->Command8->click();
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().icon, Prompt::Icon::None);
    QCOMPARE(p.boxes().back().title, Prompt::appTitle());
    const PlanTable& mine = receipt ? receiptPlanTable() : paymentPlanTable();
    const PlanTable& other = receipt ? paymentPlanTable() : receiptPlanTable();
    QCOMPARE(stored(mine, "HT001"), QStringList({today + " 500.00 500.00 签约后十日内"}));
    // The other table is checked too, so a row written to both plans would be noticed.
    QCOMPARE(stored(other, "HT001"), QStringList());
    // The save filled in the new row's ID. With it the row counts as stored, which is why the
    // second press added nothing.
    QVERIFY(!w->MSFlexGrid1->TextMatrix(1, PlanCol::ID).isEmpty());
  }

  // The instalments are inserted out of date order and one has no date, so the order seen in the
  // grid must come from the loading: no date first, then by date. The row of HT-OTHER must not
  // appear.
  void openedPlanShowsItsLastInstalment() {
    const PlanTable& t = paymentPlanTable();
    const QString number = QStringLiteral("HT-2024-00000000000000000001");
    const qint64 late = addInstalment(t, number, QDate(2024, 3, 1), "0.5", "0.5", "验收后");
    const qint64 early = addInstalment(t, number, QDate(2024, 1, 1), "100", "60.5");
    const qint64 blank = addInstalment(t, number, QDate(), "", "");
    addInstalment(t, "HT-OTHER", QDate(2024, 2, 1), "7", "7");
    FrmPlanSetup* w = open(request(kPayment, number));
    const int numberWidth = w->MSFlexGrid1->ColWidth(PlanCol::合同编号);
    QCOMPARE(gridRows(w), QStringList({"1|" + number + "|||||" + QString::number(blank),
                                       "2|" + number + "|2024/1/1|100|60.5||" + QString::number(early),
                                       "3|" + number + "|2024/3/1|0.5|0.5|验收后|" + QString::number(late)}));
    // the long number widened its column
    const QFontMetrics fm(w->font());
    // The width must be at least 15 times the number's width in the window's font, plus 90: a text
    // 200 pixels wide needs 3090 or more. It was read right after opening, before anything else
    // could change it.
    QVERIFY(numberWidth >= fm.horizontalAdvance(number) * 15 + 90);
    QVERIFY(!w->addMode());
    // On opening, the amount 0.5 appears as .50 in its box while the balance box shows 0.5 as the
    // grid does. The next press copies both texts into the grid as they stand.
    QCOMPARE(w->Text1->text(), QStringLiteral(".50"));
    QCOMPARE(w->Text2->text(), QStringLiteral("0.5"));
    QCOMPARE(w->Text3->text(), QStringLiteral("验收后"));
    // Opening fills in the last instalment's amount, balance and condition but leaves the date at
    // today. Clicking a row loads its date as well, as the second instalment shows further down.
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    QCOMPARE(w->MSFlexGrid1->Row(), 3);

    // "计划确定" now writes today's date into the last instalment
    w->Command1->click();
    QCOMPARE(gridRows(w).last(), "3|" + number + "|" + PlanGen::shortDate(QDate::currentDate()) + "|.50|0.5|验收后|" +
                                     QString::number(late));

    // a new amount for an existing instalment resets its balance: a partly paid one is open again
    clickRow(w->MSFlexGrid1, 2);
    QCOMPARE(w->DTPicker1->date(), QDate(2024, 1, 1));
    QCOMPARE(w->Text1->text(), QStringLiteral("100"));
    QCOMPARE(w->Text2->text(), QStringLiteral("60.5"));
    type(w->Text1, "120");
    QCOMPARE(w->Text2->text(), QStringLiteral("120"));
    w->Command1->click();
    ScriptedPrompt p;
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    // The instalment without values stays null and does not turn into zeros. The second one had
    // 60.5 open of 100; with the new amount both figures are 120. The grid's .50 is stored as
    // 0.50.
    QCOMPARE(stored(t, number), QStringList({" null null null", "2024-01-01 120.00 120.00 null",
                                             QDate::currentDate().toString(Qt::ISODate) + " 0.50 0.50 验收后"}));
    // Saving one contract leaves the other contract's instalment in place.
    QCOMPARE(stored(t, "HT-OTHER").size(), 1);
  }

  // Follows Command2 through both directions, and the two other ways add mode matters: it stays on
  // after a row is added and ends when a row is clicked.
  void addModeToggles() {
    addInstalment(receiptPlanTable(), "HT001", QDate(2024, 1, 1), "100", "100", "首期");
    addInstalment(receiptPlanTable(), "HT001", QDate(2024, 2, 1), "200", "200");
    FrmPlanSetup* w = open(request(kReceipt));
    QVERIFY(!w->addMode());
    w->Command2->click();
    QVERIFY(w->addMode());
    // Entering add mode empties the amount and sets the date to today, so nothing of the row shown
    // before slips into the new one.
    QCOMPARE(w->Text1->text(), QString());
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    w->DTPicker1->setDate(QDate(2024, 3, 1));
    type(w->Text1, "300");
    w->Command1->click();
    w->DTPicker1->setDate(QDate(2024, 4, 1));
    // Only the date was changed since the last press. The editor still holds 300, so this adds a
    // fourth row with the same amount.
    w->Command1->click();
    QCOMPARE(gridColumn(w, PlanCol::序), QStringList({"1", "2", "3", "4"}));
    // the editor writes the short date, as the stored rows show
    QCOMPARE(gridColumn(w, PlanCol::日期).mid(2), QStringList({"2024/3/1", "2024/4/1"}));
    QCOMPARE(gridColumn(w, PlanCol::ID).mid(2), QStringList({"", ""}));
    // cancelling puts the current row back into the editor
    clickRow(w->MSFlexGrid1, 1);
    // Clicking a row has already ended add mode, so the first press below turns it on and the
    // second cancels it.
    QVERIFY(!w->addMode());
    w->Command2->click();
    w->Command2->click();
    QVERIFY(!w->addMode());
    QCOMPARE(w->DTPicker1->date(), QDate(2024, 1, 1));
    QCOMPARE(w->Text1->text(), QStringLiteral("100"));
    QCOMPARE(w->Text3->text(), QStringLiteral("首期"));
  }

  void amountChecks_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("message");
    // Two blanks count as an empty amount and not as a bad number.
    QTest::newRow("empty amount") << "  "
                                  << ""
                                  << "请输入收款金额！";
    QTest::newRow("amount not a number") << "12元"
                                         << ""
                                         << "收款金额必须是数字，请重新输入";
    // A comma is refused, not dropped, so 1,200.00 cannot be taken for 1200 or for 1.
    QTest::newRow("amount with a thousands separator") << "1,200.00"
                                                       << ""
                                                       << "收款金额必须是数字，请重新输入";
    // This is 0.01 above the limit of 9999999999999.99, the smallest step in fen that must be
    // refused.
    QTest::newRow("amount too large") << "10000000000000"
                                      << ""
                                      << "收款金额的绝对值不能超过9999999999999.99，请重新输入";
    QTest::newRow("balance not a number") << "12"
                                          << "x"
                                          << "余额必须是数字，请重新输入";
    // stored as typed or refused, never rounded
    QTest::newRow("amount with a third decimal") << "100.005"
                                                 << ""
                                                 << "收款金额最多只能有两位小数，请核对";
    QTest::newRow("balance with a third decimal") << "12"
                                                  << "11.999"
                                                  << "余额最多只能有两位小数，请核对";
  }
  void amountChecks() {
    QFETCH(QString, amount);
    QFETCH(QString, balance);
    QFETCH(QString, message);
    FrmPlanSetup* w = open(request(kReceipt));
    type(w->Text1, amount);
    // The balance is typed after the amount, because typing the amount overwrites it. An empty
    // balance in the table means the box is left with the value that followed the amount.
    if (!balance.isEmpty()) type(w->Text2, balance);
    ScriptedPrompt p;
    p.expect(message);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().front().icon, Prompt::Icon::Information);
    QCOMPARE(p.boxes().front().title, executableTitle());
    // A refused entry adds no row; the plan began empty and stays so.
    QCOMPARE(w->planRows(), 0);
  }

  // A plan save whose answer was lost, still kept when the window goes: the close says that it is
  // kept and will be looked up, and goes on.
  void closingWithAKeptSaveSaysSo() {
    // The lost answer is put together by hand, so the test needs no server and no broken
    // connection: the error says the connection came back but the outcome of the save with this
    // key is unknown.
    db::DbError lost;
    lost.kind = db::DbError::Kind::Reconnected;
    lost.outcomeUnknown = true;
    lost.unknownSave = {QStringLiteral("k-closing"), QString()};
    UnknownSaves::Pending saves(UnknownSaves::Road::PlanSave);
    // A kept save is filed under its road and the contract number. The window opened below is for
    // the same HT001, and that is how it comes to speak of this save.
    saves.on(QStringLiteral("HT001"));
    QVERIFY(saves.keep(lost, QStringLiteral("合同 HT001 的收款计划（1期）"), QStringLiteral("请核对收款计划。")));
    FrmPlanSetup* w = open(request(kReceipt));
    ScriptedPrompt p;
    p.expect(db::unknownOnCloseMessage(QStringLiteral("合同 HT001 的收款计划（1期）"), QStringLiteral("请核对收款计划。")));
    w->Command4->click();
    VERIFY_PROMPTS(p);
    // The closed window may be gone already or just hidden and waiting to be destroyed; both count
    // as closed.
    QVERIFY(!Forms::find<FrmPlanSetup>() || !w->isVisible());
    // Closing tells the user about the save but does not drop it: it is still held for a later
    // lookup.
    QVERIFY(UnknownSaves::held(UnknownSaves::Road::PlanSave, QStringLiteral("HT001")));
  }

  // Takes a plan of two stored rows and one unsaved row down to nothing, so that each kind of
  // deletion is met once: refused, stored, unsaved and the last row left.
  void deleteInstalments() {
    const PlanTable& t = receiptPlanTable();
    const qint64 a = addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    addInstalment(t, "HT001", QDate(2024, 2, 1), "200", "200");
    FrmPlanSetup* w = open(request(kReceipt));
    w->Command2->click();
    w->DTPicker1->setDate(QDate(2024, 3, 1));
    type(w->Text1, "300");
    w->Command1->click();

    ScriptedPrompt p;
    clickRow(w->MSFlexGrid1, 2);
    // Answering No changes neither the grid nor the table, so the same row can be deleted again
    // below.
    p.expect("确定要删除2024/2/1的收/付款计划吗？", Prompt::Answer::No);
    w->Command3->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().icon, Prompt::Icon::Exclamation);
    QCOMPARE(p.boxes().back().buttons, Prompt::Buttons::YesNo);
    QCOMPARE(p.boxes().back().title, executableTitle());
    QCOMPARE(w->planRows(), 3);
    QCOMPARE(stored(t, "HT001").size(), 2);

    p.expect("确定要删除2024/2/1的收/付款计划吗？", Prompt::Answer::Yes);
    w->Command3->click();
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 100.00 100.00 null"}));
    // The rows are numbered anew: the unsaved instalment of 2024/3/1 moves from 3 to 2, becomes
    // the current row and is the next to be deleted.
    QCOMPARE(gridColumn(w, PlanCol::序), QStringList({"1", "2"}));
    QCOMPARE(gridColumn(w, PlanCol::日期), QStringList({"2024/1/1", "2024/3/1"}));
    // the row now current is in the editor
    QCOMPARE(w->MSFlexGrid1->Row(), 2);
    QCOMPARE(w->Text1->text(), QStringLiteral("300"));

    // an unsaved row goes from the grid only
    p.expect("确定要删除2024/3/1的收/付款计划吗？", Prompt::Answer::Yes);
    w->Command3->click();
    QCOMPARE(gridRows(w), QStringList({"1|HT001|2024/1/1|100|100||" + QString::number(a)}));
    QCOMPARE(stored(t, "HT001").size(), 1);

    // the only row: the grid empties and add mode toggles
    QVERIFY(!w->addMode());
    p.expect("确定要删除2024/1/1的收/付款计划吗？", Prompt::Answer::Yes);
    w->Command3->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->planRows(), 0);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(0, 1), QStringLiteral("合同编号"));
    // With the last row gone there is nothing to edit, so the window switches to add mode by
    // itself.
    QVERIFY(w->addMode());
    QCOMPARE(stored(t, "HT001"), QStringList());
    // nothing left: the buttons do nothing
    w->Command3->click();
    w->Command9->click();
    w->Command8->click();
    // Four questions were asked above, one No and three Yes. The count is still four after the
    // three presses on the empty plan, so none of them raised a box.
    QCOMPARE(int(p.boxes().size()), 4);
  }

  // Generating empties the grid; clearing deletes what is stored, shown or not.
  void clearDeletesEveryStoredInstalment() {
    const PlanTable& t = paymentPlanTable();
    addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    addInstalment(t, "HT001", QDate(2024, 2, 1), "100", "40");
    // An instalment of another contract, there to show that clearing stops at the open contract.
    addInstalment(t, "HT002", QDate(2024, 2, 1), "9", "9");
    FrmPlanSetup* w = open(request(kPayment));
    ScriptedPrompt p;
    p.expect("本合同是否是长期合同", Prompt::Answer::Yes);
    w->Command5->click();
    apply(w, {"Text5=50", "Text6=2", "DTPicker4=2025-01-01"});
    w->Command6->click();
    QCOMPARE(gridColumn(w, PlanCol::日期), QStringList({"2025/1/1", "2025/2/1"}));

    p.expect("确定要删除吗？", Prompt::Answer::No);
    w->Command9->click();
    QCOMPARE(stored(t, "HT001").size(), 2);
    QCOMPARE(w->planRows(), 2);
    // Add mode with a half-typed amount is set up before the clear, so the checks below can show
    // that it ends add mode and empties the editor as well.
    w->Command2->click();
    QVERIFY(w->addMode());
    type(w->Text1, "77");
    p.expect("确定要删除吗？", Prompt::Answer::Yes);
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().icon, Prompt::Icon::Exclamation);
    QCOMPARE(p.boxes().back().title, executableTitle());
    QCOMPARE(stored(t, "HT001"), QStringList());
    QCOMPARE(stored(t, "HT002").size(), 1);
    QCOMPARE(w->planRows(), 0);
    QVERIFY(!w->addMode());
    QCOMPARE(w->Text1->text(), QString());
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
  }

  void generatedRowsAreSavedBesideStoredOnes() {
    const PlanTable& t = paymentPlanTable();
    addInstalment(t, "HT001", QDate(2008, 12, 1), "100", "0");
    FrmPlanSetup* w = open(request(kPayment));
    ScriptedPrompt p;
    // A contract with a stored plan is first asked whether it is long-term. No brings the warning
    // about the existing plan and leaves the generator panel closed.
    p.expect("本合同是否是长期合同", Prompt::Answer::No)
        .expect(
            "你已经设置了至少一条计划，如采用自动生成计划的功能可能会出现数据冲突。\n你可以先清除计划再生成新的计划");
    w->Command5->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().front().buttons, Prompt::Buttons::YesNo);
    QCOMPARE(p.boxes().front().title, Prompt::appTitle());
    QVERIFY(w->Picture1->isHidden());

    p.expect("本合同是否是长期合同", Prompt::Answer::Yes);
    w->Command5->click();
    QVERIFY(w->Picture1->isVisible());
    // After Yes the three modes that divide a contract total are disabled and the long-term mode
    // is already chosen.
    QCOMPARE(QList<bool>({w->Option4[0]->isEnabled(), w->Option4[1]->isEnabled(), w->Option4[2]->isEnabled(),
                          w->Option4[3]->isEnabled(), w->Option4[3]->isChecked()}),
             QList<bool>({false, false, false, true, true}));
    QCOMPARE(enabledControls(w), QStringLiteral("Frame5"));
    apply(w, {"Text5=500", "Text6=3", "DTPicker4=2009-01-31"});
    w->Command6->click();
    QVERIFY(w->Picture1->isHidden());
    // Each date is one month after the one before it, not after the first: 31 January becomes 28
    // February, and from there 28 March and not 31 March.
    QCOMPARE(gridRows(w), QStringList({"1|HT001|2009/1/31|500.00|500.00||", "2|HT001|2009/2/28|500.00|500.00||",
                                       "3|HT001|2009/3/28|500.00|500.00||"}));
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    // The instalment stored earlier was not in the grid when the plan was saved, yet it stays,
    // with its balance of 0.00: a save does not delete stored rows that the grid does not show.
    QCOMPARE(stored(t, "HT001"), QStringList({"2008-12-01 100.00 0.00 null", "2009-01-31 500.00 500.00 null",
                                              "2009-02-28 500.00 500.00 null", "2009-03-28 500.00 500.00 null"}));
    for (const QString& id : gridColumn(w, PlanCol::ID)) QVERIFY(!id.isEmpty());
  }

  // At the size the dialog opens with, the editor and the generator panel show every button and
  // box whole: 生成计划 and 取消 at the panel's foot included.
  void everyControlInsideAtTheDefaultSize() {
    FrmPlanSetup* w = open(request(kPayment, "HT001", "12345.60"));
    // Sizes and positions count only once the window is on the screen, so the controls are not
    // measured before that.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QStringList cut = TestWindows::cutControls(w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    w->Command5->click();
    QVERIFY(w->Picture1->isVisible());
    QVERIFY(w->Command6->isVisible() && w->Command7->isVisible());
    cut = TestWindows::cutControls(w);
    // The names of the cut controls are joined into the failure text, so a failure tells which
    // ones to look at.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    // the panel keeps inside the dialog when the user makes it as small as it goes
    w->resize(w->minimumSize());
    // Lets the window lay itself out at the new size; measured straight after the resize, the
    // controls could still be in their old places.
    QCoreApplication::processEvents();
    cut = TestWindows::cutControls(w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
  }

  // The mode is the index into Option4. The names in the second column must stand in the order in
  // which enabledControls lists them.
  void panelEnablingFollowsTheMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("equal") << 0 << "Label6_0 Text4 Text10 Check1";
    QTest::newRow("proportions") << 1 << "frame4";
    QTest::newRow("periods") << 2 << "Frame2";
    QTest::newRow("long-term") << 3 << "Frame5";
  }
  // HT001 has no stored plan here, so opening the panel asks no question and offers all four
  // modes, with the proportions chosen.
  void panelEnablingFollowsTheMode() {
    QFETCH(int, mode);
    QFETCH(QString, enabled);
    FrmPlanSetup* w = open(request(kPayment, "HT001", "12345.60"));
    QVERIFY(w->Picture1->isHidden());
    QCOMPARE(enabledControls(w), QStringLiteral("frame4"));  // as designed
    w->Command5->click();
    QVERIFY(w->Picture1->isVisible());
    QCOMPARE(w->Text8->text(), QStringLiteral("12345.60"));
    for (QRadioButton* o : w->Option4) QVERIFY(o->isEnabled());
    QVERIFY(w->Option4[1]->isChecked());
    click(w->Option4[size_t(mode)]);
    QCOMPARE(enabledControls(w), enabled);
    // This label stays disabled whichever of the four modes is chosen.
    QVERIFY(!w->Label6[4]->isEnabled());
    w->Command7->click();
    QVERIFY(w->Picture1->isHidden());
    // Command5 opens the panel when it is hidden and closes it when it is open, whereas Command7
    // above closes it. After that cancel one press is enough to bring it back.
    w->Command5->click();
    QVERIFY(w->Picture1->isVisible());
    w->Command5->click();
    QVERIFY(w->Picture1->isHidden());
  }

  // A contract amount that is not a number, here 待定, counts as a total of 0. There is nothing to
  // divide then, so the long-term mode, which takes its own amount per instalment, is the one
  // left.
  void panelWithoutAmountOffersOnlyLongTerm() {
    FrmPlanSetup* w = open(request(kPayment, "HT001", "待定"));
    w->Command5->click();
    QCOMPARE(w->Text8->text(), QStringLiteral("0"));
    QCOMPARE(QList<bool>({w->Option4[0]->isEnabled(), w->Option4[1]->isEnabled(), w->Option4[2]->isEnabled(),
                          w->Option4[3]->isChecked()}),
             QList<bool>({false, false, false, true}));
    QCOMPARE(enabledControls(w), QStringLiteral("Frame5"));
  }

  void generatorsFillTheGrid_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("rows");  // "date amount" per row
    // 100 in three parts of whole 元 is 33 each with 1 left over, and the first instalment takes
    // it: 34 + 33 + 33. The three dates run evenly from the start date to the end date, here 1, 2
    // and 3 January.
    QTest::newRow("equal, remainder first")
        << QStringList{"Option4_0", "Text4=3", "Text10=0", "DTPicker2=2009-01-01", "DTPicker3=2009-01-03", "Text8=100"}
        << QStringList{"2009/1/1 34.00", "2009/1/2 33.00", "2009/1/3 33.00"};
    // In fen the part is 33.33; three of them make 99.99, and the last takes the remaining 0.01 to
    // reach 33.34. Text10 is left as the panel opens, and the dates fall on the 25th of each month
    // from the start on.
    QTest::newRow("equal in fen, remainder last, monthly on the 25th")
        << QStringList{"Option4_0", "Text4=3", "Combo1=2", "Check1=1", "DTPicker2=2009-01-15", "DTPicker3=2009-04-30",
                       "Text8=100"}
        << QStringList{"2009/1/25 33.33", "2009/2/25 33.33", "2009/3/25 33.34"};
    // The shares are percentages of the request's 10000.00, each with its own date in brackets, so
    // 30, 40 and 30 give 3000, 4000 and 3000.
    QTest::newRow("proportions") << QStringList{"Option4_1", "Text7=30[20090108]/40[20090408]/30[20091218]"}
                                 << QStringList{"2009/1/8 3000.00", "2009/4/8 4000.00", "2009/12/18 3000.00"};
    // Each date is three months after the one before: 31 January is cut to 30 April, and the day
    // stays 30 from then on. The next would be 30 January 2010, after the end date, so there are
    // four instalments of 1000 / 4 = 250.
    QTest::newRow("quarterly periods") << QStringList{"Option4_2", "Option1_1", "DTPicker2=2009-01-31",
                                                      "DTPicker3=2009-12-31", "Text8=1000"}
                                       << QStringList{"2009/1/31 250.00", "2009/4/30 250.00", "2009/7/30 250.00",
                                                      "2009/10/30 250.00"};
    // The amount is meant per instalment and is not divided, so both rows show 12.50. 29 February
    // 2008 plus a year is cut to 28 February 2009.
    QTest::newRow("yearly long-term") << QStringList{"Option4_3", "Option1_5", "Text5=12.5", "Text6=2",
                                                     "DTPicker4=2008-02-29"}
                                      << QStringList{"2008/2/29 12.50", "2009/2/28 12.50"};
  }
  void generatorsFillTheGrid() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, rows);
    // Nothing is scripted, because a valid setting must fill the grid without a single message
    // box.
    ScriptedPrompt p;
    FrmPlanSetup* w = open(request(kReceipt));
    w->Command5->click();
    apply(w, actions);
    w->Command6->click();
    VERIFY_PROMPTS(p);
    QVERIFY(w->Picture1->isHidden());
    QStringList got;
    for (const QString& row : gridRows(w)) {
      const QStringList c = row.split(u'|');
      QCOMPARE(c[PlanCol::合同编号], QStringLiteral("HT001"));
      // A generated instalment is fully open, so its balance is its amount. The empty ID checked
      // below marks it as not stored yet.
      QCOMPARE(c[PlanCol::余额], c[PlanCol::金额]);
      QCOMPARE(c[PlanCol::条件], QString());
      QCOMPARE(c[PlanCol::ID], QString());
      got << c[PlanCol::日期] + QLatin1Char(' ') + c[PlanCol::金额];
    }
    QCOMPARE(got, rows);
    QCOMPARE(gridColumn(w, PlanCol::序).last(), QString::number(rows.size()));
  }

  // The dates come from the request, 2009/1/1 to 2009/12/31, which gives twelve periods. 1000 / 12
  // is cut to 83.33; eleven of these make 916.63, so the last instalment takes the remaining 83.37
  // and the sum is exactly 1000.
  void monthlyPeriodsOverAYear() {
    FrmPlanSetup* w = open(request(kReceipt, "HT001", "1000"));
    w->Command5->click();
    apply(w, {"Option4_2", "Option1_0"});
    w->Command6->click();
    const QStringList amounts = gridColumn(w, PlanCol::金额);
    QCOMPARE(amounts.size(), 12);
    QCOMPARE(amounts.count(QStringLiteral("83.33")), 11);
    QCOMPARE(amounts.last(), QStringLiteral("83.37"));
    QCOMPARE(gridColumn(w, PlanCol::日期).first(), QStringLiteral("2009/1/1"));
    QCOMPARE(gridColumn(w, PlanCol::日期).last(), QStringLiteral("2009/12/1"));
  }

  void controlNodes() {
    auto node = [](const QString& number, const QString& stage, const QString& date) {
      run("INSERT INTO 合同履行计划表 (合同编号, 阶段, 时间节点) VALUES (?, ?, ?)", {number, stage, date});
    };
    node("HT001", "竣工验收", "2009-06-30");
    node("HT001", "签约", "2009-01-15");
    node("HT001", "质保期满", "2009-12-31");
    // A node of another contract, which must not turn up in the list.
    node("HT002", "别的合同", "2009-05-01");
    FrmPlanSetup* w = open(request(kPayment));
    QStringList items;
    for (int i = 0; i < w->List1->count(); ++i) items << w->List1->item(i)->text();
    QCOMPARE(items, QStringList({"竣工验收", "签约", "质保期满"}));  // in the order entered
    // The dates are kept in a list parallel to List1, so the place of an item leads to its date.
    // Sorting one without the other would give the instalments wrong dates.
    QCOMPARE(w->节点日期, std::vector<QDate>({QDate(2009, 6, 30), QDate(2009, 1, 15), QDate(2009, 12, 31)}));
    // Frame2 itself is disabled until the periods mode is chosen, so isEnabled() would be false
    // for any contract. isEnabledTo asks about the option alone, leaving Frame2 out of it.
    QVERIFY(w->Option1[3]->isEnabledTo(w->Frame2));
    w->Command5->click();
    click(w->Option4[2]);
    QVERIFY(!w->List1->isEnabled());
    click(w->Option1[3]);
    // The node list and its ratio box can be used only while the node option is chosen; going back
    // to a period option disables the list again, as the next click shows.
    QVERIFY(w->List1->isEnabled());
    QVERIFY(w->Text9->isEnabled());
    click(w->Option1[0]);
    QVERIFY(!w->List1->isEnabled());
    click(w->Option1[3]);
    apply(w, {"List1:0", "List1:2", "Text9=30/70"});
    w->Command6->click();
    // Items 0 and 2 were chosen, so the dates are those of 竣工验收 and 质保期满, and 30/70 of 10000.00
    // gives 3000 and 7000. The node 签约 between them is skipped.
    QCOMPARE(gridRows(w), QStringList({"1|HT001|2009/6/30|3000.00|3000.00||", "2|HT001|2009/12/31|7000.00|7000.00||"}));
    // The first window is destroyed before the next contract is opened, so the empty list below
    // belongs to a new window and not to a refilled one.
    closePlan();

    // a contract without nodes offers only the periods
    w = open(request(kPayment, "HT003"));
    QCOMPARE(w->List1->count(), 0);
    QVERIFY(!w->Option1[3]->isEnabledTo(w->Frame2));
    QVERIFY(!w->List1->isEnabledTo(w->Frame2));
    QVERIFY(w->Option1[0]->isEnabledTo(w->Frame2));
  }

  // The long-term cases need a stored instalment: it makes the window ask the question whose Yes
  // chooses that mode. The last column tells two styles of box apart, by icon and title.
  void dispatcherRefusals_data() {
    QTest::addColumn<bool>("storedRow");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("checkStyle");  // information icon, the executable's name
    const QString badDates = QStringLiteral("起始日期或终止日期非法，请输入正确的日期值");
    QTest::newRow("equal: empty count") << false << QStringList{"Option4_0", "Text4="} << "请输入整数！" << true;
    QTest::newRow("equal: zero count") << false << QStringList{"Option4_0", "Text4=0"} << "请输入整数！" << true;
    QTest::newRow("equal: start before 1990")
        << false << QStringList{"Option4_0", "DTPicker2=1989-12-31"} << badDates << false;
    QTest::newRow("equal: end before 1990")
        << false << QStringList{"Option4_0", "DTPicker3=1989-12-31"} << badDates << false;
    QTest::newRow("equal: start after end")
        << false << QStringList{"Option4_0", "DTPicker2=2010-01-01", "DTPicker3=2009-01-01"} << badDates << false;
    QTest::newRow("equal: day with text")
        << false << QStringList{"Option4_0", "Text10=5日"} << "请输入正确的付款日期！" << true;
    QTest::newRow("proportions: empty") << false << QStringList{"Option4_1", "Text7= "} << "请输入比例和日期" << false;
    QTest::newRow("proportions: unclosed")
        << false << QStringList{"Option4_1", "Text7=30[20090108"} << "“[”和“]”不匹配" << false;
    // Without brackets there is no date for the share, and the complaint is about the number of
    // separators, not about the brackets.
    QTest::newRow("proportions: no brackets")
        << false << QStringList{"Option4_1", "Text7=30"} << "分割符“/”数量不匹配" << false;
    QTest::newRow("proportions: bad date") << false << QStringList{"Option4_1", "Text7=30[2009]/70[20090408]"}
                                           << "比例设置格式不正确，请参照示例输入" << false;
    QTest::newRow("periods: start after end")
        << false << QStringList{"Option4_2", "DTPicker2=2010-01-01", "DTPicker3=2009-01-01"} << badDates << false;
    QTest::newRow("periods: before 1990")
        << false << QStringList{"Option4_2", "DTPicker2=1980-01-01"} << badDates << false;
    QTest::newRow("long-term: no amount") << true << QStringList{"Text5=", "Text6=3"} << "请输入计划每次金额" << true;
    QTest::newRow("long-term: no count") << true << QStringList{"Text5=10", "Text6=0"} << "请输入计划次数" << true;
    // A count of 0.5 comes to 0 and not to 1, so it is refused like an entered 0.
    QTest::newRow("long-term: count rounds to none")
        << true << QStringList{"Text5=10", "Text6=0.5"} << "请输入计划次数" << true;
    // A third decimal is refused and not rounded, as in the amount box of the editor.
    QTest::newRow("equal: total with a third decimal")
        << false << QStringList{"Option4_0", "Text8=1000.001"} << "总金额最多只能有两位小数，请核对" << true;
    QTest::newRow("long-term: amount with a third decimal")
        << true << QStringList{"Text5=10.005", "Text6=3"} << "计划每次金额最多只能有两位小数，请核对" << true;
  }
  void dispatcherRefusals() {
    QFETCH(bool, storedRow);
    QFETCH(QStringList, actions);
    QFETCH(QString, message);
    QFETCH(bool, checkStyle);
    if (storedRow) addInstalment(receiptPlanTable(), "HT001", QDate(2024, 1, 1), "1", "1");
    FrmPlanSetup* w = open(request(kReceipt));
    ScriptedPrompt p;
    // The question appears during the press of Command5, so its answer has to be queued before it.
    // The refusal itself is queued only after the settings are made, because entering them should
    // raise no box.
    if (storedRow) p.expect("本合同是否是长期合同", Prompt::Answer::Yes);
    w->Command5->click();
    apply(w, actions);
    p.expect(message);
    w->Command6->click();
    VERIFY_PROMPTS(p);
    const Prompt::Box& box = p.boxes().back();
    QCOMPARE(box.icon, checkStyle ? Prompt::Icon::Information : Prompt::Icon::None);
    QCOMPARE(box.title, checkStyle ? executableTitle() : Prompt::appTitle());
    // The grid is empty even where the test began with a stored instalment: it has been emptied by
    // the time the refusal comes. The table is untouched, as the last check shows.
    QCOMPARE(w->planRows(), 0);
    // The panel stays open after a refusal, so the user can correct the entry and press again.
    QVERIFY(w->Picture1->isVisible());
    QCOMPARE(stored(receiptPlanTable(), "HT001").size(), storedRow ? 1 : 0);
  }

  void nodeRefusals_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("message");
    QTest::newRow("no node chosen") << QStringList{"Text9=100"} << "请选择控制节点（至少选一个）";
    QTest::newRow("empty ratio") << QStringList{"List1:0"} << "请输入收/付款比例";
    // Three nodes are chosen but two shares given, so one node would be left without an amount.
    QTest::newRow("three nodes, two parts") << QStringList{"List1:0", "List1:1", "List1:2", "Text9=20/70"}
                                            << "输入的支付比例与选择的节点数量不匹配，请核对";
    QTest::newRow("part not a number") << QStringList{"List1:0", "List1:1", "Text9=二十/80"}
                                       << "输入的支付比例不是数字，请核对";
  }
  void nodeRefusals() {
    QFETCH(QStringList, actions);
    QFETCH(QString, message);
    for (const char* d : {"2009-02-01", "2009-03-01", "2009-04-01"})
      run("INSERT INTO 合同履行计划表 (合同编号, 阶段, 时间节点) VALUES ('HT001', '节点', ?)",
          {QString::fromLatin1(d)});
    FrmPlanSetup* w = open(request(kReceipt));
    w->Command5->click();
    // The two options come first because the node list and the ratio box are disabled until the
    // node option of the periods mode is chosen.
    apply(w, QStringList{"Option4_2", "Option1_3"} + actions);
    ScriptedPrompt p;
    p.expect(message);
    w->Command6->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, Prompt::appTitle());
    QCOMPARE(w->planRows(), 0);
    QVERIFY(w->Picture1->isVisible());
  }

  // A save that fails half-way stores nothing and keeps the grid as it was.
  // The answer to a plan commit is lost on the way back: the window says it is stored and goes on
  // as after the commit; pressing again stores nothing more.
  void lostAnswerToAPlanCommit_data() {
    // The second column holds what must be stored after the action, which is also the number of
    // rows the grid must show.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("save") << "save"
                          << QStringList{"2024-01-01 100.00 100.00 null", "2024-02-01 200.00 200.00 null",
                                         "2024-03-01 300.00 300.00 null"};
    QTest::newRow("delete an instalment") << "delete" << QStringList{"2024-01-01 100.00 100.00 null"};
    QTest::newRow("clear") << "clear" << QStringList{};
  }
  void lostAnswerToAPlanCommit() {
    QFETCH(QString, road);
    QFETCH(QStringList, left);
    const PlanTable& t = receiptPlanTable();
    addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    addInstalment(t, "HT001", QDate(2024, 2, 1), "200", "200");
    LostAnswer lost;
    QVERIFY(lost.ready());
    FrmPlanSetup* w = open(request(kReceipt));
    ScriptedPrompt p;
    // each names the plan and the instalments it stored
    const QString storedBox = db::storedAfterLossMessage(road == "save"     ? "合同 HT001 的收款计划（3期）"
                                                         : road == "delete" ? "合同 HT001 的收款计划第2期的删除"
                                                                            : "合同 HT001 的收款计划（2期）的删除");
    if (road == "save") {
      w->Command2->click();
      w->DTPicker1->setDate(QDate(2024, 3, 1));
      type(w->Text1, "300");
      w->Command1->click();
      // Two boxes come in this order: first that the save was found stored after the loss, then
      // the usual one at the end of a save.
      p.expect(storedBox).expect("计划保存完成");
      // The loss is armed directly before the press, so that it hits this commit and not an
      // earlier one, such as that of a fixture row.
      lost.loseNextCommit();
      w->Command8->click();
    } else if (road == "delete") {
      clickRow(w->MSFlexGrid1, 2);
      p.expect("确定要删除2024/2/1的收/付款计划吗？", Prompt::Answer::Yes).expect(storedBox);
      lost.loseNextCommit();
      w->Command3->click();
    } else {
      p.expect("确定要删除吗？", Prompt::Answer::Yes).expect(storedBox);
      lost.loseNextCommit();
      w->Command9->click();
    }
    VERIFY_PROMPTS(p);
    // Exactly one answer was lost. Without this check the test could not tell a lost commit from
    // one that simply went through.
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(stored(t, "HT001"), left);
    QCOMPARE(w->planRows(), int(left.size()));
    // every row shown is the stored one: pressing again stores nothing more
    QVERIFY(!gridColumn(w, PlanCol::ID).contains(QString()));
    if (road == "save") {
      p.expect("计划保存完成");
      w->Command8->click();
      VERIFY_PROMPTS(p);
    }
    QCOMPARE(stored(t, "HT001"), left);
  }

  void failedSaveStoresNothing() {
    const PlanTable& t = receiptPlanTable();
    const qint64 a = addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    FrmPlanSetup* w = open(request(kReceipt));
    // Opening leaves today in the date picker, so the stored date is entered again; otherwise the
    // first row would move to today and no longer collide with the new one.
    w->DTPicker1->setDate(QDate(2024, 1, 1));
    type(w->Text1, "999");
    w->Command1->click();
    w->Command2->click();
    w->DTPicker1->setDate(QDate(2024, 1, 1));
    type(w->Text1, "5");
    w->Command1->click();
    // a second instalment on the same date fails its insert after the update went through
    run(QStringLiteral("CREATE UNIQUE INDEX ux_test_plan ON %1 (合同编号, %2)").arg(t.table, t.date));
    ScriptedPrompt p;
    p.expectContaining("错误描述：");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes().back().text.startsWith(QStringLiteral("错误号：")));
    // The update to 999 had gone through before the insert failed, yet 100.00 is what is stored:
    // both run in one transaction, and the failure takes the update back.
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 100.00 100.00 null"}));
    // The new row still has no ID, so the second press inserts it and updates the first row under
    // its old ID.
    QCOMPARE(gridColumn(w, PlanCol::ID), QStringList({QString::number(a), ""}));

    run(QStringLiteral("DROP INDEX ux_test_plan"));
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 999.00 999.00 null", "2024-01-01 5.00 5.00 null"}));
    QCOMPARE(gridColumn(w, PlanCol::ID).first(), QString::number(a));
  }

  // A stored instalment that another client deleted meanwhile is not stored again under a new ID:
  // nothing of the save is written and the grid shows the plan as it stands.
  void saveOfAnInstalmentDeletedElsewhereIsRefused() {
    const PlanTable& t = paymentPlanTable();
    const qint64 a = addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    const qint64 b = addInstalment(t, "HT001", QDate(2024, 2, 1), "200", "200");
    FrmPlanSetup* w = open(request(kPayment));
    clickRow(w->MSFlexGrid1, 1);
    type(w->Text1, "150");
    w->Command1->click();
    // The other client deletes the second row, while the user edits the first one. The whole save
    // must still be refused, and the message names row 2.
    run(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(t.table), {b});
    ScriptedPrompt p;
    p.expect("第2行的计划已被其他用户删除，计划没有保存，请查看重新读取的计划");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    // The edit to 150 is not stored either, and the grid shows the 100 it has read again, so the
    // user has to enter the change once more.
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 100.00 100.00 null"}));
    QCOMPARE(gridRows(w), QStringList({"1|HT001|2024/1/1|100|100||" + QString::number(a)}));
  }

  // A payment booked while the grid was open lowered the balance: the save does not raise it
  // back, and saves once the grid shows it.
  void saveKeepsABalanceLoweredMeanwhile() {
    const PlanTable& t = paymentPlanTable();
    const qint64 a = addInstalment(t, "HT001", QDate(2024, 1, 1), "1000", "1000");
    FrmPlanSetup* w = open(request(kPayment));
    // The user changes the condition and nothing else, so the grid goes on holding the loaded
    // balance of 1000, which would undo the payment if it were written.
    clickRow(w->MSFlexGrid1, 1);
    type(w->Text3, "验收后");
    w->Command1->click();
    // the payment window of another workstation
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, 400, 0)", {a});
    // The payment of 400 lowers the open balance from 1000 to 600, as a booking elsewhere would.
    run(QStringLiteral("UPDATE %1 SET 余额 = 600 WHERE ID = ?").arg(t.table), {a});
    ScriptedPrompt p;
    p.expect("第1行计划的余额已被其他用户改变，计划没有保存，请查看重新读取的计划");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 1000.00 600.00 null"}));
    QCOMPARE(gridColumn(w, PlanCol::余额), QStringList({"600"}));
    // Reading the plan again dropped the condition typed before, so it is entered a second time,
    // now on top of the balance of 600.
    clickRow(w->MSFlexGrid1, 1);
    type(w->Text3, "验收后");
    w->Command1->click();
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 1000.00 600.00 验收后"}));
    // saved twice: the balance the last save wrote is the one it now expects
    p.expect("计划保存完成");
    w->Command8->click();
    VERIFY_PROMPTS(p);
  }

  // Another desk books a payment on the instalment, or deletes it, while this save runs: the save
  // waits for the row, then finds the change and writes nothing over it.
  void saveWaitsForAnotherDeskOnTheInstalment_data() {
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("a payment booked") << false << "第1行计划的余额已被其他用户改变，计划没有保存，请查看重新读取的计划"
                                      << QStringList{"2024-01-01 1000.00 600.00 null"};
    QTest::newRow("the instalment deleted")
        << true << "第1行的计划已被其他用户删除，计划没有保存，请查看重新读取的计划" << QStringList{};
  }
  // Plays the other desk on a second connection that holds the instalment's lock while the window
  // saves. Both cases end the same way: the save waits, then sees the change and refuses. The
  // condition typed above is there to give the save something to write.
  void saveWaitsForAnotherDeskOnTheInstalment() {
    QFETCH(bool, deleted);
    QFETCH(QString, refusal);
    QFETCH(QStringList, after);
    const PlanTable& t = paymentPlanTable();
    const qint64 a = addInstalment(t, "HT001", QDate(2024, 1, 1), "1000", "1000");
    FrmPlanSetup* w = open(request(kPayment));
    clickRow(w->MSFlexGrid1, 1);
    type(w->Text3, "验收后");
    w->Command1->click();
    bool done = false;
    OtherClient other([&](QSqlDatabase conn) {
      db::DbError e;
      if (deleted) {
        // The deletion runs on the other connection, and its result is read after the other client
        // has finished.
        done = deleteInstalment(t, a, nullptr, &e, conn);
        return;
      }
      // a payment's booking: the instalment locked, its record written and its balance lowered
      db::Transaction tx(conn);
      if (!tx.ok() || !RowLocks::instalments(t.table, {a}, conn, &e)) return;
      // Marks the point at which the lock is held. The record and the new balance are written only
      // after it, so the window's save meets a lock whose change is still to come.
      RowLocks::held(conn);
      db::Query record("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, 400, 0)", conn);
      db::Query balance(QStringLiteral("UPDATE %1 SET 余额 = 600 WHERE ID = ?").arg(t.table), conn);
      // done becomes true only when the record, the balance and the commit have all gone through;
      // an early return leaves it false and fails the test below.
      done = record.bind(a).exec() && balance.bind(a).exec() && tx.commit();
    });
    QVERIFY(other.holdAtLocks());
    // The release is arranged before the press, because the press itself may block on the lock,
    // and this thread could then no longer let the other client go on.
    other.releaseWhenOtherWaits();
    ScriptedPrompt p;
    p.expect(refusal);
    w->Command8->click();
    other.ownSaveDone();
    QVERIFY(other.finish());
    VERIFY_PROMPTS(p);
    // The wait is checked on PostgreSQL alone; the refusal and the stored rows are checked on any
    // database.
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    QVERIFY(done);
    QCOMPARE(stored(t, "HT001"), after);
  }

  // Another desk edits a stored instalment while the grid is open and leaves its balance alone:
  // the save does not put the loaded value back over it, and the grid shows the plan as it is.
  void saveRefusedWhenALoadedCellChanged_data() {
    // In each case the balance stays at 200, so a save that compared nothing but the balance would
    // not notice the change.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("row2");
    QTest::newRow("amount") << "收款金额 = 260"
                            << "收款金额"
                            << "2024-02-01 260.00 200.00 null";
    QTest::newRow("date") << "收款日期 = ?"
                          << "收款日期"
                          << "2024-02-15 200.00 200.00 null";
    QTest::newRow("condition") << "收款条件 = '验收后'"
                               << "收款条件"
                               << "2024-02-01 200.00 200.00 验收后";
  }
  void saveRefusedWhenALoadedCellChanged() {
    QFETCH(QString, change);
    QFETCH(QString, column);
    QFETCH(QString, row2);
    const PlanTable& t = receiptPlanTable();
    addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    const qint64 b = addInstalment(t, "HT001", QDate(2024, 2, 1), "200", "200");
    FrmPlanSetup* w = open(request(kReceipt));
    clickRow(w->MSFlexGrid1, 1);
    type(w->Text3, "首付");
    w->Command1->click();
    QVariantList values;
    // The date belongs to the placeholder in the SET part, which stands before the one for the ID,
    // so it has to be first in the list.
    if (change.contains('?')) values << TestDb::day(QDate(2024, 2, 15));
    values << b;
    run(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(t.table, change), values);
    ScriptedPrompt p;
    // The user edited row 1, but the message names row 2 and its column: each loaded row is
    // compared with what is stored, not just the edited one.
    p.expect("第2行计划的" + column + "已被其他用户改变，计划没有保存，请查看重新读取的计划");
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-01-01 100.00 100.00 null", row2}));
    QCOMPARE(gridRows(w).size(), 2);
    // The 首付 typed into row 1 is gone, because the grid was filled again from the stored plan.
    QCOMPARE(gridColumn(w, PlanCol::条件).value(0), QString());
    // saved once the grid shows the change; the values it wrote are what the next save expects
    p.expect("计划保存完成").expect("计划保存完成");
    w->Command8->click();
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t, "HT001").value(1), row2);
  }

  // Instalments that receipt or payment records point to are not deleted, one by one or with the
  // whole plan; the others go.
  void bookedInstalmentsStay_data() {
    QTest::addColumn<bool>("receipt");
    QTest::newRow("receipt plan") << true;
    // A payment marked as voided still points to its instalment and protects it just as a valid
    // one does.
    QTest::newRow("payment plan, the payment voided") << false;
  }
  void bookedInstalmentsStay() {
    QFETCH(bool, receipt);
    const PlanTable& t = receipt ? receiptPlanTable() : paymentPlanTable();
    addInstalment(t, "HT001", QDate(2024, 1, 1), "100", "100");
    const qint64 b = addInstalment(t, "HT001", QDate(2024, 2, 1), "200", "200");
    addInstalment(t, "HT001", QDate(2024, 3, 1), "300", "300");
    if (receipt)
      run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, 50)", {b});
    else
      run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, 50, 1)", {b});
    const QString refusal =
        receipt ? "2024/2/1的收款计划已有收款记录，不能删除！" : "2024/2/1的付款计划已有付款记录，不能删除！";
    FrmPlanSetup* w = open(request(receipt ? kReceipt : kPayment));
    ScriptedPrompt p;
    clickRow(w->MSFlexGrid1, 2);
    // The question is asked before the records are looked at, so the refusal follows the user's
    // Yes.
    p.expect("确定要删除2024/2/1的收/付款计划吗？", Prompt::Answer::Yes).expect(refusal);
    w->Command3->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored(t, "HT001").size(), 3);
    QCOMPARE(w->planRows(), 3);

    p.expect("确定要删除吗？", Prompt::Answer::Yes).expect(refusal);
    w->Command9->click();
    VERIFY_PROMPTS(p);
    // The clear is not all or nothing: the instalments of January and March go, the one with a
    // record stays, and the refusal names its date.
    QCOMPARE(stored(t, "HT001"), QStringList({"2024-02-01 200.00 200.00 null"}));
    QCOMPARE(gridColumn(w, PlanCol::ID), QStringList({QString::number(b)}));
    // The record itself must survive too, and not be removed together with a plan row.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.records)).toInt(), 1);
  }

  void roundTripFromTheRecordEditor_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("receipt");
    QTest::newRow("receipt type") << "T02"
                                  << "合同收款计划设置" << true;
    QTest::newRow("payment type") << "T01"
                                  << "合同付款计划设置" << false;
  }
  void roundTripFromTheRecordEditor() {
    QFETCH(QString, type);
    QFETCH(QString, caption);
    QFETCH(bool, receipt);
    // The contract stores just the number of its type; the category comes from this table. T02 is
    // a 收款合同 and should open the receipt plan, T01 a 付款合同 and the payment plan.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES "
        "('T01', '采购合同', '付款合同', 1, 'CG'), ('T02', '服务合同', '收款合同', 1, 'FW')");
    db::DbError e;
    const qint64 id = db::insertReturningId(
        QStringLiteral("合同信息"),
        {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态", "合同金额", "合同起始日期", "合同终止日期"},
        {"HT-9", "保洁服务", type, "D01", "未提交", "3000.00", db::dialect().dateParam(QDate(2024, 1, 1)),
         db::dialect().dateParam(QDate(2024, 3, 31))},
        QStringLiteral("id"), &e);
    QVERIFY2(id > 0, qPrintable(e.description));
    MainWindow* main = Forms::get<MainWindow>();
    main->show();
    Openers::ContractRecordOpen({QStringLiteral("修改"), QStringLiteral("D01"), QStringLiteral("D01 总部"),
                                 QStringLiteral("HT-9"), QString::number(id), true});
    FrmContractInfo* editor = Forms::find<FrmContractInfo>();
    QVERIFY(editor);
    QVERIFY(editor->Command7->isEnabled());

    ScriptedPrompt p;
    QStringList seen;
    bool modal = false;
    // the user works in the plan window while it runs modally
    std::function<void()> work = [&] {
      FrmPlanSetup* w = Forms::find<FrmPlanSetup>();
      // The plan window may not be up yet when the timer fires. The step then tries again every 10
      // ms until it is the active modal window.
      if (!w || QApplication::activeModalWidget() != w) {
        QTimer::singleShot(10, work);
        return;
      }
      modal = w->isModal();
      // The values are only collected here and compared after the window has closed. A failed
      // check in this place would leave the function before the closing press, and the modal loop
      // would go on.
      seen << w->windowTitle() << w->Label1->text() << w->Label13[1]->text()
           << w->DTPicker2->date().toString(Qt::ISODate) << w->DTPicker3->date().toString(Qt::ISODate);
      w->Command5->click();
      click(w->Option4[2]);
      w->Command6->click();
      p.expect("计划保存完成");
      w->Command8->click();
      // Closing the window ends the modal loop and lets the press in the editor return.
      w->Command4->click();
    };
    // Must be queued before the press on the next line, which blocks until the queued work has
    // closed the window.
    QTimer::singleShot(0, work);
    editor->Command7->click();
    VERIFY_PROMPTS(p);
    QVERIFY(modal);
    QCOMPARE(seen, QStringList({caption, "HT-9 保洁服务", "3000.00", "2024-01-01", "2024-03-31"}));
    // The contract runs from 1 January to 31 March 2024, which makes three monthly periods, and
    // 3000.00 divided by three gives 1000.00 on the first of each month.
    QCOMPARE(stored(receipt ? receiptPlanTable() : paymentPlanTable(), "HT-9"),
             QStringList({"2024-01-01 1000.00 1000.00 null", "2024-02-01 1000.00 1000.00 null",
                          "2024-03-01 1000.00 1000.00 null"}));
    QCOMPARE(stored(receipt ? paymentPlanTable() : receiptPlanTable(), "HT-9"), QStringList());
    // the window was unloaded: the next opening starts anew
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<FrmPlanSetup>());
  }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file; without it the class has no meta-object and does not link.
PACTORA_TEST(PlanSetupTest)
#include "plan_setup_test.moc"
