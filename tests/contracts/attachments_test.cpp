/*
 * Drives the attachment grid of the contract editor as a user would and checks the three places an
 * attachment passes through: the database row, the grid row and the copy on disk that is handed to
 * the desktop. Scripted prompts and file dialogs give the user's answers, and a recorded shell
 * notes what would have been opened. init() gives a case its own database, login, contract and
 * cache folder before a window opens, and cleanup() closes the windows before those folders go.
 * The later cases deal with the folder of the copies: its rights, links planted in it, long names
 * and the removal of old copies.
 */
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "contracts/attachments_panel.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor.h"
#include "db/connection.h"
#include "shell/app_control.h"
#include "shell/main_window.h"
#include "support/login_helper.h"
#include "support/record_editor_fixture.h"
#include "platform/shell_open.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

using TestDb::run;

// Repeatable content that differs by seed. The i / 11 term keeps the bytes from simply repeating
// after 256, and the mask wraps them: byte 7 with seed 0 is 7 * 37 + 0 = 259, kept as 3. Byte 0 is
// then NUL, so content cut at a NUL would show.
QByteArray pattern(int n, int seed = 0) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char((i * 37 + seed + i / 11) & 0xff);
  return b;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a missing copy
// cannot pass for an empty one.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Makes the folders above the file first, so a name may contain folders that do not exist yet. A
// short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Puts an attachment straight into the table, past the file dialog, so a case can store names and
// contents that no picked file would give. An editor opened afterwards lists it. A failed insert
// ends the whole run, since the case would have nothing to test.
qint64 addStoredFile(qint64 contractId, const QString& name, const QVariant& bytes) {
  db::DbError e;
  const qint64 id = db::insertReturningId(QStringLiteral("合同信息附件"), {"合同ID", "名称", "附件", "类别"},
                                          {contractId, name, bytes, QStringLiteral("文件")}, QStringLiteral("ID"), &e);
  if (id < 0) qFatal("attachment: %s", qPrintable(e.description));
  return id;
}

// One stored attachment. The null flag is kept beside the bytes because a NULL column also
// converts to an empty array, and the two must be told apart.
struct Row {
  QString name;
  QByteArray bytes;
  bool null = false;
};
// Reads the attachments back in ID order, so cases can compare them by position. A category other
// than the one the editor is expected to store ends the run.
QList<Row> storedFiles(qint64 contractId) {
  QList<Row> rows;
  db::Query q(QStringLiteral("SELECT 名称, 附件, 类别 FROM 合同信息附件 WHERE 合同ID = ? ORDER BY ID"));
  q.bind(contractId);
  if (!q.exec()) qFatal("files: %s", qPrintable(q.error().description));
  while (q.next()) {
    if (q.text(2) != QStringLiteral("文件")) qFatal("category");
    rows << Row{q.text(0), q.value(1).toByteArray(), q.value(1).isNull()};
  }
  return rows;
}

// The grid's rows as "number|name|link" texts. Row 0 is the header, so a grid without files has
// Rows() == 1 and gives an empty list.
QStringList gridRows(FlexGrid* g) {
  QStringList rows;
  for (int r = 1; r < g->Rows(); ++r)
    rows << g->TextMatrix(r, 0) + "|" + g->TextMatrix(r, 1) + "|" + g->TextMatrix(r, 2);
  return rows;
}

