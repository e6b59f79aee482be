#pragma once
#include <QByteArray>
#include <functional>
#include <memory>

// A raw deflate stream whose text changes at its beginning, made without compressing it all
// again: the text up to a block boundary at least a window (32 KiB) past the change is deflated
// anew, and the stream's later blocks follow as they are, their bytes unchanged (the new part is
// padded with empty blocks to the bit where the old one ended in its byte). Only the stream up to
// that boundary is inflated: the rest is taken as its archive states it, and the new CRC is made
// from the old one, so that a long stream costs little more than its bytes.
class DeflateEdit {
 public:
  using Sink = std::function<bool(const char* data, qint64 n)>;
  // The stream's first `oldHead` bytes of text become `newHead`; `out` takes the new stream. The
  // old text's CRC and size are as its archive states them.
  DeflateEdit(QByteArray newHead, qint64 oldHead, quint32 oldCrc, qint64 oldSize, Sink out);
  ~DeflateEdit();
  DeflateEdit(const DeflateEdit&) = delete;
  DeflateEdit& operator=(const DeflateEdit&) = delete;

  // The old stream's next bytes. False when what is inflated of it is damaged, or the sink
  // refuses (damaged() tells).
  bool feed(const char* data, qint64 n);
  // After the last bytes: false when the stream had not ended, or was shorter than stated.
  bool finish();
  bool damaged() const { return damaged_; }
  bool failed() const { return failed_; }

  // The new text's CRC and size, once finished.
  quint32 newCrc() const { return quint32(newCrc_); }
  qint64 newSize() const { return newSize_; }

 private:
  bool text(const char* data, qint64 n);
  bool deflated(int flush);
  bool join(const char* block, qint64 n, qint64 consumed, int unused);
  bool fail(bool damaged) {
    damaged_ = damaged;
    failed_ = true;
    return false;
  }

  struct Streams;  // zlib's, kept out of this header

  QByteArray head_;
  qint64 oldHead_;
  quint32 statedCrc_;
  qint64 statedSize_;
  Sink out_;
  std::unique_ptr<Streams> z_;
  bool inOk_ = false, newOk_ = false, started_ = false, joined_ = false, ended_ = false;
  bool failed_ = false, damaged_ = false;
  char last_ = 0;  // the last byte fed, for a boundary inside it
  unsigned long oldCrc_, newCrc_;  // of the text inflated and made so far
  qint64 oldSize_ = 0, newSize_ = 0;
};
