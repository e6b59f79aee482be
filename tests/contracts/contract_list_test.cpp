#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QScopeGuard>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "contracts/contract_list.h"
#include "contracts/contract_list_query.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "db/text_rows.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

// Taken once when the program starts, so fixture dates and the filter's own today agree even when
// a run passes midnight.
const QDate kToday = QDate::currentDate();

using TestDb::run;

using TestDb::count;

// Counts days from kToday: 0 is today and negative values lie in the past.
QVariant day(int offset) { return db::dialect().dateParam(kToday.addDays(offset)); }

// Every contract of department 10, as the list reads them.
std::optional<std::vector<QStringList>> wholeListOf10() {
  ContractListFilter f;
  f.deptCode = "10";
  f.choice = ListChoice::全部;
  f.today = kToday;
  return 合同列表数据(f);
}

// With a parent given, a second row links the department below it from 2020 on; that link is what
// builds the tree.
void dept(const QString& code, const QString& name, const QString& parent = QString()) {
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES (?, ?, ?)", {code, name, "职能部门"});
  if (!parent.isEmpty())
    run("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES (?, ?, ?)",
        {code, parent, db::dialect().dateParam(QDate(2020, 1, 1))});
}

// The type is written as public (公用 = 1), so it is not tied to a department.
void type(const QString& code, const QString& name, const QString& category, const QString& subject) {
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 对应科目) VALUES (?, ?, ?, 1, ?)",
      {code, name, category, subject});
}

// A contract with its number, state, type and department, plus further columns.
qint64 contract(const QString& no, const QString& state, const QString& typeCode, const QString& deptCode = "10",
                const QVariantMap& more = {}) {
  // The defaults come first and insert replaces an existing key, so a case can override them
  // through `more`, as rowCells does with its own contract name.
  QVariantMap all = {
      {"合同编号", no}, {"合同名称", "合同" + no}, {"合同状态", state}, {"合同类型", typeCode}, {"对应部门", deptCode}};
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  QStringList cols;
  QVariantList values;
  // Names and values are collected in one pass over the map, which keeps each value at the place
  // of its column.
  for (auto it = all.begin(); it != all.end(); ++it) {
    cols << it.key();
    values << it.value();
  }
  db::DbError e;
  const qint64 id = db::insertReturningId("合同信息", cols, values, "id", &e);
  // Failures end the program here because the function returns an id, and the test macros cannot
  // leave such a function.
  if (id < 0) qFatal("contract %s: %s", qPrintable(no), qPrintable(e.description));
  return id;
}

// An instalment of 100 with `balance` open. A receipt instalment's open part is what its receipt
// records leave: the rest is written as one record (its stored 余额 is not what counts).
void plan(const QString& table, const QString& no, int dueOffset, const QString& balance) {
  // A payment instalment is open by its stored balance, a receipt instalment by what its records
  // leave, so only the latter needs a record to match `balance`.
  const bool receipt = table == "合同收款计划表";
  const QString dateCol = receipt ? "收款日期" : "付款日期";
  const QString amountCol = receipt ? "收款金额" : "付款金额";
  db::DbError e;
  const qint64 id = db::insertReturningId(table, {"合同编号", dateCol, amountCol, "余额"},
                                          {no, day(dueOffset), "100", balance}, "ID", &e);
  if (id < 0) qFatal("plan: %s", qPrintable(e.description));
  // For a balance of 10 one receipt of 90 is written, for 0 one of 100, for 100 none. The balance
  // has to be a whole number in text form: toInt turns anything else into 0.
  const int received = 100 - balance.toInt();
  if (receipt && received != 0)
    run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)", {id, QString::number(received)});
}

// Departments 10 (login) with 1001 below it, 20 beside it; three types; a contract in each state.
void listFixture() {
  // 1001 lies below 10 and 20 stands beside it. This lets the cases tell apart the own department,
  // one that the user may also see, and one that is refused.
  dept("10", "总部");
  dept("1001", "物业一部", "10");
  dept("20", "华东");
  type("T1", "物业服务合同", "收款合同", "6001");
  type("T2", "采购合同", "付款合同", "5001");
  // T3 collects money as T1 does, but its contracts are missing from the department lists expected
  // in the filter cases.
  type("T3", "租赁合同", "收款合同", "6002");
  contract("C01", "未提交", "T1");
  contract("C02", "审批中", "T1");
  contract("C03", "审批通过", "T1");
  contract("C04", "审批未通过", "T1");
  contract("C05", "签约完成", "T1");
  // Ends in 30 days and has 100 open from a year ago, which makes it the one payable contract that
  // is due.
  contract("C06", "履行中", "T2", "10", {{"合同终止日期", day(30)}});
  plan("合同付款计划表", "C06", -365, "100");
  plan("合同收款计划表", "C06", 1, "50");  // a payment contract is never a due receipt
  // Ends today, and its instalment is fully paid, so it counts as ending but not as payable.
  contract("C07", "履行中", "T2", "10", {{"合同终止日期", day(0)}});
  plan("合同付款计划表", "C07", -365, "0");
  contract("C08", "履行中", "T1", "10", {{"合同终止日期", day(100)}});
  // 10 is still open and due in ten days: found when looking 60 days ahead, not when looking 5.
  // The second instalment is overdue but fully received.
  plan("合同收款计划表", "C08", 10, "10");
  plan("合同收款计划表", "C08", -5, "0");
  // Ended yesterday while still running, so it belongs to both the ending and the overdue lists.
  contract("C09", "履行中", "T1", "10", {{"合同终止日期", day(-1)}});
  // C10, C11 and C12 carry three different end states with the same end day. C10 alone has an
  // effective date, which lets the two date choices be told apart.
  contract("C10", "已中止", "T1", "10", {{"合同中止日期", day(-5)}, {"合同生效日期", day(-100)}});
  contract("C11", "中止", "T1", "10", {{"合同中止日期", day(-5)}});
  contract("C12", "履行完成", "T1", "10", {{"合同中止日期", day(-5)}});
  contract("C13", "已作废", "T1");
  contract("C14", "签约中", "T1");
  contract("C15", "履行中", "T3", "10", {{"合同终止日期", day(10)}});
  // The one contract of department 1001: company-wide lists add it, the list of department 10 does
  // not.
  contract("C16", "履行中", "T1", "1001", {{"合同终止日期", day(400)}});
  // T9 has no row among the types, and no expected list names this contract.
  contract("C17", "履行中", "T9", "10", {{"合同终止日期", day(1)}});
  contract("C18", "已中止", "T3", "10", {{"合同中止日期", day(-5)}});
}

// Sorted, so the comparison does not depend on the order in which the query returns its rows.
QStringList numbersOf(const std::vector<QStringList>& rows) {
  QStringList n;
  for (const QStringList& r : rows) n << r.at(ContractListCol::合同编号);
  n.sort();
  return n;
}

// Starts at row 1 because row 0 is the heading.
QStringList gridNumbers(const FlexGrid* g) {
  QStringList n;
  for (int r = 1; r < g->Rows(); ++r) n << g->TextMatrix(r, ContractListCol::合同编号);
  n.sort();
  return n;
}

// Gives -1 when the number is not listed, which cases also use to show that a contract is gone or
// not yet read.
int gridRowOf(const FlexGrid* g, const QString& no) {
  for (int r = 1; r < g->Rows(); ++r)
    if (g->TextMatrix(r, ContractListCol::合同编号) == no) return r;
  return -1;
}

void clickRow(FlexGrid* g, int r) {
  // The model does not count the fixed heading rows, so grid row 1 is model row 0 when there is
  // one heading row.
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), ContractListCol::合同名称);
  // A cell outside the visible area has no position that a click could hit, so it is scrolled into
  // view first.
  g->scrollTo(idx);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(idx).center());
}

void clickHeader(FlexGrid* g, int c) {
  QHeaderView* h = g->horizontalHeader();
  g->scrollTo(g->model()->index(0, c));
  // Aims at the middle of the section, away from the edges where a header takes a press as the
  // start of resizing.
  const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}

void clickNode(QTreeWidget* tree, const QString& key, bool twice = false) {
  QTreeWidgetItem* item = findDeptNode(tree, key);
  // A failure here leaves this helper and marks the case as failed, but the calling case goes on
  // with its next line.
  QVERIFY2(item, qPrintable(key));
  // An item inside a closed branch has no rectangle on screen, so the whole tree is opened before
  // the click point is read.
  tree->expandAll();
  tree->scrollToItem(item);
  const QPoint p = tree->visualItemRect(item).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, p);
  if (twice) {  // the second press of a double-click arrives as the double-click event
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, p, 1);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, p, 1);
  }
}

// Clicks a check box or option button on its indicator (the click area ends with its text).
void tick(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

template <class T>
T* child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QLatin1String(name));
  // A wrong control name stops the run with that name instead of a null pointer further on.
  if (!c) qFatal("no control %s", name);
  return c;
}

