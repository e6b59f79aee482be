#include "db/odbc_string.h"

namespace db {

QString odbcQuoted(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('}'), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

QString odbcConnectionString(const OdbcLogin& l) {
  return QStringLiteral("DRIVER=") + odbcQuoted(l.driver) + QStringLiteral(";SERVER=") + odbcQuoted(l.server) +
         QStringLiteral(";DATABASE=") + odbcQuoted(l.database) + QStringLiteral(";UID=") + odbcQuoted(l.user) +
         QStringLiteral(";PWD=") + odbcQuoted(l.password) + QStringLiteral(";TrustServerCertificate=yes");
}

}  // namespace db
