#pragma once
#include <QByteArrayView>
#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/text_rows.h"

namespace stats {

// The shown texts of one column of a fill, each made once per distinct stored value: the rows
// that repeat a value (a category, a state, a department, a date, a contract's own figures over
// its instalments) share one string. That saves the conversion, an allocation per cell, and its
// free when the next fill replaces this one.
class ColumnTexts {
 public:
  // Last: a column whose values repeat only in runs (a contract's number over its instalments)
  // remembers the last value alone.
  enum class Keep { All, Last };
  explicit ColumnTexts(Keep keep = Keep::All) : keep_(keep) {}

  // `make` turns the stored text into the shown one; it runs once per distinct value (once per
  // run of equal values with Keep::Last).
  template <class Make>
  const QString& get(QByteArrayView stored, Make&& make) {
    const std::string_view key(stored.data(), size_t(stored.size()));
    // sorted fills repeat the value of the row before most often
    if (lastKey_ && *lastKey_ == key) return *lastText_;
    if (keep_ == Keep::Last) {
      runKey_.assign(key);
      runText_ = make(stored);
      lastKey_ = &runKey_;
      lastText_ = &runText_;
      return runText_;
    }
    auto it = seen_.find(key);
    if (it == seen_.end()) it = seen_.emplace(std::string(key), make(stored)).first;
    lastKey_ = &it->first;
    lastText_ = &it->second;
    return it->second;
  }

  // Cell i of a row: Null shows as no text.
  template <class Make>
  QString cell(const db::TextRow& row, int i, Make&& make) {
    return row.isNull(i) ? QString() : get(row.utf8(i), make);
  }
  // The stored text itself.
  QString cell(const db::TextRow& row, int i) { return cell(row, i, plain); }

  static QString plain(QByteArrayView stored) { return QString::fromUtf8(stored); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  Keep keep_;
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> seen_;
  std::string runKey_;
  QString runText_;
  const std::string* lastKey_ = nullptr;
  const QString* lastText_ = nullptr;
};

}  // namespace stats
