/*
 * Unpacks the stored detail text of invoices into grid rows and checks invoices before an export.
 * A batch goes through gridLines first, which uses splitDetail, and its rows then go to the batch
 * check together with the records they came from. Both checks stop at the first failure and return
 * its message, so an empty string means the export may go on.
 */
#include "bills/bill_export_rows.h"

#include <QStringList>

namespace BillExport {

std::vector<DetailLine> splitDetail(const QString& text) {
  std::vector<DetailLine> lines;
  const QStringList pieces = text.split(QLatin1Char('|'));
  // "a,1,x|b,2,|" splits into three pieces; the empty last one is dropped and two lines remain. An
  // empty piece in the middle stays as an empty line, so later lines keep their positions.
  for (qsizetype j = 0; j < pieces.size() && int(lines.size()) < kMaxLines; ++j) {
    const bool last = j == pieces.size() - 1;
    if (last && pieces[j].isEmpty()) break;  // the text ended with "|"
    const QStringList v = pieces[j].split(QLatin1Char(','));
    DetailLine l;
    // value() gives an empty string past the end, so "a,5" leaves the third value empty.
    l.说明 = v.value(0);
    l.金额 = v.value(1);
    l.备注 = v.value(2);
    lines.push_back(l);
  }
  return lines;
}

QString SingleInvoice::付款方类型() const { return 单位 ? QStringLiteral("1 单位") : QStringLiteral("0 个人"); }

QString 数据合法性检查(const SingleInvoice& in) {
  if (in.开票项目.isEmpty() || in.发票种类.isEmpty()) return QStringLiteral("请选择开票项目及发票种类");
  if (in.付款方名称.isEmpty()) return QStringLiteral("没有输入付款方名称");
  if (in.证件类型.isEmpty()) return QStringLiteral("没有选择付款方证件");
  bool any = false;
  for (int i = 0; i < kMaxLines; ++i) {
    const DetailLine& l = in.lines[size_t(i)];
    // Empty lines may stand between filled ones.
    if (l.empty()) continue;
    if (!l.complete()) return QStringLiteral("第%1行发票明细数据不完整").arg(i + 1);
    any = true;
  }
  if (!any) return QStringLiteral("没有输入发票明细");
  return QString();
}

QString P数据合法性检查(const QString& 开票项目, const QString& 发票种类, const std::vector<BillExportRow>& rows,
                        const std::vector<GridLine>& grid) {
  if (开票项目.isEmpty() || 发票种类.isEmpty()) return QStringLiteral("请选择开票项目及发票种类");
  for (size_t n = 0; n < rows.size(); ++n) {
    const BillExportRow& r = rows[n];
    if (r.付款方类型.isEmpty()) return QStringLiteral("第%1份发票的收款方式没有选择").arg(n + 1);
    if (r.付款方名称.isEmpty()) return QStringLiteral("第%1份发票没有输入付款方名称").arg(n + 1);
    if (r.付款方证件类型.isEmpty()) return QStringLiteral("第%1份发票没有选择付款方证件").arg(n + 1);
  }
  for (const GridLine& g : grid)
    if (!g.line.empty() && !g.line.complete()) return QStringLiteral("第%1份发票明细数据不完整").arg(g.invoice);
  // an invoice without a complete line would have no row of its own in the workbook
  for (size_t n = 0; n < rows.size(); ++n) {
    // Grid rows carry the invoice number as text counted from 1, so the comparison is made in that
    // form.
    const QString number = QString::number(n + 1);
    bool any = false;
    for (const GridLine& g : grid)
      if (g.invoice == number && g.line.complete()) any = true;
    if (!any) return QStringLiteral("第%1份发票没有发票明细").arg(n + 1);
  }
  return QString();
}

std::vector<GridLine> gridLines(const std::vector<BillExportRow>& rows) {
  std::vector<GridLine> grid;
  for (size_t n = 0; n < rows.size(); ++n) {
    const std::vector<DetailLine> lines = splitDetail(rows[n].开票明细);
    for (int j = 0; j < kMaxLines; ++j)
      grid.push_back({QString::number(n + 1), j < int(lines.size()) ? lines[size_t(j)] : DetailLine{}});
  }
  return grid;
}

}  // namespace BillExport
