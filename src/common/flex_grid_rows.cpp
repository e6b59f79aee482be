#include "common/flex_grid_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Eight bytes of plain ASCII written as eight UTF-16 units; false (nothing written) when one of
// them is not ASCII.
inline bool widenAscii8(const unsigned char* in, char16_t* out) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(v) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
#else
  quint64 w;
  std::memcpy(&w, in, 8);
  if (w & 0x8080808080808080ull) return false;
  for (int k = 0; k < 8; ++k) out[k] = char16_t((w >> (8 * k)) & 0xff);
#endif
  return true;
}
}  // namespace

template <class T>
T* FlexGridRows::Block<T>::room(qsizetype n) {
  if (size + n > capacity) {
    const qsizetype want = std::max({size + n, 2 * capacity, qsizetype(4096 / sizeof(T))});
    void* p = std::realloc(data, size_t(want) * sizeof(T));
    if (!p) qBadAlloc();
    data = static_cast<T*>(p);
    capacity = want;
  }
  return data + size;
}

void FlexGridRows::reserve(int rows, qsizetype charsPerRow) {
  if (rows <= 0) return;
  cells_.room(qsizetype(rows) * cols_);
  firstChars_.room(rows);
  chars_.room(std::min(qsizetype(rows) * std::max<qsizetype>(charsPerRow, 0), maxChars_ - chars_.size));
}

void FlexGridRows::clear(int cols) {
  cols_ = std::max(cols, 0);
  rows_ = 0;
  next_ = rowEnd_ = 0;
  cells_.size = chars_.size = firstChars_.size = 0;
  countedLen_ = 0;
  lateCols_ = numbersLate_ = 0;
  late_ = nullptr;
  lateDone_.clear();
  blocksLeft_ = 0;
  lateChunks_.clear();
  lateWindows_.clear();
}

void FlexGridRows::setLateCells(quint64 columns, quint64 numbersWritten,
                                std::function<void(FlexGridRows&, int, int)> write) {
  if (cols_ < 64) columns &= (quint64(1) << cols_) - 1;
  if (!columns || !write || rows_ == 0) return;
  lateCols_ = columns;
  numbersLate_ = columns & ~numbersWritten;
  late_ = std::move(write);
  blocksLeft_ = (rows_ + kLateRows - 1) / kLateRows;
  lateDone_.assign(size_t(blocksLeft_ + 63) / 64, 0);
}

void FlexGridRows::writeLateNow(int row) {
  if (row >= 0) {
    const int block = row / kLateRows;
    writeLateRows(block * kLateRows, std::min(rows_, (block + 1) * kLateRows));
    return;
  }
  // every block left, a run of blocks at a time
  for (int block = 0; lateCols_ && block * kLateRows < rows_;) {
    if (blockWritten(block)) {
      ++block;
      continue;
    }
    int end = block + 1;
    while (end * kLateRows < rows_ && !blockWritten(end)) ++end;
    writeLateRows(block * kLateRows, std::min(rows_, end * kLateRows));
    block = end;
  }
}

void FlexGridRows::writeLateRows(int first, int end) {
  for (int b = first / kLateRows; b * kLateRows < end; ++b) {
    lateDone_[size_t(b) / 64] |= quint64(1) << (b % 64);
    --blocksLeft_;
  }
  // the late texts go past the windows taken: the spans' starts must stay below kLate
  const qsizetype place = qsizetype(lateWindows_.size()) << kWindowBits;
  const qsizetype next = next_, rowEnd = rowEnd_;
  Block<char16_t> chunk;
  std::swap(chars_, chunk);
  spanBase_ = kLate | quint32(std::min(place, kMaxChars));
  maxChars_ = std::max<qsizetype>(kMaxChars - place, 0);
  // a copy writes, so that the last block can drop the writer (and what it reads from) after;
  // what it writes reads as written
  const std::function<void(FlexGridRows&, int, int)> write = late_;
  const quint64 lateCols = std::exchange(lateCols_, 0);
  write(*this, first, end);
  if (blocksLeft_) {
    lateCols_ = lateCols;
  } else {
    late_ = nullptr;
    numbersLate_ = 0;
  }
  spanBase_ = 0;
  maxChars_ = kMaxChars;
  std::swap(chars_, chunk);
  next_ = next;
  rowEnd_ = rowEnd;
  for (qsizetype at = 0; at < chunk.size; at += qsizetype(1) << kWindowBits) lateWindows_.push_back(chunk.data + at);
  if (chunk.size) lateChunks_.push_back(std::move(chunk));
}

