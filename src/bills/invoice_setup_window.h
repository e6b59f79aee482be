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
  void Command3_Click();  // "…": the subject chooser
  void TreeView1_NodeClick(QTreeWidgetItem* node);
  void Command11_Click();  // 确定 (subject)
  void Command1_Click();   // 保存
  void Label2_Click(int index);
  void Command4_Click();           // 应用
  void Command6_Click(int index);  // "…" of a directory
  void Drive1_Change();
  void Dir1_Change(const QString& path);
  void Command9_Click();   // 新建文件夹
  void Text4_Enter();      // rename the new folder
  void Command7_Click();   // 确定 (folder)
  void Command5_Click();   // 保存 (directories)
  void Command10_Click();  // 确定 (numbering)

  // --- controls -----------------------------------------------------------------------------
  QComboBox* Combo1 = nullptr;           // beside "请选择项目": the user's offices
  QPushButton* Command1 = nullptr;       // "保存"
  QPushButton* Command2 = nullptr;       // "退出"
  std::array<QPushButton*, 3> Label2{};  // links: 应用到其他项目, 接口文件目录设置, 接口文件编号设置
  FlexGrid* MSFlexGrid1 =
      nullptr;  // 序, 收费项目, 显示名称, 应税科目, 税控盘对应项目编号, 税控盘对应项目名称, 税率（%）, ID (hidden)
  QLineEdit* Text1 = nullptr;       // the cell editor over MSFlexGrid1
  QPushButton* Command3 = nullptr;  // "…" over a 应税科目 cell: the subject chooser
  std::array<QLabel*, 15> Label1{};  // [0] "请选择项目", [9] "编号字", [10] "起始编号", [14] "应税科目选择"; the rest
                                     // the panels' titles and hints

  QFrame* Picture5 = nullptr;        // the subject chooser, "应税科目选择"
  QTreeWidget* TreeView1 = nullptr;  // the taxable subjects
  QLineEdit* Text6 = nullptr;        // the edited row's 应税科目
  QPushButton* Command11 = nullptr;  // "确定"
  QPushButton* Image5 = nullptr;     // "×"

  QFrame* Picture1 = nullptr;       // the copy panel, "应用到其他项目"
  QListWidget* List1 = nullptr;     // beside "请选择应用到的项目": the other offices
  QPushButton* Command4 = nullptr;  // "应用"
  QPushButton* Image1 = nullptr;    // "×"

  QFrame* Picture2 = nullptr;         // the directories, "接口文件目录设置"
  std::array<QLineEdit*, 4> Text2{};  // 导出文件目录, 回写文件目录, 备份文件目录, 手动导出目录
  std::array<QPushButton*, 4> Command6{};  // "…" beside each Text2: the folder browser
  QPushButton* Command5 = nullptr;         // "保存"
  QPushButton* Image2 = nullptr;           // "×"

  QFrame* Picture3 = nullptr;       // the folder browser; Tag: the Text2 it fills
  QComboBox* Drive1 = nullptr;      // the drives
  QListWidget* Dir1 = nullptr;      // the folders
  QLineEdit* Text3 = nullptr;       // the chosen folder
  QPushButton* Command9 = nullptr;  // "新建文件夹"
  QLineEdit* Text4 = nullptr;       // the new folder's name, over Dir1; Tag: its full path
  QPushButton* Command7 = nullptr;  // "确定"
  QPushButton* Command8 = nullptr;  // "取消"
  QPushButton* Image3 = nullptr;    // "×"

  QFrame* Picture4 = nullptr;         // the numbering, "接口文件编号设置"
  std::array<QLineEdit*, 2> Text5{};  // [0] beside "编号字", [1] beside "起始编号"
  QPushButton* Command10 = nullptr;   // "确定"
  QPushButton* Image4 = nullptr;      // "×"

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
