/*
 * Drives the contract browsing window and the plan reader behind it against a small database that
 * is rebuilt and seeded before each case. A case inserts contracts and instalments, opens the
 * window through its opener hook, and compares the texts, selections and grid cells it then shows.
 * The hook is set once before the first case, and the forms are closed after each one so that the
 * next lookup cannot find an old window. Message boxes are scripted, so an unexpected box or a
 * missing one fails the case. The last two cases skip the window and ask the reader directly.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "common/contracts_openers.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/twips.h"
#include "contracts/contract_browse.h"
#include "contracts/contract_browse_query.h"
#include "db/connection.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using TestDb::run;

// An invalid QDate stands for an empty column and is bound as a null; a real date goes through the
// dialect, so the same case runs on engines that want dates in different forms.
QVariant date(const QDate& d) { return d.isValid() ? db::dialect().dateParam(d) : db::nullValue(); }

// Builds the INSERT from two fixed columns plus whatever the case adds. A QVariantHash has no
// fixed order, so name and value are appended in the same pass to stay paired. With two extra
// columns the statement gets four names and four question marks.
void contract(const QString& number, const QString& type, QVariantHash cols = {}) {
  QStringList names{"合同编号", "合同类型"};
  QVariantList values{number, type};
  for (auto it = cols.begin(); it != cols.end(); ++it) {
    names << it.key();
    // A plain QDate in the hash is turned into the engine's form here, so cases can write dates as
    // QDate; other values are bound as given.
    values << (it.value().typeId() == QMetaType::QDate ? date(it.value().toDate()) : it.value());
  }
  // Column names cannot be bound, so they are put into the text; the values are bound, one
  // question mark for each name.
  run(QStringLiteral("INSERT INTO 合同信息 (%1) VALUES (%2)")
          .arg(names.join(", "), QStringList(names.size(), "?").join(", ")),
      values);
}

// Inserts one planned payment or receipt and returns its ID, which a case needs to attach payment
// or receipt records. The table name decides the column names: anything but 合同付款计划表 gets the
// receipt columns.
qint64 instalment(const QString& table, const QString& number, const QDate& d, const QVariant& amount,
                  const QVariant& balance) {
  const bool pay = table == QStringLiteral("合同付款计划表");
  db::DbError e;
  const qint64 id =
      db::insertReturningId(table, {"合同编号", pay ? "付款日期" : "收款日期", pay ? "付款金额" : "收款金额", "余额"},
                            {number, date(d), amount, balance}, QStringLiteral("ID"), &e);
  // QVERIFY cannot be used in a function that returns a value, so a failed insert stops the
  // program with the engine's message.
  if (id < 0) qFatal("instalment: %s", qPrintable(e.description));
  return id;
}

// Follows the default locale instead of a fixed pattern, so the expected texts change with the
// machine's settings just as the window's must.
QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

// Reads the hidden columns too, so a compared row includes the ID that the user does not see.
QStringList row(FlexGrid* g, int r) {
  QStringList out;
  for (int c = 0; c < g->Cols(); ++c) out << g->TextMatrix(r, c);
  return out;
}

// The default department D01 is the one that the seeded suppliers are linked to. The result comes
// from a lookup after the opening, so it has to be checked before use if the opening itself is in
// question.
FrmContractBrowse* open(const QString& number, const QString& dept = QStringLiteral("D01")) {
  Openers::ContractBrowseOpen({number, dept});
  return Forms::find<FrmContractBrowse>();
}

}  // namespace

// Qt Test runs init and cleanup around each function, and around each data row of a function that
// has a _data partner. A case therefore starts from the same seed whatever ran before it.
class ContractBrowseTest : public QObject {
  Q_OBJECT

  const QDate today_ = QDate::currentDate();

 private slots:
  void initTestCase() { registerContractBrowseWindow(); }
  // The hook is emptied again so that nothing run after this class can open the window through it.
  void cleanupTestCase() { Openers::ContractBrowseOpen = {}; }

  void init() {
    // When this check fails, Qt Test does not run the case itself, so no case works on a
    // half-built database.
    QVERIFY(TestDb::fresh());
    // One type for payments, one for receipts, and T09 with a null category, which neither
    // schedule applies to.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别) VALUES ('T01', '采购合同', '付款合同'), "
        "('T02', '服务合同', '收款合同'), ('T09', '其他合同', NULL)");
    run("INSERT INTO 供方信息 (供应商编号, 供应商名称, 合格供方) VALUES ('S01', '华光建设', 1), ('S02', '北京物业', "
        "0)");
    // S03 is linked to D01 like the others, but its end date is past, so it must not be offered in
    // the supplier list.
    run("INSERT INTO 供方信息 (供应商编号, 供应商名称, 合格供方, 结束日期) VALUES ('S03', '已退出', 1, ?)",
        {date(QDate(2020, 1, 1))});
    // S01 is linked to two departments. The list for D01 still has to show it once.
    run("INSERT INTO 供方对应部门 (供应商编号, 职能部门编号) VALUES ('S01', 'D01'), ('S02', 'D01'), ('S03', 'D01'), "
        "('S01', 'D02')");
  }
  void cleanup() { Forms::closeAll(); }

  // One instalment with two payments must give two grid rows, and an instalment without payments
  // must still give one: 1 + 2 + 1 rows and the heading make 5.
  void paymentScheduleWithSeveralPaymentsPerInstalment() {
    ScriptedPrompt prompt;
    contract("HT-P1", "T01", {{"合同名称", "保洁服务"}, {"合同金额", "1500.00"}});
    const qint64 due = instalment("合同付款计划表", "HT-P1", today_, "1000.00", "400.00");
    const qint64 later = instalment("合同付款计划表", "HT-P1", today_.addDays(30), "500.00", "500.00");
    const qint64 paid = instalment("合同付款计划表", "HT-P1", today_.addDays(-10), "200.00", "0.00");
    // The two payments of 300.00 carry different account codes, which is what tells their rows
    // apart.
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 科目代号) VALUES (?, '300.00', '5501'), (?, '300.00', "
        "'5502'), "
        "(?, '200.00', '5503')",
        {due, due, paid});
    FrmContractBrowse* w = open("HT-P1");
    VERIFY_PROMPTS(prompt);
    QVERIFY(w && w->isVisible());
    FlexGrid* g = w->MSFlexGrid1;
    // The last heading is blank because that column holds the instalment's ID and is hidden.
    QCOMPARE(row(g, 0), QStringList({"序", "计划付款日期", "计划付款金额", "已付金额", "余额", "科目代号", ""}));
    QCOMPARE(g->Rows(), 5);
    // Rows follow the planned date, not the order of insertion: this instalment was inserted last,
    // but was planned ten days ago and comes first.
    QCOMPARE(row(g, 1), QStringList({"1", shortDate(today_.addDays(-10)), "200.00", "200.00", "0.00", "5503",
                                     QString::number(paid)}));
    // The paid amount is the sum for the instalment, 300.00 + 300.00, and is repeated on both of
    // its rows.
    QCOMPARE(row(g, 2),
             QStringList({"2", shortDate(today_), "1000.00", "600.00", "400.00", "5501", QString::number(due)}));
    QCOMPARE(row(g, 3),
             QStringList({"3", shortDate(today_), "1000.00", "600.00", "400.00", "5502", QString::number(due)}));
    QCOMPARE(row(g, 4),
             QStringList({"4", shortDate(today_.addDays(30)), "500.00", "0.00", "500.00", "", QString::number(later)}));
    // due today with a balance: marked; paid off or not yet due: not
    const QColor face = w->palette().color(QPalette::Button);
    QCOMPARE(g->CellBackColor(2, 1), face);
    QCOMPARE(g->CellBackColor(3, 1), face);
    // An invalid colour means that the cell has no colour of its own.
    QVERIFY(!g->CellBackColor(1, 1).isValid());
    QVERIFY(!g->CellBackColor(4, 1).isValid());
    // The mark covers the date cell alone; the amount beside it stays plain.
    QVERIFY(!g->CellBackColor(2, 2).isValid());
    // each instalment counts once in the totals
    QCOMPARE(w->Label1->text(), QStringLiteral("合同总金额：1700.00   应付余额：900.00"));
    QCOMPARE(g->ColWidth(6), 0);
    QCOMPARE(g->ColAlignment(1), int(FlexAlign::LeftBottom));
    QCOMPARE(w->SSTab1->tabText(1), QStringLiteral("付款计划及支付情况"));
  }

  // The row counts include the heading. The last case takes its count from a newly made FlexGrid,
  // since the window must leave its grid untouched when the type has no category.
  void receiptScheduleAndEmptySchedule_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<QString>("dateHeader");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<int>("rows");
    QTest::newRow("receipt") << "T02" << true << "计划收款日期"
                             << "合同总金额：800.00   应收余额：800.00" << 2;
    QTest::newRow("payment without instalments") << "T01" << false << "计划付款日期"
                                                 << "合同总金额：0.00   应付余额：0.00" << 1;
    // neither category: the grid and the label stay as they were
    QTest::newRow("no category") << "T09" << true << ""
                                 << "合计" << FlexGrid().Rows();
  }
  void receiptScheduleAndEmptySchedule() {
    QFETCH(QString, type);
    QFETCH(bool, withRow);
    QFETCH(QString, dateHeader);
    QFETCH(QString, totals);
    QFETCH(int, rows);
    ScriptedPrompt prompt;
    contract("HT-R1", type);
    if (withRow) {
      // The balance starts as null and is then set to the planned amount, so 800.00 is open.
      const qint64 id = instalment("合同收款计划表", "HT-R1", today_.addDays(5), "800.00", db::nullValue());
      run("UPDATE 合同收款计划表 SET 余额 = 收款金额 WHERE ID = ?", {id});
      // A receipt of 0.00 brings an account code into the row without changing the open amount.
      run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额, 科目代号) VALUES (?, '0.00', '6001')", {id});
    }
    FrmContractBrowse* w = open("HT-R1");
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(0, 1), dateHeader);
    QCOMPARE(w->Label1->text(), totals);
    QCOMPARE(w->MSFlexGrid1->Rows(), rows);
    // These cells exist just for the receipt type; the payment case has no row below the heading.
    if (type == u"T02") {
      QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 5), QStringLiteral("6001"));
      QCOMPARE(w->MSFlexGrid1->TextMatrix(0, 3), QStringLiteral("已收金额"));
    }
    // The tab caption does not follow the category; it reads the same for receipts.
    QCOMPARE(w->SSTab1->tabText(1), QStringLiteral("付款计划及支付情况"));
  }

  // Shows three contracts one after another in the same window, so that values left over from the
  // previous contract would be noticed.
  void recordFields() {
    ScriptedPrompt prompt;
    contract("HT-1", "T02",
             {{"合同名称", "绿化养护"},
              {"合同金额", "0.50"},
              {"合同生效日期", QDate(2024, 1, 31)},
              {"合同终止日期", QDate(2024, 12, 31)},
              {"合同期限", 12},
              {"字", "月"},
              {"合同状态", "履行中"},
              {"是否是合格供方", 1},
              {"合格供方代码", "S01"},
              {"对方单位", "华光建设"},
              {"对方开户行", "工行"},
              {"对方帐号", "0012345"},
              {"签约人", "张三"},
              {"对方签约人", "李四"},
              {"主要条款", "第一条\n第二条"}});
    // Neither the state nor the supplier code S09 has an entry in the lists, which is what the
    // second part checks.
    contract("HT-2", "T01",
             {{"合同金额", "1234.5"}, {"合同状态", "审批中"}, {"是否是合格供方", 1}, {"合格供方代码", "S09"}});
    // The supplier code is valid here but the flag is not set, so the flag has to win.
    contract("HT-3", "T01", {{"合同状态", "履行中"}, {"合格供方代码", "S01"}});
    FrmContractBrowse* w = open("HT-1");
    VERIFY_PROMPTS(prompt);
    QCOMPARE(w->Text2->text(), QStringLiteral("绿化养护"));
    QCOMPARE(w->Combo1->currentText(), QStringLiteral("T02 服务合同"));
    QCOMPARE(w->Combo1->count(), 3);
    // A QDateEdit cannot be empty, so 1 January 1000 stands for a null date. This contract was
    // given no signing date.
    QCOMPARE(w->DTPicker1->date(), QDate(1000, 1, 1));  // Null
    QCOMPARE(w->DTPicker2->date(), QDate(2024, 1, 31));
    QCOMPARE(w->DTPicker3->date(), QDate(2024, 12, 31));
    QCOMPARE(w->Text3->text(), QStringLiteral("12"));
    QCOMPARE(w->Combo2->currentText(), QStringLiteral("月"));
    QCOMPARE(w->DTPicker3->date(), QDate(2024, 12, 31));  // setting the unit computes nothing
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("履行中"));
    QVERIFY(w->Check1->isChecked());
    QVERIFY(w->Combo4->isEnabled());
    QCOMPARE(w->Combo4->currentText(), QStringLiteral("S01 华光建设"));
    // current suppliers of the department only, after "无"
    QCOMPARE(w->Combo4->count(), 3);
    QCOMPARE(w->Combo4->itemText(0), QStringLiteral("无"));
    QCOMPARE(w->Text4->text(), QStringLiteral("华光建设"));
    // The account is handled as text: its leading zeros survive.
    QCOMPARE(w->Text6->text(), QStringLiteral("0012345"));
    QCOMPARE(w->Text8->text(), QStringLiteral("张三"));
    QCOMPARE(w->Text9->text(), QStringLiteral("李四"));
    // An amount below one is shown without the zero before the point, while a null amount further
    // down gives 0.00.
    QCOMPARE(w->Text10->text(), QStringLiteral(".50"));
    QCOMPARE(w->Text11->toPlainText(), QStringLiteral("第一条\n第二条"));

    // a state not in the list keeps the one shown; a supplier not in the department shows "无"
    w->Text1->setText("HT-2");
    // Calling activated directly reloads the contract whose number is in Text1, without the need
    // to move the focus between windows.
    w->activated();
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("履行中"));
    QCOMPARE(w->Text10->text(), QStringLiteral("1234.50"));
    QCOMPARE(w->Combo4->currentText(), QStringLiteral("无"));
    // The list is enabled by the flag, not by whether a supplier was found.
    QVERIFY(w->Combo4->isEnabled());
    // HT-2 has no name, so the name of HT-1 must be gone.
    QCOMPARE(w->Text2->text(), QString());
    QCOMPARE(w->DTPicker2->date(), QDate(1000, 1, 1));
    // an unticked flag: "无", disabled, whatever the code says
    w->Text1->setText("HT-3");
    w->activated();
    QVERIFY(!w->Check1->isChecked());
    QCOMPARE(w->Combo4->currentText(), QStringLiteral("无"));
    QVERIFY(!w->Combo4->isEnabled());
    QCOMPARE(w->Text10->text(), QStringLiteral("0.00"));  // Null
    // Ticking the box by hand enables the list at once, without a reload.
    w->Check1->setChecked(true);
    QVERIFY(w->Combo4->isEnabled());
    VERIFY_PROMPTS(prompt);
  }

  // Each case starts on 31 January 2024 with a stored end of 1 June 2030. The end is the start
  // plus the term, with no day taken off. One month later is 29 February, because the shorter
  // month cuts the day. A text that is no number counts as 0 and gives the start date itself.
  void termUnitComputesTheEndDate_data() {
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("unit");  // index in 年/月/日
    QTest::addColumn<QDate>("end");
    QTest::newRow("12 months") << "12" << 1 << QDate(2025, 1, 31);
    QTest::newRow("1 month to a shorter month") << "1" << 1 << QDate(2024, 2, 29);
    QTest::newRow("2 years") << "2" << 0 << QDate(2026, 1, 31);
    QTest::newRow("10 days") << "10" << 2 << QDate(2024, 2, 10);
    QTest::newRow("no number") << "-" << 1 << QDate(2024, 1, 31);
    QTest::newRow("empty length changes nothing") << "" << 1 << QDate(2030, 6, 1);
  }
  void termUnitComputesTheEndDate() {
    QFETCH(QString, length);
    QFETCH(int, unit);
    QFETCH(QDate, end);
    contract("HT-T", "T01", {{"合同生效日期", QDate(2024, 1, 31)}, {"合同终止日期", QDate(2030, 6, 1)}});
    FrmContractBrowse* w = open("HT-T");
    w->Text3->setText(length);
    // Setting the index from code does not emit activated, so the stored end date must still
    // stand.
    w->Combo2->setCurrentIndex(unit);
    QCOMPARE(w->DTPicker3->date(), QDate(2030, 6, 1));  // not chosen by the user yet
    // Emitted by hand because QComboBox sends this signal only when a user picks an entry.
    emit w->Combo2->activated(unit);
    QCOMPARE(w->DTPicker3->date(), end);
  }

  void datePickerDoubleClickAndEnterKeys() {
    contract("HT-K", "T01", {{"合同签订日期", QDate(2024, 3, 3)}});
    FrmContractBrowse* w = open("HT-K");
    QCOMPARE(w->DTPicker1->date(), QDate(2024, 3, 3));
    // A double-click on the picker clears it, that is, sets it to the date that stands for null.
    QTest::mouseDClick(w->DTPicker1, Qt::LeftButton);
    QCOMPARE(w->DTPicker1->date(), QDate(1000, 1, 1));
    // Enter in the clauses adds a line break and moves on to the counterparty signatory
    w->SSTab1->setCurrentIndex(0);
    // The focus checks below need the active window, and activation may arrive later than the
    // call, hence the waiting check.
    w->activateWindow();
    QTRY_VERIFY(w->isActiveWindow());
    w->Text11->setFocus();
    w->Text11->setPlainText(QStringLiteral("第一条"));
    // setPlainText leaves the cursor at the start; without this step the line break would land
    // before the text.
    w->Text11->moveCursor(QTextCursor::End);
    QTest::keyClick(w->Text11, Qt::Key_Return);
    QCOMPARE(w->Text11->toPlainText(), QStringLiteral("第一条\n"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Text9));
    QTest::keyClick(w->Text9, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Text6));
    // the amount box takes numbers only
    ScriptedPrompt prompt;
    // Queued before the keys are sent, since the box opens while they are handled. Of "1x", the
    // digit is accepted and the letter brings the box and is dropped.
    prompt.expect(QStringLiteral("只能输入数字和小数点"));
    w->Text10->setFocus();
    w->Text10->clear();
    QTest::keyClicks(w->Text10, "1x");
    QCOMPARE(w->Text10->text(), QStringLiteral("1"));
    VERIFY_PROMPTS(prompt);
  }

  void milestonesFitTheirTexts() {
    contract("HT-M", "T01");
    // The third milestone belongs to another number, so the grid must have two rows and the
    // heading.
    run("INSERT INTO 合同履行计划表 (合同编号, 阶段, 要求, 时间节点, 完成情况, 检查人, 检查日期) VALUES "
        "('HT-M', '进场', '一\n二\n三', ?, '已完成', '王五', ?), ('HT-M', '验收', '合格', NULL, NULL, NULL, NULL), "
        "('HT-X', '别的合同', '', NULL, '', '', NULL)",
        {date(QDate(2024, 3, 1)), date(QDate(2024, 3, 5))});
    FrmContractBrowse* w = open("HT-M");
    FlexGrid* g = w->MSFlexGrid2;
    QCOMPARE(g->Rows(), 3);
    QCOMPARE(g->Cols(), 8);
    QCOMPARE(g->TextMatrix(0, 1), QStringLiteral("阶段"));
    QCOMPARE(g->TextMatrix(0, 6), QStringLiteral("检查日期"));
    QStringList first = row(g, 1);
    // The last cell lies in the hidden column and its value is not known here, so it is left out
    // of the comparison.
    first.removeLast();
    QCOMPARE(first, QStringList({"1", "进场", "一\n二\n三", shortDate(QDate(2024, 3, 1)), "已完成", "王五",
                                 shortDate(QDate(2024, 3, 5))}));
    QCOMPARE(row(g, 2).mid(0, 7), QStringList({"2", "验收", "合格", "", "", "", ""}));
    QCOMPARE(g->ColWidth(7), 0);
    // Three text lines in pixels are converted to twips, with 40 added as margin. The check below
    // allows one pixel less for rounding.
    const int threeLines = twips::fromPx(w->fontMetrics().height() * 3) + 40;
    QVERIFY2(g->RowHeight(1) >= threeLines - twips::kPerPixel, qPrintable(QString::number(g->RowHeight(1))));
    QVERIFY(g->RowHeight(1) > g->RowHeight(2));
    QCOMPARE(g->ColAlignment(5), int(FlexAlign::LeftCenter));
  }

  void activationFromAnotherWindowReloads() {
    contract("HT-A", "T01", {{"合同名称", "甲"}});
    contract("HT-B", "T01", {{"合同名称", "乙"}});
    FrmContractBrowse* w = open("HT-A");
    QCOMPARE(w->Text2->text(), QStringLiteral("甲"));
    w->Text2->setText(QStringLiteral("改过"));
    w->Text1->setText("HT-B");  // typed: loaded at the next activation
    // A second window has to take the activation first; otherwise coming back would be no change
    // and no reload would follow.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    // Losing the activation loads nothing: the edited text is still there.
    QCOMPARE(w->Text2->text(), QStringLiteral("改过"));
    w->activateWindow();
    QTRY_VERIFY(w->isActiveWindow());
    QCOMPARE(w->Text2->text(), QStringLiteral("乙"));
  }

  // A number that matches no contract shows nothing of the contract shown before, and says so.
  void unknownNumberClearsEverything() {
    // Fills texts, lists, the flag, a date and both grids first, so that the clearing can be seen
    // on each kind of control.
    contract("HT-A", "T01",
             {{"合同名称", "甲"},
              {"合同金额", "300.00"},
              {"合同状态", "履行中"},
              {"是否是合格供方", 1},
              {"合格供方代码", "S01"},
              {"对方单位", "华光建设"},
              {"主要条款", "条款"},
              {"合同期限", 2},
              {"字", "年"},
              {"合同签订日期", QDate(2024, 1, 5)}});
    const qint64 plan = instalment("合同付款计划表", "HT-A", today_, "300.00", "300.00");
    run("INSERT INTO 合同履行计划表 (合同编号, 阶段) VALUES ('HT-A', '阶段一')");
    FrmContractBrowse* w = open("HT-A");
    QCOMPARE(w->MSFlexGrid1->Rows(), 2);
    QCOMPARE(w->MSFlexGrid1->TextMatrix(1, 6), QString::number(plan));
    w->Text1->setText("HT-X");
    ScriptedPrompt p;
    p.expect("没有找到合同编号为 HT-X 的合同");
    w->activated();
    // Checked right after the call, so the box must come from the lookup of HT-X; opening HT-A ran
    // before the script existed.
    VERIFY_PROMPTS(p);
    for (QLineEdit* e : {w->Text2, w->Text3, w->Text4, w->Text5, w->Text6, w->Text8, w->Text9, w->Text10})
      QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QCOMPARE(w->Text11->toPlainText(), QString());
    QCOMPARE(w->Text1->text(), QStringLiteral("HT-X"));
    // No entry is selected at all, not even "无", which is what a contract that exists but has no
    // listed supplier shows.
    QCOMPARE(QList<int>({w->Combo1->currentIndex(), w->Combo3->currentIndex(), w->Combo4->currentIndex()}),
             QList<int>({-1, -1, -1}));
    QCOMPARE(w->Combo2->currentText(), QString());
    QVERIFY(!w->Check1->isChecked());
    QVERIFY(!w->Combo4->isEnabled());
    QCOMPARE(w->DTPicker1->date(), QDate(1000, 1, 1));
    // Both grids keep their heading row and nothing else.
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    QCOMPARE(w->MSFlexGrid2->Rows(), 1);
    QCOMPARE(w->Label1->text(), QStringLiteral("合计"));
  }

  // a receipt leaves the instalment's 余额 as it is: the open amount comes from the records
  void receiptBalanceIsWhatIsStillOpen() {
    contract("HT-RB", "T02");
    const qint64 id = instalment("合同收款计划表", "HT-RB", QDate(2024, 1, 1), "800.00", "800.00");
    // 800.00 - 300.10 - 0.20 = 499.70, although the stored balance still says 800.00. The total
    // must not subtract or add the instalment once for each record.
    run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额, 科目代号) VALUES (?, '300.10', 'a'), (?, '0.20', 'b')",
        {id, id});
    const auto plan = ContractBrowse::readPlan("HT-RB", PlanSide::Receipt);
    QVERIFY(plan.has_value());
    QCOMPARE(plan->balanceTotal.format(u"0.00"), QStringLiteral("499.70"));
    QCOMPARE(plan->rows[0].balance.format(u"0.00"), QStringLiteral("499.70"));
  }

  void planTotalsCountEachInstalmentOnce() {
    contract("HT-Q", "T01");
    // Three payments make three rows of this instalment, while the second has none and makes one:
    // four rows. The totals still are 100.00 and 30.00, not 300.00.
    const qint64 a = instalment("合同付款计划表", "HT-Q", QDate(2024, 1, 1), "100.00", db::nullValue());
    instalment("合同付款计划表", "HT-Q", QDate(2024, 2, 1), db::nullValue(), "30.00");
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 科目代号) VALUES (?, '1', 'a'), (?, '1', 'b'), (?, '1', "
        "'c')",
        {a, a, a});
    // The number is passed with blanks around it and must still find the contract.
    const auto plan = ContractBrowse::readPlan(" HT-Q ", PlanSide::Payment);
    QVERIFY(plan.has_value());
    QCOMPARE(int(plan->rows.size()), 4);
    QCOMPARE(plan->amountTotal.format(u"0.00"), QStringLiteral("100.00"));
    QCOMPARE(plan->balanceTotal.format(u"0.00"), QStringLiteral("30.00"));
    QCOMPARE(plan->rows[0].balance.format(u"0.00"), QStringLiteral("0.00"));  // Null as 0
    // The last row is the February instalment, whose null amount is read as 0.
    QCOMPARE(plan->rows[3].amount.format(u"0.00"), QStringLiteral("0.00"));
  }
};

// The class is declared in a source file, so the moc output has to be included below for its slots
// and meta-object to be built.
PACTORA_TEST(ContractBrowseTest)
#include "contract_browse_test.moc"
