#include "common/workbook_copy.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "common/deflate_edit.h"
#include "common/zip_writer.h"

namespace xlsx {
namespace {

const QString kStyles = QStringLiteral("xl/styles.xml");
const QString kShared = QStringLiteral("xl/sharedStrings.xml");
const QString kTheme = QStringLiteral("xl/theme/theme1.xml");
const QString kCore = QStringLiteral("docProps/core.xml");
const QString kFreshSheet = QStringLiteral("xl/worksheets/sheet1.xml");  // the writer's one sheet
const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kRelType = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// The lists of a styles part that the writer's formats are added to, in their order there.
const QStringList kLists{"numFmts", "fonts", "fills", "borders", "cellXfs"};

// How many entries each list of a styles part holds (-1: the list is missing), and the highest
// number format id. The part's elements must be unprefixed: what is added is.
struct Lists {
  QHash<QString, int> count;
  int lastNumFmt = 163;  // ids below 164 are built in
};

std::optional<Lists> listsOf(const QByteArray& xml) {
  Lists l;
  for (const QString& n : kLists) l.count.insert(n, -1);
  QXmlStreamReader x(xml);
  x.setNamespaceProcessing(false);
  int depth = 0;
  QString list;
  while (!x.atEnd()) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 1 && x.name() != u"styleSheet") return std::nullopt;
      if (depth == 2) {
        list = x.name().toString();
        if (l.count.contains(list)) l.count[list] = 0;
      } else if (depth == 3 && l.count.contains(list)) {
        ++l.count[list];
        if (list == u"numFmts")
          l.lastNumFmt = std::max(l.lastNumFmt, x.attributes().value(QLatin1String("numFmtId")).toInt());
      }
    } else if (t == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  if (x.hasError()) return std::nullopt;
  for (const QString& n : kLists)
    if (n != u"numFmts" && l.count.value(n) < 0) return std::nullopt;
  if (l.count.value(QStringLiteral("cellXfs")) < 1) return std::nullopt;
  return l;
}

// The element x stands on, with what is inside, as text of its own.
QByteArray fragment(QXmlStreamReader& x) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  int depth = 0;
  do {
    w.writeCurrentToken(x);
    if (x.isStartElement()) ++depth;
    if (x.isEndElement() && --depth == 0) break;
    x.readNext();
  } while (!x.atEnd());
  return out;
}

void writeFragment(QXmlStreamWriter& w, const QByteArray& xml) {
  QXmlStreamReader x(xml);
  x.setNamespaceProcessing(false);
  while (!x.atEnd()) {
    const auto t = x.readNext();
    if (t != QXmlStreamReader::StartDocument && t != QXmlStreamReader::EndDocument && t != QXmlStreamReader::Invalid)
      w.writeCurrentToken(x);
  }
}

// The lists of the writer's styles part that its cell formats name, and the formats themselves.
struct WriterStyles {
  QHash<QString, std::vector<QByteArray>> lists;  // fonts, fills, borders: each entry whole
  QHash<int, QString> formatCodes;                // numFmtId → formatCode
  std::vector<QXmlStreamAttributes> xfAttributes;
  std::vector<QByteArray> xfInside;  // what is inside each xf (its alignment), without the xf
};

std::optional<WriterStyles> writerStyles(const QByteArray& written) {
  WriterStyles s;
  QXmlStreamReader x(written);
  x.setNamespaceProcessing(false);
  int depth = 0;
  QString list;
  while (!x.atEnd()) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::EndElement) --depth;
    if (t != QXmlStreamReader::StartElement) continue;
    ++depth;
    if (depth == 2) list = x.name().toString();
    if (depth != 3) continue;
    if (list == u"numFmts") {
      s.formatCodes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                           x.attributes().value(QLatin1String("formatCode")).toString());
    } else if (list == u"cellXfs") {
      s.xfAttributes.push_back(x.attributes());
      QByteArray inside;
      QXmlStreamWriter w(&inside);
      int d = 1;
      while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) ++d;
        if (x.isEndElement() && --d == 0) break;
        w.writeCurrentToken(x);
      }
      s.xfInside.push_back(inside);
    } else if (list == u"fonts" || list == u"fills" || list == u"borders") {
      s.lists[list].push_back(fragment(x));
    }
    if (x.isEndElement()) --depth;
  }
  if (x.hasError()) return std::nullopt;
  return s;
}

