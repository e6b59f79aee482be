/*
 * Turns the bundled schema files into statements for the current database, runs them to create the
 * tables, and answers how long a text column is declared to be. Both uses read the same SQL
 * resources: one splits them into statements and passes each through the dialect's ddl(), the
 * other scans their lines for {STR(n)} placeholders. The scan works line by line, so the layout of
 * the SQL files matters to it.
 */
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "db/connection.h"

namespace db {

// The schema files, in the order their tables may refer to each other.
static const char* const kSchemaFiles[] = {"suite",         "shell",      "contracts", "approval",       "schedules",
                                           "receipts",      "bills",      "bills_vat", "bills_subjects", "payments",
                                           "payments_view", "statistics", "own"};

namespace {

// A file that cannot be opened gives a null text, which callers treat like an empty file: no
// statements and no lengths, without an error.
QString schemaFileText(const char* name) {
  QFile f(QStringLiteral(":/schema/%1.sql").arg(QLatin1String(name)));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

QString columnKey(const QString& table, const QString& column) {
  // unquoted names: PostgreSQL folds ASCII to lower case, so the key does as well
  return table.toLower() + QLatin1Char('.') + column.toLower();
}

// Every {STR(n)} column of the schema files: in a CREATE TABLE (one column a line) or added by
// ALTER TABLE … ADD [COLUMN].
QHash<QString, int> readColumnLengths() {
  QHash<QString, int> lengths;
  // The table name must come right after CREATE TABLE with its parenthesis on the same line; a
  // line with IF NOT EXISTS does not match, and its columns would get no length.
  static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\S+)\\s*\\("),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression column(QStringLiteral("^\\s*(\\S+)\\s+\\{STR\\((\\d+)\\)\\}"));
  static const QRegularExpression alter(
      QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\S+)\\s+ADD\\s+(?:COLUMN\\s+)?(\\S+)\\s+\\{STR\\((\\d+)\\)\\}"),
      QRegularExpression::CaseInsensitiveOption);
  for (const char* name : kSchemaFiles) {
    QString table;
    for (const QString& line : schemaFileText(name).split(QLatin1Char('\n'))) {
      if (line.trimmed().startsWith(QLatin1String("--"))) continue;
      if (const QRegularExpressionMatch m = create.match(line); m.hasMatch()) {
        table = m.captured(1);
        continue;
      }
      // Tried before the check for an open table, since an ALTER stands outside any CREATE. "ALTER
      // TABLE Bills ADD note {STR(40)}" stores 40 under "bills.note".
      if (const QRegularExpressionMatch m = alter.match(line); m.hasMatch()) {
        lengths.insert(columnKey(m.captured(1), m.captured(2)), m.captured(3).toInt());
        continue;
      }
      if (table.isEmpty()) continue;
      // The closing parenthesis has to begin its own line; until one does, the lines that follow
      // still count as columns of this table.
      if (line.trimmed().startsWith(QLatin1Char(')'))) {
        table.clear();
        continue;
      }
      if (const QRegularExpressionMatch m = column.match(line); m.hasMatch())
        lengths.insert(columnKey(table, m.captured(1)), m.captured(2).toInt());
    }
  }
  return lengths;
}

}  // namespace

// The files are scanned once, on the first call, and the result is kept for the life of the
// program. An unknown table or column, or one not declared with {STR(n)}, gives 0.
int columnLength(const QString& table, const QString& column) {
  static const QHash<QString, int> lengths = readColumnLengths();
  return lengths.value(columnKey(table, column), 0);
}

QStringList schemaFileStatements(const QString& file, const Dialect& d) {
  QString text = schemaFileText(file.toLatin1().constData());
  QStringList out;
  if (text.isEmpty()) return out;
  // drop comment lines, then split at the ";" that ends a line
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().startsWith(QLatin1String("--"))) lines << line;
  text = lines.join(QLatin1Char('\n'));
  static const QRegularExpression end(QStringLiteral(";\\s*\\n"));
  // The added newline lets a last line without one end its statement too. A semicolon with more
  // text after it on its line does not split, so "a; b;" stays one statement, "a; b".
  for (QString stmt : (text + QLatin1Char('\n')).split(end)) {
    stmt = stmt.trimmed();
    if (stmt.endsWith(QLatin1Char(';'))) stmt.chop(1);
    if (!stmt.isEmpty()) out << d.ddl(stmt);
  }
  return out;
}

QStringList schemaFiles() {
  QStringList out;
  for (const char* name : kSchemaFiles) out << QLatin1String(name);
  return out;
}

QStringList schemaStatements(const Dialect& d) {
  QStringList out;
  for (const char* name : kSchemaFiles) out << schemaFileStatements(QLatin1String(name), d);
  return out;
}

// All statements share one transaction: the early return on a failed one leaves the rollback to
// the destructor of t, so earlier tables do not stay behind.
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
