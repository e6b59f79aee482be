#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "db/connection.h"
#include "receipts/blank_bill.h"

// The statements of the VAT invoice window and of the invoicing setup, callable without the
// windows. Every value is bound; reads return nullopt on a database error (error set).
namespace VatDb {

// --- VAT invoice window -------------------------------------------------------------------

struct BillType {
  QString code, name;
  QString text() const { return code + QLatin1Char(' ') + name; }
};
std::optional<std::vector<BillType>> 票据类型(db::DbError* error = nullptr);

// The office's numbering as stored.
struct Numbering {
  bool found = false;          // the office has a row
  std::optional<int> prefix;   // 编号字
  std::optional<qint64> next;  // 起始编号
};
std::optional<Numbering> 编号规则(const QString& officeCode, db::DbError* error = nullptr);

// Takes the office's next document number in one short transaction on `conn` under the office's
// lock: the sequence in use (起始编号, 1 when Null) and 起始编号 raised to it + 1 where lower.
// Exhausted when that would pass the column's range.
struct TakenNumber {
  enum class Outcome { Taken, NoOffice, NoRule, Exhausted, Failed };
  Outcome outcome = Outcome::Failed;
  int prefix = 0;
  qint64 sequence = 0;
  db::DbError error;
  bool foundAfterLoss = false;  // Taken: the commit's answer was lost and its key then found
};
TakenNumber 取单据号(const QString& officeCode, QSqlDatabase conn = db::Conn());
// Runs between the read of the numbering and its update (tests: another client takes a number
// meanwhile). Empty in the program.
inline std::function<void()> 取单据号Hook;
// The largest 起始编号 the column holds.
inline constexpr qint64 kMaxSequence = 2147483647;
// The lock key of an office's numbering (the numbering panel takes it too).
QString 编号锁(const QString& officeCode);

// Free bills of `number` (not issued, voided or written off) in the books, by book.
struct Located {
  QString book;
  qint64 id = 0;
};
std::optional<std::vector<Located>> 定位(const QString& number, const QStringList& books, db::DbError* error = nullptr);

// The free bills (not issued, not voided) of a book whose number is not above `number`, digit
// strings compared by length first; lowest first.
std::optional<std::vector<BlankBill>> 跳号票据(const QString& book, const QString& number, db::DbError* error = nullptr);

// Voids the bills in one transaction; Taken (nothing voided) when one of them was issued or
// voided meanwhile. `foundAfterLoss` (here and below): done, and the commit's answer was lost and
// its key then found, which the window tells.
enum class VoidOutcome { Voided, Taken, Failed };
VoidOutcome 作废(const std::vector<qint64>& ids, const QString& userCode, const QDateTime& at,
                 db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);

// The bill is still this book's number and free (the location's conditions).
std::optional<bool> 仍可用(qint64 id, const QString& book, const QString& number, db::DbError* error = nullptr);

// The finish: the numbering raised to `sequence` + 1 where lower, and in the outside modes the
// issue date of the bill (still free; exactly one row), in one transaction.
enum class FinishOutcome { Done, Taken, Failed };
FinishOutcome 打印完成(const QString& officeCode, qint64 sequence, bool setIssueDate, qint64 billId,
                       const QString& book, const QString& number, const QDate& today, db::DbError* error = nullptr,
                       bool* foundAfterLoss = nullptr);

// --- invoicing setup ----------------------------------------------------------------------

// Offices of the departments of the user's posts, "GYD_DH Gyd_name".
std::optional<QStringList> 用户管理处(const QString& userCode, db::DbError* error = nullptr);

struct Item {
  QString DH, XM, 显示名称;
  QString subject;  // "code name" of the default subject, empty when the join found none
};
std::optional<std::vector<Item>> 收费项目(db::DbError* error = nullptr);

struct Setting {
  qint64 id = 0;
  QString DH, SKDH, SKXM, 税率;
  QString subject;  // "code name", empty when the join found none
};
std::optional<std::vector<Setting>> 管理处设置(const QString& officeCode, db::DbError* error = nullptr);

struct SubjectRow {
  QString code, name, parent;
};
std::optional<std::vector<SubjectRow>> 财务科目(db::DbError* error = nullptr);

// One grid row to save: an update of `id`, or an insert when it has none.
struct SaveRow {
  std::optional<qint64> id;
  QString DH, subjectCode, SKDH, SKXM, 税率;
};
// All rows in one transaction. `missing` gets the id of an updated row that no longer exists
// (nothing saved then).
bool 保存设置(const QString& officeCode, const std::vector<SaveRow>& rows, db::DbError* error, qint64* missing,
              bool* foundAfterLoss = nullptr);
// One transaction per target: its rows deleted, the rows inserted for it.
bool 复制设置(const QString& targetCode, const std::vector<SaveRow>& rows, db::DbError* error,
              bool* foundAfterLoss = nullptr);

// The numbering panel's save, under the office's lock.
struct RuleSave {
  enum class Outcome { Saved, PrefixTaken, Lower, Failed };
  Outcome outcome = Outcome::Failed;
  qint64 stored = 1;  // Lower: the stored running number
  db::DbError error;
  bool foundAfterLoss = false;  // Saved: the commit's answer was lost and its key then found
};
RuleSave 保存编号规则(const QString& officeCode, int prefix, qint64 next);

}  // namespace VatDb
