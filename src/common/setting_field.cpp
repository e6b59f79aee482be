/*
 * Reads the head of a small settings file, decodes it and cuts out the first field. A text of
 * blanks only, or one starting with a comma, gives an empty value, not nullopt.
 */
#include "common/setting_field.h"

#include <QFile>
#include <QStringDecoder>

namespace SettingField {

std::optional<QString> read(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder gbk("GBK");
  const QString text = gbk.decode(f.read(kMaxBytes));
  if (text.isEmpty()) return std::nullopt;
  qsizetype from = 0;
  while (from < text.size() && (text[from] == u' ' || text[from] == u'\t')) ++from;
  qsizetype end = from;
  while (end < text.size() && text[end] != u',' && text[end] != u'\r' && text[end] != u'\n') ++end;
  return text.mid(from, end - from);
}

}  // namespace SettingField
