/*
 * Holds what the grid view shows and answers its queries for text, alignment, colours and fonts.
 * Rows live in two parts: head, empty or holding the fixed header row, and body, so a model row is
 * a grid row less the fixed rows. Body texts may come from a shared fill that each row points into
 * by index, or from cells the row owns. Changes to the counts and sorts are bracketed by the
 * matching Qt model signals. Sorting works out a new row order from the cell texts first, and only
 * then moves the rows with their extras.
 */
#include "common/flex_grid_model.h"

#include <algorithm>

using namespace flexgrid;

namespace {

// A cell that reads as a number, split for exact comparison: integer digits without leading
// zeros, decimals without trailing zeros.
struct Number {
  bool negative = false;
  // Views into the parsed text, not copies: a Number is good only while that text stays alive and
  // unchanged.
  QStringView whole, frac;
};

// Splits in one scan without converting, so the length of a number has no limit. On " -007.50 "
// whole becomes "7", frac "5" and negative true. With a null out it only tests; on failure out is
// left untouched.
bool parseNumber(QStringView s, Number* out) {
  s = s.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  const qsizetype w0 = i;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
  const qsizetype w1 = i;
  qsizetype f0 = i, f1 = i;
  if (i < s.size() && s[i] == u'.') {
    f0 = ++i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
    f1 = i;
  }
  // Leftover characters or no digit at all make it text: "5." and ".5" pass, while ".", "-" and
  // "1,234" do not.
  if (i != s.size() || (w1 == w0 && f1 == f0)) return false;
  if (out) {
    qsizetype a = w0, b = f1;
    while (a < w1 && s[a] == u'0') ++a;
    while (b > f0 && s[b - 1] == u'0') --b;
    out->whole = s.mid(a, w1 - a);
    out->frac = s.mid(f0, b - f0);
    // Zero loses its sign, so "-0.00" and "0" compare as equal and keep their order in a sort.
    out->negative = negative && !(out->whole.isEmpty() && out->frac.isEmpty());
  }
  return true;
}

int compareNumbers(const Number& a, const Number& b) {
  // Differing signs decide at once. Otherwise magnitudes are compared, more whole digits meaning
  // larger since leading zeros are gone, and the result is turned round for two negatives.
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int m;
  if (a.whole.size() != b.whole.size())
    m = a.whole.size() < b.whole.size() ? -1 : 1;
  else if (int c = a.whole.compare(b.whole); c != 0)
    m = c;
  else
    m = a.frac.compare(b.frac);  // digit strings without trailing zeros compare as decimals
  m = m < 0 ? -1 : (m > 0 ? 1 : 0);
  return a.negative ? -m : m;
}

// The number scaled by 10^decimals, as an integer.
template <class Int>
Int scaled(const Number& x, int decimals) {
  // 12.5 at 3 decimals gives 125, then 12500. The caller must pass at least as many decimals as
  // frac has and an Int wide enough for all the digits.
  Int v = 0;
  for (QChar d : x.whole) v = v * 10 + (d.unicode() - u'0');
  for (QChar d : x.frac) v = v * 10 + (d.unicode() - u'0');
  for (qsizetype k = x.frac.size(); k < decimals; ++k) v *= 10;
  return x.negative ? -v : v;
}

Qt::Alignment toQt(int code, QStringView text) {
  if (code < 0 || code > 8) {  // general
    return Qt::AlignVCenter | (FlexGrid::readsAsNumber(text) ? Qt::AlignRight : Qt::AlignLeft);
  }
  // Code 5 picks h[1] and v[2], centred at the bottom.
  static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  return h[code / 3] | v[code % 3];
}

// Sorts keys carrying their row's position and returns the new order of the rows. std::sort
// with the position as the last criterion: stable without a merge buffer.
template <class Key, class Less>
std::vector<int> orderBy(std::vector<Key>& keys, bool descending, Less less) {
  if (descending)
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
      // Only the key comparison is reversed for descending; ties still go by rising row, which
      // keeps equal rows in their present order both ways.
      if (less(b, a)) return true;
      if (less(a, b)) return false;
      return a.row < b.row;
    });
  else
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
      if (less(a, b)) return true;
      if (less(b, a)) return false;
      return a.row < b.row;
    });
  // order[i] is the old position of the row that belongs at i, the form permute takes.
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].row;
  return order;
}

