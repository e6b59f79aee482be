/*
 * Moves whole files into and out of BLOB values held in memory. Writing to a path hands all the
 * bytes to SafeWrite at once, while the open-file overload and the read back go piece by piece
 * through blobChunks. Write failures are shown to the user here; read failures only go back to the
 * caller.
 */
#include "common/file_fields.h"

#include <QFile>

#include "platform/error_text.h"
#include "platform/prompt.h"
#include "platform/safe_write.h"

std::vector<qint64> blobChunks(qint64 n) {
  std::vector<qint64> pieces;
  if (n <= 0) return pieces;
  if (n % kBlobChunk != 0) pieces.push_back(n % kBlobChunk);
  for (qint64 i = 0; i < n / kBlobChunk; ++i) pieces.push_back(kBlobChunk);
  return pieces;
}

bool FieldHoldsFile(const QVariant& field) { return !field.isNull() && field.toByteArray().size() >= 8; }

namespace {
bool failed(const QFile& file) {
  Prompt::show(ErrorText::of(file), Prompt::Icon::Critical, QStringLiteral("下载文件出错!"));
  return false;
}
}  // namespace

bool FieldToFile(const QVariant& field, const QString& path) {
  if (!FieldHoldsFile(field)) return false;
  QString reason;
  if (SafeWrite::writeFile(path, field.toByteArray(), &reason)) return true;
  Prompt::show(reason, Prompt::Icon::Critical, QStringLiteral("下载文件出错!"));
  return false;
}

// Has no 8-byte minimum, unlike the path overload: a Null field gives no pieces, so nothing is
// written and the result is still true.
bool FieldToFile(const QVariant& field, QFile& file) {
  auto fail = [&file] { return failed(file); };
  const QByteArray bytes = field.toByteArray();
  qint64 at = 0;
  for (qint64 n : blobChunks(bytes.size())) {
    if (file.write(bytes.constData() + at, n) != n) return fail();
    at += n;
  }
  // Buffered bytes may fail only when flushed or closed, so both are checked before success is
  // reported.
  if (!file.flush()) return fail();
  file.close();
  if (file.error() != QFileDevice::NoError) return fail();
  return true;
}

bool FileToField(QVariant& field, const QString& path, db::DbError* error) {
  QFile file(path);
  auto fail = [&file, error] {
    if (error) *error = db::DbError{QString::number(int(file.error())), ErrorText::of(file)};
    return false;
  };
  if (!file.open(QIODevice::ReadOnly)) return fail();
  const qint64 n = file.size();
  if (n == 0) return true;

  // Built in a copy, so a read that fails halfway leaves the field untouched.
  QByteArray bytes = field.isNull() ? QByteArray() : field.toByteArray();
  bytes.reserve(bytes.size() + n);
  char piece[kBlobChunk];
  for (qint64 size : blobChunks(n)) {
    if (file.read(piece, size) != size) {
      // A short read can come without a file error, as when the file shrank after its size was
      // taken; the reason is then given here.
      if (file.error() == QFileDevice::NoError && error) {
        *error = db::DbError{QString::number(int(QFileDevice::ReadError)), QStringLiteral("文件读取不完整")};
        return false;
      }
      return fail();
    }
    bytes.append(piece, size);
  }
  field = bytes;
  return true;
}
