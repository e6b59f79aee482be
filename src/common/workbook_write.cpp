// Writing a workbook through libxlsxwriter: a new file, or the export's sheet written alone and
// then carried over beside the kept sheets (workbook_copy.cpp).
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <string>

#include "common/workbook_copy.h"
#include "common/workbook_reader.h"
#include "platform/safe_write.h"

namespace xlsx {

namespace {

QByteArray fileName(const QString& path) {
#ifdef Q_OS_WIN
  return path.toUtf8();  // the writer opens UTF-8 names with the wide API there
#else
  return QFile::encodeName(path);
#endif
}

QString lxwMessage(int code) {
  switch (lxw_error(code)) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return QStringLiteral("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE:
      return QStringLiteral("无法建立工作簿文件");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
      return QStringLiteral("无法使用临时文件");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return QStringLiteral("无法写入工作簿文件");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
      return QStringLiteral("工作表名称无效");
    case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
      return QStringLiteral("文字太长");
    default:
      return QStringLiteral("工作簿写入错误 %1").arg(code);
  }
}

}  // namespace

struct Export::Impl {
  Workbook book;  // what was at the path (sheets other than the target are written from it)
  bool existed = false;
  size_t kept = 0;  // sheets of the workbook at the path
  int target = -1;
  // the kept sheets carried over as they are (writeBeside), after this many kept cell formats
  bool copy = false;
  int keptFormats = 0;
  BookReader reader;                             // the workbook at the path, its sheets read in full only once chosen
  std::vector<std::optional<Range>> cellBounds;  // per sheet of the workbook at the path
  // per sheet of the workbook at the path: its rows in increasing order, so that it can be
  // copied through in constant memory as it is read
  std::vector<char> ordered;
  // The chosen sheet streams out in constant memory, unless content it keeps besides its rows'
  // formats must be written in any order; its kept row formats then follow the export's rows.
  bool streamed = true;
  std::map<int, RowInfo>::const_iterator keptRow;
  std::unique_ptr<SafeWrite::Temp> temp;
  lxw_workbook* wb = nullptr;
  lxw_worksheet* ws = nullptr;
  std::vector<std::pair<Style, lxw_format*>> formatList;
  std::vector<std::optional<lxw_format*>> formatOfStyle;  // per index of book.styles, once asked

  ~Impl() {
    if (wb) workbook_close(wb);  // an abandoned export still frees what the writer holds
  }

  lxw_format* format(const Style& s) { return formatAt(formatOf(s)); }

