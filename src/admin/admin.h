#pragma once
#include <QString>
#include <QStringList>

// pactora-admin: creates a database (schema, optionally the demo company) and writes the
// settings store that the program reads.
namespace Admin {

struct InitOptions {
  QString provider = QStringLiteral("SQLite");
  QString server;    // SQLite: the database file; PostgreSQL: host[:port]; SQL Server: server
  QString database;  // PostgreSQL, SQL Server
  QString user;
  QString password;
  bool demo = false;
  bool writeSettings = true;
  QString superUser;
  QString superPassword;
  QString company;
  QString companyEn;
  QString contactUrl;
};

// Parses "init …" arguments (without the program name); error text on failure.
bool parseInit(const QStringList& args, InitOptions* out, QString* error);
// Carries it out; messages go to `log` (never a password).
bool init(const InitOptions& o, QStringList* log);

QString usage();

}  // namespace Admin
