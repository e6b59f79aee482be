#pragma once
#include <QDate>
#include <QGroupBox>
#include <array>
#include <functional>

#include "contracts/renewal.h"

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The record editor's renewal and supplement panel: it floats over the editor, hidden until
// "续签" or "补充" sets it up. Its type list and calendar float over the editor too. The editor
// fills the type list and handles "确定" (confirmed); the panel keeps its fields, ticks and mode
// for as long as the editor lives.
class RenewalPanel : public QGroupBox {
 public:
  explicit RenewalPanel(QWidget* editor);

  Renewal::Kind mode() const { return mode_; }
  // Renewal hides the supplement-only fields, supplement shows them.
  void setMode(Renewal::Kind kind);
  // Shows the panel in front with "确定" enabled; hides it with its list and calendar.
  void openPanel();
  void closePanel();

  QLabel* Label5 = nullptr;  // info line
  // name, number, start, end, amount, supplement type ("code name", chosen from the list)
  std::array<QLineEdit*, 6> Text5{};
  QCheckBox* Check3 = nullptr;            // 采用自动编号
  QCheckBox* Check4 = nullptr;            // 补充合同收付款计划合并
  QLabel* Label6 = nullptr;               // category of the supplement type
  QListWidget* List2 = nullptr;           // supplement types; item data: the type's 合同类别
  QCalendarWidget* MonthView2 = nullptr;  // the calendar that drops down for Text5[2] and Text5[3]
  QPushButton* Command27 = nullptr;       // 确定
  QPushButton* Command28 = nullptr;       // 取消
  QPushButton* Command30 = nullptr;       // supplement type list
  QPushButton* Command32 = nullptr;       // start date calendar
  QPushButton* Command33 = nullptr;       // end date calendar
  QLabel* Image1 = nullptr;               // close picture

  // "确定" pressed.
  std::function<void()> confirmed;

  void Command30_Click();
  void List2_Click();
  // calendar button of Text5(box): 2 start, 3 end
  void calendarButton_Click(int box);
  void MonthView2_DateClick(const QDate& date);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void boxFocused(int box);
  void placeCalendar(int box);

  Renewal::Kind mode_ = Renewal::Kind::Renewal;
  QList<QWidget*> supplementOnly_;
  int calendarBox_ = -1;
};
