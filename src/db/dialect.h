#pragma once
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

// The engines the program speaks to. The provider item of the connection string chooses one.
enum class Provider { SqlServer, SQLite, PostgreSQL };

// "SQLOLEDB.1" (also the default for an empty name), "SQLite", "PostgreSQL".
Provider providerFromName(const QString& name, bool* known = nullptr);
QString providerName(Provider p);

// The few places where the engines differ. Everything else is portable SQL.
class Dialect {
 public:
  explicit Dialect(Provider p) : p_(p) {}
  Provider provider() const { return p_; }

  // SELECT of the server's present moment as one column named 系统时间.
  QString serverNowSelect() const;
  // Expression for the server's present moment inside a larger statement.
  QString nowExpr() const;
  // The server's present moment n minutes ago (for time-outs kept in the database).
  QString nowMinusMinutes(int n) const;
  // String concatenation of two SQL expressions.
  QString concat(const QString& a, const QString& b) const;
  // "SELECT <top> … <limit>": the two fragments for the first n rows.
  QString topPrefix(int n) const;
  QString limitSuffix(int n) const;
  // Suffix after an INSERT's VALUES that returns the new row's id column,
  // and the fragment that goes between the column list and VALUES (SQL Server).
  QString returningSuffix(const QString& idColumn) const;
  QString outputInserted(const QString& idColumn) const;
  // A date expression plus n days.
  QString addDays(const QString& dateExpr, const QString& daysExpr) const;
  // The length of a text expression.
  QString length(const QString& expr) const;
  // Integer value of a text expression (for serials kept in text columns).
  QString castInt(const QString& expr) const;
  // SUM of a money expression, exact on every engine: SQLite, which keeps NUMERIC as REAL,
  // adds integer units of the scale and gives the sum as decimal text (Null over no rows), which
  // arithmetic takes as a number. Read the result with Money::fromDb at the same scale.
  QString sumMoney(const QString& expr, int scale = 2) const;
  // A text expression for ORDER BY that sorts by character code on every engine.
  QString binaryOrder(const QString& expr) const;

  // A statement that takes an exclusive lock named by one bound text, held to the end of the
  // open transaction; empty on SQLite, whose write transactions are serialised already.
  QString transactionLockSql() const;
  // Whether the statement's answer (its first column, or Null when it returned no row) means the
  // lock is held: on SQL Server a result of 0 or 1; elsewhere the statement waits until it is.
  bool transactionLockGranted(const QVariant& answer) const;

  // A SELECT of one column: the names of the tables (or of the indexes) of the database's own
  // schema.
  QString catalogNamesSql(bool indexes) const;

  // Replaces the type words of the schema files ({ID}, {MONEY}, …) by this engine's types.
  QString ddl(const QString& portable) const;

  // Bound values for dates and moments: ISO text on SQLite, typed values elsewhere.
  QVariant dateParam(const QDate& d) const;
  QVariant dateTimeParam(const QDateTime& t) const;

 private:
  Provider p_;
};

// A date or moment read back from any engine (QDate, QDateTime or ISO text); invalid when Null.
QDate toDate(const QVariant& v);
// The same from the engine's text of a non-Null value (db::TextRow::utf8), without a string for
// the usual ISO form.
QDate toDate(QByteArrayView text);
QDateTime toDateTime(const QVariant& v);

}  // namespace db