// Puts v[order[i]] at i for every i by following the permutation's cycles: no second copy.
template <class T>
void permute(std::vector<T>& v, const std::vector<int>& order) {
  // Order must hold each index once, or a cycle would not close. With {2, 0, 1}, a b c becomes c a
  // b: a is held, c moves to 0, b to 2, and a lands at 1.
  std::vector<bool> placed(order.size(), false);
  for (int i = 0; i < int(order.size()); ++i) {
    if (placed[i] || order[i] == i) continue;
    T held = std::move(v[i]);
    int j = i;
    while (order[j] != i) {
      v[j] = std::move(v[order[j]]);
      placed[j] = true;
      j = order[j];
    }
    v[j] = std::move(held);
    placed[j] = true;
  }
}

}  // namespace

QVariant FlexGridModel::data(const QModelIndex& index, int role) const {
  const int r = index.row() + fixedRows(), c = index.column();
  if (r >= totalRows() || c >= cols) return {};
  switch (role) {
    case Qt::DisplayRole:
      return text(r, c);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(toQt(c < fixedCols ? fixedAlign[c] : colAlign[c], cell(r, c)));
    case Qt::BackgroundRole: {
      const CellStyle* s = style(r, c);
      if (s && s->back.isValid()) return s->back;
      if (c < fixedCols) return fixedBack;
      return {};
    }
    case Qt::ForegroundRole: {
      const CellStyle* s = style(r, c);
      return s && s->fore.isValid() ? QVariant(s->fore) : QVariant();
    }
    case Qt::FontRole: {
      const CellStyle* s = style(r, c);
      if (!s || (!s->bold && !s->italic)) return {};
      QFont f = s->bold ? boldFont : plainFont;
      f.setItalic(s->italic);
      return f;
    }
    default:
      return {};
  }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || fixedRows() == 0 || section < 0 || section >= cols) return {};
  if (role == Qt::DisplayRole) return text(0, section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(toQt(fixedAlign[section], cell(0, section)));
  return {};
}

void FlexGridModel::setCols(int n) {
  beginResetModel();
  cols = n;
  colAlign.resize(n, FlexAlign::General);
  fixedAlign.resize(n, FlexAlign::LeftCenter);
  // Only ever lowered here, so widening the grid again does not bring it back to the fill's own
  // width.
  fillCols = std::min(fillCols, n);
  for (RowPart* p : {&head, &body}) {
    // Rows are cut but not lengthened: after growth a row's own cells and styles may be fewer than
    // cols.
    for (RowCells& row : p->rows)
      if (row.own.size() > n) row.own.resize(n);
    for (auto& x : p->extra)
      if (x && int(x->styles.size()) > n) x->styles.resize(n);
  }
  endResetModel();
}

void FlexGridModel::setRowCount(int n) {
  const int old = totalRows();
  if (n == old) return;
  if (n > old) {
    // Qt wants model rows, both ends included: with one fixed row, going from 3 to 5 grid rows
    // inserts model rows 2 to 3. n must not be below the fixed rows.
    beginInsertRows({}, old - fixedRows(), n - 1 - fixedRows());
    body.resize(n - fixedRows());
    endInsertRows();
  } else {
    beginRemoveRows({}, n - fixedRows(), old - 1 - fixedRows());
    body.resize(n - fixedRows());
    dropUnusedFill();
    endRemoveRows();
  }
}

void FlexGridModel::takeFill(FlexGridRows&& rows) {
  const int n = rows.rows();
  fill = std::move(rows);
  rows = FlexGridRows();  // the last fill's buffers let go
  fillInUse = true;
  fillCols = std::min(fill.cols(), cols);
  // Cleared before the resize so that no old row survives with cells of its own. No model signal
  // is sent here; the caller has to announce the change.
  body.rows.clear();
  body.rows.resize(size_t(n));
  for (int i = 0; i < n; ++i) body.rows[size_t(i)].fill = i;
  body.extra.clear();
}

void FlexGridModel::setFixedRows(int n) {
  beginResetModel();
  // The first body row becomes the header, so the total stays the same; only an empty grid gains a
  // row. Going back to 0 puts the header on top of the body again.
  if (n == 1 && head.size() == 0) {
    if (body.size() > 0) {
      ownCells(0);  // the header row holds its own texts
      head.insert(0, std::move(body.rows[0]), body.takeExtra(0));
      body.erase(0);
      dropUnusedFill();
    } else {
      head.resize(1);
    }
  } else if (n == 0 && head.size() == 1) {
    body.insert(0, std::move(head.rows[0]), head.takeExtra(0));
    head = RowPart();
  }
  endResetModel();
}

