#include "common/workbook.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "common/zip_reader.h"
#include "platform/error_text.h"
#include "platform/safe_write.h"

namespace xlsx {

bool Style::isDefault() const { return *this == Style(); }

int Workbook::styleIndex(const Style& s) {
  for (size_t i = 0; i < styles.size(); ++i)
    if (styles[i] == s) return int(i);
  styles.push_back(s);
  return int(styles.size()) - 1;
}

std::optional<Range> Sheet::usedRange() const {
  std::optional<Range> u;
  auto add = [&](int r, int c) {
    if (!u) {
      u = Range{r, c, r, c};
      return;
    }
    u->firstRow = std::min(u->firstRow, r);
    u->lastRow = std::max(u->lastRow, r);
    u->firstCol = std::min(u->firstCol, c);
    u->lastCol = std::max(u->lastCol, c);
  };
  for (const auto& [r, cells] : rows)
    for (const auto& [c, cell] : cells) add(r, c);
  for (const Range& m : merges) {
    add(m.firstRow, m.firstCol);
    add(m.lastRow, m.lastCol);
  }
  return u;
}

void Sheet::clear(const Range& r) {
  for (auto it = rows.lower_bound(r.firstRow); it != rows.end() && it->first <= r.lastRow;) {
    auto& cells = it->second;
    for (auto c = cells.lower_bound(r.firstCol); c != cells.end() && c->first <= r.lastCol;) c = cells.erase(c);
    it = cells.empty() ? rows.erase(it) : std::next(it);
  }
  std::erase_if(merges, [&](const Range& m) { return m.intersects(r); });
}

// ---------------------------------------------------------------------------------------------
// Names and numbers

QString sheetNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("工作表名称不能为空");
  if (name.size() > 31) return QStringLiteral("工作表名称不能超过31个字符");
  static const QString bad = QStringLiteral("[]:*?/\\");
  for (QChar ch : name)
    if (bad.contains(ch)) return QStringLiteral("工作表名称不能含有 [ ] : * ? / \\ 这些字符");
  if (name.startsWith(u'\'') || name.endsWith(u'\'')) return QStringLiteral("工作表名称不能以单引号开始或结束");
  if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("工作表名称不能是History");
  return {};
}

std::optional<double> plainNumber(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)?(\\.[0-9]+)?$"));
  if (text.isEmpty() || !re.match(text).hasMatch()) return std::nullopt;
  QString digits;
  for (QChar ch : text)
    if (ch.isDigit()) digits += ch;
  if (digits.isEmpty()) return std::nullopt;
  // significant digits: without leading zeros, and without the fraction's trailing zeros
  qsizetype a = 0, b = digits.size();
  while (a < b && digits[a] == u'0') ++a;
  if (text.contains(u'.')) {
    const qsizetype fracLen = text.size() - text.indexOf(u'.') - 1;
    qsizetype t = 0;
    while (t < fracLen && b > a && digits[b - 1] == u'0') --b, ++t;
  }
  if (b - a > 15) return std::nullopt;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");

QString readError(const QString& what) { return QStringLiteral("不是可读的Excel工作簿(") + what + u')'; }
// The reader's own texts are English: where it stopped is what helps.
QString xmlError(const QXmlStreamReader& x) {
  return QStringLiteral("XML内容有误，第%1行第%2列").arg(x.lineNumber()).arg(x.columnNumber());
}
QString keptNot() {
  return QStringLiteral("工作簿中有本程序不能保留的内容(图表、图片、批注、名称、条件格式等)，请换一个文件");
}

// "B12" → (11, 1)
bool cellRef(QStringView ref, int* row, int* col) {
  int c = 0, i = 0;
  while (i < ref.size() && ref[i].isLetter()) c = c * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
  bool ok = false;
  const int r = ref.mid(i).toInt(&ok);
  if (c == 0 || !ok || r < 1) return false;
  *row = r - 1;
  *col = c - 1;
  return true;
}

bool rangeRef(QStringView ref, Range* out) {
  const qsizetype colon = ref.indexOf(u':');
  if (colon < 0) {
    if (!cellRef(ref, &out->firstRow, &out->firstCol)) return false;
    out->lastRow = out->firstRow;
    out->lastCol = out->firstCol;
    return true;
  }
  return cellRef(ref.left(colon), &out->firstRow, &out->firstCol) &&
         cellRef(ref.mid(colon + 1), &out->lastRow, &out->lastCol);
}

