#pragma once
#include <QSqlDatabase>
#include <QStringList>

// 清空计划 of a contract's receipt plan on `conn`, as the plan editor runs it (its grid columns
// share names with the receipt window's, so it is reached through this file); the dates of the
// instalments it kept. false on a database error.
bool clearReceiptPlan(const QString& contractNo, QStringList* kept, QSqlDatabase conn);
