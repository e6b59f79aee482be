#pragma once
#include <QImage>
#include <QString>

// Writes the picture as a standard JPEG file at the quality given (0 to 100; the payment window
// uses 64), whole and never through a link in the file's place. false when the picture is empty,
// the quality is out of range or the file cannot be written (a folder that does not exist, a
// link); `reason` then says why, in Chinese, when one is given.
bool SaveJpeg(const QImage& picture, const QString& path, int quality, QString* reason = nullptr);
