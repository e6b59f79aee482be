#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/grid_export.h"
#include "common/openers.h"
#include "common/register.h"
#include "common/statistics_openers.h"
#include "common/workbook.h"
#include "sheet_readback.h"
#include "support/scripted.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// The contract grid in small: a running number, a code column that must stay text, an amount
// column, a hidden column and a key column without a header.
std::unique_ptr<FlexGrid> contractGrid(int dataRows) {
  // Row 0 is the header and data starts at row 1. Row 3, for example, becomes "3", "007-3",
  // "3000.50", "备注3", "key3", and later tests rely on these exact texts.
  auto g = std::make_unique<FlexGrid>();
  // The second value of each pair is the column width in twips. The 0 hides 备注 although it has a
  // header, while the last column is visible but has no header; the export treats these two cases
  // differently.
  g->setHeader({{QStringLiteral("序"), 500},
                {QStringLiteral("合同编号"), 1500},
                {QStringLiteral("合同金额"), 1200},
                {QStringLiteral("备注"), 0},
                {QString(), 800}});
  g->setColAlignment(1, FlexAlign::LeftCenter);
  g->setColAlignment(2, FlexAlign::RightCenter);
  g->setColAlignment(3, FlexAlign::LeftCenter);
  for (int r = 1; r <= dataRows; ++r)
    g->AddItem(QStringLiteral("%1\t007-%1\t%2\t备注%1\tkey%1").arg(r).arg(r * 1000 + 0.5, 0, 'f', 2));
  return g;
}

// Same pattern as the print date the export writes into A3, so the two can be compared as text.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")); }

// A click, or a double click, on the chooser's row of marks.
void clickCell(FlexGrid* g, int col, bool twice) { TestWindows::clickCell(g, 1, col, twice); }

}  // namespace