  // The writer's format of a style, added when new; -1 for the default format.
  Export::Format formatOf(const Style& s) {
    if (s.isDefault()) return {};
    for (size_t i = 0; i < formatList.size(); ++i)
      if (formatList[i].first == s) return {int(i)};
    lxw_format* f = workbook_add_format(wb);
    if (!s.numFormat.isEmpty())
      format_set_num_format(f, s.numFormat.toUtf8().constData());
    else if (s.numFmtIndex > 0)
      format_set_num_format_index(f, uint8_t(s.numFmtIndex));
    if (!s.fontName.isEmpty()) format_set_font_name(f, s.fontName.toUtf8().constData());
    if (s.fontSize > 0) format_set_font_size(f, s.fontSize);
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    if (s.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (s.fontColor) format_set_font_color(f, lxw_color_t(*s.fontColor & 0xFFFFFF));
    if (s.fill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_fg_color(f, lxw_color_t(*s.fill & 0xFFFFFF));
    }
    if (s.borderLeft) format_set_left(f, uint8_t(s.borderLeft));
    if (s.borderRight) format_set_right(f, uint8_t(s.borderRight));
    if (s.borderTop) format_set_top(f, uint8_t(s.borderTop));
    if (s.borderBottom) format_set_bottom(f, uint8_t(s.borderBottom));
    if (s.hAlign) format_set_align(f, uint8_t(s.hAlign));
    if (s.vAlign) format_set_align(f, uint8_t(s.vAlign));
    if (s.wrap) format_set_text_wrap(f);
    formatList.emplace_back(s, f);
    return {int(formatList.size()) - 1};
  }

  lxw_format* formatAt(Export::Format f) const {
    return f.index >= 0 && size_t(f.index) < formatList.size() ? formatList[size_t(f.index)].second : nullptr;
  }

  // A text as the writer takes it: UTF-8 in a buffer used again for every cell (the writer copies
  // it), made here where the text holds no surrogate, else as Qt makes it.
  std::string utf8Buffer;
  const char* utf8(QStringView text) {
    std::string& out = utf8Buffer;
    out.resize(size_t(text.size()) * 3);
    char* at = out.data();
    for (const QChar ch : text) {
      const char16_t u = ch.unicode();
      if (u < 0x80) {
        *at++ = char(u);
      } else if (u < 0x800) {
        *at++ = char(0xC0 | (u >> 6));
        *at++ = char(0x80 | (u & 0x3F));
      } else if (ch.isSurrogate()) {
        out = text.toUtf8().toStdString();
        return out.c_str();
      } else {
        *at++ = char(0xE0 | (u >> 12));
        *at++ = char(0x80 | ((u >> 6) & 0x3F));
        *at++ = char(0x80 | (u & 0x3F));
      }
    }
    out.resize(size_t(at - out.data()));
    return out.c_str();
  }

  lxw_format* styleAt(int i) {
    if (i < 0 || i >= int(book.styles.size())) return nullptr;
    formatOfStyle.resize(book.styles.size());
    std::optional<lxw_format*>& f = formatOfStyle[size_t(i)];
    if (!f) f = format(book.styles[size_t(i)]);
    return *f;
  }

  // A kept sheet as it was read (standard mode: merges reach over later rows). The chosen
  // sheet's merges wait for save(), so that the export's own content decides over them.
  void writeKept(lxw_worksheet* sheet, const Sheet& s, bool withMerges, bool withRows = true) {
    for (const auto& [c, info] : s.columns) writeColumn(sheet, c, info);
    if (withRows)
      for (const auto& [r, info] : s.rowInfo) writeRowInfo(sheet, r, info);
    if (withMerges) writeMerges(sheet, s, std::nullopt);
    for (const auto& [r, cells] : s.rows)
      for (const auto& [c, cell] : cells) writeCell(sheet, r, c, cell);
    if (s.hidden) worksheet_hide(sheet);
  }

  lxw_error writeRowInfo(lxw_worksheet* sheet, int r, const RowInfo& info) {
    lxw_row_col_options opt{};
    opt.hidden = info.hidden;
    return worksheet_set_row_opt(sheet, lxw_row_t(r), info.height < 0 ? LXW_DEF_ROW_HEIGHT : info.height,
                                 styleAt(info.style), &opt);
  }

  void writeColumn(lxw_worksheet* sheet, int c, const ColumnInfo& info) {
    lxw_row_col_options opt{};
    opt.hidden = info.hidden;
    worksheet_set_column_opt(sheet, lxw_col_t(c), lxw_col_t(c), info.width < 0 ? LXW_DEF_COL_WIDTH : info.width,
                             styleAt(info.style), &opt);
  }

  // A kept sheet whose rows come in order, written as it is read: a row at a time, as the
  // export's own sheet. A merge is named before the copy passes its first row (the writer takes
  // no range above the row it is at), without text or format, so that the writer fills none of
  // its cells: they come from the file as they were.
  class Copy : public SheetSink {
   public:
    Copy(Impl& d, lxw_worksheet* sheet, std::vector<Range> merges) : d_(d), sheet_(sheet), merges_(std::move(merges)) {
      std::sort(merges_.begin(), merges_.end(), [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
    }
    void column(int col, const ColumnInfo& info) override { d_.writeColumn(sheet_, col, info); }
    void row(int row, const RowInfo& info) override {
      reach(row);
      keep(d_.writeRowInfo(sheet_, row, info));
    }
    void cell(int row, int col, Cell&& cell) override {
      reach(row);
      keep(d_.writeCell(sheet_, row, col, cell));
    }
    void merge(const Range&) override {}  // named on the way (they follow the rows in the file)
    // The merges below the last row; the first error of the writer.
    lxw_error finish() {
      reach(std::numeric_limits<int>::max());
      return error_;
    }

   private:
    void reach(int row) {
      for (; next_ < merges_.size() && merges_[next_].firstRow <= row; ++next_) {
        const Range& m = merges_[next_];
        keep(worksheet_merge_range(sheet_, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol), lxw_row_t(m.lastRow),
                                   lxw_col_t(m.lastCol), "", nullptr));
      }
    }
    void keep(lxw_error e) {
      if (error_ == LXW_NO_ERROR) error_ = e;
    }
    Impl& d_;
    lxw_worksheet* sheet_;
    std::vector<Range> merges_;
    size_t next_ = 0;
    lxw_error error_ = LXW_NO_ERROR;
  };

  // Before the export writes to `row` of its streamed sheet: the kept row formats up to it. A
  // row passed already (inside a merge the export wrote) keeps the export's format.
  void reach(int row) {
    if (!streamed || !ws) return;
    const Sheet& s = book.sheets[size_t(target)];
    for (; keptRow != s.rowInfo.end() && keptRow->first <= row; ++keptRow)
      writeRowInfo(ws, keptRow->first, keptRow->second);
  }

  // The kept merges, except those reaching into `skip`; each first cell is written again, as the
  // merge blanks it.
  void writeMerges(lxw_worksheet* sheet, const Sheet& s, const std::optional<Range>& skip) {
    for (const Range& m : s.merges) {
      if (skip && m.intersects(*skip)) continue;
      const Cell* first = nullptr;
      if (auto row = s.rows.find(m.firstRow); row != s.rows.end())
        if (auto c = row->second.find(m.firstCol); c != row->second.end()) first = &c->second;
      worksheet_merge_range(sheet, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol), lxw_row_t(m.lastRow),
                            lxw_col_t(m.lastCol), "", first ? styleAt(first->style) : nullptr);
      if (first) writeCell(sheet, m.firstRow, m.firstCol, *first);
    }
  }

  lxw_error writeCell(lxw_worksheet* sheet, int r, int c, const Cell& cell) {
    lxw_format* f = styleAt(cell.style);
    switch (cell.kind) {
      case Cell::Text:
        return worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.text.toUtf8().constData(), f);
      case Cell::Number:
        return worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.number, f);
      case Cell::Boolean:
        return worksheet_write_boolean(sheet, lxw_row_t(r), lxw_col_t(c), int(cell.number), f);
      case Cell::Formula:
        return worksheet_write_formula_num(sheet, lxw_row_t(r), lxw_col_t(c), cell.text.toUtf8().constData(), f,
                                           cell.number);
      case Cell::Blank:
        break;
    }
    return worksheet_write_blank(sheet, lxw_row_t(r), lxw_col_t(c), f);
  }

