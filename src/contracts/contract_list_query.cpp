#include "contracts/contract_list_query.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "core/money.h"
#include "contracts/contract_record.h"
#include "contracts/receipt_balance.h"
#include "db/text_rows.h"

namespace {

constexpr int kListCells = 25;  // a grid row: the number, then the statement's 24 columns

// Dates every engine stores (SQL Server's date ends with the year 9999).
const QDate kFirstDate(1, 1, 1);
const QDate kLastDate(9999, 12, 31);

QString marks(int n) {
  QStringList m;
  for (int i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QStringLiteral(", "));
}

class Builder {
 public:
  explicit Builder(const db::Dialect& d) : d_(d) {}
  void add(const QString& condition) { where_ << condition; }
  void states(const QStringList& states) {
    where_ << QStringLiteral("c.合同状态 IN (") + marks(int(states.size())) + QLatin1Char(')');
    for (const QString& s : states) values_ << s;
  }
  void notLease() {
    // a type without a name is no lease either
    where_ << QStringLiteral("COALESCE(t.合同类型, '') <> ?");
    values_ << k租赁合同;
  }
  void value(const QVariant& v) { values_ << v; }
  void date(const QDate& day) { values_ << d_.dateParam(day); }
  const QStringList& where() const { return where_; }
  const QVariantList& values() const { return values_; }

 private:
  const db::Dialect& d_;
  QStringList where_;
  QVariantList values_;
};

QString dateColumnOf(ListDateKind k) {
  switch (k) {
    case ListDateKind::终止日期:
      return QStringLiteral("c.合同终止日期");
    case ListDateKind::中止日期:
      return QStringLiteral("c.合同中止日期");
    case ListDateKind::生效日期:
      break;
  }
  return QStringLiteral("c.合同生效日期");
}

// The open instalments due by the cutoff, of the plan table of one side. A payment instalment
// is open by its stored balance; a receipt instalment by what its receipt records leave open.
void dueInstalments(Builder& b, PlanSide side, const QString& category, const QDate& cutoff) {
  b.states({ContractState::履行中});
  b.add(QStringLiteral("t.合同类别 = ?"));
  b.value(category);
  const QString open =
      side == PlanSide::Receipt ? ReceiptBalance::openExpr(QStringLiteral("p")) : QStringLiteral("p.余额");
  b.add(QStringLiteral("c.合同编号 IN (SELECT p.合同编号 FROM ") + planTableOf(side) + QStringLiteral(" p WHERE p.") +
        planDateColumnOf(side) + QStringLiteral(" <= ? AND ") + open + QStringLiteral(" > 0)"));
  b.date(cutoff);
}

}  // namespace

QDate ContractListFilter::cutoff() const {
  const qint64 span = kLastDate.toJulianDay() - kFirstDate.toJulianDay();
  const qint64 n = std::clamp<qint64>(days, -span, span);
  const QDate c = today.addDays(n);
  if (!c.isValid() || c > kLastDate) return n < 0 ? kFirstDate : kLastDate;
  if (c < kFirstDate) return kFirstDate;
  return c;
}

qint64 daysFromText(const QString& text) {
  int i = 0;
  const int n = int(text.size());
  while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
  bool negative = false;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  qint64 v = 0;
  constexpr qint64 kCap = 100000000;  // far past any date; the cutoff clamps it
  for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
    v = std::min(kCap, v * 10 + (text[i].unicode() - '0'));
  return negative ? -v : v;
}

