#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "common/flex_grid.h"
#include "common/twips.h"
#include "support/test_registry.h"

namespace {
// A grid whose column 1 holds `values` and column 2 the original position of each row.
void fill(FlexGrid& grid, const QStringList& values) {
  grid.setCols(3);
  grid.setTextMatrix(0, 1, QStringLiteral("值"));
  grid.setTextMatrix(0, 2, QStringLiteral("序"));
  std::vector<QStringList> rows;
  for (int i = 0; i < values.size(); ++i) rows.push_back({QString(), values[i], QString::number(i)});
  grid.setDataRows(std::move(rows));
}

// The room the view gives a cell's text: the column less the text margins and the grid line.
int textRoom(const FlexGrid& grid, int c) {
  const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
  return grid.columnWidth(c) - 2 * margin - 1;
}

int textPx(const FlexGrid& grid, const QString& text, bool bold = false) {
  QFont f = grid.font();
  f.setBold(bold);
  return QFontMetrics(f).horizontalAdvance(text);
}

// Every text of the grid, header row included, row by row.
QStringList allTexts(const FlexGrid& grid) {
  QStringList out;
  for (int r = 0; r < grid.Rows(); ++r) {
    QStringList row;
    for (int c = 0; c < grid.Cols(); ++c) row << grid.TextMatrix(r, c);
    out << row.join(u'|');
  }
  return out;
}

FlexGridRows bufferOf(const std::vector<QStringList>& rows, int cols) {
  FlexGridRows out(cols);
  for (const QStringList& row : rows) {
    out.addRow();
    for (const QString& text : row) out.add(text);
  }
  return out;
}

QString order(const FlexGrid& grid) {
  QStringList ids;
  for (int r = 1; r < grid.Rows(); ++r) ids << grid.TextMatrix(r, 2);
  return ids.join(u',');
}
// The pixels of the grid as painted that differ from the style's own cells under the view's own
// lines (all of them when the two differ in size); the grid paints itself again afterwards.
int pixelsUnlikeTheStyle(FlexGrid& grid) {
  const QImage ours = grid.grab().toImage();
  QAbstractItemDelegate* own = grid.itemDelegate();
  QStyledItemDelegate style(&grid);
  grid.setItemDelegate(&style);
  grid.setShowGrid(true);
  const QImage theirs = grid.grab().toImage();
  grid.setItemDelegate(own);
  grid.setShowGrid(false);
  if (ours.size() != theirs.size()) return std::max(ours.width() * ours.height(), 1);
  int differing = 0;
  for (int y = 0; y < ours.height(); ++y)
    for (int x = 0; x < ours.width(); ++x) differing += ours.pixel(x, y) != theirs.pixel(x, y);
  return differing;
}

}  // namespace

class TestFlexGrid : public QObject {
  Q_OBJECT

