/*
 * Builds small zip archives in memory, byte by byte, and checks what ZipReader makes of sound
 * ones, of ones whose stated sizes their bytes cannot bear out, and of ones past its limits. A
 * case lists its members, archive() turns them into one byte array, and the reader opens that
 * array directly, so no file is involved. The reader's limits are static and would outlast the
 * case that changes them, so cleanup() puts them back.
 */
#include <QTest>
#include <zlib.h>

#include "common/zip_reader.h"
#include "support/test_registry.h"

namespace {

// Low byte first, as zip wants its numbers; put32 builds on this by writing its low half first, so
// 0x04034b50 goes out as 50 4b 03 04, the "PK" mark of a local header.
void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v) {
  put16(b, quint16(v & 0xffff));
  put16(b, quint16(v >> 16));
}

struct Member {
  QString name;
  QByteArray bytes;
  bool deflate = true;
  qint64 declaredSize = -1;  // the size the directory states; -1: the true one
};

QByteArray deflated(const QByteArray& in) {
  // The negative window bits ask zlib for raw deflate data without its own header and checksum,
  // which is the form a zip member holds.
  z_stream s{};
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is an upper bound for the output, so the single call with Z_FINISH below can
  // complete; the array is cut to the real length afterwards.
  QByteArray out(int(deflateBound(&s, uLong(in.size()))), Qt::Uninitialized);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  s.avail_in = uInt(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(int(s.total_out));
  deflateEnd(&s);
  return out;
}

// A zip archive of the members, as a writer of workbooks makes it.
QByteArray archive(const std::vector<Member>& members) {
  QByteArray out, directory;
  for (const Member& m : members) {
    const QByteArray name = m.name.toUtf8();
    const QByteArray data = m.deflate ? deflated(m.bytes) : m.bytes;
    // Taken over the bytes before compression and right even when declaredSize is not, so the
    // stated size is the one thing wrong in such a member.
    const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(m.bytes.constData()), uInt(m.bytes.size())));
    const quint32 size = m.declaredSize < 0 ? quint32(m.bytes.size()) : quint32(m.declaredSize);
    // Must be read before the local header is appended: the directory entry points back to where
    // that header starts.
    const quint32 offset = quint32(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x800);
    put16(out, m.deflate ? 8 : 0);
    put32(out, 0);
    put32(out, crc);
    put32(out, quint32(data.size()));
    put32(out, size);
    put16(out, quint16(name.size()));
    put16(out, 0);
    out += name + data;
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0x800);
    put16(directory, m.deflate ? 8 : 0);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, quint32(data.size()));
    put32(directory, size);
    put16(directory, quint16(name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += name;
  }
  const quint32 start = quint32(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, quint16(members.size()));
  put16(out, quint16(members.size()));
  put32(out, quint32(directory.size()));
  put32(out, start);
  put16(out, 0);
  return out;
}

// Exactly n bytes, the last element cut wherever n falls; the running numbers keep the rows from
// being identical.
QByteArray text(int n) {
  QByteArray b;
  for (int i = 0; b.size() < n; ++i) b += "<row r=\"" + QByteArray::number(i) + "\"/>";
  b.resize(n);
  return b;
}

}  // namespace

class ZipReaderTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { ZipReader::setLimits(qint64(256) << 20, qint64(1) << 30); }

  void readsItsMembers() {
    ZipReader zip;
    QVERIFY(zip.open(archive({{"xl/workbook.xml", text(5000)}, {"stored.bin", text(300), false}})));
    QCOMPARE(zip.names(), QStringList({"xl/workbook.xml", "stored.bin"}));
    QCOMPARE(zip.read("xl/workbook.xml").value_or("-"), text(5000));
    QCOMPARE(zip.read("stored.bin").value_or("-"), text(300));
  }

  // Sizes the archive declares but its bytes cannot hold: refused before anything is allocated.
  void impossibleDeclaredSizes_data() {
    QTest::addColumn<bool>("deflate");
    QTest::addColumn<qint64>("declared");
    QTest::newRow("deflated, near 4 GiB") << true << qint64(0xFFFFFF00u);
    // Deflate yields at most about 1032 bytes for one compressed byte, so 2000000 would need over
    // 1900 of them, more than 1000 bytes of text compress to.
    QTest::newRow("deflated, past what its bytes can give") << true << qint64(2000000);
    QTest::newRow("stored, larger than its bytes") << false << qint64(100000);
  }
  void impossibleDeclaredSizes() {
    QFETCH(bool, deflate);
    QFETCH(qint64, declared);
    ZipReader zip;
    QVERIFY(!zip.open(archive({{"xl/workbook.xml", text(1000), deflate, declared}})));
    QVERIFY(!zip.read("xl/workbook.xml"));
  }

  // Members that really are that large: one past the member limit is not read, members past
  // the total limit are not opened.
  void limits() {
    ZipReader::setLimits(4000, 10000);
    ZipReader zip;
    QVERIFY(zip.open(archive({{"small.xml", text(3000)}, {"large.xml", text(5000)}})));
    QCOMPARE(zip.read("small.xml").value_or("-"), text(3000));
    QVERIFY(!zip.read("large.xml"));
    // Each member stays under 4000, but three make 11700 against a total of 10000; the two below
    // make 7800 and open.
    QVERIFY(!zip.open(archive({{"a.xml", text(3900)}, {"b.xml", text(3900)}, {"c.xml", text(3900)}})));
    QVERIFY(zip.open(archive({{"a.xml", text(3900)}, {"b.xml", text(3900)}})));
  }
};

PACTORA_TEST(ZipReaderTest)
#include "zip_reader_test.moc"
