/*
 * Checks a contract entry before it is saved and returns the first refusal, so the user hears of
 * one problem at a time. The tests run from the required texts through dates, amount and
 * department to the column lengths, and the first failure ends them; nullopt means none failed.
 * Only the Entry is read and nothing is changed, so moving a test changes just which message comes
 * first. Each refusal also carries the form its message is shown in.
 */
#include "contracts/record_checks.h"

#include "core/money.h"
#include "common/value_limits.h"
#include "contracts/contract_record.h"

namespace RecordChecks {

namespace {

Refusal plain(const QString& message) { return {message, Form::Plain}; }
Refusal limits(const QString& message) { return {message, Form::Limits}; }

}  // namespace

std::optional<Refusal> firstRefusal(const Entry& entry) {
  const QString& name = entry.name;
  if (name.isEmpty() || name == kNamePrompt) return plain(QStringLiteral("合同名称不能为空，请填写合同名称!"));
  // A name such as "   " passes the test above, which compares it untrimmed, and is caught here.
  if (name.trimmed().isEmpty()) return limits(QStringLiteral("合同名称不能只有空格，请填写合同名称!"));
  if (entry.number.trimmed().isEmpty() || entry.number == kNumberPrompt) return plain(QStringLiteral("请输入合同编号"));
  if (entry.type.isEmpty()) return plain(QStringLiteral("请选择合同类型"));
  if (!entry.start.isValid() || !entry.end.isValid()) return plain(QStringLiteral("请输入正确合同的起止日期"));
  // Equal dates pass: a contract may start and end on the same day.
  if (entry.start > entry.end) return limits(QStringLiteral("合同起始日期不能晚于终止日期，请重新输入"));
  // an amount the database would refuse, or round into something else, never gets that far
  if (!entry.amount.isEmpty()) {
    // Reached only with an amount entered; an empty one is allowed.
    std::optional<Money> amount;
    switch (ValueLimits::checkAmount(entry.amount, &amount)) {
      case ValueLimits::AmountCheck::Ok:
        break;
      case ValueLimits::AmountCheck::NotANumber:
        return plain(QStringLiteral("合同金额必须是数字，请重新输入"));
      case ValueLimits::AmountCheck::TooLarge:
        return limits(ValueLimits::tooLargeMessage(QStringLiteral("合同金额")));
      case ValueLimits::AmountCheck::TooManyDecimals:
        return limits(ValueLimits::tooManyDecimalsMessage(QStringLiteral("合同金额")));
    }
  }
  if (entry.isNew && entry.department.trimmed().isEmpty())
    return limits(QStringLiteral("没有合同所属部门，请在合同列表中选择部门后再新增"));

  // texts longer than their columns: refused before anything is written, the field named
  struct Text {
    // References, not copies: they stay valid because the entry outlives this call.
    const QString& text;
    const QString& column;
    const char* field;
  };
  const Text texts[] = {{name, ContractCol::合同名称, "合同名称"},
                        {entry.number, ContractCol::合同编号, "合同编号"},
                        {entry.counterparty, ContractCol::对方单位, "对方单位"},
                        {entry.bank, ContractCol::对方开户行, "对方开户行"},
                        {entry.account, ContractCol::对方帐号, "对方帐号"},
                        {entry.taxNumber, ContractCol::对方税号, "对方税号"},
                        {entry.clauses, ContractCol::主要条款, "主要条款"},
                        {entry.theirSignatory, ContractCol::对方签约人, "对方签字人"},
                        {entry.ourSignatory, ContractCol::签约人, "本方经办人"}};
  // Array order decides which of several overlong texts is named.
  for (const Text& t : texts) {
    if (std::optional<QString> tooLong =
            ValueLimits::checkLength(t.text, k合同信息, t.column, QString::fromUtf8(t.field)))
      return limits(*tooLong);
  }
  return std::nullopt;
}

}  // namespace RecordChecks
