/*
 * Turns an amount and a schedule into dated plan rows. Each generator checks its input first and
 * returns a refusal without rows at the first problem; otherwise it builds the rows in order.
 * Where a total is split, the shares are rounded to cents and the difference is put on one row, so
 * the rows add up to the total rounded to two decimals. The long-term contract generator has no
 * total and repeats its amount. Row dates are text, and their format differs between the
 * generators.
 */
#include "core/plan_generators.h"

#include <QLocale>

namespace PlanGen {
namespace {

// Amounts stay below 10^13 in magnitude on every engine.
const Money kLimit = Money::fromInt(10'000'000'000'000LL);

// The validity test matters because an overflowed amount sorts below every valid one and must not
// pass as small.
bool inRange(const Money& m) { return m.isValid() && m.abs() < kLimit; }

int monthsOf(Period p) {
  switch (p) {
    case Period::Month:
      return 1;
    case Period::Quarter:
      return 3;
    case Period::Year:
      return 12;
  }
  return 1;
}

// Zero or a negative exponent gives 1; the result fits qint64 up to an exponent of 18.
qint64 pow10(int n) {
  qint64 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

QString slashDate(const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

bool allDigits(QStringView s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A percentage as an exact fraction: "30" → 0.30. nullopt when the text is not a number.
std::optional<Money> fractionOf(QStringView percentText) {
  const std::optional<Money> pct = Money::parse(percentText.trimmed(), 7);
  if (!pct) return std::nullopt;
  // Reading the same units two scales further down divides by 100 without rounding: "30" is
  // 300000000 units at scale 7 and 0.300000000 at scale 9.
  return Money::fromUnits(pct->units(), 9);
}

// Puts the remainder that makes the rows add up to `total` on the last row.
void settleOnLast(std::vector<PlanRow>& rows, const Money& total) {
  if (rows.empty()) return;
  Money sum;
  for (const PlanRow& r : rows) sum += r.amount;
  // Three rows of 33.33 against 100.00 leave 0.01, so the last becomes 33.34. The difference may
  // also be negative.
  rows.back().amount += total - sum;
}

Generated refused(Refusal r) { return Generated{{}, r}; }

}  // namespace

// Reads the number at the start and ignores the rest: "12abc" gives 12, "abc" gives 0. The token
// handed to parse is always well formed, so nullopt means a number too large for the units.
std::optional<Money> numberOf(QStringView text, int scale) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  const qsizetype from = i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  bool digits = false;
  while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) ++i, digits = true;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) ++i, digits = true;
  }
  if (!digits) return Money::zero(scale);
  QStringView token = text.mid(from, i - from);
  if (token.startsWith(u'+')) token = token.mid(1);
  return Money::parse(token, scale);
}

// The divisor must be positive. For -5 / 2 the floor is -3 with remainder 1, a tie; -3 is odd, so
// the result is -2.
qint64 divideHalfEven(qint64 n, qint64 d) {
  qint64 q = n / d, r = n % d;
  if (r < 0) r += d, q -= 1;  // floor, so that 0 <= r < d
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) ++q;
  return q;
}

qint64 wholeHalfEven(const Money& m) { return divideHalfEven(m.units(), pow10(m.scale())); }

// Days are ignored: 31 January to 1 February counts as one month.
int monthDifference(const QDate& from, const QDate& to) {
  return (to.year() - from.year()) * 12 + (to.month() - from.month());
}

// Follows the default locale, so the same date can read differently between setups, unlike
// slashDate.
QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

