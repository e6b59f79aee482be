#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "common/receipts_openers.h"
#include "core/receipt_rules.h"
#include "receipts/receipt_statements.h"

// The receipt prepared in the receipt window, as values: what the bill windows, the VAT
// finishing, the custom number and the electronic invoice read, taken from the window's controls
// at one moment (FrmReceiptEntry::draft).
struct ReceiptDraft {
  QString contractNo;                            // Text3(0).Tag
  QString officeText;                            // Combo3: "code name"; empty when none is chosen
  QString deptCode;                              // the login department the bills are issued under
  QString billTypeText;                          // Combo2: "code name" of the chosen bill type or layout
  int billKind = 0;                              // Combo2's item data; 0 when none is chosen
  QStringList billTypes;                         // the entries of Combo2, in list order
  std::array<QString, 5> buyer;                  // Text5(0..4): payer, tax number, address, bank and account, remark
  QString total, totalExclVat, totalTax;         // Text1(1..3) as shown
  QString mobile, email;                         // Text1(4), Text1(5)
  QDate billDate;                                // DTPicker2
  QDate receiptDate;                             // DTPicker1
  QString issuer;                                // Combo6
  QString receiver;                              // Combo7
  QString method;                                // Combo1
  bool preIssued = false;                        // Check2
  std::vector<ReceiptRules::ItemRow> items;      // item grid rows 1 … Rows − 1
  std::vector<int> itemMarks;                    // their row data: 1 once the charge item was picked
  std::vector<ReceiptDb::PlanBooking> bookings;  // ticked plan rows with an amount

  // The code of the office chosen, empty when none.
  QString officeCode() const;
  // The first word of the bill type: the custom layout's book.
  QString billTypeCode() const;
  // The update of the 票据 row `id` (book and number) with this receipt's issue data.
  ReceiptDb::BillIssue billIssue(qint64 id, const QString& book, const QString& number, bool noPrint) const;
};

// The receipt a print window was handed; an empty one when it prints a bill of another module.
const ReceiptDraft& receiptOf(const Openers::BillPrintRequest& request);
