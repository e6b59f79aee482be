// The record editor's two plan buttons: the milestone plan and the receipt or payment schedule
// of the contract in the editor, both modal windows of the schedules.

#include <QLineEdit>

#include "common/openers.h"
#include "common/schedules_openers.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "platform/prompt.h"
#include "shell/work_window.h"

void FrmContractInfo::Command16_Click() {
  const Openers::PerformancePlanRequest request{QStringLiteral("编辑"), Text1[1]->text(), Text1[0]->text(), QString()};
  // the editor comes back to the front when the modal window has closed
  WorkWindow::openAndReturn(this, Openers::PerformancePlanOpen, request);
}

void FrmContractInfo::Command7_Click() {
  // the type's category says which plan: the selected type's, or the stored one's when the
  // department is not offered it; without either there is no plan to choose
  const QString category = currentTypeCategory();
  if (category.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类型"));
    return;
  }
  const Openers::PlanSetupRequest request{Text1[1]->text().trimmed(), Text1[0]->text().trimmed(), Text1[4]->text(),
                                          Text1[5]->text(),           Text1[6]->text(),           category};
  WorkWindow::openAndReturn(this, Openers::PlanSetupOpen, request);
}
