/*
 * Turns settings text into bytes and saves them as a whole file, creating the folder first if
 * needed. Encoding comes before any disk access, so text that cannot be encoded leaves the
 * existing file untouched.
 */
#include "bills/vat_files.h"

#include <QDir>
#include <QFileInfo>

#include "core/vat_rules.h"
#include "platform/safe_write.h"

namespace VatRules {
namespace {

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error) {
  const QFileInfo info(path);
  // mkpath also succeeds when the folder is already there, so a false result means it could not be
  // made.
  if (!QDir().mkpath(info.absolutePath())) {
    if (error) *error = QStringLiteral("无法建立目录：") + QDir::toNativeSeparators(info.absolutePath());
    return false;
  }
  QString why;
  if (!SafeWrite::writeFile(path, bytes, &why)) {
    if (error) *error = QStringLiteral("无法保存文件：") + QDir::toNativeSeparators(path) + QLatin1Char(' ') + why;
    return false;
  }
  return true;
}

}  // namespace

bool 写接口配置(const QString& path, const std::array<QString, 4>& lines, QString* error) {
  const std::optional<QByteArray> bytes = 接口配置内容(lines, error);
  return bytes && saveBytes(path, *bytes, error);
}

bool 写单行文件(const QString& path, const QString& text, QString* error) {
  const std::optional<QByteArray> bytes = 单行文件内容(text, error);
  return bytes && saveBytes(path, *bytes, error);
}

}  // namespace VatRules
