#pragma once
#include "common/receipts_openers.h"
#include "db/connection.h"

struct ReceiptDraft;

// The finishing steps that run inside the receipt window after a bill window has answered.
namespace VatFinish {

// After the VAT window's answer: the draft's bill lines and the issue of the located 票据 row
// (its ID, book and number, still free) with the draft's issue data. Runs inside
// the receipt window's transaction, which also books the receipt; false (error set) when a
// statement fails or the bill was taken meanwhile.
bool 票据最终处理(const ReceiptDraft& receipt, const Openers::BillPrintHandback& answer, db::DbError* error);

}  // namespace VatFinish
