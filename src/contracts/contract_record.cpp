/*
 * Reads rows of 合同信息 into ContractRecord objects keyed by the ContractCol names, and turns stored
 * dates and amounts into the text shown to users. The contract readers all go through readOne,
 * where nullopt means either no row or a failure, so the error object must be looked at to tell
 * them apart. For merged plans, planOwnerOf goes from a contract to the one holding its
 * instalments, while mergedPlanCondition and mergedPlanContracts go from that owner back to its
 * supplements. The display functions try a cheap path first and leave what it refuses to QLocale,
 * db::toDateTime or Money.
 */
#include "contracts/contract_record.h"

#include <QLocale>
#include <QSqlRecord>

#include "core/money.h"
#include "contracts/department_rules.h"

// readOne matches the field names of a result against this list, so a mixed-case ASCII column left
// out here would be stored under the database's spelling and not be found by its constant.
const QStringList& ContractCol::all() {
  static const QStringList cols = {id,
                                   合同编号,
                                   流水号,
                                   年份,
                                   合同名称,
                                   合同类型,
                                   对应部门,
                                   合同状态,
                                   合同金额,
                                   合同起始日期,
                                   合同终止日期,
                                   合同期限,
                                   字,
                                   主要条款,
                                   对方单位,
                                   对方开户行,
                                   对方帐号,
                                   对方税号,
                                   是否是合格供方,
                                   合格供方代码,
                                   对方签约人,
                                   签约人,
                                   提交日期,
                                   行政审批编号,
                                   流转结束日期,
                                   流转通过,
                                   合同签订日期,
                                   合同生效日期,
                                   合同中止日期,
                                   中止类别,
                                   中止原因,
                                   违约金处理方式,
                                   违约金,
                                   违约金收付日期,
                                   余款勾销,
                                   合同续签,
                                   作废日期,
                                   对应续约合同编号,
                                   补充,
                                   主合同编号,
                                   收付款计划合并,
                                   CzyDH,
                                   updatedate};
  return cols;
}

const QStringList& ContractState::all() {
  static const QStringList states = {未提交, 审批中, 审批通过, 审批未通过, 签约完成, 履行中,
                                     已中止, 已作废, 中止,     履行完成,   签约中};
  return states;
}

const QStringList& ContractState::terminated() {
  static const QStringList states = {中止, 已中止, 履行完成};
  return states;
}

// The match is on the whole string: pass the stored state, not one with a display suffix such as
// 已到期标记 appended.
bool ContractState::isTerminated(const QString& state) { return terminated().contains(state); }

PlanSide planSideOf(const QString& category) {
  return category == ContractCategory::付款合同 ? PlanSide::Payment : PlanSide::Receipt;
}

// The table and the two column names below belong together: ask all three with the same side,
// because the receipt and payment tables name their columns differently.
QString planTableOf(PlanSide side) {
  return side == PlanSide::Payment ? QStringLiteral("合同付款计划表") : QStringLiteral("合同收款计划表");
}

QString planDateColumnOf(PlanSide side) {
  return side == PlanSide::Payment ? QStringLiteral("付款日期") : QStringLiteral("收款日期");
}

QString planAmountColumnOf(PlanSide side) {
  return side == PlanSide::Payment ? QStringLiteral("付款金额") : QStringLiteral("收款金额");
}

bool parseStoredDate(QStringView s, QDate* date, QTime* time) {
  // Reads exactly len digits and refuses signs and blanks. It does no bounds check itself, so the
  // size tests below must come before each call.
  auto num = [&](qsizetype at, qsizetype len, int* out) {
    int v = 0;
    for (qsizetype i = at; i < at + len; ++i) {
      const char16_t c = s[i].unicode();
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    *out = v;
    return true;
  };
  int y, mo, d, h = 0, mi = 0, se = 0;
  // The size test stands first because the indexing after it relies on at least ten characters.
  // "2024-01-05" gives 2024, 1 and 5.
  if (s.size() < 10 || s[4] != u'-' || s[7] != u'-' || !num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d))
    return false;
  // Lengths from 11 to 18 are refused, and what follows the 19th character is not looked at:
  // "2024-01-05 09:03:07.250" reads as 9:03:07.
  if (s.size() >= 19 && (s[10] == u' ' || s[10] == u'T') && s[13] == u':' && s[16] == u':') {
    if (!num(11, 2, &h) || !num(14, 2, &mi) || !num(17, 2, &se)) return false;
  } else if (s.size() != 10) {
    return false;
  }
  *date = QDate(y, mo, d);
  *time = QTime(h, mi, se);
  // The digits may still form no real day, such as 2024-02-30. Both outputs are already
  // overwritten by then, so they count only when this returns true.
  return date->isValid() && time->isValid();
}

