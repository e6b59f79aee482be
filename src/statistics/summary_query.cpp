/*
 * Queries the contract summary and the contracts behind its rows, and shapes both for grids.
 * summaryFromWhere writes the same filter conditions for the grouped count and for the contract
 * list, so both select from the same contracts. summaryGroups fetches the groups, summaryGridRows
 * adds numbering and totals, and a group's key can come back in a DetailRestriction to have
 * detailGridRows list its contracts. The remaining queries list states, counterparties and
 * contract types. A failed query gives nullopt, with the error for callers that pass a place for
 * it.
 */
#include "statistics/summary_query.h"

#include "contracts/contract_record.h"
#include "db/text_rows.h"

namespace {

const QString kTotalLabel = QStringLiteral("合计 ");

// A department code entered twice in the suite's table must not count its contracts twice.
const QString kDepartments =
    QStringLiteral("(SELECT 职能部门编号, MIN(职能部门名称) AS 职能部门名称 FROM 职能部门new GROUP BY 职能部门编号)");

// The SELECT list of a kind's group and its GROUP BY terms.
struct GroupColumns {
  // select and groupBy carry the same terms, since a selected plain column must also be grouped.
  QString select, groupBy, order;
};

GroupColumns groupColumns(SummaryKind kind, const db::Dialect& d) {
  switch (kind) {
    case SummaryKind::按对方单位: {
      // A missing name and an empty one fall into one group; detailStatement uses the same
      // expression, so that group's contracts can be found again.
      const QString e = QStringLiteral("COALESCE(c.对方单位, '')");
      return {e, e, d.binaryOrder(e)};
    }
    case SummaryKind::按合同类别: {
      const QString e = QStringLiteral("COALESCE(t.合同类型, '')");
      return {e, e, d.binaryOrder(e)};
    }
    case SummaryKind::按部门:
      break;
  }
  // This kind yields two columns where the others yield one, which shifts the count and amount in
  // summaryGroups.
  return {QStringLiteral("d.职能部门编号, d.职能部门名称"), QStringLiteral("d.职能部门编号, d.职能部门名称"),
          d.binaryOrder(QStringLiteral("d.职能部门编号"))};
}

// A stored text longer than a plain day is reduced to its date once parsed. What parseStoredDate
// refuses goes through db::toDate, and a value without a valid date ends as an empty text.
QString isoDate(const QVariant& v) {
  if (v.isNull()) return QString();
  // SQLite's ISO text without the general parser, which costs more than the rest of a row
  QDate day;
  QTime time;
  if (v.metaType().id() == QMetaType::QString) {
    const QString s = v.toString();
    // a plain stored day ("yyyy-MM-dd") is its own ISO text
    if (parseStoredDate(s, &day, &time)) return s.size() == 10 ? s : day.toString(Qt::ISODate);
  }
  day = db::toDate(v);
  return day.isValid() ? day.toString(Qt::ISODate) : QString();
}

// The engine's plain decimal of at most two places and 13 whole digits ("-12", "12.5", "12.50")
// in cents, and its text as "0.##" writes it into `shown`; nullopt for any other text (more
// places, a bare point, leading zeros, a sign on zero), which takes the exact type.
std::optional<qint64> plainCents(QByteArrayView s, char16_t (&shown)[24], qsizetype* shownSize) {
  // Traced for "-12.5": digits0 is 1, units grows to 125 with one place, is scaled to 1250 and
  // returned as -1250, while shown gets "-12.5".
  const qsizetype n = s.size();
  qsizetype i = s.startsWith('-') ? 1 : 0;
  const qsizetype digits0 = i;
  qint64 units = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) units = units * 10 + (s[i] - '0');
  const qsizetype whole = i - digits0;
  if (whole == 0 || whole > 13 || (whole > 1 && s[digits0] == '0')) return std::nullopt;
  int places = 0;
  if (i < n) {
    if (s[i++] != '.') return std::nullopt;
    for (; i < n && places < 3 && s[i] >= '0' && s[i] <= '9'; ++i, ++places) units = units * 10 + (s[i] - '0');
    if (i != n || places == 0 || places > 2) return std::nullopt;
  }
  for (int p = places; p < 2; ++p) units *= 10;
  if (digits0 && units == 0) return std::nullopt;
  qsizetype len = 0;
  // The sign and whole digits are copied, then the places are rebuilt from the cents: "12.50"
  // gives 12.5, "3.05" keeps both places and "7.00" loses the point. The longest text is 17
  // characters, within the buffer of 24.
  for (qsizetype k = 0; k < digits0 + whole; ++k) shown[len++] = char16_t(s[k]);
  const int cents = int(units % 100);
  if (cents) {
    shown[len++] = u'.';
    shown[len++] = char16_t(u'0' + cents / 10);
    if (cents % 10) shown[len++] = char16_t(u'0' + cents % 10);
  }
  *shownSize = len;
  return digits0 ? -units : units;
}

}  // namespace

