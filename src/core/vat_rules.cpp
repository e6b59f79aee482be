/*
 * Builds and reads the texts exchanged with the invoicing program, and prepares the small settings
 * files beside them. Outgoing text passes through gbk, which refuses what the encoding cannot
 * carry, so a document or settings file is produced whole or not at all. Incoming bytes are
 * decoded from GBK and cut into lines, with malformed content reported through the return value.
 * The functions share no changing state, and the only file access here is the reading of the
 * directory file; writing is left to the callers.
 */
#include "core/vat_rules.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamWriter>

#include "core/money.h"

namespace VatRules {

namespace {
constexpr int kLimit = 40;

// The number a part starts with, leading blanks skipped; 0 when none.
qint64 leadingValue(const QString& part) {
  qsizetype i = 0;
  while (i < part.size() && part[i] == u' ') ++i;
  qint64 v = 0;
  bool any = false;
  while (i < part.size() && part[i] >= u'0' && part[i] <= u'9') {
    // Digits are no longer taken in once v reaches 10^14, which keeps the product within qint64.
    // Numbers that differ only after their fifteenth digit therefore compare as equal.
    if (v < 100000000000000LL) v = v * 10 + (part[i].unicode() - u'0');
    any = true;
    ++i;
  }
  return any ? v : 0;
}

QString lastTwo(const QString& s) { return s.right(2); }

// The longest prefix within the limit, stopping at the first character that would pass it.
QString cutToWidth(const QString& text, int limit) {
  int w = 0;
  qsizetype i = 0;
  for (; i < text.size(); ++i) {
    const int c = text[i].unicode() < 127 ? 1 : 2;
    // Stops short when a wide character would straddle the limit: after 39 units a Chinese
    // character is left out, and nothing narrower behind it is pulled forward.
    if (w + c > limit) break;
    w += c;
  }
  return text.left(i);
}
}  // namespace

int 宽度(const QString& text) {
  int w = 0;
  for (const QChar c : text) w += c.unicode() < 127 ? 1 : 2;
  return w;
}

// Compresses a comma list by keeping the first part of each run in full and only the last two
// characters of its final part. "201201,201202,201203,201205,201206,201207" is 41 units wide and
// becomes "201201-03,201205-07". Parts inside a run disappear from the text.
QString 规格型号处理(const QString& GGXH) {
  if (宽度(GGXH) <= kLimit) return GGXH;
  const QStringList p = GGXH.split(QLatin1Char(','));
  if (p.size() < 2) return cutToWidth(GGXH, kLimit);
  const qsizetype n = p.size() - 1;
  // A new run starts where the number rises by more than 1, except by exactly 13. Equal or falling
  // numbers continue the run, as do parts that begin with no digits, since these count as 0.
  auto isBreak = [&](qsizetype k) {
    const qint64 d = leadingValue(p[k]) - leadingValue(p[k - 1]);
    return d > 1 && d != 13;
  };
  QString out = p[0];
  // Index of the first part of the current run. When it equals k - 1 at a break, the run has a
  // single part and gets no "-" ending.
  qsizetype g = 0;
  for (qsizetype k = 1; k <= n - 1; ++k) {
    if (!isBreak(k)) continue;
    if (g == k - 1)
      out += QLatin1Char(',') + p[k];
    else
      out += QLatin1Char('-') + lastTwo(p[k - 1]) + QLatin1Char(',') + p[k];
    g = k;
  }
  // The last part is handled outside the loop because it must close the list either way: as a run
  // of its own after a break, or as the end of the current run.
  if (isBreak(n)) {
    if (g != n - 1) out += QLatin1Char('-') + lastTwo(p[n - 1]);
    out += QLatin1Char(',') + p[n];
  } else {
    out += QLatin1Char('-') + lastTwo(p[n]);
  }
  // the invoice field counts units, so the cut does as well: Chinese parts stay within 40
  if (宽度(out) > kLimit) out = cutToWidth(out, kLimit);
  return out;
}

QString 单据号(int prefix, qint64 sequence) {
  // Eight digits is a minimum width: prefix 3 and sequence 42 give "300000042", while a longer
  // sequence is written in full.
  return QString::number(prefix) + QStringLiteral("%1").arg(sequence, 8, 10, QLatin1Char('0'));
}

QString 格式化数值(const QString& cell, int decimals) {
  const std::optional<Money> v = Money::parse(cell, decimals);
  if (!v || !v->isValid()) return cell;
  // Only 6 selects six decimals; any other value is written with two, so a new caller needing
  // another format must extend this line.
  return v->format(decimals == 6 ? u"0.000000" : u"0.00");
}

// Encodes one character at a time so that the first one refused can be handed back through bad. An
// empty text succeeds with empty bytes, so callers must test the optional and not the length.
std::optional<QByteArray> gbk(const QString& text, QChar* bad, bool allowControls) {
  QStringEncoder enc("GBK");
  QByteArray out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!allowControls && (c.unicode() < 0x20 || c.unicode() == 0x7f)) {
      if (bad) *bad = c;
      return std::nullopt;
    }
    // a surrogate pair is one character: GBK holds none of them
    if (c.isSurrogate()) {
      if (bad) *bad = c;
      return std::nullopt;
    }
    const QByteArray b = enc.encode(QStringView(text.constData() + i, 1));
    // an unmapped character comes back as a substitute: the round trip tells
    QStringDecoder dec("GBK");
    const QString back = dec.decode(b);
    if (enc.hasError() || b.isEmpty() || back != QString(c)) {
      if (bad) *bad = c;
      return std::nullopt;
    }
    out += b;
  }
  return out;
}

