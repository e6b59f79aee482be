#include "admin/admin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include "db/connection.h"
#include "db/demo_data.h"
#include "db/lock_wait.h"
#include "db/odbc_string.h"
#include "db/own_schema.h"
#include "platform/private_files.h"
#include "platform/settings_store.h"

namespace Admin {

QString usage() {
  return QStringLiteral(
      "usage: pactora-admin init --provider SQLite|PostgreSQL|SQLOLEDB.1 --server SERVER\n"
      "           [--database NAME] [--user USER] [--password-file FILE|-] [--demo]\n"
      "           [--super-user NAME [--super-password-file FILE|- | --super-password PASSWORD]]\n"
      "           [--company NAME] [--company-en NAME] [--contact-url URL] [--no-settings]\n"
      "           [--encrypt yes|no|strict] [--trust-server-certificate]      (SQL Server)\n"
      "           [--sslmode MODE] [--sslrootcert FILE]                       (PostgreSQL)\n"
      "       pactora-admin upgrade --provider SQLite|PostgreSQL|SQLOLEDB.1 --server SERVER\n"
      "           [--database NAME] [--user USER] [--password-file FILE|-]\n"
      "           [--encrypt yes|no|strict] [--trust-server-certificate] [--sslmode MODE] [--sslrootcert FILE]\n"
      "           [--force]\n"
      "       pactora-admin --help | --version\n"
      "\n"
      "init creates a database (the schema, with --demo also the demo company) and writes the\n"
      "settings store that Pactora reads.\n"
      "upgrade adds Pactora's own tables, their columns and indexes that an existing database (the\n"
      "suite's, or one an older Pactora made) lacks; run it once after installing or updating. It leaves the\n"
      "suite's tables and rows alone, and a second run changes nothing. A unique index that\n"
      "existing rows break is not created: the command names it and the first duplicate values,\n"
      "creates the rest and exits with 1. A database that lacks the suite's own tables (an empty\n"
      "one, another program's) is refused with them named and nothing added; --force adds Pactora's\n"
      "objects all the same.\n"
      "  SQLite: --server is the database file; its folder must exist, the file must not.\n"
      "  The database password is the first line of --password-file, or the environment\n"
      "  variable PACTORA_DB_PASSWORD. The super-user's password is the first line of\n"
      "  --super-password-file, or PACTORA_SUPER_PASSWORD; --super-password shows it to every\n"
      "  user of the machine in the process list. A FILE of \"-\" is standard input.\n"
      "  SQL Server: the connection is encrypted and the server's certificate checked;\n"
      "  --trust-server-certificate accepts any certificate (a server with a self-signed one\n"
      "  on a trusted network). PostgreSQL: --sslmode verify-full checks the server's\n"
      "  certificate and name against --sslrootcert; --sslrootcert without --sslmode means\n"
      "  verify-full.\n");
}

QString versionText() {
  return QStringLiteral("pactora-admin %1.%2\n").arg(PACTORA_VERSION_MAJOR).arg(PACTORA_VERSION_MINOR);
}

namespace {
// The first line of a file, or of standard input for "-".
bool firstLine(const QString& file, QTextStream* input, QString* into, QString* error) {
  if (file == QLatin1String("-")) {
    if (!input) {
      *error = QStringLiteral("no standard input to read");
      return false;
    }
    *into = input->readLine();
    return true;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read ") + file;
    return false;
  }
  *into = QString::fromUtf8(f.readAll()).section(QLatin1Char('\n'), 0, 0);
  if (into->endsWith(QLatin1Char('\r'))) into->chop(1);
  return true;
}
}  // namespace

bool parseInit(const QStringList& args, InitOptions* o, QString* error, QTextStream* input) {
  if (args.isEmpty() || (args[0] != QLatin1String("init") && args[0] != QLatin1String("upgrade"))) {
    *error = args.isEmpty() ? QStringLiteral("no command") : QStringLiteral("unknown command ") + args[0];
    return false;
  }
  o->upgrade = args[0] == QLatin1String("upgrade");
  // upgrade only connects: what init writes beside the schema has no place there
  static const QStringList initOnly = {
      QStringLiteral("--demo"),           QStringLiteral("--no-settings"),         QStringLiteral("--super-user"),
      QStringLiteral("--super-password"), QStringLiteral("--super-password-file"), QStringLiteral("--company"),
      QStringLiteral("--company-en"),     QStringLiteral("--contact-url")};
  if (o->upgrade)
    for (const QString& a : args)
      if (initOnly.contains(a)) {
        *error = a + QStringLiteral(" is an option of init, not of upgrade");
        return false;
      }
  o->password = qEnvironmentVariable("PACTORA_DB_PASSWORD");
  QString passwordFile, superPasswordFile;
  bool superOnCommandLine = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    auto next = [&](QString* into) {
      if (i + 1 >= args.size()) {
        *error = a + QStringLiteral(" needs a value");
        return false;
      }
      *into = args[++i];
      return true;
    };
    if (a == QLatin1String("--provider")) {
      if (!next(&o->provider)) return false;
    } else if (a == QLatin1String("--server")) {
      if (!next(&o->server)) return false;
    } else if (a == QLatin1String("--database")) {
      if (!next(&o->database)) return false;
    } else if (a == QLatin1String("--user")) {
      if (!next(&o->user)) return false;
    } else if (a == QLatin1String("--password-file")) {
      if (!next(&passwordFile)) return false;
    } else if (a == QLatin1String("--demo"))
      o->demo = true;
    else if (a == QLatin1String("--force") && o->upgrade)
      o->force = true;
    else if (a == QLatin1String("--no-settings"))
      o->writeSettings = false;
    else if (a == QLatin1String("--super-user")) {
      if (!next(&o->superUser)) return false;
    } else if (a == QLatin1String("--super-password")) {
      if (!next(&o->superPassword)) return false;
      superOnCommandLine = true;
    } else if (a == QLatin1String("--super-password-file")) {
      if (!next(&superPasswordFile)) return false;
    } else if (a == QLatin1String("--company")) {
      if (!next(&o->company)) return false;
    } else if (a == QLatin1String("--company-en")) {
      if (!next(&o->companyEn)) return false;
    } else if (a == QLatin1String("--contact-url")) {
      if (!next(&o->contactUrl)) return false;
    } else if (a == QLatin1String("--encrypt")) {
      if (!next(&o->encrypt)) return false;
    } else if (a == QLatin1String("--trust-server-certificate"))
      o->trustServerCertificate = true;
    else if (a == QLatin1String("--sslmode")) {
      if (!next(&o->sslMode)) return false;
    } else if (a == QLatin1String("--sslrootcert")) {
      if (!next(&o->sslRootCert)) return false;
    } else {
      *error = QStringLiteral("unknown option ") + a;
      return false;
    }
  }
  if (passwordFile == QLatin1String("-") && superPasswordFile == QLatin1String("-")) {
    *error = QStringLiteral("only one password can come from standard input");
    return false;
  }
  if (superOnCommandLine && !superPasswordFile.isEmpty()) {
    *error = QStringLiteral("--super-password and --super-password-file exclude each other");
    return false;
  }
  if (!passwordFile.isEmpty() && !firstLine(passwordFile, input, &o->password, error)) return false;
  if (!superPasswordFile.isEmpty()) {
    if (!firstLine(superPasswordFile, input, &o->superPassword, error)) return false;
  } else if (!superOnCommandLine && !o->superUser.isEmpty()) {
    o->superPassword = qEnvironmentVariable("PACTORA_SUPER_PASSWORD");
  }
  bool known = false;
  db::providerFromName(o->provider, &known);
  if (!known) {
    *error = QStringLiteral("unknown provider ") + o->provider;
    return false;
  }
  if (!db::odbcEncrypt(o->encrypt)) {
    *error = QStringLiteral("--encrypt takes yes, no or strict");
    return false;
  }
  // a root certificate is given to be checked against: without a mode libpq would not check it
  if (o->sslMode.trimmed().isEmpty() && !o->sslRootCert.isEmpty()) o->sslMode = QStringLiteral("verify-full");
  if (!db::pgConnectOptions(o->sslMode, o->sslRootCert)) {
    *error = QStringLiteral(
        "--sslmode takes disable, allow, prefer, require, verify-ca or verify-full, "
        "--sslrootcert a file name without \";\"");
    return false;
  }
  if (o->server.isEmpty()) {
    *error = QStringLiteral("--server is required");
    return false;
  }
  if (o->superUser.isEmpty() && (superOnCommandLine || !superPasswordFile.isEmpty())) {
    *error = QStringLiteral("a super-user password needs --super-user");
    return false;
  }
  if (!o->superUser.isEmpty() && o->superPassword.isEmpty()) {
    *error = QStringLiteral(
        "--super-user needs a password: --super-password-file, PACTORA_SUPER_PASSWORD "
        "or --super-password");
    return false;
  }
  return true;
}