QString summaryGroupHeader(SummaryKind kind) {
  switch (kind) {
    case SummaryKind::按对方单位:
      return QStringLiteral("对方单位");
    case SummaryKind::按合同类别:
      return QStringLiteral("合同类型");
    case SummaryKind::按部门:
      break;
  }
  return QStringLiteral("职能部门名称");
}

// Continues a statement whose SELECT list is already written; on false the text is incomplete and
// must be dropped. The inner joins leave out contracts whose type or department code is not in its
// table. The order of the conditions is also the order of their bound values.
bool summaryFromWhere(const SummaryFilter& f, db::Statement& st, db::BoundLists& lists) {
  st << QStringLiteral(" FROM 合同信息 c INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 INNER JOIN ")
     << kDepartments << QStringLiteral(" d ON d.职能部门编号 = c.对应部门 WHERE 1 = 1");
  st << QStringLiteral(" AND ");
  if (!lists.in(st, QStringLiteral("c.合同类型"), f.typeCodes)) return false;
  st << QStringLiteral(" AND ");
  if (!lists.in(st, QStringLiteral("c.对应部门"), f.deptCodes)) return false;
  st << QStringLiteral(" AND ");
  if (!lists.in(st, QStringLiteral("c.合同状态"), f.states)) return false;
  if (f.byCounterparty) {
    st << QStringLiteral(" AND ");
    if (!lists.in(st, QStringLiteral("c.对方单位"), f.counterparties)) return false;
  }
  // With the flag off, contracts without this date are listed too; with it on they drop out,
  // because Null satisfies no comparison.
  if (f.byStart) {
    st << QStringLiteral(" AND ");
    stats::dateRange(st, QStringLiteral("c.合同起始日期"), f.startFrom, f.startTo);
  }
  if (f.byEnd) {
    st << QStringLiteral(" AND ");
    stats::dateRange(st, QStringLiteral("c.合同终止日期"), f.endFrom, f.endTo);
  }
  return true;
}

std::optional<db::Statement> summaryStatement(const SummaryFilter& f, db::BoundLists& lists, db::DbError* error) {
  const db::Dialect d = db::dialect();
  const GroupColumns g = groupColumns(f.kind, d);
  db::Statement st;
  st << QStringLiteral("SELECT t.合同类别, ") << g.select << QStringLiteral(", COUNT(*), ")
     << d.sumMoney(QStringLiteral("c.合同金额"));
  if (!summaryFromWhere(f, st, lists)) {
    if (error) *error = lists.error();
    return std::nullopt;
  }
  // Comes after the shared conditions, so the two categories must be bound last. Rows are sorted
  // by group alone; summaryGridRows separates the categories.
  st << QStringLiteral(" AND t.合同类别 IN (?, ?) GROUP BY t.合同类别, ") << g.groupBy << QStringLiteral(" ORDER BY ")
     << g.order;
  st.bind(ContractCategory::收款合同).bind(ContractCategory::付款合同);
  return st;
}

std::optional<std::vector<SummaryGroup>> summaryGroups(const SummaryFilter& f, db::DbError* error) {
  db::BoundLists lists;
  const std::optional<db::Statement> st = summaryStatement(f, lists, error);
  if (!st) return std::nullopt;
  std::unique_ptr<db::Query> q = stats::run(*st, error);
  if (!q) return std::nullopt;
  const bool byDept = f.kind == SummaryKind::按部门;
  const int n = byDept ? 5 : 4;  // columns: category, group (1 or 2), count, amount
  std::vector<SummaryGroup> groups;
  while (q->next()) {
    SummaryGroup g;
    g.category = q->text(0);
    g.key = q->text(1);
    // The key stays the raw value that detailStatement compares; only the name is made for
    // display.
    g.name = byDept ? codeNameText(g.key, q->text(2)) : g.key;
    g.count = q->value(n - 2).toLongLong();
    g.amount = Money::fromDb(q->value(n - 1), 2);
    groups.push_back(std::move(g));
  }
  return groups;
}

