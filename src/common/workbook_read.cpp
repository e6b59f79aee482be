// Reading an existing workbook: its sheets' names and order, the chosen sheet's cells and
// styles as the export keeps them, and the checks that refuse a workbook it cannot carry over.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

#include "common/workbook_reader.h"
#include "platform/error_text.h"

namespace xlsx {

// Wraps a short reason in the one message for unreadable workbooks, so callers pass only what went
// wrong, such as the row number or the cell address.
QString readError(const QString& what) { return QStringLiteral("不是可读的Excel工作簿(") + what + u')'; }
// The refusal shared by open(), for parts and workbook elements, and by parseSheet(), for sheet
// elements and formula kinds.
QString keptNot() {
  return QStringLiteral("工作簿中有本程序不能保留的内容(图表、图片、批注、名称、条件格式等)，请换一个文件");
}

namespace {

// The elements of a sheet read and written again that refuse its workbook: the writing would drop
// them (or the parts they need, which the program does not keep).
const QStringList& refusedSheetElements() {
  // Compared with the reader's local element names, so a namespace prefix in the sheet makes no
  // difference.
  static const QStringList refused{"conditionalFormatting", "dataValidations", "hyperlinks", "drawing", "legacyDrawing",
                                   "tableParts",            "oleObjects",      "controls",   "picture"};
  return refused;
}

const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");

// The reader's own texts are English: where it stopped is what helps.
QString xmlError(const QXmlStreamReader& x) {
  return QStringLiteral("XML内容有误，第%1行第%2列").arg(x.lineNumber()).arg(x.columnNumber());
}
// "B12" → (11, 1)
bool cellRef(QStringView ref, int* row, int* col) {
  // The letters are a base 26 number whose digits run from 1 to 26: "AB" gives 1 * 26 + 2 = 28,
  // which is column 27 counted from 0.
  int c = 0, i = 0;
  while (i < ref.size() && ref[i].isLetter()) c = c * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
  bool ok = false;
  const int r = ref.mid(i).toInt(&ok);
  // Refuses "12" (no letters), "B" (no number) and "B0" (rows count from 1). row and col are left
  // untouched then, so a caller's defaults survive.
  if (c == 0 || !ok || r < 1) return false;
  *row = r - 1;
  *col = c - 1;
  return true;
}

// "B2:D5" gives rows 1 to 4 and columns 1 to 3; a lone "B2" becomes a range of one cell. On false
// the range may be half filled, so use it only after true.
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

// Takes eight hex digits, alpha first. A missing attribute reads as an empty string and so ends as
// no colour through the same length check.
std::optional<QRgb> rgbOf(const QXmlStreamAttributes& a) {
  const QString rgb = a.value(QLatin1String("rgb")).toString();
  if (rgb.size() != 8) return std::nullopt;  // theme and indexed colours are not kept
  bool ok = false;
  const uint v = rgb.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // The alpha byte is forced to opaque whatever the file holds: "00FF0000" becomes 0xFFFF0000.
  return QRgb(v | 0xFF000000u);
}

// The code is the name's position in the list plus one, so the order of the names must not change:
// "medium" gives 2. A missing or unknown style is not found (-1) and gives 0.
int borderCode(QStringView s) {
  static const QStringList names{
      "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair", "mediumDashed",
      "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
  return int(names.indexOf(s.toString())) + 1;  // 0 for none
}

// Works as borderCode does: "center" gives 2, and a missing or unlisted value gives 0.
int hAlignCode(QStringView s) {
  static const QStringList names{"left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
  return int(names.indexOf(s.toString())) + 1;
}

// Adds the position in the list to Align::VTop, so the list must stay in the order of the Align
// values that follow VTop. A name not listed gives VNone, not an offset from VTop.
int vAlignCode(QStringView s) {
  static const QStringList names{"top", "bottom", "center", "justify", "distributed"};
  const int i = int(names.indexOf(s.toString()));
  return i < 0 ? Align::VNone : Align::VTop + i;
}

// One entry of the fonts table while the styles are read; a font without a size element keeps size
// 0.
struct Font {
  QString name;
  double size = 0;
  bool bold = false, italic = false, underline = false;
  std::optional<QRgb> color;
};
// Holds the codes of borderCode for each side, 0 where the side has no line.
struct Border {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// xl/styles.xml: every cell format as a Style, in the order of cellXfs.
std::vector<Style> readStyles(const QByteArray& xml) {
  // One pass is enough because the number formats, fonts, fills and borders come before cellXfs in
  // the part: each xf looks up entries that are already collected.
  QXmlStreamReader x(xml);
  QHash<int, QString> numFmts;
  std::vector<Font> fonts;
  std::vector<std::optional<QRgb>> fills;
  std::vector<Border> borders;
  std::vector<Style> out;
  // The collection being read. Elements named font, fill, border or xf also occur elsewhere
  // (cellStyleXfs has its own xf elements, dxfs its own fonts), and must not add entries that
  // would shift the indexes.
  QString section;
  bool inXf = false, inFill = false;
  // Points into the borders vector. Growing the vector could move its entries, but that happens
  // only at the next border element, which sets the pointer anew.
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
      // For b, i and u the element's presence is the setting: a bare b element has an empty val,
      // which differs from "0", so it means bold, while val="0" switches it off.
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
        // Added for each fill, even one that ends without a colour, so that the position in the
        // vector stays equal to the fillId used by the cell formats.
        fills.emplace_back();
        inFill = true;
      } else if (inFill && n == u"patternFill" && a.value(QLatin1String("patternType")) != u"solid") {
        // With the flag down the fgColor that may follow is passed over, and the entry stays
        // without a colour.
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
        // An id defined in the file is kept as its format text, since its number means something
        // in that file alone; another id is taken as a built-in format and kept as the number.
        if (numFmts.contains(numFmtId))
          s.numFormat = numFmts.value(numFmtId);
        else
          s.numFmtIndex = numFmtId;
        const int fontId = a.value(QLatin1String("fontId")).toInt();
        // An id outside the table leaves the font fields at the defaults of Style, as font 0 does.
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
        // Stored at the start of the xf, before its children are read; the alignment element that
        // may follow therefore completes the last entry. One entry per xf keeps the index equal to
        // a cell's s attribute.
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
  // The reader must stand on the opening element; it is left on the matching end element. Runs
  // "ab" and "cd" come back as "abcd", and an item without text as an empty string.
  QString text;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == endName) break;
    // Skipped as a whole because a phonetic run has a t element of its own, which would otherwise
    // be joined to the text.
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
    // An empty item still adds an empty string, since cells refer to the strings by position.
    if (x.isStartElement() && x.name() == u"si") out << readStringItem(x, u"si");
  }
  return out;
}

// The writer's width from the file's (the file's includes the cell padding).
double userWidth(double fileWidth) {
  if (fileWidth <= 0) return 0;
  // Counts 7 pixels to a character and 5 of padding: a file width of 9.14 is 64 pixels, and (64 -
  // 5) / 7 gives about 8.43.
  const double px = std::round(fileWidth * 7);
  // Below one character the padding shrinks along with the width, so 6 pixels give 0.5. Both
  // formulas give 1 at 12 pixels, so there is no jump between them.
  if (px < 12) return px / 12;
  return (px - 5) / 7;
}

// Keeps a sheet's content in a Sheet, its cells as the filter says.
class SheetStore : public SheetSink {
 public:
  // Keeps a reference to the filter, so the filter must live as long as the store.
  SheetStore(Sheet* sheet, const CellFilter& filter) : sheet_(sheet), filter_(filter) {}
  void column(int col, const ColumnInfo& info) override { sheet_->columns[col] = info; }
  void row(int row, const RowInfo& info) override {
    sheet_->rowInfo[row] = info;
    order(row);
  }
  void cell(int row, int col, Cell&& cell) override {
    order(row);
    // Done before the keep test, so the bounds cover the cells that the filter leaves out as well.
    // The first cell starts the range and later ones widen it.
    if (filter_.bounds) {
      std::optional<Range>& b = *filter_.bounds;
      if (!b) b = Range{row, col, row, col};
      b->firstRow = std::min(b->firstRow, row);
      b->lastRow = std::max(b->lastRow, row);
      b->firstCol = std::min(b->firstCol, col);
      b->lastCol = std::max(b->lastCol, col);
    }
    // Without a keep function all cells are stored. A second cell at the same address replaces the
    // first.
    if (!filter_.keep || filter_.keep(row, col)) sheet_->rows[row][col] = std::move(cell);
  }
  void merge(const Range& r) override { sheet_->merges.push_back(r); }

 private:
  void order(int row) {
    // The flag is only ever lowered here, so the caller sets it to true beforehand. Rows 3, 5, 4
    // lower it; several cells of the same row do not.
    if (row < lastRow_ && filter_.ordered) *filter_.ordered = false;
    lastRow_ = std::max(lastRow_, row);
  }
  Sheet* sheet_;
  const CellFilter& filter_;
  int lastRow_ = -1;
};

// Passes the sheet to the sink while reading, without holding it in memory. On false the sink may
// already have received part of the content.
bool parseSheet(QIODevice* xml, const QStringList& shared, SheetSink& sink, QString* error) {
  QXmlStreamReader x(xml);
  // The place of the last cell, from which a cell without an address of its own gets its position.
  int row = -1, col = -1;
  Cell cell;
  QString type;
  bool inCell = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == u"c" && inCell) {
      // Sent at the end of the element because formula and value arrive as children. A cell with
      // neither content nor a style is dropped.
      if (cell.kind != Cell::Blank || cell.style >= 0) sink.cell(row, col, std::move(cell));
      inCell = false;
      continue;
    }
    if (!x.isStartElement()) continue;
    const QStringView n = x.name();
    const QXmlStreamAttributes a = x.attributes();
    if (refusedSheetElements().contains(n.toString())) {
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
      // 16383 is the last column of an xlsx sheet (XFD) counted from 0; a col element may span all
      // of them, and the limit bounds this loop whatever max says.
      for (int c = first; c <= std::min(last, 16383); ++c) sink.column(c, info);
    } else if (n == u"row") {
      row = a.value(QLatin1String("r")).toInt() - 1;
      // A missing or unreadable r reads as 0 and so becomes -1, which ends the reading here.
      if (row < 0) {
        *error = readError(QStringLiteral("行号"));
        return false;
      }
      RowInfo info;
      if (a.value(QLatin1String("customHeight")) == u"1") info.height = a.value(QLatin1String("ht")).toDouble();
      info.hidden = a.value(QLatin1String("hidden")) == u"1";
      if (a.value(QLatin1String("customFormat")) == u"1") info.style = a.value(QLatin1String("s")).toInt();
      if (info.height >= 0 || info.hidden || info.style >= 0) sink.row(row, info);
      // Makes a first cell without an address fall in column 0.
      col = -1;
    } else if (n == u"c") {
      // After B3 a cell without r is taken as C3; cellRef overwrites both values when the address
      // is given.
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
      // This name hides the shared strings within this block only; the value branch below still
      // sees the list.
      const QString shared = a.value(QLatin1String("t")).toString();
      if (shared == u"shared" || shared == u"array" || shared == u"dataTable") {
        *error = keptNot();
        return false;
      }
      // Set before the value is read: the v element that follows then counts as the formula's last
      // result, not as the cell's content.
      cell.kind = Cell::Formula;
      cell.text = x.readElementText();
    } else if (inCell && n == u"v") {
      const QString v = x.readElementText();
      if (cell.kind == Cell::Formula) {
        cell.number = v.toDouble();
      } else if (type == u"s") {
        const int i = v.toInt();
        cell.kind = Cell::Text;
        // An index outside the table gives an empty text and not a failure.
        cell.text = i >= 0 && i < shared.size() ? shared[i] : QString();
      } else if (type == u"str" || type == u"e") {
        // Error values such as #N/A are kept as plain text.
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
      // A merge whose reference cannot be read is passed over; the rest of the sheet is still
      // read.
      if (rangeRef(a.value(QLatin1String("ref")), &m)) sink.merge(m);
    }
  }
  // The loop also ends when the XML breaks off, so only this check tells a complete sheet from a
  // cut one.
  if (x.hasError()) {
    *error = readError(xmlError(x));
    return false;
  }
  return true;
}

QString resolveTarget(const QString& target) {
  // A leading slash means a path from the package root; others are relative to xl/. Both
  // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml", the
  // form of the archive's member names.
  if (target.startsWith(u'/')) return target.mid(1);
  return QDir::cleanPath(QStringLiteral("xl/") + target);
}

}  // namespace

bool BookReader::open(const QString& path, QString* error) {
  auto f = std::make_unique<QFile>(path);
  if (!f->open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("不能打开文件：") + ErrorText::of(*f);
    return false;
  }
  // the file stays open and is read a part at a time
  if (!zip_.open(std::move(f))) {
    *error = zip_.tooLarge() ? QStringLiteral("工作簿解压后超过%1MB，没有读取").arg(ZipReader::maxTotalBytes() >> 20)
                             : readError(QStringLiteral("不是xlsx格式"));
    return false;
  }
  // every part this reader writes back, or may drop without loss of content
  static const QRegularExpression known(QStringLiteral(
      "^(\\[Content_Types\\]\\.xml|_rels/\\.rels|docProps/[^/]+|xl/workbook\\.xml|xl/_rels/workbook\\.xml\\.rels|"
      "xl/styles\\.xml|xl/sharedStrings\\.xml|xl/theme/[^/]+|xl/calcChain\\.xml|xl/worksheets/[^/]+\\.xml|"
      "xl/printerSettings/[^/]+|customXml/.*)$"));
  // Names ending in a slash are folder entries without content and do not count as unknown parts.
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
  // From relationship id to member name: the workbook part names its sheets by id, and the
  // relationships part says where each is stored.
  QHash<QString, QString> targets;
  {
    QXmlStreamReader x(*relsXml);
    while (!x.atEnd())
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
        targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                       resolveTarget(x.attributes().value(QLatin1String("Target")).toString()));
  }
  // Without a styles part the table stays empty, and readSheet then clears the style of all it
  // stores.
  if (const auto styles = zip_.read(QStringLiteral("xl/styles.xml"))) book_.styles = readStyles(*styles);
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
    // Both "hidden" and "veryHidden" end as hidden; a missing state means visible.
    sheet.hidden = !a.value(QLatin1String("state")).isEmpty() && a.value(QLatin1String("state")) != u"visible";
    QString rid;
    // Compared by local name, so any prefix bound to the relationships namespace will do; sheetId
    // is a different name and does not match.
    for (const QXmlStreamAttribute& at : a)
      if (at.name() == u"id") rid = at.value().toString();
    book_.sheets.push_back(std::move(sheet));
    // Added in step with the sheets, so that one index serves both; stream() relies on this.
    parts_.push_back(targets.value(rid));
  }
  if (x.hasError() || book_.sheets.empty()) {
    *error = readError(x.hasError() ? xmlError(x) : QStringLiteral("没有工作表"));
    return false;
  }
  return true;
}

