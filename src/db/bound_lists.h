#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "db/connection.h"

namespace db {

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
// from and which is dropped with this object (so it must outlive the statement's run). The table
// lives in the session: a reopen after a lost connection makes it again before the read runs
// again. SQL Server takes at most 2,100 values in one statement, shared by every list in it.
class BoundLists {
 public:
  BoundLists() = default;
  ~BoundLists();
  BoundLists(const BoundLists&) = delete;
  BoundLists& operator=(const BoundLists&) = delete;

  // Appends "column IN (…)"; an empty list appends a condition no row meets. false when the
  // temporary table could not be written (error() tells why).
  bool in(Statement& st, const QString& column, const QStringList& values);
  const DbError& error() const { return error_; }

  static int inlineLimit();
  static void setInlineLimit(int n);  // tests reach the table form with small lists

 private:
  struct Table {
    QString name;
    QStringList values;
  };
  bool make(const Table& t, bool restoring);

  std::vector<Table> tables_;
  int restorer_ = 0;
  DbError error_;
};

}  // namespace db
