#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// Talking to an HTTP service (the electronic-invoice gateway) and reading its reply.

// POSTs `body` (UTF-8, unchanged, form-encoded content type) to `address` and waits for the
// reply; the windows keep painting but take no input meanwhile, and a second request cannot
// start. mode 1: the reply as text (its charset, UTF-8 by default); 2: the reply's bytes
// (QByteArray); 3: the bytes through BytesToText; any other mode: empty text after the request.
// A failure (no connection, a status other than 2xx, no reply within the time-out) shows its
// description in a box and returns empty text. The time-out is the setting HTTP/TimeoutSeconds,
// from 1 to 600 seconds; 60 when unset or outside.
//
// `outcome`, when given, tells how the request ended: answered, timed out (our timer, or the
// reply's own time-out error), or failed otherwise. A reply longer than kMaxReplyBytes is not
// read: the request is cut off and fails.
enum class HttpOutcome { Answered, TimedOut, Failed };
inline constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

// `late`, when given, keeps a request that timed out: its reply, when it comes (within
// kLateSeconds), goes to `late` as mode 1 text, Answered; a failure or no reply, empty text. An
// answer that comes while a save waits for the database goes to `late` once that save is over.
using HttpLate = std::function<void(const QString& text, HttpOutcome outcome)>;
inline constexpr int kLateSeconds = 600;
QVariant HttpPost(const QString& address, const QString& body, int mode, HttpOutcome* outcome = nullptr,
                  HttpLate late = {});

// Base64 text to bytes. Everything from the first "=" on is ignored, white space is skipped;
// any other character outside the alphabet refuses the text (nullopt).
std::optional<QByteArray> Base64Decode(const QString& text);

// Bytes of the GBK code page (936) to text; bytes below 128 are ASCII.
QString BytesToText(const QByteArray& bytes);
