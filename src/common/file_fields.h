#pragma once
#include <QFile>
#include <QString>
#include <QVariant>
#include <vector>

#include "db/connection.h"

// Whole files in BLOB fields. A field is the value of a BLOB column as a statement returns it or
// as a new row will bind it: Null, or the bytes. File and field exchange pieces of at most
// kBlobChunk bytes; the file side never holds more than one piece.
constexpr qint64 kBlobChunk = 2048;

// The pieces, in order, that move n bytes: the remainder first (when there is one), then whole
// pieces. 4097 bytes move as 1, 2048, 2048.
std::vector<qint64> blobChunks(qint64 n);

// Writes the field as the whole new content of the file (SafeWrite::writeFile: a link in its
// place is refused). false, with no file touched, when the field is Null or holds fewer than 8
// bytes. A failure to write shows the reason (critical icon, title "下载文件出错!") and returns
// false; the file is then as it was.
bool FieldToFile(const QVariant& field, const QString& path);
// Whether FieldToFile writes anything for the field (it holds at least 8 bytes).
bool FieldHoldsFile(const QVariant& field);
// The same into a file the caller opened for writing (closed here); its failures shown the same way.
bool FieldToFile(const QVariant& field, QFile& file);

// Appends the file's bytes to the field; an empty file leaves it as it was (Null stays Null).
// Failures are not shown: false and the reason in `error` (the file error code as its number),
// for the caller's own box.
bool FileToField(QVariant& field, const QString& path, db::DbError* error = nullptr);
