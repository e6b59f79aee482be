/*
 * Connects the VAT invoice window, the invoice item setup and the VAT processing functions to the
 * hooks through which other code calls them.
 */
#include "bills/bill_print_windows.h"
#include "bills/invoice_setup_window.h"
#include "bills/register.h"
#include "bills/vat_finish.h"
#include "bills/vat_print_window.h"
#include "core/vat_rules.h"

void registerVatWindows() {
  BillPrintWindows::vat = [](const Openers::BillPrintRequest& request) { FrmVatInvoicePrint::openModal(request); };
  Openers::InvoiceItemSetupOpen = [] { FrmInvoiceItemSetup::openModal(); };
  Openers::规格型号处理 = [](const QString& text) { return VatRules::规格型号处理(text); };
  // Assigned without a lambda, so its signature must fit the opener's.
  Openers::票据最终处理 = VatFinish::票据最终处理;
  Openers::取回写开票结果 = VatResults::takeOffice;
}
