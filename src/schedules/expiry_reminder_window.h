#pragma once
#include <QDate>
#include <QWidget>
#include <memory>

#include "common/sort_columns.h"
#include "schedules/expiry_reminder_query.h"

class FlexGrid;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Hooks the reminder into Openers::ExpiryReminderOpen.
void registerExpiryReminderWindow();

// The expiry reminder, a child of the main window: the contracts in force of the post's scope
// that end within its days ahead, receipts on one tab and payments on the other, each with a
// count per type and a detail list. One instance; its lists load when it is created and again
// after each save of the setting.
class FrmExpiryReminder : public QWidget {
 public:
  explicit FrmExpiryReminder(QWidget* parent = nullptr);
  ~FrmExpiryReminder() override;

  // ExpiryReminderOpen: creates and loads the window the first time, then centres it in the
  // main window's client area and brings it to the front.
  static FrmExpiryReminder* open();

  // Our own activation: maximised.
  void activated();

  // Loads the lists for the login post; a failure stops at its step with the error box.
  void 到期合同加载();
  // The cut-off date of the last load.
  QDate cutoff() const { return cutoff_; }

  // Every column of the grid not hidden set to its widest text plus `extraTwips` and 250 twips,
  // measured in `window`'s font. Nothing in the reminder calls it.
  static void AdjustColWidth(QWidget* window, FlexGrid* grid, bool nullRow, int extraTwips);

  // Handlers (public so that tests click the way a user does).
  void Command3_Click();  // 设置
  void Command1_Click();  // 输出
  void Command2_Click();  // 关闭
  void MSFlexGrid1_Click();
  void MSFlexGrid4_Click();
  void MSFlexGrid2_MouseDown(double x, double y);
  void MSFlexGrid2_DblClick();
  void MSFlexGrid3_Click();

  QWidget* Picture2 = nullptr;      // the days strip
  QLabel* Label3 = nullptr;         // "距现在"
  QFrame* Shape3 = nullptr;         // the frame round Text1
  QLineEdit* Text1 = nullptr;       // days ahead
  QLabel* Label4 = nullptr;         // "天内到期"
  QTabWidget* SSTab1 = nullptr;     // tabs "收款合同提醒" and "付款合同提醒"
  QFrame* Shape1 = nullptr;         // the frame round MSFlexGrid1
  FlexGrid* MSFlexGrid1 = nullptr;  // receipt counts
  QLabel* Label1 = nullptr;         // "收款合同明细"
  QFrame* Shape2 = nullptr;         // the frame round MSFlexGrid2
  FlexGrid* MSFlexGrid2 = nullptr;  // receipt details
  QFrame* Shape5 = nullptr;         // the frame round MSFlexGrid4
  FlexGrid* MSFlexGrid4 = nullptr;  // payment counts
  QLabel* Label2 = nullptr;         // "付款合同明细"
  QFrame* Shape4 = nullptr;         // the frame round MSFlexGrid3
  FlexGrid* MSFlexGrid3 = nullptr;  // payment details
  QWidget* Picture1 = nullptr;      // the button bar
  QCheckBox* Check1 = nullptr;      // 自动提醒
  QPushButton* Command3 = nullptr;  // "设置"
  QPushButton* Command1 = nullptr;  // "输出"
  QPushButton* Command2 = nullptr;  // "关闭"

 private:
  void buildControls();
  void setUpGrids();
  void setUpSorting();
  void fillDetails(FlexGrid* grid, const std::vector<DueContract>& rows);
  void fillCounts(FlexGrid* grid, const std::vector<DueCount>& rows);
  // Equal adjacent department texts of the receipt details show as one cell.
  void mergeDepartments();
  void highlightByType(FlexGrid* counts, FlexGrid* details);
  void openContract(FlexGrid* details);
  void reportError(const QString& number, const QString& description);

  QDate cutoff_;
  std::unique_ptr<cColFlexGridSortColumn> sorter_;
};
using Frm合同到期提醒 = FrmExpiryReminder;