std::optional<QRgb> rgbOf(const QXmlStreamAttributes& a) {
  const QString rgb = a.value(QLatin1String("rgb")).toString();
  if (rgb.size() != 8) return std::nullopt;  // theme and indexed colours are not kept
  bool ok = false;
  const uint v = rgb.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QRgb(v | 0xFF000000u);
}

int borderCode(QStringView s) {
  static const QStringList names{
      "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair", "mediumDashed",
      "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
  return int(names.indexOf(s.toString())) + 1;  // 0 for none
}

int hAlignCode(QStringView s) {
  static const QStringList names{"left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
  return int(names.indexOf(s.toString())) + 1;
}

int vAlignCode(QStringView s) {
  static const QStringList names{"top", "bottom", "center", "justify", "distributed"};
  const int i = int(names.indexOf(s.toString()));
  return i < 0 ? Align::VNone : Align::VTop + i;
}

struct Font {
  QString name;
  double size = 0;
  bool bold = false, italic = false, underline = false;
  std::optional<QRgb> color;
};
struct Border {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// xl/styles.xml: every cell format as a Style, in the order of cellXfs.
std::vector<Style> readStyles(const QByteArray& xml) {
  QXmlStreamReader x(xml);
  QHash<int, QString> numFmts;
  std::vector<Font> fonts;
  std::vector<std::optional<QRgb>> fills;
  std::vector<Border> borders;
  std::vector<Style> out;
  QString section;
  bool inXf = false, inFill = false;
  Border* border = nullptr;
  while (!x.atEnd()) {
    x.readNext();
    const QStringView n = x.name();
    if (x.isEndElement()) {
      if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs") section.clear();
      if (n == u"xf") inXf = false;
      if (n == u"fill") inFill = false;
      if (n == u"border") border = nullptr;
      continue;
    }
    if (!x.isStartElement()) continue;
    const QXmlStreamAttributes a = x.attributes();
    if (n == u"numFmt") {
      numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
    } else if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs") {
      section = n.toString();
    } else if (section == u"fonts") {
      if (n == u"font")
        fonts.emplace_back();
      else if (fonts.empty())
        continue;
      else if (n == u"name")
        fonts.back().name = a.value(QLatin1String("val")).toString();
      else if (n == u"sz")
        fonts.back().size = a.value(QLatin1String("val")).toDouble();
      else if (n == u"b")
        fonts.back().bold = a.value(QLatin1String("val")) != u"0";
      else if (n == u"i")
        fonts.back().italic = a.value(QLatin1String("val")) != u"0";
      else if (n == u"u")
        fonts.back().underline = a.value(QLatin1String("val")) != u"none";
      else if (n == u"color")
        fonts.back().color = rgbOf(a);
    } else if (section == u"fills") {
      if (n == u"fill") {
        fills.emplace_back();
        inFill = true;
      } else if (inFill && n == u"patternFill" && a.value(QLatin1String("patternType")) != u"solid") {
        inFill = false;  // only solid fills are kept
      } else if (inFill && n == u"fgColor") {
        fills.back() = rgbOf(a);
      }
    } else if (section == u"borders") {
      if (n == u"border") {
        borders.emplace_back();
        border = &borders.back();
      } else if (border && (n == u"left" || n == u"right" || n == u"top" || n == u"bottom")) {
        const int code = borderCode(a.value(QLatin1String("style")));
        (n == u"left"    ? border->left
         : n == u"right" ? border->right
         : n == u"top"   ? border->top
                         : border->bottom) = code;
      }
    } else if (section == u"cellXfs") {
      if (n == u"xf") {
        inXf = true;
        Style s;
        const int numFmtId = a.value(QLatin1String("numFmtId")).toInt();
        if (numFmts.contains(numFmtId))
          s.numFormat = numFmts.value(numFmtId);
        else
          s.numFmtIndex = numFmtId;
        const int fontId = a.value(QLatin1String("fontId")).toInt();
        if (fontId > 0 && fontId < int(fonts.size())) {  // font 0 is the workbook's default
          const Font& f = fonts[size_t(fontId)];
          s.fontName = f.name;
          s.fontSize = f.size;
          s.bold = f.bold;
          s.italic = f.italic;
          s.underline = f.underline;
          s.fontColor = f.color;
        }
        const int fillId = a.value(QLatin1String("fillId")).toInt();
        if (fillId >= 0 && fillId < int(fills.size())) s.fill = fills[size_t(fillId)];
        const int borderId = a.value(QLatin1String("borderId")).toInt();
        if (borderId >= 0 && borderId < int(borders.size())) {
          const Border& b = borders[size_t(borderId)];
          s.borderLeft = b.left;
          s.borderRight = b.right;
          s.borderTop = b.top;
          s.borderBottom = b.bottom;
        }
        out.push_back(s);
      } else if (inXf && n == u"alignment" && !out.empty()) {
        out.back().hAlign = hAlignCode(a.value(QLatin1String("horizontal")));
        out.back().vAlign = vAlignCode(a.value(QLatin1String("vertical")));
        out.back().wrap = a.value(QLatin1String("wrapText")) == u"1" || a.value(QLatin1String("wrapText")) == u"true";
      }
    }
  }
  return out;
}

// The text of an <si> or <is>: its <t> elements joined (rich text runs included).
QString readStringItem(QXmlStreamReader& x, QStringView endName) {
  QString text;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == endName) break;
    if (x.isStartElement() && x.name() == u"rPh")
      x.skipCurrentElement();  // phonetic hints
    else if (x.isStartElement() && x.name() == u"t")
      text += x.readElementText();
  }
  return text;
}

