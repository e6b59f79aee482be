#include "common/flex_grid_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
// Spans are 32 bits: a fill holds at most this many characters (8 GB of text), and a text
// that would go past it is left empty.
constexpr qsizetype kMaxChars = qsizetype(std::numeric_limits<quint32>::max());
}  // namespace

void FlexGridRows::FreeChars::operator()(char16_t* p) const { std::free(p); }

FlexGridRows::FlexGridRows(int cols) : cols_(std::max(cols, 0)) {}

FlexGridRows::FlexGridRows(FlexGridRows&& other) noexcept
    : cols_(other.cols_),
      rows_(other.rows_),
      col_(other.col_),
      cells_(std::move(other.cells_)),
      chars_(std::move(other.chars_)),
      size_(other.size_),
      capacity_(other.capacity_) {
  other.rows_ = other.col_ = 0;
  other.cells_.clear();
  other.size_ = other.capacity_ = 0;
}

FlexGridRows& FlexGridRows::operator=(FlexGridRows&& other) noexcept {
  if (this == &other) return *this;
  cols_ = other.cols_;
  rows_ = other.rows_;
  col_ = other.col_;
  cells_ = std::move(other.cells_);
  chars_ = std::move(other.chars_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.rows_ = other.col_ = 0;
  other.cells_.clear();
  other.size_ = other.capacity_ = 0;
  return *this;
}

FlexGridRows::~FlexGridRows() = default;

void FlexGridRows::reserve(int rows, qsizetype charsPerRow) {
  if (rows <= 0) return;
  cells_.reserve(size_t(rows) * size_t(cols_));
  room(std::min(qsizetype(rows) * std::max<qsizetype>(charsPerRow, 0), kMaxChars - size_));
}

char16_t* FlexGridRows::room(qsizetype n) {
  if (n > kMaxChars - size_) return nullptr;
  if (size_ + n > capacity_) {
    // doubling: a large block grows in place or is remapped, its characters not copied
    const qsizetype want = std::max({size_ + n, 2 * capacity_, qsizetype(4096)});
    void* p = std::realloc(chars_.get(), size_t(want) * sizeof(char16_t));
    if (!p) qBadAlloc();
    (void)chars_.release();
    chars_.reset(static_cast<char16_t*>(p));
    capacity_ = want;
  }
  return chars_.get() + size_;
}

void FlexGridRows::addRow() {
  cells_.resize(cells_.size() + size_t(cols_));
  ++rows_;
  col_ = 0;
}

void FlexGridRows::put(Span s) {
  if (rows_ == 0 || col_ >= cols_) return;
  cells_[size_t(rows_ - 1) * size_t(cols_) + size_t(col_++)] = s;
}

FlexGridRows::Span FlexGridRows::placed(qsizetype from) {
  const Span s{quint32(from), quint32(size_ - from)};
  put(s);
  return s;
}

FlexGridRows::Span FlexGridRows::add(QStringView text) {
  if (rows_ == 0 || col_ >= cols_ || text.isEmpty()) {
    put({});
    return {};
  }
  char16_t* out = room(text.size());
  if (!out) {
    put({});
    return {};
  }
  std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
  const qsizetype from = size_;
  size_ += text.size();
  return placed(from);
}

FlexGridRows::Span FlexGridRows::addUtf8(QByteArrayView utf8) {
  if (rows_ == 0 || col_ >= cols_ || utf8.isEmpty()) {
    put({});
    return {};
  }
  char16_t* out = room(utf8_.requiredSpace(utf8.size()));
  if (!out) {
    put({});
    return {};
  }
  const qsizetype from = size_;
  // most cells are short and plain ASCII: widened here, the rest through the decoder
  const char* s = utf8.data();
  qsizetype i = 0;
  const qsizetype n = utf8.size();
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) {
    out[i] = char16_t(s[i]);
    ++i;
  }
  if (i == n) {
    size_ += n;
  } else {
    QChar* end = utf8_.appendToBuffer(reinterpret_cast<QChar*>(out), utf8);
    size_ += reinterpret_cast<char16_t*>(end) - out;
  }
  return placed(from);
}

FlexGridRows::Span FlexGridRows::addUtf8Trimmed(QByteArrayView utf8) {
  if (rows_ == 0 || col_ >= cols_) {
    put({});
    return {};
  }
  const Span whole = addUtf8(utf8);
  if (whole.size == 0) return whole;
  const QStringView v(chars_.get() + whole.start, whole.size);
  const QStringView t = v.trimmed();
  if (t.size() == v.size()) return whole;
  const Span s = t.isEmpty() ? Span{} : Span{quint32(whole.start + (t.data() - v.data())), quint32(t.size())};
  cells_[size_t(rows_ - 1) * size_t(cols_) + size_t(col_ - 1)] = s;
  size_ = t.isEmpty() ? whole.start : s.start + s.size;  // the blanks at the end given back
  return s;
}

void FlexGridRows::add(Span earlier) { put(earlier); }

QStringView FlexGridRows::at(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
  const Span s = cells_[size_t(row) * size_t(cols_) + size_t(col)];
  if (s.size == 0) return {};
  return QStringView(chars_.get() + s.start, qsizetype(s.size));
}

QStringList FlexGridRows::rowTexts(int row) const {
  QStringList out;
  if (row < 0 || row >= rows_) return out;
  out.reserve(cols_);
  for (int c = 0; c < cols_; ++c) out << at(row, c).toString();
  return out;
}
