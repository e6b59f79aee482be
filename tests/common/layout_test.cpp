/*
 * Checks column fitting and window centring against exact sizes and positions. The fitting tests
 * fill a FlexGrid, pass it to AutoFitColumns with the widget whose font is to be measured, and
 * compare ColWidth with a width worked out separately by fitted() or with a fixed number. The
 * centring test shows a main window with an MDI area, calls CenterInMdi and compares the resulting
 * positions. Each test builds its own widgets, so none depends on another having run.
 */
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QTest>

#include "common/flex_grid.h"
#include "common/layout.h"
#include "common/twips.h"
#include "support/test_registry.h"

namespace {
// Works out the expected width by brute force: it measures every text, keeps the largest pixel
// advance, converts it to twips and adds a margin of 120. Empty texts measure 0, so a column of
// them gives exactly 120.
int fitted(const QFont& font, const QStringList& texts) {
  QFontMetrics fm(font);
  int w = 0;
  for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
  return twips::fromPx(w) + 120;
}
}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the test
// of the same name.
class TestLayout : public QObject {
  Q_OBJECT

 private slots:
  // Gives the window a 24-point font while the parentless grid keeps its own, so the last check
  // fails if the grid's font is measured instead of the window's.
  void autoFitMeasuresWithTheWindowFont() {
    QWidget window;
    QFont big = window.font();
    big.setPointSize(24);
    window.setFont(big);
    FlexGrid grid;  // keeps its own, smaller font
    grid.setCols(4);
    grid.setRows(3);
    const QStringList col1 = {QStringLiteral("合同编号"), QStringLiteral("HT-2024-0001"), QStringLiteral("7")};
    const QStringList col2 = {QStringLiteral("合同名称"), QStringLiteral("保洁服务合同"), QString()};
    for (int r = 0; r < 3; ++r) {
      grid.setTextMatrix(r, 1, col1[r]);
      grid.setTextMatrix(r, 2, col2[r]);
    }
    grid.setFixedAlignment(2, FlexAlign::CenterCenter);
    grid.setColWidth(3, 0);  // hidden, all cells empty
    AutoFitColumns(&grid, &window);
    QCOMPARE(grid.ColWidth(1), fitted(big, col1));
    QCOMPARE(grid.ColWidth(2), fitted(big, col2));
    QCOMPARE(grid.ColWidth(0), 120);  // empty cells still get the margin
    QCOMPARE(grid.ColWidth(3), 120);  // and a hidden column shows again
    QVERIFY(!grid.isColumnHidden(3));
    QVERIFY(grid.ColWidth(1) > fitted(grid.font(), col1));
  }

  void autoFitSkipsGeneralHeaders() {
    FlexGrid grid;
    grid.setCols(3);
    grid.setTextMatrix(1, 1, QStringLiteral("a rather long text in the cell"));
    grid.setTextMatrix(1, 2, QStringLiteral("another rather long text"));
    grid.setColWidth(1, 300);
    // A fit never gives less than 120, so a width still at 0 shows that the column was left alone
    // and stays hidden.
    grid.setColWidth(2, 0);
    grid.setFixedAlignment(1, FlexAlign::General);
    grid.setFixedAlignment(2, FlexAlign::General);
    // Column 0 gets General for its cells but not for its header, and is still fitted to 120.
    grid.setColAlignment(0, FlexAlign::General);  // the cells' alignment does not count
    AutoFitColumns(&grid, &grid);
    QCOMPARE(grid.ColWidth(1), 300);
    QCOMPARE(grid.ColWidth(2), 0);
    QVERIFY(grid.isColumnHidden(2));
    QCOMPARE(grid.ColWidth(0), 120);
  }

  // With the fixed rows gone too there is no cell to measure, and the widths 0 and 555 must
  // survive. This differs from rows of empty cells, which shrink a column to the 120 margin.
  void autoFitWithoutRowsKeepsWidths() {
    FlexGrid grid;
    grid.setFixedRows(0);
    grid.setRows(0);
    grid.setColWidth(0, 0);
    grid.setColWidth(1, 555);
    AutoFitColumns(&grid, &grid);
    QCOMPARE(grid.ColWidth(0), 0);
    QCOMPARE(grid.ColWidth(1), 555);
  }