bool FlexGridRows::lateCell(int row, int col) {
  next_ = rowEnd_ = 0;  // nothing to add to unless a late cell is being written
  if (spanBase_ == 0 || row < 0 || row >= rows_ || col < 0 || col >= cols_) return false;
  if (cells_.data[qsizetype(row) * cols_ + col].size) return false;
  next_ = qsizetype(row) * cols_ + col;
  rowEnd_ = qsizetype(row + 1) * cols_;
  return true;
}

void FlexGridRows::addRow() {
  *firstChars_.room(1) = quint32(chars_.size);
  ++firstChars_.size;
  Span* row = cells_.room(cols_);
  static_assert(std::is_trivially_copyable_v<Span>);
  std::memset(static_cast<void*>(row), 0, size_t(cols_) * sizeof(Span));  // all empty: a span of zeros
  next_ = cells_.size;
  cells_.size += cols_;
  rowEnd_ = cells_.size;
  ++rows_;
}

FlexGridRows::Span FlexGridRows::placed(qsizetype from) {
  const Span s{quint32(from) + spanBase_, quint32(chars_.size - from)};
  put(s);
  return s;
}

char16_t* FlexGridRows::cellRoom(qsizetype n) {
  if (full() || n > maxChars_ - chars_.size) return nullptr;
  return chars_.room(n);
}

FlexGridRows::Span FlexGridRows::cellWritten(const char16_t* end) {
  const qsizetype from = chars_.size;
  chars_.size = end - chars_.data;
  if (chars_.size == from) {
    put({});
    return {};
  }
  return placed(from);
}

FlexGridRows::Span FlexGridRows::addNumber(qint64 n) {
  char16_t* out = cellRoom(21);
  if (!out) {
    put({});
    return {};
  }
  // a row number: the last number's digits, one up
  if (n > 0 && n == counted_ + 1 && countedLen_ > 0) {
    char16_t* at = countedDigits_ + countedLen_;
    while (at != countedDigits_ && at[-1] == u'9') *--at = u'0';
    if (at == countedDigits_) {  // 99… to 100…
      countedDigits_[0] = u'1';
      countedDigits_[countedLen_++] = u'0';
    } else {
      ++at[-1];
    }
    counted_ = n;
    std::memcpy(out, countedDigits_, size_t(countedLen_) * sizeof(char16_t));
    return cellWritten(out + countedLen_);
  }
  const bool negative = n < 0;
  quint64 v = negative ? 0 - quint64(n) : quint64(n);
  int digits = 1;
  for (quint64 rest = v / 10; rest; rest /= 10) ++digits;
  if (negative) *out++ = u'-';
  char16_t* end = out + digits;
  for (char16_t* at = end; at != out; v /= 10) *--at = char16_t(u'0' + v % 10);
  counted_ = n;
  countedLen_ = negative ? 0 : digits;
  if (!negative) std::memcpy(countedDigits_, out, size_t(digits) * sizeof(char16_t));
  return cellWritten(end);
}

FlexGridRows::Span FlexGridRows::add(QStringView text) {
  if (full() || text.isEmpty() || text.size() > maxChars_ - chars_.size) {
    put({});
    return {};
  }
  const qsizetype from = chars_.size;
  std::memcpy(chars_.room(text.size()), text.utf16(), size_t(text.size()) * sizeof(char16_t));
  chars_.size += text.size();
  return placed(from);
}

