#pragma once
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>
#include <array>
#include <vector>

#include "common/schedules_openers.h"
#include "core/plan_generators.h"
#include "schedules/plan_store.h"

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// Hooks the plan editor into Openers::PlanSetupOpen.
void registerPlanSetupWindow();

// The plan editor: one contract's receipt or payment plan in a grid, edited row by row or
// generated on the panel Picture1, and saved back. Modal; one instance (Forms::get). The
// caption chooses the plan: "合同收款计划设置" the receipt plan, any other the payment plan.
class FrmPlanSetup : public QDialog {
  Q_OBJECT

 public:
  explicit FrmPlanSetup(QWidget* parent = nullptr);
  ~FrmPlanSetup() override;

  // PlanSetupOpen: fills the window as the record editor does and runs it modally.
  static void open(const Openers::PlanSetupRequest& request);
  // The same up to the modal loop: the window filled, shown modal and activated.
  static FrmPlanSetup* present(const Openers::PlanSetupRequest& request);
  // The opener's part alone: heading, amount, term and caption.
  void applyRequest(const Openers::PlanSetupRequest& request);

  // The window became active: chooses the plan by the caption and loads it.
  void activated();

  // The contract: the heading up to its first blank.
  QString contractNo() const;
  const PlanTable& planTable() const { return *table_; }
  bool addMode() const;
  // Rows below the header.
  int planRows() const;

  // --- procedures --------------------------------------------------------------------------
  void 计划加载();
  void 清空计划编辑();
  void 控制节点加载();
  // The generators; each fills the empty grid and answers true, or shows why not.
  bool 每次相同金额();
  bool 按比例生成计划();
  bool 按长期合同();
  bool 按节点生成计划();
  bool 按周期生成计划();

  // --- handlers (public so that tests click the way a user does) ---------------------------
  void Command1_Click();  // 计划确定
  void Command2_Click();  // 新增计划 / 取消新增
  void Command3_Click();  // 计划删除
  void Command9_Click();  // 清空计划
  void Command8_Click();  // 计划保存
  void Command4_Click();  // 关闭
  void MSFlexGrid1_Click();
  void Text1_Change();
  void Command5_Click();  // 自动生成计划
  void Command6_Click();  // 生成计划
  void Command7_Click();  // 取消
  void Option4_Click(int index);
  void Option1_Click(int index);

  // --- controls ----------------------------------------------------------------------------
  QLabel* Label1 = nullptr;          // "number name"
  std::array<QLabel*, 2> Label13{};  // "合同金额：", the amount
  FlexGrid* MSFlexGrid1 = nullptr;   // the plan's instalments
  QGroupBox* Frame1 = nullptr;       // 收款信息 / 付款信息
  QDateEdit* DTPicker1 = nullptr;    // beside Label2
  QLabel* Label2 = nullptr;          // "收款日期" / "付款日期"
  QLineEdit* Text1 = nullptr;        // amount
  QLabel* Label3 = nullptr;          // "收款金额" / "付款金额"
  QLineEdit* Text2 = nullptr;        // balance
  QLabel* Label4 = nullptr;          // "余额"
  QLineEdit* Text3 = nullptr;        // condition
  QLabel* Label5 = nullptr;          // "收款条件" / "付款条件"
  QPushButton* Command1 = nullptr;   // "计划确定"
  QPushButton* Command2 = nullptr;   // "新增计划" / "取消新增"
  QPushButton* Command3 = nullptr;   // "计划删除"
  QPushButton* Command9 = nullptr;   // "清空计划"
  QPushButton* Command8 = nullptr;   // "计划保存"
  QPushButton* Command5 = nullptr;   // "自动生成计划": shows Picture1
  QPushButton* Command4 = nullptr;   // "关闭"

  // the generator panel
  QFrame* Picture1 = nullptr;       // the generator panel
  QLineEdit* Text8 = nullptr;       // total
  QLabel* Label12 = nullptr;        // "总金额"
  QDateEdit* DTPicker2 = nullptr;   // start
  QDateEdit* DTPicker3 = nullptr;   // end
  std::array<QLabel*, 2> Label7{};  // "起始", "终止"
  QGroupBox* Frame3 = nullptr;      // 收/付款方式
  std::array<QRadioButton*, 4> Option4{};  // "每次相同金额", "按比例确定每次金额", "按周期计算次数和金额", "长期合同"
  QLineEdit* Text4 = nullptr;   // count
  QLineEdit* Text10 = nullptr;  // day of the month
  std::array<QLabel*, 5> Label6{};  // "计划次数", "计划次数" (long-term), "计划每次金额", "（元）", "付款日期"
  QCheckBox* Check2 = nullptr;             // 先做后付
  QCheckBox* Check1 = nullptr;             // 最后一次收/付款补差
  QComboBox* Combo1 = nullptr;             // 元 角 分
  QGroupBox* frame4 = nullptr;             // 比例设置
  QLineEdit* Text7 = nullptr;              // proportion text
  std::array<QLabel*, 5> Label11{};        // the hints of the proportion and period frames; 4 "起始日期"
  QGroupBox* Frame2 = nullptr;             // 周期
  std::array<QRadioButton*, 8> Option1{};  // 0–3 in Frame2, 5–7 in Frame5; 4 is unused
  QListWidget* List1 = nullptr;            // control nodes
  QLineEdit* Text9 = nullptr;              // ratio text
  QGroupBox* Frame5 = nullptr;             // 计划设置
  QDateEdit* DTPicker4 = nullptr;          // "起始日期" (long-term)
  QLineEdit* Text6 = nullptr;              // long-term count
  QLineEdit* Text5 = nullptr;              // long-term amount
  QPushButton* Command6 = nullptr;         // "生成计划"
  QPushButton* Command7 = nullptr;         // "取消"

  // The date of each entry of List1, at its index.
  std::vector<QDate> 节点日期;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // a plan save left unknown stays kept on the desk: the user is told so as the window goes
  void done(int result) override;

 private:
  void buildControls();
  void buildPanel();
  void connectControls();
  void applyPlanKind();
  void emptyGrid();
  int appendRow(const QStringList& cells);
  void fitRow(int row);
  void rowToEditor(int row);
  void writeGenerated(const PlanGen::Generated& g, bool fit);
  bool refuse(PlanGen::Refusal r);
  bool datesAcceptable() const;
  void roomForPanel();
  void placePanel();

  const PlanTable* table_;
  // Each stored instalment (by its ID cell) as loaded or last saved: its date, amount, open
  // balance and condition cells, its 余额 as stored, and what was received on it when it was read.
  struct Loaded {
    QString date, amount, open, storedBalance, condition, received;
  };
  QHash<QString, Loaded> loaded_;
  void keepLoaded(int row, const QString& storedBalance, const QString& received);
  // What was received on the instalment the editor writes to; empty for a new one.
  QString editorReceived() const;
};
using frm合同收付款计划设置 = FrmPlanSetup;