// Records what the list hands to the windows it opens.
struct FakeOpeners {
  std::vector<Openers::ContractRecordRequest> records;
  std::vector<Openers::ReceiptEntryRequest> receipts;
  std::vector<Openers::PaymentEntryRequest> payments;
  std::vector<Openers::PerformancePlanRequest> plans;
  std::vector<Openers::TerminationRequest> terminations;
  std::vector<QStringList> exports;
  // Fills the six hooks with functions that hold a pointer to this object, so it must stay in
  // place and outlive their use. Requests are kept in the order in which they arrive.
  FakeOpeners() {
    Openers::ContractRecordOpen = [this](const Openers::ContractRecordRequest& r) { records.push_back(r); };
    Openers::ReceiptEntryOpen = [this](const Openers::ReceiptEntryRequest& r) { receipts.push_back(r); };
    Openers::PaymentEntryOpen = [this](const Openers::PaymentEntryRequest& r) { payments.push_back(r); };
    Openers::PerformancePlanOpen = [this](const Openers::PerformancePlanRequest& r) { plans.push_back(r); };
    Openers::TerminationOpen = [this](const Openers::TerminationRequest& r) { terminations.push_back(r); };
    Openers::GridExportOpen = [this](FlexGrid* g, const QString& sheet, const QString& title) {
      // The grid itself is not kept; its row count is noted as text, heading included.
      exports.push_back({sheet, title, QString::number(g->Rows())});
    };
  }
  // Empties the hooks, because their functions point into this object. What they held before is
  // not put back.
  ~FakeOpeners() {
    Openers::ContractRecordOpen = {};
    Openers::ReceiptEntryOpen = {};
    Openers::PaymentEntryOpen = {};
    Openers::PerformancePlanOpen = {};
    Openers::TerminationOpen = {};
    Openers::GridExportOpen = {};
  }
  // One number over the six kinds of request, so that a comparison before and after shows whether
  // any window was asked for.
  size_t total() const {
    return records.size() + receipts.size() + payments.size() + plans.size() + terminations.size() + exports.size();
  }
};

// Opens the list as the menu does, for a post of department 10.
frmPactora* openList(const QString& post = "P1") {
  // The login comes before the opening, since the window takes its department, post and rights
  // from it. P1 has no special right; a case that wants the company-wide one passes a post it has
  // entered in 专项审核权限表.
  TestLogin::as("E1", "10", post, "总部", "经理");
  registerContractListWindow();
  Openers::ContractListOpen();
  frmPactora* w = Forms::find<frmPactora>();
  if (!w) qFatal("the list did not open");
  return w;
}

// "合同筛选" shows the panel when it is hidden.
void showPanel(frmPactora* w) {
  if (!w->Frame1->isVisible()) QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
}

// The panel is shown first because OK hides it, so a second call would otherwise aim at a button
// that is out of sight.
void pressOk(frmPactora* w) {
  showPanel(w);
  QTest::mouseClick(child<QPushButton>(w, "Command1"), Qt::LeftButton);
}

}  // namespace

