#include "bills/invoice_setup_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStorageInfo>

#include "bills/invoice_setup_parts.h"
#include "bills/vat_rules.h"
#include "platform/program_folder.h"

// The office's interface directories and the folder browser that picks them.

using namespace invoice_setup;

namespace {

// A folder name typed for the rename: one plain name, nothing that leaves the folder.
bool plainFolderName(const QString& name) {
  if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name.contains(QStringLiteral(".."))) return false;
  static const QString reserved = QStringLiteral("<>:\"/\\|?*");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || reserved.contains(c)) return false;
  return true;
}

}  // namespace

void FrmInvoiceItemSetup::Command6_Click(int i) {
  static const std::array<int, 4> labels = {4, 5, 6, 13};
  Label1[7]->setText(Label1[size_t(labels[size_t(i)])]->text());
  if (Picture3->isVisible()) {
    Picture3->hide();
  } else {
    Picture3->show();
    Picture3->raise();
  }
  const QString typed = VatRules::接口目录(Text2[size_t(i)]->text(), ProgramFolder::path());
  if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
    const QString root = QStorageInfo(typed).rootPath();
    const int d = Drive1->findData(root);
    if (d >= 0) Drive1->setCurrentIndex(d);
    fillDir(typed);
  } else {
    fillDir(dirPath_);
  }
  Picture3->setProperty("Tag", i);
}

void FrmInvoiceItemSetup::Drive1_Change() { Dir1_Change(Drive1->currentData().toString()); }

void FrmInvoiceItemSetup::fillDir(const QString& path) {
  dirPath_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  Dir1->clear();
  const QDir here(dirPath_);
  QDir up(dirPath_);
  if (up.cdUp() && up.absolutePath() != dirPath_) {
    auto* item = new QListWidgetItem(QStringLiteral(".."), Dir1);
    item->setData(Qt::UserRole, up.absolutePath());
  }
  for (const QFileInfo& f : here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    auto* item = new QListWidgetItem(f.fileName(), Dir1);
    item->setData(Qt::UserRole, f.absoluteFilePath());
  }
  Text3->setText(QDir::toNativeSeparators(dirPath_));
}

void FrmInvoiceItemSetup::Dir1_Change(const QString& path) {
  fillDir(path);
  Text4->hide();
}

void FrmInvoiceItemSetup::Command9_Click() {
  const QString parent = QDir::fromNativeSeparators(Text3->text());
  if (!QFileInfo(parent).isDir()) {
    msg(QStringLiteral("目录不存在：") + Text3->text());
    return;
  }
  const QString base = QStringLiteral("新建文件夹");
  QString shortName = base;
  for (int n = 1; QFileInfo::exists(QDir(parent).filePath(shortName)); ++n) shortName = base + QString::number(n);
  const QString candidate = QDir::cleanPath(QDir(parent).filePath(shortName));
  if (!QDir(parent).mkdir(shortName)) {
    msg(QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(candidate));
    return;
  }
  fillDir(parent);
  QListWidgetItem* created = nullptr;
  for (int i = 0; i < Dir1->count(); ++i)
    if (QDir::cleanPath(Dir1->item(i)->data(Qt::UserRole).toString()) == candidate) created = Dir1->item(i);
  if (created) {
    Dir1->setCurrentItem(created);
    Text4->setGeometry(Dir1->visualItemRect(created));
  }
  Text4->setText(shortName);
  Text4->setProperty("Tag", candidate);
  Text4->show();
  Text4->raise();
  Text4->selectAll();
  Text4->setFocus();
}

void FrmInvoiceItemSetup::Text4_Enter() {
  const QString from = Text4->property("Tag").toString();
  const QString name = Text4->text();
  if (!plainFolderName(name)) {
    msg(QStringLiteral("文件夹名称不正确：") + name);
    return;
  }
  const QString to = QDir(dirPath_).filePath(name);
  if (to != from && !QDir().rename(from, to)) {
    msg(QStringLiteral("无法将文件夹改名为：") + QDir::toNativeSeparators(to));
    return;
  }
  fillDir(dirPath_);
  for (int i = 0; i < Dir1->count(); ++i)
    if (QDir::cleanPath(Dir1->item(i)->data(Qt::UserRole).toString()) == QDir::cleanPath(to))
      Dir1->setCurrentItem(Dir1->item(i));
  Text4->hide();
}

void FrmInvoiceItemSetup::Command7_Click() {
  const int i = Picture3->property("Tag").toInt();
  if (i >= 0 && i <= 2) {
    for (int j = 0; j <= 2; ++j) {
      if (j == i || Text3->text() != Text2[size_t(j)]->text()) continue;
      msg(QStringLiteral("不能与其他两个目录中任何目录相同，请重新选择"));
      return;
    }
  }
  Text2[size_t(i)]->setText(Text3->text());
  Picture3->hide();
}

void FrmInvoiceItemSetup::Command5_Click() {
  const std::optional<QString> name = VatRules::接口配置文件名(Combo1->currentText());
  if (!name) {
    msg(QStringLiteral("管理处名称无法用作接口配置文件的文件名：") + Combo1->currentText());
    return;
  }
  std::array<QString, 4> lines;
  for (size_t i = 0; i < 4; ++i) lines[i] = Text2[i]->text();
  // the directories first: a failure leaves the file as it was; a relative one lies in the
  // program folder, where the VAT window looks for it
  for (const QString& typed : lines) {
    const QString d = VatRules::接口目录(typed, ProgramFolder::path());
    if (d.isEmpty() || QFileInfo(d).isDir()) continue;
    if (!QDir().mkdir(d)) {
      msg(QStringLiteral("无法建立目录：") + typed);
      return;
    }
  }
  QString error;
  if (!VatRules::写接口配置(ProgramFolder::file(*name), lines, &error)) {
    msg(error);
    return;
  }
  Picture2->hide();
}
