#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>

#include "statistics/summary_query.h"

class FlexGrid;
class QCheckBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// Column indexes of the summary grid MSFlexGrid1 and the detail grid MSFlexGrid2.
namespace SummaryCol {
enum : int { 序 = 0, 合同类别 = 1, 名称 = 2, 合同数量 = 3, 合同金额 = 4, 明细 = 5, Count = 6 };
}
namespace DetailCol {
enum : int {
  序 = 0,
  合同类别 = 1,
  职能部门名称 = 2,
  合同编号 = 3,
  合同名称 = 4,
  合同类型 = 5,
  对方单位 = 6,
  合同起始日期 = 7,
  合同签订日期 = 8,
  合同终止日期 = 9,
  合同状态 = 10,
  合同金额 = 11,
  明细 = 12,
  Count = 13
};
}

// The contract summary statistics, title "合同汇总统计": a child of the main window that counts
// the contracts and sums their amounts by department, counterparty or contract type, in a
// receipt and a payment block, and lists the contracts behind a row. It only reads.
// Controls keep the names by which tests find them:
//   MSFlexGrid1 (summary), Command5 "…" over it; Frame3: Command1 "统计条件", Command3
//   "输出到Excel", Command2 "退出"; StatusBar1 with Panel[0] (progress) and Panel[1] (the user);
//   conditions panel Picture7: TreeView1 + Check1 "全部", TreeView2 + Check2 "全部", Check4
//   "下级联动", Check3 "合同状态" + Text3 + Command14, status panel Frame4 (List1, Check5 "全选",
//   Command11 "确定", Command13 "取消"), Check7 "对方单位" + Text1 + Command12, counterparty panel
//   Frame2 (Text2, List2, Command6 "确定"), Check6 "起始日期" with DTPicker1/2, Check9 "终止日期"
//   with DTPicker3/4, Frame1 "汇总类型" with Option1..3, Command10 "确定", Command9 "关闭";
//   detail panel Picture2: Label6, MSFlexGrid2, Command7 "…" over it, Command8 "导出明细",
//   Command4 "关闭".
class FrmContractSummary : public QWidget {
 public:
  explicit FrmContractSummary(QWidget* parent = nullptr);
  ~FrmContractSummary() override;

  // Our own activation: maximised.
  void activated();

  // Fills the type tree with the types offered to the post (called by the load).
  void 合同类型列表();
  // Sets every descendant of `node` in `tree` to the node's tick; starts no further cascade.
  void 子节点联动(QTreeWidgetItem* node, QTreeWidget* tree);
  // Fits the columns of `gridCur` to their widest text in `frmCur`'s font, headers and total
  // rows included, plus dblIncWidth + 200 twips; a column of width 0 stays hidden. bNullRow
  // changes nothing.
  void AdjustColWidth(QWidget* frmCur, FlexGrid* gridCur, bool bNullRow, double dblIncWidth);

  // Window state.
  bool 专项审核权限() const { return right_; }
  const QStringList& 合同状态条件() const { return stateCondition_; }
  const QStringList& 对方单位条件() const { return counterpartyCondition_; }
  // The conditions of the last run; none before the first.
  const std::optional<SummaryFilter>& 汇总查询条件() const { return lastRun_; }

  // Handlers (public so that tests drive them as a user would).
  void Command1_Click();   // 统计条件
  void Command10_Click();  // 确定: the summary run
  void Command11_Click();  // the status panel's 确定
  void Command13_Click();  // the status panel's 取消
  void Command14_Click();  // toggles the status panel
  void Command6_Click();   // the counterparty panel's 确定
  void Command12_Click();  // toggles the counterparty panel
  void Check3_Click();
  void Check7_Click();
  void Text2_Change();
  void MSFlexGrid1_Click();
  void Command5_Click();  // the drill-down
  void MSFlexGrid2_Click();
  void MSFlexGrid2_DblClick();
  void Command7_Click();  // opens the contract
  void Command3_Click();  // 输出到Excel
  void Command8_Click();  // 导出明细
  void Command4_Click();  // closes the detail panel
  void Command9_Click();  // closes the conditions panel
  void Command2_Click();  // 退出

