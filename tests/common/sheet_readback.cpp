/*
 * Reads a written workbook back by unpacking its XML parts one at a time and walking each with a
 * stream reader. readBook follows the references in order: the workbook gives sheet names and
 * relation ids, the relations give file names, then shared strings and styles are collected, since
 * the cells read last point into both by index. If the workbook part or a sheet part can't be
 * read, `ok` stays false and `problem` names the part. The lookups at the top work on the finished
 * result.
 */
#include "sheet_readback.h"

#include <QHash>
#include <QProcess>
#include <QXmlStreamReader>

namespace {

// Has `unzip -p` write one entry to its standard output. `*ok` is false when the program doesn't
// start, takes over 30 seconds, crashes or returns a nonzero code, as it does for an entry that
// isn't there.
QByteArray member(const QString& path, const QString& name, bool* ok) {
  QProcess p;
  p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
  *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return p.readAllStandardOutput();
}

// A missing attribute gives an empty string, the same as an empty one; toInt() then makes it 0.
QString attr(const QXmlStreamReader& x, const char* name) {
  return x.attributes().value(QLatin1String(name)).toString();
}

// Joins the text of every `t` up to the closing `end` tag, so a string split into the runs "ab"
// and "c" comes back as "abc". The reader must stand inside that element and is left on its end
// tag.
QString readItem(QXmlStreamReader& x, QStringView end) {
  QString t;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == end) break;
    if (x.isStartElement() && x.name() == u"t") t += x.readElementText();
  }
  return t;
}

}  // namespace

// The pointer leads into `sheets`, so it holds only while the book lives and that vector is
// unchanged. Null when no sheet has the name.
const SheetXml* BookXml::sheet(const QString& name) const {
  for (const SheetXml& s : sheets)
    if (s.name == name) return &s;
  return nullptr;
}

// A cell that was never read counts as style 0; an index outside the list gives the plain default
// style instead of failing.
const StyleXml& BookXml::styleOf(const SheetXml& s, const QString& ref) const {
  static const StyleXml none;
  const int i = s.style.value(ref, 0);
  return i >= 0 && i < int(styles.size()) ? styles[size_t(i)] : none;
}

