// The record editor's two plan buttons: the milestone plan and the receipt or payment schedule
// of the contract in the editor, both modal windows of the schedules.

#include <QLineEdit>

#include "common/openers.h"
#include "common/schedules_openers.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "platform/prompt.h"

void FrmContractInfo::Command16_Click() {
  const Openers::PerformancePlanRequest request{QStringLiteral("编辑"), Text1[1]->text(), Text1[0]->text(), QString()};
  // the editor comes back to the front when the modal window has closed
  if (Openers::call(Openers::PerformancePlanOpen, request)) activated();
}

void FrmContractInfo::Command7_Click() {
  // the type's category says which plan: the selected type's, or the stored one's when the
  // department is not offered it; without either there is no plan to choose
  const QString category = currentTypeCategory();
  if (category.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类型"));
    return;
  }
  Openers::PlanSetupRequest request;
  request.heading = Text1[1]->text().trimmed() + QLatin1Char(' ') + Text1[0]->text().trimmed();
  request.amount = Text1[4]->text();
  if (!Text1[5]->text().isEmpty()) request.start = dateOfText(Text1[5]->text());
  if (!Text1[6]->text().isEmpty()) request.end = dateOfText(Text1[6]->text());
  request.caption = category == ContractCategory::收款合同 ? QStringLiteral("合同收款计划设置")
                                                           : QStringLiteral("合同付款计划设置");
  if (Openers::call(Openers::PlanSetupOpen, request)) activated();
}
