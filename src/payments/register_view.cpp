/*
 * Fills the Openers slots for the subject picker, the payment panels and the voucher, and joins
 * the panels by callbacks: a number picked in the list goes to the form view, and printing takes
 * its number from the second picture area's tag.
 */
#include <QLineEdit>
#include <QWidget>

#include "common/controls.h"
#include "common/openers.h"
#include "common/payments_openers.h"
#include "payments/budget_subject_picker.h"
#include "payments/form_view_panel.h"
#include "payments/payment_list_panel.h"
#include "payments/register.h"
#include "payments/voucher_window.h"

namespace {

Openers::PaymentPanelsActions attachPaymentPanels(const Openers::PaymentPanelsHost& host) {
  Openers::PaymentPanelsActions actions;
  // If any of the three areas is missing, no panel is built and the actions go back unset.
  if (!host.Picture1 || !host.Picture2 || !host.Picture7) return actions;
  auto* list = new PaymentListPanel(host.Picture1, host.contractNo, host.contractName);
  // Built before the form view, whose constructor takes it.
  auto* approvals = new ApprovalsPanel(host.Picture7);
  auto* form = new FormViewPanel(host.Picture2, approvals);
  QWidget* picture2 = host.Picture2;
  QWidget* window = host.window;
  // 凭证打印(): the voucher of the form the view shows
  actions.voucherPrint = [picture2, window] {
    // Read at each call, not captured, so the voucher follows the form on show; an empty tag
    // prints nothing.
    const QString id = Controls::tag(picture2);
    if (id.isEmpty()) return;
    Openers::VoucherPrintRequest r;
    r.formIds = {id};
    r.parent = window;
    Openers::call(Openers::VoucherPrintOpen, r);
  };
  form->voucherPrint = actions.voucherPrint;
  list->openForm = [form](const QString& no) { form->报销单显示(no); };
  actions.showPaymentList = [list] { list->fillAndShow(); };
  return actions;
}

}  // namespace

void registerPaymentViewWindows() {
  Openers::BudgetSubjectPick = openBudgetSubjectPicker;
  Openers::PaymentPanelsAttach = attachPaymentPanels;
  Openers::VoucherPrintOpen = openVoucherPrint;
}
