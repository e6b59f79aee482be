#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// The rows of one grid fill with all their texts in one UTF-16 buffer, each cell a span of it:
// a long fill costs no allocation per cell, and the grid keeps the buffer as it is handed over
// (FlexGrid::setDataRows). Cells go in row by row, in column order; cells not added are empty,
// cells past the columns are dropped. Cells can be left to be written when first read
// (setLateCells).
class FlexGridRows {
 public:
  // Where a cell's text lies. A span added once can be added again: a text that repeats down a
  // list is stored once.
  struct Span {
    quint32 start = 0, size = 0;
  };

  explicit FlexGridRows(int cols = 0) : cols_(cols > 0 ? cols : 0) {}
  FlexGridRows(FlexGridRows&& o) noexcept
      : cols_(std::exchange(o.cols_, 0)),
        rows_(std::exchange(o.rows_, 0)),
        next_(std::exchange(o.next_, 0)),
        rowEnd_(std::exchange(o.rowEnd_, 0)),
        cells_(std::move(o.cells_)),
        chars_(std::move(o.chars_)),
        firstChars_(std::move(o.firstChars_)),
        lateCols_(std::exchange(o.lateCols_, 0)),
        numbersLate_(std::exchange(o.numbersLate_, 0)),
        late_(std::exchange(o.late_, nullptr)),
        lateDone_(std::move(o.lateDone_)),
        blocksLeft_(std::exchange(o.blocksLeft_, 0)),
        lateChunks_(std::move(o.lateChunks_)),
        lateWindows_(std::move(o.lateWindows_)) {}
  // Takes the other's rows; the other is left with these (a swap).
  FlexGridRows& operator=(FlexGridRows&& o) noexcept {
    std::swap(cols_, o.cols_);
    std::swap(rows_, o.rows_);
    std::swap(next_, o.next_);
    std::swap(rowEnd_, o.rowEnd_);
    std::swap(cells_, o.cells_);
    std::swap(chars_, o.chars_);
    std::swap(firstChars_, o.firstChars_);
    std::swap(lateCols_, o.lateCols_);
    std::swap(numbersLate_, o.numbersLate_);
    std::swap(late_, o.late_);
    std::swap(lateDone_, o.lateDone_);
    std::swap(blocksLeft_, o.blocksLeft_);
    std::swap(lateChunks_, o.lateChunks_);
    std::swap(lateWindows_, o.lateWindows_);
    return *this;
  }

  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // Room for `rows` rows of about `charsPerRow` characters, so that a fill grows its buffers once.
  void reserve(int rows, qsizetype charsPerRow);
  // No rows, `cols` columns; the buffers are kept for the next fill.
  void clear(int cols);

  // Starts the next row.
  void addRow();
  Span add(QStringView text);
  Span addUtf8(QByteArrayView utf8);  // as QString::fromUtf8 reads it
  // The same, white space at both ends left out as QString::trimmed does.
  Span addUtf8Trimmed(QByteArrayView utf8);
  void add(Span earlier) { put(earlier); }
  // Leaves the next cell empty (a new row's cells are).
  void skip() {
    if (!full()) ++next_;
  }
  Span addNumber(qint64 n);  // in decimal
  // A cell written in place: cellRoom gives room for at most n characters (nullptr when the
  // cell cannot be added: add an empty one instead), cellWritten takes the end of what was
  // written there.
  char16_t* cellRoom(qsizetype n);
  Span cellWritten(const char16_t* end);

  // Empty (and null) outside the rows and columns. Valid until the rows change; the writing of
  // late cells moves no text.
  QStringView at(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
    if (late(col)) writeLate(row);
    return text(cells_.data[qsizetype(row) * cols_ + col]);
  }
  QStringList rowTexts(int row) const;
  // For loops over every cell: the spans of a row (cols() of them) and the text of a span. A
  // late cell's span is empty until it is written (writeLate).
  const Span* rowSpans(int row) const { return cells_.data + qsizetype(row) * cols_; }
  QStringView text(Span s) const {
    if (!s.size) return {};
    if (s.start & kLate) {
      const quint32 at = s.start & ~kLate;
      return QStringView(lateWindows_[at >> kWindowBits] + (at & kWindowMask), qsizetype(s.size));
    }
    return QStringView(chars_.data + s.start, qsizetype(s.size));
  }