void FlexGridModel::sortRows(int col, int code) {
  const int n = body.size();
  if (n < 2 || col < 0 || col >= cols) return;
  // Codes other than the two generic ones sort as text, ascending unless StringDescending, so
  // codes meant to do nothing must be stopped by the caller.
  const bool generic = code == FlexSort::GenericAscending || code == FlexSort::GenericDescending;
  const bool descending = code == FlexSort::GenericDescending || code == FlexSort::StringDescending;
  const int fixed = fixedRows();
  auto text = [&](int i) { return cell(i + fixed, col); };
  auto textLess = [](QStringView a, QStringView b) { return QtPrivate::compareStrings(a, b, Qt::CaseSensitive) < 0; };

  std::vector<int> order;
  if (!generic) {
    struct Key {
      QStringView text;
      int row;
    };
    std::vector<Key> keys(n);
    // The keys view the cells' texts, so no row may change or move until the order is ready.
    for (int i = 0; i < n; ++i) keys[i] = {text(i), i};
    order = orderBy(keys, descending, [&](const Key& a, const Key& b) { return textLess(a.text, b.text); });
  } else {
    // Numbers become integers at the column's largest number of decimals, 64 bits wide when
    // they fit (amounts do): one pass reads each text once. Wider numbers take a slower
    // path, 128 bits or digit by digit.
    struct Key {
      qint64 value;
      int row;
      qint16 decimals;
      bool number;
    };
    std::vector<Key> keys(n);
    int maxWhole = 0, maxFrac = 0;
    for (int i = 0; i < n; ++i) {
      Number x;
      keys[i] = {0, i, 0, parseNumber(text(i), &x)};
      if (!keys[i].number) continue;
      maxWhole = std::max(maxWhole, int(x.whole.size()));
      maxFrac = std::max(maxFrac, int(x.frac.size()));
      // 18 digits always fit in a qint64. The value is scaled by the number's own decimals for
      // now, as the column's maximum is known only after the loop.
      if (x.whole.size() + x.frac.size() <= 18) {
        keys[i].value = scaled<qint64>(x, int(x.frac.size()));
        keys[i].decimals = qint16(x.frac.size());
      }
    }
    auto numbersFirst = [&](auto sameKind) {
      // sameKind is captured by copy because the returned lambda outlives the call. Descending
      // swaps the arguments, which puts text cells ahead of the numbers.
      return [&, sameKind](const auto& a, const auto& b) {
        if (a.number != b.number) return a.number;  // numbers before text
        if (!a.number) return textLess(text(a.row), text(b.row));
        return sameKind(a, b);
      };
    };
    // The widest whole part and the longest decimals may come from different cells, so their sum
    // bounds every scaled value.
    if (maxWhole + maxFrac <= 18) {
      static const qint64 pow10[19] = {1LL,
                                       10LL,
                                       100LL,
                                       1000LL,
                                       10000LL,
                                       100000LL,
                                       1000000LL,
                                       10000000LL,
                                       100000000LL,
                                       1000000000LL,
                                       10000000000LL,
                                       100000000000LL,
                                       1000000000000LL,
                                       10000000000000LL,
                                       100000000000000LL,
                                       1000000000000000LL,
                                       10000000000000000LL,
                                       100000000000000000LL,
                                       1000000000000000000LL};
      // Brings all numbers to one scale: with 12.5 and 3.125, maxFrac is 3, so 125 becomes 12500
      // against 3125.
      for (Key& k : keys)
        if (k.number) k.value *= pow10[maxFrac - k.decimals];
      order = orderBy(keys, descending, numbersFirst([](const Key& a, const Key& b) { return a.value < b.value; }));
    } else if (maxWhole + maxFrac <= 36) {
      struct WideKey {
        __int128 value;
        int row;
        bool number;
      };
      std::vector<WideKey> wide(n);
      for (int i = 0; i < n; ++i) {
        Number x;
        wide[i] = {0, i, keys[i].number};
        // Parsed again, since the first pass left the value at 0 for numbers over 18 digits; up to
        // 36 digits fit in 128 bits.
        if (wide[i].number && parseNumber(text(i), &x)) wide[i].value = scaled<__int128>(x, maxFrac);
      }
      order =
          orderBy(wide, descending, numbersFirst([](const WideKey& a, const WideKey& b) { return a.value < b.value; }));
    } else {
      order = orderBy(keys, descending, numbersFirst([&](const Key& a, const Key& b) {
                        Number x, y;
                        parseNumber(text(a.row), &x);
                        parseNumber(text(b.row), &y);
                        return compareNumbers(x, y) < 0;
                      }));
    }
  }

  // Persistent indexes are not remapped, so they stay on their row number instead of following the
  // moved row.
  emit layoutAboutToBeChanged();
  permute(body.rows, order);
  if (!body.extra.empty()) {
    // extra may be shorter than the body, and permute reaches up to n - 1, so it is filled up
    // first. Colours and row data then move with their rows.
    body.extra.resize(n);
    permute(body.extra, order);
  }
  emit layoutChanged();
}

bool FlexGrid::readsAsNumber(QStringView text) { return parseNumber(text, nullptr); }
