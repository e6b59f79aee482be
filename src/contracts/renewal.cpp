/*
 * Turns the contract shown in the editor into a new renewal or supplement row. proposedPeriod
 * suggests the term, check converts the typed texts into a Checked or stops at the first Refusal,
 * newRow lays Source and Checked out as columns and values, and store passes them to
 * ContractNumbering::insertContract. For a renewal, store also hands over two callbacks, one that
 * takes the lock and one that links the old contract. store does not validate again, so check has
 * to pass first.
 */
#include "contracts/renewal.h"

#include <QLocale>
#include <QRegularExpression>

#include "common/value_limits.h"
#include "contracts/contract_record.h"
#include "db/numbering.h"

namespace Renewal {
namespace {

// For columns that are to hold "" rather than Null, since a null QString can be stored as Null.
QString nonNullText(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

QDate lastDayOf(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

}  // namespace

QString 月底日期(const QString& dateText) {
  int year = 0, month = 0;
  // One non-digit may stand between year and month: "2024-2-5" and "202402" both give 2024 and 2,
  // hence "29".
  static const QRegularExpression leadingYear(QStringLiteral("^\\s*(\\d{4})\\D?(\\d{1,2})"));
  const QRegularExpressionMatch m = leadingYear.match(dateText);
  if (m.hasMatch()) {
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
  } else {
    const QDate d = QLocale().toDate(dateText.trimmed(), QLocale::ShortFormat);
    if (!d.isValid()) return QString();
    year = d.year();
    month = d.month();
  }
  // The pattern also lets through months such as 00 or 13. Their QDate would be invalid and the
  // result "0" instead of an empty text.
  if (month < 1 || month > 12) return QString();
  return QString::number(QDate(year, month, 1).daysInMonth());
}

Period proposedPeriod(const QDate& oldStart, const QDate& oldEnd) {
  Period p;
  if (!oldEnd.isValid()) return p;
  p.start = oldEnd.addDays(1);
  if (!oldStart.isValid()) return p;
  // The distance in calendar months, ignoring days: 2023-01-01 to 2023-12-31 gives 11. The new
  // start 2024-01-01 plus 11 months is 2024-12-01, and the month-end rule below makes the end
  // 2024-12-31.
  const int months = (oldEnd.year() * 12 + oldEnd.month()) - (oldStart.year() * 12 + oldStart.month());
  const QDate provisional = p.start.addMonths(months);  // a missing day becomes the month's last
  // The new start is the day after the old end, so a different month means that the old end was
  // the last day of its month.
  if (oldEnd.month() != p.start.month()) {
    // the old term ended on a month's last day
    p.end = lastDayOf(provisional);
  } else {
    // 2023-01-16 to 2024-01-15 is 12 months and ends on 2025-01-15. The day is capped for short
    // months: 2023-12-31 to 2024-01-30 lands in February 2024, where 30 becomes 29.
    p.end = QDate(provisional.year(), provisional.month(), std::min(oldEnd.day(), provisional.daysInMonth()));
  }
  // A term within one month needs this: 2024-01-10 to 2024-01-20 gives the start 2024-01-21 but
  // the end 2024-01-20, which is raised to the start.
  if (p.end < p.start) p.end = p.start;
  return p;
}

std::optional<Refusal> check(Kind kind, const Entry& e, Checked* out) {
  if (e.name.isEmpty()) return Refusal{QStringLiteral("合同名称不能为空，请填写合同名称!")};
  if (e.name.trimmed().isEmpty()) return Refusal{QStringLiteral("合同名称不能只有空格，请填写合同名称!"), true};
  const QString number = e.number.trimmed();
  if (!e.automatic && number.isEmpty()) return Refusal{QStringLiteral("请输入合同编号")};
  const QDate start = dateOfEntry(e.start), end = dateOfEntry(e.end);
  if (!start.isValid() || !end.isValid()) return Refusal{QStringLiteral("请输入正确合同的起止日期")};
  if (start > end) return Refusal{QStringLiteral("合同起始日期不能晚于终止日期，请重新输入"), true};
  if (kind == Kind::Supplement && e.supplementType.isEmpty())
    return Refusal{QStringLiteral("请确定补充合同的合同类型")};
  // An empty amount box skips the checks and leaves this without a value, which newRow stores as
  // Null.
  std::optional<Money> amount;
  if (!e.amount.trimmed().isEmpty()) {
    switch (ValueLimits::checkAmount(e.amount.trimmed(), &amount)) {
      case ValueLimits::AmountCheck::Ok:
        break;
      case ValueLimits::AmountCheck::NotANumber:
        return Refusal{QStringLiteral("合同金额必须是数字，请重新输入")};
      case ValueLimits::AmountCheck::TooLarge:
        return Refusal{ValueLimits::tooLargeMessage(QStringLiteral("合同金额")), true};
      case ValueLimits::AmountCheck::TooManyDecimals:
        return Refusal{ValueLimits::tooManyDecimalsMessage(QStringLiteral("合同金额")), true};
    }
  }
  // The name is measured as typed, but the number below in its trimmed form, which is the one
  // passed on.
  if (const auto tooLong =
          ValueLimits::checkLength(e.name, k合同信息, ContractCol::合同名称, QStringLiteral("合同名称")))
    return Refusal{*tooLong, true};
  if (!e.automatic) {
    if (const auto tooLong =
            ValueLimits::checkLength(number, k合同信息, ContractCol::合同编号, QStringLiteral("合同编号")))
      return Refusal{*tooLong, true};
  }
  // Written only when everything has passed. With automatic numbering the typed number is dropped
  // here, so it cannot reach the insert.
  if (out) *out = Checked{start, end, amount, e.automatic ? QString() : number};
  return std::nullopt;
}

bool isZeroAmount(const std::optional<Money>& amount) { return !amount || amount->isZero(); }

ContractNumbering::NewRow newRow(Kind kind, const Source& s, const Checked& c) {
  const db::Dialect d = db::dialect();
  ContractNumbering::NewRow row;
  // Adds a column and its value together, which keeps the two lists in step by index.
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  set(ContractCol::合同状态, ContractState::未提交);
  set(ContractCol::对应部门, nonNullText(s.dept));
  set(ContractCol::合同名称, db::textOrNull(s.name));
  set(ContractCol::对方单位, db::textOrNull(s.counterparty));
  set(ContractCol::对方开户行, db::textOrNull(s.bank));
  set(ContractCol::对方帐号, db::textOrNull(s.account));
  set(ContractCol::对方税号, db::textOrNull(s.taxNumber));
  set(ContractCol::是否是合格供方, s.qualified ? 1 : 0);
  // For an unqualified supplier the code column is left out of the row altogether, even if the
  // source holds a code.
  if (s.qualified) set(ContractCol::合格供方代码, nonNullText(s.supplierCode));
  set(ContractCol::合同类型, nonNullText(s.typeCode));
  set(ContractCol::合同金额, c.amount ? QVariant(c.amount->toDbText()) : db::nullValue());
  set(ContractCol::合同起始日期, d.dateParam(c.start));
  set(ContractCol::合同终止日期, d.dateParam(c.end));
  set(ContractCol::主要条款, db::textOrNull(s.clauses));
  set(ContractCol::对方签约人, db::textOrNull(s.counterSignatory));
  set(ContractCol::签约人, db::textOrNull(s.ownSignatory));
  if (kind == Kind::Supplement) {
    set(ContractCol::补充, 1);
    set(ContractCol::收付款计划合并, s.merge ? 1 : 0);
    set(ContractCol::主合同编号, nonNullText(s.oldNumber));
  }
  return row;
}

Result store(QSqlDatabase conn, Kind kind, const Source& source, const Checked& checked, bool automatic,
             const QString& prefix) {
  // Left empty for a typed number; the insert then has checked.number to go by.
  std::optional<ContractNumbering::Automatic> numbering;
  if (automatic) numbering = ContractNumbering::Automatic{prefix, false};
  // This callback and the guard below capture `source` by reference, so they must not be run after
  // store has returned.
  ContractNumbering::AlsoWrite linkOld;
  if (kind == Kind::Renewal) {
    // only a contract without a renewal takes this one: a second window's renewal finds it taken
    linkOld = [&source](QSqlDatabase c, const QString& number, qint64, db::DbError* error) {
      QString sql = QStringLiteral("UPDATE 合同信息 SET 对应续约合同编号 = ? WHERE 合同编号 = ?");
      if (source.oldId) sql += QStringLiteral(" AND id = ?");
      // Null and "" both count as not yet renewed.
      sql += QStringLiteral(" AND (对应续约合同编号 IS NULL OR 对应续约合同编号 = '')");
      db::Query q(sql, c);
      // The binding order follows the placeholders: new number, old number, then the old id if
      // there is one.
      q.bind(number).bind(source.oldNumber);
      if (source.oldId) q.bind(*source.oldId);
      if (!q.exec()) {
        *error = q.error();
        return false;
      }
      // False with no error set means the old contract already has a renewal or no longer matches
      // its number and id.
      return q.rowsAffected() > 0;
    };
  }
  ContractNumbering::Guard oneAtATime;
  if (kind == Kind::Renewal)
    oneAtATime = [&source](QSqlDatabase c, db::DbError* error) { return lockRenewalsOf(c, source.oldNumber, error); };
  const ContractNumbering::InsertResult r = ContractNumbering::insertContract(
      conn, newRow(kind, source, checked), numbering, checked.number, oneAtATime, linkOld);
  // The number and error are copied whatever the outcome; the id stays -1 unless the row was
  // inserted.
  Result out;
  out.number = r.number;
  out.error = r.error;
  switch (r.outcome) {
    case ContractNumbering::Outcome::Inserted:
      out.outcome = Outcome::Inserted;
      out.id = r.id;
      out.foundAfterLoss = r.foundAfterLoss;
      break;
    case ContractNumbering::Outcome::NumberExists:
      out.outcome = Outcome::NumberExists;
      break;
    case ContractNumbering::Outcome::Refused:
      out.outcome = Outcome::AlreadyRenewed;
      break;
    case ContractNumbering::Outcome::Failed:
      out.outcome = Outcome::Failed;
      break;
  }
  return out;
}

bool lockRenewalsOf(QSqlDatabase conn, const QString& contractNo, db::DbError* error) {
  // The contract number is part of the lock name, so renewals of different contracts do not wait
  // for each other: "A1" locks "合同信息.续签.A1".
  return db::numbering::lockScheme(conn, QStringLiteral("合同信息.续签.") + contractNo, error);
}

QString continueMessage() {
  return QStringLiteral("请继续补充收付款计划等续签合同的相关信息，并按[确定]保存补充的信息");
}

}  // namespace Renewal
