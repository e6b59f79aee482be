#pragma once
#include <QString>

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
};

// One attribute value in ODBC's brace quoting: "{" value "}" with every "}" doubled, so that
// ";", "=", blanks and braces inside stay part of the value.
QString odbcQuoted(const QString& value);

// "DRIVER={…};SERVER={…};DATABASE={…};UID={…};PWD={…};TrustServerCertificate=yes".
QString odbcConnectionString(const OdbcLogin& login);

}  // namespace db
