/*
 * Checks the payment rules and the picture reduction by calling them as plain functions, with no
 * database and no window. Most checks come in pairs: a slot ending in _data fills a table, and Qt
 * Test then runs the slot of the same name once per row, which fetches its columns by name.
 * Amounts are written as text and go through amountValue, so the later money checks depend on the
 * parsing that the first pair pins down. Results are mostly compared as formatted text, which
 * makes the number of decimals part of the check.
 */
#include <QTest>

#include "core/payment_rules.h"
#include "payments/picture_reduction.h"
#include "support/test_registry.h"

using namespace PaymentRules;

namespace {
// Four decimals keep small parts visible: 0.0049 would look like 0.00 in a two-decimal format and
// the comparison would prove nothing.
QString text(const Money& m) { return m.format(u"0.0000"); }
}  // namespace

// The class keeps no data between slots, so they do not depend on their order. Because it is a
// Q_OBJECT class declared in a .cpp, the .moc include at the end of the file is needed to build
// it.
class PaymentRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void amountValue_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "150.00"
                           << "150.0000";
    QTest::newRow("leading blanks") << "   50"
                                    << "50.0000";
    // Reading ends at the first character that cannot continue the number, so what stands before
    // it counts: "12.5元" gives 12.5. Text without a leading number gives 0 instead of an error.
    QTest::newRow("trailing text") << "12.5元"
                                   << "12.5000";
    QTest::newRow("minus") << "-3.25"
                           << "-3.2500";
    QTest::newRow("empty") << ""
                           << "0.0000";
    QTest::newRow("no number") << "abc"
                               << "0.0000";
    // Leading blanks are skipped but a tab is not, so reading ends before the 5 is reached and the
    // value is 0.
    QTest::newRow("tab is not a blank") << "\t5"
                                        << "0.0000";
    QTest::newRow("second point ends it") << "1.2.3"
                                          << "1.2000";
    QTest::newRow("four decimals kept") << "0.0049"
                                        << "0.0049";
    QTest::newRow("point alone") << "."
                                 << "0.0000";
  }
  void amountValue() {
    QFETCH(QString, input);
    QFETCH(QString, value);
    QCOMPARE(text(PaymentRules::amountValue(input)), value);
  }

  void decimalsAndLimit() {
    QVERIFY(hasAtMostTwoDecimals(PaymentRules::amountValue("10.50")));
    QVERIFY(!hasAtMostTwoDecimals(PaymentRules::amountValue("10.505")));
    // The value is rounded to two decimals before the size check. Fourteen digits before the point
    // are too many, while thirteen digits with two decimals still fit.
    QVERIFY(!PaymentRules::amountValue("99999999999999").round(2).fitsColumn());
    QVERIFY(PaymentRules::amountValue("9999999999999.99").round(2).fitsColumn());
  }

  void autoSelect_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("selected");
    // The rows are judged against 10 May 2024, and the month decides, not the day: 31 May lies
    // ahead and is selected, 1 June is not.
    QTest::newRow("later this month") << QDate(2024, 5, 31) << "10.00" << true;
    QTest::newRow("earlier month") << QDate(2023, 12, 1) << "10.00" << true;
    QTest::newRow("next month") << QDate(2024, 6, 1) << "10.00" << false;
    // An open amount must be above zero; neither a settled nor an overpaid row is selected,
    // although its date would qualify.
    QTest::newRow("nothing open") << QDate(2024, 5, 1) << "0.00" << false;
    QTest::newRow("overpaid") << QDate(2024, 5, 1) << "-5.00" << false;
    QTest::newRow("no date") << QDate() << "10.00" << false;
  }
  void autoSelect() {
    QFETCH(QDate, due);
    QFETCH(QString, open);
    QFETCH(bool, selected);
    QCOMPARE(PaymentRules::autoSelect(due, PaymentRules::amountValue(open), QDate(2024, 5, 10)), selected);
  }

  void allocate_data() {
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("shares");  // "" for an untick, else the amount ticked
    // The amount is spent in row order: 150 covers the first 100, passes over the row with nothing
    // open, and leaves 50 towards the 80 of the third.
    QTest::newRow("the worked example") << QStringList{"100.00", "0.00", "80.00"} << "150.00"
                                        << QStringList{"100.00", "", "50.00"};
    QTest::newRow("stops when spent") << QStringList{"30.00", "30.00", "30.00"} << "30.00"
                                      << QStringList{"30.00", "", ""};
    // A negative open amount does not add to the money to spend: the second row gets 10, not 30.
    QTest::newRow("overpaid row skipped") << QStringList{"-20.00", "40.00"} << "10.00" << QStringList{"", "10.00"};
    // A share is capped at what is open. Of the 20, 10 and 5 are placed and the remaining 5 shows
    // up in no share.
    QTest::newRow("more than open") << QStringList{"10.00", "5.00"} << "20.00" << QStringList{"10.00", "5.00"};
    QTest::newRow("cents") << QStringList{"0.01", "0.02"} << "0.02" << QStringList{"0.01", "0.01"};
  }
  void allocate() {
    QFETCH(QStringList, open);
    QFETCH(QString, amount);
    QFETCH(QStringList, shares);
    const std::vector<Share> got = PaymentRules::allocate(open, PaymentRules::amountValue(amount));
    // The sizes must agree before the loop indexes the result; a failed QCOMPARE leaves the slot
    // at once.
    QCOMPARE(int(got.size()), open.size());
    for (int i = 0; i < open.size(); ++i) {
      QCOMPARE(got[size_t(i)].ticked, !shares[i].isEmpty());
      // A row left unticked still carries the text "0.00", not an empty string.
      QCOMPARE(got[size_t(i)].amount, shares[i].isEmpty() ? QStringLiteral("0.00") : shares[i]);
    }
  }

  void formNumber_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("dept");
    QTest::addColumn<qint64>("serial");
    QTest::addColumn<QString>("number");
    QTest::newRow("after 41") << 2016 << "0103" << qint64(42) << "2016-0103-000042";
    QTest::newRow("first") << 2024 << "01" << qint64(1) << "2024-01-000001";
    // Six digits are a minimum width: 42 is padded to 000042, but a seven-digit serial is written
    // in full, since cutting it could make two numbers alike.
    QTest::newRow("past six digits") << 2024 << "01" << qint64(1234567) << "2024-01-1234567";
  }
  void formNumber() {
    QFETCH(int, year);
    QFETCH(QString, dept);
    QFETCH(qint64, serial);
    QFETCH(QString, number);
    QCOMPARE(PaymentRules::formNumber(year, dept, serial), number);
  }

  void stampText_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << QDateTime(QDate(2024, 1, 5), QTime(9, 3, 7)) << "2024/01/05 09:03:07";
    // The 999 milliseconds are dropped, not rounded up; rounding would carry this moment into the
    // next year.
    QTest::newRow("widest") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)) << "2026/12/31 23:59:59";
    QTest::newRow("early year") << QDateTime(QDate(987, 6, 1), QTime(0, 0)) << "0987/06/01 00:00:00";
  }
  void stampText() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(PaymentRules::stampText(moment), text);
    // The second comparison ties the result to Qt's own formatting of the same moment, so the
    // expected text in the table cannot drift from that pattern.
    QCOMPARE(PaymentRules::stampText(moment), moment.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
  }

  void budgetBalance_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("balance");
    // P 1000, A 100, E 300, I 50, X 20
    QTest::newRow("income budget") << "收入预算"
                                   << "1350.00";
    // Here the terms give 1000 + 100 - 300 + 50 - 20 = 830. The check with missing terms further
    // down confirms that the second term is added, as 5 alone gives 5.00.
    QTest::newRow("expense budget") << "支出预算"
                                    << "830.00";
    QTest::newRow("collected for others") << "代收代付"
                                          << "830.00";
    // A kind that is not recognised, or an empty one, gives 0 even though the terms are filled in.
    QTest::newRow("other kind") << "其他预算"
                                << "0.00";
    QTest::newRow("no kind") << ""
                             << "0.00";
  }
  void budgetBalance() {
    QFETCH(QString, source);
    QFETCH(QString, balance);
    auto m = [](const char* t) { return std::optional<Money>(Money::parse(QString::fromLatin1(t))); };
    QCOMPARE(PaymentRules::budgetBalance(source, m("1000"), m("100"), m("300"), m("50"), m("20")).format(u"0.00"),
             balance);
    // missing terms count 0
    QCOMPARE(PaymentRules::budgetBalance("支出预算", std::nullopt, m("5"), std::nullopt, std::nullopt, std::nullopt)
                 .format(u"0.00"),
             QStringLiteral("5.00"));
  }

  void monthNames() {
    QCOMPARE(monthsThrough(1), QStringList{"一月"});
    QCOMPARE(monthsThrough(12).size(), 12);
    QCOMPARE(monthsThrough(12).last(), QStringLiteral("十二月"));
    QCOMPARE(monthName(11), QStringLiteral("十一月"));
    // A month number past 12 gives an empty name.
    QVERIFY(monthName(13).isEmpty());
  }

  void route() {
    // The steps are listed out of order, 2 before 1, so that firstStep can be seen to choose by
    // the lowest number and not by position.
    const std::vector<RouteStep> own{{2, "09", "0902"}, {1, "08", "0801"}};
    // A given head post becomes step 0 in front of the others, with the department passed beside
    // it. The own steps keep the order they came in.
    const auto withHead = assembleRoute(QString("0101"), "01", own);
    QCOMPARE(int(withHead.size()), 3);
    QCOMPARE(withHead[0], (RouteStep{0, "01", "0101"}));
    QCOMPARE(withHead[1], own[0]);
    QCOMPARE(*firstStep(withHead), withHead[0]);
    const auto plain = assembleRoute(std::nullopt, "01", own);
    QCOMPARE(int(plain.size()), 2);
    QCOMPARE(*firstStep(plain), own[1]);
    // a step numbered below the head's 0 comes first
    QCOMPARE(firstStep(assembleRoute(QString("0101"), "01", {{-1, "07", "0701"}}))->post, QStringLiteral("0701"));
    QVERIFY(assembleRoute(std::nullopt, "01", {}).empty());
    // An empty route has no first step, so the result must be tested before it is dereferenced.
    QVERIFY(!firstStep({}));
  }

  void reductions_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("block");
    QTest::addColumn<QSize>("copy");
    QTest::newRow("2048x1536") << QSize(2048, 1536) << 2 << QSize(1024, 768);
    QTest::newRow("4000x3000 kept whole") << QSize(4000, 3000) << 4 << QSize(1000, 750);
    // Sizes are rounded up so that the last partial block is kept: 2048 / 3 = 682.67 gives 683
    // rows. With block 2 the copy would still be 1024 high.
    QTest::newRow("1536x2048 portrait kept whole") << QSize(1536, 2048) << 3 << QSize(512, 683);
    QTest::newRow("800x600 unchanged") << QSize(800, 600) << 1 << QSize(800, 600);
    // A height over 768 does not by itself lead to a reduction: 1000x900 stays whole, while the
    // 1000x1000 square below is halved.
    QTest::newRow("1000x900 unchanged") << QSize(1000, 900) << 1 << QSize(1000, 900);
    QTest::newRow("square taller than 768") << QSize(1000, 1000) << 2 << QSize(500, 500);
  }
  void reductions() {
    QFETCH(QSize, picture);
    QFETCH(int, block);
    QFETCH(QSize, copy);
    const Reduction r = copyReduction(picture.width(), picture.height());
    QCOMPARE(r.block, block);
    QCOMPARE(QSize(r.width, r.height), copy);
    // nothing is cut off: the blocks cover the whole picture
    QVERIFY(r.width * r.block >= picture.width() && r.height * r.block >= picture.height());
  }

  void thumbnails() {
    const Reduction t = thumbnailReduction(1024, 768);
    // 1024 / 14 = 73.1 and 768 / 14 = 54.9, both rounded up, give 74 by 55.
    QCOMPARE(t.block, 14);
    QCOMPARE(QSize(t.width, t.height), QSize(74, 55));
    QCOMPARE(thumbnailReduction(70, 50).block, 1);
    // The height alone forces the reduction here, as 40 is narrower than the 70 that passes above.
    // At 15 twips to a pixel, 57 rows make 855.
    QCOMPARE(thumbnailReduction(40, 57).block, 2);  // taller than 845 twips
  }

  void rounding_data() {
    QTest::addColumn<int>("sum");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("result");
    // An exact half goes to the even neighbour: 201 / 2 = 100.5 gives 100, while 203 / 2 = 101.5
    // gives 102. Other fractions go to the nearest number.
    QTest::newRow("100+101") << 201 << 2 << 100;
    QTest::newRow("101+102") << 203 << 2 << 102;
    QTest::newRow("below half") << 10 << 3 << 3;
    QTest::newRow("above half") << 11 << 3 << 4;
    QTest::newRow("one point") << 255 << 1 << 255;
  }
  void rounding() {
    QFETCH(int, sum);
    QFETCH(int, count);
    QFETCH(int, result);
    QCOMPARE(roundHalfEven(sum, count), result);
  }

  void blockDiagonal() {
    // 4 × 4, block 2: each output point averages the block's diagonal only
    QImage src(4, 4, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before single points are set.
    src.fill(qRgb(0, 0, 0));
    src.setPixel(0, 0, qRgb(100, 10, 0));
    src.setPixel(1, 1, qRgb(101, 20, 255));
    src.setPixel(1, 0, qRgb(255, 255, 255));  // off the diagonal: not read
    src.setPixel(2, 0, qRgb(255, 0, 0));      // red after ...
    src.setPixel(3, 1, qRgb(255, 255, 255));  // ... white
    const QImage out = reduceBlockDiagonal(src, 2);
    QCOMPARE(out.size(), QSize(2, 2));
    // The diagonal points are averaged per channel, with halves to even: red (100 + 101) / 2 =
    // 100.5 gives 100, green 15, blue 127.5 gives 128.
    QCOMPARE(out.pixel(0, 0), qRgb(100, 15, 128));
    QCOMPARE(out.pixel(1, 0), qRgb(255, 128, 128));
    // an edge block averages only the points it read: a white point alone stays white
    QImage edge(4, 3, QImage::Format_RGB32);
    edge.fill(qRgb(0, 0, 0));
    edge.setPixel(3, 0, qRgb(255, 255, 255));
    // Four columns in blocks of three leave a second block with column 3 alone, so one diagonal
    // point lies inside the picture. Dividing by 3 regardless would turn its 255 into 85.
    const QImage e = reduceBlockDiagonal(edge, 3);
    QCOMPARE(e.size(), QSize(2, 1));
    QCOMPARE(e.pixel(1, 0), qRgb(255, 255, 255));
  }

  void pictureNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<QString>("base");
    // The base name ends at the first dot after the last separator, and a backslash separates
    // folders on any platform.
    QTest::newRow("first dot") << "C:\\相册\\IMG.2021.jpg" << QStringList{} << "IMG";
    QTest::newRow("slashes") << "/home/u/发票 01.jpg" << QStringList{} << "发票 01";
    QTest::newRow("a copy's name gets a counter") << "/a/IMG.jpg" << QStringList{"img.jpg"} << "IMG_2";
    // A base claims two names, the copy and its thumbnail, compared without regard to case. If
    // either is taken, counting starts at _2.
    QTest::newRow("a thumbnail's name too") << "/a/IMG.jpg" << QStringList{"IMG图标.Jpg"} << "IMG_2";
    QTest::newRow("next counter") << "/b/IMG.jpg" << QStringList{"IMG.Jpg", "IMG图标.Jpg", "IMG_2.Jpg"} << "IMG_3";
    // The copy itself would be called X图标.Jpg, which is already the thumbnail of X.
    QTest::newRow("a base that is a thumbnail's") << "/b/X图标.jpg" << QStringList{"X.Jpg", "X图标.Jpg"} << "X图标_2";
    QTest::newRow("a name that only ends alike") << "/b/IMG.jpg" << QStringList{"MYIMG.Jpg", "IMG.Jpg.bak"} << "IMG";
    QTest::newRow("nothing before the dot") << "/a/.jpg" << QStringList{} << "图片";
    QTest::newRow("unsafe characters") << "/a/a:b*c?.jpg" << QStringList{} << "a_b_c_";
    // the thumbnail, base + "图标.Jpg", within a file name's 255 bytes
    const QString c81(81, QChar(u'票'));
    // The character takes 3 bytes in UTF-8 and the thumbnail's ending 10, so 81 characters make
    // 253 bytes and 82 would make 256.
    QTest::newRow("81 characters fit") << "/a/" + c81 + ".jpg" << QStringList{} << c81;
    QTest::newRow("82 characters") << "/a/" + c81 + "票.jpg" << QStringList{} << c81;
    QTest::newRow("83 characters") << "/a/" + c81 + "票票.jpg" << QStringList{} << c81;
    QTest::newRow("200 characters") << "/a/" + QString(200, QChar(u'票')) + ".jpg" << QStringList{} << c81;
    // These characters take 4 bytes and two QChars each: 61 make 254 bytes with the ending. The
    // cut must not fall inside a surrogate pair.
    QTest::newRow("beyond the basic plane")
        << "/a/" + QString("𠀀").repeated(70) + ".jpg" << QStringList{} << QString("𠀀").repeated(61);
    // The counter goes on after the cut, and the thumbnail then fills the limit exactly: 243 + 2 +
    // 10 = 255 bytes.
    QTest::newRow("a cut name's counter is kept")
        << "/a/" + QString(90, QChar(u'票')) + ".jpg" << QStringList{c81 + ".Jpg"} << c81 + "_2";
  }
  void pictureNames() {
    QFETCH(QString, path);
    QFETCH(QStringList, used);
    QFETCH(QString, base);
    QCOMPARE(pictureBaseName(path, used), base);
    QVERIFY(pictureThumbName(base).toUtf8().size() <= 255);
  }

  void suffixes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    // The last dot decides here, unlike the base name, which ends at the first one.
    QTest::newRow("docx") << "/x/合同.扫描.docx"
                          << "docx";
    QTest::newRow("no dot") << "/x/README"
                            << "";
    // A dot in a folder name does not count, so the folders must be split off before the dot is
    // looked for.
    QTest::newRow("dot in a folder only") << "/x.y/README"
                                          << "";
    QTest::newRow("backslashes") << "C:\\a.b\\c.pdf"
                                 << "pdf";
  }
  void suffixes() {
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QCOMPARE(documentSuffix(path), suffix);
  }

  void executables() {
    QVERIFY(isExecutableType("/x/setup.EXE"));
    QVERIFY(isExecutableType("C:\\a\\run.bat"));
    QVERIFY(!isExecutableType("/x/合同.pdf"));
  }
};

PACTORA_TEST(PaymentRulesTest)
#include "payment_rules_test.moc"
