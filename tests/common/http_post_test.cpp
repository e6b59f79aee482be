/*
 * Runs HttpPost against a small HTTP server in the same process and compares the returned value,
 * the outcome, the message box and the request that arrived. A test sets the canned reply first,
 * then posts. Server and client share one thread, so the server can answer only while HttpPost, or
 * a later wait, lets Qt handle events. The timeout is a stored setting, which is reset after each
 * test. The last tests check Base64Decode and BytesToText, which turn an encoded document back
 * into text.
 */
#include <QElapsedTimer>
#include <QPointer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <zlib.h>

#include "common/http_post.h"
#include "db/wait_hook.h"
#include "platform/settings_store.h"
#include "support/scripted.h"
#include "support/test_registry.h"

namespace {

// A one-request-at-a-time HTTP server on 127.0.0.1 with a canned reply; it records what came in.
class TinyServer : public QObject {
 public:
  // This and the fields down to extraHeaders shape the reply and must be set before the request
  // comes in.
  int status = 200;
  QByteArray contentType = "text/plain; charset=utf-8";
  QByteArray body;
  bool silent = false;      // accept, read, never answer (unless told: answerNow)
  QByteArray extraHeaders;  // whole lines, each ending in CR LF

  // What the last complete request contained; the tests read it after HttpPost has returned.
  QByteArray requestLine, requestBody;
  // The names are stored in lower case, because HTTP header names may come in any case.
  QMap<QByteArray, QByteArray> headers;

