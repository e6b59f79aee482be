#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// Plain files for fixtures: written and read back directly, without the program's own layers.
namespace TestFiles {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole content; "<unreadable>" when the file cannot be opened.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace TestFiles
