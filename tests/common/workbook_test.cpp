#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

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

QString styleText(const xlsx::Workbook& b, int i) {
  if (i < 0 || i >= int(b.styles.size())) return QStringLiteral("-");
  const xlsx::Style& s = b.styles[size_t(i)];
  return QStringLiteral("%1/%2/%3/%4/%5%6%7/%8/%9/%10%11%12%13/%14%15%16")
      .arg(s.numFmtIndex)
      .arg(s.numFormat, s.fontName)
      .arg(s.fontSize)
      .arg(s.bold)
      .arg(s.italic)
      .arg(s.underline)
      .arg(s.fontColor ? QString::number(*s.fontColor, 16) : QString())
      .arg(s.fill ? QString::number(*s.fill, 16) : QString())
      .arg(s.borderLeft)
      .arg(s.borderRight)
      .arg(s.borderTop)
      .arg(s.borderBottom)
      .arg(s.hAlign)
      .arg(s.vAlign)
      .arg(s.wrap);
}

// A sheet as lines, its formats spelt out (their numbers differ from file to file).
QStringList sheetText(const xlsx::Workbook& b, const xlsx::Sheet& s) {
  QStringList out{QStringLiteral("%1 hidden %2").arg(s.name).arg(s.hidden)};
  for (const auto& [c, info] : s.columns)
    out << QStringLiteral("col %1 %2 %3 %4")
               .arg(c)
               .arg(info.width, 0, 'f', 2)
               .arg(info.hidden)
               .arg(styleText(b, info.style));
  for (const auto& [r, info] : s.rowInfo)
    out << QStringLiteral("row %1 %2 %3 %4").arg(r).arg(info.height).arg(info.hidden).arg(styleText(b, info.style));
  for (const auto& [r, cells] : s.rows)
    for (const auto& [c, cell] : cells)
      out << QStringLiteral("%1,%2 %3 %4 %5 %6")
                 .arg(r)
                 .arg(c)
                 .arg(int(cell.kind))
                 .arg(cell.text)
                 .arg(cell.number)
                 .arg(styleText(b, cell.style));
  for (const xlsx::Range& m : s.merges)
    out << QStringLiteral("merge %1,%2:%3,%4").arg(m.firstRow).arg(m.firstCol).arg(m.lastRow).arg(m.lastCol);
  return out;
}

}  // namespace