// What the writer's formats from index `keptFormats` on add to each list of the kept part: the
// formats, and the fonts, fills, borders and number formats they name, renumbered after the kept
// ones. nullopt when a format names what the writer's part lacks.
std::optional<QHash<QString, std::vector<QByteArray>>> addedStyles(const Lists& kept, const WriterStyles& theirs,
                                                                   int keptFormats) {
  QHash<QString, std::vector<QByteArray>> added;
  QHash<QString, QHash<int, int>> renumbered;
  std::vector<std::pair<int, QString>> addedCodes;
  std::vector<QByteArray> addedXfs;
  const auto number = [&](const QString& list, int theirsAt) -> std::optional<int> {
    auto& map = renumbered[list];
    if (auto it = map.find(theirsAt); it != map.end()) return *it;
    const auto from = theirs.lists.constFind(list);
    if (from == theirs.lists.cend() || theirsAt < 0 || theirsAt >= int(from->size())) return std::nullopt;
    const int at = kept.count.value(list) + int(added[list].size());
    added[list].push_back((*from)[size_t(theirsAt)]);
    map.insert(theirsAt, at);
    return at;
  };
  for (size_t i = size_t(std::max(keptFormats, 0)); i < theirs.xfAttributes.size(); ++i) {
    QByteArray xf;
    QXmlStreamWriter w(&xf);
    w.writeStartElement(QStringLiteral("xf"));
    for (const QXmlStreamAttribute& a : theirs.xfAttributes[i]) {
      const QString name = a.qualifiedName().toString();
      QString value = a.value().toString();
      static const QHash<QString, QString> listOf{
          {"fontId", "fonts"}, {"fillId", "fills"}, {"borderId", "borders"}};
      if (listOf.contains(name)) {
        const std::optional<int> at = number(listOf.value(name), value.toInt());
        if (!at) return std::nullopt;
        value = QString::number(*at);
      } else if (name == u"numFmtId" && value.toInt() >= 164) {
        auto& map = renumbered[QStringLiteral("numFmts")];
        const int theirsAt = value.toInt();
        if (!map.contains(theirsAt)) {
          if (!theirs.formatCodes.contains(theirsAt)) return std::nullopt;
          const int id = kept.lastNumFmt + 1 + int(addedCodes.size());
          addedCodes.emplace_back(id, theirs.formatCodes.value(theirsAt));
          map.insert(theirsAt, id);
        }
        value = QString::number(map.value(theirsAt));
      } else if (name == u"xfId") {
        value = QStringLiteral("0");
      }
      w.writeAttribute(name, value);
    }
    w.writeEndElement();
    xf.chop(2);  // "/>": the inside follows
    if (theirs.xfInside[i].isEmpty()) {
      xf += "/>";
    } else {
      xf += '>';
      xf += theirs.xfInside[i];
      xf += "</xf>";
    }
    addedXfs.push_back(xf);
  }
  for (const auto& [id, code] : addedCodes) {
    QByteArray f;
    QXmlStreamWriter w(&f);
    w.writeStartElement(QStringLiteral("numFmt"));
    w.writeAttribute(QStringLiteral("numFmtId"), QString::number(id));
    w.writeAttribute(QStringLiteral("formatCode"), code);
    w.writeEndElement();
    added[QStringLiteral("numFmts")].push_back(f);
  }
  added[QStringLiteral("cellXfs")] = addedXfs;
  return added;
}

// The kept part written again with `added` at the end of each of its lists, their counts raised.
std::optional<QByteArray> withAdded(const QByteArray& keptXml, const Lists& kept,
                                    QHash<QString, std::vector<QByteArray>> added) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  QXmlStreamReader x(keptXml);
  x.setNamespaceProcessing(false);
  int depth = 0;
  QString list;
  const auto startList = [&](const QString& name, const QXmlStreamAttributes& attributes, int keptCount) {
    w.writeStartElement(name);
    for (const QXmlStreamAttribute& a : attributes)
      if (a.qualifiedName() != u"count") w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
    w.writeAttribute(QStringLiteral("count"), QString::number(keptCount + int(added[name].size())));
  };
  while (!x.atEnd()) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::Invalid) break;
    if (t == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 2) {
        list = x.name().toString();
        // a workbook without number formats of its own gets the list before its fonts
        if (list == u"fonts" && kept.count.value(QStringLiteral("numFmts")) < 0 &&
            !added[QStringLiteral("numFmts")].empty()) {
          startList(QStringLiteral("numFmts"), {}, 0);
          for (const QByteArray& f : added[QStringLiteral("numFmts")]) writeFragment(w, f);
          w.writeEndElement();
        }
        if (kept.count.contains(list)) {
          startList(list, x.attributes(), kept.count.value(list));
          continue;
        }
      }
    } else if (t == QXmlStreamReader::EndElement) {
      if (depth == 2 && kept.count.contains(list))
        for (const QByteArray& f : added[list]) writeFragment(w, f);
      --depth;
    }
    w.writeCurrentToken(x);
  }
  if (x.hasError()) return std::nullopt;
  return out;
}

