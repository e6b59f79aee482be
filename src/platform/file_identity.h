#pragma once
#include <QString>

// Which file a path leads to, as the file system knows it: the same for every spelling of the
// path and after a rename on the same disk; another for a copy. Empty when it cannot be told.
namespace FileIdentity {
QString of(const QString& path);
}  // namespace FileIdentity
