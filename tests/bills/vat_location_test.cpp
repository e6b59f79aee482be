/*
 * Checks how the VAT window matches a typed number to a bill, which lower bills it then offers for
 * voiding, and how the statements behind the finish and the document number behave. window()
 * builds a window with the bill type chosen, and locate() types a number and presses Enter.
 * Expected message boxes are queued before the action that raises them, and VERIFY_PROMPTS then
 * compares what came. Results are checked both on the controls and in the database.
 */
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "bills/vat_print_window.h"
#include "bills/vat_statements.h"
#include "receipts/receipt_draft.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "vat_fixture.h"

using namespace VatFixture;
using TestDb::run;

namespace {

const QString kType = QStringLiteral("01 增值税普通发票");
const QString kSaveQuestion =
    QStringLiteral("您选择了01 增值税普通发票这个票据类型，为增票的票据类型，是否要保存这个选择？");

// Gives the rows in display order, so comparisons also check the sorting.
QStringList listed(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

// A VAT window of office 01 with the bill type chosen (not kept).
std::unique_ptr<FrmVatInvoicePrint> window(ScriptedPrompt& p) {
  auto w = std::make_unique<FrmVatInvoicePrint>();
  Openers::BillPrintRequest r;
  auto d = std::make_shared<ReceiptDraft>();
  d->officeText = QStringLiteral("01 东区管理处");
  r.receipt = d;
  w->prepare(r);
  p.expectContaining(kSaveQuestion, Prompt::Answer::No);
  // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
  // the handler is called directly. Its question must already be queued.
  w->Combo1->setCurrentIndex(w->Combo1->findText(kType));
  w->Combo1_Click();
  return w;
}

// Replaces the whole text and presses Enter. found only selects which box is expected: the request
// to check the book number, or the failure message. A wrong guess shows up at the caller's
// VERIFY_PROMPTS.
void locate(FrmVatInvoicePrint* w, ScriptedPrompt& p, const QString& number, bool found = true) {
  w->Text1->setText(number);
  p.expect(found ? QStringLiteral("请核对票据入库单编号") : QStringLiteral("票据定位失败，请核对票据的编号是否正确"));
  QTest::keyClick(w->Text1, Qt::Key_Return);
}

}  // namespace

class VatLocationTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    qputenv("PACTORA_HOME", home_.path().toLocal8Bit());
    // Type 09 differs by its 定额 of 1, which must keep it out of Combo1.
    run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('01', '增值税普通发票', 0, 0), "
        "('09', '定额发票', 0, 1)");
    TestLogin::as("1002", "0201", "212");
  }
  void cleanup() {
    // The hook outlives a test and may hold references to its locals, so no lambda may be left for
    // the next one.
    VatDb::取单据号Hook = {};
    qunsetenv("PACTORA_HOME");
  }

  void booksOfASharingDepartmentWithAPaddedCode() {
    book("FP09", "01", "0202", {"001"});
    book("FP08", "02", "0201", {"001"});  // another type
    // The code is stored with blanks around it, so FP09 is listed only if they are ignored in the
    // comparison. Department 0201 owns FP08 itself, but the type keeps that book out.
    run("INSERT INTO 票据共用设置 (共用部门编号, 领用部门编号) VALUES ('0201', ' 0202 ')");
    ScriptedPrompt p;
    auto w = window(p);
    QCOMPARE(entries(w->Combo2), QStringList{"FP09"});
    QCOMPARE(w->Combo2->currentIndex(), -1);
    QCOMPARE(entries(w->Combo1), QStringList{kType});  // 定额 types are not offered
    VERIFY_PROMPTS(p);
  }

  void locationListsThePassedOverBills_data() {
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("located");
    QTest::addColumn<QStringList>("passedOver");
    QTest::newRow("105 of 101 to 110") << range(101, 110) << "105" << range(101, 104);
    QTest::newRow("the lowest") << range(101, 110) << "101" << QStringList();
    // Fails if numbers are compared as text: "98" sorts after "100", so nothing would be listed as
    // lower.
    QTest::newRow("99 is lower than 100") << QStringList{"98", "99", "100", "101"} << "100" << QStringList{"98", "99"};
  }
  void locationListsThePassedOverBills() {
    QFETCH(QStringList, numbers);
    QFETCH(QString, located);
    QFETCH(QStringList, passedOver);
    book("FP01", "01", "0201", numbers);
    ScriptedPrompt p;
    auto w = window(p);
    locate(w.get(), p, located);
    VERIFY_PROMPTS(p);
    QCOMPARE(listed(w->List1), passedOver);
    // Command4 follows the list and Command2 the located bill. For 101 nothing was passed over, so
    // the first is off and the second on.
    QCOMPARE(w->Command4->isEnabled(), !passedOver.isEmpty());
    QVERIFY(w->Command2->isEnabled());
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP01' AND 票据编号 = ?", {located}).toLongLong();
    QCOMPARE(w->locatedId().value_or(0), id);
    // The Tag repeats the id as text and must agree with locatedId().
    QCOMPARE(w->Text1->property("Tag").toString(), QString::number(id));
  }

  void numberInTwoBooks() {
    book("FP02", "01", "0201", {"104", "105"});
    // FP01 goes in after FP02, so the expected order cannot come from the order of insertion.
    book("FP01", "01", "0201", {"105"});
    ScriptedPrompt p;
    auto w = window(p);
    locate(w.get(), p, "105");
    QCOMPARE(entries(w->Combo2), (QStringList{"FP01", "FP02"}));
    QCOMPARE(w->Combo2->currentText(), QString("FP01"));
    QCOMPARE(w->locatedId().value_or(0), scalar("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP01'").toLongLong());
    // a second location searches only those books; a failed one lists all usable books again
    book("FP03", "01", "0201", {"106"});
    locate(w.get(), p, "106", false);
    QCOMPARE(entries(w->Combo2), (QStringList{"FP01", "FP02", "FP03"}));
    QVERIFY(!w->Command2->isEnabled());
    VERIFY_PROMPTS(p);
  }

  // A bill with 核销日期 set is refused as the located one but still counts as passed over: with 103
  // written off, locating 105 lists 101 to 104.
  void writtenOffBillIsNotLocatedButListed() {
    book("FP01", "01", "0201", range(101, 105));
    run("UPDATE 票据 SET 核销日期 = ? WHERE 票据编号 = '103'", {day(QDate(2024, 1, 2))});
    ScriptedPrompt p;
    auto w = window(p);
    locate(w.get(), p, "103", false);
    locate(w.get(), p, "105");
    QCOMPARE(listed(w->List1), range(101, 104));
    VERIFY_PROMPTS(p);
  }

  void voidingTwoOfFour_data() {
    QTest::addColumn<bool>("issuedMeanwhile");
    QTest::newRow("voided") << false;
    QTest::newRow("a bill issued meanwhile rolls all back") << true;
  }
  void voidingTwoOfFour() {
    QFETCH(bool, issuedMeanwhile);
    book("FP01", "01", "0201", range(101, 105));
    ScriptedPrompt p;
    auto w = window(p);
    locate(w.get(), p, "105");
    // Locating 105 filled the list but selected nothing, so the first click must end in this
    // refusal.
    p.expect(QStringLiteral("您没有选择任何要标志为作废的票据"));
    w->Command4->click();
    // Rows 0 and 2 of 101 to 104 are the bills 101 and 103.
    w->List1->item(0)->setSelected(true);
    w->List1->item(2)->setSelected(true);
    // The issue of 103 lands after the selection was made, so voiding has to test the rows again
    // when it writes. Bill 101 would still qualify, yet the count below must be 0: both or none.
    if (issuedMeanwhile) run("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '103'", {day(QDate(2024, 3, 1))});
    p.expect(issuedMeanwhile ? QStringLiteral("所选票据已被其他用户使用或作废，请重新选择")
                             : QStringLiteral("作废处理完成"));
    w->Command4->click();
    VERIFY_PROMPTS(p);
    const int voided = count("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL");
    QCOMPARE(voided, issuedMeanwhile ? 0 : 2);
    if (!issuedMeanwhile) {
      QCOMPARE(column("SELECT 作废人 FROM 票据 WHERE 作废日期 IS NOT NULL ORDER BY 票据编号"),
               (QStringList{"1002", "1002"}));
      QCOMPARE(column("SELECT 作废原因 FROM 票据 WHERE 票据编号 = '101'"), QStringList{"打印错误"});
      QCOMPARE(listed(w->List1), (QStringList{"102", "104"}));
    } else {
      // The list is filled anew after the failure: 103 is issued now and drops out, while 101 is
      // back because its voiding was undone.
      QCOMPARE(listed(w->List1), (QStringList{"101", "102", "104"}));
    }
    // the located bill stays located
    QCOMPARE(w->locatedId().value_or(0), scalar("SELECT ID FROM 票据 WHERE 票据编号 = '105'").toLongLong());
  }

  void editedNumberBlocksTheFinish() {
    book("FP01", "01", "0201", range(101, 105));
    ScriptedPrompt p;
    auto w = window(p);
    locate(w.get(), p, "103");
    QVERIFY(w->Command2->isEnabled());
    // One typed character drops the location, so the bill finished can never differ from the
    // number shown.
    QTest::keyClicks(w->Text1, "4");
    QVERIFY(!w->Command2->isEnabled());
    QVERIFY(!w->locatedId());
    p.expect(QStringLiteral("请定位票据"));
    // click() does nothing on a disabled button, so the handler is called directly to reach its
    // own check.
    w->Command2_Click();
    VERIFY_PROMPTS(p);
  }

  // A book picked by hand: the number is located within that book, or not at all.
  void handPickedBook_data() {
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("locatedIn");  // "" = nothing located
    QTest::addColumn<QStringList>("passedOver");
    QTest::newRow("the second book holding the number") << "FP02"
                                                        << "FP02" << range(101, 102);
    // FP03 holds 101 but not 103: nothing is located, yet its lower bill 101 is listed.
    QTest::newRow("a book without the number") << "FP03"
                                               << "" << range(101, 101);
    QTest::newRow("the book already chosen") << "FP01"
                                             << "FP01" << QStringList{"102"};
  }
  void handPickedBook() {
    QFETCH(QString, picked);
    QFETCH(QString, locatedIn);
    QFETCH(QStringList, passedOver);
    book("FP01", "01", "0201", {"102", "103"});
    book("FP02", "01", "0201", range(101, 105));
    book("FP03", "01", "0201", {"101"});
    ScriptedPrompt p;
    auto w = window(p);
    locate(w.get(), p, "103");
    QCOMPARE(w->Combo2->currentText(), QString("FP01"));
    if (picked == "FP03") {
      // after a failed location every usable book is listed again
      locate(w.get(), p, "109", false);
      // Puts back the number to look for in the picked book, since the failed location left 109 in
      // the field. The detour is needed because Combo2 held only the books with 103, and FP03 was
      // not among them.
      w->Text1->setText("103");
    }
    // a selection in the list tells whether the re-choice changed anything
    if (w->List1->count() > 0) w->List1->item(0)->setSelected(true);
    const int i = w->Combo2->findText(picked);
    QVERIFY(i >= 0);
    w->Combo2->setCurrentIndex(i);
    // Stands for the user's choice, which setCurrentIndex() alone does not report.
    emit w->Combo2->activated(i);
    VERIFY_PROMPTS(p);
    QCOMPARE(listed(w->List1), passedOver);
    QCOMPARE(w->Command2->isEnabled(), !locatedIn.isEmpty());
    if (locatedIn.isEmpty()) {
      QVERIFY(!w->locatedId());
      return;
    }
    const qint64 id = scalar("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = '103'", {locatedIn}).toLongLong();
    QCOMPARE(w->locatedId().value_or(0), id);
    // Choosing the same book again must leave the list alone: filling it anew would have lost the
    // selection.
    if (picked == "FP01") QVERIFY(w->List1->item(0)->isSelected());
  }

  void finishRereadsTheBill() {
    // the statements behind "打印完成": numbering never lowered, the issue date only on a free bill
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name, 编号字, 起始编号) VALUES ('01', '0201', '东区', 41, "
        "50)");
    const qint64 id = bill("FP01", "101");
    db::DbError e;
    // Id, book and number must all agree: the same id under FP02 is no match.
    QCOMPARE(*VatDb::仍可用(id, "FP01", "101", &e), true);
    QCOMPARE(*VatDb::仍可用(id, "FP02", "101", &e), false);
    // Sequence 41 would raise the numbering to 42, which is below the stored 50, so 50 stays. The
    // bill is free and gets its date.
    QCOMPARE(VatDb::打印完成("01", 41, true, id, "FP01", "101", QDate(2024, 5, 6), &e), VatDb::FinishOutcome::Done);
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 50);
    QCOMPARE(scalar("SELECT 开票日期 FROM 票据").toDate(), QDate(2024, 5, 6));
    QCOMPARE(*VatDb::仍可用(id, "FP01", "101", &e), false);
    // The bill already has a date, so the outcome is Taken, and the step from 50 to 61 must not
    // survive either.
    QCOMPARE(VatDb::打印完成("01", 60, true, id, "FP01", "101", QDate(2024, 5, 7), &e), VatDb::FinishOutcome::Taken);
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 50);  // rolled back with it
    // With false the bill is neither tested nor dated, so its earlier issue is no obstacle and the
    // numbering goes to 60 + 1 = 61.
    QCOMPARE(VatDb::打印完成("01", 60, false, id, "FP01", "101", QDate(), &e), VatDb::FinishOutcome::Done);
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 61);
  }

  // Two clients take the office's document number at once: while the first holds its
  // transaction open, the second waits for it and then takes the next number.
  void documentNumberTakenByTwoConnectionsAtOnce() {
    run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name, 编号字, 起始编号) VALUES ('01', '0201', '东区', 101, "
        "41)");
    const QString second = TestDb::openSecondConnection();
    std::atomic<bool> paused{false}, started{false}, done{false};
    VatDb::TakenNumber other;
    std::unique_ptr<QThread> client;
    VatDb::取单据号Hook = [&] {
      // Both takes run this hook, the second one in its own thread. The atomic exchange lets
      // exactly one caller past this line, so the client is started once and does not pause
      // itself.
      if (paused.exchange(true)) return;  // the other client takes without pausing
      client.reset(QThread::create([&] {
        const QString name = QStringLiteral("vat_number_client");
        {
          // A Qt database connection may be used only in the thread that created it, so the clone
          // is made here. The inner block destroys conn before removeDatabase(), which must not
          // find the connection in use.
          QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, name);
          if (conn.open()) {
            started = true;
            other = VatDb::取单据号(QStringLiteral("01"), conn);
          }
        }
        QSqlDatabase::removeDatabase(name);
        done = true;
      }));
      client->start();
      // the first has read the numbering and not yet raised it: give the other every chance
      QElapsedTimer t;
      t.start();
      while (!started && !done && t.elapsed() < 60000) QThread::msleep(10);
      // The second take should still be waiting when these 1.5 seconds run out. If nothing held it
      // back, it would read 41 as well and the checks below would fail.
      t.restart();
      while (!done && t.elapsed() < 1500) QThread::msleep(10);
    };
    const VatDb::TakenNumber first = VatDb::取单据号(QStringLiteral("01"));
    VatDb::取单据号Hook = {};
    // client is set only inside the hook, so this also shows that the pause took place.
    QVERIFY(client);
    QVERIFY(client->wait(60000));
    QVERIFY2(first.outcome == VatDb::TakenNumber::Outcome::Taken, qPrintable(first.error.description));
    QVERIFY2(other.outcome == VatDb::TakenNumber::Outcome::Taken, qPrintable(other.error.description));
    // The first take gets 41 and leaves 42, the second gets 42 and leaves 43.
    QCOMPARE(first.sequence, 41);
    QCOMPARE(other.sequence, 42);
    QCOMPARE(scalar("SELECT 起始编号 FROM 设置管理处").toInt(), 43);
  }

 private:
  QTemporaryDir home_;
};
PACTORA_TEST(VatLocationTest)
#include "vat_location_test.moc"
