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

  QTabWidget* SSTab1 = nullptr;
  FlexGrid* MSFlexGrid1 = nullptr;
  FlexGrid* MSFlexGrid2 = nullptr;
  QWidget* Picture3 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command4 = nullptr;
  QFrame* Picture2 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label1 = nullptr;
  QTreeWidget* TreeView1 = nullptr;
  QCheckBox* Check1 = nullptr;
  QLabel* Label2 = nullptr;
  QDateEdit* DTPicker1 = nullptr;
  QLabel* Label3 = nullptr;
  QDateEdit* DTPicker2 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command3 = nullptr;
  QStatusBar* StatusBar1 = nullptr;

 private:
  void buildControls();
  void setUpGrid(FlexGrid* grid, bool receipt);
  // 收款统计 and 付款统计
  void 统计(bool receipt);

  bool treeBuilt_ = false;
};
using frm合同收付款统计 = FrmPlanStatistics;

void openPlanStatistics();
