/*
 * Drives the voucher print window against a test database, from opening it to the finished PDF and
 * the stored print date. Before each test, init builds three forms, a_, b_ and c_, which differ in
 * payment method, lines, attachments and approvals. withWindow opens the window through its opener
 * and runs the test's steps while the window is shown; after it closes, the tests read the PDF and
 * the database. The window takes its date from a replaceable clock, which here returns today_.
 * Expected messages are given to ScriptedPrompt before the step that causes them and verified at
 * the end.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/payments_openers.h"
#include "db/lost_save.h"
#include "payment_list_fixture.h"
#include "payments/register.h"
#include "payments/voucher_sheet.h"
#include "payments/voucher_window.h"
#include "platform/print_page.h"
#include "shell/login_context.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace PayFixture;

namespace {

// The form must exist. QVERIFY cannot be used in a function that returns a value, so a failed
// query ends the run through qFatal. A form not yet printed gives a null variant.
QVariant printDate(qint64 id) {
  db::Query q("SELECT 凭证打印日期 FROM 报销单表 WHERE 报销单ID = ?");
  q.bind(id);
  if (!q.exec() || !q.next()) qFatal("print date");
  return q.value(0);
}

// Opens the window through its opener and runs `act` while it is shown.
void withWindow(const Openers::VoucherPrintRequest& r, const std::function<void(FrmVoucherPrint*)>& act) {
  // Stays false if no window of the right type came up. Without this check a test whose steps were
  // never run would pass.
  bool seen = false;
  // a timer of this call only: it must not fire into a later case when no window came
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* w = dynamic_cast<FrmVoucherPrint*>(QApplication::activeModalWidget());
    if (!w) return;
    seen = true;
    act(w);
    // Closing the window lets the opener return. A check that fails inside `act` leaves only
    // `act`, so this line is still reached and the test does not hang.
    w->reject();
  });
  // The timer has to be started before the opener is called, because that call does not return
  // until the window closes. The timeout of 0 fires once events are processed, which is then
  // inside the window's own loop.
  timer.start(0);
  Openers::VoucherPrintOpen(r);
  // A failure here returns from this helper alone; the calling test is marked as failed but runs
  // on.
  QVERIFY(seen);
}

Openers::VoucherPrintRequest request(const QString& mode, const QString& kind, const QList<qint64>& ids) {
  Openers::VoucherPrintRequest r;
  r.mode = mode;
  r.paymentKind = kind;
  for (qint64 id : ids) r.formIds << QString::number(id);
  return r;
}

// Sends the window's own printer to a file, so no real device is needed. It must come before the
// click that prints.
void toPdf(FrmVoucherPrint* w, const QString& path) {
  w->printer()->setOutputFormat(QPrinter::PdfFormat);
  w->printer()->setOutputFileName(path);
}

const double kPt = 72.0 / 25.4;  // points per mm

}  // namespace

class VoucherWindowTest : public QObject {
  Q_OBJECT

  qint64 a_ = 0, b_ = 0, c_ = 0;
  // Read by the clock on each call. A test may change it while the window is open, so init sets it
  // back.
  QDate today_{2026, 3, 9};

 private slots:
  void initTestCase() {
    registerPaymentWindows();
    // The function holds a pointer to this test object, which is why cleanupTestCase removes it
    // again.
    FrmVoucherPrint::clock = [this] { return today_; };
  }
  void cleanupTestCase() { FrmVoucherPrint::clock = nullptr; }
  // Also clears the hook when a test stopped at a failed check. The hook refers to local variables
  // of that test and must not outlive it.
  void cleanup() { db::beforeStatementHook = {}; }

  void init() {
    // The new database comes first; the organisation and forms are then written into it, so no
    // test sees the dates or changes of another.
    QVERIFY(TestDb::fresh());
    organisation();
    LoginContext().CompanyTitle = QStringLiteral("星河物业管理有限公司");
    today_ = QDate(2026, 3, 9);
    a_ = form("F-A", {{"凭证编号", "V-1"}});
    b_ = form("F-B", {{"凭证编号", "V-2"}, {"付款方式", "现金"}, {"银行卡号", "6222001"}});
    c_ = form("F-C", {{"凭证编号", "V-3"}});
    line(a_, "保洁费", "640101", "100.00");
    // Subject 9999 is the case of a line whose subject has no name to show.
    const qint64 lb = line(b_, "科目已删", "9999", "50.00");
    // The empty QVariant stores a missing amount, which is kept apart from an amount of 0.
    line(b_, "金额未填", "640101", QVariant());
    // A record with quantity 0 is not the same as no record: this form shows "0" attachments,
    // while a_, which has none, shows an empty text.
    TestDb::run("INSERT INTO 报销附件 (报销单明细ID, 附件数量) VALUES (?, 0)", {lb});
    const qint64 lc = line(c_, "绿化费", "640101", "1.00");
    // Two records for one line test the sum: 2 + 1 = 3.
    TestDb::run("INSERT INTO 报销附件 (报销单明细ID, 附件数量) VALUES (?, 2), (?, 1)", {lc, lc});
    // Post 211 changes hands: one employee leaves on 31 January 2026 and the next starts on 1
    // February with no end date. Approvals by this post before and after the change must show
    // different names.
    TestDb::run(
        "INSERT INTO 岗位员工new (员工代号, 岗位代号, 入岗日期, 离岗日期) VALUES "
        "('1099', '211', ?, ?), ('1011', '211', ?, NULL), ('1003', '102', ?, NULL)",
        {day(QDate(2020, 1, 1)), day(QDate(2026, 1, 31)), day(QDate(2026, 2, 1)), day(QDate(2020, 1, 1))});
    // Steps 1 and 3 come from the same post, on 15 January and 2 March, on either side of the
    // change of holder.
    approval(a_, 1, "0201", "211", {{"同意", 1}, {"审批日期", QDate(2026, 1, 15)}});
    approval(a_, 2, "0102", "102", {{"同意", 1}, {"审批日期", QDate(2026, 3, 1)}});
    approval(a_, 3, "0201", "211", {{"同意", 1}, {"审批日期", QDate(2026, 3, 2)}});
    // Step 4 has no answer yet and must not appear on the sheet.
    approval(a_, 4, "0102", "102");
  }

  // The sheet's data: the attachment count empty without records, the sum with them; lines in
  // their order with a missing subject unnamed; the given approvals, last step first, each with
  // the holder of the post on its day.
  void sheetData() {
    QString error;
    const auto a = readVoucherSheet(a_, &error);
    const auto b = readVoucherSheet(b_, &error);
    const auto c = readVoucherSheet(c_, &error);
    QVERIFY2(a && b && c, qPrintable(error));
    QCOMPARE(a->attachments, QString());
    QCOMPARE(b->attachments, QString("0"));
    QCOMPARE(c->attachments, QString("3"));
    QCOMPARE(a->deptName, QString("翠湖花园项目部"));
    QCOMPARE(a->date, QString("2026/3/5"));
    QCOMPARE(b->lines.size(), size_t(2));
    QCOMPARE(b->lines[0].name, QString());
    // The line is kept although its amount is missing, and the total counts just the other line's
    // 50.00.
    QVERIFY(!b->lines[1].amount);
    QCOMPARE(b->total().format(u"0.00"), QString("50.00"));
    // Step 3 comes first and step 1 last, with two different holders of the same post.
    QCOMPARE(a->approvals, (std::vector<QString>{"翠湖花园项目部 马晓东", "财务部 刘洋", "翠湖花园项目部 周新"}));
  }

  void noHeaderRecord() {
    // The form's row stays, but with this department code its header can no longer be read.
    TestDb::run("UPDATE 报销单表 SET 部门代号 = '0999' WHERE 报销单ID = ?", {a_});
    QString error;
    QVERIFY(!readVoucherSheet(a_, &error));
    QCOMPARE(error, voucherNoRecordText());
    QVERIFY(!readVoucherSheet(9999, &error));
  }

  // From the payment window: paging off, the label hidden, one page; 打印 prints it once and
  // records the date.
  void fromPaymentWindow() {
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    withWindow(request("报销单", "", {a_}), [&](FrmVoucherPrint* w) {
      // With a single sheet there is nothing to page through.
      for (QPushButton* b : w->Command4) QVERIFY(!b->isEnabled());
      QVERIFY(w->Label1->isHidden());
      QCOMPARE(w->Picture1->pageCount(), 1);
      QCOMPARE(w->previewForm(), a_);
      QVERIFY(printDate(a_).isNull());  // the preview writes nothing
      toPdf(w, dir.filePath("one.pdf"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
      // Printing does not close the window, so the user can print again.
      QVERIFY(w->isVisible());
    });
    const QStringList pages = pdfPages(dir.filePath("one.pdf"));
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains("V-1"));
    QCOMPARE(db::toDate(printDate(a_)), today_);
    QVERIFY(printDate(b_).isNull());
    VERIFY_PROMPTS(prompt);
  }

  // "支付确认清单" acts as "报销单".
  void confirmationListMode() {
    ScriptedPrompt prompt;
    withWindow(request("支付确认清单", "", {b_}), [&](FrmVoucherPrint* w) {
      QCOMPARE(w->sheetCount(), 1);
      QCOMPARE(w->previewForm(), b_);
      QVERIFY(w->Label1->isHidden());
    });
    VERIFY_PROMPTS(prompt);
  }

  void paging() {
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    withWindow(request("报销支付确认", "现金", {a_, b_, c_}), [&](FrmVoucherPrint* w) {
      QCOMPARE(w->Label1->text(), QString("第 1 张 共 3 张"));
      QVERIFY(w->Command4[0]->isEnabled());
      QCOMPARE(w->previewForm(), a_);
      // The counter is compared step by step below: a click redraws the preview exactly once, even
      // when there is no sheet to move to.
      int draws = w->previewDraws();
      // The label is overwritten so that the check sees it being set again; its text would be the
      // same either way on the first sheet.
      w->Label1->setText("x");
      QTest::mouseClick(w->Command4[0], Qt::LeftButton);  // "<" on the first
      QCOMPARE(w->currentSheet(), 1);
      QCOMPARE(w->Label1->text(), QString("第 1 张 共 3 张"));
      QCOMPARE(w->previewDraws(), ++draws);
      // The buttons are not stored in the order of their positions: 0 is back, 1 forward, 2 first
      // and 3 last.
      QTest::mouseClick(w->Command4[3], Qt::LeftButton);  // ">|"
      QCOMPARE(w->previewForm(), c_);
      QCOMPARE(w->previewDraws(), ++draws);
      w->Label1->setText("x");
      QTest::mouseClick(w->Command4[1], Qt::LeftButton);  // ">" on the last
      QCOMPARE(w->currentSheet(), 3);
      QCOMPARE(w->Label1->text(), QString("第 3 张 共 3 张"));
      QCOMPARE(w->previewDraws(), ++draws);
      QTest::mouseClick(w->Command4[0], Qt::LeftButton);
      QCOMPARE(w->previewForm(), b_);
      QCOMPARE(w->Label1->text(), QString("第 2 张 共 3 张"));
      QTest::mouseClick(w->Command4[2], Qt::LeftButton);  // "|<"
      QCOMPARE(w->currentSheet(), 1);
      toPdf(w, dir.filePath("three.pdf"));
      QTest::mouseClick(w->Command4[1], Qt::LeftButton);  // printing starts at 1 whatever is shown
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    const QStringList pages = pdfPages(dir.filePath("three.pdf"));
    QCOMPARE(pages.size(), 3);
    // Pages follow the order of the requested ids: page index 0 must show V-1, index 2 V-3.
    for (int p = 0; p < 3; ++p) QVERIFY2(pages[p].contains(QString("V-%1").arg(p + 1)), qPrintable(pages[p]));
    for (qint64 id : {a_, b_, c_}) QCOMPARE(db::toDate(printDate(id)), today_);
    VERIFY_PROMPTS(prompt);
  }

  void unknownMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("kind");
    QTest::newRow("unknown mode") << "别的"
                                  << "";
    // The confirmation mode needs a payment kind. Without one it behaves like an unknown mode.
    QTest::newRow("confirmation without a kind") << "报销支付确认"
                                                 << "";
  }
  void unknownMode() {
    QFETCH(QString, mode);
    QFETCH(QString, kind);
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    withWindow(request(mode, kind, {a_}), [&](FrmVoucherPrint* w) {
      // With no sheet to show, nothing is drawn, and the click on print leaves no file and no
      // date.
      QCOMPARE(w->previewDraws(), 0);
      toPdf(w, dir.filePath("none.pdf"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
    QVERIFY(printDate(a_).isNull());
    VERIFY_PROMPTS(prompt);
  }

  // A job that cannot go out writes no date and shows the description alone.
  void failingJob() {
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    // The folder does not exist, so the file cannot be created. The expected message contains this
    // same path.
    const QString path = dir.filePath("missing/folder/x.pdf");
    prompt.expect("不能写入文件：" + path);
    withWindow(request("报销单", "", {a_}), [&](FrmVoucherPrint* w) {
      toPdf(w, path);
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    QVERIFY(printDate(a_).isNull());
    VERIFY_PROMPTS(prompt);
  }

  // A sheet that cannot be read prints nothing at all.
  void unreadableSheet() {
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    // The form is spoiled after init has written it. The first sheet is still good, so the window
    // opens with a preview and the error comes up when printing.
    TestDb::run("UPDATE 报销单表 SET 部门代号 = '0999' WHERE 报销单ID = ?", {b_});
    prompt.expect(voucherNoRecordText());  // the preview of sheet 1 is fine; printing meets sheet 2
    withWindow(request("报销支付确认", "网上银行", {a_, b_}), [&](FrmVoucherPrint* w) {
      toPdf(w, dir.filePath("x.pdf"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    // That no file exists shows that the sheets are read before the job starts; otherwise sheet 1
    // would already have been written.
    QVERIFY(!QFile::exists(dir.filePath("x.pdf")));
    QVERIFY(printDate(a_).isNull());
    VERIFY_PROMPTS(prompt);
  }

  // The dates go in one transaction: a failing second update leaves the first form undated too.
  void failingDateStatement_data() {
    QTest::addColumn<bool>("dropTable");
    QTest::newRow("statement fails") << true;
    QTest::newRow("form gone: no row updated") << false;
  }
  void failingDateStatement() {
    QFETCH(bool, dropTable);
    ScriptedPrompt prompt;
    // When the form has been deleted, the message must name its id.
    prompt.expectContaining(dropTable ? "" : QString::number(b_));
    QTemporaryDir dir;
    int updates = 0;
    const qint64 b = b_;
    bool inside = false;
    db::beforeStatementHook = [&updates, &inside, dropTable, b](const QString& sql) {
      // The count rises only for print date updates, and the action is taken at the second one,
      // with the first already done in the open transaction. The flag keeps statements run by the
      // hook itself from entering it again.
      if (inside || !sql.startsWith("UPDATE 报销单表 SET 凭证打印日期") || ++updates != 2) return;
      inside = true;
      // Renaming the table makes the update fail with an error; deleting the row lets it succeed
      // with no row changed. The window must treat both as a failure.
      if (dropTable)
        TestDb::run("ALTER TABLE 报销单表 RENAME TO 报销单表旧");
      else
        TestDb::run("DELETE FROM 报销单表 WHERE 报销单ID = ?", {b});
      inside = false;
    };
    withWindow(request("报销支付确认", "现金", {a_, b_}), [&](FrmVoucherPrint* w) {
      toPdf(w, dir.filePath("x.pdf"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    db::beforeStatementHook = {};
    // Shows that the second update was really reached and the failure took place.
    QCOMPARE(updates, 2);
    // The dates are written after the job has gone out, so the printed file remains even though
    // they are rolled back.
    QVERIFY(QFile::exists(dir.filePath("x.pdf")));
    // This query needs the table under its usual name, so in the first case it also shows that the
    // rename was undone with the transaction.
    QVERIFY(printDate(a_).isNull());
    VERIFY_PROMPTS(prompt);
  }

  // The answer to the print dates' commit is lost on the way back: the window says they are
  // stored, and they are, for the printed forms only.
  void lostAnswerToThePrintDates() {
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt prompt;
    prompt.expect(db::storedAfterLossMessage("刚才的操作"));
    QTemporaryDir dir;
    withWindow(request("报销支付确认", "现金", {a_, b_}), [&](FrmVoucherPrint* w) {
      toPdf(w, dir.filePath("x.pdf"));
      // Armed right before the click, so the commit that loses its answer is the one storing the
      // print dates.
      lost.loseNextCommit();
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    VERIFY_PROMPTS(prompt);
    // Exactly one answer was lost. Without this check, an ordinary commit would satisfy the date
    // checks below as well.
    QCOMPARE(lost.fired(), 1);
    QVERIFY(QFile::exists(dir.filePath("x.pdf")));
    QCOMPARE(db::toDate(printDate(a_)), today_);
    QCOMPARE(db::toDate(printDate(b_)), today_);
    // c_ was not in the request and must stay undated.
    QVERIFY(printDate(c_).isNull());
  }

  // Printing on two days leaves the second date.
  void twoDays() {
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    withWindow(request("报销单", "", {a_}), [&](FrmVoucherPrint* w) {
      toPdf(w, dir.filePath("1.pdf"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
      QCOMPARE(db::toDate(printDate(a_)), QDate(2026, 3, 9));
      // The window remains open across the change of day, so the date has to be asked for at each
      // print and not once on opening.
      today_ = QDate(2026, 3, 10);
      // A second file name lets the last checks tell that the second job went out too.
      toPdf(w, dir.filePath("2.pdf"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    QCOMPARE(db::toDate(printDate(a_)), QDate(2026, 3, 10));
    QVERIFY(QFile::exists(dir.filePath("2.pdf")));
    VERIFY_PROMPTS(prompt);
  }

  // 打印设置 works on the window's own printer; a cancelled setup is silent.
  void printSetup() {
    ScriptedPrompt prompt;
    QPrinter* seen = nullptr;
    // Takes the place of the setup dialog: it notes which printer it was given and returns false,
    // as a cancelled dialog does.
    PrinterDialog::setSetupHandler([&](QPrinter* p, QWidget*) {
      seen = p;
      return false;
    });
    QPrinter* own = nullptr;
    withWindow(request("报销单", "", {a_}), [&](FrmVoucherPrint* w) {
      own = w->printer();
      QTest::mouseClick(w->Command2, Qt::LeftButton);
    });
    // The handler refers to the local `seen`, so it is removed before the test ends.
    PrinterDialog::setSetupHandler({});
    QVERIFY(own);
    // The window has closed by now, so the two pointers are compared but not followed.
    QCOMPARE(seen, own);
    VERIFY_PROMPTS(prompt);
  }

  // The voucher on paper: places within 0.5 mm of the layout, from the printable area's corner.
  void onPaper() {
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("paper.pdf");
    QRectF area;
    withWindow(request("报销单", "", {a_}), [&](FrmVoucherPrint* w) {
      toPdf(w, pdf);
      // Read after the switch to PDF, from the same printer that prints, because the page layout
      // belongs to the printer in use.
      area = w->printer()->pageLayout().paintRect(QPageLayout::Millimeter);
      QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    const auto words = pdfWords(pdf);
    // Gives the first word with this text, or null. The loop below checks that the words exist
    // before their places are read through the pointer.
    auto find = [&](const QString& t) -> const Word* {
      for (const Word& w : words)
        if (w.text == t) return &w;
      return nullptr;
    };
    auto near = [](double got, double want) { return std::abs(got - want) <= 0.5; };
    const double x0 = area.left();
    for (const char* t : {"星河物业管理有限公司", "核", "证", "凭证类型：付款凭证", "报销日期：", "凭证编号：",
                          "附件张数：", "核算单位：", "付款方式：", "摘", "科目代码", "科目名称", "借方金额",
                          "贷方金额", "合计", "100.00", "大写：壹佰圆整"})
      QVERIFY2(find(QString::fromUtf8(t)), t);
    const Word* title = find("星河物业管理有限公司");
    // The layout is 190 mm wide, so its middle lies 95 mm from the left edge of the printable
    // area.
    QVERIFY(near((title->xMin + title->xMax) / 2 / kPt, x0 + 95));
    // The title is spaced out with blanks and arrives as separate words, so its middle is taken
    // from the first character's left edge to the last one's right edge.
    const Word *he = find("核"), *zheng = find("证");
    QVERIFY(near((he->xMin + zheng->xMax) / 2 / kPt, x0 + 95));
    QVERIFY(near(find("凭证类型：付款凭证")->xMin / kPt, x0));
    QVERIFY(near(find("报销日期：")->xMin / kPt, x0 + 53));
    QVERIFY(near(find("凭证编号：")->xMin / kPt, x0 + 101));
    QVERIFY(near(find("附件张数：")->xMin / kPt, x0 + 160));
    QVERIFY(near(find("付款方式：")->xMin / kPt, x0 + 78));
    // The amount stands in the voucher line and in the total row; the loop keeps the last one
    // found. Amounts end 1 mm inside their cell, at 153 + 19 - 1 = 171.
    double amountEnd = 0;
    for (const Word& w : words)
      if (w.text == "100.00") amountEnd = w.xMax;
    QVERIFY2(near(amountEnd / kPt, x0 + 171), qPrintable(QString::number(amountEnd / kPt - x0)));
    QVERIFY(near(find("大写：壹佰圆整")->xMin / kPt, x0 + 11));
    // "审批：" runs into the approvals that follow at x 11
    bool approvals = false;
    for (const Word& w : words)
      if (w.text.startsWith("审批：") && near(w.xMin / kPt, x0)) approvals = true;
    QVERIFY(approvals);
    // the field rows sit yA and yB below the top, measured on the device
    const Word* kind = find("凭证类型：付款凭证");
    const Word* unit = find("核算单位：");
    // Text heights depend on the device's font, so just the order of the two rows is checked.
    QVERIFY(unit->yMin > kind->yMin);
    VERIFY_PROMPTS(prompt);
  }
};

PACTORA_TEST(VoucherWindowTest)
#include "voucher_window_test.moc"
