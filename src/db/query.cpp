#include "db/connection.h"

#include <QRegularExpression>
#include <QSqlResult>
#include <algorithm>

#include "db/connection_parts.h"
#include "db/lost_save.h"
#include "db/pg_exec.h"

namespace db {

namespace {

// What is bound: texts without NUL characters.
QVariant bindable(const QVariant& v) {
  if (v.typeId() != QMetaType::QString || v.isNull()) return v;
  const QString s = v.toString();
  if (!s.contains(QChar(0))) return v;
  return QString(s).remove(QChar(0));
}

QVariantList bindables(const QVariantList& values) {
  const auto hasNul = [](const QVariant& v) {
    return v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->contains(QChar(0));
  };
  if (std::none_of(values.cbegin(), values.cend(), hasNul)) return values;
  QVariantList out;
  out.reserve(values.size());
  for (const QVariant& v : values) out << bindable(v);
  return out;
}

// A write that the program may have to look for after a lost answer: INSERT, UPDATE, DELETE or
// MERGE, also after a WITH and also when it hands rows back.
bool isRowWrite(const QString& sql) {
  static const QRegularExpression write(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|MERGE)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression withWrite(
      QStringLiteral("^\\s*WITH\\b.*\\b(INSERT|UPDATE|DELETE|MERGE)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return write.match(sql).hasMatch() || withWrite.match(sql).hasMatch();
}

// A statement that may wait for another session's row lock: a write or a locking read.
bool mayWaitForRowLocks(const QString& sql) {
  static const QRegularExpression locking(QStringLiteral("\\bFOR\\s+(NO\\s+KEY\\s+)?(UPDATE|SHARE|KEY\\s+SHARE)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  return isRowWrite(sql) || locking.match(sql).hasMatch();
}

}  // namespace

Query::Query(const QString& sql, const QSqlDatabase& connection)
    : q_(static_cast<QSqlResult*>(nullptr)), connectionName_(connection.connectionName()), sql_(sql) {
  // SQLite's Conn lends its kept statement at the run: none is made here for it
  if (keepsStatements(connectionName_)) return;
  q_ = QSqlQuery(connection);
  q_.setForwardOnly(true);
  q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

Query::~Query() {
  if (kept_) {
    if (KeptStatement* k = kept()) giveBack(*k);
    return;
  }
  // only a statement the driver prepared must wait for the transaction's end; any other goes now,
  // and with it a read the driver is still receiving, which would keep the session busy
  if (!preparedByDriver()) return;
  if (Transaction* t = Transaction::openOn(connectionName_)) {
    q_.finish();  // SQLite will not commit past a statement that still holds rows
    t->keep(q_);
  }
}

bool Query::preparedByDriver() const { return !(positional_.isEmpty() && named_.empty()) && !pg::sentHere(q_); }

void Query::renew() {
  q_ = QSqlQuery(QSqlDatabase::database(connectionName_, false));
  q_.setForwardOnly(forwardOnly_);
  q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

KeptStatement* Query::kept() const { return kept_ && keptSession_ == keptStatements().session ? kept_ : nullptr; }

QSqlError Query::rawError() const { return onEngine_ ? keptError_ : q_.lastError(); }

sqlite3_stmt* Query::keptRows() {
  KeptStatement* k = onEngine_ ? kept() : nullptr;
  if (!k) return nullptr;
  // the reader steps it from here: next() has nothing more to hand out
  if (k->at == KeptStatement::At::FirstRow) k->at = KeptStatement::At::Handed;
  return k->st;
}

int Query::rowsAffected() const {
  if (implicitRows_ >= 0) return implicitRows_;
  if (!onEngine_) return q_.numRowsAffected();
  const KeptStatement* k = kept();
  if (!k) return -1;
  return k->at == KeptStatement::At::End ? k->changes : sqlite3_changes(k->lite);
}

QSqlRecord Query::record() const {
  if (heldRows_) return heldRecord_;
  if (!onEngine_) return q_.record();
  KeptStatement* k = kept();
  if (!k) return {};
  if (!k->record) k->record = engineRecord(k->st, k->at == KeptStatement::At::Row);
  return *k->record;
}

void Query::finish() {
  if (onEngine_) {
    if (KeptStatement* k = kept(); k && k->busy()) {
      sqlite3_reset(k->st);
      k->at = KeptStatement::At::End;
    }
    return;
  }
  q_.finish();
  // PostgreSQL: a forward-only read by the driver keeps the session busy until its last row is
  // received, and a statement sent meanwhile would take the driver's three round trips. Nothing
  // was prepared for it, so it is let go at once.
  if (!preparedByDriver() && q_.driver() && q_.driver()->dbmsType() == QSqlDriver::PostgreSQL) renew();
}

void Query::holdRest() {
  KeptStatement* k = kept();
  if (!k || (k->at != KeptStatement::At::FirstRow && k->at != KeptStatement::At::Row)) return;
  const QSqlRecord columns = record();
  const int count = sqlite3_column_count(k->st);
  std::vector<QVariantList> rows;
  // the row it stands on stays readable, then next() goes on through the rest
  heldAt_ = k->at == KeptStatement::At::Row ? 1 : 0;
  do {
    QVariantList row;
    row.reserve(count);
    for (int i = 0; i < count; ++i) row << engineValue(k->st, i);
    rows.push_back(std::move(row));
  } while (stepKept(*k, &keptError_) && k->at == KeptStatement::At::Row);
  if (keptError_.isValid()) fail(errorOf(keptError_));
  if (k->busy()) sqlite3_reset(k->st);
  k->at = KeptStatement::At::End;
  heldRecord_ = columns;
  heldRows_ = std::move(rows);
}

void Query::fetchWholeResult() {
  forwardOnly_ = false;
  q_.setForwardOnly(false);
}

Query& Query::bind(const QVariant& value) {
  if (positional_.isEmpty()) positional_.reserve(16);  // a save's insert binds a row's columns
  positional_ << value;
  return *this;
}

Query& Query::bind(const QString& placeholder, const QVariant& value) {
  named_.emplace_back(placeholder, value);
  return *this;
}

bool Query::run() {
  onEngine_ = false;
  // rows a transaction's begin took from a run before
  heldRows_.reset();
  heldAt_ = 0;
  // not yet a statement of its own: the one kept for the text, where it is free
  if (q_.driver()->dbmsType() == QSqlDriver::UnknownDbms && keepsStatements(connectionName_)) {
    const QSqlDriver* driver = state().driver;
    KeptStatement* k = named_.empty() && driver && driver->isOpen() ? kept() : nullptr;
    if (!k && named_.empty()) {
      if (keptError_.isValid()) keptError_ = QSqlError();
      k = borrowKept(this, driver, sql_, &keptError_);
      if (k) {
        kept_ = k;
        keptSession_ = keptStatements().session;
      } else if (keptError_.isValid()) {
        onEngine_ = true;
        return false;
      }
    }
    if (k) {
      onEngine_ = true;
      if (keptError_.isValid()) keptError_ = QSqlError();
      k->letGo = [this] { holdRest(); };
      return runKept(*k, positional_, &keptError_);
    }
    renew();  // lent to another Query meanwhile, bound by name, or the connection closed
  }
  // a closed connection is not asked (Qt would only warn on stderr)
  if (!q_.driver() || !q_.driver()->isOpen()) return false;
  // run again: the driver's own statement, should it be the driver's turn
  if (pg::sentHere(q_)) renew();
  if (positional_.isEmpty() && named_.empty()) {
    // one that may wait for a row lock is sent here, so that its wait keeps the window alive
    if (mayWaitForRowLocks(sql_))
      if (std::optional<QSqlQuery> sent = pg::execBound(q_.driver(), sql_, {}, forwardOnly_)) {
        q_ = std::move(*sent);
        return q_.isActive();
      }
    // nothing to bind: run it as it stands (PostgreSQL cannot prepare DDL)
    return q_.exec(sql_);
  }
  if (named_.empty()) return pg::exec(q_, sql_, bindables(positional_));
  if (!q_.prepare(sql_)) return false;
  for (const QVariant& v : positional_) q_.addBindValue(pg::driverValue(q_.driver(), bindable(v)));
  for (const auto& [name, v] : named_) q_.bindValue(name, pg::driverValue(q_.driver(), bindable(v)));
  return q_.exec();
}

void Query::fail(const DbError& e) {
  error_ = e;
  if (error_.description.isEmpty()) error_.description = QStringLiteral("数据库语句执行失败");
  if (error_.number.isEmpty()) error_.number = QStringLiteral("-1");
}

bool Query::exec() {
  State& st = state();
  const bool onConn = isProgramConn(connectionName_);
  heldRows_.reset();
  heldAt_ = 0;
  implicitRows_ = -1;
  if (onConn && st.openTransactions == 0 && st.staleTransactions == 0 && isRowWrite(sql_)) {
    // a write of its own runs in a transaction of its own, so that a lost answer can be looked for
    Transaction t(QSqlDatabase::database(connectionName_, false));
    if (!t.ok()) {
      fail(t.error());
      return false;
    }
    if (!execute()) return false;
    std::vector<QVariantList> handed;
    const KeptStatement* k = onEngine_ ? kept() : nullptr;
    if (k ? sqlite3_column_count(k->st) > 0 : q_.isSelect()) {
      // SQLite cannot commit past a statement that still holds rows: they are read first
      const QSqlRecord record = this->record();
      while (next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i) row << value(i);
        handed.push_back(std::move(row));
      }
      const QSqlError read = rawError();
      if (read.isValid()) {
        q_ = QSqlQuery();  // the dead statement goes before its session
        fail(isConnectionFailure(read, Conn()) ? reopenAfterLoss(read.nativeErrorCode()) : errorOf(read));
        return false;
      }
      heldRecord_ = record;
      heldRows_ = std::move(handed);
    }
    // a write that hands rows back has counted them once they are all read
    const int rows = rowsAffected();
    finish();  // the session free for the save key: one round trip, not the driver's three
    if (!t.commit()) {
      heldRows_.reset();
      fail(t.error());
      return false;
    }
    implicitRows_ = rows;
    return true;
  }
  return execute();
}

bool Query::next() {
  if (!heldRows_ && onEngine_) {
    KeptStatement* k = kept();
    if (!k) return false;
    if (k->at == KeptStatement::At::FirstRow) {
      k->at = KeptStatement::At::Row;
      return true;
    }
    if (k->at != KeptStatement::At::Row) return false;
    if (stepKept(*k, &keptError_)) return k->at == KeptStatement::At::Row;
    fail(errorOf(keptError_));
    return false;
  }
  if (!heldRows_) {
    if (q_.next()) return true;
    if (q_.lastError().isValid()) {
      fail(errorOf(q_.lastError()));
      return false;
    }
    // the driver's read received whole: the session is let go for the next statement
    if (!preparedByDriver() && !pg::sentHere(q_) && q_.driver() && q_.driver()->dbmsType() == QSqlDriver::PostgreSQL)
      renew();
    return false;
  }
  if (heldAt_ >= heldRows_->size()) return false;
  ++heldAt_;
  return true;
}

QVariant Query::value(int i) const {
  if (!heldRows_ && onEngine_) {
    const KeptStatement* k = kept();
    if (!k || k->at != KeptStatement::At::Row || i < 0 || i >= sqlite3_column_count(k->st)) return {};
    return engineValue(k->st, i);
  }
  if (!heldRows_) return q_.value(i);
  if (heldAt_ == 0 || heldAt_ > heldRows_->size()) return {};
  return (*heldRows_)[heldAt_ - 1].value(i);
}

QVariant Query::value(const QString& name) const {
  return heldRows_ || onEngine_ ? value(record().indexOf(name)) : q_.value(name);
}

bool Query::execute() {
  State& st = state();
  const bool onConn = isProgramConn(connectionName_);
  if (onConn && st.staleTransactions > 0) {
    // the transaction this statement belongs to went with the lost session
    fail(lostError(QString(), DbError::Kind::Reconnected));
    return false;
  }
  if (midStatement(connectionName_)) {
    fail(sessionBusyError());
    return false;
  }
  if (onConn && beforeStatementHook) beforeStatementHook(sql_);
  if (run()) {
    error_ = {};
    return true;
  }
  const QSqlError first = rawError();
  if (!onConn || !isConnectionFailure(first, Conn())) {
    fail(errorOf(first));
    return false;
  }
  // the connection is gone: reopen it once. Only a read outside a transaction runs again; a
  // write may have reached the server before the answer was lost.
  const bool inTransaction = st.openTransactions > 0;
  const bool replay = !inTransaction && isReadOnlyStatement(sql_);
  q_ = QSqlQuery();  // the dead statement goes before its session
  const DbError lost = reopenAfterLoss(first.nativeErrorCode());
  renew();
  if (lost.kind == DbError::Kind::Unreachable || !replay) {
    fail(lost);
    // a write of its own (no transaction) may have been applied before the answer was lost
    error_.outcomeUnknown = !inTransaction && !isReadOnlyStatement(sql_);  // it wrote no key
    return false;
  }
  if (run()) {
    error_ = {};
    return true;
  }
  const QSqlError again = rawError();
  fail(isConnectionFailure(again, Conn()) ? lostError(again.nativeErrorCode(), DbError::Kind::Unreachable)
                                          : errorOf(again));
  return false;
}

QString Query::text(int i) const {
  if (!heldRows_ && onEngine_) {
    // texts and integers without a variant between
    const KeptStatement* k = kept();
    if (!k || k->at != KeptStatement::At::Row || i < 0 || i >= sqlite3_column_count(k->st)) return {};
    switch (sqlite3_column_type(k->st, i)) {
      case SQLITE_NULL:
        return {};
      case SQLITE_TEXT:
        return engineText(k->st, i);
      case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(k->st, i));
      default:
        break;
    }
  }
  const QVariant v = value(i);
  return v.isNull() ? QString() : v.toString();
}

QString Query::text(const QString& name) const {
  const QVariant v = value(name);
  return v.isNull() ? QString() : v.toString();
}

bool exec(const QString& sql, const QVariantList& values, DbError* error, int* rowsAffected) {
  Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  const bool ok = q.exec();
  if (!ok && error) *error = q.error();
  if (ok && rowsAffected) *rowsAffected = q.rowsAffected();
  return ok;
}

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); }

QVariant nullValue() { return QVariant(QMetaType::fromType<QString>()); }

bool flagSet(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return false;
  bool ok = false;
  const double d = v.toString().trimmed().toDouble(&ok);
  return ok ? d != 0 : v.toBool();
}

qint64 insertReturningId(const QString& table, const QStringList& columns, const QVariantList& values,
                         const QString& idColumn, DbError* error) {
  return insertReturningId(Conn(), table, columns, values, idColumn, error);
}

qint64 insertReturningId(const QSqlDatabase& connection, const QString& table, const QStringList& columns,
                         const QVariantList& values, const QString& idColumn, DbError* error) {
  const Dialect d = dialect();
  const QString output = d.outputInserted(idColumn), returning = d.returningSuffix(idColumn);
  // written in one piece: a save's inserts name many columns
  qsizetype size = 12 + table.size() + 2 + 1 + output.size() + 8 + 2 * columns.size() + returning.size();
  for (const QString& c : columns) size += c.size() + 1;
  QString sql;
  sql.reserve(size);
  sql += QLatin1String("INSERT INTO ");
  sql += table;
  sql += QLatin1String(" (");
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += QLatin1Char(',');
    sql += columns[i];
  }
  sql += QLatin1Char(')');
  sql += output;
  sql += QLatin1String("VALUES (");
  for (qsizetype i = 0; i < columns.size(); ++i) sql += i > 0 ? QLatin1String(",?") : QLatin1String("?");
  sql += QLatin1Char(')');
  sql += returning;
  Query q(sql, connection);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error().isSet() ? q.error() : DbError{QStringLiteral("-1"), QStringLiteral("no id returned")};
    return -1;
  }
  const qint64 id = q.value(0).toLongLong();
  q.finish();  // SQLite will not commit while the RETURNING statement is open
  return id;
}

}  // namespace db
