// Fills a FlexGrid with 100,000 contract rows of 25 columns, fits its columns and sorts it by
// amount. The fill and the fit are judged against a reference that does the same work plainly:
// the same rows built and kept as they are, and each column's width taken from the widest of its
// texts, each text measured once by QFontMetrics (header included). Exit status 1 when the grid
// takes more than 1.2 times the reference, or its widths are not the reference's. The other
// figures are printed beside the time of merely building the strings.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QSet>
#include <QStringBuilder>
#include <cstdio>

#include "common/flex_grid.h"
#include "common/layout.h"
#include "common/twips.h"
#include "contracts/contract_list.h"
#include "core/money.h"
#include "support/bench_db.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = ContractListCol::Count;

struct Pools {
  QStringList depts, types, companies, banks, states, people, subjects, dates, times;
};

QStringList combine(const QStringList& a, const QStringList& b) {
  QStringList out;
  for (const QString& x : a)
    for (const QString& y : b) out << x + y;
  return out;
}

Pools makePools() {
  Pools p;
  p.depts =
      combine({"总经理办公室", "工程部", "保洁部", "绿化部", "安保部", "客服中心", "财务部"}, {"", "一组", "二组"});
  p.types = {"物业服务", "保洁外包", "绿化养护",   "电梯维保", "安保服务",
             "设备采购", "房屋租赁", "停车场管理", "装修工程", "咨询服务"};
  p.companies =
      combine(combine({"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "南京"},
                      {"华润", "万科", "远洋", "金地", "中海", "保利", "绿城", "龙湖", "招商"}),
              {"物业管理有限公司", "清洁服务有限公司", "电梯工程有限公司", "园林绿化有限公司", "保安服务有限公司"});
  p.banks = combine({"中国工商银行", "中国建设银行", "中国银行", "招商银行", "交通银行"},
                    {"北京分行", "朝阳支行", "海淀支行", "浦东支行", "天河支行"});
  p.states = {"未提交", "审批中", "审批通过", "签约中", "签约完成", "履行中", "已终止", "已作废"};
  p.people = combine({"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "欧阳"},
                     {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳杰"});
  p.subjects = {"6601.01", "6601.02", "6602.03", "1122", "2202.01", "5401"};
  for (int d = 0; d < 3650; ++d) {
    const QDate date = QDate(2015, 1, 1).addDays(d);
    p.dates << date.toString(QStringLiteral("yyyy/M/d"));
    p.times << date.toString(QStringLiteral("yyyy/M/d")) + QStringLiteral(" 10:%1:%2")
                                                               .arg(d % 60, 2, 10, QLatin1Char('0'))
                                                               .arg(d * 7 % 60, 2, 10, QLatin1Char('0'));
  }
  return p;
}

// Every cell its own string, as a query hands them over.
QString fresh(const QString& s) { return QString(s.constData(), s.size()); }

struct Rng {
  quint64 s = 88172645463325252ull;
  quint32 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return quint32(s >> 11);
  }
  int pick(int n) { return int(next() % quint32(n)); }
};

QStringList makeRow(int i, const Pools& p, Rng& rng) {
  QStringList row;
  row.reserve(kCols);
  const int signedDay = rng.pick(3000);
  const int months = 6 + rng.pick(31);
  const bool terminated = rng.pick(10) == 0;
  const bool renewed = rng.pick(8) == 0;
  const int state = rng.pick(p.states.size());
  row << QString::number(i + 1) << (u"HT" % QString::number(2015 + i % 10) % u'-' % QString::number(100000 + i).mid(1))
      << (p.companies[rng.pick(p.companies.size())].left(4) % p.types[rng.pick(p.types.size())] %
          QStringLiteral("合同"))
      << fresh(p.depts[rng.pick(p.depts.size())]) << fresh(p.types[rng.pick(p.types.size())])
      << fresh(rng.pick(3) == 0 ? QStringLiteral("付款合同") : QStringLiteral("收款合同"))
      << Money::fromUnits(qint64(rng.next()) * 37 % 500000000 + 1000, 2).toString()
      << fresh(p.companies[rng.pick(p.companies.size())]) << fresh(p.banks[rng.pick(p.banks.size())])
      << (QString::number(6222020000000000ull + rng.next() % 10000000000ull) % QString::number(rng.pick(900) + 100))
      << fresh(p.dates[signedDay]) << fresh(p.dates[signedDay + 10]) << QString::number(months)
      << fresh(p.dates[std::min(signedDay + months * 30, 3649)])
      << (terminated ? fresh(p.dates[signedDay + 200]) : QString()) << fresh(p.states[state])
      << fresh(p.people[rng.pick(p.people.size())]) << fresh(p.people[rng.pick(p.people.size())])
      << (renewed ? (u"HT" % QString::number(2015 + i % 10) % u'-' % QString::number(200000 + i).mid(1)) : QString())
      << (state > 0 ? fresh(p.times[signedDay]) : QString()) << (state > 1 ? fresh(p.times[signedDay + 5]) : QString())
      << (state > 1 ? fresh(state == 2 ? QStringLiteral("False") : QStringLiteral("True")) : QString())
      << (u"01" % QString::number(10 + rng.pick(20))) << fresh(p.subjects[rng.pick(p.subjects.size())])
      << QString::number(i + 1);
  return row;
}

std::vector<QStringList> makeRows(const Pools& p) {
  Rng rng;
  std::vector<QStringList> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.push_back(makeRow(i, p, rng));
  return rows;
}

// The reference's fill and fit: the rows kept as built, and per column the widest text in pixels.
std::vector<int> referenceFit(const Pools& p, const QFont& font) {
  const std::vector<QStringList> rows = makeRows(p);
  const QFontMetrics fm(font);
  std::vector<int> px(kCols, 0);
  for (int c = 0; c < kCols; ++c) {
    QSet<QString> seen;
    int widest = fm.horizontalAdvance(ContractListCol::caption(c));
    for (const QStringList& row : rows) {
      const QString& s = row[c];
      if (s.isEmpty() || seen.contains(s)) continue;
      seen.insert(s);
      widest = std::max(widest, fm.horizontalAdvance(s));
    }
    px[size_t(c)] = widest;
  }
  return px;
}

// Over a fill's whole work the grid may take this much of the reference's time.
constexpr double kLimit = 1.2;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  const Pools pools = makePools();

  QWidget window;
  window.setFont(QFont(QStringLiteral("宋体"), 9));
  FlexGrid grid(&window);
  grid.setCols(kCols);
  for (int c = 0; c < kCols; ++c) {
    grid.setTextMatrix(0, c, ContractListCol::caption(c));
    grid.setFixedAlignment(c, FlexAlign::CenterCenter);
  }

  // The bare building, timed twice after a warm-up (the first run pays for growing the heap)
  // and the better time taken.
  QElapsedTimer t;
  makeRows(pools);
  double buildMs = 1e300;
  for (int run = 0; run < 2; ++run) {
    t.restart();
    std::vector<QStringList> bare = makeRows(pools);
    buildMs = std::min(buildMs, t.nsecsElapsed() / 1e6);
  }

  // the reference and the grid each the better of two runs
  double referenceMs = 1e300;
  std::vector<int> referencePx;
  for (int run = 0; run < 2; ++run) {
    t.restart();
    referencePx = referenceFit(pools, window.font());
    referenceMs = std::min(referenceMs, t.nsecsElapsed() / 1e6);
  }
  double fillMs = 1e300, fitMs = 1e300;
  for (int run = 0; run < 2; ++run) {
    grid.setRows(1);
    t.restart();
    grid.setDataRows(makeRows(pools));
    const double fill = t.nsecsElapsed() / 1e6;
    t.restart();
    AutoFitColumns(&grid, &window);
    const double fit = t.nsecsElapsed() / 1e6;
    if (fill + fit < fillMs + fitMs) fillMs = fill, fitMs = fit;
  }
  // the same work: every fitted column as wide as the reference's widest text
  QStringList differ;
  for (int c = 0; c < kCols; ++c) {
    const int expected = twips::fromPx(referencePx[size_t(c)]) + 120;
    if (grid.FixedAlignment(c) != FlexAlign::General && grid.ColWidth(c) != expected)
      differ << QStringLiteral("%1 %2/%3").arg(c).arg(grid.ColWidth(c)).arg(expected);
  }

  t.restart();
  grid.setCol(6);
  grid.setSort(FlexSort::GenericAscending);
  const double sortMs = t.nsecsElapsed() / 1e6;
  grid.setCol(1);

  bool sorted = true;
  for (int r = 2; r < grid.Rows() && sorted; ++r)
    sorted = *Money::parse(grid.cellText(r - 1, 6)) <= *Money::parse(grid.cellText(r, 6));
  const int widths[] = {grid.ColWidth(1), grid.ColWidth(2), grid.ColWidth(7), grid.ColWidth(6)};
  grid.setRows(1);

  // The cell-by-cell way for comparison: Rows, then TextMatrix per cell with Redraw off.
  t.restart();
  {
    std::vector<QStringList> rows = makeRows(pools);
    grid.setRedraw(false);
    grid.setRows(kRows + 1);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) grid.setTextMatrix(r + 1, c, rows[r][c]);
    grid.setRedraw(true);
  }
  const double cellMs = t.nsecsElapsed() / 1e6;

  std::printf("grid_fill: %d rows x %d columns (%s)\n", kRows, kCols, qPrintable(benchdb::machineLoad()));
  std::printf("  build strings only          %8.1f ms\n", buildMs);
  std::printf("  build + fill grid           %8.1f ms  %5.2fx\n", fillMs, fillMs / buildMs);
  std::printf("  AutoFitColumns              %8.1f ms  %5.2fx\n", fitMs, fitMs / buildMs);
  std::printf("  fill + fit                  %8.1f ms  %5.2fx\n", fillMs + fitMs, (fillMs + fitMs) / buildMs);
  std::printf("  reference: build, keep, fit %8.1f ms  %5.2fx  (QFontMetrics, each text once)\n", referenceMs,
              referenceMs / buildMs);
  std::printf("  fill + fit / reference      %8.2fx  (limit %.1fx)%s\n", (fillMs + fitMs) / referenceMs, kLimit,
              (fillMs + fitMs) <= kLimit * referenceMs ? "" : "  MISSED");
  const QString widthsNote = differ.isEmpty() ? QStringLiteral("every column")
                                              : QStringLiteral("NOT ") + differ.join(QStringLiteral(", "));
  std::printf("  widths as the reference's:  %s\n", qPrintable(widthsNote));
  std::printf("  generic sort on 合同金额    %8.1f ms  %5.2fx  %s\n", sortMs, sortMs / buildMs,
              sorted ? "sorted" : "NOT SORTED");
  std::printf("  build + fill cell by cell   %8.1f ms  %5.2fx  (TextMatrix, Redraw off)\n", cellMs, cellMs / buildMs);
  std::printf("  widths (twips): 合同编号 %d, 合同名称 %d, 对方单位 %d, 合同金额 %d\n", widths[0], widths[1], widths[2],
              widths[3]);
  const bool ok = sorted && differ.isEmpty() && (fillMs + fitMs) <= kLimit * referenceMs;
  return ok ? 0 : 1;
}
