#pragma once
#include <QWidget>

class FlexGrid;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;

// The receipt and payment statistics, title "合同汇总统计": a child of the main window that lists
// the receipt (tab 0) or payment (tab 1) instalments of the ticked departments due in a period.
// It only reads. Controls keep the names by which tests find them:
//   SSTab1 with MSFlexGrid1 (receipts) and MSFlexGrid2 (payments); Picture3: Command5 "统计条件",
//   Command2 "输出EXCEL", Command4 "退出"; conditions panel Picture2: Label5, Label1 "部门",
//   TreeView1, Check1 "全部", Label2 "统计日期", DTPicker1, Label3 "至", DTPicker2, Command1 "统计",
//   Command3 "关闭"; StatusBar1.
class FrmPlanStatistics : public QWidget {
 public:
  explicit FrmPlanStatistics(QWidget* parent = nullptr);
  ~FrmPlanStatistics() override;

  // Our own activation: maximised; the first one builds the department tree.
  void activated();
  bool treeBuilt() const { return treeBuilt_; }

  void Command5_Click();  // 统计条件
  void Command3_Click();  // 关闭 (the panel)
  void Command1_Click();  // 统计
  void Command2_Click();  // 输出EXCEL
  void Command4_Click();  // 退出
  void Check1_Click();    // 全部

  QTabWidget* SSTab1 = nullptr;      // tabs "合同收款统计" (MSFlexGrid1) and "合同付款统计" (MSFlexGrid2)
  FlexGrid* MSFlexGrid1 = nullptr;   // the receipt contracts' plan figures
  FlexGrid* MSFlexGrid2 = nullptr;   // the payment contracts' plan figures
  QWidget* Picture3 = nullptr;       // the button strip under the tabs
  QPushButton* Command5 = nullptr;   // "统计条件"
  QPushButton* Command2 = nullptr;   // "输出EXCEL"
  QPushButton* Command4 = nullptr;   // "退出"
  QFrame* Picture2 = nullptr;        // the conditions panel
  QLabel* Label5 = nullptr;          // " 统计条件", the panel's title
  QLabel* Label1 = nullptr;          // "部门"
  QTreeWidget* TreeView1 = nullptr;  // the departments to count, ticked
  QCheckBox* Check1 = nullptr;       // "全部": ticks every department
  QLabel* Label2 = nullptr;          // "统计日期"
  QDateEdit* DTPicker1 = nullptr;    // the first day counted
  QLabel* Label3 = nullptr;          // "至"
  QDateEdit* DTPicker2 = nullptr;    // the last day counted
  QPushButton* Command1 = nullptr;   // "统计": the run
  QPushButton* Command3 = nullptr;   // "关闭": hides the panel
  QStatusBar* StatusBar1 = nullptr;  // the run's messages

 private:
  void buildControls();
  void setUpGrid(FlexGrid* grid, bool receipt);
  // 收款统计 and 付款统计
  void 统计(bool receipt);

  bool treeBuilt_ = false;
};
using frm合同收付款统计 = FrmPlanStatistics;

void openPlanStatistics();
