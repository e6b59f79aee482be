#pragma once
#include <QString>

#include "core/file_name_length.h"

// File names made from texts that come from users, other modules or the database.
namespace FileNames {

// (fitNameLength, which the core needs too, is in core/file_name_length.h)

// The text after the last "\" or "/" of a path; the whole text when it holds neither.
QString baseName(const QString& path);

// A name that is safe to create inside a folder of ours: only the last path component counts,
// characters that file systems refuse or treat specially become "_", leading and trailing blanks
// and dots go, and device names of Windows ("CON", "NUL.txt", …) get a leading "_". An empty
// result becomes "附件".
QString safeBaseName(const QString& name);

// One part of a file name built from several texts (department, contract type): separators and
// refused characters become "_", so the part can never leave the folder or name another one.
QString safeComponent(const QString& text);

// An attachment name as an office document keeps it: the title before the last "." and the
// extension after it (empty when the name has no "." after its first character).
struct OfficeName {
  QString title;
  QString extension;
};
OfficeName splitOfficeName(const QString& name);
// The inverse: title, ".", extension; the title alone when there is no extension.
QString joinOfficeName(const QString& title, const QString& extension);

// Programs and scripts: opening one with the desktop would run it.
bool isExecutableType(const QString& name);

}  // namespace FileNames
