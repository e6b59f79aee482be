#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "db/bound_lists.h"
#include "db/connection.h"

// Fragments the statistics statements are built from. Every value is bound.
namespace stats {

// Runs a statement; nullptr with the error on failure.
std::unique_ptr<db::Query> run(const db::Statement& st, db::DbError* error);

// A date range that includes both ends: column >= from AND column < the day after `to`, so
// that stored times of day on the last day count too.
void dateRange(db::Statement& st, const QString& column, const QDate& from, const QDate& to);

// A LIKE pattern for "contains `text`", with %, _ and the escape character taken literally;
// the condition is "column LIKE ?" followed by kLikeEscape.
QString containsPattern(const QString& text);
inline const QString kLikeEscape = QStringLiteral(" ESCAPE '!'");

// Amounts read back as text: "#0.00", and the plain number (the exact value without trailing
// zeros, "100.5", "100"). Null gives "" for both.
QString moneyText(const QVariant& v);
QString plainNumber(const QVariant& v);

}  // namespace stats
