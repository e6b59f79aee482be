/*
 * Checks the VAT rules as plain functions, without a window or a database: fitting text to a
 * field, building the import document, reading the result line, and naming, writing and reading
 * the small setting files. Expected files are spelled out in full and compared as GBK bytes, so
 * encoding, line ends and blanks count as much as the text. Tests that touch the disk work in
 * their own temporary folder, so no test relies on another or on the order they run in.
 */
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "bills/vat_files.h"
#include "core/vat_rules.h"
#include "common/setting_field.h"
#include "support/files.h"
#include "support/test_registry.h"

using namespace VatRules;

namespace {

// Both ends are included when the step reaches them: 1 to 170 by 13 gives 14 numbers, the last
// being 170.
QString joinNumbers(int from, int to, int step = 1) {
  QStringList out;
  for (int i = from; i <= to; i += step) out << QString::number(i);
  return out.join(QLatin1Char(','));
}

// The fixed lines around the invoice lines, as the tax-disk program expects them.
QString head(const QString& djh, const QString& name, const QString& remark) {
  // The three values go in through one arg() call, so a percent sign inside a name or remark is
  // not taken for a placeholder. The values must already be XML-escaped, since nothing is escaped
  // here.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<Kp>\r\n<Version>2.0</Version>\r\n<Fpxx>\r\n<Zsl>1</Zsl>\r\n"
             "<Fpsj>\r\n<Fp>\r\n<Djh>%1</Djh>\r\n<Gfmc>%2</Gfmc>\r\n<Gfsh>91440300</Gfsh>\r\n<Gfyhzh>工行 "
             "6222</Gfyhzh>\r\n"
             "<Gfdzdh>深圳 "
             "0755</Gfdzdh>\r\n<Bz>%3</Bz>\r\n<Fhr>李娜</Fhr>\r\n<Skr>李娜</Skr>\r\n<Spbmbbh>10.0</Spbmbbh>\r\n"
             "<Hsbz>0</Hsbz>\r\n<Sgbz>0</Sgbz>\r\n<Spxx>\r\n")
      .arg(djh, name, remark);
}
// Closes, in reverse order, the elements that head() leaves open.
const QString kTail = QStringLiteral("</Spxx>\r\n</Fp>\r\n</Fpsj>\r\n</Fpxx>\r\n</Kp>\r\n");

// Expects values as they stand in the finished document, so a test passes 12.500000 where the
// invoice holds 12.5. The goods code comes fifth here but last in an invoice line.
QString sph(int i, const QString& name, const QString& model, const QString& unit, const QString& code,
            const QString& dj, const QString& sl, const QString& je, const QString& slv) {
  return QStringLiteral(
             "<Sph>\r\n<Xh>%1</Xh>\r\n<Spmc>%2</Spmc>\r\n<Ggxh>%3</Ggxh>\r\n<Jldw>%4</Jldw>\r\n<Spbm>%5</Spbm>\r\n"
             "<Qyspbm>01</Qyspbm>\r\n<Syyhzcbz>0</Syyhzcbz>\r\n<Lslbz></Lslbz>\r\n<Yhzcsm></Yhzcsm>\r\n<Dj>%6</Dj>\r\n"
             "<Sl>%7</Sl>\r\n<Je>%8</Je>\r\n<Slv>%9</Slv>\r\n<Kce></Kce>\r\n</Sph>\r\n")
      .arg(QString::number(i), name, model, unit, code, dj, sl, je, slv);
}

