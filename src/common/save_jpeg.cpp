#include "common/save_jpeg.h"

#include <QBuffer>
#include <QImageWriter>

#include "platform/safe_write.h"

bool SaveJpeg(const QImage& picture, const QString& path, int quality, QString* reason) {
  QString why;
  if (picture.isNull() || quality < 0 || quality > 100) {
    why = QStringLiteral("图片是空的或质量不在0到100之间");
  } else {
    // encoded in memory first: the image writer would write through a link at the path
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(quality);
    if (!writer.write(picture))
      why = QStringLiteral("无法生成JPEG图片");
    else if (SafeWrite::writeFile(path, bytes, &why))
      return true;
  }
  if (reason) *reason = why;
  return false;
}
