#include "core/file_name_length.h"

namespace FileNames {

QString fitNameLength(const QString& name, int maxBytes) {
  if (name.toUtf8().size() <= maxBytes) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString extension = dot > 0 ? name.mid(dot) : QString();
  // a "extension" that takes a good part of the limit is part of the name
  if (extension.toUtf8().size() > maxBytes / 8) extension.clear();
  const QString stem = extension.isEmpty() ? name : name.left(dot);
  const qsizetype room = maxBytes - extension.toUtf8().size();
  QString out;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < stem.size();) {
    // a surrogate pair is one character
    const qsizetype n = stem[i].isHighSurrogate() && i + 1 < stem.size() ? 2 : 1;
    const QString ch = stem.mid(i, n);
    const qsizetype b = ch.toUtf8().size();
    if (bytes + b > room) break;
    out += ch;
    bytes += b;
    i += n;
  }
  while (!out.isEmpty() && (out.back() == u'.' || out.back().isSpace())) out.chop(1);
  if (out.isEmpty()) out = QStringLiteral("附件");
  return out + extension;
}

}  // namespace FileNames
