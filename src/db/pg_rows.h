#pragma once
#include <libpq-fe.h>

#include <QMetaType>
#include <QVariant>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How the values of a PostgreSQL result are read, in one place: the type numbers of the catalogue,
// the text of a value as libpq hands it (from a whole result or a line of COPY's text form), and
// the value the driver would make of that text. pg_exec, text_rows and the COPY read use it; only
// the driver reads the results of the statements it runs itself.
namespace db::pg {

// the type numbers of the catalogue, as the driver reads them
namespace type {
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kRegproc = 24, kOid = 26, kXid = 28,
              kCid = 29, kFloat4 = 700, kFloat8 = 701, kAbstime = 702, kReltime = 703, kDate = 1082, kTime = 1083,
              kTimestamp = 1114, kTimestampTz = 1184, kTimeTz = 1266, kNumeric = 1700;
}

// What a column's values are read as.
enum class Kind : unsigned char { Text, Bool, Int, BigInt, Numeric, Real, Date, Time, Moment, Bytes };
Kind kindOf(Oid t);
// The type of the driver's value for the kind.
QMetaType metaTypeOf(Kind k);
// A day or a moment: its text never reads as a number (the engine writes a day with separators, or
// as a word).
inline bool isDay(Kind k) { return k == Kind::Date || k == Kind::Moment; }

// A value's text, valid while the result (or the line) it was read from is: the engine's bytes,
// a boolean as the driver prints it ("true", "false"); no text for Null.
struct Text {
  const char* data = nullptr;
  qsizetype size = 0;
  bool null = true;
};

// The value the driver makes of a text of the kind (an exact number stays text where `exact`).
QVariant valueOf(const Text& t, Kind k, bool exact);

// The length of a text up to its terminator, for the short values of a list: sixteen bytes at a
// time, each load within one aligned block, so that none reaches a page past the text's.
inline qsizetype textLength(const char* p) {
#if defined(__SSE2__)
  const auto at = reinterpret_cast<quintptr>(p);
  const auto* block = reinterpret_cast<const __m128i*>(at & ~quintptr(15));
  const __m128i zero = _mm_setzero_si128();
  unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(block), zero))) >> (at & 15);
  if (ends) return qsizetype(std::countr_zero(ends));
  for (;;) {
    ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(++block), zero)));
    if (ends) return reinterpret_cast<const char*>(block) - p + std::countr_zero(ends);
  }
#else
  return qsizetype(std::strlen(p));
#endif
}

// The kinds of a result's columns, and its rows read by them.
class Columns {
 public:
  Columns() = default;
  explicit Columns(std::vector<Kind> kinds, bool binary = false)
      : kinds_(std::move(kinds)),
        binary_(binary),
        booleans_(std::find(kinds_.begin(), kinds_.end(), Kind::Bool) != kinds_.end()) {}
  static Columns of(const PGresult* r);
  int size() const { return int(kinds_.size()); }
  Kind kind(int i) const { return kinds_[size_t(i)]; }
  const std::vector<Kind>& kinds() const { return kinds_; }

  // Value (row, col) of a whole result.
  Text at(const PGresult* r, int row, int col) const {
    Text t = raw(r, row, col);
    return kind(col) == Kind::Bool ? written(t) : t;
  }

  // The values of columns `cols` of row `row` into cells[col] (any struct with data, size and null).
  template <class Cell>
  void read(const PGresult* r, int row, const std::vector<int>& cols, Cell* cells) const {
    for (const int i : cols) {
      const Text t = raw(r, row, i);
      Cell& c = cells[i];
      c.data = t.data;
      c.size = t.size;
      c.null = t.null;
    }
    if (booleans_)
      for (const int i : cols)
        if (kinds_[size_t(i)] == Kind::Bool) {
          const Text t = written({cells[i].data, cells[i].size, cells[i].null});
          cells[i].data = t.data;
          cells[i].size = t.size;
        }
  }

  // A line of COPY's text form into cells[0 .. size()), in place: tabs apart, \N for Null,
  // backslash escapes for the characters that would break the line. False when the line does not
  // have the columns.
  template <class Cell>
  bool read(char* line, int size, Cell* cells) const {
    if (size > 0 && line[size - 1] == '\n') --size;
    char* at = line;
    char* const end = line + size;
    const size_t n = kinds_.size();
    for (size_t i = 0; i < n; ++i) {
      char* stop = static_cast<char*>(std::memchr(at, '\t', size_t(end - at)));
      if (!stop) stop = end;
      if ((stop == end) != (i + 1 == n)) return false;
      Text t;
      if (!(stop - at == 2 && at[0] == '\\' && at[1] == 'N')) {
        t = {at, stop - at, false};
        if (std::memchr(at, '\\', size_t(stop - at))) t.size = unescape(at, stop);
        if (kinds_[i] == Kind::Bool) t = written(t);
      }
      Cell& c = cells[i];
      c.data = t.data;
      c.size = t.size;
      c.null = t.null;
      at = stop + 1;
    }
    return true;
  }

 private:
  // the value's own bytes, or none for Null
  Text raw(const PGresult* r, int row, int col) const {
    const char* v = PQgetvalue(r, row, col);
    // a text value ends at its terminator, where libpq's length says it ends: found here without
    // a second call; only an empty value can be Null, so the third call is left to those
    const qsizetype n = binary_ ? PQgetlength(r, row, col) : textLength(v);
    if (n == 0 && PQgetisnull(r, row, col)) return {};
    return {v, n, false};
  }
  // a boolean as the driver prints it
  static Text written(Text t) {
    if (t.null) return t;
    const bool yes = t.size > 0 && t.data[0] == 't';
    return {yes ? "true" : "false", yes ? 4 : 5, false};
  }
  // COPY writes \b \f \n \r \t \v and \\; any other escaped character stands for itself
  static qsizetype unescape(char* from, char* end);

  std::vector<Kind> kinds_;
  bool binary_ = false;    // a result of binary values, whose lengths libpq alone knows
  bool booleans_ = false;  // whether any column is a boolean
};

}  // namespace db::pg
