/*
 * Stores, reads, deletes and opens the files attached to a contract, and runs the attachment list
 * of the contract editor. The functions of the namespace do the database statements and keep the
 * folders for opened copies; the window's click handlers call them and then adjust the grid. Each
 * grid row carries its attachment's ID as row data, which is how a click finds the record to open
 * or delete. Opening goes from the database row to a file in the attachment's own cache folder,
 * and from there to the desktop.
 */
#include "contracts/attachments_panel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "common/file_fields.h"
#include "common/file_names.h"
#include "common/flex_grid.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor.h"
#include "platform/file_dialogs.h"
#include "platform/private_files.h"
#include "platform/prompt.h"
#include "platform/shell_open.h"

namespace ContractAttachments {

std::optional<qint64> add(qint64 contractId, const QString& name, const QString& path, db::DbError* error) {
  QVariant bytes(QMetaType::fromType<QByteArray>());
  // The file is read completely before the insert, so an unreadable file leaves no row behind.
  if (!FileToField(bytes, path, error)) return std::nullopt;
  const qint64 id = db::insertReturningId(
      QStringLiteral("合同信息附件"),
      {QStringLiteral("合同ID"), QStringLiteral("名称"), QStringLiteral("附件"), QStringLiteral("类别")},
      {contractId, name, bytes, QStringLiteral("文件")}, QStringLiteral("ID"), error);
  if (id < 0) return std::nullopt;
  return id;
}

std::optional<Stored> read(qint64 id, db::DbError* error) {
  // The error is cleared before the query runs, so that a caller receiving nullopt can tell a
  // missing row (error empty) from a failed statement (error set).
  db::Query q(QStringLiteral("SELECT 名称, 附件 FROM 合同信息附件 WHERE ID = ?"));
  q.bind(id);
  *error = {};
  if (!q.exec()) {
    *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return std::nullopt;
  return Stored{q.text(0), q.value(1)};
}

// With a contract ID the statement matches both columns, so an attachment ID belonging to another
// contract deletes nothing.
bool remove(qint64 id, std::optional<qint64> contractId, db::DbError* error) {
  if (contractId)
    return db::exec(QStringLiteral("DELETE FROM 合同信息附件 WHERE ID = ? AND 合同ID = ?"), {id, *contractId}, error);
  return db::exec(QStringLiteral("DELETE FROM 合同信息附件 WHERE ID = ?"), {id}, error);
}

QString copyRoot() { return QDir(PrivateFiles::cacheFolder()).filePath(QStringLiteral("attachments")); }

namespace {
// The cache folder above the copies is checked too: a link there would take every copy elsewhere.
// It is ours, made with ordinary rights, so it is narrowed rather than refused.
bool rootReady(QString* reason) {
  return PrivateFiles::ensureFolder(PrivateFiles::cacheFolder(), reason, PrivateFiles::Wide::Narrow) &&
         PrivateFiles::ensureFolder(copyRoot(), reason);
}
}  // namespace

// Both parent folders are checked on each call, before the attachment's own folder is made;
// attachment 42 gets "attachments/42" under the cache folder.
QString copyFolder(qint64 id, QString* reason) {
  const QString root = copyRoot();
  if (!rootReady(reason)) return QString();
  const QString folder = QDir(root).filePath(QString::number(id));
  if (!PrivateFiles::ensureFolder(folder, reason)) return QString();
  return folder;
}

void removeOldCopies() {
  QString reason;
  const QString root = copyRoot();
  // The existence test comes first because rootReady() would create the folder. A folder that
  // fails the check is left as it is, and the reason is not shown.
  if (QFileInfo::exists(root) && rootReady(&reason))
    PrivateFiles::removeOlderThan(root, QDateTime::currentDateTime().addDays(-1));
}

}  // namespace ContractAttachments

namespace {

// Add and delete failures: number, one blank, description; information icon; the program's name.
void reportFailure(const db::DbError& e) {
  Prompt::show(e.number + QLatin1Char(' ') + e.description, Prompt::Icon::Information, executableTitle());
}

// The contract's ID is kept as text in the tag of Text1[1]. A tag that is not a number gives
// nullopt, which the add handler takes as a contract not yet saved.
std::optional<qint64> contractIdOf(const FrmContractInfo* w) {
  bool ok = false;
  const qint64 id = FrmContractInfo::tagOf(w->Text1[1]).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

// Rows() counts the header row, so the old count is both the new row's index and its number: with
// a header and two files it is 3, and the new file is number 3.
void appendRow(FlexGrid* grid, const QString& name, qint64 id) {
  const int r = grid->Rows();
  grid->setRows(r + 1);
  grid->setTextMatrix(r, AttachmentCol::序, QString::number(r));
  grid->setTextMatrix(r, AttachmentCol::附件文件名称, name);
  grid->setTextMatrix(r, AttachmentCol::浏览, QStringLiteral("浏览"));
  grid->setCellForeColor(r, AttachmentCol::浏览, QColor(0, 0, 255));
  grid->setRowData(r, id);
}

// Writes a copy of the attachment and hands it to the desktop's program for its type.
void openAttachment(FrmContractInfo* w, int row) {
  bool ok = false;
  const qint64 id = w->MSFlexGrid3->RowData(row).toLongLong(&ok);
  if (!ok) return;
  db::DbError e;
  const std::optional<ContractAttachments::Stored> stored = ContractAttachments::read(id, &e);
  if (!stored) {
    // An error that is not set means the query ran but the row is gone, so the list is read again
    // instead of reporting a failure.
    if (e.isSet()) {
      reportFailure(e);
    } else if (const std::optional<qint64> contract = contractIdOf(w)) {
      // deleted at another workstation: the list shows what is there now
      w->附件列表(*contract);
    }
    return;
  }
  // The name is fitted before its type is tested, so the question below concerns the very name the
  // copy will have on disk.
  const QString name = FileNames::fitNameLength(FileNames::safeBaseName(stored->name));
  if (FileNames::isExecutableType(name) &&
      !Prompt::askYesNo(
          QStringLiteral("文件“") + name + QStringLiteral("”是程序或脚本，打开它会运行其中的内容。确实要打开吗？"),
          QString(), Prompt::Answer::No))
    return;
  if (!FieldHoldsFile(stored->bytes)) return;
  QString reason;
  const QString folder = ContractAttachments::copyFolder(id, &reason);
  const QString path = QDir(folder).filePath(name);
  QFile file;
  // An empty folder means copyFolder() failed and has filled `reason`. The test must stay first:
  // with no folder, `path` would be a bare file name relative to the current directory.
  if (folder.isEmpty() || !PrivateFiles::createFile(path, &file, &reason)) {
    Prompt::show(reason, Prompt::Icon::Critical, QStringLiteral("下载文件出错!"));
    return;
  }
  if (!FieldToFile(stored->bytes, file)) return;
  Shell::openFileOrSay(path);
}

}  // namespace

QString FrmContractInfo::文件名(const QString& path) { return FileNames::baseName(path); }

// Kept for callers of the window's interface; there is nothing to empty beyond the grid's own.
void FrmContractInfo::清空附件() {}

void FrmContractInfo::Command11_Click() {
  const std::optional<qint64> contract = contractIdOf(this);
  if (!contract) return;  // a file needs a saved contract
  const QString path = FileDialogs::getOpenFileName(
      this, QStringLiteral("添加资料"), QString(),
      QStringLiteral("所有文件 (*.pdf *.doc *.docx *.xls *.xlsx *.Jpg *.Jpeg *.Bmp);;PDF文件 (*.pdf);;"
                     "Word文件 (*.doc *.docx);;Excel文件 (*.Xls *.xlsx);;图片文件 (*.Jpg *.Jpeg *.Bmp)"));
  if (path.isEmpty()) return;
  const QString name = FileNames::safeBaseName(文件名(path));
  db::DbError e;
  const std::optional<qint64> id = ContractAttachments::add(*contract, name, path, &e);
  if (!id) {
    reportFailure(e);
    return;
  }
  // The new row is added directly, without reading the list again.
  appendRow(MSFlexGrid3, name, *id);
  Command8->setEnabled(true);
}

void FrmContractInfo::MSFlexGrid3_Click() {
  // Off until the grid is known to hold a row besides the header.
  Command8->setEnabled(false);
  if (MSFlexGrid3->Rows() <= 1) return;
  Command8->setEnabled(true);
  const int row = MSFlexGrid3->Row();
  if (row < 1) return;
  if (MSFlexGrid3->Col() == AttachmentCol::浏览) openAttachment(this, row);
  // The grid's row 1, the first below the header, is row 0 for selectRow().
  MSFlexGrid3->selectRow(row - 1);
}

void FrmContractInfo::Command8_Click() {
  // Disabled during the deletion and left so after a success, until another row is clicked or a
  // file is added. Cancelling or failing enables it again, since the row is still there.
  Command8->setEnabled(false);
  const int row = MSFlexGrid3->Row();
  if (MSFlexGrid3->Rows() <= 1 || row < 1) return;
  if (!Prompt::askYesNo(QStringLiteral("确认要删除 ") + MSFlexGrid3->TextMatrix(row, AttachmentCol::附件文件名称) +
                        QStringLiteral(" 这个文件？"))) {
    Command8->setEnabled(true);
    return;
  }
  bool ok = false;
  const qint64 id = MSFlexGrid3->RowData(row).toLongLong(&ok);
  db::DbError e;
  if (!ok || !ContractAttachments::remove(id, contractIdOf(this), &e)) {
    // Without a readable ID no statement was run, so there is no database error to report.
    if (ok) reportFailure(e);
    Command8->setEnabled(true);
    return;
  }
  // Two rows are the header and the last attachment; cutting the count to 1 leaves just the
  // header.
  if (MSFlexGrid3->Rows() == 2) {
    MSFlexGrid3->setRows(1);
    return;
  }
  MSFlexGrid3->RemoveItem(row);
  // The rows after the removed one moved up by one, so their numbers are written again from there:
  // after deleting row 2 of 4, the old 3 and 4 become 2 and 3.
  for (int r = row; r < MSFlexGrid3->Rows(); ++r) MSFlexGrid3->setTextMatrix(r, AttachmentCol::序, QString::number(r));
}