namespace {
// Control characters and surrogates would be invisible or broken in a message, so they appear as a
// code: a tab becomes "U+0009".
QString shown(QChar c) {
  if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate())
    return QStringLiteral("U+") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
  return QString(c);
}

// The stream writer escapes characters such as & and <, so a value cannot disturb the structure
// around it.
QString element(const QString& name, const QString& value) {
  QString s;
  QXmlStreamWriter w(&s);
  w.writeStartElement(name);
  w.writeCharacters(value);  // closes the start tag, so an empty value gives <X></X>
  w.writeEndElement();
  return s;
}
}  // namespace

Document 建立接口文件(const Invoice& inv, const QString& djh) {
  Document doc;
  QStringList lines;
  QString refused;
  // Adds an element and checks its text. The first refusal is kept for the message; later elements
  // are still built, but the result is then dropped.
  auto value = [&](const QString& name, const QString& text, const QString& field) {
    if (refused.isEmpty()) {
      QChar bad;
      if (!gbk(text, &bad)) refused = field + QStringLiteral("含有无法导出的字符：") + shown(bad);
    }
    lines << element(name, text);
  };
  lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\" ?>") << QStringLiteral("<Kp>")
        << QStringLiteral("<Version>2.0</Version>") << QStringLiteral("<Fpxx>") << QStringLiteral("<Zsl>1</Zsl>")
        << QStringLiteral("<Fpsj>") << QStringLiteral("<Fp>");
  value(QStringLiteral("Djh"), djh, QStringLiteral("单据号"));
  value(QStringLiteral("Gfmc"), inv.buyer[0], QStringLiteral("名称"));
  value(QStringLiteral("Gfsh"), inv.buyer[1], QStringLiteral("纳税人税别号"));
  // The element order is not the array order: bank and account, index 3, go before address and
  // phone, index 2.
  value(QStringLiteral("Gfyhzh"), inv.buyer[3], QStringLiteral("开户行及账号"));
  value(QStringLiteral("Gfdzdh"), inv.buyer[2], QStringLiteral("地址、电话"));
  value(QStringLiteral("Bz"), inv.buyer[4], QStringLiteral("备注"));
  value(QStringLiteral("Fhr"), inv.userName, QStringLiteral("开票人"));
  value(QStringLiteral("Skr"), inv.userName, QStringLiteral("收款人"));
  value(QStringLiteral("Spbmbbh"), inv.goodsCodeVersion, QStringLiteral("商品编码版本号"));
  lines << QStringLiteral("<Hsbz>0</Hsbz>") << QStringLiteral("<Sgbz>0</Sgbz>") << QStringLiteral("<Spxx>");
  for (size_t i = 0; i < inv.lines.size(); ++i) {
    const Line& l = inv.lines[i];
    const QString row = QStringLiteral("第%1行").arg(i + 1);
    lines << QStringLiteral("<Sph>") << element(QStringLiteral("Xh"), QString::number(i + 1));
    value(QStringLiteral("Spmc"), l.name, row + QStringLiteral("项目"));
    value(QStringLiteral("Ggxh"), l.model, row + QStringLiteral("规格型号"));
    value(QStringLiteral("Jldw"), l.unit, row + QStringLiteral("单位"));
    value(QStringLiteral("Spbm"), l.goodsCode, row + QStringLiteral("商品编号"));
    lines << QStringLiteral("<Qyspbm>01</Qyspbm>") << QStringLiteral("<Syyhzcbz>0</Syyhzcbz>")
          << QStringLiteral("<Lslbz></Lslbz>") << QStringLiteral("<Yhzcsm></Yhzcsm>");
    // Price and amount are brought to a fixed number of decimals, while quantity and rate go out
    // as their cells hold them. The line's tax is not written.
    value(QStringLiteral("Dj"), 格式化数值(l.price, 6), row + QStringLiteral("单价"));
    value(QStringLiteral("Sl"), l.quantity, row + QStringLiteral("数量"));
    value(QStringLiteral("Je"), 格式化数值(l.amount, 2), row + QStringLiteral("金额"));
    value(QStringLiteral("Slv"), l.rate, row + QStringLiteral("税率"));
    lines << QStringLiteral("<Kce></Kce>") << QStringLiteral("</Sph>");
  }
  lines << QStringLiteral("</Spxx>") << QStringLiteral("</Fp>") << QStringLiteral("</Fpsj>")
        << QStringLiteral("</Fpxx>") << QStringLiteral("</Kp>");
  if (!refused.isEmpty()) {
    doc.error = refused;
    return doc;
  }
  const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  // Dereferenced without a test because every variable text was checked by the value lambda and
  // the rest is ASCII. A field added to lines without that check could leave nothing here to
  // dereference. Control characters are allowed for the line ends.
  doc.bytes = *gbk(text, nullptr, true);
  return doc;
}