BuiltStatement 合同列表语句(const ContractListFilter& f, const db::Dialect& d) {
  Builder b(d);
  const bool wide = f.companyWide;
  if (!wide) {
    b.notLease();
    if (f.deptCode.isEmpty()) {
      b.add(QStringLiteral("1 = 0"));  // no department selected: nothing to list
    } else {
      b.add(QStringLiteral("c.对应部门 = ?"));
      b.value(f.deptCode);
    }
  }
  switch (f.choice) {
    case ListChoice::全部履行中合同:
      if (wide) b.notLease();
      b.states({ContractState::履行中, ContractState::未提交, ContractState::签约中});
      break;
    case ListChoice::应付到期合同:
      if (wide) b.notLease();
      dueInstalments(b, PlanSide::Payment, ContractCategory::付款合同, f.cutoff());
      break;
    case ListChoice::应收到期合同:
      if (wide) b.notLease();
      dueInstalments(b, PlanSide::Receipt, ContractCategory::收款合同, f.cutoff());
      break;
    case ListChoice::到期合同:
      // company-wide this one keeps the lease contracts
      b.states({ContractState::履行中});
      b.add(QStringLiteral("c.合同终止日期 <= ?"));
      b.date(f.cutoff());
      break;
    case ListChoice::已终止履行合同: {
      if (wide) b.notLease();
      // both spellings of a termination are written: the editor's and the expiry handling's
      b.states(ContractState::terminated());
      const QString col = dateColumnOf(f.dateKind);
      b.add(col + QStringLiteral(" <= ?"));
      b.date(f.to);
      b.add(col + QStringLiteral(" >= ?"));
      b.date(f.from);
      break;
    }
    case ListChoice::已到期未终止履行合同:
      if (wide) b.notLease();
      b.states({ContractState::履行中});
      b.add(QStringLiteral("c.合同终止日期 <= ?"));
      b.date(f.today);
      break;
    case ListChoice::签约中:
      if (wide) {
        b.notLease();
        b.states({ContractState::签约中, ContractState::审批通过, ContractState::签约完成, ContractState::未提交});
      } else {
        b.states({ContractState::签约中, ContractState::审批通过, ContractState::签约完成, ContractState::审批中,
                  ContractState::未提交});
      }
      break;
    case ListChoice::全部:
      if (wide) b.notLease();
      break;
  }
  // a department code entered twice in the suite would list its contracts twice: the names
  // come from one row per code
  QString sql = QStringLiteral(
      "SELECT c.合同编号, c.合同名称, d.职能部门名称, t.合同类型 AS 合同类型名称, t.合同类别, c.合同金额, "
      "c.对方单位, c.对方开户行, c.对方帐号, c.合同签订日期, c.合同生效日期, c.合同期限, c.合同终止日期, "
      "c.合同中止日期, c.合同状态, c.签约人, c.对方签约人, c.对应续约合同编号, c.提交日期, c.流转结束日期, "
      "c.流转通过, c.对应部门, t.对应科目, c.id "
      "FROM 合同信息 c INNER JOIN 合同类型 t ON t.合同类型编号 = c.合同类型 "
      "INNER JOIN (SELECT 职能部门编号, MIN(职能部门名称) AS 职能部门名称 FROM 职能部门new "
      "GROUP BY 职能部门编号) d ON d.职能部门编号 = c.对应部门");
  if (!b.where().isEmpty()) sql += QStringLiteral(" WHERE ") + b.where().join(QStringLiteral(" AND "));
  return BuiltStatement{sql, b.values()};
}

namespace {

// Display texts of the fields, from the engine's text of each value, written straight into the
// fill. Texts that repeat down a long list (dates, department, type, state, counterparty,
// codes) are made once per column and shared.
class CellWriter {
 public:
  explicit CellWriter(FlexGridRows& out)
      : out_(out), chinaDates_(QLocale().dateFormat(QLocale::ShortFormat) == QStringLiteral("yyyy/M/d")) {}

