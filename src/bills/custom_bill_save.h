#pragma once
#include <QString>
#include <vector>

#include "bills/custom_bill_layout.h"
#include "bills/custom_bill_statements.h"
#include "db/save_result.h"

// The first print's write of the custom bill window: the bill row and its lines in one
// transaction, before anything is printed. A managed layout fills the bill chosen from a book;
// the department's own layout takes the next number of its series.
namespace CustomBillSave {

struct Input {
  CustomBillDb::BillRecord record;
  std::vector<BillLineItem> items;  // from index 1
  bool managed = false;             // 票据管理
  // managed: the bill chosen in Combo2, and the one this window filled before (-1 for none)
  qint64 chosenId = -1;
  QString book, number;
  qint64 filledId = -1;
  // own layout: the series (编号字)
  QString series;
};

struct Result : db::SaveResult {
  qint64 id = -1;
  QString number;  // the number written
};

// Changed: the chosen bill was taken or voided by another client since the list was read.
Result firstWrite(const Input& in);

}  // namespace CustomBillSave
