#pragma once
#include <QString>
#include <QStringList>

class QTextStream;

// pactora-admin: creates a database (schema, optionally the demo company) and writes the
// settings store that the program reads.
namespace Admin {

struct InitOptions {
  bool upgrade = false;  // "upgrade": connect and add what is missing; "init": create
  bool force = false;    // upgrade: go on although the suite's own tables are missing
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
  // SQL Server: Encrypt ("yes", "no", "strict") and whether the server's certificate goes
  // unchecked; PostgreSQL: sslmode (empty: libpq's default) and the root certificate file
  QString encrypt = QStringLiteral("yes");
  bool trustServerCertificate = false;
  QString sslMode;
  QString sslRootCert;
};

// Parses "init …" or "upgrade …" arguments (without the program name); error text on failure. The database
// password comes from --password-file or PACTORA_DB_PASSWORD, the super-user's from
// --super-password, --super-password-file or PACTORA_SUPER_PASSWORD; a file named "-" is the
// first line of `input` (standard input).
bool parseInit(const QStringList& args, InitOptions* out, QString* error, QTextStream* input = nullptr);
// Carries it out; messages go to `log` (never a password).
bool init(const InitOptions& o, QStringList* log);
// Adds Pactora's own objects that the database lacks; false also when a unique index was refused.
// What was added goes to `log`; what was refused, and failures, to `refusals`.
bool upgrade(const InitOptions& o, QStringList* log, QStringList* refusals);

QString usage();
QString versionText();

// The whole command: arguments without the program name, standard input, output and error.
// Returns the exit status (0 done, 1 failed, 2 wrong arguments).
int run(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err);

}  // namespace Admin
