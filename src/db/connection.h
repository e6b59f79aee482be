#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "db/dialect.h"

struct sqlite3_stmt;

namespace db {

// The connection string of the program: six items in their order. The password is part of it,
// so the text is never shown, logged or written anywhere but the settings store.
struct ConnStringT {
  QString provider;  // "SQLOLEDB.1", "SQLite", "PostgreSQL"
  QString password;
  QString userId;
  QString catalog;
  QString dataSource;

  // "Provider=…;Password=…;Persist Security Info=False;User ID=…;Initial Catalog='…';Data Source='…'"
  QString text() const;
};

// The one connection of the program and the string it was opened from last.
QSqlDatabase Conn();
ConnStringT& ConnString();
Dialect dialect();

// Creates a new connection as Conn from the four texts (and the provider setting), 30 s to connect.
bool OpenConnection(const QString& userId, const QString& password, const QString& database, const QString& server);
// Same, with the provider named explicitly (pactora-admin, tests).
bool OpenConnection(const QString& provider, const QString& userId, const QString& password, const QString& database,
                    const QString& server);
// Why the last open of Conn (a reopen included) refused a session it had, in words for the user;
// empty when it opened or when it never reached the server.
QString openRefusal();
// Where the server refused the desk's time zone by its first name and the session runs by another:
// which (words for the user). Empty otherwise.
QString sessionZoneNote();
// How the connection travels: SQL Server's Encrypt and TrustServerCertificate, PostgreSQL's
// sslmode and sslrootcert, as the settings store's section "DBConfig" holds them (keys Encrypt,
// TrustServerCertificate, SslMode, SslRootCert). A value the engine does not know makes the
// open fail rather than fall back to a weaker transport.
struct Transport {
  QString encrypt;                 // empty: "yes"
  QString trustServerCertificate;  // empty: "no"
  QString sslMode;                 // empty: libpq's default
  QString sslRootCert;
};
Transport transportFromSettings();
// pactora-admin connects with what it is about to write, before the settings store holds it;
// nullopt goes back to the store.
void useTransport(const std::optional<Transport>& transport);
// Opens Conn anew from ConnString, in the same connection object, so that every statement and
// transaction that holds Conn goes on with the new session. A failure shows unreachableMessage()
// in a plain box (Conn then stays closed). Statements call it themselves when the connection
// was lost (see Query::exec).
void ReopenConnection();
// What a session holds beyond its transactions (temporary tables) and must be made again on the
// new session before a read runs again there: called after every reopen of Conn, in the order
// added. The handle removes it.
int addSessionRestorer(std::function<void()> restore);
void removeSessionRestorer(int handle);
// The server's date (time dropped); the zero date when there is no row or on error (error box).
QDate GetServerDate();
// The server's present moment (no box; invalid on error).
QDateTime serverNow();

// The zero date value of the system (1899-12-30).
QDate zeroDate();

// What became of a save: the one vocabulary of commit and of every lookup after a lost answer.
enum class SaveOutcome { Stored, NotStored, Unknown };

// The key a save wrote before its COMMIT and the server process of its session (PostgreSQL): by
// these a save whose answer was lost is looked for again.
struct SaveKey {
  QString key, backend;
};

// A driver's error as the user may see it: native code as number, the text stripped of secrets.
// A set error always has a description.
struct DbError {
  // Statement: the engine refused the statement. Reconnected: the connection was lost and has
  // been opened again; the work was not done (a write is never replayed) and must be repeated.
  // Unreachable: the connection was lost and the database cannot be reached now.
  // LockWaitEnded: the statement waited for another session's lock past the wait; nothing of it
  // is stored. SessionBusy: the session was still waiting for a save's answer (work a timer
  // started meanwhile); nothing was sent.
  enum class Kind { Statement, Reconnected, Unreachable, LockWaitEnded, SessionBusy };
  QString number;
  QString description;
  Kind kind = Kind::Statement;
  // A lost connection after a commit (or a write outside a transaction) was sent: the server may
  // have stored it. Otherwise a lost write is known to be gone with its session.
  bool outcomeUnknown = false;
  // outcomeUnknown: the key of the save it was about, with the error wherever it goes; empty for
  // a write that had none
  SaveKey unknownSave = {};
  bool isSet() const { return !description.isEmpty() || !number.isEmpty(); }
  bool connectionLost() const { return kind == Kind::Reconnected || kind == Kind::Unreachable; }
  // Told to the user as its sentence alone, without the error number.
  bool inWords() const { return kind != Kind::Statement; }
};
DbError errorOf(const QSqlError& e);
QString stripSecrets(QString text);
// The error box of the system for a failed statement: "错误号：…" and "错误描述：…", or the one
// sentence of an error told in words (showConnectionLoss).
void showError(const DbError& e, const QString& title = QStringLiteral("提示"));
// A window with an error form of its own calls this first: for an error told in words (a lost
// connection, a lock wait that ended, a session still waiting) it shows the sentence
// (information icon, title "提示") and returns true; otherwise it shows nothing.
bool showConnectionLoss(const DbError& e);
// The system's error box with a description of the window's own about `e`: the number first, or
// the description alone in the "提示" box when `e` is told in words.
void errorBox(const DbError& e, const QString& description);
// "与数据库的连接曾经中断，现已重新连接。刚才的操作没有完成，请重新保存。"
QString reconnectedMessage();
// "无法连接数据库，请检查网络或稍后再试。"
QString unreachableMessage();

// Whether an error of `connection` means the connection itself is gone, known from the session's
// state: the driver holds no open connection (on PostgreSQL, libpq's connection status), or the
// engine's connection-failure codes (PostgreSQL class 08 and 57P01–57P03, ODBC 08S01/08001/08003/
// 08004/08007 and the server's link errors); an ODBC driver's texts only where it gives no code.
// SQLite has none.
bool isConnectionFailure(const QSqlError& e, const QSqlDatabase& connection);
// Whether a statement only reads, so that it may run again on a reopened connection.
bool isReadOnlyStatement(const QString& sql);
// Runs before every statement on Conn (fault injection in tests). Empty in the program.
inline std::function<void(const QString& sql)> beforeStatementHook;
// Runs before a transaction on Conn commits (fault injection in tests). Empty in the program.
inline std::function<void()> beforeCommitHook;
// Runs after a transaction on Conn has committed; true plays an answer lost on the way back (tests
// on engines where no proxy can drop it). Empty in the program.
inline std::function<bool()> afterCommitHook;
// Runs where a transaction on Conn would send its commit; true plays a commit lost on its way:
// never arrived, and its answer missing (tests on engines where no proxy can drop it). Empty in
// the program.
inline std::function<bool()> lostCommitHook;

// How the messages after a lost COMMIT answer name the save and say where to check it; the
// innermost label of this thread holds (RAII). Without one: "刚才的操作", and a general check.
class SaveLabel {
 public:
  SaveLabel(const QString& what, const QString& check);
  ~SaveLabel();
  SaveLabel(const SaveLabel&) = delete;
  SaveLabel& operator=(const SaveLabel&) = delete;
  static QString what();
  static QString check();