// Digits come out lowest first, so they are collected and then copied backwards: 5 with minDigits
// 2 is gathered as "5", "0" and written as "05". The do loop makes 0 give one digit. The buffer
// fits the ten digits of an int, and minDigits must not exceed its 12 places. No terminator is
// written.
char16_t* writeDigits(char16_t* at, int v, int minDigits) {
  char16_t digits[12];
  int k = 0;
  do {
    digits[k++] = char16_t(u'0' + v % 10);
    v /= 10;
  } while (v);
  while (k < minDigits) digits[k++] = u'0';
  while (k) *at++ = digits[--k];
  return at;
}

namespace {

QString shortDate(const QDate& d) {
  // the users' short date (Chinese, China) written directly; any other locale through QLocale
  static const QString chinaPattern = QStringLiteral("yyyy/M/d");
  // the pattern looked up again only when the default locale changed
  thread_local QLocale known(QLocale::C);
  // Agrees with the C locale that known starts with, whose short date is not the Chinese pattern,
  // so the first call needs no special case.
  thread_local bool china = false;
  const QLocale loc;
  if (loc != known) {
    known = loc;
    // The pattern is compared, not the language, so a Chinese locale with another short date
    // format still goes through QLocale.
    china = loc.dateFormat(QLocale::ShortFormat) == chinaPattern;
  }
  // writeDigits takes no negative number, so years before 1 go to the slower form below.
  if (china && d.year() > 0) {
    // written in one buffer: a list writes thousands of days
    char16_t text[24];
    char16_t* at = writeDigits(text, d.year());
    *at++ = u'/';
    at = writeDigits(at, d.month());
    *at++ = u'/';
    at = writeDigits(at, d.day());
    return QString(reinterpret_cast<const QChar*>(text), at - text);
  }
  if (china)
    return QString::number(d.year()) + QLatin1Char('/') + QString::number(d.month()) + QLatin1Char('/') +
           QString::number(d.day());
  return loc.toString(d, QLocale::ShortFormat);
}

}  // namespace

// Each stored type takes the cheapest way to a date and a time, and the two are written by one
// common ending. Text that holds no date is shown as it is stored rather than blank, so unexpected
// data stays visible.
QString displayDate(const QVariant& v) {
  if (v.isNull()) return QString();
  QDate date;
  QTime time(0, 0);
  if (v.metaType().id() == QMetaType::QString) {
    const QString s = v.toString();
    if (!parseStoredDate(s, &date, &time)) {
      const QDateTime t = db::toDateTime(v);
      // Both parsers refused the text. The date and time that parseStoredDate may have left behind
      // are not used on either way out of this block.
      if (!t.isValid()) return s;
      date = t.date();
      time = t.time();
    }
  } else if (v.metaType().id() == QMetaType::QDate) {
    date = v.toDate();  // a QDateTime made of it would cost a time-zone lookup
  } else if (v.metaType().id() == QMetaType::QDateTime) {
    const QDateTime t = v.toDateTime();
    date = t.date();
    time = t.time();
  } else {
    const QDateTime t = db::toDateTime(v);
    if (!t.isValid()) return v.toString();
    date = t.date();
    time = t.time();
  }
  if (!date.isValid()) return v.toString();
  QString out = shortDate(date);
  // Midnight counts as "no time of day": "2024-01-05 00:00:00" shows as "2024/1/5" in the Chinese
  // format, while "2024-01-05 09:03:07" gets " 9:03:07" added.
  if (time != QTime(0, 0)) out += QLatin1Char(' ') + time.toString(QStringLiteral("H:mm:ss"));
  return out;
}