FlexGridRows::Span FlexGridRows::addUtf8(QByteArrayView utf8) {
  const qsizetype n = utf8.size();
  // UTF-8 never takes fewer bytes than UTF-16 takes units: n is room enough for what is decoded here
  if (full() || n == 0 || n > maxChars_ - chars_.size) {
    put({});
    return {};
  }
  const qsizetype from = chars_.size;
  char16_t* out = chars_.room(n);
  // Most cells are short, plain ASCII or Chinese text of two- and three-byte sequences: those
  // are decoded here, ASCII eight bytes at a time; any other byte (a longer sequence, a
  // malformed one, a code point the decoder may treat apart) sends the whole text through the
  // decoder.
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  qsizetype i = 0, o = 0;
  bool lastEight = n >= 8;  // the last eight bytes not yet tried as one
  while (i < n) {
    const unsigned b = s[i];
    if (b < 0x80) {
      if (n - i >= 8) {
        if (widenAscii8(s + i, out + o)) {
          i += 8;
          o += 8;
          continue;
        }
      } else if (lastEight) {
        // fewer than eight left: the last eight at once when all are ASCII, those before i
        // written again where they were (one unit per byte)
        lastEight = false;
        if (widenAscii8(s + n - 8, out + o + (n - i) - 8)) {
          o += n - i;
          i = n;
          continue;
        }
      }
      out[o++] = char16_t(b);
      ++i;
    } else if ((b & 0xf0) == 0xe0 && n - i >= 3) {
      const unsigned b1 = s[i + 1], b2 = s[i + 2];
      if (((b1 & 0xc0) ^ 0x80) | ((b2 & 0xc0) ^ 0x80)) break;
      const unsigned cp = ((b & 0x0f) << 12) | ((b1 & 0x3f) << 6) | (b2 & 0x3f);
      if (cp < 0x800 || cp - 0xd800 < 0x800 || cp >= 0xfdd0) break;
      out[o++] = char16_t(cp);
      i += 3;
    } else if (b >= 0xc2 && b < 0xe0 && i + 1 < n && (s[i + 1] & 0xc0) == 0x80) {
      out[o++] = char16_t(((b & 0x1f) << 6) | (s[i + 1] & 0x3f));
      i += 2;
    } else {
      break;
    }
  }
  if (i == n) {
    chars_.size += o;
  } else {
    const qsizetype need = std::max(n, utf8_.requiredSpace(n));
    if (need > maxChars_ - chars_.size) {
      put({});
      return {};
    }
    out = chars_.room(need);
    QChar* end = utf8_.appendToBuffer(reinterpret_cast<QChar*>(out), utf8);
    chars_.size += reinterpret_cast<char16_t*>(end) - out;
  }
  return placed(from);
}

FlexGridRows::Span FlexGridRows::addUtf8Trimmed(QByteArrayView utf8) {
  if (full()) {
    put({});
    return {};
  }
  // ends that are plain ASCII other than blanks need no trimming, nor do ends from U+4000 up (a
  // Chinese text's): no space lies past U+3000
  auto plain = [](char ch) { return ch > ' ' && static_cast<signed char>(ch) > 0 && ch != 0x7f; };
  auto high = [](char ch) { return static_cast<unsigned char>(ch) >= 0xe4 && static_cast<unsigned char>(ch) <= 0xef; };
  auto follows = [](char ch) { return (static_cast<unsigned char>(ch) & 0xc0) == 0x80; };
  const qsizetype n = utf8.size();
  if (n > 0 && (plain(utf8.front()) || high(utf8.front())) &&
      (plain(utf8.back()) || (n >= 3 && high(utf8[n - 3]) && follows(utf8[n - 2]) && follows(utf8[n - 1]))))
    return addUtf8(utf8);
  const Span whole = addUtf8(utf8);
  if (whole.size == 0) return whole;
  const quint32 start = whole.start - spanBase_;
  const QStringView v(chars_.data + start, whole.size);
  const QStringView t = v.trimmed();
  if (t.size() == v.size()) return whole;
  const quint32 kept = quint32(start + (t.data() - v.data()));
  const Span s = t.isEmpty() ? Span{} : Span{kept + spanBase_, quint32(t.size())};
  cells_.data[next_ - 1] = s;
  chars_.size = t.isEmpty() ? start : kept + s.size;  // the blanks at the end given back
  return s;
}

QStringList FlexGridRows::rowTexts(int row) const {
  QStringList out;
  if (row < 0 || row >= rows_) return out;
  out.reserve(cols_);
  for (int c = 0; c < cols_; ++c) out << at(row, c).toString();
  return out;
}