Generated 每次相同金额(const EqualPlan& p) {
  if (!inRange(p.total)) return refused(Refusal::BadTotal);
  const std::optional<Money> count = numberOf(p.count, 6);
  // "3.0" passes as 3, while "2.5", zero and an empty text are refused.
  if (!count || count->units() % pow10(6) != 0 || count->sign() <= 0) return refused(Refusal::CountNotWhole);
  const qint64 n = count->units() / pow10(6);
  if (n > 1'000'000) return refused(Refusal::CountNotWhole);

  const QString dayText = p.day.trimmed();
  if (!dayText.isEmpty() && !allDigits(dayText)) return refused(Refusal::BadDay);
  // More than three digits become 999, so toInt cannot overflow; the value only has to land above
  // 28.
  const int day = dayText.isEmpty() ? 0 : (dayText.size() > 3 ? 999 : dayText.toInt());
  // Every month has a 28th, so days 1 to 28 step by month; no day, 0 or a later day steps by a
  // number of days.
  const bool monthSteps = day != 0 && day <= 28;

  if (!p.start.isValid() || !p.end.isValid() || p.start > p.end) return refused(Refusal::StartAfterEnd);

  const int d = qBound(0, p.decimals, 2);
  const Money total = p.total.round(2);
  // each = total ÷ n at d decimals, half to even
  const qint64 eachUnits = divideHalfEven(total.units() * pow10(d), 100 * n);
  const Money each = Money::fromUnits(eachUnits * pow10(2 - d), 2);
  const Money remainder = total - each * n;

  // The day span counts both ends, so 1 to 30 January over 3 rows steps by 10 days. More rows than
  // the span holds can round the step to 0, and then the rows share one date.
  const qint64 step =
      monthSteps ? divideHalfEven(monthDifference(p.start, p.end), n) : divideHalfEven(p.start.daysTo(p.end) + 1, n);
  Generated g;
  g.rows.reserve(size_t(n));
  for (qint64 k = 1; k <= n; ++k) {
    const qint64 s = step * (p.afterWork ? k : k - 1);
    QString date;
    if (monthSteps) {
      // addMonths shortens a 31st to the month's last day but stays in the intended month, and
      // only year and month are used from it.
      const QDate m = p.start.addMonths(int(s));
      date = m.toString(QStringLiteral("yyyy-MM-")) + dayText;
    } else {
      date = p.start.addDays(s).toString(QStringLiteral("yyyy-MM-dd"));
    }
    g.rows.push_back({date, each});
  }
  PlanRow& settled = p.remainderLast ? g.rows.back() : g.rows.front();
  settled.amount += remainder;
  return g;
}

// For 1000.00, "30[20240115]/60[20240630]" gives 300.00 and 700.00: the percentages need not reach
// 100, since the last row takes what is left.
Generated 按比例生成计划(const Money& total, const QString& text) {
  if (!inRange(total)) return refused(Refusal::BadTotal);
  std::vector<qsizetype> open, close, slash;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'[')
      open.push_back(i);
    else if (text[i] == u']')
      close.push_back(i);
    else if (text[i] == u'/')
      slash.push_back(i);
  }
  if (open.size() != close.size()) return refused(Refusal::BracketMismatch);
  // Slashes inside the brackets count too, so a date written 2024/01/15 is refused here. An empty
  // text also fails, which guarantees at least one part below.
  if (open.size() != slash.size() + 1) return refused(Refusal::SlashMismatch);

  Generated g;
  for (size_t m = 0; m < open.size(); ++m) {
    // each part is "percentage[date]", the parts joined by "/"
    const qsizetype from = m == 0 ? 0 : slash[m - 1] + 1;
    // The positions were collected separately, so equal counts do not prove their order; the
    // lengths computed below rely on it.
    if (from > open[m] || open[m] > close[m] || (m + 1 < open.size() && close[m] > slash[m]))
      return refused(Refusal::BadProportion);
    if (m + 1 == open.size() && !QStringView(text).mid(close[m] + 1).trimmed().isEmpty())
      return refused(Refusal::BadProportion);
    if (m + 1 < open.size() && !QStringView(text).mid(close[m] + 1, slash[m] - close[m] - 1).trimmed().isEmpty())
      return refused(Refusal::BadProportion);
    const std::optional<Money> fraction = fractionOf(QStringView(text).mid(from, open[m] - from));
    const QStringView dateText = QStringView(text).mid(open[m] + 1, close[m] - open[m] - 1).trimmed();
    // An impossible date such as 20240230 gives an invalid QDate and is refused with the part.
    const QDate date = dateText.size() == 8 && allDigits(dateText)
                           ? QDate::fromString(dateText.toString(), QStringLiteral("yyyyMMdd"))
                           : QDate();
    if (!fraction || !date.isValid()) return refused(Refusal::BadProportion);
    const Money amount = Money::multiply(total, *fraction, 2);
    if (!inRange(amount)) return refused(Refusal::BadProportion);
    g.rows.push_back({slashDate(date), amount});
  }
  settleOnLast(g.rows, total.round(2));
  return g;
}