// The kept styles with the writer's cell formats from index `keptFormats` on added, each with
// the fonts, fills, borders and number formats it names (numbered after the kept ones).
std::optional<QByteArray> mergedStyles(const QByteArray& kept, const QByteArray& written, int keptFormats) {
  const std::optional<Lists> lists = listsOf(kept);
  if (!lists) return std::nullopt;
  const std::optional<WriterStyles> theirs = writerStyles(written);
  if (!theirs) return std::nullopt;
  std::optional<QHash<QString, std::vector<QByteArray>>> added = addedStyles(*lists, *theirs, keptFormats);
  if (!added) return std::nullopt;
  return withAdded(kept, *lists, std::move(*added));
}

// A text whose beginning was replaced: the new beginning, then the rest of the old one's device.
class HeadThenRest : public QIODevice {
 public:
  HeadThenRest(QByteArray head, QIODevice* rest) : head_(std::move(head)), rest_(rest) {}
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (at_ < head_.size()) {
      const qint64 n = std::min(max, qint64(head_.size() - at_));
      std::memcpy(data, head_.constData() + at_, size_t(n));
      at_ += n;
      return n;
    }
    const qint64 n = rest_->read(data, max);
    if (n < 0) setErrorString(rest_->errorString());
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray head_;
  qsizetype at_ = 0;
  QIODevice* rest_;
};

QString writeFailed() { return QStringLiteral("不能写入工作簿"); }

class Copy {
 public:
  Copy(const BookReader& kept, QIODevice* out, QString* error) : kept_(kept), zip_(out), error_(error) {}

  // A kept sheet as it is stored, unless it is marked selected. Only the exported sheet is, so
  // the mark goes: the beginning of the sheet is compressed again, the rest of its stream kept
  // (a sheet stored uncompressed is compressed whole). Nothing past its beginning is inflated:
  // what the sheet holds goes over unchanged, as its archive states it.
  bool sheet(size_t i, const QString& name, const QString& member) {
    const QString& part = kept_.part(i);
    const QString what = QStringLiteral("工作表") + name;
    const std::optional<ZipReader::Stored> s = kept_.zip().stored(part);
    std::unique_ptr<QIODevice> text = kept_.zip().stream(part);
    if (!s || !text) return fail(readError(what));
    QByteArray head;
    qsizetype data = -1;
    while (head.size() < (qsizetype(1) << 20)) {
      const QByteArray block = text->read(16384);
      if (block.isEmpty()) break;
      head += block;
      if ((data = head.indexOf("<sheetData")) >= 0) break;
    }
    if (text->errorString() == QLatin1String(ZipReader::kDamaged)) return fail(readError(what));
    const QByteArray selected(" tabSelected=\"1\"");
    const qsizetype mark = head.indexOf(selected);
    if (mark < 0 || (data >= 0 && mark > data)) {
      text.reset();
      return carried(kept_.zip(), part, member, readError(what));
    }
    const qint64 oldHead = head.size();
    head.remove(mark, selected.size());
    if (s->method != 8) {
      // stored uncompressed: compressed whole, its new beginning first
      HeadThenRest sheet(head, text.get());
      sheet.open(QIODevice::ReadOnly);
      if (zip_.addFrom(member, &sheet)) return true;
      return fail(text->errorString() == QLatin1String(ZipReader::kDamaged) ? readError(what) : writeFailed());
    }
    text.reset();
    if (!zip_.begin(member, s->method)) return fail(writeFailed());
    DeflateEdit edit(head, oldHead, s->crc, qint64(s->size),
                     [this](const char* d, qint64 n) { return zip_.more(d, n); });
    const bool read =
        kept_.zip().copyStored(part, [&edit](const char* d, qint64 n) { return edit.feed(d, n); }) && edit.finish();
    if (!read) return fail(edit.failed() && !edit.damaged() ? writeFailed() : readError(what));
    if (!zip_.end(edit.newCrc(), edit.newSize())) return fail(writeFailed());
    return true;
  }