// The permission bits of a file or folder (the link itself for a symbolic link).
int modeOf(const QString& path) {
  // The mask keeps the setuid, setgid and sticky bits too, so a comparison with 0700 also fails
  // when one of those is set. A path that does not exist gives -1, which no mode equals.
  struct stat st {};
  if (lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

// Hidden files are included so that a stray dot file counts as well. Links to folders met on the
// way are not entered, since the iterator is not told to follow them.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

using TestWindows::clickCell;

}  // namespace

// The cases share only what init() sets up anew for them. Windows are reached through raw pointers
// that this class does not own; they are closed in cleanup().
class AttachmentsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> home_;
  // Kept apart from home_, so that a search of home_ finds the copies written there and not the
  // files the user picked.
  std::unique_ptr<QTemporaryDir> files_;
  QByteArray cache_;  // the run's private cache folder, put back after each case
  qint64 contract_ = 0;

  // Opens the case's contract for editing through the opener and then looks the window up by its
  // type. Attachments stored before this call are in the grid when it returns.
  FrmContractInfo* editor() {
    Openers::ContractRecordOpen(
        Openers::ContractRecordRequest{"修改", "D01", "D01 总部", "HT-1", QString::number(contract_), true});
    return Forms::find<FrmContractInfo>();
  }

  // A file the user picks in the dialog.
  QString userFile(const QString& name, const QByteArray& bytes) {
    // The name may hold a folder, such as "a/报告.docx", which lets a case offer two different files
    // of the same name.
    const QString path = files_->filePath(name);
    if (!writeFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  // the user's cache folder is the test's home: every copy lands below it
  QString tempRoot() const { return ContractAttachments::copyRoot(); }

  // Clicks the link of the first row; the copy's path, or empty when nothing was opened.
  QString openFirst() {
    // In place before the click and gone on return, so calls()[0] belongs to this click and a
    // second openFirst() starts with an empty record.
    RecordedShell shell;
    FrmContractInfo* w = editor();
    clickCell(w->MSFlexGrid3, 1, 2);
    return shell.calls().empty() ? QString() : shell.calls()[0].target;
  }

 private slots:
  void initTestCase() { RecordEditorFixture::registerEditor(); }
  void cleanupTestCase() { RecordEditorFixture::unregisterEditor(); }

  void init() {
    QVERIFY(TestDb::fresh());
    home_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    // The old value has to be read before the next line overwrites it; cleanup() restores it from
    // here.
    cache_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", home_->path().toLocal8Bit());
    TestLogin::as("E001", "D01", "P01", "总部", "经理");
    // The type goes in before the contract, which refers to it as T01; the contract's department
    // D01 is the one logged in with above.
    run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES ('T01', '采购合同', '付款合同', 1, "
        "'CG')");
    db::DbError e;
    contract_ =
        db::insertReturningId(QStringLiteral("合同信息"), {"合同编号", "合同名称", "合同类型", "对应部门", "合同状态"},
                              {"HT-1", "测试合同", "T01", "D01", "未提交"}, QStringLiteral("id"), &e);
    QVERIFY(contract_ > 0);
    MainWindow* main = TestWindows::showMain();
    QVERIFY(main);
  }

  void cleanup() {
    TestWindows::closeAll();
    qunsetenv("PACTORA_HOME");
    // back to the run's private folder: unset, the cache would be the real home's
    qputenv("XDG_CACHE_HOME", cache_);
    // Deleting the temporary folders removes the copies and picked files with them. It comes after
    // the windows are closed, so no editor is left working on them.
    home_.reset();
    files_.reset();
    TestLogin::clear();
  }

  void addOpenAndList() {
    ScriptedPrompt p;
    ScriptedFiles dialog;
    RecordedShell shell;
    FrmContractInfo* w = editor();
    QCOMPARE(w->MSFlexGrid3->Rows(), 1);
    QVERIFY(w->Command11->isEnabled());
    // a click on a grid without files switches 删除资料 off and does nothing else
    w->Command8->setEnabled(true);
    w->MSFlexGrid3_Click();
    QVERIFY(!w->Command8->isEnabled());

    const QByteArray big = pattern(5000);  // two chunks and a rest, NULs and high bytes
    dialog.answer(userFile("合同 扫描件.pdf", big));
    w->Command11->click();
    QCOMPARE(int(dialog.requests().size()), 1);
    QCOMPARE(dialog.requests()[0].kind, FileDialogs::Kind::Open);
    QCOMPARE(dialog.requests()[0].filter,
             QStringLiteral("所有文件 (*.pdf *.doc *.docx *.xls *.xlsx *.Jpg *.Jpeg *.Bmp);;PDF文件 (*.pdf);;"
                            "Word文件 (*.doc *.docx);;Excel文件 (*.Xls *.xlsx);;图片文件 (*.Jpg *.Jpeg *.Bmp)"));
    const QList<Row> rows = storedFiles(contract_);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].name, QStringLiteral("合同 扫描件.pdf"));
    QCOMPARE(rows[0].bytes, big);
    QCOMPARE(gridRows(w->MSFlexGrid3), QStringList({"1|合同 扫描件.pdf|浏览"}));
    QCOMPARE(w->MSFlexGrid3->CellForeColor(1, 2), QColor(0, 0, 255));
    QVERIFY(w->Command8->isEnabled());
    const qint64 id = w->MSFlexGrid3->RowData(1).toLongLong();

    // a click beside the link selects and allows deleting, but opens nothing
    w->Command8->setEnabled(false);
    // The button was switched off by hand just before, so finding it enabled shows that this click
    // did it.
    clickCell(w->MSFlexGrid3, 1, 1);
    QVERIFY(w->Command8->isEnabled());
    QVERIFY(shell.calls().empty());

    // the link: a copy in the user's own folder, one folder per attachment, then the shell
    clickCell(w->MSFlexGrid3, 1, 2);
    QCOMPARE(int(shell.calls().size()), 1);
    QCOMPARE(shell.calls()[0].kind, Shell::Kind::OpenFile);
    const QString copy = shell.calls()[0].target;
    QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("合同 扫描件.pdf"));
    QCOMPARE(QFileInfo(copy).dir().dirName(), QString::number(id));
    // Two steps up from the copy: first to the attachment's folder, named by its ID, then to the
    // folder that holds all of those.
    const QString root = QFileInfo(QFileInfo(copy).absolutePath()).absolutePath();
    QCOMPARE(root, QFileInfo(tempRoot()).absoluteFilePath());
    QVERIFY(root.startsWith(home_->path() + "/"));
    // the folders are the user's alone, and so is the copy
    QCOMPARE(modeOf(root), 0700);
    QCOMPARE(modeOf(QFileInfo(copy).absolutePath()), 0700);
    QCOMPARE(modeOf(copy), 0600);
    QCOMPARE(readFile(copy), big);

    // an older, longer copy is replaced whole
    QVERIFY(writeFile(copy, QByteArray(9000, 'x')));
    clickCell(w->MSFlexGrid3, 1, 2);
    QCOMPARE(readFile(copy), big);

    // a stored contract lists its files when it loads
    w->Command6->click();
    FrmContractInfo* again = editor();
    QCOMPARE(gridRows(again->MSFlexGrid3), QStringList({"1|合同 扫描件.pdf|浏览"}));
    QCOMPARE(again->MSFlexGrid3->RowData(1).toLongLong(), id);
    VERIFY_PROMPTS(p);
  }

  // A type that no program on the desktop opens: the user is told, not left waiting.
  void noProgramForTheType() {
    ScriptedPrompt p;
    ScriptedFiles dialog;
    FrmContractInfo* w = editor();
    dialog.answer(userFile("图纸.dwg", "AC1032 drawing"));
    w->Command11->click();
    QCOMPARE(w->MSFlexGrid3->Rows(), 2);
    QStringList tried;
    // Returning false tells the caller that nothing could open the file. The path is noted so the
    // case can also check that the shell was asked once and for the right file.
    Shell::setHandler([&](const Shell::Call& c) {
      tried << c.target;
      return false;
    });
    // A failed check returns from the function at once, so the handler is taken out by a guard: it
    // refers to local variables that are gone by then.
    const auto back = qScopeGuard([] { Shell::setHandler({}); });
    p.expect("没有可以打开文件“图纸.dwg”的程序，请安装能打开这类文件的程序。");
    clickCell(w->MSFlexGrid3, 1, 2);
    VERIFY_PROMPTS(p);
    QCOMPARE(tried.size(), 1);
    QCOMPARE(QFileInfo(tried[0]).fileName(), QStringLiteral("图纸.dwg"));
  }

  // Two files of one name from different folders, with different lengths and seeds. The name alone
  // would let the second copy replace the first; the folder per attachment ID keeps them apart,
  // which reading both after both clicks proves.
  void sameNameTwice() {
    ScriptedPrompt p;
    ScriptedFiles dialog;
    RecordedShell shell;
    FrmContractInfo* w = editor();
    dialog.answer(userFile("a/报告.docx", pattern(300, 1)));
    dialog.answer(userFile("b/报告.docx", pattern(400, 2)));
    w->Command11->click();
    w->Command11->click();
    QCOMPARE(gridRows(w->MSFlexGrid3), QStringList({"1|报告.docx|浏览", "2|报告.docx|浏览"}));
    clickCell(w->MSFlexGrid3, 1, 2);
    clickCell(w->MSFlexGrid3, 2, 2);
    QCOMPARE(int(shell.calls().size()), 2);
    QVERIFY(shell.calls()[0].target != shell.calls()[1].target);
    QCOMPARE(readFile(shell.calls()[0].target), pattern(300, 1));
    QCOMPARE(readFile(shell.calls()[1].target), pattern(400, 2));
    VERIFY_PROMPTS(p);
  }

  // Enter and Esc at the program question both open nothing, not even a copy: No is its default.
  void theProgramQuestionOpensNothingOnEnterOrEsc() {
    addStoredFile(contract_, "启动.sh", pattern(64));
    ScriptedPrompt p;
    // One key for each of the two clicks below, used in that order.
    p.expectKey("是程序或脚本", ScriptedPrompt::Key::Enter).expectKey("是程序或脚本", ScriptedPrompt::Key::Esc);
    RecordedShell shell;
    FrmContractInfo* w = editor();
    clickCell(w->MSFlexGrid3, 1, 2);
    clickCell(w->MSFlexGrid3, 1, 2);
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes().front().defaultAnswer, Prompt::Answer::No);
    QVERIFY(shell.calls().empty());
    // The cache lies under home_, so an empty list means that the question came before the copy
    // was written.
    QCOMPARE(filesUnder(home_->path()), QStringList());
  }

  // The written name is what follows the last separator, with the backslash counting as one even
  // on a system where it is an ordinary character: "..\\c.exe" becomes "c.exe". The last column
  // says whether the program question is expected.
  void hostileNamesStayInTheirFolder_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("asks");
    QTest::newRow("parent folder") << "../x"
                                   << "x" << false;
    QTest::newRow("sub folder") << "a/b"
                                << "b" << false;
    QTest::newRow("backslashes and a program") << "..\\c.exe"
                                               << "c.exe" << true;
    QTest::newRow("script") << "启动.sh"
                            << "启动.sh" << true;
  }
  void hostileNamesStayInTheirFolder() {
    QFETCH(QString, stored);
    QFETCH(QString, written);
    QFETCH(bool, asks);
    const qint64 id = addStoredFile(contract_, stored, pattern(64));
    // No has to come before Yes: after a Yes the copy is on disk, and the check that nothing was
    // written would fail. Names that raise no question run once, in the Yes round, with no prompt
    // expected.
    for (Prompt::Answer answer : {Prompt::Answer::No, Prompt::Answer::Yes}) {
      if (!asks && answer == Prompt::Answer::No) continue;
      ScriptedPrompt p;
      if (asks) p.expectContaining(written, answer);
      RecordedShell shell;
      FrmContractInfo* w = editor();
      clickCell(w->MSFlexGrid3, 1, 2);
      VERIFY_PROMPTS(p);
      if (answer == Prompt::Answer::No) {
        QVERIFY(shell.calls().empty());
        QCOMPARE(filesUnder(home_->path()), QStringList());  // not even the copy
        continue;
      }
      QCOMPARE(int(shell.calls().size()), 1);
      const QFileInfo copy(shell.calls()[0].target);
      QCOMPARE(copy.fileName(), written);
      QCOMPARE(copy.dir().dirName(), QString::number(id));
      QCOMPARE(readFile(copy.filePath()), pattern(64));
      // The canonical path has links and ".." resolved, so this holds for where the file really is
      // and not just for how its path reads.
      QVERIFY(copy.canonicalFilePath().startsWith(QDir(tempRoot()).canonicalPath() + "/"));
    }
    // nothing was written outside the attachment's own folder
    QStringList outside;
    // A name such as "../x" taken literally would put the file beside the attachment's folder; its
    // parent would then not be called by the ID and it would be listed here.
    for (const QString& f : filesUnder(home_->path()))
      if (QFileInfo(f).dir().dirName() != QString::number(id)) outside << f;
    QCOMPARE(outside, QStringList());
  }

  void nothingToOpen_data() {
    QTest::addColumn<QVariant>("bytes");
    // A null variant that still has the type of a byte array, so the column is stored as NULL; the
    // row below stores content that is there but too short.
    QTest::newRow("Null") << QVariant(QMetaType::fromType<QByteArray>());
    QTest::newRow("7 bytes") << QVariant(QByteArray("1234567"));
  }
  // Neither content leads to a prompt or a call to the shell, yet the click still selects the row,
  // so such an attachment can be deleted.
  void nothingToOpen() {
    QFETCH(QVariant, bytes);
    addStoredFile(contract_, "short.txt", bytes);
    ScriptedPrompt p;
    RecordedShell shell;
    FrmContractInfo* w = editor();
    clickCell(w->MSFlexGrid3, 1, 2);
    VERIFY_PROMPTS(p);
    QVERIFY(shell.calls().empty());
    QVERIFY(w->Command8->isEnabled());
  }

  // An empty file is accepted without a message and gets its grid row, but the column holds NULL
  // instead of zero bytes. Opening it is then the "Null" case of nothingToOpen().
  void emptyFileIsStoredAsNull() {
    ScriptedPrompt p;
    ScriptedFiles dialog;
    FrmContractInfo* w = editor();
    dialog.answer(userFile("空白.pdf", QByteArray()));
    w->Command11->click();
    VERIFY_PROMPTS(p);
    const QList<Row> rows = storedFiles(contract_);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].null);
    QCOMPARE(w->MSFlexGrid3->Rows(), 2);
  }

  // Cancelling the dialog, seen as an empty path, is silent; a picked file that cannot be opened
  // is reported with its error number. Both leave table, grid and delete button as they were.
  void cancelOrFailureAddsNothing() {
    ScriptedFiles dialog;
    FrmContractInfo* w = editor();
    {
      ScriptedPrompt p;
      dialog.answer(QString());  // cancelled
      w->Command11->click();
      VERIFY_PROMPTS(p);
    }
    ScriptedPrompt p;
    p.expectContaining(QString::number(int(QFileDevice::OpenError)) + " ");
    // This file was never created, so opening it fails with the OpenError expected above.
    dialog.answer(files_->filePath("gone.pdf"));
    w->Command11->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, executableTitle());
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
    QVERIFY(storedFiles(contract_).isEmpty());
    QCOMPARE(w->MSFlexGrid3->Rows(), 1);
    QVERIFY(!w->Command8->isEnabled());
  }

  // Answering No changes nothing and leaves the row selected for another try. Answering Yes
  // removes the stored row, numbers the grid anew (三.pdf goes from 3 to 2) and switches the button
  // off until a row is clicked again.
  void deleting() {
    for (const char* name : {"一.pdf", "二.pdf", "三.pdf", "四.pdf"})
      addStoredFile(contract_, QString::fromUtf8(name), pattern(20));
    ScriptedPrompt p;
    FrmContractInfo* w = editor();
    clickCell(w->MSFlexGrid3, 2, 0);
    QVERIFY(w->Command8->isEnabled());

    p.expect("确认要删除 二.pdf 这个文件？", Prompt::Answer::No);
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(storedFiles(contract_).size(), 4);
    QVERIFY(w->Command8->isEnabled());

    p.expect("确认要删除 二.pdf 这个文件？", Prompt::Answer::Yes);
    w->Command8->click();
    VERIFY_PROMPTS(p);
    QStringList names;
    for (const Row& r : storedFiles(contract_)) names << r.name;
    QCOMPARE(names, QStringList({"一.pdf", "三.pdf", "四.pdf"}));
    QCOMPARE(gridRows(w->MSFlexGrid3), QStringList({"1|一.pdf|浏览", "2|三.pdf|浏览", "3|四.pdf|浏览"}));
    QVERIFY(!w->Command8->isEnabled());

    // the grid follows the rows it shows: delete the others down to the header row
    for (const char* name : {"一.pdf", "三.pdf", "四.pdf"}) {
      // Row 1 each time, because the remaining rows move up after a deletion and bring the next
      // name to the top. The click is needed anew, since deleting switched the button off.
      clickCell(w->MSFlexGrid3, 1, 1);
      p.expect(QStringLiteral("确认要删除 %1 这个文件？").arg(QString::fromUtf8(name)), Prompt::Answer::Yes);
      w->Command8->click();
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(w->MSFlexGrid3->Rows(), 1);
    QVERIFY(storedFiles(contract_).isEmpty());
  }

  void fileDeletedElsewhere() {
    const qint64 kept = addStoredFile(contract_, "kept.pdf", pattern(20));
    const qint64 gone = addStoredFile(contract_, "gone.pdf", pattern(20));
    ScriptedPrompt p;
    RecordedShell shell;
    FrmContractInfo* w = editor();
    // Deleted after the editor has loaded, so the grid still shows a row whose record is gone. The
    // click on it opens nothing and gives no message, but brings the grid up to date.
    run("DELETE FROM 合同信息附件 WHERE ID = ?", {gone});
    clickCell(w->MSFlexGrid3, 2, 2);
    VERIFY_PROMPTS(p);
    QVERIFY(shell.calls().empty());
    QCOMPARE(gridRows(w->MSFlexGrid3), QStringList({"1|kept.pdf|浏览"}));
    QCOMPARE(w->MSFlexGrid3->RowData(1).toLongLong(), kept);
  }

  // Something another user planted where the copies go: a link to a folder of theirs, a
  // folder open to others or owned by another user. Nothing is written and the user is told.
  void unsafeFolderIsRefused_data() {
    // The first column picks the branch that prepares the folder, the second is a part of the
    // message expected for it.
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("said");
    QTest::newRow("link in place of the folder") << "root link"
                                                 << "不是文件夹";
    QTest::newRow("link in place of the attachment's folder") << "attachment link"
                                                              << "不是文件夹";
    QTest::newRow("folder open to others") << "root 0777"
                                           << "其他用户可以进入文件夹";
    QTest::newRow("attachment's folder readable by the group") << "attachment 0750"
                                                               << "其他用户可以进入文件夹";
    QTest::newRow("folder of another user") << "root owner"
                                            << "文件夹属于其他用户";
    QTest::newRow("link in place of the cache folder above") << "cache link"
                                                             << "不是文件夹";
  }
  void unsafeFolderIsRefused() {
    QFETCH(QString, plant);
    QFETCH(QString, said);
    if (plant.endsWith("owner") && geteuid() != 0) QSKIP("giving a folder to another user takes root");
    const qint64 id = addStoredFile(contract_, "合同.pdf", pattern(64));
    QTemporaryDir theirs;
    const QString root = tempRoot();
    const QString mine = QDir(root).filePath(QString::number(id));
    // Makes only the folders above the root of the copies; the root itself must not exist yet, as
    // most branches put their own thing in its place.
    QVERIFY(QDir().mkpath(QFileInfo(root).absolutePath()));
    if (plant == "cache link") {
      const QString cache = QFileInfo(root).absolutePath();
      // The folder made just above has to go first: a link cannot be created where something
      // already exists.
      QVERIFY(QDir(cache).removeRecursively());
      QVERIFY(QFile::link(theirs.path(), cache));
    } else if (plant == "root link") {
      QVERIFY(QFile::link(theirs.path(), root));
    } else if (plant == "attachment link") {
      QVERIFY(QDir().mkdir(root));
      // The root gets the rights the program itself would give it, so the link below it is the
      // only thing left to refuse.
      QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
      QVERIFY(QFile::link(theirs.path(), mine));
    } else if (plant == "root 0777") {
      QVERIFY(QDir().mkdir(root));
      // Set by chmod after creation, because the umask would take bits away from a folder as it is
      // made.
      QCOMPARE(chmod(QFile::encodeName(root).constData(), 0777), 0);
    } else if (plant == "attachment 0750") {
      QVERIFY(QDir().mkpath(mine));
      // With the root at 0700, the group's access to the attachment's own folder is the one thing
      // wrong.
      QCOMPARE(chmod(QFile::encodeName(root).constData(), 0700), 0);
      QCOMPARE(chmod(QFile::encodeName(mine).constData(), 0750), 0);
    } else {
      QVERIFY(QDir().mkdir(root));
      QCOMPARE(chmod(QFile::encodeName(root).constData(), 0700), 0);
      // The mode is already 0700, so only the owner is wrong here: an ID other than that of root,
      // as whom this branch runs.
      QCOMPARE(chown(QFile::encodeName(root).constData(), 65534, 65534), 0);
    }
    ScriptedPrompt p;
    p.expectContaining(said);
    QCOMPARE(openFirst(), QString());
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("下载文件出错!"));
    // For the planted links this shows that nothing was written through them into the folder they
    // point to.
    QCOMPARE(filesUnder(theirs.path()), QStringList());
    QCOMPARE(filesUnder(root), QStringList());
  }

  // The cache folder above the copies, made with ordinary rights, is narrowed to the user's own.
  void openCacheFolderIsNarrowed() {
    addStoredFile(contract_, "合同.pdf", pattern(64));
    const QString cache = QFileInfo(tempRoot()).absolutePath();
    QVERIFY(QDir().mkpath(cache));
    // The copies' own root is refused with this mode, as the case "root 0777" above shows; the
    // folder one level up is corrected instead, and the copy still opens.
    QCOMPARE(chmod(QFile::encodeName(cache).constData(), 0777), 0);
    ScriptedPrompt p;
    QVERIFY(!openFirst().isEmpty());
    VERIFY_PROMPTS(p);
    QCOMPARE(modeOf(cache), 0700);
  }

  // A link planted in place of the copy itself (by whatever means) is removed, not written through.
  void linkInPlaceOfTheCopyIsNotFollowed() {
    const qint64 id = addStoredFile(contract_, "合同.pdf", pattern(64));
    ScriptedPrompt p;
    // The first opening makes the folders with their proper rights and tells where the copy lies;
    // only the copy itself is then exchanged for a link.
    const QString copy = openFirst();
    QVERIFY(!copy.isEmpty());
    QTemporaryDir theirs;
    const QString victim = QDir(theirs.path()).filePath("victim");
    QVERIFY(writeFile(victim, "untouched"));
    QVERIFY(QFile::remove(copy));
    QVERIFY(QFile::link(victim, copy));
    QCOMPARE(openFirst(), copy);
    VERIFY_PROMPTS(p);
    QCOMPARE(readFile(victim), QByteArray("untouched"));
    // Checked apart from the content, because reading the copy would follow a link and could not
    // tell the difference.
    QVERIFY(!QFileInfo(copy).isSymLink());
    QCOMPARE(readFile(copy), pattern(64));
    QCOMPARE(modeOf(copy), 0600);
    QCOMPARE(QFileInfo(copy).dir().dirName(), QString::number(id));
  }

  // 84 and more Chinese characters pass the 255 bytes of a file name: the copy's name is cut
  // to fit, by whole characters, and keeps its extension.
  void longNamesOpen_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    // These characters take 3 bytes each in UTF-8: 84 of them and ".pdf" make 252 + 4 = 256, one
    // too many, while 83 make 253. With ".docx" 83 give 254, and without an extension 85 fill the
    // 255 exactly.
    const QString c84 = QString(84, QChar(u'合'));
    QTest::newRow("84 characters") << c84 + ".pdf" << QString(83, QChar(u'合')) + ".pdf";
    QTest::newRow("200 characters") << QString(200, QChar(u'同')) + ".docx" << QString(83, QChar(u'同')) + ".docx";
    QTest::newRow("just fits") << QString(83, QChar(u'合')) + ".pdf" << QString(83, QChar(u'合')) + ".pdf";
    // Here a character takes 4 bytes and two QChars: 62 of them and ".xls" make 252 bytes, 63
    // would make 256. A cut that counted single QChars could split a pair.
    QTest::newRow("characters beyond the basic plane")
        << QString("𠀀").repeated(70) + ".xls" << QString("𠀀").repeated(62) + ".xls";
    QTest::newRow("no extension") << QString(90, QChar(u'文')) << QString(85, QChar(u'文'));
  }
  void longNamesOpen() {
    QFETCH(QString, stored);
    QFETCH(QString, written);
    addStoredFile(contract_, stored, pattern(64));
    ScriptedPrompt p;
    const QString copy = openFirst();
    VERIFY_PROMPTS(p);
    QCOMPARE(QFileInfo(copy).fileName(), written);
    QVERIFY(QFileInfo(copy).fileName().toUtf8().size() <= 255);
    QCOMPARE(readFile(copy), pattern(64));
  }

  // At start the copies older than a day go, and the folders left empty; a link inside is
  // removed without touching what it points to.
  void oldCopiesAreRemoved() {
    const QString root = tempRoot();
    // Folders named by a number, as those of real attachments are; each holds one file, so the
    // removal of "7" depends on the old copy alone.
    const QString oldCopy = QDir(root).filePath("7/旧.pdf"), freshCopy = QDir(root).filePath("8/新.pdf");
    QVERIFY(writeFile(oldCopy, "old"));
    QVERIFY(writeFile(freshCopy, "fresh"));
    QCOMPARE(chmod(QFile::encodeName(root).constData(), 0700), 0);
    const qint64 twoDaysAgo = QDateTime::currentDateTime().addDays(-2).toSecsSinceEpoch();
    // Access and modification time are both set back two days, well past the limit of one, so the
    // result does not hang on the time of the run.
    const utimbuf times{time_t(twoDaysAgo), time_t(twoDaysAgo)};
    QCOMPARE(utime(QFile::encodeName(oldCopy).constData(), &times), 0);
    QTemporaryDir theirs;
    const QString elsewhere = QDir(theirs.path()).filePath("old.pdf");
    QVERIFY(writeFile(elsewhere, "keep"));
    // The file behind the link is made just as old: if it stays, that is because the link was not
    // followed and not because the file was too new.
    QCOMPARE(utime(QFile::encodeName(elsewhere).constData(), &times), 0);
    QVERIFY(QFile::link(theirs.path(), QDir(root).filePath("9")));
    ContractAttachments::removeOldCopies();
    QVERIFY(!QFileInfo::exists(oldCopy));
    QVERIFY(!QFileInfo::exists(QDir(root).filePath("7")));
    QCOMPARE(readFile(freshCopy), QByteArray("fresh"));
    QVERIFY(!QFileInfo(QDir(root).filePath("9")).isSymLink());
    QCOMPARE(readFile(elsewhere), QByteArray("keep"));
    QVERIFY(QFileInfo(root).isDir());
  }

  // Both kinds of separator are understood whatever the system, and a path that ends in one has no
  // file name, so the result is empty.
  void fileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows path") << "C:\\合同\\扫描件.pdf"
                                  << "扫描件.pdf";
    QTest::newRow("unix path") << "/home/u/扫描件.pdf"
                               << "扫描件.pdf";
    QTest::newRow("no folder") << "扫描件.pdf"
                               << "扫描件.pdf";
    QTest::newRow("folder only") << "C:\\合同\\"
                                 << "";
  }
  void fileName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FrmContractInfo::文件名(path), name);
  }
};

PACTORA_TEST(AttachmentsTest)
#include "attachments_test.moc"
