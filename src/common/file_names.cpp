/*
 * Turns texts of unknown origin into usable file names by pure string work, without looking at the
 * disk. safeBaseName chains the helpers: cut to the last component, replace refused characters,
 * trim, then guard empty results and device names. The remaining functions split, join and
 * classify names by their last dot.
 */
#include "common/file_names.h"

#include <QStringList>

namespace FileNames {
namespace {

bool refused(QChar c) {
  if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  switch (c.unicode()) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
      return true;
    default:
      return false;
  }
}

QString replaceRefused(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) out += refused(c) ? QChar(u'_') : c;
  return out;
}

bool isDeviceName(const QString& name) {
  static const QStringList devices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                      "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                      "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  // Only the part before the first dot counts, in either case: "con.tar.gz" gives "con" and
  // matches.
  const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
  return devices.contains(stem, Qt::CaseInsensitive);
}

}  // namespace

QString baseName(const QString& path) {
  // A missing separator gives -1, so the larger index is the last separator of either kind, and -1
  // means neither occurs.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return cut < 0 ? path : path.mid(cut + 1);
}

QString safeBaseName(const QString& name) {
  QString s = replaceRefused(baseName(name));
  // "..", " x ", "name." are names Windows cannot keep or Unix would hide
  while (!s.isEmpty() && (s.front() == u'.' || s.front().isSpace())) s.remove(0, 1);
  while (!s.isEmpty() && (s.back() == u'.' || s.back().isSpace())) s.chop(1);
  if (s.isEmpty()) return QStringLiteral("附件");
  if (isDeviceName(s)) s.prepend(QLatin1Char('_'));
  return s;
}

QString safeComponent(const QString& text) { return replaceRefused(text); }

OfficeName splitOfficeName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A leading dot starts no extension: ".profile" is all title, while "a.tar.gz" splits into
  // "a.tar" and "gz".
  if (dot <= 0) return {name, QString()};
  return {name.left(dot), name.mid(dot + 1)};
}

QString joinOfficeName(const QString& title, const QString& extension) {
  if (extension.isEmpty()) return title;
  return title + QLatin1Char('.') + extension;
}

bool isExecutableType(const QString& name) {
  static const QStringList types = {
      "exe", "com", "bat", "cmd", "scr", "pif",  "cpl", "msi",      "msp",     "msc",     "hta", "jar",  "js",  "jse",
      "vbs", "vbe", "wsf", "wsh", "ps1", "psm1", "reg", "lnk",      "url",     "inf",     "sh",  "bash", "zsh", "csh",
      "py",  "pyw", "pl",  "rb",  "php", "run",  "bin", "appimage", "desktop", "command", "app", "elf",  "out"};
  // Here a leading dot does count, so ".sh" is a script; blanks after the extension are ignored
  // too, so "setup.EXE " matches.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  return types.contains(name.mid(dot + 1).trimmed(), Qt::CaseInsensitive);
}

}  // namespace FileNames
