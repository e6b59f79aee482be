/*
 * Runs one payment from end to end on the demo data: finds a supplement in the contract list,
 * opens its payment window, pays a single instalment and reads the stored form back. The window is
 * modal, so the steps inside it run from a timer while the call that opened it is still waiting.
 * Values noted there are compared with the database after the window has closed.
 */
#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "contracts/contract_list.h"
#include "payments/register.h"
#include "payment_entry_fixture.h"
#include "support/test_registry.h"

using namespace PayFixture;

// A login of the demo company pays a merged supplement's instalment from the contract list.
class PaymentDemoTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    closeAll();
    QCOMPARE(WaitCursor::depth(), 0);
  }

  void paysFromTheContractList() {
    QVERIFY(TestDb::freshDemo());
    // fixture() sets this clock to 10 May 2024 for other tests. It is cleared here because the
    // form number is later compared with the current year.
    PaymentRules::clock = {};
    TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
    registerContractListWindow();
    registerPaymentWindows();
    Openers::ContractListOpen();
    frmPactora* list = Forms::find<frmPactora>();
    QVERIFY(list);
    const QString name = "翠湖花园保洁外包补充协议（增加垃圾清运）";
    const QString no = scalar("SELECT 合同编号 FROM 合同信息 WHERE 合同名称 = ?", {name}).toString();
    const QString main = scalar("SELECT 主合同编号 FROM 合同信息 WHERE 合同编号 = ?", {no}).toString();
    FlexGrid* grid = list->MSFlexGrid1;
    int row = -1;
    for (int r = 1; r < grid->Rows(); ++r)
      if (grid->TextMatrix(r, ContractListCol::合同编号) == no) row = r;
    QVERIFY(row > 0);
    grid->setRow(row);
    ScriptedPrompt p;
    QString number, paid;
    int listed = 0;
    // Has to be scheduled before 收付款处理(), which does not return while the modal window is open.
    // The captured locals stay valid because this function is still waiting in that call.
    QTimer::singleShot(50, [&] {
      FrmPaymentEntry* w = Forms::find<FrmPaymentEntry>();
      QVERIFY(w);
      // Closes the window on every way out of the lambda, including the early return of a failed
      // check. Otherwise the modal call would keep waiting.
      const std::unique_ptr<void, std::function<void(void*)>> closing(w, [w](void*) { w->close(); });
      QVERIFY(w->isModal() && w->isVisible());
      QCOMPARE(w->Text3[0]->text(), no);
      QCOMPARE(w->Text3[5]->text(), QStringLiteral("0201 翠湖花园项目部"));
      listed = w->MSFlexGrid1->Rows() - 1;
      QCOMPARE(w->Combo2->currentText(), QStringLiteral("预算"));
      QCOMPARE(w->Combo3->currentText(), QStringLiteral("保洁费"));
      QCOMPARE(w->Combo4->currentText().left(4), QStringLiteral("1002"));
      // pay the first instalment with something open, alone
      FlexGrid* g = w->MSFlexGrid1;
      int open = -1;
      for (int r = 1; r < g->Rows(); ++r) {
        // Clears the automatic ticks first, so that the later click on the chosen row ticks it and
        // the total equals that row alone. An unreadable 余额 counts as zero and is passed over.
        if (w->isTicked(r)) clickCell(g, r, PayCol::选);
        if (open < 0 && Money::parse(g->TextMatrix(r, PayCol::余额)).value_or(Money()).sign() > 0) open = r;
      }
      QVERIFY(open > 0);
      clickCell(g, open, PayCol::选);
      paid = g->TextMatrix(open, PayCol::本次付款金额);
      QCOMPARE(w->Text1->text(), paid);
      w->Text4->setText("FP-DEMO-1");
      if (w->Text6->text().isEmpty()) w->Text6->setText("工商银行");
      if (w->Text7->text().isEmpty()) w->Text7->setText("6222");
      w->Command1->click();
      QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
      number = scalar("SELECT MAX(凭证编号) FROM 合同付款记录 WHERE 凭证编号 IS NOT NULL").toString();
    });
    list->收付款处理();
    // The first count covers the opened contract and its main contract, the second the other
    // merged supplements. The `<>` condition keeps the opened contract from being counted twice.
    VERIFY_PROMPTS(p);
    // the main contract's plan and the supplement's, paid in one form
    QCOMPARE(listed, count("SELECT COUNT(*) FROM 合同付款计划表 WHERE 合同编号 IN (?, ?)", {no, main}) +
                         count("SELECT COUNT(*) FROM 合同付款计划表 p JOIN 合同信息 c ON c.合同编号 = p.合同编号 "
                               "WHERE c.主合同编号 = ? AND c.收付款计划合并 = 1 AND c.合同编号 <> ?",
                               {main, no}));
    QVERIFY(number.startsWith(QString::number(QDate::currentDate().year()) + "-0201-"));
    // reloaded from the database: 审批中, submitted on the server's day, the head first
    db::Query f("SELECT 报销单ID, 审批日期, 报批日期, 审批通过 FROM 报销单表 WHERE 报销单编号 = ?");
    f.bind(number);
    QVERIFY(f.exec() && f.next());
    QVERIFY(f.value(1).isNull());
    QCOMPARE(db::toDate(f.value(2)), db::serverNow().date());
    QCOMPARE(f.value(3).toInt(), 0);
    QCOMPARE(scalar("SELECT 岗位代号 FROM 报销单审批 WHERE 报销单ID = ?", {f.value(0)}).toString(),
             QStringLiteral("211"));
    QCOMPARE(money(scalar("SELECT " + db::dialect().sumMoney("付款金额") + " FROM 合同付款记录 WHERE 凭证编号 = ?",
                          {number})),
             paid);
  }
};

PACTORA_TEST(PaymentDemoTest)
#include "payment_demo_test.moc"
