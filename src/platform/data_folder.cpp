/*
 * Joins folder and file names to the desktop's generic data location; it creates nothing, and only
 * formerFile looks at the disk.
 */
#include "platform/data_folder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace DataFolder {
namespace {
QString under(const QString& folder) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + folder;
}
}  // namespace

QString path() { return under(QStringLiteral("pactora")); }

QString file(const QString& name) { return path() + QLatin1Char('/') + name; }

QString formerFile(const QString& name) {
  const QString former = under(QStringLiteral("Pactora")) + QLatin1Char('/') + name;
  const QFileInfo now(file(name)), then(former);
  // canonicalFilePath is empty for a missing file, so two missing files would otherwise compare as
  // one.
  if (now.exists() && then.exists() && now.canonicalFilePath() == then.canonicalFilePath()) return QString();
  return former;
}

}  // namespace DataFolder
