/*
 * Builds the SQL text that differs between three engines and converts dates and moments on their
 * way in and out. Nothing here runs a statement: callers place the returned fragments into their
 * own SQL. In the switches SQL Server breaks out to the return at the end, so each function has a
 * result after the switch. Values read back first go through a quick reader of plain ISO text, and
 * only what it rejects reaches the slower general parser.
 */
#include "db/dialect.h"

#include <QRegularExpression>

namespace db {

// Surrounding blanks and letter case are ignored. An empty name is a known one and means SQL
// Server; an unrecognised name gives SQL Server too, but with `known` false, so a caller that must
// tell them apart has to pass the pointer.
Provider providerFromName(const QString& name, bool* known) {
  const QString n = name.trimmed();
  if (known) *known = true;
  if (n.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) return Provider::SQLite;
  if (n.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) return Provider::PostgreSQL;
  if (n.isEmpty() || n.compare(QLatin1String("SQLOLEDB.1"), Qt::CaseInsensitive) == 0) return Provider::SqlServer;
  if (known) *known = false;
  return Provider::SqlServer;
}

// Gives a spelling that providerFromName() reads back as the same provider.
QString providerName(Provider p) {
  switch (p) {
    case Provider::SQLite:
      return QStringLiteral("SQLite");
    case Provider::PostgreSQL:
      return QStringLiteral("PostgreSQL");
    case Provider::SqlServer:
      break;
  }
  return QStringLiteral("SQLOLEDB.1");
}

QString Dialect::serverNowSelect() const {
  return QStringLiteral("SELECT ") + nowExpr() + QStringLiteral(" AS 系统时间");
}

// Local time on each engine. SQLite's 'now' is UTC, hence the 'localtime' modifier. SQLite and
// PostgreSQL give whole seconds, while getdate() carries fractions.
QString Dialect::nowExpr() const {
  switch (p_) {
    case Provider::SQLite:
      return QStringLiteral("datetime('now','localtime')");
    case Provider::PostgreSQL:
      return QStringLiteral("LOCALTIMESTAMP(0)");
    case Provider::SqlServer:
      break;
  }
  return QStringLiteral("getdate()");
}

// `n` must not be negative, since the minus sign is already part of the text. For 30 on SQL Server
// the result is DATEADD(minute, -30, getdate()).
QString Dialect::nowMinusMinutes(int n) const {
  switch (p_) {
    case Provider::SQLite:
      return QStringLiteral("datetime('now','localtime','-%1 minutes')").arg(n);
    case Provider::PostgreSQL:
      return QStringLiteral("(LOCALTIMESTAMP(0) - INTERVAL '%1 minutes')").arg(n);
    case Provider::SqlServer:
      break;
  }
  return QStringLiteral("DATEADD(minute, -%1, getdate())").arg(n);
}

// On SQL Server both operands must be text, as + would add numbers. The parentheses let the result
// stand inside a larger expression, and passing both operands to one arg() call keeps a %1 or %2
// inside `a` from being filled in.
QString Dialect::concat(const QString& a, const QString& b) const {
  if (p_ == Provider::SqlServer) return QStringLiteral("(%1 + %2)").arg(a, b);
  return QStringLiteral("(%1 || %2)").arg(a, b);
}

// Use it together with limitSuffix() in the same statement: one of the two is empty on each
// engine, so a statement with only one of them would return all rows on some engine.
QString Dialect::topPrefix(int n) const {
  return p_ == Provider::SqlServer ? QStringLiteral("TOP %1 ").arg(n) : QString();
}

QString Dialect::limitSuffix(int n) const {
  return p_ == Provider::SqlServer ? QString() : QStringLiteral(" LIMIT %1").arg(n);
}

QString Dialect::returningSuffix(const QString& idColumn) const {
  return p_ == Provider::SqlServer ? QString() : QStringLiteral(" RETURNING ") + idColumn;
}

// The single space returned for the other engines keeps the column list and VALUES apart. As with
// the row limits, a portable INSERT needs this and returningSuffix() both.
QString Dialect::outputInserted(const QString& idColumn) const {
  return p_ == Provider::SqlServer ? QStringLiteral(" OUTPUT INSERTED.") + idColumn + QLatin1Char(' ')
                                   : QStringLiteral(" ");
}

// SQLite and PostgreSQL give a plain date and drop any time of day, whereas DATEADD keeps the time
// of a date-time expression.
QString Dialect::addDays(const QString& dateExpr, const QString& daysExpr) const {
  switch (p_) {
    case Provider::SQLite:
      return QStringLiteral("date(%1, '+' || (%2) || ' days')").arg(dateExpr, daysExpr);
    case Provider::PostgreSQL:
      return QStringLiteral("(CAST(%1 AS DATE) + CAST(%2 AS INTEGER))").arg(dateExpr, daysExpr);
    case Provider::SqlServer:
      break;
  }
  return QStringLiteral("DATEADD(day, %2, %1)").arg(dateExpr, daysExpr);
}

// LEN does not count trailing blanks and LENGTH does, so text that ends in blanks measures
// differently between engines.
QString Dialect::length(const QString& expr) const {
  return p_ == Provider::SqlServer ? QStringLiteral("LEN(%1)").arg(expr) : QStringLiteral("LENGTH(%1)").arg(expr);
}

// Text that is not a number behaves differently: SQLite takes the leading digits, or 0 if there
// are none, while the other two raise an error.
QString Dialect::castInt(const QString& expr) const {
  return p_ == Provider::SqlServer ? QStringLiteral("CAST(%1 AS BIGINT)").arg(expr)
                                   : QStringLiteral("CAST(%1 AS BIGINT)").arg(expr);
}

// Needs an open transaction, whose end releases the lock. An empty result means there is nothing
// to execute. On PostgreSQL the name is hashed to an integer, so two names may share a lock, which
// costs waiting but does not break the exclusion. On SQL Server NOCOUNT keeps row counts out of
// the way of the final SELECT.
QString Dialect::transactionLockSql() const {
  switch (p_) {
    case Provider::PostgreSQL:
      return QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))");
    case Provider::SqlServer:
      // the procedure answers through its return value: below 0 is a time-out, a deadlock or an error
      return QStringLiteral(
          "SET NOCOUNT ON; DECLARE @r INT; "
          "EXEC @r = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Transaction'; "
          "SELECT @r");
    case Provider::SQLite:
      break;
  }
  return QString();
}

