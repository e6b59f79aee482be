#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

// Writes a zip archive to a device, member by member (deflated, no zip64): a member made here,
// one inflated from a device and deflated again a block at a time, or one copied as it stands
// in another archive, still compressed, a block at a time.
class ZipWriter {
 public:
  explicit ZipWriter(QIODevice* out) : out_(out) {}
  bool add(const QString& name, const QByteArray& data);
  // Reads `source` to its end; false when it fails a read (its errorString tells) or on a write.
  bool addFrom(const QString& name, QIODevice* source);
  // A member as another archive holds it: method, CRC and sizes as it states them; its
  // `compressed` bytes follow through more(), in blocks, before anything else is added.
  bool addStored(const QString& name, quint16 method, quint32 crc, quint32 compressed, quint32 size);
  bool more(const char* data, qint64 n);
  // A member made as it goes: its compressed bytes through more(), then its CRC and size with
  // end(), when the header is written again in its place.
  bool begin(const QString& name, quint16 method);
  bool end(quint32 crc, qint64 size);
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
  qint64 owed_ = 0;       // bytes of the stored member still to come through more()
  bool growing_ = false;  // a member begun and not yet ended
  std::vector<Entry> entries_;
  qint64 at_ = 0;
  bool failed_ = false;
};
