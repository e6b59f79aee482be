// The record editor's save ("确定") and delete ("删除").

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/money.h"
#include "common/value_limits.h"
#include "contracts/contract_delete.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "contracts/record_checks.h"
#include "contracts/record_editor.h"
#include "contracts/record_editor_parts.h"
#include "contracts/record_store.h"
#include "contracts/renewal.h"
#include "contracts/renewal_panel.h"
#include "contracts/state_actions.h"
#include "core/code_name.h"
#include "db/connection.h"
#include "common/stored_after_loss.h"
#include "common/unknown_saves.h"
#include "db/lost_save.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

namespace {
QString lostCheck(const QString& number) { return ContractNumbering::savedCheck(number); }

UnknownSaves::Road deskRoad(FrmContractInfo::NewContractRoad road) {
  switch (road) {
    case FrmContractInfo::NewContractRoad::Renewal:
      return UnknownSaves::Road::Renewal;
    case FrmContractInfo::NewContractRoad::Supplement:
      return UnknownSaves::Road::Supplement;
    case FrmContractInfo::NewContractRoad::NewContract:
      break;
  }
  return UnknownSaves::Road::NewContract;
}

// The row as the desk keeps it, and back: texts compare alike whatever type a value had.
QJsonObject rowJson(const ContractNumbering::NewRow& row) {
  QJsonObject o;
  for (int i = 0; i < row.columns.size(); ++i)
    o.insert(row.columns[i], row.values[i].isNull() ? QJsonValue() : QJsonValue(row.values[i].toString()));
  return o;
}

ContractNumbering::NewRow rowOf(const QJsonObject& o) {
  ContractNumbering::NewRow row;
  for (auto it = o.begin(); it != o.end(); ++it) {
    row.columns << it.key();
    row.values << (it.value().isNull() ? db::nullValue() : QVariant(it.value().toString()));
  }
  return row;
}
}  // namespace

using namespace RecordEditorParts;

