/*
 * Checks how invoices are turned into the cells of an export workbook, for a single invoice typed
 * in by hand and for a batch of stored records. Detail text is first split into lines, the invoice
 * is then checked for completeness, and a job listing the cells in order is built from it. The
 * slots change a valid invoice or record in one or two places and compare the message or the cells
 * that result. Further slots cover the file names made from the payer and the drawn panels. No
 * workbook is written and no database is read.
 */
#include <QImage>
#include <QTest>

#include "bills/bill_export_panels.h"
#include "bills/bill_export_rows.h"
#include "bills/print_export_workbook.h"
#include "support/test_registry.h"

using namespace BillExport;
using PrintExport::Cell;

namespace {

// Passes the check as it stands, so each case can take away or add just what it is about. Only the
// first detail line is filled, and without a remark.
SingleInvoice validInvoice() {
  SingleInvoice in;
  in.开票项目 = QStringLiteral("0706 租赁业");
  in.发票种类 = QStringLiteral("10000004 广东省地方税收通用发票（电子-单联平推式）");
  in.付款方名称 = QStringLiteral("张三");
  in.证件类型 = QStringLiteral("6 身份证");
  in.lines[0] = {QStringLiteral("租金"), QStringLiteral("100.00"), QString()};
  return in;
}

// The detail text is the one part that varies; the phone, the certificate number and the total
// stay empty.
BillExportRow record(const QString& detail) {
  BillExportRow r;
  r.开票项目 = QStringLiteral("0706 租赁业");
  r.付款方类型 = QStringLiteral("0 个人");
  r.付款方名称 = QStringLiteral("李四");
  r.付款方证件类型 = QStringLiteral("6 身份证");
  r.开票明细 = detail;
  return r;
}

// "E2=text" per cell, in job order
QStringList cells(const PrintExport::WorkbookJob& job) {
  QStringList out;
  for (const Cell& c : job.cells) {
    // The sign between place and value tells the kind: # integer, ~ number, = any other. "J2==1+1"
    // is therefore a cell that is not a number, whose value is =1+1.
    const char* kind = c.kind == Cell::Kind::Integer ? "#" : c.kind == Cell::Kind::Number ? "~" : "=";
    out << c.column + QString::number(c.row) + QString::fromLatin1(kind) + c.value;
  }
  return out;
}

// The cells of one column as "row:value", which shows the rows that were left out as well.
QStringList rowsOf(const PrintExport::WorkbookJob& job, const QString& column) {
  QStringList out;
  for (const Cell& c : job.cells)
    if (c.column == column) out << QString::number(c.row) + QLatin1Char(':') + c.value;
  return out;
}

}  // namespace

class BillExportTest : public QObject {
  Q_OBJECT