 private:
  const SaveLabel* outer_;
  QString what_, check_;
};

// Whether write transactions on Conn write their key into 合同保存标记 (the login turns it off
// when the database lacks the table). On by default.
void useSaveKeys(bool on);
// Removes the keys of saves older than two days (at login); false with the error on failure.
bool purgeSaveKeys(DbError* error = nullptr);
// How long a lost answer's lookup waits on PostgreSQL for the old session to end (tests shorten it).
void setLostSessionWait(int milliseconds);
// On the reopened Conn, after a lost answer: whether the old session's server process `backend`
// (PostgreSQL's pg_backend_pid; empty: none to wait for) has ended, waiting for it up to the
// lost-session wait. It waits through the window layer's wait (db/wait_hook.h): the busy box
// "正在确认刚才的保存…" takes the input while the event loop runs, so the windows repaint and no
// second press reaches them.
bool sessionEnded(const QString& backend);

class TextRowReader;
struct KeptStatement;

// A statement on Conn with bound values. Forward-only; exact numerics. NUL characters are
// dropped from bound texts (no engine stores them alike).
//
// A write on Conn outside a transaction (INSERT, UPDATE, DELETE or MERGE, alone or after WITH)
// runs in a Transaction of its own, so that a lost answer is looked for as any commit's is. Rows
// it hands back (RETURNING, OUTPUT INSERTED) are read before that transaction commits and are
// then read from the Query as from any other.
//
// On Conn, a statement whose connection was lost reopens it once (ReopenConnection's way,
// without its box). A read outside a transaction then runs again and the caller sees nothing;
// anything else fails with Kind::Reconnected (never replayed), or Kind::Unreachable when the
// database cannot be reached. While a transaction of the lost session is still open, further
// statements on Conn fail with Kind::Reconnected without running.
class Query {
 public:
  explicit Query(const QString& sql, const QSqlDatabase& connection = Conn());
  // Inside a transaction a statement the driver prepared is kept until the transaction ends:
  // PostgreSQL cannot free a prepared statement in a transaction that a failed statement has
  // aborted.
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& bind(const QVariant& value);
  Query& bind(const QString& placeholder, const QVariant& value);
  bool exec();
  bool next();
  QVariant value(int i) const;
  QVariant value(const QString& name) const;
  // Null reads as empty text.
  QString text(int i) const;
  QString text(const QString& name) const;
  int rowsAffected() const;
  // The columns of the result, by name (SELECT *).
  QSqlRecord record() const;
  // Ends a statement that still holds rows (SQLite will not commit past an open RETURNING).
  void finish();
  // Also a failure while the rows were read.
  const DbError& error() const { return error_; }
  // The same as the driver (or for a kept statement the engine) gave it, secrets and all.
  QSqlError rawError() const;
  // The driver's statement; empty where SQLite's Conn runs its kept statement on the engine itself.
  QSqlQuery& raw() { return q_; }
  // Before exec: the driver fetches the whole result at once instead of row by row (PostgreSQL),
  // so that it can be read from the driver's own result handle.
  void fetchWholeResult();

