#pragma once
#include <QImage>
#include <QString>

// Writes the picture as a standard JPEG file at the quality given (0 to 100; the payment window
// uses 64). false, silently, when the picture is empty, the quality is out of range or the file
// cannot be written (a folder that does not exist).
bool SaveJpeg(const QImage& picture, const QString& path, int quality);
