#pragma once
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "platform/prompt.h"

// What the files of the VAT invoice window share (vat_print_*.cpp).
namespace vat_print {

inline void msg(const QString& text) { Prompt::show(text); }

inline QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Size and time: a file rewritten since it was last read has another.
inline QString signature(const QFileInfo& f) {
  return QString::number(f.size()) + QLatin1Char('/') + QString::number(f.lastModified().toMSecsSinceEpoch());
}

}  // namespace vat_print
