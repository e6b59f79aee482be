/*
 * Reads one reimbursement form in separate queries and turns what they return into display texts.
 * readHeader looks the form up by its number and yields the id that readLines and readApprovals
 * take, so it has to run first. Each read copies its rows into plain structs before returning, and
 * a database failure comes back as false or nullopt with the error copied when the caller passed a
 * place for it. The functions for captions, row height and the return reason work only on the
 * values handed to them and touch no database.
 */
#include "payments/form_view_query.h"

#include <QHash>
#include <QLocale>
#include <cmath>

#include "core/capitals.h"

namespace FormView {

namespace {
bool isNull(const QVariant& v) { return v.isNull() || !v.isValid(); }
using db::flagSet;
}  // namespace

bool readHeader(const QString& formNo, std::optional<Header>& out, db::DbError* error) {
  // Emptied before the query runs, so a header left from an earlier call cannot survive a failure
  // or an unknown number. True with an empty `out` means there is no such form; false means the
  // query failed.
  out.reset();
  db::Query q(QStringLiteral(
      "SELECT 报销单ID, 报销单编号, 报销费用类别, 报销类型, 付款方式, 报销日期, 制单人, 审批日期, 审批通过, "
      "出纳退回日期, 出纳退回原因 FROM 报销单表 WHERE 报销单编号 = ? ORDER BY 报销单ID"));
  q.bind(formNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  // Just the first row is read: if a number occurs more than once, the lowest 报销单ID wins through
  // the ORDER BY.
  if (!q.next()) return true;
  Header h;
  h.id = q.value(0).toLongLong();
  h.no = q.text(1);
  h.category = q.text(2);
  h.type = q.text(3);
  h.payMethod = q.text(4);
  h.date = db::toDate(q.value(5));
  h.maker = q.text(6);
  // Kept as raw variants because Null has a meaning of its own, which offersReturnReason tests.
  h.approvalDate = q.value(7);
  h.approved = q.value(8);
  h.returnDate = q.value(9);
  h.returnReason = q.text(10);
  out = h;
  return true;
}

std::optional<Lines> readLines(qint64 formId, db::DbError* error) {
  db::Query q(QStringLiteral(
      "SELECT m.摘要, m.科目代号, s.科目名称, m.金额 FROM 报销单明细 m LEFT JOIN 财务科目 s ON s.科目代号 = m.科目代号 "
      "WHERE m.报销单ID = ? ORDER BY m.ID"));
  q.bind(formId);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  Lines out;
  while (q.next()) {
    Line l{q.text(0), q.text(1), q.text(2), Money::fromDb(q.value(3))};
    // A line without an amount is still listed but adds nothing to the total.
    if (l.amount) out.total += *l.amount;
    out.lines.push_back(std::move(l));
  }
  return out;
}

QString totalFigures(const Money& total) { return QStringLiteral("￥") + total.format(u"0.00"); }

QString totalCapitals(const Money& total) {
  return QStringLiteral("总计：人民币（") + AmountInCapitals(total.format(u"0.00")) + QStringLiteral("）");
}

namespace {
struct PostRow {
  QString name, holder;
  QDate from, until;
};
// The post's row valid on the day, else the one with the latest 起始日期.
const PostRow* postOn(const std::vector<PostRow>& rows, const QDate& day) {
  const PostRow* latest = nullptr;
  for (const PostRow& r : rows) {
    // The end date is exclusive: with one holder until 1 March and the next from 1 March, the day
    // 1 March belongs to the second. A missing end date leaves the row open-ended.
    if (r.from.isValid() && r.from <= day && (!r.until.isValid() || r.until > day)) return &r;
    // The first row is taken as the fallback even without a start date, so the result is null only
    // for an empty list.
    if (!latest || (r.from.isValid() && (!latest->from.isValid() || r.from > latest->from))) latest = &r;
  }
  return latest;
}
}  // namespace

std::optional<std::vector<Approval>> readApprovals(qint64 formId, db::DbError* error) {
  // the posts of the form's tasks with their holders, read once beside the tasks
  db::Query posts(
      QStringLiteral("SELECT p.岗位代号, p.岗位名称, e.姓名, p.起始日期, p.终止日期 FROM 岗位信息new p "
                     "LEFT JOIN 员工档案 e ON e.工号 = p.工号 "
                     "WHERE p.岗位代号 IN (SELECT t.岗位代号 FROM 报销单审批 t WHERE t.报销单ID = ?)"));
  posts.bind(formId);
  if (!posts.exec()) {
    if (error) *error = posts.error();
    return std::nullopt;
  }
  // Not changed after this loop, because postOn returns pointers into these vectors.
  QHash<QString, std::vector<PostRow>> byPost;
  while (posts.next())
    byPost[posts.text(0)].push_back(
        {posts.text(1), posts.text(2), db::toDate(posts.value(3)), db::toDate(posts.value(4))});
  // a department code given twice in 职能部门new names the step once
  db::Query q(QStringLiteral(
      "SELECT a.部门代号, a.岗位代号, (SELECT MIN(d.职能部门名称) FROM 职能部门new d WHERE d.职能部门编号 = "
      "a.部门代号), "
      "a.审批人, a.审批意见, a.审批日期, a.同意 FROM 报销单审批 a WHERE a.报销单ID = ? ORDER BY a.审批环节序号, a.ID"));
  q.bind(formId);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<Approval> out;
  while (q.next()) {
    Approval a;
    a.date = q.value(5);
    // A decided step shows the post as it stood on the decision day, so a later change of holder
    // does not rewrite it; an open step uses today.
    const QDate day = isNull(a.date) ? QDate::currentDate() : db::toDate(a.date);
    const auto rows = byPost.constFind(q.text(1));
    const PostRow* post = rows == byPost.constEnd() ? nullptr : postOn(*rows, day);
    const QString dept = q.value(2).isNull() ? q.text(0) : q.text(2);
    a.deptPost = dept + QLatin1Char(' ') + (post && !post->name.isEmpty() ? post->name : q.text(1));
    a.approver = q.value(3).isNull() ? (post ? post->holder : QString()) : q.text(3);
    a.opinion = q.text(4);
    const QVariant agreed = q.value(6);
    const bool no = !isNull(agreed) && !flagSet(agreed);
    // A Null 同意 is not a refusal. 同意 = 0 gives "×" with a date and an empty mark without one;
    // everything else gives "√".
    a.mark = no ? (isNull(a.date) ? QString() : QStringLiteral("×")) : QStringLiteral("√");
    out.push_back(std::move(a));
  }
  return out;
}

QString approvalDateText(const QVariant& date) {
  if (isNull(date)) return QStringLiteral("在审批中");
  return QLocale().toString(db::toDate(date), QLocale::ShortFormat);
}

int approvalRowHeight(const QString& opinion, int columnWidth, int rowHeight, double lineHeight,
                      const std::function<double(const QString&)>& widthTwips) {
  // A column width of zero must return here, as it is the divisor below.
  if (opinion.isEmpty() || columnWidth <= 0) return rowHeight;
  const QStringList parts = opinion.split(QStringLiteral("\r\n"));
  qint64 lines = parts.size();
  for (const QString& part : parts) {
    const qint64 need = std::llround(widthTwips(part) + 90);
    // With a column of 3000 and a text of 6500, need is 6590 and 6590 / 3000 adds 2, so one part
    // takes 3 lines; at a line height of 200 the row becomes 600.
    if (need > columnWidth) lines += need / columnWidth;
  }
  const double height = double(lines) * lineHeight;
  if (height > rowHeight) return int(std::lround(height));
  return rowHeight;
}

bool offersReturnReason(const Header& h) {
  return !isNull(h.approvalDate) && flagSet(h.approved) && !isNull(h.returnDate);
}

}  // namespace FormView