 private slots:
  void splitDetail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");  // "说明/金额/备注"
    // A comma separates the values of a line and "|" ends it. The closing "|" opens no further
    // line, so this text gives two lines and not three.
    QTest::newRow("two lines ended by |") << "房租,100,一月|水费,20,|" << QStringList{"房租/100/一月", "水费/20/"};
    QTest::newRow("last line without |") << "房租,100,一月|水费,20," << QStringList{"房租/100/一月", "水费/20/"};
    QTest::newRow("missing values empty") << "房租|" << QStringList{"房租//"};
    QTest::newRow("seven lines, five kept")
        << "a,1,|b,2,|c,3,|d,4,|e,5,|f,6,|g,7,|" << QStringList{"a/1/", "b/2/", "c/3/", "d/4/", "e/5/"};
    QTest::newRow("empty") << "" << QStringList{};
    // An empty line in front keeps its place, so the line after it is still counted as the second.
    QTest::newRow("empty line kept in place") << "|b,2,|" << QStringList{"//", "b/2/"};
  }
  void splitDetail() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList got;
    // The namespace is spelled out because inside the class the plain name finds the slot of the
    // same name.
    for (const DetailLine& l : BillExport::splitDetail(text)) got << l.说明 + '/' + l.金额 + '/' + l.备注;
    QCOMPARE(got, lines);
  }

  void singleCheck_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << ""
                           << "";
    QTest::newRow("no tax item") << "item"
                                 << "请选择开票项目及发票种类";
    QTest::newRow("no invoice kind") << "kind"
                                     << "请选择开票项目及发票种类";
    QTest::newRow("no payer name") << "payer"
                                   << "没有输入付款方名称";
    QTest::newRow("no certificate") << "cert"
                                    << "没有选择付款方证件";
    QTest::newRow("payer before certificate") << "payer+cert"
                                              << "没有输入付款方名称";
    QTest::newRow("remark alone on line 3") << "remark3"
                                            << "第3行发票明细数据不完整";
    QTest::newRow("lowest bad line reported") << "remark3+amount2"
                                              << "第2行发票明细数据不完整";
    QTest::newRow("line 1 empty, line 2 complete") << "move1to2"
                                                   << "";
    QTest::newRow("no line at all") << "nolines"
                                    << "没有输入发票明细";
    // The valid invoice itself is the case, as its only line has no remark.
    QTest::newRow("no remark is complete") << ""
                                           << "";
  }
  void singleCheck() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    SingleInvoice in = validInvoice();
    // Several changes are joined by "+", and an empty text gives no parts and so leaves the
    // invoice valid.
    for (const QString& c : change.split('+', Qt::SkipEmptyParts)) {
      if (c == "item") in.开票项目.clear();
      if (c == "kind") in.发票种类.clear();
      if (c == "payer") in.付款方名称.clear();
      if (c == "cert") in.证件类型.clear();
      if (c == "remark3") in.lines[2].备注 = QStringLiteral("备注");
      if (c == "amount2") in.lines[1].金额 = QStringLiteral("5");
      if (c == "move1to2") std::swap(in.lines[0], in.lines[1]);
      if (c == "nolines") in.lines[0] = {};
    }
    QCOMPARE(数据合法性检查(in), message);
  }

  void batchCheck_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << ""
                           << "";
    QTest::newRow("no tax item") << "item"
                                 << "请选择开票项目及发票种类";
    // Both the payer type and the name are missing from the second record, and the type is checked
    // first.
    QTest::newRow("type reported before name") << "type+name"
                                               << "第2份发票的收款方式没有选择";
    QTest::newRow("no name") << "name"
                             << "第2份发票没有输入付款方名称";
    QTest::newRow("no certificate") << "cert"
                                    << "第2份发票没有选择付款方证件";
    QTest::newRow("incomplete line") << "incomplete"
                                     << "第2份发票明细数据不完整";
    QTest::newRow("no detail") << "nodetail"
                               << "第2份发票没有发票明细";
  }
  void batchCheck() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    // The changes go to the second record, so a message has to name invoice 2 and not the first
    // one.
    std::vector<BillExportRow> rows{record("房租,100,|"), record("水费,20,|")};
    QString item = QStringLiteral("0706 租赁业");
    for (const QString& c : change.split('+', Qt::SkipEmptyParts)) {
      if (c == "item") item.clear();
      if (c == "type") rows[1].付款方类型.clear();
      if (c == "name") rows[1].付款方名称.clear();
      if (c == "cert") rows[1].付款方证件类型.clear();
      // The first line of this detail is complete, the second holds a remark alone, and that is
      // enough to reject the invoice.
      if (c == "incomplete") rows[1].开票明细 = QStringLiteral("水费,20,|,,备注|");
      if (c == "nodetail") rows[1].开票明细.clear();
    }
    // The lines are taken from the records after the change, so the check sees the same detail as
    // the records hold.
    QCOMPARE(P数据合法性检查(item, QStringLiteral("10000004 种类"), rows, gridLines(rows)), message);
  }

  void singleJobWritesCompleteLinesInOrder() {
    SingleInvoice in = validInvoice();
    in.单位 = true;
    in.手机号码 = QStringLiteral("013800138000");
    in.证件号码 = QStringLiteral("44010619900101123X");
    in.合计金额 = QStringLiteral("150.00");
    in.附注 = QStringLiteral("=1+1");
    in.lines[1] = {QStringLiteral("水费"), QStringLiteral("20"), QStringLiteral("三月")};
    // The third line stays empty and this is the fourth. The job closes the gap, so it lands on
    // row 4, straight after row 3.
    in.lines[3] = {QStringLiteral("电费"), QStringLiteral("约30元"), QString()};
    const PrintExport::WorkbookJob job = PrintExport::singleJob(in);
    // Phone and certificate number go into text columns: as a number 013800138000 would lose its
    // leading zero.
    QCOMPARE(job.textColumns, (QStringList{"E", "H"}));
    // Columns A to J stand once, on row 2, and K to M repeat for every line. The note =1+1 and the
    // amount 约30元 are not written as numbers, while 100.00 is a number that keeps its text.
    QCOMPARE(cells(job),
             (QStringList{"A2#1", "B2=" + in.发票种类, "C2=0706 租赁业", "D2=1 单位", "E2=013800138000", "F2=张三",
                          "G2=6 身份证", "H2=44010619900101123X", "I2~150.00", "J2==1+1", "K2=租金", "L2~100.00",
                          "M2=", "K3=水费", "L3~20", "M3=三月", "K4=电费", "L4=约30元", "M4="}));
  }

  void batchJobPutsInvoiceOnItsFirstLine() {
    std::vector<BillExportRow> rows{record("房租,100,|水费,20,|"), record("电费,30,|")};
    rows[1].付款方手机号码 = QStringLiteral("0757123");
    rows[1].合计金额 = QStringLiteral("30.00");
    const PrintExport::WorkbookJob job = PrintExport::batchJob(QStringLiteral("种类"), rows, gridLines(rows));
    // The first invoice has two lines and takes rows 2 and 3, so the second begins on row 4 with
    // the number 2.
    QCOMPARE(rowsOf(job, "A"), (QStringList{"2:1", "4:2"}));
    QCOMPARE(rowsOf(job, "K"), (QStringList{"2:房租", "3:水费", "4:电费"}));
    // Invoice columns are written on the invoice's first row even when empty, and row 3 gets no
    // such cell at all.
    QCOMPARE(rowsOf(job, "E"), (QStringList{"2:", "4:0757123"}));
    QCOMPARE(rowsOf(job, "J"), (QStringList{"2:", "4:"}));
    QCOMPARE(job.textColumns, (QStringList{"E", "H"}));
    for (const Cell& c : job.cells)
      if (c.column == "I" && c.row == 4) QCOMPARE(int(c.kind), int(Cell::Kind::Number));
  }

  void amountKinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("decimal") << "12.50" << true;
    QTest::newRow("integer") << "12" << true;
    QTest::newRow("negative") << "-3.5" << true;
    QTest::newRow("formula") << "=1+1" << false;
    QTest::newRow("words") << "约30元" << false;
    // Only digits with an optional sign and decimal point are seen here to count as numbers. A
    // thousands comma or an exponent leaves the amount as it was typed.
    QTest::newRow("thousands") << "1,000.00" << false;
    QTest::newRow("exponent") << "1e5" << false;
    QTest::newRow("empty") << "" << false;
  }
  void amountKinds() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(PrintExport::amountKind(text) == Cell::Kind::Number, number);
  }

  // The payer's name is free text that becomes a file name, so path separators, leading dots,
  // reserved signs and invisible characters are dropped. Ordinary letters keep their order.
  void safeBaseNames_data() {
    QTest::addColumn<QString>("payer");
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks and line breaks") << "张 三\r\n公司\n一部"
                                            << "张三公司一部";
    QTest::newRow("separators") << "a/b\\c:d"
                                << "abcd";
    QTest::newRow("climbing out") << "../../etc/passwd"
                                  << "etcpasswd";
    QTest::newRow("reserved characters") << "a*b?c\"d<e>f|g"
                                         << "abcdefg";
    QTest::newRow("control characters") << QString("a") + QChar(7) + "b" + QChar(0x200b) << "ab";
    // Windows reserves con as a device name whatever its case, so the name is set apart by an
    // underscore.
    QTest::newRow("device name") << "con"
                                 << "_con";
    QTest::newRow("only dots") << "..."
                               << "";
    QTest::newRow("only blanks") << "  \n"
                                 << "";
  }
  void safeBaseNames() {
    QFETCH(QString, payer);
    QFETCH(QString, name);
    QCOMPARE(PrintExport::safeBaseName(payer), name);
  }

  // The export file is named after the payer: a name longer than a file name may be is cut by
  // whole characters to 255 bytes, ".xls" kept.
  void singleFileNames_data() {
    QTest::addColumn<QString>("payer");
    QTest::addColumn<QString>("file");
    // One of these characters takes 3 bytes in UTF-8. 83 of them and ".xls" make 249 + 4 = 253
    // bytes, while 84 would make 256.
    QTest::newRow("84 characters") << QString(84, QChar(u'付')) << QString(83, QChar(u'付')) + ".xls";
    QTest::newRow("200 characters") << QString(200, QChar(u'款')) << QString(83, QChar(u'款')) + ".xls";
    QTest::newRow("83 characters fit") << QString(83, QChar(u'方')) << QString(83, QChar(u'方')) + ".xls";
    // Each character takes 4 bytes in UTF-8 and two units in a QString. 62 of them make 248 + 4 =
    // 252 bytes, 63 would make 256, and a cut by single units could split a pair.
    QTest::newRow("beyond the basic plane") << QString("𠀀").repeated(70) << QString("𠀀").repeated(62) + ".xls";
    // With one byte a letter the limit is met exactly: 251 + 4 = 255.
    QTest::newRow("latin letters") << QString(300, QChar(u'a')) << QString(251, QChar(u'a')) + ".xls";
    QTest::newRow("made safe first") << "张 三/公司"
                                     << "张三公司.xls";
    // When no character is left the result is empty, without ".xls", so a caller can tell that
    // there is no name.
    QTest::newRow("nothing left") << "../.."
                                  << "";
  }
  void singleFileNames() {
    QFETCH(QString, payer);
    QFETCH(QString, file);
    const QString name = PrintExport::singleFileName(payer);
    QCOMPARE(name, file);
    // The limit is one of bytes and not of characters, hence the length of the UTF-8 form.
    QVERIFY(name.toUtf8().size() <= 255);
  }

  void batchFileNameHasTheMoment() {
    // Year, month, day, hour, minute and second follow each other, each padded with zeros: 5:06:07
    // becomes 050607.
    QCOMPARE(PrintExport::batchFileName(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
             QStringLiteral("批处理票据打印文件20260304050607.xls"));
  }

  void payerPanelTexts() {
    using namespace BillExportPanels;
    const auto texts = payerTexts({"付款方式", "手机", "付款方", "证件"}, {"0 个人", "139", "王五", "6 身份证", "123"});
    // Four captions come first, as 0 to 3, then the five values as 4 to 8. The certificate number
    // is the value without a caption of its own.
    QCOMPARE(int(texts.size()), 9);
    QCOMPARE(texts[0].top, 60 + 225);
    QCOMPARE(texts[4].left, 840);
    QCOMPARE(texts[4].text, QStringLiteral("0 个人"));
    QVERIFY(texts[4].value && !texts[0].value);
    // the certificate number stands on the certificate line
    QCOMPARE(texts[8].text, QStringLiteral("123"));
    QCOMPARE(texts[8].left, 1770);
    QCOMPARE(texts[8].top, 780 + 225);
    const auto bill = billTexts({"实际票据编号：", "票据编号："}, {"00000101", "A9"});
    // Two captions and then two values, so 2 and 3 are the numbers themselves.
    QCOMPARE(bill[2].left, 60);
    QCOMPARE(bill[2].top, 300 + 225);
    QCOMPARE(bill[3].top, 870 + 225);
  }

  void panelPictureIsDrawnFresh() {
    using namespace BillExportPanels;
    const std::array<QString, 4> captions{"付款方式", "手机", "付款方", "证件"};
    const QFont font;
    const QImage withNumber = draw(kPayerWidth, kPanelHeight,
                                   payerTexts(captions, {"0 个人", "", "王五", "6 身份证", "123"}), Qt::black, font)
                                  .toImage();
    // Drawn after the picture with the number and from the same captions, so that anything carried
    // over from the first drawing would show.
    const QImage without =
        draw(kPayerWidth, kPanelHeight, payerTexts(captions, {"0 个人", "", "王五", "6 身份证", ""}), Qt::black, font)
            .toImage();
    // Positions and sizes are in twips, 15 to a pixel.
    QCOMPARE(withNumber.size(), QSize(kPayerWidth / 15, kPanelHeight / 15));
    QVERIFY(withNumber != without);
    // right of the certificate type's place only the number was drawn
    bool inked = false;
    // The area starts at pixel 1770 / 15 = 118 across and 780 / 15 + 10 = 62 down, where the
    // number stands in the other picture. Here it has to be pure white.
    for (int x = 1770 / 15; x < withNumber.width(); ++x)
      for (int y = 780 / 15 + 10; y < withNumber.height(); ++y)
        if (without.pixel(x, y) != qRgb(255, 255, 255)) inked = true;
    QVERIFY(!inked);
    // values in &H808000
    bool teal = false;
    // &H808000 lists blue, green, red, so the colour has blue and green at 128 and no red. The
    // black captions are smoothed to greys at most, whose red and blue are alike, so strong blue
    // with little red can come only from a value.
    for (int x = 0; x < withNumber.width() && !teal; ++x)
      for (int y = 0; y < withNumber.height() && !teal; ++y)
        if (QColor(withNumber.pixel(x, y)).blue() > 60 && QColor(withNumber.pixel(x, y)).red() < 40) teal = true;
    QVERIFY(teal);
  }
};

PACTORA_TEST(BillExportTest)
#include "bill_export_test.moc"
