/*
 * Prints small grids to PDF through PrintGrid, then reads the files back with the pdftotext tool
 * and checks their text, page breaks and horizontal positions. Where a test needs to know how many
 * rows fit on a page, it asks the same height and capacity functions as the printout, so the
 * expected breaks follow the font in use. Message boxes are scripted before a print and verified
 * after it. The page arithmetic is also tested on plain numbers, without a PDF.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "common/flex_grid.h"
#include "common/grid_print.h"
#include "platform/print_page.h"
#include "support/scripted.h"
#include "support/test_registry.h"

namespace {

const QString kCompany = QStringLiteral("星河物业管理有限公司");
const QString kWidthBox = QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\r\n是否要修改打印设置？");

// The PDF's text, one entry per page.
QStringList pdfPages(const QString& pdf, bool layout = false) {
  QProcess p;
  QStringList args;
  if (layout) args << QStringLiteral("-layout");
  // The dash sends the text to standard output, so no text file is left behind.
  args << pdf << QStringLiteral("-");
  p.start(QStringLiteral("pdftotext"), args);
  // A tool that is missing, fails or hangs for a minute gives an empty list, which the page count
  // checks then report.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  // pdftotext ends each page with a form feed, so the split leaves an empty piece at the end:
  // "A\fB\f" gives three pieces for two pages. Dropping that piece makes the list's size the page
  // count.
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Words with their boxes in points (pdftotext -bbox), for the positions on the page.
struct Word {
  QString text;
  // Measured from the left edge of the paper, so the margin is included.
  double xMin, xMax;
  // Counted from 1.
  int page;
};
std::vector<Word> pdfWords(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  std::vector<Word> out;
  if (!p.waitForFinished(60000)) return out;
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  // One pattern finds both page starts and words, in document order, so a running count tells
  // which page a word is on. The groups are the left edge, the right edge and the text; for a page
  // start all three are empty.
  static const QRegularExpression re(
      QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
  int page = 0;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith(QStringLiteral("<page"))) {
      ++page;
      continue;
    }
    out.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble(), page});
  }
  return out;
}

// A grid of `rows` data rows "行1"…; first column right-aligned amounts.
std::unique_ptr<FlexGrid> grid(int rows, const std::vector<int>& widths = {1500, 3000, 2000}) {
  auto g = std::make_unique<FlexGrid>();
  g->setFont(QFont(QStringLiteral("宋体"), 10));
  std::vector<std::pair<QString, int>> header;
  const QStringList names{QStringLiteral("金额"), QStringLiteral("摘要"), QStringLiteral("科目"),
                          QStringLiteral("备用一"), QStringLiteral("备用二")};
  // value() gives an empty name past the fifth column instead of running off the list.
  for (size_t c = 0; c < widths.size(); ++c) header.push_back({names.value(int(c)), widths[c]});
  g->setHeader(header);
  g->setColAlignment(0, FlexAlign::RightCenter);
  g->setColAlignment(1, FlexAlign::LeftCenter);
  std::vector<QStringList> data;
  // Each row gets three cells, however many columns there are. Row 2 reads "20.00", "行2", "科目2";
  // the tests look for these texts. Data rows count from 1.
  for (int r = 1; r <= rows; ++r)
    data.push_back(
        {QStringLiteral("%1.00").arg(r * 10), QStringLiteral("行%1").arg(r), QStringLiteral("科目%1").arg(r)});
  g->setDataRows(std::move(data));
  return g;
}

// The rows a page holds for this grid on the PDF page, as the printout reckons them.
int rowsPerPage(FlexGrid* g, bool subtitle, bool signature) {
  QTemporaryDir d;
  // This page is only measured and nothing is printed on it. It is declared after the directory,
  // so it is destroyed first.
  auto page = PrintPage::toPdf(d.filePath("probe.pdf"));
  const QString font = g->font().family();
  const double size = g->font().pointSizeF();
  const double head = PrintHeaderHeight(*page, subtitle, font, size);
  const double foot = PrintFooterHeight(*page, signature, font, size);
  // Set just before textHeight, so that the line height measured below is that of the grid's own
  // font.
  page->setFontName(font);
  page->setFontSize(size);
  return PrintRowsPerPage(
      PrintCapacity(page->pageHeight(), head, foot, page->textHeight(QStringLiteral("的")), g->RowHeight(0)));
}

// The text holds this row's word ("行1", not "行10").
bool hasRow(const QString& text, int row) {
  return text.contains(QRegularExpression(QStringLiteral("行%1(?!\\d)").arg(row)));
}

QString printDate() {
  return QStringLiteral("打印日期 ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and _data. The temporary directory belongs to the object and is shared by the tests, so each
// printout needs a file name of its own.
class TestGridPrint : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void pagesCarryHeaderFooterAndCount_data() {
    QTest::addColumn<int>("extra");  // rows past two full pages
    QTest::addColumn<int>("pages");
    // Rows that fill the last page exactly must not start an empty third one.
    QTest::newRow("two full pages") << 0 << 2;
    QTest::newRow("one row on a third page") << 1 << 3;
  }
  void pagesCarryHeaderFooterAndCount() {
    QFETCH(int, extra);
    QFETCH(int, pages);
    ScriptedPrompt prompt;
    auto probe = grid(1);
    // The two flags must agree with the subtitle and signature passed to PrintGrid below, because
    // both change the height left for rows.
    const int p = rowsPerPage(probe.get(), true, true);
    // With hardly any rows on a page, the checks at the page edges would say little.
    QVERIFY(p > 5);
    // If a page holds 40 rows and extra is 1, n is 81 and the pages hold rows 1–40, 41–80 and 81.
    const int n = 2 * p + extra;
    auto g = grid(n);
    const QString pdf = dir_.filePath(QStringLiteral("pages%1.pdf").arg(extra));
    auto page = PrintPage::toPdf(pdf);
    PrintGrid(*page, kCompany, g.get(), PrintPage::Twips, QStringLiteral("合同付款清单"),
              QStringLiteral("合同编号HT-001 截至日期2024-05-06"), true, 0);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(page->pagesStarted(), pages);
    // The page object is still alive here, so PrintGrid itself must have finished the file by the
    // time it returns.
    const QStringList text = pdfPages(pdf);
    QCOMPARE(text.size(), pages);
    for (int i = 0; i < pages; ++i) {
      const QString& t = text[i];
      QVERIFY2(t.contains(kCompany), qPrintable(t));
      QVERIFY(t.contains(QStringLiteral("合同付款清单")));
      QVERIFY(t.contains(QStringLiteral("合同编号HT-001 截至日期2024-05-06")));
      QVERIFY(t.contains(QStringLiteral("摘要")) && t.contains(QStringLiteral("科目")));
      QVERIFY(t.contains(printDate()));
      QVERIFY(t.contains(QStringLiteral("审核")) && t.contains(QStringLiteral("制单")));
      QVERIFY2(t.contains(QStringLiteral("第%1页 共%2页").arg(i + 1).arg(pages)), qPrintable(t));
      // exactly this page's rows
      const int first = i * p + 1, last = std::min(n, (i + 1) * p);
      // With 40 rows a page and n = 81, the second page has first = 41 and last = 80. On the
      // third, min() cuts last from 120 to 81.
      QVERIFY(hasRow(t, first));
      QVERIFY(hasRow(t, last));
      QVERIFY(!hasRow(t, last + 1));
      if (first > 1) QVERIFY(!hasRow(t, first - 1));
    }
    QCOMPARE(g->Row(), n);  // left on the last cell printed
    QCOMPARE(g->Col(), 2);
  }

  void withoutSubtitleOrSignatureAndSkippedColumns() {
    ScriptedPrompt prompt;
    auto g = grid(3, {1500, 3000, 2000, 1200, 1200});
    g->setTextMatrix(1, 3, QStringLiteral("不打印的列"));
    const QString pdf = dir_.filePath(QStringLiteral("plain.pdf"));
    auto page = PrintPage::toPdf(pdf);
    // The final 2 leaves out the last two of the five columns; the other tests pass 0 and print
    // them all.
    PrintGrid(*page, kCompany, g.get(), PrintPage::Twips, QStringLiteral("清单"), QString(), false, 2);
    VERIFY_PROMPTS(prompt);
    const QStringList text = pdfPages(pdf);
    QCOMPARE(text.size(), 1);
    QVERIFY(text[0].contains(QStringLiteral("第1页 共1页")));
    QVERIFY(text[0].contains(printDate()));
    QVERIFY(!text[0].contains(QStringLiteral("审核")));
    QVERIFY(!text[0].contains(QStringLiteral("备用一")));
    QVERIFY(!text[0].contains(QStringLiteral("不打印的列")));
    // the three printed columns are centred on the page
    const auto words = pdfWords(pdf);
    // 25.4 mm and 72 points make an inch, so 10 mm is about 28.35 points.
    const double margin = 10 / 25.4 * 72;  // the PDF page's left margin in points
    // 6500 is 1500 + 3000 + 2000, the printed columns only. Counting the skipped ones would move
    // the table to the left.
    const double leftX = (page->pageWidth() - 6500) / 2;
    for (const Word& w : words) {
      // Page positions are in twips, 20 to a point. The second column is left-aligned, so its text
      // is checked by its left edge, 45 twips (2.25 points) inside the cell. The amounts are
      // right-aligned and are checked by their right edge, 45 twips before the column ends.
      if (w.text == QStringLiteral("行2")) QVERIFY(qAbs(w.xMin - (margin + (leftX + 1500 + 45) / 20)) < 1.5);
      if (w.text == QStringLiteral("20.00"))
        QVERIFY2(qAbs(w.xMax - (margin + (leftX + 1500 - 45) / 20)) < 1.5, qPrintable(QString::number(w.xMax)));
    }
    // The loop checks nothing if no word matches, for example when pdftotext gave no output, so
    // the amount must have been found at least once.
    QVERIFY(std::any_of(words.begin(), words.end(), [](const Word& w) { return w.text == QStringLiteral("20.00"); }));
  }

  void mergedColumnPrintsARunOnce() {
    ScriptedPrompt prompt;
    auto probe = grid(1);
    const int p = rowsPerPage(probe.get(), false, false);
    // Two rows more than a page holds: rows p + 1 and p + 2 go to the second page.
    auto g = grid(p + 2);
    // column 2: one run of three, an empty pair, and a run crossing the page end
    for (int r = 1; r <= p + 2; ++r) g->setTextMatrix(r, 2, QStringLiteral("其他%1").arg(r));
    // The rows around the runs have texts that all differ, so only the runs set here can merge.
    for (int r = 1; r <= 3; ++r) g->setTextMatrix(r, 2, QStringLiteral("物业费"));
    g->setTextMatrix(4, 2, QString());
    g->setTextMatrix(5, 2, QString());
    // Four rows, two on each side of the page break: with p = 40, rows 39 and 40, then 41 and 42.
    // The runs stay apart only if p is at least 7.
    for (int r = p - 1; r <= p + 2; ++r) g->setTextMatrix(r, 2, QStringLiteral("水电费"));
    g->setMergeCol(2, true);
    const QString pdf = dir_.filePath(QStringLiteral("merged.pdf"));
    auto page = PrintPage::toPdf(pdf);
    PrintGrid(*page, kCompany, g.get(), PrintPage::Twips, QStringLiteral("清单"), QString(), false, 0);
    VERIFY_PROMPTS(prompt);
    const QStringList text = pdfPages(pdf);
    QCOMPARE(text.size(), 2);
    QCOMPARE(text[0].count(QStringLiteral("物业费")), 1);
    QCOMPARE(text[0].count(QStringLiteral("水电费")), 1);  // cut at the page's last slot
    QCOMPARE(text[1].count(QStringLiteral("水电费")), 1);  // and resumed, once, on the next
    // without the flag every row prints its own text
    g->setMergeCol(2, false);
    const QString plain = dir_.filePath(QStringLiteral("unmerged.pdf"));
    auto page2 = PrintPage::toPdf(plain);
    PrintGrid(*page2, kCompany, g.get(), PrintPage::Twips, QStringLiteral("清单"), QString(), false, 0);
    // The cells still hold their texts after the merged print, so rows 1 to 3 now show theirs
    // three times.
    QCOMPARE(pdfPages(plain)[0].count(QStringLiteral("物业费")), 3);
  }

  void tableWiderThanThePage_data() {
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("printed");
    // No box comes up in this case, so the answer is only a filler.
    QTest::newRow("exactly as wide") << 0 << int(Prompt::Answer::Ok) << false << true;
    // Yes means going to change the print settings, so this printout is dropped; No prints the
    // table although it is too wide.
    QTest::newRow("one twip wider, Yes") << 1 << int(Prompt::Answer::Yes) << true << false;
    QTest::newRow("one twip wider, No") << 1 << int(Prompt::Answer::No) << true << true;
  }
  void tableWiderThanThePage() {
    QFETCH(int, extra);
    QFETCH(int, answer);
    QFETCH(bool, box);
    QFETCH(bool, printed);
    const QString pdf = dir_.filePath(QStringLiteral("wide%1%2.pdf").arg(extra).arg(answer));
    auto page = PrintPage::toPdf(pdf);
    const int width = int(page->pageWidth());
    // The page width must be a whole number of twips, or the cast would cut it and the "exactly as
    // wide" case would not sit on the limit.
    QCOMPARE(double(width), page->pageWidth());
    // The widths add up to width + extra, since the two 2000s cancel the 4000.
    auto g = grid(2, {width - 4000 + extra, 2000, 2000});
    ScriptedPrompt prompt;
    if (box) prompt.expect(kWidthBox, Prompt::Answer(answer));
    PrintGrid(*page, kCompany, g.get(), PrintPage::Twips, QStringLiteral("清单"), QString(), true, 0);
    VERIFY_PROMPTS(prompt);
    if (box) QCOMPARE(prompt.boxes()[0].buttons, Prompt::Buttons::YesNo);
    QCOMPARE(page->started(), printed);
    // Creating the page must not create the file; it may appear only once printing has started.
    QCOMPARE(QFile::exists(pdf), printed);
    if (printed) QVERIFY(pdfPages(pdf).value(0).contains(QStringLiteral("行2")));
  }

  void emptyGridPrintsItsHeaderPage() {
    ScriptedPrompt prompt;
    auto g = grid(0);
    const QString pdf = dir_.filePath(QStringLiteral("empty.pdf"));
    auto page = PrintPage::toPdf(pdf);
    PrintGrid(*page, kCompany, g.get(), PrintPage::Twips, QStringLiteral("清单"), QString(), false, 0);
    VERIFY_PROMPTS(prompt);
    const QStringList text = pdfPages(pdf);
    QCOMPARE(text.size(), 1);
    QVERIFY(text[0].contains(QStringLiteral("摘要")));
    QVERIFY(text[0].contains(QStringLiteral("第1页 共1页")));
  }

  void capacityAndPageCount_data() {
    QTest::addColumn<double>("pageH");
    QTest::addColumn<double>("head");
    QTest::addColumn<double>("foot");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("pages");
    // 16000 − 1000 − 600 − 4 × 200 = 13600; / (255 + 45) = 45.33 → 45, 44 rows a page
    QTest::newRow("typical") << 16000.0 << 1000.0 << 600.0 << 200.0 << 255 << 100 << 45 << 3;
    QTest::newRow("all fit") << 16000.0 << 1000.0 << 600.0 << 200.0 << 255 << 44 << 45 << 1;
    QTest::newRow("exactly two pages") << 16000.0 << 1000.0 << 600.0 << 200.0 << 255 << 88 << 45 << 2;
    // 600.5 rounds to the even 600: exactly two rows of 300
    // the usable height is rounded first, halves to even: 600.5 → 600 (not 601), 599.5 → 600 (not 599)
    QTest::newRow("half down to even") << 1600.5 << 0.0 << 1000.0 << 0.0 << 556 << 3 << 0 << 3;
    // 1599.5 − 1000 = 599.5 becomes 600, and 600 / (555 + 45) is exactly 1. In the row above, 600
    // / (556 + 45) stays just under 1 and gives 0, while 601 would have given 1. Both capacities
    // leave no slot for data, yet a page takes at least one row, hence three pages.
    QTest::newRow("half up to even") << 1599.5 << 0.0 << 1000.0 << 0.0 << 555 << 3 << 1 << 3;
    // 1000 − 900 − 300 − 4 × 100 = −600, and −600 / 300 = −2. A negative capacity must not stop
    // the page count: four rows take four pages.
    QTest::newRow("no room still one row a page") << 1000.0 << 900.0 << 300.0 << 100.0 << 255 << 4 << -2 << 4;
    QTest::newRow("no data rows") << 16000.0 << 1000.0 << 600.0 << 200.0 << 255 << 0 << 45 << 1;
  }
  void capacityAndPageCount() {
    QFETCH(double, pageH);
    QFETCH(double, head);
    QFETCH(double, foot);
    QFETCH(double, t);
    QFETCH(int, h);
    QFETCH(int, rows);
    QFETCH(int, capacity);
    QFETCH(int, pages);
    const int r = PrintCapacity(pageH, head, foot, t, h);
    QCOMPARE(r, capacity);
    QCOMPARE(PrintPageCount(rows, r), pages);
  }

  void unwritablePdfIsReported() {
    ScriptedPrompt prompt;
    // Only the start of the message is matched; the reason behind the colon is left open.
    prompt.expectContaining(QStringLiteral("打印失败："));
    auto g = grid(2);
    auto page = PrintPage::toPdf(dir_.filePath(QStringLiteral("no/such/folder/x.pdf")));
    PrintGrid(*page, kCompany, g.get(), PrintPage::Twips, QStringLiteral("清单"), QString(), false, 0);
    VERIFY_PROMPTS(prompt);
  }
};

PACTORA_TEST(TestGridPrint)
#include "grid_print_test.moc"
