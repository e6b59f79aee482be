#pragma once
#include <QString>

// The user's own data folder of the program: "pactora" in the desktop's data folder
// (~/.local/share/pactora, or $XDG_DATA_HOME/pactora), where the demo database lives as well.
namespace DataFolder {
QString path();
// A file of the data folder. `name` is one of the program's own names, never a typed one.
QString file(const QString& name);
// The same file where earlier versions kept it ("Pactora", the program's title, in the same
// place), for reading once while the file is not in path() yet; empty when both are one file
// (a file system that ignores case).
QString formerFile(const QString& name);
}  // namespace DataFolder
