#pragma once
#include <QString>
#include <optional>

namespace db {

// The attributes of an ODBC driver connection, every one of them passed in the string itself:
// the driver layer splices a separately given user name and password into the string
// unquoted, so a ";" or a brace in them would end the value or add attributes.
struct OdbcLogin {
  QString driver;  // the ODBC driver's name
  QString server;
  QString database;
  QString user;
  QString password;
  // the transport: encrypted, and the server's certificate checked, unless set otherwise
  QString encrypt = QStringLiteral("yes");  // "yes", "no" or "strict" (odbcEncrypt)
  bool trustServerCertificate = false;
};

// One attribute value in ODBC's brace quoting: "{" value "}" with every "}" doubled, so that
// ";", "=", blanks and braces inside stay part of the value.
QString odbcQuoted(const QString& value);

// "DRIVER={…};SERVER={…};DATABASE={…};UID={…};PWD={…};Encrypt=yes;TrustServerCertificate=no".
QString odbcConnectionString(const OdbcLogin& login);

// The settings DBConfig/Encrypt and DBConfig/TrustServerCertificate as the string takes them.
// Encrypt: "yes" when empty; nullopt for a value the driver does not know. Trust: false when
// empty; nullopt for anything but yes/no (true/false, 1/0).
std::optional<QString> odbcEncrypt(const QString& setting);
std::optional<bool> odbcTrustServerCertificate(const QString& setting);

// The settings DBConfig/SslMode and DBConfig/SslRootCert as libpq connect options, after the
// time-out: "connect_timeout=30" alone when both are empty (libpq's own default mode). nullopt
// for a mode libpq does not know, or a root certificate path the options cannot carry. A root
// certificate without a mode means verify-full.
std::optional<QString> pgConnectOptions(const QString& sslMode, const QString& sslRootCert);

}  // namespace db
