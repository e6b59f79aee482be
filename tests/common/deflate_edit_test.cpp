#include <QRandomGenerator>
#include <QTest>
#include <zlib.h>

#include "common/deflate_edit.h"
#include "support/test_registry.h"

namespace {

// A raw deflate stream of `text`; a flush of that kind every `flushEvery` bytes when it is above
// 0 (a block ends and an empty stored block puts the stream on a byte; a full flush also forgets
// the text before).
QByteArray deflated(const QByteArray& text, int level, int flushEvery = 0, int flush = Z_FULL_FLUSH) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out;
  char block[16384];
  const qsizetype step = flushEvery > 0 ? flushEvery : text.size();
  for (qsizetype at = 0;; at += step) {
    const qsizetype n = std::min(step, text.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData() + at));
    z.avail_in = uInt(std::max<qsizetype>(n, 0));
    const bool last = at + n >= text.size();
    do {
      z.next_out = reinterpret_cast<Bytef*>(block);
      z.avail_out = sizeof block;
      deflate(&z, last ? Z_FINISH : flush);
      out.append(block, qsizetype(sizeof block - z.avail_out));
    } while (z.avail_out == 0);
    if (last) break;
  }
  deflateEnd(&z);
  return out;
}

// The text of a raw deflate stream, or "damaged".
QByteArray inflated(const QByteArray& stream) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
  z.avail_in = uInt(stream.size());
  QByteArray out;
  char block[65536];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(block, qsizetype(sizeof block - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : QByteArray("damaged");
}

quint32 crcOf(const QByteArray& b) {
  return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

const QByteArray kHead = "<worksheet><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>";
const QByteArray kNewHead = "<worksheet><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";

// Rows as a sheet holds them, `n` bytes at least.
QByteArray rows(qsizetype n) {
  QByteArray b = "<sheetData>";
  for (int r = 1; b.size() < n; ++r)
    b += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
         "\" s=\"1\" t=\"inlineStr\"><is><t>HT-" + QByteArray::number(r * 7919 % 100000) + "</t></is></c><c r=\"B" +
         QByteArray::number(r) + "\" s=\"2\"><v>" + QByteArray::number(r * 37 % 1000) + ".5</v></c></row>";
  return b + "</sheetData></worksheet>";
}

QByteArray noise(qsizetype n) {
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator g(7);
  for (char& c : b) c = char(g.bounded(256));
  return b;
}

}  // namespace

// The head of a deflated sheet changed with the rest of its stream kept as it is.
class DeflateEditTest : public QObject {
  Q_OBJECT
 private slots:
  void editsTheHeadAndKeepsTheRest_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("flushEvery");
    QTest::addColumn<int>("flush");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("kept");  // the old stream's end carried over as it is
    const int none = Z_NO_FLUSH;
    QTest::newRow("small: compressed anew") << kHead + rows(3000) << 6 << 0 << none << 65536 << false;
    QTest::newRow("sheet, default level") << kHead + rows(3 << 20) << 6 << 0 << none << 65536 << true;
    QTest::newRow("sheet, fastest") << kHead + rows(3 << 20) << 1 << 0 << none << 65536 << true;
    QTest::newRow("sheet, best, small chunks") << kHead + rows(2 << 20) << 9 << 0 << none << 777 << true;
    // stored blocks and flushes need the later blocks on the same bit of their bytes
    QTest::newRow("incompressible, stored blocks")
        << kHead + rows(40000) + noise(600000) << 6 << 0 << none << 65536 << true;
    QTest::newRow("full flush every 50 kB") << kHead + rows(2 << 20) << 6 << 50000 << Z_FULL_FLUSH << 4096 << true;
    // short blocks whose text matches the head again a few blocks on: the new part must reach a
    // window past the head
    QTest::newRow("blocks of 1 kB, the head again")
        << kHead + noise(3000) + kHead + rows(1 << 20) << 6 << 1000 << Z_SYNC_FLUSH << 65536 << true;
  }
  void editsTheHeadAndKeepsTheRest() {
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(int, flushEvery);
    QFETCH(int, flush);
    QFETCH(int, chunk);
    QFETCH(bool, kept);
    const QByteArray old = deflated(text, level, flushEvery, flush);
    QByteArray out;
    DeflateEdit edit(kNewHead, kHead.size(), crcOf(text), text.size(), [&out](const char* d, qint64 n) {
      out.append(d, qsizetype(n));
      return true;
    });
    for (qsizetype at = 0; at < old.size(); at += chunk)
      QVERIFY(edit.feed(old.constData() + at, std::min<qsizetype>(chunk, old.size() - at)));
    QVERIFY(edit.finish());
    const QByteArray expected = kNewHead + text.mid(kHead.size());
    QVERIFY(inflated(out) == expected);
    // the CRC made from the stated one without inflating the kept blocks
    QCOMPARE(edit.newCrc(), crcOf(expected));
    QCOMPARE(edit.newSize(), qint64(expected.size()));
    QCOMPARE(out.right(4096) == old.right(4096), kept);
  }

  // Damage in what is inflated (the beginning, or a stream that ends before a window of text), or
  // a stream that is not the text its archive states, is said so.
  void damagedStreamIsSaidSo_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cut");  // bytes dropped from the end
    QTest::addColumn<bool>("badType");     // the first block of a type that does not exist
    QTest::addColumn<int>("statedExtra");  // added to the stated size
    QTest::newRow("cut short") << kHead + rows(3000) << 200 << false << 0;
    QTest::newRow("a broken first block") << kHead + rows(1 << 20) << 0 << true << 0;
    QTest::newRow("longer than it is, short stream") << kHead + rows(3000) << 0 << false << 1;
    QTest::newRow("shorter than it is, long stream") << kHead + rows(1 << 20) << 0 << false << -(1 << 20);
  }
  void damagedStreamIsSaidSo() {
    QFETCH(QByteArray, text);
    QFETCH(int, cut);
    QFETCH(bool, badType);
    QFETCH(int, statedExtra);
    QByteArray old = deflated(text, 6);
    old.chop(cut);
    if (badType) old[0] = char(old[0] | 0x06);
    DeflateEdit edit(kNewHead, kHead.size(), crcOf(text), text.size() + statedExtra,
                     [](const char*, qint64) { return true; });
    QVERIFY(!(edit.feed(old.constData(), old.size()) && edit.finish()));
    QVERIFY(edit.damaged());
  }
};

PACTORA_TEST(DeflateEditTest)
#include "deflate_edit_test.moc"