int run(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err) {
  if (!args.isEmpty() && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
                          args[0] == QLatin1String("help") || args.contains(QLatin1String("--help")))) {
    out << usage();
    return 0;
  }
  if (!args.isEmpty() && args[0] == QLatin1String("--version")) {
    out << versionText();
    return 0;
  }
  InitOptions o;
  QString error;
  if (!parseInit(args, &o, &error, &in)) {
    err << QStringLiteral("pactora-admin: ") << error << QLatin1Char('\n') << usage();
    return 2;
  }
  QStringList log, refusals;
  const bool ok = o.upgrade ? upgrade(o, &log, &refusals) : init(o, &log);
  // what upgrade added is reported as done whatever else it refused
  for (const QString& line : log) (ok || o.upgrade ? out : err) << line << QLatin1Char('\n');
  for (const QString& line : refusals) err << line << QLatin1Char('\n');
  return ok ? 0 : 1;
}

namespace {
// PostgreSQL: create the database when the server has none of that name.
bool ensurePgDatabase(const InitOptions& o, QStringList* log) {
  const QString name = QStringLiteral("pactora_admin_create");
  bool ok = true;
  {
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    QString host = o.server;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
      d.setPort(host.mid(colon + 1).toInt());
      host = host.left(colon);
    }
    d.setHostName(host);
    d.setUserName(o.user);
    d.setPassword(o.password);
    d.setDatabaseName(QStringLiteral("postgres"));
    // the password travels as the program's will: with the same TLS mode
    d.setConnectOptions(db::pgConnectOptions(o.sslMode, o.sslRootCert).value_or(QString()));
    if (d.open()) {
      QSqlQuery q(d);
      q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
      q.addBindValue(o.database);
      if (q.exec() && !q.next()) {
        // a database name cannot be bound: accept plain identifiers only
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!plain.match(o.database).hasMatch()) {
          *log << QStringLiteral("database name must be a plain identifier: ") + o.database;
          ok = false;
        } else {
          QSqlQuery c(d);
          ok = c.exec(QStringLiteral("CREATE DATABASE ") + o.database +
                      QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
          if (!ok)
            *log << QStringLiteral("cannot create the database: ") + db::stripSecrets(c.lastError().text());
          else
            *log << QStringLiteral("created database ") + o.database;
        }
      }
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}
}  // namespace

namespace {

QString serverOf(const InitOptions& o) {
  return db::providerFromName(o.provider) == db::Provider::SQLite ? QFileInfo(o.server).absoluteFilePath() : o.server;
}

db::Transport transportOf(const InitOptions& o) {
  return db::Transport{*db::odbcEncrypt(o.encrypt),
                       o.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"),
                       o.sslMode.trimmed().toLower(), o.sslRootCert};
}

bool connect(const InitOptions& o, QStringList* log) {
  // a change of the schema waits for the desks' sessions as long as they hold their locks
  db::setLockWait(0);
  db::useTransport(transportOf(o));
  const bool opened = db::OpenConnection(o.provider, o.user, o.password, o.database, serverOf(o));
  db::useTransport(std::nullopt);
  if (!opened) *log << QStringLiteral("cannot connect: ") + db::stripSecrets(db::Conn().lastError().text());
  return opened;
}

}  // namespace

bool upgrade(const InitOptions& o, QStringList* log, QStringList* refusals) {
  if (db::providerFromName(o.provider) == db::Provider::SQLite && !QFileInfo(o.server).isFile()) {
    *refusals << QStringLiteral("no database file: ") + o.server;
    return false;
  }
  if (!connect(o, refusals)) return false;
  db::DbError e;
  const auto failed = [&e, refusals] {
    *refusals << QStringLiteral("upgrade: ") + e.number + QLatin1Char(' ') + e.description +
                     QStringLiteral(" (nothing added)");
    return false;
  };
  // Pactora's tables beside another program's, or alone in an empty database, would look like
  // a finished upgrade: say what is absent and leave it to the user
  const std::optional<db::SuiteTables> suite = db::missingSuiteTables(&e);
  if (!suite) return failed();
  if (!suite->missing.isEmpty()) {
    const QString names = suite->missing.mid(0, 8).join(QStringLiteral(", ")) +
                          (suite->missing.size() > 8 ? QStringLiteral(", …") : QString());
    const QString absent = QStringLiteral("the database lacks %1 of the suite's %2 tables (%3)")
                               .arg(suite->missing.size())
                               .arg(suite->total)
                               .arg(names);
    if (!o.force) {
      // a few tables short is the suite's database all the same, only not whole
      const bool none = suite->missing.size() == suite->total;
      *refusals << absent +
                       (none ? QStringLiteral(": it is not the suite's database; nothing added. Point upgrade at "
                                              "the suite's database")
                             : QStringLiteral(": the suite's database is incomplete; nothing added. Create the "
                                              "missing tables")) +
                       QStringLiteral(", or add --force to add Pactora's objects all the same");
      return false;
    }
    *log << absent + QStringLiteral("; going on (--force)");
  }
  db::UpgradeReport report;
  if (!db::upgradeSchema(&report, &e)) return failed();
  for (const QString& name : report.created) *log << QStringLiteral("added ") + name;
  for (const QString& r : report.refused)
    *refusals << QStringLiteral("not added, existing rows break the unique index ") + r +
                     QStringLiteral("; remove the duplicates and run upgrade again");
  for (const QString& c : report.refusedColumns)
    *refusals << QStringLiteral("not added, the column ") + c +
                     QStringLiteral(" needs a value and its table has rows; the schema must give it a default");
  if (report.created.isEmpty() && report.refused.isEmpty() && report.refusedColumns.isEmpty())
    *log << QStringLiteral("nothing to add: the database is up to date");
  return report.refused.isEmpty() && report.refusedColumns.isEmpty();
}

bool init(const InitOptions& o, QStringList* log) {
  const db::Provider p = db::providerFromName(o.provider);
  if (p == db::Provider::SQLite) {
    if (QFileInfo::exists(o.server)) {
      *log << QStringLiteral("the database file exists already: ") + o.server;
      return false;
    }
    // a mistyped folder is an error, not a reason to create one
    const QFileInfo folder(QFileInfo(o.server).absolutePath());
    if (!folder.isDir()) {
      *log << QStringLiteral("the folder of the database file does not exist: ") + folder.filePath();
      return false;
    }
    // it holds every contract and the suite's passwords: its owner's alone, from the first byte
    QFile f;
    QString why;
    if (!PrivateFiles::createFile(o.server, &f, &why)) {
      *log << QStringLiteral("cannot create ") + o.server + QStringLiteral(": ") + why;
      return false;
    }
    f.close();
  } else if (p == db::Provider::PostgreSQL) {
    if (!ensurePgDatabase(o, log)) return false;
  }
  const QString server = serverOf(o);
  const db::Transport transport = transportOf(o);
  if (!connect(o, log)) return false;
  db::DbError e;
  if (!db::createSchema(&e)) {
    *log << QStringLiteral("schema: ") + e.number + QLatin1Char(' ') + e.description;
    return false;
  }
  *log << QStringLiteral("schema created");
  if (o.demo) {
    if (!db::fillDemoData(&e)) {
      *log << QStringLiteral("demo data: ") + e.number + QLatin1Char(' ') + e.description;
      return false;
    }
    *log << QStringLiteral("demo company filled");
  }
  if (!o.writeSettings) return true;
  const QString g = QStringLiteral("DBConfig");
  bool ok = SettingsStore::write(g, QStringLiteral("Provider"), db::providerName(p)) &&
            SettingsStore::write(g, QStringLiteral("Svr"), server) &&
            SettingsStore::write(g, QStringLiteral("UID"), o.user) &&
            SettingsStore::write(g, QStringLiteral("PWD"), o.password) &&
            SettingsStore::write(g, QStringLiteral("DBname"), o.database);
  if (p == db::Provider::SqlServer)
    ok = ok && SettingsStore::write(g, QStringLiteral("Encrypt"), transport.encrypt) &&
         SettingsStore::write(g, QStringLiteral("TrustServerCertificate"), transport.trustServerCertificate);
  if (p == db::Provider::PostgreSQL)
    ok = ok && SettingsStore::write(g, QStringLiteral("SslMode"), transport.sslMode) &&
         SettingsStore::write(g, QStringLiteral("SslRootCert"), transport.sslRootCert);
  const QString company = !o.company.isEmpty() ? o.company
                          : o.demo             ? QStringLiteral("华信物业管理有限公司")
                                               : QString();
  const QString companyEn = !o.companyEn.isEmpty() ? o.companyEn
                            : o.demo               ? QStringLiteral("Huaxin Property Management Co., Ltd.")
                                                   : QString();
  ok = ok && SettingsStore::write(QStringLiteral("CompanyName"), QStringLiteral("Name"), company) &&
       SettingsStore::write(QStringLiteral("CompanyName"), QStringLiteral("Name_ENG"), companyEn);
  if (!o.superUser.isEmpty())
    ok = ok && SettingsStore::write(QStringLiteral("SuperUser"), QStringLiteral("Name"), o.superUser) &&
         SettingsStore::write(QStringLiteral("SuperUser"), QStringLiteral("PasswordHash"),
                              PasswordHash::make(o.superPassword));
  if (!o.contactUrl.isEmpty())
    ok = ok && SettingsStore::write(QStringLiteral("About"), QStringLiteral("ContactUrl"), o.contactUrl);
  if (!ok) {
    *log << QStringLiteral("cannot write the settings store ") + SettingsStore::filePath();
    return false;
  }
  *log << QStringLiteral("settings written to ") + SettingsStore::filePath();
  return true;
}

}  // namespace Admin
