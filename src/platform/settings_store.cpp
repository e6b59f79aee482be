#include "platform/settings_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>

namespace SettingsStore {
namespace {
QSettings open() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessaly2011"));
}
}  // namespace

QString filePath() { return open().fileName(); }

QString value(const QString& section, const QString& key) {
  QSettings s = open();
  return s.value(section + QLatin1Char('/') + key).toString();
}

bool write(const QString& section, const QString& key, const QString& value) {
  const QString path = filePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!QFile::exists(path)) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QSettings s = open();
  s.setValue(section + QLatin1Char('/') + key, value);
  s.sync();
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return s.status() == QSettings::NoError;
}

}  // namespace SettingsStore

namespace PasswordHash {
namespace {
constexpr int kIterations = 20000;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                            iterations, 32);
}
}  // namespace

QString make(const QString& password) {
  QByteArray salt(16, Qt::Uninitialized);
  for (auto& c : salt) c = char(QRandomGenerator::system()->bounded(256));
  return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
      .arg(kIterations)
      .arg(QString::fromLatin1(salt.toBase64()),
           QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

bool matches(const QString& password, const QString& stored) {
  const QStringList parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations <= 0) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
  const QByteArray got = derive(password, salt, iterations);
  // constant-time compare
  if (got.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (int i = 0; i < got.size(); ++i) diff |= uchar(got[i] ^ expected[i]);
  return diff == 0;
}
}  // namespace PasswordHash
