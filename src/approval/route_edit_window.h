#pragma once
#include <QDialog>
#include <QIcon>
#include <QSet>
#include <QString>
#include <array>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// Hooks the window into Openers::RouteEditOpen.
void registerRouteEditWindow();

// The route editing window frm合同流转路径修改 ("合同流转路径修改"): the internal route of one
// submitted contract, its steps added, deleted and moved; every action is stored at once. Its tag
// is the contract number, the tag of Text13 the highest step number that has flowed. Steps up to
// that number are shaded and can be neither deleted nor moved on a sequential route.
//
// Route grid MSFlexGrid1: 序, 合同编号, 部门, 岗位, 决策权 ("有"/"无"), 环节序号, 流转方式
// ("单级流转"/"多级流转"), and the step's ID in a column without header.
class FrmRouteEdit : public QDialog {
 public:
  explicit FrmRouteEdit(QWidget* parent = nullptr);
  ~FrmRouteEdit() override;

  // RouteEditOpen: the contract and the flowed-step number set, then shown modally.
  static void open(const QString& contractNo, int flowed);

  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }

  // Each time the window becomes active: tree, grid, and the route kind from the first step.
  void activated();
  // The tree of the departments that issue bills, each under its current parent.
  void DataToTreeView();
  // Adds a department under its current parent, the parent's missing ancestors first.
  void 寻找上级(QString& deptCode);
  // Reloads the route grid.
  void 流转路径显示();

  // --- handlers -----------------------------------------------------------------------------
  void Command3_Click();  // the tree's drop-down
  void TreeView1_DblClick();
  void Text13_Change();
  void MSFlexGrid1_Click();
  void Command6_Click();            // 添加
  void Command8_Click();            // 删除
  void Command32_Click(int index);  // 0 ↑, 1 ↓

  // The shading of a step that has flowed.
  static QColor flowedColor();

  // --- controls -----------------------------------------------------------------------------
  QLabel* Label21 = nullptr;         // "部门"
  QLineEdit* Text13 = nullptr;       // the chosen department; Tag: the highest step number already flowed, 0 for none
  QToolButton* Command3 = nullptr;   // the down arrow beside Text13: shows TreeView1
  QTreeWidget* TreeView1 = nullptr;  // the departments, dropped down under Text13
  QIcon ImageList1;
  QLabel* Label22 = nullptr;        // "岗位"
  QComboBox* Combo5 = nullptr;      // beside "岗位": the department's posts
  QCheckBox* Check1 = nullptr;      // 单级流转
  QCheckBox* Check2 = nullptr;      // 决策权
  FlexGrid* MSFlexGrid1 = nullptr;  // the route: 序, 合同编号, 部门, 岗位, 决策权, 环节序号, 流转方式
  std::array<QPushButton*, 2> Command32{};  // "↑", "↓": moves the chosen step
  QPushButton* Command6 = nullptr;          // "添加"
  QPushButton* Command8 = nullptr;          // "删除"

 private:
  void buildControls();
  int flowed() const;
  int dataRows() const;
  bool isShaded(int row) const;
  void widen(int row);
  void selectRow(int row);
  QTreeWidgetItem* nodeOf(const QString& code) const;
  QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& code, const QString& name);

  QString tag_;
  QSet<QString> looking_;  // departments whose ancestors are being looked up (a cycle ends there)
};
using frm合同流转路径修改 = FrmRouteEdit;
