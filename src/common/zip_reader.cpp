/*
 * Takes a zip archive's directory from the end of a seekable device into entries_, which later
 * calls search by name. Decoded content comes through stream(), whose device inflates and checks a
 * member as it is read, and read() gathers that into one array; copyStored() passes the bytes on
 * undecoded. Archive bytes are fetched through readAt, which seeks anew each time, so members may
 * be read by turns, though not from two threads at once. A member's device refers back to the
 * reader, which must stay open while it is read.
 */
#include "common/zip_reader.h"

#include <zlib.h>

#include <QBuffer>
#include <algorithm>

namespace {

// Little-endian, the bytes 50 4b giving 0x4b50. There is no range check here: the caller makes
// sure that at + 1 lies inside b.
quint16 u16(const QByteArray& b, qsizetype at) { return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8; }
quint32 u32(const QByteArray& b, qsizetype at) { return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16; }

constexpr quint32 kEndOfDirectory = 0x06054b50, kDirectoryEntry = 0x02014b50, kLocalHeader = 0x04034b50;

// Deflate gives at most 1032 bytes per byte of input (258 from each 2 bits of a repeated match);
// a member that declares more is damaged or hostile.
constexpr qint64 kMostPerCompressedByte = 1032;

// Handed out by reference so that setLimits can assign to it; one value for the whole process, 256
// MiB at first.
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
// Applies to every reader in the process: the member limit when read() is called, the total while
// a directory is being read.
void ZipReader::setLimits(qint64 member, qint64 total) {
  memberLimit() = member;
  totalLimit() = total;
}

bool ZipReader::open(QByteArray bytes) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(std::move(bytes));
  buffer->open(QIODevice::ReadOnly);
  return open(std::move(buffer));
}

// With no device and a size of 0, readAt refuses everything, so a member device still around fails
// at its next fetch.
void ZipReader::close() {
  device_.reset();
  size_ = 0;
  entries_.clear();
}

// Loops because a device may give fewer bytes than asked. On false, part of `data` may already be
// overwritten.
bool ZipReader::readAt(qint64 at, char* data, qint64 n) const {
  if (!device_ || at < 0 || n < 0 || at + n > size_ || !device_->seek(at)) return false;
  while (n > 0) {
    const qint64 got = device_->read(data, n);
    if (got <= 0) return false;
    data += got;
    n -= got;
  }
  return true;
}

bool ZipReader::open(std::unique_ptr<QIODevice> device) { return openDevice(std::move(device), true); }
bool ZipReader::openOwn(std::unique_ptr<QIODevice> device) { return openDevice(std::move(device), false); }

