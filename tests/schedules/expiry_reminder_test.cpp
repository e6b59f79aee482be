/*
 * Checks the reminder window for contracts near their end, from stored rows through to what its
 * grids, export and record requests show. Test contracts go into a fresh database, openReminder()
 * runs the same opener the program uses, and the grids are read back as text. Calls that would
 * open other windows are caught in rec_ instead, so tests can check what was asked for. Rows must
 * be stored before the window opens, because it reads its lists on opening and after a save. Some
 * tests leave the window out and call the query and date functions directly.
 */
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/twips.h"
#include "common/openers.h"
#include "common/statistics_openers.h"
#include "contracts/contract_record.h"
#include "db/connection.h"
#include "schedules/expiry_reminder_query.h"
#include "schedules/expiry_reminder_window.h"
#include "schedules/register.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"
#include "fixtures.h"

using namespace fx;

namespace {

QDate today() { return QDate::currentDate(); }

// A contract in force of type `type` in department `dept`, ending on `end` (invalid: no end).
qint64 due(const QString& no, const QString& type, const QString& dept, const QDate& end,
           const QString& state = QStringLiteral("履行中"), const QString& party = QStringLiteral("对方")) {
  // The contract's name is built from its number, so a test can tell the name column from the
  // number column: R-02 is stored as 名称R-02. The start date is the same in every row and plays no
  // part in what is due.
  return contract(no, {{"合同名称", QStringLiteral("名称") + no},
                       {"合同类型", type},
                       {"对应部门", dept},
                       {"合同状态", state},
                       {"对方单位", party},
                       {"合同起始日期", QDate(2024, 1, 1)},
                       {"合同终止日期", end.isValid() ? QVariant(end) : db::nullValue()}});
}

// An invalid category is stored as Null, which scope() uses for R3, a department without a
// category.
void dept(const QString& code, const QString& name, const QVariant& category) {
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES (?, ?, ?)",
      {code, name, category.isValid() ? category : db::nullValue()});
}

// Without `ended` the link gets a Null end date and is a current one. An invalid `parent` still
// stores a row, but with no parent in it, which is a different case from a department that has no
// link row.
void parentLink(const QString& child, const QVariant& parent, const QDate& ended = {}) {
  run("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES (?, ?, ?, ?)",
      {child, parent.isValid() ? parent : db::nullValue(), date({2020, 1, 1}), date(ended)});
}

// An invalid code still stores an office row, with Null in gyd_dh. In scope() that is P3, a
// project that counts as having no office.
void office(const QString& deptCode, const QVariant& code) {
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号) VALUES (?, ?)",
      {code.isValid() ? code : db::nullValue(), deptCode});
}

// The result is null when the opener left no window behind, so tests that expect trouble check it
// before using it. The pointer belongs to the window registry's world, not to the caller: after a
// close it must be looked up again.
Frm合同到期提醒* openReminder() {
  Openers::ExpiryReminderOpen();
  return Forms::find<Frm合同到期提醒>();
}

// Column 2 holds the contract number in both detail lists, MSFlexGrid2 for receipts and
// MSFlexGrid3 for payments. The two count lists have a different layout and are read with
// column().
QStringList numbers(const FlexGrid* g) { return column(g, 2); }

// What the window asked of the openers since init(). Modal exports are kept with their arguments,
// while modeless ones are merely counted, because the window is expected to ask for none.
struct Recorded {
  std::vector<Openers::ContractRecordRequest> records;
  struct Export {
    FlexGrid* grid;
    QString sheet, title, subtitle;
  };
  std::vector<Export> exports;
  int modelessExports = 0;
};

}  // namespace

class ExpiryReminderTest : public QObject {
  Q_OBJECT

  Recorded rec_;

 private slots:
  void initTestCase() {
    AppControl::setEndHandler([] {});
    registerScheduleWindows();
  }
  void cleanupTestCase() {
    AppControl::setEndHandler({});
    Openers::ExpiryReminderOpen = {};
  }

