/*
 * Drives the custom bill print window through its own buttons and checks what it shows, prints,
 * stores and hands back to the caller. A typical test seeds layouts and a bill book, opens the
 * window with a print request, queues the expected prompts and clicks. It then compares the answer
 * string, the PDF jobs and the rows of 票据 and 票据开票数据. Two kinds of bill run through it: the
 * department's own series, numbered at the first print, and bills chosen from a managed book,
 * which must be confirmed before printing. Other tests bring in a second client or a lost
 * connection through hooks on statements and commits. Prompts must be queued before the action
 * that raises them, and hooks and windows are cleared after each test.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

#include "bills/custom_bill_series.h"
#include "bills/custom_bill_window.h"
#include "bills/register.h"
#include "common/exchange_bill_openers.h"
#include "common/forms.h"
#include "contracts/contract_delete.h"
#include "contracts/state_actions.h"
#include "custom_bill_fixture.h"
#include "db/lost_save.h"
#include "platform/print_page.h"
#include "support/held_fixture.h"
#include "platform/wait_cursor.h"
#include "shell/app_control.h"
#include "shell/login_context.h"
#include "support/other_client.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace CustomBillFixture;

namespace {

// The question after each print. Yes makes the bill good. No leads to the reprint hint for a
// self-numbered bill, or to choosing a bill again for a book's.
const QString k是否正常 = QStringLiteral("是否正常打印票据了？");
const QString k重新打印提示 = QStringLiteral("请确认打印机处于正常,然后按[重新打印]按钮");
// Asked when the window is left after a print answered with No. Yes voids the bill already stored,
// No keeps the window open.
const QString k退出确认 = QStringLiteral("确认不再重新打印票据？\n如果您选择[是]，系统将自动作废该票据");

// Ends the run with the missing name instead of returning null, because the callers use the result
// at once.
QLineEdit* box(QWidget* w, const QString& name) {
  auto* b = w->findChild<QLineEdit*>(name);
  if (!b) qFatal("no box %s", qPrintable(name));
  return b;
}

// A managed layout SJ offered to all (with a book issued to 0201) and 0201's own layout CH.
void layouts(int rows = 5) {
  fullLayout(layout("0999", "通用收据", "SJ", true), rows);
  fullLayout(layout("0201", "本部收费单", "CH", false), rows);
  // Three bills not yet issued. The window preselects the lowest, 00000007, which the tests rely
  // on when they confirm without choosing. Tests that count the rows of 票据 have to allow for these
  // three.
  book("SJ01", "SJ", "0201", {"00000007", "00000008", "00000009"});
}

// One word of a printed page with its bounding box. The members stand in the order in which
// words() fills them, and y grows downwards from the top edge.
struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;  // mm from the page's corner
};

// Has pdftotext write the words with their boxes to standard output and picks them out by pattern.
// A PDF that can't be read gives an empty list, so callers look for a word they expect before they
// trust that another is absent.
std::vector<Word> words(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-bbox", pdf, "-"});
  if (!p.waitForFinished(20000)) qFatal("pdftotext did not finish");
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  // The text is taken as it stands in the markup, with entities such as &lt; left undecoded.
  // Searches for the placeholder therefore leave out its angle brackets.
  static const QRegularExpression re(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> out;
  // pdftotext reports points, 72 to the inch: 72 points × 25.4 / 72 = 25.4 mm.
  const double mm = 25.4 / 72;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out.push_back({m.captured(5), m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                   m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
  }
  return out;
}

// The page size of a PDF in points, as pdfinfo reports it ("w x h").
QString pageSize(const QString& pdf) {
  // Returns an empty string when pdfinfo prints no page size, for example for a missing file, so
  // the comparison in the test fails instead of the helper.
  QProcess p;
  p.start("pdfinfo", {pdf});
  if (!p.waitForFinished(20000)) qFatal("pdfinfo did not finish");
  static const QRegularExpression re(R"(Page size:\s+([\d.]+ x [\d.]+) pts)");
  return re.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1);
}

// Opens the window in `mode` on the department's layout CH, loaded by a gatherer as another
// module's window would (the front desk's own gatherer in mode 前台收款).
FrmCustomBillPrint* openInMode(const QString& mode, QString* answer) {
  Openers::BillPrintRequest r = request(2, "CH 本部收费单", {item("物业管理费", "100.00")}, answer);
  r.tag = mode;
  auto* w = Forms::get<FrmCustomBillPrint>();
  // Set before prepare, so the gatherer is in place when the request is handled. In mode 前台收款 none
  // is set here and the window uses the one for that mode.
  if (mode != Openers::k前台收款)
    w->gather = [](FrmCustomBillPrint& win) {
      // The layout is named without its code. The fixed date keeps the bill's date independent of
      // the day of the run.
      win.初始化("本部收费单");
      win.billData.开票日期 = QDate(2024, 3, 5);
    };
  w->prepare(r);
  w->show();
  QCoreApplication::processEvents();
  return w;
}

// Matches a whole word and returns the first one, or nullptr. The pointer refers into the vector,
// so it holds only as long as that vector does.
const Word* find(const std::vector<Word>& ws, const QString& text) {
  for (const Word& w : ws)
    if (w.text == text) return &w;
  return nullptr;
}

}  // namespace

// Each test starts from a fresh database, a login and contract C1, and ends with its windows
// closed and the static hooks empty. The tests can therefore run alone or in any order.
class CustomBillWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerBillWindows(); }
  void init() {
    // The order counts: the login and the contract row need the fresh database.
    QVERIFY(TestDb::fresh());
    login();
    // the receipt's contract, which the bills name
    TestDb::insertRow("合同信息", {{"合同编号", "C1"}, {"合同名称", "合同C1"}});
  }
  void cleanup() {
    closeWindows();
    // These hooks are static and capture locals of the test by reference. They are emptied here
    // too, in case a failed check left the test before its own reset.
    db::beforeStatementHook = {};
    CustomBillSeries::beforeInsertHook = {};
    // A wait cursor that was set must have been taken back on the path the test ran, also where
    // the window refused or an error ended the save.
    QCOMPARE(WaitCursor::depth(), 0);
  }

  // --- the layout ------------------------------------------------------------------------------

  void lookup_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("billType");
    QTest::addColumn<QString>("code");  // the layout found ("" none)
    QTest::addColumn<bool>("managed");
    QTest::newRow("own department, panel 6 empty") << 2 << "CH 本部收费单"
                                                   << "CH" << false;
    // The same layout XX is asked for twice. With kind 2 only the department's own layouts are
    // found and the lookup fails, with kind 3 it succeeds.
    QTest::newRow("another department's, panel 6 empty") << 2 << "XX 别部收费单"
                                                         << "" << false;
    QTest::newRow("another department's, panel 6 set") << 3 << "XX 别部收费单"
                                                       << "XX" << false;
    QTest::newRow("several: the type's code first") << 3 << "SJ2 通用收据"
                                                    << "SJ2" << true;
    // ZZ is no layout's code, so the name alone decides. Two layouts are called 通用收据, and SJ wins
    // because it was inserted first and has the lower ID.
    QTest::newRow("several: then the lowest ID") << 3 << "ZZ 通用收据"
                                                 << "SJ" << true;
    // Only the first blank separates the code from the name. The second one belongs to the name 本部
    // 收费单.
    QTest::newRow("a name with a blank") << 2 << "CB 本部 收费单"
                                         << "CB" << false;
  }
  void lookup() {
    QFETCH(int, kind);
    QFETCH(QString, billType);
    QFETCH(QString, code);
    QFETCH(bool, managed);
    // SJ goes in before SJ2. The row that expects the lowest ID depends on this order.
    layout("0999", "通用收据", "SJ", true);
    layout("0888", "通用收据", "SJ2", true);
    layout("0201", "本部收费单", "CH", false);
    layout("0301", "别部收费单", "XX", false);
    layout("0201", "本部 收费单", "CB", false);
    ScriptedPrompt p;
    // The message comes up while the window opens, so it is queued before openDirect. In the other
    // rows any prompt at all is a failure.
    if (code.isEmpty()) p.expect("没有找到自定义票据格式设置");
    FrmCustomBillPrint* w = openDirect(request(kind, billType, {}, nullptr));
    VERIFY_PROMPTS(p);
    QCOMPARE(w->layoutLoaded(), !code.isEmpty());
    QCOMPARE(w->billData.编号字, code);
    if (!code.isEmpty()) QCOMPARE(w->billData.票据管理, managed);
    // a layout not found never prints
    if (code.isEmpty()) QVERIFY(!w->Command1->isEnabled());
  }

  // The fields of an item row become boxes named after their group and row, such as TextXM_2.
  // Single fields become Text1_1, Text1_2 and so on in the order they are stored, and the Tag
  // property keeps what each box stands for.
  void loadingBuildsTheSheet() {
    const qint64 id = layout("0201", "本部收费单", "CH", false, 400, 300);
    field(id, "项目", 10, 30, 40, "1", 12);
    field(id, "项目", 10, 40, 40, "2", 12);
    field(id, "付款人", 10, 10, 50);
    field(id, "物业地址", 70, 10, 50);
    field(id, "合计金额", 130, 10, 50);
    text(id, "收费单", 100, 2);
    line(id, 0, 20, 400, 20, 2);
    // a column left Null loads as 0
    TestDb::run(
        "INSERT INTO 票据自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) VALUES (?, '备注', NULL, 50, 30, "
        "NULL, NULL, NULL, NULL)",
        {id});
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {}, nullptr));
    VERIFY_PROMPTS(p);
    QVERIFY(w->layoutLoaded());
    QCOMPARE(w->findChild<QLabel*>("Label1_1")->text(), QString("收费单"));
    QVERIFY(w->findChild<QLineEdit*>("TextXM_1") && w->findChild<QLineEdit*>("TextXM_2"));
    QCOMPARE(box(w, "Text1_1")->property("Tag").toString(), QString("付款人"));
    QCOMPARE(box(w, "Text1_2")->property("Tag").toString(), QString("物业地址"));
    QCOMPARE(box(w, "TextXM_2")->property("Tag").toString(), QString("2"));
    // Text1_4 is the 备注 field with the Null position, the fourth single field after 付款人, 物业地址 and
    // 合计金额.
    QCOMPARE(box(w, "Text1_4")->x(), 0);
    // The two 项目 fields take no number in the Text1 series, so four single fields end at Text1_4.
    QVERIFY(!w->findChild<QLineEdit*>("Text1_5"));
    // sizes in mm at the screen's scale; the box is the font's line height in twips ÷ 48.6
    const double px = w->pxPerMm();
    // Positions are stored in mm and rounded only after the scale is applied. Rounding the scale
    // first would shift fields further the farther they lie from the corner.
    QCOMPARE(box(w, "TextXM_1")->x(), qRound(10 * px));
    QCOMPARE(box(w, "TextXM_1")->width(), qRound(40 * px));
    QFont f("宋体");
    f.setPointSizeF(12);
    // Pixels become twips at 1440 to the inch. A line of 16 pixels at 96 dpi is 240 twips, and 240
    // / 48.6 gives a box about 4.94 mm high.
    const double twips = QFontMetricsF(f, w->Picture2).height() * 1440 / w->logicalDpiY();
    QCOMPARE(box(w, "TextXM_1")->height(), qRound(twips / 48.6 * px));
    QCOMPARE(w->Picture2->width(), qRound(400 * px));
    // the paper is wider than the pane: the bars scroll it
    QVERIFY(w->HScroll1->isEnabled() && w->VScroll1->isEnabled());
    QVERIFY(w->HScroll1->maximum() > 0);
    // The bars count in mm, not pixels. Scrolling to 50 moves the sheet 50 mm to the left, hence
    // the negative x.
    w->HScroll1->setValue(50);
    QCOMPARE(w->Picture2->x(), -qRound(50 * px));
    w->VScroll1->setValue(20);
    QCOMPARE(w->Picture2->y(), -qRound(20 * px));
  }

  // --- the receipt's data ------------------------------------------------------------------------

  void gathererOneRowOnFiveAndTheForms() {
    layouts();
    ScriptedPrompt p;
    // The values are picked to show each box's format: the price 12.50 appears as 12.5, the amount
    // 1234.5 unchanged, the tax 3 as 3.00 and the rate 0.06 as 6%. The total in the single field
    // is written with two decimals, 1234.50.
    ReceiptRules::ItemRow r = item("物业管理费", "1234.5", "3", "1", "0.06");
    r[4] = "12.50";
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {r}, nullptr));
    VERIFY_PROMPTS(p);
    QCOMPARE(box(w, "TextXM_1")->text(), QString("物业管理费"));
    QCOMPARE(box(w, "TextSL_1")->text(), QString("1"));
    QCOMPARE(box(w, "TextDJ_1")->text(), QString("12.5"));
    QCOMPARE(box(w, "TextJE_1")->text(), QString("1234.5"));
    QCOMPARE(box(w, "TextSLV_1")->text(), QString("6%"));
    QCOMPARE(box(w, "TextSE_1")->text(), QString("3.00"));
    QCOMPARE(box(w, "TextZY_1")->text(), QString("202401,202402,202403"));
    for (int row = 2; row <= 5; ++row) QCOMPARE(box(w, QString("TextXM_%1").arg(row))->text(), QString());
    QCOMPARE(w->billData.金额.format(u"0.00"), QString("1234.50"));
    // Items[0] is a spare entry and the rows start at index 1, so one item makes a size of two.
    // Code that walks the items has to begin at 1.
    QCOMPARE(w->billData.Items.size(), size_t(2));
    QCOMPARE(w->billData.Items[1].非日常, 0);
    // single fields: the order of fullLayout
    QCOMPARE(box(w, "Text1_1")->text(), QString("翠湖置业"));
    QCOMPARE(box(w, "Text1_2")->text(), QString("1234.50"));
    QVERIFY(box(w, "Text1_2")->alignment() & Qt::AlignRight);
    QVERIFY(!(box(w, "Text1_1")->alignment() & Qt::AlignRight));
    QCOMPARE(box(w, "Text1_3")->text(), QString("壹仟贰佰叁拾肆圆伍角"));
    QCOMPARE(box(w, "Text1_4")->text(), QString("一月"));
    QCOMPARE(box(w, "Text1_5")->text(), QString("2024/3/5"));
    // The number is not known before the first print, so the field holds this placeholder until
    // then.
    QCOMPARE(box(w, "Text1_6")->text(), QString("<打印完成后自动生成>"));
    QCOMPARE(box(w, "Text1_7")->text(), QString("李娜"));
    QCOMPARE(box(w, "Text1_8")->text(), QString("深圳市南山区"));
    QCOMPARE(box(w, "Text1_9")->text(), QString());
    QCOMPARE(box(w, "Text1_10")->text(), QString("现金"));
    QCOMPARE(box(w, "Text1_11")->text(), QString());
    QVERIFY(w->Command1->isEnabled());
  }

  void gathererThreeRowsOnTwo() {
    const qint64 id = layout("0201", "本部收费单", "CH", false);
    fullLayout(id, 2);
    // Rows are not counted by just any box that carries a row number: this one stands in row 3,
    // yet the layout still offers two rows.
    field(id, "金额", 150, 44, 18, "3");  // an amount box of row 3 does not make room for it
    field(id, "合计金额", 150, 60, 18);
    ScriptedPrompt p;
    p.expect("您所选择的自定义票据格式的行数少于应打票据的行数，请重新选择自定义票据格式");
    FrmCustomBillPrint* w =
        openDirect(request(2, "CH 本部收费单", {item("A", "10.00"), item("B", "20.00"), item("C", "30.00")}, nullptr));
    VERIFY_PROMPTS(p);
    QCOMPARE(box(w, "TextXM_1")->text(), QString("A"));
    QCOMPARE(box(w, "TextXM_2")->text(), QString("B"));
    QCOMPARE(box(w, "TextJE_3")->text(), QString());  // row 3's amount box
    // 10 + 20 + 30: the total comes from the request's rows, so it includes C, which found no room
    // on the sheet. The field is the twelfth single one, after the eleven of fullLayout.
    QCOMPARE(box(w, "Text1_12")->text(), QString("60.00"));
    QVERIFY(w->layoutRefused());
    QVERIFY(!w->Command1->isEnabled());
  }

  void gathererBadCells_data() {
    // The index of the cell to spoil in the item row. -1 spoils the draft's total tax instead,
    // which belongs to no row.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("quantity") << 3 << ""
                              << "第1行的数量不是有效的数字，不能打印票据";
    // Digit grouping is not accepted, so 1,000 is refused instead of being read as 1 or 1000.
    QTest::newRow("amount") << 5 << "1,000"
                            << "第1行的金额不是有效的数字，不能打印票据";
    // 10000000000000 is one cent above the limit of 9999999999999.99, the smallest two-decimal
    // amount that must be refused.
    QTest::newRow("net amount too large") << 15 << "10000000000000"
                                          << "第1行的不含税金额的绝对值不能超过9999999999999.99，请重新输入";
    QTest::newRow("total tax") << -1 << "abc"
                               << "合计税额不是有效的数字，不能打印票据";
  }
  void gathererBadCells() {
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    layouts();
    ReceiptRules::ItemRow r = item("物业管理费", "100.00");
    if (column >= 0) r[size_t(column)] = value;
    Openers::BillPrintRequest req = request(2, "CH 本部收费单", {r}, nullptr);
    if (column < 0) draftOf(req).totalTax = value;
    ScriptedPrompt p;
    p.expect(message);
    FrmCustomBillPrint* w = openDirect(req);
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Command1->isEnabled());
  }

  void gathererPreIssued() {
    layouts();
    Openers::BillPrintRequest req = request(2, "CH 本部收费单", {item("物业管理费", "100.00")}, nullptr);
    draftOf(req).preIssued = true;
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(req);
    // For a bill issued before payment the sheet leaves the payment method blank and shows 预开 in
    // the next field. The bill's data keeps the method, so what is printed and what is held differ
    // on purpose here.
    QCOMPARE(box(w, "Text1_10")->text(), QString());
    QCOMPARE(box(w, "Text1_11")->text(), QString("预开"));
    QCOMPARE(w->billData.收款方式, QString("现金"));
    QCOMPARE(w->billData.预开, 1);
  }

  // --- the window's states ------------------------------------------------------------------------

  void enablingOfEachState() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    // own layout: ready at once
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, nullptr));
    QVERIFY(w->Command1->isEnabled());
    QVERIFY(!w->Command4->isVisible());
    // the status bar names who prints beside its captions
    QCOMPARE((QStringList{w->Panel[1]->text(), w->Panel[2]->text(), w->Panel[3]->text(), w->Panel[4]->text()}),
             (QStringList{"部门", "翠湖花园项目部 ", "岗位", "合同管理员 "}));
    closeWindows();
    // managed: waiting until a bill is confirmed
    w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    // A managed layout prints on numbered paper, so the print button waits until 确定 (Command5) has
    // confirmed which bill is in the printer.
    QVERIFY(!w->Command1->isEnabled());
    QVERIFY(w->Command4->isVisible() && w->Command4->isEnabled());
    QCOMPARE(w->Panel[6]->text(), QString("SJ 通用收据"));
    QCOMPARE(entries(w->Combo1), QStringList{"SJ01 通用收据"});
    QCOMPARE(entries(w->Combo2), (QStringList{"00000007", "00000008", "00000009"}));
    w->Command4->click();
    QVERIFY(w->Picture4->isVisible());
    // QRect::right() is x + width - 1, the last pixel inside. The panel therefore ends flush with
    // the button's right edge, and by the same reckoning its bottom touches the top of Picture3.
    QCOMPARE(w->Picture4->geometry().right(), w->Command4->mapTo(w, QPoint(w->Command4->width(), 0)).x() - 1);
    QCOMPARE(w->Picture4->geometry().bottom() + 1, w->Picture3->y());
    w->Command5->click();
    QVERIFY(!w->Picture4->isVisible());
    QVERIFY(w->Command1->isEnabled());
    closeWindows();
    // refused: stays disabled after 确定
    p.expect("您所选择的自定义票据格式的行数少于应打票据的行数，请重新选择自定义票据格式");
    // Six rows on a layout of five. Confirming a bill must not lift the refusal that the row count
    // brought about when the window opened.
    std::vector<ReceiptRules::ItemRow> six(6, item("A", "1.00"));
    w = openDirect(request(3, "SJ 通用收据", six, nullptr));
    VERIFY_PROMPTS(p);
    w->Command5->click();
    QVERIFY(!w->Command1->isEnabled());
    closeWindows();
    // a book without free bills
    TestDb::run("UPDATE 票据 SET 作废日期 = ? WHERE 入库单编号 = 'SJ01'",
                {db::dialect().dateTimeParam(QDateTime::currentDateTime())});
    w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    QCOMPARE(w->Combo2->count(), 0);
    QVERIFY(!w->Command6->isEnabled());
    p.expect("请确定票据编号");
    w->Command5->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(printer.jobs, 0);
  }

  // Of ten books' worth of cases only four may appear, sorted by book number and not by insertion.
  // SJ03 and SJ04 are written off or returned, and FP01 belongs to another code. SJ80 and SJ90
  // come in through sharing with 0201, while SJ70 is shared with 0999 only.
  void bookList() {
    fullLayout(layout("0999", "通用收据", "SJ", true), 2);
    book("SJ05", "SJ", "0201", {"1"});
    book("SJ02", "SJ", "0201", {"1"});
    book("SJ03", "SJ", "0201", {"1"}, "核销");
    book("SJ04", "SJ", "0201", {"1"}, "归还");
    book("FP01", "01", "0201", {"1"});
    book("SJ90", "SJ", "0301", {"1"});
    book("SJ80", "SJ", "0401", {"1"});
    book("SJ70", "SJ", "0501", {"1"});
    // ' 0401 ' is stored with blanks around it and must still match department 0401, whose book
    // SJ80 is expected in the list.
    TestDb::run(
        "INSERT INTO 票据共用设置 (共用部门编号, 领用部门编号) VALUES ('0201', ' 0401 '), ('0201', '0301'), ('0999', "
        "'0501')");
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    QCOMPARE(entries(w->Combo1), (QStringList{"SJ02 通用收据", "SJ05 通用收据", "SJ80 通用收据", "SJ90 通用收据"}));
  }

  // --- printing, the register and the hand-back -------------------------------------------------

  void selfNumberedGoodPrint() {
    layouts();
    // The new bill becomes 00000002 with serial 2: there is no serial to count from, so the search
    // starts at 1 and passes over the number in use.
    bill("CH", "00000001");  // numbered at a confirmation without print: no serial
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    Openers::BillPrintRequest req =
        request(2, "CH 本部收费单", {item("物业管理费", "100.00", "5.66"), item("水费", "20.00", "0")}, &answer);
    // The third buyer cell and the contract number are emptied to see that 地址 and 合同编号 are stored
    // as Null and not as empty text.
    draftOf(req).buyer[2].clear();
    draftOf(req).contractNo.clear();
    FrmCustomBillPrint* w = openDirect(req);
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString("CH,00000002"));
    QVERIFY(QFile::exists(printer.last()));
    db::Query q(
        "SELECT 流水号, 开票部门编号, 开票日期, 收款日期, 预开, 付款人, 金额, 税额, 开票人, 收款人, 收款方式, 地址, "
        "合同编号, ID "
        "FROM 票据 WHERE 入库单编号 = 'CH' AND 票据编号 = '00000002'");
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QCOMPARE(q.text(1), QString("0201"));
    QCOMPARE(db::toDate(q.value(2)), QDate(2024, 3, 5));
    QCOMPARE(db::toDate(q.value(3)), QDate(2024, 3, 5));  // a self-numbered bill is received when issued
    QVERIFY(q.value(4).isNull() || q.value(4).toInt() == 0);
    QCOMPARE(q.text(5), QString("翠湖置业"));
    // The head carries the sums of the lines: 100.00 + 20.00 for the amount and 5.66 + 0 for the
    // tax.
    QCOMPARE(money(q.value(6)), QString("120.00"));
    QCOMPARE(money(q.value(7)), QString("5.66"));
    QCOMPARE(q.text(8), QString("李娜"));
    QCOMPARE(q.text(9), QString("李娜"));
    QCOMPARE(q.text(10), QString("现金"));
    QVERIFY(q.value(11).isNull());
    QVERIFY(q.value(12).isNull());
    const qint64 id = q.value(13).toLongLong();
    db::Query lines(
        "SELECT 项目, 数量, 单价, 金额, 税率, 税额, 科目代号, 收费项目代号, 应税科目, 非日常, 不含税单价, 不含税金额, "
        "票据编号, 入库单编号, 摘要 "
        "FROM 票据开票数据 WHERE 票据ID = ? ORDER BY ID");
    lines.bind(id);
    QVERIFY(lines.exec() && lines.next());
    QCOMPARE(lines.text(0), QString("物业管理费"));
    QCOMPARE(money(lines.value(3)), QString("100.00"));
    QCOMPARE(Money::fromDb(lines.value(4), 4)->format(u"0.00"), QString("0.06"));
    QCOMPARE(money(lines.value(5)), QString("5.66"));
    // The three codes are joined and compared as one string, so a wrong value in one of them fails
    // the check.
    QCOMPARE(lines.text(6) + lines.text(7) + lines.text(8), QString("60010101222101"));
    QCOMPARE(lines.value(9).toInt(), 0);
    // 100.00 / 1.06 = 94.339623 to six places. The unit price without tax keeps six decimals,
    // where two would give 94.34.
    QCOMPARE(Money::fromDb(lines.value(10), 6)->format(u"0.000000"), QString("94.339623"));
    QCOMPARE(lines.text(12) + "/" + lines.text(13), QString("00000002/CH"));
    QCOMPARE(lines.text(14), QString("202401,202402,202403"));
    QVERIFY(lines.next());
    QCOMPARE(lines.text(0), QString("水费"));
    QVERIFY(!lines.next());
  }

  // The answer to the first print's write is lost on the way back: the bill is stored and is the
  // window's own, so the window says so, prints it and hands it back; no second bill is issued.
  void lostAnswerToTheFirstWrite_data() {
    QTest::addColumn<bool>("managed");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("handedBack");
    // The message names a book's bill with its book and number, while a self-numbered bill is just
    // called 票据.
    QTest::newRow("self-numbered") << false << "票据"
                                   << "CH,00000001";
    QTest::newRow("bill book") << true << "票据簿SJ01的00000007号票据"
                               << "SJ01,00000007";
  }
  void lostAnswerToTheFirstWrite() {
    QFETCH(bool, managed);
    QFETCH(QString, what);
    QFETCH(QString, handedBack);
    layouts();
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(managed ? 3 : 2, managed ? "SJ 通用收据" : "CH 本部收费单",
                                               {item("物业管理费", "100.00", "5.66")}, &answer));
    if (managed) w->Command5->click();
    QVERIFY(w->Command1->isEnabled());
    // Armed only after the window is open and the bill confirmed, so the commit that loses its
    // answer is the one of the first print.
    lost.loseNextCommit();
    p.expect(db::storedAfterLossMessage(what)).expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(answer, handedBack);
    QCOMPARE(printer.jobs, 1);
    QVERIFY(!w->isVisible());
    const QString book = handedBack.section(',', 0, 0), number = handedBack.section(',', 1);
    // The book's unused bills are rows of 票据 too, so bills are counted by their issue date. A
    // second attempt that wrote again would make this 2.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NOT NULL",
                   {book, number}),
             1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL"), 0);
  }

  void selfNumberedReprintAndExitVoid_data() {
    // The 退出 button and the window frame are two ways out, and both must ask and void alike.
    QTest::addColumn<bool>("frameClose");
    QTest::newRow("退出") << false;
    QTest::newRow("frame close") << true;
  }
  void selfNumberedReprintAndExitVoid() {
    QFETCH(bool, frameClose);
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("物业管理费", "100.00")}, &answer));
    p.expect(k是否正常, Prompt::Answer::No).expect(k重新打印提示);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Command1->text(), QString("重新打印"));
    // The number is stored before the paper is printed, so after a No the field shows the real
    // number and the reprint uses it again.
    QCOMPARE(box(w, "Text1_6")->text(), QString("00000001"));
    // a reprint: the same number, nothing new written
    p.expect(k是否正常, Prompt::Answer::No).expect(k重新打印提示);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(printer.jobs, 2);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
    // leaving: No keeps the window, Yes voids that bill
    p.expect(k退出确认, Prompt::Answer::No);
    if (frameClose)
      w->close();
    else
      w->Command2->click();
    VERIFY_PROMPTS(p);
    QVERIFY(w->isVisible());
    QCOMPARE(answer, QString("<none>"));
    p.expect(k退出确认, Prompt::Answer::Yes);
    if (frameClose)
      w->close();
    else
      w->Command2->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!w->isVisible());
    QCOMPARE(answer, QString());
    db::Query q("SELECT 作废原因, 作废人, 作废日期 FROM 票据 WHERE 入库单编号 = 'CH' AND 票据编号 = '00000001'");
    QVERIFY(q.exec() && q.next());
    // Leaving the window records 打印失败 and the user's name, whereas voiding a chosen bill of a book
    // records 打印错误 and the user's code.
    QCOMPARE(q.text(0), QString("打印失败"));
    QCOMPARE(q.text(1), QString("李娜"));
    QCOMPARE(db::toDateTime(q.value(2)).date(), QDate::currentDate());
  }

  void reprintGoodHandsBackThatNumber() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("物业管理费", "100.00")}, &answer));
    // Both prints are queued in one script because the two clicks follow each other directly: No
    // and the hint for the first, Yes for the second.
    p.expect(k是否正常, Prompt::Answer::No).expect(k重新打印提示).expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString("CH,00000001"));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH' AND 作废日期 IS NULL"), 1);
  }

  // No, reprint, Yes: in every mode the bill is good, handed back where the mode hands back, and
  // leaving the window afterwards voids nothing.
  void goodReprintIsAGoodPrint_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("answer");
    // Whether a good print closes the window. In a mode without hand-back it stays open with the
    // print button disabled.
    QTest::addColumn<bool>("closes");
    QTest::newRow("前台收款") << "前台收款"
                              << "CH,00000001" << true;
    QTest::newRow("调换票处理") << "调换票处理"
                                << "CH,00000001" << true;
    QTest::newRow("内换票处理") << "内换票处理"
                                << "CH,00000001" << true;
    QTest::newRow("a mode without hand-back") << "装修登记"
                                              << "<none>" << false;
  }
  void goodReprintIsAGoodPrint() {
    QFETCH(QString, mode);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString handedBack;
    FrmCustomBillPrint* w = openInMode(mode, &handedBack);
    QVERIFY(w->layoutLoaded());
    QVERIFY(w->Command1->isEnabled());
    p.expect(k是否正常, Prompt::Answer::No).expect(k重新打印提示);
    w->Command1->click();
    QCOMPARE(w->Command1->text(), QString("重新打印"));
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(handedBack, answer);
    QCOMPARE(w->isVisible(), !closes);
    if (!closes) {
      // printed good: nothing prints again, and 退出 asks nothing and voids nothing
      QVERIFY(!w->Command1->isEnabled());
      // No prompt is queued, so the exit question would fail the test. After a good reprint the
      // earlier No must be forgotten, or leaving would void a good bill.
      w->Command2->click();
      VERIFY_PROMPTS(p);
      QVERIFY(!w->isVisible());
    }
    QCOMPARE(printer.jobs, 2);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH' AND 票据编号 = '00000001' AND 作废日期 IS NULL "
                   "AND 开票日期 IS NOT NULL"),
             1);
  }

  void leavingBeforeAPrintWritesNothing() {
    layouts();
    ScriptedPrompt p;
    QString answer;
    // The book's three bills exist already, so the count is compared with what was there before
    // the window opened.
    const int bills = count("SELECT COUNT(*) FROM 票据");
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, &answer));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString());
    QCOMPARE(count("SELECT COUNT(*) FROM 票据"), bills);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL"), 0);
  }

  void bookBillNoThenVoidChooseAgain() {
    const qint64 id = layout("0999", "通用收据", "SJ", true);
    fullLayout(id, 5);
    book("SJ01", "SJ", "0201", {"00000007", "00000008", "00000009"});
    // Old values are planted to show which columns the print overwrites: the payer is replaced,
    // while 税额 1.23 and serial 77 stay.
    TestDb::run("UPDATE 票据 SET 付款人 = '旧付款人', 流水号 = 77, 税额 = 1.23 WHERE 票据编号 = '00000007'");
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    Openers::BillPrintRequest req = request(3, "SJ 通用收据", {item("物业管理费", "100.00", "5.66")}, &answer);
    draftOf(req).preIssued = true;
    FrmCustomBillPrint* w = openDirect(req);
    w->Command5->click();
    p.expect(k是否正常, Prompt::Answer::No)
        .expect("请确认打印机处于正常，并处理作废的票据后，根据打印机上的票据编号选择票据，然后进行打印");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // The used sheet can't simply be printed again, since its number may be spoiled. The selection
    // panel comes back and printing waits for a new confirmation.
    QVERIFY(!w->Command1->isEnabled());
    QVERIFY(w->Command6->isVisible() && w->Command6->isEnabled());
    QVERIFY(w->Picture4->isVisible());
    db::Query q("SELECT 开票日期, 收款日期, 预开, 付款人, 税额, 流水号, 开票人 FROM 票据 WHERE 票据编号 = '00000007'");
    QVERIFY(q.exec() && q.next());
    QCOMPARE(db::toDate(q.value(0)), QDate(2024, 3, 5));
    // The request is issued before payment, so the bill gets an issue date and 预开 = 1 but no
    // receipt date.
    QVERIFY(q.value(1).isNull());
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.text(3), QString("翠湖置业"));
    QCOMPARE(money(q.value(4)), QString("1.23"));  // a book's bill keeps its 税额
    QCOMPARE(q.value(5).toInt(), 77);
    QCOMPARE(q.text(6), QString("李娜"));
    q.finish();
    // the spoiled bill is voided, the list read again
    p.expect("确认要作废00000007 这张单据", Prompt::Answer::Yes);
    w->Command6->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(entries(w->Combo2), (QStringList{"00000008", "00000009"}));
    db::Query v("SELECT 作废原因, 作废人, 作废日期 FROM 票据 WHERE 票据编号 = '00000007'");
    QVERIFY(v.exec() && v.next());
    QCOMPARE(v.text(0) + "/" + v.text(1), QString("打印错误/1002"));
    // The stored time comes from the moment of the void, so a margin of two minutes is allowed
    // instead of an exact match.
    QVERIFY(qAbs(db::toDateTime(v.value(2)).secsTo(QDateTime::currentDateTime())) < 120);
    v.finish();
    // the next one prints
    w->Command5->click();
    QVERIFY(w->Command1->isEnabled());
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString("SJ01,00000008"));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000008' AND 入库单编号 = 'SJ01'"), 1);
    // A void marks the bill and leaves its lines in place, so the voided number still has the one
    // line it was printed with.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000007'"), 1);
  }

  // An empty payer field empties the book's payer as text, not Null.
  void bookBillTakesAnEmptyPayerAsText() {
    const qint64 id = layout("0999", "通用收据", "SJ", true);
    fullLayout(id, 5);
    book("SJ01", "SJ", "0201", {"00000007"});
    TestDb::run("UPDATE 票据 SET 付款人 = '旧付款人' WHERE 票据编号 = '00000007'");
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    Openers::BillPrintRequest req = request(3, "SJ 通用收据", {item("物业管理费", "100.00", "5.66")}, &answer);
    draftOf(req).buyer[0].clear();
    FrmCustomBillPrint* w = openDirect(req);
    w->Command5->click();
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString("SJ01,00000007"));
    // In SQL a Null never equals '', so this count is 1 only if the payer was stored as empty
    // text.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00000007' AND 付款人 = ''"), 1);
  }

  // After a No the paper this window filled may still be blank: it can be chosen and printed
  // again, also after the list was read anew. A bill filled by another window cannot.
  void bookBillPrintedAgainOnTheSamePaper() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("物业管理费", "100.00", "5.66")}, &answer));
    w->Command5->click();
    p.expect(k是否正常, Prompt::Answer::No)
        .expect("请确认打印机处于正常，并处理作废的票据后，根据打印机上的票据编号选择票据，然后进行打印");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // a spoiled bill of the book is voided: the list is read again and keeps ours
    w->Combo2->setCurrentIndex(w->Combo2->findText("00000009"));
    emit w->Combo2->activated(w->Combo2->currentIndex());
    p.expect("确认要作废00000009 这张单据", Prompt::Answer::Yes);
    w->Command6->click();
    VERIFY_PROMPTS(p);
    // 00000007 already has an issue date, yet it stays in the list because this window filled it.
    // 00000009 has just been voided and is gone.
    QCOMPARE(entries(w->Combo2), (QStringList{"00000007", "00000008"}));
    w->Command5->click();
    QVERIFY(w->Command1->isEnabled());
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString("SJ01,00000007"));
    QCOMPARE(printer.jobs, 2);
    // The second print replaces the bill's lines instead of adding to them, so one item still
    // makes one line.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000007'"), 1);
    QVERIFY(scalar("SELECT 作废日期 FROM 票据 WHERE 票据编号 = '00000007'").isNull());

    // another window: the bill is issued, and stays refused
    closeWindows();
    w = openDirect(request(3, "SJ 通用收据", {item("物业管理费", "100.00")}, &answer));
    QCOMPARE(entries(w->Combo2), QStringList{"00000008"});
    // Puts the bill back by hand, with its ID as item data, as if the list had been read before
    // the bill was issued. The refusal must then come from the check at the write and not from the
    // list.
    w->Combo2->clear();
    w->Combo2->addItem("00000007", scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000007'"));
    w->Combo2->setCurrentIndex(0);
    w->Command5->click();
    p.expect("00000007号票据已经被选择，请选择其他编号票据");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!QFile::exists(printer.last()));
  }

  void bookBillWithoutPayerField() {
    // Neither layout has a 付款人 field, and without it the payer is not written. The book's bill
    // keeps the payer it had, and the new self-numbered one stays Null.
    const qint64 id = layout("0999", "通用收据", "SJ", true);
    field(id, "项目", 10, 20, 30, "1");
    book("SJ01", "SJ", "0201", {"00000007"});
    TestDb::run("UPDATE 票据 SET 付款人 = '旧付款人' WHERE 票据编号 = '00000007'");
    const qint64 own = layout("0201", "本部收费单", "CH", false);
    field(own, "项目", 10, 20, 30, "1");
    ScriptedPrompt p;
    PdfPrinter printer;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    w->Command5->click();
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    closeWindows();
    Openers::BillPrintRequest req = request(2, "CH 本部收费单", {item("A", "10.00")}, nullptr);
    draftOf(req).preIssued = true;
    w = openDirect(req);
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 付款人 FROM 票据 WHERE 票据编号 = '00000007'").toString(), QString("旧付款人"));
    db::Query q("SELECT 付款人, 收款日期, 预开 FROM 票据 WHERE 入库单编号 = 'CH'");
    QVERIFY(q.exec() && q.next());
    QVERIFY(q.value(0).isNull());
    QVERIFY(q.value(1).isNull());
    QCOMPARE(q.value(2).toInt(), 1);
  }

  void linesReplacedNotDuplicated() {
    const qint64 id = bill("SJ01", "00000001");
    // Entry 0 is not stored, so three entries make two lines. Saving them twice must still leave
    // two, because a save removes the bill's earlier lines first.
    std::vector<BillLineItem> items(3);
    items[1].项目 = "A";
    items[2].项目 = "B";
    for (int round = 0; round < 2; ++round) {
      db::DbError e;
      QVERIFY(CustomBillDb::保存票据数据(db::Conn(), id, "SJ01", "00000001", items, &e));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", {id}), 2);
    db::DbError e;
    // A single entry holds no lines at all. The save still clears the old ones, which leaves none.
    QVERIFY(CustomBillDb::保存票据数据(db::Conn(), id, "SJ01", "00000001", std::vector<BillLineItem>(1), &e));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", {id}), 0);
  }

  void secondClientTakesTheChosenBill() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, &answer));
    w->Command5->click();
    {
      QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
      // Issues the bill after it was confirmed here but before it is printed. The window's list is
      // out of date by then, so the state has to be checked again when the bill is written.
      db::Query q(
          "UPDATE 票据 SET 开票日期 = ?, 付款人 = '另一客户' WHERE 入库单编号 = 'SJ01' AND 票据编号 = '00000007'",
          other);
      q.bind(day(QDate::currentDate()));
      QVERIFY(q.exec());
    }
    p.expect("00000007号票据已经被选择，请选择其他编号票据");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!QFile::exists(printer.last()));
    // The refusal also reads the list again, so the taken number disappears and the selection
    // moves on to a bill that is free.
    QCOMPARE(entries(w->Combo2), (QStringList{"00000008", "00000009"}));
    // nothing prints until a bill is chosen again
    QVERIFY(!w->Command1->isEnabled());
    QVERIFY(w->Picture4->isVisible());
    w->Command5->click();
    QVERIFY(w->Command1->isEnabled());
    QVERIFY(!w->Picture4->isVisible());
    QCOMPARE(scalar("SELECT 付款人 FROM 票据 WHERE 票据编号 = '00000007'").toString(), QString("另一客户"));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(answer, QString("<none>"));
    // the chosen void never takes a bill another client issued
    w->Combo2->clear();
    w->Combo2->addItem("00000007", scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000007'"));
    w->Combo2->setCurrentIndex(0);
    p.expect("00000007号票据已经开具或作废，不能作废");
    QVERIFY(!w->票据作废());
    VERIFY_PROMPTS(p);
  }

  // A bill an invoice out stands on (its record open): not listed, and refused when the list was
  // read before the record took it, naming the record; nothing written, nothing printed.
  void aHeldBillIsNotChosen() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    const Outstanding::Doc d = HeldFixture::issuedOut(
        "SJ01", "00000007", scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000007'").toLongLong());
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, &answer));
    QCOMPARE(entries(w->Combo2), (QStringList{"00000008", "00000009"}));
    // listed before the record took the bill
    TestDb::run("UPDATE 在途开票单据 SET 票据ID = NULL, 发票号码 = '00000008'");
    w->票据簿列表();
    QCOMPARE(entries(w->Combo2), (QStringList{"00000007", "00000009"}));
    // Moves the record back while the list stays as it was read, so 00000007 is still on offer
    // although it is held. Only the check at the print can catch this.
    TestDb::run("UPDATE 在途开票单据 SET 票据ID = NULL, 发票号码 = '00000007'");
    w->Command5->click();
    p.expect("00000007号票据已由" + d.describe() + "占用，请选择其他编号票据");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!QFile::exists(printer.last()));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    // The refused print leaves the other record open. It is not this window's to end.
    QCOMPARE(count("SELECT COUNT(*) FROM 在途开票单据 WHERE 结束时间 IS NULL"), 1);
    QCOMPARE(answer, QString("<none>"));
  }

  // The receipt's contract deleted by another desk after the window opened: the first print
  // writes no bill for it, takes no number, and prints nothing.
  void noBillForADeletedContract_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("billType");
    QTest::newRow("bill chosen from a book") << 3 << "SJ 通用收据";
    QTest::newRow("department's own series") << 2 << "CH 本部收费单";
  }
  void noBillForADeletedContract() {
    QFETCH(int, kind);
    QFETCH(QString, billType);
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(kind, billType, {item("A", "10.00")}, &answer));
    if (kind == 3) w->Command5->click();
    // Counted before the print: the three bills of the book. A self-numbered bill that was
    // inserted and not rolled back would raise it.
    const int bills = count("SELECT COUNT(*) FROM 票据");
    QSqlDatabase other = QSqlDatabase::database(TestDb::openSecondConnection());
    // Deleted through another connection, so the window still holds the contract number it was
    // opened with and must look the contract up at the write.
    QVERIFY(db::Query("DELETE FROM 合同信息 WHERE 合同编号 = 'C1'", other).exec());
    p.expect("合同编号为 C1 的合同已被其他用户修改或已不存在，本次操作没有完成，请查看合同的当前状态");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!QFile::exists(printer.last()));
    QCOMPARE(count("SELECT COUNT(*) FROM 票据"), bills);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 合同编号 IS NOT NULL OR 开票日期 IS NOT NULL"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QCOMPARE(answer, QString("<none>"));
  }

  // The first print and the list's delete of the bill's contract at once, on two desks. A delete
  // that comes first leaves no contract for the bill, which is refused; one that comes second
  // waits for the bill, sees it and refuses itself. No bill names a deleted contract.
  void printAndContractDeleteAtOnce_data() {
    QTest::addColumn<bool>("printFirst");
    QTest::newRow("the print, then the delete") << true;
    QTest::newRow("the delete, then the print") << false;
  }
  void printAndContractDeleteAtOnce() {
    QFETCH(bool, printFirst);
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, &answer));
    const qint64 id = scalar("SELECT id FROM 合同信息 WHERE 合同编号 = 'C1'").toLongLong();
    // Starts as Failed, so a delete that never ran can't pass for either of the two expected
    // outcomes.
    DeleteOutcome deleted = DeleteOutcome::Failed;
    BookedMoney booked;
    // Runs the delete on the other client's connection. It writes to locals of the test by
    // reference, so they are read only after other.finish().
    OtherClient other([&](QSqlDatabase conn) {
      db::DbError e;
      deleted = deleteUnsubmittedContract(id, &e, QString(), &booked, conn);
    });
    if (printFirst) {
      // The delete starts when the print reaches its commit. It has to wait for the bill, then
      // finds it and reports Booked with one bill.
      other.startAtCommit();
      p.expect(k是否正常, Prompt::Answer::Yes);
    } else {
      // Here the delete already holds its locks when the print begins and goes on only once the
      // print waits for it. The print then finds the contract gone and shows the changed-contract
      // message.
      QVERIFY(other.holdAtLocks());
      other.releaseWhenOtherWaits();
      p.expect(StateActions::changedMessage("C1"));
    }
    w->Command1->click();
    other.ownSaveDone();
    QVERIFY(other.finish());
    VERIFY_PROMPTS(p);
    // Only PostgreSQL lets the two transactions overlap so that one waits for the other, so the
    // wait is checked there alone.
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    QCOMPARE(int(deleted), int(printFirst ? DeleteOutcome::Booked : DeleteOutcome::Deleted));
    QCOMPARE(booked.bills, printFirst ? 1 : 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = 'C1'"), printFirst ? 1 : 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 合同编号 = 'C1'"), printFirst ? 1 : 0);
    QCOMPARE(answer, printFirst ? QString("CH,00000001") : QString("<none>"));
  }

  // Another client stores the number the print took before it is written: the print takes the
  // next and says nothing about it.
  void selfNumberedCollisionRetries() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    int hooks = 0;
    const QString number = collideOnce(&hooks);
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, &answer));
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // The hook runs once per attempt: the first loses its number to the other client, the second
    // stores the next one.
    QCOMPARE(hooks, 2);
    QCOMPARE(answer, "CH," + number);
    QCOMPARE(printer.jobs, 1);
    // The row the other client stored has no issue date, so it is not counted here.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'CH' AND 开票日期 IS NOT NULL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = 'CH' AND 票据编号 = ?", {number}), 1);
  }

  void failureInTheLinesLeavesNothing_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("self-numbered") << 2;
    QTest::newRow("bill book") << 3;
  }
  void failureInTheLinesLeavesNothing() {
    QFETCH(int, kind);
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    FrmCustomBillPrint* w =
        openDirect(request(kind, kind == 2 ? "CH 本部收费单" : "SJ 通用收据", {item("A", "10.00")}, nullptr));
    if (kind == 3) w->Command5->click();
    const int bills = count("SELECT COUNT(*) FROM 票据");
    // With the table renamed, saving the lines fails after the bill itself was written in the same
    // transaction. This shows that the bill is rolled back together with its lines.
    TestDb::run("ALTER TABLE 票据开票数据 RENAME TO 票据开票数据_x");
    // Only the fixed part of the message is compared, since the rest is the database's own error
    // text.
    p.expectContaining("错误号：");
    w->Command1->click();
    // Renamed back before the checks, because the counts below read this table.
    TestDb::run("ALTER TABLE 票据开票数据_x RENAME TO 票据开票数据");
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据"), bills);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    QVERIFY(!QFile::exists(printer.last()));
    // The button still says 打印 and the field still shows the placeholder: the failed save counts
    // as no print at all, and the user can try again at once.
    QCOMPARE(w->Command1->text(), QString("打印"));
    QVERIFY(w->Command1->isEnabled());
    QCOMPARE(box(w, "Text1_6")->text(), QString("<打印完成后自动生成>"));
  }

  void choosingThePrinter() {
    layouts();
    ScriptedPrompt p;
    int asked = 0;
    QTemporaryDir dir;
    // Stands in for the printer dialog. The handler is static and captures locals, so it is taken
    // out again right after the click.
    PrinterDialog::setHandler([&](QWidget*) {
      ++asked;
      return PrintPage::toPdf(dir.filePath("chosen.pdf"));
    });
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, nullptr));
    QVERIFY(w->Label2->text().startsWith("所选打印机："));
    w->Command3->click();
    PrinterDialog::setHandler({});
    QCOMPARE(asked, 1);
    QVERIFY(w->Label2->text().startsWith("选择打印机："));
    QVERIFY(!QFile::exists(dir.filePath("chosen.pdf")));  // choosing prints nothing
    VERIFY_PROMPTS(p);
  }

  // The printer chosen with 选择打印机 prints the bill and its reprint, with the paper chosen there.
  void chosenPrinterKeepsItsSettings() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    QTemporaryDir dir;
    const QString chosen = dir.filePath("chosen.pdf");
    PrinterDialog::setHandler([&](QWidget*) {
      std::unique_ptr<PrintPage> page = PrintPage::toPdf(chosen);
      // A paper of an unusual size without margins, so that a print which fell back to default
      // settings would show in the page size.
      page->printer()->setPageSize(QPageSize(QSizeF(190, 93), QPageSize::Millimeter, "bill"));
      page->printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
      return page;
    });
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, nullptr));
    w->Command3->click();
    PrinterDialog::setHandler({});
    // The size in points as pdfinfo reports it: 190 / 25.4 × 72 rounds to 539 and 93 / 25.4 × 72
    // to 264, so "539 x 264".
    const QString size = QString("%1 x %2").arg(qRound(190 / 25.4 * 72)).arg(qRound(93 / 25.4 * 72));
    p.expect(k是否正常, Prompt::Answer::No).expect(k重新打印提示);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(pageSize(chosen), size);
    // Removed so that the reprint has to write the file anew. Otherwise the second size check
    // could pass on the first print's file.
    QVERIFY(QFile::remove(chosen));
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(pageSize(chosen), size);
    QCOMPARE(printer.jobs, 0);  // nothing went to the default printer
  }

  void noPrinterWritesNothing() {
    layouts();
    ScriptedPrompt p;
    PdfPrinter printer;
    printer.none = true;
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, nullptr));
    p.expect("没有安装打印机，请先安装打印机");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // The three bills of the book and no fourth: the printer is looked for before a number is
    // taken.
    QCOMPARE(count("SELECT COUNT(*) FROM 票据"), 3);
  }

  // --- voids on a lost connection -----------------------------------------------------------------

  void voidReconnects() {
    if (!TestDb::isPostgres()) QSKIP("a server session to lose: PostgreSQL only");
    layouts();
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    int losses = 0;
    // Cuts the server session just before the first void statement is sent. The counter lets the
    // second attempt through, which needs a new connection to succeed.
    db::beforeStatementHook = [&](const QString& sql) {
      if (losses == 0 && sql.startsWith("UPDATE 票据 SET 作废日期")) {
        ++losses;
        TestDb::terminateConn();
      }
    };
    QVERIFY(w->票据作废());
    db::beforeStatementHook = {};
    VERIFY_PROMPTS(p);
    QCOMPARE(losses, 1);
    QCOMPARE(scalar("SELECT 作废原因 FROM 票据 WHERE 票据编号 = '00000007'").toString(), QString("打印错误"));
  }

  // The first attempt voided the bill, but its answer was lost with the connection: the retry
  // finds it voided and says so.
  void voidRetriedFindsItVoided() {
    if (!TestDb::isPostgres()) QSKIP("a server session to lose: PostgreSQL only");
    layouts();
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    const QString other = TestDb::openSecondConnection();
    int losses = 0;
    db::beforeStatementHook = [&](const QString& sql) {
      if (losses > 0 || !sql.startsWith("UPDATE 票据 SET 作废日期")) return;
      ++losses;
      // Stores the void through another connection and then cuts the session. To the window this
      // looks like a first attempt that was carried out but never confirmed.
      db::Query q("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = '1002' WHERE 票据编号 = '00000007'",
                  QSqlDatabase::database(other));
      q.bind(db::dialect().dateTimeParam(QDateTime::currentDateTime()));
      if (!q.exec()) qFatal("void: %s", qPrintable(q.error().description));
      TestDb::terminateConn();
    };
    p.expect("00000007号票据已经作废");
    // A bill found voided on the retry counts as success, since the state the user asked for is
    // reached.
    QVERIFY(w->票据作废());
    db::beforeStatementHook = {};
    VERIFY_PROMPTS(p);
    QCOMPARE(losses, 1);
  }

  // The void reached the database but its answer was lost: the db layer finds it stored and
  // says so; the UPDATE is not sent again and the bill keeps the one void it got.
  void voidWhoseAnswerIsLostIsNotSentAgain() {
    layouts();
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    LostAnswer lost;
    QVERIFY(lost.ready());
    // Counts the void statements sent. One that was repeated after the loss would make this 2.
    int sent = 0;
    db::beforeStatementHook = [&](const QString& sql) {
      if (sql.startsWith("UPDATE 票据 SET 作废日期")) ++sent;
    };
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage(QStringLiteral("刚才的操作")));
    lost.loseNextCommit();
    QVERIFY(w->票据作废());
    db::beforeStatementHook = {};
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(sent, 1);
    QCOMPARE(scalar("SELECT 作废原因 FROM 票据 WHERE 票据编号 = '00000007'").toString(), QString("打印错误"));
  }

  void voidThreeLossesEndTheProgram() {
    if (!TestDb::isPostgres()) QSKIP("a server session to lose: PostgreSQL only");
    layouts();
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("A", "10.00")}, nullptr));
    int losses = 0, ends = 0;
    // Replaces the end of the program with a counter, as the real end would stop the test run. It
    // is removed again below because it refers to a local.
    AppControl::setEndHandler([&] { ++ends; });
    db::beforeStatementHook = [&](const QString& sql) {
      // Unlike in the tests above nothing limits the losses, so each attempt fails. After three
      // the window gives up, names the bill to be voided later and ends the program.
      if (sql.startsWith("UPDATE 票据 SET 作废日期")) {
        ++losses;
        TestDb::terminateConn();
      }
    };
    p.expect(
         "由于无法登录服务器，收款数据将不能保存。\n请记住本票据的编号，等本系统恢复运行后作废该票据，切记！\n票据簿：S"
         "J01  票据编号：00000007")
        .expect("【提醒】本系统将自动退出！等服务器或网络正常后再使用本系统。");
    QVERIFY(!w->票据作废());
    db::beforeStatementHook = {};
    AppControl::setEndHandler({});
    VERIFY_PROMPTS(p);
    QCOMPARE(losses, 3);
    QCOMPARE(ends, 1);
    QVERIFY(scalar("SELECT 作废日期 FROM 票据 WHERE 票据编号 = '00000007'").isNull());
  }

  // The demo company's two layouts load with every key, and the department's prints.
  void demoLayouts() {
    // This database replaces the one init() prepared, so the login and the contract have to be
    // made again.
    QVERIFY(TestDb::freshDemo());
    login();
    TestDb::insertRow("合同信息", {{"合同编号", "C1"}, {"合同名称", "合同C1"}});
    ScriptedPrompt p;
    PdfPrinter printer;
    QString answer;
    FrmCustomBillPrint* w =
        openDirect(request(2, "CHSF 翠湖花园收费单", {item("物业管理费", "100.00", "5.66")}, &answer));
    VERIFY_PROMPTS(p);
    QVERIFY(w->layoutLoaded());
    QCOMPARE(w->boxes(BillFieldGroup::XM).size(), size_t(5));
    QCOMPARE(w->boxes(BillFieldGroup::Single).size(), size_t(11));
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(answer, QString("CHSF,00000001"));
    if (!qEnvironmentVariableIsEmpty("PACTORA_KEEP_PDF"))
      QFile::copy(printer.last(), qEnvironmentVariable("PACTORA_KEEP_PDF"));
    closeWindows();
    w = openDirect(request(3, "SJ 通用收款收据", {item("物业管理费", "100.00")}, &answer));
    VERIFY_PROMPTS(p);
    QVERIFY(w->layoutLoaded());
    QVERIFY(w->Combo2->count() > 0);
    // the book's paper gets the chosen number, never the placeholder
    const QString number = w->Combo2->currentText();
    w->Command5->click();
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // The entry reads "book name", so the part before the first blank is the book number that the
    // answer begins with.
    QCOMPARE(answer, w->Combo1->currentText().section(' ', 0, 0) + "," + number);
    const std::vector<Word> ws = words(printer.last());
    QVERIFY(find(ws, number));
    for (const Word& word : ws) QVERIFY2(!word.text.contains("打印完成后"), qPrintable(word.text));
  }

  // A field that still holds the placeholder prints as nothing.
  void placeholderNeverPrinted() {
    layouts();
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(3, "SJ 通用收据", {item("物业管理费", "100.00")}, nullptr));
    QCOMPARE(box(w, "Text1_6")->text(), QString("<打印完成后自动生成>"));
    QTemporaryDir dir;
    std::unique_ptr<PrintPage> page = PrintPage::toPdf(dir.filePath("p.pdf"));
    // Prints directly, without the save that puts the real number into the field, so the
    // placeholder is still there when the page is drawn.
    QVERIFY(w->票据打印(*page));
    const std::vector<Word> ws = words(dir.filePath("p.pdf"));
    // Shows that the page has text at all. On an empty page the check for the missing placeholder
    // would prove nothing.
    QVERIFY(find(ws, "物业管理费"));
    for (const Word& word : ws) QVERIFY2(!word.text.contains("打印完成后"), qPrintable(word.text));
  }

  // --- the printout --------------------------------------------------------------------------------

  void printout() {
    const qint64 id = layout("0201", "本部收费单", "CH", false, 150, 80);
    text(id, "收费单", 20, 5, 14, true);
    line(id, 5, 15, 145, 15, 3);
    line(id, 5, 15, 5, 60, 1);
    field(id, "项目", 10, 20, 30, "1");
    field(id, "金额", 100, 20, 30, "1");
    field(id, "摘要", 45, 20, 18, "1", 9);
    field(id, "票据编号", 110, 5, 30);
    ScriptedPrompt p;
    PdfPrinter printer;
    ReceiptRules::ItemRow r = item("物业管理费", "1234.5");
    // Eight months are too long for a field 18 mm wide at 9 points, so the summary breaks into
    // five lines or more. The limit of four can't be tested with fewer.
    r[1] = "202401,202403,202405,202407,202409,202411,202501,202503";
    FrmCustomBillPrint* w = openDirect(request(2, "CH 本部收费单", {r}, nullptr));
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    const std::vector<Word> ws = words(printer.last());
    QVERIFY(!ws.empty());
    const double margin = 10;  // the PDF page's printable area starts 10 mm in
    const Word* title = find(ws, "收费单");
    QVERIFY(title);
    // Paper coordinates start at the printable area, so the margin is taken off first: a title
    // placed at 20 mm has its left edge 30 mm from the page's corner.
    QVERIFY2(qAbs(title->xMin - margin - 20) < 1 && qAbs(title->yMin - margin - 5) < 1,
             qPrintable(QString("%1,%2").arg(title->xMin).arg(title->yMin)));
    const Word* amount = find(ws, "1234.5");
    QVERIFY(amount);
    // Amounts are right-aligned, so the right edge is compared: the field starts at 100 and is 30
    // wide, which puts it at 130 mm.
    QVERIFY2(qAbs(amount->xMax - margin - 130) < 1, qPrintable(QString::number(amount->xMax)));
    const Word* number = find(ws, "00000001");
    QVERIFY(number);
    QVERIFY(qAbs(number->xMin - margin - 110) < 1 && qAbs(number->yMin - margin - 5) < 1);
    // the summary: four lines at T + j × the height of "的", no fifth
    const QStringList lines = w->billData.SummaryLines;
    QVERIFY2(lines.size() >= 5, qPrintable(lines.join('|')));
    const Word* fourth = find(ws, lines[3]);
    QVERIFY2(fourth, qPrintable(lines[3]));
    const double pitch = w->sheetTextHeight("的");
    // Lines count from 0, so the fourth lies three line heights below the field's top at 20 mm.
    QVERIFY2(qAbs(fourth->yMin - margin - (20 + 3 * pitch)) < 1, qPrintable(QString::number(fourth->yMin)));
    QVERIFY(qAbs(fourth->xMin - margin - 45) < 1);
    // The fifth line exists in the bill's data but is left off the paper, since the summary prints
    // at most four.
    QVERIFY(!find(ws, lines[4]));
    if (!qEnvironmentVariableIsEmpty("PACTORA_KEEP_PDF"))
      QFile::copy(printer.last(), qEnvironmentVariable("PACTORA_KEEP_PDF"));
  }
};

PACTORA_TEST(CustomBillWindowTest)
#include "custom_bill_window_test.moc"