// A false return with tooLarge_ set means that the declared sizes passed the limit, not that the
// archive could not be understood.
bool ZipReader::openDevice(std::unique_ptr<QIODevice> device, bool limited) {
  close();
  tooLarge_ = false;
  device_ = std::move(device);
  size_ = device_ ? device_->size() : 0;
  const qint64 n = size_;
  if (n < 22) return false;
  // the end record sits in the last 22 bytes plus at most a 64 KiB comment
  const qint64 tailAt = std::max<qint64>(0, n - 22 - 0xFFFF);
  QByteArray tail(qsizetype(n - tailAt), Qt::Uninitialized);
  if (!readAt(tailAt, tail.data(), tail.size())) return false;
  qsizetype end = -1;
  // Searched backwards, so the last signature wins, and from 22 bytes before the end, so the
  // record's fixed fields fit. In a 100-byte archive without a comment the first try, at 78, finds
  // it.
  for (qsizetype at = tail.size() - 22; at >= 0; --at)
    if (u32(tail, at) == kEndOfDirectory) {
      end = at;
      break;
    }
  if (end < 0) return false;
  const quint16 count = u16(tail, end + 10);
  const quint32 dirSize = u32(tail, end + 12), dirStart = u32(tail, end + 16);
  // The directory has to end by the end record, whose place in the archive is tailAt + end. This
  // also bounds dirSize before memory is taken for it.
  if (qint64(dirStart) + dirSize > tailAt + end) return false;
  QByteArray dir(qsizetype(dirSize), Qt::Uninitialized);
  if (!readAt(dirStart, dir.data(), dir.size())) return false;
  const qsizetype dirEnd = dir.size();
  qsizetype at = 0;
  qint64 declared = 0;
  for (int i = 0; i < count; ++i) {
    // An entry has 46 fixed bytes before its name; checking them first keeps the reads below in
    // range. It also catches a preceding entry whose extra field or comment ran too far.
    if (at + 46 > dirEnd || u32(dir, at) != kDirectoryEntry) return false;
    Entry e;
    const quint16 flags = u16(dir, at + 8);
    e.method = u16(dir, at + 10);
    e.crc = u32(dir, at + 16);
    e.compressed = u32(dir, at + 20);
    e.size = u32(dir, at + 24);
    const quint16 nameLen = u16(dir, at + 28), extraLen = u16(dir, at + 30), commentLen = u16(dir, at + 32);
    e.offset = u32(dir, at + 42);
    if (at + 46 + nameLen > dirEnd) return false;
    const QByteArray rawName = dir.mid(at + 46, nameLen);
    e.name = (flags & 0x800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
    if (e.compressed == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.offset == 0xFFFFFFFF) return false;  // zip64
    if (flags & 0x1) return false;                                                                   // encrypted
    // sizes no member of this form can have
    if (e.method == 0 && e.size != e.compressed) return false;
    // Ten compressed bytes may declare up to 10 * 1032 + 64 = 10384; the product is taken in 64
    // bits so that it cannot wrap.
    if (e.method == 8 && qint64(e.size) > qint64(e.compressed) * kMostPerCompressedByte + 64) return false;
    // Declared sizes are enough to limit the total before anything is inflated, since a member's
    // device fails once it produces more than its entry declares.
    declared += e.size;
    if (limited && declared > maxTotalBytes()) {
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

// Of entries with the same name the last wins. The pointer leads into entries_ and is good only
// until the next open or close.
const ZipReader::Entry* ZipReader::find(const QString& name) const {
  const Entry* e = nullptr;
  for (const Entry& x : entries_)
    if (x.name == name) e = &x;
  return e;
}

// The name and extra lengths are taken from the local header, as its extra field may differ from
// the directory's: offset 100 with an 8-byte name and no extra gives 138. Gives -1 if the header
// or the data does not fit the archive.
qint64 ZipReader::dataOf(const Entry& e) const {
  QByteArray h(30, Qt::Uninitialized);
  if (!readAt(e.offset, h.data(), h.size()) || u32(h, 0) != kLocalHeader) return -1;
  const qint64 data = qint64(e.offset) + 30 + u16(h, 26) + u16(h, 28);
  if (data + qint64(e.compressed) > size_) return -1;
  return data;
}

// A stored or deflated member read in order, its bytes taken from the archive a block at a
// time; the size and checksum are checked at its end.
class ZipMemberDevice : public QIODevice {
 public:
  ZipMemberDevice(const ZipReader& zip, qint64 at, quint32 compressed, quint32 size, quint32 crc, bool deflated)
      : zip_(zip), next_(at), left_(compressed), size_(size), crc_(crc), deflated_(deflated) {
    // Negative window bits mean raw deflate, which is how zip stores it, without zlib's own header
    // and trailer.
    if (deflated_) ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
  }
  ~ZipMemberDevice() override {
    if (deflated_ && ok_) inflateEnd(&z_);
  }
  bool isSequential() const override { return true; }
  // The base class alone would report the end of a sequential device whenever its buffer is empty,
  // even with more of the member to come.
  bool atEnd() const override { return (done_ || !ok_) && QIODevice::atEnd(); }

 protected:
  // May give less than `max`; 0 comes only at the end or for an empty request, and after a failure
  // each call gives -1.
  qint64 readData(char* out, qint64 max) override {
    if (!ok_) return failed(ZipReader::kDamaged);
    if (done_ || max <= 0) return 0;
    qint64 n = 0;
    if (!deflated_) {
      n = std::min(max, left_);
      if (!take(out, n)) return -1;
    } else {
      // Inflate can take input without giving output yet. Returning 0 then would look like the
      // end, so it goes on until there are bytes, the stream ends or an error shows.
      for (;;) {
        if (z_.avail_in == 0 && left_ > 0) {
          const qint64 k = std::min<qint64>(left_, sizeof in_);
          if (!take(in_, k)) return -1;
          z_.next_in = reinterpret_cast<Bytef*>(in_);
          z_.avail_in = uInt(k);
        }
        z_.next_out = reinterpret_cast<Bytef*>(out);
        // zlib counts in 32 bits, so a larger request is cut to 1 GiB.
        z_.avail_out = uInt(std::min<qint64>(max, 1 << 30));
        const int rc = inflate(&z_, Z_NO_FLUSH);
        n = qint64(z_.next_out - reinterpret_cast<Bytef*>(out));
        if (rc == Z_STREAM_END) {
          inflated_ = true;
          // what the archive holds past the stream's end goes with the member all the same
          while (left_ > 0) {
            const qint64 k = std::min<qint64>(left_, sizeof in_);
            if (!take(in_, k)) return -1;
          }
          break;
        }
        // Z_BUF_ERROR with the input used up only means that more is needed, and the next turn
        // fetches it.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z_.avail_in == 0)) return failed(ZipReader::kDamaged);
        if (n > 0) break;
        // the data ended before the stream did
        if (left_ == 0 && z_.avail_in == 0) return failed(ZipReader::kDamaged);
      }
    }
    crcSoFar_ = crc32(crcSoFar_, reinterpret_cast<const Bytef*>(out), uInt(n));
    produced_ += n;
    // Tested at each block, so an overlong member stops at the first block past its size, and that
    // block is not handed out.
    if (produced_ > qint64(size_)) return failed(ZipReader::kDamaged);
    if (deflated_ ? inflated_ : left_ == 0) {
      done_ = true;
      // A mismatch withholds the last block, but earlier ones have gone out: a caller can rely on
      // the content only once the end is reached without error.
      if (produced_ != qint64(size_) || crcSoFar_ != crc_) return failed(ZipReader::kDamaged);
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // Clearing ok_ makes the failure final.
  qint64 failed(const char* why) {
    ok_ = false;
    setErrorString(QString::fromLatin1(why));
    return -1;
  }
  // The member's next n stored bytes.
  bool take(char* to, qint64 n) {
    if (!zip_.readAt(next_, to, n)) {
      failed(ZipReader::kDamaged);
      return false;
    }
    next_ += n;
    left_ -= n;
    return true;
  }

  const ZipReader& zip_;
  // The archive position of the next stored byte, and how many stored bytes are still to be taken.
  qint64 next_, left_;
  quint32 size_, crc_;
  bool deflated_;
  z_stream z_{};
  // Has to last between calls, as z_ keeps pointing at the input not yet used.
  char in_[65536];
  bool ok_ = true, done_ = false, inflated_ = false;
  qint64 produced_ = 0;
  uLong crcSoFar_ = crc32(0L, Z_NULL, 0);
};

// Null for an unknown name, a method other than stored (0) or deflated (8), or a bad local header.
// The member limit is not applied here, as the content is never held whole.
std::unique_ptr<QIODevice> ZipReader::stream(const QString& name) const {
  const Entry* e = find(name);
  if (!e || (e->method != 0 && e->method != 8)) return nullptr;
  const qint64 data = dataOf(*e);
  if (data < 0) return nullptr;
  auto d = std::make_unique<ZipMemberDevice>(*this, data, e->compressed, e->size, e->crc, e->method == 8);
  if (!d->open(QIODevice::ReadOnly)) return nullptr;
  return d;
}

std::optional<QByteArray> ZipReader::read(const QString& name) const {
  const Entry* e = find(name);
  if (!e || qint64(e->size) > maxMemberBytes()) return std::nullopt;
  const std::unique_ptr<QIODevice> d = stream(name);
  if (!d) return std::nullopt;
  // one byte more than declared: a member that gives more fails its device
  QByteArray out(qsizetype(e->size) + 1, Qt::Uninitialized);
  qint64 got = 0;
  // The spare byte leaves room for a further call after the last content byte, which lets the
  // device reach the stream's end and compare the checksum. A request for 0 bytes would end the
  // loop without that.
  for (;;) {
    const qint64 n = d->read(out.data() + got, out.size() - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += n;
  }
  if (got != qint64(e->size)) return std::nullopt;
  out.resize(qsizetype(got));
  return out;
}

std::optional<ZipReader::Stored> ZipReader::stored(const QString& name) const {
  const Entry* e = find(name);
  if (!e) return std::nullopt;
  const qint64 data = dataOf(*e);
  if (data < 0) return std::nullopt;
  return Stored{e->method, e->crc, e->compressed, e->size, data};
}

// Nothing is inflated or checked against the checksum, so any method can be copied. 40000 bytes
// reach `tap` as 16384, 16384 and 7232; an empty member succeeds without a call. On false, `tap`
// may already have had some blocks.
bool ZipReader::copyStored(const QString& name, const Tap& tap) const {
  const std::optional<Stored> s = stored(name);
  if (!s) return false;
  char block[16384];
  for (qint64 at = s->at, left = s->compressed; left > 0;) {
    const qint64 n = std::min<qint64>(left, sizeof block);
    if (!readAt(at, block, n) || !tap(block, n)) return false;
    at += n;
    left -= n;
  }
  return true;
}
