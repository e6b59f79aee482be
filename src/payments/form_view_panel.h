#pragma once
#include <QWidget>
#include <array>
#include <functional>

class FlexGrid;
class QLabel;
namespace FormView {
struct Lines;
}
class QLineEdit;

// The reimbursement form view, built into the payment window's Picture2, and the approval list,
// built into its Picture7. Both only read.
class ApprovalsPanel : public QWidget {
 public:
  explicit ApprovalsPanel(QWidget* host);  // host: Picture7
  // 审批情况显示: a database error shows the error box and leaves the list hidden.
  bool 审批情况显示(qint64 formId);

  FlexGrid* MSFlexGrid3 = nullptr;  // "审批情况": the form's approval steps
  QLabel* Label3_5 = nullptr;       // "返回"

 private:
  QWidget* host_;
};

class FormViewPanel : public QWidget {
 public:
  // host: Picture2, whose "Tag" property keeps the 报销单ID shown last.
  FormViewPanel(QWidget* host, ApprovalsPanel* approvals);

  // 报销单显示: an unknown number clears the tag, hides 凭证打印 and shows nothing. A database
  // error shows the error box; the panel then stays as it was.
  bool 报销单显示(const QString& formNo);
  bool 刷新报销单详细(qint64 formId);

  // 凭证打印 link: the payment window's 凭证打印().
  std::function<void()> voucherPrint;

  std::array<QLineEdit*, 6> Text11{};  // 报销单编号, 费用类别, 报销类型, 付款方式, 报销日期, 经办人
  FlexGrid* MSFlexGrid5 = nullptr;  // the form's lines
  QLabel* Label1_53 = nullptr;      // total in capitals
  QLabel* Label1_54 = nullptr;      // total in figures
  std::array<QLabel*, 5> Label3{};  // 0 审批情况, 1 支付情况 (never shown), 2 凭证打印, 3 关闭, 4 返回 of Picture5
  QWidget* Picture5 = nullptr;  // the cashier's return reason, never shown
  QLineEdit* Text14 = nullptr;  // "支付情况": the return reason

 private:
  void linkClicked(int index);
  bool 刷新报销单详细(qint64 formId, const FormView::Lines* given);

  QWidget* host_;
  ApprovalsPanel* approvals_;
};
