/*
 * Produces the HTML text of a countersign document from two stored templates. 在行政办公审批 loads them,
 * fillSheet puts the contract's texts into the sheet, and readPlanRows with fillPlan turns the
 * stored instalments into table rows. The document number is left open until withNumber, because
 * it is known only once the document is being filed. Database failures come back as nullopt, kept
 * apart from a setting or plan that is merely absent.
 */
#include "approval/countersign_sheet.h"

#include <QLocale>

#include "core/money.h"

namespace CountersignSheet {
namespace {

const QString kRowStart = QStringLiteral("<TR id=计划");
const QString kRowEnd = QStringLiteral("</TBODY></TABLE>");

// A setting's value: nullopt when the row is missing, empty text for Null.
std::optional<QString> setting(const QString& code, bool* ok, db::DbError* error) {
  // The result alone cannot tell a failed query from a missing row, as both give nullopt; callers
  // must look at ok first.
  db::Query q(QStringLiteral("SELECT Code, Value FROM SystemSetup WHERE Code = ?"));
  q.bind(code);
  if (!q.exec()) {
    if (error) *error = q.error();
    *ok = false;
    return std::nullopt;
  }
  *ok = true;
  if (!q.next()) return std::nullopt;
  return q.text(1);
}

db::DbError runtimeError(const QString& description) { return db::DbError{QStringLiteral("5"), description}; }

}  // namespace

QString htmlEscaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Going through the source once, character by character, keeps the ampersands of the inserted
  // references from being escaped again.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      case u'"':
        out += QLatin1String("&quot;");
        break;
      case u'\'':
        out += QLatin1String("&#39;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<bool> 在行政办公审批(QString& sheet, QString& plan, db::DbError* error) {
  bool ok = false;
  const std::optional<QString> s = setting(kSheetCode, &ok, error);
  if (!ok) return std::nullopt;
  // A missing or empty sheet template means no, and the plan template is then not read at all.
  if (!s) return false;
  sheet = *s;
  if (sheet.isEmpty()) return false;
  const std::optional<QString> p = setting(kPlanCode, &ok, error);
  if (!ok) return std::nullopt;
  if (p) plan = *p;
  return true;
}

QString fillSheet(const QString& sheet, const Fields& f) {
  const std::pair<const char*, const QString*> order[] = {{"《合同名称》", &f.合同名称}, {"《编号》", &f.编号},
                                                          {"《合同部门》", &f.合同部门}, {"《合同类型》", &f.合同类型},
                                                          {"《起始日期》", &f.起始日期}, {"《终止日期》", &f.终止日期},
                                                          {"《合同金额》", &f.合同金额}, {"《对方单位》", &f.对方单位}};
  QString out = sheet;
  // Works on a copy and replaces each occurrence, so a template may repeat a placeholder or leave
  // it out.
  for (const auto& [placeholder, value] : order) out.replace(QString::fromUtf8(placeholder), htmlEscaped(*value));
  out.replace(QStringLiteral("《供》"), f.合格供方 ? QStringLiteral("是") : QString());
  out.replace(QStringLiteral("《合同主要条款或要点》"), htmlEscaped(f.主要条款));
  return out;
}

// Called from within the numbering write, so each number tried gets its own copy of the sheet.
QString withNumber(const QString& sheet, const QString& number) {
  QString out = sheet;
  return out.replace(kNumberPlaceholder, htmlEscaped(number));
}

std::optional<QList<PlanRow>> readPlanRows(const QString& contractNo, bool receipt, db::DbError* error) {
  // The columns are read by position below, so both statements must give date, amount and
  // condition in this order. ID settles the order of instalments on the same day.
  const QString sql = receipt ? QStringLiteral(
                                    "SELECT 收款日期, 收款金额, 收款条件 FROM 合同收款计划表 "
                                    "WHERE 合同编号 = ? ORDER BY 收款日期, ID")
                              : QStringLiteral(
                                    "SELECT 付款日期, 付款金额, 付款条件 FROM 合同付款计划表 "
                                    "WHERE 合同编号 = ? ORDER BY 付款日期, ID");
  db::Query q(sql);
  q.bind(contractNo);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QList<PlanRow> rows;
  while (q.next()) rows << PlanRow{q.value(0), q.value(1), q.value(2)};
  return rows;
}

QString dateText(const QVariant& v) {
  const QDate d = db::toDate(v);
  return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString();
}

QString amountText(const QVariant& v) {
  // A value that is no amount gives a null text, which fillPlan takes as missing; 1200.50 becomes
  // 1200.5.
  const std::optional<Money> m = Money::fromDb(v);
  return m ? m->format(u"0.##") : QString();
}

bool fillPlan(QString& plan, bool receipt, const QList<PlanRow>& rows, db::DbError* error) {
  if (plan.isEmpty()) return true;
  // All work is done on a copy, so plan keeps its old text whenever false is returned.
  QString t = plan;
  t.replace(QStringLiteral("《收付款计划》"), receipt ? QStringLiteral("收款计划") : QStringLiteral("付款计划"));
  const qsizetype start = t.indexOf(kRowStart);
  if (start < 0) {
    if (error) *error = runtimeError(QStringLiteral("收付款计划模板中没有“") + kRowStart + QStringLiteral("”"));
    return false;
  }
  const qsizetype end = t.indexOf(kRowEnd, start);
  if (end < 0) {
    if (error)
      *error = runtimeError(QStringLiteral("收付款计划模板中“") + kRowStart + QStringLiteral("”之后没有“") + kRowEnd +
                            QStringLiteral("”"));
    return false;
  }
  // Checked after the markers, so a template without them is reported even for a contract that has
  // no instalments.
  if (rows.isEmpty()) {
    plan.clear();
    return true;
  }
  // The template runs from the first row marker up to, but not including, the table's end. With
  // start 200 and end 500 it is 300 characters long; three rows put three filled copies in its
  // place, and the tail from 500 on closes the table.
  const QString rowTemplate = t.mid(start, end - start);
  QString body;
  for (const PlanRow& r : rows) {
    const QString date = dateText(r.date);
    const QString amount = amountText(r.amount);
    // One incomplete instalment stops the whole plan, rather than printing a row with a gap.
    if (date.isEmpty() || amount.isEmpty()) {
      if (error) *error = db::DbError{QStringLiteral("94"), QStringLiteral("收付款计划中有缺少日期或金额的记录")};
      return false;
    }
    QString row = rowTemplate;
    row.replace(QStringLiteral("《日期》"), htmlEscaped(date));
    row.replace(QStringLiteral("《金额》"), htmlEscaped(amount));
    row.replace(QStringLiteral("《条件》"), htmlEscaped(r.condition.isNull() ? QString() : r.condition.toString()));
    body += row;
  }
  plan = t.left(start) + body + t.mid(end);
  return true;
}

}  // namespace CountersignSheet