bool BookReader::readSheet(size_t i, Sheet* sheet, QString* error, const CellFilter& filter) const {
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

bool BookReader::stream(size_t i, SheetSink& sink, QString* error) const {
  // The strings are loaded once and used again for later sheets. A workbook without that part
  // keeps an empty list, so the lookup is not repeated.
  if (!shared_) {
    // read with the first sheet's cells: a copy that keeps the sheets as they are needs none
    shared_.emplace();
    if (zip_.contains(QStringLiteral("xl/sharedStrings.xml"))) {
      const auto s = zip_.read(QStringLiteral("xl/sharedStrings.xml"));
      if (!s) {
        // Taken back so that a later call tries again; an empty list left here would pass for
        // loaded and turn texts into empty cells.
        shared_.reset();
        *error = readError(QStringLiteral("共享字符串"));
        return false;
      }
      *shared_ = readSharedStrings(*s);
    }
  }
  // The index must be that of a sheet found by open(); it is not checked here.
  const std::unique_ptr<QIODevice> part = zip_.stream(parts_[i]);
  if (!part || !parseSheet(part.get(), *shared_, sink, error)) {
    // A damaged archive member also shows up as broken XML, so its message is replaced by one that
    // names the sheet. Other failures keep the message of parseSheet.
    if (!part || part->errorString() == QLatin1String(ZipReader::kDamaged))
      *error = readError(QStringLiteral("工作表") + book_.sheets[i].name);
    return false;
  }
  return true;
}

void BookReader::close() { zip_.close(); }

// Reads all sheets with the default filter; one sheet that fails gives up the whole workbook, with
// the message of that sheet.
std::optional<Workbook> read(const QString& path, QString* error) {
  BookReader r;
  if (!r.open(path, error)) return std::nullopt;
  for (size_t i = 0; i < r.book().sheets.size(); ++i)
    if (!r.readSheet(i, &r.book().sheets[i], error)) return std::nullopt;
  // Moved because book() belongs to the local reader, which ends here; without the move the whole
  // workbook would be copied.
  return std::move(r.book());
}

}  // namespace xlsx
