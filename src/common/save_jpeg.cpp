#include "common/save_jpeg.h"

#include <QImageWriter>

bool SaveJpeg(const QImage& picture, const QString& path, int quality) {
  if (picture.isNull() || quality < 0 || quality > 100) return false;
  QImageWriter writer(path, QByteArrayLiteral("jpeg"));
  writer.setQuality(quality);
  return writer.write(picture);
}
