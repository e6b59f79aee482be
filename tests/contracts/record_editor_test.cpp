/*
 * Drives the contract editor through its boxes and numbered buttons, then reads back the window,
 * the prompts and the stored rows. init seeds types and suppliers whose codes, order and Null
 * flags many expected values rest on. A typical test opens the window, types, clicks Command2 to
 * save and lets VERIFY_PROMPTS compare the boxes shown with those scripted. Later groups lose the
 * connection at chosen moments, let a second client write in between, or call ContractNumbering
 * and RecordStore directly. They work through global hooks and a global connection string, which
 * have to be put back before the next test.
 */
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "core/money.h"
#include "common/openers.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/record_store.h"
#include "contracts/state_actions.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "editor_helpers.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/record_editor_fixture.h"
#include "support/other_client.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// The three modes the editor is opened in. The window's tag holds the same text, which is how the
// tests see a first save turn 新增 into 修改.
const QString k新增 = QStringLiteral("新增");
const QString k修改 = QStringLiteral("修改");
const QString k查看 = QStringLiteral("查看");

using TestDb::run;
using namespace EditorTest;

using TestDb::scalar;

int contractCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM 合同信息")).toInt(); }

// A Null that still carries the type int, for integer columns such as 流水号 and 合格供方.
QVariant nullInt() { return QVariant(QMetaType::fromType<int>()); }

// The expected text is built with the default locale's short format, so the comparisons hold
// whatever date format the machine uses.
QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

// A stored contract; dates and moments given as QDate/QDateTime are bound in the engine's form.
qint64 addContract(const QString& number, QVariantHash cols = {}) {
  QVariantHash all{{"合同名称", "已存合同"},
                   {"合同类型", "T01"},
                   {"对应部门", "D01"},
                   {"合同状态", "未提交"},
                   {"合同金额", "100.00"},
                   {"合同起始日期", QDate(2024, 1, 1)},
                   {"合同终止日期", QDate(2024, 12, 31)}};
  // The caller's columns replace the defaults of the same name, and the number goes in last, so it
  // wins even over a 合同编号 in cols. A test that needs a Null has to pass it, because leaving a
  // column out gives the default.
  for (auto it = cols.begin(); it != cols.end(); ++it) all.insert(it.key(), it.value());
  all.insert(QStringLiteral("合同编号"), number);
  return TestDb::insertRow(QStringLiteral("合同信息"), all);
}

using TestDb::money;

using RecordEditorFixture::open;

// What a user does to pick a type: open the drop-down and click the item.
// Replaces the box's text as a user does: select it all and type over it (or erase it).
// A new contract with everything the save requires.
void fillNew(FrmContractInfo* w, const QString& number, const QString& name = QStringLiteral("办公用品采购")) {
  type(w->Text1[0], name);
  // An empty number leaves the box as it is, which the tests of automatic numbering use. The
  // amount is not touched either, so a contract from fillNew has the amount the window started
  // with unless the test types one.
  if (!number.isEmpty()) type(w->Text1[1], number);
  chooseType(w, QStringLiteral("T01"));
  type(w->Text1[5], QStringLiteral("2024/1/5"));
  type(w->Text1[6], QStringLiteral("2024/12/31"));
}

}  // namespace

class RecordEditorTest : public QObject {
  Q_OBJECT

  RecordEditorFixture::Case case_;
  // Made at the first switch and owned by the MDI area. cleanup only drops the pointer, so the
  // next test makes a window of its own instead of using one from before.
  QMdiSubWindow* other_ = nullptr;
  // Counts the calls of Openers::ContractListRefresh, which init points at this member;
  // exitRefreshesTheList reads it.
  int refreshes_ = 0;

  QMdiArea* mdi() const { return mainWindow()->mdiArea(); }

  // The user goes to another child window and comes back.
  void switchAwayAndBack(FrmContractInfo* w) {
    if (!other_) {
      other_ = mdi()->addSubWindow(new QWidget);
      other_->show();
    }
    // Two real changes of the active sub-window are needed: the editor reloads when it becomes
    // active after another window was, and activating the window that is already active would
    // change nothing.
    mdi()->setActiveSubWindow(other_);
    mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
  }

  void addSupplier(const QString& code, const QString& name, const QVariant& qualified, const QVariant& ended = {}) {
    // An `ended` left out is an invalid QVariant and is stored as Null, which is a supplier still
    // on offer. A given date goes through the dialect, so the same insert serves both engines.
    run("INSERT INTO 供方信息 (供应商编号, 供应商名称, 合格供方, 结束日期) VALUES (?, ?, ?, ?)",
        {code, name, qualified, ended.isValid() ? db::dialect().dateParam(ended.toDate()) : db::nullValue()});
  }

 private slots:
  void initTestCase() { RecordEditorFixture::registerEditor(); }
  void cleanupTestCase() { RecordEditorFixture::unregisterEditor(); }

