#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "db/connection.h"

// The performance milestones of a contract (合同履行计划表): statements of the milestone window,
// callable without it.

inline const QString k合同履行计划表 = QStringLiteral("合同履行计划表");

struct Milestone {
  qint64 id = 0;
  QString 阶段, 要求;
  QVariant 时间节点;  // as stored
  QString 完成情况, 检查人;
  QVariant 检查日期;  // as stored
};

// Every node of one contract, in the order they were added. nullopt on a database error.
std::optional<std::vector<Milestone>> readMilestones(const QString& contractNo, db::DbError* error = nullptr);

// A node date typed by the user: the short date form or ISO, blanks around ignored; invalid
// for anything that is no date.
QDate milestoneDateOfText(const QString& text);

// Adds a node; the database's id, or -1 (error set). An empty requirement is stored as Null.
// `foundAfterLoss` (here and below): the commit's answer was lost and its key then found, which
// the window tells.
qint64 addMilestone(const QString& contractNo, const QString& stage, const QString& requirement, const QDate& due,
                    db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);

// What a change of one row by its id came to.
enum class RowChange { Done, Missing, Failed };

RowChange changeMilestone(qint64 id, const QString& stage, const QString& requirement, const QDate& due,
                          db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);
RowChange deleteMilestone(qint64 id, db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);
// The check of a node: completion and checker as typed, the check date.
RowChange recordMilestoneCheck(qint64 id, const QString& result, const QString& checker, const QDate& checked,
                               db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);
