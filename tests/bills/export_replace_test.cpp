#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "bills/print_export_workbook.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

// Does to the copy what the test asks, and reports it saved.
class StandInEngine : public PrintExport::SpreadsheetEngine {
 public:
  std::function<void(const QString& path)> onRun;
  Result run(const QString& path, const PrintExport::WorkbookJob&) override {
    if (onRun) onRun(path);
    return {Outcome::Saved, QString()};
  }
};

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Replacing an export file that is there already: the old file stays until the new one is in
// its place.
class ExportReplaceTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<StandInEngine> engine_;
  QString template_, target_;

 private slots:
  void init() {
    if (TestDb::isPostgres()) QSKIP("files only: runs with the SQLite variant");
    engine_ = std::make_shared<StandInEngine>();
    PrintExport::engineOverride() = engine_;
    template_ = dir_.filePath("template.xls");
    target_ = dir_.filePath("张三.xls");
    QVERIFY(writeFile(template_, "template"));
    QVERIFY(writeFile(target_, "old export"));
  }
  void cleanup() { PrintExport::engineOverride().reset(); }

  void replacesTheOldFile() {
    engine_->onRun = [](const QString& path) { writeFile(path, "new export"); };
    QCOMPARE(PrintExport::makeExportFile(template_, target_, PrintExport::WorkbookJob{}), QString());
    QCOMPARE(readFile(target_), QByteArray("new export"));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"template.xls", "张三.xls"}));
  }

  // the new file cannot be put in place (here: it is gone): the old one is still there, and the
  // message says why
  void failedRenameKeepsTheOldFile() {
    engine_->onRun = [](const QString& path) { QFile::remove(path); };
    const QString message = PrintExport::makeExportFile(template_, target_, PrintExport::WorkbookJob{});
    QVERIFY2(message.startsWith("无法保存导出文件 " + target_ + "："), qPrintable(message));
    QVERIFY2(message.size() > int(("无法保存导出文件 " + target_ + "：").size()), qPrintable(message));
    QCOMPARE(readFile(target_), QByteArray("old export"));
  }
};

PACTORA_TEST(ExportReplaceTest)
#include "export_replace_test.moc"
