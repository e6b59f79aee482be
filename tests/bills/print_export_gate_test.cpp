// The print file is a document out like any other: a desk ahead of its database sends none.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "bills/print_export_window.h"
#include "bills/print_export_workbook.h"
#include "bills/register.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/print_export_request.h"
#include "common/receipts_openers.h"
#include "db/own_schema.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

namespace {

// Answers Saved without touching the path it is given, so the file found at the end of the test
// was put there by the window's own export code. `runs` tells how many exports got as far as the
// engine: 0 after a refusal, 1 after the repeat.
class CountingEngine : public PrintExport::SpreadsheetEngine {
 public:
  Result run(const QString&, const PrintExport::WorkbookJob&) override {
    ++runs;
    return {Outcome::Saved, QString()};
  }
  int runs = 0;
};

// One invoice with one line of detail. The detail text is item, amount and remark parted by commas
// and closed by a bar, so "房租,10,|" is rent of 10 with an empty remark, which agrees with the
// total of 10.00.
Openers::BillExportRow record(const QString& payer) {
  Openers::BillExportRow r;
  r.开票项目 = QStringLiteral("0706 租赁业");
  r.付款方类型 = QStringLiteral("0 个人");
  r.付款方名称 = payer;
  r.付款方证件类型 = QStringLiteral("6 身份证");
  r.合计金额 = QStringLiteral("10.00");
  r.开票明细 = QStringLiteral("房租,10,|");
  return r;
}

}  // namespace

class PrintExportGateTest : public QObject {
  Q_OBJECT

  QTemporaryDir* home_ = nullptr;
  // Held here and in engineOverride() alike, so the test reads the count from the very object the
  // window runs.
  std::shared_ptr<CountingEngine> engine_;

 private slots:
  void initTestCase() { registerSubjectWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    TestLogin::as(QStringLiteral("0007"), QStringLiteral("D01"), QStringLiteral("P01"));
    home_ = new QTemporaryDir;
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    engine_ = std::make_shared<CountingEngine>();
    PrintExport::engineOverride() = engine_;
  }
  void cleanup() {
    // The list is remembered outside the window and outlives a test that stopped at a failed
    // check. Emptied here, it cannot make the next test's export be refused. The windows close
    // after that, while the engine and the home folder still exist.
    db::rememberMissingOwnObjects({});
    Forms::closeAll();
    PrintExport::engineOverride().reset();
    qunsetenv("PACTORA_HOME");
    delete home_;
    home_ = nullptr;
  }

  // Refused before anything is made, the folder included, naming what is missing and the command;
  // once the database has what the desk needs, the same export goes.
  void aDeskAheadOfItsDatabaseExportsNoPrintFile_data() {
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("missing");
    const QString column = QStringLiteral("ALTER TABLE 在途开票单据 DROP COLUMN 结束原因");
    const QString table = QStringLiteral("DROP TABLE 在途开票单据");
    QTest::newRow("single, a column missing") << false << column << "结束原因";
    QTest::newRow("batch, a column missing") << true << column << "结束原因";
    QTest::newRow("batch, the record table missing") << true << table << "在途开票单据";
  }
  void aDeskAheadOfItsDatabaseExportsNoPrintFile() {
    QFETCH(bool, batch);
    QFETCH(QString, drop);
    QFETCH(QString, missing);
    const QString templatePath = home_->filePath(QStringLiteral("模板.xls"));
    {
      QFile t(templatePath);
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.write("template bytes");
    }
    const QString folder = home_->filePath(QStringLiteral("导出"));
    {
      QFile s(home_->filePath(QStringLiteral("票据模板文件.ini")));
      QVERIFY(s.open(QIODevice::WriteOnly));
      QStringEncoder gbk("GBK");
      for (const QString& l :
           {templatePath, folder + "/", QStringLiteral("0706 租赁业"), QStringLiteral("10000004 种类")})
        s.write(gbk.encode(l) + "\r\n");
    }
    TestDb::run(drop);
    // An answer without a value becomes "?", which passes the next check as a list that is not
    // empty. It would then be "?" that is remembered, and not the dropped column or table that the
    // message has to name further down.
    const QStringList absent = db::missingOwnObjects().value_or(QStringList{QStringLiteral("?")});
    QVERIFY(!absent.isEmpty());
    db::rememberMissingOwnObjects(absent);

    Openers::PrintExportRequest r;
    r.tag = QStringLiteral("前台收款");
    r.票据类型编号 = QStringLiteral("T1");
    r.票据类型名称 = QStringLiteral("通用发票");
    r.batch = batch;
    // The single rows leave `rows` empty and fill the window's boxes by hand below; both ways end
    // at the same button, Command4, and so at the same refusal.
    if (batch) r.rows = {record(QStringLiteral("甲")), record(QStringLiteral("乙"))};
    Openers::PrintExportOpen(r);
    FrmPrintExport* w = Forms::find<FrmPrintExport>();
    QVERIFY(w);
    if (!batch) {
      w->Text6->setText(QStringLiteral("张三"));
      w->Text7->setText(QStringLiteral("6 身份证"));
      w->Text12[0]->setText(QStringLiteral("租金"));
      w->Text12[5]->setText(QStringLiteral("100.00"));
    }
    {
      ScriptedPrompt p;
      p.expectContaining(QStringLiteral("暂时不能导出打印文件"));
      QTest::mouseClick(w->Command4, Qt::LeftButton);
      VERIFY_PROMPTS(p);
      const QString told = p.boxes().back().text;
      QVERIFY2(told.contains(missing) && told.contains(QStringLiteral("pactora-admin upgrade")), qPrintable(told));
    }
    QCOMPARE(engine_->runs, 0);
    QVERIFY(!QFileInfo::exists(folder));
    // Command1 leads on to the completion, so it must stay off as long as no file was exported.
    QVERIFY(!w->Command1->isEnabled());

    // The dropped column or table is not put back: emptying the remembered list alone lifts the
    // refusal. The window stays open with its boxes filled, so the second press repeats the same
    // export and shows that the refusal left nothing behind that blocks it.
    db::rememberMissingOwnObjects({});
    ScriptedPrompt p;
    p.expectContaining(QStringLiteral("打印文件已保存为："));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    VERIFY_PROMPTS(p);
    QCOMPARE(engine_->runs, 1);
    QVERIFY(QFile::exists(w->导出文件路径));
  }
};

PACTORA_TEST(PrintExportGateTest)
#include "print_export_gate_test.moc"
