// The zip archive writer: local headers, deflated or copied member data, and the central
// directory at the end.
#include "common/zip_writer.h"

#include <zlib.h>

#include <limits>

namespace {

// Appends the low byte first, the order zip fields use; put32 builds on it the same way, so
// 0x04034b50 goes out as the bytes 50 4B 03 04.
void put16(QByteArray& b, quint16 v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
  put16(b, quint16(v & 0xFFFF));
  put16(b, quint16(v >> 16));
}

constexpr quint16 kDeflated = 8, kUtf8Names = 0x800, kVersion = 20;
// 1980-01-01 00:00 in the archive's DOS form: the members carry no time of their own
constexpr quint16 kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;
// The largest value a 32-bit offset or size field can hold. Values are compared with it before
// they are narrowed to quint32, since the cast alone would wrap silently.
constexpr qint64 kMost = std::numeric_limits<quint32>::max();

}  // namespace

// Every byte of the archive goes through here, so at_ stays equal to the output position. The
// device may take fewer bytes than offered, hence the loop; a result of 0 counts as a failure, or
// the loop would never end. Once failed_ is set, later writes are refused.
bool ZipWriter::write(const char* data, qint64 n) {
  if (failed_) return false;
  while (n > 0) {
    const qint64 w = out_->write(data, n);
    if (w <= 0) return failed_ = true, false;
    data += w;
    n -= w;
    at_ += w;
  }
  return true;
}

// What the local header and the directory entry both say of a member, from its flags to the
// length of its name.
void ZipWriter::describe(QByteArray& b, const Entry& e) {
  put16(b, kUtf8Names);
  put16(b, e.method);
  put16(b, kDosTime);
  put16(b, kDosDate);
  put32(b, e.crc);
  put32(b, e.compressed);
  put32(b, e.size);
  put16(b, quint16(e.name.size()));
}

// The part before the name is 30 bytes: 4 for the signature, 2 for the version, 22 from describe()
// and 2 for the empty extra field. end() subtracts that number, so both must change together.
bool ZipWriter::header(const Entry& e) {
  QByteArray h;
  put32(h, 0x04034b50);
  put16(h, kVersion);
  describe(h, e);
  put16(h, 0);
  h += e.name;
  return write(h.constData(), h.size());
}

// Refused while another member still owes bytes or is being made, because members lie one after
// another. The current position becomes the member's offset for the directory.
bool ZipWriter::addStored(const QString& name, quint16 method, quint32 crc, quint32 compressed, quint32 size) {
  if (owed_ != 0 || growing_ || at_ > kMost) return failed_ = true, false;
  Entry e{name.toUtf8(), method, crc, compressed, size, quint32(at_)};
  if (!header(e)) return false;
  entries_.push_back(e);
  owed_ = compressed;
  return true;
}

// A copied member may not exceed the size already written in its header, so a block too long is
// refused before any of it is written. A growing member has no such limit; end() measures it.
bool ZipWriter::more(const char* data, qint64 n) {
  if (!growing_) {
    if (n > owed_) return failed_ = true, false;
    owed_ -= n;
  }
  return write(data, n);
}

bool ZipWriter::begin(const QString& name, quint16 method) {
  if (owed_ != 0 || growing_ || at_ > kMost) return failed_ = true, false;
  Entry e{name.toUtf8(), method, 0, 0, 0, quint32(at_)};
  if (!header(e)) return false;
  entries_.push_back(e);
  growing_ = true;
  return true;
}

bool ZipWriter::end(quint32 crc, qint64 size) {
  if (!growing_ || failed_) return failed_ = true, false;
  growing_ = false;
  Entry& e = entries_.back();
  // What was written since the header began, less the header: offset 100, a 5-byte name and at_
  // 335 give 335 - 100 - 30 - 5 = 200.
  const qint64 compressed = at_ - e.offset - 30 - e.name.size();
  if (size > kMost || compressed > kMost) return failed_ = true, false;
  e.crc = crc;
  e.size = quint32(size);
  e.compressed = quint32(compressed);
  const qint64 after = at_;
  // The rewritten header has the same length as the first, so it covers that one exactly and
  // leaves the data alone. The device must be able to seek.
  if (!out_->seek(e.offset) || !header(e) || !out_->seek(after)) return failed_ = true, false;
  // header() advanced at_ through write(), although nothing was added at the end.
  at_ = after;
  return true;
}

bool ZipWriter::add(const QString& name, const QByteArray& data) {
  QByteArray packed(qsizetype(compressBound(uLong(data.size()))) + 16, Qt::Uninitialized);
  // Negative window bits give raw deflate without the zlib wrapper, as zip members require.
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = uInt(packed.size());
  const int rc = deflate(&z, Z_FINISH);
  const uLong n = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return failed_ = true, false;
  const quint32 crc = quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()),
                                    uInt(data.size())));
  return addStored(name, kDeflated, crc, quint32(n), quint32(data.size())) && more(packed.constData(), qint64(n));
}

bool ZipWriter::addFrom(const QString& name, QIODevice* source) {
  // the sizes and CRC are known only at the end
  if (!begin(name, kDeflated)) return false;
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return failed_ = true, false;
  uLong crc = crc32(0L, Z_NULL, 0);
  qint64 size = 0;
  char in[65536], out[65536];
  bool ok = true, last = false;
  while (ok && !last) {
    const qint64 n = source->read(in, sizeof in);
    if (n < 0) {
      ok = false;
      break;
    }
    // An empty read marks the end. The round still runs, with no input and Z_FINISH, to bring out
    // what deflate holds back.
    last = n == 0;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(in), uInt(n));
    size += n;
    z.next_in = reinterpret_cast<Bytef*>(in);
    z.avail_in = uInt(n);
    // A completely filled output block means more may be waiting, so deflate is called again
    // before the next read.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      if (!more(out, qint64(sizeof out) - z.avail_out)) ok = false;
    } while (ok && z.avail_out == 0);
  }
  deflateEnd(&z);
  if (!ok) return failed_ = true, false;
  return end(quint32(crc), size);
}

bool ZipWriter::finish() {
  if (owed_ != 0 || growing_) return failed_ = true, false;
  const qint64 start = at_;
  QByteArray d;
  for (const Entry& e : entries_) {
    put32(d, 0x02014b50);
    put16(d, kVersion);
    put16(d, kVersion);
    describe(d, e);
    // No extra field, no comment, disk 0, and no internal or external attributes.
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put32(d, 0);
    put32(d, e.offset);
    d += e.name;
  }
  if (entries_.size() > 0xFFFF || start + d.size() > kMost) return failed_ = true, false;
  // Taken before the end record is appended to the same buffer, as the size must cover the entries
  // alone.
  const quint32 dirSize = quint32(d.size());
  put32(d, 0x06054b50);
  put16(d, 0);
  put16(d, 0);
  put16(d, quint16(entries_.size()));
  put16(d, quint16(entries_.size()));
  put32(d, dirSize);
  put32(d, quint32(start));
  put16(d, 0);
  return write(d.constData(), d.size());
}