  FlexGrid* MSFlexGrid1 = nullptr;   // the summary, one row per department, counterparty or type
  FlexGrid* MSFlexGrid2 = nullptr;   // the contracts of the drilled row
  QWidget* Frame3 = nullptr;         // the button strip
  QPushButton* Command1 = nullptr;   // "统计条件"
  QPushButton* Command3 = nullptr;   // "输出到Excel"
  QPushButton* Command2 = nullptr;   // "退出"
  QStatusBar* StatusBar1 = nullptr;  // the run's messages
  std::array<QLabel*, 2> Panel{};    // StatusBar1's two panels
  QFrame* Picture7 = nullptr;        // the conditions panel
  QTreeWidget* TreeView1 = nullptr;  // the departments, ticked
  QCheckBox* Check1 = nullptr;       // "全部": every department
  QTreeWidget* TreeView2 = nullptr;  // the contract types, ticked
  QCheckBox* Check2 = nullptr;       // "全部": every type
  QCheckBox* Check4 = nullptr;       // "下级联动"
  QCheckBox* Check3 = nullptr;       // "合同状态"
  QLineEdit* Text3 = nullptr;        // the chosen states, read-only
  QPushButton* Command14 = nullptr;  // "…": the states panel
  QGroupBox* Frame4 = nullptr;       // "选择合同状态"
  QListWidget* List1 = nullptr;      // the contract states
  QCheckBox* Check5 = nullptr;       // "全选"
  QPushButton* Command11 = nullptr;  // "确定"
  QPushButton* Command13 = nullptr;  // "取消"
  QCheckBox* Check7 = nullptr;       // "对方单位"
  QLineEdit* Text1 = nullptr;        // the chosen counterparties, read-only
  QPushButton* Command12 = nullptr;  // "…": the counterparty panel
  QGroupBox* Frame2 = nullptr;       // "选择对方单位"
  QLineEdit* Text2 = nullptr;        // beside "模糊查找：": narrows List2
  QListWidget* List2 = nullptr;      // the counterparties
  QPushButton* Command6 = nullptr;   // "确定"
  QCheckBox* Check6 = nullptr;       // "起始日期"
  QDateEdit* DTPicker1 = nullptr;    // start date from
  QDateEdit* DTPicker2 = nullptr;    // start date to ("至")
  QCheckBox* Check9 = nullptr;       // "终止日期"
  QDateEdit* DTPicker3 = nullptr;    // end date from
  QDateEdit* DTPicker4 = nullptr;    // end date to ("至")
  QGroupBox* Frame1 = nullptr;       // "汇总类型"
  QRadioButton* Option1 = nullptr;   // "按部门"
  QRadioButton* Option2 = nullptr;   // "按对方单位"
  QRadioButton* Option3 = nullptr;   // "按合同类别"
  QPushButton* Command10 = nullptr;  // "确定"
  QPushButton* Command9 = nullptr;   // "关闭"
  QPushButton* Command5 = nullptr;   // "…" over a summary cell: the drill-down
  QFrame* Picture2 = nullptr;        // the detail panel
  QLabel* Label6 = nullptr;          // "合同汇总统计明细"
  QPushButton* Command7 = nullptr;   // "…" over a detail cell: opens the contract
  QPushButton* Command8 = nullptr;   // "导出明细"
  QPushButton* Command4 = nullptr;   // "关闭"

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void buildPanel();
  void buildDetailPanel();
  void setUpGrids();
  void load();
  void treeTicked(QTreeWidget* tree, QTreeWidgetItem* item);
  void placeAbove(QWidget* panel, QWidget* box);
  void placeOverCell(QPushButton* button, FlexGrid* grid);
  void layOutPanels();
  SummaryKind chosenKind() const;

  bool right_ = false;
  bool programTicks_ = false;
  QStringList stateCondition_;
  QStringList counterpartyCondition_;
  std::optional<SummaryFilter> lastRun_;
};
using frm合同汇总统计 = FrmContractSummary;

// Registers the window for StatisticsOpen("合同汇总统计").
void openContractSummary();
