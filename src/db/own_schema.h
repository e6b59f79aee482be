#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "db/connection.h"

// What Pactora adds to the suite's database beyond the suite's own tables: the tables of
// schema/own.sql, their columns, and every index of the schema files. A suite database, or one an
// older Pactora made, may lack any of them (a table of an older version its later columns);
// `pactora-admin upgrade` adds what is missing.
namespace db {

struct OwnObject {
  enum class Kind { Table, Column, Index };
  Kind kind = Kind::Table;
  QString name;       // a column: "table.column"
  QString table;      // an index or a column: the table it is on
  QString columns;    // a unique index: its column list as written; a column: its name
  QString condition;  // a unique index: its WHERE, if any
  bool unique = false;
  QString statement;  // this engine's CREATE (a column: ALTER TABLE … ADD) statement
  // a column that cannot be added to a table that has rows (NOT NULL without a default, a key)
  bool needsEmptyTable = false;
};

// Every own object, tables first, then the columns of the own tables, then the indexes, in the
// schema files' order.
std::vector<OwnObject> ownObjects(const Dialect& d);
// The schema without Pactora's objects: the suite's tables alone (tests make such databases).
QStringList suiteStatements(const Dialect& d);

// The suite's tables that Conn's database lacks, and how many the suite has; nullopt when the
// catalogue cannot be read. All of them missing: not the suite's database at all.
struct SuiteTables {
  QStringList missing;
  qsizetype total = 0;
};
std::optional<SuiteTables> missingSuiteTables(DbError* error = nullptr);

// The names of the own objects that Conn's database lacks; nullopt when the catalogue cannot be read.
std::optional<QStringList> missingOwnObjects(DbError* error = nullptr);

struct UpgradeReport {
  QStringList created;
  // a unique index that existing rows break: its name and the first duplicate values
  QStringList refused;
  // a column that cannot be added while its table has rows
  QStringList refusedColumns;
};
// Creates every own object that is missing, in one transaction that first takes the upgrade's
// lock, so that a second run at the same time waits and then finds nothing to add; leaves suite
// tables and rows alone. A unique index whose rows hold duplicates is not created (it goes to
// `refused`), nor a column that a table with rows cannot take; the rest still is. false on a
// database failure (nothing created then).
bool upgradeSchema(UpgradeReport* report, DbError* error);
// The name of that lock.
inline constexpr char kUpgradeLock[] = "pactora-admin upgrade";

// The check the program makes at login: the objects missing, remembered for the session.
void rememberMissingOwnObjects(const QStringList& names);
// A table counts as missing while a column of it is: statements naming the column would fail.
bool ownObjectMissing(const QString& name);
// The table itself is missing (not only a later column of it).
bool ownTableMissing(const QString& table);
bool ownColumnMissing(const QString& table, const QString& column);
// "数据库缺少本程序的 4 张表、3 个字段和 75 个索引（表：…；字段：…）。请系统管理员运行
// pactora-admin upgrade（…）添加。": tables and columns named, the indexes counted; and what waits
// for them meanwhile.
QString missingOwnObjectsMessage(const QStringList& names);

}  // namespace db