 private:
  friend class TextRowReader;
  bool execute();
  bool run();
  // Whether the driver holds a prepared statement for it (PostgreSQL frees one only outside an
  // aborted transaction).
  bool preparedByDriver() const;
  // A new statement on the same connection in place of the one run.
  void renew();
  void fail(const DbError& e);
  // The statement kept for it that it runs on, while lent to it in the present session.
  KeptStatement* kept() const;
  // TextRowReader: the engine's kept statement standing on its first row (or done), which the
  // reader steps on from there; null where the driver runs it.
  sqlite3_stmt* keptRows();
  // The kept statement's rows from the one it stands on taken whole, the statement reset: no
  // read of it stays open when a write transaction begins.
  void holdRest();

  QSqlQuery q_;
  KeptStatement* kept_ = nullptr;
  int keptSession_ = 0;
  bool onEngine_ = false;  // the last run went to the engine itself (keptError_ holds its failure)
  QSqlError keptError_;
  QString connectionName_;
  QString sql_;
  bool forwardOnly_ = true;
  QVariantList positional_;
  std::vector<std::pair<QString, QVariant>> named_;
  DbError error_;
  int implicitRows_ = -1;  // a write of its own: its count, read before its transaction ended
  // a write of its own that hands rows back: the rows, read before its transaction ended
  std::optional<std::vector<QVariantList>> heldRows_;
  QSqlRecord heldRecord_;
  size_t heldAt_ = 0;  // the row next() moves to, plus one
};

// Runs a statement with values; false and the error on failure.
bool exec(const QString& sql, const QVariantList& values = {}, DbError* error = nullptr, int* rowsAffected = nullptr);

// Null of the right kind for a text that may be empty ("empty entry fields are stored as Null").
QVariant textOrNull(const QString& s);
QVariant nullValue();
// A flag column as any engine returns it (integer, numeric text, boolean): Null and 0 are false.
bool flagSet(const QVariant& v);

// One write transaction (RAII): rolls back unless committed. On SQLite it begins IMMEDIATE, so a
// second client waits instead of reading what the first is about to change.
//
// On Conn: a begin that finds the connection lost reopens it and begins again (nothing was done
// yet). Once the connection is lost inside the transaction, its work is gone: commit fails with
// Kind::Reconnected or Kind::Unreachable, and the rollback has nothing left to do.
//
// A commit whose answer is lost has one known outcome wherever it can be known: the transaction
// wrote a key of its own into 合同保存标记, and after reconnecting commit looks for it (on
// PostgreSQL once the old session has ended, so that it cannot still be committing).
// - found: Stored after the loss ("…已经保存，不必重新保存" told by the window layer's helper), as
//   after any commit;
// - certainly not there: NotStored with Kind::Reconnected ("…没有完成，请重新保存");
// - not known (the database still away, the old session still running): Unknown, and the error
//   with outcomeUnknown set, the description saying what to check (SaveLabel) and the save's key.
struct CommitOutcome {
  SaveOutcome outcome = SaveOutcome::NotStored;  // NotStored: error() says why
  bool afterLoss = false;                        // the answer was lost on the way
  SaveKey save;                                  // the key the commit wrote, where it wrote one
  explicit operator bool() const { return outcome == SaveOutcome::Stored; }
};

class Transaction {
 public:
  explicit Transaction(const QSqlDatabase& connection = Conn());
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return active_; }
  const DbError& error() const { return error_; }
  CommitOutcome commit();
  void rollback();