  TinyServer() {
    // Port 0 lets the system pick a free one, which url() reads back, so parallel runs don't
    // collide.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // Makes this object the owner, so a socket still open at the end of a test is deleted with
        // it.
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/invoice").arg(server_.serverPort()); }
  // The reply to the request that a silent server held.
  void answerNow() {
    // Null if no request was held or its socket is gone; then nothing is sent.
    if (held_) reply(held_);
  }

 private:
  void onData(QTcpSocket* s) {
    // A request may arrive in several pieces. They are collected here, and the function returns
    // early until the headers and the whole body are in. The buffer is shared by all connections,
    // which is why requests must come one at a time.
    buffer_ += s->readAll();
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    requestLine = lines.value(0).trimmed();
    headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Without this header the length is 0 and the request counts as complete after its headers.
    const int length = headers.value("content-length").toInt();
    // The 4 is the blank line's CR LF CR LF. If the headers end at 100 and the body has 20 bytes,
    // 124 bytes must be in.
    if (buffer_.size() < end + 4 + length) return;
    requestBody = buffer_.mid(end + 4, length);
    buffer_.clear();
    // The request is recorded before this point, so a test can see that it arrived even though no
    // answer went out.
    if (silent) {
      held_ = s;
      return;
    }
    reply(s);
  }
  void reply(QTcpSocket* s) {
    // The length is taken from the real body, so the client knows when the reply is complete. Any
    // status but 200 gets the same error phrase.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Internal Server Error") +
                       "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    s->write(reply);
    // Closes only after the bytes just written have been sent.
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray buffer_;
  QPointer<QTcpSocket> held_;
};

QByteArray gbk(const QString& s) {
  // The encoder is looked up by name, so the data built here depends on Qt having a GBK converter.
  QStringEncoder e("GBK");
  return e(s);
}

// `megabytes` MB of zero bytes, gzipped: a thousandth of that.
QByteArray gzipOfZeros(int megabytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
  QByteArray zeros(1024 * 1024, '\0'), out, chunk(64 * 1024, Qt::Uninitialized);
  // One pass more than there are megabytes: the last one has no input and only finishes the
  // stream.
  for (int i = 0; i <= megabytes; ++i) {
    // The same block of zeros is fed again in each pass, so the whole input is never held in
    // memory.
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = i < megabytes ? uInt(zeros.size()) : uInt(0);
    const int flush = i < megabytes ? Z_NO_FLUSH : Z_FINISH;
    int rc;
    // A full output chunk means that more may be waiting, so deflate is called again. The last
    // pass goes on until zlib reports the end of the stream, or the trailer could be missing.
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = uInt(chunk.size());
      rc = deflate(&z, flush);
      out.append(chunk.constData(), chunk.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

class TestHttpPost : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this after each test and data row, failed ones too, so the one-second timeout of
  // two tests doesn't carry over to the next.
  void cleanup() { SettingsStore::write(QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"), QString()); }

  void postsTheBodyAndReturnsTheReplyByMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QVariant>("expected");
    const QByteArray utf8 = QStringLiteral("开具成功").toUtf8();
    QTest::newRow("text") << 1 << QByteArray("text/xml; charset=utf-8") << utf8 << QVariant(QStringLiteral("开具成功"));
    QTest::newRow("text in the reply's charset")
        << 1 << QByteArray("text/xml; charset=GBK") << gbk(QStringLiteral("开具成功"))
        << QVariant(QStringLiteral("开具成功"));
    // The explicit length of 4 is needed because the data starts with a zero byte, where a plain C
    // string would end.
    QTest::newRow("bytes unchanged") << 2 << QByteArray("application/octet-stream") << QByteArray("\x00\xff\x80z", 4)
                                     << QVariant(QByteArray("\x00\xff\x80z", 4));
    // The content type names no charset here; mode 3 itself decides that the bytes are GBK.
    QTest::newRow("GBK bytes") << 3 << QByteArray("application/octet-stream") << gbk(QStringLiteral("发票号码AB12"))
                               << QVariant(QStringLiteral("发票号码AB12"));
    // An unknown mode still sends the request and counts as answered, but gives back an empty
    // string.
    QTest::newRow("other mode") << 7 << QByteArray("text/plain") << QByteArray("ignored") << QVariant(QString());
  }
  void postsTheBodyAndReturnsTheReplyByMode() {
    QFETCH(int, mode);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, reply);
    QFETCH(QVariant, expected);
    ScriptedPrompt prompt;
    TinyServer server;
    server.contentType = contentType;
    server.body = reply;
    const QString body = QStringLiteral("nextContent=<发票>甲</发票>");
    // Starts at the opposite of the expected value, so the check below shows that HttpPost has set
    // it. The other tests do the same.
    HttpOutcome outcome = HttpOutcome::Failed;
    const QVariant got = HttpPost(server.url(), body, mode, &outcome);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(int(outcome), int(HttpOutcome::Answered));
    // The type matters as well as the content: mode 2 must give a byte array, the other modes a
    // string.
    QCOMPARE(got.typeId(), expected.typeId());
    QCOMPARE(got, expected);
    // the request went out even for a mode that returns nothing
    QCOMPARE(server.requestLine, QByteArray("POST /invoice HTTP/1.1"));
    QCOMPARE(server.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(server.requestBody, body.toUtf8());                                          // unchanged, not URL-encoded
    QCOMPARE(server.headers.value("content-length").toInt(), int(body.toUtf8().size()));  // bytes, not characters
    // Makes sure the body has characters that take more than one byte; with plain ASCII the length
    // check above could not tell bytes from characters.
    QVERIFY(body.toUtf8().size() > body.size());
  }

  void base64DocumentInsideTheReply() {
    ScriptedPrompt prompt;
    TinyServer server;
    const QString invoice = QStringLiteral("<FPHM>04512345</FPHM><KPRQ>2024-05-06</KPRQ><XFMC>物业公司</XFMC>");
    const QByteArray encoded = gbk(invoice).toBase64();
    // the gateway breaks long Base64 lines
    QByteArray wrapped;
    // Pieces of 20 characters, each followed by CR LF, so the decoder has to skip the breaks.
    for (qsizetype i = 0; i < encoded.size(); i += 20) wrapped += encoded.mid(i, 20) + "\r\n";
    server.body = "<returnCode>成功</returnCode><content>" + wrapped + "</content>";
    const QString text = HttpPost(server.url(), QStringLiteral("nextContent=x"), 1).toString();
    VERIFY_PROMPTS(prompt);
    QVERIFY(text.contains(QStringLiteral("成功")));
    // 9 is the length of "<content>", so the text starts right behind the tag.
    const qsizetype start = text.lastIndexOf(QStringLiteral("<content>")) + 9;
    const QString inner = text.mid(start, text.indexOf(QStringLiteral("</content>"), start) - start);
    const auto bytes = Base64Decode(inner);
    QVERIFY(bytes.has_value());
    QCOMPARE(BytesToText(*bytes), invoice);
  }

  void serverErrorIsAFailure() {
    ScriptedPrompt prompt;
    prompt.expectContaining(QStringLiteral("服务器回复错误：500"));
    TinyServer server;
    server.status = 500;
    server.body = "<returnCode>成功</returnCode>";  // a body that would read as success
    HttpOutcome outcome = HttpOutcome::Answered;
    const QVariant got = HttpPost(server.url(), QStringLiteral("nextContent=x"), 1, &outcome);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(int(outcome), int(HttpOutcome::Failed));
    // The body must not come back, or code that looks for 成功 in the result would take the error
    // for a success.
    QCOMPARE(got.toString(), QString());
  }

  // Qt's own English reasons reach the user in Chinese: a damaged reply, and a small one that
  // would unpack into far more than any answer, which Qt refuses at once and in the same words.
  void compressedReplyRefusedInChinese_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString refused = QStringLiteral("回复无法解压：数据已经损坏，或解压后太大，没有读取");
    QTest::newRow("damaged") << QByteArray("this is not gzip data at all, it only says so") << refused;
    // 64 MB of zeros shrink to some tens of kilobytes, far below the 8 MB reply cap, so only the
    // unpacked size can cause the refusal.
    QTest::newRow("unpacks too large") << gzipOfZeros(64) << refused;
  }
  void compressedReplyRefusedInChinese() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    ScriptedPrompt prompt;
    prompt.expect(message);
    TinyServer server;
    // This header makes Qt unpack the body itself, so the error arises before HttpPost gets any
    // text.
    server.extraHeaders = "Content-Encoding: gzip\r\n";
    server.body = body;
    HttpOutcome outcome = HttpOutcome::Answered;
    const QVariant got = HttpPost(server.url(), QStringLiteral("nextContent=x"), 1, &outcome);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(int(outcome), int(HttpOutcome::Failed));
    QCOMPARE(got.toString(), QString());
  }

  void noAnswerWithinTheTimeout() {
    SettingsStore::write(QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"), QStringLiteral("1"));
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("服务器在1秒内没有回复"));
    TinyServer server;
    server.silent = true;
    QElapsedTimer clock;
    clock.start();
    HttpOutcome outcome = HttpOutcome::Answered;
    const QVariant got = HttpPost(server.url(), QStringLiteral("nextContent=x"), 1, &outcome);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(got.toString(), QString());
    QCOMPARE(int(outcome), int(HttpOutcome::TimedOut));
    // The lower limit leaves room for a timer that fires slightly early, the upper one for a slow
    // machine.
    QVERIFY(clock.elapsed() >= 900 && clock.elapsed() < 10000);
    // The request did arrive, so it was the answer that was missing and not the connection.
    QVERIFY(!server.requestBody.isEmpty());
  }

  // The answer to a request that timed out comes while a save waits for the database: it is handed
  // over once the save has returned, not inside the wait.
  void lateAnswerWaitsForTheSave() {
    SettingsStore::write(QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"), QStringLiteral("1"));
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("服务器在1秒内没有回复"));
    TinyServer server;
    server.silent = true;
    server.body = "late";
    QStringList late;
    bool takenInTheWait = false;
    // Returns after a second with the timeout already reported; the function passed last is called
    // when the answer does come. The outcome pointer may be null.
    HttpPost(server.url(), QStringLiteral("a=1"), 1, nullptr, [&](const QString& text, HttpOutcome how) {
      // A late failure would add " failed" to the text and so break the comparison at the end.
      late << text + (how == HttpOutcome::Answered ? QString() : QStringLiteral(" failed"));
      takenInTheWait = db::waiting();
    });
    VERIFY_PROMPTS(prompt);
    QElapsedTimer sent;
    db::waitUntil(db::Wait{QStringLiteral("正在保存，请稍候…"), -1, 20, [&] {
                             // The condition is polled. The first call releases the held reply and
                             // starts the clock; later calls end the wait when the answer was
                             // handed over, which would be wrong here, or after three seconds.
                             if (!sent.isValid()) {
                               server.answerNow();
                               sent.start();
                             }
                             // long enough for the answer to come in
                             return !late.isEmpty() || sent.elapsed() > 3000;
                           }});
    QVERIFY(!takenInTheWait);
    // Nothing handles events between the end of the wait and this line, so the answer must still
    // be pending.
    QVERIFY(late.isEmpty());
    // Keeps handling events until the answer is delivered or the macro's time is up.
    QTRY_COMPARE(late, QStringList{"late"});
    // Checked again because the callback, which sets the flag, has run only now.
    QVERIFY(!takenInTheWait);
  }

  // A reply past the cap is not read, whatever it says.
  void oversizedReplyIsNotRead() {
    ScriptedPrompt prompt;
    prompt.expect(QStringLiteral("服务器的回复超过8MB，没有读取"));
    TinyServer server;
    // The filler alone is as long as the cap, so the tag in front takes the reply just past it.
    server.body = "<returnCode>成功</returnCode>" + QByteArray(kMaxReplyBytes, 'x');
    HttpOutcome outcome = HttpOutcome::Answered;
    const QVariant got = HttpPost(server.url(), QStringLiteral("nextContent=x"), 1, &outcome);
    VERIFY_PROMPTS(prompt);
    QCOMPARE(got.toString(), QString());
    QCOMPARE(int(outcome), int(HttpOutcome::Failed));
  }

  void nobodyListening() {
    ScriptedPrompt prompt;
    prompt.expectContaining(QString());
    quint16 port;
    {
      // Takes a free port and gives it up at the end of the block, so the address is valid but
      // nobody answers there.
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      port = probe.serverPort();
    }
    HttpOutcome outcome = HttpOutcome::Answered;
    QCOMPARE(HttpPost(QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("a=1"), 1, &outcome).toString(),
             QString());
    QCOMPARE(int(outcome), int(HttpOutcome::Failed));
    VERIFY_PROMPTS(prompt);
    QCOMPARE(int(prompt.boxes().size()), 1);
    QCOMPARE(prompt.boxes()[0].text, QStringLiteral("连接被拒绝"));
  }

  void base64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    // Each character carries 6 bits, so four of them make 24 bits, or three bytes.
    QTest::newRow("four characters") << "TWFu" << true << QByteArray("Man");
    // Three characters give 18 bits: two bytes, with the 2 bits left over dropped.
    QTest::newRow("three and one =") << "TWE=" << true << QByteArray("Ma");
    QTest::newRow("two and two =") << "TQ==" << true << QByteArray("M");
    QTest::newRow("empty") << "" << true << QByteArray();
    // 6 bits don't fill a byte, so the result is empty but still valid.
    QTest::newRow("one character") << "T" << true << QByteArray();
    // Decoding stops at the first =, so even the exclamation marks behind it are not refused.
    QTest::newRow("behind the first = ignored") << "TQ==TWFu!!" << true << QByteArray("M");
    QTest::newRow("line breaks skipped") << "TW\r\nFu\n" << true << QByteArray("Man");
    // + stands for 62 and / for 63, so the bits are 111110 111111 twice, which regroup to fb ff
    // bf.
    QTest::newRow("all 64 characters") << "+/+/" << true << QByteArray("\xfb\xff\xbf");
    // A bad character before any = refuses the whole text instead of being skipped as a line break
    // is.
    QTest::newRow("junk refused") << "TW*u" << false << QByteArray();
    QTest::newRow("non-ASCII refused") << "TWF中" << false << QByteArray();
  }
  void base64() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto got = Base64Decode(text);
    QCOMPARE(got.has_value(), valid);
    if (valid) QCOMPARE(*got, bytes);
  }

  void gbkText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Two-byte characters followed by single-byte letters: six bytes in all for four characters.
    QTest::newRow("word and letters") << gbk(QStringLiteral("合同")) + "AB" << QStringLiteral("合同AB");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII only") << QByteArray("No.12") << QStringLiteral("No.12");
  }
  void gbkText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(BytesToText(bytes), text);
  }
};

PACTORA_TEST(TestHttpPost)
#include "http_post_test.moc"
