/*
 * Drives the bill query window against a freshly filled test database and checks both what it
 * shows and what it writes. Before a test runs, fixture() stores staff, posts, payment methods,
 * instalments and bills and logs a user in. The tests then open the window on a contract number
 * and, where needed, pick a row by mouse and press the confirm button. Expected message boxes are
 * scripted before the click that raises them. Results are read from the tables as well as the
 * widgets, because a confirmation has to reach the bill, its receipt records and the list alike.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "db/connection.h"
#include "platform/wait_cursor.h"
#include "receipts/bill_query_window.h"
#include "shell/login_context.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace BillQueryDb;

namespace {

using TestDb::insertRow;
using TestDb::run;

// Suffix of a list row whose bill has no receipt date. The marker() cases show that the date alone
// decides, whatever the 预开 flag holds.
const QString kMarker = QStringLiteral(" [预开]");
// The question ends with the chosen date in the locale's short format, so the tests append
// QLocale().toString(...) and no fixed text.
const QString kAskStart = QStringLiteral("确认预开票据收款？\n收款日期为：");

using TestDb::scalar;

// A null becomes the word "null", so one string comparison covers both a missing date and a wrong
// one.
QString dateOf(const QVariant& v) { return v.isNull() ? QStringLiteral("null") : db::toDate(v).toString(Qt::ISODate); }

// Returns the ID of the new plan row, which bill() takes to tie receipt records to the contract.
qint64 instalment(const QString& contractNo) {
  return insertRow("合同收款计划表",
                   {{"合同编号", contractNo}, {"收款日期", QDate(2024, 1, 1)}, {"收款金额", "1000.00"}});
}

// An issued bill (no issue date when `issued` is invalid) and its receipt records on `plans`.
void bill(const QString& number, const QString& dept, const QDate& issued, const QVariantHash& more,
          const QList<qint64>& plans) {
  QVariantHash cols = {{"入库单编号", "FP01"}, {"票据编号", number}, {"开票部门编号", dept}, {"付款人", "翠湖置业"},
                       {"金额", "1200.5"},     {"税额", "68"},       {"开票人", "马晓东"}};
  // An invalid date leaves the column out of the insert; binding it would not express "never
  // issued".
  if (issued.isValid()) cols.insert("开票日期", issued);
  // These come after the defaults and replace them where the keys are equal, so a caller can
  // override any default column.
  for (auto it = more.begin(); it != more.end(); ++it) cols.insert(it.key(), it.value());
  insertRow("票据", cols, "ID");
  // One receipt record for each instalment. A bill on two plans therefore has two records, which
  // the list must still show as one row and a confirmation must date together.
  for (qint64 plan : plans)
    insertRow("合同收款记录",
              {{"合同收款计划ID", plan}, {"收款金额", "600.00"}, {"票据编号", number}, {"入库单编号", "FP01"}}, "ID");
}

QStringList lines(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Positions the tests rely on: 0 payer, 1 tax number, 2 address, 3 account, 4 issue date, 5
// amount, 6 tax, 7 issuer, 8 receiver, 9 receipt date.
QStringList labels(const FrmBillQuery* w) {
  QStringList out;
  for (const QLabel* l : w->Label2) out << l->text();
  return out;
}

// The tag carries the contract number and is set before show(), so it is there when the window
// activates. The two event rounds let that activation arrive. QCOMPARE cannot be used here because
// it returns without a value, hence qFatal.
FrmBillQuery* openWindow(const QString& contractNo = "C1") {
  auto* w = Forms::get<FrmBillQuery>();
  w->setTag(contractNo);
  w->show();
  QTest::qWait(0);
  QCoreApplication::processEvents();
  if (w->activationCount() != 1) qFatal("the window did not activate once");
  return w;
}

// Clicks the row as a user would; visualItemRect is in viewport coordinates, so the viewport gets
// the click. By default a failed check ends only this function, and the calling test runs on with
// the failure recorded.
void pick(FrmBillQuery* w, int row) {
  QListWidgetItem* item = w->List1->item(row);
  QVERIFY(item);
  QTest::mouseClick(w->List1->viewport(), Qt::LeftButton, {}, w->List1->visualItemRect(item).center());
  QCOMPARE(w->List1->currentRow(), row);
}

// Two posts of 翠湖花园项目部 (0201) and one of another department; two payment methods; contract
// C1 with two instalments. Bills of C1: 00000002 confirmed by 马晓东 (issued 2024-03-01), 00000001
// pre-issued and open (2024-03-05) on both instalments; one of another department, one never
// issued, and 00000005 of contract C2.
void fixture() {
  run("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1011', '马晓东'), ('1002', '李娜'), ('1003', '王芳')");
  // Post 212 is stored before 211, and its holder 1002 has the lower staff number. Neither the
  // order of these rows nor that of staff numbers gives the expected list, in which the holder of
  // 211 comes first.
  run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('212', '合同管理员', '0201', '1002'), "
      "('211', '项目经理', '0201', '1011'), ('221', '出纳', '0202', '1003')");
  // 现金 goes in first: the tests count on 微信 being at index 1 of Combo2.
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金')");
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('微信')");
  // The instalments of C1 are created before that of C2, because later tests take MIN(ID) of the
  // plan table as an instalment of C1.
  const qint64 p1 = instalment("C1"), p2 = instalment("C1"), other = instalment("C2");
  // This bill has the higher number but the earlier issue date, so a list sorted by number would
  // differ from the expected one.
  bill("00000002", "0201", QDate(2024, 3, 1),
       {{"预开", 1},
        {"收款日期", QDate(2024, 3, 10)},
        {"收款人", "马晓东"},
        {"收款方式", "现金"},
        {"税号", "9131"},
        {"账号", "工行 6222"},
        {"地址", "翠湖路1号"}},
       {p1});
  bill("00000001", "0201", QDate(2024, 3, 5), {{"预开", 1}}, {p1, p2});
  bill("00000003", "0202", QDate(2024, 3, 2), {}, {p1});
  bill("00000004", "0201", QDate(), {}, {p2});
  bill("00000005", "0201", QDate(2024, 3, 3), {}, {other});
  TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
  // The blanks are deliberate: the window has to find this user in Combo3 in spite of them.
  LoginContext().UserName = QStringLiteral(" 李娜 ");
}

}  // namespace

class BillQueryTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function and every data row. Some tests rename tables or confirm bills,
  // so none may start from what another left behind.
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    // A test that stops at a failed check can leave its hook installed, and that hook refers to
    // local variables that are gone. It is cleared before anything else can run a statement.
    db::beforeStatementHook = {};
    Forms::closeAll();
    // Deferred deletions wait for an event loop to handle them; sending them here destroys closed
    // windows before the next test looks for its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WaitCursor::depth(), 0);
  }

  void listsTheDepartmentsIssuedBillsOnce() {
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow();
    // Of the five bills, 00000003 drops out by department, 00000004 for want of an issue date and
    // 00000005 by contract. 00000001 hangs on two instalments and still appears once.
    QCOMPARE(lines(w->List1), (QStringList{"00000002", "00000001" + kMarker}));
    QCOMPARE(w->已开票据记录.size(), size_t(2));
    QCOMPARE(w->List1->currentRow(), 0);
    // Amounts are shown with two decimals: the stored 1200.5 reads 1200.50 and 68 reads 68.00.
    QCOMPARE(labels(w), (QStringList{"翠湖置业", "9131", "翠湖路1号", "工行 6222", "2024-03-01", "1200.50", "68.00",
                                     "马晓东", "马晓东", "2024-03-10"}));
    // The first row is already confirmed, so its receiver is shown but locked and it cannot be
    // confirmed again.
    QVERIFY(!w->Combo3->isEnabled());
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("马晓东"));
    QVERIFY(!w->Command2->isEnabled());
    QVERIFY(!w->Picture2->isEnabled());
    QCOMPARE(w->Combo2->currentText(), QStringLiteral("现金"));
    // The item data is the row id of the payment method, not its position in the combo.
    QCOMPARE(w->Combo2->itemData(1).toLongLong(),
             scalar("SELECT id FROM 收款方式列表 WHERE 收款方式 = '微信'").toLongLong());
    QCOMPARE(w->Panel[2]->text(), QStringLiteral("翠湖花园项目部 "));
    QCOMPARE(w->Panel[4]->text(), QStringLiteral("合同管理员 "));
    // the staff of the login department in post order
    QCOMPARE(w->Combo3->count(), 2);
    QCOMPARE(w->Combo3->itemText(0), QStringLiteral("马晓东"));

    pick(w, 1);
    QCOMPARE(w->Label2[4]->text(), QStringLiteral("2024-03-05"));
    QCOMPARE(w->Label2[9]->text(), QString());
    QVERIFY(w->Combo3->isEnabled());
    // An open bill starts with no receiver chosen; the "no receiver" refusal depends on this.
    QCOMPARE(w->Combo3->currentIndex(), -1);
    QVERIFY(w->Command2->isEnabled());
    QVERIFY(w->Picture2->isEnabled());
    VERIFY_PROMPTS(p);
  }

  void aContractWithoutBillsLeavesThePanelEmpty() {
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow("C9");
    QCOMPARE(w->List1->count(), 0);
    QCOMPARE(labels(w), QStringList(10, QString()));
    // The one remaining row is the header.
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QVERIFY(!w->Command2->isEnabled());
    // the login user is the receiver offered first, found without the blanks around the name
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("李娜"));
    VERIFY_PROMPTS(p);
  }

  void marker_data() {
    QTest::addColumn<QVariant>("preIssued");
    QTest::addColumn<QVariant>("receiptDate");
    QTest::addColumn<bool>("marked");
    const QVariant null = db::nullValue();
    QTest::newRow("pre-issued, open") << QVariant(1) << null << true;
    QTest::newRow("pre-issued, confirmed") << QVariant(1) << QVariant(QDate(2024, 4, 2)) << false;
    QTest::newRow("paid at issue, no date") << QVariant(0) << null << true;
    QTest::newRow("flag null, no date") << null << null << true;
    QTest::newRow("paid at issue, dated") << QVariant(0) << QVariant(QDate(2024, 4, 2)) << false;
    // Empty text in the date column counts as no date, just like null.
    QTest::newRow("empty text") << QVariant(1) << QVariant(QString("")) << true;
  }
  void marker() {
    QFETCH(QVariant, preIssued);
    QFETCH(QVariant, receiptDate);
    QFETCH(bool, marked);
    // a date column that holds empty text: only an engine without typed dates can store it
    if (receiptDate.typeId() == QMetaType::QString && TestDb::isPostgres()) QSKIP("typed date column");
    // Contract C3 is not in the fixture, so this bill is the only one listed.
    bill("00000009", "0201", QDate(2024, 4, 1), {{"预开", preIssued}, {"收款日期", receiptDate}}, {instalment("C3")});
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow("C3");
    QCOMPARE(lines(w->List1), QStringList{marked ? "00000009" + kMarker : QString("00000009")});
    QCOMPARE(w->Command2->isEnabled(), marked);
    QCOMPARE(w->Label2[9]->text(), marked ? QString() : QStringLiteral("2024-04-02"));
    VERIFY_PROMPTS(p);
  }

  // Offsets count from the issue date of 00000001, the 5th: 0 gives the 5th and is accepted, -1
  // gives the 4th and is refused, 3 gives the 8th.
  void refusals_data() {
    QTest::addColumn<int>("daysAfterIssue");
    QTest::addColumn<bool>("receiver");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("message");
    QTest::newRow("issue day accepted") << 0 << true << true << QString();
    QTest::newRow("a day earlier") << -1 << true << true << QStringLiteral("收款日期不能小于开票日期！");
    QTest::newRow("no receiver") << 3 << false << true << QStringLiteral("请确定收款人");
    QTest::newRow("answered no") << 3 << true << false << QString();
  }
  void refusals() {
    QFETCH(int, daysAfterIssue);
    QFETCH(bool, receiver);
    QFETCH(bool, yes);
    QFETCH(QString, message);
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow();
    pick(w, 1);
    const QDate day = QDate(2024, 3, 5).addDays(daysAfterIssue);
    w->DTPicker1->setDate(day);
    if (receiver) w->Combo3->setCurrentIndex(1);
    // The question is expected first in every case: the window asks before it checks date and
    // receiver, so a refusal is the second box. After "no" there is no second box.
    p.expect(kAskStart + QLocale().toString(day, QLocale::ShortFormat), yes ? Prompt::Answer::Yes : Prompt::Answer::No);
    if (!message.isEmpty()) p.expect(message);
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].buttons, Prompt::Buttons::YesNo);
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    if (!message.isEmpty())
      QCOMPARE(p.boxes()[1].icon, message.startsWith("收款日期") ? Prompt::Icon::Information : Prompt::Icon::None);
    // Either everything is written or nothing: the bill's date, the dates of both its receipt
    // records, the list text and the button all follow this one flag.
    const bool written = yes && message.isEmpty();
    QCOMPARE(dateOf(scalar("SELECT 收款日期 FROM 票据 WHERE 票据编号 = '00000001'")),
             written ? day.toString(Qt::ISODate) : QStringLiteral("null"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = '00000001' AND 收款日期 IS NOT NULL").toInt(),
             written ? 2 : 0);
    QCOMPARE(w->List1->item(1)->text(), written ? QStringLiteral("00000001") : "00000001" + kMarker);
    QCOMPARE(w->Command2->isEnabled(), !written);
  }

  void confirmation_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("微信") << 1 << QVariant(QString("微信"));
    // Index -1 clears the combo; the column must then be null.
    QTest::newRow("no method") << -1 << db::nullValue();
  }
  void confirmation() {
    QFETCH(int, method);
    QFETCH(QVariant, stored);
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow();
    pick(w, 1);
    const QDate day(2024, 3, 20);
    w->DTPicker1->setDate(day);
    w->Combo2->setCurrentIndex(method);
    w->Combo3->setCurrentIndex(w->Combo3->findText("李娜"));
    p.expect(kAskStart + QLocale().toString(day, QLocale::ShortFormat), Prompt::Answer::Yes);
    w->Command2->click();
    VERIFY_PROMPTS(p);

    db::Query q(
        "SELECT 收款日期, 收款人, 收款方式, 预开 FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = '00000001'");
    QVERIFY(q.exec() && q.next());
    QCOMPARE(dateOf(q.value(0)), QStringLiteral("2024-03-20"));
    QCOMPARE(q.text(1), QStringLiteral("李娜"));
    // Null is compared separately, because an empty string would pass the text comparison below
    // just as well.
    QCOMPARE(q.value(2).isNull(), stored.isNull());
    QCOMPARE(q.text(2), stored.toString());
    // Confirming leaves the flag at 1; it is the receipt date that takes the marker away.
    QCOMPARE(q.value(3).toInt(), 1);
    db::Query r("SELECT 收款日期 FROM 合同收款记录 WHERE 票据编号 = '00000001' ORDER BY ID");
    QVERIFY(r.exec());
    QStringList dates;
    while (r.next()) dates << dateOf(r.value(0));
    QCOMPARE(dates, (QStringList{"2024-03-20", "2024-03-20"}));
    // the other bills' records are untouched
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 <> '00000001' AND 收款日期 IS NOT NULL").toInt(),
             0);

    QCOMPARE(lines(w->List1), (QStringList{"00000002", "00000001"}));
    QVERIFY(!w->Command2->isEnabled());
    QVERIFY(!w->Picture2->isEnabled());
    // the labels keep what they showed until the bill is picked again
    QCOMPARE(w->Label2[9]->text(), QString());
    // Another row is picked in between, so that picking row 1 again is a change of the current
    // row.
    pick(w, 0);
    pick(w, 1);
    QCOMPARE(w->Label2[8]->text(), QStringLiteral("李娜"));
    QCOMPARE(w->Label2[9]->text(), QStringLiteral("2024-03-20"));
    QVERIFY(!w->Combo3->isEnabled());
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("李娜"));
    QVERIFY(!w->Command2->isEnabled());
  }

  void confirmedByAnotherClientMeanwhile() {
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow();
    pick(w, 1);
    // Written behind the window's back after it has loaded the list, so it still offers the bill
    // as open. Both dates, the 6th here and the 8th below, are after the issue date, so the date
    // check is not what stops the confirmation.
    run("UPDATE 票据 SET 收款日期 = ?, 收款人 = '王芳' WHERE 票据编号 = '00000001'",
        {db::dialect().dateParam(QDate(2024, 3, 6))});
    w->Combo3->setCurrentIndex(0);
    w->DTPicker1->setDate(QDate(2024, 3, 8));
    p.expect(kAskStart + QLocale().toString(QDate(2024, 3, 8), QLocale::ShortFormat), Prompt::Answer::Yes);
    p.expectContaining("已由其他用户确认收款");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 收款人 FROM 票据 WHERE 票据编号 = '00000001'").toString(), QStringLiteral("王芳"));
    QCOMPARE(dateOf(scalar("SELECT 收款日期 FROM 票据 WHERE 票据编号 = '00000001'")), QStringLiteral("2024-03-06"));
    // This counts the records of all bills. It can be 0 although 00000002 is confirmed, because
    // bill() never dates a receipt record.
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款记录 WHERE 收款日期 IS NOT NULL").toInt(), 0);
    // the list was read again: the bill is confirmed now
    QCOMPARE(lines(w->List1), (QStringList{"00000002", "00000001"}));
    QCOMPARE(w->List1->currentRow(), 0);
  }

  void aFailureBetweenTheUpdatesLeavesNeither() {
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow();
    pick(w, 1);
    w->Combo3->setCurrentIndex(0);
    w->DTPicker1->setDate(QDate(2024, 3, 8));
    bool receiptsUpdated = false, billGone = false;
    // Called with the text of a statement before it runs. The flag makes the rename wait until the
    // receipt records have been updated, so there is something to roll back. The blank after 票据
    // keeps out tables whose names merely begin with it, such as 票据开票数据.
    db::beforeStatementHook = [&](const QString& sql) {
      if (sql.startsWith("UPDATE 合同收款记录")) receiptsUpdated = true;
      // the bill table disappears inside the transaction: the bill's update fails
      if (sql.startsWith("UPDATE 票据 ") && receiptsUpdated)
        billGone = QSqlQuery(db::Conn()).exec("ALTER TABLE 票据 RENAME TO 票据_gone");
    };
    p.expect(kAskStart + QLocale().toString(QDate(2024, 3, 8), QLocale::ShortFormat), Prompt::Answer::Yes);
    p.expectContaining("错误描述：");
    w->Command2->click();
    db::beforeStatementHook = {};
    VERIFY_PROMPTS(p);
    QVERIFY(billGone);
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款记录 WHERE 收款日期 IS NOT NULL").toInt(), 0);
    // This query works only because the rollback has also undone the rename of the table.
    QVERIFY(scalar("SELECT 收款日期 FROM 票据 WHERE 票据编号 = '00000001'").isNull());
    QCOMPARE(w->List1->item(1)->text(), "00000001" + kMarker);
    QVERIFY(w->Command2->isEnabled());
  }

  void aListingErrorShowsTheErrorBox() {
    run("ALTER TABLE 合同收款计划表 RENAME TO 计划_gone");
    QStringList texts;
    // Stays at -1 if no box appears, which the later comparison with 0 would catch.
    int cursors = -1;
    // A handler of its own, because the cursor depth has to be read while the box is up: 0 shows
    // that the wait cursor was released before the error was displayed.
    Prompt::setHandler([&](const Prompt::Box& box) {
      texts << box.text;
      cursors = WaitCursor::depth();
      return Prompt::Answer::Ok;
    });
    auto* w = Forms::get<FrmBillQuery>();
    w->setTag("C1");
    w->show();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // Removed before the first check that can leave the function, since it refers to local
    // variables.
    Prompt::setHandler({});
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("错误号："), qPrintable(texts[0]));
    QCOMPARE(cursors, 0);
    QCOMPARE(w->activationCount(), 1);
    QCOMPARE(w->List1->count(), 0);
    QVERIFY(!w->Command2->isEnabled());
  }

  void lineCells() {
    const qint64 plan = instalment("C4");
    bill("00000010", "0201", QDate(2024, 5, 1), {}, {plan});
    const QString longItem = QString(40, QChar(u'维'));
    insertRow("票据开票数据",
              {{"票据编号", "00000010"},
               {"入库单编号", "FP01"},
               {"项目", longItem},
               {"摘要", "五月"},
               {"单位", "月"},
               {"数量", "2"},
               {"单价", "12.5"},
               {"金额", "25"},
               {"税率", "0.06"},
               {"税额", "1.42"},
               {"科目代号", "6001"}},
              "ID");
    const qint64 second = insertRow("票据开票数据", {{"票据编号", "00000010"}, {"入库单编号", "FP01"}}, "ID");
    // Same bill number but another 入库单编号. Lines belong to a bill by both columns, so this one must
    // not appear: three rows are the header and the two lines above.
    insertRow("票据开票数据", {{"票据编号", "00000010"}, {"入库单编号", "FP02"}, {"项目", "另一本"}}, "ID");
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow("C4");
    FlexGrid* g = w->MSFlexGrid1;
    QCOMPARE(g->Rows(), 3);
    QCOMPARE(g->Cols(), 11);
    QStringList first, nulls;
    for (int c = 0; c < 11; ++c) {
      first << g->TextMatrix(1, c);
      nulls << g->TextMatrix(2, c);
    }
    // Column 10 is left out because the ID of the first line was not kept; the second line checks
    // it. An empty quantity shows as 0, while empty prices and amounts show as 0.00.
    QCOMPARE(first.mid(0, 10),
             (QStringList{longItem, "五月", "月", "2", "12.50", "25.00", "0.06", "1.42", "", "6001"}));
    QCOMPARE(nulls, (QStringList{"", "", "", "0", "0.00", "0.00", "0.00", "0.00", "", "", QString::number(second)}));
    QCOMPARE(g->TextMatrix(0, 0), "项  目" + QString(17, ' '));
    QCOMPARE(g->TextMatrix(0, 9), "对应科目" + QString(9, ' '));
    // Widths are in fifteenths of a pixel, as the formula below shows, so this empty red divider
    // is 3 pixels wide. Column 10 has width 0 and carries the line's ID unseen.
    QCOMPARE(g->ColWidth(8), 45);
    QCOMPARE(g->ColWidth(10), 0);
    for (int r = 0; r < 3; ++r) QCOMPARE(g->CellBackColor(r, 8), QColor(255, 0, 0));
    QCOMPARE(g->CellBackColor(1, 9), QColor(230, 210, 240));
    QCOMPARE(g->ColAlignment(2), int(FlexAlign::CenterCenter));
    QCOMPARE(g->ColAlignment(5), int(FlexAlign::RightCenter));
    QCOMPARE(g->FixedAlignment(3), int(FlexAlign::CenterCenter));
    // a long text widens its column to the text and a margin; a short one leaves the header's width
    const QFontMetrics fm(w->font());
    // Text width in pixels times 15, plus 90 for a margin of 6 pixels: a text 100 pixels wide
    // gives 1590.
    QCOMPARE(g->ColWidth(0), fm.horizontalAdvance(longItem) * 15 + 90);
    QCOMPARE(g->ColWidth(2), fm.horizontalAdvance("单位") * 15 + 90);
    QCOMPARE(w->font().family(), QStringLiteral("微软雅黑"));
    QVERIFY(!QFont::substitutes("微软雅黑").isEmpty());
    VERIFY_PROMPTS(p);
  }

  void aReceiverOffTheStaffLeavesTheComboAsItWas() {
    bill("00000006", "0201", QDate(2024, 3, 9), {{"收款日期", QDate(2024, 3, 9)}, {"收款人", "赵六"}},
         {scalar("SELECT MIN(ID) FROM 合同收款计划表 WHERE 合同编号 = 'C1'").toLongLong()});
    ScriptedPrompt p;
    FrmBillQuery* w = openWindow();
    QCOMPARE(lines(w->List1), (QStringList{"00000002", "00000001" + kMarker, "00000006"}));
    // Row 0 sets this name. Picking row 2 cannot find its receiver among the staff, so the name
    // stays, while the label shows the stored receiver.
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("马晓东"));
    pick(w, 2);
    QCOMPARE(w->Label2[8]->text(), QStringLiteral("赵六"));
    QVERIFY(!w->Combo3->isEnabled());
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("马晓东"));
    VERIFY_PROMPTS(p);
  }

  void reopeningRebuildsTheList() {
    ScriptedPrompt p;
    QStringList seen;
    int activationsAfterBox = -1;
    // open() blocks while the modal window is up, so the steps inside it are queued on a timer
    // beforehand and run in its event loop.
    QTimer::singleShot(50, [&] {
      FrmBillQuery* w = Forms::find<FrmBillQuery>();
      QVERIFY(w && w->isModal() && w->isVisible());
      // Serves as a scope guard: its deleter presses the close button on every way out, including
      // a failed check. Without it open() would not return and the test would hang.
      const std::unique_ptr<void, std::function<void(void*)>> closing(w, [w](void*) { w->Command4->click(); });
      QCOMPARE(w->tag(), QStringLiteral("C1"));
      pick(w, 1);
      // a message box is no activation
      p.expect(kAskStart + QLocale().toString(w->DTPicker1->date(), QLocale::ShortFormat), Prompt::Answer::No);
      w->Command2->click();
      activationsAfterBox = w->activationCount();
      QCOMPARE(w->List1->currentRow(), 1);
    });
    FrmBillQuery::open("C1");
    // A value of -1 would mean that the timer's steps ended before reaching the message box.
    QCOMPARE(activationsAfterBox, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<FrmBillQuery>());

    // Issued before all the others, so it must come first; with no receipt date it is also marked.
    bill("00000000", "0201", QDate(2024, 2, 1), {}, {scalar("SELECT MIN(ID) FROM 合同收款计划表").toLongLong()});
    QTimer::singleShot(50, [&] {
      FrmBillQuery* w = Forms::find<FrmBillQuery>();
      QVERIFY(w);
      const std::unique_ptr<void, std::function<void(void*)>> closing(w, [w](void*) { w->close(); });
      seen = lines(w->List1);
      // The new window starts at the first row, not at row 1, where the previous one was left.
      QCOMPARE(w->List1->currentRow(), 0);
      QCOMPARE(w->Label2[4]->text(), QStringLiteral("2024-02-01"));
    });
    FrmBillQuery::open("C1");
    QCOMPARE(seen, (QStringList{"00000000" + kMarker, "00000002", "00000001" + kMarker}));
    VERIFY_PROMPTS(p);
  }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp and not
// in a header.
PACTORA_TEST(BillQueryTest)
#include "bill_query_test.moc"
