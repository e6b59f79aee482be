/*
 * Runs RecordChecks::firstRefusal over a table of contract entries and compares the refusal, or
 * its absence, with what the row expects. The rows start from one acceptable entry and change what
 * they test, two fields at once where the order of the checks is at stake. An empty expected
 * message stands for an entry that passes; otherwise the text and the kind of box must both match.
 * No window or database takes part, so the rules are tested apart from the editor.
 */
#include <QTest>
#include <functional>

#include "contracts/record_checks.h"
#include "support/test_registry.h"

using RecordChecks::Entry;
using RecordChecks::Form;

// Lets an Entry travel in a QVariant, which addColumn<Entry> and QFETCH(Entry, entry) need. The
// macro has to stand at global scope, hence the full type name.
Q_DECLARE_METATYPE(RecordChecks::Entry)

namespace {

// A new contract that the save takes; each row changes what it names.
Entry with(const std::function<void(Entry&)>& change = {}) {
  // This entry must pass by itself, or a row that spoils one field would prove nothing. When
  // firstRefusal gains a rule, give the base a value that satisfies it.
  Entry e;
  e.isNew = true;
  e.name = QStringLiteral("办公用品采购");
  e.number = QStringLiteral("HT1");
  e.type = QStringLiteral("T01 采购合同");
  e.start = QDate(2024, 1, 1);
  e.end = QDate(2024, 12, 31);
  e.amount = QStringLiteral("1000.00");
  e.department = QStringLiteral("D01");
  e.counterparty = QStringLiteral("华光建设集团");
  e.bank = QStringLiteral("工行");
  e.account = QStringLiteral("6222001");
  e.taxNumber = QStringLiteral("91110000");
  e.clauses = QStringLiteral("按月供货");
  e.theirSignatory = QStringLiteral("李四");
  e.ourSignatory = QStringLiteral("张三");
  // The default argument is an empty std::function, and calling that would throw, so a plain
  // with() skips the change.
  if (change) change(e);
  return e;
}

// The character takes a single QChar, so the length is exactly n: chars(201) is one over a limit
// of 200.
QString chars(int n) { return QString(n, QChar(u'甲')); }

// Field and limit are both part of the expected text, so a row fails on a wrong limit as well as
// on a wrong field.
QString tooLong(const char* field, int length) {
  return QString::fromUtf8(field) + QStringLiteral("不能超过 ") + QString::number(length) +
         QStringLiteral(" 个字，请修改后再保存");
}

}  // namespace

class RecordChecksTest : public QObject {
  Q_OBJECT