QStringList readSharedStrings(const QByteArray& xml) {
  QStringList out;
  QXmlStreamReader x(xml);
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == u"si") out << readStringItem(x, u"si");
  }
  return out;
}

// The writer's width from the file's (the file's includes the cell padding).
double userWidth(double fileWidth) {
  if (fileWidth <= 0) return 0;
  const double px = std::round(fileWidth * 7);
  if (px < 12) return px / 12;
  return (px - 5) / 7;
}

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

// Keeps a sheet's content in a Sheet, its cells as the filter says.
class SheetStore : public SheetSink {
 public:
  SheetStore(Sheet* sheet, const CellFilter& filter) : sheet_(sheet), filter_(filter) {}
  void column(int col, const ColumnInfo& info) override { sheet_->columns[col] = info; }
  void row(int row, const RowInfo& info) override {
    sheet_->rowInfo[row] = info;
    order(row);
  }
  void cell(int row, int col, Cell&& cell) override {
    order(row);
    if (filter_.bounds) {
      std::optional<Range>& b = *filter_.bounds;
      if (!b) b = Range{row, col, row, col};
      b->firstRow = std::min(b->firstRow, row);
      b->lastRow = std::max(b->lastRow, row);
      b->firstCol = std::min(b->firstCol, col);
      b->lastCol = std::max(b->lastCol, col);
    }
    if (!filter_.keep || filter_.keep(row, col)) sheet_->rows[row][col] = std::move(cell);
  }
  void merge(const Range& r) override { sheet_->merges.push_back(r); }

 private:
  void order(int row) {
    if (row < lastRow_ && filter_.ordered) *filter_.ordered = false;
    lastRow_ = std::max(lastRow_, row);
  }
  Sheet* sheet_;
  const CellFilter& filter_;
  int lastRow_ = -1;
};

