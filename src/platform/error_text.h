#pragma once
#include <QNetworkReply>
#include <QString>
#include <system_error>

class QFileDevice;

// The reasons the system, the C library and Qt give in English, as the user reads them: in
// Chinese. Every box that shows such a reason takes it from here.
namespace ErrorText {

// The reason of an errno value.
QString ofErrno(int code);
// The reason of a std::error_code (std::filesystem and the like).
QString of(const std::error_code& ec);
// The reason a file or device gave: its error string when it is one we know, else its kind.
QString of(const QFileDevice& file);
// A reason Qt or the system gave as text ("Is a directory", "execve: File name too long",
// "Decompression failed: …"): in Chinese when it is one we know, else as it is.
QString chinese(const QString& text);
// The reason a network request failed, from its error and Qt's text.
QString ofNetwork(QNetworkReply::NetworkError code, const QString& text);

}  // namespace ErrorText