// For SQL Server 0 and 1 mean granted, and -1, a time-out, does not. Null is tested separately
// because a typed Null can convert to 0, which would read as granted.
bool Dialect::transactionLockGranted(const QVariant& answer) const {
  if (p_ != Provider::SqlServer) return true;
  bool ok = false;
  const int r = answer.toInt(&ok);
  return !answer.isNull() && ok && r >= 0;
}

// At scale 2 on SQLite, 12.34 and 0.05 become 1234 + 5 = 1239 units; 1239 / 100 gives 12, the
// remainder 39 is padded to 0039 and cut to its last two digits, and the result is 12.39. The
// padding turns 5 units into 0.05. The sign is written separately because -5 / 100 is 0 in
// integers and would lose it. Over no rows the Null sum makes the whole text Null.
QString Dialect::sumMoney(const QString& expr, int scale) const {
  if (p_ != Provider::SQLite) return QStringLiteral("SUM(%1)").arg(expr);
  // The multiplier, 1 followed by `scale` zeros. Products are rounded before the cast, which only
  // cuts off: 0.29 × 100 is slightly below 29 as a double and would become 28.
  QString unit = QStringLiteral("1");
  for (int i = 0; i < scale; ++i) unit += QLatin1Char('0');
  // The units add up exactly, and the sum is written out as decimal text: a REAL holds 15
  // significant digits, which loses the cents of a total from 10^13 on. SQLite computes the
  // repeated aggregate once.
  const QString units = QStringLiteral("SUM(CAST(ROUND((%1) * %2) AS INTEGER))").arg(expr, unit);
  // Without decimals there is no fraction to write, so the integer sum is returned as a number and
  // not as text.
  if (scale <= 0) return QStringLiteral("(%1)").arg(units);
  return QStringLiteral(
             "(CASE WHEN %1 < 0 THEN '-' ELSE '' END || (ABS(%1) / %2) || '.' || "
             "SUBSTR('%3' || (ABS(%1) % %2), -%4))")
      .arg(units, unit, QString(scale, QLatin1Char('0')), QString::number(scale));
}

