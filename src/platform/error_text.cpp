/*
 * Turns error codes and English error texts into Chinese reasons through two tables, one of errno
 * codes and one of the starts of Qt's texts. ofErrno looks a code up directly; chinese works
 * backwards, matching a text against what the system would say for each code in the table. The
 * functions for files and network replies try the text first and fall back on the error's kind.
 * chinese hands an unrecognised text back unchanged, and these two depend on that to tell whether
 * it was recognised.
 */
#include "platform/error_text.h"

#include <QFileDevice>

#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <locale.h>
#include <string.h>
#endif

namespace ErrorText {
namespace {

// The code is kept as std::errc, whose values are the platform's own errno numbers, so one table
// serves every platform.
struct Reason {
  std::errc code;
  const char16_t* text;
};

// What a user of the program can meet when it reads, writes, renames and starts things.
const Reason kReasons[] = {
    {std::errc::operation_not_permitted, u"不允许的操作"},
    {std::errc::no_such_file_or_directory, u"文件或文件夹不存在"},
    {std::errc::io_error, u"读写错误"},
    {std::errc::permission_denied, u"没有访问权限"},
    {std::errc::file_exists, u"文件已经存在"},
    {std::errc::not_a_directory, u"路径中有一段不是文件夹"},
    {std::errc::is_a_directory, u"这是一个文件夹，不是文件"},
    {std::errc::invalid_argument, u"参数无效"},
    {std::errc::too_many_files_open, u"打开的文件太多"},
    {std::errc::too_many_files_open_in_system, u"系统中打开的文件太多"},
    {std::errc::text_file_busy, u"文件正在被使用"},
    {std::errc::device_or_resource_busy, u"设备或资源正忙"},
    {std::errc::file_too_large, u"文件太大"},
    {std::errc::no_space_on_device, u"磁盘空间不足"},
    {std::errc::read_only_file_system, u"文件系统是只读的"},
    {std::errc::too_many_links, u"链接太多"},
    {std::errc::filename_too_long, u"文件名太长"},
    {std::errc::too_many_symbolic_link_levels, u"文件是一个链接，或路径中的链接层数太多"},
    {std::errc::directory_not_empty, u"文件夹不是空的"},
    {std::errc::cross_device_link, u"不能在不同的磁盘之间移动文件"},
    {std::errc::not_enough_memory, u"内存不足"},
    {std::errc::resource_unavailable_try_again, u"资源暂时不可用"},
    {std::errc::interrupted, u"操作被中断"},
    {std::errc::timed_out, u"操作超时"},
    {std::errc::connection_refused, u"连接被拒绝"},
    {std::errc::broken_pipe, u"管道已断开"},
    {std::errc::no_such_device_or_address, u"设备或地址不存在"},
    {std::errc::executable_format_error, u"不是可以运行的程序"},
};

// Qt's own texts, by their start.
const std::pair<const char*, const char16_t*> kQtTexts[] = {
    {"file to open is a directory", u"这是一个文件夹，不是文件"},
    // Qt's guard against a small reply that unpacks into a huge one; Qt 6.4 gives no reason after
    // the colon, so that a damaged reply and one too large read alike there
    {"Decompression failed: The decompressed output exceeds", u"回复解压后太大，没有读取"},
    {"Decompression failed", u"回复无法解压：数据已经损坏，或解压后太大，没有读取"},
    {"Failed to initialize decompression", u"数据无法解压"},
    {"Unknown error", u"未知错误"},
    {"No file engine available", u"无法访问文件"},
};

QString systemText(int code) { return QString::fromLocal8Bit(std::generic_category().message(code)); }

// The same in the C library's own English, whatever the desk's locale: Qt writes its socket and
// file reasons in those words, and a Chinese desk's library answers in Chinese.
QString englishSystemText(int code) {
#ifdef Q_OS_UNIX
  // Made once and kept for the life of the program, as one text lookup can go through the whole
  // table. If it cannot be made, the locale's own text stands in.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (c) return QString::fromLatin1(strerror_l(code, c));
#endif
  return systemText(code);
}

// The reason must be the whole text or follow a colon and a blank: "execve: Is a directory"
// matches "Is a directory", "This is a directory" does not.
bool isSystemText(QStringView t, const QString& system) {
  return t.compare(system, Qt::CaseInsensitive) == 0 || t.endsWith(QStringLiteral(": ") + system, Qt::CaseInsensitive);
}

}  // namespace

// A code without an entry keeps its number, so that 9999 reads 系统错误 9999.
QString ofErrno(int code) {
  for (const Reason& r : kReasons)
    if (int(r.code) == code) return QString::fromUtf16(r.text);
#ifdef EDQUOT
  // std::errc has no name for the disk quota error, so it cannot stand in the table.
  if (code == EDQUOT) return QStringLiteral("超出了磁盘配额");
#endif
  return QStringLiteral("系统错误 %1").arg(code);
}

QString of(const std::error_code& ec) {
  if (!ec) return QString();
  // Codes of these two categories are looked up by number; another category has numbers of its
  // own, so only its message can be used.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) return ofErrno(ec.value());
  return chinese(QString::fromLocal8Bit(ec.message()));
}

QString of(const QFileDevice& file) {
  const QString text = chinese(file.errorString());
  // A changed text was recognised and tells more than the kind, which mainly says which operation
  // failed.
  if (text != file.errorString()) return text;
  switch (file.error()) {
    case QFileDevice::NoError:
      return QString();
    case QFileDevice::ReadError:
      return QStringLiteral("无法读取文件");
    case QFileDevice::WriteError:
      return QStringLiteral("无法写入文件");
    case QFileDevice::OpenError:
      return QStringLiteral("无法打开文件");
    case QFileDevice::RenameError:
      return QStringLiteral("无法重命名文件");
    case QFileDevice::RemoveError:
      return QStringLiteral("无法删除文件");
    case QFileDevice::ResizeError:
      return QStringLiteral("无法改变文件大小");
    case QFileDevice::PermissionsError:
      return QStringLiteral("无法设置文件权限");
    case QFileDevice::CopyError:
      return QStringLiteral("无法复制文件");
    case QFileDevice::TimeOutError:
      return QStringLiteral("操作超时");
    default:
      return QStringLiteral("文件错误");
  }
}

QString chinese(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return text;
  // The first match wins, so the longer "Decompression failed: The decompressed output exceeds"
  // has to stand before the plain "Decompression failed".
  for (const auto& [start, chinese] : kQtTexts)
    if (t.startsWith(QLatin1String(start), Qt::CaseInsensitive)) return QString::fromUtf16(chinese);
  // "Is a directory", or a call's name before it ("execve: Is a directory")
  for (const Reason& r : kReasons)
    if (isSystemText(t, systemText(int(r.code))) || isSystemText(t, englishSystemText(int(r.code))))
      return QString::fromUtf16(r.text);
#ifdef EDQUOT
  // Tried apart from the table for the same reason as in ofErrno.
  if (t.endsWith(systemText(EDQUOT), Qt::CaseInsensitive) || t.endsWith(englishSystemText(EDQUOT), Qt::CaseInsensitive))
    return ofErrno(EDQUOT);
#endif
  // Returned untrimmed, since callers compare it with what they passed in.
  return text;
}

QString ofNetwork(QNetworkReply::NetworkError code, const QString& text) {
  const QString known = chinese(text);
  // The text goes first as it can be more exact: "Connection refused" gives 连接被拒绝 here and never
  // reaches the switch.
  if (known != text) return known;
  using E = QNetworkReply;
  switch (code) {
    case E::NoError:
      return QString();
    case E::ConnectionRefusedError:
      return QStringLiteral("服务器拒绝连接");
    case E::RemoteHostClosedError:
      return QStringLiteral("服务器提前关闭了连接");
    case E::HostNotFoundError:
      return QStringLiteral("找不到服务器");
    case E::TimeoutError:
      return QStringLiteral("连接超时");
    case E::OperationCanceledError:
      return QStringLiteral("请求被取消");
    case E::SslHandshakeFailedError:
      return QStringLiteral("无法建立安全连接");
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
      return QStringLiteral("网络不可用");
    case E::BackgroundRequestNotAllowedError:
      return QStringLiteral("网络请求不被允许");
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
      return QStringLiteral("服务器的重定向无效");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError:
      return QStringLiteral("无法通过代理服务器连接");
    case E::ProtocolUnknownError:
      return QStringLiteral("不支持的网址");
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
      return QStringLiteral("服务器的回复不合协议");
    default:
      // Replies with an HTTP error status end here when their text is unknown;
      // ContentNotFoundError reads 网络错误 203.
      return QStringLiteral("网络错误 %1").arg(int(code));
  }
}

}  // namespace ErrorText
