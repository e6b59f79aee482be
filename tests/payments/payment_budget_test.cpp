/*
 * Checks how much budget remains for a department and subject, and when a payment is refused
 * because of it. Small helpers add an expense form, income voucher or plan adjustment to a fresh
 * database, and the tests compare the resulting balance with a plan of 100.00 a month. Other tests
 * send amounts through the gate for a given day, press the payment window's button while the
 * balance statement fails, and call two further amount functions. The helpers rely on the plans
 * and subjects that fixture() stores, so init() has to come first.
 */
#include <QtTest>
#include <functional>
#include <memory>

#include "payments/budget_check.h"
#include "payments/register.h"
#include "payment_entry_fixture.h"
#include "support/test_registry.h"

using namespace PayFixture;

namespace {

// A submitted form of 0201 with one line of 10.00 on 6601, undecided; `more` changes its columns.
void form(const QVariantMap& more = {}, const QString& subject = "6601") {
  // The number comes from the row count, so two forms in one test differ: F1 on the empty table,
  // then F2.
  QVariantMap all{{"报销单编号", QStringLiteral("F%1").arg(count("SELECT COUNT(*) FROM 报销单表") + 1)},
                  {"部门代号", "0201"},
                  {"报批日期", day(QDate(2024, 3, 1))},
                  {"审批通过", 0},
                  {"报销类型", "预算"},
                  {"报销单类型", "合同付款"},
                  {"出纳退回", 0}};
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  // keys() and values() both follow the map's key order, which keeps each column paired with its
  // value. insertId() ends the run if the row cannot be stored.
  const qint64 id = insertId("报销单表", all.keys(), all.values(), "报销单ID");
  run("INSERT INTO 报销单明细 (报销单ID, 科目代号, 金额) VALUES (?, ?, '10.00')", {id, subject});
}

// An income voucher of 0201 handed in and undecided: credit 30.00, debit 5.00 on `subject`.
void voucher(const QVariantMap& more = {}, const QString& subject = "6601") {
  // With these defaults the voucher counts in full. Its net effect on an expense line is 30.00 −
  // 5.00 = 25.00, so 500.00 through May becomes 525.00.
  QVariantMap all{{"收款部门编号", "0201"}, {"凭证日期", day(QDate(2024, 2, 1))}, {"交审日期", day(QDate(2024, 2, 2))}};
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  const qint64 id = insertId("收入凭证", all.keys(), all.values());
  run("INSERT INTO 收入凭证明细 (凭证ID, 科目代号, 科目名称, 贷方金额, 借方金额) VALUES (?, ?, '', '30.00', '5.00')",
      {id, subject});
}

// Stores a new budget of 150.00 against the former 100.00, so an approved adjustment is worth the
// difference, +50.00. `month` is a Chinese month name such as 四月, or 全年, which the balance through
// May leaves out.
void adjustment(bool approved, const QString& month, const QString& subject = "6601") {
  const qint64 id = insertId("预算调整审批单", {"预算计划编号", "是否通过"}, {"JH2024", approved ? 1 : 0});
  run("INSERT INTO 预算调整详细 (预算调整ID, 科目代码, 月份, 拟调整预算额, 原预算金额) VALUES (?, ?, ?, '150.00', "
      "'100.00')",
      {id, subject, month});
}

// The balance of plan JH2024 from January through `month`, as text, so "0" and "0.00" are
// different results. An error ends the whole run here, before the empty result could be
// dereferenced.
QString balanceTo(int month, const QString& subject = "6601") {
  db::DbError e;
  const auto b = BudgetCheck::预算余额计算(db::Conn(), "JH2024", subject, 2024, month, "0201", &e);
  if (!b) qFatal("balance: %s", qPrintable(e.description));
  return *b;
}

}  // namespace

class PaymentBudgetTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerPaymentWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    // Qt Test calls cleanup() after a failed check too, so a hook left by balanceErrorRefuses()
    // does not reach the next test.
    db::beforeStatementHook = {};
    closeAll();
  }

  void planTerm() {
    QCOMPARE(balanceTo(1), QStringLiteral("100.00"));
    QCOMPARE(balanceTo(12), QStringLiteral("1200.00"));
    QCOMPARE(balanceTo(5), QStringLiteral("500.00"));
    // the plan has no line for the subject
    QCOMPARE(balanceTo(5, "6602"), QStringLiteral("0"));
    // a Null month up to the check month: the plan counts 0
    run("UPDATE 预算详细 SET 三月 = NULL");
    // March is Null now. Through February the sum is still 100 + 100 = 200.00; through March the
    // one Null takes the whole sum to 0.00, not just its own 100.
    QCOMPARE(balanceTo(2), QStringLiteral("200.00"));
    QCOMPARE(balanceTo(3), QStringLiteral("0.00"));
  }

  void terms_data() {
    // The name is also the key into the setups of terms(), so a new row needs an entry there under
    // exactly the same text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("may");  // the balance through May; 500.00 counts nothing
    // expense: 10.00 counted lowers it
    QTest::newRow("undecided form") << "undecided form"
                                    << "490.00";
    QTest::newRow("approved form") << "approved form"
                                   << "490.00";
    QTest::newRow("rejected form") << "rejected form"
                                   << "500.00";
    QTest::newRow("voided form") << "voided form"
                                 << "500.00";
    QTest::newRow("cashier returned") << "cashier returned"
                                      << "500.00";
    // Null is not read as 0: the form counts with 0 and drops out with 1 or Null.
    QTest::newRow("cashier Null") << "cashier Null"
                                  << "500.00";
    QTest::newRow("allocation form") << "allocation form"
                                     << "500.00";
    QTest::newRow("type 其他") << "type 其他"
                               << "500.00";
    QTest::newRow("type 非预算") << "type 非预算"
                                 << "500.00";
    QTest::newRow("submitted 31 May") << "submitted 31 May"
                                      << "490.00";
    QTest::newRow("submitted in June") << "submitted in June"
                                       << "500.00";
    QTest::newRow("submitted last year") << "submitted last year"
                                         << "500.00";
    QTest::newRow("not submitted") << "not submitted"
                                   << "500.00";
    QTest::newRow("other department") << "other department"
                                      << "500.00";
    QTest::newRow("other subject") << "other subject"
                                   << "500.00";
    // adjustment: +50.00
    QTest::newRow("approved adjustment") << "approved adjustment"
                                         << "550.00";
    QTest::newRow("adjustment not approved") << "adjustment not approved"
                                             << "500.00";
    QTest::newRow("adjustment in June") << "adjustment in June"
                                        << "500.00";
    QTest::newRow("adjustment of the year") << "adjustment of the year"
                                            << "500.00";
    // income on an expense line: + credit 30.00 − debit 5.00
    QTest::newRow("undecided voucher") << "undecided voucher"
                                       << "525.00";
    QTest::newRow("approved voucher") << "approved voucher"
                                      << "525.00";
    QTest::newRow("declined voucher") << "declined voucher"
                                      << "500.00";
    QTest::newRow("voucher not handed in") << "voucher not handed in"
                                           << "500.00";
    QTest::newRow("voided voucher") << "voided voucher"
                                    << "500.00";
    QTest::newRow("voucher of another department") << "voucher of another department"
                                                   << "500.00";
    QTest::newRow("voucher in June") << "voucher in June"
                                     << "500.00";
    QTest::newRow("voucher subject unknown") << "voucher subject unknown"
                                             << "500.00";
    // an income line: expense raises, credit lowers, debit ignored
    QTest::newRow("income line") << "income line"
                                 << "480.00";
    QTest::newRow("line of no kind") << "line of no kind"
                                     << "0.00";
  }
  void terms() {
    QFETCH(QString, name);
    QFETCH(QString, may);
    const QVariant decided = day(QDate(2024, 4, 1));
    const std::map<QString, std::function<void()>> setups{
        {"undecided form", [] { form(); }},
        {"approved form",
         [&] {
           form({{"审批通过", 1}, {"审批日期", decided}});
         }},
        {"rejected form",
         [&] {
           // form() already sets 审批通过 to 0, so the decision date alone turns an undecided form
           // into a rejected one.
           form({{"审批日期", decided}});
         }},
        {"voided form",
         [&] {
           form({{"作废日期", decided}});
         }},
        {"cashier returned",
         [] {
           form({{"出纳退回", 1}});
         }},
        {"cashier Null",
         [] {
           form({{"出纳退回", db::nullValue()}});
         }},
        {"allocation form",
         [] {
           form({{"报销单类型", "分摊"}});
         }},
        {"type 其他",
         [] {
           form({{"报销类型", "其他"}});
         }},
        {"type 非预算",
         [] {
           form({{"报销类型", "非预算"}});
         }},
        {"submitted 31 May",
         [] {
           form({{"报批日期", day(QDate(2024, 5, 31))}});
         }},
        {"submitted in June",
         [] {
           form({{"报批日期", day(QDate(2024, 6, 1))}});
         }},
        {"submitted last year",
         [] {
           form({{"报批日期", day(QDate(2023, 12, 31))}});
         }},
        {"not submitted",
         [] {
           form({{"报批日期", db::nullValue()}});
         }},
        {"other department",
         [] {
           form({{"部门代号", "09"}});
         }},
        {"other subject", [] { form({}, "6602"); }},
        {"approved adjustment", [] { adjustment(true, "四月"); }},
        {"adjustment not approved", [] { adjustment(false, "四月"); }},
        {"adjustment in June", [] { adjustment(true, "六月"); }},
        {"adjustment of the year", [] { adjustment(true, "全年"); }},
        {"undecided voucher", [] { voucher(); }},
        {"approved voucher",
         [&] {
           voucher({{"审批日期", decided}, {"审批同意", 1}});
         }},
        {"declined voucher",
         [&] {
           voucher({{"审批日期", decided}, {"审批同意", 0}});
         }},
        {"voucher not handed in",
         [] {
           voucher({{"交审日期", db::nullValue()}});
         }},
        {"voided voucher",
         [&] {
           voucher({{"作废日期", decided}});
         }},
        {"voucher of another department",
         [] {
           voucher({{"收款部门编号", "09"}});
         }},
        {"voucher in June",
         [] {
           // Only the voucher date moves; the hand-in date stays 2 February. The expected 500.00
           // shows that the voucher date decides the month.
           voucher({{"凭证日期", day(QDate(2024, 6, 1))}});
         }},
        {"voucher subject unknown",
         [] {
           voucher();
           run("DELETE FROM 财务科目 WHERE 科目代号 = '6601'");
         }},
        {"income line",
         [] {
           // Turns the plan lines into income lines. The balance through May is then 500.00 +
           // 10.00 spent − 30.00 credit = 480.00; had the 5.00 debit counted against the credit,
           // it would be 485.00.
           run("UPDATE 预算详细 SET 数据来源 = '收入预算'");
           form();
           voucher();
         }},
        {"line of no kind", [] { run("UPDATE 预算详细 SET 数据来源 = NULL"); }},
    };
    setups.at(name)();
    QCOMPARE(balanceTo(5), may);
  }

  void gate() {
    db::Transaction t;
    // The gate takes the department as displayed, code and name together. The day, 10 May 2024,
    // gives the balance through May: 5 × 100.00 = 500.00.
    auto check = [&](const QString& type, const QString& amount) {
      return BudgetCheck::gate(db::Conn(), type, "0201 绿化养护部", "6601", Money::parse(amount).value(),
                               QDate(2024, 5, 10));
    };
    BudgetCheck::Gate g = check("预算", "500.00");
    QCOMPARE(g.outcome, BudgetCheck::Gate::Outcome::Pass);
    QVERIFY(g.balanceText);
    QCOMPARE(*g.balanceText, QStringLiteral("500.00"));
    // The limit is inclusive: 500.00 against 500.00 passed above, and one cent more is refused.
    g = check("预算", "500.01");
    QCOMPARE(g.outcome, BudgetCheck::Gate::Outcome::Refused);
    QCOMPARE(g.message,
             QStringLiteral("支付金额超过预算余额,当前余额为500.00，请提醒相关部门做预算调整。\n您暂时无法做支付处理"));
    for (const QString& type : {QStringLiteral("非预算"), QStringLiteral("其他")}) {
      g = check(type, "99999.00");
      QCOMPARE(g.outcome, BudgetCheck::Gate::Outcome::Pass);
      QVERIFY(!g.balanceText);  // txtMoney keeps its text
    }
  }

  void noApprovedPlan_data() {
    QTest::addColumn<QString>("change");
    // Each row breaks one condition of a usable plan. The statements have no WHERE, so JHS changes
    // along with JH2024 and cannot stand in for it.
    QTest::newRow("approval not completed") << "UPDATE 预算计划 SET 审核完成日期 = NULL";
    QTest::newRow("not approved") << "UPDATE 预算计划 SET 审核通过 = 0";
    QTest::newRow("another year only") << "UPDATE 预算计划 SET 年度 = '2023'";
    QTest::newRow("another department") << "UPDATE 预算计划 SET 部门代号 = '09'";
  }
  void noApprovedPlan() {
    QFETCH(QString, change);
    run(change);
    db::Transaction t;
    const BudgetCheck::Gate g = BudgetCheck::gate(db::Conn(), "预算", "0201 绿化养护部", "6601",
                                                  Money::parse(u"1").value(), QDate(2024, 5, 10));
    QCOMPARE(g.outcome, BudgetCheck::Gate::Outcome::Refused);
    QCOMPARE(g.message, QStringLiteral("0201 绿化养护部部门没有预算计划，暂时无法处理支付"));
  }

  void extractionLine() {
    // A filled 数据代号 makes the line an extraction item, refused although the amount of 1 is far
    // below the 500.00 available.
    run("UPDATE 预算详细 SET 数据代号 = 'X1'");
    db::Transaction t;
    const BudgetCheck::Gate g = BudgetCheck::gate(db::Conn(), "预算", "0201 绿化养护部", "6601",
                                                  Money::parse(u"1").value(), QDate(2024, 5, 10));
    QCOMPARE(g.message, QStringLiteral("科目是提取项目，不可使用，请更改。暂时无法处理支付"));
  }

  // A failing balance statement: the error box, no over-budget message, txtMoney empty.
  void balanceErrorRefuses() {
    contract("G", "300.00");
    instalment("G", QDate(2024, 4, 1), "100.00");
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    fillDetails(w);
    w->txtMoney->setText("old");
    // The hook stays set after this function returns, until cleanup() resets it, so the flag is
    // shared with the hook instead of living on the stack.
    auto fired = std::make_shared<bool>(false);
    db::beforeStatementHook = [fired](const QString& sql) {
      // Waits for the balance statement, recognized by its first words, and acts once: a second
      // rename would fail because the old table name is gone.
      if (*fired || !sql.startsWith("SELECT JH.")) return;
      *fired = true;
      db::exec("ALTER TABLE 收入凭证明细 RENAME TO 改名_收入凭证明细");
    };
    ScriptedPrompt p;
    p.expectContaining("错误号：");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().size(), size_t(1));
    QCOMPARE(w->txtMoney->text(), QString());
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单表"), 0);
  }

  void uncalledOperations() {
    form();                                        // 10.00 used
    form({{"报批日期", day(QDate(2020, 1, 1))}});  // any year counts
    voucher();                                     // credit 30.00
    adjustment(true, "二月");                      // +50.00
    db::DbError e;
    // 10.00 from each of the two forms, dated 2024 and 2020, makes 20.00.
    QCOMPARE(BudgetCheck::已用预算金额("6601", "0201", &e)->format(u"0.00"), QStringLiteral("20.00"));
    // plan 300 + adjustment 50 + credit 30 (an expense item's credit counts negative)
    QCOMPARE(BudgetCheck::预算金额("JH2024", "三月", "6601", "0201", 2024, &e)->format(u"0.00"),
             QStringLiteral("320.00"));
    // Once the subject is no expense item, the credit changes sign: 300 + 50 + 30 = 380.00 instead
    // of 300 + 50 − 30 = 320.00. The 5.00 debit and the forms' 20.00 enter neither figure.
    run("UPDATE 财务科目 SET 支出项 = 0");
    QCOMPARE(BudgetCheck::预算金额("JH2024", "三月", "6601", "0201", 2024, &e)->format(u"0.00"),
             QStringLiteral("380.00"));
    QCOMPARE(BudgetCheck::预算金额("JH2024", "三月", "6602", "0201", 2024, &e)->format(u"0.00"),
             QStringLiteral("0.00"));
  }
};

PACTORA_TEST(PaymentBudgetTest)
#include "payment_budget_test.moc"