namespace {

// The empty text that a column stores as "" and not as Null.
QString nonNullText(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saving and deleting

// What the boxes hold, as the save checks and stores it.
RecordChecks::Entry FrmContractInfo::typedEntry() const {
  const bool marked = qualifiedMarked();
  RecordChecks::Entry entry;
  entry.isNew = tag_ == k新增;
  entry.name = Text1[0]->text();
  // a new number is stored trimmed; a stored one is the key of its row as it stands
  entry.number = tag_ == k新增 ? Text1[1]->text().trimmed() : Text1[1]->text();
  entry.type = Text1[3]->text();
  entry.start = dateOfText(Text1[5]->text());
  entry.end = dateOfText(Text1[6]->text());
  entry.amount = Text1[4]->text().trimmed();
  entry.department = tagOf(Text3);
  entry.counterparty = Text1[2]->text();
  entry.bank = marked ? 合格供方开户行 : Text4[1]->text();
  entry.account = marked ? 合格供方帐号 : Text4[2]->text();
  entry.taxNumber = marked ? 合格供方税号 : Text4[3]->text();
  entry.clauses = Text1_7->toPlainText();
  entry.theirSignatory = Text1[8]->text();
  entry.ourSignatory = Text1[9]->text();
  return entry;
}

// The columns every save writes, new or changed, from a checked entry.
ContractNumbering::NewRow FrmContractInfo::rowToWrite(const RecordChecks::Entry& entry,
                                                      const std::optional<Money>& amount) const {
  const bool marked = qualifiedMarked();
  const db::Dialect d = db::dialect();
  QDate today = db::serverNow().date();
  if (!today.isValid()) today = QDate::currentDate();

  ContractNumbering::NewRow row;
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  set(ContractCol::合同名称, db::textOrNull(entry.name));
  set(ContractCol::对方单位, db::textOrNull(entry.counterparty));
  set(ContractCol::对方开户行, db::textOrNull(entry.bank));
  set(ContractCol::对方帐号, db::textOrNull(entry.account));
  set(ContractCol::对方税号, db::textOrNull(entry.taxNumber));
  set(ContractCol::是否是合格供方, marked ? 1 : 0);
  if (marked) set(ContractCol::合格供方代码, nonNullText(tagOf(Text1[2])));
  set(ContractCol::合同类型, codeOf(entry.type));
  set(ContractCol::合同金额, amount ? QVariant(amount->toDbText()) : db::nullValue());
  set(ContractCol::合同起始日期, d.dateParam(entry.start));
  set(ContractCol::合同终止日期, d.dateParam(entry.end));
  set(ContractCol::主要条款, db::textOrNull(entry.clauses));
  set(ContractCol::对方签约人, db::textOrNull(entry.theirSignatory));
  set(ContractCol::签约人, db::textOrNull(entry.ourSignatory));
  set(ContractCol::CzyDH, db::textOrNull(LoginContext().UserCode));
  set(ContractCol::updatedate, d.dateParam(today));
  return row;
}

void FrmContractInfo::Command2_Click() {
  const RecordChecks::Entry entry = typedEntry();
  if (const std::optional<RecordChecks::Refusal> refusal = RecordChecks::firstRefusal(entry)) {
    if (refusal->form == RecordChecks::Form::Limits)
      ValueLimits::show(refusal->message);
    else
      Prompt::show(refusal->message);
    return;
  }
  // checked: a number within the column, or no amount at all (stored as Null)
  std::optional<Money> amount;
  if (!entry.amount.isEmpty()) ValueLimits::checkAmount(entry.amount, &amount);
  ContractNumbering::NewRow row = rowToWrite(entry, amount);
  const QString& typedNumber = entry.number;
  const QString& typeText = entry.type;
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };

  if (tag_ == k新增) {
    set(ContractCol::合同状态, ContractState::未提交);
    set(ContractCol::对应部门, db::textOrNull(tagOf(Text3)));
    // a new contract of this desk whose save is still unknown is settled before another is written
    if (!pendingContractSettled(NewContractRoad::NewContract, row)) return;
    std::optional<ContractNumbering::Automatic> automatic;
    if (Check1->isChecked()) {
      automatic = ContractNumbering::Automatic{获取字(nameOf(typeText)), true};
    }
    ContractNumbering::InsertResult r = ContractNumbering::insertContract(db::Conn(), row, automatic, typedNumber);
    if (r.outcome == ContractNumbering::Outcome::Failed && r.error.outcomeUnknown) {
      // the commit may have gone through: saving again would store the contract twice
      const QString number = automatic ? r.number : typedNumber;
      const std::optional<qint64> id = storedDespiteLoss(r.error, number, row, NewContractRoad::NewContract);
      if (!id) return;
      r.outcome = ContractNumbering::Outcome::Inserted;
      r.id = *id;
      r.number = number;
    }
    // the box shows the number as stored; a failed save leaves it as it was
    if (r.outcome == ContractNumbering::Outcome::Inserted) {
      Flag loading(loading_);
      Text1[1]->setText(automatic ? r.number : typedNumber);
    }
    switch (r.outcome) {
      case ContractNumbering::Outcome::NumberExists:
        Prompt::show(typedNumber + QStringLiteral("编号的合同已经存在，请输入其他的合同编号"));
        return;
      case ContractNumbering::Outcome::Failed:
      case ContractNumbering::Outcome::Refused:  // nothing here declines
        reportDbError(r.error);
        return;
      case ContractNumbering::Outcome::Inserted:
        StoredAfterLoss::tell(r.foundAfterLoss, ContractNumbering::savedWhat(r.number));
        break;
    }
    setTagOf(Text1[1], QString::number(r.id));
    // what the next save compares with
    db::DbError e;
    loaded_ = RecordStore::load(Text1[1]->text(), QString::number(r.id), &e).value_or(ContractRecord());
  } else {
    db::DbError e;
    bool foundAfterLoss = false;
    switch (RecordStore::update(typedNumber, idOfContract(), row, loaded_, &loaded_, &e, db::Conn(), &foundAfterLoss)) {
      case RecordStore::WriteOutcome::Done:
        StoredAfterLoss::tell(foundAfterLoss);
        break;
      case RecordStore::WriteOutcome::Failed:
        reportDbError(e);
        return;
      case RecordStore::WriteOutcome::Missing:
        // changed, submitted, approved or deleted by another client meanwhile: nothing was written
        reportProblem(StateActions::changedMessage(typedNumber));
        读取合同信息();
        return;
    }
  }
  afterSave();
}

std::optional<qint64> FrmContractInfo::storedDespiteLoss(const db::DbError& error, const QString& number,
                                                         const ContractNumbering::NewRow& row, NewContractRoad road) {
  const QString what = ContractNumbering::savedWhat(number);
  // a row found as the save wrote it is the save; not finding it proves nothing while the old
  // session may still commit
  if (!number.isEmpty()) {
    const std::optional<qint64> found = ContractNumbering::storedRow(db::Conn(), number, row);
    if (found && *found >= 0) {
      UnknownSaves::show(db::SaveOutcome::Stored, what, lostCheck(number));
      return found;
    }
  }
  UnknownSaves::Save save;
  save.road = deskRoad(road);
  if (road != NewContractRoad::NewContract) save.contract = tagOf(Text1[1]);
  save.number = number;
  save.what = what;
  save.check = lostCheck(number);
  save.wrote = rowJson(row);
  // named as the row it wrote: a renewal's or a supplement's own name and amount
  const auto wrote = [&row](const QString& column) {
    const qsizetype i = row.columns.indexOf(column);
    return i < 0 ? QString() : row.values.at(i).toString();
  };
  save.contractNo = number;
  save.contractName = wrote(ContractCol::合同名称);
  if (const std::optional<Money> amount = Money::parse(wrote(ContractCol::合同金额)))
    save.amount = amount->format(u"0.00");
  keptUnknown_ = UnknownSaves::keep(error, save);
  UnknownSaves::show(db::SaveOutcome::Unknown, what, lostCheck(number));
  return std::nullopt;
}

bool FrmContractInfo::pendingContractSettled(NewContractRoad road, const ContractNumbering::NewRow& row) {
  const QString contract = road == NewContractRoad::NewContract ? QString() : tagOf(Text1[1]);
  std::optional<qint64> id;
  UnknownSaves::Press press;
  press.foundByContent = [&](const UnknownSaves::Save& s) {
    if (s.number.isEmpty()) return false;
    const std::optional<qint64> found = ContractNumbering::storedRow(db::Conn(), s.number, rowOf(s.wrote));
    if (found && *found >= 0) id = found;
    return id.has_value();
  };
  press.same = [&](const UnknownSaves::Save& s) { return s.wrote == rowJson(row); };
  press.shown = [&](const UnknownSaves::Save& s) {
    // its key is there, so its row is the one under its number, whatever changed in it since
    if (!id) id = ContractNumbering::storedRow(db::Conn(), s.number, {});
    if (id && *id >= 0) takeUpNewContract(road, s.number, *id);
  };
  return UnknownSaves::settle(deskRoad(road), contract, press);
}

void FrmContractInfo::takeUpNewContract(NewContractRoad road, const QString& number, qint64 id) {
  if (road != NewContractRoad::NewContract) {
    Text1[1]->setText(number);
    setTagOf(Text1[1], QString::number(id));
    setTag(k修改);
    读取合同信息();
    Picture6->closePanel();
    Prompt::show(Renewal::continueMessage());
    return;
  }
  {
    Flag loading(loading_);
    Text1[1]->setText(number);
  }
  setTagOf(Text1[1], QString::number(id));
  db::DbError e;
  loaded_ = RecordStore::load(number, QString::number(id), &e).value_or(ContractRecord());
  afterSave();
}

void FrmContractInfo::leavePendingContract() {
  // the desk keeps the save: the next press on its road settles it. Told once, by the editor
  // that made it.
  if (!std::exchange(keptUnknown_, false)) return;
  if (tag_ == k新增) UnknownSaves::tellOnClose(UnknownSaves::Road::NewContract, QString());
  const QString contract = tagOf(Text1[1]);
  if (contract.isEmpty()) return;
  UnknownSaves::tellOnClose(UnknownSaves::Road::Renewal, contract);
  UnknownSaves::tellOnClose(UnknownSaves::Road::Supplement, contract);
}

void FrmContractInfo::closeEvent(QCloseEvent* event) {
  leavePendingContract();
  QWidget::closeEvent(event);
}

void FrmContractInfo::afterSave() {
  Frame2->setEnabled(true);
  for (QPushButton* b : {Command11, Command7, Command16, Command5, Command3, Command10, Command9}) b->setEnabled(true);
  Command10->show();
  Text1[1]->setReadOnly(true);
  if (tag_ == k新增) {
    tag_ = k修改;
    shownState_ = ContractState::未提交;
  }
  dirty_ = false;
}

void FrmContractInfo::Command3_Click() {
  const QString number = Text1[1]->text();
  if (!Prompt::askYesNo(QStringLiteral("确定要删除合同编号为 ") + number + QStringLiteral(" 的合同信息吗？"))) return;
  const std::optional<qint64> id = idOfContract();
  db::DbError e;
  BookedMoney booked;
  bool foundAfterLoss = false;
  // the list's rule and the list's rows: the contract goes with everything that belongs to it
  switch (id ? deleteUnsubmittedContract(*id, &e, number, &booked, db::Conn(), &foundAfterLoss)
             : DeleteOutcome::Missing) {
    case DeleteOutcome::Deleted:
      StoredAfterLoss::tell(foundAfterLoss);
      break;
    case DeleteOutcome::Refused:
      Prompt::show(QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！"));
      return;
    case DeleteOutcome::Booked:
      Prompt::show(bookedMessage(number, booked));
      return;
    case DeleteOutcome::Missing:
      reportProblem(QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，没有删除"));
      return;
    case DeleteOutcome::Failed:
      reportDbError(e);
      return;
  }
  Prompt::show(QStringLiteral("删除操作完成！"));
  // nothing of the deleted contract stays to be saved or acted on
  resetToCreatedState();
  for (QPushButton* b : {Command1, Command4, Command17, Command29}) b->setEnabled(false);
  Frame1->setEnabled(false);
  Frame2->setEnabled(false);
}
