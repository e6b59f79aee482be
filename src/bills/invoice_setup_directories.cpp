/*
 * Lets the user choose an office's four interface directories and saves them in that office's
 * configuration file. Command6_Click opens the folder browser for one of the boxes in Text2 and
 * leaves its index in the tag of Picture3; Command7_Click reads that tag to know which box takes
 * the chosen path. Nothing is written until Command5_Click, which creates the directories and then
 * the file.
 */
#include "bills/invoice_setup_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "bills/invoice_setup_parts.h"
#include "bills/vat_files.h"
#include "common/controls.h"
#include "core/vat_rules.h"
#include "platform/program_folder.h"

// The office's interface directories, picked with the folder browser.

using namespace invoice_setup;

void FrmInvoiceItemSetup::Command6_Click(int i) {
  // Maps the button's index to the label whose caption heads the browser; button 3 uses
  // Label1[13].
  static const std::array<int, 4> labels = {4, 5, 6, 13};
  Label1[7]->setText(Label1[size_t(labels[size_t(i)])]->text());
  if (Picture3->isVisible()) {
    Picture3->hide();
  } else {
    Picture3->show();
    Picture3->raise();
  }
  folders_.showOrKeep(VatRules::接口目录(Text2[size_t(i)]->text(), ProgramFolder::path()));
  Controls::setTag(Picture3, QString::number(i));
}

void FrmInvoiceItemSetup::Drive1_Change() { Dir1_Change(Drive1->currentData().toString()); }

void FrmInvoiceItemSetup::Dir1_Change(const QString& path) { folders_.open(path); }

void FrmInvoiceItemSetup::Command9_Click() { folders_.newFolder(); }

void FrmInvoiceItemSetup::Text4_Enter() { folders_.rename(); }

void FrmInvoiceItemSetup::Command7_Click() {
  const int i = Controls::tag(Picture3).toInt();
  // The first three directories must differ from one another: for i = 1 the choice is compared
  // with boxes 0 and 2. The fourth, i = 3, may equal another.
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
    // A blank entry is allowed and creates nothing.
    if (d.isEmpty() || QFileInfo(d).isDir()) continue;
    // mkdir creates a single level, so a missing parent folder ends here too. Directories made in
    // earlier rounds stay.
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
