#pragma once
#include <QString>
#include <vector>

#include "common/exchange_bill_openers.h"
#include "core/exchange_bill_rules.h"

// What the custom bill window's gatherers read from the window that handed the bill over.
namespace ExchangeBill {

// What a gatherer takes from its source.
struct SourceData {
  bool found = true;  // false: the bill-exchange row names no row of the grid
  QString layoutName;
  QString payer;
  std::vector<ItemCells> items;
};
SourceData fromSource(Openers::CustomBillGatherer gatherer, const CustomBillSource* source, const QString& picture1Tag,
                      const QString& picture3Tag);

}  // namespace ExchangeBill