bool parseSheet(QIODevice* xml, const QStringList& shared, SheetSink& sink, QString* error) {
  static const QStringList refused{"conditionalFormatting",
                                   "dataValidations",
                                   "hyperlinks",
                                   "drawing",
                                   "legacyDrawing",
                                   "tableParts",
                                   "oleObjects",
                                   "controls",
                                   "picture"};
  QXmlStreamReader x(xml);
  int row = -1, col = -1;
  Cell cell;
  QString type;
  bool inCell = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == u"c" && inCell) {
      if (cell.kind != Cell::Blank || cell.style >= 0) sink.cell(row, col, std::move(cell));
      inCell = false;
      continue;
    }
    if (!x.isStartElement()) continue;
    const QStringView n = x.name();
    const QXmlStreamAttributes a = x.attributes();
    if (refused.contains(n.toString())) {
      *error = keptNot();
      return false;
    } else if (n == u"col") {
      const int first = a.value(QLatin1String("min")).toInt() - 1, last = a.value(QLatin1String("max")).toInt() - 1;
      if (first < 0 || last < first) continue;
      ColumnInfo info;
      if (a.hasAttribute(QLatin1String("width")) && a.value(QLatin1String("customWidth")) != u"0")
        info.width = userWidth(a.value(QLatin1String("width")).toDouble());
      info.hidden = a.value(QLatin1String("hidden")) == u"1" || a.value(QLatin1String("hidden")) == u"true";
      info.style = a.hasAttribute(QLatin1String("style")) ? a.value(QLatin1String("style")).toInt() : -1;
      for (int c = first; c <= std::min(last, 16383); ++c) sink.column(c, info);
    } else if (n == u"row") {
      row = a.value(QLatin1String("r")).toInt() - 1;
      if (row < 0) {
        *error = readError(QStringLiteral("行号"));
        return false;
      }
      RowInfo info;
      if (a.value(QLatin1String("customHeight")) == u"1") info.height = a.value(QLatin1String("ht")).toDouble();
      info.hidden = a.value(QLatin1String("hidden")) == u"1";
      if (a.value(QLatin1String("customFormat")) == u"1") info.style = a.value(QLatin1String("s")).toInt();
      if (info.height >= 0 || info.hidden || info.style >= 0) sink.row(row, info);
      col = -1;
    } else if (n == u"c") {
      int r = row, c = col + 1;
      if (a.hasAttribute(QLatin1String("r")) && !cellRef(a.value(QLatin1String("r")), &r, &c)) {
        *error = readError(QStringLiteral("单元格地址"));
        return false;
      }
      row = r;
      col = c;
      cell = Cell();
      cell.style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
      type = a.value(QLatin1String("t")).toString();
      inCell = true;
    } else if (inCell && n == u"f") {
      const QString shared = a.value(QLatin1String("t")).toString();
      if (shared == u"shared" || shared == u"array" || shared == u"dataTable") {
        *error = keptNot();
        return false;
      }
      cell.kind = Cell::Formula;
      cell.text = x.readElementText();
    } else if (inCell && n == u"v") {
      const QString v = x.readElementText();
      if (cell.kind == Cell::Formula) {
        cell.number = v.toDouble();
      } else if (type == u"s") {
        const int i = v.toInt();
        cell.kind = Cell::Text;
        cell.text = i >= 0 && i < shared.size() ? shared[i] : QString();
      } else if (type == u"str" || type == u"e") {
        cell.kind = Cell::Text;
        cell.text = v;
      } else if (type == u"b") {
        cell.kind = Cell::Boolean;
        cell.number = v.toInt();
      } else {
        cell.kind = Cell::Number;
        cell.number = v.toDouble();
      }
    } else if (inCell && n == u"is") {
      cell.kind = Cell::Text;
      cell.text = readStringItem(x, u"is");
    } else if (n == u"mergeCell") {
      Range m;
      if (rangeRef(a.value(QLatin1String("ref")), &m)) sink.merge(m);
    }
  }
  if (x.hasError()) {
    *error = readError(xmlError(x));
    return false;
  }
  return true;
}

QString resolveTarget(const QString& target) {
  if (target.startsWith(u'/')) return target.mid(1);
  return QDir::cleanPath(QStringLiteral("xl/") + target);
}

}  // namespace

