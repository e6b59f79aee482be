#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "db/connection.h"

struct pg_result;

namespace db {

namespace pg {
class Columns;
}

// One row of a result as the engine writes its values: UTF-8 text, dates and moments in ISO form
// ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), numbers in their plain decimal form. Valid only inside
// the callback that receives it.
class TextRow {
 public:
  int size() const { return int(cells_.size()); }
  bool isNull(int i) const { return cells_[i].null; }
  // Empty for Null.
  QByteArrayView utf8(int i) const { return {cells_[i].data, cells_[i].size}; }
  // Null reads as a null text.
  QString text(int i) const {
    const Cell& c = cells_[i];
    return c.null ? QString() : QString::fromUtf8(c.data, c.size);
  }
  // The text as a value, invalid for Null: for the readers of dates and amounts that take the
  // driver's values.
  QVariant value(int i) const { return isNull(i) ? QVariant() : QVariant(text(i)); }
  // The rows of the whole result when the engine knows them before they are read (PostgreSQL
  // hands the result over whole, unless it streams it); -1 when not.
  int resultRows() const { return resultRows_; }
  // Whether value i was left to be read later from the kept result (readTextRows with
  // LaterValues): it is then empty.
  bool later(int i) const { return cells_[i].later; }
  // Whether every value was read now.
  bool allRead() const { return !someLater_; }

 private:
  friend class TextRowReader;
  friend class KeptTextRows;
  struct Cell {
    const char* data = nullptr;
    qsizetype size = 0;
    bool null = true;
    bool later = false;
  };
  std::vector<Cell> cells_;
  int resultRows_ = -1;
  bool someLater_ = false;
};

// The values a read leaves for later (readTextRows with a kept result), bits by column (the
// first 64 columns).
struct LaterValues {
  quint64 columns = 0;
  // Left for later too where the engine's type of the column is a day or a moment, whose text
  // never reads as a number (the engine writes a day with separators, or as a word).
  quint64 ifDays = 0;
};

// The engine's whole result of a read, kept after its rows were handed over so that the values
// left unread then can be read when first wanted. It holds the result's memory until dropped.
class KeptTextRows {
 public:
  KeptTextRows(const KeptTextRows&) = delete;
  KeptTextRows& operator=(const KeptTextRows&) = delete;
  ~KeptTextRows();
  int rows() const;
  // Hands rows [first, end) to `row` again, now with all their values.
  void read(int first, int end, const std::function<void(const TextRow&)>& row) const;
  // The same with the values of `columns` only (bits by column, the first 64; any after them
  // always), the others left empty and later().
  void read(int first, int end, quint64 columns, const std::function<void(const TextRow&)>& row) const;

 private:
  friend class TextRowReader;
  KeptTextRows(pg_result* r, pg::Columns columns);
  // Rows [first, end) of a whole result to `fn`, each with the values of columns `now` (the
  // others empty, as row's cells are).
  static void hand(pg_result* r, const pg::Columns& columns, const std::vector<int>& now, int first, int end,
                   TextRow& row, const std::function<void(const TextRow&)>& fn);
  pg_result* result_;
  std::unique_ptr<const pg::Columns> columns_;
};

// Runs a bound read statement and hands every row to `row` as text. On SQLite and PostgreSQL the
// rows are read from the engine's own result, without a QVariant per value; on any other driver
// through the statement's values. The statement's error handling is Query::exec's; a failure
// while reading (SQLite steps row by row) is reported the same way. False and q.error() on
// failure; rows already handed over stay with the caller.
bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row);
// The same, for a caller that can drop what it has been handed: on PostgreSQL the rows are handed
// over as they arrive (resultRows() is -1), and `restart` runs when the rows handed so far are to
// be dropped because the statement runs again; the caller then ends with the rows of one whole run.
// The session is busy while the rows arrive: `row` runs no statement of its own on it.
bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row, const std::function<void()>& restart);
// The same, leaving the values `later` names unread where the engine's whole result can be kept
// (a bound statement on PostgreSQL): *kept then holds it, to read them from when they are wanted.
// Elsewhere, or when no value is left, every value is read now (TextRow::allRead) and *kept is
// left null.
bool readTextRows(Query& q, const std::function<void(const TextRow&)>& row, LaterValues later,
                  std::shared_ptr<const KeptTextRows>* kept);

// Tests switch this off to compare the engines' own reading with the general one, and count the
// results read from the engines' own handles.
inline bool nativeTextRows = true;
inline int nativeTextReads = 0;
// Of those, the PostgreSQL reads whose rows were copied out as they arrived.
inline int copiedTextReads = 0;

}  // namespace db
