#include <QTest>

#include "common/sort_columns.h"
#include "support/scripted.h"
#include "support/test_registry.h"

namespace {
// A grid of five columns: column 0 the running number, columns 1 to 3 text to sort, column 4
// a hidden key. Column 1 holds b, a, c; the rows' original order is in column 3.
void setUp(FlexGrid& grid) {
  grid.setCols(5);
  grid.setDataRows({{"1", "b", "x2", "0", "20"}, {"2", "a", "x1", "1", "10"}, {"3", "c", "x3", "2", "30"}});
  for (int c = 0; c < 5; ++c) grid.setColWidth(c, 900);
}

QString column(const FlexGrid& grid, int c) {
  QStringList t;
  for (int r = 1; r < grid.Rows(); ++r) t << grid.TextMatrix(r, c);
  return t.join(u',');
}

// A double-click on the header of column c as the window passes it on.
void headerClick(cColFlexGridSortColumn& set, FlexGrid& grid, int c) {
  grid.setCol(c);
  set.MouseDown(c * 900 + 100, 60);
  set.Sort();
}
}  // namespace

class TestSortColumns : public QObject {
  Q_OBJECT

 private slots:
  void alternatesPerColumn() {
    FlexGrid grid;
    setUp(grid);
    cColFlexGridSortColumn set;
    set.Clear();
    set.setGrid(&grid);
    for (int c = 1; c <= 3; ++c) QVERIFY(set.Add(c, true, FlexSort::StringAscending, FlexSort::StringDescending));
    QCOMPARE(set.Count(), 3);

    headerClick(set, grid, 1);
    QCOMPARE(column(grid, 1), QStringLiteral("a,b,c"));
    headerClick(set, grid, 1);
    QCOMPARE(column(grid, 1), QStringLiteral("c,b,a"));
    headerClick(set, grid, 1);
    QCOMPARE(column(grid, 1), QStringLiteral("a,b,c"));
    // column 2 starts with its own default order
    headerClick(set, grid, 2);
    QCOMPARE(column(grid, 2), QStringLiteral("x1,x2,x3"));
    headerClick(set, grid, 1);
    QCOMPARE(column(grid, 1), QStringLiteral("c,b,a"));
  }

  void entryIsFoundByItsColumn() {
    // columns added out of order: column 3's entry is the first one
    FlexGrid grid;
    setUp(grid);
    cColFlexGridSortColumn set;
    set.setGrid(&grid);
    QVERIFY(set.Add(3, true, FlexSort::StringDescending));
    QVERIFY(set.Add(1, false, FlexSort::StringAscending));
    ScriptedPrompt p;
    p.expect(QStringLiteral("Column is not sortable"));
    headerClick(set, grid, 1);  // not sortable: told, nothing sorted
    headerClick(set, grid, 2);  // no entry: nothing, no box
    VERIFY_PROMPTS(p);
    QCOMPARE(column(grid, 1), QStringLiteral("b,a,c"));
    QCOMPARE(p.boxes().at(0).icon, Prompt::Icon::Information);
    QCOMPARE(p.boxes().at(0).title, Prompt::appTitle());
    headerClick(set, grid, 3);
    QCOMPARE(column(grid, 3), QStringLiteral("2,1,0"));
  }

  void pressOutsideTheHeaderDoesNothing() {
    FlexGrid grid;
    setUp(grid);
    cColFlexGridSortColumn set;
    set.setGrid(&grid);
    set.Add(1, true, FlexSort::StringAscending, FlexSort::StringDescending);
    grid.setCol(1);
    set.Sort();              // no press yet
    set.MouseDown(100, 60);  // header of column 0
    set.Sort();
    set.MouseDown(1000, grid.RowHeight(0) + 30);  // below the header row
    set.Sort();
    QCOMPARE(column(grid, 1), QStringLiteral("b,a,c"));
    // the alternation did not advance: the first sort is still the default order
    headerClick(set, grid, 1);
    QCOMPARE(column(grid, 1), QStringLiteral("a,b,c"));
  }