// Calls the query and delete functions without a window. Each case seeds its own rows, as init
// leaves a fresh database without contracts.
class ContractListQueryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }

  // The days are given as the user would type them, `from` and `to` as offsets from today. The
  // date range matters for the terminated contracts; other rows pass 0 and 0.
  void filters_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("deptCode");
    QTest::addColumn<QString>("days");
    QTest::addColumn<int>("dateKind");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    using C = ListChoice;
    const int eff = int(ListDateKind::生效日期), term = int(ListDateKind::中止日期);
    // Enumerations travel as int and are cast back in the case, so they need no meta type of their
    // own. The lambda also lets the table below use plain literals.
    auto row = [&](const char* name, C c, bool wide, const char* dept, const char* days, int kind, int from, int to,
                   const char* expected) {
      QTest::newRow(name) << int(c) << wide << QString(dept) << QString(days) << kind << from << to
                          << QString(expected);
    };
    // The running list holds C01 and C14 beside the contracts in 履行中, but not C02, C03 or C05. C16
    // appears only once the company-wide form is chosen, since a department does not take in those
    // below it.
    row("running, department", C::全部履行中合同, false, "10", "60", eff, 0, 0, "C01,C06,C07,C08,C09,C14");
    row("running, company", C::全部履行中合同, true, "10", "60", eff, 0, 0, "C01,C06,C07,C08,C09,C14,C16");
    // Without a department and without the company-wide form nothing is listed, not everything.
    row("running, no department", C::全部履行中合同, false, "", "60", eff, 0, 0, "");
    row("running, department below", C::全部履行中合同, false, "1001", "60", eff, 0, 0, "C16");
    // C07 also has an instalment from a year ago, but with a balance of 0.
    row("payable due", C::应付到期合同, false, "10", "60", eff, 0, 0, "C06");
    row("payable due, company", C::应付到期合同, true, "10", "60", eff, 0, 0, "C06");
    row("receivable due", C::应收到期合同, false, "10", "60", eff, 0, 0, "C08");
    // The open instalment of C08 is due in ten days, beyond the five asked for.
    row("receivable due beyond N", C::应收到期合同, false, "10", "5", eff, 0, 0, "");
    // The unit typed after the number is ignored: "60天" still means 60.
    row("receivable due, company", C::应收到期合同, true, "10", "60天", eff, 0, 0, "C08");
    // Taken are running contracts that end within 60 days or have ended already: C06 at 30, C07 at
    // 0, C09 at -1. C08 ends at 100 and stays out.
    row("ending", C::到期合同, false, "10", "60", eff, 0, 0, "C06,C07,C09");
    // C15 ends in ten days and is of the type T3, which this list shows in its company-wide form.
    row("ending, company keeps leases", C::到期合同, true, "10", "60", eff, 0, 0, "C06,C07,C09,C15");
    row("ending, empty days box", C::到期合同, false, "10", "", eff, 0, 0, "C07,C09");
    // Such a number is beyond any calendar date, so the limit is held at the last day and C08
    // joins the list instead of the query failing.
    row("ending, huge days", C::到期合同, false, "10", "99999999999999", eff, 0, 0, "C06,C07,C08,C09");
    // 30.9 is cut to 30, and C06 ends on exactly that day, so the limit itself is included.
    row("ending, fraction of days", C::到期合同, false, "10", "30.9", eff, 0, 0, "C06,C07,C09");
    // A range from one day to the same day finds what ended on it, so both ends count. The three
    // end states are treated alike.
    row("terminated, one day", C::已终止履行合同, false, "10", "60", term, -5, -5, "C10,C11,C12");
    row("terminated, company", C::已终止履行合同, true, "10", "60", term, -5, -5, "C10,C11,C12");
    row("terminated, other day", C::已终止履行合同, false, "10", "60", term, -4, 0, "");
    // The same contracts are now looked up by the day they took effect, which just C10 has.
    row("terminated, by effective date", C::已终止履行合同, false, "10", "60", eff, -100, -100, "C10");
    // C07 ends today and is listed, so the last day already counts as overdue.
    row("overdue running", C::已到期未终止履行合同, false, "10", "60", eff, 0, 0, "C07,C09");
    row("overdue running, company", C::已到期未终止履行合同, true, "10", "60", eff, 0, 0, "C07,C09");
    row("signing, department", C::签约中, false, "10", "60", eff, 0, 0, "C01,C02,C03,C05,C14");
    // Unlike the department form, the company-wide form does not list C02, which is in 审批中.
    row("signing, company", C::签约中, true, "10", "60", eff, 0, 0, "C01,C03,C05,C14");
    // Even this choice leaves out C15 and C18, of type T3, and C17, whose type does not exist.
    row("all, department", C::全部, false, "10", "60", eff, 0, 0,
        "C01,C02,C03,C04,C05,C06,C07,C08,C09,C10,C11,C12,C13,C14");
    row("all, company", C::全部, true, "10", "60", eff, 0, 0,
        "C01,C02,C03,C04,C05,C06,C07,C08,C09,C10,C11,C12,C13,C14,C16");
  }
  void filters() {
    QFETCH(int, choice);
    QFETCH(bool, wide);
    QFETCH(QString, deptCode);
    QFETCH(QString, days);
    QFETCH(int, dateKind);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    listFixture();
    ContractListFilter f;
    f.companyWide = wide;
    f.deptCode = deptCode;
    f.choice = ListChoice(choice);
    // Uses the same conversion as the window's days box, so odd input is tested along with the
    // filter.
    f.days = daysFromText(days);
    f.dateKind = ListDateKind(dateKind);
    f.from = kToday.addDays(from);
    f.to = kToday.addDays(to);
    f.today = kToday;
    db::DbError e;
    // The result is empty as an optional when the query fails, which is not the same as a list
    // without rows.
    const auto rows = 合同列表数据(f, &e);
    QVERIFY2(rows, qPrintable(e.description));
    QCOMPARE(numbersOf(*rows).join(","), expected);
    // every value is bound: the statement holds no date and no code of the filters
    const BuiltStatement st = 合同列表语句(f, db::dialect());
    QVERIFY(!st.sql.contains(kToday.toString(Qt::ISODate)));
    QVERIFY(!st.sql.contains("'10'") && !st.sql.contains("履行中"));
  }

  // A receipt instalment is due while its receipt records leave something open, whatever its
  // stored 余额 says (receipts never lower it).
  void dueReceiptsFollowTheRecords_data() {
    QTest::addColumn<QString>("planned");
    QTest::addColumn<QString>("storedBalance");
    QTest::addColumn<QStringList>("receipts");
    QTest::addColumn<bool>("listed");
    QTest::newRow("unreceived") << "100.00"
                                << "100.00" << QStringList{} << true;
    // 100.00 - 30.00 - 69.99 leaves 0.01, and one cent is enough to stay listed.
    QTest::newRow("partly received") << "100.00"
                                     << "100.00" << QStringList{"30.00", "69.99"} << true;
    QTest::newRow("fully received, balance never lowered") << "100.00"
                                                           << "100.00" << QStringList{"60.00", "40.00"} << false;
    // A stored balance of 0 alone does not make an instalment settled, as no money has been
    // recorded.
    QTest::newRow("balance zero, nothing received") << "100.00"
                                                    << "0" << QStringList{} << true;
    // More than planned leaves a negative rest, which counts as nothing open.
    QTest::newRow("received more than planned") << "100.00"
                                                << "100.00" << QStringList{"120.00"} << false;
  }
  void dueReceiptsFollowTheRecords() {
    QFETCH(QString, planned);
    QFETCH(QString, storedBalance);
    QFETCH(QStringList, receipts);
    QFETCH(bool, listed);
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同", "6001");
    contract("R1", "履行中", "T1");
    db::DbError e;
    const qint64 id = db::insertReturningId("合同收款计划表", {"合同编号", "收款日期", "收款金额", "余额"},
                                            {"R1", day(-3), planned, storedBalance}, "ID", &e);
    QVERIFY2(id > 0, qPrintable(e.description));
    for (const QString& r : receipts) run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)", {id, r});
    // Checks both forms of the list, which must agree on what is due.
    for (bool wide : {false, true}) {
      ContractListFilter f;
      f.companyWide = wide;
      f.deptCode = "10";
      f.choice = ListChoice::应收到期合同;
      // Looks ahead 0 days, so the limit is today; the instalment was due three days ago.
      f.days = 0;
      f.today = kToday;
      const auto rows = 合同列表数据(f, &e);
      QVERIFY2(rows, qPrintable(e.description));
      QCOMPARE(numbersOf(*rows).join(","), listed ? QString("R1") : QString());
    }
  }

  // The same cells whether the rows are read from the engine's own result or through the
  // driver's values (other engines).
  void rowCells_data() {
    QTest::addColumn<bool>("native");
    QTest::newRow("engine's own result") << true;
    QTest::newRow("driver's values") << false;
  }
  void rowCells() {
    QFETCH(bool, native);
    // The switch is global, so its value is put back by the guard even when a check leaves the
    // case early.
    const bool was = db::nativeTextRows;
    db::nativeTextRows = native;
    const auto restore = qScopeGuard([was] { db::nativeTextRows = was; });
    dept("10", "总部");
    // A join on the department code would return the contract twice; the count of one below shows
    // that it does not.
    dept("10", "总部(旧)");  // entered twice in the suite: still one row per contract
    type("T2", "采购合同", "付款合同", "5001");
    // The number and the name are stored with blanks around them, and the expected row has them
    // trimmed.
    const qint64 id = contract("  C90 ", "履行中", "T2", "10",
                               {{"合同名称", " 测试合同  "},
                                {"合同金额", "1234.5"},
                                {"对方单位", "甲方公司"},
                                {"对方开户行", "工行"},
                                {"对方帐号", "6222"},
                                {"合同签订日期", db::dialect().dateParam(QDate(2024, 1, 5))},
                                {"合同生效日期", db::dialect().dateParam(QDate(2024, 2, 1))},
                                {"合同期限", 12},
                                {"合同终止日期", db::dialect().dateParam(QDate(2025, 1, 31))},
                                {"签约人", "张三"},
                                {"对方签约人", "李四"},
                                {"对应续约合同编号", "C91"},
                                {"提交日期", db::dialect().dateTimeParam(QDateTime(QDate(2024, 1, 3), QTime(9, 5, 7)))},
                                {"流转结束日期", db::dialect().dateParam(QDate(2024, 1, 4))},
                                {"流转通过", 0}});
    const auto rows = wholeListOf10();
    QVERIFY(rows);
    QCOMPARE(int(rows->size()), 1);
    // The 25 cells follow the column order, starting with the running number. Zero for 流转通过 reads
    // False, the hour has no leading zero, and the fifteenth cell is empty because its column was
    // given no value. The last one is the id.
    const QStringList expected = {"1",        "C90",      "测试合同", "总部",      "采购合同",
                                  "付款合同", "1234.50",  "甲方公司", "工行",      "6222",
                                  "2024/1/5", "2024/2/1", "12",       "2025/1/31", "",
                                  "履行中",   "张三",     "李四",     "C91",       "2024/1/3 9:05:07",
                                  "2024/1/4", "False",    "10",       "5001",      QString::number(id)};
    QCOMPARE(rows->front(), expected);
    // on PostgreSQL the hidden cells are written when first read, from the result kept
    ContractListFilter f;
    f.deptCode = "10";
    f.today = kToday;
    // Asks for cells to be written when they are first read, so that showing a long list does not
    // have to format what nobody looks at.
    const auto fill = 合同列表行(f, nullptr, FlexGridRows(), /*cellsLater=*/true);
    QVERIFY(fill);
    // and so are the shown cells no measure needs: those that cannot read as numbers, the days
    const bool late = native && TestDb::isPostgres();
    // Late writing needs both the engine's own result and PostgreSQL. In the other combinations
    // the cells are there from the start, and the same checks run with `late` as false.
    QCOMPARE(fill->late(kFirstLateCell), late);
    // An unwritten cell can be told by its span of size 0.
    for (const int col : {ContractListCol::对方开户行, ContractListCol::合同签订日期, ContractListCol::合同终止日期,
                          ContractListCol::合同状态, ContractListCol::对方签约人})
      QVERIFY2(fill->late(col) == late && (fill->rowSpans(0)[col].size == 0) == late, qPrintable(QString::number(col)));
    // These columns may hold numbers, whose width is measured, so their cells have to be written
    // at once in either mode.
    for (const int col : {ContractListCol::合同金额, ContractListCol::对方帐号, ContractListCol::合同期限})
      QVERIFY(!fill->late(col) && fill->rowSpans(0)[col].size > 0);
    // Reading a late cell writes it from the result that was kept. The whole row must then equal
    // the one read without delay.
    QCOMPARE(fill->at(0, ContractListCol::对应续约合同编号), QStringLiteral("C91"));
    QCOMPARE(fill->rowTexts(0), expected);
    // a text that may read as a number is written with the fill, to be measured
    run("UPDATE 合同信息 SET 签约人 = ' 123', 对方开户行 = '中国银行'");
    const auto numbered = 合同列表行(f, nullptr, FlexGridRows(), /*cellsLater=*/true);
    QVERIFY(numbered);
    // Four characters: the blank before 123 is kept in this column, although number and name are
    // trimmed.
    QCOMPARE(numbered->rowSpans(0)[ContractListCol::签约人].size, 4u);
    // A bank name cannot read as a number, so its cell stays unwritten until it is asked for.
    QCOMPARE(numbered->rowSpans(0)[ContractListCol::对方开户行].size == 0, late);
    QCOMPARE(numbered->at(0, ContractListCol::签约人), QStringLiteral(" 123"));
    QCOMPARE(numbered->at(0, ContractListCol::对方开户行), QStringLiteral("中国银行"));
    QCOMPARE(numbered->at(0, ContractListCol::对方签约人), QStringLiteral("李四"));

    // A null amount and a null moment must give empty cells, not 0.00 or some default date.
    run("UPDATE 合同信息 SET 流转通过 = 1, 合同金额 = NULL, 提交日期 = NULL");
    const auto again = wholeListOf10();
    QCOMPARE(again->front().at(ContractListCol::流转通过), QString("True"));
    QCOMPARE(again->front().at(ContractListCol::合同金额), QString());
    QCOMPARE(again->front().at(ContractListCol::提交日期), QString());
  }

  // Amounts and dates are written straight from the engine's text: the cells are what the
  // record's own display rules make of that text, whatever form it has.
  void cellsAsTheRecordShowsThem_data() {
    // dates and moments are bound in the engine's form in the case itself
    QTest::addColumn<QVariant>("amount");
    // The three values are variants so that a row can pass a typed date, a plain text or a number,
    // depending on what is to be stored.
    QTest::addColumn<QVariant>("signedOn");
    QTest::addColumn<QVariant>("submitted");
    QTest::addColumn<bool>("storedAsText");  // only SQLite keeps these texts as they are
    QTest::addColumn<bool>("chinese");
    QTest::newRow("plain") << QVariant("1234.5") << QVariant(QDate(2024, 1, 5))
                           << QVariant(QDateTime(QDate(2024, 1, 3), QTime(9, 5, 7))) << false << true;
    // A moment at midnight is shown as a day without a time, and a year before 1000 without
    // padding.
    QTest::newRow("whole, midnight, early year")
        << QVariant("1200") << QVariant(QDate(999, 12, 31)) << QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0)))
        << false << true;
    QTest::newRow("negative, leap day, seconds only")
        << QVariant("-0.5") << QVariant(QDate(2024, 2, 29)) << QVariant(QDateTime(QDate(2023, 12, 31), QTime(0, 0, 1)))
        << false << true;
    QTest::newRow("large") << QVariant("12345678901.25") << QVariant(QDate(9999, 12, 31))
                           << QVariant(QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59))) << false << true;
    // The cells must not follow the default locale, so the case runs once with an English one.
    QTest::newRow("another locale") << QVariant("7.05") << QVariant(QDate(2024, 1, 5))
                                    << QVariant(QDateTime(QDate(2024, 1, 3), QTime(9, 5, 7))) << false << false;
    // A text that names no real day, a T between date and time and a third decimal are forms that
    // a fast formatter may not handle; it has to end up with what the display rules give.
    QTest::newRow("three decimals, no such day, T")
        << QVariant("12.345") << QVariant("2024-02-30") << QVariant("2024-01-03T09:05:07") << true << true;
    QTest::newRow("negative zero, slashes, fraction")
        << QVariant("-0.00") << QVariant("2024/01/05") << QVariant("2024-01-03 09:05:07.250") << true << true;
    // 1e20 is bound as a double, so the engine's text may be in exponent form.
    QTest::newRow("exponent, digits only, hour 24")
        << QVariant(1e20) << QVariant("20240105") << QVariant("2024-01-03 24:00:00") << true << true;
  }
  void cellsAsTheRecordShowsThem() {
    QFETCH(QVariant, amount);
    QFETCH(QVariant, signedOn);
    QFETCH(QVariant, submitted);
    QFETCH(bool, storedAsText);
    QFETCH(bool, chinese);
    if (storedAsText && TestDb::isPostgres()) QSKIP("PostgreSQL stores only valid values of its types");
    const QLocale was;
    const auto restore = qScopeGuard([was] { QLocale::setDefault(was); });
    if (!chinese) QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dept("10", "总部");
    type("T2", "采购合同", "付款合同", "5001");
    // Dates and moments are bound in the engine's form; texts pass through unchanged, which is how
    // the odd forms reach the column as they are.
    auto engine = [](const QVariant& v) {
      if (v.metaType().id() == QMetaType::QDate) return db::dialect().dateParam(v.toDate());
      if (v.metaType().id() == QMetaType::QDateTime) return db::dialect().dateTimeParam(v.toDateTime());
      return v;
    };
    contract("C1", "履行中", "T2", "10",
             {{"合同金额", amount}, {"合同签订日期", engine(signedOn)}, {"提交日期", engine(submitted)}});
    // the engine's own text of each value, as the list reads it
    db::Query q("SELECT 合同金额, 合同签订日期, 提交日期 FROM 合同信息");
    // The expected cells are not literals. They come from displayMoney and displayDate applied to
    // the text the engine returns, so the case proves that both ways agree; the literal forms are
    // checked in displayForms.
    QStringList expected;
    QVERIFY(db::readTextRows(q, [&](const db::TextRow& r) {
      expected = {displayMoney(r.value(0)), displayDate(r.value(1)), displayDate(r.value(2))};
    }));
    // Fails when no row was read, as the comparison below would otherwise be made against an empty
    // list.
    QCOMPARE(expected.size(), 3);
    const auto rows = wholeListOf10();
    QVERIFY(rows);
    QCOMPARE(int(rows->size()), 1);
    const QStringList& got = rows->front();
    QCOMPARE(QStringList({got.at(ContractListCol::合同金额), got.at(ContractListCol::合同签订日期),
                          got.at(ContractListCol::提交日期)}),
             expected);
  }

  // Texts that repeat down a long list are formatted once and shared: every row still shows
  // its own dates and moments (repeats, near misses a second or a day apart, midnight).
  void longListsShowEachRowsOwnDates() {
    // Builds 404 contracts whose dates are close enough, or alike enough, to be mixed up by a
    // formatter that shares its texts between rows.
    dept("10", "总部");
    type("T2", "采购合同", "付款合同", "5001");
    const QDateTime base(QDate(2023, 12, 30), QTime(23, 59, 58));
    QHash<QString, QPair<QString, QString>> expected;  // number: signing date, submission moment
    {
      // One transaction around the inserts, closed by the end of this block before the list is
      // read.
      db::Transaction t;
      for (int i = 0; i < 400; ++i) {
        // Scatters the signing days over about four years. For i = 1 it is 7919 % 1500 = 419 days
        // after 1 January 2020, that is 23 February 2021.
        const QDate signed_ = QDate(2020, 1, 1).addDays((i * 7919) % 1500);
        // Each fifth row is submitted at midnight. The others move in steps of one second less
        // than a day, plus 0 to 2 seconds: i = 1 gives 31 December 2023 23:59:58, and i = 3 gives
        // 2 January 2024 23:59:55.
        const QDateTime submitted =
            i % 5 == 0 ? QDateTime(signed_, QTime(0, 0)) : base.addSecs((i % 37) * 86399 + i % 3);
        const QString no = QString("L%1").arg(i, 3, 10, QChar('0'));
        contract(
            no, "履行中", "T2", "10",
            {{"合同签订日期", db::dialect().dateParam(signed_)}, {"提交日期", db::dialect().dateTimeParam(submitted)}});
        // Applies the display rule by hand: no time at midnight, otherwise an hour without a
        // leading zero.
        const QString moment =
            submitted.time() == QTime(0, 0) ? submitted.toString("yyyy/M/d") : submitted.toString("yyyy/M/d H:mm:ss");
        expected.insert(no, {signed_.toString("yyyy/M/d"), moment});
      }
      // days and moments far apart that a small table keyed by a few bits of them would confuse
      const QList<QDateTime> apart = {{QDate(2020, 2, 5), QTime(0, 0)},
                                      {QDate(2025, 1, 5), QTime(0, 0)},
                                      {QDate(2024, 3, 5), QTime(9, 0, 0)},
                                      {QDate(2024, 3, 5), QTime(9, 34, 8)}};
      for (int i = 0; i < int(apart.size()); ++i) {
        const QString no = QString("F%1").arg(i);
        const QDateTime at = apart[i];
        contract(no, "履行中", "T2", "10",
                 {{"合同签订日期", db::dialect().dateParam(at.date())}, {"提交日期", db::dialect().dateTimeParam(at)}});
        expected.insert(no, {at.toString("yyyy/M/d"),
                             at.time() == QTime(0, 0) ? at.toString("yyyy/M/d") : at.toString("yyyy/M/d H:mm:ss")});
      }
      QVERIFY(t.commit());
    }
    const auto rows = wholeListOf10();
    QVERIFY(rows);
    QCOMPARE(int(rows->size()), 404);
    // Looked up by number, so the order of the list does not matter. An unknown number would yield
    // empty texts and fail.
    for (const QStringList& r : *rows) {
      const auto want = expected.value(r.at(ContractListCol::合同编号));
      QCOMPARE(r.at(ContractListCol::合同签订日期), want.first);
      QCOMPARE(r.at(ContractListCol::提交日期), want.second);
    }
  }

  void deleteTakesItsRowsAlong() {
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同", "6001");
    const QString no = "C'99";  // an apostrophe is just a character
    // A second contract gets the same kinds of rows, so that a delete reaching too far would show
    // up as a missing row of C98.
    const qint64 id = contract(no, "未提交", "T1");
    const qint64 other = contract("C98", "未提交", "T1");
    for (const QString& n : {no, QString("C98")}) {
      plan("合同收款计划表", n, 10, "100");
      plan("合同付款计划表", n, 10, "100");
      run("INSERT INTO 合同履行计划表 (合同编号, 阶段) VALUES (?, ?)", {n, "阶段一"});
    }
    // Attachments hang on the contract's id, while plans and milestones hang on its number; the
    // delete has to follow both.
    run("INSERT INTO 合同信息附件 (合同ID, 名称) VALUES (?, ?)", {id, "a.txt"});
    run("INSERT INTO 合同信息附件 (合同ID, 名称) VALUES (?, ?)", {other, "b.txt"});

    QCOMPARE(deleteUnsubmittedContract(id), DeleteOutcome::Deleted);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE id = ?", {id}), 0);
    for (const char* t : {"合同收款计划表", "合同付款计划表", "合同履行计划表"}) {
      QCOMPARE(count(QString("SELECT COUNT(*) FROM %1 WHERE 合同编号 = ?").arg(t), {no}), 0);
      QCOMPARE(count(QString("SELECT COUNT(*) FROM %1 WHERE 合同编号 = ?").arg(t), {"C98"}), 1);
    }
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息附件"), 1);
    // a new contract under the freed number starts without a plan
    contract(no, "未提交", "T1");
    // Rows left behind under the old number would silently become the plan of the new contract.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = ?", {no}), 0);
    // The old id names nothing any more, even though the number is in use again.
    QCOMPARE(deleteUnsubmittedContract(id), DeleteOutcome::Missing);
  }

  // Each of the three marks is set alone, since any one of them must be enough to refuse the
  // delete.
  void deleteRefusesSubmittedOrEnded_data() {
    QTest::addColumn<QString>("column");
    QTest::newRow("submitted") << "提交日期";
    QTest::newRow("flow ended") << "流转结束日期";
    QTest::newRow("flow passed") << "流转通过";
  }
  void deleteRefusesSubmittedOrEnded() {
    QFETCH(QString, column);
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同", "6001");
    // Each column needs a value of its own kind: a flag, a moment or a day.
    QVariant v = column == "流转通过"   ? QVariant(1)
                 : column == "提交日期" ? db::dialect().dateTimeParam(QDateTime::currentDateTime())
                                        : day(0);
    const qint64 id = contract("C01", "审批中", "T1", "10", {{column, v}});
    plan("合同收款计划表", "C01", 10, "100");
    // After a refusal the contract and its instalment must both still be there, so nothing may be
    // removed before the check.
    QCOMPARE(deleteUnsubmittedContract(id), DeleteOutcome::Refused);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表"), 1);
  }

  // money booked against an unsubmitted contract keeps it, with every row it owns
  void deleteRefusesBookedMoney_data() {
    // The message names the kinds of booking that were found, with their counts, and leaves out
    // those with none.
    QTest::addColumn<QStringList>("booked");
    QTest::addColumn<QString>("message");
    QTest::newRow("a receipt") << QStringList{"receipt"} << "合同编号为 C01 的合同已有收款记录 1 笔，不能删除！";
    // A voided payment still refers to the instalment, so deleting that would leave the payment
    // pointing at nothing.
    QTest::newRow("a voided payment still points at its instalment")
        << QStringList{"voided payment"} << "合同编号为 C01 的合同已有付款记录 1 笔，不能删除！";
    QTest::newRow("payments and a bill") << QStringList{"payment", "payment", "bill"}
                                         << "合同编号为 C01 的合同已有付款记录 2 笔、票据 1 张，不能删除！";
  }
  void deleteRefusesBookedMoney() {
    QFETCH(QStringList, booked);
    QFETCH(QString, message);
    dept("10", "总部");
    type("T1", "物业服务合同", "收款合同", "6001");
    const qint64 id = contract("C01", "未提交", "T1");
    plan("合同收款计划表", "C01", 10, "100");
    plan("合同付款计划表", "C01", 10, "100");
    // Read while C01 has the only instalment in each table, so the smallest ID is its own. Rows
    // added for C02 afterwards get higher ones.
    const QVariant receiptPlan = count("SELECT MIN(ID) FROM 合同收款计划表");
    const QVariant paymentPlan = count("SELECT MIN(ID) FROM 合同付款计划表");
    // another contract's records count for nothing here
    plan("合同收款计划表", "C02", 10, "100");
    run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, 5)",
        {count("SELECT MAX(ID) FROM 合同收款计划表")});
    run("INSERT INTO 票据 (入库单编号, 票据编号, 合同编号) VALUES ('R0', '1', 'C02')");
    for (const QString& b : booked) {
      if (b == "receipt") run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, 5)", {receiptPlan});
      // Matches both "payment" and "voided payment", which differ only in the flag that is bound.
      if (b.endsWith("payment"))
        run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, 5, ?)",
            {paymentPlan, b == "payment" ? 0 : 1});
      if (b == "bill") run("INSERT INTO 票据 (入库单编号, 票据编号, 合同编号) VALUES ('R1', '7', 'C01')");
    }
    BookedMoney found;
    // The fourth argument takes the counts from which the message is made.
    QCOMPARE(deleteUnsubmittedContract(id, nullptr, QString(), &found), DeleteOutcome::Booked);
    QCOMPARE(bookedMessage("C01", found), message);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE id = ?", {id}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = 'C01'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款计划表 WHERE 合同编号 = 'C01'"), 1);
    // beside them, a contract with nothing booked still goes
    const qint64 other = contract("C03", "未提交", "T1");
    // The refusal depends on the contract's own bookings, so one without any is deleted while the
    // others are still in the tables.
    QCOMPARE(deleteUnsubmittedContract(other), DeleteOutcome::Deleted);
  }

  // The leading number counts: "  15天" gives 15, 7.9 is cut to 7, and a text without a number
  // gives 0. A negative number is kept.
  void daysBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("days");
    QTest::newRow("number") << "60" << qint64(60);
    QTest::newRow("blanks and unit") << "  15天" << qint64(15);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("no number") << "abc" << qint64(0);
    QTest::newRow("fraction") << "7.9" << qint64(7);
    QTest::newRow("negative") << "-3" << qint64(-3);
  }
  void daysBox() {
    QFETCH(QString, text);
    QFETCH(qint64, days);
    QCOMPARE(daysFromText(text), days);
    ContractListFilter f;
    f.today = QDate(2024, 1, 1);
    // Far more days than the calendar has. The limit is held between the first day of year 1 and
    // the last day of 9999 instead of running over.
    f.days = std::numeric_limits<qint64>::max() / 2;
    QCOMPARE(f.cutoff(), QDate(9999, 12, 31));
    f.days = -f.days;
    QCOMPARE(f.cutoff(), QDate(1, 1, 1));
  }
};

