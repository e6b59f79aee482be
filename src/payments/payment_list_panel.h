#pragma once
#include <QWidget>
#include <functional>
#include <memory>

class FlexGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PrintPage;

// The payment list of the payment window, built into its cover panel Picture1: the contract's
// payments with each form's state, the totals, the printout and the way into the form view.
class PaymentListPanel : public QWidget {
 public:
  // host: the payment window's Picture1; contractNo/contractName: its Text3(0) and Text3(1).
  PaymentListPanel(QWidget* host, QLineEdit* contractNo, QLineEdit* contractName);

  // Command3 "支付情况察看": fills the list with one query and shows the panel. A database error
  // shows the error box and leaves list and panel as they were.
  bool fillAndShow();
  // Command7 "打印清单".
  void printList();

  // A click on "点击查看" or a double-click on a row: the form number of that row.
  std::function<void(const QString& formNo)> openForm;
  // The printer of the printout: the default printer unless a test gives another.
  std::function<std::unique_ptr<PrintPage>()> printTarget;
  // The day of the printout's subtitle (the client's clock unless a test gives another).
  std::function<QDate()> today;

  QLabel* Label1_25 = nullptr;      // "支付列表"
  QLabel* Label1_26 = nullptr;      // contract line
  QCheckBox* Check1 = nullptr;      // "显示审批未通过记录"
  FlexGrid* MSFlexGrid2 = nullptr;  // the payments: 序, 付款日期, 付款金额, 报销单编号, … , 查看
  QLabel* Label1_15 = nullptr;      // totals
  QPushButton* Command7 = nullptr;  // "打印清单"
  QPushButton* Command6 = nullptr;  // "关闭"

 private:
  void gridClicked();
  void gridDoubleClicked();

  QWidget* host_;
  QLineEdit* contractNo_;
  QLineEdit* contractName_;
};
