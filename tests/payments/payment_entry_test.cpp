#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "payments/register.h"
#include "payment_entry_fixture.h"
#include "support/amount_texts.h"
#include "support/test_registry.h"
#include "support/windows.h"

using namespace PayFixture;

namespace {

// The fakes of the sibling windows: what the payment window asked of them.
struct Panels {
  int attached = 0, lists = 0, vouchers = 0, picks = 0;
  Openers::PaymentPanelsHost host;
  Openers::BudgetSubjectPickRequest lastPick;
  QString pickCode, pickName;
  Panels() {
    Openers::PaymentPanelsAttach = [this](const Openers::PaymentPanelsHost& h) {
      ++attached;
      host = h;
      Openers::PaymentPanelsActions a;
      a.showPaymentList = [this] { ++lists; };
      a.voucherPrint = [this] { ++vouchers; };
      return a;
    };
    Openers::BudgetSubjectPick = [this](const Openers::BudgetSubjectPickRequest& r) {
      ++picks;
      lastPick = r;
      if (!pickCode.isEmpty()) r.handBack(pickCode, pickName);
    };
  }
  ~Panels() {
    Openers::PaymentPanelsAttach = {};
    Openers::BudgetSubjectPick = {};
  }
};

QStringList planTexts(const FlexGrid* g) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r)
    out << QStringList{g->TextMatrix(r, PayCol::计划付款金额), g->TextMatrix(r, PayCol::已付金额),
                       g->TextMatrix(r, PayCol::余额), g->TextMatrix(r, PayCol::选),
                       g->TextMatrix(r, PayCol::本次付款金额)}
               .join('|');
  return out;
}

// The amounts users type, each typed key by key and pasted.
void amountRowsTypedAndPasted() {
  AmountTexts::addColumns();
  QTest::addColumn<bool>("typed");
  for (const AmountTexts::Row& r : AmountTexts::rows()) {
    // a tab cannot be typed into a box: it moves on
    if (!r.text.contains(u'\t')) QTest::addRow("%s, typed", r.name) << r.text << r.value << r.check << true;
    QTest::addRow("%s, pasted", r.name) << r.text << r.value << r.check << false;
  }
}

// Puts the text into the box as a user would: key by key (characters beyond ASCII through the
// input method), or pasted with Ctrl+V over an empty box.
void putInto(QLineEdit* box, const QString& text, bool typed) {
  box->setFocus();
  if (!typed) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    return;
  }
  for (QChar c : text)
    if (c.unicode() < 0x80)
      QTest::keyClick(box, char(c.unicode()));
    else
      typeText(box, QString(c));
}

}  // namespace

class PaymentEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerPaymentWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    closeAll();
    QCOMPARE(WaitCursor::depth(), 0);
    QVERIFY(!Openers::SubjectBrowseHandback合同付款);
  }

  // --- the plan ---------------------------------------------------------------------------

  void plan_data() {
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("paid");
    // M: main; S1 merged supplement; S2 unmerged supplement
    const QStringList merged{"100.00|0.00|100.00|√|100.00",  // M, 2024-04: due, open
                             "40.00|0.00|40.00|√|40.00",     // S1, 2024-05-31: later this month
                             "60.00|60.00|0.00||",           // M, 2024-05-01: paid off
                             "70.00|20.00|50.00||"};         // M, 2024-06-01: next month
    QTest::newRow("main") << "M" << merged << "80.00";
    QTest::newRow("merged supplement") << "S1" << merged << "80.00";
    QTest::newRow("unmerged supplement") << "S2" << QStringList{"999.00|0.00|999.00||"} << "0.00";
  }
  void plan() {
    QFETCH(QString, opened);
    QFETCH(QStringList, rows);
    QFETCH(QString, paid);
    contract("M", "1000.00");
    contract("S1", "300.00", {{"补充", 1}, {"主合同编号", "M"}, {"收付款计划合并", 1}});
    contract("S2", "999.00", {{"补充", 1}, {"主合同编号", "M"}, {"收付款计划合并", 0}});
    instalment("M", QDate(2024, 6, 1), "70.00", {"20.00"}, {"50.00"});  // the void record pays nothing
    instalment("M", QDate(2024, 4, 20), "100.00");
    instalment("S1", QDate(2024, 5, 31), "40.00");
    instalment("M", QDate(2024, 5, 1), "60.00", {"60.00"});
    instalment("S2", QDate(2024, 6, 10), "999.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request(opened, opened == "S2" ? "999.00" : "1000.00"));
    VERIFY_PROMPTS(p);
    QStringList expected = rows;
    if (opened != "S2") std::swap(expected[1], expected[2]);  // date order: 04-20, 05-01, 05-31, 06-01
    QCOMPARE(planTexts(w->MSFlexGrid1), expected);
    // the users' short dates: no leading zeros in month and day
    QCOMPARE(
        column(w->MSFlexGrid1, PayCol::计划付款日期),
        opened == "S2" ? QStringList{"2024/6/10"} : QStringList({"2024/4/20", "2024/5/1", "2024/5/31", "2024/6/1"}));
    QCOMPARE(w->Text3[3]->text(), paid);
    // 余额 is the opened contract's amount less what all listed instalments had paid
    QCOMPARE(w->Text3[4]->text(),
             (Money::parse(w->Text3[2]->text()).value() - Money::parse(paid).value()).format(u"0.00"));
    QCOMPARE(w->Text1->text(), opened == "S2" ? QStringLiteral("0") : QStringLiteral("140.00"));
    QCOMPARE(column(w->MSFlexGrid1, PayCol::序).first(), QStringLiteral("1"));
    QCOMPARE(column(w->MSFlexGrid1, PayCol::科目代号).first(), QStringLiteral("6601"));
    QCOMPARE(w->MSFlexGrid1->ColWidth(PayCol::ID), 0);
    QVERIFY(w->Command1->isEnabled());
  }

  // At its own size the window shows every button and box whole: the budget box and its
  // balance, and the labels of the payment line such as 付款方式, with a large amount in it.
  void everyControlInsideAtTheDefaultSize() {
    contract("M", "98765432.10");
    instalment("M", QDate(2024, 4, 20), "98765432.10");
    FrmPaymentEntry* w = openWindow(request("M", "98765432.10"));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->txtMoney->isVisible());
    const QStringList cut = TestWindows::cutControls(w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
  }

  void paidOffAndMissing() {
    contract("Z", "0.00");
    instalment("Z", QDate(2024, 1, 1), "10.00");
    {
      ScriptedPrompt p;
      p.expect("本合同已经付清合同款");
      FrmPaymentEntry* w = openWindow(request("Z", "0.00"));
      VERIFY_PROMPTS(p);
      QVERIFY(!w->Command1->isEnabled());
      QCOMPARE(p.boxes()[0].title, Prompt::appTitle());
    }
    closeAll();
    // a number the table does not hold: nothing listed, nothing paid
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("NOPE", "500.00"));
    VERIFY_PROMPTS(p);
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QCOMPARE(w->Text3[3]->text(), QStringLiteral("0.00"));
    QCOMPARE(w->Text3[4]->text(), QStringLiteral("500.00"));
  }

  void overpaidIsNeverTicked() {
    contract("O", "100.00");
    instalment("O", QDate(2024, 1, 1), "100.00", {"120.00"});
    instalment("O", QDate(2024, 7, 1), "50.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("O", "100.00"));
    VERIFY_PROMPTS(p);  // 余额 below 0 is not "paid off"
    QCOMPARE(w->Text3[4]->text(), QStringLiteral("-20.00"));
    QVERIFY(w->Command1->isEnabled());
    QVERIFY(!w->isTicked(1));
    clickCell(w->MSFlexGrid1, 1, PayCol::选);
    QVERIFY(!w->isTicked(1));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::本次付款金额), QString());
    w->Text1->setText("1");
    p.expect("超出合同应付总额，请核对");
    w->Command4->click();
    VERIFY_PROMPTS(p);
  }

  // --- ticking, the editor and 分摊 -----------------------------------------------------

  void allocate_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("rows");  // tick|amount per row; empty: the grid untouched
    QTest::addColumn<QString>("refusal");   // empty: spread without a word
    QTest::newRow("150.00") << "150.00" << QStringList{"√|100.00", "|0.00", "√|50.00"} << "";
    QTest::newRow("= 余额") << "180.00" << QStringList{"√|100.00", "|0.00", "√|80.00"} << "";
    QTest::newRow("+0.01") << "180.01" << QStringList{} << "超出合同应付总额，请核对";
    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("zero") << "0" << QStringList{} << "";
    QTest::newRow("negative") << "-5" << QStringList{} << "";
    // spread, a third decimal would come out rounded and never match what 确定 compares
    QTest::newRow("a third decimal") << "12.345" << QStringList{} << "付款金额最多只能有两位小数，请核对";
    QTest::newRow("beyond the limit") << "10000000000000" << QStringList{}
                                      << "付款金额的绝对值不能超过9999999999999.99，请重新输入";
    QTest::newRow("17 digits") << "12345678901234567" << QStringList{}
                               << "付款金额的绝对值不能超过9999999999999.99，请重新输入";
    // read whole, not as the 1 it begins with
    QTest::newRow("thousands separator") << "1,500.00" << QStringList{} << "付款金额必须是数字，请重新输入";
  }
  void allocate() {
    QFETCH(QString, amount);
    QFETCH(QStringList, rows);
    QFETCH(QString, refusal);
    const bool refused = !refusal.isEmpty();
    contract("A", "240.00");
    instalment("A", QDate(2024, 1, 1), "100.00");
    instalment("A", QDate(2024, 2, 1), "60.00", {"60.00"});
    instalment("A", QDate(2024, 8, 1), "80.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("A", "240.00"));
    QCOMPARE(w->Text3[4]->text(), QStringLiteral("180.00"));
    clickCell(w->MSFlexGrid1, 1, PayCol::选);  // untick the automatic selection
    w->Command1->setEnabled(false);
    w->Text1->setText(amount);
    if (refused) p.expect(refusal);
    w->Command4->click();
    VERIFY_PROMPTS(p);
    QStringList got;
    for (int r = 1; r < w->MSFlexGrid1->Rows(); ++r)
      got << w->MSFlexGrid1->TextMatrix(r, PayCol::选) + '|' + w->MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额);
    QCOMPARE(got, (rows.isEmpty() ? QStringList{"|", "|", "|"} : rows));
    QCOMPARE(w->Command1->isEnabled(), !refused);
    QCOMPARE(w->Text1->text(), amount);  // 分摊 leaves the amount as typed
  }

  // 付款金额 typed at normal speed or pasted: no box while the keys go in, the text kept whole,
  // and 分摊 and 确定 judge it as a whole. Refused in words, nothing spread and nothing stored.
  void amountsInThePaymentBox_data() { amountRowsTypedAndPasted(); }
  void amountsInThePaymentBox() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(int, check);
    QFETCH(bool, typed);
    contract("T", "9999999999999.99");
    instalment("T", QDate(2024, 1, 1), "9999999999999.99");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("T", "9999999999999.99"));
    fillDetails(w);
    FlexGrid* g = w->MSFlexGrid1;
    clickCell(g, 1, PayCol::选);  // untick: only 分摊 fills the row
    QCOMPARE(g->TextMatrix(1, PayCol::本次付款金额), QString());
    w->Text1->clear();
    putInto(w->Text1, text, typed);
    VERIFY_PROMPTS(p);  // not a box while typing
    QCOMPARE(w->Text1->text(), text);
    const std::optional<QString> refusal = AmountTexts::refusal(check, QStringLiteral("付款金额"));
    if (refusal) p.expect(*refusal);
    w->Command4->click();
    VERIFY_PROMPTS(p);
    const bool negative = value.startsWith('-');
    QCOMPARE(g->TextMatrix(1, PayCol::本次付款金额), refusal || negative ? QString() : value);
    QCOMPARE(w->Text1->text(), text);
    if (!refusal) return;
    // 确定 says the same, whatever 分摊 left, and writes nothing
    w->Command1->setEnabled(true);
    p.expect(*refusal);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单表"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 0);
    QCOMPARE(w->Label2->text(), QString());
  }

  // A click into the prefilled 付款金额 selects it: typed digits replace the figure instead of
  // going into its middle ("140.020000"). The next click places the caret as usual.
  void clickIntoThePrefilledAmount() {
    contract("C", "1000.00");
    instalment("C", QDate(2024, 4, 20), "140.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("C", "1000.00"));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(w->Text1->text(), QStringLiteral("140.00"));
    w->Command4->setFocus();
    const QPoint middle = w->Text1->rect().center();
    QTest::mouseClick(w->Text1, Qt::LeftButton, {}, middle);
    QVERIFY(w->Text1->hasFocus());
    QCOMPARE(w->Text1->selectedText(), QStringLiteral("140.00"));
    QTest::keyClicks(w->Text1, "150");
    QCOMPARE(w->Text1->text(), QStringLiteral("150"));
    QTest::mouseClick(w->Text1, Qt::LeftButton, {}, middle);
    QVERIFY(!w->Text1->hasSelectedText());
    VERIFY_PROMPTS(p);
  }

  // The instalment's amount typed or pasted in the editor: read whole or refused there, the grid
  // and the total keeping what they had.
  void amountsInTheEditor_data() { amountRowsTypedAndPasted(); }
  void amountsInTheEditor() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(int, check);
    QFETCH(bool, typed);
    contract("E", "9999999999999.99");
    instalment("E", QDate(2024, 1, 1), "9999999999999.99");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("E", "9999999999999.99"));
    FlexGrid* g = w->MSFlexGrid1;
    const QString before = g->TextMatrix(1, PayCol::本次付款金额);
    QCOMPARE(before, QStringLiteral("9999999999999.99"));
    clickCell(g, 1, PayCol::本次付款金额);
    QVERIFY(w->Text2->isVisible());
    const QString field = QStringLiteral("本次付款金额");
    const std::optional<QString> refusal =
        value.startsWith('-') ? field + QStringLiteral("不能为负数，请核对") : AmountTexts::refusal(check, field);
    w->Text2->clear();
    putInto(w->Text2, text, typed);
    VERIFY_PROMPTS(p);  // not a box while typing
    QCOMPARE(w->Text2->text(), text);
    if (refusal) p.expect(*refusal);
    QTest::keyClick(w->Text2, Qt::Key_Return);
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Text2->isVisible(), refusal.has_value());
    QCOMPARE(g->TextMatrix(1, PayCol::本次付款金额), refusal ? before : text);
    QCOMPARE(w->合计().format(u"0.00"), refusal ? before : value);
  }

  void tickAndEdit() {
    Panels panels;
    contract("E", "500.00");
    instalment("E", QDate(2024, 1, 1), "100.00");
    instalment("E", QDate(2024, 9, 1), "200.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("E", "500.00"));
    FlexGrid* g = w->MSFlexGrid1;
    QCOMPARE(w->Text1->text(), QStringLiteral("100.00"));
    // untick: the amount goes, the total follows
    clickCell(g, 1, PayCol::选);
    QCOMPARE(g->TextMatrix(1, PayCol::本次付款金额), QString());
    QCOMPARE(w->Text1->text(), QStringLiteral("0.00"));
    clickCell(g, 2, PayCol::选);
    QVERIFY(w->isTicked(2));
    QCOMPARE(g->TextMatrix(2, PayCol::本次付款金额), QStringLiteral("200.00"));
    // the editor opens on a ticked row only
    clickCell(g, 1, PayCol::余额);
    QVERIFY(w->Text2->isHidden());
    clickCell(g, 2, PayCol::本次付款金额);
    QVERIFY(w->Text2->isVisible());
    p.expect("输入的付款金额大于余额，请核对！");
    enter(w->Text2, "200.01");
    VERIFY_PROMPTS(p);
    QVERIFY(w->Text2->isVisible());
    QVERIFY(w->Command3->isVisible());
    enter(w->Text2, "50");
    QCOMPARE(g->TextMatrix(2, PayCol::本次付款金额), QStringLiteral("50"));
    QVERIFY(w->isTicked(2));
    QCOMPARE(w->Text1->text(), QStringLiteral("50.00"));
    QVERIFY(w->Command3->isHidden());
    QCOMPARE(w->合计().format(u"0.00"), QStringLiteral("50.00"));
    // another click drops what was typed
    clickCell(g, 2, PayCol::本次付款金额);
    typeText(w->Text2, "9");
    clickCell(g, 1, PayCol::计划付款日期);
    QVERIFY(w->Text2->isHidden());
    QCOMPARE(g->TextMatrix(2, PayCol::本次付款金额), QStringLiteral("50"));
    // 0 removes the tick; = 余额 passes
    clickCell(g, 2, PayCol::本次付款金额);
    enter(w->Text2, "0");
    QVERIFY(!w->isTicked(2));
    QCOMPARE(w->合计().format(u"0.00"), QStringLiteral("0.00"));
    clickCell(g, 2, PayCol::选);
    clickCell(g, 2, PayCol::本次付款金额);
    enter(w->Text2, "200.00");
    QVERIFY(w->isTicked(2));
    VERIFY_PROMPTS(p);
  }

  // --- the first activation ---------------------------------------------------------------

  void firstActivation() {
    Panels panels;
    contract("F", "100.00", {{"对方单位", "绿城园林"}});
    run("INSERT INTO 银行帐号 (对方单位, 开户银行, 银行帐号) VALUES ('绿城园林', NULL, '9558')");
    run("UPDATE 预算详细 SET 公式 = 'A+B', 数据代号 = 'X1'");
    ScriptedPrompt p;
    p.expect("科目是有公式项，不可使用，请更改。");
    p.expect("科目是提取项目，不可使用，请更改。");
    FrmPaymentEntry* w = openWindow(request("F", "100.00"));
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("提示!"));
    QCOMPARE(w->Combo1->currentText(), QStringLiteral("银行-网上银行"));
    QCOMPARE(w->Combo2->currentText(), QStringLiteral("预算"));
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("绿化费"));
    QCOMPARE(w->Text9->text(), QStringLiteral("绿化养护费"));
    // a bank row with a Null bank empties the opener's bank
    QCOMPARE(w->Text6->text(), QString());
    QCOMPARE(w->Text7->text(), QStringLiteral("9558"));
    // 1002 holds two posts: listed twice, the login user chosen
    QStringList handlers;
    for (int i = 0; i < w->Combo4->count(); ++i) handlers << w->Combo4->itemText(i);
    QCOMPARE(handlers, (QStringList{"1011 马晓东", "1002 李娜", "1002 李娜"}));
    QCOMPARE(w->Combo4->currentIndex(), 2);
    QStringList categories;
    for (int i = 0; i < w->Combo3->count(); ++i) categories << w->Combo3->itemText(i);
    QCOMPARE(categories.size(), 3);
    QVERIFY(categories.contains("办公费"));
    // the panels: placed, hidden, attached once
    QCOMPARE(panels.attached, 1);
    QCOMPARE(panels.host.Picture1, w->Picture1);
    QCOMPARE(panels.host.contractNo, w->Text3[0]);
    QCOMPARE(panels.host.contractName, w->Text3[1]);
    QVERIFY(w->Picture1->isHidden() && w->Picture2->isHidden() && w->Picture7->isHidden());
    QCOMPARE(w->Picture2->pos(), w->Frame1->pos());
  }

  void bankWithoutRowKeepsTheOpeners() {
    contract("B", "100.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("B", "100.00"));
    QCOMPARE(w->Text6->text(), QStringLiteral("建行"));
    QCOMPARE(w->Text7->text(), QStringLiteral("6217"));
  }

  void pickersAndHandbacksReloadNothing() {
    Panels panels;
    contract("K", "300.00");
    instalment("K", QDate(2024, 1, 1), "100.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("K", "300.00"));
    clickCell(w->MSFlexGrid1, 1, PayCol::选);  // untick: a reload would tick it again
    panels.pickCode = "6602";
    panels.pickName = "维修费";
    w->Command5->click();
    QCOMPARE(panels.picks, 1);
    QCOMPARE(panels.lastPick.deptCode, QStringLiteral("0201"));
    QCOMPARE(panels.lastPick.reimbursementType, QStringLiteral("预算"));
    QCOMPARE(panels.lastPick.code, QStringLiteral("6601"));
    QCOMPARE(w->Text10->text(), QStringLiteral("6602"));
    QCOMPARE(w->Text9->text(), QStringLiteral("维修费"));
    // the subject browser's hand-back writes the two boxes and nothing else
    QVERIFY(Openers::SubjectBrowseHandback合同付款);
    const QString type = w->Combo2->currentText();
    Openers::SubjectBrowseHandback合同付款("6699", "其他费用");
    QCOMPARE(w->Text10->text(), QStringLiteral("6699"));
    QCOMPARE(w->Text9->text(), QStringLiteral("其他费用"));
    QCOMPARE(w->Combo2->currentText(), type);
    QCoreApplication::processEvents();
    QCOMPARE(w->activationCount(), 1);
    QVERIFY(!w->isTicked(1));
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::科目代号), QStringLiteral("6601"));
    // the sibling panels' actions
    w->Command3->click();
    QCOMPARE(panels.lists, 1);
    w->凭证打印();
    QCOMPARE(panels.vouchers, 1);
    // closing clears the hand-back; reopening activates anew
    w->Command2->click();
    closeAll();
    QVERIFY(!Openers::SubjectBrowseHandback合同付款);
    FrmPaymentEntry* again = openWindow(request("K", "300.00"));
    QVERIFY(again->isTicked(1));
  }

  void attachmentPanel() {
    contract("P", "100.00");
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("P", "100.00"));
    QVERIFY(!w->Picture6->isVisible());
    w->Command8->click();
    QVERIFY(w->Picture6->isVisible());
    QCOMPARE(w->Picture6->pos(), w->Frame3->pos());
    w->Image2->click();
    QVERIFY(!w->Picture6->isVisible());
    w->Command8->click();
    w->Command12->click();
    QVERIFY(!w->Picture6->isVisible());
    QCOMPARE(w->Label1_21->text(), QStringLiteral("资料 0 份"));
  }
};

PACTORA_TEST(PaymentEntryTest)
#include "payment_entry_test.moc"
