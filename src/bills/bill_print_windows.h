#pragma once
#include <functional>

#include "common/openers.h"
#include "common/receipts_openers.h"

// The two print windows behind Openers::BillPrintOpen; each registers itself here.
namespace BillPrintWindows {
inline std::function<void(const Openers::BillPrintRequest&)> vat;     // kind 1
inline std::function<void(const Openers::BillPrintRequest&)> custom;  // kinds 2 and 3
}  // namespace BillPrintWindows
