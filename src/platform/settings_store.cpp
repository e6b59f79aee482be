#include "platform/settings_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>

#include "platform/safe_write.h"

namespace SettingsStore {
namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// The file as lines, without their line ends; how it ended its lines and whether it began with
// a byte-order mark, so that a rewrite keeps both.
struct IniText {
  QStringList lines;
  QString eol = QStringLiteral("\n");
  bool bom = false;

  static IniText read(const QString& path) {
    IniText t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return t;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith(kBom)) {
      t.bom = true;
      bytes.remove(0, kBom.size());
    }
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty()) return t;
    t.lines = text.split(QLatin1Char('\n'));
    if (t.lines.size() > 1 && t.lines.first().endsWith(QLatin1Char('\r'))) t.eol = QStringLiteral("\r\n");
    for (QString& l : t.lines)
      if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (t.lines.last().isEmpty()) t.lines.removeLast();  // the end of the last line
    return t;
  }

  QByteArray bytes() const {
    QByteArray out = bom ? kBom : QByteArray();
    for (const QString& l : lines) out += (l + eol).toUtf8();
    return out;
  }

  // The section a "[…]" line opens; null for any other line.
  static QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
      return t.mid(1, t.size() - 2).trimmed();
    return QString();
  }
  // The key of a "Key=value" line (empty for comments, blank and section lines) and where its
  // value starts.
  static QString keyOf(const QString& line, qsizetype* valueAt) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) ||
        t.startsWith(QLatin1Char('[')))
      return QString();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return QString();
    *valueAt = eq + 1;
    return line.left(eq).trimmed();
  }

  // The line of section/key, and the line after the section's last key line (where a new key
  // goes; -1 when the section is missing).
  void find(const QString& section, const QString& key, int* lineOfKey, int* insertAt, qsizetype* valueAt) const {
    *lineOfKey = -1;
    *insertAt = section.isEmpty() ? 0 : -1;
    QString current;
    for (int i = 0; i < int(lines.size()); ++i) {
      const QString opened = sectionOf(lines[i]);
      if (!opened.isNull()) {
        current = opened;
        if (current == section) *insertAt = i + 1;
        continue;
      }
      qsizetype at = 0;
      const QString k = keyOf(lines[i], &at);
      if (k.isEmpty() || current != section) continue;
      *insertAt = i + 1;
      if (k == key && *lineOfKey < 0) {
        *lineOfKey = i;
        *valueAt = at;
      }
    }
  }
};

}  // namespace

QString filePath() {
  // the per-user INI location of this platform
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessaly2011")).fileName();
}

QString value(const QString& section, const QString& key) {
  const IniText t = IniText::read(filePath());
  int line, insertAt;
  qsizetype at = 0;
  t.find(section, key, &line, &insertAt, &at);
  return line < 0 ? QString() : t.lines[line].mid(at);
}

bool write(const QString& section, const QString& key, const QString& value) {
  if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QChar(u'\0')))
    return false;
  const QString path = filePath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  IniText t = IniText::read(path);
  int line, insertAt;
  qsizetype at = 0;
  t.find(section, key, &line, &insertAt, &at);
  const QString text = key + QLatin1Char('=') + value;
  if (line >= 0) {
    t.lines[line] = text;
  } else if (insertAt >= 0) {
    t.lines.insert(insertAt, text);
  } else {
    if (!t.lines.isEmpty() && !t.lines.last().trimmed().isEmpty()) t.lines << QString();
    t.lines << QLatin1Char('[') + section + QLatin1Char(']') << text;
  }
  // the user's alone, whatever it was before; a link in its place is replaced, never followed
  const QByteArray bytes = t.bytes();
  SafeWrite::Temp f(path);
  QString reason;
  return f.open(&reason) && f.file().write(bytes) == bytes.size() &&
         f.commit(QFileDevice::ReadOwner | QFileDevice::WriteOwner, &reason);
}

}  // namespace SettingsStore

namespace SettingsStore {

int number(const QString& section, const QString& key, int lowest, int highest, int fallback) {
  bool ok = false;
  const qlonglong n = value(section, key).trimmed().toLongLong(&ok);
  return ok && n >= lowest && n <= highest ? int(n) : fallback;
}

}  // namespace SettingsStore

namespace PasswordHash {
namespace {
constexpr int kIterations = 20000;
// Hashes are checked at the login: a count outside these takes the default, so a stored hash
// cannot stall it (and does not match).
constexpr int kFewestIterations = 1000, kMostIterations = 1000000;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}
}  // namespace

QString make(const QString& password) {
  QByteArray salt(16, Qt::Uninitialized);
  for (auto& c : salt) c = char(QRandomGenerator::system()->bounded(256));
  return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
      .arg(kIterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

bool matches(const QString& password, const QString& stored) {
  const QStringList parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
  bool ok = false;
  int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < kFewestIterations || iterations > kMostIterations) iterations = kIterations;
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
