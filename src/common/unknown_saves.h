#pragma once
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "db/connection.h"
#include "db/lost_save.h"

// Saves whose outcome stayed unknown after a lost answer belong to the desk, not to the window
// that made them: kept for the program and in the desk's private file (bound to the database),
// and settled before any window writes on the same road again, after the window closed or the
// program was started anew.
namespace UnknownSaves {

enum class Road { NewContract, Renewal, Supplement, Milestone, Payment, Receipt, EInvoice, PlanSave, Termination };

struct Save {
  QString key, backend;  // the key the save wrote before its COMMIT, and its session's process
  Road road = Road::NewContract;
  QString contract;                     // the contract it wrote on, as its road names it; empty for a new contract
  QString number;                       // the number it took, where it has one
  QString what, check;                  // how the boxes name it and where to check it
  QJsonObject wrote;                    // what it wrote, as its road compares it with a press
  QString at;                           // when it was kept (ISO)
  QString database, place, connection;  // the database it was written to
  // found stored at a login: kept until the next press on its road, which it may be
  bool foundStored = false;
  // the databases (DeskStore::answerMark) whose user said it is not the one it was written to
  QStringList notHere;
  // how the login names it: the contract's 合同编号 and 合同名称 and the amount, where known
  // (an entry of an earlier release has none of them)
  QString contractNo, contractName, amount;
  // the run of the program that kept it (empty: an earlier release's, so an earlier run)
  QString run;
};

// The save of `road` whose outcome `e` left unknown is kept (true), with the key the commit
// wrote, which `e` carries, in the program and in the private file. Any other error: false.
bool keep(const db::DbError& e, Save save);

// Shows the outcome of a lost answer in the window layer's words: stored, unknown (with what to
// check), and not stored as any lost connection.
void show(db::SaveOutcome outcome, const QString& what, const QString& check);

// What a road hands the settling.
struct Press {
  // the press would write this save again (the same entries)
  std::function<bool(const Save&)> same;
  // the save's rows are there by what it wrote: says stored, never absent
  std::function<bool(const Save&)> foundByContent;
  // the window shows the stored save in place of writing it again
  std::function<void(const Save&)> shown;
  // found stored but not this press, on a road whose window shows what is stored: it does so in
  // place of the press, which ends, and the user presses again on what is shown
  std::function<void(const Save&)> differs;
  // found stored but not this press, on a road whose press writes over it: what it wrote stands
  std::function<void(const Save&)> stands;
  // still unknown and ended by the user to write again: should the press then find its rows
  // changed, that may be this save landing late, the user's own, not another user's
  std::function<void(const Save&)> ended;
};

// Before a press writes on `road` for `contract` (a new contract: every new contract of this
// desk), every unknown save of that road there is looked for again as commit looks for it.
// Found: said stored and dropped; when the press is the same save, or another one on a road that
// shows the stored save (Press::differs), the window shows it and nothing is written. Certainly absent: dropped. Still
// unknown: said again with what it was, and the user may end it (then dropped). True when the press may write.
bool settle(Road road, const QString& contract, const Press& press = {});

// A save the user ended while it was unknown (Press::ended), looked for once more after the press
// found its rows changed: stored, it is told so, and true. The change was the user's own.
bool landedLate(const Save& ended);

// Asked when a save is still unknown: what it was, what to check, and what saving again risks.
QString stillUnknownQuestion(const QString& what, const QString& check);

// Whether an unknown save of `road` on `contract` is kept for this database.
bool held(Road road, const QString& contract);
// A window that made it closes while the save is still unknown: the user is told what to check.
// The save stays kept for the next press and the next login.
void tellOnClose(Road road, const QString& contract);

// A window's way to the desk's unknown saves of one road on the contract it is on.
class Pending {
 public:
  explicit Pending(Road road) : road_(road) {}
  // The contract the window writes on now, as its road names it.
  void on(const QString& contract) { contract_ = contract; }
  const QString& contract() const { return contract_; }
  // The contract's name and the amount the save writes, for the words that name it later.
  Pending& named(const QString& contractName, const QString& amount = QString()) {
    contractName_ = contractName;
    amount_ = amount;
    return *this;
  }
  // keep() for this road and contract.
  bool keep(const db::DbError& e, const QString& what, const QString& check, const QJsonObject& wrote = {},
            const QString& number = QString()) const;
  bool pending() const { return held(road_, contract_); }
  // settle() for this road and contract.
  bool mayWrite(const Press& press) const { return settle(road_, contract_, press); }
  void tellOnClose() const { UnknownSaves::tellOnClose(road_, contract_); }

 private:
  Road road_;
  QString contract_, contractName_, amount_;
};

// At login: every kept save of this database looked for once, and one box says what was found.
// One found stored stays until the next press on its road, so that a press of the same save
// still writes nothing. Saves kept for this database's identity at another place or through
// another connection are named first, and settled here only when the user (`user`, recorded
// with the answer) says this is the same database, moved or renamed; a copy takes an identity
// of its own, and they stay kept, holding nothing here.
void settleAtLogin(const QString& user);

// The private file (unknown-saves.json in the user's data folder).
QString filePath();
// As a new run of the program starts: the questions asked in this run are forgotten (the file
// itself is read afresh on every look).
void reload();

}  // namespace UnknownSaves