  // The cells of `columns` (a bit per column, of the first 64) that the fill left empty are
  // written by `write` when first read (at, rowTexts, writeLate), a block of rows at a time:
  // write(rows, first, end) calls lateCell for each such cell of rows [first, end) and adds its
  // text as a fill adds it. Their texts go into buffers of their own, so that no text read
  // before moves. `numbersWritten`: of those columns, the ones where the fill wrote every cell
  // whose text may read as a number (mayReadAsNumber): their cells left start like no number.
  // Set once the fill's last row is added; dropped with the rows (clear).
  void setLateCells(quint64 columns, quint64 numbersWritten, std::function<void(FlexGridRows&, int, int)> write);
  // Whether column `col` has cells still to be written.
  bool late(int col) const { return col < 64 && (lateCols_ >> col & 1); }
  // Whether those may hold numbers: a pass measuring the numbers of the column writes them first.
  bool numbersLate(int col) const { return col < 64 && (numbersLate_ >> col & 1); }
  // Writes the late cells of `row`'s block, or all (row -1), if any are left. A const read may
  // write them: they are what it reads (a fill's rows are never const themselves).
  void writeLate(int row = -1) const {
    if (lateCols_ && (row < 0 || (row < rows_ && !blockWritten(row / kLateRows))))
      const_cast<FlexGridRows*>(this)->writeLateNow(row);
  }
  // While late cells are written: the next cells added are those of `row` from column `col`
  // on. False when that cell holds text already (the fill wrote it): nothing is to be added.
  bool lateCell(int row, int col);
  // Whether the first byte of a UTF-8 text may start one that reads as a number in a grid (a
  // digit, a sign, a point, a blank): true for every ASCII byte up to '9' and every lead byte
  // of a character up to U+3FFF.
  static bool mayReadAsNumber(QByteArrayView utf8) {
    if (utf8.isEmpty()) return false;
    const auto b = static_cast<unsigned char>(utf8.front());
    return b <= '9' || (b >= 0x80 && b < 0xe4);
  }
  // Whether a cell of `row` holds text written in that row, not a span of an earlier row added
  // again: a pass that measures each text of a column once, where the fill adds a span again
  // only in the column it was written for, need look at no other.
  bool writtenIn(int row, Span s) const { return s.start >= firstCharOf(row); }
  // The start of the characters written in `row`: a span of the row starting before it was
  // written earlier.
  quint32 firstCharOf(int row) const { return firstChars_.data[row]; }

 private:
  // A growing array of plain values in one block of the C heap: a large block grows by
  // remapping, without copying what it holds.
  template <class T>
  struct Block {
    static_assert(std::is_trivially_copyable_v<T>);
    T* data = nullptr;
    qsizetype size = 0, capacity = 0;

    Block() = default;
    Block(Block&& o) noexcept
        : data(std::exchange(o.data, nullptr)),
          size(std::exchange(o.size, 0)),
          capacity(std::exchange(o.capacity, 0)) {}
    Block& operator=(Block&& o) noexcept {
      std::swap(data, o.data);
      std::swap(size, o.size);
      std::swap(capacity, o.capacity);
      return *this;
    }
    ~Block() { std::free(data); }
    // at least n free at the end
    T* room(qsizetype n);
  };

  // whether the last row has room for another cell (none before the first row)
  bool full() const { return next_ >= rowEnd_; }
  void put(Span s) {
    if (full()) return;
    cells_.data[next_++] = s;
  }
  Span placed(qsizetype from);  // the characters from `from` to the end as the next cell
  void writeLateNow(int row);
  bool blockWritten(int block) const { return lateDone_[size_t(block) / 64] >> (block % 64) & 1; }
  void writeLateRows(int first, int end);
  // A late cell's span: its place among the late texts with this bit set. The late texts lie in
  // chunks, one per writing, each taking whole windows of that place (lateWindows_).
  static constexpr quint32 kLate = 1u << 31;
  static constexpr int kWindowBits = 12;
  static constexpr quint32 kWindowMask = (1u << kWindowBits) - 1;
  static constexpr int kLateRows = 128;  // a block of rows whose late cells are written at once