ResultLine 解析回写文件(const QByteArray& content) {
  // Starts as Malformed, so each early return below reports a line that does not fit.
  ResultLine r;
  QStringDecoder dec("GBK");
  QString text = dec.decode(content);
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  if (end >= 0) text = text.left(end);
  if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
  const QStringList fields = text.split(QStringLiteral("："));
  if (fields.size() < 3) return r;
  // The third field holds the count first and the invoice number third: "a：b：1，x，00012345" gives
  // Issued with "00012345". The number stays text, which keeps its leading zeros.
  const QStringList parts = fields[2].split(QStringLiteral("，"));
  if (parts.size() < 3) return r;
  bool ok = false;
  const qlonglong count = parts[0].trimmed().toLongLong(&ok);
  if (!ok || count < 0) return r;
  // Tested before the number, which may be empty when nothing was issued; three parts are required
  // even so.
  if (count == 0) {
    r.kind = ResultLine::Kind::NothingIssued;
    return r;
  }
  if (parts[2].isEmpty()) return r;
  r.kind = ResultLine::Kind::Issued;
  r.invoiceNumber = parts[2];
  return r;
}

QString 回写文件名(const QString& djh) { return djh + QStringLiteral("_开票结果.txt"); }

QString 回写文件单据号(const QString& fileName) {
  // The reverse of 回写文件名: only ASCII digits may stand before the suffix, so other files in the
  // folder give an empty text.
  static const QRegularExpression re(QStringLiteral("^([0-9]+)_开票结果\\.txt$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(fileName);
  return m.hasMatch() ? m.captured(1) : QString();
}

std::optional<QString> 接口配置文件名(const QString& officeText) {
  // Repeated blanks count as one, so the name is the second word whatever the spacing; "01  East
  // Office" gives "East.Cfg".
  const QStringList words = officeText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() < 2) return std::nullopt;
  QString name = words[1];
  static const QString reserved = QStringLiteral("<>:\"/\\|?*");
  QString safe;
  for (const QChar c : name) {
    // Characters are dropped before the dots are treated, because dropping one can bring two dots
    // together: "./.x" becomes "..x", then ".x", and finally "x".
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) continue;
    safe += c;
  }
  while (safe.contains(QStringLiteral(".."))) safe.replace(QStringLiteral(".."), QStringLiteral("."));
  while (!safe.isEmpty() && (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))) safe.chop(1);
  while (!safe.isEmpty() && safe.startsWith(QLatin1Char('.'))) safe.remove(0, 1);
  // names a Windows desktop keeps for devices
  static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
  const QString upper = safe.toUpper();
  // Compared in capitals, so "con" is caught as well. Clearing the name leads to the nullopt
  // below.
  if (devices.contains(upper) || QRegularExpression(QStringLiteral("^(COM|LPT)[0-9]$")).match(upper).hasMatch())
    safe.clear();
  if (safe.isEmpty()) return std::nullopt;
  return safe + QStringLiteral(".Cfg");
}

