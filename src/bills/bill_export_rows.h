#pragma once
#include <QString>
#include <array>
#include <vector>

#include "common/print_export_request.h"

using BillExportRow = Openers::BillExportRow;

// The invoices the print-file export window writes, and the checks before every export.
namespace BillExport {

// At most this many detail lines per invoice.
constexpr int kMaxLines = 5;

struct DetailLine {
  QString 说明, 金额, 备注;
  bool empty() const { return 说明.isEmpty() && 金额.isEmpty() && 备注.isEmpty(); }
  // Description and amount both given.
  bool complete() const { return !说明.isEmpty() && !金额.isEmpty(); }
};

// 开票明细: lines ended by "|", values "说明,金额,备注"; a non-empty piece after the last "|" is a
// line too, missing values are empty, and only the first five lines count.
std::vector<DetailLine> splitDetail(const QString& text);

// The single invoice typed into the window.
struct SingleInvoice {
  QString 开票项目;                         // Text3
  QString 发票种类;                         // Text4
  bool 单位 = false;                        // Option1(0)
  QString 手机号码;                         // Text5
  QString 付款方名称;                       // Text6
  QString 证件类型;                         // Text7
  QString 证件号码;                         // Text8
  QString 合计金额;                         // Text14
  QString 附注;                             // Text13
  std::array<DetailLine, kMaxLines> lines;  // Text12(i − 1), Text12(i + 4), Text12(i + 9)
  QString 付款方类型() const;               // "1 单位" or "0 个人"
};

// One detail row of the batch grid (columns 0 and 2 to 4).
struct GridLine {
  QString invoice;  // column 0: the invoice number
  DetailLine line;
};

// 数据合法性检查: the first failure's message, or empty when the invoice may be exported.
QString 数据合法性检查(const SingleInvoice& invoice);
// P数据合法性检查 over the records and the grid rows built from them.
QString P数据合法性检查(const QString& 开票项目, const QString& 发票种类, const std::vector<BillExportRow>& rows,
                        const std::vector<GridLine>& grid);

// The grid rows of a batch: five per invoice, the detail lines in the first rows of each block.
std::vector<GridLine> gridLines(const std::vector<BillExportRow>& rows);

}  // namespace BillExport