  void hiddenSortColumn() {
    FlexGrid grid;
    setUp(grid);
    grid.setTextMatrix(1, 4, QStringLiteral("9"));  // keys 9, 10, 30 read as numbers
    cColFlexGridSortColumn set;
    set.setGrid(&grid);
    set.Add(2, true, FlexSort::GenericDescending, FlexSort::GenericAscending, 4);
    headerClick(set, grid, 2);
    QCOMPARE(column(grid, 4), QStringLiteral("30,10,9"));
    QCOMPARE(grid.Col(), 2);  // the clicked column is current again
  }

  void orderCodes() {
    cFlexGridSortColumn same;
    same.setIsSortable(true);
    same.setDefaultSortOrder(7);
    same.setAlternateSortOrder(7);
    QCOMPARE(same.SortOrder(), 7);
    QCOMPARE(same.SortOrder(), 7);
    cFlexGridSortColumn none;  // default 0: the alternation never starts
    none.setIsSortable(true);
    none.setAlternateSortOrder(8);
    QCOMPARE(none.SortOrder(), 0);
    QCOMPARE(none.SortOrder(), 0);
    cFlexGridSortColumn off;
    off.setDefaultSortOrder(7);
    QCOMPARE(off.SortOrder(), 0);
    cFlexGridSortColumn withHidden;
    withHidden.setSortColumn(3);
    QCOMPARE(withHidden.SortColumn(), 3);
    withHidden.setHiddenSortColumn(24);
    QCOMPARE(withHidden.SortColumn(), 24);
  }

  void collection() {
    FlexGrid grid;
    cColFlexGridSortColumn set;
    set.setGrid(&grid);
    QVERIFY(set.Add(1, true, 7));
    QVERIFY(set.Add(3, true, 7));
    QVERIFY(set.Add(2, true, 7, {}, {}, QStringLiteral("3")));  // before the entry keyed "3"
    QVERIFY(set.Add(5, true, 7, {}, {}, {}, 1));                // after the first entry
    QStringList keys;
    for (const auto& e : set.Items()) keys << e.key;
    QCOMPARE(keys.join(u','), QStringLiteral("1,5,2,3"));
    QVERIFY(set.HasItem(QStringLiteral("2")));
    QVERIFY(set.HasItem(4));  // a number is a position
    QVERIFY(!set.HasItem(QStringLiteral("9")));
    QVERIFY(!set.HasItem(9));
    QCOMPARE(set.Item(2)->SortColumn(), 5);

    SortColumnError error;
    QVERIFY(!set.Add(3, true, 7, {}, {}, {}, {}, &error));
    QCOMPARE(error.number, 457);
    QCOMPARE(error.source, Prompt::appTitle() + QStringLiteral(">cColFlexGridSortColumn::Add()"));
    QCOMPARE(error.description, QStringLiteral("This key is already associated with an element of this collection.  In "
                                               "cColFlexGridSortColumn::Add()"));
    QCOMPARE(set.Count(), 4);

    QVERIFY(!set.Item(QStringLiteral("9"), &error));
    QCOMPARE(error.number, 5);
    QCOMPARE(error.source, Prompt::appTitle() + QStringLiteral(">cColFlexGridSortColumn::Item()"));
    QCOMPARE(error.description,
             QStringLiteral("Invalid procedure call or argument.  In cColFlexGridSortColumn::Item()"));
    QVERIFY(!set.Item(7, &error));
    QCOMPARE(error.number, 9);

    set.Remove(QStringLiteral("9"));  // missing: ignored
    set.Remove(QStringLiteral("5"));
    set.Remove(1);
    QCOMPARE(set.Count(), 2);
    QVERIFY(set.Replace(4, QStringLiteral("2")));  // "2" read as true
    QVERIFY(set.Item(QStringLiteral("4"))->IsSortable());
    QCOMPARE(set.Item(QStringLiteral("4"))->SortOrder(), 0);

    set.Clear();
    QCOMPARE(set.Count(), 0);
    setUp(grid);
    headerClick(set, grid, 1);  // nothing to sort by until columns are added again
    QCOMPARE(column(grid, 1), QStringLiteral("b,a,c"));
    set.Add(1, true, 7);
    headerClick(set, grid, 1);
    QCOMPARE(column(grid, 1), QStringLiteral("a,b,c"));
  }
};

PACTORA_TEST(TestSortColumns)
#include "sort_columns_test.moc"
