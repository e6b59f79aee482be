/*
 * Works out from the schema files which tables, columns and indexes the program needs, compares
 * them with the database's catalogue and adds those that are absent. The parsed statements are the
 * single source: ownObjects turns them into objects, missingOwnObjects returns the names not
 * found, and upgradeSchema runs the statements belonging to those names. A separate list, set
 * through rememberMissingOwnObjects, answers the later questions about what is missing without
 * reading the catalogue again; until it is set, nothing counts as missing. Names are compared
 * folded but reported as the schema files write them.
 */
#include "db/own_schema.h"

#include <QRegularExpression>
#include <algorithm>
#include <QHash>
#include <QSet>

#include "db/numbering.h"

namespace db {
namespace {

// The name is everything up to the next blank, so a schema file must leave a blank between the
// table's name and its opening bracket.
const QRegularExpression& tablePattern() {
  static const QRegularExpression p(QStringLiteral("^CREATE\\s+TABLE\\s+(\\S+)"),
                                    QRegularExpression::CaseInsensitiveOption);
  return p;
}

// Captures, in order: UNIQUE if present, the index name, the table, the column list and the WHERE
// condition. The column list is matched lazily but the pattern is anchored at the end, so it stops
// at the first bracket after which the rest still fits: "(a) WHERE (b > 0)" gives "a" and "(b >
// 0)", and "(lower(a))" gives "lower(a)".
const QRegularExpression& indexPattern() {
  static const QRegularExpression p(
      QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(\\S+)\\s+ON\\s+(\\S+)\\s*\\((.*?)\\)\\s*(?:WHERE\\s+(.*))?$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return p;
}

// Unquoted names compare as the engines fold them: ASCII case ignored.
QString folded(const QString& name) { return name.toLower(); }

// The column definitions of a CREATE TABLE statement, as written: the parts of its list at the
// top level, without the table's own constraints.
QStringList columnDefinitions(const QString& create) {
  // From the first opening to the last closing bracket, so brackets inside the list, as in
  // NUMERIC(18, 2), do not cut it short. Without such a pair the result is empty.
  const qsizetype open = create.indexOf(QLatin1Char('('));
  const qsizetype close = create.lastIndexOf(QLatin1Char(')'));
  QStringList out;
  if (open < 0 || close <= open) return out;
  const QString list = create.mid(open + 1, close - open - 1);
  // Only a comma at depth 0 separates definitions: "a INTEGER, b NUMERIC(18, 2), UNIQUE (a, b)"
  // gives "a INTEGER" and "b NUMERIC(18, 2)", the last part being dropped as a constraint.
  int depth = 0;
  QString part;
  auto take = [&out, &part] {
    const QString d = part.simplified();
    part.clear();
    // The word boundary keeps a column whose name merely begins with one of these words, such as
    // CHECKED.
    static const QRegularExpression constraint(QStringLiteral("^(PRIMARY|UNIQUE|CONSTRAINT|FOREIGN|CHECK)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (!d.isEmpty() && !constraint.match(d).hasMatch()) out << d;
  };
  for (const QChar c : list) {
    if (c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char(')')) --depth;
    if (c == QLatin1Char(',') && depth == 0) {
      take();
      continue;
    }
    part += c;
  }
  // The last definition has no comma after it to trigger the take.
  take();
  return out;
}

// The names a catalogue query hands back, folded; nullopt on failure.
std::optional<QSet<QString>> foldedNames(Query& q, DbError* error) {
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QSet<QString> names;
  while (q.next()) names.insert(folded(q.text(0)));
  return names;
}

// The columns a table of the database has; nullopt when the catalogue cannot be read.
std::optional<QSet<QString>> catalogColumns(const QString& table, DbError* error) {
  // The table name is bound as a value in all three queries. A table that does not exist gives an
  // empty set, not nullopt, which is kept for a query that failed.
  QString sql;
  switch (dialect().provider()) {
    case Provider::SQLite:
      sql = QStringLiteral("SELECT name FROM pragma_table_info(?)");
      break;
    case Provider::PostgreSQL:
      sql = QStringLiteral(
          "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
          "table_name = ?");
      break;
    case Provider::SqlServer:
      sql = QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?)");
      break;
  }
  Query q(sql);
  // PostgreSQL keeps an unquoted name folded
  q.bind(dialect().provider() == Provider::PostgreSQL ? folded(table) : table);
  return foldedNames(q, error);
}

// Whether a table of the database has a row; nullopt on failure.
std::optional<bool> hasRows(const QString& table, DbError* error) {
  // One constant row is enough to tell, so the table is not counted. Its name becomes part of the
  // SQL, as an identifier cannot be bound.
  Query q(QStringLiteral("SELECT ") + dialect().topPrefix(1) + QStringLiteral("1 FROM ") + table +
          dialect().limitSuffix(1));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.next();
}

// True asks for index names, false for table names.
std::optional<QSet<QString>> catalogNames(bool indexes, DbError* error) {
  Query q(dialect().catalogNamesSql(indexes));
  return foldedNames(q, error);
}

// The first duplicate values of a unique index's columns, as "col = value, …（n 行）"; empty when
// every row is distinct; nullopt on failure.
std::optional<QString> firstDuplicate(const OwnObject& o, DbError* error) {
  const QStringList columns = o.columns.split(QLatin1Char(','), Qt::SkipEmptyParts);
  QStringList conditions;
  // A partial index covers only the rows meeting its condition, so duplicates outside it do not
  // matter. The brackets keep an OR inside the condition from mixing with the ANDs joined on
  // later.
  if (!o.condition.isEmpty()) conditions << QLatin1Char('(') + o.condition + QLatin1Char(')');
  // SQLite and PostgreSQL let rows with a Null share an index entry; SQL Server does not
  if (dialect().provider() != Provider::SqlServer)
    for (const QString& c : columns) conditions << c.trimmed() + QStringLiteral(" IS NOT NULL");
  const Dialect d = dialect();
  // Grouping by the index's own columns leaves one row for each repeated combination, and the
  // ordering makes the one reported the same on every run over the same data.
  QString sql = QStringLiteral("SELECT ") + d.topPrefix(1) + o.columns + QStringLiteral(", COUNT(*) FROM ") + o.table;
  if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  sql += QStringLiteral(" GROUP BY ") + o.columns + QStringLiteral(" HAVING COUNT(*) > 1 ORDER BY ") + o.columns +
         d.limitSuffix(1);
  Query q(sql);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return QString();
  QStringList values;
  for (int i = 0; i < columns.size(); ++i)
    values << columns[i].trimmed() + QStringLiteral(" = '") + q.text(i) + QLatin1Char('\'');
  // The count is selected after the index columns, so its position equals their number. Two rows
  // holding 7 and x under a and b read "a = '7', b = 'x' (2 rows)".
  return values.join(QStringLiteral(", ")) + QStringLiteral(" (%1 rows)").arg(q.value(columns.size()).toLongLong());
}

QStringList& missingAtLogin() {
  static QStringList names;
  return names;
}

}  // namespace

// Indexes are taken from every schema file, tables and their columns only from "own". Each column
// also becomes an object of its own, so that a table made by an earlier schema can be completed.
std::vector<OwnObject> ownObjects(const Dialect& d) {
  std::vector<OwnObject> tables, columns, indexes;
  for (const QString& file : schemaFiles()) {
    for (const QString& s : schemaFileStatements(file, d)) {
      if (const QRegularExpressionMatch m = indexPattern().match(s); m.hasMatch()) {
        indexes.push_back({OwnObject::Kind::Index, m.captured(2), m.captured(3), m.captured(4).trimmed(),
                           m.captured(5).trimmed(), !m.captured(1).isEmpty(), s});
      } else if (const QRegularExpressionMatch t = tablePattern().match(s);
                 t.hasMatch() && file == QLatin1String("own")) {
        const QString table = t.captured(1);
        tables.push_back({OwnObject::Kind::Table, table, table, {}, {}, false, s});
        static const QRegularExpression notNull(QStringLiteral("\\bNOT\\s+NULL\\b|\\bPRIMARY\\s+KEY\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression withDefault(QStringLiteral("\\bDEFAULT\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        for (const QString& def : columnDefinitions(s)) {
          // The definition has had its blanks reduced to single ones, so the first word is the
          // column's name.
          const QString column = def.section(QLatin1Char(' '), 0, 0);
          OwnObject c{OwnObject::Kind::Column, table + QLatin1Char('.') + column, table, column, {}, false, QString()};
          // SQL Server's ALTER TABLE takes ADD without the word COLUMN.
          c.statement = d.provider() == Provider::SqlServer
                            ? QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + def
                            : QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + def;
          // Existing rows would have no value for such a column. "n INTEGER NOT NULL" needs an
          // empty table; "n INTEGER NOT NULL DEFAULT 0" does not.
          c.needsEmptyTable = notNull.match(def).hasMatch() && !withDefault.match(def).hasMatch();
          columns.push_back(c);
        }
      }
    }
  }
  // This order is also the order of execution in upgradeSchema: an index may stand on a table or a
  // column added just before it.
  tables.insert(tables.end(), columns.begin(), columns.end());
  tables.insert(tables.end(), indexes.begin(), indexes.end());
  return tables;
}

// The counterpart of ownObjects: index statements are left out here because that function claims
// them whatever file they are in.
QStringList suiteStatements(const Dialect& d) {
  QStringList out;
  for (const QString& file : schemaFiles()) {
    if (file == QLatin1String("own")) continue;
    for (const QString& s : schemaFileStatements(file, d))
      if (!indexPattern().match(s).hasMatch()) out << s;
  }
  return out;
}

std::optional<SuiteTables> missingSuiteTables(DbError* error) {
  const std::optional<QSet<QString>> tables = catalogNames(false, error);
  if (!tables) return std::nullopt;
  SuiteTables out;
  for (const QString& s : suiteStatements(dialect())) {
    const QRegularExpressionMatch t = tablePattern().match(s);
    // Statements other than CREATE TABLE do not count towards the total.
    if (!t.hasMatch()) continue;
    ++out.total;
    if (!tables->contains(folded(t.captured(1)))) out.missing << t.captured(1);
  }
  return out;
}

// Any catalogue query that fails makes the whole answer nullopt, so a partial list is never taken
// for the full one.
std::optional<QStringList> missingOwnObjects(DbError* error) {
  const std::optional<QSet<QString>> tables = catalogNames(false, error);
  if (!tables) return std::nullopt;
  const std::optional<QSet<QString>> indexes = catalogNames(true, error);
  if (!indexes) return std::nullopt;
  QStringList missing;
  const std::vector<OwnObject> own = ownObjects(dialect());
  QSet<QString> ownTables;
  // Keeps each table's columns after the first lookup: a table with twenty columns costs one
  // catalogue query, not twenty.
  QHash<QString, QSet<QString>> columnsOf;
  for (const OwnObject& o : own)
    if (o.kind == OwnObject::Kind::Table) ownTables.insert(folded(o.name));
  for (const OwnObject& o : own) {
    // an index of a suite table that is not there is that table's failure, not a missing index;
    // one of our own tables is made first, in the same upgrade
    if (o.kind == OwnObject::Kind::Index && !tables->contains(folded(o.table)) && !ownTables.contains(folded(o.table)))
      continue;
    if (o.kind == OwnObject::Kind::Column) {
      // a table that is missing is made whole
      if (!tables->contains(folded(o.table))) continue;
      auto known = columnsOf.find(folded(o.table));
      if (known == columnsOf.end()) {
        const std::optional<QSet<QString>> c = catalogColumns(o.table, error);
        if (!c) return std::nullopt;
        known = columnsOf.insert(folded(o.table), *c);
      }
      if (!known->contains(folded(o.columns))) missing << o.name;
      continue;
    }
    if (!(o.kind == OwnObject::Kind::Table ? *tables : *indexes).contains(folded(o.name))) missing << o.name;
  }
  return missing;
}

// All changes stand or fall together: each return of false leaves the transaction uncommitted,
// undoing the statements already run. Objects refused because of existing data do not stop the
// others. The error pointer may be null, but report must point to an object whenever there is
// something to add.
bool upgradeSchema(UpgradeReport* report, DbError* error) {
  Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return false;
  }
  // a second run waits here and reads the catalogue once the first has committed
  if (!numbering::lockScheme(Conn(), QString::fromLatin1(kUpgradeLock), error)) return false;
  const std::optional<QStringList> missing = missingOwnObjects(error);
  if (!missing) return false;
  std::vector<OwnObject> todo;
  // Walking ownObjects again, instead of the list of names, brings back the statements and keeps
  // tables before columns before indexes.
  for (const OwnObject& o : ownObjects(dialect()))
    if (missing->contains(o.name)) todo.push_back(o);
  if (todo.empty()) return true;  // nothing written: the rollback lets the lock go
  QStringList created, refused, refusedColumns;
  for (const OwnObject& o : todo) {
    // Checked only for objects about to be added, under the same lock and transaction as the
    // change itself.
    if (o.needsEmptyTable) {
      const std::optional<bool> rows = hasRows(o.table, error);
      if (!rows) return false;
      if (*rows) {
        refusedColumns << o.name;
        continue;
      }
    }
    // Looked for beforehand because the index could not be created over duplicates, and on
    // PostgreSQL a failed statement would make the rest of the transaction unusable. It also lets
    // the report show the values in the way.
    if (o.unique) {
      const std::optional<QString> duplicate = firstDuplicate(o, error);
      if (!duplicate) return false;
      if (!duplicate->isEmpty()) {
        refused << o.name + QStringLiteral(": ") + *duplicate;
        continue;
      }
    }
    if (!exec(o.statement, {}, error)) return false;
    created << o.name;
  }
  if (!t.commit()) {
    if (error) *error = t.error();
    return false;
  }
  // Filled in only after the commit, so a failed upgrade never reports objects as created. The
  // lists are appended to, keeping what the caller already had in them.
  report->created << created;
  report->refused << refused;
  report->refusedColumns << refusedColumns;
  return true;
}

// Replaces the whole list, so an empty one clears what was remembered before.
void rememberMissingOwnObjects(const QStringList& names) { missingAtLogin() = names; }

bool ownObjectMissing(const QString& name) {
  // The dot lets a table match its own missing columns without matching a longer name: "orders"
  // finds "orders.total" but not "orders2.total".
  const QString table = folded(name) + QLatin1Char('.');
  for (const QString& n : missingAtLogin())
    if (folded(n) == folded(name) || folded(n).startsWith(table)) return true;
  return false;
}

// Stricter than ownObjectMissing: a table that is there but lacks a column is not missing here.
bool ownTableMissing(const QString& table) {
  for (const QString& n : missingAtLogin())
    if (folded(n) == folded(table)) return true;
  return false;
}

bool ownColumnMissing(const QString& table, const QString& column) {
  // A missing table is remembered by its own name alone, without its columns, so the loop accepts
  // either the column's name or the table's.
  const QString name = folded(table) + QLatin1Char('.') + folded(column);
  for (const QString& n : missingAtLogin())
    if (folded(n) == name || folded(n) == folded(table)) return true;
  return false;
}

QString missingOwnObjectsMessage(const QStringList& names) {
  // tables and columns by name, the indexes only counted: nobody acts on a list of index names
  QSet<QString> ownTables, ownColumns;
  for (const OwnObject& o : ownObjects(dialect())) {
    if (o.kind == OwnObject::Kind::Table) ownTables.insert(folded(o.name));
    if (o.kind == OwnObject::Kind::Column) ownColumns.insert(folded(o.name));
  }
  QStringList tables, columns;
  for (const QString& n : names) {
    if (ownTables.contains(folded(n))) tables << n;
    if (ownColumns.contains(folded(n))) columns << n;
  }
  // Whatever is neither a known table nor a known column is counted as an index.
  const qsizetype indexes = names.size() - tables.size() - columns.size();
  QStringList parts;
  if (!tables.isEmpty()) parts << QStringLiteral("%1 张表").arg(tables.size());
  if (!columns.isEmpty()) parts << QStringLiteral("%1 个字段").arg(columns.size());
  if (indexes > 0) parts << QStringLiteral("%1 个索引").arg(indexes);
  QString text = QStringLiteral("数据库缺少本程序的 ");
  // The first part has nothing before it, the last is joined by "和 " and those between by "、": two
  // tables, one column and three indexes read "2 张表、1 个字段和 3 个索引".
  for (qsizetype i = 0; i < parts.size(); ++i)
    text += (i == 0 ? QString() : i == parts.size() - 1 ? QStringLiteral("和 ") : QStringLiteral("、")) + parts[i];
  QStringList named;
  if (!tables.isEmpty()) named << QStringLiteral("表：") + tables.join(QStringLiteral("、"));
  if (!columns.isEmpty()) named << QStringLiteral("字段：") + columns.join(QStringLiteral("、"));
  if (!named.isEmpty()) text += QStringLiteral("（") + named.join(QStringLiteral("；")) + QStringLiteral("）");
  text += QStringLiteral("。\n请系统管理员运行 pactora-admin upgrade（连接选项与 pactora-admin init 相同）添加。");
  // what the program leaves undone meanwhile
  if (names.contains(QStringLiteral("合同同步锁"))) text += QStringLiteral("在此之前，不回写行政审批的结果。");
  // a document out whose record the other desks could not read whole: none leaves
  if (!tables.isEmpty() || !columns.isEmpty())
    text += QStringLiteral("在此之前，不能导出增值税导入单据和打印文件，也不能发送电子发票请求。");
  // Applies when the table exists but lacks some of its columns; if the table itself is missing,
  // this sentence is left out.
  if (!names.contains(QStringLiteral("在途开票单据")) &&
      std::any_of(columns.begin(), columns.end(),
                  [](const QString& c) { return c.startsWith(QStringLiteral("在途开票单据.")); }))
    text += QStringLiteral("确认未开具之后才收到的开票结果保留在本机，升级后登记；已开发票也不能转程序外处理。");
  return text;
}

}  // namespace db