// Works on the opened window with mouse clicks. The fixture has to be in place before the opening,
// since that already runs the first query.
class ContractListWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    listFixture();
  }
  // The forms are closed and their pending events handled while the login still stands; the login
  // is taken away last.
  void cleanup() {
    Forms::closeAll();
    QCoreApplication::processEvents();
    TestLogin::clear();
  }

  // Walks through the window as a user without the company-wide right: own department, one below,
  // one beside, then several filters in turn. The steps build on each other, as the selected
  // department and option carry over.
  void userListsOwnSubtree() {
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    QCOMPARE(w->windowTitle(), QString("合同信息"));
    // The tag holds the company-wide right: "0" here, "1" for the post in companyWideRight.
    QCOMPARE(w->tag(), QString("0"));
    QVERIFY(w->initialised());
    // Each wait cursor that was set while loading must have been taken back.
    QCOMPARE(WaitCursor::depth(), 0);
    QVERIFY(!child<QCheckBox>(w, "Check1")->isEnabled());
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString("10 总部"));
    QCOMPARE(w->Panel[1]->text(), QString(" 总部"));
    QCOMPARE(w->Panel[3]->text(), QString(" 经理"));
    // The same numbers as in the department's running case of the query tests, so that is the
    // choice the window starts with.
    QCOMPARE(gridNumbers(g).join(","), QString("C01,C06,C07,C08,C09,C14"));
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QString("共有 6 份合同"));
    QCOMPARE(g->Row(), 6);  // the last row listed
    QCOMPARE(g->TextMatrix(0, ContractListCol::序), QString("序"));
    // Goes through the column numbers from 提交日期 to id, which lie next to each other and are
    // hidden. Their cells still serve the buttons.
    for (int c = ContractListCol::提交日期; c <= ContractListCol::id; ++c) QCOMPARE(g->ColWidth(c), 0);
    // Column widths are not in pixels: the width of the text is multiplied by 15, and 90 is added
    // as margin.
    QVERIFY(g->ColWidth(ContractListCol::合同名称) >= QFontMetrics(w->font()).horizontalAdvance("合同C01") * 15 + 90);

    // the department below: selected by a click, listed by a double-click
    QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
    QVERIFY(w->Frame1->isVisible());
    QTreeWidget* tree = child<QTreeWidget>(w, "TreeView1");
    // A single click changes the selection and the text box, while the grid keeps its six
    // contracts and the heading.
    clickNode(tree, "$1001");
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString("1001 物业一部"));
    QCOMPARE(g->Rows(), 7);  // a click alone does not query
    clickNode(tree, "$1001", true);
    QCOMPARE(gridNumbers(g).join(","), QString("C16"));

    // a department beside the own one is refused and the selection stays
    prompt.expect("不属于您的部门，无法显示相关合同信息");
    // The refusal empties the grid, but the selection goes back to 1001 in the text, in the code
    // and in the tree, although the click had already moved the tree's own item.
    clickNode(tree, "$20");
    VERIFY_PROMPTS(prompt);
    QCOMPARE(g->Rows(), 1);
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QString("共有 0 份合同"));  // the count follows the grid
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString("1001 物业一部"));
    QCOMPARE(w->selectedDeptCode(), QString("1001"));
    QCOMPARE(nodeKey(tree->currentItem()), QString("$1001"));  // the tree shows it too

    // 签约中 for the own department
    clickNode(tree, "$10");
    tick(child<QRadioButton>(w, "Option1_7"));
    // The date range is of use for the terminated contracts alone, so its frame is disabled with
    // this option.
    QVERIFY(!child<QGroupBox>(w, "Frame3")->isEnabled());
    pressOk(w);
    QVERIFY(!w->Frame1->isVisible());
    QCOMPARE(gridNumbers(g).join(","), QString("C01,C02,C03,C05,C14"));

    // ending contracts with an empty days box: those ending today or before
    QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
    QRadioButton* ending = child<QRadioButton>(w, "Option1_3");
    tick(ending);
    QLineEdit* days = child<QLineEdit>(w, "Text2");
    QVERIFY(days->isEnabled());
    // The days box and its label move to the option that was chosen, so their place is measured
    // from that button.
    QCOMPARE(days->y(), ending->y() + 2);
    QCOMPARE(child<QLabel>(w, "Label3")->y(), ending->y() + 6);
    // An empty box counts as 0 days, which leaves C07, ending today, and C09, which ended
    // yesterday.
    days->clear();
    pressOk(w);
    QCOMPARE(gridNumbers(g).join(","), QString("C07,C09"));

    // terminated on one day, by the termination date
    showPanel(w);
    tick(child<QRadioButton>(w, "Option1_4"));
    QVERIFY(child<QGroupBox>(w, "Frame3")->isEnabled());
    // Chooses the termination date as the one to compare. With both pickers on the same day, the
    // range is that single day.
    tick(child<QRadioButton>(w, "Option2_2"));
    child<QDateEdit>(w, "DTPicker1")->setDate(kToday.addDays(-5));
    child<QDateEdit>(w, "DTPicker2")->setDate(kToday.addDays(-5));
    pressOk(w);
    QCOMPARE(gridNumbers(g).join(","), QString("C10,C11,C12"));

    showPanel(w);
    tick(child<QRadioButton>(w, "Option1_0"));
    QVERIFY(!days->isEnabled());
    VERIFY_PROMPTS(prompt);
  }

  void companyWideRight() {
    // The right is a row for department and post. It must exist before the list opens, because the
    // window reads it at its first activation.
    run("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES (?, ?, ?)", {"Pactora", "10", "BOSS"});
    ScriptedPrompt prompt;
    frmPactora* w = openList("BOSS");
    FlexGrid* g = w->MSFlexGrid1;
    QCOMPARE(w->tag(), QString("1"));
    QCheckBox* wide = child<QCheckBox>(w, "Check1");
    QVERIFY(wide->isEnabled());
    QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
    // any department may be picked
    clickNode(child<QTreeWidget>(w, "TreeView1"), "$20");
    QCOMPARE(w->selectedDeptCode(), QString("20"));
    tick(wide);
    QVERIFY(wide->isChecked());
    // Ticking the box empties the grid at once; the new list comes with OK.
    QCOMPARE(g->Rows(), 1);
    // The buttons for adding and deleting are off while the list covers the whole company, and
    // come back when the box is unticked.
    QVERIFY(!child<QPushButton>(w, "Command7")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "Command9")->isEnabled());
    pressOk(w);
    // The list spans the departments although 20 is still selected in the tree.
    QCOMPARE(gridNumbers(g).join(","), QString("C01,C06,C07,C08,C09,C14,C16"));
    QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
    tick(wide);
    QVERIFY(child<QPushButton>(w, "Command7")->isEnabled());
    QVERIFY(child<QPushButton>(w, "Command9")->isEnabled());
    VERIFY_PROMPTS(prompt);
  }

  // Checks what each button hands over, taken from the current row, and that payment and receipt
  // contracts reach different windows through the same button.
  void buttonsRouteByCategory() {
    run("UPDATE 合同信息 SET 合同金额 = ?, 对方单位 = ?, 对方开户行 = ?, 对方帐号 = ? WHERE 合同编号 = ?",
        {"880.5", "供应商甲", "建行", "1234", "C06"});
    FakeOpeners fake;
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    QPushButton* money = child<QPushButton>(w, "Command3");

    clickRow(g, gridRowOf(g, "C06"));
    // The caption follows the category of the row that was clicked.
    QCOMPARE(money->text(), QString("合同付款处理"));
    QTest::mouseClick(money, Qt::LeftButton);
    QCOMPARE(int(fake.payments.size()), 1);
    const Openers::PaymentEntryRequest& p = fake.payments.front();
    QCOMPARE(p.contractNo, QString("C06"));
    QCOMPARE(p.name, QString("合同C06"));
    QCOMPARE(p.id, g->TextMatrix(gridRowOf(g, "C06"), ContractListCol::id));
    // The amount is passed on in its shown form, so 880.5 arrives with two decimals.
    QCOMPARE(p.amount, QString("880.50"));
    QCOMPARE(p.deptText, QString("10 总部"));
    QCOMPARE(p.subject, QString("5001"));
    QCOMPARE(p.loginDeptText, QString("10 总部"));
    QCOMPARE(p.loginDeptCode, QString("10"));
    QCOMPARE(QStringList({p.counterparty, p.bank, p.account}), QStringList({"供应商甲", "建行", "1234"}));

    // the row that is current when the button is pressed decides, however it became current
    g->setRow(gridRowOf(g, "C08"));
    // The row was set from code, not clicked, so the category has to be looked up again at the
    // press. The caption is right after it, too.
    QTest::mouseClick(money, Qt::LeftButton);
    QCOMPARE(int(fake.payments.size()), 1);
    QCOMPARE(int(fake.receipts.size()), 1);
    QCOMPARE(fake.receipts.front().contractNo, QString("C08"));
    QCOMPARE(fake.receipts.front().name, QString("合同C08"));
    QCOMPARE(fake.receipts.front().deptText, QString("10 总部"));
    QCOMPARE(money->text(), QString("合同收款处理"));

    QTest::mouseClick(child<QPushButton>(w, "Command4"), Qt::LeftButton);
    QCOMPARE(int(fake.plans.size()), 1);
    QCOMPARE(fake.plans.front().tag, QString("浏览"));
    QCOMPARE(fake.plans.front().contractNo, QString("C08"));
    QCOMPARE(fake.plans.front().title, QString("合同履行情况及检查记录"));

    QVERIFY(!child<QPushButton>(w, "Command5")->isVisible());
    // The button for this step is hidden, so the function behind it is called directly.
    w->到期中止处理();
    QCOMPARE(int(fake.terminations.size()), 1);
    QCOMPARE(fake.terminations.front().name, QString("合同C08"));

    QTest::mouseClick(child<QPushButton>(w, "Command8"), Qt::LeftButton);
    QCOMPARE(int(fake.records.size()), 1);
    const Openers::ContractRecordRequest& edit = fake.records.back();
    // An edit request carries the id as well as the number, and asks for the number to be locked.
    QCOMPARE(edit.tag, QString("修改"));
    QCOMPARE(edit.deptCode, QString("10"));
    QCOMPARE(edit.deptText, QString("10 总部"));
    QCOMPARE(edit.contractNo, QString("C08"));
    QCOMPARE(edit.id, g->TextMatrix(gridRowOf(g, "C08"), ContractListCol::id));
    QVERIFY(edit.lockNumber);

    QTest::mouseClick(child<QPushButton>(w, "Command10"), Qt::LeftButton);
    // The title names the selected department; 7 is six contracts and the heading.
    QCOMPARE(fake.exports.back(), QStringList({"合同列表", "10 总部合同信息", "7"}));

    // an empty list: the row buttons do nothing, 新增 still opens the editor
    QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
    clickNode(child<QTreeWidget>(w, "TreeView1"), "$1001");
    tick(child<QRadioButton>(w, "Option1_1"));
    pressOk(w);
    // Department 1001 has nothing due for payment, so the grid is left with its heading and there
    // is no row to act on.
    QCOMPARE(g->Rows(), 1);
    const size_t before = fake.total();
    for (const char* b : {"Command3", "Command4", "Command8", "Command9"})
      QTest::mouseClick(child<QPushButton>(w, b), Qt::LeftButton);
    w->到期中止处理();
    // None of the row buttons may send a request with empty cells.
    QCOMPARE(fake.total(), before);
    QTest::mouseClick(child<QPushButton>(w, "Command7"), Qt::LeftButton);
    QCOMPARE(fake.records.back().tag, QString("新增"));
    // A new contract goes to the department selected in the tree, not to that of the login.
    QCOMPARE(fake.records.back().deptCode, QString("1001"));
    QCOMPARE(fake.records.back().deptText, QString("1001 物业一部"));
    VERIFY_PROMPTS(prompt);

    // the refresh the record editor asks for re-queries and hides the panel
    QTest::mouseClick(child<QPushButton>(w, "Command6"), Qt::LeftButton);
    // The number is changed behind the window's back; finding C16B in the grid proves that the
    // refresh read the database.
    run("UPDATE 合同信息 SET 合同编号 = ? WHERE 合同编号 = ?", {"C16B", "C16"});
    tick(child<QRadioButton>(w, "Option1_0"));
    Openers::ContractListRefresh();
    QVERIFY(!w->Frame1->isVisible());
    QCOMPARE(gridNumbers(g).join(","), QString("C16B"));
  }

  // Runs through the outcomes of a delete in one window. New contracts are inserted between the
  // steps: whether they turn up in the grid tells whether the step queried again.
  void deleteFromTheList() {
    const QString no = "C'01";
    run("UPDATE 合同信息 SET 合同编号 = ? WHERE 合同编号 = ?", {no, "C01"});
    plan("合同收款计划表", no, 5, "100");
    plan("合同付款计划表", no, 5, "100");
    run("INSERT INTO 合同履行计划表 (合同编号, 阶段) VALUES (?, ?)", {no, "阶段一"});
    // Units and attachments refer to the contract by id, so it is fetched before their rows are
    // written.
    const qint64 noId = count("SELECT id FROM 合同信息 WHERE 合同编号 = ?", {no});
    run("INSERT INTO 合同单元信息 (合同ID) VALUES (?)", {noId});
    run("INSERT INTO 合同信息附件 (合同ID, 名称) VALUES (?, ?)", {noId, "a.txt"});
    // C09 is submitted before the list opens, so its own row already shows that it cannot be
    // deleted.
    run("UPDATE 合同信息 SET 提交日期 = ? WHERE 合同编号 = ?",
        {db::dialect().dateTimeParam(QDateTime::currentDateTime()), "C09"});
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    QPushButton* del = child<QPushButton>(w, "Command9");

    // No: nothing deleted, the list is queried again all the same
    contract("C30", "未提交", "T1");
    // C30 was added after the first query and is not in the grid until the next one.
    clickRow(g, gridRowOf(g, no));
    prompt.expect("您确定要删除该合同吗？", Prompt::Answer::No);
    QTest::mouseClick(del, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().back().title, QString("删除合同"));
    QCOMPARE(prompt.boxes().back().buttons, Prompt::Buttons::YesNo);
    QVERIFY(gridRowOf(g, "C30") > 0);

    // a submitted contract is refused from its row, without a new query
    prompt.clear();
    clickRow(g, gridRowOf(g, "C09"));
    // C31 must stay out of the grid, as a refusal decided from the row does not query again.
    contract("C31", "未提交", "T1");
    prompt.expect("您确定要删除该合同吗？", Prompt::Answer::Yes);
    prompt.expect("已经提交、流转结束或流转通过的合同不能删除！");
    QTest::mouseClick(del, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(gridRowOf(g, "C31"), -1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?", {"C09"}), 1);

    // submitted meanwhile by another client: the DELETE itself refuses it
    prompt.clear();
    clickRow(g, gridRowOf(g, "C30"));
    // The grid still shows C30 without a submission, so the refusal cannot come from the row; it
    // has to come from the database.
    run("UPDATE 合同信息 SET 提交日期 = ? WHERE 合同编号 = ?",
        {db::dialect().dateTimeParam(QDateTime::currentDateTime()), "C30"});
    prompt.expect("您确定要删除该合同吗？", Prompt::Answer::Yes);
    prompt.expect("已经提交、流转结束或流转通过的合同不能删除！");
    QTest::mouseClick(del, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?", {"C30"}), 1);

    // Yes on a never-submitted contract: gone with its plan and milestones, list refreshed
    prompt.clear();
    // The rows prepared above hang on this contract by number and by id, and the counts below
    // cover both kinds.
    clickRow(g, gridRowOf(g, no));
    prompt.expect("您确定要删除该合同吗？", Prompt::Answer::Yes);
    QTest::mouseClick(del, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(gridRowOf(g, no), -1);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?", {no}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = ?", {no}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同付款计划表 WHERE 合同编号 = ?", {no}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同履行计划表 WHERE 合同编号 = ?", {no}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同单元信息 WHERE 合同ID = ?", {noId}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息附件 WHERE 合同ID = ?", {noId}), 0);

    // a failing delete is told, and the list is not queried again
    prompt.clear();
    // The delete also clears the milestones, so the missing table makes it fail partway and tests
    // the rollback.
    run("DROP TABLE 合同履行计划表");
    clickRow(g, gridRowOf(g, "C31"));
    const int rows = g->Rows();
    // C32 would add a row if the list were read again, so the unchanged count shows that it was
    // not.
    contract("C32", "未提交", "T1");
    prompt.expect("您确定要删除该合同吗？", Prompt::Answer::Yes);
    prompt.expectContaining("合同履行计划表");
    QTest::mouseClick(del, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().back().title, executableTitle());
    QCOMPARE(g->Rows(), rows);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?", {"C31"}), 1);  // rolled back
  }

  // The answer to the delete's commit is lost on the way back: the list says it is done and is
  // queried again as after any delete; the contract is gone with its rows.
  void lostAnswerToTheDelete() {
    plan("合同收款计划表", "C01", 5, "100");
    // C30 is added and C01 deleted afterwards, so the total must end up the same.
    const int contracts = count("SELECT COUNT(*) FROM 合同信息");
    LostAnswer lost;
    // Set up before the list opens; the case cannot say anything if the interception is not
    // working.
    QVERIFY(lost.ready());
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    contract("C30", "未提交", "T1");
    clickRow(g, gridRowOf(g, "C01"));
    prompt.expect("您确定要删除该合同吗？", Prompt::Answer::Yes);
    prompt.expect(db::storedAfterLossMessage("刚才的操作"));
    // Armed right before the click, after the insert of C30, so that the commit hit is the one of
    // the delete.
    lost.loseNextCommit();
    QTest::mouseClick(child<QPushButton>(w, "Command9"), Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    // Exactly one answer was lost, so the success message cannot stem from an ordinary delete.
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(gridRowOf(g, "C01"), -1);
    QVERIFY(gridRowOf(g, "C30") > 0);  // queried again
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息"), contracts);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = 'C01'"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = 'C01'"), 0);
  }

  void headerClickSorts() {
    // Chosen so that sorting as text would give another order: "1000.00" would come before "2.50".
    const std::pair<const char*, const char*> amounts[] = {{"C01", "500"}, {"C06", "30"}, {"C07", "1000"},
                                                           {"C08", "2.5"}, {"C09", "0"},  {"C14", "100"}};
    for (const auto& [no, amount] : amounts) run("UPDATE 合同信息 SET 合同金额 = ? WHERE 合同编号 = ?", {amount, no});
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    auto column = [g](int c) {
      QStringList v;
      for (int r = 1; r < g->Rows(); ++r) v << g->TextMatrix(r, c);
      return v.join(",");
    };
    clickHeader(g, ContractListCol::合同金额);
    // The first click sorts upwards and marks the heading with ▼; the second reverses the order
    // and shows ▲.
    QCOMPARE(g->TextMatrix(0, ContractListCol::合同金额), QString("▼合同金额"));
    QCOMPARE(column(ContractListCol::合同金额), QString("0.00,2.50,30.00,100.00,500.00,1000.00"));
    // The running numbers are written anew after sorting; they do not travel with their rows.
    QCOMPARE(column(ContractListCol::序), QString("1,2,3,4,5,6"));
    clickHeader(g, ContractListCol::合同金额);
    QCOMPARE(g->TextMatrix(0, ContractListCol::合同金额), QString("▲合同金额"));
    QCOMPARE(column(ContractListCol::合同金额), QString("1000.00,500.00,100.00,30.00,2.50,0.00"));
    QCOMPARE(column(ContractListCol::序), QString("1,2,3,4,5,6"));
    clickHeader(g, ContractListCol::合同编号);
    // The marker moves to the newly sorted column, and the old heading gets its plain text back.
    QCOMPARE(g->TextMatrix(0, ContractListCol::合同金额), QString("合同金额"));
    QCOMPARE(g->TextMatrix(0, ContractListCol::合同编号), QString("▼合同编号"));
    QCOMPARE(column(ContractListCol::合同编号), QString("C01,C06,C07,C08,C09,C14"));
    // the number column's header stands for the leftmost column in view
    clickHeader(g, ContractListCol::序);
    // 合同编号 is the leftmost column in view and was already sorted upwards, so this click reverses
    // it.
    QCOMPARE(g->TextMatrix(0, ContractListCol::合同编号), QString("▲合同编号"));
    // a new query keeps the marker
    pressOk(w);
    QCOMPARE(g->TextMatrix(0, ContractListCol::合同编号), QString("▲合同编号"));
  }

  void signingRowMessage_data() {
    QTest::addColumn<QVariant>("ended");
    QTest::addColumn<QVariant>("passed");
    QTest::addColumn<QString>("message");
    // A typed null, so that the columns can be bound without a value.
    const QVariant none = QVariant(QMetaType::fromType<int>());
    QTest::newRow("running") << none << none << "会签之中，请等待会签结果";
    QTest::newRow("refused") << day(-1) << QVariant(0) << "会签没有通过";
    // A finished flow without a verdict is treated as passed; only an explicit 0 counts as
    // refused.
    QTest::newRow("ended, verdict empty") << day(-1) << none << "会签通过，你可以修改合同状态。";
    QTest::newRow("passed") << day(-1) << QVariant(1) << "会签通过，你可以修改合同状态。";
  }
  void signingRowMessage() {
    QFETCH(QVariant, ended);
    QFETCH(QVariant, passed);
    QFETCH(QString, message);
    run("UPDATE 合同信息 SET 流转结束日期 = ?, 流转通过 = ? WHERE 合同编号 = ?", {ended, passed, "C14"});
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    // Expected after the opening, so the box has to come from the click on the row. Its text
    // starts with the number and the name.
    prompt.expect("C14 合同C14" + message);
    clickRow(w->MSFlexGrid1, gridRowOf(w->MSFlexGrid1, "C14"));
    VERIFY_PROMPTS(prompt);
    // The script has nothing left to answer, so a box for this row would fail the check that
    // follows.
    clickRow(w->MSFlexGrid1, gridRowOf(w->MSFlexGrid1, "C08"));  // any other state: no box
    VERIFY_PROMPTS(prompt);
  }

  // Other windows give values back by contract id, so the right row must be found whatever the
  // sorting and the current row are.
  void handBackFindsTheRowById() {
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    clickHeader(g, ContractListCol::合同编号);  // rows move; ids go with them
    const int r08 = gridRowOf(g, "C08");
    const qint64 id08 = g->TextMatrix(r08, ContractListCol::id).toLongLong();
    // Makes another row current, so that a write to the current row instead of the one with the id
    // would be seen below.
    clickRow(g, gridRowOf(g, "C01"));
    QVERIFY(w->setCellByContractId(id08, ContractListCol::提交日期, "2024/5/1 10:00:00"));
    QVERIFY(w->setCellByContractId(id08, ContractListCol::合同状态, "中止"));
    QCOMPARE(g->TextMatrix(r08, ContractListCol::提交日期), QString("2024/5/1 10:00:00"));
    QCOMPARE(g->TextMatrix(r08, ContractListCol::合同状态), QString("中止"));
    QCOMPARE(g->TextMatrix(g->Row(), ContractListCol::合同状态), QString("未提交"));
    // An id that is not listed is answered with false.
    QVERIFY(!w->setCellByContractId(999999, ContractListCol::合同状态, "x"));
    QCOMPARE(w->显示部门("1001"), QString("1001 物业一部"));
    // An unknown code gives an empty text, not the bare code.
    QCOMPARE(w->显示部门("99"), QString());
  }

  void aMaximisedChildOfTheMainWindow() {
    // An end handler that does nothing is in place while the main window exists, and is removed
    // after the window has been deleted.
    AppControl::setEndHandler([] {});
    TestLogin::as("E1", "10", "P1", "总部", "经理");
    MainWindow* main = showMainWindow();
    frmPactora* w = openList();
    // Inside the main window, a form's parent is the frame that the MDI area puts around it.
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    QVERIFY(sub);
    QCOMPARE(sub->mdiArea(), main->mdiArea());
    QVERIFY(sub->isMaximized());
    QCOMPARE(w->MSFlexGrid1->Rows(), 7);
    // opened again from the menu: the same window, not queried again
    run("DELETE FROM 合同信息 WHERE 合同编号 = ?", {"C01"});
    // C01 was just deleted in the database, so the unchanged 7 rows show that opening again merely
    // brings the window forward.
    Openers::ContractListOpen();
    QCOMPARE(Forms::find<frmPactora>(), w);
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(w->MSFlexGrid1->Rows(), 7);
    // "关闭" takes the frame along; the next opening loads afresh
    QTest::mouseClick(child<QPushButton>(w, "Command11"), Qt::LeftButton);
    // Closing finishes in the event loop, so both the frame and the form are waited for.
    QTRY_COMPARE(main->mdiArea()->subWindowList().size(), 0);
    QTRY_VERIFY(!Forms::find<frmPactora>());
    Openers::ContractListOpen();
    // Five contracts and the heading: the new window has read the database again.
    QCOMPARE(Forms::find<frmPactora>()->MSFlexGrid1->Rows(), 6);
    delete main;
    AppControl::setEndHandler({});
  }

  // The server ended the program's session (a restart): the refresh lists as before without a
  // word. While the server is away, one message in words and a usable, empty grid.
  void refreshAfterALostSession() {
    if (!TestDb::isPostgres()) QSKIP("PostgreSQL only");
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    const QString listed = gridNumbers(g).join(",");
    QCOMPARE(listed, QString("C01,C06,C07,C08,C09,C14"));
    // Ends the session on the server's side, so the program learns of it at its next statement.
    // The refresh has to connect again without a box.
    QVERIFY(TestDb::terminateConn());
    Openers::ContractListRefresh();
    VERIFY_PROMPTS(prompt);
    QCOMPARE(gridNumbers(g).join(","), listed);

    // A copy, since the string itself is changed in place and has to be put back before the last
    // refresh.
    const db::ConnStringT reachable = db::ConnString();
    db::ConnString().dataSource = "127.0.0.1:1";
    // The session has to end once more; while it lives, the changed address would not be used.
    QVERIFY(TestDb::terminateConn());
    prompt.expect(db::unreachableMessage());
    Openers::ContractListRefresh();
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().back().title, QString("提示"));
    QCOMPARE(WaitCursor::depth(), 0);
    QCOMPARE(g->Rows(), 1);
    // Painting is switched back on even when filling fails, or the grid would look frozen.
    QVERIFY(g->Redraw() && g->updatesEnabled());

    db::ConnString() = reachable;
    // Connects anew with the restored string, after which the same contracts are listed as at the
    // start.
    db::ReopenConnection();
    Openers::ContractListRefresh();
    VERIFY_PROMPTS(prompt);
    QCOMPARE(gridNumbers(g).join(","), listed);
  }

  void failingQueryLeavesAUsableGrid() {
    ScriptedPrompt prompt;
    frmPactora* w = openList();
    FlexGrid* g = w->MSFlexGrid1;
    // The list query reads the types, so it fails from here on while the window is already open.
    run("DROP TABLE 合同类型");
    prompt.expectContaining("错误号：");
    pressOk(w);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(prompt.boxes().back().title, QString("提示"));
    QCOMPARE(WaitCursor::depth(), 0);
    QCOMPARE(g->Rows(), 1);
    QVERIFY(g->Redraw() && g->updatesEnabled());
    // The count is reset along with the grid and does not keep the six contracts from before.
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QString("共有 0 份合同"));
  }

  // The first two tables are read when the window is first activated, the third when the list is
  // filled, so the table is dropped before or after the opening.
  void noHourglassUnderAnErrorBox_data() {
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<bool>("atFirstActivation");
    QTest::newRow("tree at the first activation") << "上级部门new" << true;
    QTest::newRow("right at the first activation") << "专项审核权限表" << true;
    QTest::newRow("the fill") << "合同类型" << false;
  }
  void noHourglassUnderAnErrorBox() {
    QFETCH(QString, dropped);
    QFETCH(bool, atFirstActivation);
    QList<int> depths;
    // Notes the depth of the wait cursor at the moment each box opens. A box under an hourglass
    // would be hard to answer.
    Prompt::setHandler([&depths](const Prompt::Box&) {
      depths << WaitCursor::depth();
      return Prompt::Answer::Ok;
    });
    if (atFirstActivation) run("DROP TABLE " + dropped);
    frmPactora* w = openList();
    if (!atFirstActivation) {
      run("DROP TABLE " + dropped);
      pressOk(w);
    }
    // The handler refers to the local list, so it is taken out before the checks, which may leave
    // the function.
    Prompt::setHandler({});
    // Without this, a run in which no box appeared would pass, as two empty lists are equal.
    QVERIFY(!depths.isEmpty());
    QCOMPARE(depths, QList<int>(depths.size(), 0));
  }
};

