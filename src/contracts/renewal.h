#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "core/money.h"
#include "contracts/contract_numbering.h"
#include "db/connection.h"

// Renewal (续签) and supplement (补充) contracts: a new contract record made from the one the
// editor shows. The rules of the proposal and of the entries, and the statements that store the
// new row (and, for a renewal, link the old one to it) in one transaction.
namespace Renewal {

enum class Kind { Renewal, Supplement };

// The number of days of the month of a date text, as text: "31", "30", "29" or "28". Year and
// month are read from the text (four-digit year first, or the short date form); a month outside
// 1 to 12, or a text without one, gives "".
QString 月底日期(const QString& dateText);

// The term proposed for the renewal of oldStart..oldEnd: it starts the day after the old end and
// runs as many month boundaries as the old term did. A term that ended on a month's last day is
// renewed to the last day of the corresponding month; any other to the same day of the month (or
// the month's last day when that month is shorter). It never ends before it starts. Without the
// old end there is no proposal (both invalid); without the old start only the new start.
struct Period {
  QDate start, end;
};
Period proposedPeriod(const QDate& oldStart, const QDate& oldEnd);

// What the panel holds when "确定" is pressed.
struct Entry {
  QString name;
  QString number;  // typed; ignored with automatic numbering
  bool automatic = false;
  QString start, end;      // date texts
  QString amount;          // as typed
  QString supplementType;  // "code name"; supplements only
};

// A refusal: its message, and whether it is one of the value-limit messages (title "提示").
struct Refusal {
  QString message;
  bool limit = false;
};

// The entries as the insert takes them.
struct Checked {
  QDate start, end;
  std::optional<Money> amount;  // nullopt for an empty box
  QString number;               // typed number, trimmed
};

// The first check that fails, in the panel's order; nullopt when everything passes (then `out`
// holds the values). The question about a zero supplement amount is left to the window.
std::optional<Refusal> check(Kind kind, const Entry& entry, Checked* out);

// Whether the amount box counts as 0 (an empty box does).
bool isZeroAmount(const std::optional<Money>& amount);

// The old contract's data that the new row takes, as the editor shows it.
struct Source {
  QString oldNumber;
  std::optional<qint64> oldId;
  QString dept;  // the old contract's 对应部门
  QString name;
  QString counterparty, bank, account, taxNumber;
  bool qualified = false;
  QString supplierCode;  // written only when qualified
  QString typeCode;      // the old type (renewal) or the supplement type
  QString clauses, counterSignatory, ownSignatory;
  bool merge = false;  // supplements only: 收付款计划合并
};

// The columns and values of the new row (without 合同编号 and 流水号).
ContractNumbering::NewRow newRow(Kind kind, const Source& source, const Checked& checked);

enum class Outcome { Inserted, NumberExists, AlreadyRenewed, Failed };

struct Result {
  Outcome outcome = Outcome::Failed;
  qint64 id = -1;
  QString number;
  db::DbError error;  // Failed only
  // Inserted: the commit's answer was lost and its key then found; the window tells it
  bool foundAfterLoss = false;
};

// Numbers and inserts the new row; a renewal also sets the old row's 对应续约合同编号, only while
// it has none, in the same transaction (AlreadyRenewed otherwise, and nothing is stored).
// Automatic numbers take `prefix`; an empty prefix gives the eight digits alone.
Result store(QSqlDatabase conn, Kind kind, const Source& source, const Checked& checked, bool automatic,
             const QString& prefix);

// Takes the lock on renewing `contractNo` for the rest of the open transaction on `conn`: the
// editor's renewal and the expiry handling's, whatever number scheme each uses, renew one
// contract one at a time (the unique index on 对应续约合同编号 is the backstop).
bool lockRenewalsOf(QSqlDatabase conn, const QString& contractNo, db::DbError* error = nullptr);

// The message after a stored renewal or supplement.
QString continueMessage();

}  // namespace Renewal
