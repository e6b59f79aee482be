#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Reads the members of a zip archive (stored or deflated members; no zip64, no encryption):
// enough for the workbooks the grid export reopens. The archive stays where it is, in a file or
// in memory: open() reads its directory, a member is read when it is asked for.
class ZipReader {
 public:
  // False when the bytes are not a readable zip archive, or its members would unpack to more
  // than maxTotalBytes() (tooLarge() then tells).
  bool open(QByteArray bytes);
  // The same for an archive on a device open for reading (a file), kept until close().
  bool open(std::unique_ptr<QIODevice> device);
  // The same for an archive this program has just written, whose members are copied as they are
  // stored: however much they unpack to, nothing is allocated from it.
  bool openOwn(std::unique_ptr<QIODevice> device);
  void close();
  bool tooLarge() const { return tooLarge_; }
  QStringList names() const;
  bool contains(const QString& name) const;
  // The member's bytes; nullopt when it is missing, damaged, in an unsupported form, or larger
  // than maxMemberBytes().
  std::optional<QByteArray> read(const QString& name) const;
  // The member's bytes as they are inflated, a block at a time, so that a large member never
  // sits in memory whole; the device fails a read when the member turns out damaged. Null when
  // the member is missing or in an unsupported form. The reader must outlive the device. A
  // damaged member's device has kDamaged as its error string.
  static constexpr const char* kDamaged = "damaged member";
  std::unique_ptr<QIODevice> stream(const QString& name) const;

  // A member as the archive states it, for a copy that keeps it compressed: nullopt when it is
  // missing or its header does not fit the archive. `at`: where its stored bytes begin.
  struct Stored {
    quint16 method = 0;
    quint32 crc = 0, compressed = 0, size = 0;
    qint64 at = 0;
  };
  std::optional<Stored> stored(const QString& name) const;
  // Hands a member's stored bytes to `tap` a block at a time (compressed, in their order), not
  // inflated and so not checked: for a copy that takes the member as the archive states it.
  // False on a failed read or a refusing tap.
  using Tap = std::function<bool(const char* data, qint64 n)>;
  bool copyStored(const QString& name, const Tap& tap) const;

  // Nothing is allocated from a size the archive declares before it is checked: a member may
  // unpack to at most this many bytes, the members together (as declared) to at most
  // maxTotalBytes(); and no member may declare more than its compressed bytes can unpack to.
  static qint64 maxMemberBytes();
  static qint64 maxTotalBytes();
  static void setLimits(qint64 member, qint64 total);  // tests

 private:
  friend class ZipMemberDevice;
  // `limited`: refused when the members would unpack to more than maxTotalBytes() together.
  bool openDevice(std::unique_ptr<QIODevice> device, bool limited);
  // n bytes of the archive from `at` (false when they are not all there).
  bool readAt(qint64 at, char* data, qint64 n) const;

  struct Entry {
    QString name;
    quint16 method = 0;
    quint32 crc = 0, compressed = 0, size = 0, offset = 0;
  };
  const Entry* find(const QString& name) const;
  // Where the member's data begins, or -1.
  qint64 dataOf(const Entry& e) const;
  std::unique_ptr<QIODevice> device_;
  qint64 size_ = 0;
  std::vector<Entry> entries_;
  bool tooLarge_ = false;
};