  void init() {
    // Everything below writes to the database, so the case has to begin first.
    QVERIFY(case_.begin());
    // The four types cover the ways a type gets on offer to department D01: T01 and T02 are
    // public, T03 has a Null flag and gets in through the department row below, and T04 is neither
    // public nor assigned. An ordinary login therefore sees three types; T04 serves as the type
    // that is not offered. T03 also has no prefix for automatic numbers.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES "
        "('T01', '采购合同', '付款合同', 1, 'CG'), ('T02', '服务合同', '收款合同', 1, 'FW'), "
        "('T03', '租赁合同', '收款合同', NULL, NULL), ('T04', '内部合同', '收款合同', 0, 'NB')");
    run("INSERT INTO 合同使用部门设置 (部门, 合同类型编号) VALUES ('D01', 'T03')");
    // The order matters to the completion tests, which expect grid rows 1 to 5. The long name
    // 华光建设集团 comes before its own beginning 华光, and 北京物业 before 北京, so a plain search for the
    // first prefix would hit the wrong row. S03 is not qualified, S04 has a Null flag and S06 has
    // left.
    addSupplier("S01", "华光建设集团", 1);
    addSupplier("S02", "华光", 1);
    addSupplier("S03", "ABC Ltd", 0);
    addSupplier("S04", "北京物业", nullInt());
    addSupplier("S05", "北京", 1);
    addSupplier("S06", "已退出供方", 1, QDate(2020, 1, 1));
    // Two suppliers have bank data, S03 without a tax number. S05 has none, so chooserConfirm can
    // show that the missing values become empty texts in the window and Null in the row.
    run("INSERT INTO 供方单位基本信息 (供应商编号, 开户行, 帐号, 税号) VALUES "
        "('S01', '工行城东支行', '6222001', '91110000A'), ('S03', '农行', '6228003', NULL)");
    refreshes_ = 0;
    Openers::ContractListRefresh = [this] { ++refreshes_; };
    MainWindow* main = TestWindows::showMain();
    QVERIFY(main);
  }

  void cleanup() {
    // The hooks are global and capture locals of the tests by reference. A failed check returns
    // from the test at once, so they are cleared here too; one left behind would run in the next
    // test with references to variables that are gone.
    ContractNumbering::beforeInsertHook = {};
    db::beforeStatementHook = {};
    db::beforeCommitHook = {};
    db::afterCommitHook = {};
    other_ = nullptr;
    // The case ends before the refresh callback is taken away, so a window closed by it would
    // still find the callback in place.
    case_.end();
    Openers::ContractListRefresh = {};
  }

  // ------------------------------------------------------------------------------------------

  void createdStateAndTypeList() {
    FrmContractInfo* w = open(k新增);
    QVERIFY(w);
    // The tag carries the mode, while the tag of Text1[1] carries the contract's id and stays
    // empty until a save; later tests rely on both.
    QCOMPARE(w->tag(), k新增);
    QCOMPARE(w->windowTitle(), QStringLiteral("合同信息"));
    QVERIFY(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("<请输入合同编号>"));
    QCOMPARE(w->Text1[4]->text(), QStringLiteral("0"));
    QCOMPARE(w->Text3->text(), QStringLiteral("D01 总部"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text3), QStringLiteral("D01"));
    QVERIFY(!w->Text1[1]->isReadOnly());  // unlocked by the activation in new mode
    // types offered to the login post: public ones and those set up for its department
    QStringList items;
    for (int i = 0; i < w->List1->count(); ++i) items << w->List1->item(i)->text();
    QCOMPARE(items, QStringList({"T01 采购合同", "T02 服务合同", "T03 租赁合同"}));
    QCOMPARE(w->List2->count(), 3);
    // Runs parallel to the type list: the entry at a type's position is its category, and the
    // category decides whether Command7 reads 付款计划 or 收款计划.
    QCOMPARE(w->合同类别列表, QStringList({"付款合同", "收款合同", "收款合同"}));
    // enabledOf gives back those of the listed buttons that are enabled. The buttons that need a
    // stored contract, such as 3 for deleting and 7 for the plan, are missing from the expected
    // list in new mode.
    QCOMPARE(enabledOf(w, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 29, 31}), split("1 2 4 5 6 17 29"));
    QVERIFY(!w->Frame1->isEnabled());
    QVERIFY(!w->Frame2->isEnabled());
    QVERIFY(!w->Command10->isVisibleTo(w));
    QVERIFY(!w->Label1[16]->isVisibleTo(w));
    QVERIFY(w->Check2->isChecked());
    QVERIFY(!QDir(case_.home()).exists("Temp"));  // opened attachments go to the user's own cache

    chooseType(w, "T01");
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("T01 采购合同"));
    QVERIFY(!w->List1->isVisible());
    QCOMPARE(w->Command7->text(), QStringLiteral("付款计划"));
    QVERIFY(!w->Command7->isEnabled());  // not in new mode
    chooseType(w, "T02");
    QCOMPARE(w->Command7->text(), QStringLiteral("收款计划"));
  }

  void companyWideRightOffersEveryType() {
    // With this row for the login's department and post, T04 is offered too, though it is neither
    // public nor assigned to D01. The count therefore goes from three to four in both lists.
    run("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Pactora', 'D01', 'P01')");
    FrmContractInfo* w = open(k新增);
    QCOMPARE(w->List1->count(), 4);
    QCOMPARE(w->List2->count(), 4);
  }

  void createWithTypedNumber() {
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    // The apostrophe is deliberate: the number has to get through the insert, the lookup and the
    // later update as data and not as part of the SQL text.
    fillNew(w, "HT'2024-001");
    type(w->Text1[4], "1234.5");
    typeText(w->Text1_7, "第一条\n第二条");
    type(w->Text1[8], "王五");
    type(w->Text1[9], "李四");
    w->Command4->click();
    type(w->Text4[0], "个体供方");
    type(w->Text4[1], "建行");
    type(w->Text4[2], "6217");
    type(w->Text4[3], "9133");
    // Command23 confirms the counterparty panel. For a contract without an id that changes the
    // window alone; for a stored one it writes at once, as counterpartyPanelUpdatesSavedContract
    // shows.
    w->Command23->click();
    QCOMPARE(contractCount(), 0);  // not saved yet: the panel changed only the window
    QCOMPARE(w->Text1[2]->text(), QStringLiteral("个体供方"));

    w->Command2->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored("HT'2024-001");
    QVERIFY(c.id() > 0);
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(c.id()));
    QCOMPARE(w->tag(), k修改);
    QVERIFY(w->Text1[1]->isReadOnly());
    // A typed number gets no serial. That matters to automatic numbering, which counts on from the
    // highest serial and so does not see typed numbers.
    QVERIFY(c.isNull(ContractCol::流水号));
    QCOMPARE(c.text(ContractCol::合同状态), QStringLiteral("未提交"));
    QCOMPARE(c.text(ContractCol::对应部门), QStringLiteral("D01"));
    QCOMPARE(c.text(ContractCol::合同名称), QStringLiteral("办公用品采购"));
    QCOMPARE(c.text(ContractCol::合同类型), QStringLiteral("T01"));
    QCOMPARE(money(c.value(ContractCol::合同金额)), QStringLiteral("1234.50"));
    QCOMPARE(c.date(ContractCol::合同起始日期), QDate(2024, 1, 5));
    QCOMPARE(c.date(ContractCol::合同终止日期), QDate(2024, 12, 31));
    QCOMPARE(c.text(ContractCol::主要条款), QStringLiteral("第一条\n第二条"));
    QCOMPARE(c.text(ContractCol::对方签约人), QStringLiteral("王五"));
    QCOMPARE(c.text(ContractCol::签约人), QStringLiteral("李四"));
    QCOMPARE(c.text(ContractCol::对方单位), QStringLiteral("个体供方"));
    QCOMPARE(c.text(ContractCol::对方开户行), QStringLiteral("建行"));
    QCOMPARE(c.text(ContractCol::对方帐号), QStringLiteral("6217"));
    QCOMPARE(c.text(ContractCol::对方税号), QStringLiteral("9133"));
    // Counterparty data typed by hand is stored as not qualified and without a supplier code; the
    // marker and the code come from the chooser.
    QCOMPARE(c.value(ContractCol::是否是合格供方).toInt(), 0);
    QVERIFY(c.isNull(ContractCol::合格供方代码));
    QCOMPARE(c.text(ContractCol::CzyDH), QStringLiteral("E001"));
    QCOMPARE(c.date(ContractCol::updatedate), QDate::currentDate());
    QVERIFY(c.isNull(ContractCol::提交日期));
    // the first save opens the rest of the editor
    QCOMPARE(enabledOf(w, {3, 5, 7, 9, 10, 11, 16}), split("3 5 7 9 10 11 16"));
    QVERIFY(w->Frame2->isEnabled());
    QVERIFY(w->Command10->isVisibleTo(w));

    // a second save updates the same row
    type(w->Text1[0], "办公用品采购（改）");
    // An emptied amount is allowed and is stored as Null, not as zero.
    type(w->Text1[4], "");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    // One row and the same id: after the first save the window holds the id, so the second save is
    // an update and not another insert.
    QCOMPARE(contractCount(), 1);
    const ContractRecord again = stored("HT'2024-001");
    QCOMPARE(again.id(), c.id());
    QCOMPARE(again.text(ContractCol::合同名称), QStringLiteral("办公用品采购（改）"));
    QVERIFY(again.isNull(ContractCol::合同金额));
  }

  void automaticNumber_data() {
    QTest::addColumn<QString>("typeCode");
    QTest::addColumn<QStringList>("existing");  // "number:serial", serial "-" for a typed number
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("serial");
    QTest::newRow("empty table") << "T01" << QStringList() << "CG-00000001" << 1;
    QTest::newRow("after 41") << "T01" << QStringList{"CG-00000041:41"} << "CG-00000042" << 42;
    // Serial 41 is the highest, so 42 is tried first, but a typed contract already owns
    // CG-00000042. The save goes on to 43 and stores 43 as the serial too, so number and serial
    // stay in step.
    QTest::newRow("typed number in the way")
        << "T01" << QStringList{"CG-00000041:41", "CG-00000042:-"} << "CG-00000043" << 43;
    // The highest serial belongs to an FW number, and CG still goes on with 8: the serials are
    // counted over the whole table, not per prefix.
    QTest::newRow("one sequence for every prefix") << "T01" << QStringList{"FW-00000007:7"} << "CG-00000008" << 8;
    // The typed 99 has a Null serial and so does not raise the sequence, which starts at 1.
    QTest::newRow("typed numbers do not count") << "T01" << QStringList{"CG-00000099:-"} << "CG-00000001" << 1;
    // T03 has a Null prefix: the dash stays and the number begins with it.
    QTest::newRow("type without prefix") << "T03" << QStringList() << "-00000001" << 1;
  }

  void automaticNumber() {
    QFETCH(QString, typeCode);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QFETCH(int, serial);
    for (const QString& e : existing) {
      const QStringList f = e.split(QLatin1Char(':'));
      // "CG-00000041:41" splits into the number and the serial 41; a "-" after the colon becomes a
      // typed Null, as a contract with a hand-typed number has.
      addContract(f[0], {{"流水号", f[1] == "-" ? nullInt() : QVariant(f[1].toInt())}});
    }
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    fillNew(w, QString());
    // fillNew has already chosen T01. Choosing again replaces it, so the prefix comes from the
    // type standing in the window at the save and not from the first choice.
    chooseType(w, typeCode);
    QTest::mouseClick(w->Check1, Qt::LeftButton);
    QVERIFY(w->Check1->isChecked());
    // The number is not made up yet. Ticking the box shows a placeholder and locks the field; the
    // number is decided within the save, where two clients can be kept apart.
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("<保存时自动生成编号>"));
    QVERIFY(w->Text1[1]->isReadOnly());
    // focusing the number box leaves the number to the save
    w->Text1[1]->setFocus();
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("<保存时自动生成编号>"));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    // The window takes over the number that was stored, so the user sees it and later actions use
    // it.
    QCOMPARE(w->Text1[1]->text(), expected);
    const ContractRecord c = stored(expected);
    QCOMPARE(c.value(ContractCol::流水号).toInt(), serial);
    QCOMPARE(c.text(ContractCol::合同类型), typeCode);
    QCOMPARE(contractCount(), existing.size() + 1);
  }

  void saveChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("withType");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("dept");
    QTest::addColumn<QString>("message");  // empty: saved as "HT1"
    QTest::addColumn<QString>("title");    // empty: the program's
    const QString ok = "2024/1/1";
    // The helper's parameters follow a different order from the columns: dept comes last so that
    // it can default to D01, and it is put back in its place before the message in the body.
    // Change the columns, this list and the QFETCH lines together.
    auto row = [](const char* tag, const QString& name, const QString& number, bool withType, const QString& start,
                  const QString& end, const QString& amount, const QString& message, const QString& title = QString(),
                  const QString& dept = "D01") {
      QTest::newRow(tag) << name << number << withType << start << end << amount << dept << message << title;
    };
    const QString 提示 = "提示";
    row("no name", "", "HT1", true, ok, ok, "1", "合同名称不能为空，请填写合同名称!");
    row("name prompt", "<请输入合同名称>", "HT1", true, ok, ok, "1", "合同名称不能为空，请填写合同名称!");
    row("name of blanks", "  　 ", "HT1", true, ok, ok, "1", "合同名称不能只有空格，请填写合同名称!", 提示);
    // Name, number, type, dates and amount are all wrong here, and the one message expected is the
    // name's.
    row("name before number", "", "", false, "", "", "x", "合同名称不能为空，请填写合同名称!");
    row("no number", "甲", "", true, ok, ok, "1", "请输入合同编号");
    row("number of blanks", "甲", "   ", true, ok, ok, "1", "请输入合同编号");
    row("number prompt", "甲", "<请输入合同编号>", true, ok, ok, "1", "请输入合同编号");
    row("no type", "甲", "HT1", false, ok, ok, "1", "请选择合同类型");
    row("bad start", "甲", "HT1", true, "2024/13/1", ok, "1", "请输入正确合同的起止日期");
    row("no end", "甲", "HT1", true, ok, "", "1", "请输入正确合同的起止日期");
    row("end before start", "甲", "HT1", true, "2024/5/1", "2024/4/30", "1", "合同起始日期不能晚于终止日期，请重新输入",
        提示);
    row("amount not a number", "甲", "HT1", true, ok, ok, "12a", "合同金额必须是数字，请重新输入");
    row("amount with separators", "甲", "HT1", true, ok, ok, "1,000", "合同金额必须是数字，请重新输入");
    row("amount of 10^13", "甲", "HT1", true, ok, ok, "10000000000000",
        "合同金额的绝对值不能超过9999999999999.99，请重新输入", 提示);
    row("amount that rounds to 10^13", "甲", "HT1", true, ok, ok, "-9999999999999.995",
        "合同金额的绝对值不能超过9999999999999.99，请重新输入", 提示);
    // Counted in hundredths this amount would be 9999999999999999900, more than a signed 64-bit
    // integer holds. It has to be refused as too large, not wrap round to something that looks
    // acceptable.
    row("amount past the units", "甲", "HT1", true, ok, ok, "99999999999999999",
        "合同金额的绝对值不能超过9999999999999.99，请重新输入", 提示);
    row("no department", "甲", "HT1", true, ok, ok, "1", "没有合同所属部门，请在合同列表中选择部门后再新增", 提示, "");
    // The one refusal in this table that needs the database: the test stores HT-EXIST before it
    // opens the editor.
    row("number exists", "甲", "HT-EXIST", true, ok, ok, "1", "HT-EXIST编号的合同已经存在，请输入其他的合同编号");
    // The blanks are taken off before the lookup, and the message shows the trimmed number.
    row("number exists, typed with blanks", "甲", " HT-EXIST ", true, ok, ok, "1",
        "HT-EXIST编号的合同已经存在，请输入其他的合同编号");
    row("one-day contract passes", "甲", "HT1", true, ok, ok, "1", "");
    row("largest amount passes", "甲", "HT1", true, ok, ok, "-9999999999999.99", "");
    // Name and number are treated differently: the blanks round HT1 are dropped, those round the
    // name are kept. The row also covers the date with dashes and an empty amount.
    row("number stored trimmed", " 甲 ", "  HT1 ", true, ok, "2024-06-30", "", "");
  }

  void saveChecks() {
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(bool, withType);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, amount);
    QFETCH(QString, dept);
    QFETCH(QString, message);
    QFETCH(QString, title);
    addContract("HT-EXIST");
    // The request is built by hand because the department has to vary, down to none at all.
    Openers::ContractRecordRequest request;
    request.tag = k新增;
    request.deptCode = dept;
    request.deptText = dept.isEmpty() ? QString() : dept + " 总部";
    Openers::ContractRecordOpen(request);
    FrmContractInfo* w = Forms::find<FrmContractInfo>();
    if (withType) chooseType(w, "T01");
    w->Text1[0]->setText(name);
    w->Text1[1]->setText(number);
    w->Text1[4]->setText(amount);
    w->Text1[5]->setText(start);
    w->Text1[6]->setText(end);
    ScriptedPrompt p;
    // At most one message is scripted, so a save that reported a second broken rule as well would
    // fail the check below.
    if (!message.isEmpty()) p.expect(message);
    w->Command2->click();
    VERIFY_PROMPTS(p);
    if (!message.isEmpty()) QCOMPARE(p.boxes()[0].title, title.isEmpty() ? Prompt::appTitle() : title);
    // HT-EXIST is there from the start, so a save that went through makes two contracts and a
    // refused one leaves one.
    QCOMPARE(contractCount(), message.isEmpty() ? 2 : 1);
    QCOMPARE(w->tag(), message.isEmpty() ? k修改 : k新增);
    // a refused save keeps what was typed
    QCOMPARE(w->Text1[0]->text(), name);
    QCOMPARE(w->Text1[4]->text(), amount);
    if (!message.isEmpty()) return;
    const ContractRecord c = stored("HT1");
    QVERIFY(c.id() > 0);
    QCOMPARE(c.text(ContractCol::合同名称), name);  // names are stored as typed
    QCOMPARE(c.isNull(ContractCol::合同金额), amount.isEmpty());
    // The expected text comes from parsing the typed amount and formatting it to two decimals, so
    // "1" is compared as "1.00".
    if (!amount.isEmpty()) QCOMPARE(money(c.value(ContractCol::合同金额)), Money::parse(amount)->format(u"0.00"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT1"));
  }

  // Each box takes no more than its column; the 32,767 characters of a bare box are not the rule.
  void boxesTakeTheirColumnsLength() {
    // These lengths have to agree with the limits in RecordChecks::firstRefusal: a box that took
    // more would let the user type what the save then refuses.
    FrmContractInfo* w = open(k新增);
    const std::pair<QLineEdit*, int> boxes[] = {{w->Text1[0], 200}, {w->Text1[1], 50},   {w->Text1[8], 50},
                                                {w->Text1[9], 50},  {w->Text1[13], 500}, {w->Text4[0], 200},
                                                {w->Text4[1], 100}, {w->Text4[2], 50},   {w->Text4[3], 50}};
    for (const auto& [box, length] : boxes) QCOMPARE(box->maxLength(), length);
  }

  // Texts the window fills itself, and the clauses, are measured at the save: a text longer than
  // its column is refused, the field named; nothing is written.
  void longTextsAtTheSave() {
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    fillNew(w, "HT-LONG");
    // Text1[2] has no maximum length among the boxes checked above, and it keeps the 201
    // characters, so the check at the save is what stops them.
    w->Text1[2]->setText(QString(201, QChar(u'甲')));  // as a supplier chooser would
    p.expect("对方单位不能超过 200 个字，请修改后再保存");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("提示"));
    QCOMPARE(contractCount(), 0);
    // The refusal does not shorten the text; the user still has it to edit.
    QCOMPARE(w->Text1[2]->text().size(), 201);

    // 200 fit; the clauses have no limit and come back whole
    w->Text1[2]->setText(QString(200, QChar(u'甲')));
    // 40001 characters, more than the 32,767 of a bare box. The different last character shows
    // that the end arrived, which equal characters throughout would not make plain in a failure.
    const QString clauses = QString(40000, QChar(u'条')) + QStringLiteral("尾");
    w->Text1_7->setPlainText(clauses);
    w->Command2->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored("HT-LONG");
    QCOMPARE(c.text(ContractCol::对方单位).size(), 200);
    QCOMPARE(c.text(ContractCol::主要条款), clauses);
  }

  // A number stored with blanks around (before numbers were trimmed) reaches the editor trimmed,
  // as the list shows it: the contract opens and saves all the same.
  void numberStoredWithBlanksOpens() {
    const qint64 id = addContract("HT-9 ", {{"合同名称", "旧合同"}});
    ScriptedPrompt p;
    // The number is passed without its blank, as the list would do, and the id along with it. The
    // row still has to be found for the load and again for the save.
    FrmContractInfo* w = open(k修改, "HT-9", id);
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("旧合同"));
    QCOMPARE(w->Label1[18]->text(), QStringLiteral("未提交"));
    type(w->Text1[0], "旧合同（改）");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    // The row is looked up with its blank still there and the count stays at one: the save changed
    // the existing contract and did not store a second one under the trimmed number.
    QCOMPARE(stored("HT-9 ").text(ContractCol::合同名称), QStringLiteral("旧合同（改）"));
    QCOMPARE(contractCount(), 1);
  }

  void editRoundTrip() {
    const qint64 id = addContract("HT-7", {{"合同名称", "物业服务"},
                                           {"合同类型", "T02"},
                                           {"合同金额", "88000.10"},
                                           {"合同起始日期", QDate(2024, 3, 1)},
                                           {"合同终止日期", QDate(2025, 2, 28)},
                                           {"主要条款", "条款一"},
                                           {"对方单位", "某公司"},
                                           {"对方开户行", "中行"},
                                           {"对方帐号", "601"},
                                           {"对方税号", "TX1"},
                                           {"是否是合格供方", 0},
                                           {"合格供方代码", "S09"},
                                           {"对方签约人", "甲"},
                                           {"签约人", "乙"},
                                           {"CzyDH", "E999"}});
    // The third attachment belongs to another contract id, so the grid must show two files below
    // its header row, three rows in all.
    run("INSERT INTO 合同信息附件 (合同ID, 名称, 类别) VALUES (?, '报价单.pdf', '文件'), (?, '图纸.jpg', '文件'), "
        "(?, '别的合同.doc', '文件')",
        {id, id, id + 1});
    FrmContractInfo* w = open(k修改, "HT-7", id);
    FlexGrid* files = w->MSFlexGrid3;
    QCOMPARE(files->Rows(), 3);
    QCOMPARE(files->TextMatrix(2, 0), QStringLiteral("2"));
    QCOMPARE(QStringList({files->TextMatrix(1, 1), files->TextMatrix(2, 1)}).join(','),
             QStringLiteral("报价单.pdf,图纸.jpg"));
    QCOMPARE(files->TextMatrix(1, 2), QStringLiteral("浏览"));
    QCOMPARE(files->CellForeColor(1, 2), QColor(0, 0, 255));
    // Each file row carries the attachment's ID as row data, so an action on the row need not go
    // by the file name, which may occur twice.
    QCOMPARE(files->RowData(1).toLongLong(),
             scalar("SELECT ID FROM 合同信息附件 WHERE 名称 = ?", {files->TextMatrix(1, 1)}).toLongLong());
    QCOMPARE(w->tag(), k修改);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("物业服务"));
    QCOMPARE(w->Text1[2]->text(), QStringLiteral("某公司"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[2]), QStringLiteral("S09"));
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("T02 服务合同"));
    QCOMPARE(w->Text1[4]->text(), QStringLiteral("88000.10"));
    QCOMPARE(w->Text1[5]->text(), shortDate(QDate(2024, 3, 1)));
    QCOMPARE(w->Text1[6]->text(), shortDate(QDate(2025, 2, 28)));
    // Both ends count: 2024-03-01 to 2025-02-28 is 364 days apart and so 365 days long.
    QCOMPARE(w->Label1[17]->text(), QStringLiteral("共 365 天"));
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("条款一"));
    QCOMPARE(w->Text4[0]->text(), QStringLiteral("某公司"));
    QCOMPARE(w->Text4[1]->text(), QStringLiteral("中行"));
    QCOMPARE(w->Text4[2]->text(), QStringLiteral("601"));
    QCOMPARE(w->Text4[3]->text(), QStringLiteral("TX1"));
    QCOMPARE(w->Text1[8]->text(), QStringLiteral("甲"));
    QCOMPARE(w->Text1[9]->text(), QStringLiteral("乙"));
    QCOMPARE(w->Label1[18]->text(), QStringLiteral("未提交"));
    QCOMPARE(w->Command7->text(), QStringLiteral("收款计划"));

    ScriptedPrompt p;
    type(w->Text1[0], "物业服务二期");
    chooseType(w, "T01");
    // The third decimal is a zero and may be dropped; amountDecimals has the cases where it may
    // not.
    type(w->Text1[4], "-5.250");
    type(w->Text1[5], "2024-04-01");
    type(w->Text1[6], "2024/4/30");
    w->Text1_7->selectAll();
    typeText(w->Text1_7, "新条款");
    type(w->Text1[8], "");
    type(w->Text1[9], "丙");
    w->Command2->click();
    VERIFY_PROMPTS(p);

    // read back in a window that starts from nothing
    w->Command6->click();
    // The closed window is deleted through a posted event, and no event loop runs here. Without
    // this line Forms::find would still return the old window, and the check after it would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<FrmContractInfo>());
    const ContractRecord c = stored("HT-7");
    QCOMPARE(c.id(), id);
    QCOMPARE(c.text(ContractCol::合同名称), QStringLiteral("物业服务二期"));
    QCOMPARE(c.text(ContractCol::合同类型), QStringLiteral("T01"));
    QCOMPARE(money(c.value(ContractCol::合同金额)), QStringLiteral("-5.25"));
    QCOMPARE(c.date(ContractCol::合同起始日期), QDate(2024, 4, 1));
    QCOMPARE(c.date(ContractCol::合同终止日期), QDate(2024, 4, 30));
    QCOMPARE(c.text(ContractCol::主要条款), QStringLiteral("新条款"));
    // Emptying a box that held a value writes Null, not an empty string.
    QVERIFY(c.isNull(ContractCol::对方签约人));
    QCOMPARE(c.text(ContractCol::签约人), QStringLiteral("丙"));
    // The contract was stored by E999; the save puts the code of the login that made the change in
    // its place.
    QCOMPARE(c.text(ContractCol::CzyDH), QStringLiteral("E001"));
    // typed counterparty data: the bank columns from the panel, the supplier code untouched
    QCOMPARE(c.text(ContractCol::对方开户行), QStringLiteral("中行"));
    QCOMPARE(c.text(ContractCol::合格供方代码), QStringLiteral("S09"));
    QCOMPARE(c.text(ContractCol::合同状态), QStringLiteral("未提交"));
    QCOMPARE(c.text(ContractCol::对应部门), QStringLiteral("D01"));

    // Opened afresh, so the texts come from the database and not from boxes that still hold what
    // was typed.
    FrmContractInfo* again = open(k修改, "HT-7", id);
    QCOMPARE(again->Text1[0]->text(), QStringLiteral("物业服务二期"));
    QCOMPARE(again->Text1[4]->text(), QStringLiteral("-5.25"));
    QCOMPARE(again->Text1[5]->text(), shortDate(QDate(2024, 4, 1)));
    QCOMPARE(again->Text1[3]->text(), QStringLiteral("T01 采购合同"));
  }

  void qualifiedSupplierKeptUnchanged() {
    const qint64 id = addContract("HT-Q", {{"对方单位", "华光建设集团"},
                                           {"对方开户行", "旧开户行"},
                                           {"对方帐号", "旧帐号"},
                                           {"对方税号", "旧税号"},
                                           {"是否是合格供方", 1}});
    // addContract fills in 100.00, so the Null amount is set afterwards. The window shows 0.00 for
    // it.
    run("UPDATE 合同信息 SET 合同金额 = NULL WHERE id = ?", {id});
    FrmContractInfo* w = open(k修改, "HT-Q", id);
    // The tag of Label1[16] is the marker for a qualified supplier: "1" or empty. It decides at
    // the save which bank data and code are written.
    QCOMPARE(FrmContractInfo::tagOf(w->Label1[16]), QStringLiteral("1"));
    QVERIFY(w->Label1[16]->isVisibleTo(w));
    QCOMPARE(w->Text2->text(), QStringLiteral("华光建设集团"));
    QCOMPARE(w->MSFlexGrid2->Row(), 1);
    QCOMPARE(w->Text1[4]->text(), QStringLiteral("0.00"));  // Null amount
    QVERIFY(w->Command7->isEnabled());
    // the panel shows the stored data, but with the marker the save takes the held ones
    w->Text4[1]->setText("别的开户行");
    ScriptedPrompt p;
    w->Command2->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored("HT-Q");
    QCOMPARE(c.value(ContractCol::是否是合格供方).toInt(), 1);
    QCOMPARE(c.text(ContractCol::对方开户行), QStringLiteral("旧开户行"));
    QCOMPARE(c.text(ContractCol::对方帐号), QStringLiteral("旧帐号"));
    QCOMPARE(c.text(ContractCol::对方税号), QStringLiteral("旧税号"));
    // a Null code is written as the (empty) text the window holds
    QVERIFY(!c.isNull(ContractCol::合格供方代码));
    QCOMPARE(c.text(ContractCol::合格供方代码), QString());
  }

  void enablingTable_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("state");    // "null": Null
    QTest::addColumn<QString>("flow");     // "" never submitted, "running", "rejected", "approved"
    QTest::addColumn<QString>("dates");    // filled of signing (s), effective (e), termination (t)
    QTest::addColumn<QString>("end");      // "" Null, or days from today
    QTest::addColumn<QString>("caption");  // submit and flow button
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("shown");  // calendar buttons and 作废
    QTest::addColumn<bool>("frame");
    QTest::addColumn<QString>("label");
    const QString m = k修改, v = k查看;
    // The numbers are those of the CommandN buttons: `enabled` lists what may be clicked and
    // `shown` which of the calendar buttons and 作废 are visible. The modes, states and dates here
    // are the rules themselves, so a change to the editor's enabling needs a row here.
    QTest::newRow("not submitted") << m << "未提交"
                                   << ""
                                   << ""
                                   << "30"
                                   << "提交" << split("1 2 4 5 7 9 11 16 17 29") << split("10") << false << "未提交";
    QTest::newRow("flow running") << m << "审批中"
                                  << "running"
                                  << ""
                                  << "30"
                                  << "流转情况" << split("4 7 9") << QStringList() << false << "审批中";
    QTest::newRow("flow rejected") << m << "审批未通过"
                                   << "rejected"
                                   << ""
                                   << "30"
                                   << "流转情况" << split("4 7 9") << QStringList() << false << "审批未通过";
    QTest::newRow("approved unsigned") << m << "审批通过"
                                       << "approved"
                                       << ""
                                       << "30"
                                       << "流转情况" << split("3 4 7 9 10 18") << split("10 15") << true << "审批通过";
    // Signing alone leaves Command18 on, now for the effective date. With both dates stored, in
    // the next row, it gives way to Command19.
    QTest::newRow("signed") << m << "签约完成"
                            << "approved"
                            << "s"
                            << "30"
                            << "流转情况" << split("4 7 9 18") << split("26") << true << "签约完成";
    QTest::newRow("signed and effective") << m << "签约完成"
                                          << "approved"
                                          << "se"
                                          << "30"
                                          << "流转情况" << split("4 7 9 19") << split("12") << true << "签约完成";
    QTest::newRow("effective and terminated") << m << "签约完成"
                                              << "approved"
                                              << "set"
                                              << "30"
                                              << "流转情况" << split("4 7 9") << QStringList() << true << "签约完成";
    QTest::newRow("in force ending tomorrow")
        << m << "履行中"
        << "approved"
        << "se"
        << "1"
        << "流转情况" << split("4 7 9 19 20 31") << split("12") << true << "履行中";
    // A contract ending today already reads 履行中(已到期), one ending tomorrow does not. The buttons
    // are the same in both rows; only the label tells them apart.
    QTest::newRow("in force ending today")
        << m << "履行中"
        << "approved"
        << "se"
        << "0"
        << "流转情况" << split("4 7 9 19 20 31") << split("12") << true << "履行中(已到期)";
    // A missing end date counts as expired, like today's.
    QTest::newRow("in force without end")
        << m << "履行中"
        << "approved"
        << "se"
        << ""
        << "流转情况" << split("4 7 9 19 20 31") << split("12") << true << "履行中(已到期)";
    QTest::newRow("terminated") << m << "已中止"
                                << "approved"
                                << "set"
                                << "30"
                                << "流转情况" << split("4 7 9 20") << QStringList() << true << "已中止";
    QTest::newRow("void") << m << "已作废"
                          << "approved"
                          << ""
                          << "30"
                          << "流转情况" << split("4 7 9") << QStringList() << false << "已作废";
    // A Null state offers neither saving nor deleting and gets the caption of a submitted
    // contract, though no submission date is stored.
    QTest::newRow("no state") << m << "null"
                              << ""
                              << ""
                              << "30"
                              << "流转情况" << split("4 7 9") << QStringList() << false << "";
    // Viewing takes away Command2, Command3 and Command4 and so saving, deleting and the
    // counterparty panel. Command9 goes as well while it would submit, but stays once it shows
    // 流转情况, as the two rows below have it.
    QTest::newRow("view not submitted") << v << "未提交"
                                        << ""
                                        << ""
                                        << "30"
                                        << "提交" << split("1 5 7 11 16 17 29") << split("10") << false << "未提交";
    QTest::newRow("view approved unsigned") << v << "审批通过"
                                            << "approved"
                                            << ""
                                            << "30"
                                            << "流转情况" << split("7 9 10 18") << split("10 15") << true << "审批通过";
    QTest::newRow("view in force") << v << "履行中"
                                   << "approved"
                                   << "se"
                                   << "30"
                                   << "流转情况" << split("7 9 19 20 31") << split("12") << true << "履行中";
  }

  void enablingTable() {
    QFETCH(QString, mode);
    QFETCH(QString, state);
    QFETCH(QString, flow);
    QFETCH(QString, dates);
    QFETCH(QString, end);
    QFETCH(QString, caption);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, shown);
    QFETCH(bool, frame);
    QFETCH(QString, label);
    // The dates are counted from today, because the label compares the end date with the current
    // day; fixed dates would give other labels as time goes by.
    const QDate today = QDate::currentDate();
    QVariantHash cols{{"合同状态", state == "null" ? QVariant() : QVariant(state)},
                      {"合同终止日期", end.isEmpty() ? QVariant() : QVariant(today.addDays(end.toInt()))},
                      {"合同起始日期", today.addDays(-100)},
                      {"行政审批编号", "OA-9"}};
    // Any flow means a submission date. "running" stops there, while "rejected" and "approved"
    // also get an end date and differ only in 流转通过, 0 or 1.
    if (!flow.isEmpty()) cols.insert("提交日期", QDateTime(today.addDays(-60), QTime(9, 30)));
    if (flow == "rejected" || flow == "approved") {
      cols.insert("流转结束日期", today.addDays(-50));
      cols.insert("流转通过", flow == "approved" ? 1 : 0);
    }
    if (dates.contains('s')) cols.insert("合同签订日期", today.addDays(-40));
    if (dates.contains('e')) cols.insert("合同生效日期", today.addDays(-30));
    if (dates.contains('t')) cols.insert("合同中止日期", today.addDays(-20));
    const qint64 id = addContract("HT-S", cols);
    // a contract shown before leaves nothing behind: it shows the sign and void buttons
    const qint64 before = addContract("HT-B", {{"合同状态", "审批通过"},
                                               {"提交日期", QDateTime(today, QTime(8, 0))},
                                               {"流转结束日期", today},
                                               {"流转通过", 1}});
    // The editor is a single window that open uses again, so HT-S is shown over the remains of
    // HT-B. A button that a refresh forgot to switch off would turn up in the lists below.
    open(k修改, "HT-B", before);

    FrmContractInfo* w = open(mode, "HT-S", id);
    QCOMPARE(w->tag(), mode);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("已存合同"));
    QCOMPARE(w->Command9->text(), caption);
    QCOMPARE(enabledOf(w, {1, 2, 3, 4, 5, 7, 9, 10, 11, 16, 17, 18, 19, 20, 29, 31}), enabled);
    QCOMPARE(shownOf(w, {10, 12, 13, 14, 15, 26}), shown);
    QCOMPARE(w->Frame1->isEnabled(), frame);
    QCOMPARE(w->Label1[18]->text(), label);
    QVERIFY(w->Command3->isVisibleTo(w));
    QVERIFY(w->Command6->isEnabled());
    if (caption == "流转情况") QCOMPARE(FrmContractInfo::tagOf(w->Command9), QStringLiteral("OA-9"));
    // Command18 does two jobs in turn and its caption says which: 合同签订 while no date is stored,
    // 合同生效 once the signing date is. It is compared only in rows where the button is enabled.
    if (enabled.contains("18"))
      QCOMPARE(w->Command18->text(), dates.isEmpty() ? QStringLiteral("合同签订") : QStringLiteral("合同生效"));
  }

  void zeroAmountOrUnofferedType() {
    // a type this post is not offered: the box shows the stored type and a save keeps it
    const qint64 id = addContract("HT-N", {{"合同类型", "T04"}});
    FrmContractInfo* w = open(k修改, "HT-N", id);
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("T04 内部合同"));
    // T04 is not in the list, so no row can be current. The type shown comes from the contract
    // itself, and the save must not take an empty selection for an empty type.
    QCOMPARE(w->List1->currentRow(), -1);
    ScriptedPrompt p;
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(stored("HT-N").text(ContractCol::合同类型), QStringLiteral("T04"));

    // past submission only a zero amount opens the plan of a type that is not offered
    const QVariantHash submitted{
        {"合同类型", "T04"}, {"合同状态", "审批中"}, {"提交日期", QDateTime(QDate(2024, 2, 1), QTime(9, 0))}};
    QVariantHash zero = submitted, twelve = submitted;
    // The two contracts differ in nothing but the amount, so the amount alone explains why
    // Command7 is enabled for one and not for the other.
    zero.insert("合同金额", "0");
    twelve.insert("合同金额", "12.00");
    const qint64 z = addContract("HT-Z", zero), m = addContract("HT-M", twelve);
    w = open(k修改, "HT-Z", z);
    QVERIFY(w->Command7->isEnabled());
    w = open(k修改, "HT-M", m);
    QVERIFY(!w->Command7->isEnabled());
  }

  void activationReloads() {
    const qint64 id = addContract("HT-A");
    FrmContractInfo* w = open(k修改, "HT-A", id);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("已存合同"));
    QVERIFY(w->parentWidget()->isMaximized());

    // The change is made behind the window's back, so the text shown tells whether the window has
    // reloaded.
    run("UPDATE 合同信息 SET 合同名称 = '别人改过' WHERE id = ?", {id});
    // the main window losing and regaining the focus (a message box) is no activation
    emit mdi()->subWindowActivated(nullptr);
    emit mdi()->subWindowActivated(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("已存合同"));
    // This is a real change of window, unlike the two signals above, and now the new name is read.
    switchAwayAndBack(w);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("别人改过"));

    // an unsaved edit survives coming back; after the save the window reloads again
    type(w->Text1[9], "本方");
    run("UPDATE 合同信息 SET 合同名称 = '又改了' WHERE id = ?", {id});
    // There is an unsaved signatory, so coming back must not reload: the other user's second
    // change stays unseen, and the window still shows the name it loaded before.
    switchAwayAndBack(w);
    QCOMPARE(w->Text1[9]->text(), QStringLiteral("本方"));
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("别人改过"));
    // that save would overwrite the other change: refused, and the row shown as it is
    ScriptedPrompt p;
    p.expect(StateActions::changedMessage("HT-A"));
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("又改了"));
    // The stored row has the other user's name and no signatory: the refused save wrote none of
    // its columns, not just the one in conflict.
    QCOMPARE(TestDb::count("SELECT COUNT(*) FROM 合同信息 WHERE 合同名称 = '又改了' AND 签约人 IS NULL"), 1);
    // The refusal reloaded the row and with it the state the next save is compared with, so the
    // same entry typed again now goes through.
    type(w->Text1[9], "本方");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    run("UPDATE 合同信息 SET 合同名称 = '第三次' WHERE id = ?", {id});
    switchAwayAndBack(w);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("第三次"));
    QCOMPARE(w->Text1[9]->text(), QStringLiteral("本方"));

    // an opener asks before it drops unsaved edits
    type(w->Text1[9], "未保存");
    // The answer No must stop the opening: the same window stays in edit mode with the entry in
    // it. The list's request for a new contract is simply dropped.
    p.expect("当前合同的修改尚未保存，是否放弃这些修改？", Prompt::Answer::No);
    open(k新增);
    VERIFY_PROMPTS(p);
    QCOMPARE(w->tag(), k修改);
    QCOMPARE(w->Text1[9]->text(), QStringLiteral("未保存"));
  }

  void newModeKeepsEntriesAndResets() {
    // A qualified supplier with code and bank data is shown first, because those values are held
    // outside the visible boxes and would be easy to carry over into the next contract.
    const qint64 id = addContract(
        "HT-Q", {{"对方单位", "华光建设集团"}, {"对方开户行", "工行"}, {"是否是合格供方", 1}, {"合格供方代码", "S01"}});
    FrmContractInfo* w = open(k修改, "HT-Q", id);
    QCOMPARE(FrmContractInfo::tagOf(w->Label1[16]), QStringLiteral("1"));
    w = open(k新增);
    // nothing of the contract shown before
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("<请输入合同编号>"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString());
    QCOMPARE(w->Text1[0]->text(), QString());
    QCOMPARE(w->Text1[2]->text(), QString());
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[2]), QString());
    QCOMPARE(w->Text1[3]->text(), QString());
    QCOMPARE(w->Text4[1]->text(), QString());
    QCOMPARE(FrmContractInfo::tagOf(w->Label1[16]), QString());
    QVERIFY(w->合格供方开户行.isEmpty());
    QCOMPARE(w->Label1[18]->text(), QString());
    QVERIFY(!w->Command3->isEnabled());

    fillNew(w, "HT-NEW");
    // Activation in new mode must not clear the boxes, for there is no stored row to read the
    // entries from again.
    switchAwayAndBack(w);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("办公用品采购"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-NEW"));
    ScriptedPrompt p;
    w->Command2->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored("HT-NEW");
    // Stored without marker, bank or code: nothing of HT-Q came along. The last check shows that
    // HT-Q itself was not written over either, which could happen if its id stayed in the window.
    QCOMPARE(c.value(ContractCol::是否是合格供方).toInt(), 0);
    QVERIFY(c.isNull(ContractCol::对方开户行));
    QVERIFY(c.isNull(ContractCol::合格供方代码));
    QCOMPARE(stored("HT-Q").text(ContractCol::合同名称), QStringLiteral("已存合同"));
  }

  void departmentOfTheContractShown_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("edit") << k修改;
    QTest::newRow("view") << k查看;
  }
  void departmentOfTheContractShown() {
    QFETCH(QString, mode);
    run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('0101', '总经理办公室'), ('0305', "
        "'翠湖花园项目部')");
    const qint64 id = addContract("HT-DEPT", {{"对应部门", "0305"}});
    // The request names department 0101, the one chosen in the list, while the contract belongs to
    // 0305. For a stored contract the row's own department has to win, in the box as well as in
    // its tag.
    Openers::ContractRecordOpen(
        Openers::ContractRecordRequest{mode, "0101", "0101 总经理办公室", "HT-DEPT", QString::number(id), true});
    FrmContractInfo* w = Forms::find<FrmContractInfo>();
    QCOMPARE(w->Text3->text(), QStringLiteral("0305 翠湖花园项目部"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text3), QStringLiteral("0305"));
    // a saved edit keeps the contract's department
    if (mode == k修改) {
      ScriptedPrompt p;
      w->Command2->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(stored("HT-DEPT").text(ContractCol::对应部门), QStringLiteral("0305"));
    }
  }

  void typeChosenWithTheKeyboard() {
    FrmContractInfo* w = open(k新增);
    // Command5 opens the list and gives it the focus; without the focus the keys below would go
    // elsewhere.
    w->Command5->click();
    QVERIFY(w->List1->isVisible());
    QVERIFY(w->List1->hasFocus());
    w->List1->setCurrentRow(0);
    QTest::keyClick(w->List1, Qt::Key_Down);
    QCOMPARE(w->Text1[3]->text(), QString());  // moving alone chooses nothing
    QTest::keyClick(w->List1, Qt::Key_Return);
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("T02 服务合同"));
    QVERIFY(!w->List1->isVisible());
    QCOMPARE(w->Command7->text(), QStringLiteral("收款计划"));
    // the supplement list answers the keys the same way (its category in the line below)
    QCOMPARE(w->List2->item(0)->data(Qt::UserRole).toString(), QStringLiteral("付款合同"));
  }

  void newModeActivationUnticksAutomaticNumbering() {
    FrmContractInfo* w = open(k新增);
    // Ticking has locked the number box and put in the placeholder. Coming back has to undo the
    // three together, tick, text and lock: a box unlocked with the placeholder still in it could
    // be saved as a number.
    QTest::mouseClick(w->Check1, Qt::LeftButton);
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("<保存时自动生成编号>"));
    QVERIFY(w->Text1[1]->isReadOnly());
    switchAwayAndBack(w);
    QVERIFY(!w->Check1->isChecked());
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("<请输入合同编号>"));
    QVERIFY(!w->Text1[1]->isReadOnly());
    // a typed number stays
    type(w->Text1[1], "HT-T");
    switchAwayAndBack(w);
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-T"));
  }

  void noHourglassUnderTheAttachmentError() {
    const qint64 id = addContract("HT-F");
    // Dropping the table makes reading the attachments fail while the editor is opening, which is
    // when the wait cursor may be on.
    run("DROP TABLE 合同信息附件");
    QList<int> depths;
    QStringList texts;
    Prompt::setHandler([&](const Prompt::Box& b) {
      // Read inside the handler, at the moment the box would stand on the screen; after the
      // opening the depth would say nothing about it.
      depths << WaitCursor::depth();
      texts << b.text;
      return Prompt::Answer::Ok;
    });
    open(k修改, "HT-F", id);
    // The handler is global and writes to the two local lists, so it is taken away before the
    // first check that could leave the test.
    Prompt::setHandler({});
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].contains("合同信息附件"));
    // Exactly one box, and no wait cursor active while it was up.
    QCOMPARE(depths, QList<int>{0});
  }

  void numberBoxFocus() {
    FrmContractInfo* w = open(k新增);
    // The two calendar buttons follow the focus: 13 belongs to the start date, 14 to the end date,
    // and both go when a box without a date gets the focus.
    w->Text1[5]->setFocus();
    QVERIFY(w->Command13->isVisibleTo(w));
    QVERIFY(!w->Command14->isVisibleTo(w));
    w->Text1[6]->setFocus();
    QVERIFY(!w->Command13->isVisibleTo(w));
    QVERIFY(w->Command14->isVisibleTo(w));
    w->Text1[1]->setFocus();  // the prompt text goes when the user starts on the number
    QCOMPARE(w->Text1[1]->text(), QString());
    QVERIFY(!w->Command14->isVisibleTo(w));
  }

  void calendarAndDayCount_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("label");
    // Both ends count, so one and the same day is 1 day and the whole of 2024 is 366.
    QTest::newRow("same day") << "2024/3/1"
                              << "2024/3/1"
                              << "共 1 天";
    QTest::newRow("end before the start: no count") << "2024/8/1"
                                                    << "2024/3/1"
                                                    << "";
    QTest::newRow("leap year") << "2024/1/1"
                               << "2024-12-31"
                               << "共 366 天";
    // An end that cannot be read leaves the count from before standing, which is why the test
    // starts with a period of ten days.
    QTest::newRow("not a date keeps the label") << "2024/3/1"
                                                << "明天"
                                                << "共 10 天";
  }

  void calendarAndDayCount() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, label);
    FrmContractInfo* w = open(k新增);
    // The first two lines give a known label, 共 10 天. The end is changed before the start, so the
    // label passes through a period of old start and new end: in the second row that gives a
    // count, which the later start then has to clear.
    w->Text1[5]->setText("2024/1/1");
    w->Text1[6]->setText("2024/1/10");
    w->Text1[6]->setText(end);
    w->Text1[5]->setText(start);
    QCOMPARE(w->Label1[17]->text(), label);

    // the start date's calendar button, then a click on a day
    w->Text1[5]->setFocus();
    w->Command13->click();
    QVERIFY(w->MonthView1->isVisible());
    // The calendar serves both dates; its tag holds the index of the box that the clicked day goes
    // to, 5 for the start.
    QCOMPARE(FrmContractInfo::tagOf(w->MonthView1), QStringLiteral("5"));
    emit w->MonthView1->clicked(QDate(2023, 7, 9));
    QVERIFY(!w->MonthView1->isVisible());
    QCOMPARE(w->Text1[5]->text(), shortDate(QDate(2023, 7, 9)));
    // The short text must be readable again by the editor's own parser, or a date picked from the
    // calendar would be refused at the save.
    QCOMPARE(FrmContractInfo::dateOfText(w->Text1[5]->text()), QDate(2023, 7, 9));
  }

  // The answer to the delete's commit is lost on the way back: the editor says it is done and,
  // as after any delete, holds nothing more to save or delete.
  void lostAnswerToTheDelete() {
    LostAnswer lost;
    QVERIFY(lost.ready());
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    fillNew(w, "HT-D");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    run("INSERT INTO 合同收款计划表 (合同编号, 收款金额) VALUES ('HT-D', 10)");
    p.expect("确定要删除合同编号为 HT-D 的合同信息吗？", Prompt::Answer::Yes);
    p.expect(db::storedAfterLossMessage("刚才的操作"));
    p.expect("删除操作完成！");
    // Armed only now: the save above commits as well and would otherwise be the one to lose its
    // answer.
    lost.loseNextCommit();
    w->Command3->click();
    VERIFY_PROMPTS(p);
    // One loss, and both the contract and its plan row are gone: the delete took effect although
    // its answer did not arrive, and it was not reported as failed.
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(contractCount(), 0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = 'HT-D'").toInt(), 0);
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString());
    QVERIFY(!w->Command3->isEnabled() && !w->Command2->isEnabled());
  }

  void deleteRules_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("just saved") << "new"
                                << "yes"
                                << "删除操作完成！" << true;
    QTest::newRow("answered no") << "new"
                                 << "no"
                                 << "" << false;
    QTest::newRow("approved, not signed") << "approved"
                                          << "yes"
                                          << "已经提交、流转结束或流转通过的合同不能删除！" << false;
    // "deleted" is true here because the row is gone before the click; the editor itself removes
    // nothing, which is why the message differs and the rows that hang on the contract are still
    // expected.
    QTest::newRow("deleted meanwhile") << "gone"
                                       << "yes"
                                       << "合同编号为 HT-D 的合同已不存在，没有删除" << true;
    QTest::newRow("a receipt booked") << "receipt"
                                      << "yes"
                                      << "合同编号为 HT-D 的合同已有收款记录 1 笔，不能删除！" << false;
  }

  void deleteRules() {
    QFETCH(QString, situation);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, deleted);
    ScriptedPrompt p;
    FrmContractInfo* w;
    // The approved contract has to be put straight into the table, since the editor saves new ones
    // as 未提交. The other situations start from a contract the editor has just saved.
    if (situation == "approved") {
      const qint64 id = addContract("HT-D", {{"合同状态", "审批通过"},
                                             {"提交日期", QDateTime(QDate(2024, 1, 2), QTime(8, 0))},
                                             {"流转结束日期", QDate(2024, 1, 3)},
                                             {"流转通过", 1}});
      w = open(k修改, "HT-D", id);
    } else {
      w = open(k新增);
      fillNew(w, "HT-D");
      w->Command2->click();
    }
    const qint64 id = FrmContractInfo::tagOf(w->Text1[1]).toLongLong();
    QVERIFY(id > 0);
    // every row that belongs to the contract, and one of another contract that must stay
    for (const QString& n : {QStringLiteral("HT-D"), QStringLiteral("HT-OTHER")}) {
      run("INSERT INTO 合同收款计划表 (合同编号, 收款金额) VALUES (?, 10)", {n});
      run("INSERT INTO 合同付款计划表 (合同编号, 付款金额) VALUES (?, 10)", {n});
      run("INSERT INTO 合同履行计划表 (合同编号, 阶段) VALUES (?, '阶段一')", {n});
    }
    run("INSERT INTO 合同单元信息 (合同ID) VALUES (?)", {id});
    run("INSERT INTO 合同单元信息 (合同ID) VALUES (?)", {id + 1000});
    run("INSERT INTO 合同信息附件 (合同ID, 名称, 类别) VALUES (?, 'a.pdf', '文件')", {id});
    run("INSERT INTO 合同信息附件 (合同ID, 名称, 类别) VALUES (?, 'b.pdf', '文件')", {id + 1000});
    if (situation == "gone") run("DELETE FROM 合同信息 WHERE id = ?", {id});
    if (situation == "receipt")
      run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) SELECT ID, 10 FROM 合同收款计划表 WHERE 合同编号 = "
          "'HT-D'");
    // The button is enabled even for the approved contract, so the refusals come from the click
    // and not from the enabling.
    QVERIFY(w->Command3->isEnabled());

    // The question comes first in every situation, and the refusal follows only after a Yes. After
    // a No nothing more is said, and nothing is deleted.
    p.expect("确定要删除合同编号为 HT-D 的合同信息吗？", answer == "yes" ? Prompt::Answer::Yes : Prompt::Answer::No);
    if (!message.isEmpty()) p.expect(message);
    w->Command3->click();
    VERIFY_PROMPTS(p);
    // The contract's own row. With "gone" it is 0 because the test removed it before the click.
    QCOMPARE(contractCount(), deleted ? 0 : 1);
    // the editor's delete takes along what the list's delete takes: nothing of it stays
    const int left = situation == "new" && deleted ? 0 : 1;
    for (const char* t : {"合同收款计划表", "合同付款计划表", "合同履行计划表"}) {
      QCOMPARE(scalar(QString("SELECT COUNT(*) FROM %1 WHERE 合同编号 = 'HT-D'").arg(t)).toInt(), left);
      QCOMPARE(scalar(QString("SELECT COUNT(*) FROM %1 WHERE 合同编号 = 'HT-OTHER'").arg(t)).toInt(), 1);
    }
    for (const char* t : {"合同单元信息", "合同信息附件"}) {
      QCOMPARE(scalar(QString("SELECT COUNT(*) FROM %1 WHERE 合同ID = ?").arg(t), {id}).toInt(), left);
      QCOMPARE(scalar(QString("SELECT COUNT(*) FROM %1 WHERE 合同ID = ?").arg(t), {id + 1000}).toInt(), 1);
    }
    if (message == "删除操作完成！") {
      // the window holds nothing to save or act on
      QCOMPARE(w->Text1[0]->text(), QString());
      QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString());
      QCOMPARE(enabledOf(w, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 29, 31}), QStringList());
      QVERIFY(w->Command6->isEnabled());
      // a contract saved afterwards with the freed number owns nothing of the deleted one
      w = open(k新增);
      fillNew(w, "HT-D");
      w->Command2->click();
      VERIFY_PROMPTS(p);
      const qint64 again = stored("HT-D").id();
      QVERIFY(again > 0);
      // The header alone: no attachment of the deleted contract is listed.
      QCOMPARE(w->MSFlexGrid3->Rows(), 1);
      for (const char* t : {"合同收款计划表", "合同付款计划表", "合同履行计划表"})
        QCOMPARE(scalar(QString("SELECT COUNT(*) FROM %1 WHERE 合同编号 = 'HT-D'").arg(t)).toInt(), 0);
    } else {
      // After a No, a refusal or a missing row the window keeps showing the contract.
      QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-D"));
    }
  }

  // Another workstation submits, approves or deletes the contract while this editor holds it: the
  // save writes nothing over it, says so and shows the contract as it is now.
  void saveOfAContractChangedMeanwhile_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("state");
    QTest::newRow("submitted") << "UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = '审批中' WHERE 合同编号 = 'HT-S'"
                               << "审批中";
    QTest::newRow("approved at once") << "UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = '审批通过', 流转结束日期 = ?, "
                                         "流转通过 = 1 WHERE 合同编号 = 'HT-S'"
                                      << "审批通过";
    QTest::newRow("deleted") << "DELETE FROM 合同信息 WHERE 合同编号 = 'HT-S'"
                             << "";
  }
  void saveOfAContractChangedMeanwhile() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, state);
    const qint64 id = addContract("HT-S");
    FrmContractInfo* w = open(k修改, "HT-S", id);
    QVERIFY(w->Command2->isEnabled());
    type(w->Text1[4], "999.99");
    type(w->Text1[9], "本方甲");
    const db::Dialect d = db::dialect();
    QVariantList values;
    // The values are appended in the order of the placeholders: submission first, then the end of
    // the flow. A new statement in the data table has to keep that order.
    if (meanwhile.contains("提交日期")) values << d.dateTimeParam(QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
    if (meanwhile.contains("流转结束日期")) values << d.dateParam(QDate(2024, 2, 1));
    run(meanwhile, values);
    ScriptedPrompt p;
    // One message covers both a changed and a deleted contract, so it is expected in all three
    // rows.
    p.expect("合同编号为 HT-S 的合同已被其他用户修改或已不存在，本次操作没有完成，请查看合同的当前状态");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    if (state.isEmpty()) {
      QCOMPARE(contractCount(), 0);
      return;
    }
    // Still addContract's 100.00 and no signatory: the typed 999.99 was not written over the
    // submitted contract.
    QCOMPARE(money(stored("HT-S").value(ContractCol::合同金额)), QStringLiteral("100.00"));
    QVERIFY(stored("HT-S").isNull(ContractCol::签约人));
    // reloaded: the stored amount and state, and no save offered for a submitted contract
    QCOMPARE(w->Text1[4]->text(), QStringLiteral("100.00"));
    QCOMPARE(w->Label1[18]->text(), state);
    QVERIFY(!w->Command2->isEnabled());
  }

  // The connection goes while a new contract's commit is on its way. When the server kept it
  // (here: the row is there as the save wrote it), the editor says so and goes on with it; a row
  // of another client under the number is not taken for it; when the database cannot be asked,
  // the user learns what to look for. A loss before the commit is lossAtTheWrite's.
  void newContractWhoseCommitAnswerWasLost_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    QTest::newRow("stored") << "stored"
                            << "与数据库的连接曾经中断，现已重新连接。合同 HT-L 已经保存，不必重新保存。";
    QTest::newRow("another client's row under the number")
        << "other"
        << "与数据库的连接曾经中断，现已重新连接。刚才的操作没有完成，请重新保存。";
    QTest::newRow("database away")
        << "away"
        << "与数据库的连接中断，无法确认合同 HT-L 是否已经保存。请在连接恢复后，在合同列表中查找编号为 HT-L "
           "的合同：找到了就不要重新保存，找不到再重新保存。";
  }
  void newContractWhoseCommitAnswerWasLost() {
    if (!TestDb::isPostgres()) QSKIP("a lost session needs a server");
    QFETCH(QString, server);
    QFETCH(QString, message);
    FrmContractInfo* w = open(k新增);
    fillNew(w, "HT-L");
    const db::ConnStringT reachable = db::ConnString();
    const QString second = TestDb::openSecondConnection();
    int commits = 0;
    // stored: the commit reaches the server and only its answer goes missing
    db::afterCommitHook = [&] {
      if (server != "stored" || commits++ > 0) return false;
      if (!TestDb::terminateConn()) qFatal("session not ended");
      return true;
    };
    // Here the session ends before the commit is sent, so the server rolls the new contract back.
    db::beforeCommitHook = [&] {
      if (server == "stored" || commits++ > 0) return;
      // Changed before the session is ended, so that the attempt to reconnect goes nowhere and the
      // editor cannot ask whether the contract is there.
      if (server == "away") db::ConnString().dataSource = QStringLiteral("127.0.0.1:1");
      QVERIFY(TestDb::terminateConn());
      if (server == "away") return;
      // another client stores a contract under the number while the session is gone
      QSqlQuery q(QSqlDatabase::database(second));
      // The foreign row has the same number, type, department, state and CzyDH but another name.
      // Recognising the own contract by its number alone, or by who stored it, would go wrong
      // here.
      q.prepare(
          "INSERT INTO 合同信息 (合同编号, 合同名称, 合同类型, 对应部门, 合同状态, CzyDH) VALUES (?, ?, 'T01', ?, "
          "'未提交', 'E001')");
      q.addBindValue(QStringLiteral("HT-L"));
      q.addBindValue(server == "stored" ? QStringLiteral("办公用品采购") : QStringLiteral("别人的合同"));
      q.addBindValue(QStringLiteral("D01"));
      QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    };
    ScriptedPrompt p;
    p.expect(message);
    w->Command2->click();
    // Taken away at once, since the "stored" row saves again further down and must do so
    // undisturbed.
    db::beforeCommitHook = {};
    db::afterCommitHook = {};
    VERIFY_PROMPTS(p);
    // One commit: the save was not repeated on its own after the loss, which could have stored the
    // contract twice.
    QCOMPARE(commits, 1);
    if (server == "away") {
      QCOMPARE(w->tag(), k新增);
      QVERIFY(FrmContractInfo::tagOf(w->Text1[1]).isEmpty());
      // the desk keeps the save it could not settle: closing the editor while the database is
      // still away says so
      p.expect(db::unknownOnCloseMessage(
          "合同 HT-L ",
          "请在连接恢复后，在合同列表中查找编号为 HT-L 的合同：找到了就不要重新保存，找不到再重新保存。"));
      w->Command6->click();
      VERIFY_PROMPTS(p);
      // ConnString returns the setting by reference. It has to be right again before the
      // reopening, and the count below needs the reopened connection.
      db::ConnString() = reachable;
      db::ReopenConnection();
      QCOMPARE(contractCount(), 0);
      return;
    }
    db::ConnString() = reachable;
    // One row in both remaining cases: the editor's own, or the other client's with nothing beside
    // it.
    QCOMPARE(contractCount(), 1);
    if (server == "stored") {
      // the editor holds the stored contract: the next save updates it
      QCOMPARE(w->tag(), k修改);
      QCOMPARE(FrmContractInfo::tagOf(w->Text1[1]), QString::number(stored("HT-L").id()));
      type(w->Text1[9], "本方乙");
      w->Command2->click();
      VERIFY_PROMPTS(p);
      QCOMPARE(contractCount(), 1);
      QCOMPARE(stored("HT-L").text(ContractCol::签约人), QStringLiteral("本方乙"));
    } else {
      QCOMPARE(w->tag(), k新增);
      // No id is taken over, so a later save cannot update the other client's contract.
      QVERIFY(FrmContractInfo::tagOf(w->Text1[1]).isEmpty());
    }
  }

  // An amount is stored as typed or refused: a third decimal is never rounded away.
  void amountDecimals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty: refused
    QTest::newRow("three decimals") << "12.345"
                                    << "";
    QTest::newRow("a fourth that is not zero") << "12.3401"
                                               << "";
    QTest::newRow("trailing zeros") << "12.3400"
                                    << "12.34";
    QTest::newRow("one decimal") << "12.3"
                                 << "12.30";
  }
  void amountDecimals() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const qint64 id = addContract("HT-A");
    FrmContractInfo* w = open(k修改, "HT-A", id);
    type(w->Text1[4], typed);
    ScriptedPrompt p;
    if (stored.isEmpty()) p.expect("合同金额最多只能有两位小数，请核对");
    w->Command2->click();
    VERIFY_PROMPTS(p);
    // The qualified name is needed because the local `stored` from the data row hides the
    // function. A refused amount leaves addContract's 100.00 in place.
    QCOMPARE(money(EditorTest::stored("HT-A").value(ContractCol::合同金额)), stored.isEmpty() ? "100.00" : stored);
  }

  // In the main window at its first size the whole record shows without scrolling, the state
  // and signing frame and the button bar among it, and the largest amount shows whole.
  void fitsTheMainWindowAtItsDefaultSize() {
    // in the program's own font, which is larger than the tests' default
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    // Puts the font back even when a check below leaves the test early; it is set for the whole
    // application and would change the layout in later tests.
    auto back = qScopeGuard([&] { QApplication::setFont(before); });
    // The rest is meaningful only at this size, so a changed default size is reported here and not
    // as a layout fault.
    QCOMPARE(mainWindow()->size(), QSize(1100, 720));
    const qint64 id = addContract("HT-L", {{"合同金额", "9999999999999.99"}});
    FrmContractInfo* w = open(k修改, "HT-L", id);
    // Positions and scroll ranges are settled only after the window has been shown and its pending
    // events handled.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
    QCOMPARE(w->Text1[4]->text(), QStringLiteral("9999999999999.99"));
    auto* scroll = w->findChild<QScrollArea*>();
    QVERIFY(scroll);
    const QWidget* client = mdi()->viewport();
    // Mapped into the MDI area's viewport, since the sub-window could be larger than the area and
    // still look complete from the inside.
    const QRect frame(w->parentWidget()->mapTo(client, QPoint(0, 0)), w->parentWidget()->size());
    QVERIFY2(client->rect().contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4 in %5×%6")
                                                            .arg(frame.x())
                                                            .arg(frame.y())
                                                            .arg(frame.width())
                                                            .arg(frame.height())
                                                            .arg(client->width())
                                                            .arg(client->height())));
    // A maximum of 0 means that there is nothing to scroll to in that direction.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    const QRect signing(w->Frame1->mapTo(scroll->viewport(), QPoint(0, 0)), w->Frame1->size());
    QVERIFY(scroll->viewport()->rect().contains(signing));
    // A control may lie inside the window and still be too small for its own text; cutControls
    // names those, and the names become the failure message.
    const QStringList cut = TestWindows::cutControls(w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
  }

  void supplierList() {
    FrmContractInfo* w = open(k新增);
    FlexGrid* g = w->MSFlexGrid2;
    // The header and five suppliers. S06 has an end date in 2020.
    QCOMPARE(g->Rows(), 6);  // the supplier that left is not offered
    QCOMPARE(g->TextMatrix(0, 1), QStringLiteral("供方编号"));
    QCOMPARE(g->TextMatrix(0, 2), QStringLiteral("供方单位名称"));
    // Column 3 carries the qualified flag for the code and has no width, so the user does not see
    // it.
    QCOMPARE(g->ColWidth(3), 0);
    QCOMPARE(g->TextMatrix(1, 0), QStringLiteral("1"));
    QCOMPARE(g->TextMatrix(1, 1), QStringLiteral("S01"));
    // Row 4 is S04, whose flag is Null in the table: unknown is treated as not qualified.
    QCOMPARE(g->TextMatrix(4, 3), QStringLiteral("0"));  // Null flag
    QCOMPARE(g->TextMatrix(5, 3), QStringLiteral("1"));
    // Option1[1] brings ABC Ltd to the top, Option1[0] puts S01 there again. The row numbers used
    // in the other tests hold for the order the window opens with.
    QTest::mouseClick(w->Option1[1], Qt::LeftButton);
    QCOMPARE(g->TextMatrix(1, 2), QStringLiteral("ABC Ltd"));
    QTest::mouseClick(w->Option1[0], Qt::LeftButton);
    QCOMPARE(g->TextMatrix(1, 1), QStringLiteral("S01"));
  }

  void completion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("selStart");
    // Row 0 means that the grid's row stays as it was, and selStart -1 that nothing is selected.
    // Here the first name beginning with 华 is filled in and the part from position 1 is selected,
    // so the next key replaces it.
    QTest::newRow("prefix") << "华"
                            << "华光建设集团" << 1 << "S01" << 1;
    // Rows 1 and 2 both begin with 华光, and row 1 comes first, but row 2 is equal to it and wins.
    // Otherwise the shorter name could not be entered at all.
    QTest::newRow("exact name beats a longer one") << "华光"
                                                   << "华光" << 2 << "S02" << -1;
    QTest::newRow("latin prefix") << "ABC"
                                  << "ABC Ltd" << 3 << "S03" << 3;
    QTest::newRow("case-sensitive") << "abc"
                                    << "abc" << 0 << "" << -1;
    QTest::newRow("no match") << "上海"
                              << "上海" << 0 << "" << -1;
    // Every name begins with the empty text, so the first row is taken and the whole name is
    // selected from 0.
    QTest::newRow("erased: first row") << ""
                                       << "华光建设集团" << 1 << "S01" << 0;
    QTest::newRow("first of two prefixes") << "北"
                                           << "北京物业" << 4 << "S04" << 1;
    QTest::newRow("exact parent name") << "北京"
                                       << "北京" << 5 << "S05" << -1;
  }

  void completion() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(int, selStart);
    FrmContractInfo* w = open(k新增);
    w->Command1->click();
    QVERIFY(w->Picture5->isVisible());
    // setText with the text already there sends no change signal. With this text in the box, each
    // typed value is a change, the empty one included, and the completion runs.
    w->Text2->setText("无此单位");  // matches nothing: a known start
    const int rowBefore = w->MSFlexGrid2->Row();
    w->Text2->setText(typed);
    QCOMPARE(w->Text2->text(), text);
    // Row 0 in the data stands for no match, and the row then has to be the one from before.
    QCOMPARE(w->MSFlexGrid2->Row(), row ? row : rowBefore);
    QCOMPARE(FrmContractInfo::tagOf(w->Text2), code);
    QCOMPARE(w->Text2->selectionStart(), selStart);
    if (selStart >= 0) QCOMPARE(w->Text2->selectedText(), text.mid(selStart));
  }

  void typingAndClicking() {
    FrmContractInfo* w = open(k新增);
    w->Command1->click();
    // Real key strokes, unlike completion's setText: the first completes to 华光建设集团 with the tail
    // selected, and the second falls on that selection.
    typeText(w->Text2, "华");
    QCOMPARE(w->Text2->text(), QStringLiteral("华光建设集团"));
    typeText(w->Text2, "光");  // replaces the completed tail
    QCOMPARE(w->Text2->text(), QStringLiteral("华光"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text2), QStringLiteral("S02"));

    // a click selects the clicked row, though an earlier name begins with its name
    FlexGrid* g = w->MSFlexGrid2;
    // The model's rows leave out the header row, so model row 4 is grid row 5.
    const QRect cell = g->visualRect(g->model()->index(4, 2));  // grid row 5: 北京
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(g->Row(), 5);
    QCOMPARE(w->Text2->text(), QStringLiteral("北京"));
    QCOMPARE(FrmContractInfo::tagOf(w->Text2), QStringLiteral("S05"));
  }

  void farSupplierScrolledIntoView() {
    for (int i = 10; i < 70; ++i) addSupplier(QStringLiteral("X%1").arg(i), QStringLiteral("远方供方%1").arg(i), 1);
    FrmContractInfo* w = open(k新增);
    w->Command1->click();
    FlexGrid* g = w->MSFlexGrid2;
    // 60 suppliers come on top of the five, so with the header there are 66 rows, `far` is 61 and
    // the top row expected is 51: the match is shown with ten rows above it.
    const int far = g->Rows() - 5;
    w->Text2->setText(g->TextMatrix(far, 2));
    QCOMPARE(g->Row(), far);
    QCOMPARE(g->TopRow(), far - 10);
    // A match near the start cannot have ten rows above it, so the top row stops at 1, the first
    // below the header.
    w->Text2->setText(QStringLiteral("华光建"));
    QCOMPARE(g->Row(), 1);
    QCOMPARE(g->TopRow(), 1);
  }

  void chooserConfirm_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("qualified");
    QTest::addColumn<QStringList>("bank");
    QTest::newRow("qualified with bank data") << "华光建设集团"
                                              << "S01" << true << QStringList{"工行城东支行", "6222001", "91110000A"};
    QTest::newRow("not qualified") << "ABC Ltd"
                                   << "S03" << false << QStringList{"农行", "6228003", ""};
    QTest::newRow("no bank data") << "北京"
                                  << "S05" << true << QStringList{"", "", ""};
  }

  void chooserConfirm() {
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(bool, qualified);
    QFETCH(QStringList, bank);
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    fillNew(w, "HT-C");
    // The panel gets a bank by hand and is left through Command24. That text must not turn up in
    // the saved contract, even for a supplier without bank data of its own.
    w->Command4->click();
    type(w->Text4[1], "手填开户行");
    w->Command24->click();
    w->Command1->click();
    w->Text2->setText(name);
    w->Command21->click();
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Picture5->isVisible());
    QCOMPARE(w->Text1[2]->text(), name);
    // The chosen code is kept on the box for every supplier, but the marker is set for qualified
    // ones only, and the save goes by the marker when it writes the code.
    QCOMPARE(FrmContractInfo::tagOf(w->Text1[2]), code);
    QCOMPARE(FrmContractInfo::tagOf(w->Label1[16]), qualified ? QStringLiteral("1") : QString());
    QCOMPARE(w->Label1[16]->isVisibleTo(w), qualified);
    // These three fields hold the supplier's data between the choice and the save. For 北京 they
    // must be emptied and not keep the values of an earlier choice.
    QCOMPARE(QStringList({w->合格供方开户行, w->合格供方帐号, w->合格供方税号}), bank);

    w->Command2->click();
    VERIFY_PROMPTS(p);
    const ContractRecord c = stored("HT-C");
    QCOMPARE(c.text(ContractCol::对方单位), name);
    QCOMPARE(c.value(ContractCol::是否是合格供方).toInt(), qualified ? 1 : 0);
    // S03 keeps its bank data, yet its code is stored as Null, because the supplier is not
    // qualified.
    QCOMPARE(c.text(ContractCol::合格供方代码), qualified ? code : QString());
    QCOMPARE(c.isNull(ContractCol::合格供方代码), !qualified);
    // the chosen supplier's bank data, with or without the marker; never what the panel held
    QCOMPARE(c.text(ContractCol::对方开户行), bank[0]);
    QCOMPARE(c.text(ContractCol::对方帐号), bank[1]);
    QCOMPARE(c.text(ContractCol::对方税号), bank[2]);
    QCOMPARE(c.isNull(ContractCol::对方开户行), bank[0].isEmpty());
    QCOMPARE(c.isNull(ContractCol::对方税号), bank[2].isEmpty());
  }

  void chooserRefusals() {
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    w->Command1->click();
    // Typed text that matches no supplier leaves the grid's row where it was, so the confirmation
    // must not go by the row alone.
    w->Text2->setText("上海某某");
    p.expect("未找到您所选择的供方单位，请核对输入或选择的供方单位名称是否正确");
    w->Command21->click();
    VERIFY_PROMPTS(p);
    QVERIFY(w->Picture5->isVisible());
    QCOMPARE(w->Text1[2]->text(), QString());

    // the bank data cannot be read: reported, and the counterparty stays as it was
    run("DROP TABLE 供方单位基本信息");
    w->Text2->setText("华光建设集团");
    // The message includes the engine's own wording, so only the table's name is looked for.
    p.expectContaining("供方单位基本信息");
    w->Command21->click();
    VERIFY_PROMPTS(p);
    QVERIFY(w->Picture5->isVisible());
    QCOMPARE(w->Text1[2]->text(), QString());
    // The marker is still empty: a choice that could not be completed has not been taken over in
    // part.
    QCOMPARE(FrmContractInfo::tagOf(w->Label1[16]), QString());
    w->Command22->click();
    QVERIFY(!w->Picture5->isVisible());
  }

  void counterpartyPanelUpdatesSavedContract() {
    const qint64 id = addContract(
        "HT-P", {{"对方单位", "华光建设集团"}, {"对方开户行", "工行"}, {"是否是合格供方", 1}, {"合格供方代码", "S01"}});
    ScriptedPrompt p;
    FrmContractInfo* w = open(k修改, "HT-P", id);
    w->Command4->click();
    QVERIFY(w->Picture4->isVisible());
    QCOMPARE(w->Text4[0]->text(), QStringLiteral("华光建设集团"));
    type(w->Text4[0], "新对方");
    type(w->Text4[1], "");
    type(w->Text4[2], "999");
    type(w->Text4[3], "TAX");
    // Enter goes from box to box and confirms from the last one
    QTest::keyClick(w->Text4[0], Qt::Key_Return);
    QVERIFY(w->Picture4->isVisible());
    QCOMPARE(stored("HT-P").text(ContractCol::对方单位), QStringLiteral("华光建设集团"));
    QTest::keyClick(w->Text4[3], Qt::Key_Return);
    VERIFY_PROMPTS(p);
    QVERIFY(!w->Picture4->isVisible());
    QCOMPARE(w->Text1[2]->text(), QStringLiteral("新对方"));
    // Marker and row disagree for a while: the window has dropped the marker, but the panel's own
    // update writes the counterparty columns and leaves the qualified flag at 1.
    QCOMPARE(FrmContractInfo::tagOf(w->Label1[16]), QString());
    ContractRecord c = stored("HT-P");
    QCOMPARE(c.text(ContractCol::对方单位), QStringLiteral("新对方"));
    QVERIFY(c.isNull(ContractCol::对方开户行));
    QCOMPARE(c.text(ContractCol::对方帐号), QStringLiteral("999"));
    QCOMPARE(c.text(ContractCol::对方税号), QStringLiteral("TAX"));
    QCOMPARE(c.value(ContractCol::是否是合格供方).toInt(), 1);  // until the next save
    w->Command2->click();
    VERIFY_PROMPTS(p);
    c = stored("HT-P");
    QCOMPARE(c.value(ContractCol::是否是合格供方).toInt(), 0);
    // The code S01 survives the save without the marker, just as S09 does in editRoundTrip.
    QCOMPARE(c.text(ContractCol::合格供方代码), QStringLiteral("S01"));

    // the contract is gone: told, and the panel stays open
    run("DELETE FROM 合同信息 WHERE id = ?", {id});
    w->Command4->click();
    type(w->Text4[0], "再改");
    p.expect("合同编号为 HT-P 的合同已不存在，对方资料没有保存");
    w->Command23->click();
    VERIFY_PROMPTS(p);
    QVERIFY(w->Picture4->isVisible());
    QCOMPARE(w->Text1[2]->text(), QStringLiteral("新对方"));
  }

  void exitRefreshesTheList_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("new") << k新增 << 1;
    QTest::newRow("edit") << k修改 << 1;
    // Viewing changes nothing the list shows, so leaving it does not read the list again.
    QTest::newRow("view") << k查看 << 0;
  }

  void exitRefreshesTheList() {
    QFETCH(QString, mode);
    QFETCH(int, refreshes);
    const qint64 id = addContract("HT-X");
    FrmContractInfo* w = open(mode, "HT-X", id);
    // Command6 is the way out that refreshes. init sets the counter to 0 for each row, so it holds
    // this click alone.
    w->Command6->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(refreshes_, refreshes);
    QVERIFY(!Forms::find<FrmContractInfo>());
    QVERIFY(mdi()->subWindowList().isEmpty());
    // closing in another way does not refresh
    w = open(mode, "HT-X", id);
    // Closing the sub-window bypasses Command6, and the counter must stay at the value from
    // before.
    w->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(refreshes_, refreshes);
  }

  // Two desks edit one unsubmitted contract at once: the other desk changes 合同金额, this editor
  // 主要条款, each saving every column it loaded. Whichever saves second waits for the first, finds
  // its change and writes nothing; this editor then shows the row as it is.
  void secondOfTwoEditorsIsRefused_data() {
    QTest::addColumn<bool>("otherFirst");
    QTest::newRow("the other desk saves first") << true;
    QTest::newRow("this editor saves first") << false;
  }
  void secondOfTwoEditorsIsRefused() {
    QFETCH(bool, otherFirst);
    const qint64 id = addContract("HT-A", {{"主要条款", "原条款"}});
    FrmContractInfo* w = open(k修改, "HT-A", id);
    // The row as both desks saw it. The other desk hands it to the update as the state it expects
    // to find, which is how a change in between is noticed.
    const ContractRecord loaded = stored("HT-A");
    // Starts as Failed, so a client that never got to its update is not taken for one that was
    // refused.
    RecordStore::WriteOutcome otherOutcome = RecordStore::WriteOutcome::Failed;
    OtherClient other([&](QSqlDatabase conn) {
      // Columns and values belong together by position. The unchanged clauses are written as well,
      // so without the comparison this save would silently put back the old clauses.
      const ContractNumbering::NewRow row{{ContractCol::合同金额, ContractCol::主要条款}, {"250.00", "原条款"}};
      db::DbError e;
      otherOutcome = RecordStore::update("HT-A", id, row, loaded, nullptr, &e, conn);
    });
    w->Text1_7->selectAll();
    typeText(w->Text1_7, "新条款");
    ScriptedPrompt p;
    if (otherFirst) {
      // The other desk writes and keeps its lock, and lets go once this editor waits for it. In
      // the second case it starts when this editor commits and so finds the new clauses.
      QVERIFY(other.holdAtLocks());
      other.releaseWhenOtherWaits();
      p.expect(StateActions::changedMessage("HT-A"));
    } else {
      other.startAtCommit();
    }
    w->Command2->click();
    // Tells the other client that the editor's save has returned; its outcome is read only after
    // finish.
    other.ownSaveDone();
    QVERIFY(other.finish());
    VERIFY_PROMPTS(p);
    // The waiting is asked for on PostgreSQL alone, where two writers meet at the row.
    if (TestDb::isPostgres()) QVERIFY(other.otherWaited());
    const ContractRecord now = stored("HT-A");
    // Missing is the answer when the row no longer matches the one loaded; for the caller that is
    // the same as a row that is gone.
    QCOMPARE(int(otherOutcome), int(otherFirst ? RecordStore::WriteOutcome::Done : RecordStore::WriteOutcome::Missing));
    QCOMPARE(money(now.value(ContractCol::合同金额)), QString(otherFirst ? "250.00" : "100.00"));
    QCOMPARE(now.text(ContractCol::主要条款), QString(otherFirst ? "原条款" : "新条款"));
    if (otherFirst) QCOMPARE(w->Text1[4]->text(), QStringLiteral("250.00"));
  }

  // Another client takes the editor's number between its numbering and its insert.
  void raceForOneNumber() {
    const QString second = TestDb::openSecondConnection();
    QSqlDatabase conn2 = QSqlDatabase::database(second);
    QVERIFY(conn2.isOpen());
    // The hook runs inside the editor's own write transaction and on the same thread. A second
    // connection that waited for the lock would hold up the very code that has to release it, so
    // it must fail at once.
    if (!TestDb::isPostgres()) QSqlQuery(conn2).exec("PRAGMA busy_timeout = 0");
    int calls = 0;
    bool secondStored = false;
    QString candidate;
    ContractNumbering::beforeInsertHook = [&](QSqlDatabase conn, const ContractNumbering::Candidate& c) {
      // The test runs on the second connection too, further down, and must not set off another
      // foreign insert. That test comes first, so such calls are not counted, and of the editor's
      // own attempts only the first is disturbed.
      if (conn.connectionName() == second || calls++ > 0) return;
      candidate = c.number;
      QSqlQuery q(conn2);
      q.prepare("INSERT INTO 合同信息 (合同编号, 流水号, 合同名称, 合同状态) VALUES (?, ?, '另一客户', '未提交')");
      q.addBindValue(c.number);
      q.addBindValue(c.serial);
      // Not checked here, because the right result depends on the engine; the branches below
      // compare it.
      secondStored = q.exec();
    };
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    fillNew(w, QString());
    QTest::mouseClick(w->Check1, Qt::LeftButton);
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(candidate, QStringLiteral("CG-00000001"));
    if (TestDb::isPostgres()) {
      // the other client won the number: the editor took the next one
      QVERIFY(secondStored);
      QCOMPARE(w->Text1[1]->text(), QStringLiteral("CG-00000002"));
      // Two attempts by the editor: the first lost CG-00000001 to the other client, the second
      // stored CG-00000002.
      QCOMPARE(calls, 2);
    } else {
      // the editor's write transaction keeps the other client out until it has stored its number
      QVERIFY(!secondStored);
      QCOMPARE(w->Text1[1]->text(), QStringLiteral("CG-00000001"));
      // The other client tries again now that the editor is done and gets the number after the
      // editor's, so both engines end with two contracts and two numbers.
      ContractNumbering::NewRow row{{"合同名称", "合同状态"}, {"另一客户", "未提交"}};
      const auto r = ContractNumbering::insertContract(conn2, row, ContractNumbering::Automatic{"CG"});
      QVERIFY2(r.outcome == ContractNumbering::Outcome::Inserted, qPrintable(r.error.description));
      QCOMPARE(r.number, QStringLiteral("CG-00000002"));
    }
    QCOMPARE(contractCount(), 2);
    QCOMPARE(scalar("SELECT COUNT(DISTINCT 合同编号) FROM 合同信息").toInt(), 2);
    QCOMPARE(stored(w->Text1[1]->text()).text(ContractCol::合同名称), QStringLiteral("办公用品采购"));
  }

  // Two clients saving new contracts of one type at the same time keep every row, each with its
  // own number.
  void simultaneousSaves() {
    const QString second = TestDb::openSecondConnection();
    constexpr int kEach = 15;
    // Each thread writes only to its own element, so no lock is needed, and the main thread reads
    // them after both have ended.
    QStringList numbers[2];
    QString errors[2];
    auto client = [&](int k) {
      // The inner block ends the life of `conn` before removeDatabase is called; Qt does not want
      // a connection removed while an object still refers to it.
      const QString name = QStringLiteral("client_%1").arg(k);
      {
        // A connection may be used only in the thread that made it, so each client opens its own
        // copy, cloned by name.
        QSqlDatabase conn = QSqlDatabase::cloneDatabase(second, name);
        if (!conn.open()) {
          errors[k] = conn.lastError().text();
          return;
        }
        ContractNumbering::NewRow row{{"合同名称", "合同状态", "合同类型"}, {"并发", "未提交", "T01"}};
        for (int i = 0; i < kEach; ++i) {
          const auto r = ContractNumbering::insertContract(conn, row, ContractNumbering::Automatic{"CG"});
          if (r.outcome != ContractNumbering::Outcome::Inserted) {
            errors[k] = r.error.description;
            break;
          }
          numbers[k] << r.number;
        }
        conn.close();
      }
      QSqlDatabase::removeDatabase(name);
    };
    std::unique_ptr<QThread> a(QThread::create(client, 0)), b(QThread::create(client, 1));
    a->start();
    b->start();
    // Two minutes at most: clients that blocked each other make the test fail and not hang.
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
    QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
    // Duplicates are taken out first, so 30 remaining numbers mean that no number was handed out
    // twice.
    QStringList all = numbers[0] + numbers[1];
    all.removeDuplicates();
    QCOMPARE(all.size(), 2 * kEach);
    QCOMPARE(contractCount(), 2 * kEach);
    // The highest serial equals the number of rows: 30 contracts used 1 to 30 without a gap, so a
    // lost race costs no serial.
    QCOMPARE(scalar("SELECT MAX(流水号) FROM 合同信息").toInt(), 2 * kEach);
  }

  // The server ended the editor's session (a restart) while the user typed: the save reconnects
  // and stores the contract once, without a word.
  void saveAfterALostSession() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    ScriptedPrompt p;
    FrmContractInfo* w = open(k新增);
    fillNew(w, "HT-L1");
    // The session ends before the save has sent anything, so nothing can be half done and the save
    // may reconnect by itself. lossAtTheWrite has the other case.
    QVERIFY(TestDb::terminateConn());
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->tag(), k修改);
    QCOMPARE(contractCount(), 1);
    QCOMPARE(stored("HT-L1").text(ContractCol::合同名称), QStringLiteral("办公用品采购"));
  }

  // The session is lost at the write itself: the write is not replayed, the user is told once to
  // save again, the window keeps every entry, and the second save stores the contract once.
  void lossAtTheWrite_data() {
    QTest::addColumn<bool>("isNew");
    QTest::newRow("new contract") << true;
    QTest::newRow("saved contract") << false;
  }
  void lossAtTheWrite() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    QFETCH(bool, isNew);
    FrmContractInfo* w = nullptr;
    if (isNew) {
      w = open(k新增);
      fillNew(w, "HT-L2");
    } else {
      const qint64 id = addContract("HT-L2");
      w = open(k修改, "HT-L2", id);
      // The same name as in fillNew, so the checks of the window's entries below serve both rows.
      type(w->Text1[0], "办公用品采购");
    }
    type(w->Text1[4], "1234.5");
    typeText(w->Text1_7, "第一条");
    const QString write = isNew ? "INSERT INTO 合同信息" : "UPDATE 合同信息";
    int losses = 0;
    // Ends the session just before the contract's own insert or update. Earlier reads of the same
    // save pass, so the loss hits the write, and `losses` lets the second save through.
    db::beforeStatementHook = [&](const QString& sql) {
      if (losses == 0 && sql.startsWith(write)) {
        ++losses;
        TestDb::terminateConn();
      }
    };
    ScriptedPrompt p;
    p.expect(db::reconnectedMessage());
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(losses, 1);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("提示"));
    QCOMPARE(w->tag(), isNew ? k新增 : k修改);
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("办公用品采购"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-L2"));
    QCOMPARE(w->Text1[3]->text(), QStringLiteral("T01 采购合同"));
    QCOMPARE(w->Text1[4]->text(), QStringLiteral("1234.5"));
    QCOMPARE(w->Text1_7->toPlainText(), QStringLiteral("第一条"));
    // Still marked as unsaved, so the entries are not lost to a reload and an opener would ask
    // before dropping them.
    QVERIFY(w->hasUnsavedChanges());
    QCOMPARE(contractCount(), isNew ? 0 : 1);
    // For the new contract no row exists and the amount reads as "null"; for the stored one it is
    // still the old 100.00.
    QCOMPARE(money(stored("HT-L2").value(ContractCol::合同金额)),
             isNew ? QStringLiteral("null") : QStringLiteral("100.00"));

    w->Command2->click();
    VERIFY_PROMPTS(p);
    // The hook is still set but has done its work, so the second save meets no new loss.
    QCOMPARE(losses, 1);
    QCOMPARE(contractCount(), 1);
    QCOMPARE(money(stored("HT-L2").value(ContractCol::合同金额)), QStringLiteral("1234.50"));
    QCOMPARE(w->tag(), k修改);
  }

  // The server is still away: one message in words, the entries stay, and once the server is
  // back the same window saves.
  void saveWhileTheServerIsAway() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    FrmContractInfo* w = open(k新增);
    fillNew(w, "HT-L3");
    // A copy of the whole setting, taken before one field of the global one is changed.
    const db::ConnStringT reachable = db::ConnString();
    db::ConnString().dataSource = QStringLiteral("127.0.0.1:1");
    // Both steps are needed: the setting alone leaves the open session usable, and ending the
    // session alone would let the save reconnect.
    QVERIFY(TestDb::terminateConn());
    ScriptedPrompt p;
    p.expect(db::unreachableMessage());
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->tag(), k新增);
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("HT-L3"));
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("办公用品采购"));

    db::ConnString() = reachable;
    // Opens the connection again with the restored setting; the next check makes sure that this
    // goes without a box.
    db::ReopenConnection();
    VERIFY_PROMPTS(p);
    w->Command2->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(contractCount(), 1);
    QCOMPARE(w->tag(), k修改);
  }

  void numberFormat_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<qint64>("serial");
    QTest::addColumn<bool>("dash");
    QTest::addColumn<QString>("number");
    // The serial is filled with zeros to eight digits, so numbers up to 99999999 sort as text in
    // the order of their serials.
    QTest::newRow("prefix") << "AB" << qint64(1) << true << "AB-00000001";
    QTest::newRow("no prefix") << "" << qint64(42) << true << "-00000042";
    // Without dash and prefix only the padded serial is left; the row above shows that an empty
    // prefix does not drop the dash by itself.
    QTest::newRow("no prefix, renewal form") << "" << qint64(42) << false << "00000042";
    // Eight digits are a minimum width: a ninth is added in front and nothing is cut, so the
    // numbers stay distinct.
    QTest::newRow("past eight digits") << "AB" << qint64(123456789) << true << "AB-123456789";
  }

  void numberFormat() {
    QFETCH(QString, prefix);
    QFETCH(qint64, serial);
    QFETCH(bool, dash);
    QFETCH(QString, number);
    QCOMPARE(ContractNumbering::numberFor(prefix, serial, dash), number);
  }
};

PACTORA_TEST(RecordEditorTest)
#include "record_editor_test.moc"
