#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "approval/route_filing.h"
#include "contracts/department_rules.h"

class FlexGrid;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The countersign route dialog frm合同会签提交处理: the internal approval route of one contract,
// proposed from its type and edited by hand, filed by "提交确定". One instance, modal; every
// opening starts afresh.
//
// Route grid MSFlexGrid1: 序 (0 on every row while 平行会签 is ticked, else 1..n), 部门 ("code
// name"), 岗位 ("code name", or the whole post entry of a step added by hand), 员工姓名 (the head
// step's ends in "[主管]"), 决策权 ("有" or empty).
class FrmCountersignSubmit : public QDialog {
 public:
  explicit FrmCountersignSubmit(QWidget* parent = nullptr);
  ~FrmCountersignSubmit() override;

  // What became of the contract in the dialog.
  enum class Answer { Closed, Filed, SubmittedElsewhere };
  // CountersignOpen: tag "合同信息", the department tree (the contract list's), the contract
  // number, name and type name; shown modally. Whether a route was filed, or the contract found
  // submitted from another desk.
  static Answer CountersignOpen(const DeptNodes& departments, const QString& contractNo, const QString& contractName,
                                const QString& typeName);

  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }
  bool filed() const { return filed_; }
  // The opener's answers: the route was filed; the contract had been submitted elsewhere.
  std::function<void()> routeFiled;
  std::function<void()> submittedElsewhere;

  // The posts of a department as post entries: "code name [holder]".
  void 岗位列表(const QString& deptCode);

  // Route proposal from the contract type; runs when the dialog is first shown.
  void activated();

  // --- handlers -----------------------------------------------------------------------------
  void TreeView1_NodeClick(QTreeWidgetItem* node);
  void MSFlexGrid1_Click();
  void Command1_Click();           // 添加 / 修改确定
  void Command2_Click();           // 删除
  void Command3_Click();           // 提交确定: route filing
  void Command4_Click();           // 退出
  void Command5_Click(int index);  // 0 ↑, 1 ↓
  void Check2_Click();             // 平行会签

  // --- controls -----------------------------------------------------------------------------
  std::array<QLineEdit*, 3> Text1{};       // contract number, name, type name
  QTreeWidget* TreeView1 = nullptr;        // beside "部门": the departments
  QComboBox* Combo1 = nullptr;             // beside "岗位": the department's posts
  QCheckBox* Check1 = nullptr;             // 决策权
  QCheckBox* Check2 = nullptr;             // 平行会签
  QPushButton* Command1 = nullptr;         // "添加"
  QPushButton* Command2 = nullptr;         // "删除"
  QPushButton* Command3 = nullptr;         // "提交确定"
  QPushButton* Command4 = nullptr;         // "退出"
  std::array<QPushButton*, 2> Command5{};  // "↑", "↓" ("次序调整")
  FlexGrid* MSFlexGrid1 = nullptr;         // the route: 序, 部门, 岗位, 员工姓名, 决策权

 private:
  void buildControls();
  int stepRows() const;  // rows below the header
  void appendStep(const QString& dept, const QString& post, const QString& holder, bool decision);
  void renumber();
  void setOrderButtons(bool on);
  bool isHeadRow(int row) const;
  // CountersignHandback: the windows that show the contract are told of the submission (the
  // contract list's submission column); the record editor learns it from CountersignOpen's answer.
  void handBack(const RouteFiling::Result& result);

  QString tag_;
  bool filed_ = false;
};
using frm合同会签提交处理 = FrmCountersignSubmit;