  // A member as the archive stores it, still compressed, with the CRC and sizes it states: a
  // block at a time, not inflated. `missing`: the message when the archive cannot give it.
  bool carried(const ZipReader& from, const QString& name, const QString& member, const QString& missing) {
    const std::optional<ZipReader::Stored> s = from.stored(name);
    if (!s) return fail(missing);
    if (!zip_.addStored(member, s->method, s->crc, s->compressed, s->size) ||
        !from.copyStored(name, [this](const char* data, qint64 n) { return zip_.more(data, n); }))
      return fail(writeFailed());
    return true;
  }

  bool add(const QString& member, const QByteArray& data) {
    return zip_.add(member, data) || fail(writeFailed());
  }
  bool finish() { return zip_.finish() || fail(writeFailed()); }
  bool fail(const QString& message) {
    if (error_->isEmpty()) *error_ = message;
    return false;
  }

 private:
  const BookReader& kept_;
  ZipWriter zip_;
  QString* error_;
};

QByteArray xmlOf(const std::function<void(QXmlStreamWriter&)>& body) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument(QStringLiteral("1.0"), true);
  body(w);
  w.writeEndDocument();
  return out;
}

// The sheets (the target the writer's own, the others as kept), the shared strings and theme as
// kept (the writer's theme when there is none), the writer's properties, and the styles: the
// writer's when nothing is kept, else the kept ones with the writer's formats added.
bool copyParts(Copy& copy, const ZipReader& old, const ZipReader& fresh, const std::vector<Sheet>& sheets, int target,
               int keptFormats) {
  const QString freshUnread = QStringLiteral("不能读取新写的工作簿");
  const auto own = [&](const QString& name, const QString& member) {
    return copy.carried(fresh, name, member, freshUnread);
  };
  const auto kept = [&](const QString& name) { return copy.carried(old, name, name, readError(name)); };
  for (int i = 0; i < int(sheets.size()); ++i) {
    const QString member = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1);
    if (i == target ? !own(kFreshSheet, member) : !copy.sheet(size_t(i), sheets[size_t(i)].name, member)) return false;
  }
  if (old.contains(kShared) && !kept(kShared)) return false;
  if (old.contains(kTheme) ? !kept(kTheme) : !own(kTheme, kTheme)) return false;
  if (!own(kCore, kCore)) return false;
  if (keptFormats == 0) return own(kStyles, kStyles);
  const std::optional<QByteArray> a = old.read(kStyles), b = fresh.read(kStyles);
  const std::optional<QByteArray> merged = a && b ? mergedStyles(*a, *b, keptFormats) : std::nullopt;
  if (!merged) return copy.fail(readError(kStyles));
  return copy.add(kStyles, *merged);
}

// The workbook's date system is the kept one's: its sheets' dates are numbers counted in it.
bool date1904(const ZipReader& old) {
  const std::optional<QByteArray> book = old.read(QStringLiteral("xl/workbook.xml"));
  if (!book) return false;
  QXmlStreamReader x(*book);
  while (!x.atEnd())
    if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"workbookPr") {
      const QStringView v = x.attributes().value(QLatin1String("date1904"));
      return v == u"1" || v == u"true";
    }
  return false;
}

QByteArray workbookXml(const std::vector<Sheet>& sheets, int target, bool date1904) {
  return xmlOf([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("workbook"));
    w.writeDefaultNamespace(kMainNs);
    w.writeNamespace(kRelNs, QStringLiteral("r"));
    w.writeEmptyElement(QStringLiteral("workbookPr"));
    if (date1904) w.writeAttribute(QStringLiteral("date1904"), QStringLiteral("1"));
    w.writeStartElement(QStringLiteral("bookViews"));
    w.writeEmptyElement(QStringLiteral("workbookView"));
    w.writeAttribute(QStringLiteral("activeTab"), QString::number(target));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("sheets"));
    for (int i = 0; i < int(sheets.size()); ++i) {
      w.writeEmptyElement(QStringLiteral("sheet"));
      w.writeAttribute(QStringLiteral("name"), sheets[size_t(i)].name);
      w.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
      if (sheets[size_t(i)].hidden && i != target) w.writeAttribute(QStringLiteral("state"), QStringLiteral("hidden"));
      w.writeAttribute(kRelNs, QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
    }
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("calcPr"));
    w.writeAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
    w.writeEndElement();
  });
}

const QString kRelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

void relation(QXmlStreamWriter& w, const QString& id, const QString& type, const QString& target) {
  w.writeEmptyElement(QStringLiteral("Relationship"));
  w.writeAttribute(QStringLiteral("Id"), id);
  w.writeAttribute(QStringLiteral("Type"), type);
  w.writeAttribute(QStringLiteral("Target"), target);
}