  // The order matters: the inserts need the fresh database, and the login needs department D01 to
  // be there. The recorders capture `this`, so cleanup() empties them again after every test.
  void init() {
    QVERIFY(TestDb::fresh());
    // One object runs all the test functions, so requests recorded by the test before would
    // otherwise still be counted.
    rec_ = {};
    Openers::ContractRecordOpen = [this](const Openers::ContractRecordRequest& r) { rec_.records.push_back(r); };
    Openers::GridExportShow = [this](const Openers::GridExportRequest& r) {
      rec_.exports.push_back({r.grid, r.sheetName, r.title, r.subtitle});
    };
    Openers::GridExportOpen = [this](FlexGrid*, const QString&, const QString&) { ++rec_.modelessExports; };
    // Type names run against their codes, so sorting by name shows: A广告合同 is T5 and B服务合同 is T1.
    // T3 is a lease in the receipt category, T4 has no name, and T2 is the one payment type.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别) VALUES "
        "('T1', 'B服务合同', '收款合同'), ('T2', 'A采购合同', '付款合同'), ('T3', '租赁合同', '收款合同'), "
        "('T4', NULL, '收款合同'), ('T5', 'A广告合同', '收款合同')");
    // The names order the departments the other way round from the codes: B项目部 (D02) comes before
    // Z总部 (D01). A list sorted by code would therefore fail the order checks.
    dept("D01", "Z总部", "职能部门");
    dept("D02", "B项目部", "管理项目");
    // D01 is a functional department, so this login sees contracts of both departments. Post P01
    // is also part of the key under which the reminder setting is stored.
    TestLogin::as("E1", "D01", "P01", "总部", "经理");
  }

  void cleanup() {
    // The windows go first, while the login and the openers they were working with are still in
    // place.
    TestWindows::closeAll();
    Openers::ContractRecordOpen = {};
    Openers::GridExportOpen = {};
    Openers::GridExportShow = {};
    TestLogin::clear();
  }

  // A department's code and name wider than its header shows whole in its column.
  void longDepartmentShowsWhole() {
    dept("D09", "绿化养护与环境工程管理中心第二分部", "职能部门");
    due("R-01", "T1", "D09", today());
    ScriptedPrompt p;
    Frm合同到期提醒* w = openReminder();
    VERIFY_PROMPTS(p);
    QVERIFY(w);
    FlexGrid* g = w->MSFlexGrid2;
    // Rows() counts the header, so 2 means one contract, and 1 means an empty list.
    QCOMPARE(g->Rows(), 2);
    const QString text = g->TextMatrix(1, 1);
    QVERIFY(text.endsWith(QStringLiteral("第二分部")));
    // ColWidth is in twips and the text width in pixels, so the width is converted before the two
    // are compared. The column must be wider than the text, not just equal to it.
    QVERIFY2(twips::toPx(g->ColWidth(1)) > QFontMetrics(g->font()).horizontalAdvance(text),
             qPrintable(QString::number(g->ColWidth(1))));
  }

  // Ten receipt contracts around each limit, of which four are due. With the default of 60 days
  // the cutoff day itself counts (R-02) and the day after does not (R-03). A contract already past
  // its end stays listed (R-01), and one without an end never comes up (R-04).
  void dueBoundaries() {
    const QDate cutoff = today().addDays(60);
    const qint64 yesterday = due("R-01", "T1", "D01", today().addDays(-1));
    due("R-02", "T1", "D02", cutoff, "履行中", "上海某公司");
    due("R-03", "T1", "D01", cutoff.addDays(1));
    due("R-04", "T1", "D01", {});
    due("R-05", "T3", "D01", today());              // lease
    due("R-06", "T1", "D01", today(), "签约完成");  // not in force
    due("R-07", "T1", "D01", today(), "履行完成");
    due("R-08", "T4", "D01", today());  // type without a name
    due("R-09", "T5", "D01", today().addDays(10));
    due("R-10", "T1", "D03", today());  // department unknown to the organisation

    ScriptedPrompt p;
    Frm合同到期提醒* w = openReminder();
    VERIFY_PROMPTS(p);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("合同到期提醒"));
    QVERIFY(w->Check1->isChecked());
    QCOMPARE(w->Text1->text(), QStringLiteral("60"));
    QCOMPARE(w->cutoff(), cutoff);
    QCOMPARE(w->SSTab1->tabText(0), QStringLiteral("  收款合同提醒"));

    // by department name, then type name (the Null type first)
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"R-02", "R-08", "R-09", "R-01"}));
    // The running number follows the order shown, not the order in which the contracts were
    // stored.
    QCOMPARE(column(w->MSFlexGrid2, 0), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 1), QStringLiteral("D02 B项目部"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 3), QStringLiteral("名称R-02"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 4), QStringLiteral("上海某公司"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 5), QStringLiteral("B服务合同"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 6), QStringLiteral("2024-01-01"));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(1, 7), cutoff.toString(Qt::ISODate));
    QCOMPARE(w->MSFlexGrid2->TextMatrix(2, 5), QString());
    // Row 4 shows R-01, and its row data is the id that due() returned for it. This ties the line
    // on screen to the stored record without relying on the visible number.
    QCOMPARE(w->MSFlexGrid2->RowData(4).toLongLong(), yesterday);
    // equal adjacent departments show as one cell
    QCOMPARE(w->MSFlexGrid2->rowSpan(1, 1), 3);
    // rowSpan counts from the first data row, whereas TextMatrix counts the header as row 0. So
    // span row 1 is R-08, which covers R-08, R-09 and R-01, all in D01, and span row 0 is R-02
    // alone in D02.
    QCOMPARE(w->MSFlexGrid2->rowSpan(0, 1), 1);

    // The counts per type leave out R-08, which has no type name: one for R-09 and two for R-01
    // with R-02. The counts add up to three although the detail list has four rows.
    QCOMPARE(column(w->MSFlexGrid1, 1), QStringList({"A广告合同", "B服务合同"}));
    QCOMPARE(column(w->MSFlexGrid1, 2), QStringList({"1", "2"}));
    // no payment contract due: the payment lists keep their headers alone
    QCOMPARE(w->MSFlexGrid3->Rows(), 1);
    QCOMPARE(w->MSFlexGrid4->Rows(), 1);
    // Headers and alignment are set even when no row was loaded, so an empty list still looks
    // complete.
    QCOMPARE(w->MSFlexGrid3->TextMatrix(0, 7), QStringLiteral("终止日期"));
    QCOMPARE(w->MSFlexGrid3->ColAlignment(7), int(FlexAlign::RightCenter));
  }

  void paymentTabAndExport() {
    due("P-01", "T2", "D01", today());
    due("P-02", "T2", "D02", today().addDays(5));
    Frm合同到期提醒* w = openReminder();
    QCOMPARE(w->MSFlexGrid2->Rows(), 1);
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);
    // Department names do not decide the order here as they do in the receipt list: P-02 belongs
    // to B项目部, which would come before P-01's Z总部.
    QCOMPARE(numbers(w->MSFlexGrid3), QStringList({"P-01", "P-02"}));
    QCOMPARE(column(w->MSFlexGrid4, 1), QStringList({"A采购合同"}));
    QCOMPARE(column(w->MSFlexGrid4, 2), QStringList({"2"}));

    const QString title = displayDate(QVariant(w->cutoff())) + QStringLiteral("到期合同");
    // The current tab picks the grid to export. The first click is made on the receipt tab, whose
    // list is empty here, and it still asks for an export.
    w->Command1->click();
    w->SSTab1->setCurrentIndex(1);
    w->Command1->click();
    QCOMPARE(rec_.exports.size(), size_t(2));
    QCOMPARE(rec_.exports[0].grid, w->MSFlexGrid2);
    QCOMPARE(rec_.exports[0].sheet, QStringLiteral("收款到期合同"));
    QCOMPARE(rec_.exports[1].grid, w->MSFlexGrid3);
    QCOMPARE(rec_.exports[1].sheet, QStringLiteral("付款到期合同"));
    QCOMPARE(rec_.exports[1].title, title);
    QCOMPARE(rec_.exports[1].subtitle, QString());
    QCOMPARE(rec_.modelessExports, 0);  // the modal opener, not the contract list's modeless one

    // a payment row opens its contract read-only; the receipt list is not touched
    clickCell(w->MSFlexGrid3, 2, 3);
    // A single click is enough in the payment list. Row 2 is P-02, and the request takes its
    // department code from the part of the cell before the blank: "D02 B项目部" gives D02.
    QCOMPARE(rec_.records.size(), size_t(1));
    const Openers::ContractRecordRequest& r = rec_.records.front();
    QCOMPARE(r.tag, QStringLiteral("查看"));
    QCOMPARE(r.deptCode, QStringLiteral("D02"));
    QCOMPARE(r.deptText, QStringLiteral("D02 B项目部"));
    QCOMPARE(r.contractNo, QStringLiteral("P-02"));
    QCOMPARE(r.id, QString::number(readContractByNumber("P-02")->id()));
    QVERIFY(r.lockNumber);
  }

  // Each row logs in from another department and names the contracts that login may see. A
  // contract is called C- plus its department's code, so the expected list reads as a list of
  // departments.
  void scope_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("parentless");  // P2's current link names no parent (else R1)
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"C-D01", "C-P1", "C-P2", "C-P3", "C-P4", "C-R1", "C-R2", "C-R3"};
    QTest::newRow("functional department sees all") << "D01" << false << true << all;
    // R1 misses two projects that link to it: P3, whose office row has no code, and P4, whose link
    // ended in 2022. P2 is included because its current link names no parent.
    QTest::newRow("region and its projects") << "R1" << false << true << QStringList{"C-P1", "C-P2", "C-R1"};
    // A project with an office and no parent goes to more than one region: the row above gives P2
    // to R1 as well.
    QTest::newRow("region gets the parentless project") << "R2" << false << true << QStringList{"C-P2", "C-R2"};
    // Here P2 is linked to R1, so nothing is left for R2 but its own contract.
    QTest::newRow("region without projects") << "R2" << false << false << QStringList{"C-R2"};
    QTest::newRow("project alone") << "P1" << false << true << QStringList{"C-P1"};
    QTest::newRow("no category") << "R3" << false << true << QStringList{"C-R3"};
    // P3 is a project and would see itself alone, like P1 above. The stored right lifts that
    // limit.
    QTest::newRow("company-wide right") << "P3" << true << true << all;
  }
  void scope() {
    QFETCH(QString, login);
    QFETCH(bool, right);
    QFETCH(bool, parentless);
    QFETCH(QStringList, expected);
    // The departments from init() go first, because D01 is stored again here under another name
    // and in another set.
    run("DELETE FROM 职能部门new");
    dept("D01", "总部", "职能部门");
    // The blanks around the category are deliberate: R1 must still be taken for a region.
    dept("R1", "华东区域", " 分公司区域 ");
    dept("R2", "华南区域", "分公司区域");
    dept("R3", "无类别", QVariant());
    dept("P1", "项目一", "管理项目");  // under R1, with an office
    dept("P2", "项目二", "管理项目");  // with an office
    dept("P3", "项目三", "管理项目");  // under R1 without an office
    dept("P4", "项目四", "管理项目");  // under R1 by an ended link only
    parentLink("P1", "R1");
    parentLink("P2", parentless ? QVariant() : QVariant("R1"));
    parentLink("P3", "R1");
    parentLink("P4", "R1", {2022, 1, 1});
    office("P1", "GYD1");
    office("P2", "GYD2");
    office("P3", QVariant());
    // The right is stored for a department together with a post, so it has to match both parts of
    // the login made below.
    if (right) run("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Pactora', ?, 'P01')", {login});
    for (const char* code : {"D01", "R1", "R2", "R3", "P1", "P2", "P3"})
      due(QStringLiteral("C-") + code, "T1", code, today());
    due("C-P4", "T1", "P4", today());
    TestLogin::as("E1", login, "P01");
    ScriptedPrompt p;
    Frm合同到期提醒* w = openReminder();
    VERIFY_PROMPTS(p);
    // Only membership is checked here. Both lists are sorted because the window orders by
    // department name, which would mix the codes.
    QStringList got = numbers(w->MSFlexGrid2);
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
  }

  // A scope of thousands of departments (a company-wide tree beyond 2,100 codes, SQL Server's
  // limit of bound values in one statement): the list goes through a temporary table, and the
  // lists are the same as with a short one.
  void longDepartmentListGoesThroughATable() {
    due("L-01", "T1", "D01", today());
    due("L-02", "T1", "D02", today());
    due("L-03", "T5", "D01", today());
    DeptScope scope{false, {}};
    // The codes run from X0000 to X2499, none of them a stored department. D01 is added last, so a
    // list cut short anywhere would lose the contracts L-01 and L-03.
    for (int i = 0; i < 2500; ++i) scope.codes << QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'));
    scope.codes << "D01";
    const QString category = ContractCategory::收款合同;
    {
      db::BoundLists lists;
      db::DbError e;
      const std::optional<db::Statement> detail = dueContractsStatement(scope, category, today(), lists, &e);
      const std::optional<db::Statement> counts = dueCountsStatement(scope, category, today(), lists, &e);
      QVERIFY2(detail && counts, qPrintable(e.description));
      // With 2,501 codes in the scope, fewer than 100 bound values shows that the codes were not
      // bound one by one in the statement.
      QVERIFY(detail->values.size() < 100);
      QVERIFY(counts->values.size() < 100);
    }
    db::DbError e;
    const auto rows = dueContracts(scope, category, today(), &e);
    QVERIFY2(rows, qPrintable(e.description));
    QStringList numbers;
    for (const DueContract& c : *rows) numbers << c.number;
    numbers.sort();
    QCOMPARE(numbers, QStringList({"L-01", "L-03"}));
    const auto counted = dueCounts(scope, category, today(), &e);
    QVERIFY2(counted, qPrintable(e.description));
    // L-01 and L-03 are of different types, so the counts come as separate rows, and their sum is
    // compared with the two contracts found above. L-02 is outside the scope.
    qint64 total = 0;
    for (const DueCount& c : *counted) total += c.count;
    QCOMPARE(total, 2);
    // and the same through the short form
    const auto few = dueContracts(DeptScope{false, {"D01", "X0001"}}, category, today(), &e);
    QVERIFY(few);
    QCOMPARE(int(few->size()), 2);
  }

  // The setting row: created once, then updated; the lists follow the saved days.
  void savingTheSetting() {
    // The two contracts end 5 and 50 days ahead, so the days entered show in the list: 60 gives
    // both, 10 gives S-01, and 0 gives neither.
    due("S-01", "T1", "D01", today().addDays(5));
    due("S-02", "T1", "D01", today().addDays(50));
    ScriptedPrompt p;
    Frm合同到期提醒* w = openReminder();
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"S-01", "S-02"}));
    QCOMPARE(column(w->MSFlexGrid1, 2), QStringList({"2"}));
    // Counts the whole table, which tells an insert from an update. Opening the window with its
    // default values must not write a row.
    auto rows = [] { return scalar("SELECT COUNT(*) FROM 合同提醒设置").toInt(); };
    QCOMPARE(rows(), 0);

    w->Text1->setText("10");
    w->Check1->setChecked(false);
    w->Command3->click();
    QCOMPARE(rows(), 1);
    // The row is keyed by kind, department and post of the login, and the check box is stored as 0
    // or 1.
    db::Query q(QStringLiteral("SELECT 类型, 部门代号, 岗位代号, 提前天数, 启用提醒 FROM 合同提醒设置"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(0), QStringLiteral("普通合同"));
    QCOMPARE(q.text(1), QStringLiteral("D01"));
    QCOMPARE(q.text(2), QStringLiteral("P01"));
    QCOMPARE(q.value(3).toInt(), 10);
    QCOMPARE(q.value(4).toInt(), 0);
    q.finish();
    // Saving reloads both receipt lists and moves the cutoff at once, without the window being
    // opened again.
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"S-01"}));
    QCOMPARE(column(w->MSFlexGrid1, 2), QStringList({"1"}));
    QCOMPARE(w->cutoff(), today().addDays(10));

    // Zero is a real entry, not a missing one: the cutoff becomes today, so S-01, five days ahead,
    // drops out as well.
    w->Text1->setText("0");
    w->Check1->setChecked(true);
    w->Command3->click();
    QCOMPARE(rows(), 1);
    QCOMPARE(scalar("SELECT 启用提醒 FROM 合同提醒设置").toInt(), 1);
    QCOMPARE(scalar("SELECT 提前天数 FROM 合同提醒设置").toInt(), 0);
    QCOMPARE(w->MSFlexGrid2->Rows(), 1);
    QCOMPARE(w->MSFlexGrid1->Rows(), 1);

    // another post's row is neither read nor changed
    run("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES ('普通合同', 'D01', 'P02', 99, "
        "0)");
    w->Text1->setText("60");
    w->Command3->click();
    QCOMPARE(scalar("SELECT 提前天数 FROM 合同提醒设置 WHERE 岗位代号 = 'P02'").toInt(), 99);
    QCOMPARE(scalar("SELECT 提前天数 FROM 合同提醒设置 WHERE 岗位代号 = 'P01'").toInt(), 60);

    // an empty box is not saved
    w->Text1->clear();
    // The expected box has to be scripted before the click, since the click does not come back
    // until the box is answered.
    p.expect("请输入提前天数");
    w->Command3->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().back().title, QStringLiteral("系统提示"));
    QCOMPARE(scalar("SELECT 提前天数 FROM 合同提醒设置 WHERE 岗位代号 = 'P01'").toInt(), 60);
  }

  void storedSettingLoads() {
    // A stored row with Null days reads as 0, not as the default of 60. The cutoff is then today,
    // which keeps N-01 and leaves out N-02, due tomorrow.
    run("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES ('普通合同', 'D01', 'P01', "
        "NULL, 0)");
    due("N-01", "T1", "D01", today());
    due("N-02", "T1", "D01", today().addDays(1));
    Frm合同到期提醒* w = openReminder();
    QVERIFY(!w->Check1->isChecked());
    QCOMPARE(w->Text1->text(), QStringLiteral("0"));
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"N-01"}));
  }

  void daysBox() {
    Frm合同到期提醒* w = openReminder();
    w->Text1->clear();
    // The text is typed key by key, because setText() would not go through the filtering of keys.
    // Letters, the sign, the blank and the point are dropped, and 1, 2 and 3 remain.
    QTest::keyClicks(w->Text1, "1a-2 .3");
    QCOMPARE(w->Text1->text(), QStringLiteral("123"));
  }

  void cutoffOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("digits") << "45" << 45;
    QTest::newRow("leading number") << "7天" << 7;
    QTest::newRow("no number") << "天" << 0;
  }
  void cutoffOfText() {
    QFETCH(QString, text);
    QFETCH(int, days);
    // A fixed date keeps the result independent of the day of the run, and one late in December
    // makes the sum cross a year: 45 days on from 2024-12-20 is 2025-02-03.
    const QDate t(2024, 12, 20);
    QCOMPARE(reminderCutoff(t, text), t.addDays(days));
    QCOMPARE(reminderCutoff(t, "999999999"), QDate(9999, 12, 31));  // past every date: the last one
    QCOMPARE(daysAheadOfText("0099"), std::optional<int>(99));
    // The two functions treat an empty text differently: reminderCutoff() counts it as 0 days,
    // while daysAheadOfText() gives no value. The same goes for a number too large for an int, as
    // in the next line.
    QCOMPARE(daysAheadOfText(""), std::optional<int>());
    QCOMPARE(daysAheadOfText("99999999999"), std::optional<int>());
  }

  void highlightByType() {
    due("H-01", "T1", "D01", today());
    due("H-02", "T5", "D01", today());
    due("H-03", "T1", "D02", today());
    Frm合同到期提醒* w = openReminder();
    QCOMPARE(column(w->MSFlexGrid1, 1), QStringList({"A广告合同", "B服务合同"}));
    // per detail row: "hit" (blue on cyan), "plain" (black on white) or "?"
    auto colours = [w](int c) {
      QStringList out;
      for (int r = 1; r < w->MSFlexGrid2->Rows(); ++r) {
        const QColor fore = w->MSFlexGrid2->CellForeColor(r, c), back = w->MSFlexGrid2->CellBackColor(r, c);
        if (fore == QColor(0, 0, 255) && back == QColor(100, 255, 255))
          out << "hit";
        else if (fore == QColor(Qt::black) && back == QColor(Qt::white))
          out << "plain";
        else
          out << "?";
      }
      return out;
    };
    clickCell(w->MSFlexGrid1, 2);  // B服务合同
    // The expected colours are worked out from the type column as shown, so the check does not
    // depend on the row order. Here the rows are H-03, H-02 and H-01, which gives hit, plain, hit.
    const QStringList types = column(w->MSFlexGrid2, 5);
    QStringList expected;
    for (const QString& t : types) expected << (t == "B服务合同" ? "hit" : "plain");
    // Columns 2 and 7 are the two ends of the coloured range, so a range one column short would be
    // noticed.
    QCOMPARE(colours(2), expected);
    QCOMPARE(colours(7), expected);
    // An invalid colour means that the cell was never given one of its own.
    QVERIFY(!w->MSFlexGrid2->CellForeColor(1, 1).isValid());  // columns 0 and 1 keep their colours
    QCOMPARE(w->MSFlexGrid2->Row(), 1);

    clickCell(w->MSFlexGrid1, 1);  // A广告合同: the others go back to black on white
    expected.clear();
    for (const QString& t : types) expected << (t == "A广告合同" ? "hit" : "plain");
    QCOMPARE(colours(4), expected);
  }

  void sortingTheReceiptDetails() {
    due("K-2", "T1", "D01", today(), "履行中", "乙方");
    due("K-3", "T1", "D02", today(), "履行中", "甲方");
    due("K-1", "T5", "D01", today(), "履行中", "丙方");
    due("P-1", "T2", "D01", today());
    due("P-2", "T2", "D01", today());
    Frm合同到期提醒* w = openReminder();
    // Taken before any sorting, to show at the end that sorting the receipts never reached the
    // payment list.
    const QStringList payments = numbers(w->MSFlexGrid3);

    // Three double clicks on one header give ascending, descending, then ascending again. The
    // third shows that the direction alternates and does not stick after the first turn.
    doubleClickHeader(w->MSFlexGrid2, 2);
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"K-1", "K-2", "K-3"}));
    doubleClickHeader(w->MSFlexGrid2, 2);
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"K-3", "K-2", "K-1"}));
    doubleClickHeader(w->MSFlexGrid2, 2);
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"K-1", "K-2", "K-3"}));
    QCOMPARE(w->MSFlexGrid2->Col(), 2);
    // each column alternates on its own, ascending first
    doubleClickHeader(w->MSFlexGrid2, 4);
    // by character code: 丙 (U+4E19), 乙 (U+4E59), 甲 (U+7532)
    QCOMPARE(column(w->MSFlexGrid2, 4), QStringList({"丙方", "乙方", "甲方"}));
    doubleClickHeader(w->MSFlexGrid2, 4);
    QCOMPARE(column(w->MSFlexGrid2, 4), QStringList({"甲方", "乙方", "丙方"}));
    // the running number and the end date sort nothing
    const QStringList before = numbers(w->MSFlexGrid2);
    // These two make seven double clicks in all, after three on column 2 and two on column 4. The
    // record count below relies on that number, so a double click added above changes it too.
    doubleClickHeader(w->MSFlexGrid2, 7);
    doubleClickHeader(w->MSFlexGrid2, 0);
    QCOMPARE(numbers(w->MSFlexGrid2), before);
    // every double click goes on to open the current row's contract
    QCOMPARE(rec_.records.size(), size_t(7));
    // equal departments stay merged after sorting
    doubleClickHeader(w->MSFlexGrid2, 1);
    // Sorting goes by the text shown, which starts with the code, so D01 now comes before D02. On
    // loading it was the other way round, by name.
    QCOMPARE(column(w->MSFlexGrid2, 1), QStringList({"D01 Z总部", "D01 Z总部", "D02 B项目部"}));
    QCOMPARE(w->MSFlexGrid2->rowSpan(0, 1), 2);

    rec_.records.clear();
    // After sorting, row 3 holds another contract than it did on loading. Comparing the id as well
    // as the number shows that the row's hidden data moved along with its text.
    doubleClickCell(w->MSFlexGrid2, 3, 2);
    QCOMPARE(rec_.records.size(), size_t(1));
    QCOMPARE(rec_.records[0].contractNo, w->MSFlexGrid2->TextMatrix(3, 2));
    QCOMPARE(rec_.records[0].id, QString::number(readContractByNumber(w->MSFlexGrid2->TextMatrix(3, 2))->id()));

    // a click in the payment list leaves both orders alone
    const QStringList receipts = numbers(w->MSFlexGrid2);
    // The payment list has to be on the visible tab before it can take the clicks.
    w->SSTab1->setCurrentIndex(1);
    clickCell(w->MSFlexGrid3, 1, 2);
    doubleClickHeader(w->MSFlexGrid3, 2);
    QCOMPARE(numbers(w->MSFlexGrid2), receipts);
    QCOMPARE(numbers(w->MSFlexGrid3), payments);
  }

  // Opened again while open: brought to the front, not reloaded; maximised when active.
  void reopeningKeepsTheLists() {
    // The main window must really be on screen, because whether the child window is maximised
    // depends on its being active.
    MainWindow* main = Forms::get<MainWindow>();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    due("M-01", "T1", "D01", today());
    Frm合同到期提醒* w = openReminder();
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    QVERIFY(sub);
    QCOMPARE(sub->mdiArea(), main->mdiArea());
    QVERIFY(sub->isMaximized());
    // Two traces that a reload would wipe out: days typed but not saved, and a contract stored
    // after the window had loaded.
    w->Text1->setText("5");
    due("M-02", "T1", "D01", today());
    QCOMPARE(openReminder(), w);
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"M-01"}));
    QCOMPARE(w->Text1->text(), QStringLiteral("5"));

    // closed, the next opening loads anew
    w->Command2->click();
    // A closed window is deleted later, through the event queue. Running those deletions here lets
    // the next opening build a new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<Frm合同到期提醒>());
    w = openReminder();
    QCOMPARE(numbers(w->MSFlexGrid2), QStringList({"M-01", "M-02"}));
    // The 5 typed earlier was never saved, so the new window starts from the default again.
    QCOMPARE(w->Text1->text(), QStringLiteral("60"));
  }

  void failureShowsTheErrorBox() {
    // Without the type table the lists cannot be read, while the setting comes from a table of its
    // own and still loads. That lets the test tell how far the opening got.
    run("DROP TABLE 合同类型");
    run("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES ('普通合同', 'D01', 'P01', 30, "
        "0)");
    ScriptedPrompt p;
    // Just the beginning of the text is scripted, since the number and the description come from
    // the database.
    p.expectContaining("错误号：");
    Frm合同到期提醒* w = openReminder();
    VERIFY_PROMPTS(p);
    const Prompt::Box& box = p.boxes().front();
    QCOMPARE(box.title, QStringLiteral("系统提示"));
    QCOMPARE(box.icon, Prompt::Icon::Information);
    // number and description run together, without a line break between them
    const qsizetype at = box.text.indexOf(QStringLiteral("错误描述："));
    // The heading 错误号： is four characters long, so the description must start beyond position 4
    // for at least one character of the number to stand between them.
    QVERIFY(box.text.startsWith(QStringLiteral("错误号：")) && at > 4);
    QVERIFY(!box.text.left(at).contains(QLatin1Char('\n')));
    // the setting was read before the failing list
    QCOMPARE(w->Text1->text(), QStringLiteral("30"));
    QVERIFY(!w->Check1->isChecked());
    QCOMPARE(w->MSFlexGrid2->Rows(), 1);
  }
};

PACTORA_TEST(ExpiryReminderTest)
#include "expiry_reminder_test.moc"
