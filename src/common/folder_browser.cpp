/*
 * Keeps a folder list, a path edit and a rename edit in step with one current path, path_. fill()
 * rebuilds the list and the path text for a folder, and the other navigation goes through it.
 * attach() must run first, because the control pointers are null until then. newFolder() creates
 * the folder at once and leaves its path in the rename edit's tag, which rename() later reads to
 * move it to the typed name.
 */
#include "common/folder_browser.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QStorageInfo>

#include "common/controls.h"
#include "platform/prompt.h"

void FolderBrowser::attach(QComboBox* drives, QListWidget* folders, QLineEdit* path, QLineEdit* rename) {
  drives_ = drives;
  folders_ = folders;
  pathEdit_ = path;
  rename_ = rename;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady()) drives_->addItem(QDir::toNativeSeparators(v.rootPath()), v.rootPath());
  path_ = QDir::currentPath();
}

void FolderBrowser::showOrKeep(const QString& dir) {
  if (!dir.isEmpty() && QFileInfo(dir).isDir()) {
    const QString root = QStorageInfo(dir).rootPath();
    const int d = drives_->findData(root);
    if (d >= 0) drives_->setCurrentIndex(d);
    // Must follow the drive change: a handler that opens the chosen drive would run inside
    // setCurrentIndex() and replace the list.
    fill(dir);
  } else {
    fill(path_);
  }
}

void FolderBrowser::fill(const QString& path) {
  // The argument may refer to path_ itself, so it is not read again after this assignment.
  path_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  folders_->clear();
  const QDir here(path_);
  QDir up(path_);
  if (up.cdUp() && up.absolutePath() != path_) {
    auto* item = new QListWidgetItem(QStringLiteral(".."), folders_);
    item->setData(Qt::UserRole, up.absolutePath());
  }
  for (const QFileInfo& f : here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    auto* item = new QListWidgetItem(f.fileName(), folders_);
    item->setData(Qt::UserRole, f.absoluteFilePath());
  }
  pathEdit_->setText(QDir::toNativeSeparators(path_));
}

void FolderBrowser::open(const QString& path) {
  fill(path);
  rename_->hide();
}

// The path passed in must already be clean, since only the item's side is cleaned here; null when
// nothing matches.
QListWidgetItem* FolderBrowser::itemFor(const QString& path) const {
  QListWidgetItem* found = nullptr;
  for (int i = 0; i < folders_->count(); ++i)
    if (QDir::cleanPath(folders_->item(i)->data(Qt::UserRole).toString()) == path) found = folders_->item(i);
  return found;
}

void FolderBrowser::newFolder() {
  const QString parent = QDir::fromNativeSeparators(pathEdit_->text());
  if (!QFileInfo(parent).isDir()) {
    Prompt::show(QStringLiteral("目录不存在：") + pathEdit_->text());
    return;
  }
  const QString base = QStringLiteral("新建文件夹");
  QString shortName = base;
  // With the base name and base plus 1 both taken, the loop stops at base plus 2.
  for (int n = 1; QFileInfo::exists(QDir(parent).filePath(shortName)); ++n) shortName = base + QString::number(n);
  const QString candidate = QDir::cleanPath(QDir(parent).filePath(shortName));
  if (!QDir(parent).mkdir(shortName)) {
    Prompt::show(QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(candidate));
    return;
  }
  // The path edit may name another folder than path_; this makes them agree, and rename() builds
  // its target from path_.
  fill(parent);
  if (QListWidgetItem* created = itemFor(candidate)) {
    folders_->setCurrentItem(created);
    rename_->setGeometry(folders_->visualItemRect(created));
  }
  rename_->setText(shortName);
  Controls::setTag(rename_, candidate);
  rename_->show();
  rename_->raise();
  rename_->selectAll();
  rename_->setFocus();
}

void FolderBrowser::rename() {
  const QString from = Controls::tag(rename_);
  const QString name = rename_->text();
  if (!plainName(name)) {
    Prompt::show(QStringLiteral("文件夹名称不正确：") + name);
    return;
  }
  const QString to = QDir(path_).filePath(name);
  // An unchanged name skips the disk call; a failure leaves the edit open with its tag, so another
  // name can be tried.
  if (to != from && !QDir().rename(from, to)) {
    Prompt::show(QStringLiteral("无法将文件夹改名为：") + QDir::toNativeSeparators(to));
    return;
  }
  fill(path_);
  if (QListWidgetItem* renamed = itemFor(QDir::cleanPath(to))) folders_->setCurrentItem(renamed);
  rename_->hide();
}

bool FolderBrowser::plainName(const QString& name) {
  // Two dots are refused anywhere in the name, so "a..b" fails too.
  if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name.contains(QStringLiteral(".."))) return false;
  static const QString reserved = QStringLiteral("<>:\"/\\|?*");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || reserved.contains(c)) return false;
  return true;
}
