#include "admin/admin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "db/connection.h"
#include "db/demo_data.h"
#include "platform/settings_store.h"

namespace Admin {

QString usage() {
  return QStringLiteral(
      "usage: pactora-admin init --provider SQLite|PostgreSQL|SQLOLEDB.1 --server SERVER\n"
      "           [--database NAME] [--user USER] [--password-file FILE] [--demo]\n"
      "           [--super-user NAME --super-password PASSWORD] [--company NAME] [--company-en NAME]\n"
      "           [--contact-url URL] [--no-settings]\n"
      "  SQLite: --server is the database file. The database password may also come from\n"
      "  the environment variable PACTORA_DB_PASSWORD.\n");
}

bool parseInit(const QStringList& args, InitOptions* o, QString* error) {
  if (args.isEmpty() || args[0] != QLatin1String("init")) {
    *error = QStringLiteral("unknown command");
    return false;
  }
  o->password = qEnvironmentVariable("PACTORA_DB_PASSWORD");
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
    QString file;
    if (a == QLatin1String("--provider")) { if (!next(&o->provider)) return false; }
    else if (a == QLatin1String("--server")) { if (!next(&o->server)) return false; }
    else if (a == QLatin1String("--database")) { if (!next(&o->database)) return false; }
    else if (a == QLatin1String("--user")) { if (!next(&o->user)) return false; }
    else if (a == QLatin1String("--password-file")) {
      if (!next(&file)) return false;
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file;
        return false;
      }
      o->password = QString::fromUtf8(f.readAll()).section(QLatin1Char('\n'), 0, 0);
    }
    else if (a == QLatin1String("--demo")) o->demo = true;
    else if (a == QLatin1String("--no-settings")) o->writeSettings = false;
    else if (a == QLatin1String("--super-user")) { if (!next(&o->superUser)) return false; }
    else if (a == QLatin1String("--super-password")) { if (!next(&o->superPassword)) return false; }
    else if (a == QLatin1String("--company")) { if (!next(&o->company)) return false; }
    else if (a == QLatin1String("--company-en")) { if (!next(&o->companyEn)) return false; }
    else if (a == QLatin1String("--contact-url")) { if (!next(&o->contactUrl)) return false; }
    else {
      *error = QStringLiteral("unknown option ") + a;
      return false;
    }
  }
  bool known = false;
  db::providerFromName(o->provider, &known);
  if (!known) {
    *error = QStringLiteral("unknown provider ") + o->provider;
    return false;
  }
  if (o->server.isEmpty()) {
    *error = QStringLiteral("--server is required");
    return false;
  }
  if (o->superUser.isEmpty() != o->superPassword.isEmpty()) {
    *error = QStringLiteral("--super-user and --super-password go together");
    return false;
  }
  return true;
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
          ok = c.exec(QStringLiteral("CREATE DATABASE ") + o.database + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
          if (!ok) *log << QStringLiteral("cannot create the database: ") + db::stripSecrets(c.lastError().text());
          else *log << QStringLiteral("created database ") + o.database;
        }
      }
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}
}  // namespace

bool init(const InitOptions& o, QStringList* log) {
  const db::Provider p = db::providerFromName(o.provider);
  if (p == db::Provider::SQLite) {
    if (QFileInfo::exists(o.server)) {
      *log << QStringLiteral("the database file exists already: ") + o.server;
      return false;
    }
    QDir().mkpath(QFileInfo(o.server).absolutePath());
    QFile f(o.server);
    if (!f.open(QIODevice::WriteOnly)) {
      *log << QStringLiteral("cannot create ") + o.server;
      return false;
    }
    f.close();
  } else if (p == db::Provider::PostgreSQL) {
    if (!ensurePgDatabase(o, log)) return false;
  }
  const QString server = p == db::Provider::SQLite ? QFileInfo(o.server).absoluteFilePath() : o.server;
  if (!db::OpenConnection(o.provider, o.user, o.password, o.database, server)) {
    *log << QStringLiteral("cannot connect: ") + db::stripSecrets(db::Conn().lastError().text());
    return false;
  }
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
  const QString company = !o.company.isEmpty() ? o.company
                          : o.demo ? QStringLiteral("华信物业管理有限公司") : QString();
  const QString companyEn = !o.companyEn.isEmpty() ? o.companyEn
                            : o.demo ? QStringLiteral("Huaxin Property Management Co., Ltd.") : QString();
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