namespace {
// Four directory paths: more than this is no directory file.
constexpr qint64 kMaxConfigBytes = 64 * 1024;

std::optional<QStringList> readGbkLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder dec("GBK");
  QString text = dec.decode(f.read(kMaxConfigBytes));
  // An empty file yields no lines, which differs from the nullopt of a file that cannot be opened.
  // Splitting the empty text would yield one empty line instead.
  if (text.isEmpty()) return QStringList();
  QStringList lines = text.split(QLatin1Char('\n'));
  // A final line end leaves an empty piece after the split, and only that one is removed. Empty
  // lines further up stay, since each line is identified by its position.
  if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  return lines;
}

}  // namespace

std::optional<QStringList> 读接口配置行(const QString& path) {
  std::optional<QStringList> lines = readGbkLines(path);
  if (lines && lines->size() > 4) *lines = lines->mid(0, 4);
  return lines;
}

QString 接口目录(const QString& entry, const QString& programFolder) {
  // The empty test comes first because an empty path counts as relative and would turn into the
  // program folder itself.
  if (entry.isEmpty() || !QDir::isRelativePath(QDir::fromNativeSeparators(entry))) return entry;
  return QDir(programFolder).filePath(entry);
}

std::optional<std::array<QString, 4>> 读接口配置(const QString& path) {
  const std::optional<QStringList> lines = 读接口配置行(path);
  if (!lines) return std::nullopt;
  std::array<QString, 4> out;
  for (qsizetype i = 0; i < lines->size() && i < 4; ++i) out[size_t(i)] = (*lines)[i];
  return out;
}

std::optional<QByteArray> 接口配置内容(const std::array<QString, 4>& lines, QString* error) {
  QByteArray bytes;
  for (const QString& l : lines) {
    QChar bad;
    // Control characters are refused by default, so an entry cannot contain a line break and shift
    // the lines after it when the file is read back.
    const std::optional<QByteArray> b = gbk(l, &bad);
    if (!b) {
      if (error) *error = l + QStringLiteral("含有无法保存的字符：") + shown(bad);
      return std::nullopt;
    }
    bytes += *b + "\r\n";
  }
  return bytes;
}

std::optional<QByteArray> 单行文件内容(const QString& text, QString* error) {
  QChar bad;
  const std::optional<QByteArray> b = gbk(text, &bad);
  if (!b) {
    if (error) *error = text + QStringLiteral("含有无法保存的字符：") + shown(bad);
    return std::nullopt;
  }
  // An empty text is accepted and gives a line holding nothing but CR LF.
  return *b + "\r\n";
}

bool 编号小于(const QString& a, const QString& b) {
  // Leading zeros count toward the length, so "99" sorts before "099". Equal numbers give false
  // both ways, as sorting requires.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace VatRules
