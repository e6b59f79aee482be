#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Reads the members of a zip archive held in memory (stored or deflated members; no zip64, no
// encryption): enough for the workbooks the grid export reopens.
class ZipReader {
 public:
  // False when the bytes are not a readable zip archive.
  bool open(QByteArray bytes);
  QStringList names() const;
  bool contains(const QString& name) const;
  // The member's bytes; nullopt when it is missing, damaged or in an unsupported form.
  std::optional<QByteArray> read(const QString& name) const;

 private:
  struct Entry {
    QString name;
    quint16 method = 0;
    quint32 crc = 0, compressed = 0, size = 0, offset = 0;
  };
  QByteArray bytes_;
  std::vector<Entry> entries_;
};