  // Texts made here are written straight into the fill, not through a buffer of their own.
  void number(qint64 n) { out_.addNumber(n); }
  // An empty cell.
  void skip() { out_.skip(); }
  // Whether the days are written as the users' short date directly (yyyy/M/d).
  bool chinaDates() const { return chinaDates_; }
  void text(const db::TextRow& r, int i) { out_.addUtf8(r.utf8(i)); }
  void trimmed(const db::TextRow& r, int i) { out_.addUtf8Trimmed(r.utf8(i)); }
  // the date and shared writers are inlined into the row's loop: a call per cell costs more than
  // most cells
  [[gnu::always_inline]] void date(const db::TextRow& r, int i) {
    if (r.isNull(i)) return skip();
    const QByteArrayView s = r.utf8(i);
    const auto general = [&] { return out_.add(displayDate(QVariant(r.text(i)))); };
    if (!chinaDates_ || (s.size() != 10 && s.size() != 19)) return (void)general();
    // a list holds a few thousand days at most: each is read and written once per column, found
    // again by the engine's bytes of it
    const StampKey key = StampKey::of(s);
    std::vector<Written>& days = days_[i];
    if (days.empty()) days.resize(kDaySlots);
    Written& w = days[StampKey::slotOf(s)];
    if (w.key == key) return out_.add(w.span);
    const std::optional<Stamp> t = plainStamp(s);
    if (!t) return (void)general();
    w = {key, QDate::isValid(t->y, t->mo, t->d) ? writeStamp(*t) : general()};
  }
  [[gnu::always_inline]] void shared(const db::TextRow& r, int i) {
    const QByteArrayView s = r.utf8(i);
    if (s.isEmpty()) return skip();
    caches_[i].addUtf8(out_, s);
  }
  void money(const db::TextRow& r, int i) {
    if (r.isNull(i)) return skip();
    if (!plainMoney(r.utf8(i))) out_.add(displayMoney(QVariant(r.text(i))));
  }
  void flag(const db::TextRow& r, int i) {
    if (r.isNull(i)) return skip();
    const QByteArrayView s = r.utf8(i);
    bool set = false;
    if (isDigits(s)) {
      set = std::any_of(s.begin(), s.end(), [](char ch) { return ch != '0'; });
    } else {
      const QVariant v(r.text(i));
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      set = ok ? n != 0 : v.toBool();
    }
    FlexGridRows::Span& known = set ? true_ : false_;
    if (known.size) return out_.add(known);
    known = out_.add(set ? u"True" : u"False");
  }

 private:
  struct Stamp {
    int y, mo, d, h = 0, mi = 0, se = 0;
  };
  // "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss" (or with "T"), each field in its range (the day is
  // checked against its month by the caller), in the users' short date (yyyy/M/d); nullopt for
  // any other text or locale.
  std::optional<Stamp> plainStamp(QByteArrayView s) const {
    const qsizetype n = s.size();
    if (!chinaDates_ || (n != 10 && n != 19) || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto num = [&](int at, int len, int* out) {
      int v = 0;
      for (int k = at; k < at + len; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
      }
      *out = v;
      return true;
    };
    Stamp t;
    if (!num(0, 4, &t.y) || !num(5, 2, &t.mo) || !num(8, 2, &t.d)) return std::nullopt;
    if (n == 19 && ((s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':' || !num(11, 2, &t.h) ||
                    !num(14, 2, &t.mi) || !num(17, 2, &t.se)))
      return std::nullopt;
    if (t.mo < 1 || t.mo > 12 || t.d < 1 || t.d > 31 || t.h > 23 || t.mi > 59 || t.se > 59) return std::nullopt;
    return t;
  }

  // The cell as displayDate writes it: yyyy/M/d, the time as H:mm:ss unless it is midnight.
  FlexGridRows::Span writeStamp(const Stamp& t) {
    char16_t* text = out_.cellRoom(24);
    if (!text) return out_.add(QStringView());
    char16_t* at = writeDigits(text, t.y);
    *at++ = u'/';
    at = writeDigits(at, t.mo);
    *at++ = u'/';
    at = writeDigits(at, t.d);
    if (t.h || t.mi || t.se) {
      *at++ = u' ';
      at = writeDigits(at, t.h);
      *at++ = u':';
      at = writeDigits(at, t.mi, 2);
      *at++ = u':';
      at = writeDigits(at, t.se, 2);
    }
    return out_.cellWritten(at);
  }

  static bool isDigits(QByteArrayView s) {
    return !s.isEmpty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  }

  // The engine's plain decimal with at most two decimals ("-12", "12.5", "12.50") written with
  // two, as the record editor shows an amount; false for anything else (more decimals, a sign
  // on zero, leading zeros, an exponent), which takes the exact type.
  bool plainMoney(QByteArrayView s) {
    constexpr qsizetype kMax = 40;
    const qsizetype n = s.size();
    if (n == 0 || n > kMax) return false;
    qsizetype i = 0;
    if (s[0] == '-') ++i;
    const qsizetype digits0 = i;
    bool nonZero = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) nonZero = nonZero || s[i] != '0';
    const qsizetype whole = i - digits0;
    if (whole == 0 || (whole > 1 && s[digits0] == '0')) return false;
    qsizetype decimals = -1;
    if (i < n && s[i] == '.') {
      const qsizetype d0 = ++i;
      for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) nonZero = nonZero || s[i] != '0';
      decimals = i - d0;
    }
    if (i != n || decimals > 2 || (digits0 == 1 && !nonZero)) return false;
    char16_t* text = out_.cellRoom(n + 3);
    if (!text) {
      skip();
      return true;
    }
    for (qsizetype k = 0; k < n; ++k) text[k] = char16_t(s[k]);
    qsizetype len = n;
    if (decimals < 0) text[len++] = u'.';
    for (qsizetype k = std::max<qsizetype>(decimals, 0); k < 2; ++k) text[len++] = u'0';
    out_.cellWritten(text + len);
    return true;
  }

