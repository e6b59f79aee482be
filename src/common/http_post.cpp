/*
 * Sends a form POST and holds the caller in a local event loop until the reply, a time-out or an
 * oversized answer ends it, then turns the bytes into what the mode asks for. While the loop runs,
 * timers and other events are still handled, so g_busy turns away a second call made from inside
 * it. A request that times out can be left running if the caller gave a `late` handler; the reply
 * then outlives the call and cleans up after itself. The Base64 and GBK helpers stand apart from
 * the request.
 */
#include "common/http_post.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "db/wait_hook.h"
#include "platform/error_text.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"
#include "platform/wait_cursor.h"

namespace {

int timeoutSeconds() {
  return SettingsStore::number(QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"), 1, 600, 60);
}

QString replyText(QNetworkReply* reply, const QByteArray& bytes) {
  // Takes "gb2312" from a header such as text/html; charset="gb2312". A missing charset, or one Qt
  // has no decoder for, falls back to UTF-8.
  static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
  const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  if (const auto m = charsetRe.match(type); m.hasMatch()) {
    QStringDecoder decoder(m.captured(1).toLatin1().constData());
    if (decoder.isValid()) return decoder(bytes);
  }
  return QString::fromUtf8(bytes);
}

bool g_busy = false;

}  // namespace

QVariant HttpPost(const QString& address, const QString& body, int mode, HttpOutcome* outcome, HttpLate late) {
  // Set at once, so the early returns need not touch it; only an answer or a time-out overwrites
  // it later.
  if (outcome) *outcome = HttpOutcome::Failed;
  if (g_busy) {
    Prompt::show(QStringLiteral("上一个请求还在等待回复，请稍后再试"));
    return QString();
  }
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()) {
    Prompt::show(QStringLiteral("服务地址无效：") + address);
    return QString();
  }
  g_busy = true;
  WaitCursor wait;
  const QByteArray sent = body.toUtf8();
  QNetworkRequest request(url);
  request.setRawHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
  request.setRawHeader("Content-Length", QByteArray::number(sent.size()));
  // on the heap: a reply kept after the time-out outlives this call
  auto* manager = new QNetworkAccessManager;
  QNetworkReply* reply = manager->post(request, sent);
  // The manager must live as long as its reply, so it is released by the reply's destruction. Each
  // way out therefore has to end in reply->deleteLater().
  QObject::connect(reply, &QObject::destroyed, manager, &QObject::deleteLater);
  QEventLoop loop;
  bool timedOut = false;
  const int seconds = timeoutSeconds();
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    // With a `late` handler only the waiting stops and the request goes on. Without one, abort()
    // makes the reply finish, and that ends the loop.
    timedOut = true;
    if (late)
      loop.quit();
    else
      reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // a reply that is, or says it will be, larger than any answer we read is cut off
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, which passes this test, so the bytes received
    // are checked as well. The flag is shared on the heap because this handler may still run after
    // HttpPost has returned.
    if (*tooLarge || (received <= kMaxReplyBytes && total <= kMaxReplyBytes)) return;
    *tooLarge = true;
    reply->abort();
  });
  timer.start(seconds * 1000);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  timer.stop();
  // Released before any message is shown. A request kept for `late` does not hold it, so another
  // can start meanwhile.
  g_busy = false;

  if (timedOut && late && !reply->isFinished()) {
    // the answer may still come: it goes to `late`, or nothing does after kLateSeconds
    QObject::disconnect(reply, &QNetworkReply::finished, &loop, nullptr);
    // The timer is the reply's child and goes with it. Its abort() also ends in the finished
    // handler below, so `late` hears of that as Failed with empty text.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply] { reply->abort(); });
    limit->start(kLateSeconds * 1000);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, late, tooLarge] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool ok =
          !*tooLarge && reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status <= 299));
      const QString text = ok ? replyText(reply, reply->readAll()) : QString();
      reply->deleteLater();
      // a save waiting for the database meanwhile holds its session: the answer is taken after it
      const HttpOutcome how = ok ? HttpOutcome::Answered : HttpOutcome::Failed;
      db::afterWaits([late, text, how] { late(text, how); });
    });
    if (outcome) *outcome = HttpOutcome::TimedOut;
    Prompt::show(QStringLiteral("服务器在%1秒内没有回复").arg(seconds));
    return QString();
  }

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QString failure;
  if (reply->error() == QNetworkReply::TimeoutError) timedOut = true;
  // The order matters: cutting off a reply also leaves a network error on it, so the two causes
  // known here are tested first. The status comes before the general error because Qt reports a
  // 404 as an error too, and the server's own reason says more.
  if (*tooLarge)
    failure = QStringLiteral("服务器的回复超过%1MB，没有读取").arg(kMaxReplyBytes / (1024 * 1024));
  else if (timedOut)
    failure = QStringLiteral("服务器在%1秒内没有回复").arg(seconds);
  else if (status != 0 && (status < 200 || status > 299))
    failure = QStringLiteral("服务器回复错误：%1 %2")
                  .arg(status)
                  .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
  else if (reply->error() != QNetworkReply::NoError)
    failure = ErrorText::ofNetwork(reply->error(), reply->errorString());
  if (!failure.isEmpty()) {
    reply->deleteLater();
    // A reply that was cut off for its size stays Failed even if the time ran out as well.
    if (outcome && timedOut && !*tooLarge) *outcome = HttpOutcome::TimedOut;
    Prompt::show(failure);
    return QString();
  }
  if (outcome) *outcome = HttpOutcome::Answered;
  const QByteArray bytes = reply->readAll();
  QVariant result;
  switch (mode) {
    case 1:
      result = replyText(reply, bytes);
      break;
    case 2:
      result = bytes;
      break;
    case 3:
      result = BytesToText(bytes);
      break;
    default:
      result = QString();
      break;
  }
  reply->deleteLater();
  return result;
}

std::optional<QByteArray> Base64Decode(const QString& text) {
  static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  QByteArray out;
  out.reserve(text.size() * 3 / 4);
  quint32 acc = 0;
  int bits = 0;
  for (QChar ch : text) {
    if (ch == u'=') break;
    if (ch.isSpace()) continue;
    // The range test keeps the narrowing to char from letting in foreign characters: U+0141 would
    // otherwise pass as "A".
    const qsizetype v = ch.unicode() < 128 ? alphabet.indexOf(char(ch.unicode())) : -1;
    if (v < 0) return std::nullopt;
    // Old bits may run out at the top, since at most 12 are still wanted. For "TWFu", T is 19 and
    // W is 22, giving 1238; shifted right by 4 that is 77, the letter M, with 4 bits carried on.
    acc = (acc << 6) | quint32(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.append(char((acc >> bits) & 0xFF));
    }
  }
  // Fewer than 8 bits left at the end are dropped: "TQ==" gives the one byte M.
  return out;
}

QString BytesToText(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  // Unlike replyText, this takes no notice of the charset the reply names.
  QStringDecoder gbk("GBK");
  return gbk(bytes);
}