namespace {

// An existing workbook opened for reading: its parts listed and checked, the styles and the
// shared strings read, the sheets named; each sheet's cells are read on request, streamed from
// the archive.
class BookReader {
 public:
  bool open(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("不能打开文件：") + ErrorText::of(f);
      return false;
    }
    if (!zip_.open(f.readAll())) {
      *error = zip_.tooLarge() ? QStringLiteral("工作簿解压后超过%1MB，没有读取").arg(ZipReader::maxTotalBytes() >> 20)
                               : readError(QStringLiteral("不是xlsx格式"));
      return false;
    }
    // every part this reader writes back, or may drop without loss of content
    static const QRegularExpression known(QStringLiteral(
        "^(\\[Content_Types\\]\\.xml|_rels/\\.rels|docProps/[^/]+|xl/workbook\\.xml|xl/_rels/workbook\\.xml\\.rels|"
        "xl/styles\\.xml|xl/sharedStrings\\.xml|xl/theme/[^/]+|xl/calcChain\\.xml|xl/worksheets/[^/]+\\.xml|"
        "xl/printerSettings/[^/]+|customXml/.*)$"));
    for (const QString& name : zip_.names())
      if (!name.endsWith(u'/') && !known.match(name).hasMatch()) {
        *error = keptNot();
        return false;
      }
    const auto workbookXml = zip_.read(QStringLiteral("xl/workbook.xml"));
    const auto relsXml = zip_.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbookXml || !relsXml) {
      *error = readError(QStringLiteral("缺少工作簿部件"));
      return false;
    }
    QHash<QString, QString> targets;
    {
      QXmlStreamReader x(*relsXml);
      while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
          targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                         resolveTarget(x.attributes().value(QLatin1String("Target")).toString()));
    }
    if (const auto styles = zip_.read(QStringLiteral("xl/styles.xml"))) book_.styles = readStyles(*styles);
    if (zip_.contains(QStringLiteral("xl/sharedStrings.xml"))) {
      const auto s = zip_.read(QStringLiteral("xl/sharedStrings.xml"));
      if (!s) {
        *error = readError(QStringLiteral("共享字符串"));
        return false;
      }
      shared_ = readSharedStrings(*s);
    }
    QXmlStreamReader x(*workbookXml);
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement()) continue;
      if (x.name() == u"definedName" || x.name() == u"externalReference" || x.name() == u"pivotCache") {
        *error = keptNot();
        return false;
      }
      if (x.name() != u"sheet") continue;
      const QXmlStreamAttributes a = x.attributes();
      Sheet sheet;
      sheet.name = a.value(QLatin1String("name")).toString();
      sheet.hidden = !a.value(QLatin1String("state")).isEmpty() && a.value(QLatin1String("state")) != u"visible";
      QString rid;
      for (const QXmlStreamAttribute& at : a)
        if (at.name() == u"id") rid = at.value().toString();
      book_.sheets.push_back(std::move(sheet));
      parts_.push_back(targets.value(rid));
    }
    if (x.hasError() || book_.sheets.empty()) {
      *error = readError(x.hasError() ? xmlError(x) : QStringLiteral("没有工作表"));
      return false;
    }
    return true;
  }

  // Reads sheet i (what open() named) into `sheet`, its cells as the filter says.
  bool readSheet(size_t i, Sheet* sheet, QString* error, const CellFilter& filter = {}) const {
    SheetStore store(sheet, filter);
    if (!stream(i, store, error)) return false;
    // cells may name styles past the table when it was not readable: drop those
    const int styleCount = int(book_.styles.size());
    for (auto& [r, cells] : sheet->rows)
      for (auto& [c, cell] : cells)
        if (cell.style >= styleCount) cell.style = -1;
    for (auto& [c, info] : sheet->columns)
      if (info.style >= styleCount) info.style = -1;
    for (auto& [r, info] : sheet->rowInfo)
      if (info.style >= styleCount) info.style = -1;
    return true;
  }

  // Hands sheet i's content to `sink` as it is inflated and read, a block at a time.
  bool stream(size_t i, SheetSink& sink, QString* error) const {
    const std::unique_ptr<QIODevice> part = zip_.stream(parts_[i]);
    if (!part || !parseSheet(part.get(), shared_, sink, error)) {
      if (!part || part->errorString() == QLatin1String(ZipReader::kDamaged))
        *error = readError(QStringLiteral("工作表") + book_.sheets[i].name);
      return false;
    }
    return true;
  }

  // The styles and the sheets' names (no content until readSheet).
  Workbook& book() { return book_; }

 private:
  ZipReader zip_;
  Workbook book_;
  QStringList shared_;
  std::vector<QString> parts_;
};

}  // namespace

