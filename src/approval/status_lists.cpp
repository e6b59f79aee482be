/*
 * Reads the progress of an approval as rows of six texts and puts them into a flow grid.
 * officeRows and internalRows do the reading and return nullopt on a failed query; fillOffice and
 * fillInternal empty the grid first, then show either the rows or the error. Both kinds share the
 * department lookup and the date text, while only the office list fits its row heights to the
 * replies.
 */
#include "approval/status_lists.h"

#include <QFontMetrics>
#include <QLocale>
#include <QWidget>
#include <cmath>

#include "common/flex_grid.h"
#include "common/layout.h"
#include "common/twips.h"
#include "platform/prompt.h"

namespace StatusLists {
namespace {

// the department's name; a department entered twice gives one row, not two
const QString kDeptName = QStringLiteral("(SELECT MIN(d.职能部门名称) FROM 职能部门new d WHERE d.职能部门编号 = %1)");
// Drops rows whose department code is unknown, and being an EXISTS it never multiplies a row when
// a department is entered twice. The %1 is pasted into the SQL, so it may only be a column name,
// not a value.
const QString kDeptExists = QStringLiteral("EXISTS (SELECT 1 FROM 职能部门new d WHERE d.职能部门编号 = %1)");

void report(const db::DbError& e) {
  // A lost connection has its own message, so the plain error box is skipped then.
  if (db::showConnectionLoss(e)) return;
  Prompt::show(e.number + QLatin1Char('|') + e.description);
}

// The department's name is never cut: its column widens to the widest (it never narrows).
void fitDepartments(FlexGrid* grid) {
  // Works in twips, as the grid's column widths do; the 120 is added to the widest text of column
  // 1 as room.
  const int width = twips::fromPx(widestTextsPx(grid, grid->font(), {1}).front()) + 120;
  if (width > grid->ColWidth(1)) grid->setColWidth(1, width);
}

}  // namespace

QString momentText(const QVariant& v) {
  const QDateTime t = db::toDateTime(v);
  if (!t.isValid()) return QString();
  QString text = QLocale().toString(t.date(), QLocale::ShortFormat);
  // Midnight counts as a date without a time, so a moment at exactly 00:00:00 shows the date
  // alone.
  if (t.time() != QTime(0, 0)) text += QLatin1Char(' ') + t.time().toString(QStringLiteral("H:mm:ss"));
  return text;
}

std::optional<Rows> officeRows(const QString& documentNumber, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT ") + kDeptName.arg(QStringLiteral("f.部门")) +
              QStringLiteral(", p.岗位名称, r.姓名, h.姓名, f.回复日期, f.回复内容, f.是否同意 "
                             "FROM XZ文件流转情况 f "
                             "JOIN XZ文件记录 x ON x.UniqueID = f.文件ID "
                             "JOIN 岗位信息new p ON p.岗位代号 = f.岗位 "
                             "LEFT JOIN 员工档案 r ON r.工号 = f.查阅人 "
                             "LEFT JOIN 员工档案 h ON h.工号 = p.工号 "
                             "WHERE x.编号 = ? AND ") +
              kDeptExists.arg(QStringLiteral("f.部门")) +
              QStringLiteral(" AND (f.附加顺序 IS NULL OR f.公开 = 1) "
                             // an added delivery before the plain one of its step, as the suite lists them
                             "ORDER BY f.顺序, CASE WHEN f.附加顺序 IS NULL THEN 1 ELSE 0 END, f.附加顺序 DESC, "
                             "f.UniqueID"));
  q.bind(documentNumber);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  Rows rows;
  while (q.next()) {
    QString who = q.text(2);
    // The person is the reader on record, else the current holder of the post, else "空".
    if (who.isEmpty()) who = q.text(3);
    if (who.isEmpty()) who = QStringLiteral("空");
    // a step not answered yet has no verdict: only 0 is a refusal
    QString verdict;
    if (!q.value(6).isNull()) verdict = q.value(6).toInt() != 0 ? QStringLiteral("同意") : QStringLiteral("不同意");
    rows.push_back({QString::number(rows.size() + 1), q.text(0) + QLatin1Char(' ') + q.text(1), who,
                    momentText(q.value(4)), q.text(5), verdict});
  }
  return rows;
}

