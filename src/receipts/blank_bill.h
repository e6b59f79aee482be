#pragma once
#include <QString>

// A blank bill: a 票据 row neither issued (开票日期) nor voided (作废日期) and held by no open
// record of 在途开票单据. Every list of free numbers and every search for a blank bill hands it
// over in this one shape; HeldBills::blank() is the one test of a row for it.
struct BlankBill {
  QString book;    // 入库单编号
  QString number;  // 票据编号
  qint64 id = 0;   // 票据.ID
};