namespace {

// A plain decimal with at most two decimals ("-12", "12.5", "12.50") written with two; nullopt
// for anything that needs the exact type (more decimals, a sign on zero, leading zeros, …).
std::optional<QString> withTwoDecimals(const QString& s) {
  const qsizetype n = s.size();
  qsizetype i = 0;
  if (i < n && s[i] == u'-') ++i;
  // Is 1 after a minus sign and 0 otherwise; the last check uses it as the sign test.
  const qsizetype digits0 = i;
  bool nonZero = false;
  for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) nonZero = nonZero || s[i] != u'0';
  const qsizetype whole = i - digits0;
  // Refuses ".5" and "007", but lets "0.5" through, since a single zero is a proper whole part.
  if (whole == 0 || (whole > 1 && s[digits0] == u'0')) return std::nullopt;
  // Stays -1 when there is no point, which keeps "12" (add ".00") apart from "12." (add "00").
  qsizetype decimals = -1;
  if (i < n && s[i] == u'.') {
    const qsizetype d0 = ++i;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) nonZero = nonZero || s[i] != u'0';
    decimals = i - d0;
  }
  // i short of n means a character that is no part of a plain number, such as an exponent or a
  // trailing blank. "-0.00" is refused too, so that Money decides how a signed zero looks.
  if (i != n || decimals > 2 || (digits0 == 1 && !nonZero)) return std::nullopt;
  switch (decimals) {
    case 2:
      return s;
    case 1:
      return s + QLatin1Char('0');
    case 0:
      return s + QStringLiteral("00");
    default:
      return s + QStringLiteral(".00");
  }
}

}  // namespace

// Only text can take the quick way; numbers, and text it refuses, go through Money with two
// decimals. What Money cannot read is shown as stored.
QString displayMoney(const QVariant& v) {
  if (v.isNull()) return QString();
  if (v.metaType().id() == QMetaType::QString)
    if (std::optional<QString> fast = withTwoDecimals(v.toString())) return *fast;
  const std::optional<Money> m = Money::fromDb(v, 2);
  if (!m) return v.toString();
  return m->format(u"0.00");
}

QString ContractRecord::text(const QString& col) const {
  const QVariant v = v_.value(col);
  return v.isNull() ? QString() : v.toString();
}

// The number is tried first, so 2 counts as set. Text such as "true" or "false" is no number and
// is left to toBool.
bool ContractRecord::flag(const QString& col) const {
  const QVariant v = v_.value(col);
  if (v.isNull()) return false;
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (ok) return n != 0;
  return v.toBool();
}

namespace {

// The condition becomes part of the SQL text, so it must be fixed wording with exactly one
// placeholder for key. Only the first matching row is used.
std::optional<ContractRecord> readOne(const QString& where, const QVariant& key, db::DbError* error,
                                      const QSqlDatabase& conn = db::Conn()) {
  db::Query q(QStringLiteral("SELECT * FROM 合同信息 WHERE ") + where, conn);
  q.bind(key);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // Cleared on success, so that an error object used before does not make a missing contract look
  // like a failure.
  if (error) *error = {};
  if (!q.next()) return std::nullopt;
  const QSqlRecord rec = q.record();
  QHash<QString, QVariant> values;
  // PostgreSQL hands back folded lower-case names for ASCII columns (czydh): key by our names
  for (int i = 0; i < rec.count(); ++i) {
    QString name = rec.fieldName(i);
    // A folded "czydh" is stored as "CzyDH" again. A column that is not in the list keeps the name
    // the database gave.
    for (const QString& col : ContractCol::all())
      if (col.compare(name, Qt::CaseInsensitive) == 0) {
        name = col;
        break;
      }
    values.insert(name, q.value(i));
  }
  return ContractRecord(std::move(values));
}

}  // namespace

