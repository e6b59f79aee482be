#pragma once
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

#include "contracts/contract_list_query.h"
#include "contracts/department_rules.h"

class FlexGrid;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// Column indexes of the list's grid MSFlexGrid1. Other windows read and write the grid by them.
namespace ContractListCol {
enum : int {
  序 = 0,
  合同编号 = 1,
  合同名称 = 2,
  所属部门 = 3,
  合同类别 = 4,  // the type's name
  合同性质 = 5,  // the type's category: "收款合同" / "付款合同"
  合同金额 = 6,
  对方单位 = 7,
  对方开户行 = 8,
  对方帐号 = 9,
  合同签订日期 = 10,
  合同生效日期 = 11,
  合同期限 = 12,
  合同终止日期 = 13,
  合同中止日期 = 14,
  合同状态 = 15,
  签约人 = 16,
  对方签约人 = 17,
  对应续约合同编号 = 18,
  提交日期 = 19,
  流转结束日期 = 20,
  流转通过 = 21,  // "True", "False" (refused) or ""
  对应部门 = 22,
  对应科目 = 23,
  id = 24,
  Count = 25
};
// The column's header caption (empty for the hidden columns).
QString caption(int col);
}  // namespace ContractListCol

// The department tree as the contract list shows it; when the list is not open, loaded as it
// would load it.
DeptNodes listedDepartments();

// The contract list workspace, title "合同信息": a child of the main window. Controls keep the
// names by which tests and other windows find them:
//   bottom bar: Label2 (count), Command3 "合同付款处理"/"合同收款处理", Command4 "合同履行计划",
//   Command5 "合同到期/中止处理" (hidden), Command6 "合同筛选", Command7 "新增", Command8 "修改/查看",
//   Command9 "删除", Command10 "输出EXCEL", Command11 "关闭";
//   filter panel Frame1 "合同筛选": Text1 (department; property "Tag" = code), TreeView1,
//   Frame2 "查询" with Option1_0..7, Label3 "天数范围", Text2 (days), Frame3 (dates) with
//   Option2_0..2, DTPicker1 (from), DTPicker2 (to), Check1 "按全公司显示"; Command1 "确定",
//   Command2 "关闭".
class FrmContractList : public QWidget {
 public:
  explicit FrmContractList(QWidget* parent = nullptr);
  ~FrmContractList() override;

  // Re-query with the current filters and hide the filter panel (the record editor's refresh).
  void Command1_Click();
  // The tree text ("code name") of the first node whose code is BM; "" when none.
  QString 显示部门(const QString& BM) const;
  // Fills the grid from the filter panel; false when the query failed (the box was shown).
  bool 合同列表();

  // Our own activation: maximised; the first one loads the tree, tests the right and queries.
  void activated();
  bool initialised() const { return initialised_; }
  // The rights flag: "" before the first activation, then "1" or "0".
  QString tag() const { return tag_; }

  // Hand-backs write into the row of the contract concerned, found by its id (column 24).
  int rowOfContractId(qint64 id) const;
  bool setCellByContractId(qint64 id, int col, const QString& text);

  // The filters as the panel shows them now.
  ContractListFilter currentFilter() const;
  // The selected department (text box) and its code (the box's tag).
  QString selectedDeptText() const;
  QString selectedDeptCode() const;

  // Controls other windows and tests use.
  QLabel* Label1 = nullptr;                // " 合同列表": the list's title
  FlexGrid* MSFlexGrid1 = nullptr;         // the contracts
  QLabel* Label2 = nullptr;                // "共有 0 份合同": the count
  QPushButton* Command3 = nullptr;         // "合同付款处理" or "合同收款处理", by the selected contract
  QPushButton* Command4 = nullptr;         // "合同履行计划"
  QPushButton* Command5 = nullptr;         // "合同到期/中止处理"
  QPushButton* Command6 = nullptr;         // "合同筛选": shows Frame1
  QPushButton* Command7 = nullptr;         // "新增"
  QPushButton* Command8 = nullptr;         // "修改/查看"
  QPushButton* Command9 = nullptr;         // "删除"
  QPushButton* Command10 = nullptr;        // "输出EXCEL"
  QPushButton* Command11 = nullptr;        // "关闭"
  QStatusBar* StatusBar1 = nullptr;        // holds Panel
  std::array<QLabel*, 6> Panel{};          // status bar panels 1..6
  QGroupBox* Frame1 = nullptr;             // "合同筛选": the filter panel
  QLineEdit* Text1 = nullptr;              // "部门" (Tag: the department's code)
  QTreeWidget* TreeView1 = nullptr;        // the departments, filling Text1
  QGroupBox* Frame2 = nullptr;             // "查询"
  std::array<QRadioButton*, 8> Option1{};  // "全部履行中合同" … "签约中"; index = ListChoice
  QLabel* Label3 = nullptr;                // "天数范围"
  QLineEdit* Text2 = nullptr;              // the days of the due filters, "60" at first
  QGroupBox* Frame3 = nullptr;             // the date filter
  std::array<QRadioButton*, 3> Option2{};  // "按生效日期", "按终止日期", "按中止日期"; index = ListDateKind
  QDateEdit* DTPicker1 = nullptr;          // "日期范围" "从"
  QDateEdit* DTPicker2 = nullptr;          // "至"
  QCheckBox* Check1 = nullptr;             // "按全公司显示"
  QPushButton* Command1 = nullptr;         // "确定" (the filter)
  QPushButton* Command2 = nullptr;         // "关闭" (the filter)

  // Button handlers (public so that tests and openers can drive them directly).
  void 收付款处理();
  void 履行计划();
  void 到期中止处理();
  void 合同筛选();
  void 新增();
  void 修改查看();
  void 删除();
  void 输出EXCEL();
  void 关闭();
  void 树节点单击(QTreeWidgetItem* node);
  void 树节点双击();
  void 网格单击();
  void 表头按下(Qt::MouseButton button);  // mouse down: sorts on a header press
  void 查询选择(int index);
  void 全公司显示切换(bool ticked);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildControls();
  void setUpGrid();
  void emptyGrid();
  void widenColumns(const std::vector<int>& widest);  // the fill's widest texts, in px
  int currentDataRow() const;
  QString cell(int col) const;
  void followCurrentRow();
  void centrePanel();
  void updateClock();

  bool initialised_ = false;
  bool activating_ = false;
  QString tag_;
  QTimer* clock_ = nullptr;
};
using frmPactora = FrmContractList;  // the system's name of the window

// Registers ContractListOpen and ContractListRefresh.
void registerContractListWindow();