 private slots:
  void sortCodes_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    const QStringList mixed = {"10", "9", "-3", "abc", "Abc", "", "2.50", "2.5", "1e3", "b", "003"};
    // numbers by value before texts; equal numbers (2.50, 2.5) keep their order both ways
    QTest::newRow("generic ascending") << mixed << 1 << "2,6,7,10,1,0,5,8,4,3,9";
    QTest::newRow("generic descending") << mixed << 2 << "9,3,4,8,5,0,1,10,6,7,2";
    // every cell as text, by character code: case-sensitive
    QTest::newRow("text ascending") << mixed << 7 << "5,2,10,0,8,7,6,1,4,3,9";
    QTest::newRow("text descending") << mixed << 8 << "9,3,4,1,6,7,8,0,10,2,5";
    QTest::newRow("no sort") << mixed << 0 << "0,1,2,3,4,5,6,7,8,9,10";
    QTest::newRow("unknown code leaves the rows") << mixed << 5 << "0,1,2,3,4,5,6,7,8,9,10";
    const QStringList numbers = {"0.1", "-0", "12345678901234567891", "12345678901234567890", " 5 ", "+4", "-0.5",
                                 ".5",  "0"};
    // exact beyond double precision; -0 equals 0; blanks around and a plus sign read as numbers
    QTest::newRow("numbers exactly") << numbers << 1 << "6,1,8,0,7,5,4,3,2";
    QTest::newRow("numbers past 128 bits") << QStringList{"1234567890123456789012345678901234567891", "x", "-5",
                                                          "1234567890123456789012345678901234567890.5", "7"}
                                           << 1 << "2,4,3,0,1";
    QTest::newRow("amounts") << QStringList{"1200.00", "99.50", "100.00", "-20.00", "1200"} << 1 << "3,1,2,0,4";
    QTest::newRow("dates sort as text") << QStringList{"2024/10/1", "2024/2/1", "2023/12/31"} << 1 << "2,0,1";
  }
  void sortCodes() {
    QFETCH(QStringList, values);
    QFETCH(int, code);
    QFETCH(QString, expected);
    FlexGrid grid;
    fill(grid, values);
    grid.setCol(1);
    grid.setSort(code);
    QCOMPARE(order(grid), expected);
    QCOMPARE(grid.TextMatrix(0, 1), QStringLiteral("值"));  // the header row stays
  }

  void sortMovesRowDataAndFormat() {
    FlexGrid grid;
    fill(grid, {"3", "1", "2"});
    for (int r = 1; r <= 3; ++r) grid.setRowData(r, 100 + r);
    grid.setCellBackColor(1, 1, Qt::yellow);
    grid.setCellFontBold(1, 2, true);
    grid.setRow(2);
    grid.setCol(1);
    grid.setSort(FlexSort::GenericAscending);
    QCOMPARE(order(grid), QStringLiteral("1,2,0"));
    QCOMPARE(grid.RowData(3).toInt(), 101);  // "3" was row 1
    QCOMPARE(grid.CellBackColor(3, 1), QColor(Qt::yellow));
    QVERIFY(grid.CellFontBold(3, 2));
    QVERIFY(!grid.CellBackColor(1, 1).isValid());
    QCOMPARE(grid.Row(), 2);  // the current row number stays
    QCOMPARE(grid.Col(), 1);
  }

  void sortLargeGridIsStable() {
    FlexGrid grid;
    QStringList values;
    for (int i = 0; i < 100000; ++i) values << QString::number((i * 7919) % 1000) + QStringLiteral(".00");
    fill(grid, values);
    grid.setCol(1);
    grid.setSort(FlexSort::GenericDescending);
    for (int r = 2; r < grid.Rows(); ++r) {
      const double a = grid.TextMatrix(r - 1, 1).toDouble(), b = grid.TextMatrix(r, 1).toDouble();
      QVERIFY(a >= b);
      if (a == b) QVERIFY(grid.TextMatrix(r - 1, 2).toInt() < grid.TextMatrix(r, 2).toInt());
    }
  }

  void rowsAndCols() {
    FlexGrid grid;
    QCOMPARE(grid.Rows(), 2);
    QCOMPARE(grid.Cols(), 2);
    grid.setCols(4);
    grid.setTextMatrix(0, 3, QStringLiteral("合同金额"));
    grid.setRows(5);
    grid.setTextMatrix(4, 3, QStringLiteral("12.00"));
    QCOMPARE(grid.model()->rowCount(), 4);  // the view shows the rows below the header
    QCOMPARE(grid.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("合同金额"));
    QCOMPARE(grid.TextMatrix(4, 3), QStringLiteral("12.00"));
    QCOMPARE(grid.TextMatrix(9, 9), QString());
    grid.setTextMatrix(9, 9, QStringLiteral("nowhere"));  // outside: ignored
    QCOMPARE(grid.Rows(), 5);

    grid.setRows(1);  // down to the header row
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.TextMatrix(0, 3), QStringLiteral("合同金额"));
    grid.setRows(0);  // never below the fixed rows
    QCOMPARE(grid.Rows(), 1);
    grid.setRows(3);
    QCOMPARE(grid.TextMatrix(2, 3), QString());  // grown rows are empty

    grid.AddItem(QStringLiteral("1\tHT-001\t\t99.50"));
    grid.AddItem(QStringLiteral("0\tHT-000"), 1);
    QCOMPARE(grid.Rows(), 5);
    QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("HT-000"));
    QCOMPARE(grid.TextMatrix(4, 3), QStringLiteral("99.50"));
    grid.RemoveItem(1);
    QCOMPARE(grid.TextMatrix(3, 1), QStringLiteral("HT-001"));

    grid.setCols(2);
    QCOMPARE(grid.TextMatrix(3, 3), QString());
    grid.setCols(4);
    QCOMPARE(grid.TextMatrix(3, 3), QString());  // cut columns do not come back

    grid.setRowData(3, 42);
    grid.Clear();  // texts, headers too, and row data; the counts stay
    QCOMPARE(grid.Rows(), 4);
    QCOMPARE(grid.TextMatrix(3, 1), QString());
    QCOMPARE(grid.TextMatrix(0, 3), QString());
    QVERIFY(!grid.RowData(3).isValid());
  }

  void widthsAlignmentAndRedraw() {
    FlexGrid grid;
    grid.setCols(3);
    grid.setColWidth(1, 1500);
    QCOMPARE(grid.ColWidth(1), 1500);
    QCOMPARE(grid.columnWidth(1), 100);
    grid.setColWidth(2, 0);
    QVERIFY(grid.isColumnHidden(2));
    // widths survive a fill, which resets the view's model
    grid.setDataRows({{"1", "a", "b"}});
    QCOMPARE(grid.columnWidth(1), 100);
    QVERIFY(grid.isColumnHidden(2));
    grid.setColWidth(2, 300);
    QVERIFY(!grid.isColumnHidden(2));

    grid.setTextMatrix(1, 1, QStringLiteral("-12.5"));
    grid.setTextMatrix(1, 2, QStringLiteral("12.5元"));
    auto align = [&](int c) {
      return grid.model()->data(grid.model()->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    // general alignment: numbers right, text left
    QVERIFY(align(1) & Qt::AlignRight);
    QVERIFY(align(2) & Qt::AlignLeft);
    grid.setColAlignment(2, FlexAlign::RightCenter);
    QCOMPARE(align(2), Qt::AlignRight | Qt::AlignVCenter);
    grid.setFixedAlignment(0, FlexAlign::CenterCenter);  // column 0 is fixed: all its cells
    QCOMPARE(align(0), Qt::AlignHCenter | Qt::AlignVCenter);

    // batch changes without notices; shown at once when Redraw comes back
    QSignalSpy changes(grid.model(), &QAbstractItemModel::dataChanged);
    grid.setRedraw(false);
    grid.setRows(1001);
    for (int r = 1; r < 1001; ++r) grid.setTextMatrix(r, 1, QString::number(r));
    QCOMPARE(changes.count(), 0);
    grid.setRedraw(true);
    QCOMPARE(grid.model()->rowCount(), 1000);
    QCOMPARE(grid.model()->index(999, 1).data().toString(), QStringLiteral("1000"));
    QCOMPARE(grid.columnWidth(1), 100);
  }

  // Every way of filling a grid: a number wider than its column's set width widens the column
  // to show it whole; texts and hidden columns keep their widths.
  void numbersNeverCut_data() {
    QTest::addColumn<QString>("how");
    for (const char* how :
         {"whole", "buffer", "measured", "measured again", "append", "cells", "cells unseen", "items"})
      QTest::newRow(how) << how;
  }
  void numbersNeverCut() {
    QFETCH(QString, how);
    FlexGrid grid;
    grid.setFixedCols(0);
    grid.setHeader({{QStringLiteral("序"), 300},
                    {QStringLiteral("单价"), 600},
                    {QStringLiteral("税额"), 450},
                    {QStringLiteral("摘要"), 300},
                    {QStringLiteral("ID"), 0}});
    const std::vector<QStringList> rows = {
        {"1", "56603.773585", "2830.19", QStringLiteral("一段比列宽得多的摘要文字"), "123456789012"},
        {"2", "-1234567.5", "-830.19", QStringLiteral("乙"), "7"}};
    if (how == "whole") {
      grid.setDataRows(std::vector<QStringList>(rows));
    } else if (how == "buffer") {
      grid.setDataRows(bufferOf(rows, 5));
    } else if (how.startsWith("measured")) {
      // row by row as a fill is read; "again": the rows of a first reading dropped, their wide
      // numbers with them
      FlexGrid::NumberMeter meter = grid.numberMeter();
      FlexGridRows fill(5);
      const auto read = [&](const std::vector<QStringList>& texts) {
        fill.clear(5);
        for (const QStringList& row : texts) {
          fill.addRow();
          for (const QString& t : row) fill.add(t);
          meter.row(fill, fill.rows() - 1);
        }
      };
      if (how == "measured again") read({{"123456789012345", "1", "1", "x", "1"}, {"2", "1", "1", "y", "2"}});
      read(rows);
      grid.setDataRows(std::move(fill), meter);
    } else if (how == "append") {
      grid.appendDataRows({rows[0]});
      grid.appendDataRows({rows[1]});
    } else if (how == "items") {
      for (const QStringList& row : rows) grid.AddItem(row.join(u'\t'));
    } else {
      grid.setRedraw(how != "cells unseen");
      grid.setRows(3);
      for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 5; ++c) grid.setTextMatrix(r, c, rows[size_t(r - 1)][c]);
      grid.setRedraw(true);
    }
    for (int c : {1, 2}) {
      for (const QStringList& row : rows) QVERIFY2(textPx(grid, row[c]) <= textRoom(grid, c), qPrintable(row[c]));
      QCOMPARE(grid.ColWidth(c), twips::fromPx(grid.columnWidth(c)));
    }
    QCOMPARE(grid.ColWidth(0), 300);  // a number that fits leaves the header's width
    QCOMPARE(grid.ColWidth(3), 300);  // text is cut at its right end, as the width says
    QCOMPARE(grid.columnWidth(3), 20);
    QVERIFY(grid.isColumnHidden(4));
    QCOMPARE(grid.ColWidth(4), 0);

    // a bold figure needs more room than the plain one
    grid.setTextMatrix(1, 2, QStringLiteral("99999999.99"));
    grid.setCellFontBold(1, 2, true);
    QVERIFY(textPx(grid, QStringLiteral("99999999.99"), true) <= textRoom(grid, 2));

    // the next fill starts again from the header's width
    grid.setDataRows({{"1", "5.5", "", "x", ""}});
    QCOMPARE(grid.ColWidth(1), 600);
    QCOMPARE(grid.columnWidth(1), 40);
    QCOMPARE(grid.ColWidth(2), 450);
    grid.setRows(1);
    grid.setRows(2);
    grid.setTextMatrix(1, 1, QStringLiteral("123456789.123456"));
    QVERIFY(grid.ColWidth(1) > 600);
    grid.setRows(1);  // emptied
    QCOMPARE(grid.ColWidth(1), 600);
  }

  // A meter reads only the columns shown when its fill began; a column shown before the fill is
  // set still gets the room its numbers need.
  void meteredFillWithAColumnShownLater() {
    FlexGrid grid;
    grid.setFixedCols(0);
    grid.setHeader({{QStringLiteral("序"), 300}, {QStringLiteral("ID"), 0}});
    const QString id = QStringLiteral("123456789012345");
    FlexGrid::NumberMeter meter = grid.numberMeter();
    FlexGridRows fill(2);
    fill.addRow();
    fill.add(QStringLiteral("1"));
    fill.add(id);
    meter.row(fill, 0);
    grid.setColWidth(1, 300);
    grid.setDataRows(std::move(fill), meter);
    QVERIFY(textPx(grid, id) <= textRoom(grid, 1));
  }

  // A figure shared down a fill is measured once, but again where a row shows it in bold.
  void sharedFigureInBold() {
    FlexGrid grid;
    grid.setFixedCols(0);
    grid.setHeader({{QStringLiteral("金额"), 300}});
    const QString figure = QStringLiteral("99999999.99");
    FlexGridRows rows(1);
    rows.addRow();
    const FlexGridRows::Span shared = rows.add(figure);
    for (int i = 0; i < 99; ++i) {  // enough rows for the grid to look at a shared text once
      rows.addRow();
      rows.add(shared);
    }
    grid.setDataRows(std::move(rows));
    QVERIFY(textPx(grid, figure) <= textRoom(grid, 0));
    grid.setCellFontBold(3, 0, true);
    QFont larger = grid.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    grid.setFont(larger);  // every number measured again, in the new font
    QVERIFY(textPx(grid, figure, true) <= textRoom(grid, 0));
  }

  // A fill from one text buffer reads, sorts and changes as the same rows handed over as lists.
  void bufferFillActsAsLists_data() {
    QTest::addColumn<QString>("step");
    for (const char* step : {"filled", "generic ascending", "text descending", "cell set", "columns cut", "items",
                             "header row dropped", "cleared"})
      QTest::newRow(step) << step;
  }
  void bufferFillActsAsLists() {
    QFETCH(QString, step);
    // more cells than columns in one row, fewer in another; repeats, numbers, blanks, CJK
    const std::vector<QStringList> rows = {{"1", "10", "甲公司", "x", "dropped"},
                                           {"2", "9", "", "  padded  "},
                                           {"3", "-3.5", "甲公司"},
                                           {"4", "abc", "乙", "y"},
                                           {"5", "9", "丙"}};
    FlexGrid lists, buffer;
    for (FlexGrid* g : {&lists, &buffer}) {
      g->setCols(4);
      g->setTextMatrix(0, 1, QStringLiteral("值"));
    }
    lists.setDataRows(std::vector<QStringList>(rows));
    buffer.setDataRows(bufferOf(rows, 5));
    for (FlexGrid* g : {&lists, &buffer}) {
      g->setCol(1);
      if (step == "generic ascending") g->setSort(FlexSort::GenericAscending);
      if (step == "text descending") g->setSort(FlexSort::StringDescending);
      if (step == "cell set") {
        g->setTextMatrix(2, 3, QStringLiteral("新"));
        g->setTextMatrix(3, 0, QString());
      }
      if (step == "columns cut") {
        g->setCols(2);
        g->setCols(4);  // the cut cells stay gone
      }
      if (step == "items") {
        g->AddItem(QStringLiteral("9\t8\t7"), 2);
        g->RemoveItem(1);
      }
      if (step == "header row dropped") g->setFixedRows(0);
      if (step == "cleared") g->Clear();
    }
    QCOMPARE(allTexts(buffer), allTexts(lists));
    QCOMPARE(buffer.Rows(), lists.Rows());
    for (int r = 0; r < buffer.Rows(); ++r)
      for (int c = 0; c < buffer.Cols(); ++c) QCOMPARE(buffer.cellView(r, c), lists.cellText(r, c));
    if (step == "filled") {
      QCOMPARE(buffer.TextMatrix(2, 3), QStringLiteral("  padded  "));
      QCOMPARE(buffer.TextMatrix(1, 4), QString());  // past Cols
      QCOMPARE(buffer.model()->index(0, 2).data().toString(), QStringLiteral("甲公司"));
    }
  }

  // The buffer's texts are what QString makes of the same bytes.
  void bufferTexts_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("ascii") << QByteArray("HT2024-001");
    QTest::newRow("chinese") << QByteArray("物业服务合同");
    QTest::newRow("mixed") << QByteArray("第12号 contract");
    // ASCII is read eight bytes at a time: runs of it around other text, and a fault after one
    QTest::newRow("long ascii") << QByteArray("62220123456789012345\x7f!");
    QTest::newRow("ascii runs around chinese") << QByteArray("HT2024-0001号甲ABCDEFGHIJ乙");
    QTest::newRow("invalid after ascii run") << QByteArray("abcdefghij\xC0\xAFxyz");
    // the last few ASCII bytes read as the last eight, over those before them when all are ASCII
    QTest::newRow("ascii tail after chinese") << QByteArray("甲ABCDEFGHIJK");
    QTest::newRow("short ascii tail after chinese") << QByteArray("甲乙ABC");
    QTest::newRow("chinese in the last eight") << QByteArray("12345678甲1234567");
    QTest::newRow("invalid in the last eight") << QByteArray("abcdefghijk\x80lmn");
    QTest::newRow("byte order mark") << QByteArray(
        "\xEF\xBB\xBF"
        "abc");
    QTest::newRow("cut sequence") << QByteArray("ab\xE4\xB8");
    QTest::newRow("invalid bytes") << QByteArray("\xC0\xAF\x80x");
    QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x98\x80z");
    QTest::newRow("two-byte sequences") << QByteArray("caf\xC3\xA9 \xC2\xA5");
    QTest::newRow("cut two-byte sequence") << QByteArray("\xE7\x94\xB2\xC3");
    QTest::newRow("overlong three bytes") << QByteArray("\xE7\x94\xB2\xE0\x80\xAF");
    QTest::newRow("encoded surrogate") << QByteArray("\xE7\x94\xB2\xED\xA0\x80");
    QTest::newRow("noncharacter") << QByteArray("\xE7\x94\xB2\xEF\xBF\xBE");
    QTest::newRow("byte order mark inside") << QByteArray("\xE7\x94\xB2\xEF\xBB\xBF\xE4\xB9\x99");
    QTest::newRow("blanks around") << QByteArray(" \t 甲 乙\r\n");
    QTest::newRow("ideographic space") << QByteArray("\xE3\x80\x80甲\xE3\x80\x80");
    // Chinese ends are told from spaces by their bytes
    QTest::newRow("chinese ends") << QByteArray("甲第12号");
    QTest::newRow("ideographic space at the end") << QByteArray("甲乙\xE3\x80\x80");
    QTest::newRow("blank after chinese") << QByteArray("甲乙 ");
    QTest::newRow("cut sequence at the end") << QByteArray("甲乙\xE4\xB8");
    QTest::newRow("one chinese character") << QByteArray("甲");
    QTest::newRow("blanks only") << QByteArray("   ");
    QTest::newRow("empty") << QByteArray();
  }
  void bufferTexts() {
    QFETCH(QByteArray, utf8);
    FlexGridRows rows(3);
    rows.addRow();
    const FlexGridRows::Span kept = rows.addUtf8(utf8);
    rows.addUtf8Trimmed(utf8);
    rows.add(kept);  // the same text again, not stored twice
    rows.addUtf8("past the columns");
    rows.addRow();  // a row with no cells
    const QString text = QString::fromUtf8(utf8);
    QCOMPARE(rows.at(0, 0).toString(), text);
    QCOMPARE(rows.at(0, 1).toString(), text.trimmed());
    QCOMPARE(rows.at(0, 2).toString(), text);
    QCOMPARE(rows.rowTexts(0), QStringList({text, text.trimmed(), text}));
    QVERIFY(rows.at(1, 0).isEmpty());
    QVERIFY(rows.at(0, 3).isNull());
    QVERIFY(rows.at(2, 0).isNull());
    QCOMPARE(rows.rows(), 2);
  }

  // Texts shared down a column are found again by their bytes: texts of every short length that
  // differ in one byte each keep their own text, and each repeat shows its own.
  void sharedTexts() {
    QList<QByteArray> texts;
    for (int n = 1; n <= 20; ++n) {
      const QByteArray base(n, 'a');
      texts << base;
      for (int k = 0; k < n; ++k) texts << QByteArray(base).replace(k, 1, "b");
    }
    FlexGridRows rows(1);
    SharedSpans column;
    for (int round = 0; round < 2; ++round)
      for (const QByteArray& t : texts) {
        rows.addRow();
        column.addUtf8(rows, t);
      }
    QCOMPARE(rows.rows(), 2 * int(texts.size()));
    for (int r = 0; r < rows.rows(); ++r)
      QCOMPARE(rows.at(r, 0).toString(), QString::fromLatin1(texts[r % texts.size()]));
    // the second round wrote no text of its own
    QCOMPARE(rows.firstCharOf(rows.rows() - 1), rows.firstCharOf(int(texts.size())));
  }

  // Numbers in decimal, counted up one by one (row numbers) or not, across every carry.
  void numbers() {
    QList<qint64> values;
    for (qint64 n = 0; n <= 10001; ++n) values << n;
    const qint64 max = std::numeric_limits<qint64>::max();
    values << 5 << 6 << -1 << 0 << 1 << 999999999999 << 1000000000000 << -9 << -8 << max - 1 << max
           << std::numeric_limits<qint64>::min() << 9 << 10 << 7 << 8;
    FlexGridRows rows(1);
    for (const qint64 n : values) {
      rows.addRow();
      rows.addNumber(n);
    }
    for (int r = 0; r < rows.rows(); ++r) QCOMPARE(rows.at(r, 0), QString::number(values[r]));
  }

  // A column of row numbers measured once, by its widest, is as wide as measured row by row.
  void rowNumbersMeasuredOnce() {
    for (const int n : {0, 9, 1234}) {
      int widths[2] = {};
      for (const bool once : {false, true}) {
        FlexGrid grid;
        grid.setCols(2);
        grid.setColWidth(0, 15);  // narrower than any number
        FlexGrid::NumberMeter meter = grid.numberMeter();
        if (once) meter.rowNumbersIn(0);
        FlexGridRows rows(2);
        for (int r = 0; r < n; ++r) {
          rows.addRow();
          rows.addNumber(r + 1);
          rows.add(u"x");
          meter.row(rows, r);
        }
        grid.setDataRows(std::move(rows), meter);
        widths[once] = grid.columnWidth(0);
        if (n > 0) QVERIFY(textPx(grid, QString::number(n)) <= textRoom(grid, 0));
      }
      QCOMPARE(widths[1], widths[0]);
    }
  }

  // Late cells are written when first read, a block of rows at a time, each in its own row and
  // column, trimmed and shared as a fill writes them; a cell the fill wrote is passed over, and
  // no text read before moves.
  void lateCells() {
    constexpr int kRows = 3000;
    FlexGridRows rows(5);
    for (int r = 0; r < kRows; ++r) {
      rows.addRow();
      rows.addNumber(r + 1);
      rows.addUtf8(QStringLiteral("合同%1").arg(r).toUtf8());
      rows.add(r % 7 ? QStringView() : QStringView(u"先"));  // column 2 written now in every seventh row
    }
    const auto state = [](int r) { return r % 7 ? r % 2 ? QStringLiteral("履行中") : QStringLiteral("终止") : "先"; };
    std::vector<std::pair<int, int>> writes;
    rows.setLateCells(0b11100, 0, [&writes](FlexGridRows& out, int first, int end) {
      writes.emplace_back(first, end);
      SharedSpans states;
      for (int r = first; r < end; ++r) {
        if (out.lateCell(r, 2)) states.addUtf8(out, r % 2 ? QByteArrayView("履行中") : QByteArrayView("终止"));
        if (out.lateCell(r, 3)) {
          out.addUtf8Trimmed(QStringLiteral("  ID%1 ").arg(r).toUtf8());
          out.addNumber(r);
        }
      }
    });
    const QStringView early = rows.at(kRows - 1, 1);
    const char16_t* earlyAt = early.utf16();
    QVERIFY(rows.late(2) && rows.late(3) && rows.late(4) && !rows.late(1) && !rows.late(5));
    QVERIFY(rows.numbersLate(2) && !rows.numbersLate(1));
    QCOMPARE(rows.rowSpans(1)[2].size, 0u);  // not written by a pass over the spans
    QVERIFY(writes.empty());

    // the last block, then the first
    const QStringView last = rows.at(kRows - 1, 3);
    QCOMPARE(last, QStringLiteral("ID%1").arg(kRows - 1));
    QCOMPARE(writes.size(), size_t(1));
    QVERIFY(writes[0].first <= kRows - 1 && writes[0].second == kRows && writes[0].first > 0);
    QVERIFY(rows.late(2));
    QCOMPARE(rows.at(0, 2), QStringLiteral("先"));
    QCOMPARE(rows.at(1, 4), QStringLiteral("1"));
    QCOMPARE(writes.size(), size_t(2));
    QCOMPARE(writes[1].first, 0);
    QCOMPARE(rows.at(0, 4), QStringLiteral("0"));  // written with its row, though the fill wrote column 2
    QCOMPARE(writes.size(), size_t(2));
    const char16_t* lastAt = last.utf16();

    // the rest at once, in the runs of blocks left
    rows.writeLate();
    QVERIFY(!rows.late(2) && !rows.numbersLate(2));
    QCOMPARE(writes.size(), size_t(3));
    QCOMPARE(writes[2], std::make_pair(writes[1].second, writes[0].first));
    QCOMPARE(early.utf16(), earlyAt);
    QCOMPARE(early, QStringLiteral("合同%1").arg(kRows - 1));
    QCOMPARE(rows.at(kRows - 1, 3).utf16(), lastAt);
    for (int r = 0; r < kRows; ++r)
      QCOMPARE(rows.rowTexts(r), (QStringList{QString::number(r + 1), QStringLiteral("合同%1").arg(r), state(r),
                                              QStringLiteral("ID%1").arg(r), QString::number(r)}));
    QCOMPARE(writes.size(), size_t(3));
    QCOMPARE(rows.rowSpans(1)[2].start, rows.rowSpans(writes[1].second - 1)[2].start);  // shared in a block

    // moved with the rows, dropped by a clear
    int more = 0;
    rows.clear(4);
    rows.addRow();
    rows.setLateCells(0b10, 0, [&more](FlexGridRows&, int, int) { ++more; });
    FlexGridRows moved(std::move(rows));
    QCOMPARE(moved.at(0, 1), QStringView());
    QCOMPARE(more, 1);
    moved.setLateCells(0b10, 0, [&more](FlexGridRows&, int, int) { ++more; });
    moved.clear(4);
    moved.addRow();
    QCOMPARE(moved.at(0, 1), QStringView());
    QCOMPARE(more, 1);
  }

  // A grid shows a fill's late cells as any other: shown, sorted by, searched. A column whose
  // late cells may hold numbers is written when the grid takes the fill; one whose numbers the
  // fill wrote is measured by them and left.
  void lateCellsInTheGrid() {
    FlexGrid grid;
    grid.setCols(4);
    grid.setColWidth(2, 0);
    grid.setColWidth(3, 100);
    FlexGridRows rows(4);
    FlexGrid::NumberMeter numbers = grid.numberMeter();
    const QList<int> values{30, 1000, 200};
    for (int r = 0; r < values.size(); ++r) {
      rows.addRow();
      rows.addNumber(r + 1);
      rows.add(u"甲");
      rows.add(QStringView());
      rows.add(r == 1 ? QStringView(u"123456789012") : QStringView());  // the number, written now
      numbers.row(rows, r);
    }
    int writes = 0;
    rows.setLateCells(0b1100, 0b1000, [&values, &writes](FlexGridRows& out, int first, int end) {
      ++writes;
      for (int r = first; r < end; ++r) {
        if (out.lateCell(r, 2)) out.addNumber(values[r]);
        if (out.lateCell(r, 3)) out.add(u"乙");
      }
    });
    grid.setDataRows(std::move(rows), numbers);
    QCOMPARE(writes, 0);
    QVERIFY(textPx(grid, QStringLiteral("123456789012")) <= textRoom(grid, 3));
    QCOMPARE(grid.TextMatrix(3, 3), QStringLiteral("乙"));
    QCOMPARE(writes, 1);
    QStringList texts;
    grid.forEachText(2, [&texts](int r, QStringView t) {
      if (r > 0) texts << t.toString();
    });
    QCOMPARE(texts, (QStringList{"30", "1000", "200"}));
    grid.setColWidth(2, 1200);
    grid.setCol(2);
    grid.setSort(FlexSort::GenericAscending);
    QCOMPARE((QStringList{grid.TextMatrix(1, 2), grid.TextMatrix(2, 2), grid.TextMatrix(3, 2)}),
             (QStringList{"30", "200", "1000"}));
    QCOMPARE(grid.TextMatrix(3, 0), QStringLiteral("2"));
    QCOMPARE(grid.TextMatrix(3, 3), QStringLiteral("123456789012"));

    // shown later, a column whose late cells may be numbers is written to be measured
    FlexGridRows again(2);
    FlexGrid::NumberMeter meter = grid.numberMeter();
    grid.setCols(2);
    grid.setColWidth(1, 100);
    for (int r = 0; r < 2; ++r) {
      again.addRow();
      again.addNumber(r + 1);
      meter.row(again, r);
    }
    again.setLateCells(0b10, 0, [](FlexGridRows& out, int first, int end) {
      for (int r = first; r < end; ++r)
        if (out.lateCell(r, 1)) out.add(u"98765432109876");
    });
    grid.setDataRows(std::move(again), meter);
    QVERIFY(textPx(grid, QStringLiteral("98765432109876")) <= textRoom(grid, 1));
  }

  // A text's first byte tells every text that may start like a number in a grid (its first
  // character up to '9', or a blank up to U+3000); Chinese and Latin letters are told apart.
  void mayReadAsNumber() {
    for (char32_t cp = 1; cp < 0x30000; ++cp) {
      if (cp >= 0xd800 && cp < 0xe000) continue;
      const QString text = QString::fromUcs4(&cp, 1) + u'1';
      const bool starts = cp <= u'9' || (cp <= 0x3000 && QChar::isSpace(cp));
      if (starts && !FlexGridRows::mayReadAsNumber(text.toUtf8()))
        QFAIL(qPrintable(QStringLiteral("U+%1 starts like a number").arg(quint32(cp), 4, 16, QChar(u'0'))));
    }
    QVERIFY(!FlexGridRows::mayReadAsNumber(QByteArrayView()));
    for (const char* text : {"中国银行", "履行中", "A-1", "z9", "～1"})
      QVERIFY2(!FlexGridRows::mayReadAsNumber(text), text);
    for (const char* text : {"1", "-2", ".5", " 3",
                             "\xe3\x80\x80"
                             "4",
                             "\xc2\xa0"
                             "5"})
      QVERIFY2(FlexGridRows::mayReadAsNumber(text), text);
  }

  // A refill in the last fill's buffers shows only its own texts, and a grid still showing a
  // fill lends nothing.
  void recycledRows() {
    FlexGrid grid;
    grid.setCols(2);
    std::vector<QStringList> first;
    for (int i = 0; i < 2000; ++i) first.push_back({QString::number(i), QStringLiteral("第一次%1").arg(i)});
    grid.setDataRows(bufferOf(first, 2));
    FlexGridRows busy = grid.recycledRows(2);
    busy.addRow();
    busy.add(u"overwritten?");
    QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("第一次0"));  // the shown fill kept its buffers
    QCOMPARE(grid.TextMatrix(2000, 1), QStringLiteral("第一次1999"));

    grid.setRows(1);
    FlexGridRows again = grid.recycledRows(2);
    QCOMPARE(again.rows(), 0);
    QCOMPARE(again.cols(), 2);
    again.addRow();
    again.add(u"1");
    again.addUtf8("第二次");
    grid.setDataRows(std::move(again));
    QCOMPARE(allTexts(grid), QStringList({"|", "1|第二次"}));
  }

  // The grid's own cell drawing lays a text out once; what it paints is what the style paints.
  void paintsAsTheStyle() {
    FlexGrid grid;
    grid.setHeader({{QStringLiteral("序"), 400},
                    {QStringLiteral("合同编号"), 1500},
                    {QStringLiteral("合同名称"), 1400},
                    {QStringLiteral("合同金额"), 1200},
                    {QStringLiteral("备注"), 1000}});
    std::vector<QStringList> rows;
    for (int i = 0; i < 12; ++i)
      rows.push_back({QString::number(i + 1), QStringLiteral("HT2024-%1").arg(i),
                      QStringLiteral("物业服务合同第%1号，比列宽得多").arg(i), QString::number(i * 1234.5, 'f', 2),
                      i == 3 ? QStringLiteral("两行\n文字") : QStringLiteral("备")});
    grid.setDataRows(std::move(rows));
    grid.setColAlignment(3, FlexAlign::RightCenter);
    grid.setColAlignment(4, FlexAlign::CenterBottom);
    grid.setCellBackColor(3, 2, Qt::yellow);
    grid.setCellForeColor(4, 2, Qt::red);
    grid.setCellFontBold(5, 2, true);
    grid.setCellFontItalic(6, 1, true);
    grid.setRowSelection(true);
    grid.setRow(2);
    grid.resize(420, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    QCOMPARE(pixelsUnlikeTheStyle(grid), 0);
  }

  // The texts laid out in one paint are kept for the next: the same text in another alignment,
  // width or font, or after those change, is painted as the style paints it.
  void keptTextsFollowTheirCells() {
    FlexGrid grid;
    grid.setHeader({{QStringLiteral("左"), 1200}, {QStringLiteral("右"), 1200}, {QStringLiteral("中"), 1200}});
    std::vector<QStringList> rows;
    for (int i = 0; i < 8; ++i)
      rows.push_back({QStringLiteral("物业%1").arg(i % 2), QStringLiteral("物业%1").arg(i % 2),
                      QStringLiteral("物业%1").arg(i % 2)});
    grid.setDataRows(std::move(rows));
    grid.setColAlignment(1, FlexAlign::RightCenter);
    grid.setColAlignment(2, FlexAlign::CenterCenter);
    grid.setCellFontBold(2, 0, true);
    grid.resize(300, 220);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(pixelsUnlikeTheStyle(grid), 0);
    grid.setColAlignment(0, FlexAlign::RightCenter);  // the same texts, laid out before at the left
    QCOMPARE(pixelsUnlikeTheStyle(grid), 0);
    grid.setColWidth(1, 1700);
    QCOMPARE(pixelsUnlikeTheStyle(grid), 0);
    grid.setCellFontBold(3, 1, true);
    grid.setCellFontItalic(4, 1, true);
    QCOMPARE(pixelsUnlikeTheStyle(grid), 0);
  }

  // A refill with Redraw off, its columns widened meanwhile, paints the grid once when Redraw
  // comes back: a second paint of every cell would double what a press costs.
  void refillPaintsOnce() {
    struct Paints : QObject {
      int n = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        n += e->type() == QEvent::Paint;
        return false;
      }
    } paints;
    // what is pending, and what that posts in turn: a paint still to come comes now
    const auto deliverPending = [] {
      for (int pass = 0; pass < 10; ++pass) QCoreApplication::processEvents();
    };
    FlexGrid grid;
    grid.setCols(3);
    grid.setDataRows({{"1", "a", "b"}});
    grid.resize(400, 300);
    grid.viewport()->installEventFilter(&paints);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTRY_VERIFY(paints.n > 0);
    deliverPending();
    paints.n = 0;
    grid.setRedraw(false);
    grid.setRows(1);
    std::vector<QStringList> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({QString::number(i), QStringLiteral("合同%1").arg(i), "x"});
    grid.setDataRows(std::move(rows));
    grid.setColWidth(1, 2400);
    grid.setRedraw(true);
    QTRY_VERIFY(paints.n > 0);
    deliverPending();
    QCOMPARE(paints.n, 1);
    QCOMPARE(grid.columnWidth(1), twips::toPx(2400));
  }

  void draggedWidthHoldsUntilTheNextNumber() {
    FlexGrid grid;
    grid.setCols(2);
    grid.setColWidth(1, 450);
    grid.setDataRows({{"", "56603.77"}});
    const int widened = grid.columnWidth(1);
    QVERIFY(widened > 30);
    grid.horizontalHeader()->resizeSection(1, 25);  // as a user's drag does
    QCOMPARE(grid.ColWidth(1), twips::fromPx(25));
    QCOMPARE(grid.columnWidth(1), 25);
    grid.setTextMatrix(1, 1, QStringLiteral("56603.78"));
    QCOMPARE(grid.columnWidth(1), widened);
  }

  void mouseOnHeaderAndCells() {
    FlexGrid grid;
    grid.setCols(4);
    grid.setRows(5);
    for (int c = 0; c < 4; ++c) grid.setColWidth(c, 1500);  // 100 px each
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy downs(&grid, &FlexGrid::mouseDown);
    QSignalSpy doubles(&grid, &FlexGrid::gridDoubleClicked);

    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(250, 5));
    QCOMPARE(grid.Col(), 2);  // a header press makes its column current
    QCOMPARE(grid.MouseRow(), 0);
    QCOMPARE(grid.MouseCol(), 2);
    QCOMPARE(downs.count(), 1);
    QCOMPARE(downs.at(0).at(2).toDouble(), 250.0 * twips::kPerPixel);
    QVERIFY(downs.at(0).at(3).toDouble() <= grid.RowHeight(0));
    QTest::mouseDClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(250, 5));
    QCOMPARE(doubles.count(), 1);

    const QRect cell = grid.visualRect(grid.model()->index(2, 3));  // grid row 3
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(grid.Col(), 3);
    QCOMPARE(grid.MouseRow(), 3);
    QVERIFY(downs.last().at(3).toDouble() > grid.RowHeight(0));  // below the header row
  }

  // Merging down the rows: column c merges only where c - 1 merges too (when c - 1 merges at
  // all); empty cells never merge; runs follow the texts as they change.
  void mergedRuns_data() {
    QTest::addColumn<QStringList>("rows");   // cells of columns 1..3, joined by "|"
    QTest::addColumn<QString>("mergeCols");  // merging columns
    QTest::addColumn<QString>("expected");   // per column: first-last of each row's run
    QTest::newRow("equal texts merge") << QStringList{"a|x|1", "a|x|2", "a|y|3"} << "1,2"
                                       << "1:1-3,1-3,1-3 2:1-2,1-2,3-3";
    QTest::newRow("a column merges only where the one before does") << QStringList{"a|x", "b|x", "b|x"} << "1,2"
                                                                    << "1:1-1,2-3,2-3 2:1-1,2-3,2-3";
    QTest::newRow("empty cells never merge") << QStringList{"|x", "|x", "a|"} << "1"
                                             << "1:1-1,2-2,3-3 2:1-1,2-2,3-3";
    QTest::newRow("nor does a column beside empty cells") << QStringList{"|x", "|x", "a|"} << "1,2"
                                                          << "1:1-1,2-2,3-3 2:1-1,2-2,3-3";
    QTest::newRow("without the column before, a column merges freely") << QStringList{"a|x", "b|x", "c|x"} << "2"
                                                                       << "1:1-1,2-2,3-3 2:1-3,1-3,1-3";
    QTest::newRow("runs one after another, the last to the end")
        << QStringList{"a|x", "b|x", "b|x", "c|y", "c|y", "c|y"} << "1"
        << "1:1-1,2-3,2-3,4-6,4-6,4-6 2:1-1,2-2,3-3,4-4,5-5,6-6";
    QTest::newRow("a column that does not merge") << QStringList{"a|x", "a|x"} << ""
                                                  << "1:1-1,2-2 2:1-1,2-2";
  }
  void mergedRuns() {
    QFETCH(QStringList, rows);
    QFETCH(QString, mergeCols);
    QFETCH(QString, expected);
    FlexGrid grid;
    grid.setCols(4);
    std::vector<QStringList> data;
    for (const QString& r : rows) data.push_back(QStringList{QString()} + r.split(u'|'));
    grid.setDataRows(std::move(data));
    for (const QString& c : mergeCols.split(u',', Qt::SkipEmptyParts)) grid.setMergeCol(c.toInt(), true);
    QStringList got;
    for (int c = 1; c <= 2; ++c) {
      QStringList runs;
      for (int r = 1; r < grid.Rows(); ++r) {
        const auto [first, last] = grid.MergedRange(r, c);
        runs << QStringLiteral("%1-%2").arg(first).arg(last);
      }
      got << QStringLiteral("%1:").arg(c) + runs.join(u',');
    }
    QCOMPARE(got.join(u' '), expected);
  }

  void mergedRunsFollowChanges() {
    FlexGrid grid;
    grid.setCols(3);
    grid.setMergeCol(1, true);
    grid.setDataRows({{"", "a"}, {"", "a"}, {"", "a"}});
    QCOMPARE(grid.MergedRange(2, 1), std::make_pair(1, 3));
    grid.setTextMatrix(2, 1, QStringLiteral("b"));
    QCOMPARE(grid.MergedRange(1, 1), std::make_pair(1, 1));
    QCOMPARE(grid.MergedRange(3, 1), std::make_pair(3, 3));
    grid.setRows(2);
    grid.AddItem(QStringLiteral("\ta"));
    QCOMPARE(grid.MergedRange(2, 1), std::make_pair(1, 2));
    QCOMPARE(grid.MergedRange(0, 1), std::make_pair(0, 0));  // the header row never merges
    // the delegate draws the lines, and the grid paints
    QVERIFY(!grid.showGrid());
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage shot = grid.grab().toImage();
    QVERIFY(!shot.isNull());
    grid.setMergeCol(1, false);
    QVERIFY(!grid.showGrid());
  }
};

PACTORA_TEST(TestFlexGrid)
#include "flex_grid_test.moc"