  // Only texts that can be the widest are shaped: the result must still be the widest of all.
  void autoFitFindsTheWidestAmongMany_data() {
    QTest::addColumn<QStringList>("texts");
    QStringList numbers;
    // The values run from 100000.00 to 134993.00, all nine characters long, so length alone cannot
    // pick the widest.
    for (int i = 0; i < 5000; ++i) numbers << QString::number(100000 + i * 7) + QStringLiteral(".00");
    numbers[1234] = QStringLiteral("1111111.11");  // narrow digits, one more of them
    QTest::newRow("same-length numbers") << numbers;
    QStringList mixed;
    // The fixed seed produces the same texts on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    const QString pool = QStringLiteral("iIl1.WMm@ 物业管理有限公司abcXYZfi-0");
    for (int i = 0; i < 3000; ++i) {
      QString t;
      for (int k = 0, n = 1 + int(rng.bounded(14)); k < n; ++k) t += pool[int(rng.bounded(pool.size()))];
      mixed << t;
    }
    // The run of i has more characters than any other text here but narrow ones, so the longest
    // text need not be the widest.
    mixed << QStringLiteral("WWWWWWWWWWWWWW") << QStringLiteral("iiiiiiiiiiiiiiiiiiii");
    QTest::newRow("mixed widths") << mixed;
    // Kerning and ligatures make a text's width differ from the sum of its single characters, so
    // adding up character widths is not exact.
    QTest::newRow("kerning pairs") << QStringList{QStringLiteral("AVAVAVAV"), QStringLiteral("AAAAVVVV"),
                                                  QStringLiteral("To To To"), QStringLiteral("office"),
                                                  QStringLiteral("ffiffiff")};
    QTest::newRow("combining and right-to-left")
        << QStringList{QStringLiteral("e\u0301e\u0301e\u0301"), QStringLiteral("مرحبا بالعالم"), QStringLiteral("abc")};
  }
  void autoFitFindsTheWidestAmongMany() {
    QFETCH(QStringList, texts);
    FlexGrid grid;
    grid.setCols(2);
    grid.setFixedAlignment(1, FlexAlign::LeftCenter);
    std::vector<QStringList> rows;
    // Column 0 stays empty and each text lands in column 1, the one that is checked.
    for (const QString& t : texts) rows.push_back({QString(), t});
    grid.setDataRows(std::move(rows));
    AutoFitColumns(&grid, &grid);
    QCOMPARE(grid.ColWidth(1), fitted(grid.font(), texts));
  }

  void centerInMdi() {
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 700);
    main.show();
    // The client size is read after the window is exposed, when the layout has given the viewport
    // its real size.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QSize client = area->viewport()->size();

    auto* child = new QWidget;
    QMdiSubWindow* sub = area->addSubWindow(child);
    sub->resize(300, 200);
    sub->show();
    CenterInMdi(child);
    QCOMPARE(sub->pos(), QPoint((client.width() - 300) / 2, (client.height() - 200) / 2));

    // larger than the client area: negative edges
    sub->resize(client.width() + 100, client.height() + 60);
    // The window exceeds the client area by 100 and 60, so centring gives -100 / 2 = -50 and -60 /
    // 2 = -30; the position is not clamped to 0.
    CenterInMdi(child);
    QCOMPARE(sub->pos(), QPoint(-50, -30));

    // a dialog is placed over the client area
    QDialog dialog;
    dialog.resize(200, 100);
    CenterInMdi(&dialog);
    // A dialog is a top-level window, so its frame, title bar included, is what gets centred, and
    // the expected corner is mapped from the viewport to screen coordinates.
    const QSize frame = dialog.frameGeometry().size();
    QCOMPARE(dialog.frameGeometry().topLeft(),
             area->viewport()->mapToGlobal(
                 QPoint((client.width() - frame.width()) / 2, (client.height() - frame.height()) / 2)));
  }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
PACTORA_TEST(TestLayout)
#include "layout_test.moc"
