#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/money.h"
#include "contracts/contract_record.h"
#include "db/connection.h"

// Ending a contract and creating its renewal: the statements of the expiry handling window,
// callable without it.

// The reasons of a termination, in the order of the list; the first is the contract's expiry.
const QStringList& terminationReasons();
// The penalty handlings, in the order of the list.
const QStringList& penaltyHandlings();

// "履行完成" for the expiry of the contract, "中止" for every other reason.
QString stateAfterTermination(const QString& reason);

// The open balance of a contract's plan: the payment instalments' 余额 when it has any,
// otherwise what its receipt instalments still await (their amounts less the receipt records
// booked against them); nullopt when it has no instalment at all.
std::optional<Money> openPlanBalance(const QString& contractNo, db::DbError* error = nullptr);

struct Termination {
  QString contractNo;
  QString stateRead;  // 合同状态 when the window read the contract: it must still hold
  QString reason;     // one of terminationReasons()
  QString reasonText;
  QDate date;
  QString penaltyHandling;  // "" when none is chosen
  std::optional<Money> penalty;
  QDate penaltyDate;  // invalid for none
  bool writeOff = false;
  bool renew = false;
};

enum class TerminationOutcome { Saved, StateChanged, Failed };

// In one transaction: with writeOff, deletes the contract's instalments on which nothing has
// been paid or received, then writes the termination, provided the contract's state is still
// the one read. StateChanged leaves everything as it was.
// `foundAfterLoss`: the commit's answer was lost and its key then found, which the window tells.
TerminationOutcome terminateContract(const Termination& t, QString* stateWritten, db::DbError* error = nullptr,
                                     bool* foundAfterLoss = nullptr);

// Whether another contract names this one as the contract it renews (its number, when one does).
std::optional<QString> renewalOf(const QString& contractNo, db::DbError* error = nullptr);

// The renewal's number scheme: the year of the termination date, "-", a serial of seven digits
// counted within that year.
QString renewalNumber(int year, qint64 serial);

// The renewal's end: the start plus the term in years, months or days; invalid without a term
// or unit.
QDate renewalEnd(const QDate& start, const QVariant& term, const QString& unit);

enum class RenewalOutcome { Created, AlreadyRenewed, Missing, Failed };

struct RenewalResult {
  RenewalOutcome outcome = RenewalOutcome::Failed;
  QString number;  // the new contract's number (Created) or the existing renewal's (AlreadyRenewed)
  qint64 id = -1;
  db::DbError error;
  // Created: the commit's answer was lost and its key then found; the window tells it
  bool foundAfterLoss = false;
};

// Creates the renewal of `contractNo` in state "签约中", starting on `start`: numbered inside the
// saving transaction, refused when a renewal of the contract exists already. Renewals of one
// contract are taken one at a time whatever their year (Renewal::lockRenewalsOf). `conn` is Conn
// in the program.
RenewalResult renewContract(const QString& contractNo, const QDate& start, const QString& userCode, const QDate& today,
                            QSqlDatabase conn = db::Conn());
