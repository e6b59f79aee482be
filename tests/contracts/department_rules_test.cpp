/*
 * Checks the rules that turn department rows and their parent links into a tree, and that decide
 * which departments a logged-in post may see. A test fills an empty database through small insert
 * helpers, calls a rule, and flattens the resulting tree into one string, so a single comparison
 * covers both nesting and order. The list form of a scope and its tree form run on the same rows,
 * which keeps the two in step. Tests share no rows, because init renews the database before each
 * run.
 */
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include "contracts/department_rules.h"
#include "db/connection.h"
#include "shell/login_context.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

using TestDb::run;

using TestDb::day;

// The default category makes a functional department, so tests about tree shape alone can leave it
// out. Padding in the category isn't trimmed here; scope() needs the spaces.
void dept(const QString& code, const QString& name, const QString& category = "职能部门",
          const QString& ended = QString()) {
  // A plain insert: tiesAndDuplicates needs the table to accept the same code twice.
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别, 终止日期) VALUES (?, ?, ?, ?)",
      {code, db::textOrNull(name), db::textOrNull(category), day(ended)});
}

// parent "" = a link that names no parent
void link(const QString& code, const QString& parent, const QString& start, const QString& ended = QString()) {
  // A department may get several links, and the parent code need not exist: treeShape links 5 to
  // 99. Which link counts is left to the rule under test.
  run("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES (?, ?, ?, ?)",
      {code, db::textOrNull(parent), day(start), day(ended)});
}

// The department comes first here, although the column list has it second. A null gyd makes an
// office row without a code, as for P4 in scope().
void office(const QString& deptCode, const QString& gyd) {
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号) VALUES (?, ?)", {db::textOrNull(gyd), deptCode});
}

void grant(const QString& type, const QString& deptCode, const QString& post) {
  run("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES (?, ?, ?)", {type, deptCode, post});
}

// The tree as "code[children],code…" in the order of the nodes.
QString dump(const QTreeWidgetItem* item) {
  // Recursive, and the child order is kept: a node 1 holding 11, which holds 111, gives
  // "1[11[111]]". A leaf has no brackets.
  QString s = nodeCode(item);
  if (item->childCount() == 0) return s;
  QStringList kids;
  for (int i = 0; i < item->childCount(); ++i) kids << dump(item->child(i));
  return s + "[" + kids.join(",") + "]";
}

QString dump(const QTreeWidget& tree) {
  QStringList roots;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) roots << dump(tree.topLevelItem(i));
  return roots.join(",");
}

// Fills just the three fields the tests vary. The department name given here, not the one in the
// table, is what scope() expects on the root node.
LoginContextT loginOf(const QString& deptCode, const QString& post, const QString& deptName = "本部门") {
  LoginContextT l;
  l.DeptCode = deptCode;
  l.PostCode = post;
  l.DeptName = deptName;
  return l;
}

}  // namespace

class DepartmentRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each data row too. Otherwise the grant of the first companyWideRight row would
  // still be there and turn the later rows true.
  void init() { QVERIFY(TestDb::fresh()); }

  // Each false row differs from the granted case D1, P1, Pactora in one value, so a failure points
  // at the condition that was dropped.
  void companyWideRight_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("grantDept");
    QTest::addColumn<QString>("grantPost");
    QTest::addColumn<bool>("right");
    QTest::newRow("this post") << "Pactora"
                               << "D1"
                               << "P1" << true;
    QTest::newRow("same department, other post") << "Pactora"
                                                 << "D1"
                                                 << "P2" << false;
    QTest::newRow("same post code, other department") << "Pactora"
                                                      << "D2"
                                                      << "P1" << false;
    QTest::newRow("other module") << "Budget"
                                  << "D1"
                                  << "P1" << false;
  }
  void companyWideRight() {
    QFETCH(QString, type);
    QFETCH(QString, grantDept);
    QFETCH(QString, grantPost);
    QFETCH(bool, right);
    grant(type, grantDept, grantPost);
    // Compared with a filled optional: a check that gives no answer fails even in the rows that
    // expect false.
    QCOMPARE(专项审核权限检查("D1", "P1"), std::optional<bool>(right));
  }

  void treeShape() {
    // 1 ─ 11 ─ 111, 12 (latest link ended, still counts), 13 (older link named 2)
    dept("1", "总公司");
    dept("11", "物业一部");
    dept("111", "一部项目");
    dept("12", "物业二部");
    dept("13", "物业三部");
    link("11", "1", "2020-01-01");
    link("111", "11", "2020-01-01");
    link("12", "1", "2021-01-01", "2022-06-30");
    // Were this older link to count, 13 would stand under 2 instead of 1.
    link("13", "2", "2019-01-01", "2020-12-31");
    link("13", "1", "2021-01-01");
    // 2: no link at all; 3: latest link names no parent (an older one named 1)
    dept("2", "二公司");
    dept("3", "三公司");
    link("3", "1", "2018-01-01", "2019-01-01");
    // The later link wins although it names no parent, so 3 becomes a root and leaves 1.
    link("3", "", "2019-01-01");
    // 4 ended: neither it nor 41 below it appear; 5 hangs under a code nobody has
    dept("4", "旧公司", "职能部门", "2022-01-01");
    dept("41", "旧部门");
    // 41 itself has not ended; it drops out because its parent did. It isn't lifted to a root, and
    // neither is 5 below.
    link("41", "4", "2020-01-01");
    dept("5", "孤儿部门");
    link("5", "99", "2020-01-01");
    // 6 and 7 name each other
    dept("6", "甲");
    dept("7", "乙");
    // Neither end of the loop can be reached from a root, so both stay out, and loading must still
    // come to an end.
    link("6", "7", "2020-01-01");
    link("7", "6", "2020-01-01");

    QTreeWidget tree;
    // Loading has to empty the tree first, or "stale" would show up in the dump.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
    QVERIFY(部门树加载(&tree, DeptTreeOrder::ByCode));
    QCOMPARE(dump(tree), QString("1[11[111],12,13],2,3"));
    const QTreeWidgetItem* n = findDeptNode(&tree, "$111");
    QVERIFY(n);
    QCOMPARE(n->text(0), QString("111 一部项目"));
    QCOMPARE(n->data(0, kDeptImageRole).toInt(), 1);
    QVERIFY(!n->icon(0).isNull());
  }

  void treeOrder_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("expected");
    // Codes compare as text: "10" comes before "9", and "102" before "11". By length, the shorter
    // code comes first and text order decides among equals, so 11 and 9A precede 102.
    QTest::newRow("by code") << int(DeptTreeOrder::ByCode) << "10[102,11,9A],9";
    QTest::newRow("by code length") << int(DeptTreeOrder::ByCodeLength) << "9,10[11,9A,102]";
  }
  void treeOrder() {
    QFETCH(int, order);
    QFETCH(QString, expected);
    for (const char* code : {"9", "10", "11", "102", "9A"}) dept(code, "部门");
    // The children are entered in an order that matches neither expected result, so entry order
    // can't pass for sorting.
    for (const char* code : {"11", "102", "9A"}) link(code, "10", "2020-01-01");
    QTreeWidget tree;
    QVERIFY(部门树加载(&tree, DeptTreeOrder(order)));
    QCOMPARE(dump(tree), expected);
  }

  void tiesAndDuplicates() {
    dept("1", "甲公司");
    dept("2", "乙公司");
    // two links from the same day: the current one wins over the ended one
    dept("30", "三十");
    // The ended link is entered first and names the smaller parent. Only a rule that looks at the
    // end date before the parent code puts 30 under 2.
    link("30", "1", "2021-01-01", "2021-12-31");
    link("30", "2", "2021-01-01");
    // both current: the smaller parent code wins, whatever order they were entered in
    dept("31", "三十一");
    link("31", "2", "2021-01-01");
    link("31", "1", "2021-01-01");
    // a code entered twice appears once, with the smaller name (by code point), and its children once
    dept("40", "乙部");
    dept("40", "甲部");
    link("40", "2", "2020-01-01");
    dept("41", "四十一");
    link("41", "40", "2020-01-01");

    QTreeWidget tree;
    QVERIFY(部门树加载(&tree));
    QCOMPARE(dump(tree), QString("1[31],2[30,40[41]]"));
    QCOMPARE(findDeptNode(&tree, "$40")->text(0), QString("40 乙部"));  // 乙 (U+4E59) before 甲 (U+7532)

    // the working list holds each department once
    const auto work = 部门工作表(DeptTreeOrder::ByCode);
    QVERIFY(work);
    // Seven rows were entered, but 40 counts once: 1, 2, 30, 31, 40 and 41.
    QCOMPARE(work->size(), 6);
  }

  void noActiveDepartment() {
    dept("1", "旧", "职能部门", "2020-01-01");
    QTreeWidget tree;
    // An empty result is still a success; a false return is kept for failure.
    QVERIFY(部门树加载(&tree));
    QCOMPARE(tree.topLevelItemCount(), 0);
  }

  void addChildrenBelowOneNode() {
    QTreeWidget tree;
    addDeptNode(&tree, nullptr, "$1", "1 甲");
    // Entries are code, name and parent code. 2 has no link to 1 and must not be added, while 111
    // must be reached through 11.
    const QList<DeptEntry> work = {{"1", "甲", ""}, {"11", "乙", "1"}, {"111", "丙", "11"}, {"2", "丁", ""}};
    添加下级部门(&tree, work, "1");
    QCOMPARE(dump(tree), QString("1[11[111]]"));
    添加下级部门(&tree, work, "1");  // nothing twice
    QCOMPARE(dump(tree), QString("1[11[111]]"));
  }

  // Scope of a post: the list form and the tree form side by side.
  void scope_data() {
    QTest::addColumn<QString>("deptCode");
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("codes");  // "*" = no restriction
    QTest::addColumn<QString>("tree");   // "*" = the full tree
    QTest::newRow("functional department") << "F"
                                           << "P"
                                           << "*"
                                           << "*";
    // Same department as "other category" below, but another post: the grant alone lifts the
    // restriction.
    QTest::newRow("granted post") << "O"
                                  << "BOSS"
                                  << "*"
                                  << "*";
    QTest::newRow("region") << "R"
                            << "P"
                            << "P1,P2,R"
                            << "R[P1,P2]";
    QTest::newRow("padded region") << "R3"
                                   << "P"
                                   << "P2,R3"
                                   << "R3[P2]";
    QTest::newRow("managed project") << "P1"
                                     << "P"
                                     << "P1"
                                     << "P1";
    QTest::newRow("other category") << "O"
                                    << "P"
                                    << "O"
                                    << "O";
    // A code without a department row falls back to itself alone, rather than to nothing or to
    // everything.
    QTest::newRow("not in the table") << "X"
                                      << "P"
                                      << "X"
                                      << "X";
  }
  void scope() {
    QFETCH(QString, deptCode);
    QFETCH(QString, post);
    QFETCH(QString, codes);
    QFETCH(QString, tree);
    dept("F", "职能", "职能部门");
    dept("R", "华东区域", "分公司区域");
    dept("R3", "华南区域", "  分公司区域 ");
    dept("O", "其他", "其他");
    dept("P1", "一号项目", "管理项目");
    dept("P2", "二号项目", " 管理项目");
    dept("P3", "三号项目", "管理项目");
    dept("P4", "四号项目", "管理项目");
    dept("P5", "五号项目", "管理项目");
    link("R", "F", "2020-01-01");
    link("R3", "F", "2020-01-01");
    link("O", "F", "2020-01-01");
    link("P1", "R", "2020-01-01");
    link("P2", "", "2020-01-01");                 // no parent: every region's
    link("P3", "R", "2020-01-01");                // no office row
    link("P4", "R", "2020-01-01");                // office without code
    link("P5", "R", "2019-01-01", "2020-01-01");  // link ended
    // The latest link has ended, so neither region gets P5 although it has an office code. The
    // full tree differs: there 12 keeps its place under an ended link.
    link("P5", "R3", "2020-01-01", "2020-06-30");
    office("P1", "G1");
    office("P2", "G2");
    office("P5", "G5");
    office("P4", QString());
    grant("Pactora", "O", "BOSS");

    const LoginContextT login = loginOf(deptCode, post, "本部门");
    const std::optional<DeptScope> s = 部门范围(login);
    QVERIFY(s);
    if (codes == "*") {
      QVERIFY(s->unrestricted);
    } else {
      QVERIFY(!s->unrestricted);
      // Sorted because the order of the codes is not part of what is checked.
      QStringList got = s->codes;
      got.sort();
      QCOMPARE(got.join(","), codes);
    }

    QTreeWidget t;
    ScriptedPrompt prompt;
    部门范围树加载(&t, login);
    VERIFY_PROMPTS(prompt);
    if (tree == "*") {
      QTreeWidget full;
      QVERIFY(部门树加载(&full));
      QCOMPARE(dump(t), dump(full));
      // Two empty trees would also compare equal, so the full tree must hold something.
      QVERIFY(t.topLevelItemCount() > 0);
    } else {
      QCOMPARE(dump(t), tree);
      // The root takes its name from the login: R shows "R 本部门" although the table calls it 华东区域.
      QCOMPARE(t.topLevelItem(0)->text(0), deptCode + " 本部门");
    }
  }

  void regionWithoutProjects() {
    dept("R", "华东区域", "分公司区域");
    dept("P3", "三号项目", "管理项目");
    dept("P6", "六号项目", "职能部门");
    link("P3", "R", "2020-01-01");  // no office row
    link("P6", "R", "2020-01-01");
    office("P6", "G6");  // an office, but not a managed project
    const std::optional<DeptScope> s = 部门范围(loginOf("R", "P"));
    QVERIFY(s && !s->unrestricted);
    QCOMPARE(s->codes, QStringList{"R"});
    QTreeWidget t;
    部门范围树加载(&t, loginOf("R", "P"));
    // The two forms differ here: the list keeps the region's own code, while the tree stays empty,
    // without even a node for R.
    QCOMPARE(t.topLevelItemCount(), 0);
  }

  void scopeTreeReportsFailure() {
    // With the table gone the rights query must fail, which has to be told apart from a post that
    // merely has no right.
    run("DROP TABLE 专项审核权限表");
    QTreeWidget t;
    ScriptedPrompt prompt;
    prompt.expectContaining("专项审核权限表");
    部门范围树加载(&t, loginOf("F", "P"));
    VERIFY_PROMPTS(prompt);
    // the program's name, not the file's (this one is the test binary's)
    QCOMPARE(prompt.boxes().front().title, Prompt::appTitle());
    QCOMPARE(prompt.boxes().front().icon, Prompt::Icon::Information);
    // The list form shows no text of its own here; it reports the failure as an empty optional.
    QVERIFY(!部门范围(loginOf("F", "P")));
  }

  void ownSubtree() {
    QTreeWidget tree;
    QTreeWidgetItem* root = addDeptNode(&tree, nullptr, "$1", "1 总");
    QTreeWidgetItem* own = addDeptNode(&tree, root, "$11", "11 本");
    QTreeWidgetItem* below = addDeptNode(&tree, own, "$111", "111 下");
    QTreeWidgetItem* deeper = addDeptNode(&tree, below, "$1111", "1111 更下");
    QTreeWidgetItem* sibling = addDeptNode(&tree, root, "$12", "12 邻");
    // The node itself counts as part of its subtree, at any depth below as well; the parent, a
    // sibling and a null node do not.
    QVERIFY(isInOwnSubtree(own, "11"));
    QVERIFY(isInOwnSubtree(below, "11"));
    QVERIFY(isInOwnSubtree(deeper, "11"));
    QVERIFY(!isInOwnSubtree(sibling, "11"));
    QVERIFY(!isInOwnSubtree(root, "11"));
    QVERIFY(!isInOwnSubtree(nullptr, "11"));

    // The copy must carry the keys along with the texts, since findDeptNode looks nodes up by "$"
    // and the code.
    QTreeWidget copy;
    copyDeptTree(&tree, &copy);
    QCOMPARE(dump(copy), dump(tree));
    QCOMPARE(findDeptNode(&copy, "$111")->text(0), QString("111 下"));
  }
};

PACTORA_TEST(DepartmentRulesTest)
#include "department_rules_test.moc"
