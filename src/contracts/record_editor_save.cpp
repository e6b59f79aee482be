// The record editor's save ("确定") and delete ("删除").

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/money.h"
#include "common/value_limits.h"
#include "contracts/contract_delete.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/record_editor_parts.h"
#include "contracts/record_store.h"
#include "contracts/state_actions.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

using namespace RecordEditorParts;

namespace {

// The empty text that a column stores as "" and not as Null.
QString nonNullText(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saving and deleting

void FrmContractInfo::Command2_Click() {
  const QString name = Text1[0]->text();
  if (name.isEmpty() || name == kNamePrompt) {
    Prompt::show(QStringLiteral("合同名称不能为空，请填写合同名称!"));
    return;
  }
  if (name.trimmed().isEmpty()) {
    ValueLimits::show(QStringLiteral("合同名称不能只有空格，请填写合同名称!"));
    return;
  }
  // a new number is stored trimmed; a stored one is the key of its row as it stands
  const QString typedNumber = tag_ == k新增 ? Text1[1]->text().trimmed() : Text1[1]->text();
  if (typedNumber.trimmed().isEmpty() || typedNumber == kNumberPrompt) {
    Prompt::show(QStringLiteral("请输入合同编号"));
    return;
  }
  const QString typeText = Text1[3]->text();
  if (typeText.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类型"));
    return;
  }
  const QDate start = dateOfText(Text1[5]->text());
  const QDate end = dateOfText(Text1[6]->text());
  if (!start.isValid() || !end.isValid()) {
    Prompt::show(QStringLiteral("请输入正确合同的起止日期"));
    return;
  }
  if (start > end) {
    ValueLimits::show(QStringLiteral("合同起始日期不能晚于终止日期，请重新输入"));
    return;
  }
  // an amount the database would refuse, or round into something else, never gets that far
  const QString amountText = Text1[4]->text().trimmed();
  std::optional<Money> amount;
  if (!amountText.isEmpty()) {
    switch (ValueLimits::checkAmount(amountText, &amount)) {
      case ValueLimits::AmountCheck::Ok: break;
      case ValueLimits::AmountCheck::NotANumber:
        Prompt::show(QStringLiteral("合同金额必须是数字，请重新输入"));
        return;
      case ValueLimits::AmountCheck::TooLarge:
        ValueLimits::show(ValueLimits::tooLargeMessage(QStringLiteral("合同金额")));
        return;
      case ValueLimits::AmountCheck::TooManyDecimals:
        ValueLimits::show(ValueLimits::tooManyDecimalsMessage(QStringLiteral("合同金额")));
        return;
    }
  }
  if (tag_ == k新增 && tagOf(Text3).trimmed().isEmpty()) {
    ValueLimits::show(QStringLiteral("没有合同所属部门，请在合同列表中选择部门后再新增"));
    return;
  }

  const bool marked = qualifiedMarked();
  const QString bank = marked ? 合格供方开户行 : Text4[1]->text();
  const QString account = marked ? 合格供方帐号 : Text4[2]->text();
  const QString taxNumber = marked ? 合格供方税号 : Text4[3]->text();
  const QString clauses = Text1_7->toPlainText();
  // texts longer than their columns: refused before anything is written, the field named
  struct Entry {
    QString text;
    const QString& column;
    const char* field;
  };
  const Entry texts[] = {{name, ContractCol::合同名称, "合同名称"},
                         {typedNumber, ContractCol::合同编号, "合同编号"},
                         {Text1[2]->text(), ContractCol::对方单位, "对方单位"},
                         {bank, ContractCol::对方开户行, "对方开户行"},
                         {account, ContractCol::对方帐号, "对方帐号"},
                         {taxNumber, ContractCol::对方税号, "对方税号"},
                         {clauses, ContractCol::主要条款, "主要条款"},
                         {Text1[8]->text(), ContractCol::对方签约人, "对方签字人"},
                         {Text1[9]->text(), ContractCol::签约人, "本方经办人"}};
  for (const Entry& e : texts) {
    if (const std::optional<QString> tooLong = ValueLimits::checkLength(e.text, k合同信息, e.column, QString::fromUtf8(e.field))) {
      ValueLimits::show(*tooLong);
      return;
    }
  }

  const db::Dialect d = db::dialect();
  QDate today = db::serverNow().date();
  if (!today.isValid()) today = QDate::currentDate();

  ContractNumbering::NewRow row;
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  set(ContractCol::合同名称, db::textOrNull(name));
  set(ContractCol::对方单位, db::textOrNull(Text1[2]->text()));
  set(ContractCol::对方开户行, db::textOrNull(bank));
  set(ContractCol::对方帐号, db::textOrNull(account));
  set(ContractCol::对方税号, db::textOrNull(taxNumber));
  set(ContractCol::是否是合格供方, marked ? 1 : 0);
  if (marked) set(ContractCol::合格供方代码, nonNullText(tagOf(Text1[2])));
  set(ContractCol::合同类型, codeOf(typeText));
  set(ContractCol::合同金额, amount ? QVariant(amount->toDbText()) : db::nullValue());
  set(ContractCol::合同起始日期, d.dateParam(start));
  set(ContractCol::合同终止日期, d.dateParam(end));
  set(ContractCol::主要条款, db::textOrNull(clauses));
  set(ContractCol::对方签约人, db::textOrNull(Text1[8]->text()));
  set(ContractCol::签约人, db::textOrNull(Text1[9]->text()));
  set(ContractCol::CzyDH, db::textOrNull(LoginContext().UserCode));
  set(ContractCol::updatedate, d.dateParam(today));

  if (tag_ == k新增) {
    set(ContractCol::合同状态, ContractState::未提交);
    set(ContractCol::对应部门, db::textOrNull(tagOf(Text3)));
    std::optional<ContractNumbering::Automatic> automatic;
    if (Check1->isChecked()) {
      const int blank = typeText.indexOf(QLatin1Char(' '));
      automatic = ContractNumbering::Automatic{获取字(blank < 0 ? QString() : typeText.mid(blank + 1)), true};
    }
    ContractNumbering::InsertResult r = ContractNumbering::insertContract(db::Conn(), row, automatic, typedNumber);
    if (r.outcome == ContractNumbering::Outcome::Failed && r.error.outcomeUnknown) {
      // the commit may have gone through: saving again would store the contract twice
      const QString number = automatic ? r.number : typedNumber;
      const std::optional<qint64> id = storedDespiteLoss(r.error, number, row);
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
        break;
    }
    setTagOf(Text1[1], QString::number(r.id));
  } else {
    db::DbError e;
    switch (RecordStore::update(typedNumber, idOfContract(), row, &e)) {
      case RecordStore::WriteOutcome::Done: break;
      case RecordStore::WriteOutcome::Failed: reportDbError(e); return;
      case RecordStore::WriteOutcome::Missing:
        // submitted, approved or deleted by another client meanwhile: nothing was written
        reportProblem(StateActions::changedMessage(typedNumber));
        读取合同信息();
        return;
    }
  }
  afterSave();
}

std::optional<qint64> FrmContractInfo::storedDespiteLoss(const db::DbError& error, const QString& number,
                                                         const ContractNumbering::NewRow& row) {
  std::optional<qint64> id;
  const db::LostSave outcome = db::lostSaveOutcome(error, [&]() -> std::optional<bool> {
    if (number.isEmpty()) return false;  // lost before a number was taken: nothing was written
    const std::optional<qint64> found = ContractNumbering::storedRow(db::Conn(), number, row);
    if (!found) return std::nullopt;
    if (*found >= 0) id = found;
    return *found >= 0;
  });
  const QString what = QStringLiteral("合同 ") + number + QLatin1Char(' ');
  db::showLostSave(outcome, what,
                   QStringLiteral("请在连接恢复后，在合同列表中查找编号为 ") + number +
                       QStringLiteral(" 的合同：找到了就不要重新保存，找不到再重新保存。"));
  return outcome == db::LostSave::Stored ? id : std::nullopt;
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
  // the list's rule and the list's rows: the contract goes with everything that belongs to it
  switch (id ? deleteUnsubmittedContract(*id, &e, number, &booked) : DeleteOutcome::Missing) {
    case DeleteOutcome::Deleted: break;
    case DeleteOutcome::Refused: Prompt::show(QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！")); return;
    case DeleteOutcome::Booked: Prompt::show(bookedMessage(number, booked)); return;
    case DeleteOutcome::Missing:
      reportProblem(QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，没有删除"));
      return;
    case DeleteOutcome::Failed: reportDbError(e); return;
  }
  Prompt::show(QStringLiteral("删除操作完成！"));
  // nothing of the deleted contract stays to be saved or acted on
  resetToCreatedState();
  for (QPushButton* b : {Command1, Command4, Command17, Command29}) b->setEnabled(false);
  Frame1->setEnabled(false);
  Frame2->setEnabled(false);
}
