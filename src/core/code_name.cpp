/*
 * Splits and joins at the first blank, so a name may contain blanks but a code may not: "01 North
 * Office" gives "01" and "North Office".
 */
#include "core/code_name.h"

QString codeOf(const QString& codeNameText) {
  const qsizetype blank = codeNameText.indexOf(QLatin1Char(' '));
  return blank < 0 ? codeNameText : codeNameText.left(blank);
}

QString nameOf(const QString& codeNameText, WithoutBlank without) {
  const qsizetype blank = codeNameText.indexOf(QLatin1Char(' '));
  if (blank < 0) return without == WithoutBlank::WholeText ? codeNameText : QString();
  return codeNameText.mid(blank + 1);
}

QString codeNameText(const QString& code, const QString& name) { return code + QLatin1Char(' ') + name; }
