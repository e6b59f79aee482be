// Whole-file writes that never follow a link, their temporary files, and the Chinese reasons.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "platform/error_text.h"
#include "platform/safe_write.h"
#include "support/files.h"
#include "support/test_registry.h"

#include <sys/stat.h>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

int modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class SafeWriteTest : public QObject {
  Q_OBJECT

 private slots:
  // What stands at the file's place before the write: the write replaces a file of ours (its
  // rights kept) and refuses a link, wherever it points; what the link points to stays.
  void writeFile_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("reason");  // empty: written
    QTest::addColumn<int>("mode");        // of the file written
    QTest::newRow("nothing") << "nothing" << QString() << 0644;
    QTest::newRow("a file of ours, mode 0640") << "file" << QString() << 0640;
    QTest::newRow("a link to a file of the user's") << "link"
                                                    << "文件是一个链接，没有写入" << -1;
    QTest::newRow("a link to nowhere") << "dangling"
                                       << "文件是一个链接，没有写入" << -1;
    QTest::newRow("a folder") << "folder"
                              << "这是一个文件夹，不是文件" << -1;
  }
  void writeFile() {
    QFETCH(QString, before);
    QFETCH(QString, reason);
    QFETCH(int, mode);
    QTemporaryDir folder, elsewhere;
    const QString path = folder.filePath(QStringLiteral("Command.Dll"));
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    QVERIFY(::writeFile(victim, "the user's own"));
    if (before == "file") {
      QVERIFY(::writeFile(path, "old content, longer than the new"));
      QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    } else if (before == "link") {
      QVERIFY(QFile::link(victim, path));
    } else if (before == "dangling") {
      QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("made.txt")), path));
    } else if (before == "folder") {
      QVERIFY(QDir().mkdir(path));
    }
    QString why;
    QCOMPARE(SafeWrite::writeFile(path, "new", &why), reason.isEmpty());
    QCOMPARE(why, reason);
    if (reason.isEmpty()) {
      QCOMPARE(readFile(path), QByteArray("new"));
      QCOMPARE(modeOf(path), mode);
    }
    QCOMPARE(readFile(victim), QByteArray("the user's own"));
    QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral("victim.txt")});
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("Command.Dll")});  // no temporary file left
  }

  // A link that appears at the temporary file's name is not written through: the file is made anew.
  void temporaryFileIsMadeAnew() {
    QTemporaryDir folder;
    SafeWrite::Temp temp(folder.filePath(QStringLiteral("报表.xlsx")));
    QString why;
    QVERIFY2(temp.open(&why), qPrintable(why));
    QVERIFY(QFileInfo(temp.path()).fileName().startsWith(QStringLiteral(".报表.xlsx.")));
    QCOMPARE(modeOf(temp.path()), 0600);
    QCOMPARE(temp.file().write("abc"), qint64(3));
    QVERIFY2(temp.commit(SafeWrite::kOrdinary, &why), qPrintable(why));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("报表.xlsx"))), QByteArray("abc"));
    QCOMPARE(modeOf(folder.filePath(QStringLiteral("报表.xlsx"))), 0644);
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("报表.xlsx")});
  }

  // A target whose name leaves no room for the temporary name's additions still gets written.
  void longTargetName() {
    QTemporaryDir folder;
    const QString name = QString(83, QChar(u'合')) + QStringLiteral(".xls");  // 253 bytes
    QString why;
    QVERIFY2(SafeWrite::writeFile(folder.filePath(name), "x", &why), qPrintable(why));
    QCOMPARE(entries(folder.path()), QStringList{name});
  }

  // A new file given up is removed with what was left beside it; the run's own unfinished files
  // are not taken for leftovers while it lives.
  void unfinishedFiles() {
    QTemporaryDir folder;
    QString path, beside;
    {
      SafeWrite::Temp temp(folder.filePath(QStringLiteral("报表.xlsx")));
      QString why;
      QVERIFY2(temp.open(&why), qPrintable(why));
      path = temp.path();
      beside = QStringLiteral(".~lock.") + QFileInfo(path).fileName() + QLatin1Char('#');
      QVERIFY(::writeFile(folder.filePath(beside), "lock"));
      temp.leavesBeside(beside);
      SafeWrite::removeLeftovers();
      QVERIFY(QFileInfo::exists(path));
      QVERIFY(QFileInfo::exists(folder.filePath(beside)));
    }
    QCOMPARE(entries(folder.path()), QStringList());
  }

  void reasons_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("strerror") << "Is a directory"
                              << "这是一个文件夹，不是文件";
    QTest::newRow("after a call's name") << "execve: File name too long"
                                         << "文件名太长";
    QTest::newRow("Qt's own") << "file to open is a directory"
                              << "这是一个文件夹，不是文件";
    QTest::newRow("decompression") << "Decompression failed: incorrect header check"
                                   << "回复无法解压：数据已经损坏，或解压后太大，没有读取";
    QTest::newRow("decompressed too large")
        << "Decompression failed: The decompressed output exceeds the limits specified by "
           "QNetworkRequest::decompressedSafetyCheckThreshold()"
        << "回复解压后太大，没有读取";
    QTest::newRow("disk full") << "No space left on device"
                               << "磁盘空间不足";
    QTest::newRow("unknown text stays") << "something else"
                                        << "something else";
  }
  void reasons() {
    QFETCH(QString, given);
    QFETCH(QString, chinese);
    QCOMPARE(ErrorText::chinese(given), chinese);
  }

  // The reasons the system really gives, through each way they come.
  void reasonsAsTheSystemGivesThem() {
    QTemporaryDir folder;
    std::error_code ec;
    const QString tooLong = folder.filePath(QString(90, QChar(u'名')));
    std::filesystem::rename(std::filesystem::path(folder.path().toStdU16String()),
                            std::filesystem::path(tooLong.toStdU16String()), ec);
    QCOMPARE(ErrorText::of(ec), QStringLiteral("文件名太长"));
    QFile dir(folder.path());
    QVERIFY(!dir.open(QIODevice::WriteOnly));
    QCOMPARE(ErrorText::of(dir), QStringLiteral("这是一个文件夹，不是文件"));
    QFile missing(folder.filePath(QStringLiteral("无/此.txt")));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(ErrorText::of(missing), QStringLiteral("文件或文件夹不存在"));
    QCOMPARE(ErrorText::ofErrno(ENAMETOOLONG), QStringLiteral("文件名太长"));
  }
};

PACTORA_TEST(SafeWriteTest)
#include "safe_write_test.moc"