std::optional<Workbook> read(const QString& path, QString* error) {
  BookReader r;
  if (!r.open(path, error)) return std::nullopt;
  for (size_t i = 0; i < r.book().sheets.size(); ++i)
    if (!r.readSheet(i, &r.book().sheets[i], error)) return std::nullopt;
  return std::move(r.book());
}

// ---------------------------------------------------------------------------------------------
// Writing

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
  int target = -1;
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

  lxw_format* format(const Style& s) {
    if (s.isDefault()) return nullptr;
    for (auto& [style, f] : formatList)
      if (style == s) return f;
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
    return f;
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
    // every sheet checked and measured, but no cell kept yet: the chosen sheet's are cleared
    Workbook& book = d_->book;
    book = d_->reader.book();
    d_->cellBounds.resize(book.sheets.size());
    d_->ordered.assign(book.sheets.size(), 1);
    for (size_t i = 0; i < book.sheets.size(); ++i) {
      bool ordered = true;
      const CellFilter measure{[](int, int) { return false; }, &d_->cellBounds[i], &ordered};
      if (!d_->reader.readSheet(i, &book.sheets[i], &e, measure)) return fail(e);
      d_->ordered[i] = ordered;
    }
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
  // the kept sheets in full; of the chosen one only what the clearing below leaves
  for (size_t i = 0; i < d_->cellBounds.size(); ++i) {
    Sheet& sheet = book.sheets[i];
    std::optional<Range> used = d_->cellBounds[i];
    for (const Range& m : sheet.merges) {
      if (!used) used = m;
      used->firstRow = std::min(used->firstRow, m.firstRow);
      used->firstCol = std::min(used->firstCol, m.firstCol);
      used->lastRow = std::max(used->lastRow, m.lastRow);
      used->lastCol = std::max(used->lastCol, m.lastCol);
    }
    Sheet read;
    read.name = sheet.name;
    read.hidden = sheet.hidden;
    QString e;
    if (int(i) != d_->target) {
      // copied through once the writer is open, with the merges measured; read whole only when
      // its rows are out of order
      if (d_->ordered[i])
        read.merges = std::move(sheet.merges);
      else if (!d_->reader.readSheet(i, &read, &e))
        return fail(e);
      sheet = std::move(read);
      continue;
    }
    if (!used) continue;
    // the rectangle from A1 spanning as many rows and columns as the used area
    const Range cleared{0, 0, used->lastRow - used->firstRow, used->lastCol - used->firstCol};
    // an area that starts at A1 is that rectangle: none of its cells stays
    if (used->firstRow > 0 || used->firstCol > 0) {
      const auto outside = [cleared](int r, int c) { return !cleared.intersects(Range{r, c, r, c}); };
      if (!d_->reader.readSheet(i, &read, &e, CellFilter{outside, nullptr})) return fail(e);
      sheet = std::move(read);
    }
    sheet.clear(cleared);
  }
  Sheet& sheet = book.sheets[size_t(d_->target)];
  sheet.hidden = false;  // the export shows its sheet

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
  // kept cells and merges of the chosen sheet are written before the export's, in any order
  d_->streamed = sheet.rows.empty() && sheet.merges.empty();
  for (size_t i = 0; i < book.sheets.size(); ++i) {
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

void Export::text(int row, int col, const QString& value, const Style& s) {
  if (!d_->ws) return;
  if (value.isEmpty()) return blank(row, col, s);
  d_->reach(row);
  d_->wrote(row, col, row, col);
  check(worksheet_write_string(d_->ws, lxw_row_t(row), lxw_col_t(col), value.toUtf8().constData(), d_->format(s)));
}

void Export::number(int row, int col, double value, const Style& s) {
  if (!d_->ws) return;
  d_->reach(row);
  d_->wrote(row, col, row, col);
  check(worksheet_write_number(d_->ws, lxw_row_t(row), lxw_col_t(col), value, d_->format(s)));
}

void Export::blank(int row, int col, const Style& s) {
  if (!d_->ws) return;
  d_->reach(row);
  d_->wrote(row, col, row, col);
  check(worksheet_write_blank(d_->ws, lxw_row_t(row), lxw_col_t(col), d_->format(s)));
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
  if (!d_->temp->commit(perms, &why)) return fail(QStringLiteral("不能写入文件：") + why);
  return true;
}

}  // namespace xlsx
