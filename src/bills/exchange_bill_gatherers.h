#pragma once
#include "common/exchange_bill_openers.h"

class FrmCustomBillPrint;

// The public gatherers of the custom bill window for bills handed over by another module: each
// loads the layout through 初始化 and, for the two exchanges, fills it from the source window.
// The window's sourceRequest names the source row of a bill exchange and the layout of a
// decoration bill.
namespace ExchangeBillGather {

void 获取装修票据数据(FrmCustomBillPrint& w);
void 获取调换票处理数据(FrmCustomBillPrint& w, const CustomBillSource* source);
void 获取内换票处理数据(FrmCustomBillPrint& w, const CustomBillSource* source);

// The one print window set up for the request: its mode, the two tags, panel 6 and the gatherer,
// which runs when the window is shown (after the bill books of a bill-book layout are listed).
FrmCustomBillPrint* prepare(const Openers::CustomBillSourceRequest& request);
// CustomBillSourceOpen: prepare, then the window shown modally.
void open(const Openers::CustomBillSourceRequest& request);

}  // namespace ExchangeBillGather