// Without a fixed collation, the order would follow each database's own language rules and differ
// between engines.
QString Dialect::binaryOrder(const QString& expr) const {
  switch (p_) {
    case Provider::SQLite:
      return expr;  // BINARY: UTF-8 bytes, in character-code order
    case Provider::PostgreSQL:
      return expr + QStringLiteral(" COLLATE \"C\"");
    case Provider::SqlServer:
      break;
  }
  return expr + QStringLiteral(" COLLATE Latin1_General_BIN2");
}

QString Dialect::catalogNamesSql(bool indexes) const {
  switch (p_) {
    case Provider::SQLite:
      return indexes ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                     : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
    case Provider::PostgreSQL:
      return indexes ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()")
                     : QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()");
    case Provider::SqlServer:
      break;
  }
  // SQL Server lists a table without a clustered index as an entry with a Null name, which the
  // condition leaves out.
  return indexes ? QStringLiteral("SELECT name FROM sys.indexes WHERE name IS NOT NULL")
                 : QStringLiteral("SELECT name FROM sys.tables");
}

// Plain text replacement over the whole statement; a word in braces that is not listed stays as it
// is. {ID} already contains PRIMARY KEY, so a schema must not declare the key again. Dates are
// TEXT on SQLite, which matches what dateParam() and dateTimeParam() bind.
QString Dialect::ddl(const QString& portable) const {
  QString s = portable;
  struct Word {
    const char* word;
    const char* sqlite;
    const char* pg;
    const char* mssql;
  };
  static const Word words[] = {
      {"{ID}", "INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY",
       "INT IDENTITY(1,1) PRIMARY KEY"},
      {"{MONEY}", "NUMERIC(18,2)", "NUMERIC(18,2)", "NUMERIC(18,2)"},
      {"{PRICE}", "NUMERIC(18,6)", "NUMERIC(18,6)", "NUMERIC(18,6)"},
      {"{FLAG}", "SMALLINT", "SMALLINT", "BIT"},
      {"{BLOB}", "BLOB", "BYTEA", "VARBINARY(MAX)"},
      {"{TEXT}", "TEXT", "TEXT", "NVARCHAR(MAX)"},
      {"{DATE}", "TEXT", "DATE", "DATE"},
      {"{DATETIME}", "TEXT", "TIMESTAMP(0)", "DATETIME"},
  };
  // The order of the words does not matter: with its closing brace, {DATE} cannot match inside
  // {DATETIME}.
  for (const Word& w : words) {
    const char* to = p_ == Provider::SQLite ? w.sqlite : p_ == Provider::PostgreSQL ? w.pg : w.mssql;
    s.replace(QLatin1String(w.word), QLatin1String(to));
  }
  // {STR(n)}: Unicode text of at most n characters
  static const QRegularExpression str(QStringLiteral("\\{STR\\((\\d+)\\)\\}"));
  // {STR(50)} becomes NVARCHAR(50) on SQL Server and VARCHAR(50) elsewhere; \1 carries the number
  // over.
  s.replace(str, p_ == Provider::SqlServer ? QStringLiteral("NVARCHAR(\\1)") : QStringLiteral("VARCHAR(\\1)"));
  return s;
}

QVariant Dialect::dateParam(const QDate& d) const {
  // An invalid date is bound as a Null of text type, on each engine.
  if (!d.isValid()) return QVariant(QMetaType::fromType<QString>());
  if (p_ != Provider::SQLite) return d;
  int y = 0, m = 0, day = 0;
  d.getDate(&y, &m, &day);
  // The code below writes exactly four digits for the year, so other years take the general way.
  if (y < 1000 || y > 9999) return d.toString(Qt::ISODate);
  // what toString(Qt::ISODate) writes, without its cost in every bound date
  QString text(10, Qt::Uninitialized);
  // The text starts uninitialised, so all ten characters must be written: 4 + 1 + 2 + 1 + 2.
  QChar* c = text.data();
  const auto digits = [&c](int value, int width) {
    // Fills from the right, so leading zeros come by themselves: 5 in width 2 puts 5 last and then
    // 0 before it. `c` then moves past the field.
    for (int i = width - 1; i >= 0; --i, value /= 10) c[i] = QChar(u'0' + value % 10);
    c += width;
  };
  digits(y, 4);
  *c++ = u'-';
  digits(m, 2);
  *c++ = u'-';
  digits(day, 2);
  return text;
}

