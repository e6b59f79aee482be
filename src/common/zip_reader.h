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
  // The member's bytes; nullopt when it is missing, damaged, in an unsupported form, or larger
  // than maxMemberBytes().
  std::optional<QByteArray> read(const QString& name) const;

  // Nothing is allocated from a size the archive declares before it is checked: a member may
  // unpack to at most this many bytes, the members together (as declared) to at most
  // maxTotalBytes(); and no member may declare more than its compressed bytes can unpack to.
  static qint64 maxMemberBytes();
  static qint64 maxTotalBytes();
  static void setLimits(qint64 member, qint64 total);  // tests

 private:
  struct Entry {
    QString name;
    quint16 method = 0;
    quint32 crc = 0, compressed = 0, size = 0, offset = 0;
  };
  QByteArray bytes_;
  std::vector<Entry> entries_;
};
