#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>
#include <optional>

#include "common/openers.h"
#include "common/unknown_saves.h"

class FlexGrid;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// Column indexes of the milestone grid MSFlexGrid1 (edit mode); the key last, hidden.
namespace MilestoneCol {
enum : int { 序 = 0, 阶段 = 1, 要求 = 2, 时间节点 = 3, ID = 4 };
}
// Column indexes of the check grid MSFlexGrid2 (check mode); the key last, hidden.
namespace CheckCol {
enum : int { 序 = 0, 阶段 = 1, 要求 = 2, 时间节点 = 3, 完成情况 = 4, 检查人 = 5, 检查日期 = 6, ID = 7 };
}

// Hooks the milestone window into Openers::PerformancePlanOpen.
void registerPerformancePlanWindow();

// The performance milestones of one contract, modal. Tag "编辑": the nodes are added, changed and
// deleted; any other tag: they are listed with their checks and the check of one is recorded.
// Every opening starts from the window as created (it is destroyed when it closes).
class FrmPerformancePlan : public QDialog {
 public:
  explicit FrmPerformancePlan(QWidget* parent = nullptr);

  // PerformancePlanOpen: fills the window as the opener does, shows it modally, and destroys it
  // once it has closed.
  static void open(const Openers::PerformancePlanRequest& request);
  // The opener's part: the caption (when given), the contract boxes and the tag.
  void prepare(const Openers::PerformancePlanRequest& request);

  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }
  // Add mode of edit mode: the next save adds a node (Command3 reads "取消新增").
  bool addMode() const;

  // Handlers (public so that tests click the way a user does).
  void Form_Activate();
  void Command1_Click();  // 确定: save a node
  void Command2_Click();  // 关闭
  void Command3_Click();  // 新增 / 取消新增
  void Command4_Click();  // 删除
  void MSFlexGrid1_Click();
  void MSFlexGrid2_Click();
  void Command5_Click();  // 确定: record a check
  void Command6_Click();  // 退出

  // Frame1: contract number and name.
  QGroupBox* Frame1 = nullptr;        // "合同信息"
  std::array<QLineEdit*, 2> Text4{};  // [0] the contract number, [1] its name
  // edit mode
  QGroupBox* Frame2 = nullptr;      // "节点控制计划信息"
  FlexGrid* MSFlexGrid1 = nullptr;  // the contract's milestones, columns MilestoneCol
  QGroupBox* Frame3 = nullptr;      // "节点控制计划编辑"
  QLineEdit* Text1 = nullptr;       // 阶段
  QPlainTextEdit* Text2 = nullptr;  // 要求
  QLineEdit* Text3 = nullptr;       // 时间节点
  QPushButton* Command1 = nullptr;  // "确定"
  QPushButton* Command3 = nullptr;  // "新增"; "取消新增" while adding
  QPushButton* Command4 = nullptr;  // "删除"
  QPushButton* Command2 = nullptr;  // "关闭"
  // check mode: the panel laid over everything of edit mode
  QWidget* Picture1 = nullptr;      // the check-mode page
  QGroupBox* Frame4 = nullptr;      // "节点完成情况检查"
  FlexGrid* MSFlexGrid2 = nullptr;  // the milestones to check, columns CheckCol
  QGroupBox* Frame5 = nullptr;      // "完成情况"
  QPlainTextEdit* Text5 = nullptr;  // 完成情况
  QLineEdit* Text6 = nullptr;       // 检查人
  QDateEdit* DTPicker1 = nullptr;   // 检查日期
  QPushButton* Command5 = nullptr;  // "确定"
  QPushButton* Command6 = nullptr;  // "退出"

 protected:
  // Every way out (关闭, 退出, Esc, the title bar): a milestone still unknown is told first.
  void done(int result) override;

 private:
  void buildControls();
  void setAddMode(bool on);
  // Before a milestone is added again: true when the window may write. One found stored is
  // listed (false); one still unknown is told (false).
  bool pendingSettled(const QJsonObject& milestone);
  // Widens the named columns and raises the row to fit the row's texts; never shrinks.
  void fitCells(FlexGrid* grid, int row, std::initializer_list<int> cols);
  // Appends a row to a milestone grid and makes it current: its running number, `cells` from
  // 阶段 on, the key in the last column; the shown cells are fitted.
  void appendRow(FlexGrid* grid, const QStringList& cells, qint64 id);
  // The current data row's id, or nullopt when there is no data row or its key is no number.
  std::optional<qint64> currentId(FlexGrid* grid) const;

  QString tag_;
  // The desk's milestones of this contract added while the answer was lost.
  UnknownSaves::Pending milestoneSaves() const;
  QStackedWidget* pages_ = nullptr;  // edit mode or check mode (Picture1)
};
using frm合同履行计划 = FrmPerformancePlan;