// Walks the groups once per category, receipts first, and numbers each category from 1. The order
// of the groups within a category is kept.
std::vector<SummaryGridRow> summaryGridRows(const std::vector<SummaryGroup>& groups) {
  std::vector<SummaryGridRow> rows;
  for (const QString& category : {ContractCategory::收款合同, ContractCategory::付款合同}) {
    qint64 count = 0;
    Money amount;
    int n = 0;
    for (const SummaryGroup& g : groups) {
      if (g.category != category) continue;
      SummaryGridRow row;
      const QString shown = g.amount ? g.amount->format(u"#0.00") : QString();
      row.cells = {QString::number(++n), category, g.name, QString::number(g.count), shown, QString()};
      row.key = g.key;
      count += g.count;
      // Rounded to the two places displayed, so the total matches the figures above it. A group
      // without an amount counts its contracts but adds no money.
      if (g.amount) amount += g.amount->round(2);
      rows.push_back(std::move(row));
    }
    const bool receipt = category == ContractCategory::收款合同;
    // Receipts get a total only when the sum is not zero, so 100 and -100 give none; payments get
    // one as soon as they have a row.
    if (receipt ? !amount.isZero() : n > 0) {
      SummaryGridRow total;
      total.cells = {QString(), category, kTotalLabel, QString::number(count), amount.format(u"#0.00"), QString()};
      total.total = true;
      rows.push_back(std::move(total));
    }
  }
  return rows;
}

std::optional<db::Statement> detailStatement(const SummaryFilter& f, const DetailRestriction& r, db::BoundLists& lists,
                                             db::DbError* error) {
  const db::Dialect d = db::dialect();
  db::Statement st;
  // detailGridRows reads these columns by position, 0 for c.id up to 12 for the department code,
  // so a change here must be made there too.
  st << QStringLiteral(
      "SELECT c.id, t.合同类别, c.合同编号, c.合同名称, c.对方单位, c.合同终止日期, t.合同类型, d.职能部门名称, "
      "c.合同签订日期, c.合同起始日期, c.合同状态, c.合同金额, d.职能部门编号");
  if (!summaryFromWhere(f, st, lists)) {
    if (error) *error = lists.error();
    return std::nullopt;
  }
  // Without grouped the list covers the whole category under the filter.
  if (r.grouped) {
    switch (f.kind) {
      case SummaryKind::按部门:
        st << QStringLiteral(" AND c.对应部门 = ?");
        st.bind(r.key);
        break;
      case SummaryKind::按对方单位:
        // the row of the contracts without a counterparty lists them
        st << QStringLiteral(" AND COALESCE(c.对方单位, '') = ?");
        st.bind(r.key);
        break;
      case SummaryKind::按合同类别:
        st << QStringLiteral(" AND COALESCE(t.合同类型, '') = ?");
        st.bind(r.key);
        break;
    }
  }
  st << QStringLiteral(" AND t.合同类别 = ? ORDER BY ") << d.binaryOrder(QStringLiteral("d.职能部门编号"))
     << QStringLiteral(", ") << d.binaryOrder(QStringLiteral("c.合同编号")) << QStringLiteral(", c.id");
  st.bind(r.category == ContractCategory::付款合同 ? ContractCategory::付款合同 : ContractCategory::收款合同);
  return st;
}