  // The area the export wrote into its sheet.
  std::optional<Range> written;
  void wrote(int r1, int c1, int r2, int c2) {
    if (!written) written = Range{r1, c1, r2, c2};
    written->firstRow = std::min(written->firstRow, r1);
    written->firstCol = std::min(written->firstCol, c1);
    written->lastRow = std::max(written->lastRow, r2);
    written->lastCol = std::max(written->lastCol, c2);
  }
};

Export::Export() : d_(std::make_unique<Impl>()) {}
Export::~Export() = default;

bool Export::fail(const QString& message) {
  if (error_.isEmpty()) error_ = message;
  return false;
}

bool Export::check(int lxwError) {
  if (lxwError == LXW_NO_ERROR) return true;
  return fail(lxwMessage(lxwError));
}

bool Export::open(const QString& path) {
  path_ = path;
  d_->existed = QFileInfo::exists(path);
  if (d_->existed) {
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("路径不是文件：") + path);
    QString e;
    if (!d_->reader.open(path, &e)) return fail(e);
    // the sheets named, no cell read yet: which are read depends on the sheet chosen
    d_->book = d_->reader.book();
    d_->kept = d_->book.sheets.size();
  } else {
    const QFileInfo info(path);
    if (!info.dir().exists())
      return fail(QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(info.absolutePath()));
    Sheet first;
    first.name = QStringLiteral("Sheet1");
    d_->book.sheets.push_back(std::move(first));
  }
  return true;
}