std::optional<ContractRecord> readContractByNumber(const QString& number, db::DbError* error) {
  return readOne(QStringLiteral("合同编号 = ?"), number, error);
}

std::optional<ContractRecord> readContractByNumber(QSqlDatabase conn, const QString& number, db::DbError* error) {
  return readOne(QStringLiteral("合同编号 = ?"), number, error, conn);
}

std::optional<ContractRecord> readContractById(qint64 id, db::DbError* error) {
  return readOne(QStringLiteral("id = ?"), id, error);
}

std::optional<QList<ContractType>> offeredContractTypes(const QString& loginDeptCode, const QString& loginPostCode,
                                                        db::DbError* error) {
  // the right is asked once; the per-type offer is a condition of the one statement
  const std::optional<bool> right = 专项审核权限检查(loginDeptCode, loginPostCode, error);
  // The check has already filled error. Failure must not be taken for "no right", which would
  // quietly shorten the list.
  if (!right) return std::nullopt;
  db::Query q(
      QStringLiteral("SELECT t.合同类型编号, t.合同类型, t.合同类别, t.对应科目 FROM 合同类型 t "
                     "WHERE ? = 1 OR t.公用 = 1 OR EXISTS (SELECT 1 FROM 合同使用部门设置 s "
                     "WHERE s.部门 = ? AND s.合同类型编号 = t.合同类型编号) ORDER BY t.合同类型编号"));
  // With 1 the first condition holds for every type and the department no longer matters; with 0
  // only the public types and the department's own remain.
  q.bind(*right ? 1 : 0).bind(loginDeptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QList<ContractType> types;
  while (q.next()) types.append(ContractType{q.text(0), q.text(1), q.text(2), q.text(3)});
  return types;
}

// Both flags must be set and a main number present; a merged supplement with an empty 主合同编号 keeps
// its own plan. Only one step is taken: the main contract's own flags are not looked at.
QString planOwnerOf(const ContractRecord& c) {
  if (c.flag(ContractCol::补充) && c.flag(ContractCol::收付款计划合并)) {
    const QString main = c.text(ContractCol::主合同编号);
    if (!main.isEmpty()) return main;
  }
  return c.number();
}

std::optional<QString> planOwnerOf(const QString& contractNo, db::DbError* error) {
  db::DbError e;
  const std::optional<ContractRecord> c = readContractByNumber(contractNo, &e);
  // A local error is used because the caller may pass none, and without it a failed read could not
  // be told from a missing contract.
  if (e.isSet()) {
    if (error) *error = e;
    return std::nullopt;
  }
  if (!c) return contractNo;
  return planOwnerOf(*c);
}

// The column name is put into the text unquoted, so it must come from code, not from input. The
// outer brackets keep the OR together when a caller adds further conditions with AND.
QString mergedPlanCondition(const QString& col) {
  return QStringLiteral(
             "(%1 = ? OR %1 IN (SELECT m.合同编号 FROM 合同信息 m WHERE m.主合同编号 = ? "
             "AND m.收付款计划合并 = 1))")
      .arg(col);
}

std::optional<QStringList> mergedPlanContracts(const QString& owner, db::DbError* error) {
  db::Query q(
      QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE 主合同编号 = ? AND 收付款计划合并 = 1 "
                     "AND 合同编号 <> ? ORDER BY 合同编号"));
  // The second binding keeps out a contract that names itself as its main one; the owner already
  // heads the list and would appear twice.
  q.bind(owner).bind(owner);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QStringList out{owner};
  while (q.next()) out << q.text(0);
  return out;
}

// Empty and unreadable text both give an invalid date, so a caller that must tell them apart has
// to look at the text itself.
QDate dateOfEntry(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // The locale's form comes first, so an entry that several forms could read is taken the way the
  // user's own short date has it.
  QDate d = QLocale().toDate(t, QLocale::ShortFormat);
  if (d.isValid()) return d;
  // M and d take one or two digits, so "2024-1-5" and "2024-01-05" both match the first pattern;
  // "20240105" needs the last.
  for (const char* f : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
    d = QDate::fromString(t, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return {};
}
