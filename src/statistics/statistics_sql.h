#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "db/connection.h"

// Fragments the statistics statements are built from. Every value is bound.
namespace stats {

// A statement from our own fragments, its values in placeholder order.
struct Statement {
  QString sql;
  QVariantList values;
  Statement& operator<<(const QString& fragment) {
    sql += fragment;
    return *this;
  }
  Statement& bind(const QVariant& v) {
    values << v;
    return *this;
  }
};

// IN lists of bound values. A list of up to inlineLimit() values goes into the statement as
// placeholders; a longer one goes into a temporary table first, which the condition selects
// from and which is dropped with this object (so it must outlive the statement's run).
class BoundLists {
 public:
  BoundLists() = default;
  ~BoundLists();
  BoundLists(const BoundLists&) = delete;
  BoundLists& operator=(const BoundLists&) = delete;

  // Appends "column IN (…)"; an empty list appends a condition no row meets. false when the
  // temporary table could not be written (error() tells why).
  bool in(Statement& st, const QString& column, const QStringList& values);
  const db::DbError& error() const { return error_; }

  static int inlineLimit();
  static void setInlineLimit(int n);  // tests reach the table form with small lists

 private:
  QStringList tables_;
  db::DbError error_;
};

// Runs a statement; nullptr with the error on failure.
std::unique_ptr<db::Query> run(const Statement& st, db::DbError* error);

// A date range that includes both ends: column >= from AND column < the day after `to`, so
// that stored times of day on the last day count too.
void dateRange(Statement& st, const QString& column, const QDate& from, const QDate& to);

// A LIKE pattern for "contains `text`", with %, _ and the escape character taken literally;
// the condition is "column LIKE ?" followed by kLikeEscape.
QString containsPattern(const QString& text);
inline const QString kLikeEscape = QStringLiteral(" ESCAPE '!'");


// Amounts read back as text: "#0.00", and the plain number (the exact value without trailing
// zeros, "100.5", "100"). Null gives "" for both.
QString moneyText(const QVariant& v);
QString plainNumber(const QVariant& v);

}  // namespace stats
