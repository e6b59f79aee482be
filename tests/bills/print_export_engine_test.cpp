// The print file through the real office engine, read back with the xlrd reader.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "bills/print_export_workbook.h"
#include "platform/settings_store.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

// GDDSFP: a header in A1:B1, a wide column B, leftovers in rows 2–10 of A–M and "留" in N;
// a second sheet "说明".
const char* const kFull = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="2in"/></style:style>
<style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="0.8in"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="GDDSFP">
<table:table-column table:style-name="co2"/><table:table-column table:style-name="co1"/><table:table-column table:style-name="co2" table:number-columns-repeated="12"/>
<table:table-row><table:table-cell office:value-type="string"><text:p>序号</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>发票种类</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="9"><table:table-cell office:value-type="string"><text:p>旧</text:p></table:table-cell><table:table-cell table:number-columns-repeated="12" office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>留</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="说明"><table:table-row><table:table-cell office:value-type="string"><text:p>第二页</text:p></table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
)";

QString sheetDocument(const QString& sheet, const QString& rows) {
  return QStringLiteral(
             R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="%1">%2</table:table></office:spreadsheet></office:body></office:document>
)")
      .arg(sheet, rows);
}

const char* const kHeaderRow =
    R"(<table:table-row><table:table-cell office:value-type="string"><text:p>序号</text:p></table:table-cell></table:table-row>)";

// Every sheet of a workbook as JSON: names, and for GDDSFP its cells [type, value], the
// column widths and the number format of E2 and H2.
const char* const kReader = R"(
import json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_name("GDDSFP")
cells = [[[s.cell(r, c).ctype, s.cell(r, c).value] for c in range(s.ncols)] for r in range(s.nrows)]
def fmt(r, c):
    if r >= s.nrows or c >= s.ncols: return ""
    return b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str
widths = {str(c): s.colinfo_map[c].width for c in range(14) if c in s.colinfo_map}
others = [[b.sheet_by_name(n).cell(0, 0).value] for n in b.sheet_names() if n != "GDDSFP"]
print(json.dumps({"sheets": b.sheet_names(), "cells": cells, "widths": widths,
                  "E2": fmt(1, 4), "H2": fmt(1, 7), "others": others}))
)";

bool haveReader() {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
  return p.waitForFinished(60000) && p.exitCode() == 0;
}

QJsonObject readBack(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    qWarning("reader: %s", p.readAllStandardError().constData());
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The cell's value as text: numbers as integers or decimals, empty cells "".
QString cell(const QJsonObject& book, int row, int col) {
  const QJsonArray rows = book[QStringLiteral("cells")].toArray();
  if (row - 1 >= rows.size()) return QString();
  const QJsonArray cells = rows[row - 1].toArray();
  if (col >= cells.size()) return QString();
  const QJsonArray c = cells[col].toArray();
  const int type = c[0].toInt();
  if (type == 2) return QStringLiteral("#") + QString::number(c[1].toDouble());
  if (type == 1) return c[1].toString();
  return QString();
}

int column(char letter) { return letter - 'A'; }

BillExport::SingleInvoice invoice() {
  BillExport::SingleInvoice in;
  in.开票项目 = QStringLiteral("0706 租赁业");
  in.发票种类 = QStringLiteral("10000004 种类");
  in.单位 = true;
  in.手机号码 = QStringLiteral("013800138000");
  in.付款方名称 = QStringLiteral("张三");
  in.证件类型 = QStringLiteral("6 身份证");
  in.证件号码 = QStringLiteral("440106199001011234");
  in.合计金额 = QStringLiteral("150.50");
  in.附注 = QStringLiteral("=1+1");
  in.lines[0] = {QStringLiteral("租金"), QStringLiteral("100.50"), QStringLiteral("一月")};
  in.lines[1] = {QStringLiteral("水费"), QStringLiteral("20"), QString()};
  in.lines[3] = {QStringLiteral("电费"), QStringLiteral("30"), QStringLiteral("=SUM(A1)")};
  return in;
}

Openers::BillExportRow record(const QString& payer, const QString& mobile, const QString& detail) {
  Openers::BillExportRow r;
  r.开票项目 = QStringLiteral("0706 租赁业");
  r.付款方类型 = QStringLiteral("0 个人");
  r.付款方手机号码 = mobile;
  r.付款方名称 = payer;
  r.付款方证件类型 = QStringLiteral("6 身份证");
  r.付款方证件号码 = QStringLiteral("000106199001011234");
  r.合计金额 = QStringLiteral("10.00");
  r.开票明细 = detail;
  return r;
}

}  // namespace

class PrintExportEngineTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString full_, header_, wrong_;
  QJsonObject template_;
  QString skip_;

#define NEEDS_ENGINE() \
  if (!skip_.isEmpty()) QSKIP(qPrintable(skip_))

  QString out(const QString& name) const { return dir_.filePath(QStringLiteral("out/") + name); }
  QStringList leftovers() const {
    return QDir(dir_.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
  }

 private slots:
  // A skip in initTestCase would leak into the test classes that run after this one in the
  // binary, so each case skips by itself.
  void initTestCase() {
    if (TestDb::isPostgres())
      skip_ = QStringLiteral("the print file needs no database: it runs with the SQLite variant only");
    else if (!PrintExport::OfficeEngine::available())
      skip_ = QStringLiteral("no office engine (libreoffice-calc-nogui, python3-uno): scripts/setup installs them");
    else if (!haveReader())
      skip_ = QStringLiteral("no xlrd reader (python3-xlrd): scripts/setup installs it");
    if (!skip_.isEmpty()) return;
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("600")));
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("out")));
    const std::pair<QString, QString> fixtures[] = {
        {QStringLiteral("full.fods"), QString::fromUtf8(kFull)},
        {QStringLiteral("header.fods"), sheetDocument(QStringLiteral("GDDSFP"), QString::fromUtf8(kHeaderRow))},
        {QStringLiteral("wrong.fods"), sheetDocument(QStringLiteral("Sheet1"), QString::fromUtf8(kHeaderRow))}};
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir_.filePath("profile")).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                     QStringLiteral("--outdir"), dir_.path()};
    for (const auto& [name, text] : fixtures) {
      QFile f(dir_.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text.toUtf8());
      args << f.fileName();
    }
    QProcess convert;
    convert.start(QStandardPaths::findExecutable(QStringLiteral("soffice")), args);
    QVERIFY(convert.waitForFinished(600000));
    full_ = dir_.filePath(QStringLiteral("full.xls"));
    header_ = dir_.filePath(QStringLiteral("header.xls"));
    wrong_ = dir_.filePath(QStringLiteral("wrong.xls"));
    QVERIFY2(QFile::exists(full_) && QFile::exists(header_) && QFile::exists(wrong_), convert.readAllStandardError());
    template_ = readBack(full_);
    QCOMPARE(cell(template_, 5, column('C')), QStringLiteral("#7"));
  }

  void singleInvoiceIntoTheTemplate() {
    NEEDS_ENGINE();
    const QString target = out(QStringLiteral("张三.xls"));
    QCOMPARE(PrintExport::makeExportFile(full_, target, PrintExport::singleJob(invoice())), QString());
    QCOMPARE(leftovers(), QStringList{QStringLiteral("张三.xls")});
    const QJsonObject b = readBack(target);
    QCOMPARE(b[QStringLiteral("sheets")], template_[QStringLiteral("sheets")]);
    QCOMPARE(b[QStringLiteral("others")], template_[QStringLiteral("others")]);
    // column widths as the template has them (the stored unit rounds by a few 1/256 characters);
    // E and H get a column record of their own for the text format, at the fixture's 0.8in
    const QJsonObject before = template_[QStringLiteral("widths")].toObject();
    const QJsonObject after = b[QStringLiteral("widths")].toObject();
    QVERIFY(before.contains(QStringLiteral("1")));
    for (const QString& c : after.keys()) {
      const int expected = before.contains(c) ? before[c].toInt() : 2317;
      QVERIFY2(before.contains(c) || c == QStringLiteral("4") || c == QStringLiteral("7"), qPrintable(c));
      QVERIFY2(std::abs(after[c].toInt() - expected) <= 8, qPrintable(c));
    }
    QCOMPARE(after.contains(QStringLiteral("1")), true);
    QCOMPARE(b[QStringLiteral("cells")].toArray()[0], template_[QStringLiteral("cells")].toArray()[0]);
    // lines 1, 2 and 4 on rows 2–4; invoice values on row 2
    QCOMPARE(cell(b, 2, column('A')), QStringLiteral("#1"));
    QCOMPARE(cell(b, 2, column('D')), QStringLiteral("1 单位"));
    QCOMPARE(cell(b, 2, column('E')), QStringLiteral("013800138000"));
    QCOMPARE(cell(b, 2, column('H')), QStringLiteral("440106199001011234"));
    QCOMPARE(b[QStringLiteral("E2")].toString(), QStringLiteral("@"));
    QCOMPARE(b[QStringLiteral("H2")].toString(), QStringLiteral("@"));
    QCOMPARE(cell(b, 2, column('I')), QStringLiteral("#150.5"));
    QCOMPARE(cell(b, 2, column('J')), QStringLiteral("=1+1"));
    QCOMPARE(cell(b, 2, column('K')), QStringLiteral("租金"));
    QCOMPARE(cell(b, 2, column('L')), QStringLiteral("#100.5"));
    QCOMPARE(cell(b, 3, column('K')), QStringLiteral("水费"));
    QCOMPARE(cell(b, 3, column('A')), QString());
    QCOMPARE(cell(b, 4, column('K')), QStringLiteral("电费"));
    QCOMPARE(cell(b, 4, column('M')), QStringLiteral("=SUM(A1)"));
    // leftovers cleared in A–M, N kept
    for (int r = 5; r <= 10; ++r)
      for (char c = 'A'; c <= 'M'; ++c) QCOMPARE(cell(b, r, column(c)), QString());
    for (int r = 2; r <= 10; ++r) QCOMPARE(cell(b, r, column('N')), QStringLiteral("留"));
  }

  void batchIntoTheTemplate() {
    NEEDS_ENGINE();
    const std::vector<Openers::BillExportRow> rows{record("甲", "13800138000", "房租,100,|水费,20,|"),
                                                   record("乙", "07578888", "电费,5.5,备注|")};
    const QString target = out(QStringLiteral("批处理.xls"));
    QCOMPARE(PrintExport::makeExportFile(full_, target,
                                         PrintExport::batchJob(QStringLiteral("种类"), rows, BillExport::gridLines(rows))),
             QString());
    const QJsonObject b = readBack(target);
    QCOMPARE(cell(b, 2, column('A')), QStringLiteral("#1"));
    QCOMPARE(cell(b, 3, column('A')), QString());
    QCOMPARE(cell(b, 3, column('K')), QStringLiteral("水费"));
    QCOMPARE(cell(b, 4, column('A')), QStringLiteral("#2"));
    QCOMPARE(cell(b, 4, column('F')), QStringLiteral("乙"));
    QCOMPARE(cell(b, 4, column('E')), QStringLiteral("07578888"));
    QCOMPARE(cell(b, 4, column('H')), QStringLiteral("000106199001011234"));
    QCOMPARE(cell(b, 4, column('L')), QStringLiteral("#5.5"));
    QCOMPARE(cell(b, 2, column('B')), QStringLiteral("种类"));
    QCOMPARE(cell(b, 5, column('A')), QString());
    QCOMPARE(cell(b, 5, column('N')), QStringLiteral("留"));
  }

  void headerOnlyTemplateKeepsItsHeader() {
    NEEDS_ENGINE();
    const QString target = out(QStringLiteral("header.xls"));
    QCOMPARE(PrintExport::makeExportFile(header_, target, PrintExport::singleJob(invoice())), QString());
    const QJsonObject b = readBack(target);
    QCOMPARE(cell(b, 1, 0), QStringLiteral("序号"));
    QCOMPARE(cell(b, 2, column('K')), QStringLiteral("租金"));
    QVERIFY(QFile::remove(target));
  }

  void wrongTemplateLeavesNothing() {
    NEEDS_ENGINE();
    QCOMPARE(PrintExport::makeExportFile(wrong_, out(QStringLiteral("错.xls")), PrintExport::singleJob(invoice())),
             QStringLiteral("模板文件不是票据打印模板文件，请核对"));
    QVERIFY(!leftovers().contains(QStringLiteral("错.xls")));
    for (const QString& f : leftovers()) QVERIFY2(!f.startsWith(QLatin1Char('.')), qPrintable(f));
  }

  void killedEngineLeavesNothing() {
    NEEDS_ENGINE();
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("1")));
    const QString message =
        PrintExport::makeExportFile(full_, out(QStringLiteral("超时.xls")), PrintExport::singleJob(invoice()));
    QVERIFY(SettingsStore::write(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), QStringLiteral("600")));
    QCOMPARE(message, QStringLiteral("生成导出文件失败：电子表格程序在 1 秒内没有完成"));
    QVERIFY(!leftovers().contains(QStringLiteral("超时.xls")));
    for (const QString& f : leftovers()) QVERIFY2(!f.startsWith(QLatin1Char('.')), qPrintable(f));
  }
};

PACTORA_TEST(PrintExportEngineTest)
#include "print_export_engine_test.moc"
