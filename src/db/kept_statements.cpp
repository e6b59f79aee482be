#include <QCoreApplication>
#include <QSqlField>
#include <QStringEncoder>
#include <QUuid>
#include <algorithm>
#include <cstring>

#include "db/connection_parts.h"
#include "db/pg_exec.h"

namespace db {

namespace {

// SQLite compiles a statement anew at every prepare, most of a small write's cost: a statement
// Conn runs again is prepared once and kept, on the engine's own statement (the driver's per-run
// work, its values as variants and its copies, would cost as much again). A Query borrows it for
// its life; another with the same text meanwhile prepares its own through the driver.
constexpr size_t kKeptStatements = 256;

// A failure of the engine in the driver's words, so that a kept statement fails as the driver's would.
QSqlError engineError(sqlite3* lite, const char* what, QSqlError::ErrorType type, int code) {
  return QSqlError(QCoreApplication::translate("QSQLiteResult", what),
                   QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(lite))), type, QString::number(code));
}

// Null as the driver knows it: a null variant, and the null of a text, bytes, a date or a time.
bool isNullValue(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QString:
      return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
      return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime:
      return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate:
      return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime:
      return !static_cast<const QTime*>(v.constData())->isValid();
    case QMetaType::QUuid:
      return static_cast<const QUuid*>(v.constData())->isNull();
    default:
      return false;
  }
}

