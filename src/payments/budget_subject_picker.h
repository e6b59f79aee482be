#pragma once
#include <QDateTime>
#include <QDialog>
#include <array>
#include <functional>

#include "common/payments_openers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The budget-subject picker: the subjects the reimbursement type, the contract's department and
// the expense category allow, as a tree; a leaf is chosen with "选择" and handed back.
class FrmBudgetSubjectPicker : public QDialog {
 public:
  explicit FrmBudgetSubjectPicker(QWidget* parent = nullptr);

  // Fills the window as the payment window's Command5 does (before it is shown).
  void fill(const Openers::BudgetSubjectPickRequest& request);

  // Public for the payment window's protocol; builds the tree when the window is shown.
  void 预算科目树加载();

  // The moment the schemes are valid at: the client's clock unless a test sets another.
  static inline std::function<QDateTime()> clock;

  QTreeWidget* TreeView1 = nullptr;  // the budget subjects (Tag: kept empty; "选择" reads it)
  // "代码" (Tag: the reimbursement type), "名称" (Tag: the category) of the chosen subject
  std::array<QLineEdit*, 2> Text1{};
  std::array<QLabel*, 2> Label1{};  // "代码", "名称"
  QPushButton* Command1 = nullptr;  // "选择" (Tag: "合同付款", the caller's kind)
  QPushButton* Command2 = nullptr;  // "退出" (Tag: "yusuan")

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void nodeClicked(QTreeWidgetItem* item);
  void choose();

  std::function<void(const QString&, const QString&)> handBack_;
  QString currentCode_;  // the payment window's Text10 when the picker opened
  bool shown_ = false;
};
using frm财务科目浏览 = FrmBudgetSubjectPicker;

// BudgetSubjectPick: "请选择预算项目" without an expense category, else the picker, modally.
void openBudgetSubjectPicker(const Openers::BudgetSubjectPickRequest& request);