std::optional<Rows> internalRows(const QString& contractNo, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT ") + kDeptName.arg(QStringLiteral("t.部门编号")) +
              QStringLiteral(", p.岗位名称, t.审批人, h.姓名, t.日期, t.意见, t.同意 "
                             "FROM 合同流转信息表 t "
                             "JOIN 岗位信息new p ON p.岗位代号 = t.岗位编号 "
                             "LEFT JOIN 员工档案 h ON h.工号 = p.工号 "
                             "WHERE t.合同编号 = ? AND ") +
              kDeptExists.arg(QStringLiteral("t.部门编号")) + QStringLiteral(" ORDER BY t.环节序号, t.ID"));
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  Rows rows;
  while (q.next()) {
    // 审批人 is shown as stored and the post's holder stands in when it is empty; unlike in the
    // office list, the cell stays empty when neither is known.
    QString who = q.text(2);
    if (who.isEmpty()) who = q.text(3);
    QString verdict;
    // a verdict counts once it is dated
    if (!q.value(4).isNull() && !q.value(6).isNull())
      verdict = q.value(6).toInt() != 0 ? QStringLiteral("同意") : QStringLiteral("不同意");
    rows.push_back({QString::number(rows.size() + 1), q.text(0) + QLatin1Char(' ') + q.text(1), who,
                    momentText(q.value(4)), q.text(5), verdict});
  }
  return rows;
}

int replyRowHeight(const QString& reply, int columnTwips, const QFontMetrics& metrics) {
  const QStringList lines = reply.split(QStringLiteral("\r\n"));
  // Counts lines, for example in a column 3000 twips wide: a reply of two lines, one of them 7000
  // twips with the 90 included, gives 2 + 7000 / 3000 = 4 lines. An empty reply still counts as
  // one. Only "\r\n" separates lines here.
  qint64 n = lines.size();
  for (const QString& line : lines) {
    const int w = twips::fromPx(metrics.horizontalAdvance(line)) + 90;
    // The check for a positive width keeps a hidden column of width 0 from causing a division by
    // zero.
    if (columnTwips > 0 && w > columnTwips) n += w / columnTwips;
  }
  return int(twips::fromPx(metrics.height()) * n + 300);
}

void fillOffice(FlexGrid* grid, QWidget* window, const QString& documentNumber) {
  // Leaves only the header row, so that after a failed query no rows of an earlier document
  // remain.
  grid->setRows(1);
  grid->setColAlignment(1, FlexAlign::LeftCenter);
  grid->setColAlignment(2, FlexAlign::LeftCenter);
  db::DbError e;
  std::optional<Rows> rows = officeRows(documentNumber, &e);
  if (!rows) {
    report(e);
    return;
  }
  const QFontMetrics metrics(window->font());
  std::vector<QString> replies;
  // The replies are copied before the rows are moved into the grid, because the heights can only
  // be set once the grid has its rows.
  for (const QStringList& r : *rows) replies.push_back(r.value(4));
  grid->setDataRows(std::move(*rows));
  fitDepartments(grid);
  // Row 0 is the header, hence grid row 1 belongs to replies[0]. Rows without a reply keep their
  // default height.
  for (int r = 1; r < grid->Rows(); ++r)
    if (!replies[r - 1].isEmpty()) grid->setRowHeight(r, replyRowHeight(replies[r - 1], grid->ColWidth(4), metrics));
}

void fillInternal(FlexGrid* grid, const QString& contractNo) {
  // Cleared before the query for the same reason as in fillOffice: an error must not leave another
  // contract's tasks on view.
  grid->setRows(1);
  db::DbError e;
  std::optional<Rows> rows = internalRows(contractNo, &e);
  if (!rows) {
    report(e);
    return;
  }
  grid->setDataRows(std::move(*rows));
  fitDepartments(grid);
  grid->setColAlignment(3, FlexAlign::LeftCenter);
}

}  // namespace StatusLists
