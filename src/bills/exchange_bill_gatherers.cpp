/*
 * Fills the one custom bill print window from a bill that another module hands over. prepare
 * stores the request in the window and installs two callbacks: gather, which loads and fills the
 * sheet, and handBack, which writes the answer into the source window. For an exchange the path
 * runs from the header defaults through SourceData to the layout, and only then to the boxes and
 * billData, since the layout decides which item rows exist. A failed step shows its message and
 * refuses the layout.
 */
#include "bills/exchange_bill_gatherers.h"

#include <QDate>
#include <algorithm>

#include "bills/custom_bill_window.h"
#include "bills/exchange_bill_source.h"
#include "common/forms.h"
#include "common/value_limits.h"
#include "platform/prompt.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using namespace ExchangeBill;

namespace ExchangeBillGather {

namespace {

// The header values all three set: no amount yet, cash, and a bill issued and paid today.
void startBill(FrmCustomBillPrint& w) {
  CustomBillData& d = w.billData;
  d.金额 = Money::zero(2);
  d.收款方式 = kCash;
  const QDate today = QDate::currentDate();
  d.开票日期 = today;
  d.收款日期 = today;
  d.预开 = 0;
}

// On false the message has been shown and the layout refused, so a caller only has to stop.
bool load(FrmCustomBillPrint& w, const QString& layoutName) {
  if (w.初始化(layoutName)) return true;
  Prompt::show(kNoLayout);
  w.refuseLayout();
  return false;
}

// Needs a loaded layout. Both problems found by place are reported independently, and filling goes
// on after either, so a refused layout still shows what could be placed.
void fill(FrmCustomBillPrint& w, const SourceData& source) {
  const std::vector<int> itemRows = w.itemRows(BillFieldGroup::XM);
  // A row counts as available only when a 项目 box shows it; boxes of the other five groups do not
  // open a row.
  const Placement p = place(
      source.items, [&itemRows](int n) { return std::find(itemRows.begin(), itemRows.end(), n) != itemRows.end(); });
  const std::pair<BillFieldGroup, QString> groups[] = {
      {BillFieldGroup::XM, QStringLiteral("项目")},     {BillFieldGroup::ZY, QStringLiteral("摘要")},
      {BillFieldGroup::DW, QStringLiteral("计量单位")}, {BillFieldGroup::SL, QStringLiteral("数量")},
      {BillFieldGroup::DJ, QStringLiteral("单价")},     {BillFieldGroup::JE, QStringLiteral("金额")}};
  for (const auto& [group, key] : groups)
    for (const int n : w.itemRows(group)) {
      QString text;
      // Box rows count from 1 and items from 0, so the box of row 3 takes items[2]. A row beyond
      // p.placed, or a key for which itemText returns false, leaves its box untouched.
      if (n >= 1 && n <= p.placed && itemText(key, source.items[size_t(n - 1)], &text)) w.setItemField(group, n, text);
    }
  if (p.tooFewRows) {
    Prompt::show(kTooFewRows);
    w.refuseLayout();
  }
  if (p.tooLarge) {
    ValueLimits::show(ValueLimits::tooLargeMessage(QStringLiteral("合计金额")));
    w.refuseLayout();
  }
  // A sum over the limit is not carried further: the bill goes on with 0.00.
  const Money total = p.tooLarge ? Money::zero(2) : p.total.round(2);
  w.billData.金额 = total;
  // the register holds the lines that were printed
  w.billData.Items.assign(1, BillLineItem{});
  // Element 0 stays blank, so the first line pushed becomes Items[1], in step with item rows
  // counted from 1. The assign before the loop also drops the lines of an earlier fill.
  for (const ExchangeLine& l : lines(source.items, p.placed)) {
    BillLineItem item;
    item.项目 = l.项目;
    item.摘要 = l.摘要;
    item.单位 = l.单位;
    item.数量 = l.数量.round(6);
    item.单价 = l.单价.round(6);
    item.金额 = l.金额.round(2);
    item.税率 = Money::zero(4);
    item.税额 = Money::zero(2);
    item.非日常 = 1;
    w.billData.Items.push_back(item);
  }
  // Takes the rounded total, so the sheet shows the same amount as billData.
  for (const SingleField& f : singleFields(total, source.payer, LoginContext().UserName, QDate::currentDate()))
    w.setSingleField(f.key, f.text, f.rightAligned);
}

// The source is read before the layout is loaded because the layout's name comes from it.
void exchange(FrmCustomBillPrint& w, Openers::CustomBillGatherer gatherer, const CustomBillSource* source) {
  startBill(w);
  const SourceData d = fromSource(gatherer, source, w.sourceRequest.picture1Tag, w.sourceRequest.picture3Tag);
  if (!d.found) {
    Prompt::show(kNoSourceRow);
    w.refuseLayout();
    return;
  }
  if (!load(w, d.layoutName)) return;
  fill(w, d);
}

}  // namespace

// The result of load can be ignored, as a failure is already reported and no filling follows.
void 获取装修票据数据(FrmCustomBillPrint& w) {
  startBill(w);
  load(w, w.sourceRequest.picture3Tag);
}

void 获取调换票处理数据(FrmCustomBillPrint& w, const CustomBillSource* source) {
  exchange(w, Openers::CustomBillGatherer::Exchange, source);
}

void 获取内换票处理数据(FrmCustomBillPrint& w, const CustomBillSource* source) {
  exchange(w, Openers::CustomBillGatherer::InternalExchange, source);
}

FrmCustomBillPrint* prepare(const Openers::CustomBillSourceRequest& r) {
  auto* w = WorkWindow::get<FrmCustomBillPrint>(nullptr);
  w->prepare(r);
  CustomBillSource* source = r.source;
  const QString mode = r.tag;
  // Both callbacks hold source as a bare pointer, so the source window must outlive their use.
  // They are set anew for each request because the window is shared. An answer in a mode other
  // than the two exchanges is dropped.
  w->handBack = [source, mode](const QString& answer) {
    if (!source) return;
    if (mode == Openers::k内换票处理)
      source->setCommand5Tag(answer);
    else if (mode == Openers::k调换票处理)
      source->setCommand4Tag(answer);
  };
  switch (r.gatherer) {
    case Openers::CustomBillGatherer::Decoration:
      w->gather = [](FrmCustomBillPrint& win) { 获取装修票据数据(win); };
      break;
    case Openers::CustomBillGatherer::Exchange:
      w->gather = [source](FrmCustomBillPrint& win) { 获取调换票处理数据(win, source); };
      break;
    case Openers::CustomBillGatherer::InternalExchange:
      w->gather = [source](FrmCustomBillPrint& win) { 获取内换票处理数据(win, source); };
      break;
  }
  return w;
}

void open(const Openers::CustomBillSourceRequest& request) { WorkWindow::run(prepare(request), {}); }

}  // namespace ExchangeBillGather
