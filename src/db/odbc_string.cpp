/*
 * Builds the connection text for two kinds of driver: an ODBC attribute string and a list of libpq
 * options. Settings are trimmed and lower-cased before they are matched, and a word that is not
 * recognised gives nullopt instead of a silent default.
 */
#include "db/odbc_string.h"

#include <QStringList>

namespace db {

QString odbcQuoted(const QString& value) {
  // For example, a}b;c becomes {a}}b;c}: only the closing brace needs doubling, since it alone
  // could end the value.
  QString v = value;
  v.replace(QLatin1Char('}'), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

// The encrypt field goes in without braces, so it must already be one of the words odbcEncrypt
// returns.
QString odbcConnectionString(const OdbcLogin& l) {
  return QStringLiteral("DRIVER=") + odbcQuoted(l.driver) + QStringLiteral(";SERVER=") + odbcQuoted(l.server) +
         QStringLiteral(";DATABASE=") + odbcQuoted(l.database) + QStringLiteral(";UID=") + odbcQuoted(l.user) +
         QStringLiteral(";PWD=") + odbcQuoted(l.password) + QStringLiteral(";Encrypt=") + l.encrypt +
         QStringLiteral(";TrustServerCertificate=") +
         (l.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"));
}

std::optional<QString> odbcEncrypt(const QString& setting) {
  const QString v = setting.trimmed().toLower();
  if (v.isEmpty()) return QStringLiteral("yes");
  if (v == QLatin1String("yes") || v == QLatin1String("no") || v == QLatin1String("strict")) return v;
  return std::nullopt;
}

// Three answers: an empty setting means false, while an unknown word is nullopt, so a mistyped
// value is not taken for either choice.
std::optional<bool> odbcTrustServerCertificate(const QString& setting) {
  const QString v = setting.trimmed().toLower();
  if (v.isEmpty() || v == QLatin1String("no") || v == QLatin1String("false") || v == QLatin1String("0")) return false;
  if (v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1")) return true;
  return std::nullopt;
}

std::optional<QString> pgConnectOptions(const QString& sslMode, const QString& sslRootCert) {
  QString options = QStringLiteral("connect_timeout=30");
  QString mode = sslMode.trimmed().toLower();
  // a root certificate is there to be checked against, which libpq's default mode never does
  if (mode.isEmpty() && !sslRootCert.isEmpty()) mode = QStringLiteral("verify-full");
  static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                                 QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
  if (!mode.isEmpty()) {
    // Refused here, so that only a listed mode is ever joined to the options.
    if (!modes.contains(mode)) return std::nullopt;
    options += QStringLiteral(";sslmode=") + mode;
  }
  if (!sslRootCert.isEmpty()) {
    // the driver turns every ";" into the separator of libpq's options, which no quoting survives
    if (sslRootCert.contains(QLatin1Char(';'))) return std::nullopt;
    QString quoted = sslRootCert;
    // Backslashes are doubled first; the other way round, the backslash put before a quote would
    // itself be doubled and the quote would end the value. C:\o'b becomes C:\\o\'b.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    options += QStringLiteral(";sslrootcert='") + quoted + QLatin1Char('\'');
  }
  return options;
}

}  // namespace db
