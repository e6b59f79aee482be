#include <QLabel>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "contracts/contract_delete.h"
#include "payments/approval_route.h"
#include "payments/form_generation.h"
#include "payments/register.h"
#include "db/lost_save.h"
#include "db/numbering.h"
#include "overlap.h"
#include "payment_entry_fixture.h"
#include "support/windows.h"
#include "support/other_client.h"
#include "support/pg_proxy.h"
#include "support/desk_zone.h"
#include "support/test_registry.h"

using namespace PayFixture;

namespace {

int forms() { return count("SELECT COUNT(*) FROM 报销单表"); }
int writtenRows() {
  return count(
      "SELECT (SELECT COUNT(*) FROM 报销单表) + (SELECT COUNT(*) FROM 报销单明细) + (SELECT COUNT(*) FROM 报销附件) "
      "+ (SELECT COUNT(*) FROM 报销附件图片) + (SELECT COUNT(*) FROM 报销单审批路径) + (SELECT COUNT(*) FROM "
      "报销单审批) "
      "+ (SELECT COUNT(*) FROM 合同付款记录 WHERE 凭证编号 IS NOT NULL)");
}
QString balance(qint64 id) { return money(scalar("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?", {id})); }

// G: 300.00 with 100.00 due in April (ticked at opening) and 200.00 due in August.
struct Ready {
  qint64 a = 0, b = 0;
  FrmPaymentEntry* w = nullptr;
};
Ready ready() {
  Ready r;
  contract("G", "300.00");
  r.a = instalment("G", QDate(2024, 4, 1), "100.00");
  r.b = instalment("G", QDate(2024, 8, 1), "200.00");
  r.w = openWindow(request("G", "300.00"));
  fillDetails(r.w);
  return r;
}

// What another client does meanwhile: a form for `amount` on one instalment, on its own connection,
// for the budget of `deptText` and `subject`.
FormGeneration::Result otherClient(const QString& connection, qint64 planId, const QString& shownOpen,
                                   const QString& amount, const QString& type = "预算",
                                   const QString& deptText = "0201 绿化养护部", const QString& subject = "6601") {
  FormGeneration::Input in;
  in.deptText = deptText;
  in.loginDept = "0201";
  in.type = type;
  in.category = "绿化费";
  in.subject = subject;
  in.amount = Money::parse(amount).value();
  in.amountText = amount;
  in.now = PaymentRules::now();
  in.paymentDate = in.now.date();
  in.method = "银行-网上银行";
  in.counterparty = "绿城园林";
  in.bank = "建行";
  in.account = "6217";
  in.handlerName = "马晓东";
  in.userCode = "1011";
  in.contractNo = "G";
  in.contractName = "合同G";
  in.invoiceNo = "FP-B";
  in.payments.push_back({planId, Money::parse(shownOpen).value(), Money::parse(amount).value()});
  return FormGeneration::generate(QSqlDatabase::database(connection), in);
}

// H: 600.00 with two instalments of 300.00 long due; the window pays the first, the other client
// the second, both on the server's plan of 500.00.
struct Budget {
  qint64 other = 0;
  FrmPaymentEntry* w = nullptr;
};
Budget budgetCase() {
  Budget b;
  contract("H", "600.00");
  instalment("H", QDate(2020, 1, 1), "300.00");
  b.other = instalment("H", QDate(2020, 2, 1), "300.00");
  b.w = openWindow(request("H", "600.00"));
  fillDetails(b.w);
  clickCell(b.w->MSFlexGrid1, 2, PayCol::选);
  if (b.w->Text1->text() != QStringLiteral("300.00")) qFatal("the window does not pay 300.00");
  return b;
}

// Makes the next statement that starts with `prefix` fail: its table is renamed just before it,
// inside the saving transaction, so the rollback brings the table back.
void failAt(const QString& prefix, const QString& table) {
  auto fired = std::make_shared<bool>(false);
  db::beforeStatementHook = [=](const QString& sql) {
    if (*fired || !sql.startsWith(prefix)) return;
    *fired = true;
    db::exec(QStringLiteral("ALTER TABLE %1 RENAME TO 改名_%1").arg(table));
  };
}

}  // namespace

class PaymentGenerationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerPaymentWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    db::beforeStatementHook = {};
    db::numbering::beforeWriteHook = {};
    closeAll();
    QCOMPARE(WaitCursor::depth(), 0);
  }

  // --- validation -------------------------------------------------------------------------

  void validation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty amount") << "empty amount"
                                  << "付款金额为0";
    // refused for what it is, not read as 0
    QTest::newRow("no number") << "no number"
                               << "付款金额必须是数字，请重新输入";
    QTest::newRow("a cent off") << "a cent off"
                                << "付款金额与所选中的金额不符。请按分摊按钮";
    QTest::newRow("no handler") << "no handler"
                                << "请确定经办人";
    QTest::newRow("cash without card") << "cash without card"
                                       << "你选择现金付款，但经办人 1002 李娜 的银行卡信息未设置，请核对!";
    QTest::newRow("card without bank") << "card without bank"
                                       << "1002 李娜发卡银行未设置，请核对!";
    QTest::newRow("card without number") << "card without number"
                                         << "1002 李娜银行卡号未设置，请核对!";
    QTest::newRow("no counterparty") << "no counterparty"
                                     << "对方单位不能为空!";
    QTest::newRow("no bank") << "no bank"
                             << "开户银行不能为空!";
    QTest::newRow("no account") << "no account"
                                << "银行帐号不能为空!";
    QTest::newRow("no invoice") << "no invoice"
                                << "你未输入发票编号，请核对";
    QTest::newRow("no category") << "no category"
                                 << "请选择报销费用类别";
    QTest::newRow("three decimals") << "three decimals"
                                    << "付款金额最多只能有两位小数，请核对";
    // what 分摊 rounded does not send the user back to 分摊, which refuses it: said for what it is
    QTest::newRow("a third decimal, spread rounded") << "three decimals spread"
                                                     << "付款金额最多只能有两位小数，请核对";
    QTest::newRow("negative amount") << "negative amount"
                                     << "付款金额不能为负数，请核对";
    QTest::newRow("a negative row") << "a negative row"
                                    << "第2行的本次付款金额不能为负数，请核对";
    QTest::newRow("beyond the limit") << "beyond the limit"
                                      << "付款金额的绝对值不能超过9999999999999.99，请重新输入";
    QTest::newRow("no budget plan") << "no budget plan"
                                    << "0201 绿化养护部部门没有预算计划，暂时无法处理支付";
    QTest::newRow("formula line") << "formula line"
                                  << "科目是有公式项，不可使用，请更改。暂时无法处理支付";
    QTest::newRow("no route") << "no route" << ApprovalRoute::kNotFound;
  }
  void validation() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    Ready r = ready();
    FrmPaymentEntry* w = r.w;
    FlexGrid* g = w->MSFlexGrid1;
    auto cash = [&] { w->Combo1->setCurrentIndex(1); };
    const std::map<QString, std::function<void()>> setups{
        {"empty amount", [&] { w->Text1->setText(""); }},
        {"no number", [&] { w->Text1->setText("abc"); }},
        {"a cent off", [&] { w->Text1->setText("99.99"); }},
        {"no handler", [&] { w->Combo4->setCurrentIndex(-1); }},
        {"cash without card", cash},
        {"card without bank",
         [&] {
           cash();
           run("INSERT INTO 银行卡设置 (员工编号, 银行, 卡名, 卡号) VALUES ('1002', NULL, '工资卡', '6222')");
         }},
        {"card without number",
         [&] {
           cash();
           run("INSERT INTO 银行卡设置 (员工编号, 银行, 卡名, 卡号) VALUES ('1002', '工行', '工资卡', NULL)");
         }},
        {"no counterparty", [&] { w->Text5->clear(); }},
        {"no bank", [&] { w->Text6->clear(); }},
        {"no account", [&] { w->Text7->clear(); }},
        {"no invoice", [&] { w->Text4->clear(); }},
        {"no category", [&] { w->Combo3->setCurrentIndex(-1); }},
        {"three decimals",
         [&] {
           g->setTextMatrix(1, PayCol::本次付款金额, "50.005");
           w->Text1->setText("50.005");
         }},
        {"three decimals spread",
         [&] {
           g->setTextMatrix(1, PayCol::本次付款金额, "12.35");
           w->Text1->setText("12.345");
         }},
        {"negative amount",
         [&] {
           g->setTextMatrix(1, PayCol::本次付款金额, "-20.00");
           w->Text1->setText("-20.00");
         }},
        {"a negative row",
         [&] {
           clickCell(g, 2, PayCol::选);
           g->setTextMatrix(2, PayCol::本次付款金额, "-20.00");
           w->Text1->setText("80.00");
         }},
        {"beyond the limit",
         [&] {
           g->setTextMatrix(1, PayCol::本次付款金额, "99999999999999");
           w->Text1->setText("99999999999999");
         }},
        {"no budget plan", [&] { w->Text10->setText("6602"); }},
        {"formula line", [&] { run("UPDATE 预算详细 SET 公式 = 'X', 数据代号 = 'Y'"); }},
        {"no route", [&] { w->Combo3->setCurrentIndex(w->Combo3->findText("办公费")); }},
    };
    setups.at(name)();
    const int before = writtenRows();
    ScriptedPrompt p;
    p.expect(message);
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(writtenRows(), before);
    // refused: the status line no longer says it is checking
    QCOMPARE(w->Label2->text(), QString());
    QCOMPARE(balance(r.a), QStringLiteral("100.00"));
    QVERIFY(w->Command1->isEnabled());
    QVERIFY(w->isTicked(1));
  }

  // --- a form, written whole --------------------------------------------------------------

  void bankFormWritten() {
    Ready r = ready();
    FrmPaymentEntry* w = r.w;
    w->Text4->setText("  FP-001 ");
    w->Text3[1]->setText("  合同G ");
    ScriptedPrompt p;
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(w->txtMoney->text(), QStringLiteral("500.00"));
    db::Query f(
        "SELECT 报销单ID, 报销单编号, 部门类别编号, 部门代号, 流水号, 报销费用类别, 报销类型, 报销日期, 付款方式, "
        "对方单位名称, 对方帐号, 对方银行, 发卡银行, 报销单类型, 制单人, 报销人, 一事一报, CzyDH, updatedate, "
        "报批日期, "
        "审批通过, 审批日期, 审批环节序号, 作废日期, 出纳退回, 审批路径编号 FROM 报销单表");
    QVERIFY(f.exec() && f.next());
    const qint64 id = f.value(0).toLongLong();
    QCOMPARE(f.text(1), QStringLiteral("2024-0201-000001"));
    QCOMPARE(f.text(2), QStringLiteral("C2"));
    QCOMPARE(f.text(3), QStringLiteral("0201"));
    QCOMPARE(f.value(4).toInt(), 1);
    QCOMPARE(f.text(5), QStringLiteral("绿化费"));
    QCOMPARE(f.text(6), QStringLiteral("预算"));
    QCOMPARE(db::toDate(f.value(7)), QDate(2024, 5, 10));
    QCOMPARE(f.text(8), QStringLiteral("银行-网上银行"));
    QCOMPARE(QStringList({f.text(9), f.text(10), f.text(11)}), (QStringList{"绿城园林", "6217", "建行"}));
    QVERIFY(f.value(12).isNull());
    QCOMPARE(f.text(13), QStringLiteral("合同付款"));
    QCOMPARE(QStringList({f.text(14), f.text(15)}), (QStringList{"李娜", "李娜"}));
    QCOMPARE(f.value(16).toInt(), 0);
    QCOMPARE(f.text(17), QStringLiteral("1002"));
    QCOMPARE(f.text(18), QStringLiteral("2024/05/10 09:30:15"));
    QCOMPARE(db::toDate(f.value(19)), db::serverNow().date());
    QCOMPARE(f.value(20).toInt(), 0);
    QVERIFY(f.value(21).isNull());  // 审批中
    QCOMPARE(f.value(22).toInt(), 0);
    QVERIFY(f.value(23).isNull());
    QCOMPARE(f.value(24).toInt(), 0);
    QVERIFY(!f.value(25).isNull() && f.text(25).isEmpty());
    db::Query line(
        "SELECT m.摘要, m.科目代号, m.金额, a.附件类型, a.项目, a.金额, a.附件数量, a.票据编号, a.合同编号, "
        "a.出票单位, m.ID "
        "FROM 报销单明细 m JOIN 报销附件 a ON a.报销单明细ID = m.ID WHERE m.报销单ID = ?");
    line.bind(id);
    QVERIFY(line.exec() && line.next());
    QCOMPARE(line.text(0), QStringLiteral("支付合同G的合同款"));
    QCOMPARE(line.text(1), QStringLiteral("6601"));
    QCOMPARE(money(line.value(2)), QStringLiteral("100.00"));
    QCOMPARE(QStringList({line.text(3), line.text(4)}), (QStringList{"合同", "G   合同G "}));
    QCOMPARE(money(line.value(5)), QStringLiteral("100.00"));
    QCOMPARE(line.value(6).toInt(), 1);
    QCOMPARE(line.text(7), QStringLiteral("FP-001"));
    QCOMPARE(QStringList({line.text(8), line.text(9)}), (QStringList{"G", "绿城园林"}));
    const qint64 lineId = line.value(10).toLongLong();
    QVERIFY(w->附件金额核对(lineId, Money::parse(u"100.00").value()));
    QVERIFY(!w->附件金额核对(lineId, Money::parse(u"100.01").value()));
    QVERIFY(!w->附件金额核对(lineId + 1, Money()));
    db::Query rec("SELECT 合同付款计划ID, 付款金额, 凭证编号, 科目代号, 作废, 付款日期 FROM 合同付款记录");
    QVERIFY(rec.exec() && rec.next());
    QCOMPARE(rec.value(0).toLongLong(), r.a);
    QCOMPARE(money(rec.value(1)), QStringLiteral("100.00"));
    QCOMPARE(rec.text(2), QStringLiteral("2024-0201-000001"));
    QCOMPARE(rec.text(3), QStringLiteral("6601"));
    QCOMPARE(rec.value(4).toInt(), 0);
    QVERIFY(!rec.next());
    QCOMPARE(balance(r.a), QStringLiteral("0.00"));
    QCOMPARE(balance(r.b), QStringLiteral("200.00"));
    // the route with the head first, the first task to the head
    db::Query route("SELECT 序号, 部门代号, 岗位代号 FROM 报销单审批路径 WHERE 报销单ID = ? ORDER BY 序号");
    route.bind(id);
    QVERIFY(route.exec());
    QStringList steps;
    while (route.next()) steps << route.text(0) + ' ' + route.text(1) + ' ' + route.text(2);
    QCOMPARE(steps, (QStringList{"0 0201 0201A", "1 09 0901"}));
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单审批 WHERE 报销单ID = ? AND 岗位代号 = '0201A' AND 审批环节序号 = 0 AND "
                   "同意 = 0",
                   {id}),
             1);
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单审批"), 1);
    // the grid reloaded: paid, nothing ticked
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::余额), QStringLiteral("0.00"));
    QVERIFY(!w->isTicked(1));
    QCOMPARE(w->Text3[3]->text(), QStringLiteral("100.00"));
    // 确定 waits for 分摊
    w->Text1->setText("0");
    w->Command4->click();
    QVERIFY(w->Command1->isEnabled());
  }

  void cashForm() {
    run("INSERT INTO 银行卡设置 (员工编号, 银行, 卡名, 卡号) VALUES ('1002', '工行', '工资卡', '6222001')");
    Ready r = ready();
    r.w->Combo1->setCurrentIndex(1);
    r.w->Text6->clear();  // not asked of a cash form
    r.w->Combo2->setCurrentIndex(r.w->Combo2->findText("非预算"));
    r.w->txtMoney->setText("keep");
    ScriptedPrompt p;
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(r.w->txtMoney->text(), QStringLiteral("keep"));  // no budget check
    db::Query f("SELECT 发卡银行, 银行卡种类, 银行卡号, 对方单位名称, 对方帐号, 付款方式 FROM 报销单表");
    QVERIFY(f.exec() && f.next());
    QCOMPARE(QStringList({f.text(0), f.text(1), f.text(2)}), (QStringList{"工行", "工资卡", "6222001"}));
    QVERIFY(f.value(3).isNull() && f.value(4).isNull());
    QCOMPARE(f.text(5), QStringLiteral("现金"));
  }

  void tickedRowWithoutAmount() {
    Ready r = ready();
    FlexGrid* g = r.w->MSFlexGrid1;
    clickCell(g, 2, PayCol::选);
    g->setTextMatrix(1, PayCol::本次付款金额, "");  // ticked, no amount
    r.w->Text1->setText("200.00");
    ScriptedPrompt p;
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 1);
    QCOMPARE(balance(r.a), QStringLiteral("100.00"));
    QCOMPARE(balance(r.b), QStringLiteral("0.00"));
  }

  void numbers_data() {
    QTest::addColumn<QStringList>("existing");  // number:serial ("" serial for Null)
    QTest::addColumn<QDate>("paymentDate");
    QTest::addColumn<QString>("number");
    QTest::newRow("empty table") << QStringList{} << QDate(2024, 5, 10) << "2024-0201-000001";
    QTest::newRow("after 41") << QStringList{"2015-0999-000041:41"} << QDate(2016, 3, 1) << "2016-0201-000042";
    QTest::newRow("a used number skipped")
        << QStringList{"X-41:41", "2024-0201-000042:"} << QDate(2024, 5, 10) << "2024-0201-000043";
  }
  void numbers() {
    QFETCH(QStringList, existing);
    QFETCH(QDate, paymentDate);
    QFETCH(QString, number);
    for (const QString& e : existing) {
      const QStringList parts = e.split(':');
      run("INSERT INTO 报销单表 (报销单编号, 流水号, 部门代号) VALUES (?, ?, 'X')",
          {parts[0], parts[1].isEmpty() ? db::nullValue() : QVariant(parts[1].toInt())});
    }
    Ready r = ready();
    r.w->DTPicker1->setDate(paymentDate);
    ScriptedPrompt p;
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(scalar("SELECT 报销单编号 FROM 报销单表 WHERE 部门代号 = '0201'").toString(), number);
    QCOMPARE(scalar("SELECT 流水号 FROM 报销单表 WHERE 部门代号 = '0201'").toInt(), number.right(6).toInt());
  }

  // The answer to the form's commit is lost on the way back: the window says the form is stored
  // and shows it saved; pressing again writes no second form and pays nothing more.
  void lostAnswerToTheForm() {
    contract("G", "1000.00");
    const qint64 a = instalment("G", QDate(2024, 4, 1), "1000.00");
    LostAnswer lost;
    QVERIFY(lost.ready());
    FrmPaymentEntry* w = openWindow(request("G", "1000.00"));
    fillDetails(w);
    QVERIFY(w->isTicked(1));
    w->MSFlexGrid1->setTextMatrix(1, PayCol::本次付款金额, "300.00");
    w->Text1->setText("300.00");
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage("报销单"));
    lost.loseNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::余额), QStringLiteral("700.00"));
    // pressing again stores nothing more
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(forms(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 1);
    QCOMPARE(money(scalar("SELECT SUM(付款金额) FROM 合同付款记录")), QStringLiteral("300.00"));
    QCOMPARE(balance(a), QStringLiteral("700.00"));
  }

  // The form's outcome stays unknown: the window says so and keeps it. The next press looks for
  // it first: stored, it says so in the words of the user's own save and writes nothing;
  // certainly absent, it saves once.
  void formWhoseOutcomeIsUnknown_data() { UnknownCommit::addWays(); }
  void formWhoseOutcomeIsUnknown() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(int, way);
    QFETCH(bool, stored);
    contract("G", "1000.00");
    const qint64 a = instalment("G", QDate(2024, 4, 1), "1000.00");
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    FrmPaymentEntry* w = openWindow(request("G", "1000.00"));
    fillDetails(w);
    w->MSFlexGrid1->setTextMatrix(1, PayCol::本次付款金额, "300.00");
    w->Text1->setText("300.00");
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage("报销单", unknownFormCheck()));
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);
    QVERIFY(w->Command1->isEnabled());

    unknown.waitUntilKnowable();
    QCOMPARE(forms(), stored ? 1 : 0);
    if (stored) p.expect(db::storedAfterLossMessage("报销单"));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::余额), QStringLiteral("700.00"));
    QCOMPARE(forms(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 1);
    QCOMPARE(balance(a), QStringLiteral("700.00"));
  }

  // The window closed, or the program ended, on a form whose outcome is unknown: the desk keeps
  // it, and the next window's press of the same payment pays nothing more, or pays once.
  // The user saves again while the first form is still unknown, and that form lands meanwhile:
  // the plan then differs from the grid by the user's own form, which is said stored, not
  // another user's change; one form.
  void ownLateFormIsNotAnotherUsersChange() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    contract("G", "1000.00");
    const qint64 a = instalment("G", QDate(2024, 4, 1), "1000.00");
    UnknownCommit unknown{UnknownCommit::Way::Held};
    QVERIFY(unknown.ready());
    unknown.holdUntilReleased();
    FrmPaymentEntry* w = openFor300("G");
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage("报销单", unknownFormCheck()));
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    p.expect(UnknownSaves::stillUnknownQuestion("报销单", unknownFormCheck()), Prompt::Answer::Yes)
        .then([&] { unknown.waitUntilKnowable(); });
    p.expect(db::storedAfterLossMessage("报销单"));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, PayCol::余额), QStringLiteral("700.00"));
    QCOMPARE(forms(), 1);
    QCOMPARE(balance(a), QStringLiteral("700.00"));
  }

  void formAfterTheWindowWent_data() { UnknownCommit::addWaysAfterTheWindow(); }
  void formAfterTheWindowWent() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(bool, restart);
    QFETCH(int, way);
    QFETCH(bool, stored);
    const QString check = unknownFormCheck();
    contract("G", "1000.00");
    const qint64 a = instalment("G", QDate(2024, 4, 1), "1000.00");
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    const auto pressFor300 = [] { return openFor300("G"); };
    FrmPaymentEntry* w = pressFor300();
    ScriptedPrompt p;
    p.expect(db::unknownAfterLossMessage("报销单", check));
    unknown.armNextCommit();
    w->Command1->click();
    VERIFY_PROMPTS(p);
    p.expect(db::unknownOnCloseMessage("报销单", check));
    if (restart) {
      unknown.waitUntilKnowable();
      p.expect(UnknownCommit::foundAtLogin(UnknownCommit::named("报销单", "G", "合同G", "300.00"), stored));
      QVERIFY(TestWindows::restartProgram());
    } else {
      w->close();
      unknown.waitUntilKnowable();
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(forms(), stored ? 1 : 0);

    w = pressFor300();
    if (stored)
      p.expect(restart ? db::storedEarlierMessage(UnknownCommit::named("报销单", "G", "合同G", "300.00"))
                       : db::storedAfterLossMessage("报销单"));
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QCOMPARE(forms(), 1);
    QCOMPARE(money(scalar("SELECT SUM(付款金额) FROM 合同付款记录")), QStringLiteral("300.00"));
    QCOMPARE(balance(a), QStringLiteral("700.00"));
    // the main window the start made goes with this case
    TestWindows::closeAll();
    VERIFY_PROMPTS(p);
  }

  // --- a failure half-way leaves nothing --------------------------------------------------

  void failureRollsBack_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("table");
    QTest::newRow("payment record") << "INSERT INTO 合同付款记录"
                                    << "合同付款记录";
    QTest::newRow("file row") << "INSERT INTO 报销附件图片"
                              << "报销附件图片";
    QTest::newRow("first task") << "INSERT INTO 报销单审批 ("
                                << "报销单审批";
  }
  void failureRollsBack() {
    QFETCH(QString, prefix);
    QFETCH(QString, table);
    QTemporaryDir dir;
    QFile doc(dir.filePath("发票.pdf"));
    QVERIFY(doc.open(QIODevice::WriteOnly) && doc.write("%PDF-1.4 x") > 0);
    doc.close();
    Ready r = ready();
    r.w->MSFlexGrid4->AddItem(QStringLiteral("1\t文件\t%1\t").arg(doc.fileName()));
    failAt(prefix, table);
    ScriptedPrompt p;
    p.expectContaining("错误号：");
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    db::beforeStatementHook = {};
    QCOMPARE(writtenRows(), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM " + table), 0);  // the table is back
    QCOMPARE(balance(r.a), QStringLiteral("100.00"));
    QVERIFY(r.w->isTicked(1));
    QCOMPARE(r.w->Text1->text(), QStringLiteral("100.00"));
    QVERIFY(r.w->Command1->isEnabled());
    QVERIFY(r.w->Label2->text().isEmpty());
    // and the next press writes the form
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(forms(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 报销附件图片"), 1);
  }

  // --- two clients ------------------------------------------------------------------------

  // Another client pays the same instalment while this save runs: its transaction is open, the
  // instalment locked, when this one starts; this one waits, then sees the payment and refuses.
  // The other form needs no budget, so only the instalment's lock keeps the two apart.
  void instalmentPaidMeanwhile() {
    Ready r = ready();
    const QString second = TestDb::openSecondConnection();
    Overlap::HeldSave other(second,
                            [&](const QString& c) { return otherClient(c, r.a, "100.00", "100.00", "非预算"); });
    QVERIFY(other.hold());
    other.releaseWhenOtherWaits();
    ScriptedPrompt p;
    p.expect(FormGeneration::kPlanChanged);
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(other.result().outcome, FormGeneration::Result::Outcome::Done);
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    QCOMPARE(forms(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 1);
    QCOMPARE(balance(r.a), QStringLiteral("0.00"));
    // reloaded: the user sees what is open now
    QCOMPARE(r.w->MSFlexGrid1->TextMatrix(1, PayCol::已付金额), QStringLiteral("100.00"));
    QVERIFY(!r.w->isTicked(1));
  }

  // A payment and the list's delete of its contract, at once, in both orders. The delete that
  // comes second waits for the payment, sees it and is refused; the payment that comes second
  // waits for the delete and finds its instalment gone. No payment record or form attachment is
  // left of a deleted contract.
  void paymentAndContractDeleteAtOnce_data() {
    QTest::addColumn<bool>("paymentFirst");
    QTest::newRow("payment, then the delete") << true;
    QTest::newRow("the delete, then the payment") << false;
  }
  void paymentAndContractDeleteAtOnce() {
    QFETCH(bool, paymentFirst);
    contract("G", "300.00", {{"合同状态", "未提交"}});
    const qint64 plan = instalment("G", QDate(2024, 4, 1), "100.00");
    const qint64 id = scalar("SELECT id FROM 合同信息 WHERE 合同编号 = 'G'").toLongLong();
    db::DbError e;
    BookedMoney booked;
    DeleteOutcome deleted = DeleteOutcome::Failed;
    FormGeneration::Result paid;
    bool waited = false;
    if (paymentFirst) {
      Overlap::HeldSave other(TestDb::openSecondConnection(),
                              [&](const QString& c) { return otherClient(c, plan, "100.00", "100.00", "非预算"); });
      QVERIFY(other.hold());
      other.releaseWhenOtherWaits();
      deleted = deleteUnsubmittedContract(id, &e, QString(), &booked);
      paid = other.result();
      waited = other.otherWaited();
    } else {
      OtherClient other(
          [&](QSqlDatabase conn) { paid = otherClient(conn.connectionName(), plan, "100.00", "100.00", "非预算"); });
      other.startAtCommit();
      deleted = deleteUnsubmittedContract(id, &e, QString(), &booked);
      other.ownSaveDone();
      QVERIFY(other.finish());
      waited = other.otherWaited();
    }
    if (TestDb::isPostgres()) QVERIFY(waited);
    QCOMPARE(int(deleted), int(paymentFirst ? DeleteOutcome::Booked : DeleteOutcome::Deleted));
    QCOMPARE(int(paid.outcome),
             int(paymentFirst ? FormGeneration::Result::Outcome::Done : FormGeneration::Result::Outcome::Changed));
    if (paymentFirst) QCOMPARE(booked.payments, 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录 r WHERE NOT EXISTS (SELECT 1 FROM 合同付款计划表 p "
                   "WHERE p.ID = r.合同付款计划ID)"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM 报销附件 a WHERE NOT EXISTS (SELECT 1 FROM 合同信息 c "
                   "WHERE c.合同编号 = a.合同编号)"),
             0);
    QCOMPARE(forms(), paymentFirst ? 1 : 0);
  }

  // The server's plan holds 500.00; another client's form of 300.00 on the same budget is being
  // saved when this one of 300.00 starts: this one waits for it, then counts it and is refused.
  void budgetFitsOnlyOnce() {
    Budget b = budgetCase();
    const QString second = TestDb::openSecondConnection();
    Overlap::HeldSave other(second, [&](const QString& c) { return otherClient(c, b.other, "300.00", "300.00"); });
    QVERIFY(other.hold());
    other.releaseWhenOtherWaits();
    ScriptedPrompt p;
    p.expect("支付金额超过预算余额,当前余额为200.00，请提醒相关部门做预算调整。\n您暂时无法做支付处理");
    b.w->Command1->click();
    VERIFY_PROMPTS(p);
    const FormGeneration::Result first = other.result();
    QCOMPARE(first.outcome, FormGeneration::Result::Outcome::Done);
    QVERIFY(first.balanceText);
    QCOMPARE(*first.balanceText, QStringLiteral("500.00"));
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    QCOMPARE(b.w->txtMoney->text(), QStringLiteral("200.00"));
    QCOMPARE(forms(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款记录"), 1);
  }

  // The workstation's clock a month behind the server's: the form saved first is stamped with the
  // server's day and counted by the same day, so the second one does not fit.
  void budgetCountsByTheServersDay() {
    const QDate server = db::serverNow().date();
    const QDate workstation = server.addMonths(-1);
    PaymentRules::clock = [workstation] { return QDateTime(workstation, QTime(9, 30)); };
    Budget b = budgetCase();
    const QString second = TestDb::openSecondConnection();
    QCOMPARE(otherClient(second, b.other, "300.00", "300.00").outcome, FormGeneration::Result::Outcome::Done);
    QCOMPARE(db::toDate(scalar("SELECT 报批日期 FROM 报销单表")), server);
    QCOMPARE(db::toDate(scalar("SELECT 报销日期 FROM 报销单表")), workstation);
    ScriptedPrompt p;
    p.expect("支付金额超过预算余额,当前余额为200.00，请提醒相关部门做预算调整。\n您暂时无法做支付处理");
    b.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(forms(), 1);
  }

  // A desk whose day is not yet (or no longer) the server zone's: the form is stamped with the
  // desk's day, the day the budget gate counts the year and month by, whatever zone the server was
  // left at.
  void budgetCountsByTheDesksDay_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("server at UTC") << QStringLiteral("UTC");
    QTest::newRow("server at New York") << QStringLiteral("America/New_York");
  }
  void budgetCountsByTheDesksDay() {
    QFETCH(QString, server);
    const DeskZone desk(DeskZone::otherDayThanUtc());
    QVERIFY(serverZone(server));
    Ready r = ready();
    ScriptedPrompt p;
    r.w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(r.w->Label2->text(), QStringLiteral("报销单保存完成！"));
    QCOMPARE(db::toDate(scalar("SELECT 报批日期 FROM 报销单表")), QDate::currentDate());
  }

  // Eight clients on budgets of their own (four departments, two subjects), so no budget lock
  // keeps them apart, all taking numbers of the one serial. Each save takes its number once: the
  // number lock makes them queue, none collides with another and retries.
  void manyClients() {
    if (!TestDb::isPostgres()) QSKIP("concurrent writers are a server's case");
    const QStringList depts{"0201", "0202", "0203", "0204"}, subjects{"6601", "6602"};
    const QString year = QString::number(db::serverNow().date().year());
    for (const QString& d : depts.mid(1)) {
      run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, app部门类别) VALUES (?, ?, 'C2', "
          "'职能部门')",
          {d, "部门" + d});
      run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号, 部门主管, 起始日期) VALUES (?, '部门经理', "
          "?, '1011', 1, ?)",
          {d + "A", d, day(QDate(2020, 1, 1))});
      run("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES (?, ?, ?, 1, ?)",
          {"JH" + d, d, year, day(QDate(2020, 1, 1))});
    }
    for (const QString& d : depts)
      for (const QString& s : subjects) {
        const QString plan = d == "0201" ? QStringLiteral("JHS") : "JH" + d;
        if (d == "0201" && s == "6601") continue;  // the fixture's line
        run("INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, 十月, "
            "十一月, 十二月, "
            "数据来源) VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '支出预算')",
            {plan, s});
      }
    run("UPDATE 预算详细 SET 一月 = 100000");
    contract("G", "100000.00");
    const int clients = 8, each = 20;
    std::vector<qint64> plans;
    for (int k = 0; k < clients; ++k) plans.push_back(instalment("G", QDate(2024, 1, 1), "1000.00"));
    // a client that is slow between taking its number and writing it
    auto numbersTaken = std::make_shared<std::atomic<int>>(0);
    db::numbering::beforeWriteHook = [numbersTaken](QSqlDatabase, const db::numbering::Number&) {
      ++*numbersTaken;
      QThread::msleep(2);
    };
    const QString second = TestDb::openSecondConnection();
    QMutex lock;
    QStringList failures;
    auto client = [&](int k) {
      const QString name = QStringLiteral("payclient_%1").arg(k);
      const QString dept = depts[k % 4] + " 部门";
      const QString subject = subjects[k / 4];
      {
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, name);
        if (!conn.open()) {
          QMutexLocker l(&lock);
          failures << conn.lastError().text();
          return;
        }
        for (int i = 0; i < each; ++i) {
          const FormGeneration::Result res = otherClient(name, plans[size_t(k)], "0.00", "1.00", "预算", dept, subject);
          if (res.outcome != FormGeneration::Result::Outcome::Done) {
            QMutexLocker l(&lock);
            failures << res.message + res.error.description;
          }
        }
        conn.close();
      }
      QSqlDatabase::removeDatabase(name);
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int k = 0; k < clients; ++k) threads.emplace_back(QThread::create(client, k));
    for (auto& t : threads) t->start();
    for (auto& t : threads) QVERIFY(t->wait(300000));
    db::numbering::beforeWriteHook = {};
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QCOMPARE(count("SELECT COUNT(DISTINCT 报销单编号) FROM 报销单表"), clients * each);
    QCOMPARE(count("SELECT MAX(流水号) FROM 报销单表"), clients * each);
    QCOMPARE(numbersTaken->load(), clients * each);
    for (int k = 0; k < clients; ++k) QCOMPARE(balance(plans[size_t(k)]), QStringLiteral("980.00"));
    // every budget took its own twenty
    QCOMPARE(count("SELECT COUNT(DISTINCT 部门代号) FROM 报销单表"), 4);
  }
};

PACTORA_TEST(PaymentGenerationTest)
#include "payment_generation_test.moc"
