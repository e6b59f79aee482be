#pragma once
#include <QString>

namespace FileNames {

// A name that fits the file system's limit of 255 bytes per name: when it is longer (UTF-8),
// the text before the extension is shortened by whole characters and the extension kept.
QString fitNameLength(const QString& name, int maxBytes = 255);

}  // namespace FileNames