BookXml readBook(const QString& path) {
  BookXml book;
  bool ok = false;
  const QByteArray workbook = member(path, QStringLiteral("xl/workbook.xml"), &ok);
  if (!ok) {
    book.problem = QStringLiteral("no xl/workbook.xml in ") + path;
    return book;
  }
  // Runs parallel to sheetNames: the id at position i belongs to the name at position i. The
  // attribute is matched by its local name, so `r:id` is found whatever its prefix, and `sheetId`
  // is not taken for it.
  QStringList rids;
  {
    QXmlStreamReader x(workbook);
    while (!x.atEnd())
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet") {
        book.sheetNames << attr(x, "name");
        for (const auto& a : x.attributes())
          if (a.name() == u"id") rids << a.value().toString();
      }
  }
  QHash<QString, QString> targets;
  {
    QXmlStreamReader x(member(path, QStringLiteral("xl/_rels/workbook.xml.rels"), &ok));
    while (!x.atEnd())
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
        targets.insert(attr(x, "Id"), attr(x, "Target"));
  }
  QStringList shared;
  {
    // Kept apart from `ok` because this part may be absent, as when the texts are written inline;
    // the list then stays empty.
    bool has = false;
    QXmlStreamReader x(member(path, QStringLiteral("xl/sharedStrings.xml"), &has));
    while (has && !x.atEnd())
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si") shared << readItem(x, u"si");
  }
  {
    QXmlStreamReader x(member(path, QStringLiteral("xl/styles.xml"), &ok));
    // Built-in formats are used by number without being declared in the file. Those listed get
    // their code; any other undeclared number, say 14, is reported as "builtin 14".
    QHash<int, QString> numFmts{{0, "General"}, {2, "0.00"}, {49, "@"}};
    std::vector<double> fontSize;
    std::vector<bool> fontItalic;
    std::vector<QString> fills;
    // One flag per border, set from the style of its left edge alone.
    std::vector<bool> borders;
    // The list being read. `xf` occurs in both cellStyleXfs and cellXfs, and cells index only the
    // second, so an element counts only within its own section.
    QString section;
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement()) continue;
      const QStringView n = x.name();
      if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs")
        section = n.toString();
      else if (n == u"numFmt")
        numFmts.insert(attr(x, "numFmtId").toInt(), attr(x, "formatCode"));
      else if (section == u"fonts" && n == u"font")
        fontSize.push_back(11), fontItalic.push_back(false);
      else if (section == u"fonts" && n == u"sz")
        fontSize.back() = attr(x, "val").toDouble();
      else if (section == u"fonts" && n == u"i")
        fontItalic.back() = true;
      else if (section == u"fills" && n == u"fill")
        fills.emplace_back();
      else if (section == u"fills" && n == u"fgColor")
        fills.back() = attr(x, "rgb");
      else if (section == u"borders" && n == u"border")
        borders.push_back(false);
      else if (section == u"borders" && n == u"left")
        borders.back() = !attr(x, "style").isEmpty();
      else if (section == u"cellXfs" && n == u"xf") {
        StyleXml s;
        s.numFmt = numFmts.value(attr(x, "numFmtId").toInt(), QStringLiteral("builtin ") + attr(x, "numFmtId"));
        // Positions in the lists gathered above, which come before cellXfs in the styles part. One
        // out of range leaves the StyleXml default in place.
        const size_t font = attr(x, "fontId").toUInt(), fill = attr(x, "fillId").toUInt(),
                     border = attr(x, "borderId").toUInt();
        if (font < fontSize.size()) s.fontSize = fontSize[font], s.italic = fontItalic[font];
        if (fill < fills.size()) s.fill = fills[fill];
        if (border < borders.size()) s.allBorders = borders[border];
        book.styles.push_back(s);
      } else if (section == u"cellXfs" && n == u"alignment") {
        // `alignment` is a child of the `xf` just pushed, so the last style is the one it belongs
        // to.
        book.styles.back().hAlign = attr(x, "horizontal");
        book.styles.back().vAlign = attr(x, "vertical");
      }
    }
  }
  for (int i = 0; i < book.sheetNames.size(); ++i) {
    SheetXml s;
    s.name = book.sheetNames[i];
    // A relative target such as "worksheets/sheet1.xml" is taken from "xl/"; one like
    // "/xl/worksheets/sheet1.xml" counts from the root and loses its slash, since zip entry names
    // have none.
    QString target = targets.value(rids.value(i));
    if (!target.startsWith(u'/'))
      target = QStringLiteral("xl/") + target;
    else
      target.remove(0, 1);
    QXmlStreamReader x(member(path, target, &ok));
    if (!ok) {
      book.problem = QStringLiteral("no ") + target;
      return book;
    }
    // Kept across elements: the value arrives in a `v` or `is` after its `c`, and needs that
    // cell's place and type.
    QString ref, type;
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement()) continue;
      const QStringView n = x.name();
      if (n == u"col") {
        // One element covers a span of columns: min 2, max 4 stores the width for 2, 3 and 4.
        for (int c = attr(x, "min").toInt(); c <= attr(x, "max").toInt(); ++c) {
          s.colWidth[c] = attr(x, "width").toDouble();
          if (attr(x, "hidden") == u"1") s.hiddenCols.insert(c);
        }
      } else if (n == u"c") {
        ref = attr(x, "r");
        type = attr(x, "t");
        s.type[ref] = type.isEmpty() ? QString() : type;
        s.style[ref] = attr(x, "s").toInt();
      } else if (n == u"v") {
        const QString v = x.readElementText();
        // For type "s" the number is a position in the shared strings, and one out of range reads
        // as empty. A cell without a type becomes "n" only once a value is found, so a blank keeps
        // "".
        s.value[ref] = type == u"s" ? shared.value(v.toInt()) : v;
        if (type.isEmpty()) s.type[ref] = QStringLiteral("n");
      } else if (n == u"is") {
        s.value[ref] = readItem(x, u"is");
      } else if (n == u"mergeCell") {
        s.merges << attr(x, "ref");
      }
    }
    book.sheets.push_back(s);
  }
  book.ok = true;
  return book;
}
