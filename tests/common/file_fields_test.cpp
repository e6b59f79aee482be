/*
 * Exercises the transfer of bytes between database fields, files and images, and the file name
 * helpers around it. Table-driven tests take their rows from a `_data` method of the same name.
 * Every file goes into one temporary folder that lives as long as the test object, so files from
 * earlier tests and rows are still there and names matter. Tests of message boxes set up a
 * scripted prompt before the call, then verify it and, where a box is expected, read its title or
 * icon.
 */
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "common/file_fields.h"
#include "common/file_names.h"
#include "common/save_jpeg.h"
#include "support/files.h"
#include "support/scripted.h"
#include "support/test_registry.h"

namespace {

// The i / 7 term makes each 2048-byte piece differ from the next. 31 * 2048 is a multiple of 256,
// so with i * 31 alone every piece would be identical, and swapped or repeated pieces would go
// unnoticed. With it, the byte 2048 places further on is higher by 36 or 37, modulo 256.
QByteArray pattern(qsizetype n) {
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 31 + i / 7) & 0xff);  // NULs and high bytes too
  return b;
}

using TestFiles::readFile;
using TestFiles::writeFile;

// A picture with detail, so that the quality shows in the file.
QImage picture() {
  QImage img(160, 120, QImage::Format_RGB32);
  QPainter p(&img);
  // Blocks of 4 by 4 pixels, each coloured from its position; the remainders keep every component
  // within 0 to 255, as QColor requires.
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4)
      p.fillRect(x, y, 4, 4, QColor((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
  return img;
}

}  // namespace

class FileFieldsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  // The odd piece comes first and full pieces of 2048 follow: 6143 is 2047 + 2048 + 2048. An exact
  // multiple has no zero-length piece, and size 0 gives no pieces at all.
  void chunks_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("pieces");
    QTest::newRow("empty") << qint64(0) << QList<qint64>{};
    QTest::newRow("7") << qint64(7) << QList<qint64>{7};
    QTest::newRow("2048") << qint64(2048) << QList<qint64>{2048};
    QTest::newRow("4096") << qint64(4096) << QList<qint64>{2048, 2048};
    QTest::newRow("4097") << qint64(4097) << QList<qint64>{1, 2048, 2048};
    QTest::newRow("6143") << qint64(6143) << QList<qint64>{2047, 2048, 2048};
  }
  void chunks() {
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, pieces);
    const std::vector<qint64> got = blobChunks(size);
    QCOMPARE(QList<qint64>(got.begin(), got.end()), pieces);
  }

  // The limit lies between 7 and 8 bytes: a shorter or Null field gives false and no file, and no
  // prompt is scripted for it. 4097 bytes takes the path with an odd first piece.
  void fieldToFile_data() {
    QTest::addColumn<QVariant>("field");
    QTest::addColumn<bool>("written");
    QTest::newRow("Null") << QVariant(QMetaType::fromType<QByteArray>()) << false;
    QTest::newRow("7 bytes") << QVariant(pattern(7)) << false;
    QTest::newRow("8 bytes") << QVariant(pattern(8)) << true;
    QTest::newRow("4097 bytes") << QVariant(pattern(4097)) << true;
  }
  void fieldToFile() {
    QFETCH(QVariant, field);
    QFETCH(bool, written);
    ScriptedPrompt p;
    // One file per row: with a shared name, the file of a row that writes would make the existence
    // check fail for a row that must not.
    const QString path = dir_.filePath(QStringLiteral("out_%1.bin").arg(QTest::currentDataTag()));
    QCOMPARE(FieldToFile(field, path), written);
    QCOMPARE(QFile::exists(path), written);
    if (written) QCOMPARE(readFile(path), field.toByteArray());
    VERIFY_PROMPTS(p);
  }

  // If the old file were not truncated, its last 7900 bytes would remain behind the 2100 new ones.
  void existingLongerFileIsTruncated() {
    const QString path = dir_.filePath("longer.bin");
    QVERIFY(writeFile(path, QByteArray(10000, 'x')));
    const QByteArray field = pattern(2100);
    QVERIFY(FieldToFile(field, path));
    QCOMPARE(readFile(path), field);
  }

  // the download never writes through a link planted in the file's place
  void linkInPlaceIsRefused() {
    const QString target = dir_.filePath("elsewhere.txt");
    QVERIFY(writeFile(target, "kept"));
    const QString path = dir_.filePath("planted.bin");
    QVERIFY(QFile::link(target, path));
    ScriptedPrompt p;
    p.expectContaining("链接");
    QVERIFY(!FieldToFile(pattern(100), path));
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("下载文件出错!"));
    QCOMPARE(readFile(target), QByteArray("kept"));
    // The link must also survive: replacing it with a regular file would leave the target intact
    // and still be wrong.
    QVERIFY(QFileInfo(path).isSymbolicLink());
  }

  void writeFailureIsShown() {
    ScriptedPrompt p;
    p.expectContaining("");
    // The parent folders do not exist and are not to be created, so the file cannot be opened.
    QVERIFY(!FieldToFile(pattern(100), dir_.filePath("no/such/folder/x.bin")));
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("下载文件出错!"));
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Critical);
    QVERIFY(!p.boxes()[0].text.isEmpty());
  }

  // The file's bytes are added after what the field already holds. 5000 bytes make two full pieces
  // and a rest of 904.
  void fileToField_data() {
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<qsizetype>("fileSize");
    const QVariant null(QMetaType::fromType<QByteArray>());
    QTest::newRow("empty file, Null field") << null << qsizetype(0);
    QTest::newRow("empty file, filled field") << QVariant(QByteArray("head")) << qsizetype(0);
    QTest::newRow("one chunk") << null << qsizetype(2048);
    QTest::newRow("chunks and a rest, appended") << QVariant(QByteArray("head")) << qsizetype(5000);
  }
  void fileToField() {
    QFETCH(QVariant, before);
    QFETCH(qsizetype, fileSize);
    const QString path = dir_.filePath("in.bin");
    const QByteArray bytes = pattern(fileSize);
    QVERIFY(writeFile(path, bytes));
    QVariant field = before;
    QVERIFY(FileToField(field, path));
    if (fileSize == 0) {
      // Nullness is compared separately, because a Null and an empty field give equal byte arrays.
      QCOMPARE(field.isNull(), before.isNull());
      QCOMPARE(field.toByteArray(), before.toByteArray());
    } else {
      // A Null field converts to an empty array, so one expectation serves both the Null and the
      // filled rows.
      QCOMPARE(field.toByteArray(), before.toByteArray() + bytes);
    }
  }

  void fileToFieldReportsAMissingFile() {
    ScriptedPrompt p;  // nothing is shown: the caller reports
    QVariant field(QByteArray("keep"));
    db::DbError e;
    QVERIFY(!FileToField(field, dir_.filePath("missing.bin"), &e));
    QVERIFY(!e.description.isEmpty());
    // The error number is Qt's file error code written as decimal text, and the field keeps its
    // old bytes.
    QCOMPARE(e.number, QString::number(int(QFileDevice::OpenError)));
    QCOMPARE(field.toByteArray(), QByteArray("keep"));
    VERIFY_PROMPTS(p);
  }

  void jpegAtTwoQualities() {
    const QString low = dir_.filePath("low.jpg"), high = dir_.filePath("high.jpg");
    QVERIFY(SaveJpeg(picture(), low, 10));
    QVERIFY(SaveJpeg(picture(), high, 95));
    for (const QString& path : {low, high}) {
      QImageReader r(path);
      QCOMPARE(r.format(), QByteArray("jpeg"));
      QCOMPARE(r.size(), QSize(160, 120));
      QVERIFY(readFile(path).startsWith("\xFF\xD8\xFF"));
    }
    // The same picture at both qualities: the size ratio shows that the quality argument reaches
    // the encoder.
    QVERIFY(QFileInfo(high).size() > QFileInfo(low).size() * 2);
  }

  void jpegRefusals_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("emptyPicture");
    QTest::newRow("missing folder") << "no/such/dir/x.jpg" << 64 << false;
    QTest::newRow("quality above 100") << "q.jpg" << 101 << false;
    // QImage::save takes -1 as its default quality; here it has to be refused like any other value
    // out of range.
    QTest::newRow("negative quality") << "q.jpg" << -1 << false;
    QTest::newRow("empty picture") << "e.jpg" << 64 << true;
  }
  void jpegRefusals() {
    QFETCH(QString, path);
    QFETCH(int, quality);
    QFETCH(bool, emptyPicture);
    const QString full = dir_.filePath(path);
    QVERIFY(!SaveJpeg(emptyPicture ? QImage() : picture(), full, quality));
    // A refusal leaves no file behind, not even an empty one.
    QVERIFY(!QFile::exists(full));
  }

  // Only the part after the last slash or backslash counts. Each refused character becomes one
  // underscore, and leading dots and mixed runs of trailing dots and blanks are dropped. A name
  // with nothing left gets the fallback. Windows reserves device names even with an extension,
  // hence the underscore before "con.txt".
  void safeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "合同扫描件.pdf"
                           << "合同扫描件.pdf";
    QTest::newRow("parent folder") << "../x"
                                   << "x";
    QTest::newRow("sub folder") << "a/b"
                                << "b";
    QTest::newRow("backslash parent") << "..\\c.exe"
                                      << "c.exe";
    QTest::newRow("only dots") << ".."
                               << "附件";
    QTest::newRow("empty") << ""
                           << "附件";
    QTest::newRow("refused characters") << "a:b*c?.doc"
                                        << "a_b_c_.doc";
    QTest::newRow("control character") << QString("a\tb.txt") << "a_b.txt";
    QTest::newRow("trailing dots and blanks") << " report. . "
                                              << "report";
    QTest::newRow("hidden file") << ".bashrc"
                                 << "bashrc";
    QTest::newRow("device name") << "con.txt"
                                 << "_con.txt";
  }
  void safeNames() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(FileNames::safeBaseName(name), safe);
  }

  // The split is at the last point. Without one the extension is empty, and joining must not add a
  // point: "README" comes back as "README", not "README.".
  void officeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("extension");
    QTest::newRow("one point") << "合同.pdf"
                               << "合同"
                               << "pdf";
    QTest::newRow("points inside") << "report.v2.pdf"
                                   << "report.v2"
                                   << "pdf";
    QTest::newRow("no point") << "README"
                              << "README"
                              << "";
  }
  void officeNames() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, extension);
    const FileNames::OfficeName split = FileNames::splitOfficeName(name);
    QCOMPARE(split.title, title);
    QCOMPARE(split.extension, extension);
    // what comes back from the office module is the name that went there
    QCOMPARE(FileNames::joinOfficeName(split.title, split.extension), name);
  }

  // Only the last extension decides, whatever its case: "a.pdf.vbs" is executable, "a.exe.pdf" is
  // not, and a bare "exe" has no extension.
  void executableTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::newRow("exe") << "setup.EXE" << true;
    QTest::newRow("script") << "run.sh" << true;
    QTest::newRow("vbs") << "a.pdf.vbs" << true;
    QTest::newRow("pdf") << "a.exe.pdf" << false;
    QTest::newRow("no extension") << "exe" << false;
  }
  void executableTypes() {
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QCOMPARE(FileNames::isExecutableType(name), executable);
  }
};

PACTORA_TEST(FileFieldsTest)
#include "file_fields_test.moc"