// Qt Test calls the private slots by name and feeds a slot from its _data twin, once per row.
// Files stay in dir_ until the object is destroyed, so a test that expects a file to be absent
// needs a name no other test writes.
class TestGridExport : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Builds a name inside the temporary folder without creating anything there.
  QString path(const QString& name) const { return dir_.filePath(name); }

  // The window as the contract list opens it, with a path typed.
  frmToExcel* openExport(FlexGrid* grid, const QString& file, const QString& sheet = QStringLiteral("合同列表")) {
    // The title is fixed here; a test that needs another title overwrites the box afterwards.
    Openers::GridExportOpen(grid, sheet, QStringLiteral("总部合同信息"));
    frmToExcel* w = Forms::find<frmToExcel>();
    // The window is looked up after opening because the opener does not hand it back. If none is
    // found the caller gets null and can fail with its own check.
    if (w) w->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->setText(file);
    return w;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    registerCommonWindows();
  }
  // Runs after each test and each data row. Several tests end with the window still open, and
  // without this the next Forms::find could pick up that old window with its old texts.
  void cleanup() { Forms::closeAll(); }

  // The full path through the window: the defaults it opens with, the export, the opening of the
  // result, then the sheet itself. With one header row, grid row r lands on sheet row r + 4, after
  // three heading lines and the header, so rows 1 to 3 are sheet rows 5 to 7.
  void exportWritesTitleBlockChosenColumnsFormatsAndWidths() {
    ScriptedPrompt prompt;
    RecordedShell shell;
    auto grid = contractGrid(3);
    const QString file = path(QStringLiteral("list.xlsx"));
    frmToExcel* w = openExport(grid.get(), file);
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Text1_1"))->text(), QStringLiteral("总部合同信息"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Text1_2"))->text(), QStringLiteral("合同列表"));
    // the key column has no header: neither shown nor marked
    QCOMPARE(w->Grid1->Cols(), 5);
    QCOMPARE(w->Grid1->ColWidth(4), 0);
    QCOMPARE(w->Grid1->TextMatrix(1, 4), QString());
    // A hidden column is still marked for export, since what counts is its header and not its
    // width.
    QCOMPARE(w->Grid1->TextMatrix(1, 3), QStringLiteral("√"));

    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    // Deferred deletions normally wait for the event loop, which this test never returns to.
    // Delivering them here lets a window closed through deleteLater really go before the search
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<frmToExcel>());  // closed after the export
    // Exactly one launch, because the box for opening the file afterwards is ticked by default.
    QCOMPARE(int(shell.calls().size()), 1);
    QCOMPARE(shell.calls()[0].kind, Shell::Kind::OpenFile);
    QCOMPARE(shell.calls()[0].target, file);

    const BookXml book = readBook(file);
    QVERIFY2(book.ok, qPrintable(book.problem));
    // The workbook keeps its default Sheet1 in front, and the export adds its own sheet behind it.
    QCOMPARE(book.sheetNames, QStringList({QStringLiteral("Sheet1"), QStringLiteral("合同列表")}));
    const SheetXml& s = *book.sheet(QStringLiteral("合同列表"));
    QCOMPARE(s.value.value("A1"), QStringLiteral("总部合同信息"));
    // No subtitle was given, so A2 has no value, yet the line is still merged and styled as the
    // checks below show.
    QVERIFY(!s.value.contains("A2"));
    QCOMPARE(s.value.value("A3"), QStringLiteral("打印日期：") + today());
    // Each heading line spans exactly the exported columns: four are marked, hence A to D.
    QCOMPARE(s.merges, QStringList({"A1:D1", "A2:D2", "A3:D3"}));
    QCOMPARE(book.styleOf(s, "A1").fontSize, 18.0);
    QCOMPARE(book.styleOf(s, "A1").hAlign, QStringLiteral("center"));
    QCOMPARE(book.styleOf(s, "A2").fontSize, 12.0);
    QCOMPARE(book.styleOf(s, "A3").fontSize, 10.0);
    QCOMPARE(book.styleOf(s, "A3").hAlign, QStringLiteral("right"));
    // the header row, then the rows; four marked columns, the key column left out
    QCOMPARE(s.value.value("B4"), QStringLiteral("合同编号"));
    QCOMPARE(book.styleOf(s, "B4").hAlign, QStringLiteral("center"));
    QCOMPARE(s.value.value("D4"), QStringLiteral("备注"));
    QVERIFY(!s.has("E4") && !s.has("E5"));
    // The code column must arrive as text with the text format "@", otherwise Excel could
    // reinterpret codes when they are edited. The amount column is written as a real number: row 3
    // gives 3 * 1000 + 0.5 = 3000.5 in C7.
    QCOMPARE(s.value.value("B5"), QStringLiteral("007-1"));
    QCOMPARE(s.type.value("B5"), QStringLiteral("inlineStr"));
    QCOMPARE(book.styleOf(s, "B5").numFmt, QStringLiteral("@"));
    QCOMPARE(s.type.value("C7"), QStringLiteral("n"));
    QCOMPARE(s.value.value("C7").toDouble(), 3000.5);
    QCOMPARE(book.styleOf(s, "C7").numFmt, QStringLiteral("0.00_ "));
    QCOMPARE(book.styleOf(s, "C7").fontSize, 10.5);
    QVERIFY(book.styleOf(s, "C7").allBorders);
    QVERIFY(book.styleOf(s, "D4").allBorders);
    QVERIFY(!book.styleOf(s, "A1").allBorders);
    QCOMPARE(s.value.value("D7"), QStringLiteral("备注3"));
    // Three data rows end at row 7, so row 8 must not exist at all.
    QVERIFY(!s.has("A8"));
    // widths: twips / 100 characters (the file adds the cell padding); width 0 hides
    QVERIFY(qAbs(s.colWidth.value(2) - 15.0) < 1);
    // Column numbers count from 1 here: 2 is B with 1500 twips, about 15 characters, and 3 is C
    // with 1200, about 12. The tolerance of 1 absorbs the padding.
    QVERIFY(qAbs(s.colWidth.value(3) - 12.0) < 1);
    // D is the zero-width 备注 column. It is written with its values but stays hidden.
    QVERIFY(s.hiddenCols.contains(4));
    QVERIFY(!s.hiddenCols.contains(2));
  }

  // Enter in any of the boxes exports; Enter on a focused button presses that one.
  void enterInABoxExports_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("path") << "Text1_0";
    QTest::newRow("title") << "Text1_1";
  }
  // No button is clicked here, so the file can only come from the Enter key.
  void enterInABoxExports() {
    QFETCH(QString, box);
    ScriptedPrompt prompt;
    RecordedShell shell;
    auto grid = contractGrid(2);
    // One file per box, so that a file left by the first row cannot make the second row pass.
    const QString file = path(QStringLiteral("enter-%1.xlsx").arg(box));
    frmToExcel* w = openExport(grid.get(), file);
    QVERIFY(w);
    // With the box cleared the export ends without asking the shell to open anything.
    w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(false);
    auto* edit = w->findChild<QLineEdit*>(box);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    VERIFY_PROMPTS(prompt);
    QVERIFY(QFileInfo::exists(file));
  }

  // The statistics road: shown modally with the subtitle as the second heading line.
  void subtitledExportWaitsAndWritesTheSecondLine() {
    ScriptedPrompt prompt;
    RecordedShell shell;
    auto grid = contractGrid(2);
    const QString file = path(QStringLiteral("stats.xlsx"));
    bool wasModal = false;
    // GridExportShow does not return until the modal window closes, so the clicks have to be
    // queued beforehand. The zero timer fires inside the window's own event loop, fills in the
    // path and exports, which lets the call below return.
    QTimer::singleShot(0, [&] {
      frmToExcel* w = Forms::find<frmToExcel>();
      // Leaving early keeps wasModal false, so a window that never appeared shows up as a failed
      // check later.
      if (!w) return;
      wasModal = w->isModal();
      w->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->setText(file);
      w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(false);
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    });
    // The opener is a replaceable callable; it is checked for being set because calling an empty
    // one would end the run instead of failing this test.
    QVERIFY(Openers::GridExportShow);
    Openers::GridExportShow(Openers::GridExportRequest{grid.get(), QStringLiteral("合同收付款统计"),
                                                       QStringLiteral("统计"),
                                                       QStringLiteral("2026-01-01 至 2026-06-30")});
    VERIFY_PROMPTS(prompt);
    QVERIFY(wasModal);
    // The file is complete once the call has returned, so it can be read without further waiting.
    QVERIFY(shell.calls().empty());
    const BookXml book = readBook(file);
    QVERIFY2(book.ok, qPrintable(book.problem));
    const SheetXml& s = *book.sheet(QStringLiteral("统计"));
    QCOMPARE(s.value.value("A1"), QStringLiteral("合同收付款统计"));
    QCOMPARE(s.value.value("A2"), QStringLiteral("2026-01-01 至 2026-06-30"));
  }

  // Row 0 of the chooser shows the headers and row 1 the marks. A double click clears a mark and a
  // single click sets it.
  void chooserMarksDecideTheColumns() {
    ScriptedPrompt prompt;
    RecordedShell shell;
    auto grid = contractGrid(2);
    const QString file = path(QStringLiteral("chosen.xlsx"));
    frmToExcel* w = openExport(grid.get(), file);
    w->Check1->setChecked(false);
    clickCell(w->Grid1, 1, true);  // double click: unmarked
    QCOMPARE(w->Grid1->TextMatrix(1, 1), QString());
    clickCell(w->Grid1, 3, true);
    QCOMPARE(w->Grid1->TextMatrix(1, 3), QString());
    clickCell(w->Grid1, 3, false);  // a click marks it again, its cells centred
    QCOMPARE(w->Grid1->TextMatrix(1, 3), QStringLiteral("√"));
    QCOMPARE(w->Grid1->ColAlignment(3), int(FlexAlign::CenterCenter));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QVERIFY(shell.calls().empty());  // the box was cleared: nothing opened
    const BookXml book = readBook(file);
    QVERIFY2(book.ok, qPrintable(book.problem));
    const SheetXml& s = *book.sheet(QStringLiteral("合同列表"));
    // Chosen columns close up without gaps: with column 1 unmarked, grid columns 0, 2 and 3 become
    // A, B and C. D stays empty and the heading merges shrink to three columns.
    QCOMPARE(s.value.value("A4"), QStringLiteral("序"));
    QCOMPARE(s.value.value("B4"), QStringLiteral("合同金额"));
    QCOMPARE(s.value.value("C5"), QStringLiteral("备注1"));
    QVERIFY(!s.has("D5"));
    QCOMPARE(s.merges.first(), QStringLiteral("A1:C1"));
  }

  // Opening after the export is ticked by default: a file no program opens is said, and kept.
  void openingFailureIsSaid() {
    ScriptedPrompt prompt;
    RecordedShell shell;
    // Makes the scripted shell report that the file could not be opened, while still recording the
    // attempt.
    shell.opens = false;
    auto grid = contractGrid(1);
    const QString file = path(QStringLiteral("unopened.xlsx"));
    frmToExcel* w = openExport(grid.get(), file);
    QVERIFY(w->Check1->isChecked());
    // The message names the file without its folder. The expectation has to be in place before the
    // click, since the box appears during it.
    prompt.expect(QStringLiteral("没有可以打开文件“unopened.xlsx”的程序，请安装能打开这类文件的程序。"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(int(shell.calls().size()), 1);
    // The failure concerns only the opening; the workbook was already written and must remain
    // readable.
    QVERIFY(readBook(file).ok);
  }

  // With two header rows, equal neighbours in the upper row form one group, and a column whose
  // upper and lower texts agree becomes a single cell two rows high.
  void twoHeaderRowsMergeGroupsAndEqualPairs() {
    ScriptedPrompt prompt;
    FlexGrid grid;
    grid.setHeader({{QStringLiteral("部门"), 1000},
                    {QStringLiteral("收款"), 900},
                    {QStringLiteral("收款"), 900},
                    {QStringLiteral("收款"), 900},
                    {QStringLiteral("备注"), 900}});
    // The second header row is an ordinary grid row; only this property tells the export to treat
    // it as header.
    grid.setProperty(kHeaderRowsProperty, 2);
    grid.AddItem(QStringLiteral("部门\t计划\t已收\t余额\t备注"));
    grid.AddItem(QStringLiteral("总部\t100\t60\t40\t无"));
    RecordedShell shell;
    Openers::GridExportOpen(&grid, QStringLiteral("统计"), QStringLiteral("合同收款情况统计"));
    frmToExcel* w = Forms::find<frmToExcel>();
    // The chooser has a single header row, so it joins the two levels: 收款 over 计划 reads 收款(计划),
    // while equal texts such as 部门 appear once.
    QCOMPARE(w->Grid1->TextMatrix(0, 0), QStringLiteral("部门"));
    QCOMPARE(w->Grid1->TextMatrix(0, 1), QStringLiteral("收款(计划)"));
    QCOMPARE(w->Grid1->TextMatrix(0, 3), QStringLiteral("收款(余额)"));
    const QString file = path(QStringLiteral("two.xlsx"));
    w->Text1[0]->setText(file);
    // The tag supplies the second heading line. It is set after opening and still reaches A2, so
    // it is read when the export runs.
    w->setTag(QStringLiteral("统计日期范围：2024-01-01至2024-12-31"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    const BookXml book = readBook(file);
    QVERIFY2(book.ok, qPrintable(book.problem));
    const SheetXml& s = *book.sheet(QStringLiteral("统计"));
    QCOMPARE(s.value.value("A2"), QStringLiteral("统计日期范围：2024-01-01至2024-12-31"));
    QStringList merges = s.merges;
    // The order of merges in the file does not matter, so both sides are compared sorted.
    merges.sort();
    // Three heading lines across A to E, then 部门 and 备注 merged downwards and 收款 merged across its
    // three columns.
    QCOMPARE(merges, QStringList({"A1:E1", "A2:E2", "A3:E3", "A4:A5", "B4:D4", "E4:E5"}));
    QCOMPARE(s.value.value("B4"), QStringLiteral("收款"));
    // Only the top left cell of a merge keeps its text; the covered cells are emptied.
    QVERIFY(!s.value.contains("C4") && !s.value.contains("A5"));
    QCOMPARE(s.value.value("B5"), QStringLiteral("计划"));
    QCOMPARE(s.value.value("D5"), QStringLiteral("余额"));
    // Two header rows take up sheet rows 4 and 5, so the data starts at row 6.
    QCOMPARE(s.value.value("A6"), QStringLiteral("总部"));
    QCOMPARE(s.value.value("D6"), QStringLiteral("40"));
  }

  // Each row gives both header rows before the call, the expected ranges, and both rows
  // afterwards. The function blanks covered texts in the lists it is given, so the lists are part
  // of the result.
  void headerMerges_data() {
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("bottom");
    QTest::addColumn<QStringList>("merges");  // "firstCol-lastCol/rows"
    QTest::addColumn<QStringList>("topAfter");
    QTest::addColumn<QStringList>("bottomAfter");
    // Columns 1 to 3 share "g" and form one range one row high, "1-3/1". The two repeats are
    // blanked and the lower row is untouched.
    QTest::newRow("group of three") << QStringList{"a", "g", "g", "g"} << QStringList{"x", "1", "2", "3"}
                                    << QStringList{"1-3/1"} << QStringList{"a", "g", "", ""}
                                    << QStringList{"x", "1", "2", "3"};
    // Column 0 has "a" in both rows, giving a range two rows high, "0-0/2", with the lower text
    // blanked.
    QTest::newRow("equal pair") << QStringList{"a", "b"} << QStringList{"a", "c"} << QStringList{"0-0/2"}
                                << QStringList{"a", "b"} << QStringList{"", "c"};
    // the run's last column has an empty sub-header: no vertical merge over the group's cell
    QTest::newRow("run never merges down") << QStringList{"g", "g"} << QStringList{"1", ""} << QStringList{"0-1/1"}
                                           << QStringList{"g", ""} << QStringList{"1", ""};
    QTest::newRow("nothing equal") << QStringList{"a", "b"} << QStringList{"c", "d"} << QStringList{}
                                   << QStringList{"a", "b"} << QStringList{"c", "d"};
  }
  void headerMerges() {
    QFETCH(QStringList, top);
    QFETCH(QStringList, bottom);
    QFETCH(QStringList, merges);
    QFETCH(QStringList, topAfter);
    QFETCH(QStringList, bottomAfter);
    QStringList got;
    // The leading :: is needed because this slot has the same name as the free function and would
    // hide it.
    for (const xlsx::Range& m : ::headerMerges(top, bottom))
      got << QStringLiteral("%1-%2/%3").arg(m.firstCol).arg(m.lastCol).arg(m.lastRow - m.firstRow + 1);
    QCOMPARE(got, merges);
    QCOMPARE(top, topAfter);
    QCOMPARE(bottom, bottomAfter);
  }

  // Writes two sheets into one file, then exports again to the first through the window. The first
  // must be replaced completely and the second must survive unchanged.
  void reusedSheetIsClearedAndOtherSheetsKept() {
    ScriptedPrompt prompt;
    RecordedShell shell;
    const QString file = path(QStringLiteral("reuse.xlsx"));
    // Ten rows and five columns reach down to row 14 and across to E. The later export of two rows
    // and four columns ends at D6, so anything left over would be visible.
    auto big = contractGrid(10);
    auto small = contractGrid(2);
    QString error;
    // In order: file, sheet name, title, subtitle, print date, grid, grid columns to write, number
    // of header rows. The fixed date differs from today's, so the check on 乙 can tell an untouched
    // sheet from a rewritten one.
    GridExportRequest q{
        file, QStringLiteral("甲"), QStringLiteral("第一次"), QString(), QDate(2024, 5, 6), big.get(), {0, 1, 2, 3, 4},
        1};
    QVERIFY2(writeGridExport(q, &error), qPrintable(error));
    // The same request with a new sheet name adds a second sheet to the existing file.
    q.sheetName = QStringLiteral("乙");
    q.title = QStringLiteral("另一张");
    QVERIFY2(writeGridExport(q, &error), qPrintable(error));
    // the same sheet again through the window, smaller and with fewer columns
    frmToExcel* w = openExport(small.get(), file, QStringLiteral("甲"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);

    const BookXml book = readBook(file);
    QVERIFY2(book.ok, qPrintable(book.problem));
    // The rewritten sheet keeps its place before 乙 and is not moved to the end.
    QCOMPARE(book.sheetNames, QStringList({"Sheet1", "甲", "乙"}));
    const SheetXml& a = *book.sheet(QStringLiteral("甲"));
    QCOMPARE(a.value.value("A1"), QStringLiteral("总部合同信息"));
    QCOMPARE(a.value.value("B6"), QStringLiteral("007-2"));
    QVERIFY(!a.has("A7") && !a.has("A14") && !a.has("E5"));  // the larger export left nothing
    QCOMPARE(a.merges, QStringList({"A1:D1", "A2:D2", "A3:D3"}));
    // the other sheet as it was written: values, merges, formats, widths
    const SheetXml& b = *book.sheet(QStringLiteral("乙"));
    QCOMPARE(b.value.value("A1"), QStringLiteral("另一张"));
    QCOMPARE(b.value.value("A3"), QStringLiteral("打印日期：2024年05月06日"));
    QCOMPARE(b.merges, QStringList({"A1:E1", "A2:E2", "A3:E3"}));
    // Row 10 of the large grid is sheet row 14, with the key column in E because this request
    // listed all five columns.
    QCOMPARE(b.value.value("E14"), QStringLiteral("key10"));
    QCOMPARE(b.value.value("C14").toDouble(), 10000.5);
    QCOMPARE(book.styleOf(b, "C14").numFmt, QStringLiteral("0.00_ "));
    QCOMPARE(book.styleOf(b, "B14").numFmt, QStringLiteral("@"));
    QCOMPARE(book.styleOf(b, "A1").fontSize, 18.0);
    QVERIFY(book.styleOf(b, "E14").allBorders);
    QVERIFY(qAbs(b.colWidth.value(2) - 15.0) < 1);
    QVERIFY(b.hiddenCols.contains(4));
  }

  // The first three rows fail on an empty input and the others fail while writing. In both cases
  // exactly one box is expected.
  void failuresShowOneBoxAndKeepTheWindow_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("box");
    QTest::newRow("no title") << "t.xlsx"
                              << "合同列表"
                              << ""
                              << "请输入标题内容";
    // A missing sheet name gives the same message as a missing title.
    QTest::newRow("no sheet name") << "t.xlsx"
                                   << ""
                                   << "标题"
                                   << "请输入标题内容";
    QTest::newRow("no path") << ""
                             << "合同列表"
                             << "标题"
                             << "请确定输出的文件名";
    QTest::newRow("not a workbook") << "notes.xlsx"
                                    << "合同列表"
                                    << "标题"
                                    << "输出到Execl失败: 不是可读的Excel工作簿(不是xlsx格式)";
    QTest::newRow("refused sheet name") << "t.xlsx"
                                        << "a/b"
                                        << "标题"
                                        << "输出到Execl失败: 工作表名称不能含有 [ ] : * ? / \\ 这些字符";
    // t.xlsx already holds Sheet1, and sheet names that differ only in case would clash in Excel,
    // so the export refuses instead of reusing or adding one.
    QTest::newRow("sheet name differing in case") << "t.xlsx"
                                                  << "sheet1"
                                                  << "标题"
                                                  << "输出到Execl失败: 工作簿中已有工作表“Sheet1”，名称只是大小写不同";
  }
  void failuresShowOneBoxAndKeepTheWindow() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, title);
    QFETCH(QString, box);
    const QString notes = path(QStringLiteral("notes.xlsx"));
    {
      // The inner block closes the file before the export tries to read it, so the text is flushed
      // to disk.
      QFile f(notes);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("meeting notes, not a workbook");
    }
    // a workbook with its default sheet, for the case test
    QString error;
    auto grid = contractGrid(1);
    QVERIFY(writeGridExport({path("t.xlsx"), "x", "x", {}, QDate::currentDate(), grid.get(), {0}, 1}, &error));
    ScriptedPrompt prompt;
    RecordedShell shell;
    prompt.expect(box);
    // An empty name has to stay empty; path() would turn it into the folder's own path and a
    // different failure would be tested.
    frmToExcel* w = openExport(grid.get(), file.isEmpty() ? QString() : path(file), sheet);
    w->Text1[1]->setText(title);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    // The window stays open after a failure so the input can be corrected.
    QVERIFY(Forms::find<frmToExcel>());
    QVERIFY(shell.calls().empty());
    QFile f(notes);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A file that is not a workbook must come through the refused export byte for byte.
    QCOMPARE(f.readAll(), QByteArray("meeting notes, not a workbook"));
    // no temporary file left beside the workbooks
    const QStringList left = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    // Names starting with a dot count as hidden on Unix, so the listing above has to ask for
    // hidden files or this loop would see none of them.
    for (const QString& name : left) QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
  }

  // The limit is 156 columns, A to EZ. One more is refused before a file is created, and exactly
  // 156 succeed.
  void columnLimit() {
    FlexGrid grid;
    grid.setCols(157);
    grid.setRows(2);
    std::vector<int> cols;
    for (int c = 0; c < 157; ++c) {
      grid.setTextMatrix(0, c, QStringLiteral("H%1").arg(c));
      cols.push_back(c);
    }
    QString error;
    const QString file = path(QStringLiteral("wide.xlsx"));
    GridExportRequest q{file, "wide", "t", {}, QDate::currentDate(), &grid, cols, 1};
    QVERIFY(!writeGridExport(q, &error));
    QCOMPARE(error, QStringLiteral("输出的列不能超过156列"));
    QVERIFY(!QFile::exists(file));
    // Only the column list gets shorter; the grid keeps its 157 columns, so the limit applies to
    // what is exported.
    q.columns.pop_back();
    QVERIFY2(writeGridExport(q, &error), qPrintable(error));
    const BookXml book = readBook(file);
    // Column 26 is the first with two letters, AA, and column 155 = 5 * 26 + 25 is EZ, the last
    // one allowed.
    QCOMPARE(book.sheet("wide")->value.value("AA4"), QStringLiteral("H26"));
    QCOMPARE(book.sheet("wide")->value.value("EZ4"), QStringLiteral("H155"));
  }

  // Columns count from 0 and rows from 1. The cases sit at the carries: 25 is Z, 26 is AA, 51 = 26
  // + 25 is AZ and 52 = 2 * 26 is BA.
  void rangeNom_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::newRow("A") << 0 << 1 << "A1";
    QTest::newRow("Z") << 25 << 4 << "Z4";
    QTest::newRow("AA") << 26 << 5 << "AA5";
    QTest::newRow("AZ") << 51 << 12 << "AZ12";
    QTest::newRow("BA") << 52 << 1 << "BA1";
    QTest::newRow("EZ") << 155 << 100000 << "EZ100000";
    // A column past EZ yields an empty address.
    QTest::newRow("past the last") << 156 << 1 << "";
  }
  void rangeNom() {
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, address);
    QCOMPARE(RangeNom(col, row), address);
  }

  // Decides which texts may become numbers in the sheet. Anything that would lose information or
  // is not plainly a decimal stays text: leading zeros, grouping, exponents, blanks around it.
  void plainNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("amount") << "1234.50" << true << 1234.5;
    QTest::newRow("negative") << "-12" << true << -12.0;
    QTest::newRow("zero point") << "0.05" << true << 0.05;
    QTest::newRow("no leading digit") << ".50" << true << 0.5;
    QTest::newRow("15 digits") << "123456789012.345" << true << 123456789012.345;
    // A double keeps any 15 significant decimal digits but not any 16, so a long number such as an
    // account code would come back changed.
    QTest::newRow("16 digits") << "1234567890123456" << false << 0.0;
    QTest::newRow("trailing zeros are not significant") << "1.1000000000000000" << true << 1.1;
    QTest::newRow("leading zero code") << "007" << false << 0.0;
    QTest::newRow("grouped") << "1,000" << false << 0.0;
    QTest::newRow("exponent") << "1e5" << false << 0.0;
    QTest::newRow("blank around") << " 12" << false << 0.0;
    QTest::newRow("date") << "2024/1/5" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
  }
  void plainNumber() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    const auto v = xlsx::plainNumber(text);
    QCOMPARE(v.has_value(), number);
    // QCOMPARE allows doubles a small relative difference, so this is only a rough check; the
    // exact one is the bitwise test that follows.
    if (number) QCOMPARE(*v, value);
  }

  // A number is the very double the text converts to, bit for bit, amounts of every scale and
  // sign included: the sheet's value must not differ in its last bit from what the text says.
  void plainNumberIsTheTextsOwnDouble() {
    QStringList texts{"0",
                      "-0",
                      "0.1",
                      "0.3",
                      "2.675",
                      "-1234567.89",
                      "999999999999999",
                      "0.000000000000001",
                      "123456789.012345",
                      "0.00000000000000000000000123",
                      "900719925474.099",
                      "1.10",
                      "100.000"};
    // Adds 20000 two-decimal amounts spread over the range below 1000003: i = 1 gives "7919.01"
    // and i = 200 gives "583797.00". The largest product, 19999 * 7919, still fits an int.
    for (int i = 0; i < 20000; ++i)
      texts << QStringLiteral("%1.%2").arg((i * 7919) % 1000003).arg(i % 100, 2, 10, QLatin1Char('0'));
    for (const QString& t : texts) {
      const auto v = xlsx::plainNumber(t);
      QVERIFY2(v, qPrintable(t));
      bool ok = false;
      const double want = t.toDouble(&ok);
      QVERIFY(ok);
      // Comparing bytes also tells "-0" from "0", which == would treat as equal.
      QVERIFY2(std::memcmp(&*v, &want, sizeof want) == 0, qPrintable(t));
    }
  }

  // The second window takes its grid through a member and its heading from the text boxes: path,
  // title, sheet name, second line. It has no print date line, so the header is on row 3 and grid
  // row r lands on sheet row r + 3.
  void secondWindowCarriesItalicsAndColours() {
    ScriptedPrompt prompt;
    RecordedShell shell;
    FlexGrid grid;
    grid.setHeader({{QStringLiteral("项目"), 900}, {QStringLiteral("名称"), 1500}});
    grid.AddItem(QStringLiteral("1\t保洁"));
    grid.AddItem(QStringLiteral("2\t绿化养护"));
    // Row 1, column 1 becomes B4, and the coloured row 2, column 0 becomes A5.
    grid.setCellFontItalic(1, 1, true);
    grid.setCellBackColor(2, 0, QColor(0xFF, 0xCC, 0x00));
    auto* w = Forms::get<frm输出到Excel文件>();
    w->Grid = &grid;
    const QString file = path(QStringLiteral("plain.xlsx"));
    w->Text1[0]->setText(file);
    w->Text1[1]->setText(QStringLiteral("养护项目"));
    w->Text1[2]->setText(QStringLiteral("项目"));
    w->Text1[3]->setText(QStringLiteral("二〇二四年"));
    // The tag differs from the text in the fourth box, and A2 below shows the box's text.
    w->setTag(QStringLiteral("维修养护项目设置"));
    QVERIFY(w->Check1->isChecked());
    clickCell(w->Grid1, 0, true);  // the chooser does not decide here
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Forms::find<frm输出到Excel文件>());
    QCOMPARE(int(shell.calls().size()), 1);
    const BookXml book = readBook(file);
    QVERIFY2(book.ok, qPrintable(book.problem));
    const SheetXml& s = *book.sheet(QStringLiteral("项目"));
    QCOMPARE(s.value.value("A1"), QStringLiteral("养护项目"));
    QCOMPARE(s.value.value("A2"), QStringLiteral("二〇二四年"));
    QCOMPARE(s.merges, QStringList({"A1:B1", "A2:B2"}));
    QCOMPARE(book.styleOf(s, "A2").fontSize, 12.0);
    QCOMPARE(s.value.value("A3"), QStringLiteral("项目"));
    // Texts in column B end with kCode255, header included, while those in column A are written
    // without it.
    QCOMPARE(s.value.value("B3"), QStringLiteral("名称") + kCode255);
    QCOMPARE(s.value.value("B5"), QStringLiteral("绿化养护") + kCode255);
    QCOMPARE(s.value.value("A4"), QStringLiteral("1"));  // no number formats: texts stay texts
    QVERIFY(book.styleOf(s, "B4").italic);
    QVERIFY(!book.styleOf(s, "B5").italic);
    // The fill is stored with an opaque alpha in front: FF followed by FFCC00.
    QCOMPARE(book.styleOf(s, "A5").fill, QStringLiteral("FFFFCC00"));
    QVERIFY(book.styleOf(s, "A4").fill.isEmpty());
    QCOMPARE(book.styleOf(s, "A4").fontSize, 10.5);
    QVERIFY(book.styleOf(s, "A4").allBorders);
    QVERIFY(s.colWidth.value(2) > s.colWidth.value(1));  // fitted: the longer texts are wider
  }

  // Both failures run on the same open window, each with its own ScriptedPrompt, so every expected
  // box is checked before the next click.
  void secondWindowFailures() {
    FlexGrid grid;
    grid.setHeader({{QStringLiteral("项目"), 900}});
    auto* w = Forms::get<frm输出到Excel文件>();
    w->Grid = &grid;
    w->Text1[2]->setText(QStringLiteral("项目"));
    {
      ScriptedPrompt prompt;
      prompt.expect(QStringLiteral("请确定输出的文件名"));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
      VERIFY_PROMPTS(prompt);
    }
    {
      ScriptedPrompt prompt;
      prompt.expect(QStringLiteral("输出到Execl失败"));
      // The folder does not exist, so the path passes the check for an empty name and fails on
      // writing.
      w->Text1[0]->setText(path(QStringLiteral("nofolder/x.xlsx")));
      QTest::mouseClick(w->Command1, Qt::LeftButton);
      VERIFY_PROMPTS(prompt);
      // The failure box offers nothing but Ok.
      QCOMPARE(prompt.boxes()[0].buttons, Prompt::Buttons::Ok);
    }
    QVERIFY(Forms::find<frm输出到Excel文件>());
  }

  // The typed name gets the extension .xlsx: added when there is none, and put in place of .xls in
  // whichever case it was typed.
  void workbookNameEndsInXlsx_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "bare"
                                  << "bare.xlsx";
    QTest::newRow("old extension") << "old.xls"
                                   << "old.xlsx";
    QTest::newRow("old extension in capitals") << "OLD.XLS"
                                               << "OLD.xlsx";
    QTest::newRow("workbook") << "kept.xlsx"
                              << "kept.xlsx";
    // Only the last part of the path is searched for an extension; the dot in "v1.2" must not be
    // taken for one.
    QTest::newRow("a dot in the folder's name only") << "v1.2/bare"
                                                     << "v1.2/bare.xlsx";
  }
  void workbookNameEndsInXlsx() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    // Only one row needs this folder, but mkpath also succeeds when it already exists, so it can
    // run for each row.
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("v1.2")));
    ScriptedPrompt prompt;
    RecordedShell shell;
    auto grid = contractGrid(1);
    frmToExcel* w = openExport(grid.get(), path(typed));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(int(shell.calls().size()), 1);
    // The shell must be given the completed name, not the typed one, or it would try to open a
    // file that was never written.
    QCOMPARE(shell.calls()[0].target, path(written));
    QVERIFY2(readBook(path(written)).ok, qPrintable(readBook(path(written)).problem));
    if (typed != written) QVERIFY(!QFile::exists(path(typed)));
  }

  void browseOffersWorkbooksFromTheProgramFolder() {
    ScriptedFiles files;
    files.answer(path(QStringLiteral("chosen.xlsx")));
    // Answers are used in order, and an empty one stands for a cancelled dialog.
    files.answer(QString());
    auto grid = contractGrid(1);
    frmToExcel* w = openExport(grid.get(), QStringLiteral("typed.xlsx"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    // The box shows the path with the platform's own separators, so the expected text is converted
    // the same way.
    QCOMPARE(w->Text1[0]->text(), QDir::toNativeSeparators(path(QStringLiteral("chosen.xlsx"))));
    QTest::mouseClick(w->Command3, Qt::LeftButton);  // cancelled: unchanged
    QCOMPARE(w->Text1[0]->text(), QDir::toNativeSeparators(path(QStringLiteral("chosen.xlsx"))));
    QCOMPARE(int(files.requests().size()), 2);
    QVERIFY(files.requests()[0].filter.contains(QStringLiteral("*.xlsx")));
  }
};

// Registers the class with the test program. The moc file included below is needed because a
// Q_OBJECT class defined in a .cpp has its meta-object code there, and Qt Test finds the slots
// through it.
PACTORA_TEST(TestGridExport)
#include "grid_export_test.moc"