// The workbook's relations: its `n` sheets, the theme, the styles and the shared strings.
QByteArray workbookRelsXml(int n, bool shared) {
  return xmlOf([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(kRelsNs);
    for (int i = 0; i < n; ++i)
      relation(w, QStringLiteral("rId%1").arg(i + 1), kRelType + QStringLiteral("worksheet"),
               QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
    relation(w, QStringLiteral("rId%1").arg(n + 1), kRelType + QStringLiteral("theme"),
             QStringLiteral("theme/theme1.xml"));
    relation(w, QStringLiteral("rId%1").arg(n + 2), kRelType + QStringLiteral("styles"), QStringLiteral("styles.xml"));
    if (shared)
      relation(w, QStringLiteral("rId%1").arg(n + 3), kRelType + QStringLiteral("sharedStrings"),
               QStringLiteral("sharedStrings.xml"));
    w.writeEndElement();
  });
}

QByteArray rootRelsXml() {
  return xmlOf([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(kRelsNs);
    relation(w, QStringLiteral("rId1"), kRelType + QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    relation(w, QStringLiteral("rId2"), kRelsNs + QStringLiteral("/metadata/core-properties"), kCore);
    w.writeEndElement();
  });
}

QByteArray contentTypesXml(int n, bool shared) {
  return xmlOf([&](QXmlStreamWriter& w) {
    const QString office = QStringLiteral("application/vnd.openxmlformats-officedocument.");
    w.writeStartElement(QStringLiteral("Types"));
    w.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    const auto byDefault = [&](const QString& extension, const QString& type) {
      w.writeEmptyElement(QStringLiteral("Default"));
      w.writeAttribute(QStringLiteral("Extension"), extension);
      w.writeAttribute(QStringLiteral("ContentType"), type);
    };
    const auto part = [&](const QString& name, const QString& type) {
      w.writeEmptyElement(QStringLiteral("Override"));
      w.writeAttribute(QStringLiteral("PartName"), u'/' + name);
      w.writeAttribute(QStringLiteral("ContentType"), type);
    };
    byDefault(QStringLiteral("rels"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    byDefault(QStringLiteral("xml"), QStringLiteral("application/xml"));
    part(QStringLiteral("xl/workbook.xml"), office + QStringLiteral("spreadsheetml.sheet.main+xml"));
    for (int i = 0; i < n; ++i)
      part(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
           office + QStringLiteral("spreadsheetml.worksheet+xml"));
    part(kTheme, office + QStringLiteral("theme+xml"));
    part(kStyles, office + QStringLiteral("spreadsheetml.styles+xml"));
    if (shared) part(kShared, office + QStringLiteral("spreadsheetml.sharedStrings+xml"));
    part(kCore, QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"));
    w.writeEndElement();
  });
}

}  // namespace

std::optional<int> keptFormatCount(const BookReader& kept) {
  if (!kept.zip().contains(kStyles)) return 0;
  const std::optional<QByteArray> xml = kept.zip().read(kStyles);
  if (!xml) return std::nullopt;
  const std::optional<Lists> lists = listsOf(*xml);
  if (!lists) return std::nullopt;
  return lists->count.value(QStringLiteral("cellXfs"));
}

bool writeBeside(const BookReader& kept, const std::vector<Sheet>& sheets, int target, int keptFormats,
                 const QString& written, QIODevice* out, QString* error) {
  // the writer's own file, read a member at a time as it is copied
  auto file = std::make_unique<QFile>(written);
  ZipReader fresh;
  if (!file->open(QIODevice::ReadOnly) || !fresh.openOwn(std::move(file)) || fresh.contains(kShared)) {
    *error = QStringLiteral("不能读取新写的工作簿");
    return false;
  }
  const ZipReader& old = kept.zip();
  Copy copy(kept, out, error);
  if (!copyParts(copy, old, fresh, sheets, target, keptFormats)) return false;
  const int n = int(sheets.size());
  const bool shared = old.contains(kShared);
  return copy.add(QStringLiteral("[Content_Types].xml"), contentTypesXml(n, shared)) &&
         copy.add(QStringLiteral("_rels/.rels"), rootRelsXml()) &&
         copy.add(QStringLiteral("xl/workbook.xml"), workbookXml(sheets, target, date1904(old))) &&
         copy.add(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelsXml(n, shared)) && copy.finish();
}

}  // namespace xlsx