bool Export::useSheet(const QString& name) {
  if (const QString p = sheetNameProblem(name); !p.isEmpty()) return fail(p);
  Workbook& book = d_->book;
  for (size_t i = 0; i < book.sheets.size(); ++i)
    if (book.sheets[i].name == name) d_->target = int(i);
  if (d_->target < 0) {
    for (const Sheet& s : book.sheets)
      if (s.name.compare(name, Qt::CaseInsensitive) == 0)
        return fail(QStringLiteral("工作簿中已有工作表“") + s.name + QStringLiteral("”，名称只是大小写不同"));
    Sheet added;
    added.name = name;
    book.sheets.push_back(std::move(added));
    d_->target = int(book.sheets.size()) - 1;
  }
  // a kept sheet measured: its formats, merges and the bounds of its cells, none of them kept
  d_->cellBounds.assign(d_->kept, std::nullopt);
  d_->ordered.assign(d_->kept, 1);
  const auto measure = [this, &book](size_t i) {
    bool ordered = true;
    const CellFilter measure{[](int, int) { return false; }, &d_->cellBounds[i], &ordered};
    QString e;
    if (!d_->reader.readSheet(i, &book.sheets[i], &e, measure)) return fail(e);
    d_->ordered[i] = ordered;
    return true;
  };
  // of the chosen sheet only what the clearing leaves
  if (size_t(d_->target) < d_->kept) {
    const size_t i = size_t(d_->target);
    if (!measure(i)) return false;
    Sheet& sheet = book.sheets[i];
    std::optional<Range> used = d_->cellBounds[i];
    for (const Range& m : sheet.merges) {
      if (!used) used = m;
      used->firstRow = std::min(used->firstRow, m.firstRow);
      used->firstCol = std::min(used->firstCol, m.firstCol);
      used->lastRow = std::max(used->lastRow, m.lastRow);
      used->lastCol = std::max(used->lastCol, m.lastCol);
    }
    if (used) {
      // the rectangle from A1 spanning as many rows and columns as the used area
      const Range cleared{0, 0, used->lastRow - used->firstRow, used->lastCol - used->firstCol};
      // an area that starts at A1 is that rectangle: none of its cells stays
      if (used->firstRow > 0 || used->firstCol > 0) {
        Sheet read;
        read.name = sheet.name;
        const auto outside = [cleared](int r, int c) { return !cleared.intersects(Range{r, c, r, c}); };
        QString e;
        if (!d_->reader.readSheet(i, &read, &e, CellFilter{outside, nullptr})) return fail(e);
        sheet = std::move(read);
      }
      sheet.clear(cleared);
    }
  }
  Sheet& sheet = book.sheets[size_t(d_->target)];
  sheet.hidden = false;  // the export shows its sheet
  // kept cells and merges of the chosen sheet are written before the export's, in any order
  d_->streamed = sheet.rows.empty() && sheet.merges.empty();
  // the other sheets go over as they are when the export's sheet is written alone
  const std::optional<int> formats = d_->kept ? keptFormatCount(d_->reader) : std::nullopt;
  d_->copy = formats && d_->streamed;
  if (d_->copy) d_->keptFormats = *formats;
  for (size_t i = 0; i < d_->kept && !d_->copy; ++i) {
    if (int(i) == d_->target) continue;
    if (!measure(i)) return false;
    // copied through once the writer is open, with the merges measured; read whole only when
    // its rows are out of order
    Sheet read;
    read.name = book.sheets[i].name;
    read.hidden = book.sheets[i].hidden;
    QString e;
    if (d_->ordered[i])
      read.merges = std::move(book.sheets[i].merges);
    else if (!d_->reader.readSheet(i, &read, &e))
      return fail(e);
    book.sheets[i] = std::move(read);
  }

  // the new file beside the old, so that putting it in place is one rename
  const QFileInfo info(path_);
  d_->temp = std::make_unique<SafeWrite::Temp>(info.absoluteFilePath());
  QString why;
  if (!d_->temp->open(&why)) return fail(QStringLiteral("不能写入文件夹：") + why);
  d_->temp->file().close();  // the writer fills it by its name
  // the export's rows stream out in order
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_TRUE;
  d_->wb = workbook_new_opt(fileName(d_->temp->path()).constData(), &opt);
  if (!d_->wb) return fail(QStringLiteral("不能创建工作簿"));
  if (d_->copy) {
    // the kept formats' numbers taken by placeholders: the export's own come after them
    for (int i = 1; i < d_->keptFormats; ++i) {
      lxw_format* f = workbook_add_format(d_->wb);
      format_set_num_format(f, QStringLiteral("\"%1\"").arg(i).toUtf8().constData());
      lxw_format_get_xf_index(f);
    }
    d_->ws = workbook_add_worksheet(d_->wb, sheet.name.toUtf8().constData());
    if (!d_->ws) return fail(QStringLiteral("工作表名称无效：") + sheet.name);
    d_->writeKept(d_->ws, sheet, false, false);
  }
  for (size_t i = 0; i < book.sheets.size() && !d_->copy; ++i) {
    lxw_worksheet* ws = workbook_add_worksheet(d_->wb, book.sheets[i].name.toUtf8().constData());
    if (!ws) return fail(QStringLiteral("工作表名称无效：") + book.sheets[i].name);
    const bool chosen = int(i) == d_->target;
    if (chosen) d_->ws = ws;
    if (!chosen && i < d_->ordered.size() && d_->ordered[i]) {
      Impl::Copy copy(*d_, ws, book.sheets[i].merges);
      QString e;
      if (!d_->reader.stream(i, copy, &e)) return fail(e);
      if (!check(copy.finish())) return false;
      if (book.sheets[i].hidden) worksheet_hide(ws);
      continue;
    }
    // content written in any order (kept rows out of order, or the chosen sheet's kept cells
    // and merges before the export's rows): held in memory, as the writer keeps a sheet
    // outside constant-memory mode
    if (!chosen || !d_->streamed) ws->optimize = LXW_FALSE;
    d_->writeKept(ws, book.sheets[i], !chosen, !chosen || !d_->streamed);
  }
  d_->keptRow = sheet.rowInfo.begin();
  worksheet_activate(d_->ws);
  return true;
}

