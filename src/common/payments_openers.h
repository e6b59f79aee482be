#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;

// The payment window frm合同付款处理 (payments/payment_window.h) and the windows and panels it
// hands work to: the budget-subject picker, the payment list, the reimbursement form view with
// its approvals, and the voucher window. The library that builds them registers these; an
// opener nobody registered does nothing (Openers::call).
namespace Openers {

// BudgetSubjectPick: the payment window's Command5 fills this and the picker is shown modally.
// "选择" answers through handBack (the window writes Text10 and Text9); "退出" does not call it.
struct BudgetSubjectPickRequest {
  QString deptCode;           // Text3(5) up to its first blank: the contract's department
  QString reimbursementType;  // Combo2: "预算", "非预算" or "其他"
  QString category;           // Combo3: the expense category
  QString code, name;         // Text10, Text9: the current subject
  std::function<void(const QString& code, const QString& name)> handBack;  // SubjectPickHandback
  QWidget* parent = nullptr;
};
inline std::function<void(const BudgetSubjectPickRequest&)> BudgetSubjectPick;

// The payment window's cover panels, created empty and hidden by the window, placed by it at
// load. The library that registers PaymentPanelsAttach fills them once, when the window is
// built, and returns what the window's own buttons call.
struct PaymentPanelsHost {
  QWidget* window = nullptr;
  QWidget* Picture1 = nullptr;        // payment list
  QWidget* Picture2 = nullptr;        // reimbursement form view
  QWidget* Picture7 = nullptr;        // approvals
  QLineEdit* contractNo = nullptr;    // Text3(0)
  QLineEdit* contractName = nullptr;  // Text3(1): the payment list's contract line
};
struct PaymentPanelsActions {
  std::function<void()> showPaymentList;  // Command3 "支付情况察看"
  std::function<void()> voucherPrint;     // 凭证打印(): the voucher of the form in Picture2's tag
};
inline std::function<PaymentPanelsActions(const PaymentPanelsHost&)> PaymentPanelsAttach;

// VoucherPrintOpen: the voucher window frm财务凭证打印, shown modally; it writes nothing back.
struct VoucherPrintRequest {
  QString mode = QStringLiteral("报销单");  // "报销单", "支付确认清单" or "报销支付确认"
  QString paymentKind;                      // Command1.Tag: "现金" or "网上银行" ("报销支付确认")
  QStringList formIds;                      // 报销单ID list (Command4(1).Tag)
  QWidget* parent = nullptr;
};
inline std::function<void(const VoucherPrintRequest&)> VoucherPrintOpen;

// The accounting-subject browser's hand-back for its tag "合同付款": the payment window registers
// it (Text10 = code, Text9 = name) while it is loaded; it is empty otherwise.
inline std::function<void(const QString& code, const QString& name)> SubjectBrowseHandback合同付款;

}  // namespace Openers
