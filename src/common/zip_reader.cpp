#include "common/zip_reader.h"

#include <zlib.h>

#include <cstring>

namespace {

quint16 u16(const QByteArray& b, qsizetype at) { return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8; }
quint32 u32(const QByteArray& b, qsizetype at) { return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16; }

constexpr quint32 kEndOfDirectory = 0x06054b50, kDirectoryEntry = 0x02014b50, kLocalHeader = 0x04034b50;

// Deflate gives at most 1032 bytes per byte of input (258 from each 2 bits of a repeated match);
// a member that declares more is damaged or hostile.
constexpr qint64 kMostPerCompressedByte = 1032;

qint64& memberLimit() {
  static qint64 n = qint64(256) << 20;
  return n;
}
qint64& totalLimit() {
  static qint64 n = qint64(1) << 30;
  return n;
}

}  // namespace

qint64 ZipReader::maxMemberBytes() { return memberLimit(); }
qint64 ZipReader::maxTotalBytes() { return totalLimit(); }
void ZipReader::setLimits(qint64 member, qint64 total) {
  memberLimit() = member;
  totalLimit() = total;
}

bool ZipReader::open(QByteArray bytes) {
  bytes_ = std::move(bytes);
  entries_.clear();
  tooLarge_ = false;
  const qsizetype n = bytes_.size();
  if (n < 22) return false;
  // the end record sits in the last 22 bytes plus at most a 64 KiB comment
  qsizetype end = -1;
  for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 0xFFFF; --at)
    if (u32(bytes_, at) == kEndOfDirectory) {
      end = at;
      break;
    }
  if (end < 0) return false;
  const quint16 count = u16(bytes_, end + 10);
  const quint32 dirSize = u32(bytes_, end + 12), dirStart = u32(bytes_, end + 16);
  if (qsizetype(dirStart) + dirSize > end) return false;
  qsizetype at = dirStart;
  qint64 declared = 0;
  for (int i = 0; i < count; ++i) {
    if (at + 46 > end || u32(bytes_, at) != kDirectoryEntry) return false;
    Entry e;
    const quint16 flags = u16(bytes_, at + 8);
    e.method = u16(bytes_, at + 10);
    e.crc = u32(bytes_, at + 16);
    e.compressed = u32(bytes_, at + 20);
    e.size = u32(bytes_, at + 24);
    const quint16 nameLen = u16(bytes_, at + 28), extraLen = u16(bytes_, at + 30), commentLen = u16(bytes_, at + 32);
    e.offset = u32(bytes_, at + 42);
    if (at + 46 + nameLen > end) return false;
    const QByteArray rawName = bytes_.mid(at + 46, nameLen);
    e.name = (flags & 0x800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
    if (e.compressed == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.offset == 0xFFFFFFFF) return false;  // zip64
    if (flags & 0x1) return false;                                                                   // encrypted
    // sizes no member of this form can have
    if (e.method == 0 && e.size != e.compressed) return false;
    if (e.method == 8 && qint64(e.size) > qint64(e.compressed) * kMostPerCompressedByte + 64) return false;
    declared += e.size;
    if (declared > maxTotalBytes()) {
      tooLarge_ = true;
      return false;
    }
    entries_.push_back(e);
    at += 46 + nameLen + extraLen + commentLen;
  }
  return true;
}

QStringList ZipReader::names() const {
  QStringList out;
  for (const Entry& e : entries_) out << e.name;
  return out;
}

bool ZipReader::contains(const QString& name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return true;
  return false;
}

const ZipReader::Entry* ZipReader::find(const QString& name) const {
  const Entry* e = nullptr;
  for (const Entry& x : entries_)
    if (x.name == name) e = &x;
  return e;
}

qsizetype ZipReader::dataOf(const Entry& e) const {
  const qsizetype at = e.offset;
  if (at + 30 > bytes_.size() || u32(bytes_, at) != kLocalHeader) return -1;
  const qsizetype data = at + 30 + u16(bytes_, at + 26) + u16(bytes_, at + 28);
  if (data + qsizetype(e.compressed) > bytes_.size()) return -1;
  return data;
}

