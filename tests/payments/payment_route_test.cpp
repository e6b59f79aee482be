/*
 * Checks how an approval route is chosen for a payment and how it is stored with a form. Cases
 * write their own settings and steps, then call ApprovalRoute through choose() and compare the
 * outcome, message and ordered steps; the last one goes through the payment window instead. A
 * setting is matched by department category, expense category and amount, and may put the
 * department's head in front of its steps. init() empties both route tables, so a case sees no
 * route but its own.
 */
#include <QtTest>

#include "payments/approval_route.h"
#include "payment_entry_fixture.h"
#include "support/test_registry.h"

using namespace PayFixture;
using PaymentRules::RouteStep;

namespace {

// Passed in as today's date, so the results do not depend on the day the tests run.
const QDate kServerDay(2024, 5, 10);

// Returns the new row's ID, which step() needs. The bounds are QVariants so that a case can store
// Null, and an empty dept is written as empty text, never as Null.
qint64 setting(const QString& category, const QVariant& low, const QVariant& high, const QVariant& head,
               const QString& dept = "C2") {
  return insertId("报销审批路径设置", {"报销部门类别代号", "报销类别", "金额下限", "金额上限", "本部门主管审批"},
                  {dept.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(dept), category, low, high, head});
}
void step(qint64 setting, int number, const QString& dept, const QString& post) {
  run("INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号, 岗位代号) VALUES (?, ?, ?, ?)",
      {setting, number, dept, post});
}

// The made-up department text after the code comes back in the refusal message that
// headPostValidity() compares.
ApprovalRoute::Choice choose(const QString& category, const QString& amount, const QString& dept = "0201") {
  return ApprovalRoute::获取审批路径(db::Conn(), category, Money::parse(amount).value(), dept, dept + " 某部门",
                                     kServerDay);
}

QStringList texts(const std::vector<RouteStep>& steps) {
  QStringList out;
  for (const RouteStep& s : steps) out << QStringLiteral("%1 %2 %3").arg(s.number).arg(s.dept, s.post);
  return out;
}

}  // namespace

class PaymentRouteTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
    // Steps carry the ID of their setting, so they are deleted before the settings.
    run("DELETE FROM 报销审批路径");
    run("DELETE FROM 报销审批路径设置");
  }
  void cleanup() { closeAll(); }

  void bands_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("found");
    // Both bounds belong to the band: 100.00 and 500.00 match, one cent outside either does not.
    QTest::newRow("lower bound") << "100.00" << true;
    QTest::newRow("upper bound") << "500.00" << true;
    QTest::newRow("below") << "99.99" << false;
    QTest::newRow("above") << "500.01" << false;
  }
  void bands() {
    QFETCH(QString, amount);
    QFETCH(bool, found);
    step(setting("维修费", "100", "500", 0), 1, "09", "0901");
    setting("维修费", db::nullValue(), "100000", 0);  // a Null bound matches no amount
    setting("维修费", "0", db::nullValue(), 0);
    const ApprovalRoute::Choice c = choose("维修费", amount);
    QCOMPARE(c.outcome == ApprovalRoute::Choice::Outcome::Found, found);
    if (!found) QCOMPARE(c.message, ApprovalRoute::kNotFound);
    // The department's category is reported even when no band matches the amount.
    QCOMPARE(*c.category, QStringLiteral("C2"));
  }

  void unknownDepartmentMatchesEmptyCategory() {
    step(setting("维修费", "0", "1000", 0, ""), 1, "09", "0901");
    const ApprovalRoute::Choice c = choose("维修费", "10", "7777");
    QCOMPARE(c.outcome, ApprovalRoute::Choice::Outcome::Found);
    QVERIFY(!c.category);
    // Department 0201 has category C2, so the setting with the empty category does not serve as a
    // fallback for it.
    QCOMPARE(choose("维修费", "10").outcome, ApprovalRoute::Choice::Outcome::Refused);
  }

  // The start day counts and the end day does not: a post is valid when start <= server day < end.
  // An empty QDate as the end leaves it open.
  void headPostValidity_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("valid");
    QTest::newRow("starts on the server day") << kServerDay << QDate() << true;
    QTest::newRow("starts the day after") << kServerDay.addDays(1) << QDate() << false;
    QTest::newRow("ends on the server day") << QDate(2020, 1, 1) << kServerDay << false;
    QTest::newRow("ends the day after") << QDate(2020, 1, 1) << kServerDay.addDays(1) << true;
  }
  void headPostValidity() {
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, valid);
    run("UPDATE 岗位信息new SET 起始日期 = ?, 终止日期 = ? WHERE 岗位代号 = '0201A'", {day(start), day(end)});
    step(setting("绿化费", "0", "1000", 1), 2, "09", "0901");
    const ApprovalRoute::Choice c = choose("绿化费", "10");
    if (valid) {
      QCOMPARE(c.outcome, ApprovalRoute::Choice::Outcome::Found);
      // The head comes in front as step 0, and the setting's own step keeps its number 2.
      QCOMPARE(texts(c.steps), (QStringList{"0 0201 0201A", "2 09 0901"}));
    } else {
      QCOMPARE(c.outcome, ApprovalRoute::Choice::Outcome::Refused);
      QCOMPARE(c.message, QStringLiteral("0201 某部门未设置的主管岗位，请核对\n\n目前你不能生成报销单"));
    }
  }

  void firstMatchesKept() {
    // two head posts: the smaller code; two settings: the smaller ID
    run("INSERT INTO 岗位信息new (岗位代号, 职能部门代号, 工号, 部门主管, 起始日期) VALUES ('0201-0', '0201', '9001', "
        "1, ?)",
        {day(QDate(2020, 1, 1))});
    // Only this setting asks for the head, and its step number is the higher one. The result
    // therefore shows that the ID decides, not the step number, and that the steps of two settings
    // are not mixed.
    const qint64 first = setting("绿化费", "0", "1000", 1);
    step(first, 5, "09", "0901");
    step(setting("绿化费", "0", "1000", 0), 1, "08", "0801");
    const ApprovalRoute::Choice c = choose("绿化费", "10");
    QCOMPARE(texts(c.steps), (QStringList{"0 0201 0201-0", "5 09 0901"}));
  }

  // The setting matches the amount but names neither a head nor a step, and is refused with the
  // same message as no match.
  void nobodyToApprove() {
    setting("绿化费", "0", "1000", 0);
    const ApprovalRoute::Choice c = choose("绿化费", "10");
    QCOMPARE(c.outcome, ApprovalRoute::Choice::Outcome::Refused);
    QCOMPARE(c.message, ApprovalRoute::kNotFound);
  }

  void storedOrderAndFirstTask() {
    const qint64 s = setting("绿化费", "0", "1000", 0);
    // Inserted as 3, 1, 2, so the sorted result cannot come from the insertion order.
    step(s, 3, "09", "0903");
    step(s, 1, "09", "0901");
    step(s, 2, "09", "0902");
    const ApprovalRoute::Choice c = choose("绿化费", "10");
    QCOMPARE(texts(c.steps), (QStringList{"1 09 0901", "2 09 0902", "3 09 0903"}));
    const qint64 formId = insertId("报销单表", {"报销单编号", "流水号"}, {"X-1", 1}, "报销单ID");
    db::DbError e;
    {
      // The save runs inside the caller's transaction; the block ends before the reads, which then
      // see committed rows.
      db::Transaction t;
      // stored in reverse: each step keeps its number, the task goes to the smallest
      std::vector<RouteStep> reversed(c.steps.rbegin(), c.steps.rend());
      QVERIFY(ApprovalRoute::保存审批信息(db::Conn(), formId, reversed, kServerDay, testNow(), &e));
      QVERIFY(t.commit());
    }
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单审批路径 WHERE 报销单ID = ?", {formId}), 3);
    db::Query task("SELECT 岗位代号, 审批环节序号, 同意 FROM 报销单审批 WHERE 报销单ID = ?");
    task.bind(formId);
    QVERIFY(task.exec() && task.next());
    QCOMPARE(task.text(0), QStringLiteral("0901"));
    QCOMPARE(task.value(1).toInt(), 1);
    QVERIFY(!task.next());
    db::Query f("SELECT 报批日期, 审批环节序号, 审批通过, updatedate FROM 报销单表 WHERE 报销单ID = ?");
    f.bind(formId);
    QVERIFY(f.exec() && f.next());
    // The form takes the server day as its submission date, the first step's number and a 0 for
    // not yet approved. The time stamp below comes from testNow() instead.
    QCOMPARE(db::toDate(f.value(0)), kServerDay);
    QCOMPARE(f.value(1).toInt(), 1);
    QCOMPARE(f.value(2).toInt(), 0);
    QCOMPARE(f.text(3), QStringLiteral("2024/05/10 09:30:15"));
  }

  // The head's message comes with the contract's department text, and no form is written.
  void missingHeadThroughTheWindow() {
    // No post is a head any more, while the setting below still asks for one.
    run("UPDATE 岗位信息new SET 部门主管 = 0");
    step(setting("绿化费", "0", "1000", 1), 1, "09", "0901");
    contract("G", "300.00");
    instalment("G", QDate(2024, 4, 1), "100.00");
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    fillDetails(w);
    ScriptedPrompt p;
    // Here the text after the code is the real department's, unlike the one choose() makes up.
    p.expect("0201 绿化养护部未设置的主管岗位，请核对\n\n目前你不能生成报销单");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单表"), 0);
    // refused: the line no longer says it is checking
    QCOMPARE(w->Label2->text(), QString());
  }
};

PACTORA_TEST(PaymentRouteTest)
#include "payment_route_test.moc"