Generated 按长期合同(const Money& each, const Money& count, const QDate& start, Period period) {
  if (each.isZero() || !inRange(each)) return refused(Refusal::BadAmount);
  // The count is rounded half to even: 2.5 gives 2 rows, and 0.5 becomes 0 and is refused.
  const qint64 n = count.isValid() ? wholeHalfEven(count) : 0;
  if (n < 1 || n > 1'000'000) return refused(Refusal::BadCount);
  Generated g;
  QDate date = start;
  for (qint64 k = 0; k < n; ++k) {
    g.rows.push_back({slashDate(date), each.round(2)});
    // Steps from the previous date, so a shortened day carries on: 31 January 2024 is followed by
    // 29 February and 29 March.
    date = date.addMonths(monthsOf(period));
  }
  return g;
}

Generated 按节点生成计划(const Money& total, const std::vector<QDate>& chosen, const QString& ratio) {
  if (!inRange(total)) return refused(Refusal::BadTotal);
  if (chosen.empty()) return refused(Refusal::NoNodeChosen);
  if (ratio.isEmpty()) return refused(Refusal::EmptyRatio);
  const QStringList parts = ratio.split(u'/');
  // The last part must be present even though its content is not read: for three nodes "30/40/x"
  // is accepted, "30/40" is not.
  if (size_t(parts.size()) != chosen.size()) return refused(Refusal::RatioCountMismatch);
  Generated g;
  for (size_t i = 0; i < chosen.size(); ++i) {
    // the last node takes what the others leave, so its own part is not read
    Money amount;
    if (i + 1 < chosen.size()) {
      const std::optional<Money> fraction = fractionOf(parts[qsizetype(i)]);
      if (!fraction) return refused(Refusal::BadRatio);
      amount = Money::multiply(total, *fraction, 2);
      if (!inRange(amount)) return refused(Refusal::BadRatio);
    }
    g.rows.push_back({shortDate(chosen[i]), amount});
  }
  settleOnLast(g.rows, total.round(2));
  return g;
}

Generated 按周期生成计划(const Money& total, const QDate& start, const QDate& end, Period period) {
  if (!inRange(total)) return refused(Refusal::BadTotal);
  const int months = monthsOf(period);
  qint64 c = 0;
  // The end date is included: 15 January to 15 April by month gives 4 rows. An invalid date gives
  // none, and refusing that also keeps the division below from dividing by zero.
  for (QDate d = start; d.isValid() && end.isValid() && d <= end; d = d.addMonths(months)) ++c;
  if (c == 0) return refused(Refusal::StartAfterEnd);
  const Money each = Money::divide(total, Money::fromInt(c, 0), 2);
  Generated g;
  QDate date = start;
  for (qint64 k = 0; k < c; ++k) {
    g.rows.push_back({slashDate(date), each});
    // Must step exactly as the counting loop does, or the rows would no longer match the dates
    // counted up to the end.
    date = date.addMonths(months);
  }
  settleOnLast(g.rows, total.round(2));
  return g;
}

}  // namespace PlanGen
