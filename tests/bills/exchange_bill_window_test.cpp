/*
 * Runs the real bill window against a fresh test database, with a FakeBillSource standing in for
 * the window that asked for the bill. A source helper fills the fake, request wraps it, and
 * openDirect shows the prepared window without blocking, so boxes, billData and the print button
 * can be inspected. The printing test goes through the modal opener instead and follows one bill
 * into the PDF, the source's answer and the register. Scripted prompts must be set up before the
 * step that raises them.
 */
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "bills/custom_bill_window.h"
#include "bills/exchange_bill_gatherers.h"
#include "core/exchange_bill_rules.h"
#include "bills/register.h"
#include "common/exchange_bill_openers.h"
#include "common/forms.h"
#include "custom_bill_fixture.h"
#include "platform/wait_cursor.h"
#include "support/fake_bill_source.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace CustomBillFixture;
using Openers::CustomBillGatherer;

namespace {

// The question asked after printing. Tests that print script a Yes to it.
const QString k是否正常 = QStringLiteral("是否正常打印票据了？");

// A bill-exchange row: the layout in column 0, groups of eight cells from column 9.
QStringList exchangeRow(const QString& layoutName, const std::vector<QStringList>& groups, int cols = 25) {
  // Unlike the layout name and groups, the width is a separate choice: nothing is trimmed here, so
  // cols must be at least 9 + 8 per full group. The default 25 fits two groups; three need 33.
  QStringList row(cols, QString());
  row[0] = layoutName;
  int start = 9;
  for (const QStringList& g : groups) {
    for (int i = 0; i < g.size(); ++i) row[start + i] = g[i];
    start += 8;
  }
  return row;
}

// The two empty cells at the end complete the group's eight columns, without which the group would
// not be read.
const QStringList kWater = {"水费", "三月", "吨", "10", "2.5", "25.00", "", ""};
const QStringList kPower = {"电费", "三月", "度", "100", "0.6", "60元", "", ""};

// Source windows of the three kinds.
void exchangeSource(FakeBillSource& s, const QString& layoutName, const std::vector<QStringList>& groups,
                    int cols = 25) {
  // Row 0 is the header, so the only bill row is row 1, the one request() selects by default.
  s.grid = {QStringList(cols, "头"), exchangeRow(layoutName, groups, cols)};
  s.Text3_6 = "王先生";
}

// Holds the same two items as kWater and kPower, so both kinds of exchange can share one set of
// expected boxes and the total 85.00. The layout and payer come from fields of their own, not from
// the grid.
void internalSource(FakeBillSource& s, const QString& layoutName) {
  s.grid = {{"序", "项目", "摘要", "单位", "数量", "单价", "金额"},
            {"1", "水费", "三月", "吨", "10", "2.5", "25.00"},
            {"2", "电费", "三月", "度", "100", "0.6", "60元"}};
  s.Combo2 = layoutName;
  s.Text7_0 = "翠湖业主";
}

Openers::CustomBillSourceRequest request(CustomBillGatherer g, FakeBillSource* s) {
  Openers::CustomBillSourceRequest r;
  r.gatherer = g;
  r.tag = g == CustomBillGatherer::Exchange           ? Openers::k调换票处理
          : g == CustomBillGatherer::InternalExchange ? Openers::k内换票处理
                                                      : QStringLiteral("装修票据");
  // Selects the grid row for a bill exchange. The refusal tests overwrite it with a row that
  // cannot be used.
  r.picture1Tag = "1";
  // Names the layout for a decoration bill; the exchanges take theirs from the source.
  r.picture3Tag = "收据A";
  // The request points at the test's own fake, so an answer written back by the window can be read
  // from it afterwards.
  r.source = s;
  return r;
}

// The window set up as the opener does and shown without the modal loop.
FrmCustomBillPrint* openDirect(const Openers::CustomBillSourceRequest& r) {
  // Refusal messages already appear during this call or the showing that follows, so a test must
  // have its ScriptedPrompt ready beforehand.
  FrmCustomBillPrint* w = ExchangeBillGather::prepare(r);
  w->show();
  QCoreApplication::processEvents();
  return w;
}

// The texts of one box array by the box's tag (row or key); "" for a box that shows nothing.
QStringList texts(FrmCustomBillPrint* w, BillFieldGroup g) {
  QStringList out;
  for (QLineEdit* b : w->boxes(g)) out << b->property("Tag").toString() + "=" + b->text();
  return out;
}

// Finds a single field by its key. A missing key ends the whole run through qFatal, because
// QVERIFY and QCOMPARE return without a value and cannot be used in a function that returns a
// string.
QString single(FrmCustomBillPrint* w, const QString& key, bool* right = nullptr) {
  for (QLineEdit* b : w->boxes(BillFieldGroup::Single))
    if (b->property("Tag").toString() == key) {
      if (right) *right = b->alignment() & Qt::AlignRight;
      return b->text();
    }
  qFatal("no single field %s", qPrintable(key));
}

// Needs the pdftotext program on the path. The final "-" sends the text to standard output, and
// waitForFinished also returns false when the program could not start, so a missing tool ends in
// the same qFatal.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(20000)) qFatal("pdftotext did not finish");
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Uses the default locale's short format, the form in which the window shows the issue date.
QString today() { return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat); }

}  // namespace

class ExchangeBillWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerBillWindows(); }
  // Runs before every test and every data row. The printing tests expect number 00000001 and
  // exactly one SJ bill, which holds only when no bill from an earlier row is left.
  void init() {
    QVERIFY(TestDb::fresh());
    login();
    // the department's own layout 收据A (series SJ) with two item rows
    fullLayout(layout("0201", "收据A", "SJ", false), 2);
  }
  // Runs after failed tests too, so a window left open cannot leak into the next one. A depth
  // other than zero means a wait cursor was set and not released.
  void cleanup() {
    closeWindows();
    QCOMPARE(WaitCursor::depth(), 0);
  }

  // The gatherer travels as an int column and is cast back to the enum in the test.
  void theExchangesFillTheLayout_data() {
    QTest::addColumn<int>("gatherer");
    QTest::addColumn<QString>("payer");
    QTest::newRow("bill exchange") << int(CustomBillGatherer::Exchange) << "王先生";
    QTest::newRow("internal exchange") << int(CustomBillGatherer::InternalExchange) << "翠湖业主";
  }
  void theExchangesFillTheLayout() {
    QFETCH(int, gatherer);
    QFETCH(QString, payer);
    FakeBillSource s;
    const auto g = CustomBillGatherer(gatherer);
    if (g == CustomBillGatherer::Exchange)
      exchangeSource(s, "收据A", {kWater, kPower});
    else
      internalSource(s, "收据A");
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(g, &s));
    VERIFY_PROMPTS(p);
    QCOMPARE(texts(w, BillFieldGroup::XM), (QStringList{"1=水费", "2=电费"}));
    QCOMPARE(texts(w, BillFieldGroup::DW), (QStringList{"1=吨", "2=度"}));
    QCOMPARE(texts(w, BillFieldGroup::SL), (QStringList{"1=10", "2=100"}));
    QCOMPARE(texts(w, BillFieldGroup::DJ), (QStringList{"1=2.5", "2=0.6"}));
    // the cells as they stand, the total from their leading numbers
    QCOMPARE(texts(w, BillFieldGroup::JE), (QStringList{"1=25.00", "2=60元"}));
    // These arrays have a box for each row, but an exchange supplies nothing to put in them.
    QCOMPARE(texts(w, BillFieldGroup::SLV), (QStringList{"1=", "2="}));
    QCOMPARE(texts(w, BillFieldGroup::SE), (QStringList{"1=", "2="}));
    bool right = false;
    // 25.00 plus the 60 taken from 60元.
    QCOMPARE(single(w, "合计金额", &right), QStringLiteral("85.00"));
    QVERIFY(right);
    QCOMPARE(single(w, "大写"), QStringLiteral("捌拾伍圆整"));
    QCOMPARE(single(w, "付款人"), payer);
    QCOMPARE(single(w, "备注"), QString());
    QCOMPARE(single(w, "开票日期"), today());
    QCOMPARE(single(w, "票据编号"), QStringLiteral("<打印时自动生成>"));
    QCOMPARE(single(w, "开票人"), QStringLiteral("李娜"));
    for (const QString key : {"收款方式", "地址", "户名", "开票方式"}) QCOMPARE(single(w, key), QString());
    // The payment method is kept in the bill data although its box on the layout was just found
    // empty, so it reaches the register without being printed.
    QCOMPARE(w->billData.收款方式, QStringLiteral("现金"));
    QCOMPARE(w->billData.金额.format(u"0.00"), QStringLiteral("85.00"));
    QCOMPARE(w->billData.开票日期, QDate::currentDate());
    QCOMPARE(w->billData.收款日期, QDate::currentDate());
    QCOMPARE(w->billData.预开, 0);
    // Two items make a size of three: items count from index 1, and element 0 is not one of them.
    // That is why the power line is read at index 2.
    QCOMPARE(w->billData.Items.size(), size_t(3));
    QCOMPARE(w->billData.Items[2].金额.format(u"0.00"), QStringLiteral("60.00"));
    QCOMPARE(w->billData.Items[2].非日常, 1);
    QVERIFY(w->Command1->isEnabled());
  }

  // A row without items is still a valid source. No message appears, the total is 0.00, only
  // element 0 is in Items, and printing stays possible.
  void anEmptyFirstGroupFillsOnlyTheSingleFields() {
    FakeBillSource s;
    exchangeSource(s, "收据A", {});
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(CustomBillGatherer::Exchange, &s));
    VERIFY_PROMPTS(p);
    QCOMPARE(texts(w, BillFieldGroup::XM), (QStringList{"1=", "2="}));
    QCOMPARE(single(w, "合计金额"), QStringLiteral("0.00"));
    QCOMPARE(single(w, "付款人"), QStringLiteral("王先生"));
    QCOMPARE(single(w, "票据编号"), QStringLiteral("<打印时自动生成>"));
    QCOMPARE(w->billData.Items.size(), size_t(1));
    QVERIFY(w->Command1->isEnabled());
  }

  void tooFewLayoutRows() {
    FakeBillSource s;
    // Three full groups need 33 columns, while the layout made in init has two item rows.
    exchangeSource(s, "收据A", {kWater, kPower, {"燃气费", "", "方", "1", "3", "3", "", ""}}, 33);
    ScriptedPrompt p;
    p.expect(ExchangeBill::kTooFewRows);
    FrmCustomBillPrint* w = openDirect(request(CustomBillGatherer::Exchange, &s));
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Command1->isEnabled());
    QVERIFY(w->layoutRefused());
    QCOMPARE(texts(w, BillFieldGroup::XM), (QStringList{"1=水费", "2=电费"}));
    // the row that did not fit is counted, and the single fields are filled
    QCOMPARE(single(w, "合计金额"), QStringLiteral("88.00"));
    QCOMPARE(single(w, "付款人"), QStringLiteral("王先生"));
  }

  // The first case has a good row but an unknown layout; the other two have a good layout but
  // point outside the usable rows. The grid has two rows, so index 2 is already past the end.
  void refusals_data() {
    QTest::addColumn<QString>("picture1");
    QTest::addColumn<QString>("layoutName");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such layout") << "1"
                                    << "收据Z" << ExchangeBill::kNoLayout;
    QTest::newRow("row past the grid") << "2"
                                       << "收据A" << ExchangeBill::kNoSourceRow;
    QTest::newRow("header row") << "0"
                                << "收据A" << ExchangeBill::kNoSourceRow;
  }
  void refusals() {
    QFETCH(QString, picture1);
    QFETCH(QString, layoutName);
    QFETCH(QString, message);
    FakeBillSource s;
    exchangeSource(s, layoutName, {kWater});
    Openers::CustomBillSourceRequest r = request(CustomBillGatherer::Exchange, &s);
    r.picture1Tag = picture1;
    ScriptedPrompt p;
    p.expect(message);
    FrmCustomBillPrint* w = openDirect(r);
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Command1->isEnabled());
    // Here nothing is loaded at all, in contrast to a layout with too few rows, which is loaded
    // and filled and only then refused.
    QVERIFY(!w->layoutLoaded());
    QVERIFY(w->boxes(BillFieldGroup::XM).empty());
    // At most element 0 may exist; no item may have been added.
    QVERIFY(w->billData.Items.size() <= 1);
  }

  // Through the opener, modally: print to PDF, confirm, and the answer lands in the source.
  void printedExchangesAnswerTheirSource_data() {
    QTest::addColumn<int>("gatherer");
    QTest::newRow("bill exchange: Command4") << int(CustomBillGatherer::Exchange);
    QTest::newRow("internal exchange: Command5") << int(CustomBillGatherer::InternalExchange);
  }
  void printedExchangesAnswerTheirSource() {
    QFETCH(int, gatherer);
    const auto g = CustomBillGatherer(gatherer);
    FakeBillSource s;
    if (g == CustomBillGatherer::Exchange)
      exchangeSource(s, "收据A", {kWater, kPower});
    else
      internalSource(s, "收据A");
    PdfPrinter printer;
    ScriptedPrompt p;
    p.expect(k是否正常, Prompt::Answer::Yes);
    bool wasModal = false;
    // Must be scheduled before the opener is called, because that call blocks in the modal loop
    // and only a timer can act on the window meanwhile. A failing QVERIFY inside the lambda leaves
    // just the lambda, so the modal state is stored and checked after the loop.
    QTimer::singleShot(50, [&] {
      FrmCustomBillPrint* w = Forms::find<FrmCustomBillPrint>();
      QVERIFY(w);
      wasModal = w->isModal() && w->isVisible();
      w->Command1->click();
      // whatever happened, the modal loop ends
      if (w->isVisible()) w->done(0);
    });
    Openers::CustomBillSourceOpen(request(g, &s));
    VERIFY_PROMPTS(p);
    QVERIFY(wasModal);
    QCOMPARE(printer.jobs, 1);
    // The answer is the layout's series and the bill number, joined by a comma.
    const QString answer = "SJ,00000001";
    QCOMPARE(s.answers, 1);
    // Each kind of exchange answers through its own field, and the other field must stay empty.
    QCOMPARE(g == CustomBillGatherer::Exchange ? s.Command4Tag : s.Command5Tag, answer);
    QCOMPARE(g == CustomBillGatherer::Exchange ? s.Command5Tag : s.Command4Tag, QString());

    const QString text = pdfText(printer.last());
    // The paper shows the cell as typed, 60元, while the register below holds the number 60.00.
    for (const QString part : {"水费", "电费", "60元", "85.00", "捌拾伍圆整", "00000001"})
      QVERIFY2(text.contains(part), qPrintable(part));
    QVERIFY(text.contains(g == CustomBillGatherer::Exchange ? "王先生" : "翠湖业主"));
    // The placeholder seen on screen must have given way to the real number by the time of
    // printing.
    QVERIFY(!text.contains("<打印时自动生成>"));

    // the register: issued and paid today, with the lines that were printed
    db::Query q(
        "SELECT ID, 开票日期, 收款日期, 预开, 金额, 收款方式, 付款人 FROM 票据 WHERE 入库单编号 = 'SJ' AND 票据编号 = "
        "'00000001'");
    QVERIFY(q.exec() && q.next());
    const qint64 id = q.value(0).toLongLong();
    QCOMPARE(db::toDate(q.value(1)), QDate::currentDate());
    QCOMPARE(db::toDate(q.value(2)), QDate::currentDate());
    QCOMPARE(q.value(3).toInt(), 0);
    QCOMPARE(money(q.value(4)), QStringLiteral("85.00"));
    QCOMPARE(q.text(5), QStringLiteral("现金"));
    QCOMPARE(q.text(6), g == CustomBillGatherer::Exchange ? QStringLiteral("王先生") : QStringLiteral("翠湖业主"));
    q.finish();
    // Ordering by ID returns the lines in the order they were stored, which must match the order
    // on the bill.
    db::Query l(
        "SELECT 项目, 数量, 单价, 金额, 税额, 非日常, 收费项目代号 FROM 票据开票数据 WHERE 票据ID = ? ORDER BY ID");
    l.bind(id);
    QVERIFY(l.exec());
    QStringList got;
    while (l.next())
      got << QStringList{l.text(0),         money(l.value(1)), money(l.value(2)), money(l.value(3)),
                         money(l.value(4)), l.text(5),         l.text(6)}
                 .join('|');
    // The fields are name, quantity, price, amount, 税额, 非日常 and 收费项目代号. The last is empty, hence
    // the bar at the end of each line.
    QCOMPARE(got, (QStringList{"水费|10.00|2.50|25.00|0.00|1|", "电费|100.00|0.60|60.00|0.00|1|"}));
  }

  // A decoration bill gets its layout and nothing else, even though the source row holds a water
  // item. It can still be printed and registered, but no answer goes back to the source and the
  // window does not close.
  void aDecorationBillIsLoadedOnlyAndStaysOpen() {
    FakeBillSource s;
    exchangeSource(s, "收据A", {kWater});
    PdfPrinter printer;
    ScriptedPrompt p;
    FrmCustomBillPrint* w = openDirect(request(CustomBillGatherer::Decoration, &s));
    VERIFY_PROMPTS(p);
    QVERIFY(w->layoutLoaded());
    QCOMPARE(texts(w, BillFieldGroup::XM), (QStringList{"1=", "2="}));
    // Even the number placeholder and the issue date, which the exchanges fill in, are absent
    // here.
    for (QLineEdit* b : w->boxes(BillFieldGroup::Single)) QCOMPARE(b->text(), QString());
    QCOMPARE(w->billData.收款方式, QStringLiteral("现金"));
    QVERIFY(w->Command1->isEnabled());

    // Expected only now, after loading was checked to raise no prompt of its own.
    p.expect(k是否正常, Prompt::Answer::Yes);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(printer.jobs, 1);
    QVERIFY(w->isVisible());
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(s.answers, 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'SJ'"), 1);
    // no second issue of the same data
    w->Command1->click();
    // Printing disabled the button, and click() does nothing on a disabled button, so the job
    // count stays at one.
    QCOMPARE(printer.jobs, 1);
    VERIFY_PROMPTS(p);
  }
};

// As a Q_OBJECT class in a .cpp file, this one also needs its moc output included after it.
PACTORA_TEST(ExchangeBillWindowTest)
#include "exchange_bill_window_test.moc"
