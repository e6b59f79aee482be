#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

#include "common/folder_browser.h"

class FlexGrid;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The invoicing setup "开票项目设置": per office, the tax-disk goods code, goods name, rate and
// taxable subject of every charge item in use, copied to other offices on request; with the
// panels of the office's interface directories (and their folder browser) and of its import
// document numbering. Modal; everything comes from the login and the database.
class FrmInvoiceItemSetup : public QDialog {
 public:
  explicit FrmInvoiceItemSetup(QWidget* parent = nullptr);
  ~FrmInvoiceItemSetup() override;

  // InvoiceItemSetupOpen: a new window, shown modally.
  static void openModal();
  static FrmInvoiceItemSetup* current();

  // --- procedures ---------------------------------------------------------------------------
  void 科目列表();
  void 获取编号();

  // --- handlers -------------------------------------------------------------------------------
  void Combo1_Click();
  void MSFlexGrid1_Click();
  void Text1_Enter();
  void Command3_Click();   // "…": the subject chooser
  void TreeView1_NodeClick(QTreeWidgetItem* node);
  void Command11_Click();  // 确定 (subject)
  void Command1_Click();   // 保存
  void Label2_Click(int index);
  void Command4_Click();   // 应用
  void Command6_Click(int index);  // "…" of a directory
  void Drive1_Change();
  void Dir1_Change(const QString& path);
  void Command9_Click();   // 新建文件夹
  void Text4_Enter();      // rename the new folder
  void Command7_Click();   // 确定 (folder)
  void Command5_Click();   // 保存 (directories)
  void Command10_Click();  // 确定 (numbering)

  // --- controls -----------------------------------------------------------------------------
  QComboBox* Combo1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  std::array<QPushButton*, 3> Label2{};  // links: 应用到其他项目, 接口文件目录设置, 接口文件编号设置
  FlexGrid* MSFlexGrid1 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command3 = nullptr;
  std::array<QLabel*, 15> Label1{};

  QFrame* Picture5 = nullptr;  // subject chooser
  QTreeWidget* TreeView1 = nullptr;
  QLineEdit* Text6 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Image5 = nullptr;

  QFrame* Picture1 = nullptr;  // copy panel
  QListWidget* List1 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Image1 = nullptr;

  QFrame* Picture2 = nullptr;  // directories
  std::array<QLineEdit*, 4> Text2{};
  std::array<QPushButton*, 4> Command6{};
  QPushButton* Command5 = nullptr;
  QPushButton* Image2 = nullptr;

  QFrame* Picture3 = nullptr;  // folder browser
  QComboBox* Drive1 = nullptr;
  QListWidget* Dir1 = nullptr;
  QLineEdit* Text3 = nullptr;
  QPushButton* Command9 = nullptr;
  QLineEdit* Text4 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Image3 = nullptr;

  QFrame* Picture4 = nullptr;  // numbering
  std::array<QLineEdit*, 2> Text5{};
  QPushButton* Command10 = nullptr;
  QPushButton* Image4 = nullptr;

  // The folder the browser shows.
  QString dirPath() const { return folders_.path(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void load();
  void hidePanels(bool includeCopy);
  void hideEditor();
  void editCell(int row, int col);
  void reloadOffice();
  void explain();
  QString officeCode() const;

  QStringList defaultSubjects_;  // per data row, the item's own taxable subject
  int editRow_ = -1, editCol_ = -1;
  FolderBrowser folders_;  // on Drive1, Dir1, Text3 and Text4
};
using frm开票项目设置 = FrmInvoiceItemSetup;