  int cols_ = 0;
  int rows_ = 0;
  qsizetype next_ = 0, rowEnd_ = 0;  // in cells_: the last row's next cell and its end
  Block<Span> cells_;
  Block<char16_t> chars_;
  Block<quint32> firstChars_;  // per row, the characters written before it
  quint64 lateCols_ = 0;       // the columns with cells still to be written
  quint64 numbersLate_ = 0;    // of those, the ones whose late cells may hold numbers
  std::function<void(FlexGridRows&, int, int)> late_;
  std::vector<quint64> lateDone_;  // a bit per block of rows: its late cells written
  int blocksLeft_ = 0;
  std::vector<Block<char16_t>> lateChunks_;
  std::vector<const char16_t*> lateWindows_;  // where each window of the late texts' places lies
  // While late cells are written: kLate and the place of the chunk being written (chars_ is
  // then that chunk), added to a span's start; 0 otherwise.
  quint32 spanBase_ = 0;
  // A span's start has 31 bits (the last tells a late cell): a fill holds at most this many
  // characters in chars_, and as many late ones; a text that would go past it is left empty.
  static constexpr qsizetype kMaxChars = qsizetype(INT_MAX);
  qsizetype maxChars_ = kMaxChars;  // the most characters chars_ may hold now
  // the last number added and its digits (none when it was negative), for the next one up
  qint64 counted_ = 0;
  int countedLen_ = 0;
  char16_t countedDigits_[20];
  QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// The texts of one column that repeat down a fill (a category, a state, a date), each added once
// and its span added again after, found by the engine's bytes of the value they show: an
// open-addressed table with the bytes kept in one block beside it, cheaper per cell than a
// general hash table. Valid for one fill: dropped with its rows.
class SharedSpans {
 public:
  // small at first: a list of a few rows must not pay for tables sized for a company's
  SharedSpans() : slots_(16) {}

  // The cell of `stored`: its text as made before, or `make()` added and remembered (a text
  // made is always looked up: making it costs more than the lookup).
  template <class Make>
  void add(FlexGridRows& out, QByteArrayView stored, Make&& make) {
    if (const FlexGridRows::Span* known = find(stored)) return out.add(*known);
    remember(stored, out.add(make()));
  }
  // The cell of the stored text itself; a column whose texts seldom repeat is converted again.
  [[gnu::always_inline]] void addUtf8(FlexGridRows& out, QByteArrayView stored) {
    if (!worthIt()) return (void)out.addUtf8(stored);
    if (const FlexGridRows::Span* known = find(stored)) return out.add(*known);
    remember(stored, out.addUtf8(stored));
  }

 private:
  // False once a column has shown that its texts seldom repeat (accounts, numbers): converting
  // them again is cheaper than looking them up. A lookup that finds nothing costs about a tenth
  // of converting a Chinese text, so a column that repeats one text in eight (counterparties,
  // whose repeats grow as the list grows) is still looked up.
  bool worthIt() const { return lookups_ < kTrial || 8 * count_ < 7 * lookups_; }

