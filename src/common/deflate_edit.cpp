#include "common/deflate_edit.h"

#include <zlib.h>

#include <algorithm>

// the old stream inflated, and the new one deflated
struct DeflateEdit::Streams {
  z_stream in{}, fresh{};
};

namespace {

// How far back a deflate stream's matches reach: past that, the old blocks need none of the
// text that changed.
constexpr qint64 kWindow = 32768;
constexpr size_t kBlock = 16384;
// The new part is a sheet's beginning, some tens of kilobytes: a short window and a small hash
// compress it nearly as well, in a few kilobytes instead of a quarter of a megabyte (the old
// blocks after it do not depend on how it was compressed).
constexpr int kNewWindowBits = 12, kNewMemLevel = 2;

}  // namespace

DeflateEdit::DeflateEdit(QByteArray newHead, qint64 oldHead, quint32 oldCrc, qint64 oldSize, Sink out)
    : head_(std::move(newHead)),
      oldHead_(oldHead),
      statedCrc_(oldCrc),
      statedSize_(oldSize),
      out_(std::move(out)),
      z_(std::make_unique<Streams>()),
      oldCrc_(crc32(0L, Z_NULL, 0)),
      newCrc_(oldCrc_) {
  inOk_ = inflateInit2(&z_->in, -MAX_WBITS) == Z_OK;
  newOk_ =
      deflateInit2(&z_->fresh, Z_BEST_SPEED, Z_DEFLATED, -kNewWindowBits, kNewMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

DeflateEdit::~DeflateEdit() {
  if (inOk_) inflateEnd(&z_->in);
  if (newOk_) deflateEnd(&z_->fresh);
}

bool DeflateEdit::deflated(int flush) {
  char out[kBlock];
  do {
    z_->fresh.next_out = reinterpret_cast<Bytef*>(out);
    z_->fresh.avail_out = uInt(sizeof out);
    if (deflate(&z_->fresh, flush) == Z_STREAM_ERROR) return fail(false);
    const qint64 n = qint64(sizeof out) - z_->fresh.avail_out;
    if (n > 0 && !out_(out, n)) return fail(false);
  } while (z_->fresh.avail_out == 0);
  return true;
}

// The new text: the new head, then the old text past the old head.
bool DeflateEdit::text(const char* data, qint64 n) {
  newCrc_ = crc32(newCrc_, reinterpret_cast<const Bytef*>(data), uInt(n));
  newSize_ += n;
  z_->fresh.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z_->fresh.avail_in = uInt(n);
  return deflated(Z_NO_FLUSH);
}

// At a block boundary of the old stream, `unused` bits of its byte before block[consumed] not
// yet read: the new stream is ended at a byte, padded to that bit, and the old bytes follow.
bool DeflateEdit::join(const char* block, qint64 n, qint64 consumed, int unused) {
  if (!deflated(Z_SYNC_FLUSH)) return false;
  deflateEnd(&z_->fresh);
  newOk_ = false;
  joined_ = true;
  const int phase = unused ? 8 - unused : 0;
  // empty blocks of fixed codes, 10 bits each (no final flag, type 01, the end code 0000000)
  quint32 bits = 0;
  int count = 0;
  for (int k = 0; k < phase / 2; ++k, count += 10) bits |= 2u << count;
  char pad[8];
  int made = 0;
  for (; count >= 8; count -= 8, bits >>= 8) pad[made++] = char(bits & 0xFF);
  qint64 from = consumed - (unused ? 1 : 0);
  if (phase) {
    // the byte the boundary falls in: our padding below the bit, the old stream's from it
    const quint8 old = quint8(from >= 0 ? block[from] : last_);
    pad[made++] = char((bits & ((1u << phase) - 1)) | (old & (0xFFu << phase)));
    ++from;
  }
  if (!out_(pad, made)) return fail(false);
  return from >= n || out_(block + from, n - from) || fail(false);
}

bool DeflateEdit::feed(const char* data, qint64 n) {
  if (failed_) return false;
  if (!inOk_ || (!newOk_ && !joined_)) return fail(false);
  if (!started_) {
    started_ = true;
    const QByteArray head = std::exchange(head_, QByteArray());
    if (!text(head.constData(), head.size())) return false;
  }
  // past the boundary the old bytes go out as they are
  if (joined_) return n <= 0 || out_(data, n) || fail(false);
  z_->in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z_->in.avail_in = uInt(n);
  char buf[kBlock];
  while (!ended_) {
    z_->in.next_out = reinterpret_cast<Bytef*>(buf);
    z_->in.avail_out = uInt(sizeof buf);
    // before the boundary is found, inflate stops at each block's end
    const int rc = inflate(&z_->in, Z_BLOCK);
    const qint64 made = qint64(sizeof buf) - z_->in.avail_out;
    if (made > 0) {
      const qint64 before = oldSize_;
      oldCrc_ = crc32(oldCrc_, reinterpret_cast<const Bytef*>(buf), uInt(made));
      oldSize_ += made;
      const qint64 skip = std::clamp<qint64>(oldHead_ - before, 0, made);
      if (skip < made && !text(buf + skip, made - skip)) return false;
    }
    if (rc == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(true);
    const int state = z_->in.data_type;
    // a boundary before a further block, a window past the change, at an even bit of its byte
    if ((state & 128) && !(state & 64) && oldSize_ >= oldHead_ + kWindow && (state & 7) % 2 == 0) {
      if (!join(data, n, qint64(reinterpret_cast<const char*>(z_->in.next_in) - data), state & 7)) return false;
      break;
    }
    // until it wants more: a stream that stops at its last block's end ends only on the next call
    if (rc == Z_BUF_ERROR) break;
  }
  if (n > 0) last_ = data[n - 1];
  return true;
}

bool DeflateEdit::finish() {
  if (failed_) return false;
  if (!started_ && !feed(nullptr, 0)) return false;
  if (!joined_) {
    // inflated whole: it is checked against what its archive states
    if (!ended_ || quint32(oldCrc_) != statedCrc_ || oldSize_ != statedSize_) return fail(true);
    return deflated(Z_FINISH);
  }
  // the text past the boundary, as the stated CRC holds it beside the text before
  const qint64 rest = statedSize_ - oldSize_;
  if (rest < 0) return fail(true);
  const uLong restCrc = statedCrc_ ^ crc32_combine(oldCrc_, 0, z_off_t(rest));
  newCrc_ = crc32_combine(newCrc_, restCrc, z_off_t(rest));
  newSize_ += rest;
  return true;
}