// An export over an existing workbook: what it keeps of the other sheets and of its own.
class TestWorkbook : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  // A workbook written by the writer alone: a sheet "其他" with a merge over three rows and
  // values beside it in each, and the export's sheet "甲" whose used area starts at row and
  // column `firstRow`, with a taller row below it; "其他" has `more` rows of numbers after them.
  QString existing(int firstRow, int more = 0) {
    const QString path = dir_.filePath(QStringLiteral("book%1.xlsx").arg(firstRow));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* other = workbook_add_worksheet(wb, "其他");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_merge_range(other, 1, 0, 3, 0, "合并", bold);
    for (int r = 1; r <= 3; ++r)
      worksheet_write_string(other, lxw_row_t(r), 1, QByteArray::number(r).constData(), nullptr);
    worksheet_set_row(other, 2, 30, nullptr);
    for (int r = 0; r < more; ++r) worksheet_write_number(other, lxw_row_t(r + 10), 2, r * 3.5, nullptr);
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
  // Texts of every UTF-8 length, a character outside the first plane and a lone half of one
  // (which the sheet holds as Qt's own conversion makes it) read back as they were written.
  void textsOfEveryEncodedLengthReadBack() {
    const QString path = dir_.filePath(QStringLiteral("texts.xlsx"));
    const QStringList texts{QStringLiteral("HT-2024-001"),
                            QStringLiteral("Café ñ"),
                            QStringLiteral("北京物业"),
                            QString::fromUcs4(U"\U00020000\U0001F600 甲"),
                            QStringLiteral("a") + QChar(0xD800) + u'b',
                            QStringLiteral("末") + QChar(0xDC00)};
    xlsx::Export x;
    QVERIFY2(x.open(path) && x.useSheet(QStringLiteral("表")), qPrintable(x.error()));
    for (int r = 0; r < int(texts.size()); ++r) x.text(r, 0, texts[r], xlsx::Style());
    QVERIFY2(x.save(), qPrintable(x.error()));
    QString error;
    const auto book = xlsx::read(path, &error);
    QVERIFY2(book, qPrintable(error));
    const xlsx::Sheet* sheet = sheetNamed(*book, QStringLiteral("表"));
    QVERIFY(sheet);
    for (int r = 0; r < int(texts.size()); ++r) QCOMPARE(textAt(*sheet, r, 0), QString::fromUtf8(texts[r].toUtf8()));
  }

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

  // The limit is on what is read: an export's own sheet that unpacks to more goes beside a kept
  // sheet all the same (the writer's workbook is copied as it is stored, not read).
  void ownSheetBeyondTheReadLimitGoesBesideKeptOnes() {
    const QString path = existing(0);
    QVERIFY(!path.isEmpty());
    ZipReader::setLimits(1 << 20, 1 << 20);
    xlsx::Export x;
    bool saved = x.open(path) && x.useSheet(QStringLiteral("新表"));
    for (int r = 0; saved && r < 20000; ++r)  // some 1.5 MB of sheet XML
      for (int c = 0; c < 2; ++c) x.number(r, c, r * 10 + c, xlsx::Style());
    saved = saved && x.save();
    ZipReader::setLimits(qint64(256) << 20, qint64(1) << 30);
    QVERIFY2(saved, qPrintable(x.error()));
    QString error;
    const auto book = xlsx::read(path, &error);
    QVERIFY2(book, qPrintable(error));
    const xlsx::Sheet* added = sheetNamed(*book, QStringLiteral("新表"));
    QVERIFY(added);
    QCOMPARE(added->rows.size(), size_t(20000));
    QCOMPARE(cellAt(*added, 19999, 1)->number, 199991.0);
    QCOMPARE(textAt(*sheetNamed(*book, QStringLiteral("其他")), 1, 0), QStringLiteral("合并"));
  }

  // Sheets beside the exported one read back as they were: values of every kind (shared
  // texts), formats of cells, rows and columns, merges with and without filled cells, a
  // hidden sheet. They go over unread: a kept sheet's member as it was stored, but for the mark
  // of the sheet that was selected, which only the export's sheet has after; the export's own
  // formats land among the kept workbook's.
  void keptSheetsReadBackIdentical() {
    const QString path = dir_.filePath(QStringLiteral("kept.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* kept = workbook_add_worksheet(wb, "保留");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    format_set_border(money, LXW_BORDER_THIN);
    lxw_format* filled = workbook_add_format(wb);
    format_set_bg_color(filled, 0xFFCC00);
    format_set_align(filled, LXW_ALIGN_CENTER);
    worksheet_set_column(kept, 0, 0, 18, nullptr);
    lxw_row_col_options hide{};
    hide.hidden = LXW_TRUE;
    worksheet_set_column_opt(kept, 3, 3, 9, money, &hide);
    for (int r = 0; r < 3000; ++r) {
      const auto row = lxw_row_t(r);
      if (r % 500 == 7) worksheet_set_row(kept, row, 31.5, r % 1000 == 7 ? filled : nullptr);
      if (r == 99) worksheet_set_row_opt(kept, row, LXW_DEF_ROW_HEIGHT, nullptr, &hide);
      if (r == 40 || r == 41) continue;  // inside the merge below, with cells of their own
      worksheet_write_string(kept, row, 0, QStringLiteral("合同%1").arg(r % 37).toUtf8().constData(),
                             r % 3 ? nullptr : bold);
      worksheet_write_number(kept, row, 1, r * 1.25, money);
      if (r % 4 == 0) worksheet_write_boolean(kept, row, 2, r % 8 == 0, nullptr);
      if (r % 5 == 0) worksheet_write_formula_num(kept, row, 4, "B1*2", filled, 2.5);
      if (r % 11 == 0) worksheet_write_blank(kept, row, 5, filled);
    }
    worksheet_merge_range(kept, 40, 0, 41, 2, "合并", bold);
    worksheet_write_blank(kept, 41, 2, money);                   // a cell inside the merge formatted otherwise
    worksheet_merge_range(kept, 3000, 0, 3001, 3, "", nullptr);  // a merge of no cells
    lxw_worksheet* hidden = workbook_add_worksheet(wb, "隐藏");
    worksheet_write_string(hidden, 0, 0, "旧", nullptr);
    worksheet_hide(hidden);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QString error;
    const auto before = xlsx::read(path, &error);
    QVERIFY2(before, qPrintable(error));
    QCOMPARE(before->sheets.size(), size_t(2));
    const auto members = [](const QString& file) {
      auto f = std::make_unique<QFile>(file);
      auto zip = std::make_unique<ZipReader>();
      if (!f->open(QIODevice::ReadOnly) || !zip->open(std::move(f))) zip.reset();
      return zip;
    };
    // a member's bytes as the archive stores them
    const auto storedBytes = [](const QString& file, const ZipReader::Stored& s) {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) && f.seek(s.at) ? f.read(s.compressed) : QByteArray();
    };
    // the workbook as it was, apart: the export puts a new file in its place
    const QString original = dir_.filePath(QStringLiteral("kept-before.xlsx"));
    QVERIFY(QFile::copy(path, original));
    const auto oldZip = members(original);
    QVERIFY(oldZip);
    QVERIFY(oldZip->read(QStringLiteral("xl/worksheets/sheet1.xml"))->contains("tabSelected=\"1\""));
    xlsx::Export x;
    QVERIFY2(x.open(path) && x.useSheet(QStringLiteral("新表")), qPrintable(x.error()));
    xlsx::Style title;
    title.italic = true;
    title.fill = qRgb(0x33, 0x99, 0xFF);
    xlsx::Style amount;
    amount.numFormat = QStringLiteral("#,##0.000");
    amount.setBorder(1);
    x.setRowStyle(0, title, 24);
    x.text(0, 0, QStringLiteral("新标题"), title);
    for (int r = 1; r < 5; ++r) x.number(r, 1, r * 1.5, amount);
    x.merge({5, 0, 6, 2}, QStringLiteral("新合并"), title);
    QVERIFY2(x.save(), qPrintable(x.error()));

    const auto newZip = members(path);
    QVERIFY(newZip);
    const auto stored = oldZip->stored(QStringLiteral("xl/worksheets/sheet2.xml"));
    const auto carried = newZip->stored(QStringLiteral("xl/worksheets/sheet2.xml"));
    QVERIFY(stored && carried);
    QCOMPARE(carried->crc, stored->crc);
    QCOMPARE(storedBytes(path, *carried), storedBytes(original, *stored));
    QVERIFY(!storedBytes(path, *carried).isEmpty());
    QVERIFY(!newZip->read(QStringLiteral("xl/worksheets/sheet1.xml"))->contains("tabSelected"));
    // the selected one compressed anew only at its beginning
    const auto wasSelected = oldZip->stored(QStringLiteral("xl/worksheets/sheet1.xml"));
    const auto isNot = newZip->stored(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(wasSelected && isNot);
    QCOMPARE(storedBytes(path, *isNot).right(1024), storedBytes(original, *wasSelected).right(1024));
    QVERIFY(newZip->read(QStringLiteral("xl/worksheets/sheet3.xml"))->contains("tabSelected=\"1\""));

    const auto after = xlsx::read(path, &error);
    QVERIFY2(after, qPrintable(error));
    QCOMPARE(after->sheets.size(), size_t(3));
    for (size_t i = 0; i < 2; ++i) QCOMPARE(sheetText(*after, after->sheets[i]), sheetText(*before, before->sheets[i]));
    const xlsx::Sheet& added = after->sheets[2];
    QCOMPARE(added.name, QStringLiteral("新表"));
    const QStringList lines = sheetText(*after, added);
    // as the writer states them: its font named
    xlsx::Workbook expected;
    for (xlsx::Style* s : {&title, &amount}) {
      s->fontName = QStringLiteral("Calibri");
      s->fontSize = 11;
    }
    const QString t = styleText(expected, expected.styleIndex(title));
    const QString a = styleText(expected, expected.styleIndex(amount));
    for (const QString& line : {QStringLiteral("row 0 24 0 ") + t, QStringLiteral("0,0 1 新标题 0 ") + t,
                                QStringLiteral("4,1 2  6 ") + a, QStringLiteral("5,0 1 新合并 0 ") + t,
                                QStringLiteral("merge 5,0:6,2")})
      QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" not in\n") + lines.join(u'\n')));
  }

  // A kept sheet carried over as it is keeps what the reader could not write back (a data
  // validation, after rows enough to fill many blocks), whether it goes over as it is stored or
  // with its beginning compressed anew.
  void keptSheetGoesOverWithWhatItHolds_data() {
    QTest::addColumn<bool>("selected");
    QTest::newRow("the selected sheet") << true;
    QTest::newRow("another sheet") << false;
  }
  void keptSheetGoesOverWithWhatItHolds() {
    QFETCH(bool, selected);
    const QString path = dir_.filePath(QStringLiteral("validated.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* first = workbook_add_worksheet(wb, "甲");
    lxw_worksheet* second = workbook_add_worksheet(wb, "乙");
    for (lxw_worksheet* ws : {first, second})
      for (int r = 0; r < 20000; ++r) worksheet_write_number(ws, lxw_row_t(r), 0, r * 1.5, nullptr);
    lxw_data_validation v{};
    v.validate = LXW_VALIDATION_TYPE_INTEGER;
    v.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
    v.minimum_number = 1;
    v.maximum_number = 9;
    QCOMPARE(worksheet_data_validation_cell(selected ? first : second, 0, 3, &v), LXW_NO_ERROR);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    xlsx::Export x;
    QVERIFY2(x.open(path) && x.useSheet(QStringLiteral("新表")), qPrintable(x.error()));
    x.text(0, 0, QStringLiteral("新"), xlsx::Style());
    QVERIFY2(x.save(), qPrintable(x.error()));
    auto f = std::make_unique<QFile>(path);
    ZipReader zip;
    QVERIFY(f->open(QIODevice::ReadOnly) && zip.open(std::move(f)));
    const auto sheet = zip.read(QStringLiteral("xl/worksheets/sheet%1.xml").arg(selected ? 1 : 2));
    QVERIFY(sheet);
    QVERIFY(sheet->contains("<dataValidation ") && sheet->contains("<formula1>1</formula1>"));
    QVERIFY(sheet->contains("<c r=\"A20000\""));
    QVERIFY(!sheet->contains("tabSelected"));
  }

  // A damaged sheet refuses the export where it is inflated: the export's own sheet, read, or the
  // beginning of the selected one, compressed anew (the rest of a kept sheet goes over unread, as
  // its archive states it); the file stays.
  void damagedSheetIsRefused_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("atBeginning");  // else near its end
    QTest::newRow("the export's sheet") << "xl/worksheets/sheet2.xml"
                                        << "甲" << false;
    QTest::newRow("kept, selected, its beginning") << "xl/worksheets/sheet1.xml"
                                                   << "新表" << true;
    QTest::newRow("kept, short") << "xl/worksheets/sheet2.xml"
                                 << "新表" << false;
  }
  void damagedSheetIsRefused() {
    QFETCH(QString, member);
    QFETCH(QString, target);
    QFETCH(bool, atBeginning);
    // a long sheet, so that damage near its end lies past the beginning read first
    const QString path = existing(0, 20000);
    QVERIFY(!path.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // the archive still opens, the sheet does not read
    const qsizetype at = bytes.indexOf(member.toUtf8()), next = bytes.indexOf("PK\x03\x04", at);
    QVERIFY(at > 0 && next > at + 100);
    if (atBeginning) {
      // the first block of a type that does not exist
      const qsizetype header = at - 30;
      const qsizetype data = at + member.size() + quint8(bytes[header + 28]) + (quint8(bytes[header + 29]) << 8);
      bytes[data] = char(bytes[data] | 0x06);
    } else {
      for (qsizetype i = next - 12; i < next - 4; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    }
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    xlsx::Export x;
    const bool ok = x.open(path) && x.useSheet(target) && x.save();
    QVERIFY(!ok);
    QVERIFY2(x.error().startsWith(QStringLiteral("不是可读的Excel工作簿")), qPrintable(x.error()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == bytes);
    QString error;
    QVERIFY(!xlsx::read(path, &error));
  }
};

PACTORA_TEST(TestWorkbook)
#include "workbook_test.moc"
