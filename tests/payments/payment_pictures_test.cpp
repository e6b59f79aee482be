/*
 * Drives the payment window's attachment list from the outside and checks what a click leaves
 * behind. A case queues file picks in ScriptedFiles and expected questions in ScriptedPrompt,
 * opens a window for contract G, clicks, then compares grid rows, files in the picture folder and,
 * where a form is saved, the database. Picks and expectations have to be queued before the click
 * that uses them. Row 0 of the grid is its heading, so an empty list has Rows() equal to 1. The
 * picture folder and the database are shared by the cases and reset before each one.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QSet>
#include <QtTest>

#include "payment_entry_fixture.h"
#include "platform/settings_store.h"
#include "support/test_registry.h"

using namespace PayFixture;

namespace {

// Paints a gradient, creates the parent folder if needed and returns the path, so that a call can
// sit directly inside files.answer(). The format argument, not the file's suffix, decides the
// encoding. A failed write ends the process through qFatal, since a case without its input would
// prove nothing.
QString writePicture(const QString& path, QSize size, const QString& format = "JPG") {
  QImage img(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  QDir().mkpath(QFileInfo(path).path());
  if (!img.save(path, qPrintable(format))) qFatal("cannot write %s", qPrintable(path));
  return path;
}

// Opening with WriteOnly truncates, so a second call on the same path replaces the content.
// filesCheckedBeforeWriting() relies on that to empty or enlarge a file that is already listed.
QString writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
  return path;
}

// A file that cannot be opened gives the same empty array as an empty file, which is why
// namesOfListedFilesStayTaken() checks for content before it compares.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// QtTest runs the private slots by name: initTestCase() once, then init(), the case and cleanup()
// for every row that the matching _data() slot adds. A row therefore does not depend on the ones
// before it.
class PaymentPicturesTest : public QObject {
  Q_OBJECT

  QTemporaryDir data_;

 private slots:
  // Runs before the first init(), which deletes the picture folder: by then the user data
  // directory has to point into data_. That directory removes itself when the test object goes.
  void initTestCase() { qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit()); }
  // Removing the folder keeps an earlier row's files out of the listing that
  // plantedLinksAreRefused() compares exactly. Contract G and its instalment are what the windows
  // opened below pay for.
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
    QDir(FrmPaymentEntry::pictureFolder()).removeRecursively();
    contract("G", "300.00");
    instalment("G", QDate(2024, 4, 1), "100.00");
  }
  // Windows are closed first, so a depth other than 0 afterwards means that a wait cursor was set
  // and not given back.
  void cleanup() {
    closeAll();
    QCOMPARE(WaitCursor::depth(), 0);
  }

  // The expected copies are the picture divided by a whole number: 2048/2 = 1024, 4000/4 = 1000,
  // and 1536/3 = 512 with 2048/3 = 682.7 rounded up to 683. The thumbnails fit the same pattern,
  // taken from the copy: 1024/14 = 73.1 gives 74 and 768/14 = 54.9 gives 55.
  void copies_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("copy");
    QTest::addColumn<QSize>("thumb");
    QTest::newRow("2048x1536") << QSize(2048, 1536) << QSize(1024, 768) << QSize(74, 55);
    QTest::newRow("800x600 unchanged") << QSize(800, 600) << QSize(800, 600) << QSize(73, 55);
    QTest::newRow("1000x900 unchanged") << QSize(1000, 900) << QSize(1000, 900) << QSize(72, 65);
    QTest::newRow("4000x3000 whole") << QSize(4000, 3000) << QSize(1000, 750) << QSize(72, 54);
    QTest::newRow("1536x2048 whole") << QSize(1536, 2048) << QSize(512, 683) << QSize(40, 53);
    // A copy smaller than the thumbnail is enlarged to 75x56, and its proportions change: 60/40 is
    // 1.5, 75/56 about 1.34.
    QTest::newRow("small copy") << QSize(60, 40) << QSize(60, 40) << QSize(75, 56);
  }
  void copies() {
    QFETCH(QSize, picture);
    QFETCH(QSize, copy);
    QFETCH(QSize, thumb);
    QTemporaryDir dir;
    ScriptedFiles files;
    // The dot inside the name matters: the stored name ends at the first dot, so IMG.2021.jpg
    // becomes IMG.Jpg and its thumbnail IMG图标.Jpg.
    files.answer(writePicture(dir.filePath("IMG.2021.jpg"), picture));
    ScriptedPrompt p;
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    w->Command8->click();
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(files.requests().size(), size_t(1));
    // The images held by the window are compared here and the written files further down, so a
    // right size in memory cannot hide a wrong one on disk.
    QCOMPARE(w->Picture8.size(), picture);
    QCOMPARE(w->Picture4.size(), copy);
    QCOMPARE(w->Picture3.size(), thumb);
    const QString folder = FrmPaymentEntry::pictureFolder();
    QCOMPARE(w->MSFlexGrid4->TextMatrix(1, FileCol::类型), QStringLiteral("图片"));
    QCOMPARE(w->MSFlexGrid4->TextMatrix(1, FileCol::路径及文件名), folder + "/IMG.Jpg");
    QCOMPARE(w->MSFlexGrid4->TextMatrix(1, FileCol::图标), folder + "/IMG图标.Jpg");
    QCOMPARE(QImage(folder + "/IMG.Jpg").size(), copy);
    QCOMPARE(QImage(folder + "/IMG图标.Jpg").size(), thumb);
    QCOMPARE(w->Label1_21->text(), QStringLiteral("资料 1 份"));
#ifndef Q_OS_WIN
    // The mask picks out three permission bits, and the result must be empty: the group and others
    // may not list the folder, and others may not write to it.
    QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif
  }

  // The picture is halved, so copy pixel (5, 10) stands for source pixels (10..11, 20..21). Only
  // the two on the diagonal count: (100 + 101) / 2 = 100 with the fraction dropped, whereas a mean
  // of all four would give 50. The last block, (2046..2047, 1534..1535), gives (0 + 200) / 2 = 100
  // in blue.
  void copyAveragesTheDiagonal() {
    QTemporaryDir dir;
    QImage img(2048, 1536, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    img.setPixel(10, 20, qRgb(100, 0, 0));
    img.setPixel(11, 21, qRgb(101, 0, 0));
    img.setPixel(2047, 1535, qRgb(0, 0, 200));  // the last block is kept
    const QString path = dir.filePath("diag.bmp");
    // BMP keeps pixels exactly. JPEG would smear the single lit pixels and the comparisons below
    // would fail.
    QVERIFY(img.save(path, "BMP"));
    ScriptedFiles files;
    files.answer(path);
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    w->Command9->click();
    QCOMPARE(w->Picture4.pixel(5, 10), qRgb(100, 0, 0));
    QCOMPARE(w->Picture4.pixel(1023, 767), qRgb(0, 0, 100));
  }

  void sameNameTwice() {
    // Two folders, because both sources bear the same file name; the widths 40 and 50 tell the
    // pictures apart afterwards.
    QTemporaryDir a, b;
    ScriptedFiles files;
    files.answer(writePicture(a.filePath("发票.jpg"), QSize(40, 30)));
    files.answer(writePicture(b.filePath("发票.jpg"), QSize(50, 30)));
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    w->Command9->click();
    w->Command9->click();
    const QString folder = FrmPaymentEntry::pictureFolder();
    QCOMPARE(w->MSFlexGrid4->TextMatrix(1, FileCol::路径及文件名), folder + "/发票.Jpg");
    QCOMPARE(w->MSFlexGrid4->TextMatrix(2, FileCol::路径及文件名), folder + "/发票_2.Jpg");
    // each row keeps its own picture
    QCOMPARE(QImage(folder + "/发票.Jpg").width(), 40);
    QCOMPARE(QImage(folder + "/发票_2.Jpg").width(), 50);
  }

  // A picture whose copy or thumbnail would take the name of a file that a listed row holds gets
  // names of its own: the row's files keep their bytes, and each row names its own picture.
  void namesOfListedFilesStayTaken_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("secondCopy");
    // The first picture takes X.Jpg and X图标.Jpg. The second one's copy would be X图标.Jpg too, so it
    // gets the number.
    QTest::newRow("named like a thumbnail") << "X.jpg"
                                            << "X图标.jpg"
                                            << "X图标_2.Jpg";
    // The first picture holds X图标.Jpg as its copy. X.Jpg is free for the second, but its thumbnail
    // would be X图标.Jpg, so copy and thumbnail both move to the numbered name.
    QTest::newRow("its thumbnail named like a copy") << "X图标.jpg"
                                                     << "X.jpg"
                                                     << "X_2.Jpg";
    // The names differ in case and suffix, yet count as the same: both are stored as .Jpg, and on
    // a file system that ignores case x.Jpg would overwrite X.Jpg.
    QTest::newRow("the same name") << "X.jpg"
                                   << "x.bmp"
                                   << "x_2.Jpg";
  }
  void namesOfListedFilesStayTaken() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, secondCopy);
    QTemporaryDir a, b;
    ScriptedFiles files;
    files.answer(writePicture(a.filePath(first), QSize(40, 30)));
    // The encoding follows the second name's suffix, so x.bmp really holds a BMP.
    files.answer(writePicture(b.filePath(second), QSize(50, 30), QFileInfo(second).suffix().toUpper()));
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    FlexGrid* g = w->MSFlexGrid4;
    w->Command9->click();
    QCOMPARE(g->Rows(), 2);
    // Read between the two clicks: these bytes are the reference that shows whether adding the
    // second picture touched the first one's files.
    const QByteArray copy = bytesOf(g->TextMatrix(1, FileCol::路径及文件名));
    const QByteArray thumb = bytesOf(g->TextMatrix(1, FileCol::图标));
    QVERIFY(!copy.isEmpty() && !thumb.isEmpty());
    w->Command9->click();
    QCOMPARE(g->Rows(), 3);
    const QString folder = FrmPaymentEntry::pictureFolder();
    QCOMPARE(g->TextMatrix(2, FileCol::路径及文件名), folder + '/' + secondCopy);
    QCOMPARE(g->TextMatrix(2, FileCol::图标), folder + '/' + QFileInfo(secondCopy).completeBaseName() + "图标.Jpg");
    const QStringList names{g->TextMatrix(1, FileCol::路径及文件名), g->TextMatrix(1, FileCol::图标),
                            g->TextMatrix(2, FileCol::路径及文件名), g->TextMatrix(2, FileCol::图标)};
    // A set drops duplicates, so a size of 4 proves that the two copies and two thumbnails share
    // no name.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 4);
    QCOMPARE(bytesOf(g->TextMatrix(1, FileCol::路径及文件名)), copy);
    QCOMPARE(bytesOf(g->TextMatrix(1, FileCol::图标)), thumb);
    QCOMPARE(QImage(g->TextMatrix(1, FileCol::路径及文件名)).width(), 40);
    QCOMPARE(QImage(g->TextMatrix(2, FileCol::路径及文件名)).width(), 50);
  }

  // Links planted in the picture folder while it stood open to others are not written through:
  // the user is told which file, nothing is listed, what they point to stays.
  void plantedLinksAreRefused_data() {
    QTest::addColumn<QString>("planted");
    QTest::newRow("in the copy's place") << "发票.Jpg";
    // Here the copy's own name is free, so the folder listing at the end also shows that no copy
    // stays behind when the thumbnail is refused.
    QTest::newRow("in the thumbnail's place") << "发票图标.Jpg";
  }
  void plantedLinksAreRefused() {
    QFETCH(QString, planted);
    QTemporaryDir dir, elsewhere;
    const QString folder = FrmPaymentEntry::pictureFolder();
    // init() removed the folder, so it has to be made again to hold the link before the picture is
    // added.
    QVERIFY(QDir().mkpath(folder));
    const QString victim = writeFile(elsewhere.filePath("mine.txt"), "the user's own");
    QVERIFY(QFile::link(victim, folder + '/' + planted));
    ScriptedFiles files;
    files.answer(writePicture(dir.filePath("发票.jpg"), QSize(40, 30)));
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    ScriptedPrompt p;
    p.expect(QStringLiteral("图片保存失败：") + folder + '/' + planted +
             QStringLiteral("（文件是一个链接，没有写入）"));
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->MSFlexGrid4->Rows(), 1);
    QCOMPARE(bytesOf(victim), QByteArray("the user's own"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.txt"});
    // nothing of this picture stays beside the link
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{planted});
  }

  // A picture folder that cannot be ours says why.
  void pictureFolderRefusalSaysWhy() {
    QTemporaryDir elsewhere;
    const QString folder = FrmPaymentEntry::pictureFolder();
    // Only the parent is made: the folder's own name must stay free for the link.
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QVERIFY(QFile::link(elsewhere.path(), folder));
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    ScriptedPrompt p;
    p.expect(QStringLiteral("无法建立图片文件夹 ") + folder + QStringLiteral("（不是文件夹：") + folder +
             QStringLiteral("）"));
    w->Command9->click();
    VERIFY_PROMPTS(p);
    // Takes away the link itself. init() could not do it later: once the target directory is gone,
    // QDir sees no folder behind the link and removes nothing, and the next case would meet the
    // stale link.
    QVERIFY(QFile::remove(folder));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }

  // A picture named with 82 or 83 characters is saved: its names are cut to let the
  // thumbnail's fit in 255 bytes.
  void longNamedPicturesAreSaved_data() {
    QTest::addColumn<int>("length");
    // The character takes 3 bytes in UTF-8. With 81 of them the thumbnail's name is 243 + 6 for 图标
    // + 4 for .Jpg = 253 bytes; with 82 it would be 256. The source name has no 图标, so it still
    // fits with 83: 249 + 4 = 253.
    QTest::newRow("81 characters: as they are") << 81;
    QTest::newRow("82 characters") << 82;
    QTest::newRow("83 characters, the longest name a picture can have") << 83;
  }
  void longNamedPicturesAreSaved() {
    QFETCH(int, length);
    QTemporaryDir dir;
    ScriptedFiles files;
    files.answer(writePicture(dir.filePath(QString(length, QChar(u'票')) + ".jpg"), QSize(40, 30)));
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    ScriptedPrompt p;
    w->Command9->click();
    VERIFY_PROMPTS(p);
    const QString folder = FrmPaymentEntry::pictureFolder();
    // The same for every row: 82 and 83 characters are cut to 81, and 81 stays as it is.
    const QString base = QString(81, QChar(u'票'));
    QCOMPARE(w->MSFlexGrid4->TextMatrix(1, FileCol::路径及文件名), folder + '/' + base + ".Jpg");
    QCOMPARE(w->MSFlexGrid4->TextMatrix(1, FileCol::图标), folder + '/' + base + "图标.Jpg");
    QCOMPARE(QImage(folder + '/' + base + "图标.Jpg").size(), QSize(75, 56));
    QCOMPARE(QImage(folder + '/' + base + ".Jpg").width(), 40);
  }

  void unreadablePictureAddsNoRow() {
    QTemporaryDir dir;
    ScriptedFiles files;
    files.answer(writeFile(dir.filePath("broken.jpg"), "not a picture"));
    files.answer(QString());  // cancelled
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    ScriptedPrompt p;
    // One message for two clicks: the unreadable file is reported, the cancelled pick passes in
    // silence.
    p.expectContaining("无法读取图片");
    w->Command9->click();
    w->Command9->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(w->MSFlexGrid4->Rows(), 1);
  }

  void deleteAndRenumber() {
    QTemporaryDir dir;
    ScriptedFiles files;
    for (const char* n : {"a.pdf", "b.docx", "c.xls"}) files.answer(writeFile(dir.filePath(n), "x"));
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    FlexGrid* g = w->MSFlexGrid4;
    ScriptedPrompt p;
    w->Command11->click();  // disabled: nothing happens
    for (int i = 0; i < 3; ++i) w->Command10->click();
    QCOMPARE(w->Label1_21->text(), QStringLiteral("资料 3 份"));
    QCOMPARE(g->TextMatrix(2, FileCol::类型), QStringLiteral("文件"));
    QVERIFY(!w->Command11->isEnabled());
    w->Command8->click();
    clickCell(g, 2, FileCol::路径及文件名);
    QVERIFY(w->Command11->isEnabled());
    p.expect("确认要删除 " + dir.filePath("b.docx") + " 这份资料", Prompt::Answer::No);
    w->Command11->click();
    // After No the heading and the three files are still there.
    QCOMPARE(g->Rows(), 4);
    p.expect("确认要删除 " + dir.filePath("b.docx") + " 这份资料", Prompt::Answer::Yes);
    w->Command11->click();
    VERIFY_PROMPTS(p);
    // The numbers close up after a removal: c.xls moves into row 2 and carries number 2.
    QCOMPARE(column(g, FileCol::序), (QStringList{"1", "2"}));
    QCOMPARE(g->TextMatrix(2, FileCol::路径及文件名), dir.filePath("c.xls"));
    QCOMPARE(w->Label1_21->text(), QStringLiteral("资料 2 份"));
    QVERIFY(QFile::exists(dir.filePath("b.docx")));  // the list only
    for (int i = 0; i < 2; ++i) {
      // Row 1 both times, because the remaining file moves up after the first removal.
      g->setRow(1);
      p.expectContaining("这份资料", Prompt::Answer::Yes);
      w->Command11->click();
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(g->Rows(), 1);
    QCOMPARE(w->Label1_21->text(), QStringLiteral("资料 0 份"));
    w->Command11->click();  // an empty list: no question
    VERIFY_PROMPTS(p);
  }

  // Enter and Esc at the program question both open nothing: No is its default.
  void theProgramQuestionOpensNothingOnEnterOrEsc() {
    QTemporaryDir dir;
    ScriptedFiles files;
    files.answer(writeFile(dir.filePath("setup.exe"), "MZ"));
    RecordedShell shell;
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    w->Command10->click();
    ScriptedPrompt p;
    // Keys are pressed instead of an answer being chosen, so the result depends on the box's own
    // default and Esc handling. There is one expectation for each double-click below.
    p.expectKey("是可执行的程序文件", ScriptedPrompt::Key::Enter).expectKey("是可执行的程序文件", ScriptedPrompt::Key::Esc);
    w->MSFlexGrid4->setRow(1);
    w->MSFlexGrid4_DblClick();
    w->MSFlexGrid4_DblClick();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().front().defaultAnswer, Prompt::Answer::No);
    QCOMPARE(shell.calls().size(), size_t(0));
  }

  void openingAsksForPrograms() {
    QTemporaryDir dir;
    ScriptedFiles files;
    files.answer(writeFile(dir.filePath("setup.exe"), "MZ"));
    files.answer(writeFile(dir.filePath("合同.pdf"), "%PDF"));
    RecordedShell shell;
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    w->Command10->click();
    w->Command10->click();
    ScriptedPrompt p;
    p.expectContaining("是可执行的程序文件", Prompt::Answer::No);
    w->MSFlexGrid4->setRow(1);
    w->MSFlexGrid4_DblClick();
    // Checked between the two openings, so the zero belongs to setup.exe; afterwards the single
    // recorded call has to be the PDF's.
    QCOMPARE(shell.calls().size(), size_t(0));
    w->MSFlexGrid4->setRow(2);
    w->MSFlexGrid4_DblClick();
    VERIFY_PROMPTS(p);
    QCOMPARE(shell.calls().size(), size_t(1));
    QCOMPARE(shell.calls()[0].target, dir.filePath("合同.pdf"));
    // no program for the type: the user is told
    Shell::setHandler([](const Shell::Call&) { return false; });
    p.expect("没有可以打开文件“合同.pdf”的程序，请安装能打开这类文件的程序。");
    w->MSFlexGrid4_DblClick();
    // The handler is set through a static call and would outlast this case, so the one that
    // refuses every file is taken out again.
    Shell::setHandler({});
    VERIFY_PROMPTS(p);
  }

  void storedWithTheForm() {
    QTemporaryDir dir;
    ScriptedFiles files;
    files.answer(writePicture(dir.filePath("票据.jpg"), QSize(120, 90)));
    const QString doc = writeFile(dir.filePath("说明.docx"), QByteArray("PK\x03\x04 document", 15));
    files.answer(doc);
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    fillDetails(w);
    w->Command9->click();
    w->Command10->click();
    ScriptedPrompt p;
    w->Command1->click();
    VERIFY_PROMPTS(p);
    // Both files hang on one attachment row, whose ID the two picture rows must repeat.
    const qint64 attachment = scalar("SELECT ID FROM 报销附件").toLongLong();
    db::Query q("SELECT 附件ID, 后缀, J图片, J图标 FROM 报销附件图片 ORDER BY ID");
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), attachment);
    QCOMPARE(q.text(1), QStringLiteral("Jpg"));
    // What is stored is the copy from the picture folder, not the file the user picked; hence also
    // the suffix Jpg where the source has jpg.
    QCOMPARE(q.value(2).toByteArray(), bytesOf(w->MSFlexGrid4->TextMatrix(1, FileCol::路径及文件名)));
    QCOMPARE(q.value(3).toByteArray(), bytesOf(w->MSFlexGrid4->TextMatrix(1, FileCol::图标)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), attachment);
    QCOMPARE(q.text(1), QStringLiteral("docx"));
    QCOMPARE(q.value(2).toByteArray(), bytesOf(doc));
    // A file that is not a picture has no thumbnail, and its column is Null rather than empty
    // bytes.
    QVERIFY(q.value(3).isNull());
    QVERIFY(!q.next());
    QCOMPARE(w->MSFlexGrid4->Rows(), 3);  // the list stays
  }

  void filesCheckedBeforeWriting_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "资料文件不存在：";
    QTest::newRow("empty") << "empty"
                           << "资料文件是空文件：";
    QTest::newRow("over the limit") << "over the limit"
                                    << "资料文件超过 1 MB：";
  }
  // The file is good when it is added and is spoiled afterwards, so the check under test is the
  // one made when Command1 is pressed.
  void filesCheckedBeforeWriting() {
    QFETCH(QString, problem);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("说明.pdf"), "%PDF");
    ScriptedFiles files;
    files.answer(path);
    FrmPaymentEntry* w = openWindow(request("G", "300.00"));
    fillDetails(w);
    w->Command10->click();
    if (problem == "missing") QFile::remove(path);
    if (problem == "empty") writeFile(path, "");
    if (problem == "over the limit") {
      QVERIFY(SettingsStore::write("Payments", "MaxAttachmentMB", "1"));
      // 1 MB is 1048576 bytes, and one byte more is the smallest size over the limit.
      writeFile(path, QByteArray(1024 * 1024 + 1, 'x'));
    }
    ScriptedPrompt p;
    p.expect(message + QDir::toNativeSeparators(path) + "，请核对");
    w->Command1->click();
    VERIFY_PROMPTS(p);
    SettingsStore::write("Payments", "MaxAttachmentMB", "");
    QCOMPARE(count("SELECT COUNT(*) FROM 报销单表"), 0);
    // The button stays usable, so the user can put the file right and press again.
    QVERIFY(w->Command1->isEnabled());
  }
};

// The moc file included next holds the meta-object code of the Q_OBJECT class defined in this
// .cpp; without it the class would not link.
PACTORA_TEST(PaymentPicturesTest)
#include "payment_pictures_test.moc"
