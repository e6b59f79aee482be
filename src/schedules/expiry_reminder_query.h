#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "contracts/department_rules.h"
#include "db/bound_lists.h"
#include "db/connection.h"

struct LoginContextT;

// The expiry reminder's statements: the post's setting in 合同提醒设置 and the contracts in force
// that end on or before a cut-off date, callable without the window.

inline const QString k普通合同 = QStringLiteral("普通合同");

// The setting of one post. A post without a row is reminded, 60 days ahead.
struct ReminderSetting {
  bool exists = false;
  int daysAhead = 60;
  bool enabled = true;
};

std::optional<ReminderSetting> readReminderSetting(const QString& deptCode, const QString& postCode,
                                                   db::DbError* error = nullptr);
// Updates the post's row (the first, when several match) or adds it; one transaction.
// `foundAfterLoss`: saved, and the commit's answer was lost and its key then found (the window tells it).
bool saveReminderSetting(const QString& deptCode, const QString& postCode, int daysAhead, bool enabled,
                         db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);

// The days box: digits only. nullopt for an empty box or a number too large for the column.
std::optional<int> daysAheadOfText(const QString& text);
// Today plus the days that the text begins with (none: 0), kept inside the dates every engine
// stores.
QDate reminderCutoff(const QDate& today, const QString& daysText);

// One due contract of a detail list.
struct DueContract {
  qint64 id = 0;
  QString number, name, counterparty, typeName, deptCode, deptName;
  QDate start, end;
};

// One line of a count list.
struct DueCount {
  QString typeName;
  qint64 count = 0;
};

// Contracts in force ("履行中") of the category, within the scope, not leases, ending on or before
// the cut-off. Receipt details are ordered by department name and type name, payment details by
// type name; counts by type name, types without a name left out.
// The statements of the two, for a scope of any size: a long department list goes through a
// temporary table of `lists` (which must outlive the run), so that no statement binds more
// values than SQL Server takes.
std::optional<db::Statement> dueContractsStatement(const DeptScope& scope, const QString& category, const QDate& cutoff,
                                                   db::BoundLists& lists, db::DbError* error = nullptr);
std::optional<db::Statement> dueCountsStatement(const DeptScope& scope, const QString& category, const QDate& cutoff,
                                                db::BoundLists& lists, db::DbError* error = nullptr);
std::optional<std::vector<DueContract>> dueContracts(const DeptScope& scope, const QString& category,
                                                     const QDate& cutoff, db::DbError* error = nullptr);
std::optional<std::vector<DueCount>> dueCounts(const DeptScope& scope, const QString& category, const QDate& cutoff,
                                               db::DbError* error = nullptr);