// The grid storage passed in is taken over, emptied and returned with the result. ids grows
// together with the rows, so one index finds both a row and its contract.
std::optional<DetailGridRows> detailGridRows(const SummaryFilter& f, const DetailRestriction& r, db::DbError* error,
                                             FlexGridRows into) {
  db::BoundLists lists;
  const std::optional<db::Statement> st = detailStatement(f, r, lists, error);
  if (!st) return std::nullopt;
  db::Query q(st->sql);
  for (const QVariant& v : st->values) q.bind(v);
  DetailGridRows out;
  out.cells = std::move(into);
  out.cells.clear(13);
  FlexGridRows& cells = out.cells;
  Money total;
  int n = 0;
  // the columns whose values recur over the contracts, each text added once
  struct Recurring {
    SharedSpans category, department, type, counterparty, start, signed_, end, state;
  };
  Recurring recurring;
  // A Null becomes an empty cell at once, so make receives real values only.
  const auto shared = [&](SharedSpans& column, const db::TextRow& c, int i, auto&& make) {
    if (c.isNull(i)) return (void)cells.add(QStringView());
    column.add(cells, c.utf8(i), [&] { return make(c.utf8(i)); });
  };
  const auto plain = [&](SharedSpans& column, const db::TextRow& c, int i) {
    if (c.isNull(i)) return (void)cells.add(QStringView());
    column.addUtf8(cells, c.utf8(i));
  };
  const auto date = [](QByteArrayView v) { return displayDate(QString::fromUtf8(v)); };
  const auto iso = [](QByteArrayView v) { return isoDate(QString::fromUtf8(v)); };
  const auto row = [&](const db::TextRow& c) {
    Recurring& k = recurring;
    out.ids.push_back(c.utf8(0).toLongLong());
    char16_t amountText[24];
    qsizetype amountSize = 0;
    // The plain form of an amount becomes cents and text in one pass; other values go through
    // Money. Whether cents is set also decides how the cell is written below.
    const std::optional<qint64> cents = c.isNull(11) ? std::nullopt : plainCents(c.utf8(11), amountText, &amountSize);
    const QVariant amount = cents ? QVariant() : c.value(11);
    if (cents) {
      total += Money::fromUnits(*cents, 2);
    } else if (const std::optional<Money> m = Money::fromDb(amount, 2)) {
      total += *m;
    }
    // Cells must be added in grid order, which differs from the query's: the start date, column 9,
    // comes before the signing date, column 8.
    cells.addRow();
    cells.addNumber(++n);
    plain(k.category, c, 1);
    // a department's name is the one of its code in this statement
    if (c.isNull(12))
      cells.add(codeNameText(QString(), c.text(7)));
    else
      k.department.add(cells, c.utf8(12), [&] { return codeNameText(c.text(12), c.text(7)); });
    cells.addUtf8(c.utf8(2));
    cells.addUtf8(c.utf8(3));
    plain(k.type, c, 6);
    plain(k.counterparty, c, 4);
    shared(k.start, c, 9, iso);
    shared(k.signed_, c, 8, date);
    shared(k.end, c, 5, date);
    plain(k.state, c, 10);
    // A Null amount reads 0.00 here, unlike in summaryGridRows, where a missing sum stays blank.
    if (cents)
      cells.add(QStringView(amountText, amountSize));
    else
      cells.add(amount.isNull() ? QStringLiteral("0.00") : stats::plainNumber(amount));
  };
  // the whole result read at once costs client and server less than rows copied out as they arrive
  const bool ok = db::readTextRows(q, row);
  if (!ok) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // The total's id is 0, to keep ids level with the rows. Ten empty cells put the label under the
  // state and the sum under the amounts.
  if (n > 0 && !total.isZero()) {
    out.total = true;
    out.ids.push_back(0);
    cells.addRow();
    for (int c = 0; c < 10; ++c) cells.add(QStringView());
    cells.add(kTotalLabel);
    cells.add(total.format(u"#0.00"));
  }
  return out;
}

std::optional<QStringList> contractStates(db::DbError* error) {
  // grouped, not DISTINCT: the order by character code is an expression of the column
  db::Query q(QStringLiteral("SELECT 合同状态 FROM 合同信息 WHERE 合同状态 IS NOT NULL GROUP BY 合同状态 ORDER BY ") +
              db::dialect().binaryOrder(QStringLiteral("合同状态")));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QStringList states;
  while (q.next()) states << q.text(0);
  return states;
}

// COALESCE keeps contracts whose type has no name: a Null compared with <> would drop them.
// Grouping lists each name once.
std::optional<QStringList> counterparties(const QString& search, db::DbError* error) {
  db::Statement st;
  st << QStringLiteral(
      "SELECT c.对方单位 FROM 合同信息 c INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
      "WHERE c.对方单位 IS NOT NULL AND COALESCE(t.合同类型, '') <> ?");
  st.bind(k租赁合同);
  if (!search.isEmpty()) {
    // A search for A_1 is bound as %A!_1%, and the ESCAPE clause must directly follow the LIKE.
    st << QStringLiteral(" AND c.对方单位 LIKE ?") << stats::kLikeEscape;
    st.bind(stats::containsPattern(search));
  }
  st << QStringLiteral(" GROUP BY c.对方单位 ORDER BY ") << db::dialect().binaryOrder(QStringLiteral("c.对方单位"));
  std::unique_ptr<db::Query> q = stats::run(st, error);
  if (!q) return std::nullopt;
  QStringList names;
  while (q->next()) names << q->text(0);
  return names;
}

std::optional<std::vector<SummaryType>> summaryTypes(bool companyWide, const QString& deptCode, db::DbError* error) {
  // A type is listed for company-wide use, or if its 公用 is 1, or if a settings row links it to the
  // department. EXISTS returns it once even when several such rows match.
  db::Query q(QStringLiteral("SELECT t.合同类型编号, t.合同类型, t.合同类别 FROM 合同类型 t "
                             "WHERE COALESCE(t.合同类型, '') <> ? AND (? = 1 OR t.公用 = 1 OR EXISTS (SELECT 1 FROM "
                             "合同使用部门设置 s WHERE s.部门 = ? AND s.合同类型编号 = t.合同类型编号)) ORDER BY ") +
              db::dialect().binaryOrder(QStringLiteral("t.合同类型编号")));
  q.bind(k租赁合同).bind(companyWide ? 1 : 0).bind(deptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  std::vector<SummaryType> types;
  while (q.next()) types.push_back({q.text(0), q.text(1), q.text(2)});
  return types;
}