// Tests the functions for merged plans, display texts and offered types directly, with a few
// contracts and types of their own.
class ContractRecordTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }

  // A receipt or payment works on the main contract's instalments together with those of the
  // supplements merged into it.
  void mergedSupplements() {
    type("T1", "物业服务合同", "收款合同", "6001");
    contract("M", "履行中", "T1");
    // S1 carries both marks and names M. Each of the others differs in one point: S2 is not
    // merged, S3 is not marked as a supplement, and S4 names another main contract.
    contract("S1", "履行中", "T1", "10", {{"补充", 1}, {"收付款计划合并", 1}, {"主合同编号", "M"}});
    contract("S2", "履行中", "T1", "10", {{"补充", 1}, {"收付款计划合并", 0}, {"主合同编号", "M"}});
    contract("S3", "履行中", "T1", "10", {{"补充", 0}, {"收付款计划合并", 1}, {"主合同编号", "M"}});
    contract("S4", "履行中", "T1", "10", {{"补充", 1}, {"收付款计划合并", 1}, {"主合同编号", "X"}});
    QCOMPARE(planOwnerOf(QString("M")), std::optional<QString>("M"));
    QCOMPARE(planOwnerOf(QString("S1")), std::optional<QString>("M"));
    QCOMPARE(planOwnerOf(QString("S2")), std::optional<QString>("S2"));
    QCOMPARE(planOwnerOf(QString("S3")), std::optional<QString>("S3"));  // not a supplement
    // A number that is not in the table is its own owner, so callers need no extra case for it.
    QCOMPARE(planOwnerOf(QString("nobody")), std::optional<QString>("nobody"));
    // S2 is left out for its 0 in 收付款计划合并, and S4 because it belongs to X.
    QCOMPARE(mergedPlanContracts("M"), std::optional<QStringList>({"M", "S1", "S3"}));

    // The due days are 30, 10, 20 and 40, so the sorted result S1, M, S3 also shows that the
    // instalments of several contracts are mixed by date.
    plan("合同收款计划表", "M", 30, "100");
    plan("合同收款计划表", "S1", 10, "100");
    plan("合同收款计划表", "S2", 20, "100");
    plan("合同收款计划表", "S3", 40, "100");
    db::Query q("SELECT 合同编号 FROM 合同收款计划表 WHERE " + mergedPlanCondition("合同编号") + " ORDER BY 收款日期");
    // The condition contains two placeholders, and both take the number of the main contract.
    q.bind("M").bind("M");
    QVERIFY(q.exec());
    QStringList got;
    while (q.next()) got << q.text(0);
    QCOMPARE(got, QStringList({"S1", "M", "S3"}));
  }

  void displayForms_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("money");
    QTest::addColumn<QString>("shown");
    const QVariant null = QVariant(QMetaType::fromType<QString>());
    QTest::newRow("money, one decimal") << QVariant("1234.5") << true << "1234.50";
    QTest::newRow("money, whole") << QVariant("1234") << true << "1234.00";
    QTest::newRow("money, two decimals") << QVariant("-12.05") << true << "-12.05";
    // The half is rounded up from the decimal digits: 1234.555 becomes 1234.56.
    QTest::newRow("money, rounded") << QVariant("1234.555") << true << "1234.56";
    // A zero never shows a sign.
    QTest::newRow("money, minus zero") << QVariant("-0.0") << true << "0.00";
    QTest::newRow("money, leading zeros") << QVariant("007.5") << true << "7.50";
    QTest::newRow("money, a number") << QVariant(qlonglong(42)) << true << "42.00";
    QTest::newRow("money, null") << null << true << "";
    QTest::newRow("date text") << QVariant("2024-01-05") << false << "2024/1/5";
    QTest::newRow("moment text") << QVariant("2024-01-05 09:05:07") << false << "2024/1/5 9:05:07";
    QTest::newRow("moment at midnight") << QVariant("2024-01-05 00:00:00") << false << "2024/1/5";
    QTest::newRow("typed date") << QVariant(QDate(2024, 12, 31)) << false << "2024/12/31";
    QTest::newRow("an early year") << QVariant("0999-10-05") << false << "999/10/5";
    QTest::newRow("typed moment") << QVariant(QDateTime(QDate(2024, 1, 5), QTime(14, 3, 22))) << false
                                  << "2024/1/5 14:03:22";
    // There is no month 13, so the text is shown as it was stored and nothing is lost.
    QTest::newRow("not a date") << QVariant("2024-13-01") << false << "2024-13-01";
    QTest::newRow("date, null") << null << false << "";
  }
  void displayForms() {
    QFETCH(QVariant, value);
    QFETCH(bool, money);
    QFETCH(QString, shown);
    QCOMPARE(money ? displayMoney(value) : displayDate(value), shown);
  }

  void offeredTypes() {
    type("A", "物业服务合同", "收款合同", "6001");  // public
    // B is not public, while C below has a null there. Both need an entry for the department
    // before they are offered.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES (?, ?, ?, ?)",
        {"B", "采购合同", "付款合同", 0});
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES (?, ?, ?, ?)",
        {"C", "租赁合同", "收款合同", QVariant(QMetaType::fromType<int>())});
    run("INSERT INTO 合同使用部门设置 (部门, 合同类型编号) VALUES (?, ?)", {"10", "B"});
    run("INSERT INTO 合同使用部门设置 (部门, 合同类型编号) VALUES (?, ?)", {"20", "C"});
    auto codes = [](const QString& dept, const QString& post) {
      QStringList c;
      const auto types = offeredContractTypes(dept, post);
      for (const ContractType& t : *types) c << t.itemText() + "/" + t.category;
      return c.join(",");
    };
    // The public type and the department's own. C is set for department 20 and does not appear.
    QCOMPARE(codes("10", "P"), QString("A 物业服务合同/收款合同,B 采购合同/付款合同"));
    QCOMPARE(codes("30", "P"), QString("A 物业服务合同/收款合同"));
    // The special right of the post opens all three types, although department 30 has none
    // assigned.
    run("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES (?, ?, ?)", {"Pactora", "30", "BOSS"});
    QCOMPARE(codes("30", "BOSS"), QString("A 物业服务合同/收款合同,B 采购合同/付款合同,C 租赁合同/收款合同"));

    QCOMPARE(planSideOf("付款合同"), PlanSide::Payment);
    QCOMPARE(planSideOf("收款合同"), PlanSide::Receipt);
    // An empty category is taken as the receipt side.
    QCOMPARE(planSideOf(""), PlanSide::Receipt);
    // The code is what stands before the first blank, so a name that has blanks itself does no
    // harm.
    QCOMPARE(codeOf("10 总部 一处"), QString("10"));
    QCOMPARE(codeOf("10"), QString("10"));
  }
};

// The three classes are declared in a source file, so the moc output included below is needed for
// Qt Test to find their slots.
PACTORA_TEST(ContractRecordTest)
PACTORA_TEST(ContractListQueryTest)
PACTORA_TEST(ContractListWindowTest)
#include "contract_list_test.moc"