  FlexGridRows& out_;
  const bool chinaDates_;               // the users' short date: displayDate's form is written here directly
  SharedSpans caches_[kListCells - 1];  // per column of the statement
  // The bytes of a "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss" text, its length in the low byte of c
  // (no key of a text is all zero).
  struct StampKey {
    quint64 a = 0, b = 0, c = 0;
    static StampKey of(QByteArrayView s) {
      const auto* p = reinterpret_cast<const unsigned char*>(s.data());
      StampKey k;
      std::memcpy(&k.a, p, 8);
      if (s.size() == 10) {
        k.b = quint64(p[8]) | quint64(p[9]) << 8;
      } else {
        std::memcpy(&k.b, p + 8, 8);
        k.c = quint64(p[16]) << 8 | quint64(p[17]) << 16 | quint64(p[18]) << 24;
      }
      k.c |= quint64(s.size());
      return k;
    }
    // The slot by the day and time the digits read, as if read: the days of a list lie close
    // together and so take slots apart.
    static size_t slotOf(QByteArrayView s) {
      const auto two = [&s](int at) { return 10 * int(s[at]) + int(s[at + 1]); };
      int at = (two(2) * 13 + two(5)) * 32 + two(8);
      if (s.size() == 19) at += ((two(11) * 60 + two(14)) * 60 + two(17)) * 31;
      return size_t(at) & (kDaySlots - 1);
    }
    bool operator==(const StampKey&) const = default;
  };
  // the date columns' days written, by the engine's text of them
  struct Written {
    StampKey key;
    FlexGridRows::Span span;
  };
  static constexpr size_t kDaySlots = 2048;
  std::array<std::vector<Written>, kListCells - 1> days_;
  FlexGridRows::Span true_, false_;
};

// The cells from 提交日期 on (grid columns kFirstLateCell on), of statement columns 18 on.
void writeLast(CellWriter& cells, const db::TextRow& c) {
  cells.date(c, 18);  // 提交日期 (with its time)
  cells.date(c, 19);  // 流转结束日期
  cells.flag(c, 20);
  cells.shared(c, 21);  // 对应部门, 对应科目
  cells.shared(c, 22);
  cells.text(c, 23);  // id
}

// Of the statement's columns before those, the ones a list shows but no measure of its fill
// needs unless they may read as numbers: 对方开户行, the days, 合同状态, 签约人, 对方签约人,
// 对应续约合同编号. The days never read as numbers where the engine's type says they are days.
constexpr int kMayWait[] = {7, 9, 10, 12, 13, 14, 15, 16, 17};
constexpr int kDays[] = {9, 10, 12, 13};  // 签订, 生效, 终止, 中止

template <size_t N>
constexpr quint64 bitsOf(const int (&cols)[N], int plus = 0) {
  quint64 bits = 0;
  for (const int c : cols) bits |= quint64(1) << (c + plus);
  return bits;
}

constexpr quint64 kDayBits = bitsOf(kDays);

// A cell of one of kMayWait, as the fill writes it.
void writeWaiting(CellWriter& cells, const db::TextRow& c, int i) {
  if (i == 17) return cells.text(c, i);  // 对应续约合同编号, seldom repeated
  if (kDayBits >> i & 1) return cells.date(c, i);
  cells.shared(c, i);
}

}  // namespace

