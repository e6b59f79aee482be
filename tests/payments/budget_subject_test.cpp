/*
 * Opens the budget subject picker on a freshly seeded test database and checks which subjects its
 * tree shows and what it hands back. init rebuilds departments, subjects and category rows before
 * every test and data row; a test adds the schemes it needs. The picker is modal, so pick()
 * schedules the test's actions on a timer that fires inside the picker's event loop, and results
 * are copied to locals before the window closes. The picker's static clock is pinned to kNow,
 * except in demoScheme.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "common/payments_openers.h"
#include "payments/budget_subject_picker.h"
#include "payments/budget_subject_tree.h"
#include "payments/register.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 30, 0));

QVariant moment(const QDateTime& t) { return db::dialect().dateTimeParam(t); }

// A null parent is stored as NULL and makes a root. The parent code is not checked here, which
// lets init store a missing parent and a loop. The last three numbers are the flags for the types
// 预算, 非预算 and 其他.
void subject(const char* code, const char* name, const char* parent, int budget, int nonBudget, int other) {
  TestDb::run("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号, 预算, 非预算, 其他) VALUES (?, ?, ?, ?, ?, ?)",
              {QString::fromUtf8(code), QString::fromUtf8(name),
               parent ? QVariant(QString::fromUtf8(parent)) : db::nullValue(), budget, nonBudget, other});
}

void allow(const char* code, const char* category) {
  TestDb::run("INSERT INTO 科目类别对应科目 (科目代号, 类别) VALUES (?, ?)",
              {QString::fromUtf8(code), QString::fromUtf8(category)});
}

// Writes the scheme's head first, because the detail rows need its ID. An invalid `until`, as in
// QDateTime(), is stored as NULL and means an open end.
qint64 scheme(const QString& deptCategory, const QDateTime& from, const QDateTime& until, const QStringList& codes) {
  const qint64 id = TestDb::insertRow("预算体系索引",
                                      {{"部门类别代号", deptCategory},
                                       {"起始日期", moment(from)},
                                       {"终止日期", until.isValid() ? moment(until) : db::nullValue()}},
                                      "ID");
  for (const QString& c : codes)
    TestDb::run("INSERT INTO 预算体系明细表 (体系ID, 明细科目代号) VALUES (?, ?)", {id, c});
  return id;
}

// The tree as lines "code name", two blanks per level.
QStringList treeLines(QTreeWidget* t) {
  QStringList out;
  // A std::function, because the lambda has to call itself by name. It writes a parent before its
  // children, so the lines follow the tree from top to bottom, and a node at depth 2 gets four
  // blanks.
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    out << QString(depth * 2, u' ') + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < t->topLevelItemCount(); ++i) walk(t->topLevelItem(i), 0);
  return out;
}

// Compares the text before the first blank, so "66" does not match "6601 办公 用品" and a blank in the
// name does no harm. Returns null when the code is not in the tree.
QTreeWidgetItem* node(QTreeWidget* t, const QString& code) {
  for (QTreeWidgetItemIterator it(t); *it; ++it)
    if ((*it)->text(0).section(u' ', 0, 0) == code) return *it;
  return nullptr;
}

struct Answer {
  bool called = false;
  QString code, name;
};

// Opens the picker through its opener and runs `act` on it while it is shown.
Answer pick(Openers::BudgetSubjectPickRequest r, const std::function<void(FrmBudgetSubjectPicker*)>& act,
            bool* opened = nullptr) {
  Answer a;
  // Set on pick's own copy of the request. It writes to `a` by reference, which works because the
  // opener returns after the picker has closed, while `a` still exists.
  r.handBack = [&a](const QString& code, const QString& name) {
    a.called = true;
    a.code = code;
    a.name = name;
  };
  bool seen = false;
  // a timer of this call only: it must not fire into a later case when no window came
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* picker = dynamic_cast<FrmBudgetSubjectPicker*>(QApplication::activeModalWidget());
    if (!picker) return;
    seen = true;
    act(picker);
    // Ends the modal loop when `act` left the picker open; otherwise the opener below would not
    // return. A test that asks whether the picker stayed open must therefore read that inside
    // `act`.
    if (picker->isVisible()) picker->reject();
  });
  // Started before the opener is called, because that call blocks; a timeout of 0 fires once the
  // picker's event loop runs.
  timer.start(0);
  Openers::BudgetSubjectPick(r);
  if (opened) *opened = seen;
  return a;
}

Openers::BudgetSubjectPickRequest request(const QString& type, const QString& category, const QString& dept = "0201") {
  Openers::BudgetSubjectPickRequest r;
  r.deptCode = dept;
  r.reimbursementType = type;
  r.category = category;
  return r;
}

// visualItemRect is in viewport coordinates, so the click goes to the viewport. The item is
// scrolled into view first, since a point outside the visible area would miss it. `item` must not
// be null.
void click(QTreeWidget* t, QTreeWidgetItem* item) {
  t->scrollToItem(item);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(item).center());
}

}  // namespace

class BudgetSubjectTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    registerPaymentWindows();
    // The clock is static and shared by all pickers, so setting it once covers the suite.
    // cleanupTestCase clears it, so that kNow does not outlast this class.
    FrmBudgetSubjectPicker::clock = [] { return kNow; };
  }
  void cleanupTestCase() { FrmBudgetSubjectPicker::clock = nullptr; }

  void init() {
    QVERIFY(TestDb::fresh());
    TestDb::run(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES "
        "('0201', '翠湖花园项目部', '03'), ('0102', '财务部', '01')");
    subject("64", "成本", nullptr, 0, 0, 0);
    subject("6401", "主营业务成本", "64", 0, 0, 0);
    subject("640101", "保洁费", "6401", 1, 1, 0);
    subject("640102", "绿化费", "6401", 1, 0, 0);
    // No flag is set, yet budgetTree's scheme and a category row both name it, so the missing flag
    // alone keeps it out of the tree.
    subject("640103", "不可预算", "6401", 0, 0, 0);
    subject("66", "费用", nullptr, 0, 0, 0);
    subject("6601", "办公 用品", "66", 0, 1, 1);
    subject("7001", "孤儿", "9999", 0, 0, 1);
    // 8001 and 8002 name each other as parent. 8001 has the flag and a category row, and 8002
    // comes in as its parent; climbing on would lead back to 8001, so otherTypes expects 8002 at
    // the root with 8001 below it.
    subject("8001", "甲", "8002", 0, 0, 1);
    subject("8002", "乙", "8001", 0, 0, 0);
    allow("640101", "保洁费");
    allow("640101", "保洁费");
    allow("640102", "保洁费");
    allow("640103", "保洁费");
    allow("6601", "办公费");
    allow("7001", "办公费");
    allow("8001", "办公费");
  }

  // The scheme valid now: from its start on, up to (not at) its end.
  void schemeValidity_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<bool>("listed");
    QTest::newRow("starting now") << kNow << kNow.addDays(1) << true;
    // Both bounds are tried a second past 10:30:00: a start at 10:30:01 is not valid yet, an end
    // at 10:30:01 still is.
    QTest::newRow("starting a second later") << kNow.addSecs(1) << QDateTime() << false;
    QTest::newRow("ending now") << kNow.addDays(-10) << kNow << false;
    QTest::newRow("ending a second later") << kNow.addDays(-10) << kNow.addSecs(1) << true;
    QTest::newRow("open") << kNow.addYears(-1) << QDateTime() << true;
  }
  void schemeValidity() {
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, until);
    QFETCH(bool, listed);
    scheme("03", from, until, {"640101"});
    db::DbError e;
    const auto rows = BudgetSubjects::listed({"0201", "预算", "保洁费", kNow}, &e);
    // Checked before the emptiness: a failed read must not pass for "not listed", and the lines
    // below dereference `rows`.
    QVERIFY(rows);
    QCOMPARE(!rows->empty(), listed);
    if (listed) QCOMPARE(rows->front().code, QString("640101"));
  }

  // The budget tree: two schemes and a category row given twice name a subject once; the
  // unlisted parents come from the chart; a subject without the 预算 flag stays out.
  void budgetTree() {
    scheme("03", kNow.addYears(-1), QDateTime(), {"640101", "640102", "640103"});
    scheme("03", kNow.addMonths(-1), QDateTime(), {"640101"});
    scheme("01", kNow.addYears(-1), QDateTime(), {"640101"});  // another category's scheme
    ScriptedPrompt prompt;
    QStringList lines;
    pick(request("预算", "保洁费"), [&](FrmBudgetSubjectPicker* p) { lines = treeLines(p->TreeView1); });
    QCOMPARE(lines, (QStringList{"64 成本", "  6401 主营业务成本", "    640101 保洁费", "    640102 绿化费"}));
    // the other department's category has a scheme of its own
    pick(request("预算", "保洁费", "0102"), [&](FrmBudgetSubjectPicker* p) { lines = treeLines(p->TreeView1); });
    // Department 0102 has category 01, whose scheme names 640101 alone; 640102 is missing although
    // its category row and flag would admit it.
    QCOMPARE(lines, (QStringList{"64 成本", "  6401 主营业务成本", "    640101 保洁费"}));
    VERIFY_PROMPTS(prompt);
  }

  void otherTypes_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("非预算") << "非预算"
                            << "办公费" << QStringList{"66 费用", "  6601 办公 用品"};
    QTest::newRow("非预算 by category") << "非预算"
                                        << "保洁费"
                                        << QStringList{"64 成本", "  6401 主营业务成本", "    640101 保洁费"};
    // an orphan stays at the root; a loop is shown once, broken at its first node
    QTest::newRow("其他 with an orphan and a loop")
        << "其他"
        << "办公费" << QStringList{"66 费用", "  6601 办公 用品", "7001 孤儿", "8002 乙", "  8001 甲"};
    QTest::newRow("unknown type: empty") << ""
                                         << "办公费" << QStringList{};
  }
  void otherTypes() {
    QFETCH(QString, type);
    QFETCH(QString, category);
    QFETCH(QStringList, lines);
    ScriptedPrompt prompt;
    // No scheme is stored in this test and both departments must give the same tree: for these
    // types the flag and the category decide, not the department.
    for (const QString dept : {"0201", "0102"}) {
      QStringList shown;
      pick(request(type, category, dept), [&](FrmBudgetSubjectPicker* p) { shown = treeLines(p->TreeView1); });
      QCOMPARE(shown, lines);
    }
    VERIFY_PROMPTS(prompt);
  }

  void noCategory() {
    ScriptedPrompt prompt;
    prompt.expect("请选择预算项目");
    bool opened = true;
    const Answer a = pick(
        request("预算", ""), [](FrmBudgetSubjectPicker*) {}, &opened);
    QVERIFY(!opened);
    QVERIFY(!a.called);
    VERIFY_PROMPTS(prompt);
  }

  // The current subject is selected and visible; "选择" at once hands it back unchanged.
  void preselection() {
    scheme("03", kNow.addYears(-1), QDateTime(), {"640101", "640102"});
    auto r = request("预算", "保洁费");
    r.code = "640102";
    r.name = "绿化费";
    QString current;
    bool expanded = false;
    const Answer a = pick(r, [&](FrmBudgetSubjectPicker* p) {
      QTreeWidgetItem* item = p->TreeView1->currentItem();
      current = item ? item->text(0) : QString();
      // 640102 lies under 6401, which lies under 64. Both have to be expanded, as one collapsed
      // level hides everything below it.
      expanded = item && item->parent() && item->parent()->isExpanded() && item->parent()->parent()->isExpanded();
      QTest::mouseClick(p->Command1, Qt::LeftButton);
    });
    QCOMPARE(current, QString("640102 绿化费"));
    QVERIFY(expanded);
    QVERIFY(a.called);
    QCOMPARE(a.code, QString("640102"));
    QCOMPARE(a.name, QString("绿化费"));
  }

  void choosing_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("handed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<bool>("byEnter");  // Enter in the tree instead of a click on "选择"
    QTest::newRow("a leaf whose name holds a blank") << "6601" << true << "6601"
                                                     << "办公 用品"
                                                     << "6601|办公 用品" << false;
    QTest::newRow("a parent empties the boxes; 选择 then does nothing") << "66" << false << ""
                                                                        << ""
                                                                        << "|" << false;
    QTest::newRow("Enter in the tree picks the leaf") << "6601" << true << "6601"
                                                      << "办公 用品"
                                                      << "6601|办公 用品" << true;
    QTest::newRow("Enter on a parent does nothing") << "66" << false << ""
                                                    << ""
                                                    << "|" << true;
  }
  void choosing() {
    QFETCH(QString, clicked);
    QFETCH(bool, handed);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, boxes);
    QFETCH(bool, byEnter);
    auto r = request("非预算", "办公费");
    // This code is not in the tree, since 非预算 with 办公费 gives 66 and 6601. A returned 6601
    // therefore comes from the click, not from the request.
    r.code = "640101";
    r.name = "保洁费";
    QString seen;
    bool stayed = false;
    const Answer a = pick(r, [&](FrmBudgetSubjectPicker* p) {
      click(p->TreeView1, node(p->TreeView1, clicked));
      seen = p->Text1[0]->text() + "|" + p->Text1[1]->text();
      if (byEnter)
        QTest::keyClick(p->TreeView1, Qt::Key_Return);
      else
        QTest::mouseClick(p->Command1, Qt::LeftButton);
      // Has to be read here: pick() rejects a picker still open when `act` ends, so afterwards
      // every case would look closed.
      stayed = p->isVisible();
    });
    QCOMPARE(seen, boxes);
    QCOMPARE(a.called, handed);
    QCOMPARE(stayed, !handed);
    if (handed) {
      QCOMPARE(a.code, code);
      QCOMPARE(a.name, name);
    }
  }

  // Enter presses the focused button; in the tree, where no button has the focus, the default 选择.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("handed");
    QTest::newRow("退出") << "Command2" << false;
    QTest::newRow("选择") << "Command1" << true;
    QTest::newRow("the tree") << "TreeView1" << true;
  }
  void enterPressesTheFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(bool, handed);
    QString focused;  // the picker is gone once it has closed
    // Starts as true, so leaving early because no widget has the focus cannot pass for a closed
    // picker.
    bool stayed = true;
    const Answer a = pick(request("非预算", "办公费"), [&](FrmBudgetSubjectPicker* p) {
      click(p->TreeView1, node(p->TreeView1, "6601"));
      // focusWidget() returns null while no window of the application is active, so the picker is
      // activated before the focus is set.
      QApplication::setActiveWindow(p);
      p->findChild<QWidget*>(focus)->setFocus();
      QWidget* w = QApplication::focusWidget();
      if (!w) return;
      focused = w->objectName();
      QTest::keyClick(w, Qt::Key_Return);
      stayed = p->isVisible();
    });
    QCOMPARE(focused, focus);
    QVERIFY(!stayed);
    QCOMPARE(a.called, handed);
    if (handed) QCOMPARE(a.code, QString("6601"));
  }

  void quitting() {
    auto r = request("非预算", "办公费");
    r.code = "640101";
    const Answer a = pick(r, [&](FrmBudgetSubjectPicker* p) {
      click(p->TreeView1, node(p->TreeView1, "6601"));
      QTest::mouseClick(p->Command2, Qt::LeftButton);
    });
    QVERIFY(!a.called);
  }

  // An empty tree: "选择" has no node and hands nothing back.
  void emptyTree() {
    // No scheme is stored, so the type 预算 finds no subject. The request still names 640101, and 选择
    // must not hand that back.
    auto r = request("预算", "保洁费");
    r.code = "640101";
    r.name = "保洁费";
    int nodes = -1;
    const Answer a = pick(r, [&](FrmBudgetSubjectPicker* p) {
      nodes = p->TreeView1->topLevelItemCount();
      QTest::mouseClick(p->Command1, Qt::LeftButton);
    });
    QCOMPARE(nodes, 0);
    QVERIFY(!a.called);
  }

  // The demo company's scheme: the projects' cleaning subjects under their chain.
  void demoScheme() {
    // Replaces init's data with the demo data, which is read at the real time: the demo scheme has
    // to be valid at the moment of the run, not at kNow.
    QVERIFY(TestDb::freshDemo());
    db::DbError e;
    const auto rows = BudgetSubjects::listed({"0201", "预算", "保洁费", QDateTime::currentDateTime()}, &e);
    QVERIFY(rows);
    QStringList codes;
    for (const SubjectTree::Row& r : *rows) codes << r.code;
    QCOMPARE(codes, (QStringList{"64010101", "64010102"}));
    ScriptedPrompt prompt;
    QStringList lines;
    FrmBudgetSubjectPicker::clock = [] { return QDateTime::currentDateTime(); };
    pick(request("预算", "保洁费"), [&](FrmBudgetSubjectPicker* p) { lines = treeLines(p->TreeView1); });
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // real time in place for later tests.
    FrmBudgetSubjectPicker::clock = [] { return kNow; };
    QCOMPARE(lines, (QStringList{"6401 主营业务成本", "  640101 保洁费", "    64010101 日常保洁费",
                                 "    64010102 专项保洁费"}));
    VERIFY_PROMPTS(prompt);
  }

  // The pure builder: ancestors come once, before their first listed descendant.
  void builder() {
    const std::vector<SubjectTree::Row> chart{
        {"1", "一", ""}, {"11", "一一", "1"}, {"111", "一一一", "11"}, {"112", "一一二", "11"}};
    // Deepest first: 112 brings in 11 and 1, 111 joins under 11, and the listed 11 is already
    // there, so four nodes result. The children of 11 keep the listed order, 112 before 111, not
    // the chart's.
    const std::vector<SubjectTree::Row> listed{{"112", "一一二", "11"}, {"111", "一一一", "11"}, {"11", "一一", "1"}};
    const SubjectTree::Forest f = BudgetSubjects::预算科目树加载(listed, chart);
    QCOMPARE(f.nodes.size(), size_t(4));
    QCOMPARE(f.roots.size(), size_t(1));
    // `roots` and `children` hold indexes into `nodes`, not pointers or codes.
    const SubjectTree::Node& top = f.nodes[size_t(f.roots[0])];
    QCOMPARE(top.row.code, QString("1"));
    QCOMPARE(top.children.size(), size_t(1));
    const SubjectTree::Node& mid = f.nodes[size_t(top.children[0])];
    QCOMPARE(mid.row.code, QString("11"));
    QStringList kids;
    for (int c : mid.children) kids << f.nodes[size_t(c)].row.code;
    QCOMPARE(kids, (QStringList{"112", "111"}));
  }
};

PACTORA_TEST(BudgetSubjectTest)
#include "budget_subject_test.moc"