 private slots:
  void firstRefusal_data() {
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("message");  // empty: the save may write
    QTest::addColumn<bool>("limitsForm");  // the value limits' box, not the plain one
    const QString noName = QStringLiteral("合同名称不能为空，请填写合同名称!");
    const QString noNumber = QStringLiteral("请输入合同编号");
    const QString badDates = QStringLiteral("请输入正确合同的起止日期");
    const QString notANumber = QStringLiteral("合同金额必须是数字，请重新输入");
    const QString tooLarge = QStringLiteral("合同金额的绝对值不能超过9999999999999.99，请重新输入");
    const QString noDept = QStringLiteral("没有合同所属部门，请在合同列表中选择部门后再新增");

    QTest::newRow("complete") << with() << QString() << false;
    QTest::newRow("no name") << with([](Entry& e) { e.name.clear(); }) << noName << false;
    QTest::newRow("name prompt") << with([](Entry& e) { e.name = "<请输入合同名称>"; }) << noName << false;
    // Blanks alone get a message of their own in the limits' box, while an empty name gets the
    // plain one. The middle character is a full-width space, so a test for ASCII blanks would not
    // do.
    QTest::newRow("name of blanks, full-width too")
        << with([](Entry& e) { e.name = " 　 "; }) << "合同名称不能只有空格，请填写合同名称!" << true;
    QTest::newRow("name with blanks around") << with([](Entry& e) { e.name = " 甲 "; }) << QString() << false;
    QTest::newRow("name before everything") << with([](Entry& e) {
      // Nothing but isNew is filled in, so several rules are broken at once and the name must
      // still be the one reported.
      e = Entry{};
      e.isNew = true;
    }) << noName << false;
    QTest::newRow("no number") << with([](Entry& e) { e.number.clear(); }) << noNumber << false;
    QTest::newRow("number of blanks") << with([](Entry& e) { e.number = "   "; }) << noNumber << false;
    QTest::newRow("number prompt") << with([](Entry& e) { e.number = "<请输入合同编号>"; }) << noNumber << false;
    QTest::newRow("number before type") << with([](Entry& e) {
      e.number.clear();
      e.type.clear();
    }) << noNumber << false;
    QTest::newRow("no type") << with([](Entry& e) { e.type.clear(); }) << "请选择合同类型" << false;
    QTest::newRow("type before dates") << with([](Entry& e) {
      e.type.clear();
      e.start = QDate();
    }) << "请选择合同类型" << false;
    QTest::newRow("no start") << with([](Entry& e) { e.start = QDate(); }) << badDates << false;
    QTest::newRow("no end") << with([](Entry& e) { e.end = QDate(); }) << badDates << false;
    // Two valid dates in the wrong order are refused in the limits' box; a missing date gets the
    // plain one.
    QTest::newRow("end before start") << with([](Entry& e) { e.end = QDate(2023, 12, 31); })
                                      << "合同起始日期不能晚于终止日期，请重新输入" << true;
    QTest::newRow("one-day contract") << with([](Entry& e) { e.end = e.start; }) << QString() << false;
    QTest::newRow("dates before the amount") << with([](Entry& e) {
      e.end = QDate();
      e.amount = "x";
    }) << badDates << false;
    QTest::newRow("no amount stores Null") << with([](Entry& e) { e.amount.clear(); }) << QString() << false;
    QTest::newRow("amount not a number") << with([](Entry& e) { e.amount = "12a"; }) << notANumber << false;
    QTest::newRow("amount with separators") << with([](Entry& e) { e.amount = "1,000"; }) << notANumber << false;
    QTest::newRow("amount of 10^13") << with([](Entry& e) { e.amount = "10000000000000"; }) << tooLarge << true;
    // Too large and with three decimals at once: the size is what gets reported, so it is tested
    // before the decimals.
    QTest::newRow("amount that rounds to 10^13")
        << with([](Entry& e) { e.amount = "-9999999999999.995"; }) << tooLarge << true;
    QTest::newRow("largest amount") << with([](Entry& e) { e.amount = "-9999999999999.99"; }) << QString() << false;
    QTest::newRow("amount with three decimals")
        << with([](Entry& e) { e.amount = "12.345"; }) << "合同金额最多只能有两位小数，请核对" << true;
    QTest::newRow("trailing zeros are no decimals")
        << with([](Entry& e) { e.amount = "12.3400"; }) << QString() << false;
    QTest::newRow("amount before the department") << with([](Entry& e) {
      e.amount = "x";
      e.department.clear();
    }) << notANumber << false;
    QTest::newRow("new without department") << with([](Entry& e) { e.department.clear(); }) << noDept << true;
    QTest::newRow("new with a blank department") << with([](Entry& e) { e.department = " "; }) << noDept << true;
    QTest::newRow("stored contract keeps its department") << with([](Entry& e) {
      // The department is demanded of new contracts only; with isNew false the same empty field
      // passes.
      e.isNew = false;
      e.department.clear();
    }) << QString() << false;
    QTest::newRow("department before long texts") << with([](Entry& e) {
      e.department.clear();
      e.name = chars(201);
    }) << noDept << true;
    QTest::newRow("name too long") << with([](Entry& e) { e.name = chars(201); }) << tooLong("合同名称", 200) << true;
    QTest::newRow("name of 200") << with([](Entry& e) { e.name = chars(200); }) << QString() << false;
    QTest::newRow("number too long") << with([](Entry& e) { e.number = chars(51); }) << tooLong("合同编号", 50) << true;
    QTest::newRow("counterparty too long")
        << with([](Entry& e) { e.counterparty = chars(201); }) << tooLong("对方单位", 200) << true;
    QTest::newRow("bank too long") << with([](Entry& e) { e.bank = chars(101); }) << tooLong("对方开户行", 100) << true;
    QTest::newRow("account too long") << with([](Entry& e) { e.account = chars(51); }) << tooLong("对方帐号", 50)
                                      << true;
    QTest::newRow("tax number too long") << with([](Entry& e) { e.taxNumber = chars(51); }) << tooLong("对方税号", 50)
                                         << true;
    QTest::newRow("their signatory too long")
        << with([](Entry& e) { e.theirSignatory = chars(51); }) << tooLong("对方签字人", 50) << true;
    QTest::newRow("our signatory too long")
        << with([](Entry& e) { e.ourSignatory = chars(51); }) << tooLong("本方经办人", 50) << true;
    QTest::newRow("the first long text is named") << with([](Entry& e) {
      // The signatory is set first here, yet the bank is named: the order of the checks decides,
      // not the order of the changes.
      e.ourSignatory = chars(51);
      e.bank = chars(101);
    }) << tooLong("对方开户行", 100) << true;
    QTest::newRow("clauses have no limit") << with([](Entry& e) { e.clauses = chars(40000); }) << QString() << false;
  }

  void firstRefusal() {
    QFETCH(Entry, entry);
    QFETCH(QString, message);
    QFETCH(bool, limitsForm);
    const std::optional<RecordChecks::Refusal> refusal = RecordChecks::firstRefusal(entry);
    // Compared before the refusal is read: an unexpected pass or an unexpected refusal ends the
    // row here, and the return below leaves entries that rightly pass.
    QCOMPARE(refusal.has_value(), !message.isEmpty());
    if (!refusal) return;
    QCOMPARE(refusal->message, message);
    QCOMPARE(refusal->form, limitsForm ? Form::Limits : Form::Plain);
  }
};

PACTORA_TEST(RecordChecksTest)
#include "record_checks_test.moc"
