#pragma once
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // run of equal values with Keep::Last). The text stays valid until the next call.
  template <class Make>
  const QString& get(QByteArrayView stored, Make&& make) {
    const std::string_view key(stored.data(), size_t(stored.size()));
    // sorted fills repeat the value of the row before most often
    if (last_ >= 0 && seen_[size_t(last_)].key == key) return seen_[size_t(last_)].text;
    if (keep_ == Keep::Last) {
      seen_.resize(1);
      seen_[0].key.assign(key);
      seen_[0].text = make(stored);
      last_ = 0;
      return seen_[0].text;
    }
    // an open table of small slots, a fill's few thousand values within the processor's cache
    if (seen_.size() * 2 >= slots_.size()) grow();
    const size_t h = std::hash<std::string_view>{}(key);
    const auto tag = std::uint32_t(h >> 32);
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    for (; slots_[i].entry; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.tag == tag && seen_[s.entry - 1].key == key) {
        last_ = int(s.entry - 1);
        return seen_[size_t(last_)].text;
      }
    }
    seen_.push_back({std::string(key), make(stored), tag});
    slots_[i] = {tag, std::uint32_t(seen_.size())};
    last_ = int(seen_.size() - 1);
    return seen_.back().text;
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
  struct Entry {
    std::string key;
    QString text;
    std::uint32_t tag = 0;
  };
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t entry = 0;  // 1 + the index in seen_; 0 for a free slot
  };

  void grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), Slot{});
    const size_t mask = slots_.size() - 1;
    for (size_t e = 0; e < seen_.size(); ++e) {
      const size_t h = std::hash<std::string_view>{}(seen_[e].key);
      size_t i = h & mask;
      while (slots_[i].entry) i = (i + 1) & mask;
      slots_[i] = {seen_[e].tag, std::uint32_t(e + 1)};
    }
  }

  Keep keep_;
  std::vector<Entry> seen_;
  std::vector<Slot> slots_;
  int last_ = -1;
};

}  // namespace stats
