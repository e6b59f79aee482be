#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/workbook.h"
#include "common/zip_reader.h"
#include "support/test_registry.h"

namespace {

const xlsx::Cell* cellAt(const xlsx::Sheet& s, int r, int c) {
  auto row = s.rows.find(r);
  if (row == s.rows.end()) return nullptr;
  auto cell = row->second.find(c);
  return cell == row->second.end() ? nullptr : &cell->second;
}

QString textAt(const xlsx::Sheet& s, int r, int c) {
  const xlsx::Cell* cell = cellAt(s, r, c);
  return cell && cell->kind == xlsx::Cell::Text ? cell->text : QString();
}

const xlsx::Sheet* sheetNamed(const xlsx::Workbook& b, const QString& name) {
  for (const xlsx::Sheet& s : b.sheets)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

// An export over an existing workbook: what it keeps of the other sheets and of its own.
class TestWorkbook : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  // A workbook written by the writer alone: a sheet "其他" with a merge over three rows and
  // values beside it in each, and the export's sheet "甲" whose used area starts at row and
  // column `firstRow`, with a taller row below it.
  QString existing(int firstRow) {
    const QString path = dir_.filePath(QStringLiteral("book%1.xlsx").arg(firstRow));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* other = workbook_add_worksheet(wb, "其他");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_merge_range(other, 1, 0, 3, 0, "合并", bold);
    for (int r = 1; r <= 3; ++r)
      worksheet_write_string(other, lxw_row_t(r), 1, QByteArray::number(r).constData(), nullptr);
    worksheet_set_row(other, 2, 30, nullptr);
    lxw_worksheet* own = workbook_add_worksheet(wb, "甲");
    for (int r = firstRow; r < firstRow + 2; ++r)
      for (int c = firstRow; c <= firstRow + 1; ++c)
        worksheet_write_string(own, lxw_row_t(r), lxw_col_t(c),
                               QStringLiteral("旧%1%2").arg(r).arg(c).toUtf8().constData(), nullptr);
    worksheet_set_row(own, 6, 40, nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR) return QString();
    return path;
  }

 private slots:
  void exportOverExistingWorkbookKeepsWhatItDoesNotClear_data() {
    QTest::addColumn<int>("firstRow");
    QTest::newRow("used area from A1") << 0;  // the sheet's own content all cleared
    QTest::newRow("used area from B2") << 1;  // cells outside the cleared rectangle stay
  }
  void exportOverExistingWorkbookKeepsWhatItDoesNotClear() {
    QFETCH(int, firstRow);
    const QString path = existing(firstRow);
    QVERIFY(!path.isEmpty());
    xlsx::Export x;
    QVERIFY2(x.open(path) && x.useSheet(QStringLiteral("甲")), qPrintable(x.error()));
    xlsx::Style s;
    s.bold = true;
    x.setRowStyle(0, s, 20);
    x.text(0, 0, QStringLiteral("新标题"), s);
    x.merge({1, 0, 2, 0}, QStringLiteral("新合并"), s);
    for (int r = 3; r < 10; ++r) x.number(r, 0, r, xlsx::Style());
    QVERIFY2(x.save(), qPrintable(x.error()));

    QString error;
    const auto book = xlsx::read(path, &error);
    QVERIFY2(book, qPrintable(error));
    const xlsx::Sheet* other = sheetNamed(*book, QStringLiteral("其他"));
    QVERIFY(other);
    QCOMPARE(textAt(*other, 1, 0), QStringLiteral("合并"));
    for (int r = 1; r <= 3; ++r) QCOMPARE(textAt(*other, r, 1), QString::number(r));
    QCOMPARE(other->merges.size(), size_t(1));
    QCOMPARE(other->merges[0].lastRow, 3);
    QCOMPARE(other->rowInfo.at(2).height, 30.0);

    const xlsx::Sheet* own = sheetNamed(*book, QStringLiteral("甲"));
    QVERIFY(own);
    QCOMPARE(textAt(*own, 0, 0), QStringLiteral("新标题"));
    QCOMPARE(textAt(*own, 1, 0), QStringLiteral("新合并"));
    QCOMPARE(own->merges.size(), size_t(1));
    for (int r = 3; r < 10; ++r) {
      const xlsx::Cell* c = cellAt(*own, r, 0);
      QVERIFY(c && c->kind == xlsx::Cell::Number);
      QCOMPARE(c->number, double(r));
    }
    QCOMPARE(own->rowInfo.at(0).height, 20.0);
    QCOMPARE(own->rowInfo.at(6).height, 40.0);  // the kept row format among the export's rows
    // the rectangle from A1 the size of the old used area is cleared; the rest stays
    QStringList old;
    for (const auto& [r, cells] : own->rows)
      for (const auto& [c, cell] : cells)
        if (cell.kind == xlsx::Cell::Text && cell.text.startsWith(u'旧')) old << cell.text;
    QCOMPARE(old, firstRow == 0 ? QStringList() : QStringList({"旧12", "旧21", "旧22"}));
  }

  // A workbook whose parts would unpack to more than the reader takes is refused as too large,
  // not as something that is no workbook.
  void tooLargeIsSaidSo() {
    const QString path = dir_.filePath(QStringLiteral("large.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "甲");
    for (int r = 0; r < 20000; ++r)  // some 1.5 MB of sheet XML, a small file
      for (int c = 0; c < 2; ++c) worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), r * 10 + c, nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    ZipReader::setLimits(4 << 20, 4 << 20);
    xlsx::Export within;
    QVERIFY2(within.open(path), qPrintable(within.error()));
    ZipReader::setLimits(1 << 20, 1 << 20);
    xlsx::Export x;
    const bool opened = x.open(path);
    ZipReader::setLimits(qint64(256) << 20, qint64(1) << 30);
    QVERIFY(!opened);
    QCOMPARE(x.error(), QStringLiteral("工作簿解压后超过1MB，没有读取"));
  }

  void damagedSheetIsRefused() {
    const QString path = existing(0);
    QVERIFY(!path.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // flip bytes inside the compressed sheets: the archive still opens, a sheet does not read
    const qsizetype at = bytes.indexOf("xl/worksheets/sheet2.xml");
    QVERIFY(at > 0);
    for (qsizetype i = at + 40; i < at + 60; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    xlsx::Export x;
    const bool ok = x.open(path) && x.useSheet(QStringLiteral("甲"));
    QVERIFY(!ok);
    QVERIFY2(x.error().startsWith(QStringLiteral("不是可读的Excel工作簿")), qPrintable(x.error()));
    QString error;
    QVERIFY(!xlsx::read(path, &error));
  }
};

PACTORA_TEST(TestWorkbook)
#include "workbook_test.moc"
