#include "core/code_name.h"

QString codeOf(const QString& codeNameText) {
  const qsizetype blank = codeNameText.indexOf(QLatin1Char(' '));
  return blank < 0 ? codeNameText : codeNameText.left(blank);
}

QString codeNameText(const QString& code, const QString& name) { return code + QLatin1Char(' ') + name; }
