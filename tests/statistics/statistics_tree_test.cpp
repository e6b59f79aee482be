#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>

#include "shell/login_context.h"
#include "statistics/plan_statistics_window.h"
#include "statistics/statistics_tree.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "fixture.h"

namespace {

// An organisation with every case of the trees: roots by missing or Null links, latest links,
// an ended link and an ended department, two links of one day, regions with projects (one
// padded, one without an office, one linked to no parent), a functional and another category.
void organisation() {
  using namespace fx;
  dept("1", "总公司");
  dept("2", "二公司");
  parentLink("2", "");
  dept("10", "十公司");
  parentLink("10", "1", "2019-01-01", "2020-12-31");
  parentLink("10", "", "2021-01-01");
  dept("0101", "名称甲");
  parentLink("0101", "1");
  dept("11", "十一部");
  parentLink("11", "2", "2019-01-01", "2020-12-31");
  parentLink("11", "1", "2021-01-01");
  dept("12", "十二部");
  parentLink("12", "1", "2021-01-01", "2022-06-30");
  dept("13", "十三部");
  parentLink("13", "2", "2021-01-01");
  parentLink("13", "1", "2021-01-01");
  dept("3", "旧公司", "职能部门", "2022-01-01");
  dept("31", "旧部门");
  parentLink("31", "3");
  dept("F", "职能部");
  parentLink("F", "1");
  dept("O", "其他部", "其他");
  parentLink("O", "1");
  dept("R", "华东区域", "分公司区域");
  parentLink("R", "1");
  dept("R2", "华南区域", " 分公司区域  ");
  parentLink("R2", "1");
  dept("P1 ", " 一号项目 ", "管理项目");
  parentLink("P1 ", "R");
  office("P1 ", "G1");
  dept("P2", "二号项目", "管理项目");
  parentLink("P2", "R");
  office("P2", "G2");
  dept("P0", "零号项目", "管理项目");
  parentLink("P0", "");
  office("P0", "G0");
  dept("P3", "三号项目", "管理项目");
  parentLink("P3", "R");
  grant("F", "BOSS");
}

const QString kFullByCode = QStringLiteral("1[0101,11,12,13,F,O,R[P1 ,P2,P3],R2],10,2,P0");
const QString kFullByLength = QStringLiteral("1[F,O,R[P2,P3,P1 ],11,12,13,R2,0101],2,10,P0");

}  // namespace

class StatisticsTreeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TestDb::fresh()); }

  // Which tree a post gets, in each window's order.
  void trees_data() {
    QTest::addColumn<QString>("deptCode");
    QTest::addColumn<QString>("post");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("right");
    const int byCode = int(DeptTreeOrder::ByCode), byLength = int(DeptTreeOrder::ByCodeLength);
    QTest::newRow("right, by code") << "F"
                                    << "BOSS" << byCode << kFullByCode << true;
    QTest::newRow("right, by length") << "F"
                                      << "BOSS" << byLength << kFullByLength << true;
    QTest::newRow("functional department, by code") << "F"
                                                    << "P" << byCode << kFullByCode << false;
    QTest::newRow("functional department, by length") << "F"
                                                      << "P" << byLength << kFullByLength << false;
    QTest::newRow("region: own node, projects trimmed, the unlinked one too")
        << "R"
        << "P" << byLength << "R[P0,P1,P2]" << false;
    QTest::newRow("padded region") << "R2"
                                   << "P" << byCode << "R2[P0]" << false;
    QTest::newRow("managed project") << "P2"
                                     << "P" << byCode << "P2" << false;
    QTest::newRow("other category") << "O"
                                    << "P" << byLength << "O" << false;
    QTest::newRow("not in the table") << "X"
                                      << "P" << byCode << "X" << false;
  }
  void trees() {
    QFETCH(QString, deptCode);
    QFETCH(QString, post);
    QFETCH(int, order);
    QFETCH(QString, expected);
    QFETCH(bool, right);
    organisation();
    LoginContextT login;
    login.DeptCode = deptCode;
    login.PostCode = post;
    login.DeptName = QStringLiteral("登录部门");
    QTreeWidget tree;
    ScriptedPrompt prompt;
    QCOMPARE(loadStatisticsTree(&tree, login, DeptTreeOrder(order)), right);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(fx::dump(&tree), expected);
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
      QVERIFY((*it)->flags() & Qt::ItemIsUserCheckable);
      QCOMPARE((*it)->checkState(0), Qt::Unchecked);
    }
    if (expected.contains(QStringLiteral("P1")) && !right && deptCode == QStringLiteral("R")) {
      QCOMPARE(fx::node(&tree, QStringLiteral("$P1"))->text(0), QStringLiteral("P1 一号项目"));
      QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("R 登录部门"));
    }
  }

  // The receipt and payment window: the tree at the first activation only, 全部, and the codes
  // a run takes from the ticks.
  void ticksInTheReceiptWindow() {
    organisation();
    TestLogin::as(QStringLiteral("E1"), QStringLiteral("F"), QStringLiteral("BOSS"), QStringLiteral("职能部"));
    FrmPlanStatistics w;
    w.show();
    QVERIFY(!w.treeBuilt());
    w.activated();
    QCOMPARE(fx::dump(w.TreeView1), kFullByCode);

    // a parent alone: its children stay as they are
    fx::tickNode(w.TreeView1, QStringLiteral("$1"));
    QCOMPARE(tickedCodes(w.TreeView1), QStringList{QStringLiteral("1")});
    fx::tickNode(w.TreeView1, QStringLiteral("$0101"));
    fx::tickNode(w.TreeView1, QStringLiteral("$P2"));
    QCOMPARE(tickedCodes(w.TreeView1), (QStringList{"1", "0101", "P2"}));

    // re-activation keeps the tree and the ticks, even when the departments change meanwhile
    fx::dept(QStringLiteral("9"), QStringLiteral("新部门"));
    w.activated();
    QCOMPARE(fx::dump(w.TreeView1), kFullByCode);
    QCOMPARE(tickedCodes(w.TreeView1), (QStringList{"1", "0101", "P2"}));

    // 全部 on ticks every node, off clears every node, hand ticks included
    fx::tick(w.Check1);
    QCOMPARE(tickedCodes(w.TreeView1).size(), 15);
    fx::tick(w.Check1);
    QCOMPARE(tickedCodes(w.TreeView1), QStringList());
  }
};

PACTORA_TEST(StatisticsTreeTest)
#include "statistics_tree_test.moc"