int bindText16(sqlite3_stmt* st, int at, const QString& text) {
  return sqlite3_bind_text16(st, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

// The values bound as the driver binds them (its kinds for each type), texts in the engine's own
// UTF-8 so that it converts none of them again, without NUL characters; the engine's code.
int bindValues(KeptStatement& k, const QVariantList& values) {
  qsizetype room = 0;
  for (const QVariant& v : values)
    if (v.typeId() == QMetaType::QString) room += 3 * static_cast<const QString*>(v.constData())->size();
  // made once before any text is bound: the texts stay where they are written
  if (k.texts.size() < size_t(room)) k.texts.resize(size_t(room));
  char* out = k.texts.data();
  QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  for (int i = 0; i < int(values.size()); ++i) {
    const QVariant& v = values[i];
    const int at = i + 1;
    int rc = SQLITE_OK;
    if (isNullValue(v)) {
      rc = sqlite3_bind_null(k.st, at);
    } else {
      switch (v.typeId()) {
        case QMetaType::QString: {
          const QString& s = *static_cast<const QString*>(v.constData());
          if (s.isEmpty()) {
            rc = sqlite3_bind_text(k.st, at, "", 0, SQLITE_STATIC);
            break;
          }
          char* end = std::remove(out, utf8.appendToBuffer(out, s), '\0');
          rc = sqlite3_bind_text(k.st, at, out, int(end - out), SQLITE_STATIC);
          out = end;
          break;
        }
        case QMetaType::QByteArray: {
          const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
          rc = sqlite3_bind_blob(k.st, at, b.constData(), int(b.size()), SQLITE_STATIC);
          break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
          rc = sqlite3_bind_int(k.st, at, v.toInt());
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(k.st, at, v.toDouble());
          break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
          rc = sqlite3_bind_int64(k.st, at, v.toLongLong());
          break;
        case QMetaType::QDateTime:
          rc = bindText16(k.st, at, v.toDateTime().toString(Qt::ISODateWithMs));
          break;
        case QMetaType::QTime:
          rc = bindText16(k.st, at, v.toTime().toString(u"hh:mm:ss.zzz"));
          break;
        default:
          rc = bindText16(k.st, at, v.toString());
          break;
      }
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// The type the driver gives a column it declares: its few names, text for any other.
QMetaType declaredType(const char* declared) {
  const QByteArray t = QByteArray(declared).toLower();
  if (t == "integer" || t == "int") return QMetaType::fromType<int>();
  if (t == "double" || t == "float" || t == "real" || t.startsWith("numeric")) return QMetaType::fromType<double>();
  if (t == "blob") return QMetaType::fromType<QByteArray>();
  if (t == "boolean" || t == "bool") return QMetaType::fromType<bool>();
  return QMetaType::fromType<QString>();
}

QMetaType storedType(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return QMetaType::fromType<qlonglong>();
    case SQLITE_FLOAT:
      return QMetaType::fromType<double>();
    case SQLITE_BLOB:
      return QMetaType::fromType<QByteArray>();
    default:
      return QMetaType::fromType<QString>();
  }
}

}  // namespace

sqlite3* engineOf(const QSqlDriver* driver) {
  if (!driver || !driver->isOpen()) return nullptr;
  const QVariant h = driver->handle();
  return h.isValid() && std::strcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData())
                                                                   : nullptr;
}

bool keepsStatements(const QString& connectionName) {
  return state().provider == Provider::SQLite && isProgramConn(connectionName);
}

void KeptStatements::clear() {
  // the driver let go of the connection while they were prepared on it, which the engine keeps
  // open for them: it is closed after them
  const bool orphaned = lite && engineOf(state().driver) != lite;
  bySql.clear();
  if (orphaned) sqlite3_close(lite);
  lite = nullptr;
  ++session;
}

KeptStatement* borrowKept(const void* holder, const QSqlDriver* driver, const QString& sql, QSqlError* error) {
  KeptStatements& all = keptStatements();
  sqlite3* lite = engineOf(driver);
  if (!lite) return nullptr;
  // the driver closed (and perhaps opened again) the connection they were made on
  if (lite != all.lite) {
    all.clear();
    all.lite = lite;
  }
  auto it = all.bySql.find(sql);
  if (it == all.bySql.end()) {
    if (all.bySql.size() >= kKeptStatements)
      std::erase_if(all.bySql, [](const auto& e) { return e.second->holder == nullptr; });
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v2(lite, sql.utf16(), int(sql.size() * sizeof(QChar)), &st, &tail);
    if (rc != SQLITE_OK) {
      *error = engineError(lite, "Unable to execute statement", QSqlError::StatementError, rc);
      sqlite3_finalize(st);
      return nullptr;
    }
    if (!st) return nullptr;  // no statement in the text: the driver's way
    if (tail && !QStringView(static_cast<const QChar*>(tail), sql.constData() + sql.size()).trimmed().isEmpty()) {
      *error = engineError(lite, "Unable to execute multiple statements at a time", QSqlError::StatementError,
                           SQLITE_MISUSE);
      sqlite3_finalize(st);
      return nullptr;
    }
    auto kept = std::make_unique<KeptStatement>();
    kept->st = st;
    kept->lite = lite;
    it = all.bySql.emplace(sql, std::move(kept)).first;
    all.lite = lite;
  }
  KeptStatement& k = *it->second;
  if (k.holder && k.holder != holder) return nullptr;
  k.holder = holder;
  return &k;
}

void giveBack(KeptStatement& k) {
  if (k.busy()) sqlite3_reset(k.st);
  sqlite3_clear_bindings(k.st);
  k.at = KeptStatement::At::Reset;
  k.holder = nullptr;
  k.letGo = nullptr;
}

void letGoOfReads(sqlite3* lite) {
  KeptStatements& all = keptStatements();
  if (!lite || lite != all.lite || !sqlite3_get_autocommit(lite)) return;
  for (auto& [sql, k] : all.bySql)
    if (k->busy() && k->letGo) k->letGo();
}

bool stepKept(KeptStatement& k, QSqlError* error) {
  // the busy time-out set on the connection has already been waited inside the step: a busy
  // answer fails the statement, never tried again without end
  int rc = sqlite3_step(k.st);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    k.changes = sqlite3_changes(k.lite);
    sqlite3_reset(k.st);
    k.at = KeptStatement::At::End;
    return true;
  }
  if (rc == SQLITE_ERROR) {
    // the generic code: the reset tells the particular one
    rc = sqlite3_reset(k.st);
    *error = engineError(k.lite, "Unable to fetch row", QSqlError::ConnectionError, rc);
  } else {
    *error = engineError(k.lite, "Unable to fetch row", QSqlError::ConnectionError, rc);
    sqlite3_reset(k.st);
  }
  k.at = KeptStatement::At::End;
  return false;
}

bool runKept(KeptStatement& k, const QVariantList& values, QSqlError* error) {
  if (k.busy()) sqlite3_reset(k.st);
  k.at = KeptStatement::At::Reset;
  k.record.reset();
  if (sqlite3_bind_parameter_count(k.st) != int(values.size())) {
    *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                       QSqlError::StatementError);
    return false;
  }
  if (const int rc = bindValues(k, values); rc != SQLITE_OK) {
    *error = engineError(k.lite, "Unable to bind parameters", QSqlError::StatementError, rc);
    sqlite3_clear_bindings(k.st);
    return false;
  }
  if (!stepKept(k, error)) return false;
  if (k.at != KeptStatement::At::End) k.at = KeptStatement::At::FirstRow;
  return true;
}

QString engineText(sqlite3_stmt* st, int i) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

QVariant engineValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_BLOB:
      return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case SQLITE_INTEGER:
      return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    case SQLITE_NULL:
      return QVariant(QMetaType::fromType<QString>());
    default:
      return engineText(st, i);
  }
}

QSqlRecord engineRecord(sqlite3_stmt* st, bool onRow) {
  QSqlRecord r;
  for (int i = 0; i < sqlite3_column_count(st); ++i) {
    const char* declared = sqlite3_column_decltype(st, i);
    const int stored = onRow ? sqlite3_column_type(st, i) : -1;
    QSqlField f(QString::fromUtf8(sqlite3_column_name(st, i)).remove(u'"'),
                declared && *declared ? declaredType(declared) : storedType(stored),
                QString::fromUtf8(sqlite3_column_table_name(st, i)).remove(u'"'));
    f.setSqlType(stored);
    r.append(f);
  }
  return r;
}

bool execKept(const QSqlDatabase& connection, const QString& sql, const QVariantList& values, QSqlError* error) {
  const int holder = 0;
  if (keepsStatements(connection.connectionName())) {
    if (KeptStatement* k = borrowKept(&holder, connection.driver(), sql, error)) {
      const bool ran = runKept(*k, values, error);
      giveBack(*k);
      return ran;
    }
    if (error->isValid()) return false;
  }
  QSqlQuery q(connection);
  const bool ran = values.isEmpty() ? q.exec(sql) : pg::exec(q, sql, values);
  if (!ran) *error = q.lastError();
  return ran;
}

}  // namespace db