namespace {

// A stored or deflated member read in order; the size and checksum are checked at its end.
class MemberDevice : public QIODevice {
 public:
  MemberDevice(const char* data, quint32 compressed, quint32 size, quint32 crc, bool deflated)
      : data_(data), compressed_(compressed), size_(size), crc_(crc), deflated_(deflated) {
    if (deflated_) ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_));
    z_.avail_in = compressed_;
  }
  ~MemberDevice() override {
    if (deflated_ && ok_) inflateEnd(&z_);
  }
  bool isSequential() const override { return true; }
  bool atEnd() const override { return (done_ || !ok_) && QIODevice::atEnd(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    if (!ok_) return failed();
    if (done_ || max <= 0) return 0;
    qint64 n = 0;
    if (!deflated_) {
      n = std::min<qint64>(max, qint64(compressed_) - produced_);
      std::memcpy(out, data_ + produced_, size_t(n));
    } else {
      z_.next_out = reinterpret_cast<Bytef*>(out);
      z_.avail_out = uInt(std::min<qint64>(max, 1 << 30));
      const int rc = inflate(&z_, Z_NO_FLUSH);
      n = qint64(z_.next_out - reinterpret_cast<Bytef*>(out));
      if (rc == Z_STREAM_END) {
        inflated_ = true;
      } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && n > 0)) {
        return failed();
      }
    }
    crcSoFar_ = crc32(crcSoFar_, reinterpret_cast<const Bytef*>(out), uInt(n));
    produced_ += n;
    if (produced_ > qint64(size_)) return failed();
    if (deflated_ ? inflated_ : produced_ == qint64(compressed_)) {
      done_ = true;
      if (produced_ != qint64(size_) || crcSoFar_ != crc_) {
        return failed();
      }
    } else if (n == 0 && deflated_ && z_.avail_in == 0) {
      ok_ = false;  // the data ended before the stream did
      return -1;
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  qint64 failed() {
    ok_ = false;
    setErrorString(ZipReader::kDamaged);
    return -1;
  }

  const char* data_;
  quint32 compressed_, size_, crc_;
  bool deflated_;
  z_stream z_{};
  bool ok_ = true, done_ = false, inflated_ = false;
  qint64 produced_ = 0;
  uLong crcSoFar_ = crc32(0L, Z_NULL, 0);
};

}  // namespace

std::unique_ptr<QIODevice> ZipReader::stream(const QString& name) const {
  const Entry* e = find(name);
  if (!e || (e->method != 0 && e->method != 8)) return nullptr;
  const qsizetype data = dataOf(*e);
  if (data < 0) return nullptr;
  auto d = std::make_unique<MemberDevice>(bytes_.constData() + data, e->compressed, e->size, e->crc, e->method == 8);
  if (!d->open(QIODevice::ReadOnly)) return nullptr;
  return d;
}

std::optional<QByteArray> ZipReader::read(const QString& name) const {
  const Entry* e = find(name);
  if (!e) return std::nullopt;
  const qsizetype data = dataOf(*e);
  if (data < 0) return std::nullopt;
  if (qint64(e->size) > maxMemberBytes()) return std::nullopt;
  QByteArray out;
  if (e->method == 0) {
    out = bytes_.mid(data, e->compressed);
  } else if (e->method == 8) {
    out.resize(e->size);
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return std::nullopt;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes_.constData() + data));
    s.avail_in = e->compressed;
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = e->size;
    const int rc = inflate(&s, Z_FINISH);
    const uLong produced = s.total_out;
    inflateEnd(&s);
    if (rc != Z_STREAM_END || produced != e->size) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e->crc) return std::nullopt;
  return out;
}

std::optional<ZipReader::Stored> ZipReader::stored(const QString& name) const {
  const Entry* e = find(name);
  if (!e) return std::nullopt;
  const qsizetype data = dataOf(*e);
  if (data < 0) return std::nullopt;
  return Stored{e->method, e->crc, e->compressed, e->size, bytes_.constData() + data};
}