  // The span made of these bytes before; nullptr when there is none, and then remember() takes
  // the span made of them now.
  // (inlined into addUtf8's callers with it: a call costs a fifth of the lookup)
  [[gnu::always_inline]] const FlexGridRows::Span* find(QByteArrayView s) {
    ++lookups_;
    hash_ = hashOf(s);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash_ & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.used) {
        free_ = i;
        return nullptr;
      }
      if (slot.hash == hash_ && slot.size == quint32(s.size()) && same(bytes_.constData() + slot.at, s))
        return &slot.span;
    }
  }
  void remember(QByteArrayView s, FlexGridRows::Span span) {
    slots_[free_] = {hash_, quint32(bytes_.size()), quint32(s.size()), span, true};
    bytes_.append(s);
    if (2 * ++count_ > slots_.size()) grow();
  }

  // The bytes at `a` are those of `s`; a list's texts are short, compared here eight bytes at a
  // time rather than through a call.
  static bool same(const char* a, QByteArrayView s) {
    const char* b = s.data();
    const qsizetype n = s.size();
    if (n < 8) return n == 0 || shortWord(a, n) == shortWord(b, n);
    if (n <= 16) return word(a) == word(b) && word(a + n - 8) == word(b + n - 8);
    for (qsizetype k = 0; k + 8 <= n; k += 8)
      if (word(a + k) != word(b + k)) return false;
    return word(a + n - 8) == word(b + n - 8);  // the last eight, overlapping those compared
  }

  static quint64 word(const char* p) {
    quint64 w;
    std::memcpy(&w, p, 8);
    return w;
  }
  // The bytes of a text of 1 to 7 bytes in one word, read by at most two loads; with its size
  // known, equal words are equal texts (the loads overlap, so each byte is where its place puts it).
  static quint64 shortWord(const char* p, qsizetype n) {
    if (n >= 4) {
      quint32 lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      return quint64(lo) | quint64(hi) << 32;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint64(u[0]) | quint64(u[n >> 1]) << 8 | quint64(u[n - 1]) << 16;
  }

  // A list's texts are short: eight bytes at a time, mixed enough for the table's low bits
  // (qHash costs several times as much per text).
  static size_t hashOf(QByteArrayView s) {
    const char* p = s.data();
    qsizetype n = s.size();
    quint64 h = 0x9e3779b97f4a7c15ull ^ quint64(n);
    if (n < 8) {
      h ^= n > 0 ? shortWord(p, n) * 0xff51afd7ed558ccdull : 0;
    } else if (n <= 32) {
      // up to four words, overlapping at the ends, cover every byte: each weighed apart, so
      // that texts differing in one place (a number in the middle of a name) part
      h ^= word(p) * 0xff51afd7ed558ccdull ^ word(p + n - 8) * 0xc2b2ae3d27d4eb4full;
      if (n > 16) h ^= word(p + 8) * 0x165667b19e3779f9ull ^ word(p + n - 16) * 0xd6e8feb86659fd93ull;
    } else {
      auto mix = [&h](quint64 w) {
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
      };
      for (; n >= 8; p += 8, n -= 8) mix(word(p));
      if (n > 0) mix(word(s.data() + s.size() - 8));  // the last eight, overlapping those mixed
    }
    h = (h ^ (h >> 32)) * 0xc4ceb9fe1a85ec53ull;
    return size_t(h ^ (h >> 29));
  }

  struct Slot {
    size_t hash = 0;
    quint32 at = 0, size = 0;  // the bytes in bytes_
    FlexGridRows::Span span;
    bool used = false;
  };
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& t : old) {
      if (!t.used) continue;
      size_t i = t.hash & mask;
      while (slots_[i].used) i = (i + 1) & mask;
      slots_[i] = t;
    }
  }
  static constexpr size_t kTrial = 2048;
  std::vector<Slot> slots_;
  QByteArray bytes_;
  size_t count_ = 0, lookups_ = 0, hash_ = 0, free_ = 0;
};

// The spans a pass over a fill has met in each column, so that a text shared down a column is
// looked at once: a table per column by the span's start (a shared text keeps its start), sized
// for the rows passed over, where a span met again is nearly always still found. A pass over a
// few rows keeps no table.
class SeenSpans {
 public:
  SeenSpans(int cols, int rows)
      : bits_(std::clamp(int(std::bit_width(unsigned(std::max(rows, 0)))), 4, 12)),
        starts_(rows < kFewRows ? 0 : size_t(std::max(cols, 0)) << bits_, 0) {}
  // True when column `col` met this span before; otherwise it is remembered.
  bool again(int col, FlexGridRows::Span s) {
    if (starts_.empty()) return false;
    quint32& slot = starts_[(size_t(col) << bits_) + ((s.start * 2654435761u) >> (32 - bits_))];
    if (slot == s.start + 1) return true;
    slot = s.start + 1;
    return false;
  }

 private:
  static constexpr int kFewRows = 64;
  int bits_;
  std::vector<quint32> starts_;  // start + 1 of the span in each slot, 0 when free
};
