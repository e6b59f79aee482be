/*
 * Names a substitute for common Chinese font faces and connects the custom bill window and its
 * numbering to their openers.
 */
#include <QFont>

#include "bills/bill_print_windows.h"
#include "bills/custom_bill_series.h"
#include "bills/custom_bill_window.h"
#include "bills/register.h"

// Qt turns to a substitute only when the named face is missing, so an installed 宋体 is still used.
void registerCustomBillWindows() {
  // the faces layouts name, as installed here
  for (const char16_t* face :
       {u"宋体", u"新宋体", u"黑体", u"楷体", u"楷体_GB2312", u"仿宋", u"仿宋_GB2312", u"微软雅黑", u"隶书", u"幼圆"})
    QFont::insertSubstitutions(QString::fromUtf16(face), {QStringLiteral("WenQuanYi Zen Hei")});
  BillPrintWindows::custom = [](const Openers::BillPrintRequest& request) { FrmCustomBillPrint::open(request); };
  Openers::获取自定义编号 = [](const ReceiptDraft& receipt) { return 获取自定义编号(receipt); };
}
