#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

// The rows of one grid fill with all their texts in one UTF-16 buffer, each cell a span of it:
// a long fill costs no allocation per cell, and the grid keeps the buffer as it is handed over
// (FlexGrid::setDataRows). Cells go in row by row, in column order; cells not added are empty,
// cells past the columns are dropped.
class FlexGridRows {
 public:
  // Where a cell's text lies. A span added once can be added again: a text that repeats down a
  // list is stored once.
  struct Span {
    quint32 start = 0, size = 0;
  };

  explicit FlexGridRows(int cols = 0);
  FlexGridRows(FlexGridRows&& other) noexcept;
  FlexGridRows& operator=(FlexGridRows&& other) noexcept;
  ~FlexGridRows();

  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // Room for `rows` rows of about `charsPerRow` characters, so that a fill grows its buffers once.
  void reserve(int rows, qsizetype charsPerRow);

  // Starts the next row.
  void addRow();
  Span add(QStringView text);
  Span addUtf8(QByteArrayView utf8);  // as QString::fromUtf8 reads it
  // The same, white space at both ends left out as QString::trimmed does.
  Span addUtf8Trimmed(QByteArrayView utf8);
  void add(Span earlier);

  // Empty (and null) outside the rows and columns. Valid until the rows change.
  QStringView at(int row, int col) const;
  QStringList rowTexts(int row) const;

 private:
  char16_t* room(qsizetype n);  // at least n characters free at the end of the buffer
  Span placed(qsizetype from);  // the characters from `from` to the end as the next cell
  void put(Span s);

  struct FreeChars {
    void operator()(char16_t* p) const;
  };
  int cols_ = 0;
  int rows_ = 0;
  int col_ = 0;  // cells the last row has had
  std::vector<Span> cells_;
  std::unique_ptr<char16_t[], FreeChars> chars_;
  qsizetype size_ = 0, capacity_ = 0;
  QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};
