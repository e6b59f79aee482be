/*
 * Checks how SubjectTree::build turns a flat list of rows, each naming its parent's code, into a
 * forest. Rows are written as "code:parent" and the result is flattened by shape into one string,
 * so that nesting and order are compared together.
 */
#include <QTest>

#include "common/subject_tree.h"
#include "support/test_registry.h"

using SubjectTree::Row;

namespace {
// "code(child,child)" per root, children nested, in order.
QString shape(const SubjectTree::Forest& f, const std::vector<int>& level) {
  QStringList parts;
  for (int i : level) {
    // Roots and children are indexes into `f.nodes`, not nodes themselves.
    const auto& n = f.nodes[i];
    parts << (n.children.empty() ? n.row.code : n.row.code + "(" + shape(f, n.children) + ")");
  }
  return parts.join(',');
}
}  // namespace

class TestSubjectTree : public QObject {
  Q_OBJECT

 private slots:
  void build_data() {
    QTest::addColumn<QStringList>("rows");  // "code:parent"
    QTest::addColumn<QString>("expected");
    QTest::newRow("two children") << QStringList{"10:", "101:10", "102:10"} << "10(101,102)";
    QTest::newRow("child listed before parent") << QStringList{"1001:100", "10:", "100:10"} << "10(100(1001))";
    QTest::newRow("missing parent stays at root") << QStringList{"10:", "205:20"} << "10,205";
    QTest::newRow("self parent stays at root") << QStringList{"7:7"} << "7";
    // 31, the first row of the loop, becomes a root; 33 names 31 and 32 names 33, so they hang
    // below it in that order.
    QTest::newRow("cycle broken at its first row") << QStringList{"10:", "31:32", "32:33", "33:31"} << "10,31(33(32))";
    QTest::newRow("cycle below a sound chain") << QStringList{"5:6", "6:5", "50:5"} << "5(6,50)";
    // Were the second 101 kept, it would show up as another root.
    QTest::newRow("duplicate code keeps first row") << QStringList{"10:", "101:10", "101:", "102:10"} << "10(101,102)";
    QTest::newRow("empty chart") << QStringList{} << "";
  }
  void build() {
    QFETCH(QStringList, rows);
    QFETCH(QString, expected);
    std::vector<Row> in;
    // "101:10" gives code 101 and parent 10; "10:" gives an empty parent.
    for (const QString& r : rows) in.push_back(Row{r.section(':', 0, 0), "n", r.section(':', 1)});
    const auto f = SubjectTree::build(in);
    QCOMPARE(shape(f, f.roots), expected);
    // Holds for every node only because each code occurs once in the result.
    for (int i = 0; i < int(f.nodes.size()); ++i) QCOMPARE(f.find(f.nodes[i].row.code), i);
    QCOMPARE(f.find("nope"), -1);
  }
};

PACTORA_TEST(TestSubjectTree)
#include "subject_tree_test.moc"