// The buyer array holds name, tax number, address, bank and remark at indexes 0 to 4. The document
// writes the bank before the address, so the order here differs from that in head(). The user name
// fills both Fhr and Skr.
Invoice buyerOnly(const QString& name, const QString& remark) {
  Invoice inv;
  inv.buyer = {name, QStringLiteral("91440300"), QStringLiteral("深圳 0755"), QStringLiteral("工行 6222"), remark};
  inv.userName = QStringLiteral("李娜");
  inv.goodsCodeVersion = QStringLiteral("10.0");
  return inv;
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. QFETCH finds a
// column by name and needs exactly the type given to addColumn.
class VatRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // The limit is 40 units, where a Chinese character takes two and a digit, letter or comma one.
  // Text that fits is left alone, even with a run in it; longer text first has its runs shortened
  // and is cut only if that is not enough. In the Chinese list six entries take 36 units and 125
  // brings them to 39, so the next 室 would end at 41 and is dropped.
  void modelTextFitted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits already") << "101,102,103"
                                  << "101,102,103";
    QTest::newRow("exactly 40 units") << QString(20, QChar(0x4E00)) << QString(20, QChar(0x4E00));
    QTest::newRow("one run") << joinNumbers(10, 30) << "10-30";
    // This text has 44 units, so it is shortened. The end of a run keeps only its last two digits:
    // 1101 to 1103 becomes 1101-03. The gap of 2 before 1105 breaks the run.
    QTest::newRow("runs and lone numbers") << "1101,1102,1103,1105,1201,1202,1203,1204,1301"
                                           << "1101-03,1105,1201-04,1301";
    QTest::newRow("run closed before a last lone number") << joinNumbers(301, 312) + ",320"
                                                          << "301-12,320";
    // A gap of 13 continues a run although a gap of 2 does not. The end, 170, is written as 70.
    QTest::newRow("steps of 13 continue") << joinNumbers(1, 170, 13) << "1-70";
    QTest::newRow("25 Chinese, no comma") << QString(25, QChar(0x4E2D)) << QString(20, QChar(0x4E2D));
    QTest::newRow("41 letters") << QString(41, QLatin1Char('a')) << QString(40, QLatin1Char('a'));
    // The b after the wide character is not moved up into the free unit; the text ends at the
    // first character that does not fit.
    QTest::newRow("a wide character that would end at 41 is left out")
        << QString(39, QLatin1Char('a')) + QStringLiteral("中b") << QString(39, QLatin1Char('a'));
    // Gaps of 2 form no run, so the 83 units are simply cut. Ten numbers with their commas fill
    // exactly 40, and the result ends on the comma after 118.
    QTest::newRow("no run: cut at 40 characters, in a number")
        << joinNumbers(100, 140, 2) << joinNumbers(100, 140, 2).left(40);
    // the cut counts units, so a Chinese list stays within the field
    QTest::newRow("Chinese list within 40 units")
        << QStringLiteral("101室,105室,109室,113室,117室,121室,125室,129室,133室,137室,141室")
        << QStringLiteral("101室,105室,109室,113室,117室,121室,125");
  }
  void modelTextFitted() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString out = 规格型号处理(text);
    QCOMPARE(out, expected);
    // Measures the width on its own, so a wrong expected text that is too wide fails as well.
    QVERIFY(宽度(out) <= 40);
  }

  // The sequence is padded with zeros to eight digits and put after the prefix: 12 and 345 give 12
  // followed by 00000345. A longer sequence is kept whole rather than cut. The qint64 casts match
  // the column type.
  void documentNumber_data() {
    QTest::addColumn<int>("prefix");
    QTest::addColumn<qint64>("sequence");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << 12 << qint64(345) << "1200000345";
    QTest::newRow("888 and 1") << 888 << qint64(1) << "88800000001";
    QTest::newRow("nine digits kept") << 7 << qint64(123456789) << "7123456789";
  }
  void documentNumber() {
    QFETCH(int, prefix);
    QFETCH(qint64, sequence);
    QFETCH(QString, expected);
    QCOMPARE(单据号(prefix, sequence), expected);
  }

  void importDocumentGoldenBytes() {
    Invoice inv = buyerOnly(QStringLiteral("翠湖&置业\"公司\"<A>"), QString());
    // Quantity 2 and price 12.5 do not make 100: amounts are copied, not recalculated. The price
    // gets six decimals and the amount two, while the tax of 5.66 has no place in the document.
    inv.lines.push_back({QStringLiteral("物业管理服务"), QStringLiteral("1-3"), QStringLiteral("月"),
                         QStringLiteral("2"), QStringLiteral("12.5"), QStringLiteral("100"), QStringLiteral("0.06"),
                         QStringLiteral("5.66"), QStringLiteral("304050202")});
    // Values that are not numbers pass through: the price 约 stays as text, an empty amount stays
    // empty, and the blanks around the quantity are kept.
    inv.lines.push_back({QStringLiteral("维修材料"), QString(), QString(), QStringLiteral(" 1 "), QStringLiteral("约"),
                         QString(), QStringLiteral("0.13"), QStringLiteral("1.00"), QStringLiteral("107")});
    const Document doc = 建立接口文件(inv, 单据号(12, 345));
    QCOMPARE(doc.error, QString());
    const QString expected =
        head(QStringLiteral("1200000345"), QStringLiteral("翠湖&amp;置业&quot;公司&quot;&lt;A&gt;"), QString()) +
        sph(1, QStringLiteral("物业管理服务"), QStringLiteral("1-3"), QStringLiteral("月"), QStringLiteral("304050202"),
            QStringLiteral("12.500000"), QStringLiteral("2"), QStringLiteral("100.00"), QStringLiteral("0.06")) +
        sph(2, QStringLiteral("维修材料"), QString(), QString(), QStringLiteral("107"), QStringLiteral("约"),
            QStringLiteral(" 1 "), QString(), QStringLiteral("0.13")) +
        kTail;
    QCOMPARE(doc.bytes, TestFiles::gbk(expected));
  }

  // An invoice without lines still gives a complete document, with nothing between the Spxx tags.
  void headerOnlyDocument() {
    const Document doc =
        建立接口文件(buyerOnly(QStringLiteral("个人"), QStringLiteral("3月")), QStringLiteral("88800000001"));
    QCOMPARE(doc.bytes,
             TestFiles::gbk(head(QStringLiteral("88800000001"), QStringLiteral("个人"), QStringLiteral("3月")) + kTail));
  }

  // Control characters such as tab and line feed are refused too, though GBK has codes for them.
  // The message names the field, or the invoice line counted from 1, and then the character.
  void importDocumentRefusesWhatGbkCannotCarry_data() {
    QTest::addColumn<int>("where");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("emoji in the buyer") << 0 << QStringLiteral("翠湖😀") << QStringLiteral("名称含有无法导出的字符：");
    QTest::newRow("tab in the remark") << 4 << QStringLiteral("a\tb")
                                       << QStringLiteral("备注含有无法导出的字符：U+0009");
    QTest::newRow("line break in an item")
        << 9 << QStringLiteral("维修\n材料") << QStringLiteral("第1行项目含有无法导出的字符：U+000A");
  }
  void importDocumentRefusesWhatGbkCannotCarry() {
    QFETCH(int, where);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Invoice inv = buyerOnly(QStringLiteral("甲"), QString());
    inv.lines.push_back({QStringLiteral("物业"),
                         {},
                         {},
                         QStringLiteral("1"),
                         QStringLiteral("1"),
                         QStringLiteral("1"),
                         QStringLiteral("0.06"),
                         {},
                         QStringLiteral("3")});
    // Values below 5 are indexes into the buyer array; any other value puts the text in the name
    // of the first line.
    if (where < 5)
      inv.buyer[size_t(where)] = text;
    else
      inv.lines[0].name = text;
    const Document doc = 建立接口文件(inv, QStringLiteral("1"));
    QVERIFY2(doc.error.startsWith(message), qPrintable(doc.error));
    // A refusal must leave no partial document that a caller could write to disk.
    QVERIFY(doc.bytes.isEmpty());
  }

  // Full-width colons separate the outer parts and full-width commas the inner ones: count, a
  // second value, invoice number. A count of 1 with a number means issued. The number stays text,
  // because 00012345 would lose its zeros as an integer.
  void resultLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("number");
    const int issued = int(ResultLine::Kind::Issued), none = int(ResultLine::Kind::NothingIssued),
              bad = int(ResultLine::Kind::Malformed);
    QTest::newRow("issued, leading zeros kept") << "4100000041：成功：1，0，00012345：" << issued << "00012345";
    QTest::newRow("only the first line") << "1：成功：1，0，777\r\n1：成功：1，0，888" << issued << "777";
    QTest::newRow("count 0") << "4100000041：失败：0，0，：税控盘未连接" << none << "";
    QTest::newRow("garbled") << "锟斤拷烫烫烫" << bad << "";
    QTest::newRow("two parts only") << "1：成功：1，0" << bad << "";
    QTest::newRow("count not a number") << "1：成功：x，0，5" << bad << "";
    QTest::newRow("empty") << "" << bad << "";
  }
  void resultLine() {
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, number);
    const ResultLine r = 解析回写文件(TestFiles::gbk(line));
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.invoiceNumber, number);
  }

  // The leading office code is skipped and the next word becomes the file name, so 一期 is not used.
  void configFileName_data() {
    QTest::addColumn<QString>("office");
    QTest::addColumn<QString>("expected");  // "" = none
    QTest::newRow("first word of the name") << "012 东区 一期"
                                            << "东区.Cfg";
    QTest::newRow("separators and dots dropped") << "01 ../../etc"
                                                 << "etc.Cfg";
    QTest::newRow("backslashes and colon") << "01 C:\\Windows\\x"
                                           << "CWindowsx.Cfg";
    // Windows reserves CON even with an extension, so CON.Cfg would not be an ordinary file.
    QTest::newRow("reserved device name") << "01 CON"
                                          << "";
    QTest::newRow("nothing left") << "01 ..."
                                  << "";
    QTest::newRow("no name") << "01"
                             << "";
  }
  void configFileName() {
    QFETCH(QString, office);
    QFETCH(QString, expected);
    const std::optional<QString> name = 接口配置文件名(office);
    QCOMPARE(name.value_or(QString()), expected);
    if (name) {
      // The name is joined to a folder, so it must hold nothing that leads out of it.
      QVERIFY(!name->contains(QLatin1Char('/')) && !name->contains(QLatin1Char('\\')));
      QVERIFY(!name->contains(QStringLiteral("..")));
    }
  }

  void configFileRoundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("东区.Cfg"));
    // Comma, quotes, leading blank, empty line and final backslash are all stored as they are,
    // with no quoting or escaping.
    const std::array<QString, 4> lines = {QStringLiteral("D:\\导出,1"), QStringLiteral(" \"回写\""), QString(),
                                          QStringLiteral("d:\\out\\")};
    QString error;
    QVERIFY(写接口配置(path, lines, &error));
    QCOMPARE(TestFiles::readFile(path), TestFiles::gbk(QStringLiteral("D:\\导出,1\r\n \"回写\"\r\n\r\nd:\\out\\\r\n")));
    QCOMPARE(*读接口配置(path), lines);

    // six lines show four; two lines leave the others empty
    TestFiles::putFile(path, TestFiles::gbk(QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n")));
    QCOMPARE(读接口配置(path)->at(3), QStringLiteral("d"));
    // 读接口配置 always fills four places, whereas 读接口配置行 returns only lines that are present, at most
    // four here and two for the shorter file below.
    QCOMPARE(读接口配置行(path)->size(), 4);
    TestFiles::putFile(path, TestFiles::gbk(QStringLiteral("a\r\nb\r\n")));
    const auto two = *读接口配置(path);
    QCOMPARE(two[1], QStringLiteral("b"));
    QCOMPARE(two[2], QString());
    QCOMPARE(读接口配置行(path)->size(), 2);

    // a line GBK cannot carry leaves the file as it was
    const QByteArray before = TestFiles::readFile(path);
    // The text must be encoded before the file is opened for writing, or a failure would already
    // have emptied it.
    QVERIFY(!写接口配置(path, {QStringLiteral("😀"), {}, {}, {}}, &error));
    QVERIFY(error.contains(QStringLiteral("无法保存")));
    QCOMPARE(TestFiles::readFile(path), before);
    // A missing file gives no value at all, unlike a short file, which gives empty entries.
    QVERIFY(!读接口配置(dir.filePath(QStringLiteral("无.Cfg"))));
  }

  // Writes with one function and reads with the other, so both must agree on encoding and line
  // end. The value holds no comma, since the reader would cut there.
  void oneLineFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZPDYPJLX.INI"));
    QString error;
    QVERIFY(写单行文件(path, QStringLiteral("01 增值税普通发票"), &error));
    QCOMPARE(TestFiles::readFile(path), TestFiles::gbk(QStringLiteral("01 增值税普通发票\r\n")));
    QCOMPARE(SettingField::read(path).value_or("<none>"), QStringLiteral("01 增值税普通发票"));
  }

  // The field rule of the one-value files, shared by the VAT window and the receipt window.
  void settingField_data() {
    QTest::addColumn<QByteArray>("bytes");  // "<none>": no file
    QTest::addColumn<QString>("value");     // "<none>": no value
    QTest::newRow("one line") << TestFiles::gbk(QStringLiteral("01 增值税普通发票\r\n")) << "01 增值税普通发票";
    QTest::newRow("leading blanks and tabs skipped") << QByteArray(" \t 33.0\r\n") << "33.0";
    QTest::newRow("cut at the first comma")
        << TestFiles::gbk(QStringLiteral("01 增值税普通发票,旧,x\r\n")) << "01 增值税普通发票";
    // Blanks are dropped only at the front; at the end just the line break goes.
    QTest::newRow("trailing blanks kept") << QByteArray("10.0  \r\n") << "10.0  ";
    QTest::newRow("first line only, no line end") << QByteArray("a\nb") << "a";
    QTest::newRow("empty file") << QByteArray() << "<none>";
    QTest::newRow("no file") << QByteArray("<none>") << "<none>";
    // Four MiB without a line end: reading stops at kMaxBytes, and the part read so far is
    // returned as the value.
    QTest::newRow("a huge line is read in part")
        << QByteArray(4 * 1024 * 1024, 'x') << QString(int(SettingField::kMaxBytes), 'x');
  }
  void settingField() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("商品编码版本号.BBH"));
    // The marker row creates no file, so the read meets a missing path. The same marker stands for
    // a missing value below.
    if (bytes != "<none>") TestFiles::putFile(path, bytes);
    QCOMPARE(SettingField::read(path).value_or(QStringLiteral("<none>")), value);
  }

  void resultFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::newRow("ours") << "10100000041_开票结果.txt"
                          << "10100000041";
    QTest::newRow("letters in another case") << "10100000041_开票结果.TXT"
                                             << "10100000041";
    QTest::newRow("another text file") << "readme.TXT"
                                       << "";
    QTest::newRow("not a document number") << "abc_开票结果.txt"
                                           << "";
  }
  void resultFileNames() {
    QFETCH(QString, name);
    QFETCH(QString, number);
    QCOMPARE(回写文件单据号(name), number);
    // Building the name from the number must lead back to the given name; case is ignored because
    // of the .TXT row.
    if (!number.isEmpty()) QCOMPARE(回写文件名(number).compare(name, Qt::CaseInsensitive), 0);
  }

  // A relative entry is put after the program folder and a slash, and a parent step stays in the
  // path unresolved. An empty entry must not turn into the program folder itself.
  void interfaceDirectories_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("used");
    QTest::newRow("absolute stays") << "/srv/回写"
                                    << "/srv/回写";
    QTest::newRow("relative lies in the program folder") << "回写"
                                                         << "/opt/pactora/回写";
    QTest::newRow("relative with a parent") << "../共享/导出"
                                            << "/opt/pactora/../共享/导出";
    QTest::newRow("empty stays empty") << ""
                                       << "";
  }
  void interfaceDirectories() {
    QFETCH(QString, entry);
    QFETCH(QString, used);
    QCOMPARE(接口目录(entry, QStringLiteral("/opt/pactora")), used);
  }

  // The shorter number is the lower one, and only equal lengths are compared digit by digit. Plain
  // text order would put 100 before 99. Equal numbers give false, as a strict order for sorting
  // needs.
  void billNumbersCompareByLength_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("lower");
    QTest::newRow("99 < 100") << "99"
                              << "100" << true;
    QTest::newRow("100 > 99") << "100"
                              << "99" << false;
    QTest::newRow("equal width") << "00000104"
                                 << "00000105" << true;
    QTest::newRow("equal") << "105"
                           << "105" << false;
  }
  void billNumbersCompareByLength() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, lower);
    QCOMPARE(编号小于(a, b), lower);
  }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
PACTORA_TEST(VatRulesTest)
#include "vat_rules_test.moc"
