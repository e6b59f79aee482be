#pragma once
#include <QByteArray>
#include <functional>
#include <memory>

// A raw deflate stream whose text changes at its beginning, made without compressing it all
// again: the text up to a block boundary at least a window (32 KiB) past the change is deflated
// anew, and the stream's later blocks follow as they are, their bytes unchanged (the new part is
// padded with empty blocks to the bit where the old one ended in its byte). The whole stream is
// inflated on the way, so that a damaged one is found and its text can be looked through.
class DeflateEdit {
 public:
  using Sink = std::function<bool(const char* data, qint64 n)>;
  // The stream's first `oldHead` bytes of text become `newHead`; `out` takes the new stream,
  // `text` the new text (may be empty).
  DeflateEdit(QByteArray newHead, qint64 oldHead, Sink out, Sink text);
  ~DeflateEdit();
  DeflateEdit(const DeflateEdit&) = delete;
  DeflateEdit& operator=(const DeflateEdit&) = delete;

  // The old stream's next bytes. False when it is damaged or a sink refuses (damaged() tells).
  bool feed(const char* data, qint64 n);
  // After the last bytes: false when the stream had not ended.
  bool finish();
  bool damaged() const { return damaged_; }
  bool failed() const { return failed_; }

  // The old text's CRC and size, to check it against what the archive states; the new text's.
  quint32 oldCrc() const { return quint32(oldCrc_); }
  qint64 oldSize() const { return oldSize_; }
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
  Sink out_, text_;
  std::unique_ptr<Streams> z_;
  bool inOk_ = false, newOk_ = false, started_ = false, joined_ = false, ended_ = false;
  bool failed_ = false, damaged_ = false;
  char last_ = 0;  // the last byte fed, for a boundary inside it
  unsigned long oldCrc_, newCrc_;
  qint64 oldSize_ = 0, newSize_ = 0;
};
