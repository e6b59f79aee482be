#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "common/workbook.h"
#include "common/zip_reader.h"

// The workbook reader's parts that the export uses (inside common only).
namespace xlsx {

// "不是可读的Excel工作簿(what)"
QString readError(const QString& what);
// The refusal of a workbook holding what this program cannot keep.
QString keptNot();

// What reading a sheet hands on, in the file's order: columns, then rows (a row's format
// before its cells), then merges.
class SheetSink {
 public:
  virtual ~SheetSink() = default;
  virtual void column(int col, const ColumnInfo& info) = 0;
  virtual void row(int row, const RowInfo& info) = 0;  // only a row with a format of its own
  virtual void cell(int row, int col, Cell&& cell) = 0;
  virtual void merge(const Range& r) = 0;
};

// Which cells of a sheet are stored, and the bounds of all its cells that hold something.
struct CellFilter {
  std::function<bool(int row, int col)> keep;  // empty: every cell
  std::optional<Range>* bounds = nullptr;
  bool* ordered = nullptr;  // false once a row comes before a row read already
};

// An existing workbook opened for reading: its parts listed and checked, the styles read, the
// sheets named; each sheet's cells are read on request, streamed from the archive (the shared
// strings with the first).
class BookReader {
 public:
  bool open(const QString& path, QString* error);
  // Lets the file go (it is held open from open() on, its parts read when asked for).
  void close();
  // Reads sheet i (what open() named) into `sheet`, its cells as the filter says.
  bool readSheet(size_t i, Sheet* sheet, QString* error, const CellFilter& filter = {}) const;
  // Hands sheet i's content to `sink` as it is inflated and read, a block at a time.
  bool stream(size_t i, SheetSink& sink, QString* error) const;

  // The styles and the sheets' names (no content until readSheet).
  Workbook& book() { return book_; }
  // The archive and the member of sheet i, for a copy that keeps the parts as they are.
  const ZipReader& zip() const { return zip_; }
  const QString& part(size_t i) const { return parts_[i]; }

 private:
  ZipReader zip_;
  Workbook book_;
  mutable std::optional<QStringList> shared_;
  std::vector<QString> parts_;
};

}  // namespace xlsx