void Export::setColumn(int col, double width) {
  if (!d_->ws) return;
  lxw_row_col_options opt{};
  opt.hidden = width <= 0;
  check(worksheet_set_column_opt(d_->ws, lxw_col_t(col), lxw_col_t(col), std::max(width, 0.0), nullptr, &opt));
}

void Export::setRowStyle(int row, const Style& s, double height) {
  if (!d_->ws) return;
  d_->reach(row);
  check(worksheet_set_row(d_->ws, lxw_row_t(row), height < 0 ? LXW_DEF_ROW_HEIGHT : height, d_->format(s)));
}

Export::Format Export::format(const Style& s) { return d_->wb ? d_->formatOf(s) : Format{}; }

void Export::text(int row, int col, QStringView value, Format f) {
  if (!d_->ws) return;
  if (value.isEmpty()) return blank(row, col, f);
  d_->reach(row);
  d_->wrote(row, col, row, col);
  check(worksheet_write_string(d_->ws, lxw_row_t(row), lxw_col_t(col), d_->utf8(value), d_->formatAt(f)));
}

void Export::number(int row, int col, double value, Format f) {
  if (!d_->ws) return;
  d_->reach(row);
  d_->wrote(row, col, row, col);
  check(worksheet_write_number(d_->ws, lxw_row_t(row), lxw_col_t(col), value, d_->formatAt(f)));
}

void Export::blank(int row, int col, Format f) {
  if (!d_->ws) return;
  d_->reach(row);
  d_->wrote(row, col, row, col);
  check(worksheet_write_blank(d_->ws, lxw_row_t(row), lxw_col_t(col), d_->formatAt(f)));
}

void Export::merge(const Range& r, const QString& value, const Style& s) {
  if (!d_->ws) return;
  if (r.firstRow == r.lastRow && r.firstCol == r.lastCol) return text(r.firstRow, r.firstCol, value, s);
  d_->reach(r.firstRow);
  d_->wrote(r.firstRow, r.firstCol, r.lastRow, r.lastCol);
  check(worksheet_merge_range(d_->ws, lxw_row_t(r.firstRow), lxw_col_t(r.firstCol), lxw_row_t(r.lastRow),
                              lxw_col_t(r.lastCol), value.toUtf8().constData(), d_->format(s)));
}

bool Export::save() {
  if (!d_->wb) return fail(QStringLiteral("工作簿没有打开"));
  d_->reach(std::numeric_limits<int>::max());
  // kept merges of the chosen sheet, where the export wrote nothing
  d_->writeMerges(d_->ws, d_->book.sheets[size_t(d_->target)], d_->written);
  lxw_workbook* wb = d_->wb;
  d_->wb = nullptr;
  const int rc = workbook_close(wb);
  if (!error_.isEmpty()) return false;  // a failed write: the old file stays
  if (!check(rc)) return false;
  QFile::Permissions perms = SafeWrite::kOrdinary;
  if (d_->existed) perms = QFileInfo(path_).permissions();
  QString why;
  if (d_->copy) {
    // the writer's workbook holds the export's sheet alone: the kept sheets join it in another file
    SafeWrite::Temp whole(QFileInfo(path_).absoluteFilePath());
    if (!whole.open(&why)) return fail(QStringLiteral("不能写入文件夹：") + why);
    QString e;
    if (!writeBeside(d_->reader, d_->book.sheets, d_->target, d_->keptFormats, d_->temp->path(), &whole.file(), &e))
      return fail(e);
    d_->reader.close();  // an open file cannot be renamed over everywhere
    if (!whole.file().flush()) return fail(QStringLiteral("不能写入文件：") + whole.file().errorString());
    if (!whole.commit(perms, &why)) return fail(QStringLiteral("不能写入文件：") + why);
    return true;
  }
  d_->reader.close();
  if (!d_->temp->commit(perms, &why)) return fail(QStringLiteral("不能写入文件：") + why);
  return true;
}

}  // namespace xlsx