std::optional<FlexGridRows> 合同列表行(const ContractListFilter& f, db::DbError* error, FlexGridRows into,
                                       bool cellsLater) {
  const BuiltStatement st = 合同列表语句(f, db::dialect());
  db::Query q(st.sql);
  for (const QVariant& v : st.values) q.bind(v);
  FlexGridRows rows = std::move(into);
  rows.clear(kListCells);
  CellWriter cells(rows);
  bool first = true;
  // the statement's columns from 18 on are hidden: left for later, as are the days where they
  // are days; of the others in kMayWait those that cannot read as numbers
  db::LaterValues later;
  later.columns = ~quint64(0) << (kFirstLateCell - 1);
  if (cells.chinaDates()) later.ifDays = kDayBits;
  std::shared_ptr<const db::KeptTextRows> kept;
  const auto row = [&](const db::TextRow& c) {
    if (first) {
      // a whole result knows its size; SQLite's rows come one by one
      first = false;
      if (const int n = c.resultRows(); n > 0) rows.reserve(n, 160);
    }
    const bool all = c.allRead();
    const auto mayWait = [&](int i) {
      if (all || (!c.later(i) && FlexGridRows::mayReadAsNumber(c.utf8(i))))
        writeWaiting(cells, c, i);
      else
        cells.skip();
    };
    rows.addRow();
    cells.number(rows.rows());
    cells.trimmed(c, 0);  // 合同编号
    cells.trimmed(c, 1);  // 合同名称
    cells.shared(c, 2);   // 职能部门名称
    cells.shared(c, 3);   // 合同类型名称
    cells.shared(c, 4);   // 合同类别
    cells.money(c, 5);    // 合同金额
    cells.shared(c, 6);   // a counterparty's name, bank, account
    mayWait(7);
    cells.text(c, 8);
    mayWait(9);  // 签订, 生效
    mayWait(10);
    cells.shared(c, 11);  // 合同期限
    mayWait(12);          // 终止, 中止
    mayWait(13);
    mayWait(14);  // 合同状态, 签约人, 对方签约人
    mayWait(15);
    mayWait(16);
    mayWait(17);  // 对应续约合同编号
    if (all) writeLast(cells, c);
  };
  const bool ok = cellsLater ? db::readTextRows(q, row, later, &kept) : db::readTextRows(q, row);
  if (!ok) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (kept) {
    // by grid column: the hidden ones wait for a cell to be read; the others' numbers are written
    const quint64 shown = bitsOf(kMayWait, 1);
    rows.setLateCells(shown | ~quint64(0) << kFirstLateCell, shown, [kept](FlexGridRows& out, int first, int end) {
      CellWriter later(out);
      int r = first;
      // only the values these cells are written from
      kept->read(first, end, bitsOf(kMayWait) | ~quint64(0) << (kFirstLateCell - 1), [&](const db::TextRow& c) {
        for (const int i : kMayWait)
          if (out.lateCell(r, i + 1)) writeWaiting(later, c, i);
        if (out.lateCell(r, kFirstLateCell)) writeLast(later, c);
        ++r;
      });
    });
  }
  return rows;
}

std::optional<std::vector<QStringList>> 合同列表数据(const ContractListFilter& f, db::DbError* error) {
  std::optional<FlexGridRows> fill = 合同列表行(f, error, FlexGridRows(), /*cellsLater=*/true);
  if (!fill) return std::nullopt;
  std::vector<QStringList> rows;
  rows.reserve(size_t(fill->rows()));
  for (int r = 0; r < fill->rows(); ++r) rows.push_back(fill->rowTexts(r));
  return rows;
}