  // The open transaction on a connection, if any (Query keeps its statement there).
  static Transaction* openOn(const QString& connectionName);
  void keep(const QSqlQuery& q) { kept_.push_back(q); }

 private:
  bool begin(QSqlError* raw);
  bool stale() const;
  void end();
  bool writeKey(QSqlError* raw);
  CommitOutcome afterLostAnswer(const QString& nativeCode);

  std::vector<QSqlQuery> kept_;
  QSqlDatabase conn_;
  bool sqlite_ = false;
  bool active_ = false;
  bool onConn_ = false;
  int session_ = 0;
  QString key_;
  QString backend_;  // PostgreSQL: the server process of the session it began in
  DbError error_;
};

// Creates every table of the schema on Conn.
bool createSchema(DbError* error = nullptr);

// Inserts one row of `values` into `columns` of `table` and returns its `idColumn`, through
// RETURNING or OUTPUT INSERTED. Returns -1 on failure, with the reason in `error`.
qint64 insertReturningId(const QString& table, const QStringList& columns, const QVariantList& values,
                         const QString& idColumn = QStringLiteral("id"), DbError* error = nullptr);
// The same on `connection` (a transaction's own, say).
qint64 insertReturningId(const QSqlDatabase& connection, const QString& table, const QStringList& columns,
                         const QVariantList& values, const QString& idColumn, DbError* error);

}  // namespace db

namespace db {
// The statements of the schema files in this engine's words (tests, pactora-admin).
QStringList schemaStatements(const Dialect& d);
// The schema files' names in their order, and the statements of one of them.
QStringList schemaFiles();
QStringList schemaFileStatements(const QString& file, const Dialect& d);
// The length a text column of the schema files declares ({STR(n)}); 0 when it declares none
// (TEXT, numbers, dates) or the column is unknown. Names compare as the engines do (ASCII case
// ignored).
int columnLength(const QString& table, const QString& column);
}  // namespace db
