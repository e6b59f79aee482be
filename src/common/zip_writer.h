#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

// Writes a zip archive to a device, member by member (deflated, no zip64): a member made here,
// one inflated from a device and deflated again a block at a time, or one copied as it stands
// in another archive, still compressed.
class ZipWriter {
 public:
  explicit ZipWriter(QIODevice* out) : out_(out) {}
  bool add(const QString& name, const QByteArray& data);
  // Reads `source` to its end; false when it fails a read (its errorString tells) or on a write.
  bool addFrom(const QString& name, QIODevice* source);
  // A member as another archive holds it: method, CRC, sizes and the compressed bytes.
  bool addRaw(const QString& name, quint16 method, quint32 crc, quint32 compressed, quint32 size, const char* data);
  // The directory; nothing may be added after it.
  bool finish();

 private:
  struct Entry {
    QByteArray name;
    quint16 method;
    quint32 crc, compressed, size, offset;
  };
  static void describe(QByteArray& b, const Entry& e);
  bool header(const Entry& e);
  bool write(const char* data, qint64 n);
  QIODevice* out_;
  std::vector<Entry> entries_;
  qint64 at_ = 0;
  bool failed_ = false;
};
