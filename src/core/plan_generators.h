#pragma once
#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

#include "core/money.h"

// The plan generators of the plan editor's panel: pure rules that turn a few inputs into
// instalments. Every generated instalment starts with its balance equal to its amount, so a row
// is its date text and its amount. The date texts are those the grid shows; "/" is the date
// separator of the program's (Chinese) locale.
namespace PlanGen {

struct PlanRow {
  QString date;
  Money amount;
  friend bool operator==(const PlanRow&, const PlanRow&) = default;
};

// Why a generator refused its input; the window shows the message for it.
enum class Refusal {
  None,
  BadTotal,            // the total is beyond what an amount can hold
  CountNotWhole,       // equal mode: the count is not a whole number of at least 1
  BadDay,              // equal mode: the day of the month is not a whole number of at least 0
  StartAfterEnd,       // no time between start and end to spread the plan over
  BracketMismatch,     // proportions: numbers of "[" and "]" differ
  SlashMismatch,       // proportions: "/" count not one less than the "[" count
  BadProportion,       // proportions: a part that is not "percentage[YYYYMMDD]"
  NoNodeChosen,        // nodes: none chosen
  EmptyRatio,          // nodes: empty ratio text
  RatioCountMismatch,  // nodes: "/" count plus 1 differs from the number of chosen nodes
  BadRatio,            // nodes: a ratio part that is not a number
  BadAmount,           // long-term: the amount of each instalment is zero or out of range
  BadCount,            // long-term: the count is not at least 1 once made whole
};

struct Generated {
  std::vector<PlanRow> rows;
  Refusal refusal = Refusal::None;
  bool ok() const { return refusal == Refusal::None; }
};

enum class Period { Month, Quarter, Year };

// The number a text begins with: blanks skipped, an optional sign, digits with an optional
// point; 0 when the text begins with no number. Digits past `scale` round half away from zero.
// nullopt when the number is too large for an amount at that scale.
std::optional<Money> numberOf(QStringView text, int scale = 2);

// n ÷ d rounded to a whole number, an exact half to the even neighbour (d > 0).
qint64 divideHalfEven(qint64 n, qint64 d);
// A number made whole the same way.
qint64 wholeHalfEven(const Money& m);

// The month difference of two dates, whatever the days.
int monthDifference(const QDate& from, const QDate& to);

// Equal instalments: the total split into `count` instalments rounded to `decimals` places
// (0 元, 1 角, 2 分), the rounding remainder on the first (or, with remainderLast, the last)
// instalment. A day of the month from 1 to 28 steps by months on that day, otherwise by days.
struct EqualPlan {
  Money total;
  QString count;  // as typed
  int decimals = 0;
  QString day;                 // as typed
  bool afterWork = false;      // 先做后付: the first instalment one step after the start
  bool remainderLast = false;  // 最后一次收/付款补差
  QDate start, end;
};
Generated 每次相同金额(const EqualPlan& p);

// Instalments from a proportion text such as "30[20090108]/40[20090408]/30[20091218]"; the last
// instalment makes the plan add up to the total whatever the percentages add up to.
Generated 按比例生成计划(const Money& total, const QString& text);

// A fixed amount repeated `count` times (made whole half to even) from `start`, each date one
// period after the one before.
Generated 按长期合同(const Money& each, const Money& count, const QDate& start, Period period);

// One instalment per chosen node (dates in list order) at the percentages of the ratio text
// ("20/70/10"); the last node receives the total less the others.
Generated 按节点生成计划(const Money& total, const std::vector<QDate>& chosen, const QString& ratio);

// One instalment per period from start up to and including end, all equal but the last, which
// takes the rounding remainder.
Generated 按周期生成计划(const Money& total, const QDate& start, const QDate& end, Period period);

// The short date text of the program's locale (the grid's form of a stored date).
QString shortDate(const QDate& d);

}  // namespace PlanGen