QVariant Dialect::dateTimeParam(const QDateTime& t) const {
  if (!t.isValid()) return QVariant(QMetaType::fromType<QString>());
  // The blank between date and time and the whole seconds match what SQLite's datetime() returns,
  // so stored moments compare correctly as text with nowExpr().
  if (p_ == Provider::SQLite) return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return t;
}

namespace {

// The general parsers, for text that is not what the engines hand back.
QDateTime parsedDateTime(const QString& text) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return {};
  // Only the first 19 characters count, so fractions and zone suffixes are dropped. The second
  // attempt accepts a "T" between date and time.
  QDateTime t = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) t = QDateTime::fromString(s.left(19), Qt::ISODate);
  // With no readable time, a readable date still counts and gives midnight.
  if (!t.isValid()) {
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (d.isValid()) t = QDateTime(d, QTime(0, 0));
  }
  return t;
}

// n digits at `at`, or -1.
int digits(QStringView s, qsizetype at, qsizetype n) {
  // Does not check the length, so the caller must make sure that `at + n` lies within the text.
  // Only ASCII digits count; signs and blanks give -1.
  int v = 0;
  for (qsizetype i = at; i < at + n; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// "yyyy-MM-dd" at the start of the text, as SQLite keeps a date.
QDate isoDay(QStringView s) {
  // Whatever follows the tenth character is ignored. A day that does not exist, such as
  // 2024-02-30, comes back as an invalid QDate.
  if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return {};
  const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
  if (y < 0 || m < 0 || d < 0) return {};
  return QDate(y, m, d);
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or with a "T", fractions of a second after it ignored, as
// SQLite keeps a moment; false for any other text.
bool isoMoment(QStringView s, QDate* day, QTime* time) {
  *day = isoDay(s);
  // `day` may be set even when the answer is false, so callers may use the two results only after
  // true.
  if (!day->isValid()) return false;
  if (s.size() == 10) {
    *time = QTime(0, 0);
    return true;
  }
  // The length is tested first, which keeps each index below in range.
  if (s.size() < 19 || (s[10] != u' ' && s[10] != u'T') || s[13] != u':' || s[16] != u':') return false;
  // "10:30:00.123" passes and gives 10:30:00, while a zone suffix such as "Z" right after the
  // seconds is left to the general parser.
  if (s.size() > 19 && s[19] != u'.') return false;
  const int h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
  if (h < 0 || mi < 0 || se < 0) return false;
  *time = QTime(h, mi, se);
  return time->isValid();
}

}  // namespace

QDate toDate(const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.metaType().id()) {
    case QMetaType::QDate:
      return v.toDate();
    case QMetaType::QDateTime:
      return v.toDateTime().date();
    case QMetaType::QString: {
      const QString s = v.toString();
      const QDate d = isoDay(s);
      if (d.isValid()) return d;
      return parsedDateTime(s).date();
    }
    // Other types are read through their text form.
    default:
      return parsedDateTime(v.toString()).date();
  }
}

QDate toDate(QByteArrayView text) {
  // the "yyyy-MM-dd" a date or moment starts with, read where it is plain ASCII
  char16_t day[10];
  if (text.size() >= 10) {
    bool ascii = true;
    for (int i = 0; i < 10 && ascii; ++i) {
      // The loop stops at the first byte outside ASCII, since such a byte is only part of a
      // character. `day` is then incomplete and is not read.
      ascii = static_cast<unsigned char>(text[i]) < 0x80;
      day[i] = char16_t(text[i]);
    }
    if (ascii) {
      const QDate d = isoDay(QStringView(day, 10));
      if (d.isValid()) return d;
    }
  }
  // Short, non-ASCII or otherwise unusual text is decoded as UTF-8 and takes the general way.
  return toDate(QVariant(QString::fromUtf8(text)));
}

// The counterpart of toDate() that keeps the time of day; a value holding only a date gives
// midnight.
QDateTime toDateTime(const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.metaType().id()) {
    case QMetaType::QDate:
      return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
      return v.toDateTime();
    case QMetaType::QString: {
      const QString s = v.toString();
      QDate day;
      QTime time;
      if (isoMoment(s, &day, &time)) return QDateTime(day, time);
      return parsedDateTime(s);
    }
    default:
      return parsedDateTime(v.toString());
  }
}

}  // namespace db
