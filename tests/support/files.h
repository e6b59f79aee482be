#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringEncoder>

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

// A fixture's file that must be there for the test to mean anything: its folder made, and the
// test run stopped when it cannot be written.
inline void putFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!writeFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
}

// The text in GBK, as the tax-disk program and the office files keep it.
inline QByteArray gbk(const QString& s) {
  QStringEncoder e("GBK");
  return e.encode(s);
}

}  // namespace TestFiles
