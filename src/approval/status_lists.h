#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "db/connection.h"

class FlexGrid;
class QFontMetrics;
class QWidget;

// How far the countersigning of a submitted contract has come: the deliveries and replies of its
// office document, or the tasks and verdicts of its internal route. Both only read.
namespace StatusLists {

// Six cells per row: 序, 部门, 审批人, 日期, 意见, 同意.
using Rows = std::vector<QStringList>;

// The listed deliveries of the document numbered `documentNumber`, by 顺序 and then 附加顺序
// descending; an added delivery only when it is public.
std::optional<Rows> officeRows(const QString& documentNumber, db::DbError* error = nullptr);
// The tasks of the contract, by 环节序号.
std::optional<Rows> internalRows(const QString& contractNo, db::DbError* error = nullptr);

// A date or moment as text: the short date, and the time when it has one.
QString momentText(const QVariant& v);

// Height in twips of a row whose reply is `reply` in a column `columnTwips` wide: one line of "国"
// per line of the reply, one more for each full column width that a long line (plus 90 twips)
// holds, plus 300 twips.
int replyRowHeight(const QString& reply, int columnTwips, const QFontMetrics& metrics);

// XZ审批列表 and 审批列表 on a six-column flow grid; `window` gives the font that measures the
// reply rows. They report their own errors (error number, "|", description).
void fillOffice(FlexGrid* grid, QWidget* window, const QString& documentNumber);
void fillInternal(FlexGrid* grid, const QString& contractNo);

}  // namespace StatusLists
