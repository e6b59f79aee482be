#pragma once
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QWidget;

// What an opener hands the print-file export window frm打印文件导出 (Openers::PrintExportOpen).
namespace Openers {

struct BillPrintHandback;  // common/receipts_openers.h

// One invoice of a batch. The opener fills 开票项目 to 付款方名称, 合计金额 and 开票明细; the
// window fills the bill fields while the user edits. Every field is text.
struct BillExportRow {
  QString 开票项目;    // "0104 管道运输"
  QString 付款方类型;  // "0 个人" or "1 单位"
  QString 付款方手机号码;
  QString 付款方证件类型;  // "1 护照" … "9 其他"
  QString 付款方证件号码;
  QString 付款方名称;
  QString 入库单编号;  // the bill book of the assigned number
  QString 票据编号;
  QString 票据ID;        // 票据.ID as decimal text; empty until assigned
  QString 实际票据编号;  // typed by the user; empty = none
  QString 合计金额;
  QString 开票明细;             // "说明,金额,备注|…|"
  std::array<QString, 5> 其他;  // kept as given, never read
};

struct PrintExportRequest {
  QString tag;                      // "前台收款" or "装修登记"; any other text: no hand-back
  QString 票据类型编号;             // the bill type whose books may be used
  QString 票据类型名称;             // shown after each book's code
  bool batch = false;               // batch mode over `rows` (Picture7's tag set)
  std::vector<BillExportRow> rows;  // the batch, when batch is set
  // BillPrintHandback: a bill (book, number, id) after a single completion; "批处理完成" (kind
  // BatchDone) after a batch completion with the tag "前台收款". Not called otherwise.
  std::function<void(const BillPrintHandback& answer)> handBack;
  QWidget* parent = nullptr;
};

}  // namespace Openers
