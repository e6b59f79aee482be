/*
 * Shrinks a picture by averaging the diagonal of each n × n block, reading at most n pixels per
 * point instead of n².
 */
#include "payments/picture_reduction.h"

namespace PaymentRules {

namespace {
int ceilDiv(qint64 a, qint64 b) { return int((a + b - 1) / b); }
}  // namespace

QImage reduceBlockDiagonal(const QImage& source, int n) {
  if (source.isNull() || n < 1) return QImage();
  const QImage src = source.convertToFormat(QImage::Format_RGB32);
  const int w = src.width(), h = src.height();
  QImage out(ceilDiv(w, n), ceilDiv(h, n), QImage::Format_RGB32);
  for (int y = 0, j = 0; y < h; y += n, ++j) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(j));
    for (int x = 0, i = 0; x < w; x += n, ++i) {
      int r = 0, g = 0, b = 0, read = 0;
      // For a width of 10 and n = 4 the third block has 2 columns, so its diagonal stops after 2
      // points; read counts them and is at least 1, which keeps the division valid.
      for (int k = 0; k < n && x + k < w && y + k < h; ++k, ++read) {
        const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(y + k))[x + k];
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
      }
      line[i] = qRgb(roundHalfEven(r, read), roundHalfEven(g, read), roundHalfEven(b, read));
    }
  }
  return out;
}

}  // namespace PaymentRules
