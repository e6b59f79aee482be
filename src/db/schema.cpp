#include <QFile>
#include <QRegularExpression>

#include "db/connection.h"

namespace db {

// The schema files, in the order their tables may refer to each other.
static const char* const kSchemaFiles[] = {"suite", "shell", "contracts", "approval", "schedules",
                                           "receipts", "bills", "payments", "statistics"};

QStringList schemaStatements(const Dialect& d) {
  QStringList out;
  for (const char* name : kSchemaFiles) {
    QFile f(QStringLiteral(":/schema/%1.sql").arg(QLatin1String(name)));
    if (!f.exists()) continue;
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString text = QString::fromUtf8(f.readAll());
    // drop comment lines, then split at the ";" that ends a line
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
      if (!line.trimmed().startsWith(QLatin1String("--"))) lines << line;
    text = lines.join(QLatin1Char('\n'));
    static const QRegularExpression end(QStringLiteral(";\\s*\\n"));
    for (QString stmt : (text + QLatin1Char('\n')).split(end)) {
      stmt = stmt.trimmed();
      if (stmt.endsWith(QLatin1Char(';'))) stmt.chop(1);
      if (!stmt.isEmpty()) out << d.ddl(stmt);
    }
  }
  return out;
}

bool createSchema(DbError* error) {
  const QStringList statements = schemaStatements(dialect());
  Transaction t;
  for (const QString& s : statements) {
    if (!exec(s, {}, error)) return false;
  }
  if (t.commit()) return true;
  if (error) *error = t.error();
  return false;
}

}  // namespace db
