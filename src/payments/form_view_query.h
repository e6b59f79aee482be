#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"

// What the reimbursement form view shows: the form's header, its lines with their total, and
// its approval tasks.
namespace FormView {

struct Header {
  qint64 id = 0;  // 报销单ID
  QString no, category, type, payMethod, maker;
  QDate date;
  QVariant approvalDate, approved, returnDate;
  QString returnReason;
};
// The form with this 报销单编号; nullopt in `out` when there is none. False on a database error.
bool readHeader(const QString& formNo, std::optional<Header>& out, db::DbError* error);

struct Line {
  QString summary, code, name;
  std::optional<Money> amount;  // Null as nullopt
};
struct Lines {
  std::vector<Line> lines;
  Money total;
};
// Every line of the form in 报销单明细.ID order; a subject missing from 财务科目 gives an empty name.
std::optional<Lines> readLines(qint64 formId, db::DbError* error);

// "￥x" and "总计：人民币（…）".
QString totalFigures(const Money& total);
QString totalCapitals(const Money& total);

struct Approval {
  QString deptPost;  // department name, one blank, post name (each its code when unnamed)
  QString approver;  // 审批人, else the post holder's name
  QString opinion;
  QVariant date;  // 审批日期
  QString mark;   // "√", "×" or empty
};
// One row per task, in step order.
std::optional<std::vector<Approval>> readApprovals(qint64 formId, db::DbError* error);
// "在审批中" while the step has no date, else the date as short date text.
QString approvalDateText(const QVariant& date);

// The height a row of the approval list needs for its opinion: L lines (the parts between CR LF,
// 0 for the empty text), each line wider than the column (its width + 90, rounded) adding the
// times the column fits into it; rows only grow. widthTwips measures a text in the list's font.
int approvalRowHeight(const QString& opinion, int columnWidth, int rowHeight, double lineHeight,
                      const std::function<double(const QString&)>& widthTwips);

// The cashier's return reason is offered (the hidden 支付情况 link) only for an approved form
// that the cashier returned.
bool offersReturnReason(const Header& h);

}  // namespace FormView
