#include "approval/register.h"

#include "approval/route_edit_window.h"
#include "approval/submission.h"
#include "common/approval_openers.h"
#include "contracts/record_editor.h"

void registerApprovalWindows() {
  Openers::ContractSubmit = [](QWidget* editor) { Submission::Command9_Click(qobject_cast<FrmContractInfo*>(editor)); };
  registerRouteEditWindow();
}
